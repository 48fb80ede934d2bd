// frame_probe: starts a program and watches its window's pixels, printing when each stage of
// start-up first reaches the screen, in milliseconds since the program was started.
//   frame_probe <window title> <timeout s> -- <program> [args...]
// Prints "pid N", "mapped MS", "drawn MS <what the first drawn frame shows>", "frame MS <what it
// shows>" at each change, and
// one "<stage> MS" line per stage first seen:
// "content" (anything but one flat colour), "loading" (the loading bars) and "login" (the
// sign-in button), then "button-label N": the light (text) pixels on that button, and "cpu MS":
// the processor time the program and its children (the web and network processes) had used by
// then, a figure a busy machine disturbs less than the wall-clock ones. Exits when the sign-in
// button shows or the time is up; the program stays.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The primary colour of the page: the loading bars and the sign-in button.
constexpr unsigned long kBlue = 0x165dff;
// A few hundred blue pixels in the middle are the bars; a wide blue button is thousands.
constexpr long kBarsMin = 150, kBarsMax = 3000, kButtonMin = 6000;

bool near_colour(unsigned long pixel, unsigned long colour) {
  auto channel = [](unsigned long p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
  for (int shift : {0, 8, 16})
    if (std::abs(channel(pixel, shift) - channel(colour, shift)) > 10) return false;
  return true;
}

std::optional<Window> find_window(Display* display, Window parent, const std::string& title) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found) found = find_window(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
  long blue = 0;                      // blue pixels anywhere
  long middle_blue = 0;               // blue pixels in the middle fifth
  bool flat = true;                   // one colour only
  unsigned long corner = 0;
};

std::optional<Frame> grab(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Frame frame;
  // Xvfb's 24-bit screens hold 32 bits a pixel; read them directly, XGetPixel is too slow.
  auto pixel_at = [&](int x, int y) -> unsigned long {
    if (image->bits_per_pixel != 32) return XGetPixel(image, x, y) & 0xffffff;
    std::uint32_t value;
    std::memcpy(&value, image->data + y * image->bytes_per_line + x * 4, 4);
    return value & 0xffffff;
  };
  frame.corner = pixel_at(0, 0);
  const int w = attributes.width, h = attributes.height;
  frame.width = w;
  frame.height = h;
  frame.pixels.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned long pixel = pixel_at(x, y);
      frame.pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint32_t>(pixel);
      if (pixel != frame.corner) frame.flat = false;
      if (!near_colour(pixel, kBlue)) continue;
      ++frame.blue;
      if (x > w * 2 / 5 && x < w * 3 / 5 && y > h * 2 / 5 && y < h * 3 / 5) ++frame.middle_blue;
    }
  }
  XDestroyImage(image);
  return frame;
}

// The sign-in button is the first band of rows with a blue run at least 200 px long; its label
// is the light pixels inside that band. Returns how many there are (0: no button).
long button_label_pixels(const Frame& frame) {
  constexpr int kMinRun = 200;
  int top = -1, bottom = -1, left = frame.width, right = 0;
  for (int y = 0; y < frame.height; ++y) {
    int run = 0, best = 0, best_end = 0;
    for (int x = 0; x < frame.width; ++x) {
      run = near_colour(frame.pixels[static_cast<std::size_t>(y) * frame.width + x], kBlue)
                ? run + 1
                : 0;
      if (run > best) best = run, best_end = x;
    }
    if (best >= kMinRun) {
      if (top < 0) top = y;
      bottom = y;
      left = std::min(left, best_end - best + 1);
      right = std::max(right, best_end);
    } else if (top >= 0 && y > bottom + 20) {
      break;  // text rows inside the button have shorter runs; 20 rows of none end the band
    }
  }
  if (top < 0) return 0;
  long light = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      std::uint32_t p = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
      if ((p >> 16 & 0xff) > 200 && (p >> 8 & 0xff) > 200 && (p & 0xff) > 200) ++light;
    }
  return light;
}

// User and system time of the process in clock ticks, and its parent's id; nothing once it ended.
struct ProcessTimes {
  pid_t parent = 0;
  long long ticks = 0;
};

std::optional<ProcessTimes> process_times(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: the fields start after the last ')'.
  const auto end = text.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  ProcessTimes times;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 4) times.parent = static_cast<pid_t>(std::atoi(field.c_str()));
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  times.ticks = utime + stime;
  return times;
}

// Milliseconds of processor time used by the program and its direct children.
long long tree_cpu_ms(pid_t program) {
  long long ticks = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto times = process_times(name);
    if (times && (std::atoi(name.c_str()) == program || times->parent == program))
      ticks += times->ticks;
  }
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

std::string describe(const Frame& frame) {
  if (frame.blue >= kButtonMin) return "login";
  if (frame.middle_blue >= kBarsMin && frame.blue <= kBarsMax) return "loading";
  if (frame.flat) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "flat#%06lx", frame.corner);
    return colour;
  }
  return "content";
}

}  // namespace

// Windows come and go while the tree is walked; a vanished one is simply skipped.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: frame_probe <window title> <timeout s> -- <program> [args...]\n");
    return 2;
  }
  const std::string title = argv[1];
  const auto timeout = std::chrono::seconds(std::atoi(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "frame_probe: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_errors);
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  std::printf("pid %d\n", pid);
  std::fflush(stdout);
  auto since = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  std::optional<Window> window;
  bool mapped = false, drawn = false, content = false, loading = false;
  std::string last;
  while (Clock::now() - start < timeout) {
    if (!window) window = find_window(display, DefaultRootWindow(display), title);
    std::optional<Frame> frame = window ? grab(display, *window) : std::nullopt;
    if (frame) {
      const auto ms = since();
      const std::string stage = describe(*frame);
      if (!mapped) std::printf("mapped %lld\n", static_cast<long long>(ms));
      // Xvfb shows a window that has drawn nothing yet as black.
      if (!drawn && stage != "flat#000000")
        std::printf("drawn %lld %s\n", static_cast<long long>(ms), stage.c_str());
      drawn = drawn || stage != "flat#000000";
      if (stage != last) std::printf("frame %lld %s\n", static_cast<long long>(ms), stage.c_str());
      last = stage;
      mapped = true;
      if (!content && !frame->flat) std::printf("content %lld\n", static_cast<long long>(ms));
      content = content || !frame->flat;
      if (!loading && stage == "loading") std::printf("loading %lld\n", static_cast<long long>(ms));
      loading = loading || stage == "loading";
      if (stage == "login") {
        std::printf("login %lld\n", static_cast<long long>(ms));
        std::printf("button-label %ld\n", button_label_pixels(*frame));
        std::printf("cpu %lld\n", tree_cpu_ms(pid));
        break;
      }
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::fflush(stdout);
  XCloseDisplay(display);
  return 0;
}
