# STILLCUTTER_SANITIZE=address,undefined or thread: applied to every target of the build.
# The fuzz build (STILLCUTTER_FUZZ) takes AddressSanitizer and UndefinedBehaviorSanitizer with
# libFuzzer's coverage on every target; the fuzz targets link libFuzzer itself.
if(STILLCUTTER_FUZZ)
  set(STILLCUTTER_SANITIZE "address,undefined")
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_compile_definitions(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
endif()
if(STILLCUTTER_SANITIZE)
  set(_flags "-fsanitize=${STILLCUTTER_SANITIZE}" -fno-omit-frame-pointer)
  if(STILLCUTTER_SANITIZE MATCHES "undefined")
    list(APPEND _flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_flags})
  add_link_options("-fsanitize=${STILLCUTTER_SANITIZE}")
endif()
