// `register` and `unregister`: the modules' own self-registration entry
// points, called through dlopen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace homescreen {

// 0 when every module registered (or unregistered); 1 otherwise, with one
// line on stderr for each module that failed. No module named means the
// plug-ins installed with this program.
int RegisterModules(const std::vector<std::string>& modules, bool unregister);

// `scheme FILE`: names the colour scheme file in the registry, where both
// plug-ins look for it (HKEY_CURRENT_USER "ControlPanel\Home", value
// "ColorScheme"); `scheme --none` removes the name. 0 on success, 1 with a
// line on stderr otherwise.
int SetColorScheme(const std::string& file);

// Whether the registry file is damaged; the registry itself has then said
// so on stderr, once, with the way to recover.
bool RegistryIsDamaged();

// Whether the registry names a colour scheme file.
bool ColorSchemeNamed();

// The plug-ins read the scheme file's path into 256-byte buffers,
// terminator included: a longer path would reach them cut.
constexpr size_t kMaxSchemePathChars = 127;

}  // namespace homescreen
