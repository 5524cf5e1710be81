// Encoding and decoding 1,000 soldier position updates (the vehicle position, the nine wanted
// angles as one byte each, the move and gesture by their place in the animation-name table)
// through the message catalogue, against a plain loop writing and reading the same 38 fields as
// fixed 4-byte values. Bytes per update are reported for both. The sender encodes into one buffer
// it keeps; each decoded update is a new record.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "net/messages/network_compression.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/soldier/soldier_messages.hpp"

namespace {

constexpr int kUpdates = 1000;

std::vector<Ref<NetworkMessageUpdatePositionMan>> MakeUpdates() {
  AnimationNameTable::Instance().Add("Stand");
  AnimationNameTable::Instance().Add("Walk");
  std::vector<Ref<NetworkMessageUpdatePositionMan>> updates;
  for (int i = 0; i < kUpdates; i++) {
    Ref<NetworkMessageUpdatePositionMan> m = new NetworkMessageUpdatePositionMan();
    m->objectCreator = 2;
    m->objectId = i;
    m->position = Vector3(0.5f * i, 10.0f, 3.0f * i);
    m->speed = Vector3(1.0f, 0.0f, 0.5f);
    m->gunXRotWanted = 0.001f * i;
    m->gunYRotWanted = -0.002f * i;
    m->headYRotWanted = 0.3f;
    m->lookXRotWanted = -0.1f;
    m->leanZRotWanted = (i % 3) * 0.25f;
    m->move = RStringCT(i % 2 ? "Walk" : "Stand");
    updates.push_back(m);
  }
  return updates;
}

void BM_Ours_SoldierUpdateCodec(benchmark::State& state) {
  RegisterManMessages();
  const std::vector<Ref<NetworkMessageUpdatePositionMan>> updates = MakeUpdates();
  size_t bytes = 0;
  // The sender's buffer, reused from one update to the next.
  std::vector<uint8_t> wire;
  for (auto _ : state) {
    bytes = 0;
    for (const Ref<NetworkMessageUpdatePositionMan>& m : updates) {
      EncodeEntityMessage(*m, wire);
      Ref<NetworkMessage> back = DecodeEntityMessage(wire.data(), wire.size());
      benchmark::DoNotOptimize(back.GetRef());
      bytes += wire.size();
    }
  }
  state.counters["bytes/update"] = static_cast<double>(bytes) / kUpdates;
}
BENCHMARK(BM_Ours_SoldierUpdateCodec)->Unit(benchmark::kMicrosecond);

// The same fields as fixed 4-byte values: header (2), object (6), position, orientation, speed,
// angular velocity, precision (19), the nine angles and the two move places.
void BM_Peer_SoldierUpdateCodec(benchmark::State& state) {
  const std::vector<Ref<NetworkMessageUpdatePositionMan>> updates = MakeUpdates();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const Ref<NetworkMessageUpdatePositionMan>& m : updates) {
      float fields[38];
      int n = 0;
      const auto put = [&](float v) { fields[n++] = v; };
      const auto putVec = [&](const Vector3& v) { put(v.x), put(v.y), put(v.z); };
      put(static_cast<float>(m->GetNetworkMessageType())), put(static_cast<float>(m->time));
      put(static_cast<float>(m->objectCreator)), put(static_cast<float>(m->objectId));
      putVec(m->objectPosition), put(m->guaranteed ? 1.0f : 0.0f);
      putVec(m->position);
      putVec(m->orientation.Aside()), putVec(m->orientation.Up()), putVec(m->orientation.Direction());
      putVec(m->speed), putVec(m->angVelocity), put(static_cast<float>(m->prec));
      for (float v : {m->gunXRotWanted, m->gunYRotWanted, m->headXRotWanted, m->headYRotWanted, m->lookXRotWanted,
                      m->lookYRotWanted, m->headXRotWantedCont, m->headYRotWantedCont, m->leanZRotWanted}) {
        put(v);
      }
      put(static_cast<float>(AnimationNameTable::Instance().Find(m->move.CStr())));
      put(static_cast<float>(AnimationNameTable::Instance().Find(m->gesture.CStr())));
      std::vector<uint8_t> wire(sizeof(float) * static_cast<size_t>(n));
      std::memcpy(wire.data(), fields, wire.size());
      NetworkMessageUpdatePositionMan back;
      float read[38];
      std::memcpy(read, wire.data(), wire.size());
      back.time = static_cast<int32_t>(read[1]);
      back.objectCreator = static_cast<int32_t>(read[2]);
      back.objectId = static_cast<int32_t>(read[3]);
      back.objectPosition = Vector3(read[4], read[5], read[6]);
      back.guaranteed = read[7] != 0.0f;
      back.position = Vector3(read[8], read[9], read[10]);
      back.orientation = Matrix3(Vector3(read[11], read[12], read[13]), Vector3(read[14], read[15], read[16]),
                                 Vector3(read[17], read[18], read[19]));
      back.speed = Vector3(read[20], read[21], read[22]);
      back.angVelocity = Vector3(read[23], read[24], read[25]);
      back.prec = static_cast<int32_t>(read[26]);
      back.gunXRotWanted = read[27], back.gunYRotWanted = read[28], back.headXRotWanted = read[29];
      back.headYRotWanted = read[30], back.lookXRotWanted = read[31], back.lookYRotWanted = read[32];
      back.headXRotWantedCont = read[33], back.headYRotWantedCont = read[34], back.leanZRotWanted = read[35];
      const char* move = AnimationNameTable::Instance().At(static_cast<uint32_t>(static_cast<int32_t>(read[36])));
      back.move = RStringCT(move ? move : "");
      const char* gesture = AnimationNameTable::Instance().At(static_cast<uint32_t>(static_cast<int32_t>(read[37])));
      back.gesture = RStringCT(gesture ? gesture : "");
      benchmark::DoNotOptimize(&back);
      bytes += wire.size();
    }
  }
  state.counters["bytes/update"] = static_cast<double>(bytes) / kUpdates;
}
BENCHMARK(BM_Peer_SoldierUpdateCodec)->Unit(benchmark::kMicrosecond);

}  // namespace
