# A program that uses the image classes only through pennant.so's exports, the
# way a program outside the plug-in would: none of the plug-in's objects and
# none of the shared test helpers are linked in.
file(GLOB HS_IMAGE_EXPORT_SOURCES CONFIGURE_DEPENDS ${dir}/*.cpp)
if(TARGET pennant)
  add_executable(${exe} ${HS_IMAGE_EXPORT_SOURCES})
  target_link_libraries(${exe} PRIVATE GTest::gtest_main pennant hsplatform)
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${HS_TEST_ENVIRONMENT}")
endif()
