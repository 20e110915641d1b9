// The editor's small rules on their own: extensions, text-file content, the size
// caption and the guide's address.
#include "editor/rules.h"
#include "editor/texts.h"

#include <gtest/gtest.h>

namespace veil::editor::test {
namespace {

struct ExtensionRow {
    std::string path;
    std::string extension;
};

TEST(EditorRules, ExtensionIsThePartAfterTheLastDotAtACharacterStart)
{
    const ExtensionRow rows[] = {
        {"C:\\pics\\a.jpg", "jpg"},
        {"/tmp/archive.tar.bmp", "bmp"},
        {"photo.", ""},
        {"nodot", "nodot"},
        {"/a.dir/file", "dir/file"},
        {"a.jpg\r\nb.jpg\r\n", "jpg\r\n"},
        {"", ""},
        // 图.jpg: a dot behind a two-byte character.
        {"\xCD\xBC.jpg", "jpg"},
    };
    for (const ExtensionRow& row : rows)
        EXPECT_EQ(extensionOf(row.path), row.extension) << row.path;
}

TEST(EditorRules, PictureAndTextExtensionsAreExactAndCaseSensitive)
{
    for (const char* yes : {"jpg", "jpeg", "bmp"})
        EXPECT_TRUE(isPictureExtension(yes)) << yes;
    for (const char* no : {"JPG", "Jpg", "JPEG", "BMP", "jpg ", "jpg\r\n", "", "png", "ico", "jp"})
        EXPECT_FALSE(isPictureExtension(no)) << no;
    EXPECT_TRUE(isTextExtension("txt"));
    for (const char* no : {"TXT", "Txt", "txt\r\n", "text", ""})
        EXPECT_FALSE(isTextExtension(no)) << no;
}

TEST(EditorRules, TextFileContentStopsAtZeroOrAnUnpaired1A)
{
    const std::pair<std::string, std::string> rows[] = {
        {"plain", "plain"},
        {std::string("a\0b", 3), "a"},
        {"a\x1A"
         "b",
         "a"},
        {"\x1A", ""},
        {"\xB0\x1A"
         "c",
         "\xB0\x1A"
         "c"},
        {std::string("\xB0\0", 2), "\xB0"},
        {"\xB0", "\xB0"},
        {"\x80\x80\x1A", "\x80\x80"},
    };
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(textFileContent(bytes), text);
}

TEST(EditorRules, SizeCaptionUsesTheMultiplicationSign)
{
    EXPECT_EQ(sizeCaption({640, 480}), "640\xA1\xC1"
                                       "480");
    EXPECT_EQ(sizeCaption({0, 0}), "0\xA1\xC1"
                                   "0");
}

TEST(EditorRules, FileAddressIsPercentEncodedUtf8)
{
    EXPECT_EQ(fileAddress("/opt/veil", "guide.html"), "file:///opt/veil/guide.html");
    EXPECT_EQ(fileAddress("/opt/my veil", "g.html"), "file:///opt/my%20veil/g.html");
    // 图 in the stored code page is U+56FE, E5 9B BE in UTF-8.
    EXPECT_EQ(fileAddress("/opt/\xCD\xBC", "g.html"), "file:///opt/%E5%9B%BE/g.html");
    EXPECT_EQ(fileAddress("/a#b?c%", "g.html"), "file:///a%23b%3Fc%25/g.html");
}

} // namespace
} // namespace veil::editor::test
