// The page's host: runs the program on the host clock, draws the shared display stage into the
// page's canvas, and feeds it the page's keyboard, pointer and touch input. Where the program
// waits, the thread goes back to the browser (page::waitForInput, page::sleep).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "frontends/common/display_watch.h"
#include "frontends/common/host_keys.h"
#include "frontends/common/paced_input.h"
#include "frontends/common/picture_layout.h"
#include "frontends/common/picture_scale.h"
#include "frontends/common/wheel_keys.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/scanout.h"

namespace qx2 {

// The page's monotonic clock; a sleep hands the thread to the browser until it is over.
//
// A headless browser's virtual clock (--virtual-time-budget) moves only while the page waits for
// a timer, and its timers wait in steps of milliseconds. Once the clock is seen to be virtual,
// time the program lets pass runs ahead on this clock, and the page waits for whole steps of it.
class PageTime final : public HostTime {
  public:
    // A real clock moves within a few thousand readings (it counts in steps of 0.1 ms at the
    // coarsest); one that stands still for this many readings is virtual.
    static constexpr int kReadingsOfAStillClock = 20000;
    // Once the clock is known to be virtual, a spinning program moves it after this many.
    static constexpr int kReadingsPerVirtualStep = 200;
    // On a virtual clock: how far a spinning program moves it, and the timer step.
    // (shorter than the vertical retrace pulse, about 0.06 ms, so that a program polling for it
    // sees it)
    static constexpr double kSpinStepMs = 0.02;
    static constexpr double kTimerStepMs = 4;
    // Shorter waits are not handed to the browser: a round through its task queue costs far
    // more than they last, and its clock reads in steps of 0.1 ms. The clock moves past them
    // at once and stands there until the page's clock catches up, so it never runs ahead of it
    // by more than this; a run of them waits for real once they add up to it.
    static constexpr double kShortestYieldMs = 1;

    Nanoseconds now() const override;
    void sleepUntil(Nanoseconds deadline) override;
    bool virtualClock() const { return virtual_; }

  private:
    // Waits on the browser's timers for the whole steps of aheadMs_.
    void catchUp() const;

    mutable double lastReading_ = -1;
    mutable int stillReadings_ = 0;
    mutable bool virtual_ = false;
    mutable double aheadMs_ = 0;  // how far this clock is ahead of the virtual one
    Nanoseconds passedShortWait_ = 0;  // the end of the last short wait, not waited for
};

// What a key press did, for the page script: whether to keep the browser from acting on it, and
// the commands it has to carry out itself (fullscreen needs the key event's user activation).
enum class PageKeyResult { notOurs = 0, taken = 1, toggleFullscreen = 2 };

class WebHost final : public Host {
  public:
    // Where the printer's jobs are collected before each is offered as a download.
    static constexpr const char* kPrinterFile = "/printer-output.txt";
    static constexpr const char* kPrintoutName = "printout.txt";

    WebHost();
    void start(Machine& machine);

    void inputIdle(Machine& machine, bool quiet) override;
    void deadlineReached(Machine& machine) override;

    // ---- From the page, between the program's steps: queued until the program next looks.
    PageKeyResult keyDown(const std::string& code, const std::string& key, int modifierBits,
                          bool repeat);
    void keyUp(int modifierBits);
    // Positions are in the page's device pixels from the reader's top-left corner.
    void pointerMoved(double x, double y);
    void pointerLeft();
    void buttons(int buttons, double x, double y);
    void wheel(double notches);
    void resized(int width, int height);
    void setSharp(bool sharp);
    bool sharp() const { return sharp_; }

  private:
    struct Event {
        enum class Kind { key, text, modifiers, pointer, leave, buttons, wheel };
        explicit Event(Kind what) : kind(what) {}
        Kind kind;
        KeyAction action{};
        bool repeat = false;
        bool insertPress = false;
        HostModifiers modifiers{};
        std::string text;
        double x = 0, y = 0;
        std::uint8_t buttons = 0;
        double notches = 0;
    };

    void scheduleNext(Machine& machine);
    void holdRefreshesWhileStill(Machine& machine);
    void present(Machine& machine);
    void presentFrame(Machine& machine, const DisplayFrame& frame);
    void draw(bool whole, const std::vector<LineBand>& bands);
    void copyToCanvas(int x, int y, int width, int height, const std::uint32_t* source, int pitch);
    void pump(Machine& machine);
    void handle(Machine& machine, const Event& event);
    void pointerAt(Machine& machine, double x, double y);
    void updatePointer(Machine& machine);
    void offerFinishedPrintout();
    void yieldIfStarved();

    std::deque<Event> events_;
    PacedInput input_;
    WheelKeys wheel_;
    bool fed_ = false;

    bool shown_ = false;  // the program has taken over the display
    bool redraw_ = true;
    bool refreshesHeld_ = false;
    bool sharp_ = false;
    int pageWidth_ = 0, pageHeight_ = 0;
    Picture picture_;
    DisplayWatch watch_;
    PictureScaler scaler_;
    ViewArea area_;
    int canvasWidth_ = 0, canvasHeight_ = 0;
    // The page shows what is drawn at this moment of its clock (0: at once); something drawn is
    // still waiting for its moment.
    double showAtMs_ = 0;
    bool showPending_ = false;
    bool canvasSmooth_ = true;
    std::vector<std::uint32_t> scaled_;  // sharp: the picture scaled to the area
    std::vector<std::uint8_t> rgba_;     // the canvas's pixels as the page takes them

    double pointerX_ = 0, pointerY_ = 0;
    bool pointerKnown_ = false, pointerInside_ = false, pointerMoved_ = false;
    bool pointerHidden_ = false;
    DriverPoint lastDriverPoint_{-1, -1};
    std::uint8_t buttons_ = 0;
};

// The host the page's calls go to while the program runs.
WebHost* currentWebHost();
void setCurrentWebHost(WebHost* host);

}  // namespace qx2
