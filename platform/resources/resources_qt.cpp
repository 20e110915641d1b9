/*
 * Reads an embedded asset through Qt's resource system, opening its name as a file path; a name
 * that fails to open gives an empty string.
 */
#include "platform/resources/resources.h"

#include <QFile>

namespace veil::platform {

std::string readResource(std::string_view name)
{
    QFile file(QString::fromUtf8(name.data(), qsizetype(name.size())));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace veil::platform
