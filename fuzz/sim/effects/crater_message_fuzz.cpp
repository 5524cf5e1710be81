// Reads arbitrary bytes as a received crater creation message, 76 or 77 by its first byte: the
// fields in order (type name, position, orientation, then time to live, size, effects class,
// effects time to live, alpha, and for 77 the vehicle id, model point and normal), each number
// four bytes, each text a length byte and its characters. The crater is built as a receiving
// machine builds it and stepped until it is gone (bounded). Unknown or non-crater types, NaN,
// infinite or huge values must make nothing or a crater that ends, never a crash or an endless
// loop.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support/config_text.hpp"
#include "sim/effects/destruction/crater_messages.hpp"
#include "sim/effects/effect_kinds.hpp"

namespace {

class Bytes {
public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  float F32() {
    uint8_t b[4] = {U8(), U8(), U8(), U8()};
    float f;
    std::memcpy(&f, b, 4);
    return f;
  }
  int32_t I32() {
    uint8_t b[4] = {U8(), U8(), U8(), U8()};
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
  }
  Vector3 V3() {
    const float x = F32(), y = F32(), z = F32();
    return Vector3(x, y, z);
  }
  RStringCT Text() {
    const int n = U8();
    std::string s;
    for (int i = 0; i < n && at_ < size_; i++) s.push_back(static_cast<char>(U8()));
    return RStringCT(s.c_str());
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Read(Bytes& in, NetworkMessageCreateCrater& m) {
  m.type = in.Text();
  m.position = in.V3();
  const Vector3 aside = in.V3(), up = in.V3(), dir = in.V3();
  m.orientation = Matrix3(aside, up, dir);
  m.timeToLive = in.F32();
  m.size = in.F32();
  m.effectsType = in.Text();
  m.effectsTimeToLive = in.F32();
  m.alpha = in.F32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  RegisterEffectsEntityKinds();
  Bytes in(data, size);
  const bool onVehicle = (in.U8() & 1) != 0;
  NetworkMessageCreateCraterOnVehicle vehicleMessage;
  NetworkMessageCreateCrater groundMessage;
  NetworkMessageCreateCrater& message = onVehicle ? vehicleMessage : groundMessage;
  Read(in, message);
  Ref<Object> vehicle(new Object());
  if (onVehicle) {
    vehicleMessage.vehicle = NetworkIdField{in.I32(), in.I32()};
    vehicleMessage.pos = in.V3();
    vehicleMessage.dir = in.V3();
    vehicle->SetPosition(in.V3());
  }
  Ref<Crater> crater = CreateCraterFromMessage(message, (in.U8() & 1) ? vehicle.GetRef() : nullptr);
  for (int step = 0; crater && step < 400 && !crater->IsDeleted(); ++step) crater->Simulate(0.5f, step % 3);
  crater.Free();
  GDamageServices().ReleaseHeld();
  return 0;
}
