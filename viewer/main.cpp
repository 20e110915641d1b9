// veilpeek: the runtime users see, the viewer on it, the message loop.
#include "platform/runtime/desktop.h"
#include "viewer/viewer.h"

#include <utility>

int main(int argc, char** argv)
{
    // Read before the runtime leaves the folder a relative path is relative to.
    auto files = veil::platform::commandLineFiles(argc, argv);
    const auto runtime = veil::platform::makeDesktopRuntime(argc > 0 ? argv[0] : "veilpeek");
    veil::viewer::Viewer viewer(*runtime);
    viewer.open(std::move(files));
    return runtime->run(viewer.window());
}
