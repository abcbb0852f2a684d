# The job list window, the job edit dialog and the program around them.
# The library holds the windows and their prompt layer; the program adds
# WinMain and the resources (common-controls manifest).
add_library(tarnix_jobsui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ErrorBoundary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobOutputName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TApplicationWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TItemEditForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TMainForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TSystemPrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiFont.cpp
)
target_include_directories(tarnix_jobsui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarnix_jobsui PUBLIC tarnix_export tarnix_pluginhost tarnix_common
  comctl32 comdlg32 shell32 user32 gdi32)

# The resource script, for the program and for tests that want the same
# manifest (common controls version 6) in their own executable.
set(TARNIXCONV_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/tarnixconv.rc CACHE INTERNAL "tarnixconv resource script")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tarnixconv.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/tarnixconv.manifest")

add_executable(tarnixconv WIN32
  ${CMAKE_CURRENT_LIST_DIR}/TarnixconvMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegisterBuiltinPlugins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tarnixconv.rc)
target_link_libraries(tarnixconv PRIVATE tarnix_jobsui avifil32)
# The test-pattern plug-in ships beside the program.
if(TARGET testpattern)
  add_dependencies(tarnixconv testpattern)
endif()
