// Hands arbitrary bytes to a machine of the in-process session as the centre (79, 80), group
// (81, 82, with their waypoint records 83), subgroup (84, 85) and command (92, 93) messages its peer (creator 2)
// sends: a sequence of messages, each a 16-bit little-endian length and that many bytes. The
// machine's world holds a remote west centre {2, 3} whose group {2, 4} has the remote main subgroup {2, 5},
// so commands reach a real stack, and a group {1, 7} of its own whose main subgroup
// {1, 6} is local. Whatever arrives, the receipt refuses it or applies it without reading past
// it; every command it keeps has a network id, the local stack takes none, every group a
// centre holds has its network id, every subgroup one too, and the local group's and its
// subgroup's state never change.

#include <cstddef>
#include <cstdint>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool registered = [] {
    RegisterAIMessages();
    return true;
  }();
  (void)registered;
  Ref<AICenter> centres[8];
  AIMessageWorld previous = SetAIMessageWorld(
      AIMessageWorld{[&centres](int side) { return side >= 0 && side < 8 ? centres[side].GetRef() : nullptr; },
                     [&centres](AICenter& center) {
                       if (center.GetSide() >= 0 && center.GetSide() < 8) centres[center.GetSide()] = &center;
                     }});
  centres[TWest] = new AICenter(TWest, AICMNetwork);
  centres[TWest]->SetNetworkId(NetworkId{2, 3});
  centres[TWest]->SetLocal(false);
  Ref<AIGroup> group(new AIGroup());
  centres[TWest]->AddGroup(group.GetRef());
  group->SetNetworkId(NetworkId{2, 4});
  group->SetLocal(false);
  AISubgroup& subgroup = *group->GetMainSubgroup();
  subgroup.SetNetworkId(NetworkId{2, 5});
  subgroup.SetLocal(false);
  Ref<AIGroup> ownGroup(new AIGroup());
  centres[TWest]->AddGroup(ownGroup.GetRef());
  AISubgroup& own = *ownGroup->GetMainSubgroup();
  own.SetNetworkId(NetworkId{1, 6});
  ownGroup->SetNetworkId(NetworkId{1, 7});
  const float ownCourage = ownGroup->GetCourage();
  const int ownWaypoints = ownGroup->WaypointCount();
  const int ownFormation = own.GetFormation();
  InProcessMachine machine(1, nullptr), peer(2, nullptr);
  InProcessMachine::Connect(machine, peer);
  size_t at = 0;
  for (int messages = 0; messages < 64 && at + 2 <= size; messages++) {
    const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
    at += 2;
    if (length > size - at) break;
    machine.ReceiveBytes(data + at, length);
    at += length;
  }
  for (int i = 0; i < subgroup.Size(); i++) {
    if (subgroup.GetTask(i)->GetNetworkId().IsNull()) __builtin_trap();
  }
  if (own.Size() != 0 || own.GetFormation() != ownFormation) __builtin_trap();
  if (ownGroup->GetCourage() != ownCourage || ownGroup->WaypointCount() != ownWaypoints) __builtin_trap();
  for (const int side : {TEast, TWest, TGuerrila, TCivilian, TLogic}) {
    const AICenter* center = centres[side].GetRef();
    for (int g = 0; center && g < center->GroupCount(); g++) {
      const AIGroup* held = center->GetGroup(g);
      if (held && held->GetNetworkId().IsNull()) __builtin_trap();
      for (int s = 0; held && s < held->SubgroupCount(); s++) {
        const AISubgroup* sub = held->GetSubgroup(s);
        if (sub && sub != held->GetMainSubgroup() && sub->GetNetworkId().IsNull()) __builtin_trap();
      }
    }
  }
  SetAIMessageWorld(std::move(previous));
  return 0;
}
