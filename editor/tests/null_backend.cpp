// The editor's behaviour tests on the null backend: in memory, no display.
#include "editor_harness.h"
#include "platform/runtime/tests/null_driver.h"

namespace veil::editor::test {

std::unique_ptr<RuntimeDriver> makeBackendDriver()
{
    return std::make_unique<platform::conformance::NullDriver>();
}

const char* backendName()
{
    return "the null backend";
}

} // namespace veil::editor::test
