// veilpic: the runtime users see, the editor on it, the message loop.
#include "editor/editor.h"
#include "platform/runtime/desktop.h"

#include <utility>

int main(int argc, char** argv)
{
    // Read before the runtime leaves the folder a relative path is relative to.
    auto files = veil::platform::commandLineFiles(argc, argv);
    const auto runtime = veil::platform::makeDesktopRuntime(argc > 0 ? argv[0] : "veilpic");
    veil::editor::Editor editor(*runtime);
    editor.open(std::move(files));
    return runtime->run(editor.window());
}
