#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/automation.h"
#include "platform/gdi.h"
#include "platform/wide_string.h"
#include "platform/xml_dom.h"

// Allocation bound for every target, in the fuzzing build and in the replay
// of the corpora alike: an input that makes a reader ask for more than this
// is a finding, not a slow run.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=256:allocator_may_return_null=0:detect_leaks=1";
}

namespace hs_fuzz {

namespace {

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
    return pattern;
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
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror("hs-fuzz: scratch file");
        abort();
    }
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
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

Surface::Surface(int width, int height) {
    dc_ = CreateCompatibleDC(0);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    previous_ = SelectObject(dc_, bitmap_);
}

Surface::~Surface() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

}  // namespace hs_fuzz
