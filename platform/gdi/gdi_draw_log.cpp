// The drawing log: one JSON line per drawing call of a device context.
#include <cstdio>

#include "platform/gdi/internal/gdi_font.h"
#include "platform/gdi/internal/gdi_internal.h"

namespace hs::gdi {

// Builds one line of JSON per drawing call and hands it to a sink held by the device context.
// Setting a sink gives the context a fresh log with its band number; drawing code then checks
// Logging, joins its arguments into a body with the Json helpers and passes that to EmitLog, which
// adds band, operation and result. Without a log or with an empty sink, nothing is written.
class DrawLog {
public:
    DrawLogSink sink;
    int band = 0;
};

bool Logging(const DeviceContext& dc) { return dc.log && dc.log->sink; }

// `body` must be ready-made JSON members without outer braces or a leading comma; `op` goes in
// unescaped, so it must need no escaping.
void EmitLog(const DeviceContext& dc, const char* op, const std::string& body, bool ok) {
    if (!Logging(dc)) return;
    std::string line = "{\"band\":" + std::to_string(dc.log->band) + ",\"op\":\"" + op + "\"";
    if (!body.empty()) line += "," + body;
    line += ok ? ",\"ok\":true}" : ",\"ok\":false}";
    dc.log->sink(line);
}

std::string JsonColor(COLORREF c) {
    char text[16];
    // COLORREF keeps red in its low byte, so 0x000000FF comes out as "#FF0000".
    std::snprintf(text, sizeof text, "\"#%02X%02X%02X\"", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

std::string JsonInts(std::initializer_list<int64_t> values) {
    std::string out = "[";
    for (int64_t v : values) {
        // Longer than the opening bracket means a value is already there; an empty list gives [].
        if (out.size() > 1) out += ",";
        out += std::to_string(v);
    }
    return out + "]";
}

std::string JsonRect(const RECT& r) { return JsonInts({r.left, r.top, r.right, r.bottom}); }

std::string JsonPen(const DeviceContext& dc) {
    if (!dc.pen) return "null";
    // Styles other than PS_NULL and PS_DASH are logged as solid.
    const char* style = dc.pen->style == PS_NULL ? "null" : (dc.pen->style == PS_DASH ? "dash" : "solid");
    return std::string("{\"style\":\"") + style + "\",\"width\":" + std::to_string(dc.pen->width) +
           ",\"color\":" + JsonColor(dc.pen->color) + "}";
}

std::string JsonBrush(const Brush* brush) {
    if (!brush || brush->style == BS_NULL) return "null";
    return JsonColor(brush->color);
}

std::string JsonFont(const DeviceContext& dc) {
    if (!dc.font) return "null";
    const LOGFONTW& lf = dc.font->description;
    return "{\"face\":" + JsonString(FaceNameUtf8(lf)) + ",\"family\":" + JsonString(hs::FontFamilyName(dc.fontHandle)) +
           ",\"height\":" + std::to_string(lf.lfHeight) + ",\"weight\":" + std::to_string(lf.lfWeight) +
           ",\"italic\":" + (lf.lfItalic ? "true" : "false") + "}";
}

}  // namespace hs::gdi

namespace hs {

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    // Read as unsigned, UTF-8 bytes from 0x80 up don't count as control characters and pass
    // through unchanged.
    for (unsigned char ch : utf8) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (ch < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", ch);
                    out += esc;
                } else {
                    out += static_cast<char>(ch);
                }
        }
    }
    return out + "\"";
}

using gdi::DrawLog;
using gdi::LookupDC;

bool SetDrawLogSink(HDC hdc, DrawLogSink sink, int band) {
    auto dc = LookupDC(hdc);
    // A refused empty sink leaves an earlier log in place.
    if (!dc || !sink) return false;
    auto log = std::make_shared<DrawLog>();
    log->sink = std::move(sink);
    log->band = band;
    dc->log = std::move(log);
    return true;
}

bool AttachDrawLog(HDC hdc, std::FILE* file, int band) {
    if (!file) return false;
    // The sink keeps the bare pointer and never closes it, so the file must stay open until the
    // log is detached or replaced.
    return SetDrawLogSink(
        hdc,
        [file](const std::string& line) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fputc('\n', file);
            std::fflush(file);
        },
        band);
}

bool SetDrawLogBand(HDC hdc, int band) {
    auto dc = LookupDC(hdc);
    if (!dc || !dc->log) return false;
    dc->log->band = band;
    return true;
}

bool DetachDrawLog(HDC hdc) {
    auto dc = LookupDC(hdc);
    // Succeeds even when no log was attached.
    if (!dc) return false;
    dc->log.reset();
    return true;
}

}  // namespace hs
