// Starts a program in the X server of DISPLAY and tells how long it took until the X server
// first drew into one of its windows large enough to be a main window: the time from the
// start of the process to its first painted window, as a user waits for it. The program is
// then ended. Run without a window manager, so that its windows are the root's children.
//
//   first_paint [-t TEXT] MIN_WIDTH PROGRAM [ARG...]
//
// With -t, only a paint after the window's title holds TEXT counts: the first frame that
// shows a document opened at start-up, whose name the title then carries.
//
// Prints the milliseconds and the program's peak resident size in KiB, or fails after 20 s
// without a painted window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern char** environ;

namespace {

// Whether the window's title (WM_NAME) holds text.
bool title_holds(Display* display, Window window, const char* text) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool holds = std::strstr(name, text) != nullptr;
  XFree(name);
  return holds;
}

}  // namespace

int main(int argc, char** argv) {
  const char* title = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "-t") == 0) {
    title = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_paint [-t TEXT] MIN_WIDTH PROGRAM [ARG...]\n");
    return 2;
  }
  const int min_width = std::atoi(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "first_paint: no X display\n");
    return 1;
  }
  int damage_event = 0;
  int damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "first_paint: the X server has no DAMAGE extension\n");
    return 1;
  }
  // A window gone before its damage is made is no failure.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::fprintf(stderr, "first_paint: cannot start %s\n", argv[2]);
    return 1;
  }

  std::set<Window> large;   // mapped top-level windows at least min_width wide
  std::set<Window> titled;  // those whose title holds the text, when one is asked for
  double painted_ms = -1;
  const int fd = ConnectionNumber(display);
  while (painted_ms < 0) {
    if (XPending(display) == 0) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 20000) <= 0) break;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) {
      XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
      if (title != nullptr) XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
    } else if (event.type == MapNotify) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, event.xmap.window, &attributes) &&
          attributes.width >= min_width) {
        large.insert(event.xmap.window);
      }
    } else if (event.type == PropertyNotify && title != nullptr &&
               event.xproperty.atom == XA_WM_NAME) {
      if (title_holds(display, event.xproperty.window, title)) {
        titled.insert(event.xproperty.window);
      }
    } else if (event.type == damage_event + XDamageNotify) {
      const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
      if (large.count(damage->drawable) != 0 &&
          (title == nullptr || titled.count(damage->drawable) != 0 ||
           title_holds(display, damage->drawable, title))) {
        painted_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
      }
      XDamageSubtract(display, damage->damage, None, None);
    }
  }
  kill(pid, SIGTERM);
  rusage usage{};
  wait4(pid, nullptr, 0, &usage);
  XCloseDisplay(display);
  if (painted_ms < 0) {
    std::fprintf(stderr, "first_paint: %s painted no window in time\n", argv[2]);
    return 1;
  }
  std::printf("%.2f %ld\n", painted_ms, usage.ru_maxrss);
  return 0;
}
