# cmake -DSTAGE=DIR -DZIP=FILE -DFILES="a;b" [-DFILES64="c"] -P portable.cmake:
# the portable package, a zip whose one folder (STAGE's name) holds FILES,
# and FILES64 (the 64-bit codec) in its folder x64.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${FILES} DESTINATION ${STAGE})
if(FILES64)
  file(COPY ${FILES64} DESTINATION ${STAGE}/x64)
endif()
get_filename_component(parent ${STAGE} DIRECTORY)
get_filename_component(folder ${STAGE} NAME)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${folder}
                WORKING_DIRECTORY ${parent} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot write ${ZIP}: ${result}")
endif()
file(REMOVE_RECURSE ${STAGE})
