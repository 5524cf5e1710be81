// The AI control step of a soldier (Man::AIControl, which runs his weapon step, the path
// steering, the posture rules and one move request) for 200 AI soldiers in combat at their 0.2 s
// period (the clock goes on by a period each round, so hold times run out as in the game), every
// soldier carrying the sample rifle with its magazine and a fire target 80 m ahead, every brain
// handing a walking path with a small heading error, against a plain loop doing the same work on
// flat records: the weapon step's weapon point (his model's point, his origin where it has none,
// turned into the world by his frame), its cover line (its gates, its reach over the weapons'
// modes, the gun's way turned by a draw and the time's sweep, raised to the ground's slope, run
// to the ground and listed with the path planning's fire lines), its idle look timers and its aim
// (aim point minus weapon point, normalised, into the soldier's frame, pitch and yaw, the lob
// correction, the wander, the gun's turns toward it, the look and the head along it), then the
// same path-steering and posture decisions (the heading cap, the end clamps, the turn toward the
// fire target, the posture rules with their hysteresis and hold times, the posture action or the
// movement action with the rule's walk limit and creep) and the move request (the action's move,
// a new primary move with its idle variant's time, the variant drawn once that time is up).
// Three soldiers in four only prepare to fire: their wander is held at its bound. The fourth has
// the order to fire, a ready slot and his gun laid just off the target, where the shot's quality
// is graded: his wander walks, and his fire decision is reached every step (the slot's
// readiness, the aim quality with the round's drop, lead and tolerance, his move, the brain's
// leave to engage, the line of fire, which no friend can block as his unit has no side
// relations) and the shot is asked of the shot factory. The bench installs none, on either side,
// so no round leaves and the magazines never run dry. Before it runs, the peer's postures, moves,
// aim, cover lines, shot qualities and shots asked for, and the random values both draw, are
// checked against ours on a few soldiers over some steps. The "share" counter is the step's time
// for all 200 as a share of the world's 0.025 s sub-step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_brain.hpp"
#include "armed/ammo_type.hpp"
#include "armed/magazine_type.hpp"
#include "armed/shot_launch.hpp"
#include "armed/weapon_types.hpp"
#include "armed/weapons_state.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/damage/damage_services.hpp"
#include "soldier/soldier.hpp"
#include "soldier/moves_type.hpp"
#include "soldier/moves_type_man.hpp"
#include "soldier/soldier_ai.hpp"
#include "support/main_config_scope.hpp"

namespace {

constexpr int kSoldiers = 200;
constexpr float kPeriod = 0.2f;
constexpr float kSubStep = 0.025f;
// The fire target's distance ahead of every soldier.
constexpr float kTargetAhead = 80.0f;
// Every soldier whose index is a multiple of this one has the order to fire (a quarter of them).
constexpr int kFireEvery = 4;
// The soldiers the peer is checked on: two of them with the order to fire.
constexpr int kChecked = 2 * kFireEvery;
static_assert(kChecked <= kSoldiers);

const char* kAIConfig = R"(
class MoveBase {
  file = ""; looped = 1; actions = "StandActions"; speed = 1; relSpeedMin = 1; relSpeedMax = 1;
  soundEnabled = 0; soundOverride = ""; soundEdge[] = {}; equivalentTo = ""; interpolationSpeed = 6;
  interpolationRestart = 0; walkcycles = 1; terminal = 0; preload = 0;
  disableWeapons = 0; enableOptics = 0; showWeaponAim = 0; forceAim = 0; enableMissile = 0;
  enableBinocular = 0; showItemInHand = 0; showItemInRightHand = 0; showHandGun = 0;
  leftHandIKCurve[] = {}; rightHandIKCurve[] = {}; canPullTrigger = 0; headBobStrength = 0; headBobMode = 0;
  disableWeaponsLong = 0; onLandBeg = 0; onLandEnd = 0; enableAutoActions = 0; onLadder = 0;
  enableDirectControl = 0; duty = 0; visibleSize = 1; aimPrecision = 1;
  aiming = "empty"; aimingBody = "empty"; leaning = "empty"; legs = "empty"; head = "empty";
  leaningFactorBeg = 0; leaningFactorEnd = 0; leaningFactorZeroPoint = 0; limitGunMovement = 1;
  variantsPlayer[] = {}; variantsAI[] = {""}; variantAfter[] = {0, 0, 0};
  collisionShape = ""; hasCollShapeSafe = 0; collisionShapeSafe = ""; boundingSphere = 1; weaponIK = 0;
  mask = "empty";
};
class BenchAIMoves {
  class ManActions { Default = ""; Stop = ""; WalkF = ""; SlowF = ""; FastF = ""; Crouch = ""; Stand = "";
    Lying = ""; Combat = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 4; useFastMove = 0; Default = ""; Stop = "";
      WalkF = ""; SlowF = ""; FastF = ""; Crouch = ""; Stand = ""; Lying = ""; Combat = ""; };
    class StandActions : NoActions { upDegree = 10; turnSpeed = 2; Default = "Stand"; Stop = "Stand";
      WalkF = "Walk"; SlowF = "Slow"; FastF = "Fast"; Crouch = "Crouch"; Stand = "Stand"; Lying = "Lie";
      Combat = "Stand"; };
    class CrouchActions : StandActions { upDegree = 6; Stop = "Crouch"; Default = "Crouch"; };
    class LyingActions : StandActions { upDegree = 4; Stop = "Lie"; Default = "Lie"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { connectTo[] = {"Walk", 1, "Slow", 1, "Fast", 1, "Crouch", 1, "Lie", 1}; };
    class Walk : MoveBase { connectTo[] = {"Stand", 1}; };
    class Slow : MoveBase { connectTo[] = {"Stand", 1}; };
    class Fast : MoveBase { connectTo[] = {"Stand", 1}; };
    class Crouch : MoveBase { actions = "CrouchActions"; connectTo[] = {"Stand", 1}; };
    class Lie : MoveBase { actions = "LyingActions"; connectTo[] = {"Stand", 1}; };
  };
};
class CfgVehicles { class BenchAIMan { scope = 2; model = ""; simulation = "soldier"; moves = "BenchAIMoves";
  maxSpeed = 18; maxTurnAngularVelocity = 2; lyingLimitSpeedCombat = 1.5; crouchProbabilityCombat = 0.4; }; };
)";



// Every brain walks on at 1.5 m/s with 10 degrees to turn, toward a path end 50 m on.
class BenchPathServices : public SoldierAIServices {
public:
  bool FollowPath(Man& man, AIBrain& brain, AISteering& out, float dt) override {
    out.forward = 1.5f, out.side = 0.0f, out.headingError = 0.17453292f;
    out.postureLevel = out.moveLevel = 1;
    return true;
  }
  AIPathInfo GetPath(const AIBrain& brain) const override {
    AIPathInfo path;
    ReadPath(brain, path);
    return path;
  }
  // Into the soldier's kept record, as the world's services answer.
  void ReadPath(const AIBrain& brain, AIPathInfo& path) const override {
    path.Reset();
    path.points = 2, path.reachable = true, path.end = Vector3(0.0f, 0.0f, 50.0f);
  }
};

// A line a weapon covers, as the path planning's suppression cache keeps it.
struct FlatFireLine {
  Vector3 from{0.0f, 0.0f, 0.0f};
  Vector3 to{0.0f, 0.0f, 0.0f};
  float strength = 0.0f, length = 0.0f;
  int32_t ms = 0;
  const void* shooter = nullptr;
};

// The world's damage services as the soldiers' weapon step uses them: a flat ground at height 0
// and the covered lines listed as the suppression cache lists them.
class BenchDamageServices : public DamageServices {
public:
  void AddFireLine(Object* shooter, float strength, float length, const Vector3& from, const Vector3& to) override {
    lines.push_back(FlatFireLine{from, to, strength, length, now.Ms(), shooter});
  }
  std::vector<FlatFireLine> lines;
};

struct AISquad {
  AISquad() {
    savedNow = now;
    now = Time(100000);
    MainConfigScope::Parse(kAIConfig, std::char_traits<char>::length(kAIConfig));
    // The sample rifle as the soldier carries it: one muzzle firing single bullets (hit 8) from
    // a 30-round magazine at 900 m/s, with the rifle's ranges (its cover line reaches 150 m).
    Ref<AmmoType> bullet(new AmmoType("SampleRifleBullet"));
    bullet->simulation = AmmoShotBullet;
    bullet->hit = 8.0f;
    magazineType = new MagazineType("SampleRifleMag", 30);
    magazineType->ammo = bullet;
    magazineType->initSpeed = 900.0f, magazineType->invInitSpeed = 1.0f / 900.0f;
    Ref<WeaponModeType> single(new WeaponModeType("Single"));
    single->burst = single->multiplier = 1;
    single->minRange = 1.0f, single->minRangeProbab = 0.3f, single->midRange = 150.0f;
    single->midRangeProbab = 0.58f, single->maxRange = 500.0f, single->maxRangeProbab = 0.04f;
    single->reloadTime = 0.1f, single->dispersion = 0.002f;
    Ref<MuzzleType> muzzle(new MuzzleType("SampleRifle"));
    muzzle->aiDispersionCoefX = muzzle->aiDispersionCoefY = 1.0f;
    muzzle->modes.Add(single);
    muzzle->magazines.Add(magazineType);
    rifleType = new WeaponType("SampleRifle");
    rifleType->type = kWeaponTypePrimary;
    rifleType->muzzles.Add(muzzle);
    type = new ManType("BenchAIMan");
    type->Load(MainConfig() >> "CfgVehicles" >> "BenchAIMan");
    previous = SetSoldierAIServices(&services);
    previousDamage = SetDamageServices(&damage);
    damage.lines.reserve(kSoldiers);
    for (int i = 0; i < kSoldiers; i++) {
      Ref<Soldier> s(new Soldier(type.GetRef(), 0));
      AIBrain* brain = new AIBrain(s.GetRef());
      brain->SetCombatMode(AIBrain::kCombatCombat);
      s->SetBrain(brain);
      const Vector3 at(20.0f * static_cast<float>(i % 20), 0.0f, 20.0f * static_cast<float>(i / 20));
      s->SetTransform(Matrix4P(M3Identity, at));
      WeaponsState& w = s->GetWeapons();
      Ref<Magazine> magazine(new Magazine(magazineType.GetRef()));
      magazine->SetAmmo(30);
      ok = ok && w.AddMagazine(s.GetRef(), magazine.GetRef(), false) >= 0;
      const int rifle = w.AddWeapon(s.GetRef(), rifleType.GetRef(), true, false);
      ok = ok && rifle >= 0;
      w.SelectWeapon(s.GetRef(), rifle, true);
      Ref<EntityAI> target(new EntityAI(nullptr));
      target->SetPosition(at + Vector3(0.0f, 0.0f, kTargetAhead));
      s->SetFireTarget(target.GetRef(), rifle);
      ok = ok && s->PrimaryWeaponSlot() >= 0;
      // A quarter of them have the order to fire.
      if (i % kFireEvery == 0) w.firePrepareOnly = false;
      targets.push_back(target);
      soldiers.push_back(s);
    }
    // One step first, so that every soldier shows the move he asked for, as in the game.
    for (Ref<Soldier>& s : soldiers) s->AIControl(kPeriod, 0);
    now += kPeriod;
    damage.lines.clear();
    for (int i = 0; i < kSoldiers; i += kFireEvery) LayGun(*soldiers[static_cast<size_t>(i)], *targets[static_cast<size_t>(i)]);
  }
  // His slot ready and his gun laid just above the target's aim point, where the shot's quality
  // is graded (about 0.75): he fires, and the quality hangs on every term of its reckoning.
  void LayGun(Soldier& s, EntityAI& target) {
    const int slot = s.GetFireWeapon();
    TurretContext context;
    s.GetPrimaryGunnerTurret(context);
    EntityAIFull::AimSolution aim;
    ok = ok && slot >= 0 && s.GetAimPoint(context, slot, target, true, aim) && s.IsSlotReady(s.GetWeapons(), slot);
    const Vector3 to = aim.point - s.GetWeaponWorldPoint(context, slot);
    const float pitch = std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z));
    s.gunYRot = -std::atan2(to.x, to.z);
    float below = 0.0f, above = 0.01f;
    for (int n = 0; n < 30; n++) {
      s.gunXRot = pitch + 0.5f * (below + above);
      (s.GetFireAimQuality(slot, &target, false) > 0.75f ? below : above) = 0.5f * (below + above);
    }
    s.gunXRot = pitch + below;
    const float quality = s.GetFireAimQuality(slot, &target, false);
    ok = ok && quality > 0.6f && quality < 0.9f;
  }
  ~AISquad() {
    for (Ref<Soldier>& s : soldiers) s->SetFireTarget(nullptr, -1), s->SetBrain(nullptr);
    soldiers.clear();
    targets.clear();
    rifleType.Free();
    magazineType.Free();
    now = savedNow;
    SetSoldierAIServices(previous);
    SetDamageServices(previousDamage);
    type.Free();
    Man::ClearSharedCaches();
  }

  // First, so that it goes last: the configuration is put back once the type is gone.
  MainConfigScope config;
  BenchPathServices services;
  SoldierAIServices* previous = nullptr;
  BenchDamageServices damage;
  DamageServices* previousDamage = nullptr;
  Ref<ManType> type;
  std::vector<Ref<Soldier>> soldiers;
  std::vector<Ref<EntityAI>> targets;
  Ref<WeaponType> rifleType;
  Ref<MagazineType> magazineType;
  Time savedNow;
  bool ok = true;
};

void BM_Ours_SoldierAIControl(benchmark::State& state) {
  AISquad squad;
  if (!squad.ok) {
    state.SkipWithError("the soldiers could not be armed with the rifle or their guns laid on their targets");
    return;
  }
  for (auto _ : state) {
    for (Ref<Soldier>& s : squad.soldiers) s->AIControl(kPeriod, 0);
    now += kPeriod;
    squad.damage.lines.clear();
    benchmark::ClobberMemory();
  }
  state.counters["share"] = benchmark::Counter(kSubStep, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_Ours_SoldierAIControl)->Unit(benchmark::kMicrosecond);

// The peer's own copy of the posture rules and their hysteresis, written plainly and always
// compiled into its loop, so that its time hangs neither on how the soldier library happens to
// lay out its copy nor on whether the compiler inlines this one (a three-field result handed
// back through the stack costs more than the rules). Checked against the library's before the
// run.
inline void PeerRaise(AIPostureChoice& c, int x) { c.wanted = c.bound = std::min(std::max(x, c.wanted), c.bound); }
inline void PeerLimit(AIPostureChoice& c, int x) { c.bound = std::min(std::max(x, c.wanted), c.bound); }

[[gnu::always_inline]] inline AIPostureChoice PeerChooseAIPosture(const AIPostureInputs& in) {
  AIPostureChoice c;
  c.wanted = ManPosLying, c.bound = ManPosStand;
  if (in.postureLevel >= 1 || !in.hasProneNoWeapon) {
    if (in.leaderDirectOrFleeing) {
      c.wanted = ManPosCombat, c.bound = ManPosStand;
    } else if (in.launcherReady) {
      c.wanted = c.bound = ManPosWeapon;
    } else if (in.launcherWarranted) {
      c.wanted = c.bound = ManPosWeapon;
      c.holdFactor = 2.0f;
    } else {
      if (in.unitPos == 0) c.wanted = ManPosCombat;
      else if (in.unitPos == 1) c.wanted = c.bound = ManPosCrouch;
      else if (in.unitPos == 2) c.bound = ManPosLying;
      else c.wanted = ManPosLying, c.bound = ManPosStand;
      const bool inCover = in.coverType != CoverNone &&
                           (in.coverState == CoverStateMovingInDirect || in.coverState == CoverStateInCover);
      if (inCover) {
        const bool moving = in.forward >= 2.0f || std::fabs(in.side) >= 1.0f;
        const int t = in.coverType;
        if (moving || t == CoverRightCornerHigh || t == CoverLeftCornerHigh || t == CoverWall) {
          c.wanted = 6, c.bound = 8;
        } else if (t == CoverRightCornerMiddle || t == CoverLeftCornerMiddle) {
          c.wanted = c.bound = 6;
        } else if (t == CoverRightCornerLow || t == CoverLeftCornerLow) {
          c.wanted = c.bound = 4;
        } else if (t == CoverEdgeMiddle) {
          c.wanted = c.bound = in.fireState >= 1 ? 8 : 6;
        } else if (t == CoverEdgeLow) {
          c.wanted = c.bound = in.fireState >= 1 ? 6 : 4;
        }
      } else if (in.inDanger && !in.pathThroughObjects) {
        PeerLimit(c, ManPosLying);
      } else if (in.pathEndReachable) {
        PeerRaise(c, ManPosCombat);
      } else if (in.mode <= AIBrain::kCombatSafe) {
        PeerRaise(c, ManPosStand);
      } else if (in.mode == AIBrain::kCombatAware) {
        PeerRaise(c, ManPosCombat);
      } else if (in.mode == AIBrain::kCombatCombat) {
        if (in.forward >= in.lyingLimitSpeedCombat || in.pathThroughObjects) PeerRaise(c, ManPosCombat);
        else if (in.lyingNow) PeerLimit(c, ManPosLying);
        else if (!in.formationKept || in.crouchDraw) PeerLimit(c, ManPosCrouch);
        else PeerLimit(c, ManPosLying);
      } else if (in.dangerCost < 400.0f && in.forward > in.lyingLimitSpeedStealth) {
        PeerRaise(c, ManPosCombat);
      } else {
        PeerRaise(c, ManPosLying);
      }
    }
  } else {
    c.wanted = c.bound = ManPosLying;
    c.holdFactor = 0.0f;
  }
  if (c.bound == ManPosLying && in.fireTargetWithin60) {
    c.bound = !in.pathThroughObjects && in.nearTargetDraw ? ManPosCrouch : ManPosCombat;
  }
  if (!in.legsCarry) {
    c.wanted = in.launcherSelected ? ManPosWeapon : ManPosLying;
    c.bound = ManPosLying;
  }
  if (in.deepWater) c.wanted = c.bound = ManPosSwimming;
  return c;
}

[[gnu::always_inline]] inline int PeerApplyHysteresis(int current, const AIPostureChoice& choice, bool holdFarAhead) {
  if (current < choice.wanted || holdFarAhead) return choice.wanted;
  return choice.bound < current ? choice.bound : current;
}

// The peer's rules answer as the library's over the modes, unit positions, covers and the
// other branches.
bool PeerRulesMatch(float lyingLimitSpeedCombat) {
  const int covers[] = {CoverNone, CoverWall, CoverLeftCornerMiddle, CoverRightCornerLow, CoverEdgeMiddle, CoverEdgeLow};
  for (int mode = AIBrain::kCombatCareless; mode <= AIBrain::kCombatStealth; mode++)
    for (int unitPos = 0; unitPos <= 3; unitPos++)
      for (int cover : covers)
        for (int bits = 0; bits < 64; bits++) {
          AIPostureInputs in;
          in.postureLevel = 1, in.forward = 1.5f, in.lyingLimitSpeedCombat = lyingLimitSpeedCombat;
          in.mode = mode, in.unitPos = unitPos, in.coverType = cover, in.coverState = CoverStateInCover;
          in.fireState = (bits & 1) ? 2 : 0;
          in.inDanger = (bits & 2) != 0, in.pathEndReachable = (bits & 4) != 0;
          in.fireTargetWithin60 = in.nearTargetDraw = (bits & 8) != 0;
          in.legsCarry = (bits & 16) == 0, in.launcherWarranted = (bits & 32) != 0;
          in.hasProneNoWeapon = true, in.postureLevel = (bits & 3) == 3 ? 0 : 1;
          const AIPostureChoice a = PeerChooseAIPosture(in), b = ChooseAIPosture(in);
          if (a.wanted != b.wanted || a.bound != b.bound || a.holdFactor != b.holdFactor) return false;
          for (int current : {ManPosLying, ManPosCrouch, ManPosCombat, ManPosNoWeapon})
            for (bool far : {false, true})
              if (PeerApplyHysteresis(current, a, far) != ApplyAIPostureHysteresis(current, a, far)) return false;
        }
  return true;
}

// The thrown round's lob, as the soldier's aim takes it.
const float kPeerLobAngle = std::atan(0.4f / std::sqrt(1.16f));


// The same work per soldier on flat records.
struct FlatSoldier {
  Vector3 position{0.0f, 0.0f, 0.0f};
  // His frame's axes and his velocity.
  Vector3 aside{1.0f, 0.0f, 0.0f};
  Vector3 up{0.0f, 1.0f, 0.0f};
  Vector3 dir{0.0f, 0.0f, 1.0f};
  Vector3 velocity{0.0f, 0.0f, 0.0f};
  // His inverse frame, kept with his frame as his visual state keeps it.
  Vector3 invAside{1.0f, 0.0f, 0.0f};
  Vector3 invUp{0.0f, 1.0f, 0.0f};
  Vector3 invDir{0.0f, 0.0f, 1.0f};
  Vector3 invPosition{0.0f, 0.0f, 0.0f};
  // The fire target (who it is, its position, its aim point and its speed).
  const EntityAI* targetEntity = nullptr;
  float targetSize = 0.0f;
  Vector3 target{0.0f, 0.0f, 0.0f};
  Vector3 aimAt{0.0f, 0.0f, 0.0f};
  Vector3 targetVelocity{0.0f, 0.0f, 0.0f};
  bool targetAlive = true;
  float walk = 0.0f, side = 0.0f, turn = 0.0f;
  // The posture of the move he is in (the step only asks for moves), the move shown, the AI's
  // posture and its hold, the action and the move it asks for (the primary one and the wanted).
  int current = ManPosStand;
  int shownMove = -1;
  int posture = ManPosStand;
  Time holdUntil = kTimeLatest;
  ManAction action = ManActStop;
  int primaryMove = -1, wantedMove = -1;
  Time primaryMoveTime = kTimeLatest;
  // The weapon: its turns and their wanted values, the aim wander, the look and the head, the
  // idle look timers and the cover line's times.
  float gunX = 0.0f, gunY = 0.0f, gunXWanted = 0.0f, gunYWanted = 0.0f;
  float aimErrorX = 0.0f, aimErrorY = 0.0f, aimOffset = 0.0f;
  int32_t aimErrorMs = 0, aimOffsetMs = 0;
  float lookX = 0.0f, lookY = 0.0f, headX = 0.0f, headY = 0.0f;
  float idleLookDelay = 0.0f, idleLookTime = 0.0f;
  int32_t lastShotMs = 0, lastCoverMs = 0;
  // The aim precision of his move, his tiredness and his hands' damage.
  float precision = 1.0f, tired = 0.0f, hands = 0.0f;
  bool preparing = true;
  // The loaded magazine: its reload times and rounds, and whether a load is under way; the
  // shot's last quality and the shots asked of the factory (who asks: him).
  float reload = 0.0f, reloadMagazine = 0.0f;
  int rounds = 0;
  bool loading = false;
  float quality = 0.0f;
  int shotsAsked = 0;
  EntityAIFull* owner = nullptr;
};

// A weapon mode as the cover line's reach reads it: its longest range, and whether its muzzle
// takes any magazine.
struct FlatMode {
  float maxRange = 0.0f;
  bool loadable = false;
};

// What the peer shares with its loop: the type's figures and the inputs it does not set.
struct PeerSetup {
  const ManType* type = nullptr;
  const AISteering* walking = nullptr;
  const AIPostureInputs* rest = nullptr;
  const BenchPathServices* services = nullptr;
  const AIBrain* brain = nullptr;
  float skill = 5.0f;
  float limit = 4.0f;
  // The aim: its speed, the inverse skills of the wander and the offset, the gun's limits
  // (pitch, yaw), the look's and the head's limits, half the gun's reach, and the round's kind.
  float aimSpeed = 0.2f, inverseSkill1 = 5.0f, inverseSkill2 = 5.0f;
  float minPitch = 0.0f, maxPitch = 0.0f, minYaw = 0.0f, maxYaw = 0.0f;
  ManType::ViewLimits look, head;
  float minHeadYaw = 0.0f, maxHeadYaw = 0.0f;
  float reach = 0.0f;
  bool lob = false, laser = false;
  // The round's flight to the aim point: its inverse speed, the scale of its travel time by its
  // kind, and the longest lead speed.
  float invInitSpeed = 0.0f, travelScale = 1.0f, leadLimit = 0.0f;
  // The cover line: the weapons' modes its reach is the longest range of, its strength, its
  // shortest length, the flat ground's height, and the list it goes to.
  const std::vector<FlatMode>* modes = nullptr;
  float coverStrength = 0.0f, coverMinLength = 0.0f, ground = 0.0f;
  std::vector<FlatFireLine>* lines = nullptr;
  // The weapon's point in his model when the model has one (null: it has none, as the bench's
  // soldiers have no model).
  const Vector3* modelWeaponPoint = nullptr;
  // The move request: the move each action asks for in the graph's stand actions, each move's
  // equivalent, and whether a move keeps the weapons away (for a moment, or for long).
  const std::vector<int>* actionMoves = nullptr;
  const std::vector<int>* equivalent = nullptr;
  const std::vector<uint8_t>* disablesWeapons = nullptr;
  const std::vector<uint8_t>* disablesWeaponsLong = nullptr;
  // Each move's idle variants for AI soldiers and the time after which one is chosen.
  const std::vector<std::vector<MoveVariant>>* variants = nullptr;
  const std::vector<std::array<float, 3>>* variantAfter = nullptr;
  // The fire decision: the aiming skill, the round's speed and lead limit, the mode's dispersion
  // and the muzzle's AI widening, and what a shot request names.
  float aimingAccuracy = 0.2f, initSpeed = 0.0f, maxLeadSpeed = 0.0f;
  float dispersion = 0.0f, dispersionCoefX = 1.0f, dispersionCoefY = 1.0f;
  AmmoType* ammo = nullptr;
  const MuzzleType* muzzle = nullptr;
  int slot = -1, lastRoundsTracer = 0, tracersEvery = 0;
};

[[gnu::always_inline]] inline float PeerClamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The elliptic limit of a view.
[[gnu::always_inline]] inline void PeerClampView(const ManType::ViewLimits& l, float& pitch, float& yaw) {
  const float ey = yaw < l.initAngleY ? l.minAngleY : l.maxAngleY;
  const float ex = pitch < l.initAngleX ? l.minAngleX : l.maxAngleX;
  const float qx = ex != 0.0f ? pitch * pitch / (ex * ex) : pitch * pitch;
  const float qy = ey != 0.0f ? yaw * yaw / (ey * ey) : yaw * yaw;
  const float q = qx + qy;
  if (q > 1.0f) {
    const float k = std::sqrt(1.0f / q);
    pitch *= k, yaw *= k;
  }
}

// The byte's bits in reverse order.
[[gnu::always_inline]] inline int PeerReverseByte(int b) {
  b = ((b & 0xF0) >> 4) | ((b & 0x0F) << 4);
  b = ((b & 0xCC) >> 2) | ((b & 0x33) << 2);
  return ((b & 0xAA) >> 1) | ((b & 0x55) << 1);
}

// The line the weapon covers: the gun's way turned aside by a draw and the time's sweep, raised
// to the ground's slope ahead and drawn between, run to the ground within the reach, and listed.
[[gnu::always_inline]] inline void PeerCoverLine(const PeerSetup& p, FlatSoldier& f, const Vector3& start,
                                                const Vector3& gun, int32_t ms) {
  // The reach: the longest range over the weapons' modes, within 150 m.
  float range = 0.0f;
  for (const FlatMode& mode : *p.modes) {
    if (mode.loadable) range = std::max(range, mode.maxRange);
  }
  range = std::min(150.0f, range);
  RandomGenerator& random = WeaponsRandom();
  Vector3 d = gun;
  const int sweep = PeerReverseByte(static_cast<int>(std::lround(static_cast<double>(ms % 10000) * 0.0255)) & 0xFF);
  const float angle = random.PlusMinus(0.0f, 0.262323f) + sweep * 0.004114871f - 0.524646f;
  const float ca = std::cos(angle), sa = std::sin(angle);
  d = Vector3(ca * d.x - sa * d.z, d.y, sa * d.x + ca * d.z);
  Vector3 flat(d.x, 0.0f, d.z);
  if (flat.SquareSize() > 1e-12f) {
    flat.Normalize();
    const float ahead = random.PlusMinus(80.0f, 30.0f);
    const float slope = (p.ground - p.ground) / ahead;
    if (d.y < slope) d.y = slope;
    d.y = slope + random.RandomValue() * (d.y - slope);
  }
  if (d.SquareSize() < 1e-12f) return;
  d.Normalize();
  float length = range;
  if (d.y < 0.0f) length = std::min(std::max((p.ground - start.y) / d.y, 0.0f), range);
  // The flat world has no objects along the line.
  if (length <= p.coverMinLength) return;
  p.lines->push_back(FlatFireLine{start, start + d * length, p.coverStrength, length, ms, &f});
}

// Whether the move keeps the weapons away, or keeps them away for long (no move shown keeps
// them away).
[[gnu::always_inline]] inline bool PeerDisablesWeapons(const PeerSetup& p, int move) {
  return move < 0 || (*p.disablesWeapons)[static_cast<size_t>(move)] != 0;
}
[[gnu::always_inline]] inline bool PeerDisablesWeaponsLong(const PeerSetup& p, int move) {
  return move < 0 || (*p.disablesWeaponsLong)[static_cast<size_t>(move)] != 0;
}

// The time after which a move's idle variant is chosen.
[[gnu::always_inline]] inline float PeerVariantDelay(const PeerSetup& p, int move) {
  const std::array<float, 3>& after = (*p.variantAfter)[static_cast<size_t>(move)];
  return GRandGen.Gauss(after[0], after[1], after[2]);
}

// One of the move's idle variants drawn by their probabilities; -1 without any.
[[gnu::always_inline]] inline int PeerPickVariant(const PeerSetup& p, int move) {
  const std::vector<MoveVariant>& variants = (*p.variants)[static_cast<size_t>(move)];
  if (variants.empty()) return -1;
  float sum = 0.0f;
  for (const MoveVariant& v : variants) sum += v.probability;
  float rest = GRandGen.RandomValue() * sum;
  for (const MoveVariant& v : variants) {
    rest -= v.probability;
    if (rest <= 0.0f) return v.move;
  }
  return variants.back().move;
}

// The gun's way in the world from its two turns.
[[gnu::always_inline]] inline Vector3 PeerGunDirection(const FlatSoldier& f) {
  const float cx = std::cos(f.gunX), sx = std::sin(f.gunX), cy = std::cos(f.gunY), sy = std::sin(f.gunY);
  return f.aside * (-sy * cx) + f.up * sx + f.dir * (cy * cx);
}

// The shot's quality from the weapon's point along the gun's way: the round's flight to the
// target's lead point, the gun's line bent down by the drop over it, and the miss there against
// the tolerance the dispersion, the distance, the target's size and the aiming skill make.
[[gnu::always_inline]] inline float PeerAimQuality(const PeerSetup& p, const FlatSoldier& f, const Vector3& weapon,
                                                   const Vector3& gun) {
  if (PeerDisablesWeapons(p, f.shownMove)) return 0.0f;
  // The target is seen plainly: full confidence.
  const float q = 1.0f;
  const float accuracy = p.aimingAccuracy > 0.0f ? p.aimingAccuracy : 0.2f;
  const float distance = (f.aimAt - weapon).Size();
  const float travel = std::max(distance + f.aimOffset * std::max(distance - 40.0f, 0.0f), 20.0f);
  const float time = p.initSpeed > 0.0f ? travel / p.initSpeed : 0.0f;
  const float drop = 4.9033f * time * time;
  Vector3 velocity = f.targetVelocity;
  const float maxLead = accuracy * p.maxLeadSpeed;
  if (velocity.Size() > maxLead) velocity = velocity * (maxLead / velocity.Size());
  const Vector3 lead = f.aimAt + velocity * time;
  const float range = (lead - weapon).Size();
  Vector3 bent = gun * range - Vector3(0.0f, drop, 0.0f);
  if (bent.SquareSize() > 0.0f) bent.Normalize();
  const float e = (weapon + bent * range - lead).Size();
  float m = 1.0f;
  if (range < 70.0f) m = std::min(m, std::max(range / 70.0f, 0.2f) + 1.0f);
  const float k = (std::max(1.0f, 1.0f / accuracy) - 1.0f) * 0.25f;
  const float a = std::max(p.dispersionCoefX * k + 1.0f, p.dispersionCoefY * k + 1.0f);
  const float t = p.dispersion * a * m * distance * 0.5f + f.targetSize * m;
  const float t2 = 1.2f * t;
  if (e < t2) return e <= t ? q : q * (1.0f - (e - t) / (t2 - t));
  return 0.0f;
}

// The weapon step: the cover line, the idle look timers, the aim at the fire target with the
// head looking along it, and the fire decision.
[[gnu::always_inline]] inline void PeerWeaponStep(const PeerSetup& p, FlatSoldier& f, float dt) {
  const int32_t ms = now.Ms();
  // The weapon's point in his model (his origin where the model has none), into the world.
  const Vector3 model = p.modelWeaponPoint ? *p.modelWeaponPoint
                                           : f.invPosition + f.invAside * f.position.x + f.invUp * f.position.y +
                                                 f.invDir * f.position.z;
  const Vector3 weapon = f.position + f.aside * model.x + f.up * model.y + f.dir * model.z;
  const bool cover = !(ms - f.lastShotMs < 1000 || ms - f.lastCoverMs < 200 || f.velocity.SquareSize() > 100.0f);
  const bool decides = !f.preparing && f.targetAlive;
  const Vector3 gun = cover || decides ? PeerGunDirection(f) : Vector3(0.0f, 0.0f, 1.0f);
  if (cover) {
    f.lastCoverMs = ms;
    PeerCoverLine(p, f, weapon, gun, ms);
  }
  if (f.idleLookDelay > 0.0f) {
    f.idleLookDelay -= dt;
  } else {
    f.idleLookTime -= dt;
    if (f.idleLookTime <= 0.0f) {
      RandomGenerator& random = SoldierRandom();
      const bool still = std::fabs(f.walk) < 0.1f;
      f.idleLookDelay = random.RandomValue() * 2.0f + (still ? 1.5f : 1.0f);
      f.idleLookTime = random.RandomValue() * (still ? 4.0f : 5.0f) + (still ? 2.0f : 15.0f);
    }
  }
  if (!f.targetAlive) return;
  // The aim point raised by the round's drop over its flight and led by the target's motion.
  Vector3 aimAt = f.aimAt;
  const float c = (aimAt - f.position).Size();
  const float e = std::max(10.0f, c + f.aimOffset * std::max(0.0f, c - 40.0f));
  float time = e * p.invInitSpeed * p.travelScale;
  if (time > 0.0f) time = std::min(time, 4.0f);
  aimAt.y += 4.9033f * time * time;
  Vector3 relative = f.targetVelocity - f.velocity;
  if (relative.SquareSize() > p.leadLimit * p.leadLimit) {
    relative = p.leadLimit > 0.0f ? relative * (p.leadLimit / relative.Size()) : Vector3(0.0f, 0.0f, 0.0f);
  }
  aimAt += relative * time;
  Vector3 direction = aimAt - weapon;
  if (direction.SquareSize() < 1e-6f) return;
  direction.Normalize();
  const Vector3 d(f.aside.DotProduct(direction), f.up.DotProduct(direction), f.dir.DotProduct(direction));
  float inaccuracy = f.precision * (std::min(f.velocity.Size() * 0.5f, 1.0f) * 0.05f + 0.005f);
  if (p.laser) inaccuracy *= 0.2f;
  const float a = inaccuracy * (6.0f * std::min(2.0f * f.tired, 1.0f) + 10.0f * f.hands + 1.0f) * p.inverseSkill2;
  const float yaw = -std::atan2(d.x, d.z);
  const float level = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  const float pitch = p.lob ? level - kPeerLobAngle : level;
  const float step = p.aimSpeed * dt * 0.2f;
  const float wantedPitch = PeerClamp(pitch + 0.5f * f.aimErrorX, p.minPitch, p.maxPitch);
  const float wantedYaw = PeerClamp(yaw + 0.5f * f.aimErrorY, p.minYaw, p.maxYaw);
  f.gunYWanted += PeerClamp(wantedYaw - f.gunYWanted, -step, step);
  f.gunXWanted += PeerClamp(wantedPitch - f.gunXWanted, -step, step);
  const float errorLimit = std::min(a, 0.2f);
  if (f.preparing) {
    f.aimErrorX = f.aimErrorY = errorLimit;
    f.aimOffset = std::max((p.inverseSkill2 - 1.0f) * 0.1f, 0.00001f);
  } else {
    RandomGenerator& random = SoldierRandom();
    for (float t = std::min((ms - f.aimErrorMs) * 0.001f, 2.0f); t >= 0.1f; t -= 0.1f) {
      f.aimErrorX = PeerClamp(f.aimErrorX + (random.RandomValue() - 0.5f) * 2.0f * a, -errorLimit, errorLimit);
      f.aimErrorY = PeerClamp(f.aimErrorY + (random.RandomValue() - 0.5f) * 2.0f * a, -errorLimit, errorLimit);
      f.aimErrorMs = ms;
    }
    const float offsetLimit = std::max((p.inverseSkill1 - 1.0f) * 0.1f, 0.00001f);
    for (float t = (ms - f.aimOffsetMs) * 0.001f - 1.0f; t >= 0.0f; t -= 1.0f) {
      f.aimOffset = PeerClamp(f.aimOffset + (random.RandomValue() - 0.5f) * 0.25f, -offsetLimit, offsetLimit);
      f.aimOffsetMs = ms;
    }
  }
  float lookPitch = level, lookYaw = yaw;
  PeerClampView(p.look, lookPitch, lookYaw);
  f.lookX = lookPitch, f.lookY = lookYaw;
  PeerClampView(p.head, lookPitch, lookYaw);
  f.headX = lookPitch, f.headY = PeerClamp(lookYaw, p.minHeadYaw, p.maxHeadYaw);

  // The fire decision: the slot ready, the shot good enough, his move letting him fire and the
  // brain letting him engage. His unit has no side relations here, so no friend can stand in the
  // line of fire. Then the shot is asked of the factory unless his move keeps the weapon away.
  if (!decides) return;
  if (f.reload > 0.0f || f.reloadMagazine > 0.0f || f.loading || f.rounds <= 0) return;
  f.quality = PeerAimQuality(p, f, weapon, gun);
  if (f.quality < 0.5f) return;
  if (PeerDisablesWeapons(p, f.shownMove)) return;
  if (!p.services->CanEngage(*p.brain, f.targetEntity)) return;
  if (PeerDisablesWeaponsLong(p, f.shownMove)) return;
  ShotRequest request;
  request.owner = f.owner, request.ammo = p.ammo, request.slot = p.slot, request.muzzle = p.muzzle;
  request.tracer = IsTracerRound(f.rounds, p.lastRoundsTracer, p.tracersEvery);
  f.shotsAsked++;
  // With a factory installed the round leaves.
  const Ref<Entity> shot(CreateShot(request));
  if (shot) f.rounds--;
}

// One soldier's step on his flat record.
[[gnu::always_inline]] inline void PeerStep(const PeerSetup& p, FlatSoldier& f) {
  const ManType& type = *p.type;
  PeerWeaponStep(p, f, kPeriod);
  AISteering steer = *p.walking;
  const AIPathInfo path = p.services->GetPath(*p.brain);
  const float d2 = (f.position - path.end).SquareSize();
  if (d2 < 100.0f) steer.forward = std::min(steer.forward, 5.0f);
  const float w = type.maxSpeed * 0.2777778f;
  steer.forward = std::min(steer.forward, std::min(AIHeadingSpeedCap(steer.headingError, w), 1.2f * w));
  f.turn = std::min(std::max(steer.headingError * 3.0f, -type.maxTurnAngularVelocity), type.maxTurnAngularVelocity);
  // Walking with the order to fire, he turns toward his fire target only by as much as it lies
  // beyond half his gun's reach.
  const Vector3 to = f.target - f.position;
  if (f.targetAlive && to.SquareSizeXZ() > 1.0f) {
    const float sine = f.dir.z * to.x - f.dir.x * to.z, cosine = f.dir.x * to.x + f.dir.z * to.z;
    if (std::fabs(steer.forward) < 0.1f && std::fabs(steer.side) < 0.1f) {
      f.turn = PeerClamp(std::atan2(sine, cosine) * 3.0f, -type.maxTurnAngularVelocity, type.maxTurnAngularVelocity);
    } else if (!f.preparing && !(cosine > 0.0f && std::fabs(sine) < cosine * p.reach * 0.99999f)) {
      const float error = std::atan2(sine, cosine);
      const float beyond = error > p.reach ? error - p.reach : error < -p.reach ? error + p.reach : 0.0f;
      if (beyond != 0.0f) f.turn = PeerClamp(beyond * 3.0f, -type.maxTurnAngularVelocity, type.maxTurnAngularVelocity);
    }
  }
  AIPostureInputs in = *p.rest;
  in.postureLevel = steer.postureLevel, in.forward = steer.forward, in.side = steer.side;
  in.lyingLimitSpeedCombat = type.lyingLimitSpeedCombat;
  in.lyingNow = Man::IsLyingPosture(f.current);
  in.fireTargetWithin60 = (f.target - f.position).SquareSize() < 3600.0f;
  const AIPostureChoice choice = PeerChooseAIPosture(in);
  const int before = f.posture;
  f.posture = PeerApplyHysteresis(f.posture, choice, f.holdUntil > now + 30.0f);
  if (f.posture != before) f.holdUntil = now + SoldierRandom().RandomValue() * (p.skill + 0.5f) * choice.holdFactor;
  f.walk = steer.forward, f.side = steer.side;
  if (f.posture != f.current && !(now < f.holdUntil)) {
    f.action = f.posture == ManPosLying ? ManActLying : f.posture == ManPosCrouch ? ManActCrouch
             : f.posture == ManPosCombat ? ManActCombat : ManActStand;
  } else {
    const float walkLimit = 0.6f * p.limit, creep = std::min(0.2f * p.limit, 0.1f);
    f.action = AIMovementAction(f.walk, f.side, p.limit, walkLimit, creep, false, false);
  }
  // The move the action asks for: a new primary move (its idle variant timed) unless it is the
  // same as the one asked; once that time is up an idle variant is drawn in its place.
  int move = (*p.actionMoves)[static_cast<size_t>(f.action)];
  if (move >= 0) {
    const std::vector<int>& equivalent = *p.equivalent;
    const int was = f.primaryMove >= 0 ? equivalent[static_cast<size_t>(f.primaryMove)] : -1;
    if (equivalent[static_cast<size_t>(move)] != was) {
      f.primaryMove = move;
      f.primaryMoveTime = now + PeerVariantDelay(p, move);
    }
    if (now >= f.primaryMoveTime) {
      const int variant = PeerPickVariant(p, f.primaryMove);
      f.primaryMoveTime = variant < 0 ? now + 600.0f : now + PeerVariantDelay(p, variant);
      if (variant >= 0) move = variant;
    }
    f.wantedMove = move;
  }
}

// The move of the bench graph's stand actions that an action of the peer asks for.
int PeerActionMove(const ManType& type, ManAction a) {
  const char* name = a == ManActWalkF ? "Walk" : a == ManActSlowF ? "Slow" : a == ManActFastF ? "Fast"
                   : a == ManActCrouch ? "Crouch" : a == ManActLying ? "Lie" : "Stand";
  return type.GetMovesType()->GetMoveIndex(name);
}

// The soldier's state as a flat record.
FlatSoldier FlatOf(Soldier& s, const EntityAI& target) {
  FlatSoldier f;
  f.position = s.Position();
  f.aside = s.Orientation().Aside(), f.up = s.Orientation().Up(), f.dir = s.Orientation().Direction();
  f.velocity = s.Speed();
  const Matrix4P inverse = s.GetVisualState()->GetInvTransform();
  f.invAside = inverse.Aside(), f.invUp = inverse.Up(), f.invDir = inverse.Direction();
  f.invPosition = inverse.Position();
  f.targetEntity = &target, f.targetSize = target.GetTargetSize();
  f.target = target.Position();
  f.aimAt = target.AimingPosition();
  f.targetVelocity = target.ReportedSpeed();
  f.targetAlive = !target.IsDead();
  f.walk = s.walkSpeedWanted;
  f.posture = s.aiPosture, f.holdUntil = s.aiPostureHoldUntil;
  f.primaryMove = s.primaryMove, f.primaryMoveTime = s.primaryMoveTime;
  f.gunX = s.gunXRot, f.gunY = s.gunYRot, f.gunXWanted = s.gunXRotWanted, f.gunYWanted = s.gunYRotWanted;
  f.aimErrorX = s.aimErrorX, f.aimErrorY = s.aimErrorY, f.aimOffset = s.aimOffset;
  f.aimErrorMs = s.aimErrorTime.Ms(), f.aimOffsetMs = s.aimOffsetTime.Ms();
  f.lookX = s.lookXRotWanted, f.lookY = s.lookYRotWanted, f.headX = s.headXRotWanted, f.headY = s.headYRotWanted;
  f.idleLookDelay = s.idleLookDelay, f.idleLookTime = s.idleLookTime;
  const WeaponsState& weapons = s.GetWeapons();
  f.lastShotMs = weapons.lastShotTime.Ms(), f.lastCoverMs = weapons.lastCoverTime.Ms();
  f.preparing = weapons.firePrepareOnly;
  const MagazineSlot* slot = weapons.Slot(s.GetFireWeapon());
  if (slot && slot->magazine) {
    f.reload = slot->magazine->reload, f.reloadMagazine = slot->magazine->reloadMagazine;
    f.rounds = slot->magazine->GetAmmo();
  }
  f.loading = s.IsActionInProgress(2);
  f.owner = &s;
  const ManVisualState* visual = DynCast<const ManVisualState>(s.GetVisualState());
  f.precision = visual ? s.BlendedAimPrecision(*visual) : 1.0f;
  if (visual) {
    const MoveBlend& blend = visual->moveBlend;
    f.shownMove = (blend.factor >= 0.5f ? blend.primary : blend.secondary).move.id;
  }
  f.tired = s.tired;
  f.hands = s.GetHitPointDamage(s.GetManType()->hitPointHands);
  return f;
}

// The shots asked of the factory while the peer is checked against ours; none is made, as none
// is in the timed runs (no factory is installed there).
int gShotsAsked = 0;
Entity* CountShot(const ShotRequest&) {
  gShotsAsked++;
  return nullptr;
}

// The peer and ours side by side on a few soldiers over some steps, both drawing the same random
// values: the same AI posture and the same asked-for move each step, the same aim (the gun's
// wanted turns, the wander, the look and the head, within a tolerance), a cover line listed in
// the same steps, and for those ordered to fire the same shot quality (within a tolerance) and
// the same shots asked for; some must be asked for.
bool PeerMatchesOurs(AISquad& squad, const PeerSetup& p) {
  const Time start = now;
  const ShotFactory previousFactory = SetShotFactory(&CountShot);
  gShotsAsked = 0;
  bool same = true;
  int asked = 0;
  const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-5f; };
  for (int step = 0; step < 60 && same; step++) {
    for (int i = 0; i < kChecked && same; i++) {
      Soldier& s = *squad.soldiers[static_cast<size_t>(i)];
      const EntityAI& target = *squad.targets[static_cast<size_t>(i)];
      FlatSoldier f = FlatOf(s, target);
      const size_t ourLines = squad.damage.lines.size(), peerLines = p.lines->size();
      const RandomGenerator soldierRandom = SoldierRandom(), weaponsRandom = WeaponsRandom(), global = GRandGen;
      s.AIControl(kPeriod, 0);
      const int ourShots = gShotsAsked - asked;
      const uint32_t ourSoldierSeed = SoldierRandom().GetSeed(), ourWeaponsSeed = WeaponsRandom().GetSeed();
      const uint32_t ourGlobalSeed = GRandGen.GetSeed();
      SoldierRandom() = soldierRandom, WeaponsRandom() = weaponsRandom, GRandGen = global;
      PeerStep(p, f);
      same = SoldierRandom().GetSeed() == ourSoldierSeed && WeaponsRandom().GetSeed() == ourWeaponsSeed &&
             GRandGen.GetSeed() == ourGlobalSeed;
      same = same && f.posture == s.aiPosture && f.primaryMove == s.primaryMove && f.primaryMoveTime == s.primaryMoveTime;
      same = same && near(f.turn, s.turnWanted);
      same = same && near(f.gunXWanted, s.gunXRotWanted) && near(f.gunYWanted, s.gunYRotWanted);
      same = same && near(f.aimErrorX, s.aimErrorX) && near(f.aimErrorY, s.aimErrorY) && near(f.aimOffset, s.aimOffset);
      same = same && near(f.lookX, s.lookXRotWanted) && near(f.lookY, s.lookYRotWanted);
      same = same && near(f.headX, s.headXRotWanted) && near(f.headY, s.headYRotWanted);
      same = same && squad.damage.lines.size() - ourLines == p.lines->size() - peerLines;
      const int peerShots = gShotsAsked - asked - ourShots;
      same = same && ourShots == peerShots && peerShots == f.shotsAsked;
      if (!f.preparing) same = same && near(f.quality, s.GetFireAimQuality(p.slot, &target, false));
      asked = gShotsAsked;
    }
    now += kPeriod;
  }
  SetShotFactory(previousFactory);
  const bool fired = gShotsAsked > 0;
  now = start;
  squad.damage.lines.clear();
  p.lines->clear();
  return same && fired;
}

void BM_Peer_SoldierAIControl(benchmark::State& state) {
  AISquad squad;
  const ManType& type = *squad.type;
  // The steering the path hands every soldier and the posture inputs the loop does not set,
  // hidden from the compiler so that the rules run on values it cannot fold, as ours do.
  AISteering walking;
  walking.forward = 1.5f, walking.headingError = 0.17453292f, walking.postureLevel = walking.moveLevel = 1;
  AIPostureInputs rest;
  rest.hasProneNoWeapon = type.hasProneNoWeapon;
  rest.mode = std::max(squad.services.GroupSuggestedMode(*squad.soldiers[0]->GetBrain()), AIBrain::kCombatCombat);
  rest.formationKept = true;
  rest.pathEndReachable = true;
  rest.legsCarry = true;
  benchmark::DoNotOptimize(&walking);
  benchmark::DoNotOptimize(&rest);
  std::vector<FlatFireLine> lines;
  lines.reserve(kSoldiers);
  PeerSetup setup;
  setup.type = &type, setup.walking = &walking, setup.rest = &rest, setup.services = &squad.services;
  setup.brain = squad.soldiers[0]->GetBrain();
  setup.skill = setup.brain->GetAbility(5);
  setup.limit = 4.0f;
  setup.aimSpeed = setup.brain->GetAbility(0);
  setup.inverseSkill1 = setup.brain->GetAbility(1) > 0.0f ? 1.0f / setup.brain->GetAbility(1) : 5.0f;
  setup.inverseSkill2 = setup.brain->GetAbility(2) > 0.0f ? 1.0f / setup.brain->GetAbility(2) : 5.0f;
  setup.minPitch = 1.5f * type.minGunElev, setup.maxPitch = 1.5f * type.maxGunElev;
  setup.minYaw = 1.5f * type.minGunTurnAI, setup.maxYaw = 1.5f * type.maxGunTurnAI;
  setup.look = type.viewPilot, setup.head = type.headLimits;
  setup.minHeadYaw = type.minHeadTurnAI, setup.maxHeadYaw = type.maxHeadTurnAI;
  setup.reach = 0.5f * std::min(std::fabs(type.minGunTurnAI), std::fabs(type.maxGunTurnAI));
  const AmmoType& ammo = *squad.magazineType->ammo;
  setup.lob = ammo.simulation == AmmoShotShell && squad.magazineType->initSpeed < 30.0f;
  setup.laser = ammo.simulation == AmmoLaserDesignate;
  setup.invInitSpeed = squad.magazineType->invInitSpeed;
  setup.travelScale = ammo.simulation == AmmoShotShell ? (setup.lob ? 1.3f : 1.1f)
                    : ammo.simulation == AmmoShotBullet || ammo.simulation == AmmoShotSpread ? 1.0f : 0.0f;
  setup.leadLimit = setup.brain->GetAbility(1) * squad.magazineType->maxLeadSpeed;
  // The soldiers' weapons as flat mode records.
  std::vector<FlatMode> modes;
  for (const Ref<WeaponType>& weapon : squad.soldiers[0]->GetWeapons().weapons) {
    if (!weapon) continue;
    for (const Ref<MuzzleType>& muzzle : weapon->muzzles) {
      if (!muzzle) continue;
      for (const Ref<WeaponModeType>& mode : muzzle->modes) {
        if (mode) modes.push_back(FlatMode{mode->maxRange, muzzle->magazines.Size() > 0});
      }
    }
  }
  setup.modes = &modes;
  // The move each action asks for, each move's equivalent and whether it keeps the weapons away.
  const MovesTypeMan& graph = *type.GetMovesType();
  std::vector<int> actionMoves, equivalent;
  std::vector<uint8_t> disablesWeapons, disablesWeaponsLong;
  for (int a = 0; a < ManActN; a++) actionMoves.push_back(PeerActionMove(type, static_cast<ManAction>(a)));
  for (int m = 0; m < graph.NMoves(); m++) {
    equivalent.push_back(graph.GetEquivalentMove(m));
    const auto* info = dynamic_cast<const MoveInfoManCommon*>(graph.GetMoveInfo(m));
    disablesWeapons.push_back(info && info->disableWeapons ? 1 : 0);
    const auto* man = dynamic_cast<const MoveInfoMan*>(info);
    disablesWeaponsLong.push_back(man && man->disableWeaponsLong ? 1 : 0);
  }
  setup.actionMoves = &actionMoves, setup.equivalent = &equivalent, setup.disablesWeapons = &disablesWeapons;
  setup.disablesWeaponsLong = &disablesWeaponsLong;
  std::vector<std::vector<MoveVariant>> variants;
  std::vector<std::array<float, 3>> variantAfter;
  for (int m = 0; m < graph.NMoves(); m++) {
    const auto* info = dynamic_cast<const MoveInfoMan*>(graph.GetMoveInfo(m));
    variants.emplace_back();
    if (info) variants.back().assign(info->variantsAI.Data(), info->variantsAI.Data() + info->variantsAI.Size());
    variantAfter.push_back(info ? std::array<float, 3>{info->variantAfter[0], info->variantAfter[1], info->variantAfter[2]}
                                : std::array<float, 3>{0.0f, 0.0f, 0.0f});
  }
  setup.variants = &variants, setup.variantAfter = &variantAfter;
  // The fire decision's figures.
  Soldier& first = *squad.soldiers[0];
  setup.slot = first.GetFireWeapon();
  const MagazineSlot* slot = first.GetWeapons().Slot(setup.slot);
  setup.aimingAccuracy = setup.brain->GetAbility(1);
  setup.initSpeed = squad.magazineType->initSpeed, setup.maxLeadSpeed = squad.magazineType->maxLeadSpeed;
  setup.dispersion = slot && slot->weaponMode ? slot->weaponMode->dispersion : 0.0f;
  setup.muzzle = slot ? slot->muzzle.GetRef() : nullptr;
  if (setup.muzzle) setup.dispersionCoefX = setup.muzzle->aiDispersionCoefX, setup.dispersionCoefY = setup.muzzle->aiDispersionCoefY;
  setup.ammo = squad.magazineType->ammo.GetRef();
  setup.lastRoundsTracer = squad.magazineType->lastRoundsTracer, setup.tracersEvery = squad.magazineType->tracersEvery;
  setup.coverStrength = ammo.hit * 0.3f;
  setup.coverMinLength = squad.damage.LandGrid() / 32.0f;
  setup.ground = 0.0f;
  setup.lines = &lines;
  benchmark::DoNotOptimize(&setup);
  if (!squad.ok) {
    state.SkipWithError("the soldiers could not be armed with the rifle or their guns laid on their targets");
    return;
  }
  if (!PeerRulesMatch(type.lyingLimitSpeedCombat)) {
    state.SkipWithError("the peer's posture rules differ from the library's");
    return;
  }
  if (!PeerMatchesOurs(squad, setup)) {
    state.SkipWithError("the peer's postures, moves, aim or fire decisions differ from the soldier's");
    return;
  }
  std::vector<FlatSoldier> flat;
  for (int i = 0; i < kSoldiers; i++) {
    const size_t k = static_cast<size_t>(i);
    flat.push_back(FlatOf(*squad.soldiers[k], *squad.targets[k]));
  }
  for (auto _ : state) {
    for (FlatSoldier& f : flat) PeerStep(setup, f);
    now += kPeriod;
    lines.clear();
    benchmark::DoNotOptimize(flat.data());
    benchmark::DoNotOptimize(lines.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_SoldierAIControl)->Unit(benchmark::kMicrosecond);

}  // namespace
