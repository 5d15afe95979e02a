#include "tests/homescreen/host_fixture.h"

#include <png.h>

#include <fstream>
#include <sstream>

#include "tests/homescreen/host_process.h"

namespace hs_test {

long Picture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    // Rows lie one after another at four bytes a pixel: in a picture 4 wide, pixel (2, 1) starts
    // at (1 * 4 + 2) * 4 = 24. Alpha is left out of the result.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return (long(rgba[i]) << 16) | (long(rgba[i + 1]) << 8) | long(rgba[i + 2]);
}

bool ReadPng(const std::string& path, Picture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Asking for RGBA makes libpng convert other colour types, so At can rely on four bytes a
    // pixel.
    image.format = PNG_FORMAT_RGBA;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

namespace {

// The value of "key": in a JSON line, for the plain values the log writes
// (numbers, and strings whose escapes the tests do not need to undo).
std::string Field(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    size_t at = line.find(tag);
    if (at == std::string::npos) return {};
    at += tag.size();
    if (at < line.size() && line[at] == '"') {
        std::string out;
        for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
            // Drops the backslash and keeps the next character, so an escaped quote does not end
            // the value.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            out.push_back(line[i]);
        }
        return out;
    }
    size_t end = line.find_first_of(",}", at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::vector<DrawCall> ReadDrawLog(const std::string& path) {
    std::vector<DrawCall> calls;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The log's first line gives the scale; calls follow.
        if (Field(line, "op").empty() && !Field(line, "scale").empty()) continue;
        DrawCall c;
        const std::string band = Field(line, "band");
        // A line without a band gets -2, the same as DrawCall's default.
        c.band = band.empty() ? -2 : std::stoi(band);
        c.op = Field(line, "op");
        if (c.op == "DrawTextW") c.text = Field(line, "text");
        calls.push_back(c);
    }
    return calls;
}

std::vector<std::string> TextsOfBand(const std::vector<DrawCall>& calls, int band) {
    std::vector<std::string> texts;
    for (const DrawCall& c : calls)
        if (c.band == band && c.op == "DrawTextW") texts.push_back(c.text);
    return texts;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moving on by one character finds overlaps: "aa" stands twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool RegisterPlugins(std::string* error) {
    const std::string bin = HS_BIN_DIR;
    ProcessResult r = RunHost({"register", bin + "/pennant.so", bin + "/gnomon.so", bin + "/power.so"});
    *error = r.err;
    return r.exitCode == 0;
}

std::string Todo(const std::string& uid, const std::string& due, bool completed) {
    // iCalendar lines end in CRLF. The uid doubles as the summary, so a drawn title tells which
    // task it is.
    std::string t = "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20261201T000000Z\r\nSUMMARY:" + uid + "\r\n";
    if (!due.empty()) t += "DUE;VALUE=DATE:" + due + "\r\n";
    if (completed) t += "STATUS:COMPLETED\r\n";
    return t + "END:VTODO\r\n";
}

std::string Calendar(const std::vector<std::string>& todos) {
    std::string c = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//homescreen tests//EN\r\n";
    for (const std::string& t : todos) c += t;
    return c + "END:VCALENDAR\r\n";
}

}  // namespace hs_test
