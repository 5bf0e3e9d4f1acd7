# cmake --install of the build into a prefix of its own, as a user installing
# into ~/.local would: the three programs, the desktop entry and the icon, the
# entry valid for desktop-file-validate and naming the installed programs, and
# the installed programs running on a device root of their own.
set(PREFIX "${MOXEL_TEST_DIR}/prefix")
set(ROOT "${MOXEL_TEST_DIR}/device")
file(REMOVE_RECURSE "${MOXEL_TEST_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE nResult OUTPUT_VARIABLE strOut ERROR_VARIABLE strErr)
  if(NOT nResult EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${nResult}):\n${strOut}\n${strErr}")
  endif()
  set(strRunOut "${strOut}${strErr}" PARENT_SCOPE)
endfunction()

run("${CMAKE_COMMAND}" --install "${MOXEL_BUILD_DIR}" --prefix "${PREFIX}")

foreach(strFile bin/moxel bin/moxel-scan bin/moxel-install lib/moxel/libkinemeter.so share/applications/moxel.desktop
                share/icons/hicolor/scalable/apps/moxel.svg)
  if(NOT EXISTS "${PREFIX}/${strFile}")
    message(FATAL_ERROR "cmake --install did not make ${strFile}")
  endif()
endforeach()

set(DESKTOP "${PREFIX}/share/applications/moxel.desktop")
run(desktop-file-validate "${DESKTOP}")
if(NOT strRunOut STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate reports:\n${strRunOut}")
endif()
file(READ "${DESKTOP}" strEntry)
foreach(strProgram moxel-install moxel)
  string(FIND "${strEntry}" "\\\\\"${PREFIX}/bin/${strProgram}\\\\\"" nAt)
  if(nAt LESS 0)
    message(FATAL_ERROR "the desktop entry does not start ${PREFIX}/bin/${strProgram}:\n${strEntry}")
  endif()
endforeach()

# The entry's command, as a desktop would run it: sh with the unquoted script,
# here with the scanner driven by a script. The installation made the settings
# key, so this start is the first and shows the tutorial.
string(REGEX MATCH "Exec=sh -c \"([^\n]*)\"\n" strMatch "${strEntry}")
string(REPLACE "\\\\\"" "\"" strCommand "${CMAKE_MATCH_1}")
file(WRITE "${MOXEL_TEST_DIR}/start.script" "expect Пропустить 15000\nquit\n")
string(REPLACE "exec \"${PREFIX}/bin/moxel\"" "exec \"${PREFIX}/bin/moxel\" --headless --script \"${MOXEL_TEST_DIR}/start.script\""
       strCommand "${strCommand}")
file(WRITE "${MOXEL_TEST_DIR}/start.sh" "${strCommand}\n")
set(ENV{MOXEL_DEVICE_ROOT} "${ROOT}")
run(sh "${MOXEL_TEST_DIR}/start.sh")
# The installed motion filter is the one registered, not the build's.
file(READ "${ROOT}/Windows/registry.txt" strRegistry)
string(FIND "${strRegistry}" "${PREFIX}/lib/moxel/libkinemeter.so" nAt)
if(nAt LESS 0)
  message(FATAL_ERROR "moxel-install did not register the installed libkinemeter.so:\n${strRegistry}")
endif()
if(NOT IS_DIRECTORY "${ROOT}/Program Files/Moxel")
  message(FATAL_ERROR "the desktop entry's command did not make the device root ready")
endif()
# The scanner of files runs from the prefix too: a blank picture holds no code (exit 1).
file(WRITE "${MOXEL_TEST_DIR}/blank.pgm" "P2\n2 2\n255\n200 200\n200 200\n")
execute_process(COMMAND "${PREFIX}/bin/moxel-scan" --tsv "${MOXEL_TEST_DIR}/blank.pgm" RESULT_VARIABLE nScan
                OUTPUT_VARIABLE strScan ERROR_VARIABLE strScanErr)
if(NOT nScan EQUAL 1 OR NOT strScan MATCHES "\tNONE\t")
  message(FATAL_ERROR "the installed moxel-scan gave ${nScan}:\n${strScan}${strScanErr}")
endif()
