// The car's saved state and its two network updates: the general update carries the number
// plate and the launcher state, the position update the wanted rpm, thrust and steering by
// which a remote copy drives between messages.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "config/archive/param_archive.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/vehicles/car/car_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// Gives null when the context carries another kind of record, which TransferMsg turns into
// TMGeneric before anything is read or written.
template <class Record>
Record* RecordOf(MessageTransferContext& context) {
  return dynamic_cast<Record*>(context.GetMessage());
}

// Archives of this version range come from the add-on format and hold none of the car's keys.
bool SkipsCarKeys(int version) { return version >= 0x10000 && version <= 0x1FFFF; }

// Ties the named items to the fields of the two message records. DeclareFormat adds the items
// first and the offsets are then bound by name, so the strings here must match those in
// DeclareFormat exactly.
struct CarFormats {
  NetworkMessageFormatBase update, position;
  CarFormats() {
    Car::DeclareFormat(NMCUpdateGeneric, update);
    BindTankOrCarUpdateFormat(update);
    update.BindItemOffset("plateNumber", MessageFieldOffset(&NetworkMessageUpdateCar::plateNumber));
    update.BindItemOffset("scudState", MessageFieldOffset(&NetworkMessageUpdateCar::scudState));
    Car::DeclareFormat(NMCUpdatePosition, position);
    Entity::BindPositionFormat(position);
    position.BindItemOffset("rpmWanted", MessageFieldOffset(&NetworkMessageUpdatePositionCar::rpmWanted));
    position.BindItemOffset("thrustWanted", MessageFieldOffset(&NetworkMessageUpdatePositionCar::thrustWanted));
    position.BindItemOffset("turnWanted", MessageFieldOffset(&NetworkMessageUpdatePositionCar::turnWanted));
  }
};

// Built once, on the first call, and kept until the program ends, so the format pointers that
// RegisterCarMessages hands out stay valid.
const CarFormats& Formats() {
  static const CarFormats formats;
  return formats;
}

// A missing type or an unknown hit point name counts as not broken, so models lacking some of the
// wheels need no special case.
bool HitBroken(const Car& car, const char* name) {
  const EntityType* type = car.GetEntityType();
  const int index = type ? type->FindHitPointIndex(name) : -1;
  return index >= 0 && car.GetHitPointBroken(index) > 0.0f;
}

}  // namespace

float Car::HitZoneDamage(int index) const {
  switch (index) {
    case 0:
      return NamedHitDamage("HitBody");
    case 1:
      return NamedHitDamage("HitEngine");
    case 2:
      return NamedHitDamage("HitFuel");
    // On each side the worse of the two front wheels is added to the worse of the middle and back
    // wheels, and the worse side counts. Left wheels at 0.4 and 0.8 in front, 0.2 in the middle
    // and 0 at the back give (0.8 + 0.2) * 0.5 = 0.5; a right side at 0.3 would not change that.
    case 3: {
      const float left = std::max(NamedHitDamage("HitLFWheel"), NamedHitDamage("HitLF2Wheel")) +
                         std::max(NamedHitDamage("HitLMWheel"), NamedHitDamage("HitLBWheel"));
      const float right = std::max(NamedHitDamage("HitRFWheel"), NamedHitDamage("HitRF2Wheel")) +
                          std::max(NamedHitDamage("HitRMWheel"), NamedHitDamage("HitRBWheel"));
      return (left > right ? left : right) * 0.5f;
    }
    default:
      return 0.0f;
  }
}

// One broken part from the list is enough to stop the car. The second front wheels and the middle
// wheels, which do count in HitZoneDamage, are not in it. Where crew are allowed in an immobile
// vehicle the answer is false whatever the damage.
bool Car::IsImmobile() const {
  if (GetAllowCrewInImmobile()) return false;
  for (const char* name : {"HitLFWheel", "HitLBWheel", "HitRFWheel", "HitRBWheel", "HitEngine"}) {
    if (HitBroken(*this, name)) return true;
  }
  return false;
}

void Car::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  // Only the damage textures need a CarType; the base animation runs for any type.
  if (const auto* type = DynCast<const CarType>(GetEntityType())) {
    ApplyDamageTextures(context, level, type->halfDamageTextures, type->fullDamageTextures, distance2);
  }
  TankOrCar::Animate(context, level, engineSkinned, parent, distance2);
}

// One path serves both saving and loading, and the first error ends it. The key names are the
// archive's format, so renaming one cuts the link to existing saves.
LSError Car::Serialize(ParamArchive& ar) {
  if (const LSError r = Transport::Serialize(ar)) return r;
  if (SkipsCarKeys(ar.GetArVersion())) return LSOK;
  auto* state = DynCast<CarVisualState>(&CurrentState());
  // These two values live in the visual state, not in the car, so they pass through locals: filled
  // from the state for saving, and copied back below after loading.
  float scudState = state ? state->scudState : 0.0f;
  float turnBySpeed = state ? state->turnBySpeed : 0.0f;
  const Vector3 zero(0, 0, 0);
  LSError r = LSOK;
  if ((r = ar.SerializeFloatDef("scudState", scudState, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrustWanted", thrustWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrust", thrust, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turnWanted", turnWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turn", turn, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turnBySpeed", turnBySpeed, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turnSpeedWanted", turnSpeedWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeVector3Def("scudPos", scudPos, 1, zero))) return r;
  if ((r = ar.SerializeVector3Def("scudSpeed", scudSpeed, 1, zero))) return r;
  if ((r = ar.SerializeBoolDef("reverseNeeded", reverseNeeded, 1, false))) return r;
  if ((r = ar.SerializeFloatDef("reverseTimeLeft", reverseTimeLeft, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("forwardTimeLeft", forwardTimeLeft, 1, 0.0f))) return r;
  // Reached only when every key has been read, so a failed load leaves both values of the visual
  // state as the base class left them.
  if (ar.IsLoading() && state) {
    state->scudState = scudState;
    state->turnBySpeed = turnBySpeed;
  }
  return LSOK;
}

// The types returned here must be the ones RegisterCarMessages registers for the same classes,
// since each type stands for one format and record.
int Car::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCUpdateGeneric:
      return NMTUpdateCar;
    case NMCUpdatePosition:
      return NMTUpdatePositionCar;
    default:
      return TankOrCar::GetNetworkMessageType(messageClass);
  }
}

// The inherited items are declared first and the car's own are added after them. Other message
// classes get the inherited items alone.
void Car::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareTankOrCarFormat(messageClass, format);
  switch (messageClass) {
    case NMCUpdateGeneric:
      format.Add("plateNumber", NDTString, NCTNone, "XXXXXXXX", 1, 10.0f);
      format.AddFloat("scudState", NDTFloat, NCTNone, 0.0f, "", 2, 10.0f);
      break;
    case NMCUpdatePosition:
      // The codings cover 0 to 2 for rpm and -1 to 1 for thrust and steering, the same ranges
      // TransferMsg enforces on receipt. Widening one means changing both places.
      format.AddFloat("rpmWanted", NDTFloat, NCTFloat0To2, 0.0f, "", 2, 10.0f);
      format.AddFloat("thrustWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("turnWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      break;
    default:
      break;
  }
}

// One method both fills and applies a message, depending on IsSending. The base class transfers
// its share first, and the car's fields follow only if that succeeds or reports TMNotFound.
int Car::TransferMsg(MessageTransferContext& context) {
  const bool sending = context.IsSending();
  switch (context.GetClass()) {
    case NMCUpdateGeneric: {
      auto* update = RecordOf<NetworkMessageUpdateCar>(context);
      if (!update) return TMGeneric;
      if (const int err = TankOrCar::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
      auto* state = DynCast<CarVisualState>(&CurrentState());
      if (sending) {
        update->plateNumber = plate;
        update->scudState = state ? state->scudState : 0.0f;
      } else {
        plate = update->plateNumber;
        // The launcher runs 0 to 4; a peer's value outside that (or not a number) is not taken.
        if (state && update->scudState >= 0.0f && update->scudState <= 4.0f) state->scudState = update->scudState;
      }
      return TMOK;
    }
    case NMCUpdatePosition: {
      auto* position = RecordOf<NetworkMessageUpdatePositionCar>(context);
      if (!position) return TMGeneric;
      // Taken as a copy before the base transfer, because a received message may change the
      // orientation and the turrets need the old one to compare with.
      const Matrix3 before = CurrentState().Orientation();
      if (const int err = TankOrCar::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
      // A received position that turns the hull leaves the turrets' aim in the world as it was.
      CompensateTurrets(before, CurrentState().Orientation());
      if (sending) {
        position->rpmWanted = rpmWanted;
        position->thrustWanted = thrustWanted;
        position->turnWanted = turnWanted;
        return TMOK;
      }
      // The wanted values drive the remote copy's own step; values a pilot could not set are
      // kept within the pilot's ranges.
      const auto within = [](float v, float lo, float hi) { return std::isfinite(v) ? std::fmin(std::fmax(v, lo), hi) : 0.0f; };
      // A value of 3 becomes 2 and -0.5 becomes 0. NaN and the infinities become 0 outright, as
      // isfinite is tested before the clamping.
      rpmWanted = within(position->rpmWanted, 0.0f, 2.0f);
      thrustWanted = within(position->thrustWanted, -1.0f, 1.0f);
      turnWanted = within(position->turnWanted, -1.0f, 1.0f);
      // A copy that drives forward does not brake between messages.
      if (rpmWanted > 0.5f && thrustWanted >= 0.2f && std::fabs(CurrentState().ModelSpeed().z) > 2.0f) pilotBrake = false;
      return TMOK;
    }
    default:
      return TankOrCar::TransferMsg(context);
  }
}

// Adds the car's drift since the last sent message to the base class's error. A record of another
// type adds nothing.
float Car::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = TankOrCar::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateCar*>(&lastSent)) {
      const auto* state = DynCast<const CarVisualState>(&CurrentState());
      // A changed plate counts 10, as much as a scudState that is off by 1. A launcher that has
      // moved from 1.0 to 1.5 adds 5.
      if (!(m->plateNumber == plate)) error += 10.0f;
      error += 10.0f * std::fabs(m->scudState - (state ? state->scudState : 0.0f));
    }
  } else if (messageClass == NMCUpdatePosition) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdatePositionCar*>(&lastSent)) {
      // The three differences are summed before weighting: 0.1 in rpm, 0.2 in thrust and 0.1 in
      // steering add 4.
      error += 10.0f * (std::fabs(m->rpmWanted - rpmWanted) + std::fabs(m->thrustWanted - thrustWanted) +
                        std::fabs(m->turnWanted - turnWanted));
    }
  }
  return error;
}

// Binds each car message type to its format, its record factory and its class. Record and format
// must belong together, because the offsets bound in CarFormats are those of exactly these record
// types.
void RegisterCarMessages() {
  // The general update nests the transport's and the weapons' items.
  RegisterTransportMessages();
  UpdateMessageKind update;
  update.format = &Formats().update;
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateCar()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateCar, update);
  UpdateMessageKind position;
  position.format = &Formats().position;
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionCar()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionCar, position);
}

void Car::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                    float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) {
  TankOrCar::DrawLevel(context, level, clipFlags, specialMask, dp, lodTarget, distance2, transform, proxy);
  // The plate text goes on after the vehicle itself, with the same level and transform. A type
  // that is not a CarType shows none.
  if (const auto* type = DynCast<const CarType>(GetEntityType())) type->plates.Draw(level, transform, plate.CStr());
}

// Queues the launcher's missile for drawing, then lets the base class handle its own proxies. The
// missile shows while scudState is below 4, and from 3 on its burning model takes over.
void Car::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                   const Matrix4P& parentTransform, int level, int context, const DrawParameters& dp) {
  const auto* type = DynCast<const CarType>(GetEntityType());
  const auto* state = DynCast<const CarVisualState>(&RenderVisualState());
  const LODShape* model = GetShape();
  // Without a scudModel nothing is queued here, not even a burning missile, because the locked
  // level is fetched only when that model exists.
  const Shape* drawn = model && type && type->scudModel ? model->GetLevelLocked(level) : nullptr;
  // A missing state counts as 4, the value at which the missile is gone. The test below therefore
  // also protects the use of *state in the loop.
  const float s = state ? state->scudState : 4.0f;
  if (drawn && s < 4.0f) {
    ObjectDrawServices& services = GObjectDrawServices();
    for (int index : type->ScudProxies(level)) {
      // Proxy indices come from the type, so each is checked against the level actually drawn, and
      // empty entries are passed over.
      if (index < 0 || index >= drawn->Proxies().Size() || !drawn->Proxies()[index]) continue;
      const ProxyObject& proxy = *drawn->Proxies()[index];
      Matrix4P frame = proxy.transform;
      // A proxy on a bone takes its frame from the animated bone and so moves with the launcher;
      // one without a bone keeps its fixed transform.
      if (proxy.bone >= 0) AnimatedBoneTransform(frame, *state, level, proxy.bone, proxy.transform);
      const Matrix4P transform = parentTransform * frame;
      const float distance2 = (transform.Position() - services.CameraPosition()).SquareSize();
      const bool burning = s >= 3.0f;
      LODShape* missile = burning ? type->scudFireModel.GetRef() : type->scudModel.GetRef();
      // The burning missile is readied shortly before the ignition.
      if (!burning && s >= 1.9f && type->scudFireModel) services.ProxyLevel(type->scudFireModel.GetRef(), distance2, Scale());
      if (!missile) continue;
      const int missileLevel = services.ProxyLevel(missile, distance2, Scale());
      // 127: no level of the missile's model fits the distance.
      if (missileLevel < 0 || missileLevel == 127) continue;
      Ref<Object>& object = scudMissiles_[burning ? 1 : 0];
      // One object is kept for the plain missile and one for the burning one. They are reused from
      // frame to frame and replaced only when the type's model is a different shape.
      if (!object || object->GetShape() != missile) object = new Object(missile, -1, ObjectId(), true);
      services.QueueProxy(object.GetRef(), transform, missileLevel, this);
    }
  }
  TankOrCar::PrepareProxiesForDrawing(parent, shape, parentShape, parentTransform, level, context, dp);
}

// Appends the slope under the car, B or E for the pilot brake on or off, the wanted thrust and
// steering, and the two reverse and forward timers.
std::string Car::DiagnosticText(const std::string& entityText) const {
  const EntityVisualState& state = CurrentState();
  float dX = 0.0f, dZ = 0.0f;
  GLandscapeSurface().SurfaceY(state.Position().x, state.Position().z, &dX, &dZ);
  const Vector3 f = state.Orientation().Direction();
  // The surface gradient along the car's heading: facing straight along z on ground that rises 0.1
  // per unit gives 0.1, shown as 10 %. Downhill is negative.
  const float slope = f.x * dX + f.z * dZ;
  char line[160];
  std::snprintf(line, sizeof(line), " Slope %.0f %% %s %.2f,(%.2f) RF %.1f,%.1f", slope * 100.0f,
                pilotBrake ? "B" : "E", thrustWanted, turnWanted, reverseTimeLeft, forwardTimeLeft);
  return entityText + line;
}

// Judged by the driver alone, so a car without one is never in combat. In the aware mode the type
// decides, through holdOffroadFormation; in combat and stealth the answer is yes for every type.
bool Car::IsInCombat() const {
  const AIBrain* driver = DriverBrain();
  if (!driver) return false;
  switch (driver->GetEffectiveCombatMode()) {
  case AIBrain::kCombatAware: {
    const auto* type = DynCast<const CarType>(GetEntityType());
    return type && type->holdOffroadFormation;
  }
  case AIBrain::kCombatCombat:
  case AIBrain::kCombatStealth:
    return true;
  default:
    return false;
  }
}

// Corrects the height the base class has chosen. Without a CarType or a shape, the base placement
// and its result stand.
bool Car::PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) {
  const bool changed = TankOrCar::PlaceOnSurface(landscape, transform);
  const auto* type = DynCast<const CarType>(GetEntityType());
  const LODShape* shape = GetShape();
  if (!type || !shape) return changed;
  Vector3 p = transform.Position();
  // The surface under the car: the sea's (or a water-textured deck's), a road of the road net,
  // or a roadway face of an object above the terrain.
  const auto* land = dynamic_cast<const Landscape*>(&landscape);
  Texture* texture = nullptr;
  // Only a Landscape can report the texture under the car. For any other surface the texture stays
  // null, so the water test fails and the deck and road tests decide.
  const float surface = land ? land->RoadSurfaceYAboveWater(p, nullptr, nullptr, &texture, 0, this)
                             : landscape.RoadSurfaceY(p, nullptr, nullptr);
  const bool water = land && texture && texture == land->GetSeaTexture();
  // The margin of 0.01 keeps rounding differences between the two height queries from passing for
  // a deck.
  const bool deck = surface > landscape.SurfaceY(p.x, p.z, nullptr, nullptr) + 0.01f;
  if (water || deck || landscape.RoadStateAt(p, 0.0f) > 0) {
    // The land contact level is preferred and the geometry level stands in for it. If neither has
    // vertices, the base class's position is kept.
    int index = shape->FindLandContactLevel();
    if (index < 0) index = shape->FindGeometryLevel();
    const Shape* level = index >= 0 ? shape->GetLevelLocked(index) : nullptr;
    if (level && level->NVertices() > 0) {
      float lowest = level->Pos(0).y;
      for (int i = 1; i < level->NVertices(); i++) lowest = std::min(lowest, level->Pos(i).y);
      // Puts the lowest vertex on the surface: a surface at 12.0 and a lowest vertex at -0.7 place
      // the origin at 12.7.
      p.y = surface - lowest;
    }
  } else {
    // On open ground the car is shifted along its own up axis by the dampers' rest position, so on
    // a slope the shift follows the tilt of the hull.
    p = p - transform.Orientation().Up() * type->dampers.RestPosition();
  }
  transform.SetPosition(p);
  return true;
}
