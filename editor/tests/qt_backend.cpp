// The editor's behaviour tests on the Qt backend: real widgets and Qt's own event
// paths, without a display (offscreen), on a clock the tests advance.
#include "editor_harness.h"
#include "platform/runtime/qt/tests/qt_driver.h"

namespace veil::editor::test {

std::unique_ptr<RuntimeDriver> makeBackendDriver()
{
    return std::make_unique<platform::conformance::QtDriver>();
}

const char* backendName()
{
    return "the Qt backend";
}

} // namespace veil::editor::test
