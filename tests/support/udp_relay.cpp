/*
 * Carries datagrams between a client and a target through one loopback socket, on a thread that
 * the constructor starts only once the socket is open and bound. Each pass of the loop sends what
 * is due, polls for one datagram, decides its fate and queues the result with a due time. The
 * counters and the target port are atomic, because the test's thread uses them while the loop
 * runs.
 */
#include "support/udp_relay.hpp"

#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "platform/net/udp_socket.hpp"

namespace test_support {

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
using Clock = std::chrono::steady_clock;

struct Scheduled {
  Clock::time_point due;
  std::vector<uint8_t> bytes;
  uint16_t port;
};

}  // namespace

UdpRelay::UdpRelay(uint16_t targetPort, const UdpImpairment& impairment)
    : impairment_(impairment), targetPort_(targetPort) {
  int error = 0;
  socket_ = platform::net::UdpOpen(&error);
  if (socket_ < 0) return;
  if (!platform::net::UdpBind(socket_, kLoopback, 0, &error)) {
    platform::net::UdpClose(socket_);
    socket_ = -1;
    return;
  }
  platform::net::UdpSetReceiveBuffer(socket_, 1 << 20, nullptr);
  port_ = platform::net::UdpLocalPort(socket_);
  thread_ = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay() {
  // The loop uses the socket, so it is stopped and joined before the close. Datagrams still queued
  // or held at that point are not sent.
  running_ = false;
  if (thread_.joinable()) thread_.join();
  platform::net::UdpClose(socket_);
}

void UdpRelay::Run() {
  std::mt19937 random(impairment_.seed);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  std::deque<Scheduled> queue;  // in due order per direction: delays are equal
  Clock::time_point nextFree[2] = {Clock::now(), Clock::now()};
  std::vector<uint8_t> held[2];
  uint16_t client = 0;
  uint32_t clientIndex = 0, count = 0;
  uint8_t buffer[65536];
  while (running_) {
    const Clock::time_point now = Clock::now();
    while (!queue.empty() && queue.front().due <= now) {
      int error = 0;
      platform::net::UdpSendTo(socket_, queue.front().bytes.data(), queue.front().bytes.size(), kLoopback,
                               queue.front().port, &error);
      forwarded_++;
      queue.pop_front();
    }
    if (platform::net::UdpPoll(socket_, 1) <= 0) continue;
    uint32_t ip = 0;
    uint16_t from = 0;
    int error = 0;
    const int n = platform::net::UdpReceiveFrom(socket_, buffer, sizeof buffer, &ip, &from, &error);
    if (n < 0) continue;
    const uint16_t target = targetPort_;
    // The source port alone tells the direction. Until a client has been heard, the target's
    // datagrams have nowhere to go and are skipped without being counted.
    const int direction = from == target ? 1 : 0;
    if (direction == 0) client = from;
    const uint16_t to = direction == 0 ? target : client;
    if (to == 0) continue;
    count++;
    // The index advances only for the client's datagrams, and not while the target port is 0.
    if (direction == 0 && impairment_.dropIndexes.count(clientIndex++)) {
      dropped_++;
      continue;
    }
    if (impairment_.dropShare > 0 && share(random) < impairment_.dropShare) {
      dropped_++;
      continue;
    }
    std::vector<uint8_t> bytes(buffer, buffer + n);
    std::vector<std::vector<uint8_t>> out;
    // count runs over both directions and includes dropped datagrams. With reorderEvery 3, the
    // third one is held until another of its own direction passes the drops.
    if (impairment_.reorderEvery && count % impairment_.reorderEvery == 0 && held[direction].empty()) {
      held[direction] = bytes;
      reordered_++;
      continue;
    }
    out.push_back(bytes);
    if (!held[direction].empty()) {
      out.push_back(std::move(held[direction]));
      held[direction].clear();
    }
    if (impairment_.duplicateEvery && count % impairment_.duplicateEvery == 0) {
      out.push_back(bytes);
      duplicated_++;
    }
    for (auto& d : out) {
      Clock::time_point due = now + std::chrono::milliseconds(impairment_.delayMs);
      if (impairment_.bytesPerSecond) {
        // With a cap of 100000, a datagram of 972 bytes costs 1000 * 1000000 / 100000 = 10000
        // microseconds. Two arriving together on an idle direction with delayMs 5 are due after 10
        // and 20 ms.
        const auto cost = std::chrono::microseconds(uint64_t(d.size() + 28) * 1000000 / impairment_.bytesPerSecond);
        // Idle time is not saved up for a later burst.
        if (nextFree[direction] < now) nextFree[direction] = now;
        nextFree[direction] += cost;
        if (nextFree[direction] > due) due = nextFree[direction];
      }
      Scheduled s{due, std::move(d), to};
      // Searching from the back with a strict comparison keeps datagrams of equal due time in
      // their order of arrival.
      auto at = queue.end();
      while (at != queue.begin() && std::prev(at)->due > s.due) --at;
      queue.insert(at, std::move(s));
    }
  }
}

}  // namespace test_support
