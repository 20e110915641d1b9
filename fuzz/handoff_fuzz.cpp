// The editor's start with an arbitrary hand-off file. The input is written as "st.tmp"
// where the editor looks for it (the program folder for inputs of even length, the
// user's own folder for odd ones), and the editor starts on the null backend as
// veilpic's main starts it, with every message box answered OK. Checked afterwards:
// the start did not crash or throw, st.tmp is gone from both places, the path was
// either taken (the editor's current path is the file's text) or refused with the one
// "unsupported type" box, and the fixture files are untouched.
//
// Relative paths resolve in a folder of fixtures laid out once, all with a picture's
// name: a picture with a hidden text, a sealed one, one under a Chinese name, a FIFO,
// a folder, a link to /dev/zero, a link to itself, an empty file and one that is no
// picture. Reading any of them must never block: a hang shows as libFuzzer's timeout.
#include "core/bytes.h"
#include "core/carrier.h"
#include "core/seal.h"
#include "editor/editor.h"
#include "editor/texts.h"
#include "fuzz/fuzz_check.h"
#include "platform/files/files.h"
#include "platform/runtime/null/null_runtime.h"
#include "testing/fixtures.h"

#include <QLoggingCategory>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace veil;

// More answers than any start needs: a box beyond them throws ScriptMissing out of
// the start, which is a finding.
constexpr int answersScripted = 4;

struct Places {
    fs::path base;
    std::string programFolder;
    std::string userFolder;
    fs::path files;
    // Each fixture with its size, to tell that the start changed none of them.
    std::vector<std::pair<fs::path, std::uintmax_t>> fixtures;
};

Places* places = nullptr;

void removeBase()
{
    if (places) {
        std::error_code ignored;
        fs::remove_all(places->base, ignored);
    }
}

void fail(const char* what)
{
    std::fprintf(stderr, "handoff_fuzz setup: %s\n", what);
    std::abort();
}

void layFixtures(Places& p)
{
    const auto file = [&](const char* name, const std::string& bytes) {
        veil::testing::writeFile(p.files / name, bytes);
    };
    file("picture.jpg", veil::testing::tinyJpeg(8, 8) + core::buildPlainTrailer("hidden text"));
    file("sealed.bmp", veil::testing::tinyBmp(4, 4) + core::sealText("sealed text", "pw"));
    file("\xE5\x9B\xBE.jpeg", veil::testing::tinyJpeg(4, 4)); // 图, named by "\xCD\xBC.jpeg"
    file("empty.bmp", "");
    file("words.jpg", "no picture at all");
    if (::mkfifo((p.files / "fifo.jpg").c_str(), 0600) != 0)
        fail("mkfifo");
    fs::create_directory(p.files / "folder.jpg");
    fs::create_symlink("/dev/zero", p.files / "zero.jpg");
    fs::create_symlink("loop.jpg", p.files / "loop.jpg");
    for (const fs::directory_entry& e : fs::directory_iterator(p.files)) {
        std::error_code error;
        const std::uintmax_t size = e.is_regular_file(error) ? e.file_size(error) : 0;
        p.fixtures.emplace_back(e.path(), size);
    }
}

bool fixturesUntouched(const Places& p)
{
    for (const auto& [path, size] : p.fixtures) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error)))
            return false;
        if (fs::is_regular_file(fs::symlink_status(path, error)) && fs::file_size(path, error) != size)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Qt tells of every corrupt picture on stderr, which would bury the fuzzer's report.
    QLoggingCategory::setFilterRules("qt.gui.imageio*=false");
    static Places p;
    std::string base = (fs::temp_directory_path() / "veil-handoff-fuzz.XXXXXX").string();
    if (!::mkdtemp(base.data()))
        fail("mkdtemp");
    p.base = base;
    places = &p;
    std::atexit(removeBase);

    p.programFolder = (p.base / "program").string();
    fs::create_directory(p.programFolder);
    // The user's own folder: "veil" in $XDG_RUNTIME_DIR, made private by the platform.
    const fs::path runtimeDir = p.base / "run";
    fs::create_directory(runtimeDir);
    fs::permissions(runtimeDir, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    p.userFolder = platform::userStateDirectory();
    if (p.userFolder.empty())
        fail("no user state folder");

    p.files = p.base / "files";
    fs::create_directory(p.files);
    layFixtures(p);
    if (::chdir(p.files.c_str()) != 0)
        fail("chdir");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const Places& p = *places;
    const fs::path inProgramFolder = fs::path(p.programFolder) / "st.tmp";
    const fs::path inUserFolder = fs::path(p.userFolder) / "st.tmp";
    veil::testing::writeFile(size % 2 == 0 ? inProgramFolder : inUserFolder, content);

    std::string currentPath;
    std::vector<platform::NullRuntime::MessageRecord> boxes;
    {
        platform::NullRuntime runtime;
        runtime.setProgramDirectory(p.programFolder);
        for (int i = 0; i < answersScripted; ++i)
            runtime.nextAnswer(platform::Answer::Ok);
        editor::Editor editor(runtime);
        editor.open();
        runtime.run(editor.window());
        currentPath = editor.currentPath();
        boxes = runtime.messages();
    }

    std::error_code error;
    FUZZ_CHECK(!fs::exists(fs::symlink_status(inProgramFolder, error)));
    FUZZ_CHECK(!fs::exists(fs::symlink_status(inUserFolder, error)));
    // The text of the file is its bytes up to the first zero byte.
    const std::string_view text = core::textView(content);
    if (boxes.empty()) {
        FUZZ_CHECK(currentPath == text);
    } else {
        FUZZ_CHECK(boxes.size() == 1);
        FUZZ_CHECK(boxes[0].title == editor::texts::UnsupportedTypeTitle);
        FUZZ_CHECK(boxes[0].text == editor::texts::UnsupportedTypeText);
        FUZZ_CHECK(currentPath.empty());
    }
    FUZZ_CHECK(fixturesUntouched(p));
    return 0;
}
