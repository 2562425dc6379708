# Orvanix's own music: the note files here, played by our synthesiser and
# finished with sox and oggenc, become music/NN_name.ogg in the run-time
# directory. Without sox or oggenc the program is built without tracks.
# Included from frontend/CMakeLists.txt (ORVANIX_DATA_DIR is set there).

add_executable(orvanix-mkmusic ${CMAKE_CURRENT_LIST_DIR}/mkmusic.cpp)
# A build tool: always optimised and never instrumented, so that the
# tracks take seconds to render in every kind of build.
set_target_properties(orvanix-mkmusic PROPERTIES
  COMPILE_OPTIONS "-O2;-Wall;-Wextra"
  LINK_OPTIONS ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

file(GLOB ORVANIX_MUSIC_NOTES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.notes)
list(SORT ORVANIX_MUSIC_NOTES)

find_program(ORVANIX_SOX sox)
find_program(ORVANIX_OGGENC oggenc)
if(ORVANIX_SOX AND ORVANIX_OGGENC)
  set(ORVANIX_MUSIC_TRACKS "")
  orvanix_runnable(orvanix-mkmusic mkmusic)
  foreach(notes ${ORVANIX_MUSIC_NOTES})
    get_filename_component(name ${notes} NAME_WE)
    set(ogg ${ORVANIX_DATA_DIR}/music/${name}.ogg)
    add_custom_command(
      OUTPUT ${ogg}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANIX_DATA_DIR}/music
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/render.sh ${mkmusic}
              ${notes} ${ogg} ${ORVANIX_SOX} ${ORVANIX_OGGENC}
      DEPENDS orvanix-mkmusic ${notes} ${CMAKE_CURRENT_LIST_DIR}/render.sh
      COMMENT "Rendering music track ${name}")
    list(APPEND ORVANIX_MUSIC_TRACKS ${ogg})
  endforeach()
  add_custom_target(orvanix_music ALL DEPENDS ${ORVANIX_MUSIC_TRACKS})
else()
  message(STATUS "sox or oggenc not found (packages sox, vorbis-tools): "
                 "building without the music tracks")
endif()
