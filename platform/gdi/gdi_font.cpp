// Fonts: a LOGFONTW matched through fontconfig, opened and rasterised with
// FreeType, each glyph rendered once per font and kept.
#include "platform/gdi/internal/gdi_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "platform/base/wide_string.h"
#include "platform/gdi/internal/font_matches.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/files.h"

namespace hs::gdi {
namespace {

// FreeType's library object and fontconfig's configuration are shared by
// every font; opening and closing faces goes through this lock.
std::mutex& LibraryLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

// Owners for fontconfig's character sets and FreeType's faces. Faces are
// opened and closed under LibraryLock.
struct CharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using CharSetPtr = std::unique_ptr<FcCharSet, CharSetDeleter>;

struct Match : FontMatch {
    std::string family;  // the name the font goes by
    bool fromCache = false;
};

bool FindFont(const std::string& family, int weight, bool italic, Match* out) {
    if (!MatchFont(family, weight, italic, out, &out->fromCache)) return false;
    out->family = out->families.empty() ? std::string() : out->families.front();
    return true;
}

// The face named by the description, or the default sans when no installed
// family has that name (fontconfig would otherwise offer any look-alike).
bool ResolveFont(const std::string& face, int weight, bool italic, Match* out) {
    if (!face.empty() && FindFont(face, weight, italic, out)) {
        for (const std::string& f : out->families)
            if (EqualsIgnoreCase(std::string_view(f), std::string_view(face))) {
                out->family = f;
                return true;
            }
    }
    return FindFont("sans-serif", weight, italic, out);
}

}  // namespace

struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;
struct SizeDeleter {
    void operator()(FT_Size s) const { FT_Done_Size(s); }
};
using SizePtr = std::unique_ptr<FT_SizeRec_, SizeDeleter>;

namespace {

// A font file's face, opened once for every font made from it (each font has
// a size object of its own on it). Opened, and closed by its last font, under
// LibraryLock; `use` is held for every other call on it, since FreeType
// faces are not to be used by two threads at once. Lock order: LibraryLock,
// then `use`.
struct SharedFace {
    FacePtr face;
    std::mutex use;
};

// A face from a regular file only: a kept answer or fontconfig may name a
// path that has since become a FIFO or a device, which FreeType would wait
// on for good. FreeType opens the very file checked, through our descriptor.
FT_Face NewFaceFromRegularFile(const std::string& file, int index) {
    std::string why;
    const int fd = OpenRegularFile(file, &why);
    if (fd < 0) return nullptr;
    const std::string same = "/proc/self/fd/" + std::to_string(fd);
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), same.c_str(), index, &face) != 0) face = nullptr;
    ::close(fd);  // FreeType has mapped or opened the file by now
    return face;
}

std::shared_ptr<SharedFace> OpenSharedFace(const std::string& file, int index) {
    static auto* open = new std::map<std::pair<std::string, int>, std::weak_ptr<SharedFace>>;
    for (auto it = open->begin(); it != open->end();) it = it->second.expired() ? open->erase(it) : std::next(it);
    std::weak_ptr<SharedFace>& slot = (*open)[{file, index}];
    if (auto shared = slot.lock()) return shared;
    FT_Face face = NewFaceFromRegularFile(file, index);
    if (!face) return nullptr;
    auto shared = std::make_shared<SharedFace>();
    shared->face.reset(face);
    slot = shared;
    return shared;
}

}  // namespace

struct FontFace::Impl {
    std::shared_ptr<SharedFace> shared;
    SizePtr size;  // this font's size on the shared face (released before it)
    FT_F26Dot6 charSize = 0;  // the em size set on every face used
    int weight = FW_NORMAL;
    bool italic = false;
    FT_Pos embolden = 0;  // 26.6 pixels added to each stroke when the face has no bold of its own
    bool oblique = false;
    // Faces that lend glyphs this face lacks, by file; opened on demand.
    std::vector<std::pair<std::string, FacePtr>> fallbacks;
    std::unordered_map<char32_t, bool> noFallback;

    FT_Face Main() const { return shared->face.get(); }

    // A fallback face of this font's own, set up once.
    void Prepare(FT_Face f) const {
        FT_Set_Char_Size(f, 0, charSize, 72, 72);
        SetTransform(f);
    }
    // The shared face set to this font's size and slant, `use` held.
    void Activate() const {
        FT_Activate_Size(size.get());
        SetTransform(Main());
    }
    void SetTransform(FT_Face f) const {
        FT_Matrix shear{0x10000, static_cast<FT_Fixed>(0.2 * 0x10000), 0, 0x10000};
        FT_Set_Transform(f, oblique ? &shear : nullptr, nullptr);
    }
    // The face and glyph index to draw a character with.
    FT_Face FaceFor(char32_t ch, FT_UInt* index);
};

namespace {
// A font that has the character, found by fontconfig from the sans default.
bool FindFontWithChar(char32_t ch, int weight, bool italic, std::string* file, int* faceIndex) {
    CharSetPtr wanted(FcCharSetCreate());
    if (!wanted) return false;
    FcCharSetAddChar(wanted.get(), ch);
    PatternPtr match = MatchScalable("sans-serif", weight, italic, wanted.get());
    if (!match) return false;
    FcCharSet* has = nullptr;
    FcChar8* path = nullptr;
    bool ok = FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &has) == FcResultMatch && has &&
              FcCharSetHasChar(has, ch) && FcPatternGetString(match.get(), FC_FILE, 0, &path) == FcResultMatch && path;
    if (!ok) return false;
    *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, faceIndex) != FcResultMatch) *faceIndex = 0;
    return true;
}
}  // namespace

FT_Face FontFace::Impl::FaceFor(char32_t ch, FT_UInt* index) {
    {
        std::lock_guard<std::mutex> use(shared->use);
        *index = FT_Get_Char_Index(Main(), ch);
    }
    if (*index != 0 || ch < 0x20 || ch == 0x7F || noFallback.count(ch)) return Main();
    for (auto& [file, f] : fallbacks) {
        FT_UInt i = FT_Get_Char_Index(f.get(), ch);
        if (i != 0) {
            *index = i;
            return f.get();
        }
    }
    std::lock_guard<std::mutex> guard(LibraryLock());
    std::string file;
    int faceIndex = 0;
    FT_Face opened = nullptr;
    if (FindFontWithChar(ch, weight, italic, &file, &faceIndex) &&
        (opened = NewFaceFromRegularFile(file, faceIndex)) != nullptr) {
        FacePtr extra(opened);
        FT_UInt i = FT_Get_Char_Index(opened, ch);
        if (i != 0 && FT_IS_SCALABLE(opened)) {
            Prepare(opened);
            fallbacks.emplace_back(file, std::move(extra));
            *index = i;
            return opened;
        }
    }
    noFallback[ch] = true;
    return Main();
}

FontFace::~FontFace() {
    if (!m_impl) return;
    std::lock_guard<std::mutex> guard(LibraryLock());
    {
        // The size object goes first, while the face is still held.
        std::lock_guard<std::mutex> use(m_impl->shared->use);
        m_impl->size.reset();
    }
    m_impl.reset();
}

FontFace* FontFace::Create(const LOGFONTW& lf) {
    std::string requested = FaceNameUtf8(lf);
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(lf.lfWeight, 1000);
    bool italic = lf.lfItalic != 0;

    std::lock_guard<std::mutex> guard(LibraryLock());
    if (!Library()) return nullptr;
    Match match;
    if (!ResolveFont(requested, weight, italic, &match)) return nullptr;
    std::shared_ptr<SharedFace> shared = OpenSharedFace(match.file, match.index);
    if (!shared && match.fromCache) {
        // A kept match whose file is gone: fontconfig is asked again.
        DropKeptFontMatches();
        if (!ResolveFont(requested, weight, italic, &match)) return nullptr;
        shared = OpenSharedFace(match.file, match.index);
    }
    if (!shared) return nullptr;
    FT_Face face = shared->face.get();
    std::lock_guard<std::mutex> use(shared->use);
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0 || !size) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->shared = std::move(shared);
    impl->size.reset(size);
    std::unique_ptr<FontFace> font(new FontFace);
    font->m_impl = std::move(impl);
    font->family = match.family;
    font->weight = weight;
    font->italic = italic;

    // The cell is the Windows ascent plus descent of the face; fall back to
    // the horizontal header when the face has no OS/2 table.
    double upem = face->units_per_EM;
    double winAscent = face->ascender, winDescent = -face->descender;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = upem * 0.8;
        winDescent = upem * 0.2;
    }
    // Positive lfHeight is the cell height, negative the character (em)
    // height, 0 the default character height.
    int64_t h = lf.lfHeight;
    double ppem;
    if (h > 0) {
        int64_t cell = std::min<int64_t>(h, kMaxCharHeight);
        ppem = cell * upem / (winAscent + winDescent);
        font->ascent = static_cast<int>(std::lround(cell * winAscent / (winAscent + winDescent)));
        font->descent = static_cast<int>(cell) - font->ascent;
    } else {
        int64_t em = h < 0 ? std::min<int64_t>(-h, kMaxCharHeight) : kDefaultCharHeight;
        ppem = static_cast<double>(em);
        font->ascent = static_cast<int>(std::lround(winAscent * ppem / upem));
        font->descent = static_cast<int>(std::lround(winDescent * ppem / upem));
    }
    if (ppem < 1) ppem = 1;
    font->height = font->ascent + font->descent;
    font->internalLeading = std::max(0, font->height - static_cast<int>(std::lround(ppem)));
    font->m_impl->charSize = static_cast<FT_F26Dot6>(std::lround(ppem * 64));
    font->m_impl->weight = weight;
    font->m_impl->italic = italic;
    if (weight >= FW_SEMIBOLD && match.fcWeight < FC_WEIGHT_DEMIBOLD)
        font->m_impl->embolden = std::max<FT_Pos>(1, static_cast<FT_Pos>(std::lround(ppem * 64 / 24)));
    font->m_impl->oblique = italic && match.fcSlant == FC_SLANT_ROMAN;
    FT_Activate_Size(size);
    FT_Set_Char_Size(face, 0, font->m_impl->charSize, 72, 72);
    double avg = (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : upem / 2;
    font->averageWidth = std::max(1, static_cast<int>(std::lround(avg * ppem / upem)));
    font->maxWidth = std::max(font->averageWidth, static_cast<int>(std::lround(face->max_advance_width * ppem / upem)));
    return font.release();
}

const Glyph& FontFace::FindOrMakeGlyph(char32_t ch) {
    auto it = m_cache.find(ch);
    if (it != m_cache.end()) return it->second;
    Glyph& g = m_cache[ch];
    // Kept from here on, whichever way the glyph's making ends below.
    if (ch < kDirectGlyphs) m_direct[ch] = &g;
    FT_UInt index = 0;
    FT_Face face = m_impl->FaceFor(ch, &index);
    // The shared face is set to this font for the load and held until the
    // glyph's bitmap has been copied out of its slot.
    std::unique_lock<std::mutex> use;
    if (face == m_impl->Main()) {
        use = std::unique_lock<std::mutex>(m_impl->shared->use);
        m_impl->Activate();
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    FT_Pos advance = slot->advance.x;
    if (m_impl->embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_EmboldenXY(&slot->outline, m_impl->embolden, 0);
        advance += m_impl->embolden;
    }
    g.advance = static_cast<int>((advance + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    for (int y = 0; y < g.rows; ++y) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* dst = g.coverage.data() + static_cast<size_t>(y) * g.width;
        for (int x = 0; x < g.width; ++x) dst[x] = static_cast<uint8_t>(src[x] * 255 / levels);
    }
    return g;
}

std::string FaceNameUtf8(const LOGFONTW& description) {
    size_t length = 0;
    while (length < LF_FACESIZE && description.lfFaceName[length]) ++length;
    return hs::ToUtf8(std::u16string_view(description.lfFaceName, length));
}

void DecodeUtf16(const WCHAR* text, size_t count, std::vector<char32_t>* chars, std::vector<int>* units) {
    chars->clear();
    if (units) units->clear();
    // At most one character per unit: one allocation each instead of one per
    // doubling (text is measured and drawn many times per paint).
    chars->reserve(count);
    if (units) units->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t c = text[i];
        int used = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            used = 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        chars->push_back(c);
        if (units) units->push_back(used);
    }
}

FontFace* Font::Face(int scale) {
    scale = std::clamp(scale, 1, kMaxScale);
    size_t slot = static_cast<size_t>(scale - 1);
    if (FontFace* made = m_made[slot].load(std::memory_order_acquire)) return made;
    std::call_once(m_resolved[slot], [this, scale, slot] {
        // The real size for the device, never a scaled bitmap: the height
        // multiplied, its sign rule kept (0 is the default em height).
        LOGFONTW scaled = description;
        int64_t h = scaled.lfHeight == 0 ? -int64_t(kDefaultCharHeight) : int64_t(scaled.lfHeight);
        if (scale > 1) scaled.lfHeight = static_cast<LONG>(std::clamp<int64_t>(h * scale, INT32_MIN, INT32_MAX));
        m_face[slot].reset(FontFace::Create(scaled));
        m_made[slot].store(m_face[slot].get(), std::memory_order_release);
    });
    return m_face[slot].get();
}

Font::Font() = default;
Font::~Font() = default;

}  // namespace hs::gdi

namespace hs {
std::vector<std::string> MatchedFontFamilies(const std::string& face) {
    std::lock_guard<std::mutex> guard(gdi::LibraryLock());
    gdi::FontMatch match;
    if (!gdi::MatchFont(face, FW_NORMAL, false, &match)) return {};
    return match.families;
}

std::string FontFamilyName(HFONT font) {
    auto f = gdi::LookupFont(font);
    if (!f) return std::string();
    gdi::FontFace* face = f->Face();
    return face ? face->family : std::string();
}
}  // namespace hs

namespace hs::gdi {
namespace {

// Fonts waiting to be readied, and the thread that readies them: started
// when one is waiting and none runs, it ends once none waits. It holds a
// reference to each font until it is ready, so a font deleted meanwhile
// only goes a little later.
class FontPreparer {
public:
    void SetOn(bool on) { m_on.store(on); }

    void Add(std::shared_ptr<Font> font, int scale) {
        if (!m_on.load()) return;
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_waiting.size() >= kMaxWaiting) return;
        m_waiting.push_back({std::move(font), scale});
        if (m_running) return;
        try {
            std::thread([this] { Run(); }).detach();
            m_running = true;
        } catch (const std::system_error&) {
            m_waiting.clear();  // they are readied at their first use instead
        }
    }

private:
    static constexpr size_t kMaxWaiting = 256;
    struct Waiting {
        std::shared_ptr<Font> font;
        int scale;
    };

    void Run() {
        for (;;) {
            Waiting next;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_waiting.empty()) {
                    m_running = false;
                    return;
                }
                next = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            // A face's hinting starts with its first glyph, whichever it is.
            if (FontFace* face = next.font->Face(next.scale)) {
                std::lock_guard<std::mutex> use(face->lock);
                face->GlyphFor(U'o');
            }
        }
    }

    std::atomic<bool> m_on{false};
    std::mutex m_lock;
    std::deque<Waiting> m_waiting;
    bool m_running = false;
};

FontPreparer& Preparer() {
    static FontPreparer* preparer = new FontPreparer;  // never destroyed: it may run during exit
    return *preparer;
}

}  // namespace
}  // namespace hs::gdi

namespace hs {
void PrepareFontsAhead(bool on) { gdi::Preparer().SetOn(on); }
}  // namespace hs

extern "C" HFONT CreateFontIndirectW(const LOGFONTW* description) {
    if (!description) return 0;
    auto f = std::make_shared<hs::gdi::Font>();
    f->description = *description;
    const HFONT handle = hs::AddHandle(f, hs::HandleKind::Font);
    if (handle) hs::gdi::Preparer().Add(std::move(f), hs::ScreenScale());
    return handle;
}
