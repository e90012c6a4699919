# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... -DOUTPUT=... -P Help2Man.cmake
# A program whose --help fails leaves no page (the install then skips it) instead of failing the build.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                        ${HELP2MAN} --no-info --no-discard-stderr "--name=${NAME}" "--version-string=${VERSION}"
                        "--output=${OUTPUT}" ${PROGRAM}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(STATUS "no man page for ${PROGRAM}: ${errors}")
endif()
