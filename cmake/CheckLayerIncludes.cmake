# Keeps the layers' arrows pointing down: every quoted #include of a layer's files must name a
# header under one of the folders (or files) the layer may use.
#
# As a function, stillcutter_layer_includes(target DIR ALLOWED prefix...) makes `target` depend
# on a check of the sources and headers in DIR, run again whenever one of them changes, so that
# the build refuses an include that runs the wrong way. As a script (cmake -P), it is that check:
#   cmake -DLAYER=<dir> -DROOT=<src> -DALLOWED=<a|b|...> -DSTAMP=<file> -P CheckLayerIncludes.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "|" ";" ALLOWED "${ALLOWED}")
  file(GLOB files "${ROOT}/${LAYER}/*.h" "${ROOT}/${LAYER}/*.cpp")
  set(bad "")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
      set(allowed FALSE)
      foreach(prefix IN LISTS ALLOWED)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(allowed TRUE)
          break()
        endif()
      endforeach()
      if(NOT allowed)
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
        string(APPEND bad "  ${shown} includes \"${header}\"\n")
      endif()
    endforeach()
  endforeach()
  if(bad)
    string(REPLACE ";" ", " may "${ALLOWED}")
    message(FATAL_ERROR "${LAYER}/ may include only ${may}:\n${bad}")
  endif()
  file(WRITE "${STAMP}" "")
  return()
endif()

function(stillcutter_layer_includes target dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ALLOWED")
  set(root "${PROJECT_SOURCE_DIR}/src")
  file(GLOB files CONFIGURE_DEPENDS "${root}/${dir}/*.h" "${root}/${dir}/*.cpp")
  string(MAKE_C_IDENTIFIER "${dir}" name)
  string(REPLACE ";" "|" allowed "${arg_ALLOWED}")
  set(stamp "${CMAKE_BINARY_DIR}/layer_includes/${name}.checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DLAYER=${dir} -DROOT=${root} -DALLOWED=${allowed}
      -DSTAMP=${stamp} -P "${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake"
    COMMENT "Checking the includes of ${dir}/" VERBATIM)
  add_custom_target(${target}_includes DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_includes)
endfunction()
