/*
 * Holds the editor's captions and messages as inline constexpr string_views of code-page bytes,
 * and brings the texts shared with the viewer into this namespace by using-declarations so callers
 * need only texts::. window_table.cpp builds control captions, dialog titles, menus and per-state
 * looks from these constants. The tests compare captions against the same bytes. Being inline,
 * each constant is a single object across translation units with no separate definition.
 */
#pragma once
// Every caption and message of the editor, as stored-code-page bytes (GBK characters,
// whose GB18030 bytes are the same). The comment beside each gives its characters.
#include "common/texts.h"

#include <string_view>

namespace veil::editor::texts {

// Shared with the viewer.
using common::texts::AboutAuthor;
using common::texts::AboutBlog;
using common::texts::AboutContact;
using common::texts::AboutFeedback;
using common::texts::AboutReleased;
using common::texts::AboutTeam;
using common::texts::AboutVersion;
using common::texts::SizeSeparator;

// Plain ASCII, so its bytes are the same in any code page; the tests expect exactly "Veilpic".
inline constexpr std::string_view WindowTitle{"Veilpic"}; // "Veilpic"
// Adjacent literals are joined at compile time; the split only keeps lines short.
inline constexpr std::string_view PromptNormal{"\xC7\xEB\xCA\xE4\xC8\xEB\xD0\xE8\xD2\xAA\xCC\xED\xBC\xD3\xB5"
                                               "\xC4\xCA\xFD\xBE\xDD"}; // "请输入需要添加的数据"
// ASCII punctuation is a single byte and may sit between the two-byte characters.
inline constexpr std::string_view PromptSealed{
    "\xB8\xC3\xCE\xC4\xBC\xFE\xB1\xA3\xB4\xE6\xB5\xC4\xCA\xFD\xBE\xDD\xD2\xD1\xBC\xD3\xC3\xDC,"
    "\xC7\xEB\xCF\xC8\xBD\xF8\xD0\xD0\xBD\xE2\xC3\xDC."}; // "该文件保存的数据已加密,请先进行解密."
// Shown by the control table and after clearing to no picture. PasswordLabelEncrypt replaces it
// once a picture without sealed data is loaded, and PasswordLabelDecrypt replaces it while sealed
// data is locked.
inline constexpr std::string_view PasswordLabelInitial{"\xBC\xD3\xC3\xDC\xA3\xBA"};    // "加密："
inline constexpr std::string_view PasswordLabelEncrypt{"\xBC\xD3\xC3\xDC"};            // "加密"
inline constexpr std::string_view PasswordLabelDecrypt{"\xBD\xE2\xC3\xDC"};            // "解密"
// The status texts go into dataStatePane: not-encrypted for bare or plain pictures, encrypted
// while locked, and decrypted after unsealing.
inline constexpr std::string_view StateNotEncrypted{"\xCE\xB4\xBC\xD3\xC3\xDC"};       // "未加密"
inline constexpr std::string_view StateEncrypted{"\xD2\xD1\xBC\xD3\xC3\xDC"};          // "已加密"
inline constexpr std::string_view StateDecrypted{"\xD2\xD1\xBD\xE2\xC3\xDC"};          // "已解密"
// Used as the title of both open dialogs, the picture one and the text one, which differ only in
// filter.
inline constexpr std::string_view ChooseFileTitle{"\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE"}; // "选择文件"
inline constexpr std::string_view SaveDataTitle{"\xB1\xA3\xB4\xE6\xCA\xFD\xBE\xDD"};   // "保存数据"
inline constexpr std::string_view ExportDataTitle{"\xB5\xBC\xB3\xF6\xCA\xFD\xBE\xDD"}; // "导出数据"
inline constexpr std::string_view MenuMain{"\xB2\xCB\xB5\xA5"};                        // "菜单"
inline constexpr std::string_view MenuAddPicture{"\xBC\xD3\xC8\xEB\xCD\xBC\xC6\xAC"};  // "加入图片"
inline constexpr std::string_view MenuImportText{"\xB5\xBC\xC8\xEB\xCE\xC4\xD7\xD6"};  // "导入文字"
inline constexpr std::string_view MenuHelp{"\xB0\xEF\xD6\xFA"};                        // "帮助"
inline constexpr std::string_view MenuAbout{"\xB9\xD8\xD3\xDA"};                       // "关于"
inline constexpr std::string_view MenuTray{"\xCD\xD0\xC5\xCC\xB2\xCB\xB5\xA5"};        // "托盘菜单"
inline constexpr std::string_view MenuShowWindow{"\xCF\xD4\xCA\xBE\xB4\xB0\xBF\xDA"};  // "显示窗口"
inline constexpr std::string_view MenuExit{"\xCD\xCB\xB3\xF6"};                        // "退出"
inline constexpr std::string_view EmptyPasswordText{
    "\xB5\xB1\xC7\xB0\xC3\xDC\xC2\xEB\xCE\xAA\xBF\xD5,"
    "\xBD\xAB\xB2\xBB\xBC\xD3\xC3\xDC\xCA\xFD\xBE\xDD\xA3\xAC\xCA\xC7\xB7\xF1\xBC\xCC\xD0"
    "\xF8"}; // "当前密码为空,将不加密数据，是否继续"
inline constexpr std::string_view EmptyPasswordTitle{"\xBC\xD3\xC3\xDC\xCA\xFD\xBE\xDD"}; // "加密数据"
inline constexpr std::string_view SaveRefusedText{
    "\xB1\xA3\xB4\xE6\xCA\xFD\xBE\xDD\xCE\xB4\xB3\xC9\xB9\xA6,"
    "\xD2\xD1\xB7\xB5\xBB\xD8\xA1\xA3"}; // "保存数据未成功,已返回。"
inline constexpr std::string_view SaveSucceeded{
    "\xB1\xA3\xB4\xE6\xCA\xFD\xBE\xDD\xB3\xC9\xB9\xA6!"}; // "保存数据成功!"
inline constexpr std::string_view SaveFailed{
    "\xB1\xA3\xB4\xE6\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!"}; // "保存数据失败!"
inline constexpr std::string_view UnsupportedTypeText{
    "\xD4\xDD\xB2\xBB\xD6\xA7\xB3\xD6\xB4\xCB\xCE\xC4\xBC\xFE\xC0\xE0\xD0\xCD"
    "\xA3\xA1"}; // "暂不支持此文件类型！"
inline constexpr std::string_view UnsupportedTypeTitle{"\xBC\xD3\xC8\xEB\xCE\xC4\xBC\xFE"}; // "加入文件"
inline constexpr std::string_view EnterPasswordText{
    "\xC7\xEB\xCA\xE4\xC8\xEB\xC3\xDC\xC2\xEB"};                                    // "请输入密码"
inline constexpr std::string_view DecryptTitle{"\xBD\xE2\xC3\xDC\xCA\xFD\xBE\xDD"}; // "解密数据"
inline constexpr std::string_view WrongPasswordText{
    "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3,\xC7\xEB\xD6\xD8\xCA\xD4!"}; // "密码错误,请重试!"
inline constexpr std::string_view AddDataFirstText{
    "\xC7\xEB\xCF\xC8\xCC\xED\xBC\xD3\xCA\xFD\xBE\xDD"}; // "请先添加数据"
inline constexpr std::string_view NoDataTitle{
    "\xCE\xB4\xBC\xEC\xB2\xE2\xB5\xBD\xCA\xFD\xBE\xDD"}; // "未检测到数据"
// "txt" follows an escape directly and stays separate only because 't' is no hex digit. A
// following digit or a–f would be swallowed by the \x escape unless a new literal were started.
inline constexpr std::string_view OnlyTxtText{
    "\xC4\xBF\xC7\xB0\xD6\xBB\xD6\xA7\xB3\xD6txt\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE"}; // "目前只支持txt文本文件"
inline constexpr std::string_view FormatTitle{"\xB8\xF1\xCA\xBD\xB2\xBB\xD6\xA7\xB3\xD6"}; // "格式不支持"
inline constexpr std::string_view NothingToExportText{
    "\xCE\xB4\xB7\xA2\xCF\xD6\xC8\xCE\xBA\xCE\xBF\xC9\xD2\xD4\xB5\xBC\xB3\xF6\xB5\xC4\xCA"
    "\xFD\xBE\xDD"}; // "未发现任何可以导出的数据"
inline constexpr std::string_view UnsealSucceeded{"\xBD\xE2\xC3\xDC\xB3\xC9\xB9\xA6!"}; // "解密成功!"
inline constexpr std::string_view ExportSucceeded{
    "\xB5\xBC\xB3\xF6\xCA\xFD\xBE\xDD\xB3\xC9\xB9\xA6!"}; // "导出数据成功!"
inline constexpr std::string_view ExportFailed{
    "\xB5\xBC\xB3\xF6\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!"}; // "导出数据失败!"
inline constexpr std::string_view DropHint{
    "\xBD\xAB\xCD\xBC\xC6\xAC\xCD\xCF\xD7\xA7\xD6\xC1\xB4\xCB"}; // "将图片拖拽至此"
// Four literals joined into one message; any edit must keep each two-byte character whole within a
// piece.
inline constexpr std::string_view FieldSepInText{
    "\xCE\xC4\xD7\xD6\xD6\xD0\xBA\xAC\xD3\xD0\xA1\xB0\xA1\xF1\xA1\xB1\xA3\xAC\xB2\xBB\xBC\xD3\xC3\xDC"
    "\xB1\xA3\xB4\xE6\xBA\xF3\xD6\xBB\xC4\xDC\xB6\xC1\xBB\xD8\xD7\xEE\xBA\xF3\xD2\xBB\xB8\xF6\xA1\xB0"
    "\xA1\xF1\xA1\xB1\xD6\xAE\xBA\xF3\xB5\xC4\xCE\xC4\xD7\xD6\xA1\xA3\xCA\xC7\xB7\xF1\xBC\xCC\xD0\xF8"
    "\xA3\xBF"}; // "文字中含有“●”，不加密保存后只能读回最后一个“●”之后的文字。是否继续？"

} // namespace veil::editor::texts
