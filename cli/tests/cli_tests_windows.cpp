// The cases only Windows has: names and output that must not pass through an ANSI
// code page or a text-mode translation, read-only files and pipes that close early.
// A console cannot be driven from here (under Wine a test's streams are pipes), so
// the password prompt is not run.
#include "cli/tests/cli_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace veil::clitest {

namespace {

Result veil(const std::vector<std::string>& args, const std::string& input = "")
{
    return runVeil(args, input);
}

void makeReadOnly(const fs::path& p)
{
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const DWORD attributes = GetFileAttributesW(p.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << p;
}

TEST_F(Cli, ChineseNamesWithSpacesPassTheCommandLineWhole)
{
    fs::create_directory(at("相册 一"));
    const fs::path pic = picture("相册 一/我的 照片.jpg");
    const fs::path copy = at("相册 一/副本 照片.jpg");
    const std::string original = readFile(pic);
    const Result hidden = veil({"hide", u8(pic), "--text", "名字里有空格", "--out", u8(copy)});
    ASSERT_EQ(hidden.status, 0) << hidden.err;
    // The copy has exactly the name given: no character lost to a code page.
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(readFile(copy), original + fieldSep + stored("名字里有空格") + plainMark);
    EXPECT_EQ(readFile(pic), original);

    const Result info = veil({"info", u8(pic), u8(copy)});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "none\t" + u8(pic) + "\n" + "plain\t" + u8(copy) + "\n");
    EXPECT_EQ(veil({"show", u8(copy)}).out, "名字里有空格\n");

    const std::string missing = u8(at("相册 一/不在 这里.jpg"));
    const Result r = veil({"show", missing});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "veil: " + missing + ": cannot read: " + noSuchFileReason() + "\n");
}

TEST_F(Cli, OutputIntoAPipeIsTheUtf8BytesUnchanged)
{
    // Both kinds of line end, a euro sign and a character code page 936 reads otherwise.
    const std::string text = "第一行\n第二行\r\n€ ⿰ 结束";
    const fs::path pic = picture("photo.jpg");
    writeFile(dir / "text.txt", text);
    ASSERT_EQ(veil({"hide", u8(pic), "--text-file", u8(dir / "text.txt")}).status, 0);
    // GB18030's bytes for the euro sign and ⿰, as the other systems write them.
    EXPECT_NE(readFile(pic).find("\xA2\xE3 \xA9\x8A"), std::string::npos);

    const Result shown = veil({"show", "-n", u8(pic)});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, text);
    const Result help = veil({"--help"});
    EXPECT_NE(help.out.find("Usage: veil COMMAND"), std::string::npos);
    EXPECT_EQ(help.out.find('\r'), std::string::npos) << "a line feed must not become CR LF";
}

TEST_F(Cli, StandardInputIsTakenByteForByte)
{
    // Line ends and a Ctrl+Z, which a text-mode read would change or stop at.
    const std::string text = "一\r\n二\n\x1A三\r";
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    ASSERT_EQ(veil({"hide", u8(pic)}, text).status, 0);
    EXPECT_EQ(readFile(pic), original + fieldSep + stored(text) + plainMark);

    // A password on standard input loses its one CR LF, and nothing else.
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "密", "--password-stdin"}, "口令\r\n").status, 0);
    writeFile(dir / "pw", "口令");
    EXPECT_EQ(veil({"show", u8(pic), "--password-file", u8(dir / "pw")}).out, "密\n");
}

TEST_F(Cli, AReadOnlyPictureIsRefusedWithItsBytesIntact)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "old"}).status, 0);
    const fs::path copy = picture("copy.jpg");
    const std::string picBytes = readFile(pic);
    const std::string copyBytes = readFile(copy);
    makeReadOnly(pic);
    makeReadOnly(copy);

    struct Case {
        std::vector<std::string> args;
        std::string refused;
    };
    for (const Case& c : {Case{{"hide", u8(pic), "--text", "new"}, u8(pic)},
                          Case{{"hide", u8(pic), "--text", "new", "--password-stdin"}, u8(pic)},
                          Case{{"hide", u8(pic), "--text", "new", "--out", u8(copy)}, u8(copy)}}) {
        const Result r = veil(c.args, "pw");
        EXPECT_EQ(r.status, 2) << c.args.back();
        expectOneErrorLine(r, c.refused + ": cannot write");
    }
    EXPECT_EQ(readFile(pic), picBytes);
    EXPECT_EQ(readFile(copy), copyBytes);
    // No temporary file left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(Cli, ANameNoUtf8CanSpellIsRefusedAsSuch)
{
    // A lone surrogate, which a Windows file name may hold.
    const std::string name = u8(dir.path()) + "\\a\xED\xA0\x80.jpg";
    const Result r = veil({"info", name});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    expectOneErrorLine(r, "not valid UTF-8");
}

} // namespace

} // namespace veil::clitest
