// Every caption and message of the editor against its readable characters. The
// other tests compare what the window shows with these constants; here the constants
// themselves are checked, so that a slip in their hex bytes cannot hide.
#include "editor/texts.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace veil::editor::test {
namespace {

// Each row pairs a constant with the characters a user should read; the name goes into
// SCOPED_TRACE so that a failing comparison reports which constant it was.
struct TextRow {
    const char* name;
    std::string_view stored; // the constant, in the stored code page
    std::string_view utf8;   // its characters as the user reads them
};

// A constant that gets no row here has its bytes checked by no test in this file, so a new caption
// or message needs a row of its own.
const TextRow textRows[] = {
    {"WindowTitle", texts::WindowTitle, "Veilpic"},
    {"PromptNormal", texts::PromptNormal, "请输入需要添加的数据"},
    {"PromptSealed", texts::PromptSealed, "该文件保存的数据已加密,请先进行解密."},
    {"PasswordLabelInitial", texts::PasswordLabelInitial, "加密："},
    {"PasswordLabelEncrypt", texts::PasswordLabelEncrypt, "加密"},
    {"PasswordLabelDecrypt", texts::PasswordLabelDecrypt, "解密"},
    {"StateNotEncrypted", texts::StateNotEncrypted, "未加密"},
    {"StateEncrypted", texts::StateEncrypted, "已加密"},
    {"StateDecrypted", texts::StateDecrypted, "已解密"},
    {"SizeSeparator", texts::SizeSeparator, "×"},
    {"ChooseFileTitle", texts::ChooseFileTitle, "选择文件"},
    {"SaveDataTitle", texts::SaveDataTitle, "保存数据"},
    {"ExportDataTitle", texts::ExportDataTitle, "导出数据"},
    {"MenuMain", texts::MenuMain, "菜单"},
    {"MenuAddPicture", texts::MenuAddPicture, "加入图片"},
    {"MenuImportText", texts::MenuImportText, "导入文字"},
    {"MenuHelp", texts::MenuHelp, "帮助"},
    {"MenuAbout", texts::MenuAbout, "关于"},
    {"MenuTray", texts::MenuTray, "托盘菜单"},
    {"MenuShowWindow", texts::MenuShowWindow, "显示窗口"},
    {"MenuExit", texts::MenuExit, "退出"},
    {"EmptyPasswordText", texts::EmptyPasswordText, "当前密码为空,将不加密数据，是否继续"},
    {"EmptyPasswordTitle", texts::EmptyPasswordTitle, "加密数据"},
    {"SaveRefusedText", texts::SaveRefusedText, "保存数据未成功,已返回。"},
    {"SaveSucceeded", texts::SaveSucceeded, "保存数据成功!"},
    {"SaveFailed", texts::SaveFailed, "保存数据失败!"},
    {"UnsupportedTypeText", texts::UnsupportedTypeText, "暂不支持此文件类型！"},
    {"UnsupportedTypeTitle", texts::UnsupportedTypeTitle, "加入文件"},
    {"EnterPasswordText", texts::EnterPasswordText, "请输入密码"},
    {"DecryptTitle", texts::DecryptTitle, "解密数据"},
    {"WrongPasswordText", texts::WrongPasswordText, "密码错误,请重试!"},
    {"AddDataFirstText", texts::AddDataFirstText, "请先添加数据"},
    {"NoDataTitle", texts::NoDataTitle, "未检测到数据"},
    {"OnlyTxtText", texts::OnlyTxtText, "目前只支持txt文本文件"},
    {"FormatTitle", texts::FormatTitle, "格式不支持"},
    {"NothingToExportText", texts::NothingToExportText, "未发现任何可以导出的数据"},
    {"UnsealSucceeded", texts::UnsealSucceeded, "解密成功!"},
    {"ExportSucceeded", texts::ExportSucceeded, "导出数据成功!"},
    {"SaveChangedText", texts::SaveChangedText,
     "图片在打开后已被其他程序修改,未保存任何数据。请重新打开图片后再保存。"},
    {"SaveUnconfirmedText", texts::SaveUnconfirmedText, "数据已写入,但未能确认保存无误,请重新打开图片检查。"},
    {"SaveDamagedKeptText", texts::SaveDamagedKeptText,
     "保存数据失败,文件可能已损坏。图片内容已保存在以下文件中:"},
    {"SaveDamagedLostText", texts::SaveDamagedLostText, "保存数据失败,文件可能已损坏,原来的内容未能保留。"},
    {"ExportFailed", texts::ExportFailed, "导出数据失败!"},
    {"DropHint", texts::DropHint, "将图片拖拽至此"},
    {"FieldSepInText", texts::FieldSepInText,
     "文字中含有“●”，不加密保存后只能读回最后一个“●”之后的文字。是否继续？"},
    {"AboutAuthor", texts::AboutAuthor, "作者："},
    {"AboutFeedback", texts::AboutFeedback, "意见反馈："},
    {"AboutBlog", texts::AboutBlog, "博客："},
};

// Converts each row's readable text into the stored code page and requires the constant to equal
// the result exactly.
TEST(EditorTexts, EveryCaptionAndMessageHoldsExactlyItsCharacters)
{
    for (const TextRow& row : textRows) {
        SCOPED_TRACE(row.name);
        // An empty optional means the conversion failed. ASSERT ends the whole test at that point,
        // not just this row, so the rows after it go unchecked until that row converts.
        const std::optional<std::string> expected = platform::text::fromUtf8(row.utf8);
        ASSERT_TRUE(expected.has_value());
        // Compares the full strings, length included, so one extra or missing byte at the end
        // fails as surely as a wrong byte in the middle.
        EXPECT_EQ(std::string(row.stored), *expected);
    }
}

// These checks do not go through the table, so they still catch a sign that was put in the wrong
// width in both a row's readable text and its constant.
TEST(EditorTexts, TheFullWidthAndHalfWidthSignsAreTheOnesUsersSee)
{
    // Where the captions mix ASCII and full-width punctuation, the stored bytes tell
    // them apart: "," and "!" are single bytes, "，", "！", "：" and "。" two.
    EXPECT_NE(texts::PromptSealed.find(','), std::string_view::npos);
    // ends_with on a single char tests only the last byte, which is the ASCII sign itself.
    EXPECT_TRUE(texts::PromptSealed.ends_with('.'));
    EXPECT_TRUE(texts::SaveSucceeded.ends_with('!'));
    EXPECT_TRUE(texts::UnsupportedTypeText.ends_with("\xA3\xA1"));  // ！
    EXPECT_TRUE(texts::PasswordLabelInitial.ends_with("\xA3\xBA")); // ：
    EXPECT_TRUE(texts::SaveRefusedText.ends_with("\xA1\xA3"));      // 。
    // The separator must be exactly these two bytes, because the picture-size pane that start_test
    // expects is written as "0", these bytes, "0".
    EXPECT_EQ(texts::SizeSeparator, "\xA1\xC1");                    // ×
}

} // namespace
} // namespace veil::editor::test
