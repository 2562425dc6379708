# The handheld's SD-card directory: the program and the run-time data it
# reads, laid out as one directory ready to copy to the card.
#
#   cmake --build <build> --target sdcard   ->  <ORVANIX_SDCARD_DIR>/orvanix/
set(ORVANIX_SDCARD_DIR ${CMAKE_BINARY_DIR}/sdcard CACHE PATH
    "Directory in which the sdcard target lays out orvanix/")
add_custom_target(sdcard
  COMMAND ${CMAKE_COMMAND} -DDATA=${CMAKE_BINARY_DIR}/data
          -DOUT=${ORVANIX_SDCARD_DIR}/orvanix -DSTRIP=${CMAKE_STRIP}
          -DLAUNCHER=${CMAKE_SOURCE_DIR}/cmake/orvanix.gpe
          -P ${CMAKE_SOURCE_DIR}/cmake/sdcard-layout.cmake
  COMMENT "Laying out ${ORVANIX_SDCARD_DIR}/orvanix"
  VERBATIM)

# Bring the program and every data target of the front end up to date
# first, whatever targets it defines for its data.
if(TARGET orvanix)
  add_dependencies(sdcard orvanix)
endif()
get_property(_subdirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(dir ${_subdirs})
  if(dir STREQUAL "${CMAKE_SOURCE_DIR}/frontend" OR dir STREQUAL "${CMAKE_SOURCE_DIR}/data")
    get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${_targets})
      get_target_property(_type ${t} TYPE)
      get_target_property(_excluded ${t} EXCLUDE_FROM_ALL)
      if(_type STREQUAL "UTILITY" AND NOT _excluded)
        add_dependencies(sdcard ${t})
      endif()
    endforeach()
  endif()
endforeach()
