#include "platform/picture/svg_icons.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/kernel/files.h"
#include "platform/kernel/kept_answers.h"

namespace hs {
namespace {

// Drawn pictures of another version of this unit are not taken.
constexpr char kDrawingVersion[] = "svg1";

struct GObjectRelease {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using OwnedSvg = std::unique_ptr<RsvgHandle, GObjectRelease>;
using OwnedSurface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using OwnedContext = std::unique_ptr<cairo_t, ContextRelease>;

// The file's bytes, when it is a regular file of at most kMaxSvgIconBytes.
bool ReadSvgFile(const std::string& path, std::string* bytes, std::string* why) {
    const OwnedStream in(OpenRegularStream(path, why));
    if (!in) return false;
    struct stat st;
    if (fstat(fileno(in.Get()), &st) != 0) return *why = "cannot be looked at", false;
    if (st.st_size > kMaxSvgIconBytes) return *why = "larger than the 1 MiB an SVG icon may have", false;
    bytes->resize(static_cast<size_t>(kMaxSvgIconBytes) + 1);
    bytes->resize(std::fread(bytes->data(), 1, bytes->size(), in.Get()));
    // A file that grew while it was read is refused as a large one.
    if (bytes->size() > static_cast<size_t>(kMaxSvgIconBytes))
        return *why = "larger than the 1 MiB an SVG icon may have", false;
    return true;
}

// The parsed document, when it parses and says how large it is (a width and
// a height, or a view box): a document of no size draws nothing.
OwnedSvg ParseSvg(const std::string& bytes, std::string* why) {
    GError* error = nullptr;
    OwnedSvg svg(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error));
    if (!svg) {
        *why = std::string("not SVG that parses: ") + (error ? error->message : "no reason given");
        if (error) g_error_free(error);
        return nullptr;
    }
    double width = 0, height = 0;
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(svg.get(), &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    const bool sized = rsvg_handle_get_intrinsic_size_in_pixels(svg.get(), &width, &height) && width > 0 && height > 0;
    if (!sized && !(hasViewBox && viewBox.width > 0 && viewBox.height > 0)) {
        *why = "it has no size (width and height, or a viewBox)";
        return nullptr;
    }
    return svg;
}

bool SideFits(int size, int scale, std::string* why) {
    const long side = static_cast<long>(size) * scale;
    if (size > 0 && scale > 0 && side <= kMaxSvgIconPixels) return true;
    *why = std::to_string(side) + " pixels is more than the " + std::to_string(kMaxSvgIconPixels) +
           " an SVG icon is drawn at";
    return false;
}

cairo_status_t AppendPng(void* out, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The document drawn into a square of `side` pixels (its proportions kept,
// centred), as PNG bytes.
bool DrawPng(RsvgHandle* svg, int side, std::string* png, std::string* why) {
    OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return *why = "no memory to draw it", false;
    OwnedContext context(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, static_cast<double>(side), static_cast<double>(side)};
    GError* error = nullptr;
    if (!rsvg_handle_render_document(svg, context.get(), &viewport, &error)) {
        *why = std::string("it does not draw: ") + (error ? error->message : "no reason given");
        if (error) g_error_free(error);
        return false;
    }
    cairo_surface_flush(surface.get());
    if (cairo_surface_write_to_png_stream(surface.get(), AppendPng, png) != CAIRO_STATUS_SUCCESS)
        return *why = "its picture cannot be written", false;
    return true;
}

// FNV-1a over what the kept pictures depend on.
std::string KeptName(const std::string& svgPath, const struct stat& st, int size) {
    const std::string key = std::string(kDrawingVersion) + "\n" + svgPath + "\n" + std::to_string(st.st_dev) + "." +
                            std::to_string(st.st_ino) + "." + std::to_string(st.st_size) + "." +
                            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n" +
                            std::to_string(size);
    uint64_t hash = 1469598103934665603ULL;
    for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    char name[40];
    std::snprintf(name, sizeof name, "icon-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

bool CheckSvgIcon(const std::string& svgPath, int size, int scale, std::string* why) {
    std::string bytes;
    return SideFits(size, scale, why) && ReadSvgFile(svgPath, &bytes, why) && ParseSvg(bytes, why) != nullptr;
}

SvgIconPicture DrawSvgIcon(const std::string& svgPath, int size, int scale) {
    SvgIconPicture result;
    struct stat st;
    if (stat(svgPath.c_str(), &st) != 0) return result.refused = "not there", result;
    if (!SideFits(size, scale, &result.refused)) return result;
    const std::string base = KeptName(svgPath, st, size);
    const std::string plain = base + ".png", dense = base + "@" + std::to_string(scale) + "x.png";
    // Kept from before: nothing to parse.
    const std::string keptPlain = FindCacheFile(plain);
    if (!keptPlain.empty() && (scale == 1 || !FindCacheFile(dense).empty())) return result.path = keptPlain, result;

    std::string bytes;
    if (!ReadSvgFile(svgPath, &bytes, &result.refused)) return result;
    const OwnedSvg svg = ParseSvg(bytes, &result.refused);
    if (!svg) return result;
    std::string png;
    if (!DrawPng(svg.get(), size, &png, &result.refused)) return result;
    const std::string path = KeepCacheFile(plain, png);
    if (path.empty()) return result.refused = "the user's cache folder cannot keep its picture", result;
    if (scale > 1) {
        png.clear();
        // Without its dense picture the plain one is shown, enlarged.
        if (DrawPng(svg.get(), size * scale, &png, &result.refused)) KeepCacheFile(dense, png);
        result.refused.clear();
    }
    result.path = path;
    return result;
}

}  // namespace hs
