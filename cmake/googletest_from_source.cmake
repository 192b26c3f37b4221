# SPDX-License-Identifier: MIT
# GoogleTest built from its sources for a cross build (the Windows programs' tests), as
# GTest::gtest and GTest::gtest_main like the installed package provides them.
set(TI_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(EXISTS ${TI_GOOGLETEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  # Its own sources are not held to the project's warnings.
  set(ti_saved_options "${CMAKE_CXX_FLAGS}")
  get_directory_property(ti_saved_compile_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${TI_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${ti_saved_compile_options}")
  set(GTest_FOUND TRUE)
else()
  message(WARNING "No GoogleTest sources in ${TI_GOOGLETEST_SOURCE} (package googletest)")
endif()
