// Hands arbitrary bytes to a machine of the in-process session as the centre (79, 80), group
// (81, 82, with their waypoint records 83), subgroup (84, 85) and command (92, 93) messages its peer (creator 2)
// sends, and the waypoint list (213, 214, 215, 232) and map marker (48, 49, the marker record
// 177) changes: a sequence of messages, each a 16-bit little-endian length and that many bytes
// (the type the first 32-bit word). The machine's world holds a remote west centre {2, 3} whose
// group {2, 4} has the remote main subgroup {2, 5}, so commands reach a real stack, and a group
// {1, 7} of its own whose main subgroup {1, 6} is local. Whatever arrives, the receipt refuses
// it or applies it without reading past it; every command it keeps has a network id, the local
// stack takes none, every group a centre holds has its network id, every subgroup one too, the
// local group's and its subgroup's state never change (its waypoints only by a waypoint list
// message), and the markers the run made go with it.

#include <cstddef>
#include <cstdint>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "mission/arcade_template.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/center/ai_module_state.hpp"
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
  AutoArray<ArcadeMarkerInfo>& markers = GAIModuleTables().markers;
  const int markersBefore = markers.Size();
  bool waypointMessage = false;
  size_t at = 0;
  for (int messages = 0; messages < 64 && at + 2 <= size; messages++) {
    const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
    at += 2;
    if (length > size - at) break;
    if (length >= 4) {
      const uint32_t type = data[at] | (static_cast<uint32_t>(data[at + 1]) << 8) |
                            (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
      waypointMessage = waypointMessage || (type >= 213 && type <= 215) || type == 232;
    }
    machine.ReceiveBytes(data + at, length);
    at += length;
  }
  // A marker taken has a name a later one of that name finds; the run's markers go.
  for (int i = markersBefore; i < markers.Size(); i++) {
    for (int j = markersBefore; j < i; j++) {
      if (CompareNoCase(markers[i].name.CStr(), markers[j].name.CStr()) == 0) __builtin_trap();
    }
  }
  if (markers.Size() > markersBefore) markers.Resize(markersBefore);
  for (int i = 0; i < subgroup.Size(); i++) {
    if (subgroup.GetTask(i)->GetNetworkId().IsNull()) __builtin_trap();
  }
  if (own.Size() != 0 || own.GetFormation() != ownFormation) __builtin_trap();
  if (ownGroup->GetCourage() != ownCourage) __builtin_trap();
  if (!waypointMessage && ownGroup->WaypointCount() != ownWaypoints) __builtin_trap();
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
