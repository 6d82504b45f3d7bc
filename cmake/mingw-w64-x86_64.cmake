# Cross-compiling for 64-bit Windows with Debian's mingw-w64, in its POSIX
# threading variant (the win32 one has no std::mutex or std::thread in
# GCC 12). Used by scripts/build-windows.sh, for SDL2 and for the game.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HB_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HB_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HB_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HB_MINGW}-windres)
set(CMAKE_AR ${HB_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${HB_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come from the mingw sysroot and from the prefixes
# given in CMAKE_PREFIX_PATH (the cached SDL2), never from the build
# machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${HB_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
