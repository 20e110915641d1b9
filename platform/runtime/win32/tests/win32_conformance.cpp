// The conformance suite on the Win32 backend: real windows and controls.
#include "platform/runtime/win32/tests/win32_driver.h"

namespace veil::platform::conformance {
namespace {

INSTANTIATE_TEST_SUITE_P(Win32, RuntimeConformance,
                         ::testing::Values(DriverFactory{"Win32",
                                                         [] { return std::make_unique<Win32Driver>(); }}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace veil::platform::conformance
