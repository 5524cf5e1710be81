// The message codec against protobuf's wire format (Debian's libprotobuf-dev, its coded streams)
// on the same fields: a vehicle's general update (69) alone and a batch of 20, written to bytes
// and read back. Ours packs the position into 4 bytes and the destroyed fraction into one;
// protobuf carries them as floats. The bytes per message stand beside the times.

#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "entity/entity.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"

namespace {

using google::protobuf::io::ArrayInputStream;
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using google::protobuf::io::StringOutputStream;
using WFL = google::protobuf::internal::WireFormatLite;

// Measures encode-plus-decode round trips, one pair of benchmarks for a single record and one for
// a batch. Fill makes a deterministic record from an index; our side hands it to the registered
// message formats and counts the decoded messages in a sink, while the peer side goes through
// PeerOf, PeerWrite and PeerRead. Our benchmarks need RegisterMessageFormats and then
// HasVehicleFormat before they encode. PeerWrite, PeerSize and PeerRead describe one layout
// between them, so a field added to one has to be added to the others.
constexpr int kBatch = 20;

// The index k shifts the time, id, position and animation phases, so the records of a batch differ
// while staying the same on each run. For k = 1 the time is 1001, the id 101 and the animations
// about 0.1, 0.2, 0.3 and 0.4. The time is never 0 here, which the arrival counts rely on.
void Fill(NetworkMessageUpdateVehicle& m, int k) {
  m.time = 1000 + k;
  m.objectCreator = 2;
  m.objectId = 100 + k;
  m.objectPosition = Vector3(3000.0f + k, 120.0f, 4100.0f - k);
  m.guaranteed = false;
  m.canSmoke = true;
  m.destroyed = 0.25f;
  m.targetSide = 1;
  // Emptied first, so refilling a record leaves four phases instead of adding four more.
  m.animations.Clear();
  for (int a = 0; a < 4; a++) m.animations.Add(0.1f * static_cast<float>(a + k % 3));
}

// The same fields as protobuf would carry them.
struct PeerUpdate {
  // The defaults stand for fields absent from the input: PeerRead leaves them untouched.
  uint32_t time = 0, creator = 0, id = 0;
  float x = 0, y = 0, z = 0;
  bool guaranteed = false, canSmoke = false;
  float destroyed = 0;
  uint32_t targetSide = 0;
  std::vector<float> animations;
};

// Builds a fresh copy, animation vector included. The peer benchmarks call it inside the timed
// loop, so this conversion is part of the peer's time.
PeerUpdate PeerOf(const NetworkMessageUpdateVehicle& m) {
  PeerUpdate p;
  p.time = static_cast<uint32_t>(m.time);
  p.creator = static_cast<uint32_t>(m.objectCreator);
  p.id = static_cast<uint32_t>(m.objectId);
  p.x = m.objectPosition.x, p.y = m.objectPosition.y, p.z = m.objectPosition.z;
  p.guaranteed = m.guaranteed, p.canSmoke = m.canSmoke;
  p.destroyed = m.destroyed;
  p.targetSide = static_cast<uint32_t>(m.targetSide);
  for (int a = 0; a < m.animations.Size(); a++) p.animations.push_back(m.animations[a]);
  return p;
}

// Writes each field even when it is zero or false, which is what lets PeerSize use fixed amounts
// for the floats and bools.
void PeerWrite(CodedOutputStream& out, const PeerUpdate& p) {
  // Fixed width: the time takes four bytes after its tag whatever its value, and PeerRead must
  // read it as little-endian, not as a varint.
  WFL::WriteFixed32(1, p.time, &out);
  WFL::WriteUInt32(2, p.creator, &out);
  WFL::WriteUInt32(3, p.id, &out);
  WFL::WriteFloat(4, p.x, &out);
  WFL::WriteFloat(5, p.y, &out);
  WFL::WriteFloat(6, p.z, &out);
  WFL::WriteBool(7, p.guaranteed, &out);
  WFL::WriteBool(8, p.canSmoke, &out);
  WFL::WriteFloat(9, p.destroyed, &out);
  WFL::WriteUInt32(10, p.targetSide, &out);
  WFL::WriteTag(11, WFL::WIRETYPE_LENGTH_DELIMITED, &out);
  // A packed field is prefixed with its length in bytes, not its element count: four phases give
  // 16.
  out.WriteVarint32(static_cast<uint32_t>(p.animations.size() * 4));
  for (float f : p.animations) out.WriteLittleEndian32(WFL::EncodeFloat(f));
}

// The bytes PeerWrite writes, counted as a generated message's size function does (every tag
// here takes one byte).
size_t PeerSize(const PeerUpdate& p) {
  const size_t animations = p.animations.size() * 4;
  // For Fill's k = 1: time 5, creator 2, id 2, position 15, bools 4, destroyed 5, side 2, then
  // tag, length and 16 bytes of animations, 53 in all. An id of 128 or more would need a second
  // varint byte.
  return 5 + 1 + CodedOutputStream::VarintSize32(p.creator) + 1 + CodedOutputStream::VarintSize32(p.id) + 15 + 2 +
         2 + 5 + 1 + CodedOutputStream::VarintSize32(p.targetSide) + 1 +
         CodedOutputStream::VarintSize32(static_cast<uint32_t>(animations)) + animations;
}

bool PeerRead(CodedInputStream& in, PeerUpdate& p) {
  // ReadTag gives 0 at the end of the input or at a pushed limit, so the same loop serves a lone
  // message and one inside a batch. Fields may come in any order.
  for (uint32_t tag; (tag = in.ReadTag()) != 0;) {
    uint32_t u = 0;
    switch (WFL::GetTagFieldNumber(tag)) {
      case 1: if (!in.ReadLittleEndian32(&p.time)) return false; break;
      case 2: if (!in.ReadVarint32(&p.creator)) return false; break;
      case 3: if (!in.ReadVarint32(&p.id)) return false; break;
      case 4: if (!in.ReadLittleEndian32(&u)) return false; p.x = WFL::DecodeFloat(u); break;
      case 5: if (!in.ReadLittleEndian32(&u)) return false; p.y = WFL::DecodeFloat(u); break;
      case 6: if (!in.ReadLittleEndian32(&u)) return false; p.z = WFL::DecodeFloat(u); break;
      case 7: if (!in.ReadVarint32(&u)) return false; p.guaranteed = u != 0; break;
      case 8: if (!in.ReadVarint32(&u)) return false; p.canSmoke = u != 0; break;
      case 9: if (!in.ReadLittleEndian32(&u)) return false; p.destroyed = WFL::DecodeFloat(u); break;
      case 10: if (!in.ReadVarint32(&p.targetSide)) return false; break;
      case 11: {
        uint32_t length = 0;
        // Each float takes four bytes, so a length such as 18 cannot be a packed float list and
        // fails the read.
        if (!in.ReadVarint32(&length) || length % 4 != 0) return false;
        p.animations.resize(length / 4);
        for (float& f : p.animations) {
          if (!in.ReadLittleEndian32(&u)) return false;
          f = WFL::DecodeFloat(u);
        }
        break;
      }
      // An unknown field number is stepped over by its wire type, so it does not fail the read.
      default: if (!WFL::SkipField(&in, tag)) return false; break;
    }
  }
  return true;
}

// Whether the vehicle update has the entity's items (the shared four, the object's two, the
// vehicle's two).
bool HasVehicleFormat() {
  // The entity library declares the vehicle's formats where its network code is linked: one
  // call into it links that code.
  NetworkMessageFormatBase declared;
  // The filled format is thrown away; only the call matters.
  Entity::DeclareFormat(NMCUpdateGeneric, declared);
  // Looks up the registered format, so RegisterMessageFormats has to run first. A null result
  // returns false without printing; a wrong item count is printed too.
  const NetworkMessageFormatBase* format = LocalMessageFormat(NMTUpdateVehicle);
  if (format && format->NItems() != 8) std::fprintf(stderr, "vehicle update items: %d\n", format->NItems());
  return format && format->NItems() == 8;
}

struct Count : MessageSink {
  // Counts only messages whose time came back nonzero, so a record decoded with its time lost
  // shows up as missing.
  void OnMessage(NetworkMessage& message, int32_t) override { n += message.time != 0 ? 1 : 0; }
  int n = 0;
};

void BM_Ours_VehicleUpdateCodec(benchmark::State& state) {
  RegisterMessageFormats();
  // After SkipWithError the timed loop runs no iterations, so no time is reported for a format
  // lacking the entity's items.
  if (!HasVehicleFormat()) state.SkipWithError("the vehicle update has not the entity's items");
  const LocalMessageFormats formats;
  NetworkMessageUpdateVehicle m;
  Fill(m, 1);
  std::vector<uint8_t> bytes;
  Count sink;
  for (auto _ : state) {
    EncodeSingleMessage(m, NMTUpdateVehicle, formats, bytes);
    DecodeMessagePayload(bytes.data(), static_cast<int>(bytes.size()), formats, sink);
    benchmark::DoNotOptimize(sink.n);
  }
  // The sink adds up over the whole run, so one message per iteration is expected.
  if (sink.n != static_cast<int>(state.iterations())) state.SkipWithError("a message did not come back");
  state.counters["bytes/msg"] = static_cast<double>(bytes.size());
  state.counters["msg/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Peer_VehicleUpdateCodec(benchmark::State& state) {
  NetworkMessageUpdateVehicle m;
  Fill(m, 1);
  const PeerUpdate source = PeerOf(m);
  std::string bytes;
  int n = 0;
  for (auto _ : state) {
    // StringOutputStream appends to its string; without this the buffer would grow with each
    // iteration.
    bytes.clear();
    {
      // The inner scope matters: destroying the coded stream hands its unused buffer back, and
      // only then does the string have its final size for reading.
      StringOutputStream stream(&bytes);
      CodedOutputStream out(&stream);
      PeerWrite(out, PeerOf(m));
    }
    ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    CodedInputStream in(&stream);
    PeerUpdate read;
    n += PeerRead(in, read) && read.time != 0 ? 1 : 0;
    benchmark::DoNotOptimize(read);
  }
  benchmark::DoNotOptimize(n);
  state.counters["bytes/msg"] = static_cast<double>(PeerSize(source));
  state.counters["msg/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Ours_VehicleUpdateBatch(benchmark::State& state) {
  RegisterMessageFormats();
  if (!HasVehicleFormat()) state.SkipWithError("the vehicle update has not the entity's items");
  const LocalMessageFormats formats;
  std::vector<NetworkMessageUpdateVehicle> records(kBatch);
  std::vector<MessageToSend> batch;
  for (int k = 0; k < kBatch; k++) {
    Fill(records[static_cast<size_t>(k)], k);
    // The batch holds pointers into records, which is sized up front and must not be resized while
    // they are in use.
    batch.push_back({&records[static_cast<size_t>(k)], NMTUpdateVehicle});
  }
  std::vector<uint8_t> bytes;
  Count sink;
  for (auto _ : state) {
    EncodeMessageBatch(batch.data(), kBatch, 5000, formats, bytes);
    DecodeMessagePayload(bytes.data(), static_cast<int>(bytes.size()), formats, sink);
    benchmark::DoNotOptimize(sink.n);
  }
  if (sink.n != kBatch * static_cast<int>(state.iterations())) state.SkipWithError("a message did not come back");
  // The size of the whole encoded batch is shared out, so anything written once per batch is
  // spread over the 20 messages.
  state.counters["bytes/msg"] = static_cast<double>(bytes.size()) / kBatch;
  state.counters["msg/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
}

void BM_Peer_VehicleUpdateBatch(benchmark::State& state) {
  std::vector<NetworkMessageUpdateVehicle> records(kBatch);
  for (int k = 0; k < kBatch; k++) Fill(records[static_cast<size_t>(k)], k);
  std::string bytes;
  int n = 0;
  for (auto _ : state) {
    bytes.clear();
    {
      // Each message length-delimited, as a repeated field of a batch message.
      StringOutputStream stream(&bytes);
      CodedOutputStream out(&stream);
      for (const NetworkMessageUpdateVehicle& m : records) {
        const PeerUpdate p = PeerOf(m);
        WFL::WriteTag(1, WFL::WIRETYPE_LENGTH_DELIMITED, &out);
        // Must equal exactly what PeerWrite emits next, or the reader's limit falls in the wrong
        // place and the following messages are misread. With ids 100 to 119 this is 53, so each
        // message takes 55 bytes with its own tag and length.
        out.WriteVarint32(static_cast<uint32_t>(PeerSize(p)));
        PeerWrite(out, p);
      }
    }
    ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    CodedInputStream in(&stream);
    for (uint32_t tag; (tag = in.ReadTag()) != 0;) {
      uint32_t length = 0;
      if (!in.ReadVarint32(&length)) break;
      // The limit makes PeerRead stop at this message's end; popping it restores the outer bound
      // so the next tag can be read.
      const auto limit = in.PushLimit(static_cast<int>(length));
      PeerUpdate read;
      n += PeerRead(in, read) ? 1 : 0;
      in.PopLimit(limit);
    }
    benchmark::DoNotOptimize(n);
  }
  if (n != kBatch * static_cast<int>(state.iterations())) state.SkipWithError("a message did not come back");
  state.counters["bytes/msg"] = static_cast<double>(bytes.size()) / kBatch;
  state.counters["msg/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
}

}  // namespace

// Ours and the peer's share the rest of their names, which marks the rows to compare.
BENCHMARK(BM_Ours_VehicleUpdateCodec);
BENCHMARK(BM_Peer_VehicleUpdateCodec);
BENCHMARK(BM_Ours_VehicleUpdateBatch);
BENCHMARK(BM_Peer_VehicleUpdateBatch);
