// Fonts and text: first version, measuring and drawing nothing yet.
#include "platform/gdi_internal.h"

namespace hs::gdi {
class FontFace {};
FontFace* Font::Face() { return nullptr; }
Font::~Font() = default;
}  // namespace hs::gdi

using namespace hs::gdi;

namespace hs {
// The name is empty whether or not the handle is found, so the result cannot tell the two apart.
std::string FontFamilyName(HFONT font) { return LookupFont(font) ? std::string() : std::string(); }
}  // namespace hs

extern "C" {
HFONT CreateFontIndirectW(const LOGFONTW* description) {
    if (!description) return 0;
    auto f = std::make_shared<Font>();
    // Copies the whole structure, so the caller may reuse or free its own after the call.
    f->description = *description;
    return hs::AddHandle(f, hs::HandleKind::Font);
}
int DrawTextW(HDC, LPCWSTR, int, LPRECT, UINT) { return 0; }
// Zeroes the outputs it is given even though it fails, so a caller that ignores the result reads
// an empty extent; the partial extents stay unwritten.
BOOL GetTextExtentExPointW(HDC, LPCWSTR, int, int, LPINT fit, LPINT, LPSIZE size) {
    if (fit) *fit = 0;
    if (size) *size = SIZE{0, 0};
    return FALSE;
}
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
    return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}
BOOL GetTextMetricsW(HDC, LPTEXTMETRICW) { return FALSE; }
}
