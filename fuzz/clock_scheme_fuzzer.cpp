// The colour scheme file as the clock reads it: named in the registry, its
// text held while the settings are read, and colour names looked up in it.
#include <cstddef>
#include <cstdint>

#include "clock/colour_scheme.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    hs_fuzz::WriteRegisteredScheme(hs_fuzz::Stretched(data, size));
    const SchemeTextScope scheme;
    for (const char16_t* name : {u"COLOR_HOMETEXT", u"COLOR_ALERT", u"COLOR_", u"", u"<scheme>", u"#"})
        SchemeColour(name);
    return 0;
}
