#pragma once
// Captions both programs show, as stored-code-page bytes (GBK characters, whose GB18030
// bytes are the same). The comment beside each gives its characters.
#include <string_view>

namespace veil::common::texts {

inline constexpr std::string_view SizeSeparator{"\xA1\xC1"};                                 // "×"
inline constexpr std::string_view AboutAuthor{"\xD7\xF7\xD5\xDF\xA3\xBA"};                   // "作者："
inline constexpr std::string_view AboutFeedback{"\xD2\xE2\xBC\xFB\xB7\xB4\xC0\xA1\xA3\xBA"}; // "意见反馈："
inline constexpr std::string_view AboutBlog{"\xB2\xA9\xBF\xCD\xA3\xBA"};                     // "博客："
inline constexpr std::string_view AboutVersion{"\xB0\xE6\xB1\xBE\xA3\xBA"};                  // "版本："
inline constexpr std::string_view AboutReleased{"\xB7\xA2\xB2\xBC\xC8\xD5\xC6\xDA\xA3\xBA"}; // "发布日期："
inline constexpr std::string_view AboutTeam{"Veil \xBF\xAA\xB7\xA2\xD7\xE9"}; // "Veil 开发组"
inline constexpr std::string_view AboutContact{"\xBC\xFB\xD3\xC3\xBB\xA7\xD6\xB8\xC4\xCF"}; // "见用户指南"
// The user guide both programs point to; it lies beside them.
inline constexpr std::string_view GuideName{"veil-guide.html"}; // "veil-guide.html"

} // namespace veil::common::texts
