#include "frontends/web/web_host.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frontends/common/quiet_refresh.h"
#include "frontends/web/dom_keys.h"
#include "frontends/web/page.h"
#include "platform/bios_data.h"
#include "platform/interval_timer.h"

namespace qx2 {
namespace {

WebHost* currentHost = nullptr;

// When the thread last went back to the browser. A program that keeps busy without ever
// waiting still lets the page paint and take input this often.
double lastYield = 0;
constexpr double kLongestBusyStretchMs = 30;

constexpr Nanoseconds kNanosecondsPerMs = 1'000'000;

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The name a download goes by: the last part of the name the program gave.
std::string downloadName(const std::string& dosName) {
    std::string name = dosName;
    const auto slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? "saved.txt" : name;
}

std::uint32_t toRgba(std::uint32_t pixel) {
    // 0x00RRGGBB to the bytes R, G, B, 255 in memory.
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16) | 0xFF000000u;
}

}  // namespace

WebHost* currentWebHost() {
    return currentHost;
}
void setCurrentWebHost(WebHost* host) {
    currentHost = host;
}

Nanoseconds PageTime::now() const {
    const double reading = page::now();
    if (reading != lastReading_) {
        lastReading_ = reading;
        stillReadings_ = 0;
    } else if (++stillReadings_ >= (virtual_ ? kReadingsPerVirtualStep : kReadingsOfAStillClock)) {
        // The program spins on a clock that moves only while the page waits (polling the
        // retrace bit, say): time moves on here.
        stillReadings_ = 0;
        virtual_ = true;
        aheadMs_ += kSpinStepMs;
        catchUp();
    }
    return std::max(passedShortWait_, static_cast<Nanoseconds>((page::now() + aheadMs_) *
                                                               static_cast<double>(kNanosecondsPerMs)));
}

void PageTime::sleepUntil(Nanoseconds deadline) {
    const Nanoseconds start = now();
    if (deadline <= start) return;
    // A wait ends at its deadline or past it, never a rounding short of it: the caller would
    // find the deadline not reached and wait again, for nothing, without end.
    const double wait = std::max(
        static_cast<double>(deadline - start) / static_cast<double>(kNanosecondsPerMs), 1e-6);
    if (virtual_) {
        aheadMs_ += wait;
        catchUp();
        return;
    }
    // Counted from the page's clock, which this one may stand ahead of.
    const double left =
        static_cast<double>(deadline) / static_cast<double>(kNanosecondsPerMs) - page::now();
    if (left < kShortestYieldMs) {
        passedShortWait_ = deadline;
        return;
    }
    page::sleep(left);
    lastYield = page::now();
}

void PageTime::catchUp() const {
    if (aheadMs_ < kTimerStepMs) return;
    const double before = page::now();
    page::timerSleep(std::floor(aheadMs_ / kTimerStepMs) * kTimerStepMs);
    lastYield = page::now();
    aheadMs_ = std::max(0.0, aheadMs_ - (lastYield - before));
}

WebHost::WebHost() = default;

void WebHost::start(Machine& machine) {
    lastYield = page::now();
    machine.setFileWrittenObserver([](const std::string& dosName, const std::string& hostPath) {
        const std::vector<std::uint8_t> bytes = readFile(hostPath);
        page::offerDownload(downloadName(dosName), bytes.data(), bytes.size(), "text/plain");
    });
    scheduleNext(machine);
}

// ---- The program's waits.

void WebHost::inputIdle(Machine& machine, bool quiet) {
    offerFinishedPrintout();
    if (!shown_ && machine.displayChangedSinceStart()) {
        shown_ = true;
        scheduleNext(machine);
    }
    // The program has run since the refreshes were held back: look at each one again.
    if (refreshesHeld_) scheduleNext(machine);
    pump(machine);
    const bool fed = input_.poll(machine, quiet) || fed_;
    if (!quiet || fed) {
        yieldIfStarved();
        return;
    }
    holdRefreshesWhileStill(machine);
    // Nothing to do until the next tick, refresh or input: the browser has the thread till then.
    const Nanoseconds wake = machine.nextEventTime();
    const Nanoseconds now = machine.now();
    if (wake <= now) return;
    if (static_cast<double>(wake - now) <
        PageTime::kShortestYieldMs * static_cast<double>(kNanosecondsPerMs)) {
        // Too short for a round through the browser: the clock steps over it.
        machine.clock().idleUntil(wake);
        return;
    }
    const Nanoseconds wait = std::min<Nanoseconds>(wake - now, 1'000'000'000);
    page::waitForInput(static_cast<double>(wait) / static_cast<double>(kNanosecondsPerMs));
    lastYield = page::now();
    pump(machine);
    input_.poll(machine, true);
}

void WebHost::deadlineReached(Machine& machine) {
    // Input that arrives while the program is busy waits for it, but not for long.
    pump(machine);
    input_.handOverdue(machine);
    if (!shown_ && machine.displayChangedSinceStart()) shown_ = true;
    if (shown_) present(machine);
    scheduleNext(machine);
    yieldIfStarved();
}

void WebHost::yieldIfStarved() {
    if (page::now() - lastYield < kLongestBusyStretchMs) return;
    page::sleep(0);
    lastYield = page::now();
}

// The next moment to look at the monitor: just after the vertical retrace, when the start
// address, preset row and panning for the coming refresh have all been latched.
void WebHost::scheduleNext(Machine& machine) {
    refreshesHeld_ = false;
    const VideoTiming& timing = machine.video().timing();
    machine.setHostDeadline(timing.refreshAt(timing.refreshAfter(machine.now())));
}

// While the program sleeps, the display changes only through the program (at its next tick or
// input) or by blinking: when the coming refresh would show nothing new, refreshes are skipped
// up to the next blink, so that an idle program wakes only for its timer. When it would show
// something new (the marquee's step after a tick) and nothing but input can come before it, its
// picture is known already: it is drawn now, and the page shows it at the refresh's moment on
// its own, without waking the program for it.
void WebHost::holdRefreshesWhileStill(Machine& machine) {
    if (!shown_ || redraw_) return;
    const VideoTiming& timing = machine.video().timing();
    const Nanoseconds now = machine.now();
    const std::uint64_t refresh = timing.refreshAfter(now);
    const Nanoseconds refreshAt = timing.refreshAt(refresh);
    const DisplayFrame& coming = machine.displayAt(refresh);
    if (watch_.differs(coming)) {
        if (!refreshComesFirst(refreshAt, IntervalTimer::nextTickAt(now), machine.nextEventTime()))
            return;
        showAtMs_ = page::now() + static_cast<double>(refreshAt - now) /
                                      static_cast<double>(kNanosecondsPerMs);
        presentFrame(machine, coming);
        showAtMs_ = 0;
    }
    machine.setHostDeadline(coming.blinks() ? timing.refreshAt(nextBlinkRefresh(refresh))
                                            : ~Nanoseconds{0});
    refreshesHeld_ = true;
}

// ---- The picture.

void WebHost::present(Machine& machine) {
    presentFrame(machine, machine.display());
}

void WebHost::presentFrame(Machine& machine, const DisplayFrame& frame) {
    const DisplayChange change = watch_.update(frame);
    bool whole = change.whole || redraw_;
    const int width = picture_.width, height = picture_.height;
    if (change.whole) {
        scanOut(frame, picture_);
    } else {
        for (const LineBand& band : change.bands)
            scanOutLines(frame, band.first, band.count, picture_);
    }
    if (picture_.width != width || picture_.height != height) whole = true;
    if (pointerMoved_ || !pointerKnown_) updatePointer(machine);
    if (!change.any() && !redraw_) return;
    redraw_ = false;
    draw(whole, change.bands);
}

void WebHost::draw(bool whole, const std::vector<LineBand>& bands) {
    // The canvas's copy changes below: what waits in it for its moment goes up first.
    if (showPending_) {
        page::showDrawn();
        showPending_ = false;
    }
    const ViewArea area = pictureArea(pageWidth_, pageHeight_, picture_.height, sharp_);
    if (picture_.pixels.empty() || area.width <= 0 || area.height <= 0) {
        redraw_ = true;  // the page has not said its size yet
        return;
    }
    // Smooth: the canvas holds the picture as it is and the browser scales it. Sharp: the
    // picture is scaled here to the area's device pixels and shown as it is.
    const int canvasWidth = sharp_ ? area.width : picture_.width;
    const int canvasHeight = sharp_ ? area.height : picture_.height;
    if (!(area == area_) || canvasWidth != canvasWidth_ || canvasHeight != canvasHeight_ ||
        canvasSmooth_ == sharp_) {
        if (canvasWidth != canvasWidth_ || canvasHeight != canvasHeight_) whole = true;
        area_ = area;
        canvasWidth_ = canvasWidth;
        canvasHeight_ = canvasHeight;
        canvasSmooth_ = !sharp_;
        page::placeCanvas(area.x, area.y, area.width, area.height, canvasWidth, canvasHeight,
                          !sharp_);
        rgba_.assign(
            static_cast<std::size_t>(canvasWidth) * static_cast<std::size_t>(canvasHeight) * 4, 0);
    }
    if (!sharp_) {
        if (whole) {
            copyToCanvas(0, 0, picture_.width, picture_.height, picture_.pixels.data(),
                         picture_.width);
            return;
        }
        for (const LineBand& band : bands) {
            const std::uint32_t* first = &picture_.pixels[static_cast<std::size_t>(band.first) *
                                                          static_cast<std::size_t>(picture_.width)];
            copyToCanvas(band.left, band.first, band.width, band.count, first + band.left,
                         picture_.width);
        }
        return;
    }
    if (!scaler_.matches(picture_.width, picture_.height, area.width, area.height,
                         ScaleMode::sharp)) {
        whole = true;
    }
    scaler_.configure(picture_.width, picture_.height, area.width, area.height, ScaleMode::sharp);
    scaled_.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    if (whole) {
        scaler_.draw(picture_, {0, area.height}, scaled_.data(), area.width);
        copyToCanvas(0, 0, area.width, area.height, scaled_.data(), area.width);
        return;
    }
    for (const LineBand& band : bands) {
        const RowSpan rows = scaler_.rowsShowing(band);
        const RowSpan columns = scaler_.columnsShowing(band);
        if (rows.count <= 0 || columns.count <= 0) continue;
        scaler_.draw(picture_, rows, columns, scaled_.data(), area.width);
        const std::uint32_t* first =
            &scaled_[static_cast<std::size_t>(rows.first) * static_cast<std::size_t>(area.width) +
                     static_cast<std::size_t>(columns.first)];
        copyToCanvas(columns.first, rows.first, columns.count, rows.count, first, area.width);
    }
}

// Converts a rectangle of 0x00RRGGBB pixels into the canvas's RGBA copy and shows it.
void WebHost::copyToCanvas(int x, int y, int width, int height, const std::uint32_t* source,
                           int pitch) {
    auto* canvas = reinterpret_cast<std::uint32_t*>(rgba_.data());
    for (int row = 0; row < height; ++row) {
        const std::uint32_t* from = source + static_cast<std::ptrdiff_t>(row) * pitch;
        std::uint32_t* to = canvas + static_cast<std::ptrdiff_t>(y + row) * canvasWidth_ + x;
        for (int column = 0; column < width; ++column) to[column] = toRgba(from[column]);
    }
    page::drawRows(rgba_.data(), canvasWidth_, canvasHeight_, x, y, width, height, showAtMs_);
    if (showAtMs_ > 0) showPending_ = true;
}

// ---- Files the program hands to the user.

// Each job the printer finished since the last look is offered as a download of its text.
void WebHost::offerFinishedPrintout() {
    std::error_code error;
    const auto size = std::filesystem::file_size(kPrinterFile, error);
    if (error || size == 0) return;
    const std::vector<std::uint8_t> bytes = readFile(kPrinterFile);
    std::ofstream(kPrinterFile, std::ios::binary | std::ios::trunc);
    page::offerDownload(kPrintoutName, bytes.data(), bytes.size(), "text/plain");
}

// ---- Input.

PageKeyResult WebHost::keyDown(const std::string& code, const std::string& key, int modifierBits,
                               bool repeat) {
    const HostModifiers modifiers = domModifiers(modifierBits);
    Event shift{Event::Kind::modifiers};
    shift.modifiers = modifiers;
    events_.push_back(shift);
    if (domModifierKey(code)) return PageKeyResult::taken;  // Alt alone would open browser menus
    const KeyAction action = translateKeyPress(domKeyPress(code, key, modifiers));
    switch (action.kind) {
        case KeyAction::Kind::ignore:
            return PageKeyResult::notOurs;
        case KeyAction::Kind::command:
            if (action.command == HostCommand::toggleFullscreen)
                return PageKeyResult::toggleFullscreen;
            if (action.command == HostCommand::toggleScaling) {
                if (!repeat) setSharp(!sharp_);
                return PageKeyResult::taken;
            }
            return PageKeyResult::notOurs;  // screenshots are the browser's business here
        case KeyAction::Kind::textFollows: {
            Event text{Event::Kind::text};
            text.text = key;
            text.repeat = repeat;
            events_.push_back(text);
            return PageKeyResult::taken;
        }
        case KeyAction::Kind::stroke:
        case KeyAction::Kind::ctrlBreak: {
            Event press{Event::Kind::key};
            press.action = action;
            press.repeat = repeat;
            press.insertPress = code == "Insert" || (code == "Numpad0" && !modifiers.numLock);
            events_.push_back(press);
            return PageKeyResult::taken;
        }
    }
    return PageKeyResult::notOurs;
}

void WebHost::keyUp(int modifierBits) {
    Event shift{Event::Kind::modifiers};
    shift.modifiers = domModifiers(modifierBits);
    events_.push_back(shift);
}

void WebHost::pointerMoved(double x, double y) {
    Event move{Event::Kind::pointer};
    move.x = x;
    move.y = y;
    events_.push_back(move);
}

void WebHost::pointerLeft() {
    events_.push_back(Event{Event::Kind::leave});
}

void WebHost::buttons(int buttons, double x, double y) {
    Event change{Event::Kind::buttons};
    change.buttons = static_cast<std::uint8_t>(buttons & 7);
    change.x = x;
    change.y = y;
    events_.push_back(change);
}

void WebHost::wheel(double notches) {
    Event turn{Event::Kind::wheel};
    turn.notches = notches;
    events_.push_back(turn);
}

void WebHost::resized(int width, int height) {
    pageWidth_ = width;
    pageHeight_ = height;
    redraw_ = true;
}

void WebHost::setSharp(bool sharp) {
    if (sharp == sharp_) return;
    sharp_ = sharp;
    redraw_ = true;
}

// Takes what the page has queued: input for the program waits in input_.
void WebHost::pump(Machine& machine) {
    fed_ = false;
    while (!events_.empty()) {
        const Event event = std::move(events_.front());
        events_.pop_front();
        handle(machine, event);
    }
    if (pointerMoved_) {
        pointerMoved_ = false;
        const DriverPoint point = pointerToDriver(
            area_, static_cast<int>(pointerX_), static_cast<int>(pointerY_), machine.mouseRange());
        if (!(point == lastDriverPoint_)) {
            lastDriverPoint_ = point;
            input_.pointer(point.x, point.y);
        }
        updatePointer(machine);
    }
    // A resize or a change of scaling shows at the next refresh even on a still screen.
    if (redraw_ && refreshesHeld_) scheduleNext(machine);
}

void WebHost::handle(Machine& machine, const Event& event) {
    switch (event.kind) {
        case Event::Kind::modifiers:
            machine.setShiftFlags(
                biosShiftFlags(event.modifiers, machine.bdaByte(bda::kShiftFlags)));
            break;
        case Event::Kind::key:
            if (event.action.kind == KeyAction::Kind::ctrlBreak) {
                input_.ctrlBreak(machine);
                fed_ = true;
                break;
            }
            if (event.insertPress && !event.repeat) {
                machine.setShiftFlags(machine.bdaByte(bda::kShiftFlags) ^ kInsertOn);
            }
            input_.key(event.action.stroke, event.repeat, machine.now());
            break;
        case Event::Kind::text:
            for (const KeyStroke& stroke : translateText(event.text)) {
                input_.key(stroke, event.repeat, machine.now());
            }
            break;
        case Event::Kind::pointer:
            pointerAt(machine, event.x, event.y);
            break;
        case Event::Kind::leave:
            pointerInside_ = false;
            updatePointer(machine);
            break;
        case Event::Kind::buttons:
            pointerAt(machine, event.x, event.y);
            if (event.buttons != buttons_) {
                // The press lands where it was made: the move goes first.
                const DriverPoint point =
                    pointerToDriver(area_, static_cast<int>(pointerX_), static_cast<int>(pointerY_),
                                    machine.mouseRange());
                if (!(point == lastDriverPoint_)) {
                    lastDriverPoint_ = point;
                    input_.pointer(point.x, point.y);
                }
                pointerMoved_ = false;
                buttons_ = event.buttons;
                input_.buttons(buttons_, machine.now());
            }
            break;
        case Event::Kind::wheel:
            for (const KeyStroke& stroke : wheel_.turn(static_cast<float>(event.notches))) {
                input_.key(stroke, false, machine.now());
            }
            break;
    }
}

void WebHost::pointerAt(Machine& machine, double x, double y) {
    pointerX_ = x;
    pointerY_ = y;
    pointerKnown_ = true;
    pointerInside_ = insideArea(area_, static_cast<int>(x), static_cast<int>(y));
    pointerMoved_ = true;
    updatePointer(machine);
}

// The page's pointer hides over the picture while the program draws a pointer of its own.
void WebHost::updatePointer(Machine& machine) {
    const bool hide = shown_ && pointerInside_ && machine.mouseHandlerInstalled();
    if (hide == pointerHidden_) return;
    pointerHidden_ = hide;
    page::hidePointer(hide);
}

}  // namespace qx2
