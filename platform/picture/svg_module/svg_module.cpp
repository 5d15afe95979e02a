// The SVG drawing module: librsvg's parser and renderer behind the plain
// entry of platform/picture/svg_drawing.h.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/picture/svg_drawing.h"

namespace {

// The four deleters let every early return in HsDrawSvg free what it holds. unique_ptr skips a
// null pointer, so an absent GError never reaches g_error_free.
struct HandleRelease {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using OwnedSvg = std::unique_ptr<RsvgHandle, HandleRelease>;
using OwnedSurface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using OwnedContext = std::unique_ptr<cairo_t, ContextRelease>;
using OwnedError = std::unique_ptr<GError, ErrorRelease>;

// snprintf cuts the text to fit and terminates it; with a capacity of 0 `why` is not touched, so
// it may then be null.
void Say(char* why, size_t capacity, const std::string& text) {
    if (capacity > 0) std::snprintf(why, capacity, "%s", text.c_str());
}

std::string Reason(const char* intro, GError* error) {
    return std::string(intro) + (error && error->message ? error->message : "no reason given");
}

// Width and height in percent, or left out, give no pixel size, so the view box decides: a
// document with only viewBox="0 0 24 24" passes.
bool HasSize(RsvgHandle* svg) {
    double width = 0, height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(svg, &width, &height) && width > 0 && height > 0) return true;
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(svg, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    return hasViewBox && viewBox.width > 0 && viewBox.height > 0;
}

// Cairo hands its write callback a single pointer, so the caller's function and its target travel
// together.
struct Sink {
    HsSvgAppend append;
    void* out;
};

// Cairo delivers the PNG in several pieces, so `append` must add to what came before. It returns
// nothing, so it cannot stop the writing.
cairo_status_t Write(void* sink, const unsigned char* data, unsigned int length) {
    const Sink* s = static_cast<const Sink*>(sink);
    s->append(s->out, data, length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int HsDrawSvg(const unsigned char* data, size_t size, int side,
                                                                HsSvgAppend append, void* out, char* why,
                                                                size_t whyCapacity) {
    GError* failure = nullptr;
    const OwnedSvg svg(rsvg_handle_new_from_data(data, size, &failure));
    // Wrapped only after the call above has filled `failure`; wrapped earlier it would own null
    // and the error would leak.
    const OwnedError error(failure);
    if (!svg) return Say(why, whyCapacity, Reason("not SVG that parses: ", error.get())), 0;
    if (!HasSize(svg.get())) return Say(why, whyCapacity, "it has no size (width and height, or a viewBox)"), 0;
    // A check without drawing ends here, with `append` never called.
    if (side <= 0) return 1;
    const OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    // Cairo reports a failed creation through the surface's status, not by a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return Say(why, whyCapacity, "no memory to draw it"), 0;
    const OwnedContext context(cairo_create(surface.get()));
    // By default a 48x24 document at side 96 is drawn 96x48, leaving 24 transparent rows above and
    // below.
    const RsvgRectangle viewport{0, 0, static_cast<double>(side), static_cast<double>(side)};
    GError* drawFailure = nullptr;
    const bool drawn = rsvg_handle_render_document(svg.get(), context.get(), &viewport, &drawFailure);
    const OwnedError drawError(drawFailure);
    if (!drawn) return Say(why, whyCapacity, Reason("it does not draw: ", drawError.get())), 0;
    cairo_surface_flush(surface.get());
    Sink sink{append, out};
    // On failure some bytes may already have reached `out`, so the caller must discard them when 0
    // comes back.
    if (cairo_surface_write_to_png_stream(surface.get(), Write, &sink) != CAIRO_STATUS_SUCCESS)
        return Say(why, whyCapacity, "its picture cannot be written"), 0;
    return 1;
}
