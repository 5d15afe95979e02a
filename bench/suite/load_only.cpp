// Loads the two plug-in modules the way the host does (dlopen, then each
// module's class object asked through DllGetClassObject) and exits: what
// starting the host costs before it does anything of its own.
#include <dlfcn.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/com/com.h"
#include "platform/base/wide_string.h"

namespace {

bool LoadModule(const char* path, const CLSID& clsid) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "hs_bench_load_only: %s\n", dlerror());
        return false;
    }
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    if (!get || FAILED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) {
        std::fprintf(stderr, "hs_bench_load_only: %s: no class object\n", path);
        return false;
    }
    factory->Release();
    return true;
}

}  // namespace

// argv: MODULE.so CLSID-text [MODULE.so CLSID-text...] [--hold], the
// modules of the layout's bands in its order.
// --hold: stay loaded until a signal ends the process, so that its memory
// can be read while it runs, the way a live host's is.
int main(int argc, char** argv) {
    const bool hold = argc > 1 && std::strcmp(argv[argc - 1], "--hold") == 0;
    const int modulesEnd = hold ? argc - 1 : argc;
    if (modulesEnd < 3 || (modulesEnd - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: hs_bench_load_only MODULE.so {CLSID} [MODULE.so {CLSID}...] [--hold]\n");
        return 2;
    }
    for (int i = 1; i + 1 < modulesEnd; i += 2) {
        CLSID clsid{};
        if (!hs::GuidFromString(hs::ToUtf16(argv[i + 1]).c_str(), &clsid) || !LoadModule(argv[i], clsid)) return 1;
    }
    if (hold)
        for (;;) pause();
    return 0;
}
