# Cross-building for Debian arm64 with Debian's own cross compiler, against the arm64 libraries
# dpkg's multiarch installs beside the native ones (/usr/lib/aarch64-linux-gnu, shared headers).
# Built programs run under QEMU user mode, so CMake's build-time runs (icons, test discovery)
# and ctest work from this machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Tools come from this machine; libraries and packages only from the arm64 side.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

find_program(BUMPFX_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(BUMPFX_QEMU_AARCH64)
  # -L /: the arm64 loader and libraries sit in this machine's own tree, under multiarch.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BUMPFX_QEMU_AARCH64} -L /)
endif()
