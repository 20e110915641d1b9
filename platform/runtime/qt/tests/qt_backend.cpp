// A program's behaviour tests on the Qt backend: real widgets and Qt's own event
// paths, without a display (offscreen), on a clock the tests advance.
#include "platform/runtime/qt/tests/qt_driver.h"
#include "platform/runtime/tests/program_harness.h"

namespace veil::platform::conformance {

std::unique_ptr<RuntimeDriver> makeBackendDriver()
{
    return std::make_unique<QtDriver>();
}

const char* backendName()
{
    return "the Qt backend";
}

} // namespace veil::platform::conformance
