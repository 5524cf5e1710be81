/*
 * Splits a long guaranteed message into chained packets for sending and joins the pieces again on
 * arrival. Joining relies on fragments being added in send order, since pieces are appended as
 * they come and the one flagged last closes the message. Normal and urgent fragments are gathered
 * apart, so the two kinds may interleave.
 */
#include "net/transport/net_fragments.hpp"

#include <algorithm>
#include <cstring>

#include "net/transport/net_channel.hpp"

bool SendGuaranteedFragments(NetChannel* channel, const uint8_t* data, int size, int maxPayload, bool urgent,
                             uint32_t& sequence, NetMessageCallback lastCallback, void* context) {
  if (!channel || !data || size <= 0 || maxPayload <= 0) return false;
  const uint16_t urgentFlag = urgent ? MSG_URGENT : 0;
  // With size 1200 and maxPayload 500 the pieces are 500, 500 and 200 bytes, and only the one at
  // offset 1000 is last.
  for (int at = 0; at < size; at += maxPayload) {
    const int piece = std::min(maxPayload, size - at);
    const bool last = at + piece >= size;
    Ref<NetMessage> msg = GNetMessagePool().newMessage(piece, channel);
    if (!msg) return false;
    msg->SetFlags(0, uint16_t(MSG_VIM | MSG_FRAGMENT | urgentFlag | (last ? MSG_LAST_FRAGMENT : 0)));
    // Reads the urgent bit to pick its chain, so the flags must be set before this.
    msg->ChainAfterLast();
    if (last && lastCallback) msg->SetCallback(lastCallback, MsgSent, context);
    msg->setData(data + at, piece);
    sequence = msg->GetSequence();
    msg->Send(false);
  }
  return true;
}

NetFragmentCollector::Result NetFragmentCollector::Add(const Ref<NetMessage>& fragment, int64_t limit,
                                                       Ref<NetMessage>& whole, int64_t& total) {
  whole = nullptr;
  const uint16_t flags = fragment->GetFlags();
  const int k = (flags & MSG_URGENT) ? 1 : 0;
  std::vector<Ref<NetMessage>>& list = lists_[k];
  const bool last = (flags & MSG_LAST_FRAGMENT) != 0;
  total = bytes_[k] + fragment->GetDataLength();
  if (discarding_[k]) {
    if (last) discarding_[k] = false;
    return Pending;
  }
  if (total > limit) {
    // If the refused fragment is itself the last one, nothing of its message follows and the next
    // fragment starts afresh.
    discarding_[k] = !last;
    list.clear();
    bytes_[k] = 0;
    return TooLong;
  }
  list.push_back(fragment);
  bytes_[k] = total;
  if (!last) return Pending;
  bytes_[k] = 0;
  whole = GNetMessagePool().newMessage(int(total), nullptr);
  if (!whole) {
    list.clear();
    return Pending;
  }
  whole->CopyFrom(*fragment);
  // CopyFrom brings neither length nor payload, so both are filled in here.
  whole->SetLength(int(total));
  uint8_t* out = whole->GetData();
  for (const auto& f : list) {
    std::memcpy(out, f->GetData(), size_t(f->GetDataLength()));
    out += f->GetDataLength();
  }
  list.clear();
  return Complete;
}

void NetFragmentCollector::Clear() {
  for (int k = 0; k < 2; k++) {
    lists_[k].clear();
    bytes_[k] = 0;
    discarding_[k] = false;
  }
}
