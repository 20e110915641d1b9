// The conformance suite on the Qt backend, without a display.
#include "platform/runtime/qt/tests/qt_driver.h"

namespace veil::platform::conformance {
namespace {

INSTANTIATE_TEST_SUITE_P(Qt, RuntimeConformance,
                         ::testing::Values(DriverFactory{"Qt", [] { return std::make_unique<QtDriver>(); }}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace veil::platform::conformance
