# The panel's frames are tested as units (their conversion and damage) and
# through the host program, with the end-to-end tests' helpers.
target_sources(${exe} PRIVATE
  ${CMAKE_SOURCE_DIR}/homescreen/panel_frame.cpp ${CMAKE_SOURCE_DIR}/homescreen/panel_damage.cpp
  ${CMAKE_SOURCE_DIR}/tests/homescreen/host_fixture.cpp ${CMAKE_SOURCE_DIR}/tests/homescreen/host_process.cpp)
