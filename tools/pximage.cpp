// pximage: a picture as the tasks plug-in's image library sees it.
//
//   pximage info FILE [--frame N] [--size N]            what the decoder found, as JSON
//   pximage convert FILE OUT.png [--frame N] [--size N]  what Draw shows, as an RGBA PNG
//
// The image is made the way icon items make theirs: its class from the file
// name's extension, then the frame and the requested size, then Load. A load
// that fails exits with status 1 and one line on stderr that says what is
// wrong, with the image's last-error text after it. Size 0 with frame 0
// picks an icon file's first entry.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_cache.h"
#include "image/px_image.h"
#include "image/px_image_gif.h"
#include "platform/base/wide_string.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/png_writer.h"
#include "platform/kernel/files.h"
#include "platform/picture/ico_directory.h"

namespace {

const char* kUsage =
    "usage: pximage info FILE [--frame N] [--size N]\n"
    "       pximage convert FILE OUT.png [--frame N] [--size N]\n"
    "       pximage --version | --help\n";

const char* TypeName(DWORD type) {
    const hs::PictureFormatRow* row = hs::FindPictureFormat(hs::PictureKind(type));
    return row ? row->name : "none";
}

std::string JsonString(const char* text) {
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += char(*p);
        } else if (*p < 0x20 || *p >= 0x7F) {
            // The error text is 8-bit and not necessarily UTF-8.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", *p);
            out += escaped;
        } else {
            out += char(*p);
        }
    }
    return out + "\"";
}

bool ParseNumber(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= -2147483647L && value <= 2147483647L;
}

struct Options {
    std::string command, file, output;
    long frame = 0;
    long size = 0;
};

bool ParseArguments(int argc, char** argv, Options& o) {
    if (argc < 3) return false;
    o.command = argv[1];
    std::vector<std::string> positional;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--frame" || a == "--size") && i + 1 < argc) {
            if (!ParseNumber(argv[++i], a == "--frame" ? o.frame : o.size)) return false;
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (o.command == "info" && positional.size() == 1) {
        o.file = positional[0];
        return true;
    }
    if (o.command == "convert" && positional.size() == 2) {
        o.file = positional[0];
        o.output = positional[1];
        return true;
    }
    return false;
}

void PrintInfo(PxImage* image, bool loaded) {
    RGBQUAD t = image->GetTransColor();
    LONG loops = 0;
    if (image->GetType() == IMAGE_TYPE_GIF) loops = static_cast<PxImageGIF*>(image)->GetLoops();
    std::printf(
        "{\"type\":\"%s\",\"width\":%u,\"height\":%u,\"bpp\":%u,\"colors\":%u,\"frames\":%d,\"frame\":%d,"
        "\"transIndex\":%d,\"transColor\":\"#%02X%02X%02X\",\"delay\":%u,\"loops\":%d,\"loaded\":%s,\"error\":%s}\n",
        TypeName(image->GetType()), unsigned(image->GetWidth()), unsigned(image->GetHeight()),
        unsigned(image->GetBpp()), unsigned(image->GetNumColors()), int(image->GetNumFrames()), int(image->GetFrame()),
        int(image->GetTransIndex()), t.rgbRed, t.rgbGreen, t.rgbBlue, unsigned(image->GetFrameDelay()), int(loops),
        loaded ? "true" : "false", JsonString(image->GetLastError()).c_str());
}

// The entries of an icon file's directory; none when it does not read.
std::vector<hs::IcoDirectoryEntry> IconEntries(const std::string& path) {
    std::string why;
    hs::OwnedStream in{hs::OpenRegularStream(path, &why)};
    if (!in) return {};
    // The directory is at the start: its header and at most 65535 entries.
    std::vector<uint8_t> bytes(hs::kIcoHeaderBytes + 65535 * hs::IcoEntryBytes(hs::IcoEntryShape::kFileEntry));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.Get()));
    hs::BoundedReader reader(bytes.data(), bytes.size());
    hs::IcoDirectory directory;
    if (hs::ReadIcoDirectory(reader, hs::kIcoQuirksForImages, directory) != hs::DecodeResult::kComplete) return {};
    return directory.entries;
}

// "16 (frame 0), 32 (frame 1) and 48 (frame 2)".
std::string EntryWidths(const std::vector<hs::IcoDirectoryEntry>& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += i + 1 == entries.size() ? " and " : ", ";
        text += std::to_string(entries[i].width) + " (frame " + std::to_string(i) + ")";
    }
    return text;
}

// What is wrong, in words, for a load that failed. The library's own text
// names the step that failed ("Null File Handle", "DEF 1", the icon
// directory's "W:" lines), which says little to someone holding a file, so
// it only follows, in brackets, when it is not said in words already.
std::string WhyNotLoaded(PxImage* image, const Options& o, DWORD requestedSize) {
    // One line: the icon directory's "W:" lines, which list what the search
    // passed over, are left out and the rest joined.
    std::string library;
    for (std::string_view rest = image->GetLastError(); !rest.empty();) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty() || line.starts_with("W: ")) continue;
        library += (library.empty() ? "" : "; ") + std::string(line);
    }
    auto withLibrary = [&](std::string text) {
        if (!library.empty()) text += " (the image library says: " + library + ")";
        return text;
    };
    std::string why;
    if (hs::OwnedStream f{hs::OpenRegularStream(o.file, &why)}; !f) return withLibrary(why);
    const LONG frames = image->GetNumFrames();
    if (frames > 0 && (o.frame < 0 || o.frame >= frames)) {
        return withLibrary("frame " + std::to_string(o.frame) + ": the picture has " + std::to_string(frames) +
                           (frames == 1 ? " frame (0)" : " frames (0 to " + std::to_string(frames - 1) + ")"));
    }
    if (image->GetType() == IMAGE_TYPE_ICO && o.frame == 0) {
        const std::vector<hs::IcoDirectoryEntry> entries = IconEntries(o.file);
        if (!entries.empty() && image->GetFrame() < 0) {
            // The directory's lines are what these words say.
            return "no entry " + std::to_string(requestedSize) + " pixels wide; the entries are " +
                   EntryWidths(entries) + " pixels wide: pick one with --size or --frame";
        }
    }
    return withLibrary("the picture does not decode");
}

// Draws the image on a 32-bit surface filled with `background`; the pixels, top row first.
bool DrawOn(PxImage* image, int width, int height, COLORREF background, std::vector<COLORREF>& pixels) {
    hs::MemoryDC memory;
    const HDC dc = memory.Get();
    BITMAPINFOHEADER h = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    hs::GdiObject surface(CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, 0, 0));
    if (!dc || !surface.Get()) return false;
    HGDIOBJ old = SelectObject(dc, surface.Get());
    {
        hs::GdiObject brush(CreateSolidBrush(background));
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, HBRUSH(brush.Get()));
    }
    bool drawn = image->Draw(dc, 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR);
    pixels.clear();
    for (int y = 0; y < height && drawn; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);  // before the owners let go of the surface and the DC
    return drawn;
}

// What Draw shows, from two drawings over black and over white: a pixel that
// is the background in both was left out; a blended one reveals its alpha.
int Convert(PxImage* image, const std::string& output) {
    const int width = int(image->GetWidth()), height = int(image->GetHeight());
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "pximage: the image has no pixels to draw (%d x %d)\n", width, height);
        return 1;
    }
    std::vector<COLORREF> black, white;
    if (!DrawOn(image, width, height, RGB(0, 0, 0), black) ||
        !DrawOn(image, width, height, RGB(255, 255, 255), white)) {
        // Draw says only that it failed; the image's last error says why
        // (a picture beyond the drawing surface's limit names the limit).
        const char* reason = image->GetLastError();
        std::fprintf(stderr, "pximage: drawing the image failed%s%s\n", *reason ? ": " : "", reason);
        return 1;
    }
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < black.size(); ++i) {
        int b[3] = {GetRValue(black[i]), GetGValue(black[i]), GetBValue(black[i])};
        int w[3] = {GetRValue(white[i]), GetGValue(white[i]), GetBValue(white[i])};
        int alpha = 255 - ((w[0] - b[0]) + (w[1] - b[1]) + (w[2] - b[2]) + 1) / 3;
        alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
        uint8_t* d = &rgba[i * 4];
        for (int k = 0; k < 3; ++k) {
            int c = alpha ? (b[k] * 255 + alpha / 2) / alpha : 0;
            d[k] = uint8_t(c > 255 ? 255 : c);
        }
        d[3] = uint8_t(alpha);
    }
    std::string error;
    if (!hs::WritePngRgba(output, width, height, rgba.data(), size_t(width) * 4, &error)) {
        std::fprintf(stderr, "pximage: cannot write %s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("pximage " HS_VERSION);
        return 0;
    }
    Options o;
    if (!ParseArguments(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::u16string name = hs::ToUtf16(o.file);
    ImageCache cache;
    PxImage* image = cache.Create(ImageCache::TypeFromFileName(name.c_str()));
    if (!image) {
        std::fprintf(stderr,
                     "pximage: %s: not a picture type the image library reads (.bmp .gif .jpg .png .ico .exe .dll .lnk)\n",
                     o.file.c_str());
        return 1;
    }
    image->SetFrame(LONG(o.frame));
    DWORD size = DWORD(o.size);
    // The library reads size 0 as an entry of width byte 0 (256 pixels);
    // here 0 is the first entry, whatever its width.
    if (size == 0 && o.frame == 0 && image->GetType() == IMAGE_TYPE_ICO) {
        const std::vector<hs::IcoDirectoryEntry> entries = IconEntries(o.file);
        if (!entries.empty()) size = entries.front().width;
    }
    image->SetRequestedSize(size);
    const bool loaded = image->Load(name.c_str());
    if (o.command == "info") PrintInfo(image, loaded);
    if (!loaded) {
        std::fprintf(stderr, "pximage: %s: %s\n", o.file.c_str(), WhyNotLoaded(image, o, size).c_str());
        return 1;
    }
    return o.command == "convert" ? Convert(image, o.output) : 0;
}
