// What the program's side asks of the page script (qx2-page.js): drawing into the canvas, where
// the canvas goes, the pointer, downloads, and the waits that hand the thread back to the
// browser. Each call is a short function of the page script; the waits suspend the program
// (Asyncify) until the browser calls back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qx2::page {

// Milliseconds on the page's monotonic clock (performance.now()).
double now();

// The canvas: `canvasWidth` x `canvasHeight` pixels shown at (x, y) sized `width` x `height`
// in the page's device pixels, smoothed by the browser or not. A new pixel size clears it.
void placeCanvas(int x, int y, int width, int height, int canvasWidth, int canvasHeight,
                 bool smooth);
// Puts the rectangle (x, y, width, height) of `rgba`, an image of the canvas's whole size
// (`imageWidth` x `imageHeight`, four bytes a pixel), on the canvas: at once, or at `showAtMs`
// on the page's clock when that is later (the image must stay as it is until then, or until
// showDrawn()).
void drawRows(const std::uint8_t* rgba, int imageWidth, int imageHeight, int x, int y, int width,
              int height, double showAtMs);
// Puts what drawRows left for later on the canvas now.
void showDrawn();
// Hides the page's pointer over the picture, while the program draws a pointer of its own.
void hidePointer(bool hidden);

// Offers `size` bytes at `data` as a download named `name`.
void offerDownload(const std::string& name, const std::uint8_t* data, std::size_t size,
                   const char* mimeType);

// Waits until input or a resize arrives from the page, or `milliseconds` pass.
void waitForInput(double milliseconds);
// Waits `milliseconds`, precisely: the browser's timers for the bulk, its message loop for the
// last few milliseconds (timers chained one from another wait at least 4 ms).
void sleep(double milliseconds);
// Waits on one of the browser's timers, however precisely it keeps time.
void timerSleep(double milliseconds);

// The program has ended with `status`.
void programEnded(int status);

}  // namespace qx2::page
