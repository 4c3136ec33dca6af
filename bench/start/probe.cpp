// Launches a window program and reports, in milliseconds from just before its fork, when it spawned
// its web and network processes, when its window was mapped, when the window was first drawn and
// when it first showed content: the first frame whose pixels are not one flat colour. The frames
// are read from the X server itself (on every damage report of the window), so the program under
// test needs no hook of any kind and a release build is measured as shipped.
//
//   orvane-bench-start-probe [--timeout S] [--dump DIR] -- PROGRAM [ARGS...]
//
// Prints one line: "spawn_web=… spawn_network=… map=… drawn=… content=… cpu=… cpu_ui=… cpu_ui_main=…
// cpu_web=… cpu_web_main=… cpu_net=… pixels=…"; "-" for a
// milestone that was not seen, followed by the program's own start-up marks (ORVANE_START_TRACE,
// the window's and the page's timestamps; see src/shell/start_trace.h) on the same scale, each
// as "NAME=MS" with ':' in a name written '_'; cpu is the processor time the program and its helpers had used by
// the content frame, a figure that a busy machine inflates less than the wall-clock ones. Exit 0 when content was seen, 1 on time-out or when the program
// ended first. The program is sent SIGTERM once content was seen (or on time-out) and waited for,
// and so are the helper processes it had started.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/select.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Fewer differing pixels than this are not content: a cursor-sized speck, a one-pixel border.
constexpr long kContentPixels = 64;

struct Milestones {
  std::optional<double> spawn_web, spawn_network, map, drawn, content;
  long pixels = 0;
  double cpu = 0;  // ms on a processor, the window's process and its helpers together, at content
  // The same split by process (the window's, its web and its network helpers), and the main
  // threads of the window and its page, whose work the first frame waits for.
  double cpu_ui = 0, cpu_ui_main = 0, cpu_web = 0, cpu_web_main = 0, cpu_net = 0;
};

std::string comm_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Every descendant of `root`, through the kernel's per-thread child lists.
void descendants(pid_t root, std::vector<pid_t>& out) {
  std::string dir = "/proc/" + std::to_string(root) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/children");
    pid_t child;
    while (in >> child) {
      out.push_back(child);
      descendants(child, out);
    }
  }
  closedir(d);
}

// Alive and not yet a zombie (an orphan's parent may be slow to reap it).
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Time on a processor of every thread of `pid`, in ms (the scheduler's own count, in ns).
double cpu_ms(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  double total = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e6;
  }
  closedir(d);
  return total;
}

double thread_cpu_ms(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e6;
}

void split_cpu(pid_t root, Milestones& m) {
  std::vector<pid_t> helpers;
  descendants(root, helpers);
  m.cpu_ui = cpu_ms(root);
  m.cpu_ui_main = thread_cpu_ms(root, root);
  for (pid_t p : helpers) {
    std::string name = comm_of(p);
    if (name.starts_with("WebKitWebProces")) {
      m.cpu_web += cpu_ms(p);
      m.cpu_web_main += thread_cpu_ms(p, p);
    } else if (name.starts_with("WebKitNetworkPr")) {
      m.cpu_net += cpu_ms(p);
    }
  }
}

double tree_cpu_ms(pid_t root) {
  std::vector<pid_t> pids{root};
  descendants(root, pids);
  double total = 0;
  for (pid_t p : pids) total += cpu_ms(p);
  return total;
}

void note_processes(pid_t root, double t0, Milestones& m) {
  if (m.spawn_web && m.spawn_network) return;
  std::vector<pid_t> pids;
  descendants(root, pids);
  for (pid_t p : pids) {
    std::string name = comm_of(p);
    if (!m.spawn_web && name.starts_with("WebKitWebProces")) m.spawn_web = now_ms() - t0;
    if (!m.spawn_network && name.starts_with("WebKitNetworkPr")) m.spawn_network = now_ms() - t0;
  }
}

std::optional<long> window_pid(Display* dpy, Window w) {
  static Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      !data)
    return std::nullopt;
  std::optional<long> pid;
  if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
  XFree(data);
  return pid;
}

// Reads the window's pixels; through shared memory when the server offers it.
class Grabber {
 public:
  Grabber(Display* dpy, Window w) : dpy_(dpy), window_(w) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    width_ = a.width;
    height_ = a.height;
    if (XShmQueryExtension(dpy)) {
      image_ = XShmCreateImage(dpy, a.visual, a.depth, ZPixmap, nullptr, &shm_, width_, height_);
      if (image_) {
        shm_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(dpy, &shm_);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
      }
    }
  }
  ~Grabber() {
    if (image_) {
      XShmDetach(dpy_, &shm_);
      XDestroyImage(image_);
      shmdt(shm_.shmaddr);
    }
  }

  // Pixels that differ from the top-left one, or -1 when the window could not be read.
  long differing(const char* dump_path) {
    XImage* img = image_;
    if (img) {
      if (!XShmGetImage(dpy_, window_, img, 0, 0, AllPlanes)) return -1;
    } else {
      img = XGetImage(dpy_, window_, 0, 0, width_, height_, AllPlanes, ZPixmap);
      if (!img) return -1;
    }
    long count = 0;
    if (img->bits_per_pixel == 32) {
      // The usual 24-bit visual: compare words, the padding byte masked off.
      const unsigned long mask = img->red_mask | img->green_mask | img->blue_mask;
      const auto* row0 = reinterpret_cast<const std::uint32_t*>(img->data);
      const std::uint32_t first = row0[0] & mask;
      for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(img->data + y * img->bytes_per_line);
        for (int x = 0; x < width_; ++x) count += (row[x] & mask) != first;
      }
    } else {
      unsigned long first = XGetPixel(img, 0, 0);
      for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) count += XGetPixel(img, x, y) != first;
    }
    if (dump_path) dump(img, dump_path);
    if (img != image_) XDestroyImage(img);
    return count;
  }

 private:
  void dump(XImage* img, const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        unsigned long p = XGetPixel(img, x, y);
        unsigned char rgb[3] = {static_cast<unsigned char>((p & img->red_mask) >> 16),
                                static_cast<unsigned char>((p & img->green_mask) >> 8),
                                static_cast<unsigned char>(p & img->blue_mask)};
        std::fwrite(rgb, 1, 3, f);
      }
    std::fclose(f);
  }

  Display* dpy_;
  Window window_;
  int width_ = 0, height_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
};

// The program's own marks, in ms from t0 (both on CLOCK_MONOTONIC). Its page reports its timings
// a little after its first paint: wait for the line that ends them, a few seconds at most.
std::vector<std::pair<std::string, double>> read_trace(const std::string& path, double t0, bool wait) {
  std::vector<std::pair<std::string, double>> marks;
  for (int tries = 0; tries < 300; ++tries) {
    marks.clear();
    std::ifstream in(path);
    std::string name;
    double at;
    bool done = false;
    while (in >> name >> at) {
      for (char& c : name)
        if (c == ':') c = '_';
      if (name == "page_done") done = true;
      else marks.emplace_back(name, at - t0);
    }
    if (done || !wait) break;
    usleep(20000);
  }
  return marks;
}

void print(const Milestones& m, const std::vector<std::pair<std::string, double>>& marks) {
  auto field = [](const char* name, const std::optional<double>& v) {
    if (v)
      std::printf("%s=%.1f ", name, *v);
    else
      std::printf("%s=- ", name);
  };
  field("spawn_web", m.spawn_web);
  field("spawn_network", m.spawn_network);
  field("map", m.map);
  field("drawn", m.drawn);
  field("content", m.content);
  std::printf("cpu=%.0f cpu_ui=%.0f cpu_ui_main=%.0f cpu_web=%.0f cpu_web_main=%.0f cpu_net=%.0f pixels=%ld", m.cpu,
              m.cpu_ui, m.cpu_ui_main, m.cpu_web, m.cpu_web_main, m.cpu_net, m.pixels);
  for (const auto& [name, at] : marks) std::printf(" %s=%.1f", name.c_str(), at);
  std::printf("\n");
  std::fflush(stdout);
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  double timeout_s = 30;
  const char* dump_dir = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc) {
      timeout_s = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--dump") && i + 1 < argc) {
      dump_dir = argv[++i];
    } else if (!std::strcmp(argv[i], "--")) {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: %s [--timeout S] [--dump DIR] -- PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "probe: cannot open the display\n");
    return 2;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    std::fprintf(stderr, "probe: the X server has no DAMAGE extension\n");
    return 2;
  }
  // Windows vanish while they are looked at; that is not an error here.
  XSetErrorHandler(ignore_x_errors);
  Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  char trace_path[] = "/tmp/orvane-start-trace-XXXXXX";
  int trace_fd = mkstemp(trace_path);
  if (trace_fd < 0) {
    std::fprintf(stderr, "probe: cannot make the trace file: %s\n", std::strerror(errno));
    return 2;
  }
  close(trace_fd);

  double t0 = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setenv("ORVANE_START_TRACE", trace_path, 1);
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "probe: cannot run %s: %s\n", argv[i], std::strerror(errno));
    _exit(127);
  }

  Milestones m;
  std::set<Window> candidates;  // mapped top-level windows whose owner is not known yet
  Window window = 0;
  Damage damage = 0;
  std::optional<Grabber> grabber;
  int frame = 0;
  bool ended = false;
  int fd = ConnectionNumber(dpy);
  double deadline = t0 + timeout_s * 1000;

  auto claim = [&](Window w) {
    auto pid = window_pid(dpy, w);
    if (!pid) return false;
    if (*pid != child) return true;  // someone else's window: stop asking
    window = w;
    m.map = now_ms() - t0;
    damage = XDamageCreate(dpy, w, XDamageReportNonEmpty);
    grabber.emplace(dpy, w);
    return true;
  };

  while (!m.content && now_ms() < deadline) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify && !window && ev.xmap.event == root) {
        if (!claim(ev.xmap.window)) candidates.insert(ev.xmap.window);
      } else if (ev.type == damage_event + XDamageNotify && window &&
                 reinterpret_cast<XDamageNotifyEvent*>(&ev)->drawable == window) {
        double at = now_ms() - t0;
        XDamageSubtract(dpy, damage, None, None);
        if (!m.drawn) m.drawn = at;
        std::string path;
        if (dump_dir) path = std::string(dump_dir) + "/frame-" + std::to_string(frame++) + ".ppm";
        long pixels = grabber->differing(dump_dir ? path.c_str() : nullptr);
        if (pixels >= kContentPixels && !m.content) {
          m.content = at;
          m.pixels = pixels;
          m.cpu = tree_cpu_ms(child);
          split_cpu(child, m);
        }
      }
    }
    // _NET_WM_PID may be set after the map was reported; ask again.
    if (!window)
      for (auto it = candidates.begin(); it != candidates.end();)
        it = claim(*it) ? candidates.erase(it) : std::next(it);
    note_processes(child, t0, m);
    if (waitpid(child, nullptr, WNOHANG) == child) {
      ended = true;
      break;
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    timeval tv{0, 2000};
    select(fd + 1, &fds, nullptr, nullptr, &tv);
  }

  auto marks = read_trace(trace_path, t0, m.content && !ended);
  unlink(trace_path);
  print(m, marks);
  // The helpers end when their window process does; the next launch must not meet them.
  std::vector<pid_t> helpers;
  descendants(child, helpers);
  if (!ended) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  for (pid_t p : helpers)
    for (int tries = 0; tries < 500 && running(p); ++tries) usleep(10000);
  if (damage) XDamageDestroy(dpy, damage);
  grabber.reset();
  XCloseDisplay(dpy);
  return m.content ? 0 : 1;
}
