/*
 * Opens a shared library at run time, finds its factory by symbol name and gives the caller
 * ownership of what the factory makes; the two loaders differ only in path, symbol and types.
 */
#include "homescreen/output_modules.h"

#include <dlfcn.h>

#include "homescreen/install_locations.h"

namespace homescreen {
namespace {

// The factory `symbol` of the module at `path`, made into a new output.
template <class Output, class Factory>
std::unique_ptr<Output> Load(const std::string& path, const char* symbol, std::string* error) {
    // RTLD_NOW resolves the module's undefined functions here, so a missing one is reported
    // through `error` rather than at a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto make = module ? reinterpret_cast<Factory>(dlsym(module, symbol)) : nullptr;
    if (!make) {
        const char* why = dlerror();
        *error = why ? why : std::string("no ") + symbol + " in the module";
        return nullptr;
    }
    return std::unique_ptr<Output>(make());
}

}  // namespace

std::unique_ptr<WindowOutput> LoadWindow(std::string* error) {
    return Load<WindowOutput, WindowFactory>(WindowModulePath(), kWindowFactory, error);
}

std::unique_ptr<DesktopOutput> LoadDesktop(std::string* error) {
    return Load<DesktopOutput, DesktopFactory>(DesktopModulePath(), kDesktopFactory, error);
}

}  // namespace homescreen
