# None of the programs names the image library among the libraries the loader maps at start:
# they open it when the first picture needs it.
# Run as: cmake -DOBJDUMP=<objdump> -DLIBRARY=<soname> -DPROGRAMS=<a;b> -P ...
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${OBJDUMP}" -p "${program}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p ${program} failed")
  endif()
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dump}")
  if(NOT needed)
    message(FATAL_ERROR "${program} names no library at all: objdump's output changed?")
  endif()
  foreach(entry IN LISTS needed)
    if(entry MATCHES "Magick")
      message(FATAL_ERROR "${program} links the image library: ${entry}")
    endif()
  endforeach()
endforeach()
message(STATUS "not linked by any of ${PROGRAMS}: ${LIBRARY}")
