# Cross build for 32-bit Windows with the Debian MinGW-w64 i686 compiler
# (POSIX threads model, so std::thread and std::mutex are available).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RIDGEKIT_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${RIDGEKIT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RIDGEKIT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RIDGEKIT_MINGW_PREFIX}-windres)
set(CMAKE_AR ${RIDGEKIT_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${RIDGEKIT_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# i686 defaults to x87 arithmetic, whose extended precision changes single- and
# double-precision results; SSE2 scalar arithmetic gives the Linux build's numbers.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
# The C and C++ runtimes (and winpthreads) are linked in, so the DLL and the
# programs need no MinGW runtime DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries: the MinGW sysroot (zlib) and the folder where
# scripts/build-windows-thirdparty installs libpng, libsvm and GoogleTest.
if(NOT RIDGEKIT_WIN32_DEPS)
  set(RIDGEKIT_WIN32_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/win32-deps/prefix")
endif()
get_filename_component(RIDGEKIT_WIN32_DEPS "${RIDGEKIT_WIN32_DEPS}" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${RIDGEKIT_MINGW_PREFIX} ${RIDGEKIT_WIN32_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# The Windows platform module puts import libraries first in the search; zlib
# must come from its static archive so that no zlib DLL is needed.
set(ZLIB_LIBRARY /usr/${RIDGEKIT_MINGW_PREFIX}/lib/libz.a CACHE FILEPATH "static zlib for MinGW")
