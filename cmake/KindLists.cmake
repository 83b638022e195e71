# Writes a file that must hold the list of the kinds of video file read (the desktop entry's
# MIME types, the bash completion's extensions) from the program's own list, the registry of
# kinds, as `stillcutter-cli --video-kinds` prints it:
#   cmake -DCLI=<stillcutter-cli> -DIN=<template> -DOUT=<file> -P KindLists.cmake
# The template names @KIND_MIME_TYPES@ ("video/x-msvideo;...;", a desktop entry's list) and
# @KIND_EXTENSIONS@ ("avi mp4 ...").
execute_process(COMMAND "${CLI}" --video-kinds OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR listing STREQUAL "")
  message(FATAL_ERROR "${CLI} --video-kinds failed (${status})")
endif()
set(KIND_MIME_TYPES "")
set(KIND_EXTENSIONS "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 1 extensions)
  list(GET fields 2 types)
  string(APPEND KIND_EXTENSIONS " ${extensions}")
  string(REPLACE " " ";" types "${types}")
  foreach(type IN LISTS types)
    string(APPEND KIND_MIME_TYPES "${type};")
  endforeach()
endforeach()
string(STRIP "${KIND_EXTENSIONS}" KIND_EXTENSIONS)
configure_file("${IN}" "${OUT}" @ONLY)
