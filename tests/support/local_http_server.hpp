#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for download tests: one thread, one connection at a
// time, every answer closes its connection. Each path gets a canned reply; unknown paths get
// 404. A stalled reply sends nothing and holds the connection until the client gives up or
// the server is destroyed, so time-out tests need no sleeping on either side.
//
// Thread-safe: replies may be set and requests read from the test thread while the server
// thread serves.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class LocalHttpServer {
public:
  struct Reply {
    int status = 200;
    std::string body;
    bool sendLength = true;       // Content-Length header; else the body ends with the connection
    uint64_t announcedLength = 0; // when not 0, the length announced in place of the real one
    std::string location;         // a Location header, for redirects
    bool stall = false;           // answer nothing until the client closes
  };

  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  bool Listening() const { return listenFd_ >= 0; }
  uint16_t Port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string HostPort() const;
  // "http://127.0.0.1:<port>" + path
  std::string Url(const std::string& path) const;

  // Replies to requests whose target is `target` (the path, or the whole URL for requests
  // through a proxy).
  void SetReply(const std::string& target, const Reply& reply);
  // The request heads received so far (request line and headers), in order of arrival.
  std::vector<std::string> Requests() const;
  // Waits until `count` connections have been served completely.
  void WaitServed(size_t count) const;

private:
  void Serve();
  void Answer(int client);

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable served_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requests_;
  size_t servedCount_ = 0;
  std::thread thread_;
};

}  // namespace test_support
