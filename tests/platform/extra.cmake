# Helper programs of the platform tests: a program that leaves a mark when
# launched, and a registry writer run as a second process.
add_executable(hs_leave_mark ${dir}/helpers/leave_mark.cpp)
add_executable(hs_registry_writer ${dir}/helpers/registry_writer.cpp)
target_link_libraries(hs_registry_writer PRIVATE hsplatform)
add_dependencies(${exe} hs_leave_mark hs_registry_writer)
