# SPDX-License-Identifier: MIT
# Hardening of the optimised builds on Linux, with the flags that Debian's dpkg-buildflags
# gives when all its hardening features are on: checked libc calls (_FORTIFY_SOURCE),
# stack protector, relocations made read-only and bound at start-up (relro, now), and
# position-independent executables. Where dpkg-buildflags is missing the same set is
# given here. Only the hardening flags are taken: optimisation and debug information
# stay with the build type. A Debug build goes without them (_FORTIFY_SOURCE needs the
# optimiser), and so do the sanitizer and fuzzing builds, which bring their own run-time.
option(TI_HARDENING "Compile optimised Linux builds with Debian's hardening flags" ON)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(TI_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TI_SANITIZE AND NOT TI_FUZZ)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  set(ti_hardening_compile "")
  set(ti_hardening_link "")
  if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # Not hardening: optimisation, debug information, path maps, and the plain
      # -Wformat that would lower the build's own -Wformat=2.
      list(FILTER flags EXCLUDE REGEX "^(-O.*|-g.*|-f(file|debug|macro)-prefix-map=.*|-Wformat)$")
      if(kind STREQUAL "LDFLAGS")
        list(APPEND ti_hardening_link ${flags})
      else()
        list(APPEND ti_hardening_compile ${flags})
      endif()
    endforeach()
  else()
    set(ti_hardening_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
                             -Werror=format-security)
    set(ti_hardening_link -Wl,-z,relro -Wl,-z,now)
  endif()
  set(ti_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  foreach(flag IN LISTS ti_hardening_compile)
    add_compile_options("$<${ti_optimised}:${flag}>")
  endforeach()
  foreach(flag IN LISTS ti_hardening_link)
    add_link_options("$<${ti_optimised}:${flag}>")
  endforeach()
  list(JOIN ti_hardening_compile " " compile_text)
  list(JOIN ti_hardening_link " " link_text)
  message(STATUS "Hardening flags of optimised builds: ${compile_text} ${link_text}")
endif()
