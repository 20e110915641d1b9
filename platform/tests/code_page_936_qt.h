#pragma once
// Code page 936 through Qt's converter (ICU's windows-936 underneath), standing in for
// the Windows one where the fallback runs on Linux: its tests and its fuzz target.
#include "platform/text/text_gbk_fallback.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <string>
#include <string_view>

namespace veil::platform::testing {

inline std::wstring unitsOf(const QString& s)
{
    std::wstring out;
    out.reserve(std::size_t(s.size()));
    for (const QChar c : s)
        out += wchar_t(c.unicode());
    return out;
}

inline QString qstringOf(std::wstring_view units)
{
    QString out;
    out.reserve(qsizetype(units.size()));
    for (const wchar_t u : units)
        out += QChar(char16_t(u));
    return out;
}

inline const text::gbk_fallback::CodePage936& qtCodePage936()
{
    static const text::gbk_fallback::CodePage936 page{
        [](std::string_view bytes) {
            QStringDecoder decoder("windows-936", QStringConverter::Flag::Stateless);
            return unitsOf(decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
        },
        [](std::wstring_view units, bool& lacking) {
            QStringEncoder encoder("windows-936", QStringConverter::Flag::Stateless);
            const QByteArray bytes = encoder.encode(qstringOf(units));
            lacking = lacking || encoder.hasError();
            return std::string(bytes.constData(), std::size_t(bytes.size()));
        }};
    return page;
}

} // namespace veil::platform::testing
