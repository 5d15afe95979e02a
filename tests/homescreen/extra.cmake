# A plug-in module of the tests' own, which records how the host drives it.
add_library(hs_probe_plugin MODULE ${dir}/probe/probe_plugin.cpp)
set_target_properties(hs_probe_plugin PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${HS_BIN_DIR})
target_compile_options(hs_probe_plugin PRIVATE -fvisibility=hidden)
target_link_libraries(hs_probe_plugin PRIVATE hsplatform)
add_dependencies(${exe} hs_probe_plugin)
# The window tests close the host's window as a window manager does (Xlib).
pkg_check_modules(HS_TEST_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(${exe} PRIVATE PkgConfig::HS_TEST_X11)
# The supervisor of --output all is driven over a desktop of the tests' own.
target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/homescreen/desktop_screens.cpp)
# status's lines are checked against their formats directly too.
target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/homescreen/status_fields.cpp)
