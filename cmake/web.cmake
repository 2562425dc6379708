# The browser build (emcmake cmake, from scripts/build-web): the front end
# and every game as one page in ${CMAKE_BINARY_DIR}/page: index.html,
# orvanix.js, orvanix.wasm and orvanix.data (the run-time data, preloaded
# into /orvanix). ORVANIX_WEB_SYSROOT holds the libraries scripts/web-libs
# builds; ORVANIX_WEB_DATA is a native build's run-time data directory.
set(ORVANIX_WEB_SYSROOT "" CACHE PATH "libraries built by scripts/web-libs")
set(ORVANIX_WEB_DATA "" CACHE PATH "run-time data of a native build")
if(NOT EXISTS ${ORVANIX_WEB_SYSROOT}/lib/libSDL_ttf.a OR NOT EXISTS ${ORVANIX_WEB_DATA}/orvanix.data)
  message(FATAL_ERROR "The browser build needs ORVANIX_WEB_SYSROOT and ORVANIX_WEB_DATA "
                      "(scripts/build-web sets them)")
endif()

execute_process(COMMAND git rev-parse --short HEAD
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE ORVANIX_REVISION
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT ORVANIX_REVISION)
  set(ORVANIX_REVISION "unknown")
endif()

# emcc's JavaScript steps need Debian's node modules, where the installed
# node does not look by itself.
if(EXISTS /usr/share/nodejs)
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
               "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
endif()

set(ORVANIX_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set(fe ${CMAKE_SOURCE_DIR}/frontend)
add_executable(orvanix
  ${fe}/main.cpp ${fe}/actions.cpp ${fe}/fastevents.cpp ${fe}/game.cpp
  ${fe}/generate.cpp ${fe}/joymap.cpp ${fe}/menu.cpp ${fe}/music.cpp
  ${fe}/screen.cpp ${fe}/sdl.cpp ${fe}/sdl_draw.cpp ${fe}/settings.cpp
  ${fe}/web.cpp)
# The libraries' own SDL headers (SDL_ttf, SDL_gfx) before emscripten's.
target_include_directories(orvanix BEFORE PRIVATE ${fe}
  ${ORVANIX_WEB_SYSROOT}/include/SDL ${ORVANIX_WEB_SYSROOT}/include/iniparser)
target_compile_definitions(orvanix PRIVATE ORVANIX_REVISION="${ORVANIX_REVISION}")
target_compile_options(orvanix PRIVATE -sUSE_SDL=1)
target_link_libraries(orvanix PRIVATE orvanix_games
  ${ORVANIX_WEB_SYSROOT}/lib/libSDL_ttf.a ${ORVANIX_WEB_SYSROOT}/lib/libfreetype.a
  ${ORVANIX_WEB_SYSROOT}/lib/libSDL_gfx.a ${ORVANIX_WEB_SYSROOT}/lib/libiniparser.a)
# The page is our own (web/index.html): emcc writes only the script, so
# its HTML step (whose minifier call fails in this emscripten) never runs.
target_link_options(orvanix PRIVATE
  -sUSE_SDL=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString
  --use-preload-plugins
  "SHELL:--post-js ${CMAKE_SOURCE_DIR}/web/post.js"
  "SHELL:--preload-file ${ORVANIX_WEB_DATA}@/orvanix")
set_target_properties(orvanix PROPERTIES SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${ORVANIX_PAGE_DIR})
set_property(TARGET orvanix APPEND PROPERTY LINK_DEPENDS ${ORVANIX_WEB_DATA}/orvanix.data
             ${CMAKE_SOURCE_DIR}/web/post.js)
add_custom_command(TARGET orvanix POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html ${ORVANIX_PAGE_DIR}/index.html)
