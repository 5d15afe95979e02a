// The files `init` writes into the user's configuration folder.
#pragma once

#include <string>

namespace homescreen {

// The example layout and its colour scheme file, as text.
extern const char kStarterLayout[];
extern const char kStarterScheme[];

// The starter layout with the action key's program: the example's line that
// says where it goes becomes an <action> element with this target.
std::string StarterLayout(const std::string& actionTarget);

}  // namespace homescreen
