# What the Windows cross build links instead of the system's packages.

# Crypto++, cross-built by scripts/windows-cryptopp from Debian's sources of the
# version the Linux build links. It takes the pkg-config target's name so the layers
# link it unchanged.
set(VEIL_CRYPTOPP_DIR ${CMAKE_BINARY_DIR}/third_party/cryptopp
    CACHE PATH "The cross-built Crypto++ (include/, lib/libcryptopp.a)")
if(NOT EXISTS ${VEIL_CRYPTOPP_DIR}/lib/libcryptopp.a)
  message(FATAL_ERROR "No cross-built Crypto++ in ${VEIL_CRYPTOPP_DIR}: "
                      "scripts/build-windows makes it")
endif()
add_library(PkgConfig::CRYPTOPP STATIC IMPORTED)
set_target_properties(PkgConfig::CRYPTOPP PROPERTIES
  IMPORTED_LOCATION ${VEIL_CRYPTOPP_DIR}/lib/libcryptopp.a
  INTERFACE_INCLUDE_DIRECTORIES ${VEIL_CRYPTOPP_DIR}/include)

# GoogleTest from the sources libgtest-dev installs, built with the cross compiler;
# its targets carry the GTest:: names find_package gives on Linux.
set(VEIL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VEIL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Tests are listed when CTest runs, not after each link: building never needs Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Every test runs in the build folder's own Wine prefix, without Wine's debug chatter,
# in a Chinese locale (code page 936; Wine draws Chinese only then) that
# scripts/test-windows generates into the build folder. cmake/wine-test starts a run
# again that Wine ended before the program ran.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all LANG=zh_CN.UTF-8
        LOCPATH=${CMAKE_BINARY_DIR}/locale ${PROJECT_SOURCE_DIR}/cmake/wine-test)
