/*
 * Implements the packet buffer, header and payload in one block, and the pool that hands such
 * buffers out and takes them back. A message comes from the pool, gets its flags, its place in the
 * guaranteed order and its data, and goes to its owning channel through Send. When its last
 * reference goes, OnUnused returns it to the pool, which keeps small ones in free lists by payload
 * capacity. One lock guards the free lists and the set of messages in use.
 */
#include "net/transport/net_message.hpp"

#include <atomic>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "net/transport/net_channel.hpp"
#include "platform/os/sync.hpp"

namespace {

// Payload capacities from this size up are never kept: recycle deletes them and newMessage doesn't
// search for them.
constexpr uint32_t kPooledPayloadLimit = 512;
std::atomic<uint32_t> gMessageSequence{0};

}  // namespace

// Capacity counts the header too, and is raised to at least that size because Reset writes header
// fields straight away.
NetMessage::NetMessage(uint32_t capacity) : capacity_(capacity < kPacketHeaderBytes ? kPacketHeaderBytes : capacity) {
  buffer_ = new uint8_t[capacity_];
  Reset();
}

NetMessage::~NetMessage() { delete[] buffer_; }

// Leaves sequence_ and nextFree_ alone: FreeOldest still compares the sequence of messages lying
// in the free lists.
void NetMessage::Reset() {
  state_ = MsgFree;
  callback_ = nullptr;
  context_ = nullptr;
  previous_ = nullptr;
  owner_ = nullptr;
  std::memset(buffer_, 0, capacity_);
  size_ = kPacketHeaderBytes;
  Put16(0, kPacketHeaderBytes);
  SetAckSerial(1);
  interest_ = MsgFree;
  address_ = NetAddress{0, 0};
  isPing_ = false;
  time_ = queueTime_ = timeout_ = expiry_ = 0;
  pingSerial_ = 0;
  pingArrival_ = 0;
  mayProbe_ = true;
}

void NetMessage::OnUnused() const {
  // A queued message holds the one before it: a long queue is let go one message at a time,
  // never by recursion through the chain (thousands of messages would overflow the stack).
  NetMessage* self = const_cast<NetMessage*>(this);
  Ref<NetMessage> chain = self->previous_;
  self->previous_ = nullptr;
  GNetMessagePool().recycle(self);
  // A count of 1 means only this local reference is left. Unlinking the next message first lets
  // this one go with an empty previous_, so its own OnUnused has no chain to walk. The walk ends
  // at a message someone else still holds, which keeps the rest alive.
  while (chain && chain->RefCounter() == 1) {
    Ref<NetMessage> next = chain->previous_;
    chain->previous_ = nullptr;
    chain = next;
  }
}

// The first two bytes give the length, low byte first, header included. It is clamped between the
// header size and this buffer's capacity, so the source must hold at least a full header.
void NetMessage::SetFromDatagram(const void* bytes) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t length = uint32_t(p[0] | p[1] << 8);
  if (length > capacity_) length = capacity_;
  if (length < kPacketHeaderBytes) length = kPacketHeaderBytes;
  std::memcpy(buffer_, p, length);
  size_ = length;
  time_ = queueTime_ = GetTimeMicros();
}

// Copies header fields, timing, callback and chain link, but not payload, length or sequence. The
// fragment bits stay those of this message, so a fresh one from the pool ends up without them.
void NetMessage::CopyFrom(const NetMessage& o) {
  owner_ = o.owner_;
  address_ = o.address_;
  state_ = o.state_.load();
  SetHeaderFlags(uint16_t((o.GetFlags() & ~(MSG_FRAGMENT | MSG_LAST_FRAGMENT)) |
                          (GetFlags() & (MSG_FRAGMENT | MSG_LAST_FRAGMENT))));
  SetSerial(o.GetSerial());
  SetAckSerial(o.GetAckSerial());
  SetAckMask(o.GetAckMask());
  SetWord20(o.GetWord20());
  time_ = o.time_;
  queueTime_ = o.queueTime_;
  timeout_ = o.timeout_;
  expiry_ = o.expiry_;
  isPing_ = o.isPing_;
  mayProbe_ = o.mayProbe_;
  callback_ = o.callback_;
  context_ = o.context_;
  interest_ = o.interest_;
  pingSerial_ = o.pingSerial_;
  pingArrival_ = o.pingArrival_;
  previous_ = o.previous_;
}

void NetMessage::setData(const void* bytes, int n) {
  if (n < 0) n = 0;
  const int room = static_cast<int>(capacity_ - kPacketHeaderBytes);
  if (n > room) {
    ReportMessage("setData length %d>%d", n, room);
    LogMessage("Message data buffer overflow");
    n = room;
  }
  if (n > 0) std::memcpy(buffer_ + kPacketHeaderBytes, bytes, n);
  SetLength(n);
}

void NetMessage::SetLength(int n) {
  const int room = static_cast<int>(capacity_ - kPacketHeaderBytes);
  if (n < 0) n = 0;
  if (n > room) n = room;
  size_ = uint32_t(n) + kPacketHeaderBytes;
  // The header's length field has 16 bits and stops at 65535, while size_ keeps the real length,
  // as a merged message can be longer than any packet.
  Put16(0, size_ > 65535 ? uint16_t(65535) : uint16_t(size_));
}

// Transport flags survive even with keep 0, and bits of set outside the user flags are ignored.
void NetMessage::SetFlags(uint16_t keep, uint16_t set) {
  SetHeaderFlags(uint16_t((GetFlags() & (keep | kTransportFlags)) | (set & kUserFlags)));
}

bool NetMessage::SetBackToBack(bool on) {
  const bool mark = on && mayProbe_;
  SetHeaderFlags(mark ? uint16_t(GetFlags() | MSG_BACK_TO_BACK) : uint16_t(GetFlags() & ~MSG_BACK_TO_BACK));
  return mark;
}

// Null removes the ordering, and a predecessor that isn't guaranteed leaves this message
// unchanged. A predecessor that already has a serial is named by number; with serial 0 the message
// itself is held, so that the serial can be read later.
void NetMessage::ChainAfter(NetMessage* message) {
  if (!message) {
    SetHeaderFlags(uint16_t(GetFlags() & ~MSG_ORDERED));
    previous_ = nullptr;
    return;
  }
  if (!(message->GetFlags() & MSG_VIM)) return;
  SetHeaderFlags(uint16_t(GetFlags() | MSG_VIM | MSG_ORDERED));
  if (message->GetSerial() != 0) {
    SetWord20(message->GetSerial());
    previous_ = nullptr;
  } else {
    previous_ = message;
  }
}

void NetMessage::ChainAfterLast() {
  // Each urgency class has its own last guaranteed message, so MSG_URGENT must be final before
  // this call. Without an owner or a predecessor the message goes unordered.
  Ref<NetMessage> last = owner_ ? owner_->GetLastGuaranteed((GetFlags() & MSG_URGENT) != 0) : Ref<NetMessage>();
  if (!last) {
    SetHeaderFlags(uint16_t(GetFlags() & ~MSG_ORDERED));
    previous_ = nullptr;
    return;
  }
  SetHeaderFlags(uint16_t(GetFlags() | MSG_VIM | MSG_ORDERED | (last->GetFlags() & MSG_URGENT)));
  if (last->GetSerial() != 0) {
    SetWord20(last->GetSerial());
    previous_ = nullptr;
  } else {
    previous_ = last;
  }
}

void NetMessage::SetCallback(NetMessageCallback callback, int firstEvent, void* context) {
  callback_ = callback;
  context_ = context;
  interest_ = callback ? firstEvent : MsgFree;
}

void NetMessage::Send(bool urgent) {
  if (owner_) owner_->Enqueue(this, urgent);
}

// The state changes before the callback runs, and the callback's return value becomes the next
// event of interest. MsgNoMoreEvents silences it for good until another callback is set.
void NetMessage::Cancel() {
  state_ = MsgCancelled;
  if (callback_ && interest_ != MsgNoMoreEvents) interest_ = callback_(this, MsgCancelled, context_);
}

struct NetMessagePool::Impl {
  mutable platform::CriticalSection lock;
  std::unordered_map<uint32_t, NetMessage*> free;  // payload capacity -> list
  std::unordered_set<NetMessage*> live;
  Impl() {
    free.max_load_factor(0.5f);
    free.reserve(200);
    live.max_load_factor(0.5f);
    live.reserve(6);
  }
};

NetMessagePool::NetMessagePool() : impl_(new Impl) {}

NetMessagePool::~NetMessagePool() {
  FreeAll();
  delete impl_;
}

Ref<NetMessage> NetMessagePool::newMessage(int payloadSize, NetChannel* channel) {
  if (payloadSize < 0) payloadSize = 0;
  NetMessage* message = nullptr;
  {
    platform::ScopedCriticalSection hold(impl_->lock);
    if (uint32_t(payloadSize) < kPooledPayloadLimit) {
      // A somewhat larger buffer will do: a quarter more, but at least 32 sizes are tried,
      // smallest first. A payload of 200 tries 200 to 249, one of 100 tries 100 to 131.
      const uint32_t window = payloadSize / 4 > 32 ? uint32_t(payloadSize) / 4 : 32;
      for (uint32_t c = payloadSize; c < payloadSize + window; c++) {
        auto it = impl_->free.find(c);
        if (it == impl_->free.end()) continue;
        message = it->second;
        // An emptied list loses its map entry, because FreeOldest reads the head of every entry
        // without a null test.
        if (message->nextFree_) it->second = message->nextFree_;
        else impl_->free.erase(it);
        message->nextFree_ = nullptr;
        message->Reset();
        break;
      }
    }
    if (!message) message = new NetMessage(uint32_t(payloadSize) + kPacketHeaderBytes);
    impl_->live.insert(message);
    // Numbers start at 1 and are given anew at each hand-out, so a reused buffer never carries its
    // former sequence.
    message->sequence_ = gMessageSequence.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  message->SetOwner(channel);
  return Ref<NetMessage>(message);
}

void NetMessagePool::recycle(NetMessage* message) {
  platform::ScopedCriticalSection hold(impl_->lock);
  // A message that isn't in the live set didn't come from newMessage, so it is deleted instead of
  // pooled.
  if (impl_->live.erase(message) == 0) {
    delete message;
    return;
  }
  const uint32_t payload = message->capacity_ - kPacketHeaderBytes;
  if (payload >= kPooledPayloadLimit) {
    delete message;
    return;
  }
  message->Reset();
  // For a new capacity the map creates a null head, which then ends the list.
  NetMessage*& head = impl_->free[payload];
  message->nextFree_ = head;
  head = message;
}

size_t NetMessagePool::GetFreeBytes() const {
  platform::ScopedCriticalSection hold(impl_->lock);
  size_t bytes = 0;
  for (const auto& [capacity, head] : impl_->free) {
    for (NetMessage* m = head; m; m = m->nextFree_) bytes += m->capacity_ + sizeof(NetMessage);
  }
  return bytes;
}

// Frees one whole capacity list, the one whose head has the lowest sequence. Only heads are
// compared, and a head is the message recycled last: with heads 40 and 900, the list headed by 40
// goes, whatever lies deeper in the other. Returns 0 only when no list is left, which is what ends
// the loop in FreeAll.
size_t NetMessagePool::FreeOldest() {
  platform::ScopedCriticalSection hold(impl_->lock);
  auto oldest = impl_->free.end();
  for (auto it = impl_->free.begin(); it != impl_->free.end(); ++it) {
    if (oldest == impl_->free.end() || it->second->sequence_ < oldest->second->sequence_) oldest = it;
  }
  if (oldest == impl_->free.end()) return 0;
  size_t bytes = 0;
  for (NetMessage* m = oldest->second; m;) {
    NetMessage* next = m->nextFree_;
    bytes += m->capacity_ + sizeof(NetMessage);
    delete m;
    m = next;
  }
  impl_->free.erase(oldest);
  return bytes;
}

size_t NetMessagePool::FreeAll() {
  size_t bytes = 0;
  for (size_t b; (b = FreeOldest()) != 0;) bytes += b;
  return bytes;
}

size_t NetMessagePool::LiveCount() const {
  platform::ScopedCriticalSection hold(impl_->lock);
  return impl_->live.size();
}

// Counts this exact capacity only, not the larger ones newMessage might also use.
size_t NetMessagePool::FreeCount(uint32_t payloadCapacity) const {
  platform::ScopedCriticalSection hold(impl_->lock);
  auto it = impl_->free.find(payloadCapacity);
  size_t n = 0;
  if (it != impl_->free.end()) {
    for (NetMessage* m = it->second; m; m = m->nextFree_) n++;
  }
  return n;
}

namespace {

// Gives the pool's free lists back under memory pressure.
class NetMessagePoolMemory : public MemoryFreeOnDemandHelper {
public:
  explicit NetMessagePoolMemory(NetMessagePool& pool) : pool_(pool) { RegisterFreeOnDemandMemory(this); }
  // One item here is a full list of equal capacity, not a single message.
  size_t FreeOneItem() override { return pool_.FreeOldest(); }
  float Priority() const override { return 0.2f; }
  RStringCT GetDebugName() const override { return RStringCT("NetMsg"); }
  size_t MemoryControlled() const override { return pool_.GetFreeBytes(); }

private:
  NetMessagePool& pool_;
};

}  // namespace

NetMessagePool& GNetMessagePool() {
  // Never destroyed: messages may be released by threads still running at exit.
  static NetMessagePool* pool = new NetMessagePool;
  // Made after the pool because it keeps a reference to it, and likewise never destroyed.
  static NetMessagePoolMemory* memory = new NetMessagePoolMemory(*pool);
  (void)memory;
  return *pool;
}
