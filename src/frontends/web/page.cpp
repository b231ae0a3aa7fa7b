/*
 * Carries the program's requests to the page script: each function in qx2::page is a thin wrapper
 * over a JavaScript body declared here. The three asynchronous ones suspend the program until
 * their promise resolves, and the browser can run the page's event handlers meanwhile. No state is
 * kept on this side.
 */
#include "frontends/web/page.h"

#include <emscripten.h>

// The page script sets up `Module.qx2Page` with these functions before the program starts.
// clang-format off
EM_JS(double, qx2_page_now, (), { return performance.now(); });
EM_JS(void, qx2_page_place, (int x, int y, int width, int height, int canvasWidth, int canvasHeight, int smooth), {
    Module.qx2Page.place(x, y, width, height, canvasWidth, canvasHeight, smooth !== 0);
});
// The pixels are not copied here: the script gets the whole heap view, with `rgba` as a byte
// offset into it. HEAPU8 is read anew at each call, since Emscripten replaces it when memory
// grows.
EM_JS(void, qx2_page_draw, (const void* rgba, int imageWidth, int imageHeight, int x, int y, int width, int height, double showAt), {
    Module.qx2Page.draw(HEAPU8, rgba, imageWidth, imageHeight, x, y, width, height, showAt);
});
EM_JS(void, qx2_page_show_drawn, (), { Module.qx2Page.showDrawn(); });
EM_JS(void, qx2_page_hide_pointer, (int hidden), { Module.qx2Page.hidePointer(hidden !== 0); });
// slice copies the bytes out of the heap, so the caller may free its buffer once this returns.
EM_JS(void, qx2_page_download, (const char* name, const void* data, double size, const char* mime), {
    Module.qx2Page.download(UTF8ToString(name), HEAPU8.slice(data, data + size), UTF8ToString(mime));
});
EM_ASYNC_JS(void, qx2_page_wait_for_input, (double milliseconds), {
    await Module.qx2Page.waitForInput(milliseconds);
});
EM_ASYNC_JS(void, qx2_page_sleep, (double milliseconds), { await Module.qx2Page.sleep(milliseconds); });
// Goes straight to setTimeout, without the script's own sleep.
EM_ASYNC_JS(void, qx2_page_timer_sleep, (double milliseconds), {
    await new Promise((resolve) => setTimeout(resolve, milliseconds));
});
EM_JS(void, qx2_page_ended, (int status), { Module.qx2Page.ended(status); });
// clang-format on

namespace qx2::page {

double now() {
    return qx2_page_now();
}

void placeCanvas(int x, int y, int width, int height, int canvasWidth, int canvasHeight,
                 bool smooth) {
    qx2_page_place(x, y, width, height, canvasWidth, canvasHeight, smooth ? 1 : 0);
}

void drawRows(const std::uint8_t* rgba, int imageWidth, int imageHeight, int x, int y, int width,
              int height, double showAtMs) {
    qx2_page_draw(rgba, imageWidth, imageHeight, x, y, width, height, showAtMs);
}

void showDrawn() {
    qx2_page_show_drawn();
}

void hidePointer(bool hidden) {
    qx2_page_hide_pointer(hidden ? 1 : 0);
}

void offerDownload(const std::string& name, const std::uint8_t* data, std::size_t size,
                   const char* mimeType) {
    // The size crosses as a double, exact up to 2^53, where a 32-bit integer would reach
    // JavaScript signed.
    qx2_page_download(name.c_str(), data, static_cast<double>(size), mimeType);
}

void waitForInput(double milliseconds) {
    qx2_page_wait_for_input(milliseconds);
}

void sleep(double milliseconds) {
    qx2_page_sleep(milliseconds);
}

void timerSleep(double milliseconds) {
    qx2_page_timer_sleep(milliseconds);
}

void programEnded(int status) {
    qx2_page_ended(status);
}

}  // namespace qx2::page
