#pragma once
// Every caption and message of the viewer, as stored-code-page bytes (GBK characters,
// whose GB18030 bytes are the same). The comment beside each gives its characters.
#include "common/texts.h"

#include <string_view>

namespace veil::viewer::texts {

// The captions shared with the editor.
using namespace common::texts;

inline constexpr std::string_view WindowTitle{"Veilpeek"};          // "Veilpeek"
inline constexpr std::string_view MenuOpen{"\xB4\xF2\xBF\xAA"};     // "打开"
inline constexpr std::string_view MenuEdit{"\xB1\xE0\xBC\xAD"};     // "编辑"
inline constexpr std::string_view MenuSettings{"\xC9\xE8\xD6\xC3"}; // "设置"
inline constexpr std::string_view MenuDataAlone{
    "\xB5\xA5\xB6\xC0\xCF\xD4\xCA\xBE\xCA\xFD\xBE\xDD"}; // "单独显示数据"
inline constexpr std::string_view MenuSideBySide{
    "\xCD\xBC\xCF\xF1\xCA\xFD\xBE\xDD\xB5\xA5\xB6\xC0\xCF\xD4\xCA\xBE"};        // "图像数据单独显示"
inline constexpr std::string_view MenuShowWindow{"\xCF\xD4\xCA\xBE\xD6\xF7\xB4\xB0\xBF\xDA"}; // "显示主窗口"
inline constexpr std::string_view StateNoData{"\xCE\xB4\xB1\xA3\xB4\xE6\xCA\xFD\xBE\xDD"}; // "未保存数据"
inline constexpr std::string_view ViewingText{
    "\xB5\xB1\xC7\xB0\xD5\xFD\xD4\xDA\xB2\xE9\xBF\xB4\xCA\xFD\xBE\xDD,"
    "\xC7\xEB\xCF\xC8\xB7\xB5\xBB\xD8!"}; // "当前正在查看数据,请先返回!"
inline constexpr std::string_view ViewingTitle{"\xCC\xE1\xCA\xBE"}; // "提示"
inline constexpr std::string_view NotSealedText{"\xCE\xC4\xBC\xFE\xCE\xB4\xBC\xD3\xC3\xDC\xBB\xF2\xCE\xB4\xB1"
                                                "\xA3\xB4\xE6\xCA\xFD\xBE\xDD!"}; // "文件未加密或未保存数据!"
inline constexpr std::string_view WrongPassword{"\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3!"}; // "密码错误!"
inline constexpr std::string_view HandoffWriteText{
    "\xD0\xB4\xB3\xF6\xC1\xD9\xCA\xB1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC"}; // "写出临时数据失败"
inline constexpr std::string_view HandoffWriteTitle{"\xD0\xB4\xB3\xF6\xCA\xFD\xBE\xDD"}; // "写出数据"
inline constexpr std::string_view EditorMissingText{
    "\xCE\xB4\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8\xB3\xCC\xD0\xF2,"
    "\xC7\xEB\xCA\xD6\xB6\xAF\xB4\xF2\xBF\xAA"}; // "未找到指定程序,请手动打开"
inline constexpr std::string_view EditorMissingTitle{"\xB1\xE0\xBC\xAD\xCE\xC4\xBC\xFE"}; // "编辑文件"

} // namespace veil::viewer::texts
