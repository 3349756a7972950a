// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and reports when its first top-level window is mapped.
//
//   window_wait WM_CLASS HOLD_MS PROGRAM [ARGS...]
//
// Prints "launch_ns=<t0> map_ns=<t1> map_ms=<t1-t0>" (CLOCK_MONOTONIC) on stdout, keeps the
// program running for HOLD_MS more milliseconds, then ends it with SIGTERM and waits for it.
// The window is recognised by its WM_CLASS (instance or class, case-insensitive) and a size of at
// least 100×100.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int matches(Display *dpy, Window w, const char *wanted)
{
    XClassHint hint;
    if (!XGetClassHint(dpy, w, &hint))
        return 0;
    int ok = (hint.res_name && strcasecmp(hint.res_name, wanted) == 0)
             || (hint.res_class && strcasecmp(hint.res_class, wanted) == 0);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return ok;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s WM_CLASS HOLD_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char *wanted = argv[1];
    const int hold_ms = atoi(argv[2]);
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "window_wait: no X display\n");
        return 2;
    }
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const long long launch = now_ns();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    long long mapped = -1;
    const long long deadline = launch + 30000000000LL;
    while (mapped < 0 && now_ns() < deadline) {
        if (!XPending(dpy)) {
            int status;
            if (waitpid(child, &status, WNOHANG) == child) {
                fprintf(stderr, "window_wait: the program ended before showing a window\n");
                return 1;
            }
            usleep(1000);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify && matches(dpy, ev.xmap.window, wanted)) {
            // The main window, not a small helper window of the toolkit.
            XWindowAttributes attributes;
            if (XGetWindowAttributes(dpy, ev.xmap.window, &attributes) && attributes.width >= 100 && attributes.height >= 100)
                mapped = now_ns();
        }
    }
    if (mapped < 0) {
        fprintf(stderr, "window_wait: no window of class %s within 30 s\n", wanted);
        kill(child, SIGTERM);
        return 1;
    }
    printf("launch_ns=%lld map_ns=%lld map_ms=%.1f\n", launch, mapped, (mapped - launch) / 1e6);
    fflush(stdout);
    usleep(hold_ms * 1000);
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    return 0;
}
