/*
 * Wraps stream descriptors in shared handles and builds connecting, listening and blocking
 * transfer on them. The TCP and local connect calls prepare an address and share OpenAndConnect;
 * the listen calls bind their own descriptor, and Accept turns a waiting connection into a new
 * handle. Reads are layered: ReadSome does one recv and sorts its outcome, ReadExact repeats it,
 * and ReadExactWithin puts WaitReadable before each one to keep a deadline. System calls cut short
 * by a signal are repeated rather than reported in the transfer and wait loops.
 */
#include "platform/net/socket.hpp"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::net {

// The one owner of a descriptor number, shared by the copies of a Socket. Copying is deleted
// because a second owner would close the same number twice, perhaps after the system had given it
// to something else.
struct Socket::Descriptor_ {
  explicit Descriptor_(int d) : fd(d) {}
  ~Descriptor_() { ::close(fd); }
  Descriptor_(const Descriptor_&) = delete;
  Descriptor_& operator=(const Descriptor_&) = delete;
  int fd;
};

Socket::Socket(int fd) {
  // A negative number yields a closed handle, so a failed accept4 result can be passed in
  // unchecked.
  if (fd >= 0) fd_ = std::make_shared<Descriptor_>(fd);
}

int Socket::Descriptor() const { return fd_ ? fd_->fd : -1; }

namespace {

void SetError(std::string* error, const char* what) {
  // Reads errno, so it must run straight after the failing call, before anything that may change
  // it.
  if (error) *error = std::string(what) + ": " + std::strerror(errno);
}

bool LocalAddress(const std::string& path, sockaddr_un& address, std::string* error) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path and its terminating zero must both fit: with Linux's 108-byte sun_path, 107
  // characters pass and 108 are refused. An empty path would leave a leading zero byte, which
  // Linux takes as an abstract name rather than a file.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    if (error) *error = "local socket path empty or too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits for `events` on one descriptor; 1 ready, 0 time-out, -1 error or hang-up without data.
int WaitFor(int fd, short events, int timeoutMs, short* revents) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // poll also reports POLLHUP, POLLERR and POLLNVAL without being asked, so a result of 1 does
    // not promise data. A caller that must tell them apart passes `revents`.
    if (revents) *revents = p.revents;
    return n;
  }
}

// A stream socket of the family connected (blocking) to the address; closed on failure.
Socket OpenAndConnect(int family, const sockaddr* to, socklen_t size, std::string* error) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetError(error, "socket");
    return Socket();
  }
  Socket socket(fd);
  int r;
  do {
    r = ::connect(fd, to, size);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    // The message is built before the return, because the handle's destructor closes the
    // descriptor and could overwrite errno.
    SetError(error, "connect");
    return Socket();
  }
  return socket;
}

}  // namespace

Socket ConnectTcp(const std::string& address, uint16_t port, std::string* error) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
    if (error) *error = "not a dotted IPv4 address: " + address;
    return Socket();
  }
  Socket socket = OpenAndConnect(AF_INET, reinterpret_cast<const sockaddr*>(&to), sizeof to, error);
  if (!socket.IsOpen()) return socket;
  // Turns off the delay that gathers small writes into larger segments. The result is not checked:
  // the connection works without the option.
  const int one = 1;
  ::setsockopt(socket.Descriptor(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return socket;
}

Socket ListenTcp(uint16_t port, bool anyAddress, uint16_t* boundPort, std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetError(error, "socket");
    return Socket();
  }
  Socket socket(fd);
  // Lets a restarted listener bind its port while connections of the previous run are still in
  // TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) < 0 || ::listen(fd, 4) < 0) {
    SetError(error, "bind");
    return Socket();
  }
  // `at` is filled again with what the system bound, so a request for port 0 gives back the port
  // really chosen.
  if (boundPort) {
    socklen_t length = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    *boundPort = ntohs(at.sin_port);
  }
  return socket;
}

Socket ConnectLocal(const std::string& path, std::string* error) {
  sockaddr_un to;
  if (!LocalAddress(path, to, error)) return Socket();
  return OpenAndConnect(AF_UNIX, reinterpret_cast<const sockaddr*>(&to), sizeof to, error);
}

namespace {

// Whether nobody listens at the local socket `at` any more: only a refused connection says so.
// A live listener (a connection made, or its backlog full) or any other answer keeps the file.
bool IsStaleLocalSocket(const sockaddr_un& at) {
  // Non-blocking, so a live listener with a full backlog answers EAGAIN at once instead of holding
  // the probe; that counts as not stale.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // Without a probe nothing is known about the listener, so the file is kept.
  if (fd < 0) return false;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
  } while (r < 0 && errno == EINTR);
  // ENOENT: the file went meanwhile; nothing is left to keep either.
  const bool stale = r < 0 && (errno == ECONNREFUSED || errno == ENOENT);
  ::close(fd);
  return stale;
}

}  // namespace

Socket ListenLocal(const std::string& path, std::string* error) {
  sockaddr_un at;
  if (!LocalAddress(path, at, error)) return Socket();
  struct stat st;
  // lstat looks at the name itself: a symbolic link, even one to a socket, is refused below and
  // not unlinked.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      if (error) *error = "not a socket, left alone: " + path;
      return Socket();
    }
    // Only a socket that nobody listens at is replaced; another listener keeps its path.
    if (!IsStaleLocalSocket(at)) {
      if (error) *error = "a listener is using the socket, left alone: " + path;
      return Socket();
    }
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetError(error, "socket");
    return Socket();
  }
  Socket socket(fd);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) < 0 || ::listen(fd, 4) < 0) {
    SetError(error, "bind");
    return Socket();
  }
  return socket;
}

Socket Accept(const Socket& listener, int timeoutMs) {
  if (!listener.IsOpen()) return Socket();
  // A time-out and a failed wait look the same to the caller: both give a closed handle.
  if (WaitFor(listener.Descriptor(), POLLIN, timeoutMs, nullptr) <= 0) return Socket();
  int fd;
  do {
    fd = ::accept4(listener.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return Socket(fd);
}

bool SocketPair(Socket& a, Socket& b) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0) return false;
  // Assigning drops whatever `a` and `b` held before, closing it if they were the last copies.
  a = Socket(fds[0]);
  b = Socket(fds[1]);
  return true;
}

IoResult WriteAll(const Socket& socket, const void* data, size_t size) {
  if (!socket.IsOpen()) return IoResult::Failed;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(socket.Descriptor(), p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EPIPE || errno == ECONNRESET ? IoResult::Closed : IoResult::Failed;
    if (n == 0) return IoResult::Failed;
    // send may take only part: of 10 bytes with 4 accepted, `p` moves on by 4 and 6 remain for the
    // next turn.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return IoResult::Done;
}

IoResult ReadSome(const Socket& socket, void* data, size_t size, size_t* got) {
  *got = 0;
  if (!socket.IsOpen()) return IoResult::Failed;
  // Must come before recv, where a result of 0 would be taken for the peer's close.
  if (size == 0) return IoResult::Done;
  for (;;) {
    const ssize_t n = ::recv(socket.Descriptor(), data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ECONNRESET ? IoResult::Closed : IoResult::Failed;
    if (n == 0) return IoResult::Closed;
    *got = static_cast<size_t>(n);
    return IoResult::Done;
  }
}

IoResult ReadExact(const Socket& socket, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    size_t got = 0;
    const IoResult r = ReadSome(socket, p, size, &got);
    // The bytes read before a close or error are already in `data`, but their number is not
    // reported; ReadExactWithin gives it.
    if (r != IoResult::Done) return r;
    p += got;
    size -= got;
  }
  return IoResult::Done;
}

IoResult ReadExactWithin(const Socket& socket, void* data, size_t size, int timeoutMs, size_t* got) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole read, so a peer sending a byte at a time cannot extend it: with
  // 1000 ms allowed and the first bytes after 300, about 700 remain. A negative time counts as 0
  // here, not as no limit.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  char* p = static_cast<char*>(data);
  size_t done = 0;
  if (got) *got = 0;
  while (done < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // Even past the deadline the socket is tested once with a wait of 0, so bytes that have
    // already arrived are still taken.
    const Readiness ready = WaitReadable(socket, left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 0x7FFFFFFF)));
    if (ready == Readiness::Nothing) return IoResult::TimedOut;
    if (ready == Readiness::Error) return IoResult::Failed;
    size_t n = 0;
    const IoResult r = ReadSome(socket, p + done, size - done, &n);
    if (r != IoResult::Done) return r;
    done += n;
    if (got) *got = done;
  }
  return IoResult::Done;
}

int64_t BytesWaiting(const Socket& socket) {
  if (!socket.IsOpen()) return -1;
  int n = 0;
  if (::ioctl(socket.Descriptor(), FIONREAD, &n) < 0) return -1;
  return n;
}

size_t Peek(const Socket& socket, void* data, size_t size) {
  if (!socket.IsOpen() || size == 0) return 0;
  for (;;) {
    // MSG_DONTWAIT applies to this call alone and leaves the descriptor blocking. A result of 0
    // covers no data, end of stream and errors alike.
    const ssize_t n = ::recv(socket.Descriptor(), data, size, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
}

Readiness WaitReadable(const Socket& socket, int timeoutMs) {
  if (!socket.IsOpen()) return Readiness::Error;
  short revents = 0;
  // POLLPRI is asked for so that urgent data ends the wait; it then gives Error even when ordinary
  // data is waiting too.
  const int n = WaitFor(socket.Descriptor(), POLLIN | POLLPRI, timeoutMs, &revents);
  if (n < 0) return Readiness::Error;
  if (n == 0) return Readiness::Nothing;
  // A peer that reset the connection shows both an error and the end of the stream: the read
  // tells it as closed.
  if (revents & (POLLIN | POLLHUP)) return (revents & (POLLNVAL | POLLPRI)) ? Readiness::Error : Readiness::Readable;
  return Readiness::Error;
}

void ShutdownWrite(const Socket& socket) {
  // Only sending ends: the descriptor stays open and the peer's remaining data can still be read.
  if (socket.IsOpen()) ::shutdown(socket.Descriptor(), SHUT_WR);
}

}  // namespace platform::net
