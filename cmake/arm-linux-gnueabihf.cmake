# Cross build for 32-bit ARM (hard-float EABI) with Debian's
# g++-arm-linux-gnueabihf, run under qemu-arm from qemu-user.
#
#   cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
#
# scripts/cross-arm does this and more. ARM libraries for the front end
# (SDL and friends) come from Debian's armhf packages, either installed
# through multiarch or unpacked into a private directory named by
# ORVANIX_ARM_SYSROOT (scripts/cross-arm --fetch-sdl makes one), since the
# armhf SDL development package cannot be installed beside the native one.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ORVANIX_ARM_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${ORVANIX_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORVANIX_ARM_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ORVANIX_ARM_TRIPLE})

# 64-bit file offsets and inode numbers: without them a 32-bit program's
# readdir() and stat() fail with EOVERFLOW on file systems that hand out
# 64-bit values (as they do to it under user emulation on a 64-bit host).
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# try_compile projects see only the cache, so pass the sysroot on.
set(ORVANIX_ARM_SYSROOT "$ENV{ORVANIX_ARM_SYSROOT}" CACHE PATH
    "Directory holding unpacked armhf packages (empty: multiarch only)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANIX_ARM_SYSROOT)

# The cross compiler's own C library, then multiarch or the private
# directory. Programs always come from the build machine.
set(ORVANIX_ARM_LIBDIRS "")
if(NOT ORVANIX_ARM_SYSROOT)
  set(CMAKE_FIND_ROOT_PATH /usr/${ORVANIX_ARM_TRIPLE} /)
else()
  # "/" last: the ARM headers must come before the native SDL ones there,
  # while data files such as fonts are found on the build machine.
  set(CMAKE_FIND_ROOT_PATH /usr/${ORVANIX_ARM_TRIPLE} ${ORVANIX_ARM_SYSROOT} /)
  # Every directory holding a shared library: some libraries find private
  # ones through a run path (pulseaudio/), which the linker does not move
  # into this directory.
  file(GLOB_RECURSE _sos ${ORVANIX_ARM_SYSROOT}/lib/*.so.*
                         ${ORVANIX_ARM_SYSROOT}/usr/lib/*.so.*
                         ${ORVANIX_ARM_SYSROOT}/usr/lib/*.so)
  foreach(_so ${_sos})
    get_filename_component(_dir ${_so} DIRECTORY)
    list(APPEND ORVANIX_ARM_LIBDIRS ${_dir})
  endforeach()
  list(REMOVE_DUPLICATES ORVANIX_ARM_LIBDIRS)
  list(SORT ORVANIX_ARM_LIBDIRS)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only ARM .pc files: the multiarch directory, or the
# private directory with its paths moved under it.
set(_pc_dirs /usr/lib/${ORVANIX_ARM_TRIPLE}/pkgconfig)
if(ORVANIX_ARM_SYSROOT)
  set(_pc_dirs ${ORVANIX_ARM_SYSROOT}/usr/lib/${ORVANIX_ARM_TRIPLE}/pkgconfig
               ${ORVANIX_ARM_SYSROOT}/usr/share/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ORVANIX_ARM_SYSROOT})
endif()
string(REPLACE ";" ":" _pc_path "${_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_pc_path}")
set(ENV{PKG_CONFIG_PATH} "")

# Shared libraries pulled in by the unpacked ones must be found at link time.
if(ORVANIX_ARM_LIBDIRS)
  string(REPLACE ";" ":" _rpath_link "${ORVANIX_ARM_LIBDIRS}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_rpath_link}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_rpath_link}")
endif()

# Cross-built programs (tests, build-time tools) run under user emulation,
# with the ARM C library and the unpacked libraries.
find_program(ORVANIX_QEMU_ARM qemu-arm)
if(ORVANIX_QEMU_ARM)
  set(_emu ${ORVANIX_QEMU_ARM} -L /usr/${ORVANIX_ARM_TRIPLE})
  if(ORVANIX_ARM_LIBDIRS)
    string(REPLACE ";" ":" _ld_path "${ORVANIX_ARM_LIBDIRS}")
    list(APPEND _emu -E LD_LIBRARY_PATH=${_ld_path})
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_emu})
endif()
