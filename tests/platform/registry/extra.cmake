# A helper program of the registry tests: a registry writer run as a second
# process.
add_executable(hs_registry_writer ${dir}/helpers/registry_writer.cpp)
target_link_libraries(hs_registry_writer PRIVATE hsplatform)
add_dependencies(${exe} hs_registry_writer)
