// Launch time of a program with a window: starts the command given, then reads the X server's
// root window over and over until any pixel is not black (or, with --colour, until a pixel has
// that colour: a program's own picture behind an emulator's splash screen), prints the seconds
// from just before the start to that moment, and ends the command it started. The command's
// own output goes to standard error.
//
//   qx2_first_picture [--colour=RRGGBB] TIMEOUT_SECONDS COMMAND [ARGUMENT...]
//
// The display is $DISPLAY; it should be a fresh server (Xvfb) showing nothing but black.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double monotonicSeconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// Whether a pixel is lit (wanted < 0) or has the colour `wanted` (0xRRGGBB, on a 24-bit
// TrueColor server).
static int pictureFound(XImage* image, long wanted) {
    for (int y = 0; y < image->height; ++y) {
        const unsigned char* row = (const unsigned char*)image->data + (long)y * image->bytes_per_line;
        if (image->bits_per_pixel == 32) {
            const unsigned int* pixels = (const unsigned int*)row;
            for (int x = 0; x < image->width; ++x) {
                const unsigned int pixel = pixels[x] & 0xFFFFFFu;
                if (wanted < 0 ? pixel != 0 : pixel == (unsigned int)wanted) return 1;
            }
        } else {
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                if (wanted < 0 ? pixel != 0 : pixel == (unsigned long)wanted) return 1;
            }
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    long wanted = -1;
    if (argc > 1 && strncmp(argv[1], "--colour=", 9) == 0) {
        wanted = strtol(argv[1] + 9, NULL, 16);
        ++argv;
        --argc;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: %s [--colour=RRGGBB] TIMEOUT_SECONDS COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const double timeout = atof(argv[1]);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "first_picture: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);

    const double start = monotonicSeconds();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        dup2(2, 1);  // standard output is the probe's answer alone
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int found = 0;
    double seen = 0;
    while (monotonicSeconds() - start < timeout) {
        XImage* image = XGetImage(display, root, 0, 0, (unsigned)attributes.width,
                                  (unsigned)attributes.height, AllPlanes, ZPixmap);
        const double taken = monotonicSeconds();
        if (image) {
            const int lit = pictureFound(image, wanted);
            XDestroyImage(image);
            if (lit) {
                found = 1;
                seen = taken - start;
                break;
            }
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "first_picture: %s ended before it showed anything\n", argv[2]);
            return 1;
        }
    }
    // Ended by SIGTERM, or by SIGKILL when it does not end (SDL turns SIGTERM into a quit
    // request, which a program may leave unanswered).
    kill(child, SIGTERM);
    int status = 0;
    const double asked = monotonicSeconds();
    while (waitpid(child, &status, WNOHANG) != child) {
        if (monotonicSeconds() - asked > 2.0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(10000);
    }
    XCloseDisplay(display);
    if (!found) {
        fprintf(stderr, "first_picture: nothing shown within %.1f s\n", timeout);
        return 1;
    }
    printf("%.4f\n", seen);
    return 0;
}
