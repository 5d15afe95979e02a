#include "platform/picture/svg_icons.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/kernel/files.h"
#include "platform/kernel/kept_answers.h"
#include "platform/picture/svg_drawing.h"

namespace hs {
namespace {

// Drawn pictures of another version of this unit are not taken.
constexpr char kDrawingVersion[] = "svg1";

// The drawing module, loaded at the first SVG and kept: from the platform
// library's own folder, where it is installed beside it.
HsSvgDraw DrawingModule(std::string* why) {
    static std::once_flag once;
    static HsSvgDraw draw = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        Dl_info self{};
        std::string path = kSvgModuleName;
        if (dladdr(reinterpret_cast<void*>(&DrawSvgIcon), &self) && self.dli_fname) {
            const std::string library = self.dli_fname;
            const size_t slash = library.rfind('/');
            if (slash != std::string::npos) path = library.substr(0, slash + 1) + kSvgModuleName;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        draw = module ? reinterpret_cast<HsSvgDraw>(dlsym(module, kSvgDrawSymbol)) : nullptr;
        if (!draw) {
            const char* error = dlerror();
            failure = std::string("SVG icons cannot be drawn here: ") + (error ? error : "no drawing in the module");
        }
    });
    if (!draw) *why = failure;
    return draw;
}

void AppendBytes(void* out, const unsigned char* bytes, size_t count) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(bytes), count);
}

// The document parsed and, for a side above 0, drawn as PNG bytes.
bool Draw(const std::string& svg, int side, std::string* png, std::string* why) {
    const HsSvgDraw draw = DrawingModule(why);
    if (!draw) return false;
    char reason[512] = {};
    if (draw(reinterpret_cast<const unsigned char*>(svg.data()), svg.size(), side, AppendBytes, png, reason,
             sizeof reason))
        return true;
    *why = reason;
    return false;
}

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

bool SideFits(int size, int scale, std::string* why) {
    const long side = static_cast<long>(size) * scale;
    if (size > 0 && scale > 0 && side <= kMaxSvgIconPixels) return true;
    *why = std::to_string(side) + " pixels is more than the " + std::to_string(kMaxSvgIconPixels) +
           " an SVG icon is drawn at";
    return false;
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
    std::string bytes, none;
    return SideFits(size, scale, why) && ReadSvgFile(svgPath, &bytes, why) && Draw(bytes, 0, &none, why);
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

    std::string bytes, png;
    if (!ReadSvgFile(svgPath, &bytes, &result.refused)) return result;
    if (!Draw(bytes, size, &png, &result.refused)) return result;
    const std::string path = KeepCacheFile(plain, png);
    if (path.empty()) return result.refused = "the user's cache folder cannot keep its picture", result;
    if (scale > 1) {
        png.clear();
        // Without its dense picture the plain one is shown, enlarged.
        if (Draw(bytes, size * scale, &png, &result.refused)) KeepCacheFile(dense, png);
        result.refused.clear();
    }
    result.path = path;
    return result;
}

}  // namespace hs
