# A second program that uses the image classes only through pennant.so's
# exports, the way a program outside the plug-in would.
file(GLOB HS_IMAGE_EXPORT_SOURCES CONFIGURE_DEPENDS ${dir}/exports/*.cpp)
if(HS_IMAGE_EXPORT_SOURCES AND TARGET pennant)
  add_executable(test_image_exports ${HS_IMAGE_EXPORT_SOURCES})
  target_link_libraries(test_image_exports PRIVATE GTest::gtest_main pennant hsplatform)
  gtest_discover_tests(test_image_exports DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp;ASAN_OPTIONS=detect_leaks=1")
endif()
