# The installed tree, the package and the platform library's exports,
# checked by install_test.sh.
foreach(part tree manpages unit package symbols)
  add_test(NAME install.${part}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${part})
  # One at a time with the kit's tests: each installs this build, which
  # rewrites the build's install manifest.
  set_tests_properties(install.${part} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK hs_build_install
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp;ASAN_OPTIONS=detect_leaks=1")
endforeach()
