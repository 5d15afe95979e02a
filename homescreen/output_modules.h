// show's frames come from modules of their own (window_output.h,
// desktop_output.h), opened only by the commands that show something.
#pragma once

#include <memory>
#include <string>

#include "homescreen/desktop_output.h"
#include "homescreen/window_output.h"

namespace homescreen {

// A new output from its module, not yet open; null with the loader's reason.
// The module is never closed: not all of the libraries under it (SDL, GTK)
// are made to be unloaded.
std::unique_ptr<WindowOutput> LoadWindow(std::string* error);
std::unique_ptr<DesktopOutput> LoadDesktop(std::string* error);

}  // namespace homescreen
