# The placement arithmetic of the desktop module, tested by itself.
target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/homescreen/desktop_placement.cpp)
# The module driven by itself: the screens it lists and their changes.
add_executable(desktop_probe ${dir}/probe/desktop_probe.cpp)
target_compile_definitions(desktop_probe PRIVATE HS_BIN_DIR="${HS_BIN_DIR}")
target_link_libraries(desktop_probe PRIVATE hsplatform ${CMAKE_DL_LIBS})
add_dependencies(desktop_probe homescreen-desktop)
add_dependencies(${exe} desktop_probe)
