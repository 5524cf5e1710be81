#pragma once

// One transport packet in memory: a 24-byte header and the payload, with what the channel
// needs to send, resend and deliver it. All header fields are little-endian:
//
//   offset width  field
//   0      u16    length     total bytes, header included (24 .. 65535)
//   2      u16    flags      MSG_* below
//   4      u32    crc        packet CRC-32 of all `length` bytes with this field 0
//   8      u32    serial     channel serial; 0 = none yet; 1 .. 0xFFFFFFFF, 0 skipped on wrap
//   12     u32    ackSerial  top of the acknowledgement mask (MSG_INSTANT: the ping's serial)
//   16     u32    ackMask    bit k: serial ackSerial - k was received
//   20     u32    word20     mask bits 32..63, or previousSerial (MSG_ORDERED), holdTime
//                            (MSG_INSTANT) or measuredRate (MSG_BANDWIDTH)
//   24     n      payload
//
// Messages come only from GNetMessagePool and are reference-counted; when the last
// reference goes the pool takes the message back. A message is not locked: the thread that
// holds it, or its channel under the channel lock, changes it.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "net/transport/transport_support.hpp"

class NetChannel;
class NetMessage;

enum NetMessageFlag : uint16_t {
  MSG_VIM = 0x8000,
  MSG_URGENT = 0x4000,
  MSG_ORDERED = 0x2000,
  MSG_OUT_OF_BAND = 0x1000,
  MSG_PEER_CONTROL = 0x0800,
  MSG_INSTANT = 0x0400,
  MSG_PING = 0x0200,
  MSG_BANDWIDTH = 0x0100,
  MSG_BACK_TO_BACK = 0x0080,
  MSG_ACK_ONLY = 0x0040,
  MSG_FRAGMENT = 0x0020,
  MSG_LAST_FRAGMENT = 0x0010,
  MSG_VOICE = 0x0008,
  MSG_CONTROL = 0x0001,
};
// Bits only the channel sets; SetFlags keeps them whatever the keep mask.
constexpr uint16_t kTransportFlags = MSG_ORDERED | MSG_INSTANT | MSG_BANDWIDTH | MSG_BACK_TO_BACK | MSG_ACK_ONLY;
constexpr uint16_t kUserFlags = 0xDA3F;
constexpr uint16_t kWord20Flags = MSG_ORDERED | MSG_INSTANT | MSG_BANDWIDTH;

// Message states, also the events handed to the callback.
enum NetMessageState : int {
  MsgSendFailed = 0,
  MsgFree = 3,
  MsgReceived = 5,
  MsgQueued = 8,
  MsgSent = 9,
  MsgDropped = 10,
  MsgResent = 11,
  MsgAcknowledged = 12,
  MsgCancelled = 13,
  MsgNoMoreEvents = 14,
};

constexpr uint32_t kPacketHeaderBytes = 24;

// Called with the message and the event; returns the next event of interest (14: none).
using NetMessageCallback = int (*)(NetMessage* message, int event, void* context);

class NetMessage : public RefCount {
public:
  NetMessage(const NetMessage&) = delete;
  NetMessage& operator=(const NetMessage&) = delete;
  ~NetMessage() override;

  void SetOwner(NetChannel* channel) { owner_ = channel; }
  // Copies `length` bytes as the datagram's header gives them (the caller checked them against
  // the datagram and the capacity); time and queue time = now.
  void SetFromDatagram(const void* bytes);
  // Everything but the payload and the fragment bits; `next` stays clear.
  void CopyFrom(const NetMessage& other);
  // n payload bytes (cut to the capacity, with a report line, when more).
  void setData(const void* bytes, int n);
  // Payload length without copying, clamped to the capacity.
  void SetLength(int n);
  // flags = (flags & (keep | transport bits)) | (set & user bits).
  void SetFlags(uint16_t keep, uint16_t set);
  // MSG_BACK_TO_BACK when on and the message was never resent; whether it is set now.
  bool SetBackToBack(bool on);
  // Delivery after `message` (null: unordered). A guaranteed predecessor makes this message
  // guaranteed and ordered.
  void ChainAfter(NetMessage* message);
  // ChainAfter the owner's last guaranteed message of the same urgency.
  void ChainAfterLast();
  void SetExpiry(uint64_t micros) { expiry_ = micros; }
  void SetCallback(NetMessageCallback callback, int firstEvent, void* context);
  // Hands the message to its owner channel.
  void Send(bool urgent);
  void Cancel();

  uint8_t* GetHeader() const { return buffer_; }
  uint16_t GetFlags() const { return Get16(2); }
  int GetDataLength() const { return static_cast<int>(size_) - static_cast<int>(kPacketHeaderBytes); }
  uint8_t* GetData() const { return buffer_ ? buffer_ + kPacketHeaderBytes : nullptr; }
  const NetAddress& GetAddress() const { return address_; }
  void SetAddress(const NetAddress& address) { address_ = address; }
  uint32_t GetSerial() const { return Get32(8); }
  NetChannel* GetOwner() const { return owner_; }
  uint64_t GetTime() const { return time_; }
  int GetState() const { return state_; }
  bool WasSent() const { return state_ == MsgSent || state_ == MsgResent || state_ == MsgAcknowledged; }

  // Header fields.
  uint16_t GetLength() const { return Get16(0); }
  uint32_t GetAckSerial() const { return Get32(12); }
  uint32_t GetAckMask() const { return Get32(16); }
  uint32_t GetWord20() const { return Get32(20); }
  void SetHeaderFlags(uint16_t flags) { Put16(2, flags); }
  void SetSerial(uint32_t serial) { Put32(8, serial); }
  void SetAckSerial(uint32_t serial) { Put32(12, serial); }
  void SetAckMask(uint32_t mask) { Put32(16, mask); }
  void SetWord20(uint32_t value) { Put32(20, value); }
  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetSize() const { return size_; }
  uint32_t GetSequence() const { return sequence_; }

  // Bookkeeping of the channel (under its lock).
  std::atomic<int> state_{MsgFree};  // also polled by senders on their threads
  uint64_t time_ = 0;
  uint64_t queueTime_ = 0;
  uint64_t timeout_ = 0;
  uint64_t expiry_ = 0;
  bool isPing_ = false;
  bool mayProbe_ = true;
  NetMessageCallback callback_ = nullptr;
  void* context_ = nullptr;
  int interest_ = MsgFree;
  uint32_t pingSerial_ = 0;
  uint64_t pingArrival_ = 0;
  Ref<NetMessage> previous_;

private:
  friend class NetMessagePool;
  explicit NetMessage(uint32_t capacity);
  void Reset();
  void OnUnused() const override;

  uint16_t Get16(int at) const { return uint16_t(buffer_[at] | buffer_[at + 1] << 8); }
  uint32_t Get32(int at) const {
    return uint32_t(buffer_[at]) | uint32_t(buffer_[at + 1]) << 8 | uint32_t(buffer_[at + 2]) << 16 |
           uint32_t(buffer_[at + 3]) << 24;
  }
  void Put16(int at, uint16_t v) {
    buffer_[at] = uint8_t(v);
    buffer_[at + 1] = uint8_t(v >> 8);
  }
  void Put32(int at, uint32_t v) {
    for (int i = 0; i < 4; i++) buffer_[at + i] = uint8_t(v >> (8 * i));
  }

  NetChannel* owner_ = nullptr;
  NetAddress address_;
  uint8_t* buffer_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = kPacketHeaderBytes;
  uint32_t sequence_ = 0;
  NetMessage* nextFree_ = nullptr;  // free list link, under the pool lock
};

// Recycles messages of payloads under 512 bytes in free lists by capacity; larger ones are
// made fresh and freed when released. Thread-safe.
class NetMessagePool {
public:
  NetMessagePool();
  ~NetMessagePool();
  NetMessagePool(const NetMessagePool&) = delete;
  NetMessagePool& operator=(const NetMessagePool&) = delete;

  // A reset message with room for payloadSize bytes, owned by `channel`.
  Ref<NetMessage> newMessage(int payloadSize, NetChannel* channel);
  // Bytes kept in the free lists (buffers and message objects).
  size_t GetFreeBytes() const;
  // Frees the free list whose head is the oldest message; the bytes freed.
  size_t FreeOldest();
  // Frees every free list; the bytes freed.
  size_t FreeAll();
  // Messages handed out and not yet back.
  size_t LiveCount() const;
  // Free messages of one payload capacity (diagnostics and tests).
  size_t FreeCount(uint32_t payloadCapacity) const;

private:
  friend class NetMessage;
  void recycle(NetMessage* message);

  struct Impl;
  Impl* impl_;
};

NetMessagePool& GNetMessagePool();
