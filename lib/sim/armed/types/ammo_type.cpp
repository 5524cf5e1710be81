/*
 * Fills an ammunition type from its config class and holds the shapes that go with it. Load runs
 * the base load, then reads the numbers, lock flags, effects, sounds and camera shakes, adjusting
 * some values as it goes. Later values depend on earlier ones, so its steps are not free to move.
 * InitShape and DeinitShape form a pair around the cartridge type and the proxy shape: what the
 * first acquires, the second gives back. The local helpers split the reads into required entries,
 * taken through the class's >> operator, and optional ones with a default.
 */
#include "sim/armed/types/ammo_type.hpp"

#include <cmath>

#include "config/main/config_value_helpers.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "model/shape_bank.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

SIM_DEFINE_CLASS_TOKEN(AmmoType)

AmmoType::AmmoType(const char* name, EntityType* base) : EntityType(name, base) {}
AmmoType::AmmoType(const ParamEntryPtr& cls) : EntityType(cls) {}
AmmoType::~AmmoType() = default;

// Each key shares its index with the list in hitSounds that Load fills from it, so an insertion or
// a swap here must be matched wherever those indices are used, kReadOrder included.
const char* const AmmoType::kHitSoundKeys[kHitSoundCount] = {
    "hitDefault", "hitGroundSoft", "hitGroundHard", "hitMan",          "hitArmor",    "hitIron",
    "hitBuilding", "hitFoliage",   "hitWood",       "hitGlass",        "hitGlassArmored", "hitConcrete",
    "hitPlastic", "hitRubber",     "hitMetal",      "hitMetalplate",
};

namespace {

using namespace armed_config;

ParamEntryPtr Req(const ParamEntryPtr& cls, const char* key) { return cls >> key; }
// A nested class under the key counts as absent, so the default is returned instead of a number
// being read from a class.
float OptFloat(const ParamEntryPtr& cls, const char* key, float def) {
  const ParamEntryPtr e = cls->FindEntry(key);
  return e.NotNull() && !e->IsClass() ? e->GetFloat() : def;
}
// The target is reset first, so a reload cannot keep an older sound; an entry that is not an array
// leaves the defaults.
void ReqSound(const ParamEntryPtr& cls, const char* key, SoundPars& pars) {
  pars = SoundPars();
  const ParamEntryPtr e = Req(cls, key);
  if (e->IsArray()) ReadSoundPars(*e, pars);
}
PackedColor ReqColor(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = Req(cls, key);
  return e->IsError() ? PackedColor() : GetPackedColor(*e);
}

struct SimulationName {
  const char* text;
  AmmoSimulation value;
};
// Two names may share one value: shotMissile and shotRocket both give AmmoShotMissile, so the two
// cannot be told apart from the loaded simulation.
constexpr SimulationName kSimulations[] = {
    {"", AmmoNone},
    {"shotShell", AmmoShotShell},
    {"shotMissile", AmmoShotMissile},
    {"shotRocket", AmmoShotMissile},
    {"shotBullet", AmmoShotBullet},
    {"shotSpread", AmmoShotSpread},
    {"shotIlluminating", AmmoShotIlluminating},
    {"shotSmoke", AmmoShotSmoke},
    {"shotTimeBomb", AmmoShotTimeBomb},
    {"shotPipeBomb", AmmoShotPipeBomb},
    {"shotMine", AmmoShotMine},
    {"shotStroke", AmmoShotStroke},
    {"laserDesignate", AmmoLaserDesignate},
    {"shotcm", AmmoShotCM},
    {"shotNVGMarker", AmmoShotNVGMarker},
};

// The five values start from the CamShakePars defaults and only those present as plain entries are
// overwritten. Without the nested class the function returns before setting the defined flag.
void ReadCamShake(const ParamEntryPtr& cls, const char* key, CamShakePars& pars) {
  pars = CamShakePars();
  const ParamEntryPtr c = cls->FindEntry(key);
  if (c.IsNull() || !c->IsClass()) return;
  const std::pair<const char*, float*> fields[] = {{"power", &pars.power},
                                                   {"duration", &pars.duration},
                                                   {"frequency", &pars.frequency},
                                                   {"distance", &pars.distance},
                                                   {"minSpeed", &pars.minSpeed}};
  for (const auto& [name, field] : fields) {
    if (const ParamEntryPtr e = c->FindEntry(name); e.NotNull() && !e->IsClass()) *field = e->GetFloat();
  }
  pars.defined = true;
}

}  // namespace

// Case is ignored, so "SHOTSHELL" finds AmmoShotShell. The result is an int so that -1 can report
// an unknown name, which Load has to catch before casting to the enum.
int AmmoType::SimulationByName(const char* text) {
  for (const SimulationName& s : kSimulations) {
    if (CompareNoCase(s.text, text ? text : "") == 0) return s.value;
  }
  return -1;
}

void AmmoType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  // The base type has been loaded by now; without a usable class the ammo fields keep the values
  // they had.
  if (cls.IsNull() || !cls->IsClass()) return;
  // 1.
  const std::pair<const char*, float*> required[] = {
      {"cost", &cost}, {"hit", &hit}, {"indirectHit", &indirectHit}, {"indirectHitRange", &indirectHitRange},
      {"maxControlRange", &maxControlRange}, {"maneuvrability", &maneuvrability},
      {"trackOversteer", &trackOversteer}, {"trackLead", &trackLead}, {"thrust", &thrust},
      {"thrustTime", &thrustTime}, {"initTime", &initTime}, {"explosionTime", &explosionTime},
      {"fuseDistance", &fuseDistance}, {"maxSpeed", &maxSpeed}, {"sideAirFriction", &sideAirFriction},
      {"simulationStep", &simulationStep}};
  // These reads come first because later steps overwrite some of the results, such as
  // sideAirFriction and explosionTime.
  for (const auto& [key, field] : required) *field = ReqFloat(cls, key);
  // 2-4.
  airFriction = OptFloat(cls, "airFriction", -0.0005f);
  coefGravity = OptFloat(cls, "coefGravity", 1.0f);
  const float typicalSpeed = ReqFloat(cls, "typicalSpeed");
  // Kept squared, so it compares directly with a squared speed: 900 is stored as 810000.
  typicalSpeedSq = typicalSpeed * typicalSpeed;
  tracerScale = OptFloat(cls, "tracerScale", 1.0f);
  const ParamEntryPtr nvg = cls->FindEntry("nvgOnly");
  nvgOnly = nvg.NotNull() && !nvg->IsClass() && nvg->GetBool();
  tracerStartTime = OptFloat(cls, "tracerStartTime", -1.0f);
  tracerEndTime = OptFloat(cls, "tracerEndTime", 4.0f);
  // 5.
  visibleFire = ReqFloat(cls, "visibleFire");
  audibleFire = ReqFloat(cls, "audibleFire");
  visibleFireTime = ReqFloat(cls, "visibleFireTime");
  irLock = ReqBool(cls, "irLock");
  laserLock = ReqBool(cls, "laserLock");
  nvLock = ReqBool(cls, "nvLock");
  artilleryLock = ReqBool(cls, "artilleryLock");
  // Overrides both friction values read above, even ones the class sets explicitly: an airFriction
  // of -0.001 ends as 0. The block must therefore stay after those reads.
  if (artilleryLock) {
    sideAirFriction = 0.0f;
    airFriction = 0.0f;
  }
  airLock = ReqBool(cls, "airLock");
  manualControl = ReqBool(cls, "manualControl");
  explosive = ReqFloat(cls, "explosive");
  caliber = ReqFloat(cls, "caliber");
  // Read as an angle in degrees; further down a positive value is replaced by its sine, so 30
  // becomes 0.5. Zero and negative values stay as read.
  deflecting = ReqFloat(cls, "deflecting");
  // 6-9.
  deflectionSlowDown = OptFloat(cls, "deflectionSlowDown", 0.8f);
  weaponLockSystem = ReqInt(cls, "weaponLockSystem");
  cmImmunity = ReqFloat(cls, "cmImmunity");
  explosionEffects = ReqString(cls, "explosionEffects");
  craterEffects = ReqString(cls, "craterEffects");
  // Emptied first, since the loop appends and a second load would otherwise double the entries.
  hitEffects.Clear();
  if (const ParamEntryPtr effects = Req(cls, "HitEffects"); effects->IsClass()) {
    hitEffects.Reserve(effects->GetEntryCount());
    for (int i = 0; i < effects->GetEntryCount(); i++) {
      const ParamEntryPtr e = effects->GetEntry(i);
      if (e.IsNull()) continue;
      HitEffect& h = hitEffects.Append();
      h.surface = RStringCT(e->GetName().CStr());
      // A nested class still adds its surface name, but no effect is read for it.
      if (!e->IsClass()) h.effect = e->GetValue();
    }
  }
  effectsMissile = ReqString(cls, "effectsMissile");
  effectsSmoke = ReqString(cls, "effectsSmoke");
  // 10-12.
  if (deflecting > 0.0f) deflecting = std::sin(deflecting * 3.14159265358979f / 180.0f);
  timeToLive = ReqFloat(cls, "timeToLive");
  // A negative life means no limit, while 0 stays 0. The explosion time below differs: there 0
  // also becomes FLT_MAX.
  if (timeToLive < 0.0f) timeToLive = FLT_MAX;
  if (explosionTime <= 0.0f) explosionTime = FLT_MAX;
  const ParamEntryPtr magazine = cls->FindEntry("defaultMagazine");
  defaultMagazine = magazine.NotNull() && !magazine->IsClass() ? magazine->GetValue() : RStringCT();
  // Shots always load their models mirrored, whatever the class says.
  SetReversed(true);
  object.Free();
  // 13. The read order of the hit sounds differs from their declaration order.
  static constexpr int kReadOrder[kHitSoundCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11, 13, 15, 14, 0};
  // One index picks both key and list, so the order changes only the sequence of reads, not where
  // a sound lands. For example hitPlastic (12) is read before hitConcrete (11), and hitDefault (0)
  // comes last.
  for (const int i : kReadOrder) LoadSoundProbabList(hitSounds[i], cls, kHitSoundKeys[i]);
  bulletFly.Clear();
  if (cls->FindEntry("bulletFly").NotNull()) LoadSoundProbabList(bulletFly, cls, "bulletFly");
  // 14-15.
  ReqSound(cls, "soundFly", soundFly);
  ReqSound(cls, "soundEngine", soundEngine);
  ReqSound(cls, "supersonicCrackNear", supersonicCrackNear);
  ReqSound(cls, "supersonicCrackFar", supersonicCrackFar);
  tracerColor = ReqColor(cls, "tracerColor");
  tracerColorR = ReqColor(cls, "tracerColorR");
  // 16.
  const RStringCT text = ReqString(cls, "simulation");
  const int kind = SimulationByName(text.CStr());
  // An unknown name does not stop the load: it is logged and the type falls back to AmmoNone.
  if (kind < 0) {
    LogMessage("%s: Bad ammo simulation %s", GetName().CStr(), text.CStr());
    simulation = AmmoNone;
  } else {
    simulation = static_cast<AmmoSimulation>(kind);
  }
  // 17-18.
  whistleDist = ReqFloat(cls, "whistleDist");
  whistleOnFire = ReqInt(cls, "whistleOnFire");
  ReadCamShake(cls, "CamShakeExplode", camShakeExplode);
  ReadCamShake(cls, "CamShakeFire", camShakeFire);
  ReadCamShake(cls, "CamShakePlayerFire", camShakePlayerFire);
  ReadCamShake(cls, "CamShakeHit", camShakeHit);
}

// The first matching surface wins, ignoring case, so config order decides between duplicates. A
// surface without an entry gets the small impact effect.
RStringCT AmmoType::GetHitEffect(const char* surface) const {
  for (const HitEffect& h : hitEffects) {
    if (CompareNoCase(h.surface.CStr(), surface ? surface : "") == 0) return h.effect;
  }
  return RStringCT("ImpactEffectsSmall");
}

void AmmoType::InitShape() {
  EntityType::InitShape();
  const ParamEntryPtr& cls = GetParamClass();
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const RStringCT name = ReqString(cls, "cartridge"); !name.IsEmpty()) {
    const Ref<EntityType> type = VehicleTypes().New(name.CStr());
    // Only an EntityAIType can serve as the cartridge; another type, or none, is logged and the
    // shape setup goes on.
    if (auto* ai = dynamic_cast<EntityAIType*>(type.GetRef())) {
      cartridgeType = ai;
      // This shape reference is separate from the Ref held in cartridgeType, and DeinitShape must
      // release it exactly once.
      ai->AddShapeRef();
    } else {
      LogMessage("Warning: unable to create ammo cartridge: %s", name.CStr());
    }
  }
  if (const RStringCT name = ReqString(cls, "proxyShape"); !name.IsEmpty()) {
    proxyShape = ShapeBank::Global().New(NormalizeShapeName(name).CStr(), false, false, false);
  }
}

// Undoes InitShape in reverse, with the base class last.
void AmmoType::DeinitShape() {
  if (cartridgeType) {
    // The shape reference goes back before Free, because Free gives up the pointer needed for the
    // call. The null test covers types that never got a cartridge.
    cartridgeType->ReleaseShapeRef();
    cartridgeType.Free();
  }
  proxyShape.Free();
  EntityType::DeinitShape();
}
