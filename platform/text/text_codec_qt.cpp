// The stored code page through Qt's converters (ICU underneath on Linux).
#include "platform/text/text_codec.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace veil::platform::text::codec {

namespace {
constexpr const char* storedCodePage = "GB18030";
// ConvertInitialBom: a text may begin with U+FEFF (a zero-width no-break space); it is
// a character of the text here, not a byte order mark to drop.
constexpr auto decoding = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
} // namespace

std::string decode(std::string_view stored)
{
    QStringDecoder decoder(storedCodePage, decoding);
    const QString unicode = decoder.decode(QByteArrayView(stored.data(), qsizetype(stored.size())));
    const QByteArray utf8 = unicode.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

std::optional<std::string> encode(std::string_view utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, decoding);
    const QString unicode = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    QStringEncoder encoder(storedCodePage, QStringConverter::Flag::Stateless);
    const QByteArray stored = encoder.encode(unicode);
    if (encoder.hasError())
        return std::nullopt;
    return std::string(stored.constData(), std::size_t(stored.size()));
}

} // namespace veil::platform::text::codec
