# Cross build for Windows x64 on Debian 12 with Debian's MinGW-w64 (the POSIX
# thread model, so std::thread and std::mutex work) and Debian's JUCE.
# Used by scripts/build-windows.sh:
#   cmake -S . -B <build> --toolchain cmake/mingw-w64-x86_64.cmake -DKESTRO_WIN_PREFIX=<prefix>
#
# Debian's JUCE is a host package outside the MinGW sysroot: found through
# JUCE_DIR, and its prebuilt host juceaide is what JUCEConfig.cmake imports,
# so nothing needs building for the host.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KESTRO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   /usr/bin/${KESTRO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${KESTRO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER  /usr/bin/${KESTRO_MINGW}-windres)
set(CMAKE_AR           /usr/bin/${KESTRO_MINGW}-gcc-ar-posix)
set(CMAKE_RANLIB       /usr/bin/${KESTRO_MINGW}-gcc-ranlib-posix)

# Where the libraries Debian does not package for MinGW are installed
# (GoogleTest, libpng, libjpeg), built by scripts/build-windows.sh.
set(KESTRO_WIN_PREFIX "" CACHE PATH "Libraries built for Windows with this toolchain")
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRO_MINGW} ${KESTRO_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(KESTRO_WIN_PREFIX)
    set(CMAKE_C_FLAGS_INIT "-isystem ${KESTRO_WIN_PREFIX}/include")
    set(CMAKE_CXX_FLAGS_INIT "-isystem ${KESTRO_WIN_PREFIX}/include")
    set(KESTRO_WIN_LIBS "-L${KESTRO_WIN_PREFIX}/lib")
endif()

set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "Debian's JUCE")

# One self-contained .exe: libgcc, libstdc++, winpthread and zlib linked in,
# so it needs nothing but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ ${KESTRO_WIN_LIBS}")

# try_run and test discovery run Windows programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
