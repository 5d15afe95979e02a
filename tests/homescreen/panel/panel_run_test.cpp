// run's frames for a panel, through the host program: each frame's damage
// is the band that changed, a full refresh comes on its budget, the frame
// command runs one at a time with frames merged meanwhile, and render's
// black-and-white frame keeps every pixel of the example's text.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// A tasks band 30 high over a clock band 50 high that shows hours and
// minutes: a store change repaints the first, the minute the second.
std::string Layout() {
    // The heights 30 and 50 make the 80 rows that the tests expect: the tasks band is 0,0,240,30
    // and the clock band 0,30,240,50. Change either and the expected rectangles below change with
    // it.
    return std::string("<home><scheme><color name='COLOR_HOMETEXT' value='#000000'/></scheme><default/>") +
           "<plugin clsid='" + hs_test::kTasksClsid +
           "' height='30'><label><pendingTasks/></label></plugin>"
           "<plugin clsid='" +
           hs_test::kClockClsid + "' height='50'><clock mode='24'/></plugin></home>";
}

// One line of the damage log, as the tests look at it.
struct Frame {
    // Stays -1 only until a line's number is read; ReadDamageLog drops a line that has none.
    long number = -1;
    bool full = false;
    std::string picture;
    std::string rects;  // "X,Y,W,H ..."
};

// Reads the whole log afresh on each call, so a test can poll it while the host still appends. A
// log that does not exist yet gives no frames rather than an error, which is what FramesReach
// needs just after the host starts.
std::vector<Frame> ReadDamageLog(const std::string& path) {
    std::vector<Frame> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        Frame f;
        // sscanf returns how many values it converted, so 1 means the frame number was there;
        // other lines are skipped.
        if (std::sscanf(line.c_str(), "{\"frame\":%ld,", &f.number) != 1) continue;
        f.full = line.find("\"full\":true") != std::string::npos;
        const size_t picture = line.find("\"picture\":\"");
        if (picture != std::string::npos) {
            // 11 is the length of the key with its colon and the opening quote. The path then runs
            // to the next quote and is taken as it stands, with no escapes undone.
            const size_t from = picture + 11;
            f.picture = line.substr(from, line.find('"', from) - from);
        }
        // Each rectangle is an object that begins with its x, so the search goes from one such
        // beginning to the next, starting one character past the last hit.
        // {"x":0,"y":30,"w":240,"h":50} becomes "0,30,240,50"; several are joined by blanks, in
        // the log's order.
        for (size_t at = line.find("{\"x\":"); at != std::string::npos; at = line.find("{\"x\":", at + 1)) {
            int x, y, w, h;
            if (std::sscanf(line.c_str() + at, "{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d}", &x, &y, &w, &h) == 4)
                f.rects += (f.rects.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y) + "," +
                           std::to_string(w) + "," + std::to_string(h);
        }
        frames.push_back(f);
    }
    return frames;
}

// Standard error is joined to the output, so when the tool is not installed the shell's complaint
// shows up in the failed expectation that prints this text.
std::string CommandOutput(const std::string& command) {
    std::string text;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return text;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) text.append(block, n);
    pclose(pipe);
    return text;
}

// Runs the host as a separate process and watches it through the files it writes. A test starts it
// with Args, changes the store with WriteStore, waits with FramesReach (a frame was logged) or
// Painted (the band was drawn, sent or not), and ends it with Stop before it judges the logs.
class RunPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The --now times carry no zone, so the zone is fixed before a host is started.
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("panel");
        // Sets the member store, which Args passes on as --tasks, so it has to come before the
        // first host.
        WriteStore(2);
        layout = hs_test::WriteFile(dir + "/home.xml", Layout());
        out = dir + "/panel.pbm";
        damage = dir + "/damage.jsonl";
        draw = dir + "/draw.jsonl";
    }

    // A store of `pending` tasks.
    void WriteStore(int pending) {
        // The same path is written each time, so a running host finds the new tasks where it was
        // told to look. The count is what the band shows: a call with another number is a visible
        // change, one with the same number is not.
        std::vector<std::string> todos;
        for (int i = 0; i < pending; ++i) todos.push_back(hs_test::Todo("t" + std::to_string(i), ""));
        store = hs_test::WriteFile(dir + "/tasks.ics", hs_test::Calendar(todos));
    }

    // The test's own options go after the common ones. The picture, both logs and the store are
    // the fixture's members, so a test that starts several hosts uses the same files for each.
    std::vector<std::string> Args(const std::string& now, const std::vector<std::string>& more) {
        std::vector<std::string> args{"run",   layout, "-o",           out,    "--tasks",    store, "--interval", "50",
                                      "--now", now,    "--damage-log", damage, "--draw-log", draw,  "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // At least this many: a further frame, such as one for a turned minute, does not make the wait
    // fail.
    bool FramesReach(size_t count) {
        return hs_test::Eventually(60000, [&] { return ReadDamageLog(damage).size() >= count; });
    }

    // Whether the tasks band has painted this count (the host has seen the
    // store change), whatever became of the frame.
    bool Painted(int pending) {
        // Band 0 is the tasks band, the first plug-in of Layout. Only the last text drawn there
        // counts, since the log also holds the earlier counts.
        return hs_test::Eventually(60000, [&] {
            const auto texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(draw), 0);
            return !texts.empty() && texts.back() == std::to_string(pending);
        });
    }

    // SIGTERM is an orderly end for run, hence exit code 0. After Wait the host writes no more, so
    // what a test then reads from the logs is final.
    void Stop(hs_test::HostProcess& host) {
        host.Signal(SIGTERM);
        const hs_test::ProcessResult r = host.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }

    // The name of out ends in .pbm, which makes the frames black and white without --colors.
    std::string dir, store, layout, out, damage, draw;
};

TEST_F(RunPanel, AStoreChangeIsTheTasksBandOnlyAndTheMinuteTheClockBandOnly) {
    struct Case {
        std::vector<std::string> options;
        std::string now;
        bool storeChange;   // else the minute turns
        std::string first;  // frame 0's rectangle: the whole panel
        std::string rects;  // of frame 1
    };
    // In the second case the clock starts a second before the minute, so 09:42 comes by itself and
    // the store is left alone. The other cases start on a full minute, which leaves the store
    // change time to come first.
    const Case cases[] = {
        {{}, "2026-12-22T09:41:00", true, "0,0,240,80", "0,0,240,30"},
        {{}, "2026-12-22T09:41:59", false, "0,0,240,80", "0,30,240,50"},
        // Device pixels: twice the layout's at scale 2.
        {{"--scale", "2"}, "2026-12-22T09:41:00", true, "0,0,480,160", "0,0,480,60"},
        // Turned a quarter clockwise, the top band is the panel's right
        // edge; aligned to 8, its edge at 50 moves out to 48.
        {{"--rotate", "90", "--align", "8"}, "2026-12-22T09:41:00", true, "0,0,80,240", "48,0,32,240"},
    };
    for (const Case& c : cases) {
        // The log of the case before would satisfy FramesReach at once, before the new host has
        // painted anything. The store goes back to two tasks so that writing three is a change
        // again.
        std::remove(damage.c_str());
        WriteStore(2);
        hs_test::HostProcess host(Args(c.now, c.options));
        // The first frame has to be out before the store changes; otherwise the change could be
        // part of frame 0 and no second frame would follow.
        ASSERT_TRUE(FramesReach(1)) << host.ErrSoFar();
        if (c.storeChange) WriteStore(3);
        ASSERT_TRUE(FramesReach(2)) << host.ErrSoFar();
        Stop(host);
        const std::vector<Frame> frames = ReadDamageLog(damage);
        ASSERT_GE(frames.size(), 2u);
        EXPECT_TRUE(frames[0].full);
        EXPECT_EQ(frames[0].rects, c.first);
        EXPECT_EQ(frames[0].picture, out);
        EXPECT_EQ(frames[1].number, 1);
        EXPECT_FALSE(frames[1].full);
        EXPECT_EQ(frames[1].rects, c.rects) << c.now;
    }
    // The picture is the panel's: netpbm reads it as a PBM of its size.
    const std::string info = CommandOutput("pamfile " + out);
    // The file is the one the last case left, turned by 90 degrees: the 240 by 80 screen is 80
    // wide and 240 high.
    EXPECT_NE(info.find("PBM raw, 80 by 240"), std::string::npos) << info;
}

TEST_F(RunPanel, EveryThirdFrameIsAFullRefresh) {
    hs_test::HostProcess host(Args("2026-12-22T09:41:00", {"--full-every", "3"}));
    ASSERT_TRUE(FramesReach(1)) << host.ErrSoFar();
    for (int pending = 3; pending <= 8; ++pending) {
        WriteStore(pending);
        // Waiting for each frame keeps two changes from merging into one. Frame 0 is already
        // there, so the change to 3 tasks makes the second frame and the change to 8 the seventh.
        ASSERT_TRUE(FramesReach(size_t(pending - 1))) << host.ErrSoFar();
    }
    Stop(host);
    std::string flags;
    for (const Frame& f : ReadDamageLog(damage)) flags += f.full ? 'F' : 'p';
    // Seven frames, numbered 0 to 6: 0, 3 and 6 are the full ones.
    EXPECT_EQ(flags, "FppFppF");
}

TEST_F(RunPanel, NoFrameBeforeTheMinimumIntervalHasPassed) {
    // A day between frames: the changes are painted and merged, none is sent.
    hs_test::HostProcess host(Args("2026-12-22T09:41:00", {"--min-interval", "86400"}));
    ASSERT_TRUE(FramesReach(1)) << host.ErrSoFar();
    for (int pending = 3; pending <= 4; ++pending) {
        WriteStore(pending);
        // Without this wait a single logged frame would prove little: the host might not have
        // noticed the changes yet.
        ASSERT_TRUE(Painted(pending)) << host.ErrSoFar();
    }
    Stop(host);
    // Read after the host has ended, so it also shows that stopping does not send the frame held
    // back.
    EXPECT_EQ(ReadDamageLog(damage).size(), 1u);
}

// A driver that takes its time: each run says whether another was running,
// records its arguments and waits for the test to let it go.
std::string SlowDriver(const std::string& dir) {
    // The test steers the script through files beside it. "running" exists while a run lasts, and
    // a run that finds it notes an overlap; "runs" gets one line per start, each argument followed
    // by a bar; "go" ends the wait and is removed, so it releases one run; "status" holds the exit
    // status, 0 when absent. The wait gives up after 1200 sleeps of 0.05 seconds, about a minute,
    // so a failed test leaves no script waiting for good.
    const std::string path =
        hs_test::WriteFile(dir + "/driver",
                           "#!/bin/sh\n"
                           "d=$(dirname \"$0\")\n"
                           "[ -e \"$d/running\" ] && echo overlap >> \"$d/overlaps\"\n"
                           "touch \"$d/running\"\n"
                           "printf '%s|' \"$@\" >> \"$d/runs\"; echo >> \"$d/runs\"\n"
                           "i=0\n"
                           "while [ ! -e \"$d/go\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                           "rm -f \"$d/go\" \"$d/running\"\n"
                           "exit \"$(cat \"$d/status\" 2>/dev/null || echo 0)\"\n");
    // The host starts the file as a program, by its path, so it needs the execute bit.
    chmod(path.c_str(), 0755);
    return path;
}

TEST_F(RunPanel, ASlowFrameCommandHoldsTheFramesAndGetsThemMergedNeverTwoAtOnce) {
    const std::string driver = SlowDriver(dir);
    // The quoted words must reach the driver as one argument; the bars in "runs" show where each
    // argument ends.
    hs_test::HostProcess host(Args("2026-12-22T09:41:00", {"--frame-command", driver + " --panel 'two words'"}));
    auto runs = [&] { return hs_test::Lines(hs_test::ReadFile(dir + "/runs")); };
    ASSERT_TRUE(hs_test::Eventually(60000, [&] { return runs().size() == 1; })) << host.ErrSoFar();
    // The host adds three arguments after the command's own: the picture's path, full or partial,
    // and the rectangle.
    EXPECT_EQ(runs()[0], "--panel|two words|" + out + "|full|0,0,240,80|");
    // Three changes while the panel is busy: each painted, none sent.
    for (int pending = 3; pending <= 5; ++pending) {
        WriteStore(pending);
        ASSERT_TRUE(Painted(pending)) << host.ErrSoFar();
    }
    // The driver still waits for "go" here, so the log holds frame 0 alone though three changes
    // were painted.
    EXPECT_EQ(ReadDamageLog(damage).size(), 1u);
    hs_test::WriteFile(dir + "/go", "");
    // Once it is done, the three come as one frame of the tasks band.
    ASSERT_TRUE(hs_test::Eventually(60000, [&] { return runs().size() == 2; })) << host.ErrSoFar();
    // All three changes fell on the same band, so their rectangles merge into one, and the frame
    // is partial.
    EXPECT_EQ(runs()[1], "--panel|two words|" + out + "|partial|0,0,240,30|");
    hs_test::WriteFile(dir + "/go", "");
    // The script removes "running" just before it exits, so the second run is over, or all but
    // over, when the host is told to stop.
    ASSERT_TRUE(hs_test::Eventually(60000, [&] { return access((dir + "/running").c_str(), F_OK) != 0; }));
    Stop(host);
    EXPECT_EQ(ReadDamageLog(damage).size(), 2u);
    // The script writes this file only when one run meets another, so empty text means that none
    // did.
    EXPECT_EQ(hs_test::ReadFile(dir + "/overlaps"), "");
    EXPECT_EQ(runs().size(), 2u);
}

TEST_F(RunPanel, AFailingFrameCommandIsSaidOnceAndItsRecoveryOnce) {
    const std::string driver = SlowDriver(dir);
    hs_test::WriteFile(dir + "/status", "3\n");
    // Placed before the host starts, so that the first run finds it and fails without waiting.
    hs_test::WriteFile(dir + "/go", "");
    auto runs = [&] { return hs_test::Lines(hs_test::ReadFile(dir + "/runs")).size(); };
    auto release = [&] { hs_test::WriteFile(dir + "/go", ""); };
    hs_test::HostProcess host(Args("2026-12-22T09:41:00", {"--frame-command", driver}));
    ASSERT_TRUE(hs_test::Eventually(60000, [&] { return runs() == 1; })) << host.ErrSoFar();
    for (int pending = 3; pending <= 4; ++pending) {
        // Releases a run that may still wait. The store change then asks for another frame, whose
        // run can start only after the one before has ended.
        release();
        WriteStore(pending);
        ASSERT_TRUE(hs_test::Eventually(60000, [&] { return runs() == size_t(pending - 1); })) << host.ErrSoFar();
    }
    // A run reads its status as it ends, not as it starts. Runs do not overlap, so with three
    // started the first two have already ended with 3; the third may end either way, and the
    // fourth ends with 0. That makes at least two failures in a row and then a success.
    hs_test::WriteFile(dir + "/status", "0\n");
    release();
    WriteStore(5);
    ASSERT_TRUE(hs_test::Eventually(60000, [&] { return runs() == 4; })) << host.ErrSoFar();
    // The fourth run may still be waiting, and the host can report the recovery only once it has
    // ended.
    release();
    const std::string said = "homescreen: frame command " + driver + ": exit status 3\n";
    const std::string back = "homescreen: frame command " + driver + " works again\n";
    ASSERT_TRUE(hs_test::Eventually(60000, [&] { return host.ErrSoFar().find(back) != std::string::npos; }))
        << host.ErrSoFar();
    Stop(host);
    const std::string err = host.ErrSoFar();
    // One line for two or more failures: the host reports the change to failing, not each failed
    // run.
    EXPECT_EQ(hs_test::CountOf(err, said), 1u) << err;
    EXPECT_EQ(hs_test::CountOf(err, back), 1u) << err;
}

// A PBM's pixels: true for black.
struct Bitmap {
    int width = 0, height = 0;
    // Row after row without the file's padding bits, so pixel x, y is at y * width + x.
    std::vector<bool> black;
};

// Reads the raw form, P4, only. Pixels are appended, so the bitmap passed in should be empty; when
// a row is cut short the result is false and the rows before it stay in the bitmap.
bool ReadPbm(const std::string& path, Bitmap* b) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic >> b->width >> b->height;
    // Exactly one blank separates the height from the pixels. Skipping blanks with >> instead
    // could swallow pixel bytes that happen to look like one.
    in.get();
    if (magic != "P4" || b->width <= 0 || b->height <= 0) return false;
    // Each row starts on a new byte: 9 pixels take 2 bytes, and the last 7 bits are padding.
    const size_t rowBytes = (size_t(b->width) + 7) / 8;
    std::vector<char> row(rowBytes);
    for (int y = 0; y < b->height; ++y) {
        if (!in.read(row.data(), std::streamsize(rowBytes))) return false;
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
        for (int x = 0; x < b->width; ++x) b->black.push_back((uint8_t(row[size_t(x / 8)]) >> (7 - x % 8)) & 1);
    }
    return true;
}

// The weights add up to 1000, so white gives 255 and the result can index the 256 entries of the
// histogram below. The division rounds down: pure red is 76245 / 1000 = 76.
int Luma(long rgb) { return (299 * ((rgb >> 16) & 255) + 587 * ((rgb >> 8) & 255) + 114 * (rgb & 255)) / 1000; }

TEST(RenderPanel, TheBlackAndWhiteFrameLosesNoPixelOfTheExamplesText) {
    // Every pixel of a text's cell in the 32-bit render that is at least half
    // way from the cell's background to its darkest ink is a pixel of a
    // glyph: each is black in the two-level frame.
    const std::string source = HS_SOURCE_DIR;
    // Set for the host processes that this test starts, and removed at the end so that later tests
    // in this program do not inherit it.
    setenv("HOMESCREEN_DATA", (source + "/examples/data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("panel-text");
    ASSERT_EQ(
        std::system(("bash " + source + "/examples/make_tasks.sh " + dir + "/tasks 2026-12-22 >/dev/null").c_str()), 0);
    // Shared by both renders: with the same tasks and the same fixed time the two pictures show
    // the same text and can be compared pixel by pixel.
    const std::vector<std::string> common{
        "render", source + "/examples/home.xml", "--tasks", dir + "/tasks", "--now", "2026-12-22T10:08"};
    auto render = [&](std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        const hs_test::ProcessResult r = hs_test::RunHost(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    // Only the full-colour render writes a draw log. Its rectangles serve for the panel picture as
    // well, which is why the two sizes must be equal.
    render({"-o", dir + "/full.png", "--draw-log", dir + "/draw.jsonl"});
    render({"-o", dir + "/panel.pbm"});
    hs_test::Picture full;
    Bitmap panel;
    ASSERT_TRUE(hs_test::ReadPng(dir + "/full.png", &full));
    ASSERT_TRUE(ReadPbm(dir + "/panel.pbm", &panel));
    ASSERT_EQ(panel.width, full.width);
    ASSERT_EQ(panel.height, full.height);

    std::ifstream log(dir + "/draw.jsonl");
    std::string line;
    size_t glyphPixels = 0, lost = 0, texts = 0;
    while (std::getline(log, line)) {
        const size_t at = line.find("\"rect\":[");
        int l, t, r, b;
        // Only text calls with all four edges count; the log's other entries are passed over. The
        // right and bottom edges lie outside the cell, as the loops below treat them.
        if (line.find("\"op\":\"DrawTextW\"") == std::string::npos || at == std::string::npos ||
            std::sscanf(line.c_str() + at, "\"rect\":[%d,%d,%d,%d]", &l, &t, &r, &b) != 4)
            continue;
        ++texts;
        // The cell's background: its most common luminance; its ink: the
        // luminance furthest from that.
        std::vector<int> histogram(256, 0);
        // A cell may reach past the picture, so the loops stop at the picture's edge too.
        for (int y = t; y < b && y < full.height; ++y)
            for (int x = l; x < r && x < full.width; ++x) ++histogram[size_t(Luma(full.At(x, y)))];
        int background = 0, ink = 0;
        // On a tie the darker level stays, since only a greater count replaces it.
        for (int v = 0; v < 256; ++v)
            if (histogram[size_t(v)] > histogram[size_t(background)]) background = v;
        for (int v = 0; v < 256; ++v)
            if (histogram[size_t(v)] && std::abs(v - background) > std::abs(ink - background)) ink = v;
        for (int y = t; y < b && y < full.height; ++y)
            for (int x = l; x < r && x < full.width; ++x) {
                // Both sides are doubled to stay in whole numbers. With a background of 255 and
                // ink of 0, luminance 127 counts (256 against 255) and 128 does not (254).
                if (2 * std::abs(Luma(full.At(x, y)) - background) < std::abs(ink - background)) continue;
                ++glyphPixels;
                if (!panel.black[size_t(y) * panel.width + x]) {
                    ++lost;
                    // Does not end the test, so one run lists every lost pixel along with the
                    // start of its log line.
                    ADD_FAILURE() << "lost at " << x << "," << y << " of " << line.substr(0, 80);
                }
            }
    }
    // Without these two floors an empty log or a blank picture would pass, having no pixel to
    // lose.
    EXPECT_GE(texts, 6u);
    EXPECT_GT(glyphPixels, 500u);
    EXPECT_EQ(lost, 0u);
    unsetenv("HOMESCREEN_DATA");
}

TEST(PanelOptions, EachMistakeIsOneLineNamingIt) {
    struct Case {
        std::vector<std::string> args;
        // The message without the program's name before it and the pointer to --help after it,
        // which the loop adds.
        std::string error;
    };
    const std::string bad = "homescreen: ";
    const Case cases[] = {
        {{"render", "l.xml", "-o", "x.png", "--colors", "3"}, "--colors: expected 2, 4 or 16 grey levels, got '3'"},
        {{"render", "l.xml", "-o", "x.png", "--colors", "2", "--dither", "fs"},
         "--dither: expected none, ordered or diffusion, got 'fs'"},
        {{"render", "l.xml", "-o", "x.png", "--dither", "ordered"},
         "--dither: only with --colors: the screen's own colours are not dithered"},
        {{"render", "l.xml", "-o", "x.png", "--rotate", "45"},
         "--rotate: expected 0, 90, 180 or 270 degrees clockwise, got '45'"},
        {{"render", "l.xml", "-o", "x.pbm", "--colors", "4"}, "-o x.pbm: a PBM picture is black and white: --colors 2"},
        {{"render", "l.xml", "-o", "x.png", "--colors", "2", "--damage-log", "d"},
         "--damage-log, --frame-command, --min-interval, --full-every, --full-above and --align: only with run: render "
         "makes one frame"},
        {{"run", "l.xml", "-o", "x.pbm", "--align", "0"}, "--align: expected pixels from 1 to 256, got '0'"},
        {{"run", "l.xml", "-o", "x.pbm", "--full-every", "-1"},
         "--full-every: expected frames from 0 to 100000, got '-1'"},
        {{"run", "l.xml", "-o", "x.pbm", "--full-above", "101"},
         "--full-above: expected a percentage from 0 to 100, got '101'"},
        {{"run", "l.xml", "-o", "x.pbm", "--min-interval", "1.5"},
         "--min-interval: expected seconds from 0 to 86400, got '1.5'"},
        {{"run", "l.xml", "-o", "x.pbm", "--frame-command", " "}, "--frame-command: expected a command line, got ' '"},
        {{"run", "l.xml", "-o", "x.pbm", "--frame-command", "drv 'open"},
         "--frame-command: a quote is not closed in 'drv 'open'"},
        {{"run", "l.xml", "-o", "x.pbm", "--frame-command", "no-such-driver-here x"},
         "--frame-command: 'no-such-driver-here' is no program"},
        {{"run", "l.xml", "-o", "-", "--colors", "2"}, "run -o -: a panel's frames go to a file that its driver reads"},
        {{"run", "l.xml", "-o", "x.pbm", "--damage-log", "x.pbm"}, "-o x.pbm and --damage-log x.pbm are the same file"},
        {{"run", "l.xml", "-o", "x.png", "--colors", "2", "--transparent"},
         "--transparent: not with a panel's frames: a panel shows nothing through"},
        {{"show", "l.xml", "--colors", "2"},
         "--colors, --dither, --rotate and the panel's options: only with render and run"},
    };
    for (const Case& c : cases) {
        // The test creates neither the layouts nor the pictures it names, so each mistake has to
        // be found from the command line before a layout is read.
        const hs_test::ProcessResult r = hs_test::RunHost(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.error;
        // The whole of standard error is compared, so a second message or a stray warning fails
        // the case as well.
        EXPECT_EQ(r.err, bad + c.error + " (homescreen --help shows the usage)\n");
    }
}

}  // namespace
