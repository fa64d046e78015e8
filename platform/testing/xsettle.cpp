// zet_xsettle: the wait of a test's shell script for the X screen to settle,
// the event a user waits for before the next key: the program has drawn
// what the last action brought and draws nothing more.
//
//   zet_xsettle [--changed] [-- COMMAND ARGS...]
//
// What always holds:
//   1. The screen is the root window of $DISPLAY, read whole each look
//      (every 50 ms); it has settled once it shows one picture for the
//      quiet time (0.8 s on a quiet machine).
//   2. With a command, the picture before it is taken first, then the
//      command runs to its end (a command that fails ends the tool with its
//      code); with --changed the screen settles only on a picture other than
//      that one, so the wait is for what the command brought.
//   3. Exit 0 once settled; 1 when the deadline passed first (30 s on a
//      quiet machine); 2 on a bad command line or no display. Both times
//      are stretched by the machine's load (patience.h).
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/patience.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The root window's pixels; empty when they could not be read.
std::vector<char> Picture(Display* display) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return {};
  XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                            ZPixmap);
  if (!image) return {};
  std::vector<char> pixels(image->data, image->data + size_t(image->bytes_per_line) * size_t(image->height));
  XDestroyImage(image);
  return pixels;
}

// Runs the command to its end: its exit code, 127 when it could not start.
int RunCommand(char** argv) {
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

int main(int argc, char** argv) {
  bool changed = false;
  int command = 0;  // index of the command's first word, 0 for none
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--changed") == 0) {
      changed = true;
    } else if (std::strcmp(argv[i], "--") == 0 && i + 1 < argc) {
      command = i + 1;
      break;
    } else {
      std::fprintf(stderr, "usage: zet_xsettle [--changed] [-- COMMAND ARGS...]\n");
      return 2;
    }
  }
  if (changed && !command) {
    std::fprintf(stderr, "zet_xsettle: --changed needs a command\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "zet_xsettle: no display\n");
    return 2;
  }
  const std::vector<char> before = changed ? Picture(display) : std::vector<char>();
  if (command) {
    if (const int code = RunCommand(argv + command); code != 0) {
      XCloseDisplay(display);
      return code;
    }
  }
  const milliseconds quiet = zettest::Patient(milliseconds(800));
  const Clock::time_point deadline = Clock::now() + zettest::Patient(milliseconds(30000));
  std::vector<char> last;
  Clock::time_point since = Clock::now();
  int result = 1;
  while (Clock::now() < deadline) {
    std::vector<char> now = Picture(display);
    if (now.empty() || (changed && now == before)) {
      last.clear();
      since = Clock::now();
    } else if (now != last) {
      last = std::move(now);
      since = Clock::now();
    } else if (Clock::now() - since >= quiet) {
      result = 0;
      break;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  XCloseDisplay(display);
  if (result) std::fprintf(stderr, "zet_xsettle: the screen did not settle\n");
  return result;
}
