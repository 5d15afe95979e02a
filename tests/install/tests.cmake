# The installed tree, the package and the platform library's exports,
# checked by install_test.sh.
foreach(part tree manpages unit package symbols)
  add_test(NAME install.${part}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${part})
  set_tests_properties(install.${part} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp;ASAN_OPTIONS=detect_leaks=1")
endforeach()
