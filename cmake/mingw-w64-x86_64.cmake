# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-thread
# compilers: the plain names lack std::thread and std::mutex). Libraries are
# looked up only in the mingw sysroot and in VELKOR_MINGW_PREFIX, the folder
# scripts/build-windows-deps.sh installs the cross-built dependencies into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

if(NOT VELKOR_MINGW_PREFIX)
  set(VELKOR_MINGW_PREFIX "$ENV{VELKOR_MINGW_PREFIX}")
endif()
set(VELKOR_MINGW_PREFIX "${VELKOR_MINGW_PREFIX}" CACHE PATH "Prefix of the cross-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELKOR_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${VELKOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees the cross-built libraries only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${VELKOR_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained executable: the C and C++ runtimes and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
