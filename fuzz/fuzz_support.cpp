#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/com/automation.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"
#include "platform/base/wide_string.h"
#include "platform/xml/xml_dom.h"

// Allocation bound for every target, in the fuzzing build and in the replay
// of the corpora alike: an input that makes a reader ask for more than this
// is a finding, not a slow run.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=256:allocator_may_return_null=0:detect_leaks=1";
}

namespace hs_fuzz {

namespace {

void InstallHomeFiles(const std::string& dir);

std::string MakeScratch() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hs-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        perror("hs-fuzz: mkdtemp");
        abort();
    }
    const std::string& dir = pattern;
    setenv("HOMESCREEN_REGISTRY", (dir + "/registry").c_str(), 1);
    setenv("HOMESCREEN_DATA", (dir + "/data").c_str(), 1);
    setenv("HOMESCREEN_TASKS", (dir + "/no-tasks.ics").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/share").c_str(), 1);
    unsetenv("HOMESCREEN_TRACE");
    InstallHomeFiles(dir);
    return pattern;
}

// Small pictures where layouts and settings name them (relative names are
// looked up in the home-screen folder), so that inputs reach the image cache
// and the decoders with files that load.
const uint8_t kTinyGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // 1 x 1, two colours
                            0, 0, 0, 0xFF, 0xFF, 0xFF,                                // palette
                            0x21, 0xF9, 4, 1, 0, 0, 0, 0,                             // index 0 transparent
                            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                          // image descriptor
                            2, 2, 0x44, 1, 0, 0x3B};                                  // LZW data, trailer
const uint8_t kTinyBmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,            // file header
                            40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,         // 1 x 1, 24 bits
                            0, 0, 0, 0, 4, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0xFF, 0};                                           // one red pixel
const uint8_t kTinyIcon[] = {0, 0, 1, 0, 1, 0,                                        // one entry
                             16, 16, 0, 0, 1, 0, 1, 0, 0xB0, 0, 0, 0, 22, 0, 0, 0,    // 16 x 16, 1 bit, 176 bytes
                             40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 1, 0,       // header: 16 x (2 x 16)
                             0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};                        // palette: black, white
// Followed by 16 rows of pixels and 16 rows of mask, 4 bytes each (zeros).

void InstallHomeFiles(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir + "/data/Home/icons", ignored);
    auto put = [&](const char* name, const uint8_t* bytes, size_t size, size_t zeros = 0) {
        const hs::OwnedStream f(fopen((dir + "/data/Home/" + name).c_str(), "wb"));
        if (!f) return;
        fwrite(bytes, 1, size, f.Get());
        for (size_t i = 0; i < zeros; ++i) fputc(0, f.Get());
    };
    put("icons/tasks.ico", kTinyIcon, sizeof kTinyIcon, 128);
    put("icons/overdue.gif", kTinyGif, sizeof kTinyGif);
    put("icons/today.gif", kTinyGif, sizeof kTinyGif);
    put("back.gif", kTinyGif, sizeof kTinyGif);
    put("pic.bmp", kTinyBmp, sizeof kTinyBmp);
    put("face.bmp", kTinyBmp, sizeof kTinyBmp);
}

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(Scratch(), ignored);
}

}  // namespace

const std::string& Scratch() {
    // Never destroyed: the exit handler that removes the folder needs its name.
    static const std::string* dir = [] {
        auto* made = new std::string(MakeScratch());
        atexit(RemoveScratch);
        return made;
    }();
    return *dir;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = Scratch() + "/" + name;
    const hs::OwnedStream f(fopen(path.c_str(), "wb"));
    if (!f) {
        perror("hs-fuzz: scratch file");
        abort();
    }
    if (size && fwrite(data, 1, size, f.Get()) != size) abort();
    return path;
}

std::string Stretched(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr size_t kStep = 64 * 1024;
    constexpr unsigned kMostSteps = 32;
    if (input.size() < 2 || input[0] != '\x01') return std::string(input);
    std::vector<std::string_view> parts;
    for (std::string_view rest = input.substr(2);;) {
        const size_t end = rest.find('\x02');
        if (end == std::string_view::npos || parts.size() == 2) {
            parts.push_back(rest);
            break;
        }
        parts.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    if (parts.size() < 3) parts.insert(parts.begin(), std::string_view());
    if (parts.size() < 3) parts.push_back(std::string_view());
    const std::string_view head = parts[0], unit = parts[1], tail = parts[2];
    const size_t wanted = (static_cast<unsigned char>(input[1]) % kMostSteps + 1) * kStep;
    std::string text(head);
    if (!unit.empty()) {
        text.reserve(wanted + unit.size() + tail.size());
        while (text.size() <= wanted) text += unit;
    }
    text += tail;
    return text;
}

std::string WriteScratchFile(const std::string& name, std::string_view text) {
    return WriteScratchFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string WriteRegisteredScheme(std::string_view text) {
    // A new file name each time in turn: readers may keep a file by its
    // stamp, and two writes within one clock tick can look alike.
    static unsigned serial = 0;
    const std::string path = WriteScratchFile("scheme-" + std::to_string(serial++ % 2) + ".xml", text);
    const std::u16string value = hs::PlatformPath(path);
    hs::RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS ||
        RegSetValueExW(key.Get(), u"ColorScheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS) {
        fprintf(stderr, "hs-fuzz: cannot name the scheme in the registry\n");
        abort();
    }
    return path;
}

IStream* StreamOver(const uint8_t* data, size_t size) {
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(0, TRUE, &stream) != S_OK || !stream) abort();
    ULONG written = 0;
    if (size && (stream->Write(data, static_cast<ULONG>(size), &written) != S_OK || written != size)) abort();
    Rewind(stream);
    return stream;
}

void Rewind(IStream* stream) {
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
}

}  // namespace hs_fuzz
