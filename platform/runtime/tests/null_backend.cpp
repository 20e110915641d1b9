// A program's behaviour tests on the null backend: in memory, no display.
#include "platform/runtime/tests/null_driver.h"
#include "platform/runtime/tests/program_harness.h"

namespace veil::platform::conformance {

std::unique_ptr<RuntimeDriver> makeBackendDriver()
{
    return std::make_unique<NullDriver>();
}

const char* backendName()
{
    return "the null backend";
}

} // namespace veil::platform::conformance
