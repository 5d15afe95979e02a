# A short soak of run and show with their files churning (scripts/soak.sh).
# The sanitizers' allocator keeps what is freed in quarantine for a while,
# so the resident set of this build is given room; descriptors and threads
# must stay exactly flat.
add_test(NAME soak.short COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/soak.sh 20 ${CMAKE_BINARY_DIR})
set_tests_properties(soak.short PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
  ENVIRONMENT "HS_SOAK_RSS_SLACK_KB=131072;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp")
