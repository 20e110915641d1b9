// A program's behaviour tests on the Win32 backend: real windows and the system's own
// message paths, on a clock the tests advance.
#include "platform/runtime/tests/program_harness.h"
#include "platform/runtime/win32/tests/win32_driver.h"

namespace veil::platform::conformance {

std::unique_ptr<RuntimeDriver> makeBackendDriver()
{
    return std::make_unique<Win32Driver>();
}

const char* backendName()
{
    return "the Win32 backend";
}

} // namespace veil::platform::conformance
