# SPDX-License-Identifier: MIT
# The Windows zip, unspool-retrack-<version>-win64.zip: both programs, a README of its
# own for Windows users (packaging/README-windows.txt: what the tools do, how to put them
# on PATH, examples in cmd.exe, the exit statuses), the user's pages of docs/ (as
# docs\*.md; not the developers' architecture, development and benchmark pages),
# the licence and the manual pages as plain text, every text with CR LF line ends so
# that any Windows editor shows it. Run by the Windows build's package_windows target:
#   cmake -DSOURCE=... -DBUILD=... -DVERSION=... -DPROGRAMS="a.exe;b.exe" -P package_windows.cmake
cmake_minimum_required(VERSION 3.20)

set(name unspool-retrack-${VERSION}-win64)
set(stage ${BUILD}/${name})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})

function(write_dos_text path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

foreach(program IN LISTS PROGRAMS)
  file(COPY ${program} DESTINATION ${stage})
endforeach()

file(READ ${SOURCE}/packaging/README-windows.txt readme)
string(REPLACE "@VERSION@" "${VERSION}" readme "${readme}")
write_dos_text(${stage}/README.txt "${readme}")
# The user's pages only: those for the developers of the tools stay in the source.
set(developer_pages architecture.md development.md benchmark.md)
file(GLOB pages ${SOURCE}/docs/*.md)
foreach(page IN LISTS pages)
  get_filename_component(page_name ${page} NAME)
  if(page_name IN_LIST developer_pages)
    continue()
  endif()
  file(READ ${page} text)
  write_dos_text(${stage}/docs/${page_name} "${text}")
endforeach()
foreach(licence LICENSE LICENSE.txt COPYING)
  if(EXISTS ${SOURCE}/${licence})
    file(READ ${SOURCE}/${licence} text)
    write_dos_text(${stage}/LICENSE.txt "${text}")
    break()
  endif()
endforeach()

# The manual pages formatted for a plain terminal: no escape sequences, no overstriking.
find_program(GROFF groff REQUIRED)
foreach(page unspool retrack)
  execute_process(
    COMMAND ${GROFF} -t -man -Tascii -P-c -P-b -P-o -P-u ${SOURCE}/docs/${page}.1
    OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "groff could not format docs/${page}.1")
  endif()
  write_dos_text(${stage}/${page}.txt "${text}")
endforeach()

file(REMOVE ${BUILD}/${name}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip ${name}
                WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${name}.zip")
endif()
message(STATUS "Wrote ${BUILD}/${name}.zip")
