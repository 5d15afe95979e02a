// PNG output: first version.
#include "platform/png_writer.h"

namespace hs {
// Fails whatever the arguments, which are not looked at; error may be null, and then the caller
// learns only the false result.
bool WritePng(HBITMAP, const std::string&, std::string* error) {
    if (error) *error = "not written yet";
    return false;
}
bool WritePngOfDC(HDC, const std::string&, std::string* error) {
    if (error) *error = "not written yet";
    return false;
}
bool WritePngRgba(const std::string&, int, int, const uint8_t*, size_t, std::string* error) {
    if (error) *error = "not written yet";
    return false;
}
}  // namespace hs
