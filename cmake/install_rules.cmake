# SPDX-License-Identifier: MIT
# What `make install` (cmake --install) puts under the prefix: the two programs and their
# manual pages, gzipped as Debian and most man readers expect them. `make install` keeps
# cmake's list of what these rules installed (build/install_manifest.txt) in the
# installed tree, and `make uninstall` removes what that list names, so everything
# installed has to go through these rules.
include(GNUInstallDirs)

install(TARGETS unspool retrack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A stripped install (cmake --install --strip, and the package) also drops the sections
# that only say which compiler built the program; plain `strip` keeps them.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program \"$<TARGET_FILE_NAME:unspool>\" \"$<TARGET_FILE_NAME:retrack>\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"strip \${program} failed\")
        endif()
      endforeach()
    endif()")
endif()

set(ti_manual_pages unspool.1 retrack.1)
find_program(GZIP gzip)
if(GZIP)
  set(ti_installed_pages "")
  foreach(page IN LISTS ti_manual_pages)
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP} -DINPUT=${CMAKE_SOURCE_DIR}/docs/${page}
              -DOUTPUT=${compressed} -P ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page} ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND ti_installed_pages ${compressed})
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${ti_installed_pages})
else()
  # No gzip on this host: the pages go in as they are, which man reads just as well.
  list(TRANSFORM ti_manual_pages PREPEND ${CMAKE_SOURCE_DIR}/docs/ OUTPUT_VARIABLE ti_installed_pages)
endif()
install(FILES ${ti_installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
