# The power band's tests: its units that need no bus, and the host driving
# the built module against UPower's mock (tests/power/mock_upower.h).
set(hs_power_dir ${CMAKE_SOURCE_DIR}/examples/plugins/power)
target_sources(${exe} PRIVATE
  ${hs_power_dir}/power_reading.cpp ${hs_power_dir}/power_settings.cpp ${hs_power_dir}/layout_nodes.cpp ${HS_GRAMMAR_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/homescreen/host_process.cpp ${CMAKE_SOURCE_DIR}/tests/homescreen/host_fixture.cpp)
target_include_directories(${exe} PRIVATE ${hs_power_dir})
add_dependencies(${exe} power)
