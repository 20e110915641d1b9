# The Qt backend's tests run without a display (QT_QPA_PLATFORM=offscreen), except those
# that need a system tray or a minimised window: the offscreen platform has no tray, and a
# bare X display neither a tray nor a window manager that minimises. Those (every test
# whose name holds "Tray" or "Minimi") run on a virtual X display of their own beside the
# tray host (testing/e2e/with_tray_host.sh, veil_tray_host), labelled "tray".
#
# veil_discover_qt_tests(TARGET [TEST_PREFIX prefix] [DISCOVERY_TIMEOUT seconds (60)])
set(VEIL_TRAY_TEST_FILTER "*Tray*:*Minimi*")

function(veil_discover_qt_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX;DISCOVERY_TIMEOUT" "")
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${arg_TEST_PREFIX}" DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT}
                       TEST_FILTER "-${VEIL_TRAY_TEST_FILTER}" TEST_LIST ${target}_OFFSCREEN_TESTS
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # gtest_discover_tests reads the launcher from the target as it is called: set for
  # this call only. The launcher runs a test listing as it is.
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
                                         ${PROJECT_SOURCE_DIR}/testing/e2e/with_tray_host.sh --own-display
                                         $<TARGET_FILE:veil_tray_host>)
  gtest_discover_tests(${target} TEST_PREFIX "${arg_TEST_PREFIX}" DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT}
                       TEST_FILTER "${VEIL_TRAY_TEST_FILTER}" TEST_LIST ${target}_TRAY_TESTS
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS tray)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  add_dependencies(${target} veil_tray_host)
endfunction()
