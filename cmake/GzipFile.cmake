# cmake -DGZIP=gzip -DIN=page.1 -DOUT=page.1.gz -P GzipFile.cmake: compresses IN into OUT at
# the highest level, without the file's name and time in the header (the same bytes from the
# same page), through a temporary file so that OUT is never left half written.
# OUT's folder is made here: only some generators make the folders of a custom command's
# outputs by themselves (Ninja does, Unix Makefiles does not).
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
execute_process(COMMAND "${GZIP}" -9 -n -c "${IN}"
  OUTPUT_FILE "${OUT}.tmp" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "gzip ${IN} failed: ${status}")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
