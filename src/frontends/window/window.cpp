#include "frontends/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontends/common/run_program.h"
#include "frontends/window/display_watch.h"
#include "frontends/window/window_keys.h"
#include "frontends/window/window_layout.h"
#include "platform/bios_data.h"
#include "platform/scanout.h"

namespace qx2 {
namespace {

constexpr char kTitle[] = "The Hollow Lantern #2";
// After the window is closed the program gets this long to end through its break handler.
constexpr Nanoseconds kCloseGrace = 2'000'000'000;
// The exit status when the program had to be stopped without ending by itself.
constexpr int kForcedStopStatus = 1;
// While the program is busy, host events are fetched at most this often.
constexpr Nanoseconds kBusyPumpInterval = 1'000'000;
constexpr std::uint8_t kInsertOn = 0x80;

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

class WindowHost final : public Host {
public:
    explicit WindowHost(const HostOptions& options)
        : integer_(options.integerScaling), fullscreen_(options.fullscreen),
          stats_(environmentSet("QX2_WINDOW_STATS")) {}
    ~WindowHost() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void start(Machine& machine) { scheduleNext(machine); }

    void inputIdle(Machine& machine, bool quiet) override {
        stopIfOverdue(machine);
        openIfDisplayChanged(machine);
        // The program has run since the refreshes were held back: look at each one again.
        if (refreshesHeld_) scheduleNext(machine);
        const bool fed = pumpEvents(machine, quiet);
        if (!quiet || fed) return;
        holdRefreshesWhileStill(machine);
        // Nothing to do until the next tick, refresh or input: sleep on the event queue.
        const Nanoseconds wake = machine.nextEventTime();
        Nanoseconds now = machine.now();
        if (wake <= now) return;
        const Nanoseconds wait = std::min<Nanoseconds>(wake - now, 1'000'000'000);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait / 1'000'000))) {
            handleEvent(machine, event);
            pumpEvents(machine, true);
            return;
        }
        // SDL waits in whole milliseconds; the rest of the wait is short and exact.
        now = machine.now();
        if (now < wake && wake - now <= 2'000'000) machine.clock().idleUntil(wake);
    }

    void deadlineReached(Machine& machine) override {
        stopIfOverdue(machine);
        // Keys typed while the program is busy reach the keyboard buffer as they would on a PC.
        pumpEvents(machine, true);
        openIfDisplayChanged(machine);
        if (window_ && !closing_) present(machine);
        scheduleNext(machine);
    }

    void report(Machine& machine) const {
        if (!stats_) return;
        const double seconds = static_cast<double>(machine.now()) / 1e9;
        SDL_RendererInfo info{};
        if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) info.name = "none";
        std::fprintf(stderr,
                     "qx2 window: renderer %s, first frame at %.1f ms, %llu frames drawn in %.2f s\n",
                     info.name, static_cast<double>(firstFrameAt_) / 1e6,
                     static_cast<unsigned long long>(framesDrawn_), seconds);
    }

private:
    // ---- The window.

    void openIfDisplayChanged(Machine& machine) {
        if (window_ || closing_ || !machine.displayChangedSinceStart()) return;
        VideoAdapter& video = machine.video();
        video.advanceTo(machine.now());
        scanOut(video, machine.personality().monochrome(), video.frameNumber(machine.now()),
                picture_);
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
        const WindowSize size = initialWindowSize(usable.w, usable.h, picture_.height);
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.width, size.height, flags);
        if (!window_) fail("cannot open a window");
        SDL_SetWindowMinimumSize(window_, 320, 240);
        renderer_ = SDL_CreateRenderer(window_, -1,
                                       SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ && softwareOpenGl()) {
            // OpenGL drawn by the processor costs a pool of threads for each picture; SDL's own
            // drawing into the window is far cheaper there.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        if (!renderer_) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!renderer_) fail("cannot draw in the window");
        SDL_StartTextInput();
        watch_.reset();
        present(machine);
    }

    // Whether the renderer is OpenGL without a graphics processor (Mesa's llvmpipe and kin).
    bool softwareOpenGl() const {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer_, &info) != 0) return false;
        if (std::string(info.name).rfind("opengl", 0) != 0) return false;
        using GetString = const unsigned char* (*)(unsigned int);
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (!getString) return false;
        constexpr unsigned int kGlRenderer = 0x1F01;
        const unsigned char* name = getString(kGlRenderer);
        if (!name) return false;
        const std::string renderer(reinterpret_cast<const char*>(name));
        for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
            if (renderer.find(soft) != std::string::npos) return true;
        }
        return false;
    }

    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "qx2: %s: %s\n", what, SDL_GetError());
        throw HostStop{kForcedStopStatus};
    }

    // The next moment to look at the monitor: just after the vertical retrace, when the start
    // address, preset row and panning for the coming refresh have all been latched.
    void scheduleNext(Machine& machine) {
        refreshesHeld_ = false;
        Nanoseconds next = nextRefresh(machine);
        if (closing_) next = closeAt_ + kCloseGrace;
        machine.setHostDeadline(next);
    }

    static Nanoseconds refreshTime(const VideoTiming& timing, std::uint64_t frame) {
        return frame * timing.frame + static_cast<Nanoseconds>(timing.retraceEndLine) * timing.line;
    }

    static Nanoseconds nextRefresh(Machine& machine) {
        const VideoTiming& timing = machine.video().timing();
        const Nanoseconds now = machine.now();
        Nanoseconds next = refreshTime(timing, now / timing.frame);
        if (next <= now) next += timing.frame;
        return next;
    }

    // While the program sleeps, the display changes only through the program (at its next tick
    // or input) or by blinking: when the coming refresh would show nothing new, skip refreshes
    // up to the next blink, so that an idle program wakes only for its timer.
    void holdRefreshesWhileStill(Machine& machine) {
        if (!window_ || closing_ || redraw_) return;
        VideoAdapter& video = machine.video();
        video.advanceTo(machine.now());
        const Nanoseconds next = nextRefresh(machine);
        const std::uint64_t frame = next / video.timing().frame;
        if (watch_.differs(video, frame)) return;
        const Nanoseconds blink = DisplayWatch::blinks(video)
                                      ? refreshTime(video.timing(), DisplayWatch::nextBlinkFrame(frame))
                                      : ~Nanoseconds{0};
        machine.setHostDeadline(blink);
        refreshesHeld_ = true;
    }

    void present(Machine& machine) {
        VideoAdapter& video = machine.video();
        const Nanoseconds now = machine.now();
        video.advanceTo(now);
        const std::uint64_t frame = video.frameNumber(now);
        const bool changed = watch_.changed(video, frame);
        if (changed) {
            scanOut(video, machine.personality().monochrome(), frame, picture_);
            upload();
        }
        if (!pointerKnown_ && SDL_GetMouseFocus() == window_) {
            // A pointer already resting on the window when it opened has sent no motion yet.
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            pointerAt(machine, x, y);
        }
        updateCursor(machine);
        if (!changed && !redraw_) return;
        redraw_ = false;
        int outputWidth = 0, outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        area_ = pictureArea(outputWidth, outputHeight, picture_.height, integer_);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect target{area_.x, area_.y, area_.width, area_.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        SDL_RenderPresent(renderer_);
        if (framesDrawn_++ == 0) firstFrameAt_ = machine.now();
    }

    void upload() {
        if (!texture_ || textureWidth_ != picture_.width || textureHeight_ != picture_.height) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, picture_.width,
                                         picture_.height);
            if (!texture_) fail("cannot make the picture texture");
            textureWidth_ = picture_.width;
            textureHeight_ = picture_.height;
            applyScaleMode();
        }
        SDL_UpdateTexture(texture_, nullptr, picture_.pixels.data(),
                          picture_.width * static_cast<int>(sizeof(std::uint32_t)));
    }

    void applyScaleMode() {
        if (texture_) {
            SDL_SetTextureScaleMode(texture_, integer_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        }
    }

    void command(WindowCommand which) {
        if (!window_) return;
        if (which == WindowCommand::toggleFullscreen) {
            fullscreen_ = !fullscreen_;
            SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        } else {
            integer_ = !integer_;
            applyScaleMode();
        }
        redraw_ = true;
    }

    // ---- Closing.

    void requestClose(Machine& machine) {
        if (closing_) return;
        closing_ = true;
        closeAt_ = machine.now();
        if (window_) SDL_HideWindow(window_);
        // The program ends the way it does on Ctrl+Break: through its own break handler.
        machine.pressCtrlBreak();
        scheduleNext(machine);
    }

    void stopIfOverdue(Machine& machine) const {
        if (closing_ && machine.now() >= closeAt_ + kCloseGrace) throw HostStop{kForcedStopStatus};
    }

    // ---- Input.

    // Feeds what the host has queued to the machine; returns whether any input went in.
    bool pumpEvents(Machine& machine, bool always) {
        const Nanoseconds now = machine.now();
        if (!always && now - lastPump_ < kBusyPumpInterval) return false;
        lastPump_ = now;
        fed_ = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleEvent(machine, event);
        flushPointer(machine);
        return fed_;
    }

    void handleEvent(Machine& machine, const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT: requestClose(machine); break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: requestClose(machine); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_EXPOSED: redraw_ = true; break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                    case SDL_WINDOWEVENT_FOCUS_GAINED: updateShiftFlags(machine, SDL_GetModState()); break;
                    case SDL_WINDOWEVENT_LEAVE: pointerInside_ = false; updateCursor(machine); break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN: keyDown(machine, event.key); break;
            case SDL_KEYUP: updateShiftFlags(machine, event.key.keysym.mod); break;
            case SDL_TEXTINPUT:
                if (!textExpected_) break;
                for (const KeyStroke& stroke : translateText(event.text.text)) {
                    machine.pressKey(stroke.scanCode, stroke.ascii);
                    fed_ = true;
                }
                break;
            case SDL_MOUSEMOTION: pointerAt(machine, event.motion.x, event.motion.y); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: mouseButton(machine, event.button); break;
            default: break;
        }
    }

    void updateShiftFlags(Machine& machine, std::uint16_t modifiers) {
        const std::uint8_t previous = machine.bdaByte(bda::kShiftFlags);
        machine.setShiftFlags(biosShiftFlags(modifiers, previous));
    }

    void keyDown(Machine& machine, const SDL_KeyboardEvent& key) {
        updateShiftFlags(machine, key.keysym.mod);
        const KeyAction action = translateKeyPress(key.keysym.sym, key.keysym.mod);
        textExpected_ = action.kind == KeyAction::Kind::textFollows;
        switch (action.kind) {
            case KeyAction::Kind::stroke:
                if (key.keysym.sym == SDLK_INSERT && !key.repeat) {
                    machine.setShiftFlags(machine.bdaByte(bda::kShiftFlags) ^ kInsertOn);
                }
                machine.pressKey(action.stroke.scanCode, action.stroke.ascii);
                fed_ = true;
                break;
            case KeyAction::Kind::ctrlBreak:
                machine.pressCtrlBreak();
                fed_ = true;
                break;
            case KeyAction::Kind::command:
                if (!key.repeat) command(action.command);
                break;
            case KeyAction::Kind::ignore:
            case KeyAction::Kind::textFollows: break;
        }
    }

    // Window points (the events' unit) to renderer pixels (the picture area's unit).
    void toPixels(int& x, int& y) const {
        int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
        SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        if (windowWidth > 0 && windowHeight > 0) {
            x = x * outputWidth / windowWidth;
            y = y * outputHeight / windowHeight;
        }
    }

    void pointerAt(Machine& machine, int x, int y) {
        if (!window_ || !renderer_) return;
        toPixels(x, y);
        pointerX_ = x;
        pointerY_ = y;
        pointerKnown_ = true;
        pointerInside_ = insideArea(area_, x, y);
        pointerMoved_ = true;
        updateCursor(machine);
    }

    void flushPointer(Machine& machine) {
        if (!pointerMoved_) return;
        pointerMoved_ = false;
        const DriverPoint point = pointerToDriver(area_, pointerX_, pointerY_, machine.mouseRange());
        if (point == lastDriverPoint_) return;
        lastDriverPoint_ = point;
        machine.moveMouse(point.x, point.y);
        fed_ = true;
    }

    void mouseButton(Machine& machine, const SDL_MouseButtonEvent& button) {
        pointerAt(machine, button.x, button.y);
        flushPointer(machine);
        std::uint8_t bit = 0;
        if (button.button == SDL_BUTTON_LEFT) bit = 1;
        if (button.button == SDL_BUTTON_RIGHT) bit = 2;
        if (button.button == SDL_BUTTON_MIDDLE) bit = 4;
        if (!bit) return;
        const std::uint8_t before = buttons_;
        if (button.state == SDL_PRESSED) {
            buttons_ |= bit;
        } else {
            buttons_ &= static_cast<std::uint8_t>(~bit);
        }
        if (buttons_ == before) return;
        machine.setMouseButtons(buttons_);
        fed_ = true;
    }

    // The host's pointer hides over the picture while the program draws a pointer of its own.
    void updateCursor(Machine& machine) {
        const bool show = !(window_ && pointerInside_ && machine.mouseHandlerInstalled());
        if (show == cursorShown_) return;
        cursorShown_ = show;
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }

    bool integer_;
    bool fullscreen_;
    bool stats_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    Picture picture_;
    DisplayWatch watch_;
    ViewArea area_;
    bool redraw_ = true;
    bool refreshesHeld_ = false;
    std::uint64_t framesDrawn_ = 0;
    Nanoseconds firstFrameAt_ = 0;

    bool closing_ = false;
    Nanoseconds closeAt_ = 0;

    Nanoseconds lastPump_ = 0;
    bool fed_ = false;
    bool textExpected_ = false;
    int pointerX_ = 0, pointerY_ = 0;
    bool pointerInside_ = false;
    bool pointerKnown_ = false;
    bool pointerMoved_ = false;
    DriverPoint lastDriverPoint_{-1, -1};
    std::uint8_t buttons_ = 0;
    bool cursorShown_ = true;
};

// A display server the user can see: SDL could also take over a text console through the
// kernel's mode setting, which is no desktop.
bool desktopNamed() {
    return environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY") ||
           environmentSet("SDL_VIDEODRIVER");
}

}  // namespace

bool windowDisplayAvailable() {
    if (!desktopNamed()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

int runWindow(const HostOptions& options) {
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!desktopNamed() || SDL_Init(SDL_INIT_VIDEO) != 0) {
        const std::string reason = desktopNamed() ? SDL_GetError() : "no display (DISPLAY is not set)";
        std::fprintf(stderr, "qx2: cannot open a window: %s\n", reason.c_str());
        return 1;
    }
    int status = 0;
    {
        auto machine = makeMachine(options, std::make_unique<HostClock>());
        WindowHost host(options);
        host.start(*machine);
        try {
            status = runProgram(*machine, host, options.programArgs);
        } catch (const HostStop& stop) {
            machine->setHost(nullptr);
            Machine::setCurrent(nullptr);
            status = stop.status;
        }
        host.report(*machine);
    }
    SDL_Quit();
    return status;
}

}  // namespace qx2
