// A start on a picture ("Open with", a file dropped on the program's icon): the editor
// opens what it was started on as a drop of it on the picture would, after the hand-off,
// which wins when both are there.
#include "editor_harness.h"

#include "platform/text/text.h"

#include <functional>

namespace veil::editor::test {
namespace {

enum class Outcome {
    Loads,        // the picture is shown, no box
    ShowsNothing, // taken as the current picture, but nothing could be shown
    Refused,      // the unsupported-type box, nothing else changes
};

class StartedOn;

struct StartCase {
    const char* name;
    friend void PrintTo(const StartCase& row, std::ostream* os) { *os << row.name; }
    std::function<std::vector<std::string>(StartedOn&)> files;
    Outcome outcome;
    std::string text = {};      // what the text box then holds
    std::string dataState = {}; // status pane 2
    // Whether a user could drop the same: an empty name cannot be.
    bool droppable = true;
};

class StartedOn : public EditorTest, public ::testing::WithParamInterface<StartCase> {
  public:
    // The scratch folder, for the table's rows to lay their files in.
    const veil::testing::PictureFiles& files() const { return *this; }
};

TEST_P(StartedOn, WhatItWasStartedOnOpensAsADropOfItWould)
{
    const StartCase& c = GetParam();
    const std::vector<std::string> files = c.files(*this);
    const int boxes = c.outcome == Outcome::Refused ? 1 : 0;
    const Seen started = startedOn(files, boxes);

    switch (c.outcome) {
    case Outcome::Loads:
        EXPECT_FALSE(started.picture.empty());
        EXPECT_EQ(started.currentPath, files.front());
        EXPECT_EQ(started.panes.at(1), files.front());
        EXPECT_TRUE(started.boxes.empty());
        break;
    case Outcome::ShowsNothing:
        EXPECT_TRUE(started.picture.empty());
        EXPECT_EQ(started.currentPath, files.front());
        EXPECT_EQ(started.panes.at(0), "0\xA1\xC1"
                                       "0"); // 0×0
        EXPECT_TRUE(started.boxes.empty());
        break;
    case Outcome::Refused:
        EXPECT_TRUE(started.picture.empty());
        EXPECT_EQ(started.currentPath, "");
        EXPECT_EQ(started.panes, (std::vector<std::string>{"", "", ""}));
        EXPECT_EQ(started.boxes, std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
        break;
    }
    EXPECT_EQ(started.text, c.text);
    if (c.outcome != Outcome::Refused) {
        EXPECT_EQ(started.panes.at(2), c.dataState);
    }
    EXPECT_TRUE(started.sounds.empty());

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
        StartCase{"plain", [](StartedOn& t) { return one(t.files().plain("hidden words", "plain.jpg")); }, Outcome::Loads,
                  "hidden words", str(texts::StateNotEncrypted)},
        StartCase{"sealed", [](StartedOn& t) { return one(t.files().sealed("secret", "pw", "sealed.jpeg")); },
                  Outcome::Loads, "", str(texts::StateEncrypted)},
        StartCase{"chineseBmp",
                  [](StartedOn& t) {
                      return one(t.files().write("\xBB\xAD \xCD\xBC.bmp", veil::testing::tinyBmp(7, 3))); // 画 图.bmp
                  },
                  Outcome::Loads, "", str(texts::StateNotEncrypted)},
        StartCase{"icon", [](StartedOn& t) { return one(t.files().write("icon.ico", veil::testing::tinyIco(16, 16))); },
                  Outcome::Refused, ""},
        StartCase{"missing", [](StartedOn& t) { return one(t.files().path("gone.jpg")); }, Outcome::ShowsNothing, "",
                  str(texts::StateNotEncrypted)},
        StartCase{"folder",
                  [](StartedOn& t) {
                      fs::create_directory(veil::testing::fileOf(t.files().path("album.jpg")));
                      return one(t.files().path("album.jpg"));
                  },
                  Outcome::ShowsNothing, "", str(texts::StateNotEncrypted)},
        StartCase{"notAPicture",
                  [](StartedOn& t) { return one(t.files().write("notes.jpg", "just words" + core::buildPlainTrailer("in"))); },
                  Outcome::ShowsNothing, "in", str(texts::StateNotEncrypted)},
        StartCase{"textFile", [](StartedOn& t) { return one(t.files().write("notes.txt", "words")); }, Outcome::Refused,
                  ""},
        StartCase{"twoFiles",
                  [](StartedOn& t) {
                      return std::vector<std::string>{t.files().bare("a.jpg"), t.files().bare("b.jpg")};
                  },
                  Outcome::Refused, ""},
        StartCase{"emptyName", [](StartedOn&) { return one(""); }, Outcome::Refused, "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, StartedOnNothingItStartsAsItAlwaysDid)
{
    const Seen started = startedOn({}, 0);
    EXPECT_EQ(started, seenIn(*editor, runtime));
    EXPECT_TRUE(started.picture.empty());
    EXPECT_EQ(started.panes, (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(started.boxes.empty());
}

// The viewer hands a picture over by the hand-off file and starts the editor without an
// argument; a hand-off file found at a start on a picture is still the viewer's.
class StartedWithHandoff : public EditorTest {
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_EQ(veil::testing::letEveryoneWrite(dir.path(), false), std::nullopt);
    }
};

TEST_F(StartedWithHandoff, TheHandedOverPictureWins)
{
    const std::string handed = plain("handed over", "handed.jpg");
    write("st.tmp", handed);
    const Seen started = startedOn({plain("started on", "started.jpg")}, 0);
    EXPECT_EQ(started.currentPath, handed);
    EXPECT_EQ(started.text, "handed over");
    EXPECT_TRUE(started.boxes.empty());
    EXPECT_FALSE(fs::exists(veil::testing::fileOf(path("st.tmp"))));
}

TEST_F(StartedWithHandoff, ARefusedHandOffWinsToo)
{
    write("st.tmp", write("icon.ico", veil::testing::tinyIco(16, 16)));
    const Seen started = startedOn({plain("started on", "started.jpg")}, 1);
    EXPECT_EQ(started.boxes, std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
    EXPECT_EQ(started.currentPath, "");
    EXPECT_TRUE(started.picture.empty());
    EXPECT_EQ(started.text, "");
    EXPECT_FALSE(fs::exists(veil::testing::fileOf(path("st.tmp"))));
}

} // namespace
} // namespace veil::editor::test
