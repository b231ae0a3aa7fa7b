// qx2 in a web page: the program on the virtual PC, shown in the page's canvas. The page script
// (qx2-page.js) puts the picture file in place, starts main, and hands input in through the
// functions below.
#include <emscripten.h>
#include <sys/stat.h>

#include <memory>

#include "frontends/common/host_options.h"
#include "frontends/common/run_program.h"
#include "frontends/web/page.h"
#include "frontends/web/web_host.h"

namespace {

qx2::WebHost* host() {
    return qx2::currentWebHost();
}

// The page's size as it was said before the program started, so that its first picture can be
// drawn at once.
int startWidth = 0, startHeight = 0;

}  // namespace

extern "C" {

// Where the page script writes the strings it passes (a key's code and name): the page calls in
// while the program waits, when nothing may be put on the program's stack.
EMSCRIPTEN_KEEPALIVE char* qx2_text_buffer() {
    static char buffer[256];
    return buffer;
}

EMSCRIPTEN_KEEPALIVE int qx2_key_down(const char* code, const char* key, int modifiers,
                                      int repeat) {
    if (!host()) return 0;
    return static_cast<int>(host()->keyDown(code, key, modifiers, repeat != 0));
}
EMSCRIPTEN_KEEPALIVE void qx2_key_up(int modifiers) {
    if (host()) host()->keyUp(modifiers);
}
EMSCRIPTEN_KEEPALIVE void qx2_pointer_moved(double x, double y) {
    if (host()) host()->pointerMoved(x, y);
}
EMSCRIPTEN_KEEPALIVE void qx2_pointer_left() {
    if (host()) host()->pointerLeft();
}
EMSCRIPTEN_KEEPALIVE void qx2_buttons(int buttons, double x, double y) {
    if (host()) host()->buttons(buttons, x, y);
}
EMSCRIPTEN_KEEPALIVE void qx2_wheel(double notches) {
    if (host()) host()->wheel(notches);
}
EMSCRIPTEN_KEEPALIVE void qx2_resized(int width, int height) {
    if (host()) {
        host()->resized(width, height);
    } else {
        startWidth = width;
        startHeight = height;
    }
}
EMSCRIPTEN_KEEPALIVE void qx2_set_sharp(int sharp) {
    if (host()) host()->setSharp(sharp != 0);
}
EMSCRIPTEN_KEEPALIVE int qx2_sharp() {
    return host() && host()->sharp() ? 1 : 0;
}

}  // extern "C"

int main(int argc, char** argv) {
    // The page's file system starts with a mask that leaves new files unreadable (0777); the
    // saves the page offers as downloads are read back from it.
    ::umask(022);
    qx2::HostOptions options;
    // The page script puts vga.dat in the file system's root, the program's current directory.
    options.dataDirectories = {"/"};
    options.printer = qx2::WebHost::kPrinterFile;
    for (int i = 1; i < argc; ++i) options.programArgs.emplace_back(argv[i]);
    int status = 0;
    {
        auto machine = qx2::makeMachine(
            options, std::make_unique<qx2::HostClock>(std::make_unique<qx2::PageTime>()));
        qx2::WebHost webHost;
        if (startWidth > 0 && startHeight > 0) webHost.resized(startWidth, startHeight);
        qx2::setCurrentWebHost(&webHost);
        webHost.start(*machine);
        try {
            status = qx2::runProgram(*machine, webHost, options.programArgs, false);
        } catch (const qx2::HostStop& stop) {
            status = stop.status;
        }
        qx2::setCurrentWebHost(nullptr);
    }
    qx2::page::programEnded(status);
    return status;
}
