// The window states as a table: what every control shows in each state, one row per
// state, reached the way a user reaches it.
#include "editor_harness.h"

#include <functional>
#include <optional>

namespace veil::editor::test {
namespace {

// What the state table lists for a state. An empty optional is the table's dash:
// the control is left as it was, which the rows check by setting the password row
// beforehand (ticked, "keep") and expecting it unchanged.
struct StateRow {
    const char* name;
    EditorState state;
    friend void PrintTo(const StateRow& row, std::ostream* os) { *os << row.name; }
    std::function<void(EditorTest&)> reach;
    std::string_view prompt;
    std::string_view passwordLabel;
    bool textEnabled;
    std::string_view text;
    bool buttonsEnabled; // saveButton, saveAsButton, exportButton
    bool unlockVisible;
    std::optional<bool> checked;
    std::optional<bool> passwordEnabled;
    std::optional<std::string_view> password;
    std::string_view dataState;
};

class States : public EditorTest, public ::testing::WithParamInterface<StateRow> {
  public:
    // Leaves the password row ticked with "keep" typed, on a picture of its own.
    void passwordRowSet()
    {
        load(bare("first.jpg"));
        tickWithPassword("keep");
    }
    void reachBare()
    {
        passwordRowSet();
        load(bare());
    }
    void reachPlain()
    {
        passwordRowSet();
        load(plain("hidden words"));
    }
    void reachSealed()
    {
        passwordRowSet();
        load(sealed("secret words", "pw"));
    }
    void reachUnsealed()
    {
        load(sealed("secret words", "pw"));
        unsealWith("pw");
    }
};

const StateRow stateTable[] = {
    {"NoPicture", EditorState::NoPicture, [](EditorTest&) {}, texts::PromptNormal,
     texts::PasswordLabelInitial, true, "", true, false, false, false, "", ""},
    {"Bare", EditorState::Bare, [](EditorTest& t) { static_cast<States&>(t).reachBare(); },
     texts::PromptNormal, texts::PasswordLabelEncrypt, true, "", true, false, std::nullopt, std::nullopt,
     std::nullopt, texts::StateNotEncrypted},
    {"PlainData", EditorState::PlainData, [](EditorTest& t) { static_cast<States&>(t).reachPlain(); },
     texts::PromptNormal, texts::PasswordLabelEncrypt, true, "hidden words", true, false, std::nullopt,
     std::nullopt, std::nullopt, texts::StateNotEncrypted},
    {"SealedLocked", EditorState::SealedLocked, [](EditorTest& t) { static_cast<States&>(t).reachSealed(); },
     texts::PromptSealed, texts::PasswordLabelDecrypt, false, "", false, true, std::nullopt, std::nullopt,
     std::nullopt, texts::StateEncrypted},
    {"Unsealed", EditorState::Unsealed, [](EditorTest& t) { static_cast<States&>(t).reachUnsealed(); },
     texts::PromptNormal, texts::PasswordLabelEncrypt, true, "secret words", true, false, false, false, "",
     texts::StateDecrypted},
};

TEST_P(States, ShowWhatTheStateTableLists)
{
    const StateRow& row = GetParam();
    row.reach(*this); // a message box here would fail: none is scripted
    EXPECT_TRUE(runtime.messages().empty());

    EXPECT_EQ(caption(role::promptLabel), row.prompt);
    EXPECT_EQ(caption(role::passwordLabel), row.passwordLabel);
    EXPECT_EQ(enabled(role::textBox), row.textEnabled);
    EXPECT_EQ(text(), row.text);
    EXPECT_EQ(enabled(role::saveButton), row.buttonsEnabled);
    EXPECT_EQ(enabled(role::saveAsButton), row.buttonsEnabled);
    EXPECT_EQ(enabled(role::exportButton), row.buttonsEnabled);
    EXPECT_EQ(visible(role::unlockButton), row.unlockVisible);
    EXPECT_EQ(checked(), row.checked.value_or(true));
    EXPECT_EQ(enabled(role::passwordBox), row.passwordEnabled.value_or(true));
    EXPECT_EQ(password(), row.password.value_or("keep"));
    EXPECT_EQ(pane(2), row.dataState);
    // In every state.
    EXPECT_TRUE(enabled(role::clearButton));
    EXPECT_TRUE(visible(role::clearButton));
    EXPECT_TRUE(enabled(role::textColorPicker));
    // The program's own table, which its commands apply, says the same.
    EXPECT_EQ(common::differences(w->window(), role::statusBar, stateLook(row.state)),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EditorStates, States, ::testing::ValuesIn(stateTable),
                         [](const auto& info) { return std::string(info.param.name); });

using StateTransitions = EditorTest;

// Every load sets its state from the file alone, whatever the state before.
TEST_F(StateTransitions, EveryStateGoesToTheLoadedFilesState)
{
    const std::string bareFile = bare("b.jpg");
    const std::string plainFile = plain("p text", "p.jpg");
    const std::string sealedFile = sealed("s text", "pw", "s.jpg");
    struct Case {
        std::string from;
        bool unsealFirst;
        std::string to;
        std::string_view dataState;
        bool sealedState;
        std::string_view text;
    };
    const std::vector<Case> cases = {
        {bareFile, false, sealedFile, texts::StateEncrypted, true, ""},
        {sealedFile, false, plainFile, texts::StateNotEncrypted, false, "p text"},
        {plainFile, false, bareFile, texts::StateNotEncrypted, false, ""},
        {sealedFile, true, bareFile, texts::StateNotEncrypted, false, ""},
        {sealedFile, true, sealedFile, texts::StateEncrypted, true, ""},
        {sealedFile, false, sealedFile, texts::StateEncrypted, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to + (c.unsealFirst ? " (unsealed first)" : ""));
        load(c.from);
        if (c.unsealFirst) {
            unsealWith("pw");
            ASSERT_EQ(pane(2), texts::StateDecrypted);
        }
        typeText("typed before the load");
        load(c.to);
        EXPECT_EQ(pane(2), c.dataState);
        EXPECT_EQ(visible(role::unlockButton), c.sealedState);
        EXPECT_EQ(enabled(role::saveButton), !c.sealedState);
        EXPECT_EQ(enabled(role::textBox), !c.sealedState);
        EXPECT_EQ(text(), c.text); // text typed before a load is gone
        EXPECT_EQ(caption(role::promptLabel), c.sealedState ? texts::PromptSealed : texts::PromptNormal);
        if (checked())
            w->click(role::encryptCheck); // back to an unticked row for the next case
    }
}

TEST_F(StateTransitions, ClearGoesToNoPictureButLeavesTextBoxDisabledAndButtonsAsTheyWere)
{
    load(sealed("s", "pw"));
    ASSERT_FALSE(enabled(role::saveButton));
    w->click(role::encryptCheck);
    ASSERT_TRUE(enabled(role::passwordBox));
    w->type(role::passwordBox, "half typed");
    w->click(role::clearButton);

    EXPECT_EQ(caption(role::promptLabel), texts::PromptNormal);
    EXPECT_EQ(caption(role::passwordLabel), texts::PasswordLabelEncrypt);
    EXPECT_FALSE(enabled(role::textBox));
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(enabled(role::saveButton)); // kept from SealedLocked
    EXPECT_FALSE(enabled(role::saveAsButton));
    EXPECT_FALSE(enabled(role::exportButton));
    EXPECT_FALSE(visible(role::unlockButton));
    EXPECT_FALSE(checked());
    EXPECT_EQ(password(), "");
    EXPECT_TRUE(enabled(role::passwordBox)); // its enabled state is left as it was
    EXPECT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pane(i), "");
    EXPECT_EQ(sounds(), std::vector<std::string>{"clear"});
    EXPECT_EQ(common::differences(w->window(), role::statusBar, clearedLook()), std::vector<std::string>{});

    // The next load enables the text box again.
    load(bare());
    EXPECT_TRUE(enabled(role::textBox));
    EXPECT_TRUE(enabled(role::saveButton));
}

} // namespace
} // namespace veil::editor::test
