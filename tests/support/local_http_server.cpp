/*
 * Serves canned HTTP replies on a loopback port from one background thread, which takes
 * connections one after another. Callers set replies by request target and read back the request
 * heads, while the thread looks the replies up; a mutex guards the replies, the recorded requests
 * and the served count. A pipe carries the stop signal: each poll watches its read end beside the
 * socket, so destruction interrupts a wait at whatever stage a connection has reached.
 */
#include "support/local_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace test_support {
namespace {

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the whole test process.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// The request target of a request line "GET <target> HTTP/1.1".
std::string RequestTarget(const std::string& head) {
  const size_t first = head.find(' ');
  if (first == std::string::npos) return std::string();
  const size_t second = head.find(' ', first + 1);
  if (second == std::string::npos) return std::string();
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from index 4:
  // "/a". A query string stays part of the target.
  return head.substr(first + 1, second - first - 1);
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) return;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back for the URLs.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return;
  }
  listenFd_ = fd;
  port_ = ntohs(address.sin_port);
  // Started last, because the thread reads listenFd_ and wakeFds_ without the lock.
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  // The byte is never read, so the pipe stays readable for Answer's poll and then for Serve's. The
  // join must precede the closes, as the thread still polls these descriptors.
  if (wakeFds_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(wakeFds_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
  for (int fd : wakeFds_) {
    if (fd >= 0) close(fd);
  }
}

std::string LocalHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string LocalHttpServer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

void LocalHttpServer::SetReply(const std::string& target, const Reply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[target] = reply;
}

std::vector<std::string> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LocalHttpServer::WaitServed(size_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts connections since the start, including those that ended without a reply, and has no
  // timeout.
  served_.wait(lock, [&] { return servedCount_ >= count; });
}

void LocalHttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    close(client);
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted after the close, so a caller released by WaitServed knows that the server's end of
    // that connection is gone.
    ++servedCount_;
    served_.notify_all();
  }
}

void LocalHttpServer::Answer(int client) {
  // Read the request head; a client that sends more than 64 KiB of it is not one of ours.
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd fds[2] = {{client, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  Reply reply;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the lookup, so requests answered with 404 are listed too.
    requests_.push_back(head);
    auto found = replies_.find(RequestTarget(head));
    if (found != replies_.end()) {
      // Copied under the lock, so a slow or stalled send doesn't block SetReply or Requests.
      reply = found->second;
      known = true;
    }
  }
  if (!known) {
    reply.status = 404;
    reply.body = "not here";
  }
  if (reply.stall) {
    // Hold the connection until the client closes it or the server stops.
    for (;;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
      const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) return;
    }
  }
  std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\nConnection: close\r\n";
  if (reply.sendLength) {
    // A nonzero announcedLength overrides the real size: 10 announced for a 4-byte body leaves the
    // client 6 bytes short.
    const uint64_t length = reply.announcedLength ? reply.announcedLength : reply.body.size();
    answer += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  if (!reply.location.empty()) answer += "Location: " + reply.location + "\r\n";
  answer += "\r\n";
  if (SendAll(client, answer)) SendAll(client, reply.body);
  shutdown(client, SHUT_WR);
  // Wait for the client to close its end, so it never sees a reset before it read the body.
  for (;;) {
    pollfd fds[2] = {{client, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, 5000) <= 0 || fds[1].revents != 0) return;
    if (recv(client, buffer, sizeof(buffer), 0) <= 0) return;
  }
}

}  // namespace test_support
