# veil_add_assets(TARGET PREFIX BASE FILES ...): ships FILES inside the programs that
# link TARGET, each read back with readResource(":" PREFIX "/" its path below BASE).
# Linux: Qt's resource system. Windows: RCDATA resources of the executable, named by
# the path with every character but letters and digits made "_" (a resource script
# joins quoted names with the string before them). The compiled script is put on the
# link line of every program that links TARGET: inside a static library it would never
# be pulled into the link.
function(veil_add_assets target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PREFIX;BASE;NAME" "FILES")
  if(NOT WIN32)
    qt_add_resources(${target} ${ARG_NAME} PREFIX ${ARG_PREFIX} BASE ${ARG_BASE} FILES ${ARG_FILES})
    return()
  endif()
  get_filename_component(base "${ARG_BASE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(script "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH name "${base}" "${path}")
    string(MAKE_C_IDENTIFIER ":${ARG_PREFIX}/${name}" id)
    string(TOUPPER "${id}" id)
    string(APPEND script "${id} RCDATA \"${path}\"\n")
  endforeach()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "${script}")
  add_library(${ARG_NAME} OBJECT ${rc})
  target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${ARG_NAME}>)
endfunction()
