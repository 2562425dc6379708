# Lays out the SD-card directory OUT from the run-time data directory DATA
# (run by the sdcard target). Only what the program reads goes to the card:
# settings, saves and screenshots left in DATA by desktop play stay behind.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/screenshots)

set(missing "")
if(EXISTS ${DATA}/orvanix)
  file(COPY ${DATA}/orvanix DESTINATION ${OUT})
  if(STRIP)
    execute_process(COMMAND ${STRIP} ${OUT}/orvanix RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${STRIP} failed on ${OUT}/orvanix")
    endif()
  endif()
  # The console's menu lists only programs with this extension.
  file(COPY ${LAUNCHER} DESTINATION ${OUT}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                        GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
  list(APPEND missing "the program")
endif()

foreach(item fonts images help music)
  if(IS_DIRECTORY ${DATA}/${item})
    file(COPY ${DATA}/${item} DESTINATION ${OUT})
  else()
    list(APPEND missing "${item}/")
  endif()
endforeach()
foreach(item orvanix.data credits.txt)
  if(EXISTS ${DATA}/${item})
    file(COPY ${DATA}/${item} DESTINATION ${OUT})
  else()
    list(APPEND missing ${item})
  endif()
endforeach()

if(missing)
  string(REPLACE ";" ", " missing "${missing}")
  message(WARNING "${OUT} lacks ${missing}: not yet built in ${DATA}")
endif()
