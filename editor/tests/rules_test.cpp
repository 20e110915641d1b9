// The editor's small rules on their own: which extensions it takes, text-file content.
#include "editor/rules.h"
#include "editor/texts.h"

#include <gtest/gtest.h>

namespace veil::editor::test {
namespace {

// Each extension must match one lowercase spelling exactly. Uppercase or mixed case, trailing
// whitespace or line ends, the empty string and near misses such as "jp" or "text" are all
// refused.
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

// A zero byte always ends the text. A 1A byte after a byte such as B0 is kept as the second half
// of a pair. In 80 80 1A the two 80 bytes pair with each other, so the 1A stands alone and ends
// the text there.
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

} // namespace
} // namespace veil::editor::test
