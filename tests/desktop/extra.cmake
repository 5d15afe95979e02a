# The end-to-end helpers of the host's tests (starting the host, reading its
# PNG and drawing log, an X server of the test's own) are built in here too.
target_sources(${exe} PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/homescreen/host_process.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/homescreen/host_fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/homescreen/x_server.cpp)
pkg_check_modules(HS_TEST_DESKTOP_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(${exe} PRIVATE PkgConfig::HS_TEST_DESKTOP_X11)
# The probe bands of the host's tests, and the widget's module.
# (The probe's target is made by tests/homescreen, after this folder: a
# dependency is resolved when the build is generated.)
add_dependencies(${exe} hs_probe_plugin)
if(TARGET homescreen-desktop)
  add_dependencies(${exe} homescreen-desktop)
endif()
