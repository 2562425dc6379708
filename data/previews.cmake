# The game list's preview pictures, drawn by orvanix-cli render for every
# game in the list (run where the fonts are), as part of the run-time data.
# Included from frontend/CMakeLists.txt (ORVANIX_DATA_DIR is set there).
orvanix_runnable(orvanix-cli cli)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/previews.stamp
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/mkpreviews.sh ${cli}
          ${CMAKE_CURRENT_LIST_DIR}/previews.txt ${ORVANIX_DATA_DIR}/images
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/previews.stamp
  WORKING_DIRECTORY ${ORVANIX_DATA_DIR}
  DEPENDS orvanix-cli ${CMAKE_CURRENT_LIST_DIR}/mkpreviews.sh
          ${CMAKE_CURRENT_LIST_DIR}/previews.txt
          ${ORVANIX_DATA_DIR}/fonts/DejaVuSansMono-Bold.ttf
          ${ORVANIX_DATA_DIR}/fonts/DejaVuSansCondensed-Bold.ttf
  COMMENT "Drawing the game list's preview pictures")
add_custom_target(orvanix_previews DEPENDS ${CMAKE_BINARY_DIR}/previews.stamp)
add_dependencies(orvanix_data orvanix_previews)
