# The export engine: the converter's own AVI writer, the job record and
# ExportJob, which writes one job into an AVI file. The job list window
# (ui.cmake) calls it.
add_library(tarnix_export STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TAviStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TAviFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TFileSink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportFormats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserDecimalSeparator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportJob.cpp
)
target_include_directories(tarnix_export PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarnix_export PUBLIC tarnix_pluginhost tarnix_common)
