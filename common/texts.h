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
// The menus both main windows have, and the tray's menu.
inline constexpr std::string_view MenuMain{"\xB2\xCB\xB5\xA5"};                 // "菜单"
inline constexpr std::string_view MenuHelp{"\xB0\xEF\xD6\xFA"};                 // "帮助"
inline constexpr std::string_view MenuAbout{"\xB9\xD8\xD3\xDA"};                // "关于"
inline constexpr std::string_view MenuTray{"\xCD\xD0\xC5\xCC\xB2\xCB\xB5\xA5"}; // "托盘菜单"
inline constexpr std::string_view MenuExit{"\xCD\xCB\xB3\xF6"};                 // "退出"
// The data state pane's words both programs show.
inline constexpr std::string_view StateEncrypted{"\xD2\xD1\xBC\xD3\xC3\xDC"};    // "已加密"
inline constexpr std::string_view StateNotEncrypted{"\xCE\xB4\xBC\xD3\xC3\xDC"}; // "未加密"
// A dropped file that is no picture of theirs, and the unsealing both do.
inline constexpr std::string_view UnsupportedTypeText{
    "\xD4\xDD\xB2\xBB\xD6\xA7\xB3\xD6\xB4\xCB\xCE\xC4\xBC\xFE\xC0\xE0\xD0\xCD"
    "\xA3\xA1"}; // "暂不支持此文件类型！"
inline constexpr std::string_view UnsupportedTypeTitle{"\xBC\xD3\xC8\xEB\xCE\xC4\xBC\xFE"}; // "加入文件"
inline constexpr std::string_view EnterPasswordText{"\xC7\xEB\xCA\xE4\xC8\xEB\xC3\xDC\xC2\xEB"}; // "请输入密码"
inline constexpr std::string_view DecryptTitle{"\xBD\xE2\xC3\xDC\xCA\xFD\xBE\xDD"};          // "解密数据"
// The user guide both programs point to; it lies beside them.
inline constexpr std::string_view GuideName{"veil-guide.html"}; // "veil-guide.html"

} // namespace veil::common::texts
