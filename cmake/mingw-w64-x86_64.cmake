# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers.
# The posix threads variant: the win32 one has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEIL_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEIL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEIL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VEIL_MINGW_HOST}-windres)

# Look for libraries and headers in the cross sysroot only, for programs on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VEIL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: the programs need no DLL beyond
# Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# CTest and test discovery run the programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
