// What the end-to-end tests of the host share: both plug-ins registered in
// the test's own registry, a task store fixture, reading the PNG and the
// drawing log back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hs_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // 0xRRGGBB of a pixel; -1 outside the picture.
    long At(int x, int y) const;
};

// False when the file is not a PNG that libpng reads.
bool ReadPng(const std::string& path, Picture* picture);

// One drawing-log line reduced to what the tests look at.
struct DrawCall {
    int band = -2;
    std::string op;
    std::string text;  // DrawTextW only
};
std::vector<DrawCall> ReadDrawLog(const std::string& path);
// The texts drawn for one band, in order.
std::vector<std::string> TextsOfBand(const std::vector<DrawCall>& calls, int band);

// Registers pennant.so, gnomon.so and the example's power.so from HS_BIN_DIR
// through the host.
bool RegisterPlugins(std::string* error);

// The lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

// How often `part` stands in `text` (overlapping places count).
size_t CountOf(const std::string& text, const std::string& part);

constexpr const char* kTasksClsid = "{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}";
constexpr const char* kClockClsid = "{C3F09B14-6E52-4D87-A2B6-7019E4D5C8F2}";

// A VTODO with a due date (YYYYMMDD, empty for none), completed or not.
std::string Todo(const std::string& uid, const std::string& due, bool completed = false);
std::string Calendar(const std::vector<std::string>& todos);

}  // namespace hs_test
