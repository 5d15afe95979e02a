# A helper program of the shell tests: it leaves a mark when launched.
add_executable(hs_leave_mark ${dir}/helpers/leave_mark.cpp)
add_dependencies(${exe} hs_leave_mark)
