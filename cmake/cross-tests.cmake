# Debian's libgtest-dev holds libraries for the build machine only, so a
# cross build compiles GoogleTest from Debian's googletest sources. Every
# later find_package(GTest) then finds these targets through an empty
# package file.
set(ORVANIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources for cross builds (Debian package googletest)")
if(NOT EXISTS ${ORVANIX_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${ORVANIX_GTEST_SOURCE_DIR} "
                      "(install the googletest package, or set ORVANIX_TESTS=OFF)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ORVANIX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
file(WRITE ${CMAKE_BINARY_DIR}/gtest-package/GTestConfig.cmake
     "# GoogleTest targets come from the source build of this project.\n")
set(GTest_DIR ${CMAKE_BINARY_DIR}/gtest-package CACHE PATH "" FORCE)

# An emulated program cannot start another ARM program itself (no
# binfmt_misc here), but it can start the emulator, a native program: tests
# that run a built program put ORVANIX_EMULATOR, a "|"-separated command,
# before it.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  string(JOIN "|" _emu ${CMAKE_CROSSCOMPILING_EMULATOR})
  add_compile_definitions(ORVANIX_EMULATOR="${_emu}")
endif()
