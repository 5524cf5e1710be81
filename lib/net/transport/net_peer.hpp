#pragma once

// What a channel asks of the peer it talks through: registration under its remote address,
// the largest payload, the local address and the sending of one packet. NetPeerUDP is the one
// over a UDP socket; tests put fakes in its place.
//
// Lock order of the whole transport: the global transport lock, a peer lock, a channel lock,
// the message pool's lock.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "net/transport/transport_support.hpp"

class NetChannel;
class NetMessage;

class NetPeer : public RefCount {
public:
  // False when a channel is registered under the address already.
  virtual bool RegisterChannel(const NetAddress& address, NetChannel* channel) = 0;
  virtual void UnregisterChannel(NetChannel* channel) = 0;
  virtual NetChannel* FindChannel(const NetAddress& address) = 0;
  virtual int GetMaxPayload() const = 0;
  // This machine's address with the bound port; false when unknown.
  virtual bool GetLocalAddress(NetAddress& out) const = 0;
  virtual uint16_t GetPort() const = 0;
  virtual uint32_t GetId() const = 0;
  // Sets the packet's CRC and sends its `length` bytes; MsgSent (9) when sent, 0 when not.
  virtual int SendPacket(NetMessage& message, const NetAddress& to) = 0;
};
