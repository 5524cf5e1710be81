#pragma once

// An impairment relay for UDP tests on the loopback address: it listens on a port of its own,
// forwards every datagram from a client to the target port, and the target's datagrams back
// to the last client it heard, spoiling the traffic as told: dropping (chosen datagrams of the
// client's direction by their index, and a share of all at random from a fixed seed),
// duplicating, swapping neighbours, delaying and capping the rate. One thread; counters for
// the test to wait on.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace test_support {

struct UdpImpairment {
  std::set<uint32_t> dropIndexes;  // datagrams of the client's direction, counted from 0
  double dropShare = 0;            // of every datagram, both directions
  uint32_t duplicateEvery = 0;     // every n-th datagram is sent twice (0: never)
  uint32_t reorderEvery = 0;       // every n-th datagram swaps with the next (0: never)
  uint32_t delayMs = 0;
  uint32_t bytesPerSecond = 0;     // per direction (0: no cap)
  uint32_t seed = 1;
};

class UdpRelay {
public:
  UdpRelay(uint16_t targetPort, const UdpImpairment& impairment);
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  bool IsOpen() const { return socket_ >= 0; }
  // For a target that binds after the relay (0 until then: the client's datagrams are dropped).
  void SetTargetPort(uint16_t port) { targetPort_ = port; }
  uint16_t Port() const { return port_; }
  uint64_t Forwarded() const { return forwarded_; }
  uint64_t Dropped() const { return dropped_; }
  uint64_t Duplicated() const { return duplicated_; }
  uint64_t Reordered() const { return reordered_; }

private:
  void Run();

  UdpImpairment impairment_;
  std::atomic<uint16_t> targetPort_;
  int socket_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> running_{true};
  std::atomic<uint64_t> forwarded_{0}, dropped_{0}, duplicated_{0}, reordered_{0};
  std::thread thread_;
};

}  // namespace test_support
