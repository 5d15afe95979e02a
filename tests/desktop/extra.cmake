# The placement arithmetic of the desktop module, tested by itself.
target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/homescreen/desktop_placement.cpp)
# The module driven by itself: the screens it lists and their changes.
add_executable(desktop_probe ${dir}/probe/desktop_probe.cpp)
target_compile_definitions(desktop_probe PRIVATE HS_BIN_DIR="${HS_BIN_DIR}")
target_link_libraries(desktop_probe PRIVATE hsplatform ${CMAKE_DL_LIBS})
add_dependencies(desktop_probe homescreen-desktop)
add_dependencies(${exe} desktop_probe)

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
# A pointer and a keyboard for the compositor, which has none of its own.
pkg_check_modules(HS_TEST_WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
add_executable(hs_virtual_input ${dir}/input/virtual_input.cpp)
set_target_properties(hs_virtual_input PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HS_BIN_DIR})
target_link_libraries(hs_virtual_input PRIVATE PkgConfig::HS_TEST_WAYLAND)
add_dependencies(${exe} hs_virtual_input)
