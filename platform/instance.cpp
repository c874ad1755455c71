#include "platform/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace platform {

namespace {

int g_lockFd = -1;
int g_listenFd = -1;
std::string g_socketPath;

// The user's runtime folder when it is set and exists (a session without one gets /tmp).
const char* UsableRuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (xdg == nullptr || xdg[0] != '/' || stat(xdg, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  return xdg;
}

std::string RuntimeFolder() {
  const char* xdg = UsableRuntimeFolder();
  return xdg != nullptr ? xdg : "/tmp";
}

// /tmp is shared by every user: the user's number keeps their copies apart.
std::string BaseName(std::string_view cp932Caption) {
  std::string name = Cp932ToUtf8(cp932Caption);
  for (char& c : name)
    if (c == '/') c = '_';
  if (UsableRuntimeFolder() == nullptr) name += "-" + std::to_string(static_cast<unsigned>(getuid()));
  return name;
}

std::string SocketPath(std::string_view cp932Caption) {
  std::string path = RuntimeFolder() + "/" + BaseName(cp932Caption) + ".sock";
  if (path.size() < sizeof(sockaddr_un{}.sun_path)) return path;
  // A long runtime folder: a short name made from the caption instead.
  uint32_t h = 2166136261u;
  for (unsigned char c : path) h = (h ^ c) * 16777619u;
  char buf[64];
  std::snprintf(buf, sizeof buf, "/tmp/morowa-%u-%08x.sock", static_cast<unsigned>(getuid()), h);
  return buf;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Reads up to size bytes, waiting at most timeoutMs for each piece; stops at a line feed count.
size_t ReadWithTimeout(int fd, char* buf, size_t size, int timeoutMs, int lines) {
  size_t got = 0;
  int seen = 0;
  while (got < size && seen < lines) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    ssize_t n = read(fd, buf + got, size - got);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; i++)
      if (buf[got + i] == '\n') seen++;
    got += static_cast<size_t>(n);
  }
  return got;
}

void Knock(std::string_view cp932Caption, const char* className) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr;
  if (FillAddress(SocketPath(cp932Caption), &addr) &&
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string message = std::string(className) + "\n" + std::string(cp932Caption) + "\n";
    if (write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size())) {
      char reply[16];
      ReadWithTimeout(fd, reply, sizeof reply, 2000, 1);  // the first copy answers at its next pump
    }
  }
  close(fd);
}

}  // namespace

std::string InstanceLockPath(std::string_view cp932Caption) {
  return RuntimeFolder() + "/" + BaseName(cp932Caption) + ".lock";
}

InstanceStart AcquireSingleInstance(const char* className, std::string_view cp932Caption) {
  if (g_lockFd >= 0) return InstanceStart::First;
  std::string lockPath = InstanceLockPath(cp932Caption);
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return InstanceStart::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    if (errno != EWOULDBLOCK) return InstanceStart::Failed;
    Knock(cp932Caption, className);
    return InstanceStart::Second;
  }
  g_lockFd = fd;
  // Holding the lock makes any socket left at the path stale: take it over.
  g_socketPath = SocketPath(cp932Caption);
  sockaddr_un addr;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s >= 0 && FillAddress(g_socketPath, &addr)) {
    unlink(g_socketPath.c_str());
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(s, 4) == 0) {
      g_listenFd = s;
      s = -1;
    }
  }
  if (s >= 0) close(s);
  return InstanceStart::First;
}

void ReleaseSingleInstance() {
  if (g_listenFd >= 0) {
    close(g_listenFd);
    unlink(g_socketPath.c_str());
    g_listenFd = -1;
  }
  if (g_lockFd >= 0) {
    close(g_lockFd);
    g_lockFd = -1;
  }
}

namespace detail {

// A knock is two lines, class and caption; a client gets 500 ms to send them, and the frame loop
// never waits for it: each pass reads what has arrived.
struct Knock {
  int fd;
  std::string text;
  uint64_t sinceMs;
};
std::vector<Knock> g_knocks;

uint64_t MonotonicMs() { return uint64_t(MonotonicNs() / 1000000); }

void AnswerKnock(Knock& k) {
  Window* window = nullptr;
  size_t first = k.text.find('\n');
  size_t second = first == std::string::npos ? first : k.text.find('\n', first + 1);
  std::string caption;
  if (second != std::string::npos) {
    caption = k.text.substr(first + 1, second - first - 1);
    window = FindWindow(k.text.substr(0, first).c_str(), caption.c_str());
  }
  if (window != nullptr) {
    RestoreWindow(window);
    RaiseWindow(window);
    std::fprintf(stderr, "%s: a second start brought this window to the front\n",
                 Cp932ToUtf8(caption).c_str());
  }
  const char* reply = window != nullptr ? "raised\n" : "none\n";
  ssize_t ignored = send(k.fd, reply, std::strlen(reply), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)ignored;
}

void PollInstanceKnock() {
  if (g_listenFd < 0) return;
  // A second start waits for its answer far longer than this: the socket is looked at every 50 ms,
  // not on every pass of the frame loop.
  static uint64_t lastLookMs = 0;
  const uint64_t lookMs = MonotonicMs();
  if (g_knocks.empty() && lookMs - lastLookMs < 50) return;
  lastLookMs = lookMs;
  // A failed accept still makes the kernel build a socket: ask first whether anyone knocked.
  pollfd listening{g_listenFd, POLLIN, 0};
  while (poll(&listening, 1, 0) == 1 && (listening.revents & POLLIN)) {
    int fd = accept4(g_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (g_knocks.size() >= 16) {  // a flood: the oldest waiting client is dropped
      close(g_knocks.front().fd);
      g_knocks.erase(g_knocks.begin());
    }
    g_knocks.push_back(Knock{fd, std::string(), MonotonicMs()});
  }
  const uint64_t now = MonotonicMs();
  for (size_t i = 0; i < g_knocks.size();) {
    Knock& k = g_knocks[i];
    bool done = false;
    char buf[256];
    for (;;) {
      ssize_t n = recv(k.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        k.text.append(buf, size_t(n));
        if (k.text.size() > 511) k.text.resize(511);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) done = true;
      break;
    }
    size_t first = k.text.find('\n');
    if (first != std::string::npos && k.text.find('\n', first + 1) != std::string::npos) done = true;
    if (done || now - k.sinceMs >= 500) {
      AnswerKnock(k);
      close(k.fd);
      g_knocks.erase(g_knocks.begin() + long(i));
      continue;
    }
    ++i;
  }
}

}  // namespace detail

}  // namespace platform
