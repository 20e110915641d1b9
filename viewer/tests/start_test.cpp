// A start on a picture ("Open with", a file dropped on the program's icon): the viewer
// opens what it was started on as a drop of it on the picture would.
#include "viewer_harness.h"

#include <functional>

namespace veil::viewer::test {
namespace {

// The three ways a start can end. The test body checks a different set of expectations for each.
enum class Outcome {
    Loads,        // the picture is shown, the loaded clip plays, no box
    ShowsNothing, // taken as the current picture, but nothing could be shown
    Refused,      // the warning clip and the unsupported-type box, nothing else
};

class StartedOn;

// One row of the start table. Rows that leave dataState and viewCaption at their defaults are the
// Refused ones, and for them the test checks the panes as all empty instead.
struct StartCase {
    const char* name;
    // Lets gtest print a row by its name alone in failure messages, instead of dumping its bytes.
    friend void PrintTo(const StartCase& row, std::ostream* os) { *os << row.name; }
    // Called with the fixture so that the row can write its files into this test's scratch folder.
    // It returns the list the program is started on.
    std::function<std::vector<std::string>(StartedOn&)> files;
    Outcome outcome;
    std::string dataState = {}; // status pane 2
    std::string viewCaption = "解密";
    // Whether a user could drop the same: an empty name cannot be.
    bool droppable = true;
};

// Each row's files lambda gets this fixture, so files() exposes the fixture's own PictureFiles
// base as the folder to write into.
class StartedOn : public ViewerTest, public ::testing::WithParamInterface<StartCase> {
  public:
    // The scratch folder, for the table's rows to lay their files in.
    const veil::testing::PictureFiles& files() const { return *this; }
};

TEST_P(StartedOn, WhatItWasStartedOnOpensAsADropOfItWould)
{
    const StartCase& c = GetParam();
    const std::vector<std::string> files = c.files(*this);
    // Only a refusal raises a message box, so exactly one box is expected for Refused rows and
    // none for the others.
    const int boxes = c.outcome == Outcome::Refused ? 1 : 0;
    const Seen started = startedOn(files, boxes);

    switch (c.outcome) {
    case Outcome::Loads:
        EXPECT_FALSE(started.picture.empty());
        EXPECT_EQ(started.currentPath, files.front());
        // Pane 1 shows the path exactly as it was given, so a name with unusual bytes must come
        // through unchanged.
        EXPECT_EQ(started.panes.at(1), files.front());
        EXPECT_TRUE(started.boxes.empty());
        EXPECT_EQ(started.sounds, std::vector<std::string>{"loaded"});
        break;
    case Outcome::ShowsNothing:
        EXPECT_TRUE(started.picture.empty());
        EXPECT_EQ(started.currentPath, files.front());
        // A picture that is current but could not be shown still fills pane 0, with its size read
        // as zero.
        EXPECT_EQ(started.panes.at(0), "0\xA1\xC1"
                                       "0"); // 0×0
        EXPECT_TRUE(started.boxes.empty());
        EXPECT_EQ(started.sounds, std::vector<std::string>{"loaded"});
        break;
    case Outcome::Refused:
        EXPECT_TRUE(started.picture.empty());
        // A refused start takes nothing as current, so every pane stays blank.
        EXPECT_EQ(started.currentPath, "");
        EXPECT_EQ(started.panes, (std::vector<std::string>{"", "", ""}));
        EXPECT_EQ(started.boxes, std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
        EXPECT_EQ(started.sounds, std::vector<std::string>{"warning"});
        break;
    }
    // Refused rows have already been checked for all three panes being empty, so pane 2 is
    // compared only for the other outcomes.
    if (c.outcome != Outcome::Refused) {
        EXPECT_EQ(started.panes.at(2), c.dataState);
    }
    // Compared against the harness's ownControls wording. Every outcome leaves the text box
    // hidden, because a start never views.
    EXPECT_EQ(started.own, "view button " + c.viewCaption + ", text box hidden");
    EXPECT_EQ(started.text, "");

    // Both runs use the same file list and box count. The whole Seen record of the start must
    // equal what a drop of those files produces.
    if (c.droppable) {
        EXPECT_EQ(started, droppedHere(files, boxes));
    }
}

std::vector<std::string> one(std::string path)
{
    return {std::move(path)};
}

INSTANTIATE_TEST_SUITE_P(
    Start, StartedOn,
    ::testing::Values(
        StartCase{"plain", [](StartedOn& t) { return one(t.files().plain("hidden words", "plain.jpg")); },
                  Outcome::Loads, str(texts::StateNotEncrypted), "查看"},
        StartCase{"sealed", [](StartedOn& t) { return one(t.files().sealed("secret", "pw", "sealed.jpeg")); },
                  Outcome::Loads, str(texts::StateEncrypted), "解密"},
        StartCase{"icon",
                  [](StartedOn& t) { return one(t.files().write("icon.ico", veil::testing::tinyIco(16, 16))); },
                  Outcome::Loads, str(texts::StateNoData), "无数据"},
        StartCase{"chineseBmp",
                  [](StartedOn& t) {
                      // A name with non-ASCII bytes and a space. It must load and show in pane 1
                      // byte for byte.
                      return one(t.files().write("\xBB\xAD \xCD\xBC.bmp", veil::testing::tinyBmp(7, 3))); // 画 图.bmp
                  },
                  Outcome::Loads, str(texts::StateNoData), "无数据"},
        StartCase{"missing", [](StartedOn& t) { return one(t.files().path("gone.jpg")); }, Outcome::ShowsNothing,
                  str(texts::StateNoData), "无数据"},
        StartCase{"folder",
                  [](StartedOn& t) {
                      // A directory named like a picture exists at the path but is not a file, so
                      // the path is taken while nothing can be shown.
                      fs::create_directory(veil::testing::fileOf(t.files().path("album.jpg")));
                      return one(t.files().path("album.jpg"));
                  },
                  Outcome::ShowsNothing, str(texts::StateNoData), "无数据"},
        StartCase{"notAPicture",
                  [](StartedOn& t) {
                      // Has a plain trailer but no picture in front of it. It is classified as not
                      // encrypted, yet there is still nothing to show.
                      return one(t.files().write("notes.jpg", "just words" + core::buildPlainTrailer("in")));
                  },
                  Outcome::ShowsNothing, str(texts::StateNotEncrypted), "查看"},
        StartCase{"textFile", [](StartedOn& t) { return one(t.files().write("notes.txt", "words")); },
                  Outcome::Refused},
        StartCase{"twoFiles",
                  [](StartedOn& t) {
                      // Both names end in .jpg, but more than one file is refused as a whole.
                      return std::vector<std::string>{t.files().bare("a.jpg"), t.files().bare("b.jpg")};
                  },
                  Outcome::Refused},
        StartCase{"emptyName", [](StartedOn&) { return one(""); }, Outcome::Refused, "", "解密", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With an empty list nothing should differ from the fixture's ordinary start, so the result is
// compared with what the fixture's viewer already shows.
TEST_F(ViewerTest, StartedOnNothingItStartsAsItAlwaysDid)
{
    const Seen started = startedOn({}, 0);
    EXPECT_EQ(started, seenIn(*viewer, runtime));
    EXPECT_TRUE(started.picture.empty());
    EXPECT_EQ(started.panes, (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(started.boxes.empty());
    EXPECT_TRUE(started.sounds.empty());
}

} // namespace
} // namespace veil::viewer::test
