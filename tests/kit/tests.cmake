# The plug-in kit as an author outside the tree gets it: installed into a
# DESTDIR, a band built from it with pkg-config and with the CMake package,
# registered, rendered and refused when it claims another interface; its
# headers one by one; the library's and the headers' ABI against the
# baseline kept in abi/. kit_test.sh does each.
#
# The kit installed from this build is built as this build is: a band
# linked with its static frame takes the same sanitizers.
set(hs_kit_flags "")
if(HS_SANITIZE)
  set(hs_kit_flags "-fsanitize=address,undefined -fno-sanitize=vptr")
elseif(HS_TSAN)
  set(hs_kit_flags "-fsanitize=thread")
endif()
foreach(part headers pkgconfig cmake power-pkgconfig power-cmake abi)
  add_test(NAME kit.${part}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kit_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${part}
                   "${hs_kit_flags}")
  # One at a time: each installs this build, which rewrites the build's
  # install manifest.
  set_tests_properties(kit.${part} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 RESOURCE_LOCK hs_build_install
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp;ASAN_OPTIONS=detect_leaks=1")
endforeach()
