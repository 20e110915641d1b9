// veilpeek: the runtime users see, the viewer on it, the message loop.
#include "platform/runtime/desktop.h"
#include "viewer/viewer.h"

int main(int argc, char** argv)
{
    const auto runtime = veil::platform::makeDesktopRuntime(argc, argv);
    veil::viewer::Viewer viewer(*runtime);
    viewer.open();
    return runtime->run(viewer.window());
}
