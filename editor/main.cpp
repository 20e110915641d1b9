// veilpic: the runtime users see, the editor on it, the message loop.
#include "editor/editor.h"
#include "platform/runtime/desktop.h"

int main(int argc, char** argv)
{
    const auto runtime = veil::platform::makeDesktopRuntime(argc, argv);
    veil::editor::Editor editor(*runtime);
    editor.open();
    return runtime->run(editor.window());
}
