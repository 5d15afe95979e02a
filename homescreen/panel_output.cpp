#include "homescreen/panel_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "homescreen/host_session.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/kernel.h"

namespace homescreen {
namespace {

using Clock = std::chrono::steady_clock;

// After a picture that could not be written, the next try waits this long
// at least, so that a full disk is not tried in a busy loop.
constexpr auto kRetryAfterFailure = std::chrono::seconds(1);

SurfacePixels PixelsOf(const ScreenSurface& s) {
    const std::string_view bits = s.Pixels();
    return SurfacePixels{reinterpret_cast<const uint8_t*>(bits.data()), s.DeviceWidth(), s.DeviceHeight(), s.Depth(),
                         s.Stride()};
}

std::vector<int> DeviceBandTops(const HomeScreen& screen) {
    std::vector<int> tops;
    for (const RECT& r : screen.BandRects()) tops.push_back(static_cast<int>(r.top) * screen.Surface().Scale());
    return tops;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    if (path != "-") return hs::WriteWholeOutput(path, bytes.data(), bytes.size(), error);
    // Made whole in memory first: a failure sends nothing at all or the
    // whole picture cut short, never a mix of two frames.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return true;
    *error = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
}

bool WriteFrame(const SurfacePixels& pixels, const std::vector<int>& bandTops, const PanelLook& look,
                const std::string& path, std::string* error) {
    const PanelFrame frame = ConvertFrame(pixels, bandTops, look);
    std::vector<uint8_t> bytes;
    return EncodeFrame(frame, PictureFormatOf(path), &bytes, error) && WriteBytes(path, bytes, error);
}

// The local time of the platform's clock (pinned by --now, running on).
std::string LocalTimeText() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// Whether the device pixels of `rect` differ between two bitmaps of one size.
bool RowsDiffer(const std::string& before, std::string_view after, size_t stride, int bytesPerPixel, const RECT& rect) {
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(rect.left) * bytesPerPixel;
        const size_t length = static_cast<size_t>(rect.right - rect.left) * bytesPerPixel;
        if (before.compare(at, length, after.data() + at, length) != 0) return true;
    }
    return false;
}

}  // namespace

bool WritePanelPicture(const HomeScreen& screen, const PanelLook& look, const std::string& path, std::string* error) {
    return WriteFrame(PixelsOf(screen.Surface()), DeviceBandTops(screen), look, path, error);
}

PanelOutput::PanelOutput(const Options& options, HostEventQueue* queue)
    : m_options(options), m_queue(queue), m_schedule(options.panel.budget) {
    if (!options.panel.frameCommandWords.empty()) {
        m_command = std::make_unique<FrameCommand>(options.panel.frameCommand, options.panel.frameCommandWords,
                                                   [queue] { queue->Push(HostEvent{HostEvent::kPanelReady}); });
    }
}

PanelOutput::~PanelOutput() = default;

bool PanelOutput::Open(std::string* error) {
    return m_options.panel.damageLog.empty() || m_damageLog.Open(m_options.panel.damageLog, error);
}

bool PanelOutput::ShowWhole(const HomeScreen& screen) {
    Take(screen, nullptr);
    // False only when the picture could not be written: the first frame's
    // failure ends the run, as the screen's own picture's does.
    return SendIfDue();
}

bool PanelOutput::ShowPainted(const HomeScreen& screen, const std::vector<RECT>& painted) {
    Take(screen, &painted);
    SendIfDue();
    return true;
}

void PanelOutput::Take(const HomeScreen& screen, const std::vector<RECT>* painted) {
    const ScreenSurface& s = screen.Surface();
    const std::string_view now = s.Pixels();
    const bool sameScreen = m_width == s.DeviceWidth() && m_height == s.DeviceHeight() && m_depth == s.Depth() &&
                            m_pixels.size() == now.size() && m_bandTops == DeviceBandTops(screen);
    if (!painted || !sameScreen) {
        m_schedule.Add({}, true);
    } else {
        // Of the bands painted again, those whose pixels changed: the tasks
        // band repaints on every timer event, mostly to the same pixels.
        std::vector<RECT> changed;
        const int scale = s.Scale();
        for (const RECT& r : *painted) {
            const RECT device{
                std::clamp<LONG>(r.left * scale, 0, m_width), std::clamp<LONG>(r.top * scale, 0, m_height),
                std::clamp<LONG>(r.right * scale, 0, m_width), std::clamp<LONG>(r.bottom * scale, 0, m_height)};
            if (device.right <= device.left || device.bottom <= device.top) continue;
            if (RowsDiffer(m_pixels, now, m_stride, m_depth / 8, device))
                changed.push_back(RotateRect(device, m_width, m_height, m_options.panel.look.rotation));
        }
        m_schedule.Add(changed, false);
    }
    m_pixels.assign(now);
    m_width = s.DeviceWidth();
    m_height = s.DeviceHeight();
    m_depth = s.Depth();
    m_scale = s.Scale();
    m_stride = s.Stride();
    m_bandTops = DeviceBandTops(screen);
}

SurfacePixels PanelOutput::Latest() const {
    return SurfacePixels{reinterpret_cast<const uint8_t*>(m_pixels.data()), m_width, m_height, m_depth, m_stride};
}

bool PanelOutput::SendIfDue() {
    // The command's end is said here too: its event may have been taken
    // by a layout's first wait, which hands the bands' events only.
    if (m_command) m_command->Collect();
    if (!m_schedule.Pending() || (m_command && m_command->Busy()) || Clock::now() < m_notBefore) return true;
    if (Send()) return true;
    m_notBefore = std::max(m_notBefore, Clock::now() + kRetryAfterFailure);
    return false;
}

bool PanelOutput::Send() {
    const bool quarter = m_options.panel.look.rotation == 90 || m_options.panel.look.rotation == 270;
    const int panelWidth = quarter ? m_height : m_width, panelHeight = quarter ? m_width : m_height;
    const FrameDamage damage = m_schedule.Take(panelWidth, panelHeight);
    std::string error;
    const bool written = WriteFrame(Latest(), m_bandTops, m_options.panel.look, m_options.output, &error);
    NoteWrite(m_options.output, written, error, &m_writeError);
    if (!written) {
        m_schedule.GiveBack(damage);
        return false;
    }
    m_notBefore = Clock::now() + std::chrono::seconds(m_options.panel.minIntervalS);
    LogDamage(damage);
    if (m_command) {
        std::vector<std::string> arguments{m_options.output, damage.full ? "full" : "partial"};
        for (const RECT& r : damage.rects) arguments.push_back(RectArgument(r));
        m_command->Start(arguments);
    }
    return true;
}

void PanelOutput::LogDamage(const FrameDamage& damage) {
    std::FILE* log = m_damageLog.Stream();
    if (!log) return;
    std::string rects;
    for (const RECT& r : damage.rects) rects += (rects.empty() ? "" : ",") + RectJson(r);
    std::fprintf(log, "{\"frame\":%llu,\"time\":\"%s\",\"picture\":%s,\"full\":%s,\"rects\":[%s]}\n",
                 static_cast<unsigned long long>(damage.number), LocalTimeText().c_str(),
                 hs::JsonString(m_options.output).c_str(), damage.full ? "true" : "false", rects.c_str());
    std::string why;
    bool wrote = false;
    const bool logged = m_damageLog.Flush(&why, &wrote);
    if (!logged || wrote) NoteWrite(m_options.panel.damageLog, logged, why, &m_logError);
}

bool PanelOutput::NextEvent(HostEventQueue* queue, Clock::time_point deadline, HostEvent* event) {
    for (;;) {
        // A merged frame waiting for the interval to pass wakes the wait
        // then; one waiting for the command, the command's end.
        const bool waiting = m_schedule.Pending() && !(m_command && m_command->Busy());
        const Clock::time_point until = waiting ? std::min(deadline, m_notBefore) : deadline;
        if (queue->PopUntil(until, event)) {
            if (event->kind != HostEvent::kPanelReady) return true;
            SendIfDue();
            continue;
        }
        if (Clock::now() >= deadline) return false;
        SendIfDue();
    }
}

}  // namespace homescreen
