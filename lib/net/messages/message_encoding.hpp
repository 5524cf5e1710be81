#pragma once

// The byte form of the network messages. Byte-aligned and little-endian; every item costs only
// its value, in the form its data type and compression give: integers as 7-bit groups (unsigned,
// or signed as 2v / 2(-v) + 1), floats as one byte over a fixed range or as signed steps of
// 1/254 around one, unit directions and world positions packed into 32 bits, orientations into
// 10 bytes, and frequent names as their place in a fixed name table (network_name_tables.hpp).
//
// A single message is its type (unsigned groups), its time (4 bytes) and its items; a batch is
// type 3, the time, the count, then per message its type and its items. Nothing else is written:
// the two ends walk the same formats (message_registry.hpp).
//
// Reading never passes the end of the bytes: every count is checked against the bytes left (at
// the element's least size) and a cap before anything is sized, a text must end inside the
// payload, and nested messages go at most kMaxMessageNesting deep.
//
// Main thread only; a buffer belongs to one call.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/packed_vector.hpp"
#include "core/math/vector3.hpp"
#include "net/messages/network_message_format.hpp"

class MessageFormatSource;

// Nested messages deeper than this are neither written nor read.
constexpr int kMaxMessageNesting = 4;
// No array of a received message holds more elements than this.
constexpr int32_t kMaxMessageArrayCount = 1 << 20;

// The bytes of one payload: written into its own array, or read from outside bytes (a received
// packet). A counting buffer keeps no bytes and only counts what would be written.
class MessageBuffer {
public:
  MessageBuffer() { bytes_.resize(1024); }
  MessageBuffer(const uint8_t* data, int size) : external_(data), externalSize_(size < 0 ? 0 : size) {}
  // A write buffer in the room of `reuse` (its bytes dropped), so that a caller's buffer is
  // written again without a new allocation; TakeBytes hands the bytes back.
  explicit MessageBuffer(std::vector<uint8_t>&& reuse) : bytes_(std::move(reuse)) {
    bytes_.resize(bytes_.capacity() < 1024 ? 1024 : bytes_.capacity());
  }
  static MessageBuffer Counting() {
    MessageBuffer buffer(nullptr, 0);
    buffer.counting_ = true;
    return buffer;
  }
  void TakeBytes(std::vector<uint8_t>& out) {
    bytes_.resize(static_cast<size_t>(written_));
    out.swap(bytes_);
    bytes_.clear();
    position_ = written_ = 0;
  }

  void Write(const void* data, int n) {
    if (n <= 0) return;
    const int end = position_ + n;
    if (!counting_) {
      if (static_cast<size_t>(end) > bytes_.size()) Grow(static_cast<size_t>(end));
      if (n == 1) {
        bytes_[static_cast<size_t>(position_)] = *static_cast<const uint8_t*>(data);
      } else {
        std::memcpy(bytes_.data() + position_, data, static_cast<size_t>(n));
      }
    }
    position_ = end;
    if (end > written_) written_ = end;
  }
  void WriteByte(uint8_t byte) { Write(&byte, 1); }
  // Reads n bytes; a read that does not fit fails and leaves the position as it was.
  bool Read(void* data, int n) {
    if (n < 0 || n > Left()) return false;
    if (n > 0) std::memcpy(data, Data() + position_, static_cast<size_t>(n));
    position_ += n;
    return true;
  }
  bool ReadByte(uint8_t& byte) { return Read(&byte, 1); }

  int Position() const { return position_; }
  void SetPosition(int position) { position_ = position; }
  // The bytes written, or the size of the outside bytes.
  int Size() const { return external_ ? externalSize_ : written_; }
  int Left() const { return Size() - position_; }
  const uint8_t* Data() const { return external_ ? external_ : bytes_.data(); }

private:
  void Grow(size_t needed) { bytes_.resize(needed > 2 * bytes_.size() ? needed : 2 * bytes_.size()); }

  // The room written into (its size is the room, not the bytes written).
  std::vector<uint8_t> bytes_;
  const uint8_t* external_ = nullptr;
  int externalSize_ = 0;
  int position_ = 0;
  int written_ = 0;
  bool counting_ = false;
};

// The variable-length integers.
void WriteUVarint(MessageBuffer& buffer, uint32_t value);
bool ReadUVarint(MessageBuffer& buffer, uint32_t& value);
void WriteSVarint(MessageBuffer& buffer, int32_t value);
bool ReadSVarint(MessageBuffer& buffer, int32_t& value);

// Rounds to the nearest integer, ties to even (exact for |x| below 2^22).
int32_t RoundHalfEven(float x);
// The one-byte float codes (NCTFloat0To1 .. NCTFloatAngle) and back.
uint8_t EncodeFloatByte(float value, int compression);
float DecodeFloatByte(uint8_t byte, int compression);
// The step count of NCTFloatMostly0To1 / NCTFloatMostlyAngle and back.
int32_t EncodeFloatSteps(float value, int compression);
float DecodeFloatSteps(int32_t steps, int compression);
// Unit directions and world positions travel in the 32-bit codes of core/math/packed_vector.hpp.
// An orientation (aside, up, direction) in 10 bytes; a direction shorter than 0.5 as zeros, which
// read back as the zero matrix.
void PackOrientation(const Matrix3& orientation, uint8_t out[10]);
Matrix3 UnpackOrientation(const uint8_t in[10]);

// The items of a record with a format: bound items from their fields, unbound ones from their
// defaults. False, with a report line, for an item the codec cannot write (a compression its
// data type does not take, nesting too deep): the bytes then do not form a message.
bool EncodeItems(MessageBuffer& buffer, const NetworkMessage& message, const NetworkMessageFormatBase& format,
                 const MessageFormatSource& formats, int depth = 0);
// Reads the items into the record (unbound ones into a scratch value that is dropped); on a
// client's formats a record of type 4 and above takes the local defaults first. False, with the
// report lines of the failing item, when the bytes are not the items.
bool DecodeItems(MessageBuffer& buffer, NetworkMessage& message, int32_t type, const NetworkMessageFormatBase& format,
                 const MessageFormatSource& formats, int depth = 0);

// A single-message payload into `out` (its bytes replaced); the encoded size goes into the
// record's size. False when there is no format for the type or its items cannot be written.
bool EncodeSingleMessage(const NetworkMessage& message, int32_t type, const MessageFormatSource& formats,
                         std::vector<uint8_t>& out);
struct MessageToSend {
  const NetworkMessage* message = nullptr;
  int32_t type = 0;
};
// A batch payload of the messages, stamped with `time`. False when one has no format or cannot
// be written.
bool EncodeMessageBatch(const MessageToSend* messages, int count, int32_t time, const MessageFormatSource& formats,
                        std::vector<uint8_t>& out);
// The bytes EncodeSingleMessage writes (the items' and the whole payload's); -1 when it would
// write nothing.
int ItemsSize(const NetworkMessage& message, const NetworkMessageFormatBase& format, const MessageFormatSource& formats);
int MessageSize(const NetworkMessage& message, int32_t type, const MessageFormatSource& formats);

// Receives what a payload yields.
class MessageSink {
public:
  virtual ~MessageSink() = default;
  virtual void OnMessage(NetworkMessage& message, int32_t type) = 0;
};
// Decodes one received payload and hands each message to the sink. A type without a format drops
// the payload (or, in a batch, the members from there on) silently; a message whose items fail
// is dropped and ends the batch. Messages already handed over stay delivered. The number of
// messages handed over.
int DecodeMessagePayload(const uint8_t* data, int size, const MessageFormatSource& formats, MessageSink& sink);
