/*
 * Plays the user from queues filled beforehand: each nextX call appends to its own queue, and each
 * Responder call pops the front of the matching one, so answers are used in the order scripted,
 * separately for each kind of service. File, password and modal dialogs, message boxes, clips and
 * web addresses are appended to record lists that tests read and forget() empties, while the
 * script queues stay. An empty queue, or an answer that does not fit the box, throws ScriptMissing
 * with the dialog's title and text in UTF-8. The Hands given at construction let a modal window be
 * closed and checked afterwards, and let an open message box run the clock.
 */
#include "platform/runtime/core/scripted_user.h"

#include "platform/runtime/core/manual_clock.h"
#include "platform/text/text.h"

#include <stdexcept>

namespace veil::platform {

namespace {

// Failure texts are read by people: stored-code-page texts are shown as UTF-8.
std::string quoted(const Text& text)
{
    return "\"" + text::toUtf8(text) + "\"";
}

std::string answerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return "OK";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    case Answer::Closed:
        return "Closed";
    }
    // An answer outside the four named ones reads as "?" rather than failing the message being
    // built.
    return "?";
}

} // namespace

ScriptedUser::ScriptedUser(Hands hands) : hands_(std::move(hands)) {}

void ScriptedUser::nextFile(std::optional<Text> path)
{
    files_.push_back(std::move(path));
}

void ScriptedUser::nextAnswer(Answer answer, int advanceMs)
{
    // Rejected when scripting, so the mistake shows where the script is written rather than when
    // the box opens.
    if (advanceMs < 0)
        throw std::logic_error("the clock cannot run backwards");
    answers_.push_back({answer, advanceMs});
}

void ScriptedUser::nextPassword(std::optional<Text> password)
{
    passwords_.push_back(std::move(password));
}

void ScriptedUser::nextModal(std::function<void(Window&)> actions)
{
    modals_.push_back(std::move(actions));
}

void ScriptedUser::nextColor(Color color)
{
    colors_.push_back(color);
}

bool ScriptedUser::scriptConsumed() const
{
    // Only the five script queues count; the records are not part of it, and forget() leaves these
    // queues alone.
    return files_.empty() && answers_.empty() && passwords_.empty() && modals_.empty() && colors_.empty();
}

void ScriptedUser::forget()
{
    messages_.clear();
    dialogs_.clear();
    clips_.clear();
    urls_.clear();
}

std::optional<Text> ScriptedUser::fileDialog(bool save, const Text& title, const Text& filter)
{
    // The dialog is recorded before the queue is checked, so a test that fails with ScriptMissing
    // still finds it in dialogs().
    dialogs_.push_back({save ? DialogKind::SaveFile : DialogKind::OpenFile, title, filter});
    if (files_.empty())
        throw ScriptMissing(std::string(save ? "save-file" : "open-file") + " dialog " + quoted(title) +
                            " (filter " + quoted(filter) + ") opened with no file scripted (nextFile)");
    // A scripted nullopt is returned as it is: the user cancelled.
    auto chosen = std::move(files_.front());
    files_.pop_front();
    return chosen;
}

Answer ScriptedUser::messageBox(const Text& text, const Text& title, Buttons buttons)
{
    const std::string which = "message box " + quoted(title) + ": " + quoted(text);
    if (answers_.empty())
        throw ScriptMissing(which + " shown with no answer scripted (nextAnswer)");
    // The answer is popped before it is checked, so an answer that does not fit is used up too.
    const ScriptedAnswer scripted = answers_.front();
    answers_.pop_front();
    // Closed fits any box; an OK box takes only Ok, and any other buttons take only Yes or No, so
    // a scripted Yes for Buttons::Ok throws below.
    const bool fits =
        scripted.answer == Answer::Closed ||
        (buttons == Buttons::Ok ? scripted.answer == Answer::Ok
                                : scripted.answer == Answer::Yes || scripted.answer == Answer::No);
    if (!fits)
        throw ScriptMissing(which + " has no button " + answerName(scripted.answer) + " (nextAnswer)");
    // Recorded only once the answer fits, so messages() holds just boxes that were answered.
    messages_.push_back({text, title, buttons, scripted.answer});
    // The box runs its own message loop: timers keep ticking while it is open.
    if (scripted.advanceMs > 0 && hands_.clock != nullptr)
        hands_.clock->advance(scripted.advanceMs);
    return scripted.answer;
}

std::optional<Text> ScriptedUser::passwordDialog(const Text& prompt, const Text& title)
{
    // The prompt goes into the record's filterOrPrompt field.
    dialogs_.push_back({DialogKind::Password, title, prompt});
    if (passwords_.empty())
        throw ScriptMissing("password dialog " + quoted(title) + ": " + quoted(prompt) +
                            " opened with no password scripted (nextPassword)");
    auto typed = std::move(passwords_.front());
    passwords_.pop_front();
    return typed;
}

std::optional<Color> ScriptedUser::colorDialog(Color)
{
    // The current color is not used and nothing goes into dialogs(); the color comes from
    // nextColor, which NullWindow::pickColor fills just before its click.
    if (colors_.empty())
        throw ScriptMissing("color dialog opened with no color scripted (pickColor)");
    const Color picked = colors_.front();
    colors_.pop_front();
    return picked;
}

void ScriptedUser::modalWindow(Window& window)
{
    // A modal window has no filter or prompt, so that field stays empty.
    dialogs_.push_back({DialogKind::Modal, window.title(), {}});
    if (modals_.empty())
        throw ScriptMissing("modal window " + window.role() + " " + quoted(window.title()) +
                            " opened with nothing scripted for it (nextModal)");
    auto actions = std::move(modals_.front());
    modals_.pop_front();
    // An empty action does nothing, and the window is then closed as below.
    if (actions)
        actions(window);
    // Then the user closes it with its close box, unless the actions did.
    if (!hands_.destroyed(window))
        hands_.close(window);
    // The close request was made and the window is still there, which the script did not foresee.
    if (!hands_.destroyed(window))
        throw ScriptMissing("modal window " + window.role() + " stayed open after the user closed it");
}

void ScriptedUser::popupMenuShown(Window&, std::string_view)
{
    // The user looks, and the menu closes.
}

} // namespace veil::platform
