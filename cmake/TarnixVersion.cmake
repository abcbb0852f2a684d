# The suite's one version number is the project's (project(... VERSION) in
# the top CMakeLists.txt). tarnix_version_resource gives a program, plug-in
# or library a VERSIONINFO resource with it: ProductName "Tarnix",
# ProductVersion and FileVersion the project's version, FileDescription the
# file's own title, CompanyName and LegalCopyright the project's own (the
# set-up, installer/tarnix.nsi, names the same publisher).
set(TARNIX_PRODUCT_NAME "Tarnix")
set(TARNIX_COMPANY_NAME "Tarnix")
set(TARNIX_COPYRIGHT "Copyright (C) 2026 Tarnix")

# tarnix_version_resource(TARGET DESCRIPTION): the file name is taken from
# the target's output name, prefix and suffix as set so far, so call it
# after those are set.
function(tarnix_version_resource target description)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(type STREQUAL "EXECUTABLE")
    set(TARNIX_VERSION_TYPE VFT_APP)
    if(NOT suffix)
      set(suffix ".exe")
    endif()
  else()
    set(TARNIX_VERSION_TYPE VFT_DLL)
    if(NOT suffix)
      set(suffix ".dll")
    endif()
  endif()
  set(TARNIX_VERSION_NAME ${name})
  set(TARNIX_VERSION_FILE ${name}${suffix})
  set(TARNIX_VERSION_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
