# What a cross build needs beyond the toolchain file: a way to run the
# programs it builds (build-time tools, tests) on the build machine, and
# GoogleTest built for the target.

# orvanix_runnable(<target> <var>): sets <var> to a path that runs the
# program <target> on the build machine, for scripts that take a program's
# path: the program itself, or in a cross build a script that starts it
# under the emulator (custom commands whose COMMAND is the target itself
# get the emulator from CMake anyway). An emulated program cannot start
# another ARM program itself (no binfmt_misc), but it can start this
# script, which the build machine runs.
function(orvanix_runnable target var)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(script ${CMAKE_BINARY_DIR}/run/${target})
    set(${var} ${script} PARENT_SCOPE)
    # One script per program, however many places ask for it.
    get_property(done GLOBAL PROPERTY ORVANIX_RUNNABLE_TARGETS)
    if(target IN_LIST done)
      return()
    endif()
    set_property(GLOBAL APPEND PROPERTY ORVANIX_RUNNABLE_TARGETS ${target})
    set(cmd "")
    foreach(word ${CMAKE_CROSSCOMPILING_EMULATOR})
      string(APPEND cmd "'${word}' ")
    endforeach()
    file(GENERATE OUTPUT ${script}
         CONTENT "#!/bin/sh\nexec ${cmd}'$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                          GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# Programs outside this build (the native suite's comparison, scripts)
# run its programs with the same command: "|"-separated words.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  string(JOIN "|" _emu ${CMAKE_CROSSCOMPILING_EMULATOR})
  file(WRITE ${CMAKE_BINARY_DIR}/emulator.txt "${_emu}\n")
endif()

# Debian's libgtest-dev holds libraries for the build machine only, so a
# cross build compiles GoogleTest from Debian's googletest sources. Every
# later find_package(GTest) then finds these targets through an empty
# package file.
if(ORVANIX_TESTS)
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
endif()
