# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX thread
# model, for std::thread). FENWO_WINDOWS_PREFIX names the folder of the libraries built for
# Windows by scripts/windows-deps.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix)
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix)

if(NOT FENWO_WINDOWS_PREFIX AND DEFINED ENV{FENWO_WINDOWS_PREFIX})
  set(FENWO_WINDOWS_PREFIX $ENV{FENWO_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${FENWO_WINDOWS_PREFIX})
# Packages built for Windows elsewhere (Qt, by scripts/build-qt-windows) are named on
# CMAKE_PREFIX_PATH and searched where they are.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only the static archives: the programs then run without DLLs beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
if(FENWO_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${FENWO_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
