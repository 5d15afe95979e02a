// `register` and `unregister`: the modules' own self-registration entry
// points, called through dlopen.
#pragma once

#include <string>
#include <vector>

namespace homescreen {

// 0 when every module registered (or unregistered); 1 otherwise, with one
// line on stderr for each module that failed.
int RegisterModules(const std::vector<std::string>& modules, bool unregister);

}  // namespace homescreen
