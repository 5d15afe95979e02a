// The starter layout and scheme `init` writes: the example's, as the build
// found them in examples/ (CMakeLists.txt writes them as string literals).
#include "homescreen/starter_files.h"

namespace homescreen {

const char kStarterLayout[] =
#include "starter_layout.inc"
    ;
const char kStarterScheme[] =
#include "starter_scheme.inc"
    ;

}  // namespace homescreen
