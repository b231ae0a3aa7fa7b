/*
 * Shows pixels in an X11 window through memory shared with the X server, over an XCB connection
 * separate from SDL's. open() returns null unless the server is local and takes 32-bit 0xRRGGBB
 * pixels in this machine's byte order as they are. After that the caller has prepare() provide
 * memory for the window's size, draws into it, and passes the changed rectangles to show().
 * Without QX2_HAVE_XSHM the stubs at the end make open() return null.
 */
#include "frontends/window/shared_window_pixels.h"

#include <cstdlib>
#include <cstring>

#if defined(QX2_HAVE_XSHM)
#include <SDL_syswm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#endif

namespace qx2 {

#if defined(QX2_HAVE_XSHM)

// Owns the connection, so each early return in open() closes it. The mapped memory is not freed
// here: release() does that, and ~SharedWindowPixels() calls it before the state goes.
struct SharedWindowPixels::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 0;
    xcb_shm_seg_t segment = 0;
    bool attached = false;
    void* memory = nullptr;

    // The server lets go of the segment and the GC when the connection closes.
    ~State() {
        if (connection) xcb_disconnect(connection);
    }
};

namespace {

// Whether `display` is run by this machine's X server, which alone can see our memory.
bool localServer(const char* name) {
    // ":0" and "unix:0" pass; "localhost:10.0", the form a forwarded display takes, does not.
    return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// On unless the variable is exactly "0".
bool wanted() {
    const char* setting = std::getenv("QX2_WINDOW_SHARED_PIXELS");
    return !setting || std::strcmp(setting, "0") != 0;
}

// The visual `id` as the server describes it, with its depth.
const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id,
                                   std::uint8_t& depth) {
    // Visuals are listed per depth and depths per screen, hence the three loops. `depth` is
    // written only on a match, and the result points into the connection's setup data, so it is
    // valid only while the connection is open.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id != id) continue;
                depth = depths.data->depth;
                return visuals.data;
            }
        }
    }
    return nullptr;
}

// Whether pixels of `depth` are stored in 32 bits, rows unpadded beyond that.
bool thirtyTwoBitPixels(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            // With 32 bits a pixel and padding to at most 32, a row takes exactly width * 4 bytes,
            // which is how prepare() sizes the memory.
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad <= 32;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<SharedWindowPixels> SharedWindowPixels::open(SDL_Window* window) {
    if (!wanted()) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    const char* name = DisplayString(info.info.x11.display);
    if (!localServer(name)) return nullptr;
    auto state = std::make_unique<State>();
    state->connection = xcb_connect(name, nullptr);
    xcb_connection_t* connection = state->connection;
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // object still has to be disconnected.
    if (xcb_connection_has_error(connection)) return nullptr;
    // This reply belongs to XCB's cache and must not be freed, unlike the window attributes below.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present) return nullptr;
    state->window = static_cast<xcb_window_t>(info.info.x11.window);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, state->window), nullptr);
    if (!attributes) return nullptr;
    const xcb_visualid_t visualId = attributes->visual;
    std::free(attributes);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* visual = findVisual(setup, visualId, state->depth);
    // SDL picks a DirectColor visual where there is one, with a colour map that shows each
    // channel as it is; its own surface puts up the same pixels.
    if (!visual ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
         visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) ||
        visual->red_mask != 0xff0000 || visual->green_mask != 0x00ff00 ||
        visual->blue_mask != 0x0000ff || !thirtyTwoBitPixels(setup, state->depth)) {
        return nullptr;
    }
    const auto nativeOrder = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                        : XCB_IMAGE_ORDER_MSB_FIRST;
    // The server reads shared memory as it stands, so in the other byte order the colour channels
    // would come out swapped.
    if (setup->image_byte_order != nativeOrder) return nullptr;
    state->gc = xcb_generate_id(connection);
    // The checked form waits for the server's answer, so a failure shows here and not at the first
    // show().
    if (xcb_request_check(
            connection, xcb_create_gc_checked(connection, state->gc, state->window, 0, nullptr))) {
        return nullptr;
    }
    return std::unique_ptr<SharedWindowPixels>(new SharedWindowPixels(std::move(state)));
}

SharedWindowPixels::SharedWindowPixels(std::unique_ptr<State> state) : state_(std::move(state)) {}

SharedWindowPixels::~SharedWindowPixels() {
    release();
}

// Safe to call with nothing attached, as prepare() does the first time. The flush sends the detach
// at once, since XCB would otherwise hold it in its buffer and the server would keep the old
// segment longer.
void SharedWindowPixels::release() {
    State& s = *state_;
    if (s.attached) {
        xcb_shm_detach(s.connection, s.segment);
        xcb_flush(s.connection);
        s.attached = false;
    }
    if (s.memory) shmdt(s.memory);
    s.memory = nullptr;
    pixels_ = nullptr;
    width_ = height_ = 0;
}

// The return value says whether the memory is new, `ok` whether there is any. True comes with
// fresh, zero-filled memory that needs a full drawing; false with `ok` set means the same size and
// the old pixels still in place; false with `ok` cleared means nothing to draw into.
bool SharedWindowPixels::prepare(int width, int height, bool& ok) {
    State& s = *state_;
    ok = true;
    if (s.attached && width == width_ && height == height_) return false;
    release();
    ok = false;
    if (width <= 0 || height <= 0 || xcb_connection_has_error(s.connection)) return false;
    // Widened before multiplying, so that a large window does not overflow int; 720x540 takes
    // 1,555,200 bytes.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    // shmat reports failure as -1, not as null.
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    s.segment = xcb_generate_id(s.connection);
    // Waiting for the answer puts the server's attach ahead of the removal below and tells whether
    // it was refused.
    xcb_generic_error_t* error = xcb_request_check(
        s.connection,
        xcb_shm_attach_checked(s.connection, s.segment, static_cast<std::uint32_t>(id), 0));
    // Gone once both sides let go of it, however this program ends.
    shmctl(id, IPC_RMID, nullptr);
    // The segment is already marked for removal, so dropping our own mapping frees it.
    if (error) {
        std::free(error);
        shmdt(memory);
        return false;
    }
    s.attached = true;
    s.memory = memory;
    pixels_ = static_cast<std::uint32_t*>(memory);
    width_ = width;
    height_ = height;
    ok = true;
    return true;
}

bool SharedWindowPixels::show(std::span<const SDL_Rect> rects) {
    State& s = *state_;
    if (!s.attached) return false;
    for (const SDL_Rect& rect : rects) {
        // Clipped to the image, since the server refuses a source area outside it: x = -5 with w =
        // 20 becomes [0, 15). Source and target use the same offsets, as the memory mirrors the
        // window.
        const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
        const int right = std::min(rect.x + rect.w, width_),
                  bottom = std::min(rect.y + rect.h, height_);
        if (right <= left || bottom <= top) continue;
        xcb_shm_put_image(s.connection, s.window, s.gc, static_cast<std::uint16_t>(width_),
                          static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(left),
                          static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(right - left),
                          static_cast<std::uint16_t>(bottom - top), static_cast<std::int16_t>(left),
                          static_cast<std::int16_t>(top), s.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                          s.segment, 0);
    }
    // The requests wait in XCB's buffer until flushed.
    xcb_flush(s.connection);
    // Errors the flush happened to read (a window gone at the end) are of no further use.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(s.connection)) std::free(event);
    return !xcb_connection_has_error(s.connection);
}

#else

// Defined even when empty, because unique_ptr needs the complete type to destroy it.
struct SharedWindowPixels::State {};

std::unique_ptr<SharedWindowPixels> SharedWindowPixels::open(SDL_Window*) {
    return nullptr;
}
SharedWindowPixels::SharedWindowPixels(std::unique_ptr<State> state) : state_(std::move(state)) {}
SharedWindowPixels::~SharedWindowPixels() = default;
void SharedWindowPixels::release() {}
bool SharedWindowPixels::prepare(int, int, bool& ok) {
    // Clears `ok` and returns false in one step: no memory, and none new.
    return ok = false;
}
bool SharedWindowPixels::show(std::span<const SDL_Rect>) {
    return false;
}

#endif

}  // namespace qx2
