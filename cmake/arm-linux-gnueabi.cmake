# Cross build for the consoles themselves: ARMv5TE, soft-float EABI, every
# program linked statically, so that it needs nothing from the device but
# its kernel, framebuffer and input devices. Debian's g++-arm-linux-gnueabi
# compiles; qemu-arm, emulating an ARM926EJ-S (which faults on any ARMv6
# or ARMv7 instruction) and reporting an old kernel, runs what it builds.
#
#   cmake -S . -B build/armel -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake \
#         -DORVANIX_ARM_SYSROOT=build/armel-libs/sysroot
#
# scripts/cross-arm --target armel does this and more. The front end's
# libraries (SDL 1.2 with the framebuffer console and OSS drivers, its
# companions, iniparser) are static archives that scripts/armel-libs
# builds into ORVANIX_ARM_SYSROOT; without them only the engine, the
# games, orvanix-cli and the tests are built.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ORVANIX_ARM_TRIPLE arm-linux-gnueabi)
set(CMAKE_C_COMPILER ${ORVANIX_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORVANIX_ARM_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ORVANIX_ARM_TRIPLE})

# Named in full rather than left to the compiler's defaults, which another
# build of the cross compiler may set otherwise. 64-bit file offsets: a
# 32-bit program's readdir() and stat() fail with EOVERFLOW on file systems
# that hand out 64-bit values (as they do under user emulation).
set(_arch "-march=armv5te -mfloat-abi=soft -D_FILE_OFFSET_BITS=64")
set(CMAKE_C_FLAGS_INIT "${_arch}")
set(CMAKE_CXX_FLAGS_INIT "${_arch}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Tests that replace library functions at run time do it at link time.
set(ORVANIX_STATIC_LINK ON)

set(ORVANIX_ARM_SYSROOT "$ENV{ORVANIX_ARM_SYSROOT}" CACHE PATH
    "Directory holding the static armel libraries (scripts/armel-libs)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANIX_ARM_SYSROOT)

if(ORVANIX_ARM_SYSROOT)
  # "/" last: data files such as fonts are found on the build machine.
  set(CMAKE_FIND_ROOT_PATH /usr/${ORVANIX_ARM_TRIPLE} ${ORVANIX_ARM_SYSROOT} /)
else()
  set(CMAKE_FIND_ROOT_PATH /usr/${ORVANIX_ARM_TRIPLE} /)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only (FindPNG, say, would otherwise name libm.so).
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/static-libraries.cmake)

# The sysroot's pkg-config, which gives static link lines, sees only its
# own .pc files; without a sysroot no native .pc file may be found.
if(ORVANIX_ARM_SYSROOT AND EXISTS ${ORVANIX_ARM_SYSROOT}/bin/pkg-config)
  set(PKG_CONFIG_EXECUTABLE ${ORVANIX_ARM_SYSROOT}/bin/pkg-config CACHE FILEPATH "" FORCE)
else()
  set(ENV{PKG_CONFIG_LIBDIR} /nonexistent)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Static programs need no ARM libraries on the build machine.
find_program(ORVANIX_QEMU_ARM qemu-arm)
if(ORVANIX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANIX_QEMU_ARM} -cpu arm926 -r 2.6.24)
endif()
