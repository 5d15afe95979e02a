// A font resolved to a face on this machine: metrics and a glyph cache.
// Internal to the GDI units.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/internal/gdi_internal.h"

namespace hs::gdi {

// Character height used for lfHeight 0.
inline constexpr int kDefaultCharHeight = 12;
// Largest character height we rasterise; taller requests are cut to it.
inline constexpr int kMaxCharHeight = 1024;

struct Glyph {
    int advance = 0;  // whole pixels: what measuring counts and drawing steps by
    int left = 0;     // from the pen position to the coverage's first column
    int top = 0;      // from the baseline up to the coverage's first row
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;  // width x rows, 0 (none) to 255 (full)
};

class FontFace {
public:
    // Resolves the description; null when no font at all can be opened.
    static FontFace* Create(const LOGFONTW& description);
    ~FontFace();

    std::string family;  // the family used
    int ascent = 0;
    int descent = 0;
    int height = 0;  // ascent + descent: the text cell's height
    int internalLeading = 0;
    int averageWidth = 0;
    int maxWidth = 0;
    int weight = FW_NORMAL;
    bool italic = false;

    // Every use of glyphs happens under this lock: one text call at a time
    // per font.
    std::mutex lock;
    // The glyph of a character (the face's missing-glyph shape when it has
    // none); stays valid for the face's life.
    // The usual characters' glyphs are found here, inline: text calls ask for
    // each character's glyph several times.
    const Glyph& GlyphFor(char32_t ch) {
        if (ch < kDirectGlyphs && m_direct[ch]) return *m_direct[ch];
        return FindOrMakeGlyph(ch);
    }

private:
    FontFace() = default;
    const Glyph& FindOrMakeGlyph(char32_t ch);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::unordered_map<char32_t, Glyph> m_cache;
    // The cached glyphs of the first characters by code, so that most text
    // finds its glyphs without hashing (the map's elements never move).
    static constexpr char32_t kDirectGlyphs = 256;
    std::array<const Glyph*, kDirectGlyphs> m_direct{};
};

// The description's face name in UTF-8, read within its array whether or not
// the name is terminated there.
std::string FaceNameUtf8(const LOGFONTW& description);

// The characters of UTF-16 text, surrogate pairs joined; unpaired
// surrogates become U+FFFD. `units` gives for each character the number of
// UTF-16 units it took.
void DecodeUtf16(const WCHAR* text, size_t count, std::vector<char32_t>* chars, std::vector<int>* units);

}  // namespace hs::gdi
