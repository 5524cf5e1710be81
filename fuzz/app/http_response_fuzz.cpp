// Answers a download with arbitrary bytes: a loopback server thread sends the input as the whole
// HTTP response (status line, headers, body, in any shape) and closes. The download to memory
// must end (the time-outs bound it), never hand over more than its cap, and answer either a
// block of the size it reports or nothing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "config/download/internet_download.hpp"

namespace {

constexpr size_t kCap = 4096;

// One listening socket for the whole run; each input is served to the next connection.
class ResponseServer {
public:
  ResponseServer() {
    // The loopback server is reached directly, whatever proxy the environment names.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    setenv("no_proxy", "127.0.0.1", 1);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
  }

  int Port() const { return port_; }

  // Serves `response` to one connection on a thread of its own.
  std::thread Serve(std::string response) {
    return std::thread([this, response = std::move(response)] {
      // A download that never connects leaves the thread after a while instead of blocking.
      pollfd ready = {listener_, POLLIN, 0};
      if (poll(&ready, 1, 5000) <= 0) return;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      char request[4096];
      // The request is read up to its blank line (or what arrives first), then answered.
      std::string seen;
      while (seen.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, request, sizeof(request), 0);
        if (n <= 0) break;
        seen.append(request, static_cast<size_t>(n));
      }
      size_t sent = 0;
      while (sent < response.size()) {
        const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(client, SHUT_RDWR);
      close(client);
    });
  }

private:
  int listener_ = -1;
  int port_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ResponseServer* server = new ResponseServer;
  std::thread serving = server->Serve(std::string(reinterpret_cast<const char*>(data), size));
  InternetDownloadLimits limits;
  limits.connectTimeoutMs = 2000;
  limits.totalTimeoutMs = 3000;
  limits.maxMemoryBytes = kCap;
  const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/squad.xml";
  size_t got = 12345;
  const DownloadedBlock block = DownloadToMemory(url.c_str(), &got, "", limits);
  serving.join();
  if (block.IsNull() ? got != 0 : (got != block.Size() || got > kCap || block.Capacity() < got)) __builtin_trap();
  return 0;
}
