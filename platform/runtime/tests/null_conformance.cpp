// The conformance suite on the null backend.
#include "platform/runtime/tests/null_driver.h"

namespace veil::platform::conformance {
namespace {

INSTANTIATE_TEST_SUITE_P(Null, RuntimeConformance,
                         ::testing::Values(DriverFactory{"Null",
                                                         [] { return std::make_unique<NullDriver>(); }}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace veil::platform::conformance
