/*
 * Carries typed messages between the viewer and an external editor over a local pipe or a TCP
 * socket. Each sender wraps its arguments in a message and hands it to Send; on the wire a message
 * is a 4-byte kind, a 4-byte length for the kinds that have one, and the payload. Incoming bytes
 * pass through ReadMessage, which checks the length before it reads the payload, and
 * DispatchPosMessage then turns the message into a receiver call. ProcessIncoming and
 * WaitForMessage drive that path for both transports. ConnectPlvViewerLink and PlvViewerListener
 * make the two ends.
 */
#include "app/viewer/plv_viewer_exchange.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/diagnostics/resource_paths.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/folders.hpp"

namespace {

// Copies the caller's array, so it need not outlive the call. A null pointer or a count of zero or
// less gives an empty vector, and the block message is still sent, with no items.
template <class T>
std::vector<T> Items(const T* items, int32_t count) {
  if (!items || count <= 0) return {};
  return std::vector<T>(items, items + count);
}

// The messages keep their text as std::string, which must not be built from a null pointer.
const char* Text(const char* s) { return s ? s : ""; }

// The record of a named message: only its id and transform travel; the rest is written 0.
SObjectPosMessData NameRecord(const SObjectPosMessData& data) {
  SObjectPosMessData record = data;
  record.nSelected = 0;
  return record;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Senders

void PlvViewerExchange::Quit() { Send(SPosMessageEmpty(PMQuit)); }
void PlvViewerExchange::SelectionClear() { Send(SPosMessageEmpty(PMSelectionClear)); }
void PlvViewerExchange::CursorMove(const SMoveObjectPosMessData& data) {
  Send(SPosMessageEx<SMoveObjectPosMessData>(PMCursorMove, data));
}
// Goes through NameRecord, as TextureRegister does, so nSelected leaves as 0 whatever the caller
// set. SelectionSet sends the same record type untouched, with its nSelected.
void PlvViewerExchange::ObjectCreate(const SObjectPosMessData& data, const char* model) {
  Send(SObjectNamePosMessage(PMObjectCreate, NameRecord(data), Text(model)));
}
void PlvViewerExchange::ObjectDestroy(const SMoveObjectPosMessData& data) {
  Send(SPosMessageEx<SMoveObjectPosMessData>(PMObjectDestroy, data));
}
void PlvViewerExchange::SelectionSet(const SObjectPosMessData& data) {
  Send(SPosMessageEx<SObjectPosMessData>(PMSelectionSet, data));
}
void PlvViewerExchange::LandscapeReset(const SLandscapePosMessData& data, const char* worldClass) {
  Send(SLandscapePosMessage(PMLandscapeReset, data, Text(worldClass)));
}
void PlvViewerExchange::ImportBegin(const STexturePosMessData& data) {
  Send(SPosMessageEx<STexturePosMessData>(PMImportBegin, data));
}
void PlvViewerExchange::ImportEnd() { Send(SPosMessageEmpty(PMImportEnd)); }
void PlvViewerExchange::IgnoredPath(const char* path) {
  Send(SLoadSavePosMessage(PMIgnoredPath, {}, Text(path)));
}
// The path is not checked on this side; DispatchPosMessage at the other end refuses one that
// leaves the data folder.
void PlvViewerExchange::SaveWorld(const char* path) { Send(SLoadSavePosMessage(PMSaveWorld, {}, Text(path))); }
void PlvViewerExchange::HeightSet(const STexturePosMessData& data) {
  Send(SPosMessageEx<STexturePosMessData>(PMHeightSet, data));
}
void PlvViewerExchange::TextureSet(const STexturePosMessData& data) {
  Send(SPosMessageEx<STexturePosMessData>(PMTextureSet, data));
}
// The record in front of the name is value-initialised, and the dispatch passes on just the text.
void PlvViewerExchange::NameOnly(const char* name) { Send(SObjectNamePosMessage(PMNameOnly, {}, Text(name))); }
void PlvViewerExchange::TextureRegister(const SObjectPosMessData& data, const char* surface) {
  Send(SObjectNamePosMessage(PMTextureRegister, NameRecord(data), Text(surface)));
}
void PlvViewerExchange::LandSelectionAdd(const SLandSelPosMessData& data) {
  Send(SPosMessageEx<SLandSelPosMessData>(PMLandSelectionAdd, data));
}
void PlvViewerExchange::LandSelectionClear() { Send(SPosMessageEmpty(PMLandSelectionClear)); }
void PlvViewerExchange::ObjectMoveBlock(const SMoveObjectPosMessData* items, int32_t count) {
  Send(SPosMessageMulti<SMoveObjectPosMessData>(PMObjectMoveBlock, Items(items, count)));
}
void PlvViewerExchange::SelectionSetBlock(const SMoveObjectPosMessData* items, int32_t count) {
  Send(SPosMessageMulti<SMoveObjectPosMessData>(PMSelectionSetBlock, Items(items, count)));
}
void PlvViewerExchange::LandSelectionAddBlock(const SLandSelPosMessData* items, int32_t count) {
  Send(SPosMessageMulti<SLandSelPosMessData>(PMLandSelectionAddBlock, Items(items, count)));
}
void PlvViewerExchange::HeightSetBlock(const STexturePosMessData* items, int32_t count) {
  Send(SPosMessageMulti<STexturePosMessData>(PMHeightSetBlock, Items(items, count)));
}
// No width or height travels with the values: the receiver gets a flat array and its count. The
// same holds for TextureGrid and WaterGrid.
void PlvViewerExchange::HeightGrid(const float* values, int32_t count) {
  Send(SPosMessageMulti<float>(PMHeightGrid, Items(values, count)));
}
void PlvViewerExchange::TextureGrid(const int32_t* values, int32_t count) {
  Send(SPosMessageMulti<int32_t>(PMTextureGrid, Items(values, count)));
}
void PlvViewerExchange::WaterGrid(const float* values, int32_t count) {
  Send(SPosMessageMulti<float>(PMWaterGrid, Items(values, count)));
}
// ConnectPlvViewerLink sends this as the first message of a new link.
void PlvViewerExchange::LinkVersion(int32_t version) { Send(SPosMessageEx<int32_t>(PMLinkVersion, version)); }
void PlvViewerExchange::ObjectMove(const SMoveObjectPosMessData& data) {
  Send(SPosMessageEx<SMoveObjectPosMessData>(PMObjectMove, data));
}

// Must agree with what Assemble writes, since the buffers are sized by it: 400 payload bytes
// behind a length field make 4 + 4 + 400 = 408.
int64_t PosMessageWireSize(const SPosMessage& message) {
  return 4 + message.LengthFieldSize() + message.PayloadSize();
}

// Does no bounds check: `out` must have room for PosMessageWireSize(message) bytes.
void PlvViewerExchange::Assemble(const SPosMessage& message, uint8_t* out) {
  EncodeRecord(message.Kind(), out);
  uint8_t* p = out + 4;
  if (message.LengthFieldSize() != 0) {
    message.WriteLengthField(p);
    p += 4;
  }
  message.CopyPayload(p);
}

// ---------------------------------------------------------------------------------------------
// Dispatch and the waits

int PlvViewerExchange::DispatchPosMessage(const SPosMessage& message) {
  // A kind without a layout gives kPlvUnknownKind, which callers can tell from the kPlvFailed of a
  // known kind carried by the wrong class.
  if (!GetPosMessageLayout(message.Kind(), nullptr)) return kPlvUnknownKind;
  // The casts below take the message as the class of its kind: a message of another class
  // (made by hand with a wrong kind) is refused instead.
  if (!PosMessageFitsKind(message)) return kPlvFailed;
  // Without a receiver a valid message is dropped and counts as done. The test comes after the two
  // checks above, so a malformed message is reported even then.
  PlvViewerReceiver* r = receiver_.GetRef();
  if (!r) return kPlvDone;
  // The texts and arrays handed to the receiver below point into this message, so a receiver must
  // copy whatever it keeps beyond the message's life.
  auto& m = const_cast<SPosMessage&>(message);
  switch (message.Kind()) {
    case PMQuit: r->Quit(); break;
    case PMSelectionClear: r->SelectionClear(); break;
    case PMImportEnd: r->ImportEnd(); break;
    case PMLandSelectionClear: r->LandSelectionClear(); break;
    case PMLandscapeReset: {
      auto& v = static_cast<SLandscapePosMessage&>(m);
      r->LandscapeReset(v.data, v.text.c_str());
      break;
    }
    case PMSaveWorld: {
      // The path comes from another program: the world file is written only below the data
      // folder (a relative path without ".." or a drive); any other is refused here, so no
      // receiver ever writes outside.
      const std::string& path = static_cast<SLoadSavePosMessage&>(m).text;
      // A refused path, such as an empty one or one that climbs out with "..", only skips this
      // message: the result is still kPlvDone, so the link stays up and later messages are
      // handled.
      if (path.empty() || !IsRelativeResourcePath(path.c_str())) {
        LogMessage("Viewer link: the world path %s leaves the data folder; not saved", path.c_str());
        break;
      }
      r->SaveWorld(path.c_str());
      break;
    }
    case PMIgnoredPath: r->IgnoredPath(static_cast<SLoadSavePosMessage&>(m).text.c_str()); break;
    case PMCursorMove: r->CursorMove(static_cast<SPosMessageEx<SMoveObjectPosMessData>&>(m).data); break;
    case PMObjectDestroy: r->ObjectDestroy(static_cast<SPosMessageEx<SMoveObjectPosMessData>&>(m).data); break;
    case PMObjectMove: r->ObjectMove(static_cast<SPosMessageEx<SMoveObjectPosMessData>&>(m).data); break;
    case PMSelectionSet: r->SelectionSet(static_cast<SPosMessageEx<SObjectPosMessData>&>(m).data); break;
    case PMTextureRegister: {
      auto& v = static_cast<SObjectNamePosMessage&>(m);
      r->TextureRegister(v.data, v.text.c_str());
      break;
    }
    case PMNameOnly: r->NameOnly(static_cast<SObjectNamePosMessage&>(m).text.c_str()); break;
    case PMObjectCreate: {
      auto& v = static_cast<SObjectNamePosMessage&>(m);
      r->ObjectCreate(v.data, v.text.c_str());
      break;
    }
    case PMHeightSet: r->HeightSet(static_cast<SPosMessageEx<STexturePosMessData>&>(m).data); break;
    case PMTextureSet: r->TextureSet(static_cast<SPosMessageEx<STexturePosMessData>&>(m).data); break;
    case PMImportBegin: r->ImportBegin(static_cast<SPosMessageEx<STexturePosMessData>&>(m).data); break;
    case PMLandSelectionAdd: r->LandSelectionAdd(static_cast<SPosMessageEx<SLandSelPosMessData>&>(m).data); break;
    // In this and the other block cases an empty block arrives with a count of 0, and its pointer
    // must then not be read.
    case PMObjectMoveBlock: {
      auto& v = static_cast<SPosMessageMulti<SMoveObjectPosMessData>&>(m);
      r->ObjectMoveBlock(v.items.data(), v.Count());
      break;
    }
    case PMSelectionSetBlock: {
      auto& v = static_cast<SPosMessageMulti<SMoveObjectPosMessData>&>(m);
      r->SelectionSetBlock(v.items.data(), v.Count());
      break;
    }
    case PMLandSelectionAddBlock: {
      auto& v = static_cast<SPosMessageMulti<SLandSelPosMessData>&>(m);
      r->LandSelectionAddBlock(v.items.data(), v.Count());
      break;
    }
    case PMHeightSetBlock: {
      auto& v = static_cast<SPosMessageMulti<STexturePosMessData>&>(m);
      r->HeightSetBlock(v.items.data(), v.Count());
      break;
    }
    case PMHeightGrid: {
      auto& v = static_cast<SPosMessageMulti<float>&>(m);
      r->HeightGrid(v.items.data(), v.Count());
      break;
    }
    case PMTextureGrid: {
      auto& v = static_cast<SPosMessageMulti<int32_t>&>(m);
      r->TextureGrid(v.items.data(), v.Count());
      break;
    }
    case PMWaterGrid: {
      auto& v = static_cast<SPosMessageMulti<float>&>(m);
      r->WaterGrid(v.items.data(), v.Count());
      break;
    }
    case PMLinkVersion: r->LinkVersion(static_cast<SPosMessageEx<int32_t>&>(m).data); break;
    // Reached by a kind that has a layout but no case above. A new kind needs its case here as
    // well as its layout, or its messages end ProcessIncoming with this code.
    default: return kPlvUnknownKind;
  }
  return kPlvDone;
}

// Once a record stops halfway, the stream has no marker from which to find the next one: later
// bytes would be read as a kind or a length. Closing the ends is the way out of that state.
void PlvViewerExchange::DropStalledPeer() {
  LogMessage("Viewer link: a record stopped arriving for %d ms; the peer is dropped", recordTimeoutMs_);
  CloseEnds();
}

// Handles everything that has arrived and returns without waiting. kPlvDone means at least one
// message was dispatched, kPlvNothing that none was. An error ends the loop at once, even if
// earlier messages were handled.
int PlvViewerExchange::ProcessIncoming() {
  bool dispatched = false;
  for (;;) {
    Ref<SPosMessage> message;
    const int r = ReceivePosMessage(message);
    // The transports report an empty line differently: the pipe returns kPlvNothing, the socket
    // kPlvDone with a null message.
    if (r == kPlvNothing || (r == kPlvDone && message.IsNull())) return dispatched ? kPlvDone : kPlvNothing;
    if (r != kPlvDone) return r;
    // Lets a transport drop a message that the next one makes stale. With three cursor moves
    // queued in a pipe, the first two are skipped and the third is dispatched.
    if (SkipDispatch(*message)) continue;
    const int d = DispatchPosMessage(*message);
    if (d != kPlvDone) return d;
    dispatched = true;
  }
}

// The awaited message is consumed here, so the receiver's ImportEnd is not called for it. Other
// messages are dispatched meanwhile, and without a time limit only PMImportEnd or an error ends
// the wait.
int PlvViewerExchange::WaitForImportEnd() {
  Ref<SPosMessage> message;
  return WaitForMessage({PMImportEnd}, message, kPlvWaitForever);
}

// Returns the first message whose kind is listed and dispatches the others in order of arrival
// while it waits. A failed dispatch ends the wait with that error.
int PlvViewerExchange::WaitForMessage(const std::vector<int32_t>& kinds, Ref<SPosMessage>& message,
                                      uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // A steady clock, so a change of the system time neither shortens nor stretches the wait.
  const Clock::time_point start = Clock::now();
  // Cleared first, so the caller holds no old message after a time-out or an error.
  message.Free();
  for (;;) {
    Ref<SPosMessage> received;
    const int r = ReceivePosMessage(received);
    if (r != kPlvDone && r != kPlvNothing) return r;
    if (received.NotNull()) {
      // Tested before SkipDispatch, so a wanted message is never dropped as stale. It goes to the
      // caller alone, not to the receiver.
      if (std::find(kinds.begin(), kinds.end(), received->Kind()) != kinds.end()) {
        message = received;
        return kPlvDone;
      }
      if (SkipDispatch(*received)) continue;
      const int d = DispatchPosMessage(*received);
      if (d != kPlvDone) return d;
      continue;
    }
    uint32_t left = kPlvWaitForever;
    // The limit covers the whole call, not each wait: with 500 ms allowed and data after 200 ms,
    // the next wait gets 300. It is looked at only when no message is ready, so a steady stream
    // can hold the call longer.
    if (timeoutMs != kPlvWaitForever) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      // A time-out of 0 still handles what has already arrived before it gives up. The second test
      // also keeps the subtraction below from wrapping under zero.
      if (timeoutMs == 0 || elapsed >= static_cast<int64_t>(timeoutMs)) return kPlvTimeout;
      left = timeoutMs - static_cast<uint32_t>(elapsed);
    }
    const int w = WaitForData(left);
    if (w != kPlvDone) return w;
  }
}

// ---------------------------------------------------------------------------------------------
// Shared by the transports: reading a message's kind, length and payload

namespace {

// The largest receive or payload buffer, in bytes, kept between messages; one that grew beyond it
// is given back, so a single big block does not hold its memory for the life of the link.
constexpr size_t kIdleReceiveBuffer = 65536;
// One mebibyte: the most that the payload buffer grows ahead of the bytes that fill it.
constexpr int64_t kPayloadStep = int64_t(1) << 20;

// Results without a case of their own become kPlvFailed, so a caller never takes an unfamiliar one
// for success.
int FromIo(platform::net::IoResult r) {
  switch (r) {
    case platform::net::IoResult::Done: return kPlvDone;
    case platform::net::IoResult::Closed: return kPlvClosed;
    case platform::net::IoResult::TimedOut: return kPlvTimeout;
    default: return kPlvFailed;
  }
}

// The payload size of a received length field, or -1 when the field cannot be one.
int64_t CheckedPayloadSize(const SPosMessage& message, int32_t count) {
  PosMessageLayout layout;
  if (!GetPosMessageLayout(message.Kind(), &layout)) return -1;
  // For these kinds the count covers a fixed part plus what follows it, and at least one byte must
  // follow: with a fixed part of 16 a count of 16 is refused and 17 passes.
  if (layout.form == PosMessageLayout::kVarLength && count <= layout.size) return -1;
  if (count < 0) return -1;
  const int64_t size = message.PayloadSize(count);
  // The size is computed in 64 bits and compared with the cap before anything is allocated for it.
  return size > kMaxPosPayloadBytes ? -1 : size;
}

// Reads a message of a transport: `take(out, n)` delivers n bytes or an error. The payload
// buffer grows as the bytes arrive, so a length field alone never commits memory.
template <class Take>
int ReadMessage(Take&& take, std::vector<uint8_t>& payload, Ref<SPosMessage>& message) {
  uint8_t word[4];
  int r = take(word, 4);
  if (r != kPlvDone) return r;
  int32_t kind;
  DecodeRecord(word, kind);
  Ref<SPosMessage> m = CreatePosMessage(kind);
  // An unknown kind cannot be stepped over, because its length is unknown too; the read has to
  // fail here.
  if (m.IsNull()) return kPlvFailed;
  // Stays 0 for a kind without a length field, whose size then follows from the kind alone.
  int32_t count = 0;
  if (m->LengthFieldSize() != 0) {
    r = take(word, 4);
    if (r != kPlvDone) return r;
    DecodeRecord(word, count);
  }
  const int64_t size = CheckedPayloadSize(*m, count);
  if (size < 0) return kPlvFailed;
  payload.clear();
  // A payload of 2.5 MiB is taken as 1, 1 and 0.5 MiB. An empty payload skips the loop, so nothing
  // is asked of the transport.
  for (int64_t done = 0; done < size;) {
    const int64_t step = std::min(size - done, kPayloadStep);
    payload.resize(static_cast<size_t>(done + step));
    r = take(payload.data() + done, static_cast<size_t>(step));
    if (r != kPlvDone) return r;
    done += step;
  }
  if (!m->SetPayload(payload.data(), count)) return kPlvFailed;
  // Must follow SetPayload, which reads from this buffer. Swapping with an empty vector frees the
  // memory, where clear() would keep the capacity.
  if (payload.capacity() > kIdleReceiveBuffer) std::vector<uint8_t>().swap(payload);
  // Set only now, so an error on the way leaves the caller's reference as it was.
  message = m;
  return kPlvDone;
}

// Whether a message may be sent: a used kind, the payload record of that kind, and a payload
// within the cap.
bool Sendable(const SPosMessage& message) {
  // Comes first because the size questions below rely on the message being of the class its kind
  // names.
  if (!PosMessageFitsKind(message)) return false;
  if (message.LengthFieldSize() != 0 && message.Count() < 0) return false;
  return message.PayloadSize() >= 0 && message.PayloadSize() <= kMaxPosPayloadBytes;
}

// Assembles a message on the stack when it fits 256 bytes, else on the heap, and hands it on.
template <class Write>
int AssembleAndWrite(const SPosMessage& message, Write&& write, void (*assemble)(const SPosMessage&, uint8_t*)) {
  // Checking before sizing bounds the allocation below by the payload cap.
  if (!Sendable(message)) return kPlvFailed;
  const int64_t size = PosMessageWireSize(message);
  uint8_t small[256];
  std::vector<uint8_t> large;
  uint8_t* block = small;
  if (size > static_cast<int64_t>(sizeof small)) {
    large.resize(static_cast<size_t>(size));
    block = large.data();
  }
  // Kind, length and payload are joined into one block so that the transport gets the record in a
  // single write.
  assemble(message, block);
  return write(block, static_cast<size_t>(size));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The pipe transport

PlvViewerPipe::PlvViewerPipe(PlvViewerReceiver* receiver, platform::net::Socket read, platform::net::Socket write)
    : PlvViewerExchange(receiver), read_(std::move(read)), write_(std::move(write)) {}

// Sends what is still buffered; a failure at this point has nobody to be reported to and is
// dropped.
PlvViewerPipe::~PlvViewerPipe() {
  if (buffering_) FlushSendBuffer();
}

int PlvViewerPipe::Write(const uint8_t* data, size_t size) {
  return FromIo(platform::net::WriteAll(write_, data, size));
}

// The count is reset even when the write fails. Part of the block may already be on the wire, and
// sending it again would repeat records, so after a failure the buffered messages are given up.
int PlvViewerPipe::FlushSendBuffer() {
  if (sendUsed_ == 0) return kPlvDone;
  const int r = Write(send_.data(), sendUsed_);
  sendUsed_ = 0;
  return r;
}

int PlvViewerPipe::BeginBuffer(int32_t size) {
  if (size <= 0) return kPlvFailed;
  // Starting a new buffer while one is active sends the old content first, since assign would
  // overwrite it. The result of that flush is not returned.
  if (buffering_) FlushSendBuffer();
  send_.assign(static_cast<size_t>(size), 0);
  sendUsed_ = 0;
  buffering_ = true;
  return kPlvDone;
}

// Harmless without a buffer. Buffering ends even when the flush fails, and the flush's result is
// the one returned.
int PlvViewerPipe::EndBuffer() {
  if (!buffering_) return kPlvDone;
  const int r = FlushSendBuffer();
  buffering_ = false;
  std::vector<uint8_t>().swap(send_);
  return r;
}

int PlvViewerPipe::SendPosMessage(const SPosMessage& message) {
  if (!buffering_) {
    return AssembleAndWrite(
        message, [this](const uint8_t* p, size_t n) { return Write(p, n); }, &PlvViewerExchange::Assemble);
  }
  if (!Sendable(message)) return kPlvFailed;
  const int64_t size = PosMessageWireSize(message);
  // With a 1000-byte buffer holding 900 bytes, a 200-byte message first flushes the 900 and then
  // starts the buffer afresh.
  if (sendUsed_ + static_cast<size_t>(size) > send_.size()) {
    const int r = FlushSendBuffer();
    if (r != kPlvDone) return r;
  }
  // A message larger than the whole buffer is written directly. The flush above has already
  // emptied the buffer, so the messages keep their order.
  if (static_cast<size_t>(size) > send_.size()) {
    return AssembleAndWrite(
        message, [this](const uint8_t* p, size_t n) { return Write(p, n); }, &PlvViewerExchange::Assemble);
  }
  Assemble(message, send_.data() + sendUsed_);
  sendUsed_ += static_cast<size_t>(size);
  return kPlvDone;
}

// Serves from the buffer first and reads only the rest from the pipe. After WaitForData has
// fetched one byte, a 4-byte kind takes that one here and three from the pipe. The time limit
// applies to the pipe read alone.
int PlvViewerPipe::Take(uint8_t* out, size_t size) {
  const size_t buffered = std::min(size, filled_ - position_);
  std::memcpy(out, receive_.data() + position_, buffered);
  position_ += buffered;
  if (buffered == size) return kPlvDone;
  return FromIo(platform::net::ReadExactWithin(read_, out + buffered, size - buffered, recordTimeoutMs_));
}

int PlvViewerPipe::ReceivePosMessage(Ref<SPosMessage>& message) {
  message.Free();
  // A recorded failure is final for this link: each later call returns it again without touching
  // the pipe.
  if (receiveFailure_ != kPlvDone) return receiveFailure_;
  if (position_ >= filled_) {
    filled_ = position_ = 0;
    // Shrinking is allowed here only because every buffered byte has been consumed.
    if (receive_.capacity() > kIdleReceiveBuffer) {
      receive_.resize(kIdleReceiveBuffer);
      receive_.shrink_to_fit();
    }
    const int64_t waiting = platform::net::BytesWaiting(read_);
    if (waiting < 0) return kPlvFailed;
    if (waiting == 0) {
      // A peer that has gone also reads as nothing waiting: tell the two apart.
      const platform::net::Readiness ready = platform::net::WaitReadable(read_, 0);
      if (ready == platform::net::Readiness::Nothing) return kPlvNothing;
      if (ready == platform::net::Readiness::Error) return kPlvFailed;
      // One byte is enough to decide: a closed peer makes the read report it, while data that came
      // in since BytesWaiting gives a first byte for Take to continue from.
      if (receive_.empty()) receive_.resize(1);
      size_t got = 0;
      const int r = FromIo(platform::net::ReadSome(read_, receive_.data(), 1, &got));
      if (r != kPlvDone) return r;
      filled_ = got;
    } else {
      // Takes all that waits in one read, which may end inside a message. With 100 bytes and
      // 40-byte messages, two come whole from the buffer; the third finds 20 bytes there and Take
      // reads the other 20.
      if (receive_.size() < static_cast<size_t>(waiting)) receive_.resize(static_cast<size_t>(waiting));
      const int r = FromIo(platform::net::ReadExact(read_, receive_.data(), static_cast<size_t>(waiting)));
      if (r != kPlvDone) return r;
      filled_ = static_cast<size_t>(waiting);
    }
  }
  return NoteReceive(ReadMessage([this](uint8_t* out, size_t n) { return Take(out, n); }, payload_, message));
}

// Both members are reset because they may be two copies of one socket, as ConnectPlvViewerLink and
// Accept make them. Unread bytes go too, so no half record is parsed afterwards.
void PlvViewerPipe::CloseEnds() {
  read_.Reset();
  write_.Reset();
  filled_ = position_ = 0;
}

int PlvViewerPipe::WaitForData(uint32_t timeoutMs) {
  // Blocks for one byte into the buffer (the pipe has no wait of its own with a time-out
  // besides this).
  const int wait = timeoutMs == kPlvWaitForever ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
  const platform::net::Readiness ready = platform::net::WaitReadable(read_, wait);
  if (ready == platform::net::Readiness::Nothing) return kPlvTimeout;
  if (ready == platform::net::Readiness::Error) return kPlvFailed;
  // The new byte goes behind any unread ones, and the indexes restart only when none are left. The
  // byte belongs to the next message, so it has to stay in the buffer for ReceivePosMessage.
  if (position_ >= filled_) filled_ = position_ = 0;
  if (receive_.size() < filled_ + 1) receive_.resize(filled_ + 1);
  size_t got = 0;
  const int r = FromIo(platform::net::ReadSome(read_, receive_.data() + filled_, 1, &got));
  if (r != kPlvDone) return r;
  filled_ += got;
  return kPlvDone;
}

// True for a cursor move directly followed by another, so only the last of a run is acted on. It
// looks at the next kind without consuming it, first in the buffer and then in the pipe.
bool PlvViewerPipe::SkipDispatch(const SPosMessage& message) {
  if (message.Kind() != PMCursorMove) return false;
  uint8_t next[4];
  size_t have = std::min<size_t>(4, filled_ - position_);
  std::memcpy(next, receive_.data() + position_, have);
  if (have < 4) {
    uint8_t peeked[4 + 4];
    // The bytes after the buffer's are still in the pipe.
    const size_t got = platform::net::Peek(read_, peeked, 4 - have);
    std::memcpy(next + have, peeked, got);
    have += got;
  }
  // With fewer than four bytes of the next message here its kind is not known yet, so the current
  // move is dispatched rather than held back.
  if (have < 4) return false;
  int32_t kind;
  DecodeRecord(next, kind);
  return kind == PMCursorMove;
}

// ---------------------------------------------------------------------------------------------
// The socket transport

PlvViewerSocket::PlvViewerSocket(PlvViewerReceiver* receiver, platform::net::Socket socket)
    : PlvViewerExchange(receiver), socket_(std::move(socket)) {}

// The socket has no send buffer: each message is written at once.
int PlvViewerSocket::SendPosMessage(const SPosMessage& message) {
  return AssembleAndWrite(
      message, [this](const uint8_t* p, size_t n) { return FromIo(platform::net::WriteAll(socket_, p, n)); },
      &PlvViewerExchange::Assemble);
}

int PlvViewerSocket::ReceivePosMessage(Ref<SPosMessage>& message) {
  message.Free();
  if (receiveFailure_ != kPlvDone) return receiveFailure_;
  const platform::net::Readiness ready = platform::net::WaitReadable(socket_, 0);
  if (ready == platform::net::Readiness::Error) return kPlvFailed;
  // Nothing waiting is kPlvDone with a null message here, so a caller must test the message and
  // not just the result.
  if (ready == platform::net::Readiness::Nothing) return kPlvDone;
  return NoteReceive(ReadMessage(
      [this](uint8_t* out, size_t n) {
        // The limit is given to each read of ReadMessage in turn (kind, length, each payload
        // step), not to the message as a whole.
        return FromIo(platform::net::ReadExactWithin(socket_, out, n, recordTimeoutMs_));
      },
      payload_,
      message));
}

// Replaces the current socket and forgets the recorded failure, without which ReceivePosMessage
// would go on returning the old error. It sends no version message; ConnectPlvViewerLink does that
// for the links it makes.
bool PlvViewerSocket::Connect(const std::string& address, uint16_t port, std::string* error) {
  socket_ = platform::net::ConnectTcp(address, port, error);
  receiveFailure_ = kPlvDone;
  return socket_.IsOpen();
}

// Only waits and reads nothing, unlike the pipe's version, so the whole message is still in the
// socket for ReceivePosMessage.
int PlvViewerSocket::WaitForData(uint32_t timeoutMs) {
  const int wait = timeoutMs == kPlvWaitForever ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
  const platform::net::Readiness ready = platform::net::WaitReadable(socket_, wait);
  if (ready == platform::net::Readiness::Nothing) return kPlvTimeout;
  if (ready == platform::net::Readiness::Error) return kPlvFailed;
  return kPlvDone;
}

// ---------------------------------------------------------------------------------------------
// Connecting

PlvPipeTarget ParsePlvPipeTarget(const std::string& rest) {
  PlvPipeTarget target;
  unsigned window = 0, message = 0;
  char tail = 0;
  // The count must be exactly 2: "1A2B,C001" gives two hexadecimal handles, while "1A2B,C001x"
  // also fills `tail`, makes 3 and is kept as text. A path such as "/tmp/link" matches nothing and
  // is kept as text too.
  if (std::sscanf(rest.c_str(), "%X,%X%c", &window, &message, &tail) == 2) {
    target.handles = true;
    target.window = window;
    target.message = message;
  } else {
    target.windowText = rest;
  }
  return target;
}

// Both programs must build the same name from the same two numbers: 0x1A2B and 0xC001 give
// "viewer-link-1A2B-C001". Two full 32-bit values need 30 bytes with the terminator, so 48 is
// enough.
std::string PlvPipeSocketPath(uint32_t window, uint32_t message) {
  char name[48];
  std::snprintf(name, sizeof name, "viewer-link-%X-%X", window, message);
  std::string folder = platform::LocalAppDataFolder();
  // An empty folder gets no slash, which leaves a name relative to the working folder instead of
  // one in the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

Ref<IPlvViewerExchange> ConnectPlvViewerLink(const std::string& linkText, PlvViewerReceiver* receiver,
                                              std::string* error, uint16_t tcpPort) {
  // The link takes the receiver only once it is complete: a failure never touches it.
  Ref<PlvViewerExchange> link;
  // Setting bit 0x20 folds ASCII capitals to small letters, so "PIPE\" and "pipe\" both match. The
  // length is tested first to keep the indexing in range. Any other text is taken as a TCP
  // address.
  const bool pipe = linkText.size() >= 5 && (linkText[0] | 0x20) == 'p' && (linkText[1] | 0x20) == 'i' &&
                    (linkText[2] | 0x20) == 'p' && (linkText[3] | 0x20) == 'e' && linkText[4] == '\\';
  if (pipe) {
    const PlvPipeTarget target = ParsePlvPipeTarget(linkText.substr(5));
    const std::string path = target.handles ? PlvPipeSocketPath(target.window, target.message) : target.windowText;
    platform::net::Socket socket = platform::net::ConnectLocal(path, error);
    if (!socket.IsOpen()) return Ref<IPlvViewerExchange>();
    // One local socket serves both directions, so it is passed as the read end and as the write
    // end.
    link = new PlvViewerPipe(nullptr, socket, socket);
  } else {
    platform::net::Socket socket = platform::net::ConnectTcp(linkText, tcpPort, error);
    if (!socket.IsOpen()) return Ref<IPlvViewerExchange>();
    link = new PlvViewerSocket(nullptr, socket);
  }
  link->LinkVersion(kViewerLinkVersion);
  // The sender returns nothing, so its outcome is read from LastResult. On failure the half-made
  // link is released and the caller gets a null reference.
  if (link->LastResult() != kPlvDone) {
    if (error) *error = "the link closed before its version was sent";
    return Ref<IPlvViewerExchange>();
  }
  link->SetReceiver(receiver);
  return Ref<IPlvViewerExchange>(link.GetRef());
}

// Records the kind of listener as well, since Accept chooses the transport by it. A later Listen
// call replaces the listener held so far.
bool PlvViewerListener::ListenLocal(const std::string& path, std::string* error) {
  listener_ = platform::net::ListenLocal(path, error);
  local_ = true;
  return listener_.IsOpen();
}

bool PlvViewerListener::ListenTcp(uint16_t port, bool anyAddress, std::string* error) {
  listener_ = platform::net::ListenTcp(port, anyAddress, &port_, error);
  local_ = false;
  return listener_.IsOpen();
}

Ref<IPlvViewerExchange> PlvViewerListener::Accept(PlvViewerReceiver* receiver, int timeoutMs) {
  // Without a connection the receiver is not touched.
  platform::net::Socket socket = platform::net::Accept(listener_, timeoutMs);
  // A null result covers a time-out and a failed accept alike. On success the receiver is attached
  // from the start, and no version message is sent from this side.
  if (!socket.IsOpen()) return Ref<IPlvViewerExchange>();
  if (local_) return Ref<IPlvViewerExchange>(new PlvViewerPipe(receiver, socket, socket));
  return Ref<IPlvViewerExchange>(new PlvViewerSocket(receiver, socket));
}
