# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... -DOUTPUT=page.1.gz -P Help2Man.cmake
# A program whose --help fails leaves no page (the install then skips it) instead of failing the build.
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                        ${HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8 "--name=${NAME}"
                        "--version-string=${VERSION}" "--output=${page}" ${PROGRAM}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
file(REMOVE ${OUTPUT})
if(result EQUAL 0)
  # Installed compressed, as Debian wants.
  execute_process(COMMAND gzip -9nf ${page})
else()
  file(REMOVE ${page})
  message(STATUS "no man page for ${PROGRAM}: ${errors}")
endif()
