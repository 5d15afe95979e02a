#include "platform/gio/gio_library.h"

#include <dlfcn.h>

namespace hs::gio {
namespace {

// Loaded once and kept for the life of the process: GLib's types and its
// threads do not survive an unload.
const Functions* Load() {
    void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Functions functions;
    bool complete = true;
#define HS_GIO_FUNCTION(name)                                                    \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && functions.name != nullptr;
#include "platform/gio/gio_functions.inc"
#undef HS_GIO_FUNCTION
    return complete ? &functions : nullptr;
}

}  // namespace

const Functions* Library() {
    static const Functions* const functions = Load();
    return functions;
}

}  // namespace hs::gio
