#pragma once

// Guaranteed messages longer than one packet: split into fragments on the sending side
// (MSG_FRAGMENT on each, MSG_LAST_FRAGMENT on the last, all chained in order) and merged again
// on the receiving side, one list per urgency class. The client and the server share both.

#include <cstdint>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "net/transport/net_message.hpp"

class NetChannel;

// Sends `size` bytes as guaranteed fragments of at most `maxPayload` bytes on the channel
// (urgent: MSG_URGENT on each). The last fragment gets `lastCallback` (null: none) for its
// MsgSent event. `sequence` is the last fragment's. False when the pool had no message.
bool SendGuaranteedFragments(NetChannel* channel, const uint8_t* data, int size, int maxPayload, bool urgent,
                             uint32_t& sequence, NetMessageCallback lastCallback, void* context);

// The fragments of one sender. Not locked: its owner's receive lock guards it.
class NetFragmentCollector {
public:
  enum Result { Pending, Complete, TooLong };
  // Takes one received fragment. Complete: `whole` is the merged message (header fields of the
  // last fragment, fragment bits cleared by the pool's copy). TooLong: the merged length would
  // pass `limit` bytes; the class's fragments are dropped, and so are the rest up to its last
  // fragment. `total` is the merged (or the refused) length.
  Result Add(const Ref<NetMessage>& fragment, int64_t limit, Ref<NetMessage>& whole, int64_t& total);
  void Clear();

private:
  std::vector<Ref<NetMessage>> lists_[2];  // normal, urgent
  int64_t bytes_[2] = {0, 0};
  bool discarding_[2] = {false, false};
};
