#pragma once

// Stream sockets: TCP over IPv4 and local (Unix-domain) stream sockets, with blocking writes
// and reads, a test for waiting data and a wait for readability with a time-out. A handle closes
// its descriptor when the last copy of it goes away. SIGPIPE is never raised by a write: a peer
// that has gone answers Closed instead.
//
// A handle may be used from one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::net {

enum class IoResult {
  Done,      // all asked bytes moved
  Closed,    // the peer closed the connection (a read of 0 bytes, a broken pipe)
  Failed,    // any other error
  TimedOut,  // the time allowed passed before all asked bytes arrived
};

enum class Readiness {
  Nothing,   // the time-out passed without data
  Readable,  // data waits, or the peer closed (the next read tells which)
  Error,     // an error or an exceptional condition on the socket
};

class Socket {
public:
  Socket() = default;
  // Takes over an open descriptor.
  explicit Socket(int fd);

  bool IsOpen() const { return fd_ != nullptr; }
  int Descriptor() const;
  // Drops this copy; the descriptor closes with the last one.
  void Reset() { fd_.reset(); }

private:
  struct Descriptor_;
  std::shared_ptr<Descriptor_> fd_;
};

// Connects (blocking) to a dotted IPv4 address and a port; a closed socket on failure, with the
// reason in `error` when given.
Socket ConnectTcp(const std::string& address, uint16_t port, std::string* error = nullptr);
// Listens on a port: on the loopback address, or on every address when `anyAddress`. Port 0
// takes a free port, given back in `boundPort`.
Socket ListenTcp(uint16_t port, bool anyAddress, uint16_t* boundPort = nullptr, std::string* error = nullptr);
// Connects to / listens at a local stream socket of the given path. Listening replaces a stale
// socket file of that name (one whose connection is refused: nobody listens there); it refuses
// a socket that is still listened at and anything that is not a socket. A probe connection
// tells a live listener from a stale file, so the listener there sees one connection that
// closes at once.
Socket ConnectLocal(const std::string& path, std::string* error = nullptr);
Socket ListenLocal(const std::string& path, std::string* error = nullptr);
// Takes the next connection of a listening socket, waiting at most `timeoutMs` (-1: no limit).
Socket Accept(const Socket& listener, int timeoutMs);
// Two connected local stream sockets.
bool SocketPair(Socket& a, Socket& b);

// Writes all bytes (retrying partial writes).
IoResult WriteAll(const Socket& socket, const void* data, size_t size);
// Reads exactly `size` bytes, blocking until they arrived.
IoResult ReadExact(const Socket& socket, void* data, size_t size);
// As ReadExact, but gives up with TimedOut when the bytes have not all arrived `timeoutMs`
// after the call (a peer that stopped in the middle of what it sends); `got` (when given) is
// the count that did arrive.
IoResult ReadExactWithin(const Socket& socket, void* data, size_t size, int timeoutMs, size_t* got = nullptr);
// Reads what is waiting, at most `size` bytes, blocking for at least one; `got` is the count.
IoResult ReadSome(const Socket& socket, void* data, size_t size, size_t* got);
// Bytes waiting to be read without blocking; -1 on an error.
int64_t BytesWaiting(const Socket& socket);
// Copies up to `size` waiting bytes without taking them; the count copied (0 when none wait).
size_t Peek(const Socket& socket, void* data, size_t size);
// Waits until data can be read; `timeoutMs` 0 only tests, -1 waits without limit.
Readiness WaitReadable(const Socket& socket, int timeoutMs);
// Closes the sending direction: the peer reads the end of the stream.
void ShutdownWrite(const Socket& socket);

}  // namespace platform::net
