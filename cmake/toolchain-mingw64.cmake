# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# std::thread and std::mutex work). WINDEPS_PREFIX is the prefix of the static
# libraries that scripts/windows/dependencias.sh builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORIA_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER /usr/bin/${VELMORIA_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${VELMORIA_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${VELMORIA_TRIPLE}-windres)

if(NOT WINDEPS_PREFIX AND DEFINED ENV{WINDEPS_PREFIX})
    set(WINDEPS_PREFIX "$ENV{WINDEPS_PREFIX}")
endif()
# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDEPS_PREFIX)

# Only the mingw sysroot and the dependency prefix: the host's /usr/include and
# /usr/lib never reach the cross-build.
set(CMAKE_FIND_ROOT_PATH /usr/${VELMORIA_TRIPLE} ${WINDEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthread: the executables import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the .exe tests through Wine, under a time limit.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-teste.sh)
