// The files `init` writes into the user's configuration folder.
#pragma once

namespace homescreen {

// The example layout and its colour scheme file, as text.
extern const char kStarterLayout[];
extern const char kStarterScheme[];

}  // namespace homescreen
