#include "frontends/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frontends/common/paced_input.h"
#include "frontends/common/run_program.h"
#include "frontends/common/display_watch.h"
#include "frontends/common/wheel_keys.h"
#include "frontends/window/event_wait.h"
#include "frontends/window/graphics_processor.h"
#include "frontends/common/quiet_refresh.h"
#include "frontends/common/rgb_png.h"
#include "frontends/window/screenshot.h"
#include "frontends/window/shared_window_pixels.h"
#include "frontends/window/stop_signals.h"
#include "frontends/window/video_driver.h"
#include "frontends/window/window_keys.h"
#include "frontends/common/picture_layout.h"
#include "frontends/common/picture_scale.h"
#include "frontends/window/window_memory.h"
#include "platform/bios_data.h"
#include "platform/interval_timer.h"
#include "platform/scanout.h"

namespace qx2 {
namespace {

constexpr char kTitle[] = "The Hollow Lantern #2";
// The window's icon, in pixels across.
constexpr int kIconSize = 64;
// After the window is closed the program gets this long to end through its break handler.
constexpr Nanoseconds kCloseGrace = 250'000'000;
// The exit status when the program had to be stopped without ending by itself.
constexpr int kForcedStopStatus = 1;
// While the program is busy, host events are fetched at most this often.
constexpr Nanoseconds kBusyPumpInterval = 1'000'000;
// At rest, SDL fetches events only when the display's connection holds some, but still this
// often for its own upkeep (it keeps the screen saver off), and at every wake for a while after
// input, for the text an input method sends after a key on a connection of its own.
constexpr Nanoseconds kRestingFetchInterval = 1'000'000'000;
constexpr Nanoseconds kAfterInputFetching = 1'000'000'000;
// Until the window is made, the program is looked at this often for its first change to the
// display, so that the window can be made while the program waits for the refresh it shows.
constexpr Nanoseconds kOpeningWatch = 1'000'000;

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

class WindowHost final : public Host {
public:
    WindowHost(const HostOptions& options, const WindowMemory& memory, IconMaker makeIcon)
        : integer_(options.integerScaling.value_or(memory.integerScaling.value_or(false))),
          fullscreen_(options.fullscreen), memory_(memory), makeIcon_(makeIcon),
          stats_(environmentSet("QX2_WINDOW_STATS")) {}
    ~WindowHost() override {
        shared_.reset();  // before the window it draws in
        if (staging_) SDL_FreeSurface(staging_);
        if (sharp_) SDL_DestroyTexture(sharp_);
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
        // Settled before the events are fetched, so that what it draws goes out with the fetch
        // and the fetch comes right before the wait.
        if (quiet) settleComingRefresh(machine);
        if (quiet && fetchCanWait(machine.now())) {
            fed_ = false;
        } else {
            pumpEvents(machine, quiet);
        }
        const bool fed = input_.poll(machine, quiet) || fed_;
        if (!quiet || fed) return;
        // The window asked to be drawn again meanwhile: the next refresh does it.
        if (redraw_ && refreshesHeld_) scheduleNext(machine);
        // Nothing to do until the next tick, refresh or input: sleep on the event queue.
        const Nanoseconds wake = machine.nextEventTime();
        Nanoseconds now = machine.now();
        if (wake <= now) return;
        const Nanoseconds wait = std::min<Nanoseconds>(wake - now, 1'000'000'000);
        if (wait_.onConnection()) {
            if (wait_.wait(wait)) {
                pumpEvents(machine, true);
                input_.poll(machine, true);
            } else {
                // Nothing came while it slept: as good as a fetch just now.
                lastPump_ = machine.now();
                connectionQuiet_ = true;
            }
            return;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait / 1'000'000))) {
            handleEvent(machine, event);
            pumpEvents(machine, true);
            input_.poll(machine, true);
            return;
        }
        // SDL waits in whole milliseconds; the rest of the wait is short and exact.
        now = machine.now();
        if (now < wake && wake - now <= 2'000'000) machine.clock().idleUntil(wake);
    }

    void deadlineReached(Machine& machine) override {
        stopIfOverdue(machine);
        // Input that arrives while the program is busy waits for it, but not for long. Where
        // the display's connection can be looked at, SDL fetches only when it holds something.
        if (!wait_.onConnection() || stopSignals_.take() || wait_.wait(0)) pumpEvents(machine, true);
        input_.handOverdue(machine);
        if (!shown_ && machine.now() < refreshAt_) {
            // A look before the refresh: open the window now, draw in it at the refresh.
            prepareWindow(machine);
        } else {
            openIfDisplayChanged(machine);
            if (window_ && !closing_) present(machine, machine.display());
        }
        scheduleNext(machine);
    }

    void report(Machine& machine) const {
        if (!stats_) return;
        const double seconds = static_cast<double>(machine.now()) / 1e9;
        SDL_RendererInfo info{};
        if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) info.name = "none";
        if (surfaceDrawing_) info.name = shared_ ? "shared pixels" : "window surface";
        std::fprintf(stderr,
                     "qx2 window: renderer %s, first frame at %.1f ms, %llu frames drawn in %.2f s "
                     "(%llu of them in part), %llu picture lines made\n",
                     info.name, static_cast<double>(firstFrameAt_) / 1e6,
                     static_cast<unsigned long long>(framesDrawn_), seconds,
                     static_cast<unsigned long long>(partialFrames_),
                     static_cast<unsigned long long>(linesMade_));
    }

    // What to remember for the next run: the size the window has (or last had before going
    // fullscreen) and the scaling mode. Nothing while no window was opened.
    std::optional<WindowMemory> memory() {
        if (!shown_) return std::nullopt;
        WindowMemory memory = memory_;
        memory.integerScaling = integer_;
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            int width = 0, height = 0;
            SDL_GetWindowSize(window_, &width, &height);
            if (width > 0 && height > 0) {
                memory.width = width;
                memory.height = height;
            }
        }
        return memory;
    }

private:
    // ---- The window.

    // Shows the program's picture in the window once the program has changed the display,
    // making the window now if it was not made before.
    void openIfDisplayChanged(Machine& machine) {
        if (shown_ || closing_) return;
        prepareWindow(machine);
        if (!window_) return;
        shown_ = true;
        watch_.reset();
        drawnDecode_ = ~std::uint64_t{0};
        present(machine, machine.display());
    }

    // Makes the window and puts it on the screen once the program has changed the display; its
    // first picture follows at the next refresh, which is often later than this.
    void prepareWindow(Machine& machine) {
        if (window_ || closing_ || !machine.displayChangedSinceStart()) return;
        scanOut(machine.display(), picture_);
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
        WindowSize size = initialWindowSize(usable.w, usable.h, picture_.height);
        // The size of the last run, while it still fits the desktop.
        if (memory_.width && memory_.height &&
            (usable.w <= 0 || (*memory_.width <= usable.w && *memory_.height <= usable.h))) {
            size = {std::max(*memory_.width, 320), std::max(*memory_.height, 240)};
        }
        // Hidden until the renderer is set up: for OpenGL, SDL makes the window anew, and the
        // desktop would show a first window vanish and a second one appear.
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.width, size.height, flags);
        if (!window_) fail("cannot open a window");
        SDL_SetWindowMinimumSize(window_, 320, 240);
        // OpenGL without a graphics processor is never worth loading; a renderer the user
        // names through SDL's own variables is theirs to have.
        if (graphicsProcessorLikely() || environmentSet("SDL_RENDER_DRIVER") ||
            environmentSet("SDL_FRAMEBUFFER_ACCELERATION")) {
            renderer_ = SDL_CreateRenderer(window_, -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        }
        if (renderer_ && softwareOpenGl()) {
            // OpenGL drawn by the processor costs a pool of threads for each picture; drawing
            // straight into the window's pixels is far cheaper there.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        if (!renderer_) {
            // Without a graphics processor the picture is scaled here, into the window's own
            // pixels, so that a change to a few lines redraws only the rows that show them.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            surfaceDrawing_ = true;
            shared_ = SharedWindowPixels::open(window_);
            if (!shared_ && !SDL_GetWindowSurface(window_)) fail("cannot draw in the window");
        }
        SDL_ShowWindow(window_);
        SDL_StartTextInput();
        wait_.attach(window_);
    }

    // For the title bar, the task bar and the window switcher. Drawn after the first picture,
    // which it would otherwise hold up. A window without an icon still works.
    void setIcon() {
        const IconMaker make = std::exchange(makeIcon_, nullptr);
        if (!make) return;
        IconImage icon;
        try {
            icon = make(kIconSize);
        } catch (const std::exception&) {
            return;
        }
        if (icon.size <= 0) return;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            icon.rgba.data(), icon.size, icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_RGBA32);
        if (!surface) return;
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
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
        refreshAt_ = nextRefresh(machine);
        Nanoseconds next = refreshAt_;
        if (!window_) next = std::min(next, machine.now() + kOpeningWatch);
        if (closing_) next = closeAt_ + kCloseGrace;
        machine.setHostDeadline(next);
    }

    static Nanoseconds nextRefresh(Machine& machine) {
        const VideoTiming& timing = machine.video().timing();
        return timing.refreshAt(timing.refreshAfter(machine.now()));
    }

    // While the program sleeps, the coming refresh is known (see quiet_refresh.h). One that
    // shows a change is drawn at once when nothing can come before it, so that a tick's change
    // costs the host one wake, not two; then, or when it shows nothing new, the refreshes are
    // held up to the next blink, so that an idle program wakes only for its timer.
    void settleComingRefresh(Machine& machine) {
        if (!shown_ || closing_ || redraw_) return;
        const VideoTiming& timing = machine.video().timing();
        const std::uint64_t refresh = timing.refreshAfter(machine.now());
        const Nanoseconds refreshAt = timing.refreshAt(refresh);
        const DisplayFrame& coming = machine.displayAt(refresh);
        // A frame not decoded again since it was drawn shows nothing new.
        if (machine.displayDecodes() != drawnDecode_) {
            if (refreshComesFirst(refreshAt, IntervalTimer::nextTickAt(machine.now()),
                                  machine.nextEventTime())) {
                present(machine, coming);
            } else if (watch_.differs(coming)) {
                return;
            }
        }
        const Nanoseconds blink = machine.displayAt(refresh).blinks()
                                      ? timing.refreshAt(nextBlinkRefresh(refresh))
                                      : ~Nanoseconds{0};
        machine.setHostDeadline(blink);
        refreshesHeld_ = true;
    }

    // Draws `frame` where it differs from what the window shows.
    void present(Machine& machine, const DisplayFrame& frame) {
        // A frame not decoded again since the last look holds nothing new.
        const bool decoded = machine.displayDecodes() != drawnDecode_;
        const DisplayChange change = decoded ? watch_.update(frame) : DisplayChange{};
        drawnDecode_ = machine.displayDecodes();
        bool whole = change.whole || redraw_;
        if (change.whole) {
            scanOut(frame, picture_);
            linesMade_ += static_cast<std::uint64_t>(picture_.height);
        } else {
            const int width = picture_.width, height = picture_.height;
            for (const LineBand& band : change.bands) {
                scanOutLines(frame, band.first, band.count, band.left, band.width, picture_);
                linesMade_ += static_cast<std::uint64_t>(band.count);
            }
            // A picture of a new size is made whole; it cannot be drawn in part.
            if (picture_.width != width || picture_.height != height) whole = true;
        }
        if (!pointerKnown_ && SDL_GetMouseFocus() == window_) {
            // A pointer already resting on the window when it opened has sent no motion yet.
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            pointerAt(machine, x, y);
        }
        updateCursor(machine);
        if (!change.any() && !redraw_) return;
        redraw_ = false;
        const bool drawn = surfaceDrawing_ ? drawOnSurface(whole, change.bands)
                                           : drawWithRenderer(whole, change.bands);
        if (!drawn) return;
        if (!whole) ++partialFrames_;
        if (framesDrawn_++ == 0) {
            firstFrameAt_ = machine.now();
            setIcon();
        }
    }

    bool drawWithRenderer(bool whole, const std::vector<LineBand>& bands) {
        int outputWidth = 0, outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        area_ = pictureArea(outputWidth, outputHeight, picture_.height, integer_);
        SDL_Texture* shown = integer_ ? scaleSharply(whole, bands) : uploadForSmooth(whole, bands);
        if (!shown) return false;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect target{area_.x, area_.y, area_.width, area_.height};
        SDL_RenderCopy(renderer_, shown, nullptr, &target);
        SDL_RenderPresent(renderer_);
        return true;
    }

    // Smooth: the picture goes to the graphics processor as it is, which scales it.
    SDL_Texture* uploadForSmooth(bool whole, const std::vector<LineBand>& bands) {
        if (whole || !texture_ || textureWidth_ != picture_.width || textureHeight_ != picture_.height) {
            upload();
            return texture_;
        }
        // Only the changed lines go to the texture.
        const int pitch = picture_.width * static_cast<int>(sizeof(std::uint32_t));
        for (const LineBand& band : bands) {
            const SDL_Rect rect{band.left, band.first, band.width, band.count};
            SDL_UpdateTexture(texture_, &rect,
                              &picture_.pixels[static_cast<std::size_t>(band.first) * static_cast<std::size_t>(picture_.width) +
                                               static_cast<std::size_t>(band.left)],
                              pitch);
        }
        return texture_;
    }

    // Sharp: the graphics processor's filters cannot share out pixels evenly, so the picture is
    // scaled here to the area's size (only the part showing what changed) and copied as it is.
    SDL_Texture* scaleSharply(bool whole, const std::vector<LineBand>& bands) {
        const int width = area_.width, height = area_.height;
        if (width <= 0 || height <= 0) return nullptr;
        if (!scaler_.matches(picture_.width, picture_.height, width, height, ScaleMode::sharp)) whole = true;
        scaler_.configure(picture_.width, picture_.height, width, height, ScaleMode::sharp);
        if (!sharp_ || sharpWidth_ != width || sharpHeight_ != height) {
            if (sharp_) SDL_DestroyTexture(sharp_);
            sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       width, height);
            if (!sharp_) fail("cannot make the picture texture");
            SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeNearest);
            sharpWidth_ = width;
            sharpHeight_ = height;
            sharpPixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
            whole = true;
        }
        const int pitch = width * static_cast<int>(sizeof(std::uint32_t));
        if (whole) {
            scaler_.draw(picture_, {0, height}, sharpPixels_.data(), width);
            SDL_UpdateTexture(sharp_, nullptr, sharpPixels_.data(), pitch);
            return sharp_;
        }
        for (const LineBand& band : bands) {
            const RowSpan rows = scaler_.rowsShowing(band);
            const RowSpan columns = scaler_.columnsShowing(band);
            if (rows.count <= 0 || columns.count <= 0) continue;
            scaler_.draw(picture_, rows, columns, sharpPixels_.data(), width);
            const SDL_Rect rect{columns.first, rows.first, columns.count, rows.count};
            SDL_UpdateTexture(sharp_, &rect,
                              &sharpPixels_[static_cast<std::size_t>(rows.first) * static_cast<std::size_t>(width) +
                                            static_cast<std::size_t>(columns.first)],
                              pitch);
        }
        return sharp_;
    }

    // Scales the picture, or the rows showing `bands` of it, into the window's pixels and shows
    // just those. Returns false when the window has nothing to draw in.
    bool drawOnSurface(bool whole, const std::vector<LineBand>& bands) {
        if (shared_) {
            int width = 0, height = 0;
            outputSize(width, height);
            if (width <= 0 || height <= 0) return false;
            bool ok = true;
            if (shared_->prepare(width, height, ok)) whole = true;
            if (ok) {
                const std::vector<SDL_Rect> rects =
                    drawInPixels(shared_->pixels(), shared_->pitch(), width, height, whole, bands);
                if (rects.empty()) return false;
                if (shared_->show(rects)) return true;
            }
            // The server would not take memory of this size, or our connection to it is lost:
            // SDL draws from now on.
            shared_.reset();
            whole = true;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || surface->w <= 0 || surface->h <= 0) return false;
        // The window's pixels take the picture's own format as it is on every common desktop;
        // any other goes through a picture-format copy of the window.
        const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                            surface->format->format == SDL_PIXELFORMAT_ARGB8888;
        SDL_Surface* target = surface;
        if (!direct) {
            if (!staging_ || staging_->w != surface->w || staging_->h != surface->h) {
                if (staging_) SDL_FreeSurface(staging_);
                staging_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                          SDL_PIXELFORMAT_RGB888);
                if (!staging_) fail("cannot make the picture surface");
                whole = true;
            }
            target = staging_;
        }
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
        const std::vector<SDL_Rect> rects =
            drawInPixels(static_cast<std::uint32_t*>(target->pixels),
                         target->pitch / static_cast<int>(sizeof(std::uint32_t)), target->w,
                         target->h, whole, bands);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        if (rects.empty()) return false;
        if (target != surface) {
            for (SDL_Rect rect : rects) SDL_BlitSurface(staging_, &rect, surface, &rect);
        }
        return SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) == 0;
    }

    // Scales the picture, or the rows showing `bands` of it, into `pixels` (`width` by `height`,
    // `pitch` apart). Returns the rectangles drawn.
    std::vector<SDL_Rect> drawInPixels(std::uint32_t* pixels, int pitch, int width, int height,
                                       bool whole, const std::vector<LineBand>& bands) {
        const ViewArea area = pictureArea(width, height, picture_.height, integer_);
        if (!(area == area_) || !scaler_.matches(picture_.width, picture_.height, area.width,
                                                 area.height, scaleMode())) {
            whole = true;
        }
        area_ = area;
        scaler_.configure(picture_.width, picture_.height, area.width, area.height, scaleMode());
        std::vector<SDL_Rect> rects;
        std::uint32_t* areaPixels = pixels + static_cast<std::ptrdiff_t>(area.y) * pitch + area.x;
        if (whole) {
            // Black around the picture; the picture's area is drawn over whole.
            for (int y = 0; y < height; ++y) {
                std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
                if (y < area.y || y >= area.y + area.height) {
                    std::fill_n(row, width, 0u);
                } else {
                    std::fill_n(row, area.x, 0u);
                    std::fill(row + area.x + area.width, row + width, 0u);
                }
            }
            scaler_.draw(picture_, {0, area.height}, areaPixels, pitch);
            rects.push_back({0, 0, width, height});
            return rects;
        }
        for (const LineBand& band : bands) {
            const RowSpan rows = scaler_.rowsShowing(band);
            const RowSpan columns = scaler_.columnsShowing(band);
            if (rows.count <= 0 || columns.count <= 0) continue;
            scaler_.draw(picture_, rows, columns, areaPixels, pitch);
            rects.push_back({area.x + columns.first, area.y + rows.first, columns.count, rows.count});
        }
        return rects;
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

    ScaleMode scaleMode() const { return integer_ ? ScaleMode::sharp : ScaleMode::smooth; }

    void applyScaleMode() {
        if (texture_) {
            SDL_SetTextureScaleMode(texture_, integer_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        }
    }

    void command(WindowCommand which) {
        if (!window_) return;
        switch (which) {
            case WindowCommand::toggleFullscreen:
                fullscreen_ = !fullscreen_;
                SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                redraw_ = true;
                break;
            case WindowCommand::toggleScaling:
                integer_ = !integer_;
                applyScaleMode();
                redraw_ = true;
                break;
            case WindowCommand::screenshot: takeScreenshot(picture_); break;
            case WindowCommand::aspectScreenshot: takeScreenshot(aspectCorrected(picture_)); break;
        }
    }

    // Saves `shot` of what the window shows in the pictures folder and says where.
    static void takeScreenshot(const Picture& shot) {
        if (shot.pixels.empty()) return;
        const auto saved = saveScreenshot(encodeRgbPng(shot), picturesFolder(picturesEnvironment()),
                                          std::time(nullptr));
        if (const auto* path = std::get_if<std::filesystem::path>(&saved)) {
            std::error_code error;
            const std::filesystem::path shown = std::filesystem::absolute(*path, error);
            std::fprintf(stderr, "qx2: screenshot saved as %s\n", (error ? *path : shown).c_str());
        } else {
            std::fprintf(stderr, "qx2: cannot save a screenshot: %s\n", std::get<std::string>(saved).c_str());
        }
    }

    // ---- Closing.

    void requestClose(Machine& machine) {
        if (closing_) return;
        closing_ = true;
        closeAt_ = machine.now();
        if (window_) SDL_HideWindow(window_);
        // The program ends the way it does on Ctrl+Break, through its own break handler, but
        // at once: a fade or a transition does not look for a break until it is over.
        machine.breakAtNextEntry();
        scheduleNext(machine);
    }

    void stopIfOverdue(Machine& machine) const {
        if (closing_ && machine.now() >= closeAt_ + kCloseGrace) throw HostStop{kForcedStopStatus};
    }

    // ---- Input.

    // Takes what SDL has queued: input for the program waits in input_, the window's own
    // business is done at once. fed_ tells whether anything went straight to the machine.
    void pumpEvents(Machine& machine, bool always) {
        fed_ = false;
        const Nanoseconds now = machine.now();
        if (!always && now - lastPump_ < kBusyPumpInterval) return;
        lastPump_ = now;
        fetchedAt_ = now;
        connectionQuiet_ = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleEvent(machine, event);
        flushPointer(machine);
    }

    // Whether fetching SDL's events can wait, the last wait having found the connection empty:
    // whatever comes on it from then on ends the next wait at once.
    bool fetchCanWait(Nanoseconds now) {
        return wait_.onConnection() && connectionQuiet_ && !stopSignals_.take() &&
               now - eventAt_ >= kAfterInputFetching && now - fetchedAt_ < kRestingFetchInterval;
    }

    void handleEvent(Machine& machine, const SDL_Event& event) {
        eventAt_ = machine.now();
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
                    input_.key(stroke, false, machine.now());
                }
                break;
            case SDL_MOUSEMOTION: pointerAt(machine, event.motion.x, event.motion.y); break;
            case SDL_MOUSEWHEEL: {
                const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                for (const KeyStroke& stroke : wheel_.turn(sign * event.wheel.preciseY)) {
                    input_.key(stroke, false, machine.now());
                }
                break;
            }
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
                input_.key(action.stroke, key.repeat != 0, machine.now());
                break;
            case KeyAction::Kind::ctrlBreak:
                input_.ctrlBreak(machine);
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
        outputSize(outputWidth, outputHeight);
        if (windowWidth > 0 && windowHeight > 0) {
            x = x * outputWidth / windowWidth;
            y = y * outputHeight / windowHeight;
        }
    }

    // The size of the window in the pixels drawn.
    void outputSize(int& width, int& height) const {
        width = height = 0;
        if (renderer_) {
            SDL_GetRendererOutputSize(renderer_, &width, &height);
        } else if (shared_) {
            SDL_GetWindowSize(window_, &width, &height);  // SDL on X11 gives sizes in pixels
        } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
            width = surface->w;
            height = surface->h;
        }
    }

    void pointerAt(Machine& machine, int x, int y) {
        if (!window_ || (!renderer_ && !surfaceDrawing_)) return;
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
        input_.pointer(point.x, point.y);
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
        input_.buttons(buttons_, machine.now());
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
    WindowMemory memory_;
    IconMaker makeIcon_;
    bool stats_;
    SDL_Window* window_ = nullptr;
    bool shown_ = false;  // the window shows the program's picture (it opens a little before)
    Nanoseconds refreshAt_ = 0;  // the refresh the host deadline is for, or comes before
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // Sharp scaling with a renderer: the picture scaled to the area, here and in a texture.
    SDL_Texture* sharp_ = nullptr;
    int sharpWidth_ = 0, sharpHeight_ = 0;
    std::vector<std::uint32_t> sharpPixels_;
    // Drawing without a renderer: into memory shared with the X server, or else into the
    // window's surface, through a picture-format copy of it when its format is another.
    bool surfaceDrawing_ = false;
    std::unique_ptr<SharedWindowPixels> shared_;
    SDL_Surface* staging_ = nullptr;
    PictureScaler scaler_;
    int textureWidth_ = 0, textureHeight_ = 0;
    Picture picture_;
    DisplayWatch watch_;
    // The machine's decode count at the last look at the display (its frames since then are
    // that one again).
    std::uint64_t drawnDecode_ = ~std::uint64_t{0};
    ViewArea area_;
    bool redraw_ = true;
    bool refreshesHeld_ = false;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t partialFrames_ = 0;
    std::uint64_t linesMade_ = 0;
    Nanoseconds firstFrameAt_ = 0;

    bool closing_ = false;
    Nanoseconds closeAt_ = 0;

    Nanoseconds lastPump_ = 0;
    // When SDL last fetched events and when it last had one; whether the last wait timed out.
    Nanoseconds fetchedAt_ = 0;
    Nanoseconds eventAt_ = 0;
    bool connectionQuiet_ = false;
    StopSignalNote stopSignals_;
    EventWait wait_;
    PacedInput input_;
    WheelKeys wheel_;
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

// Starts SDL's video on a display someone can see; otherwise says why it cannot.
std::optional<std::string> startVideo() {
    const DisplayEnvironment environment = displayEnvironment();
    const std::string drivers = driversToTry(environment);
    const bool requested = !environment.requestedDriver.empty();
    if (!requested && drivers.empty()) return "there is no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string why = SDL_GetError();
        if (requested) return "SDL_VIDEODRIVER=" + environment.requestedDriver + " does not start (SDL: " + why + ")";
        return "the display " + namedDisplays(environment) + " cannot be opened (SDL: " + why + ")";
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!showsAWindow(driver, environment)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return "SDL started its " + driver + " video driver, which shows nothing on a screen";
    }
    return std::nullopt;
}

}  // namespace

namespace {
// Set when windowDisplayAvailable found the display usable: the window that follows opens on
// the video it started rather than connecting to the display a second time.
bool videoStarted = false;
}  // namespace

bool windowDisplayAvailable(std::string& problem) {
    problem.clear();
    const DisplayEnvironment environment = displayEnvironment();
    // Nothing named (a text console, SSH without X forwarding) is no problem worth a word.
    if (environment.requestedDriver.empty() && driversToTry(environment).empty()) return false;
    if (!videoStarted) {
        if (auto why = startVideo()) {
            problem = *why;
            return false;
        }
    }
    videoStarted = true;
    return true;
}

int runWindow(const HostOptions& options, IconMaker makeIcon) {
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!videoStarted) {
        if (auto why = startVideo()) {
            std::fprintf(stderr, "qx2: cannot open a window: %s\n", why->c_str());
            return 2;
        }
    }
    videoStarted = false;  // SDL_Quit at the end stops it
    int status = 0;
    {
        auto machine = makeMachine(options, std::make_unique<HostClock>());
        const auto memoryFile = windowMemoryFile();
        WindowHost host(options, memoryFile ? loadWindowMemory(*memoryFile) : WindowMemory{},
                        makeIcon);
        host.start(*machine);
        try {
            status = runProgram(*machine, host, options.programArgs);
        } catch (const HostStop& stop) {
            status = stop.status;
        }
        host.report(*machine);
        const auto memory = host.memory();
        if (memoryFile && memory) {
            if (auto error = saveWindowMemory(*memoryFile, *memory)) {
                std::fprintf(stderr, "qx2: cannot remember the window's size: %s\n", error->c_str());
            }
        }
    }
    SDL_Quit();
    return status;
}

}  // namespace qx2
