#pragma once

// The viewer link: small typed messages between the program in viewer mode and an external
// terrain editor, over a local stream socket (in place of the pair of pipes the editor hands
// over) or a TCP connection. Calling a message operation on a link sends that message; received
// messages are dispatched to a receiver with the same operations.
//
// Result codes of the link operations: kPlvDone, kPlvClosed (the other side closed the link),
// kPlvFailed (any other error, an unknown or malformed message, a short write), kPlvTimeout,
// kPlvUnknownKind (the dispatcher does not know the kind), kPlvNothing (no message waiting).
//
// A link is used from one thread at a time (the main thread).

#include <cstdint>
#include <string>
#include <vector>

#include "app/viewer/pos_message.hpp"
#include "core/containers/ref_count.hpp"
#include "platform/net/socket.hpp"

constexpr int kPlvDone = 0;
constexpr int kPlvClosed = 1;
constexpr int kPlvFailed = 2;
constexpr int kPlvTimeout = 3;
constexpr int kPlvUnknownKind = 4;
constexpr int kPlvNothing = 5;

// A time-out that waits without limit.
constexpr uint32_t kPlvWaitForever = 0xFFFFFFFFu;
// The time each read of a record may wait by default (see SetRecordTimeout).
constexpr int kPlvRecordTimeoutMs = 2000;
// The editor's port for links given by an IPv4 address.
constexpr uint16_t kViewerLinkPort = 2500;

// One operation per message kind. A receiver implements what it handles; the rest do nothing.
class IPlvViewerExchangeDocView {
public:
  virtual ~IPlvViewerExchangeDocView() = default;
  virtual void Quit() {}
  virtual void SelectionClear() {}
  virtual void CursorMove(const SMoveObjectPosMessData&) {}
  virtual void ObjectCreate(const SObjectPosMessData&, const char* /*model*/) {}
  virtual void ObjectDestroy(const SMoveObjectPosMessData&) {}
  virtual void SelectionSet(const SObjectPosMessData&) {}
  virtual void LandscapeReset(const SLandscapePosMessData&, const char* /*worldClass*/) {}
  virtual void ImportBegin(const STexturePosMessData&) {}
  virtual void ImportEnd() {}
  virtual void IgnoredPath(const char*) {}
  virtual void SaveWorld(const char* /*path*/) {}
  virtual void HeightSet(const STexturePosMessData&) {}
  virtual void TextureSet(const STexturePosMessData&) {}
  virtual void NameOnly(const char*) {}
  virtual void TextureRegister(const SObjectPosMessData&, const char* /*surface*/) {}
  virtual void LandSelectionAdd(const SLandSelPosMessData&) {}
  virtual void LandSelectionClear() {}
  virtual void ObjectMoveBlock(const SMoveObjectPosMessData*, int32_t /*count*/) {}
  virtual void SelectionSetBlock(const SMoveObjectPosMessData*, int32_t) {}
  virtual void LandSelectionAddBlock(const SLandSelPosMessData*, int32_t) {}
  virtual void HeightSetBlock(const STexturePosMessData*, int32_t) {}
  virtual void HeightGrid(const float*, int32_t) {}
  virtual void TextureGrid(const int32_t*, int32_t) {}
  virtual void WaterGrid(const float*, int32_t) {}
  virtual void LinkVersion(int32_t) {}
  virtual void ObjectMove(const SMoveObjectPosMessData&) {}
};

// A receiver the link holds counted.
class PlvViewerReceiver : public IPlvViewerExchangeDocView, public RefCount {};

// The link. Its message operations send; the rest receive and dispatch.
class IPlvViewerExchange : public IPlvViewerExchangeDocView, public RefCount {
public:
  // Receives and dispatches everything waiting: kPlvNothing when nothing was dispatched, else
  // kPlvDone, or the first error or dispatcher result that is not kPlvDone.
  virtual int ProcessIncoming() = 0;
  // Waits without limit for an ImportEnd, dispatching everything before it.
  virtual int WaitForImportEnd() = 0;
  // Collects the messages sent until EndBuffer and writes them in few writes (pipe only; the
  // socket answers kPlvFailed and sends at once).
  virtual int BeginBuffer(int32_t size) = 0;
  virtual int EndBuffer() = 0;
  virtual int SendPosMessage(const SPosMessage& message) = 0;
  // One received message, or none (`message` null) with kPlvDone or kPlvNothing.
  virtual int ReceivePosMessage(Ref<SPosMessage>& message) = 0;
  virtual int DispatchPosMessage(const SPosMessage& message) = 0;
  // Receives and dispatches until a message of one of `kinds` arrives; that one is returned
  // undispatched. kPlvTimeout when `timeoutMs` passes first (0: only what waits now).
  virtual int WaitForMessage(const std::vector<int32_t>& kinds, Ref<SPosMessage>& message, uint32_t timeoutMs) = 0;
  // The result of the last message sent.
  virtual int LastResult() const = 0;
};

// The transport-independent part: the senders, dispatch and the waits. The link holds its
// receiver counted: a receiver that nobody else holds lives as long as the link.
class PlvViewerExchange : public IPlvViewerExchange {
public:
  explicit PlvViewerExchange(PlvViewerReceiver* receiver) : receiver_(receiver) {}

  void Quit() override;
  void SelectionClear() override;
  void CursorMove(const SMoveObjectPosMessData& data) override;
  void ObjectCreate(const SObjectPosMessData& data, const char* model) override;
  void ObjectDestroy(const SMoveObjectPosMessData& data) override;
  void SelectionSet(const SObjectPosMessData& data) override;
  void LandscapeReset(const SLandscapePosMessData& data, const char* worldClass) override;
  void ImportBegin(const STexturePosMessData& data) override;
  void ImportEnd() override;
  void IgnoredPath(const char* path) override;
  void SaveWorld(const char* path) override;
  void HeightSet(const STexturePosMessData& data) override;
  void TextureSet(const STexturePosMessData& data) override;
  void NameOnly(const char* name) override;
  void TextureRegister(const SObjectPosMessData& data, const char* surface) override;
  void LandSelectionAdd(const SLandSelPosMessData& data) override;
  void LandSelectionClear() override;
  void ObjectMoveBlock(const SMoveObjectPosMessData* items, int32_t count) override;
  void SelectionSetBlock(const SMoveObjectPosMessData* items, int32_t count) override;
  void LandSelectionAddBlock(const SLandSelPosMessData* items, int32_t count) override;
  void HeightSetBlock(const STexturePosMessData* items, int32_t count) override;
  void HeightGrid(const float* values, int32_t count) override;
  void TextureGrid(const int32_t* values, int32_t count) override;
  void WaterGrid(const float* values, int32_t count) override;
  void LinkVersion(int32_t version) override;
  void ObjectMove(const SMoveObjectPosMessData& data) override;

  int ProcessIncoming() override;
  int WaitForImportEnd() override;
  int DispatchPosMessage(const SPosMessage& message) override;
  int WaitForMessage(const std::vector<int32_t>& kinds, Ref<SPosMessage>& message, uint32_t timeoutMs) override;
  int LastResult() const override { return lastResult_; }

  PlvViewerReceiver* GetReceiver() const { return receiver_; }
  void SetReceiver(PlvViewerReceiver* receiver) { receiver_ = receiver; }

  // Bytes the buffer of received payloads holds now (its capacity): it grows as a payload's
  // bytes arrive, never ahead of them by more than one step of 1 MiB.
  size_t PayloadCapacity() const { return payload_.capacity(); }

  // How long each read of a record may wait once its first bytes arrived (milliseconds): its
  // kind, its length and every 1 MiB step of its payload each get this time. A peer that stops
  // in the middle of a record and keeps its end open is dropped once the read it stopped in has
  // waited this long; a record whose payload takes n steps holds the main thread at most
  // (n + 2) times this long (so a large record over a slow network still arrives). A read not
  // complete in time gives kPlvTimeout, is reported, and the peer is dropped (the link's ends
  // are closed; every later receive gives kPlvTimeout again).
  void SetRecordTimeout(int milliseconds) { recordTimeoutMs_ = milliseconds; }
  int RecordTimeout() const { return recordTimeoutMs_; }

protected:
  // Blocks until more data arrives or `timeoutMs` passes (kPlvWaitForever: no limit): kPlvDone,
  // kPlvTimeout, or the transport's error.
  virtual int WaitForData(uint32_t timeoutMs) = 0;
  // Whether a received message is skipped instead of dispatched (the pipe's burst rule).
  virtual bool SkipDispatch(const SPosMessage&) { return false; }
  // Sends and remembers the result.
  void Send(const SPosMessage& message) { lastResult_ = SendPosMessage(message); }
  // Assembles kind, length field and payload into `out` (PosMessageWireSize bytes).
  static void Assemble(const SPosMessage& message, uint8_t* out);
  // A failed read leaves the stream at an unknown place: from then on receiving gives that
  // failure again (sending goes on).
  int NoteReceive(int result) {
    if (result != kPlvDone) receiveFailure_ = result;
    if (result == kPlvTimeout) DropStalledPeer();
    return result;
  }
  // Reports a peer whose record stalled and closes the link's ends.
  void DropStalledPeer();
  // Closes the transport's ends (the peer reads the end of the stream).
  virtual void CloseEnds() = 0;
  int receiveFailure_ = kPlvDone;
  int recordTimeoutMs_ = kPlvRecordTimeoutMs;
  std::vector<uint8_t> payload_;

private:
  Ref<PlvViewerReceiver> receiver_;
  int lastResult_ = kPlvDone;
};

// Bytes a message takes on the wire.
int64_t PosMessageWireSize(const SPosMessage& message);

// The pipe transport, over a local stream socket (or any pair of stream ends). Everything
// waiting is taken in one read; a burst of cursor moves collapses to the last one.
class PlvViewerPipe : public PlvViewerExchange {
public:
  PlvViewerPipe(PlvViewerReceiver* receiver, platform::net::Socket read, platform::net::Socket write);
  ~PlvViewerPipe() override;

  int BeginBuffer(int32_t size) override;
  int EndBuffer() override;
  int SendPosMessage(const SPosMessage& message) override;
  int ReceivePosMessage(Ref<SPosMessage>& message) override;

  // Bytes the receive buffer holds now (its capacity).
  size_t ReceiveCapacity() const { return receive_.capacity(); }

protected:
  int WaitForData(uint32_t timeoutMs) override;
  bool SkipDispatch(const SPosMessage& message) override;
  void CloseEnds() override;

private:
  int Write(const uint8_t* data, size_t size);
  int FlushSendBuffer();
  // Takes `size` bytes: from the receive buffer, then from the pipe.
  int Take(uint8_t* out, size_t size);
  int TakePayload(std::vector<uint8_t>& out, int64_t size);

  platform::net::Socket read_, write_;
  std::vector<uint8_t> send_;
  size_t sendUsed_ = 0;
  bool buffering_ = false;
  std::vector<uint8_t> receive_;
  size_t filled_ = 0, position_ = 0;
};

// The socket transport (TCP). Read only when data waits, so a frame never blocks on an idle
// link; there is no send buffer.
class PlvViewerSocket : public PlvViewerExchange {
public:
  PlvViewerSocket(PlvViewerReceiver* receiver, platform::net::Socket socket);

  int BeginBuffer(int32_t) override { return kPlvFailed; }
  int EndBuffer() override { return kPlvFailed; }
  int SendPosMessage(const SPosMessage& message) override;
  int ReceivePosMessage(Ref<SPosMessage>& message) override;
  // Connects the link's socket to a dotted IPv4 address and port (the socket held before is
  // closed): true when the connection succeeds. A new stream starts with no receive failure.
  bool Connect(const std::string& address, uint16_t port, std::string* error = nullptr);

protected:
  int WaitForData(uint32_t timeoutMs) override;
  void CloseEnds() override { socket_.Reset(); }

private:
  platform::net::Socket socket_;
};

// Where a pipe link text points: two hexadecimal numbers "%X,%X" (window and message), or a
// window text.
struct PlvPipeTarget {
  bool handles = false;
  uint32_t window = 0;
  uint32_t message = 0;
  std::string windowText;
};
PlvPipeTarget ParsePlvPipeTarget(const std::string& rest);

// Builds the link of a `connect=` text: "pipe\" (any case) and a target selects the pipe,
// anything else is a dotted IPv4 address connected at `tcpPort`. The editor's window stands
// here for a local stream socket that the editor listens at: a window text is that socket's
// path, a window and message pair names "viewer-link-%X-%X" in the local application-data
// folder. On success the link announces kViewerLinkVersion and then holds `receiver` (may be
// null). Null on failure (the reason in `error`); the receiver is then left as it was: a
// failure never takes or releases it, so a receiver without holders is not deleted.
Ref<IPlvViewerExchange> ConnectPlvViewerLink(const std::string& linkText, PlvViewerReceiver* receiver,
                                              std::string* error = nullptr, uint16_t tcpPort = kViewerLinkPort);
// The local socket path of a window and message pair.
std::string PlvPipeSocketPath(uint32_t window, uint32_t message);

// The editor's side: listens for a viewer on a local socket or a TCP port (the loopback
// address unless `anyAddress`), and makes the link of an accepted connection.
class PlvViewerListener {
public:
  bool ListenLocal(const std::string& path, std::string* error = nullptr);
  bool ListenTcp(uint16_t port, bool anyAddress = false, std::string* error = nullptr);
  uint16_t Port() const { return port_; }
  // The next viewer's link, waiting at most `timeoutMs` (-1: no limit), holding `receiver`;
  // null on time-out, the receiver then left as it was.
  Ref<IPlvViewerExchange> Accept(PlvViewerReceiver* receiver, int timeoutMs);

private:
  platform::net::Socket listener_;
  bool local_ = false;
  uint16_t port_ = 0;
};
