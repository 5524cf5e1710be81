// Reads arbitrary bytes as a received shot creation message (74) in the session's byte form
// (message type and time, then the shared object items, "type", "parent", "timeToLive",
// "createPos", "createSpeed" and "createOrient"). A message that decodes makes the remote shot
// a receiving machine makes, which then flies a bounded number of steps. Unknown types, NaN,
// infinite or huge values must make nothing or a shot that ends, never a crash or an endless
// loop. The message is taken as sent by the server; from a client it must make nothing, as no
// shooter is known here.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/config_text.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_messages.hpp"

namespace {

struct Types {
  Types() {
    RegisterEffectsEntityKinds();
    bullet = new AmmoType("B_Fuzz");
    bullet->simulation = AmmoShotBullet;
    bullet->timeToLive = 3.0f;
    bullet->caliber = 1.0f;
    shell = new AmmoType("Sh_Fuzz");
    shell->simulation = AmmoShotShell;
    shell->timeToLive = 3.0f;
    shell->explosionTime = 1.0f;
    VehicleTypes().Add(bullet.GetRef());
    VehicleTypes().Add(shell.GetRef());
  }
  Ref<AmmoType> bullet, shell;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  static Types types;
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  auto* create = dynamic_cast<NetworkMessageCreateShot*>(message.GetRef());
  if (!create) return 0;
  // A client may not announce a shot whose shooter is not known here; the server may.
  if (Shot::CreateFromMessage(*create, nullptr, create->objectCreator, false)) __builtin_trap();
  Ref<Shot> shot = Shot::CreateFromMessage(*create, nullptr, create->objectCreator, true);
  for (int step = 0; shot && step < 100 && !shot->IsDeleted(); ++step) {
    shot->BeginFrame();
    shot->Simulate(0.05f, 0);
    shot->EndFrame();
  }
  return 0;
}
