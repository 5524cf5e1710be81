// The decoder of received message payloads, single and batched. The first byte picks the
// formats: even, the host's own (the local table); odd, a client's, which first takes the formats
// that arrive in a payload of NMTMsgFormat messages and then decodes a second payload with them.
// The rest of an odd input is {u16 n (little-endian), n bytes of formats, the message payload}.
// Every message a payload yields is written again with the same formats, and its size function
// must give the bytes written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"

namespace {

// Writes every message back and checks its size.
class Rewrite : public MessageSink {
public:
  explicit Rewrite(const MessageFormatSource& formats) : formats_(formats) {}
  void OnMessage(NetworkMessage& message, int32_t type) override {
    std::vector<uint8_t> bytes;
    const int size = MessageSize(message, type, formats_);
    const bool written = EncodeSingleMessage(message, type, formats_, bytes);
    if (written != (size >= 0) || (written && static_cast<int>(bytes.size()) != size)) std::abort();
  }

private:
  const MessageFormatSource& formats_;
};

// Hands each received format to the client.
class TakeFormats : public MessageSink {
public:
  explicit TakeFormats(ReceivedMessageFormats& client) : client_(client) {}
  void OnMessage(NetworkMessage& message, int32_t type) override {
    if (type == NMTMsgFormat) client_.Receive(static_cast<const NetworkMessageMsgFormat&>(message));
  }

private:
  ReceivedMessageFormats& client_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  RegisterMessageFormats();
  const int rest = static_cast<int>(size - 1);
  if ((data[0] & 1) == 0) {
    const LocalMessageFormats host;
    Rewrite sink(host);
    DecodeMessagePayload(data + 1, rest, host, sink);
    return 0;
  }
  if (rest < 2) return 0;
  const int n = data[1] | (data[2] << 8);
  if (n > rest - 2) return 0;
  ReceivedMessageFormats client;
  TakeFormats take(client);
  DecodeMessagePayload(data + 3, n, client, take);
  Rewrite sink(client);
  DecodeMessagePayload(data + 3 + n, rest - 2 - n, client, sink);
  return 0;
}
