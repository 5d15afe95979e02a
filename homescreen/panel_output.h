// `run`'s frames for a panel: each frame converted (panel_frame.h) and
// written to the picture file, its changed rectangles (panel_damage.h) in
// the damage log and handed to the frame command. The frames are the live
// loop's own; this sink only paces them: while the command runs, and until
// --min-interval has passed since the last frame, new frames are merged
// into one (the latest pixels, their damage united), never queued.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "homescreen/frame_command.h"
#include "homescreen/frame_output.h"
#include "homescreen/options.h"
#include "homescreen/panel_damage.h"
#include "homescreen/panel_frame.h"
#include "platform/kernel/files.h"

namespace homescreen {

// The picture of one frame of the screen as the panel options make it,
// written whole (a temporary file renamed; standard output for "-").
bool WritePanelPicture(const HomeScreen& screen, const PanelLook& look, const std::string& path, std::string* error);

class PanelOutput final : public FrameOutput {
public:
    PanelOutput(const Options& options, HostEventQueue* queue);
    ~PanelOutput() override;

    // Opens the damage log; false with the reason.
    bool Open(std::string* error);

    bool ShowWhole(const HomeScreen& screen) override;
    bool ShowPainted(const HomeScreen& screen, const std::vector<RECT>& painted) override;
    // Waits for the queue's next event as the file's output does, and in the
    // meantime sends out a merged frame once the command has ended and the
    // interval has passed.
    bool NextEvent(HostEventQueue* queue, std::chrono::steady_clock::time_point deadline, HostEvent* event) override;

private:
    // The screen's pixels as the frame to send; the damage is computed
    // against the previous ones first.
    void Take(const HomeScreen& screen, const std::vector<RECT>* painted);
    // Sends the pending frame when nothing holds it back; false when its
    // picture could not be written (it stays pending).
    bool SendIfDue();
    bool Send();
    void LogDamage(const FrameDamage& damage);
    SurfacePixels Latest() const;

    Options m_options;
    HostEventQueue* m_queue;
    std::unique_ptr<FrameCommand> m_command;  // null: no --frame-command
    DamageSchedule m_schedule;
    hs::LiveOutput m_damageLog;
    // The latest pixels received, and the screen they are of.
    std::string m_pixels;
    int m_width = 0, m_height = 0, m_depth = 32, m_scale = 1;
    size_t m_stride = 0;
    std::vector<int> m_bandTops;  // device rows
    std::chrono::steady_clock::time_point m_notBefore{};
    std::string m_writeError;  // the picture's failure, already said
    std::string m_logError;    // the damage log's
};

}  // namespace homescreen
