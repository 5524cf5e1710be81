// The AI control step of a soldier (Man::AIControl, which runs his weapon step, the path
// steering, the posture rules and one move request) for 200 AI soldiers in combat at their 0.2 s
// period (the clock goes on by a period each round, so hold times run out and the posture rules'
// periodic draws come round as in the game), every soldier with an aiming accuracy from 0.5 to
// 0.9 carrying the sample rifle with its magazine and a fire target 80 m ahead, every brain
// handing a walking path with a small heading error, against a plain loop doing the same work on flat records, one per soldier with his own
// skills, brain and group and his own target's record. Both ask the world's services the same
// questions (the brain's path, state, steering, cover, danger, modes, darkness, fire state and
// leave to engage; the ground's heights and the objects along a covered line; whether the camera
// is on him). The loop's weapon step: the weapon point (his model's point, his origin where it
// has none, turned into the world by his frame), the cover line (its gates, its reach over the
// weapons' modes, the gun's way turned by a draw and the time's sweep, raised to the ground's
// slope, run to the ground and listed as the path planning's fire lines), the idle look timers
// and the aim (aim point minus weapon point, normalised, into the soldier's frame, pitch and yaw,
// the lob correction, the wander from his skills, his moves' blended aim precision and his hands'
// damage, the gun's turns toward it, the look and the head along it, checked against his visual
// frame); then whether his fire target still stands, the same path-steering and posture decisions
// (the heading cap and end clamps, the turn toward the fire target, the posture rules with their
// inputs, periodic draws, hysteresis and hold times, the action from the shown move's action map
// with the rule's walk limit and creep) and the move request (the action's move, a new primary
// move with its idle variant's time, the variant drawn once that time is up, then the move graph:
// already there, terminal, back along the blend, already on the way or a way planned).
// Three soldiers in four only prepare to fire: their wander is held at its bound. The fourth has
// the order to fire, a ready slot and his gun laid just off the target, where the shot's quality
// is graded (with the random aim factor he draws at his first evaluation): his wander walks, and
// his fire decision is reached every step. It weighs the slot's readiness and the aim quality
// (his moves, which when they keep the weapon away give none and start the weapon's lock over;
// what his group knows of the target, nothing as he has no group; his fire state and whether his
// last round may still be on its way; the round's drop, lead and tolerance, the tolerance
// widened by the random aim factor drawn anew every 5 s, which his aiming accuracy below 1 lets
// matter; and for a shot that would hit the line of fire), then the line of fire again, the
// brain's leave to engage (else he would ask his group), the water, the moves that keep the
// weapon away for long and his state; the line of fire is one that no friend can block as his
// unit has no side relations. When the quality is good enough the shot is asked of the shot
// factory. The bench installs none, on either side, so no round leaves and the magazines never
// run dry. Before it runs, the peer's postures, moves, turns, speeds, aim, idle looks, cover
// lines, shot qualities, random aim factors, lock and leave times and shot requests, and the
// random values both draw, are checked against ours on a few soldiers over some steps. The
// "share" counter is the step's time for all 200 as a share of the world's 0.025 s sub-step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/moves/moves_type.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/soldier.hpp"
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
// The soldiers' aiming accuracies, by their index (the checked ones with the order to fire have
// the first and the last).
constexpr float kAimingAccuracy[5] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};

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
      // Aiming accuracies from 0.5 to 0.9: below the average unit's 1, so that the random aim
      // factor widens a poor shot's tolerance and his aim offset wanders.
      brain->SetAbility(1, kAimingAccuracy[i % 5]);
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

// A fire target as the loop reads it (each soldier has his own): who it is, its position, the
// point his round is aimed at and how far that lies off the target's own aiming position, the
// speed it reports and its own, its radius as a known position's confidence measures it, its
// size and its damage.
struct FlatTarget {
  const EntityAI* entity = nullptr;
  Vector3 position{0.0f, 0.0f, 0.0f};
  Vector3 aimAt{0.0f, 0.0f, 0.0f};
  Vector3 aimOffset{0.0f, 0.0f, 0.0f};
  Vector3 reportedSpeed{0.0f, 0.0f, 0.0f};
  Vector3 speed{0.0f, 0.0f, 0.0f};
  float radius = 1.0f, size = 0.0f, damage = 0.0f, armor = 0.0f;
};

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
  // His own brain (asked of the world's services by it), its skills and its group (none: no
  // known targets, no side relations), and the path it hands him, kept in his record.
  AIBrain* brain = nullptr;
  Man* man = nullptr;
  std::array<float, AIBrain::kAbilityKinds> ability{};
  AIGroup* group = nullptr;
  AIPathInfo path;
  // The fire target, and the slot he fires from and the one in his hands.
  const FlatTarget* target = nullptr;
  int fireSlot = -1, currentWeapon = -1, slots = 0;
  float walk = 0.0f, side = 0.0f, turn = 0.0f;
  bool walkSlowly = false;
  // The moves shown (primary, secondary and the blend's factor) and the gestures' weight, the
  // last move on the way, the AI's posture and its hold, the action and the move it asks for
  // (the primary one and the wanted).
  int blendPrimary = -1, blendSecondary = -1, queueLast = -1;
  float blendFactor = 1.0f, gestureFactor = 0.0f;
  int posture = ManPosStand;
  Time holdUntil = kTimeLatest;
  ManAction action = ManActStop;
  int primaryMove = -1, askedMove = -1, keptMove = -1;
  Time primaryMoveTime = kTimeLatest, forceBinocUntil = kTimeEarliest;
  bool keepsWanted = false;
  // The two periodic draws of the posture rules: the period's index and the value drawn.
  int64_t periodicIndex[2] = {-1, -1};
  bool periodicValue[2] = {false, false};
  // What holds his control (activities, queued or external moves), his cover, unit positions,
  // path through objects, water, ground contact, slope, lights and hand gun.
  int activities = 0, queuedMoves = 0, externalMove = -1;
  int coverType = CoverNone, coverState = CoverStateNo;
  int unitPosCommanded = 3, unitPosScripted = 3, unitPosFSM = 3;
  bool pathThroughObjects = false, inDeepWater = false, waterContact = false, landContact = true;
  bool quickUpdate = false;
  Time fallStartTime = kTimeLatest;
  float waterDepth = 0.0f, groundSlopeX = 0.0f, holdBreath = 0.0f;
  bool irEnable = false, ir = false, hasNVGoggles = false, lightForced = false, lightWanted = false;
  bool handGun = false, hasPrimary = true;
  // The selected weapon: its round's kind, whether its muzzle is a binocular or the weapon is.
  int selectedKind = AmmoNone;
  bool muzzleBinocular = false, binocularSelected = false;
  // The weapon: its turns and their wanted values, the aim wander, the look and the head, the
  // idle look timers and the cover line's times.
  float gunX = 0.0f, gunY = 0.0f, gunXWanted = 0.0f, gunYWanted = 0.0f;
  float aimErrorX = 0.0f, aimErrorY = 0.0f, aimOffset = 0.0f;
  int32_t aimErrorMs = 0, aimOffsetMs = 0;
  float lookX = 0.0f, lookY = 0.0f, headX = 0.0f, headY = 0.0f;
  float idleLookDelay = 0.0f, idleLookTime = 0.0f;
  int32_t lastShotMs = 0, lastCoverMs = 0;
  // The fire evaluation's random aim factor and when it is drawn anew, the weapon lock's ready
  // time, and when he last asked his group for leave to engage.
  float randomAimFactor = 0.0f;
  Time randomAimFactorTime{Time::kMin}, lockReadyTime, lastEngageAskTime{Time::kMin};
  // His tiredness and his damage (the total and the raw damage of his hands and legs).
  float tired = 0.0f, damage = 0.0f, handsDamage = 0.0f, legsDamage = 0.0f;
  bool deadFlag = false, upsideDown = false, local = true;
  bool preparing = true;
  // The loaded magazine (its round, reload times and rounds), and whether a load is under way;
  // the shot's last quality and the shots asked of the factory (who asks: him).
  const AmmoType* magazineAmmo = nullptr;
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

// An action map of the move graph: its posture, its fast-move limit and the move of each
// action.
struct FlatActionMap {
  int upDegree = ManPosStand;
  float limitFast = 5.0f;
  std::array<int, ManActN> moves{};
};

// What the peer shares with its loop: the type's figures, the weapon's and the move graph's.
struct PeerSetup {
  const ManType* type = nullptr;
  // The aim: the gun's limits (pitch, yaw), the look's and the head's limits, half the gun's
  // reach, and the round's kind.
  float minPitch = 0.0f, maxPitch = 0.0f, minYaw = 0.0f, maxYaw = 0.0f;
  ManType::ViewLimits look, head;
  float minHeadYaw = 0.0f, maxHeadYaw = 0.0f;
  float reach = 0.0f;
  int ammoKind = AmmoNone;
  bool lob = false;
  // The round's flight to the aim point: its inverse speed and the scale of its travel time by
  // its kind.
  float invInitSpeed = 0.0f, travelScale = 1.0f;
  // The cover line: the weapons' modes its reach is the longest range of, and the list it goes
  // to.
  const std::vector<FlatMode>* modes = nullptr;
  std::vector<FlatFireLine>* lines = nullptr;
  // The weapon's point in his model when the model has one (null: it has none, as the bench's
  // soldiers have no model).
  const Vector3* modelWeaponPoint = nullptr;
  // The move graph: each move's action map (-1: the graph's no-actions map), the maps, each
  // move's equivalent, aim precision and whether it is terminal or keeps the weapons away (for
  // a moment, or for long), whether there are gestures, and the scratch queue of a planned way.
  const std::vector<int>* mapOf = nullptr;
  const std::vector<FlatActionMap>* maps = nullptr;
  int noActions = 0;
  const std::vector<int>* equivalent = nullptr;
  const std::vector<float>* aimPrecision = nullptr;
  const std::vector<uint8_t>* terminal = nullptr;
  const std::vector<uint8_t>* disablesWeapons = nullptr;
  const std::vector<uint8_t>* disablesWeaponsLong = nullptr;
  bool gestures = false;
  const MovesTypeMan* graph = nullptr;
  MovesState::Queue* planned = nullptr;
  // Each move's idle variants for AI soldiers and the time after which one is chosen.
  const std::vector<std::vector<MoveVariant>>* variants = nullptr;
  const std::vector<std::array<float, 3>>* variantAfter = nullptr;
  // The fire decision: the round's speed and lead limit, the mode's dispersion and the muzzle's
  // AI widening, the weapon's lock delay (whether the slot has a weapon), whether the mode is
  // used as an action, and what a shot request names.
  float initSpeed = 0.0f, maxLeadSpeed = 0.0f;
  float dispersion = 0.0f, dispersionCoefX = 1.0f, dispersionCoefY = 1.0f;
  float lockDelay = 0.0f;
  bool hasWeapon = false, useAction = false;
  AmmoType* ammo = nullptr;
  const MuzzleType* muzzle = nullptr;
  int lastRoundsTracer = 0, tracersEvery = 0;
};

[[gnu::always_inline]] inline float PeerClamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
[[gnu::always_inline]] inline float PeerClampTo(float v, float limit) { return std::min(std::max(v, -limit), limit); }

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

// The sweep's step for the time's low digits, k * 0.0255 rounded with halves away from zero, in
// the armed library's form: the whole part and the fraction compared with a half.
[[gnu::always_inline]] inline int PeerSweepStep(int64_t ms) {
  const double x = static_cast<double>(ms % 10000) * 0.0255;
  const auto whole = static_cast<int64_t>(x);
  const double fraction = x - static_cast<double>(whole);
  return static_cast<int>(whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0));
}

// A hit point's damage: its own, or what the total makes of every hit point, within 1.
[[gnu::always_inline]] inline float PeerHitDamage(float total, float own) {
  total = total < 1.0f ? total : 1.0f;
  float t = 0.0f;
  if (total > 1.0f) t = 1.0f;
  else if (total >= 0.8f) t = (total - 0.8f) * 5.0000005f;
  if (t > 1.0f) t = 1.0f;
  const float h = own > t ? own : t;
  return h < 1.0f ? h : 1.0f;
}

// The move shown of the blend (the primary one from half its weight on).
[[gnu::always_inline]] inline int PeerShownMove(const FlatSoldier& f) {
  return f.blendFactor >= 0.5f ? f.blendPrimary : f.blendSecondary;
}

// Whether the moves shown keep the weapons away, or keep them away for long (no move shown
// keeps them away; a gesture shown counts as keeping them away: the bench's type has none).
[[gnu::always_inline]] inline bool PeerDisablesWeapons(const PeerSetup& p, const FlatSoldier& f) {
  const int move = PeerShownMove(f);
  if (move < 0 || (*p.disablesWeapons)[static_cast<size_t>(move)] != 0) return true;
  return p.gestures && f.gestureFactor > 0.0f;
}
[[gnu::always_inline]] inline bool PeerDisablesWeaponsLong(const PeerSetup& p, const FlatSoldier& f) {
  const int move = PeerShownMove(f);
  if (move < 0 || (*p.disablesWeaponsLong)[static_cast<size_t>(move)] != 0) return true;
  return p.gestures && f.gestureFactor > 0.0f;
}

// The aim precision of the moves shown, blended by the blend's factor.
[[gnu::always_inline]] inline float PeerAimPrecision(const PeerSetup& p, const FlatSoldier& f) {
  const float a = f.blendPrimary >= 0 ? (*p.aimPrecision)[static_cast<size_t>(f.blendPrimary)] : 0.0f;
  if (f.blendFactor >= 0.999999f) return a;
  const float b = f.blendSecondary >= 0 ? (*p.aimPrecision)[static_cast<size_t>(f.blendSecondary)] : 0.0f;
  return a * f.blendFactor + b * (1.0f - f.blendFactor);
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

// A draw that holds for a period: drawn anew once the time enters the next period.
[[gnu::always_inline]] inline bool PeerPeriodic(FlatSoldier& f, int slot, float period, float probability) {
  const int64_t index = static_cast<int64_t>(std::floor(now.Ms() * 0.001 / period));
  if (f.periodicIndex[slot] != index) {
    f.periodicIndex[slot] = index;
    f.periodicValue[slot] = SoldierRandom().RandomValue() < probability;
  }
  return f.periodicValue[slot];
}

// The gun's way in the world from its two turns.
[[gnu::always_inline]] inline Vector3 PeerGunDirection(const FlatSoldier& f) {
  const float cx = std::cos(f.gunX), sx = std::sin(f.gunX), cy = std::cos(f.gunY), sy = std::sin(f.gunY);
  return f.aside * (-sy * cx) + f.up * sx + f.dir * (cy * cx);
}

// Whether no friend stands in his line of fire: without side relations nobody counts as one.
// With them the friends near him would be looked through (the bench's units have none: the
// check against the soldier would tell).
[[gnu::always_inline]] inline bool PeerLineOfFireClear(const FlatSoldier& f) {
  return !(f.group && f.group->GetCenter());
}

// The shot's quality from the weapon's point along the gun's way. What his group knows of the
// target (where it believes it, how sure it is of that, how long since it was seen) is weighed
// first, and the shot is held while his last round may still be on its way there; then the
// round's flight to the target's lead point, the gun's line bent down by the drop over it, and
// the miss there against the tolerance the dispersion, the distance, the target's size, the
// aiming skill and the random aim factor (drawn anew every few seconds) make. A shot that
// would hit must have its line of fire clear. A move keeping his weapons away gives none and
// starts the weapon's lock over.
float PeerAimQuality(const PeerSetup& p, FlatSoldier& f, const Vector3& weapon, const Vector3& gun) {
  if (PeerDisablesWeapons(p, f)) {
    if (p.hasWeapon) f.lockReadyTime = now + p.lockDelay;
    return 0.0f;
  }
  const FlatTarget& target = *f.target;
  const int fireState = GSoldierAI().FireState(*f.brain);
  const TargetNormal* known = f.group ? f.group->GetTargets().Find(target.entity) : nullptr;
  if (known && fireState < 2 && !known->IsPositionAccurateFor(p.ammo, f.brain)) return 0.0f;
  // Where the group believes it (no record: where it is, fully trusted).
  Vector3 aimAt = target.aimAt, velocity = target.reportedSpeed;
  float seen = 1.0f;
  if (known) {
    float predictionError = 0.0f;
    bool followed = false;
    aimAt = known->PredictAimPosition(predictionError, followed) + target.aimOffset;
    if (!followed) velocity = known->speed;
    const float error = followed ? 0.0f : known->GetPositionError() + predictionError;
    seen = target.radius / (target.radius + error);
  }
  if (seen < 0.3f) return 0.0f;
  if (fireState < 2) {
    if (known && now - known->GetLastSeen() > 5.0f) return 0.0f;
  } else {
    // The round's flight there (a third of it under a suppress order).
    const float flight = p.initSpeed > 0.0f ? (aimAt - weapon).Size() / p.initSpeed * (fireState == 3 ? 0.33f : 1.0f)
                                            : 3.4028235e38f;
    if (flight >= 3.4028235e38f || now - flight < Time(f.lastShotMs)) return 0.0f;
    seen = std::max(seen, 0.6f);
  }
  const float accuracy = f.ability[1] > 0.0f ? f.ability[1] : 0.2f;
  if (now >= f.randomAimFactorTime) {
    f.randomAimFactor = WeaponsRandom().RandomValue();
    f.randomAimFactorTime = now + EntityAIFull::kRandomAimPeriod;
  }
  const float q = 1.0f - (1.0f - seen) * 0.5f;
  const float distance = (aimAt - weapon).Size();
  const float travel = std::max(distance + f.aimOffset * std::max(distance - 40.0f, 0.0f), 20.0f);
  const float time = p.initSpeed > 0.0f ? travel / p.initSpeed : 0.0f;
  const float drop = 4.9033f * time * time;
  const float maxLead = accuracy * p.maxLeadSpeed;
  if (velocity.Size() > maxLead) velocity = velocity.Size() > 0.0f ? velocity * (maxLead / velocity.Size()) : velocity;
  const Vector3 lead = aimAt + velocity * time;
  const float range = (lead - weapon).Size();
  Vector3 bent = gun * range - Vector3(0.0f, drop, 0.0f);
  if (bent.SquareSize() > 0.0f) bent.Normalize();
  const float e = (weapon + bent * range - lead).Size();
  float m = std::max(1.0f, (1.0f / accuracy - 1.0f) * f.randomAimFactor * 1.5f + 1.0f);
  if (range < 70.0f) m = std::min(m, std::max(range / 70.0f, 0.2f) + 1.0f);
  const float k = (std::max(1.0f, 1.0f / accuracy) - 1.0f) * 0.25f;
  const float a = std::max(p.dispersionCoefX * k + 1.0f, p.dispersionCoefY * k + 1.0f);
  const float t = p.dispersion * a * m * distance * 0.5f + target.size * m;
  const float t2 = 1.2f * t;
  float quality = 0.0f;
  if (e < t2) quality = e <= t ? q : q * (1.0f - (e - t) / (t2 - t));
  return quality <= 0.0f || PeerLineOfFireClear(f) ? quality : 0.0f;
}

// The line the weapon covers: the gun's way turned aside by a draw and the time's sweep, raised
// to the ground's slope ahead and drawn between, run to the ground and the objects within the
// reach, and listed. The ground and the objects are the world's, asked as the soldier asks.
void PeerCoverLine(const PeerSetup& p, FlatSoldier& f, const Vector3& start,
                                                const Vector3& gun, int32_t ms) {
  const float strength = f.magazineAmmo->hit * 0.3f;
  RandomGenerator& random = WeaponsRandom();
  const int sweep = PeerReverseByte(PeerSweepStep(ms) & 0xFF);
  const float angle = random.PlusMinus(0.0f, 0.262323f) + sweep * 0.004114871f - 0.524646f;
  // The reach: the longest range over the weapons' loadable modes, within 150 m.
  float range = 0.0f;
  for (const FlatMode& mode : *p.modes) {
    if (mode.loadable) range = std::max(range, mode.maxRange);
  }
  range = std::min(150.0f, range);
  const float ca = std::cos(angle), sa = std::sin(angle);
  Vector3 d(ca * gun.x - sa * gun.z, gun.y, sa * gun.x + ca * gun.z);
  DamageServices& ground = GDamageServices();
  Vector3 flat(d.x, 0.0f, d.z);
  if (flat.SquareSize() > 1e-12f) {
    flat.Normalize();
    const float ahead = random.PlusMinus(80.0f, 30.0f);
    const Vector3 far = start + flat * ahead;
    const float slope = (ground.SurfaceY(far.x, far.z) - ground.SurfaceY(start.x, start.z)) / ahead;
    if (d.y < slope) d.y = slope;
    d.y = slope + random.RandomValue() * (d.y - slope);
  }
  if (d.SquareSize() < 1e-12f) return;
  d.Normalize();
  const float minLength = ground.LandGrid() / 32.0f;
  float length = GLandscapeSurface().GroundOrSeaDistance(start, d, range);
  if (length > minLength) {
    AutoArray<Object*> objects;
    GLandscapeSurface().ObjectsAlongSegment(objects, start, start + d * length, 0.0f, f.owner);
    // Only the objects' own lines can shorten it (the bench's world has none).
    if (objects.Size() > 0) return;
  }
  if (length <= minLength) return;
  p.lines->push_back(FlatFireLine{start, start + d * length, strength, length, ms, f.owner});
}

// The weapon step: the cover line, the idle look timers, the aim at the fire target with the
// head looking along it, and the fire decision.
void PeerWeaponStep(const PeerSetup& p, FlatSoldier& f, float dt) {
  SoldierAIServices& services = GSoldierAI();
  const int32_t ms = now.Ms();
  // The weapon's point in his model (his origin where the model has none), into the world.
  const Vector3 model = p.modelWeaponPoint ? *p.modelWeaponPoint
                                           : f.invPosition + f.invAside * f.position.x + f.invUp * f.position.y +
                                                 f.invDir * f.position.z;
  const Vector3 weapon = f.position + f.aside * model.x + f.up * model.y + f.dir * model.z;
  const bool cover = !(int64_t(ms) - f.lastShotMs < 1000 || int64_t(ms) - f.lastCoverMs < 200 ||
                       f.velocity.SquareSize() > 100.0f);
  const FlatTarget* target = f.target;
  const bool decides = !f.preparing && target;
  const Vector3 gun = cover || decides ? PeerGunDirection(f) : Vector3(0.0f, 0.0f, 1.0f);
  if (cover) {
    f.lastCoverMs = ms;
    if (f.magazineAmmo) PeerCoverLine(p, f, weapon, gun, ms);
  }
  if (f.idleLookDelay > 0.0f) {
    f.idleLookDelay -= dt;
  } else {
    f.idleLookTime -= dt;
    if (f.idleLookTime <= 0.0f) {
      RandomGenerator& random = SoldierRandom();
      const bool still = std::fabs(f.walk) < 0.1f;
      float delay[2], time[2];
      if (f.muzzleBinocular) {
        delay[0] = 4.0f, delay[1] = 4.0f, time[0] = 5.0f, time[1] = 30.0f;
      } else if (f.brain->GetCombatMode() < AIBrain::kCombatAware || !f.hasPrimary) {
        if (still) delay[0] = 4.0f, delay[1] = 1.0f, time[0] = 3.0f, time[1] = 2.0f;
        else delay[0] = 8.0f, delay[1] = 4.0f, time[0] = 5.0f, time[1] = 3.0f;
      } else if (still) {
        delay[0] = 2.0f, delay[1] = 1.5f, time[0] = 4.0f, time[1] = 2.0f;
      } else {
        delay[0] = 2.0f, delay[1] = 1.0f, time[0] = 5.0f, time[1] = 15.0f;
      }
      f.idleLookDelay = random.RandomValue() * delay[0] + delay[1];
      f.idleLookTime = random.RandomValue() * time[0] + time[1];
    }
  }
  if (!target) return;
  const int slot = f.fireSlot;
  if (slot >= f.slots) return;
  if (slot < 0) return;
  // The aim point raised by the round's drop over its flight and led by the target's motion
  // within what his aiming skill leads.
  Vector3 aimAt = target->aimAt;
  const float c = (aimAt - f.position).Size();
  const float e = std::max(10.0f, c + f.aimOffset * std::max(0.0f, c - 40.0f));
  float time = e * p.invInitSpeed * p.travelScale;
  if (time > 0.0f) time = std::min(time, 4.0f);
  aimAt.y += 4.9033f * time * time;
  const float leadLimit = f.ability[1] * p.maxLeadSpeed;
  Vector3 relative = target->reportedSpeed - f.velocity;
  if (relative.SquareSize() > leadLimit * leadLimit) {
    relative = leadLimit > 0.0f ? relative * (leadLimit / relative.Size()) : Vector3(0.0f, 0.0f, 0.0f);
  }
  aimAt += relative * time;
  Vector3 direction = aimAt - weapon;
  if (direction.SquareSize() < 1e-6f) return;
  direction.Normalize();
  // In a corner or at a wall while only preparing, his aim would be kept on his side of the
  // cover (none here: the check against the soldier would tell).
  const bool corner = f.coverType >= CoverRightCornerHigh && f.coverType <= CoverLeftCornerLow;
  if (f.coverState == CoverStateInCover && (corner || f.coverType == CoverWall) && f.preparing) return;
  // The slot he aims is taken up.
  if (f.currentWeapon != slot) f.currentWeapon = slot;
  const Vector3 d(f.aside.DotProduct(direction), f.up.DotProduct(direction), f.dir.DotProduct(direction));
  const float inverseSkill2 = f.ability[2] > 0.0f ? 1.0f / f.ability[2] : 5.0f;
  float inaccuracy = PeerAimPrecision(p, f) * (std::min(f.velocity.Size() * 0.5f, 1.0f) * 0.05f + 0.005f);
  if (f.selectedKind == AmmoLaserDesignate) inaccuracy *= 0.2f;
  const float hands = PeerHitDamage(f.damage, f.handsDamage);
  const float a = (1.0f - 0.75f * f.holdBreath) * (inaccuracy * (6.0f * std::min(2.0f * f.tired, 1.0f) + 10.0f * hands + 1.0f)) *
                  inverseSkill2;
  const float yaw = -std::atan2(d.x, d.z);
  const float level = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  const float pitch = p.lob ? level - kPeerLobAngle : level;
  const float step = f.ability[0] * dt * 0.2f;
  const float wantedPitch = PeerClamp(pitch + 0.5f * f.aimErrorX, p.minPitch, p.maxPitch);
  const float wantedYaw = PeerClamp(yaw + 0.5f * f.aimErrorY, p.minYaw, p.maxYaw);
  f.gunYWanted += PeerClamp(wantedYaw - f.gunYWanted, -step, step);
  f.gunXWanted += PeerClamp(wantedPitch - f.gunXWanted, -step, step);
  const float errorLimit = std::min(a, 0.2f);
  if (f.preparing) {
    f.aimErrorX = f.aimErrorY = errorLimit;
    f.aimOffset = std::max((inverseSkill2 - 1.0f) * 0.1f, 0.00001f);
  } else {
    RandomGenerator& random = SoldierRandom();
    const float since = std::min(static_cast<float>((int64_t(ms) - f.aimErrorMs) * 0.001), 2.0f);
    for (float t = since; t >= 0.1f; t -= 0.1f) {
      f.aimErrorX = PeerClamp(f.aimErrorX + (random.RandomValue() - 0.5f) * 2.0f * a, -errorLimit, errorLimit);
      f.aimErrorY = PeerClamp(f.aimErrorY + (random.RandomValue() - 0.5f) * 2.0f * a, -errorLimit, errorLimit);
      f.aimErrorMs = ms;
    }
    const float inverseSkill1 = f.ability[1] > 0.0f ? 1.0f / f.ability[1] : 5.0f;
    const float offsetLimit = std::max((inverseSkill1 - 1.0f) * 0.1f, 0.00001f);
    for (float t = static_cast<float>((int64_t(ms) - f.aimOffsetMs) * 0.001) - 1.0f; t >= 0.0f; t -= 1.0f) {
      f.aimOffset = PeerClamp(f.aimOffset + (random.RandomValue() - 0.5f) * 0.25f, -offsetLimit, offsetLimit);
      f.aimOffsetMs = ms;
    }
  }
  // The head looks along the same way, its angles taken anew when his visual state's frame
  // turns it otherwise.
  float lookPitch = level, lookYaw = yaw;
  const Vector3 seen = f.invAside * direction.x + f.invUp * direction.y + f.invDir * direction.z;
  if (seen.x != d.x || seen.y != d.y || seen.z != d.z) {
    lookPitch = std::atan2(seen.y, std::sqrt(seen.x * seen.x + seen.z * seen.z));
    lookYaw = -std::atan2(seen.x, seen.z);
  }
  PeerClampView(p.look, lookPitch, lookYaw);
  f.lookX = lookPitch, f.lookY = lookYaw;
  PeerClampView(p.head, lookPitch, lookYaw);
  f.headX = lookPitch, f.headY = PeerClamp(lookYaw, p.minHeadYaw, p.maxHeadYaw);

  // The fire decision: the slot ready, the shot good enough, no friend in the line of fire
  // (only a unit with side relations has friends) and the brain letting him engage, else he
  // asks his group for leave. Then the shot is asked of the factory unless water or his move
  // keeps the weapon away.
  if (!decides) return;
  if (f.magazineAmmo && p.ammoKind != AmmoNone &&
      (f.reload > 0.0f || f.reloadMagazine > 0.0f || f.loading || f.rounds <= 0)) {
    return;
  }
  f.quality = PeerAimQuality(p, f, weapon, gun);
  if (f.quality < 0.5f) return;
  if (!PeerLineOfFireClear(f)) return;
  if (!services.CanEngage(*f.brain, target->entity)) {
    // Not within 30 s of his last asking nor 5 s of his last shot.
    if (f.group && now >= f.lastEngageAskTime + 30.0f && now >= Time(f.lastShotMs) + 5.0f) {
      f.lastEngageAskTime = now;
      f.group->ReportFireStatus(f.brain, false);
    }
    return;
  }
  // A weapon used as an action would be put down, a designator switched on (neither here: the
  // check against the soldier would tell).
  if (p.useAction || p.ammoKind == AmmoLaserDesignate) return;
  if (f.waterContact) {
    const int own = f.blendPrimary >= 0 ? (*p.mapOf)[static_cast<size_t>(f.blendPrimary)] : -1;
    const int up = (*p.maps)[static_cast<size_t>(own >= 0 ? own : p.noActions)].upDegree;
    if (f.waterDepth > (Man::IsLyingPosture(up) ? 0.2f : 0.9f)) return;
  }
  if (!f.magazineAmmo || f.rounds <= 0) return;
  if (p.ammoKind != AmmoShotBullet && p.ammoKind != AmmoShotSpread) return;
  if (PeerDisablesWeaponsLong(p, f)) return;
  if (f.deadFlag || f.upsideDown) return;
  // His shot is made on his own machine (in automatic modes too: he is his own gunner).
  if (!f.local) return;
  ShotRequest request;
  request.owner = f.owner, request.ammo = p.ammo, request.slot = slot, request.muzzle = p.muzzle;
  request.target = nullptr, request.local = true;
  request.tracer = IsTracerRound(f.rounds, p.lastRoundsTracer, p.tracersEvery);
  f.shotsAsked++;
  // With a factory installed the round leaves.
  const Ref<Entity> shot(CreateShot(request));
  if (shot) f.rounds--;
}

// The move the action asks for in the map.
[[gnu::always_inline]] inline int PeerActionMove(const FlatActionMap& map, ManAction a) {
  return a >= 0 && a < ManActN ? map.moves[static_cast<size_t>(a)] : -1;
}

// One soldier's step on his flat record.
void PeerStep(const PeerSetup& p, FlatSoldier& f) {
  const ManType& type = *p.type;
  SoldierAIServices& services = GSoldierAI();
  AIBrain& brain = *f.brain;
  // The player's inputs play no part; the camera on him only sets his zoom.
  f.holdBreath = 0.0f;
  f.ir = f.irEnable;
  (void)GPlayerControlInput().IsCameraOn(*f.man);
  if (f.activities > 0) {
    f.turn = 0.0f;
    return;
  }
  if (f.queuedMoves > 0 || f.externalMove >= 0) return;
  if (f.damage < 1.0f) PeerWeaponStep(p, f, kPeriod);
  // His fire target stays while it lives and his brain knows it as neither destroyed nor gone.
  if (f.target) {
    const TargetNormal* known = f.target->damage >= 1.0f || !f.group ? nullptr : f.group->GetTargets().Find(f.target->entity);
    if (f.target->damage >= 1.0f || (known && known->IsKnownBySome() && (known->destroyed || known->vanished))) {
      f.target = nullptr;
    }
  }
  // The brain's path and steering, asked of the world's services.
  AISteering steer;
  bool formationKept = true;
  f.path.Reset();
  services.ReadPath(brain, f.path);
  const int state = services.GetBrainState(brain);
  if (state == SoldierAIServices::BrainStopping) {
    services.OnVehicleStopped(brain);
  } else if (state == SoldierAIServices::BrainMoving) {
    formationKept = services.FollowPath(*f.man, brain, steer, kPeriod);
    // Without a cover he asks for the one his brain has found, or for an open one (none here:
    // the check against the soldier would tell).
    if (f.coverType == CoverNone && !services.CoverReached(brain) && !services.BrainCover(brain) &&
        services.OpenCover(brain)) {
      services.MarkCoverReached(brain);
    }
    f.pathThroughObjects = f.path.throughObjects;
    const bool unsupported = (!f.landContact || f.quickUpdate) && f.fallStartTime < now && now - f.fallStartTime > 0.6f;
    if (unsupported && !f.inDeepWater) steer.forward = steer.side = 0.0f;
    // A ladder on the way is not climbed here (the check against the soldier would tell).
    const bool ladder = steer.taskKind == 0 || steer.taskKind == 1;
    if (steer.taskKind >= 2) steer.forward = steer.side = 0.0f;
    if (!ladder && f.path.points >= 2 && f.path.reachable) {
      const float d2 = (f.position - f.path.end).SquareSize();
      if (d2 < 100.0f) steer.forward = PeerClampTo(steer.forward, 5.0f), steer.side = PeerClampTo(steer.side, 5.0f);
      if (f.path.exactEnd && d2 < 4.0f) steer.forward = PeerClampTo(steer.forward, 1.0f), steer.side = PeerClampTo(steer.side, 1.0f);
      if (f.path.exactEnd && d2 < 0.25f) steer.forward = steer.side = 0.0f;
    }
    const float w = type.maxSpeed * 0.2777778f;
    steer.forward = PeerClampTo(steer.forward, std::min(AIHeadingSpeedCap(steer.headingError, w), 1.2f * w));
    f.turn = PeerClampTo(steer.headingError * 3.0f, type.maxTurnAngularVelocity);
  }
  if (state != SoldierAIServices::BrainMoving) {
    steer.forward = steer.side = 0.0f;
    f.turn = 0.0f;
  }
  // Walking with the order to fire, he turns toward his fire target only by as much as it lies
  // beyond half his gun's reach.
  if (f.target) {
    const Vector3 to = f.target->position - f.position;
    if (to.SquareSizeXZ() > 1.0f) {
      const float sine = f.dir.z * to.x - f.dir.x * to.z, cosine = f.dir.x * to.x + f.dir.z * to.z;
      if (std::fabs(steer.forward) < 0.1f && std::fabs(steer.side) < 0.1f) {
        f.turn = PeerClampTo(std::atan2(sine, cosine) * 3.0f, type.maxTurnAngularVelocity);
      } else if (!f.preparing && !(cosine > 0.0f && std::fabs(sine) < cosine * p.reach * 0.99999f)) {
        const float error = std::atan2(sine, cosine);
        const float beyond = error > p.reach ? error - p.reach : error < -p.reach ? error + p.reach : 0.0f;
        if (beyond != 0.0f) f.turn = PeerClampTo(beyond * 3.0f, type.maxTurnAngularVelocity);
      }
    }
  }
  // The map of the move shown first: his posture, its fast limit and its actions' moves.
  const int own = f.blendPrimary >= 0 ? (*p.mapOf)[static_cast<size_t>(f.blendPrimary)] : -1;
  const FlatActionMap& map = (*p.maps)[static_cast<size_t>(own >= 0 ? own : p.noActions)];
  const int current = map.upDegree;
  const bool swimming = current == 11;
  const int combatMode = brain.GetCombatMode();

  // The posture rules with the world's answers and his own state.
  {
    const bool danger = services.InDanger(brain);
    const int ownEffective = combatMode != AIBrain::kCombatCareless && danger ? AIBrain::kCombatCombat : combatMode;
    const int mode = std::max(services.GroupSuggestedMode(brain), ownEffective);
    const bool dark = services.IsDark();
    if (f.irEnable) f.ir = dark && ownEffective == AIBrain::kCombatCombat;
    f.lightWanted = (dark && ownEffective == AIBrain::kCombatCombat && !f.hasNVGoggles) || f.lightForced;
    AIPostureInputs in;
    in.postureLevel = steer.postureLevel;
    in.hasProneNoWeapon = type.hasProneNoWeapon;
    in.leaderDirectOrFleeing = services.LeaderDirectOrFleeing(brain);
    const bool aimedLikeLauncher =
        f.selectedKind == AmmoShotMissile || (f.selectedKind == AmmoLaserDesignate && !f.muzzleBinocular);
    in.launcherReady = aimedLikeLauncher && f.man->CanLockAimedTarget(steer.forward);
    in.launcherWarranted = aimedLikeLauncher && mode >= AIBrain::kCombatCombat && f.target && f.target->armor > 10.0f;
    in.unitPos = f.unitPosCommanded != 3 ? f.unitPosCommanded : f.unitPosScripted != 3 ? f.unitPosScripted : f.unitPosFSM;
    in.coverType = f.coverType, in.coverState = f.coverState;
    in.forward = steer.forward, in.side = steer.side;
    in.fireState = services.FireState(brain);
    in.inDanger = danger;
    in.pathThroughObjects = f.pathThroughObjects;
    in.pathEndReachable = f.path.points >= 2 && f.path.reachable;
    in.mode = mode;
    in.lyingLimitSpeedCombat = type.lyingLimitSpeedCombat, in.lyingLimitSpeedStealth = type.lyingLimitSpeedStealth;
    in.lyingNow = Man::IsLyingPosture(current);
    in.formationKept = formationKept;
    if (mode == AIBrain::kCombatCombat) in.crouchDraw = PeerPeriodic(f, 0, 30.0f, type.crouchProbabilityCombat);
    if (mode == AIBrain::kCombatStealth) in.dangerCost = services.DangerCost(brain, f.position);
    in.fireTargetWithin60 = f.target && (f.target->position - f.position).SquareSize() < 3600.0f;
    if (in.fireTargetWithin60) in.nearTargetDraw = PeerPeriodic(f, 1, 60.0f, 0.8f);
    in.legsCarry = PeerHitDamage(f.damage, f.legsDamage) < 0.9f;
    in.launcherSelected = f.selectedKind == AmmoShotMissile;
    in.deepWater = f.inDeepWater;
    AIPostureChoice choice = PeerChooseAIPosture(in);
    if (current == ManPosWeapon && choice.holdFactor == AIPostureChoice().holdFactor) choice.holdFactor = 3.0f;
    const int before = f.posture;
    f.posture = PeerApplyHysteresis(f.posture, choice, f.holdUntil > Time(time_detail::Saturate(int64_t(now.Ms()) + 30000)));
    if (f.posture != before) f.holdUntil = now + SoldierRandom().RandomValue() * (f.ability[5] + 0.5f) * choice.holdFactor;
    // Without a primary weapon the rifle's postures become the hand gun's or the empty hands'.
    if (!f.hasPrimary) {
      int to = -1;
      if (f.handGun) {
        to = f.posture == ManPosStand ? ManPosNoWeapon : f.posture == ManPosCombat ? ManPosHandGunStand
           : f.posture == ManPosLying ? ManPosHandGunLying : -1;
      } else if (f.posture == ManPosCombat || f.posture == ManPosStand) {
        to = ManPosNoWeapon;
      } else if (f.posture == ManPosLying) {
        to = ManPosLyingNoWeapon;
      }
      if (to >= 0) {
        f.posture = to;
        if (f.holdUntil > now) f.holdUntil = now;
      }
    }
  }
  // The action: the posture's, or the movement's with the rule's walk limit and creep.
  const bool held = now < f.holdUntil;
  bool movement = false;
  const auto handGunPosture = [](int x) {
    return x == ManPosHandGunLying || x == ManPosHandGunCrouch || x == ManPosHandGunStand;
  };
  if (swimming && !f.inDeepWater) {
    f.action = ManActStopSwim;
  } else if (!swimming && f.inDeepWater) {
    f.action = ManActStartSwim;
  } else if (f.posture == ManPosWeapon && !held && current != ManPosWeapon) {
    f.action = ManActWeaponOn;
  } else if (f.binocularSelected &&
             ((f.target && std::fabs(steer.forward) < 0.1f) || f.idleLookDelay > 0.0f || now < f.forceBinocUntil)) {
    f.action = ManActBinocOn;
    if (now >= f.forceBinocUntil) f.forceBinocUntil = now + 4.0f;
  } else if (f.handGun && !handGunPosture(current) && current != ManPosNoWeapon && f.hasPrimary) {
    f.action = ManActHandGunOn;
  } else if (!f.handGun && handGunPosture(current)) {
    if (current == ManPosHandGunCrouch) f.action = f.hasPrimary ? ManActCrouch : ManActCivil;
    else if (current == ManPosHandGunLying) f.action = f.hasPrimary ? ManActLying : ManActCivilLying;
    else f.action = f.hasPrimary ? ManActCombat : ManActCivil;
  } else if (f.posture != current && !held) {
    const bool hg = f.handGun;
    if (current == ManPosWeapon) {
      f.action = hg ? ManActHandGunOn : ManActWeaponOff;
    } else if (f.posture == ManPosLying || f.posture == ManPosHandGunLying) {
      if (current == ManPosHandGunLying) movement = true;
      else if (!hg) f.action = ManActLying;
      else f.action = current == ManPosHandGunCrouch || current == ManPosHandGunStand ? ManActDown : ManActHandGunOn;
    } else if (f.posture == ManPosCrouch) {
      if (current == ManPosHandGunCrouch) movement = true;
      else if (hg) f.action = current == ManPosHandGunLying || current == ManPosHandGunStand ? ManActCrouch : ManActHandGunOn;
      else if (PeerActionMove(map, ManActCrouch) >= 0) f.action = ManActCrouch;
      else movement = true;
    } else if (f.posture == ManPosCombat || f.posture == ManPosHandGunStand) {
      if (current == ManPosHandGunStand) movement = true;
      else if (!hg) f.action = ManActCombat;
      else f.action = current == ManPosHandGunLying ? ManActDown : current == ManPosHandGunCrouch ? ManActUp : ManActHandGunOn;
    } else if (f.posture == ManPosStand) {
      if (current == ManPosHandGunStand) movement = true;
      else f.action = ManActStand;
    } else if (f.posture == ManPosNoWeapon) {
      f.action = ManActCivil;
    } else if (f.posture == ManPosLyingNoWeapon) {
      f.action = ManActCivilLying;
    } else {
      movement = true;
    }
  } else {
    movement = true;
  }
  const float limit = map.limitFast;
  if (movement) {
    const float walkLimit = 0.6f * limit, creep = std::min(0.2f * limit, 0.1f);
    float v = steer.forward;
    if (f.waterDepth > 1.0f) v = PeerClampTo(v, 1.5f);
    else if (f.waterDepth > 0.6f) v = PeerClampTo(v, 2.5f);
    bool fastOff = false, slowOff = false;
    if (!Man::IsLyingPosture(current)) {
      if (f.groundSlopeX < -0.5f || f.groundSlopeX > 0.2f) fastOff = true;
      if (f.groundSlopeX < -0.7f || f.groundSlopeX > 0.4f) slowOff = true;
    }
    if (f.walkSlowly && steer.forward * steer.forward + steer.side * steer.side < 2.25f) fastOff = slowOff = true;
    if (f.posture == ManPosCrouch || f.posture == ManPosHandGunCrouch) fastOff = true;
    if (f.posture == ManPosNoWeapon && PeerActionMove(map, ManActSlowF) != PeerActionMove(map, ManActWalkF)) fastOff = true;
    if (steer.moveLevel < 1) fastOff = slowOff = true;
    f.action = AIMovementAction(v, steer.side, limit, walkLimit, creep, fastOff, slowOff);
    const bool relaxed = !f.target && combatMode < AIBrain::kCombatCombat;
    if (f.action == ManActStop && std::fabs(f.turn) > 0.5f) {
      f.action = f.turn < 0.0f ? ManActTurnL : ManActTurnR;
      const ManAction soft = f.turn < 0.0f ? ManActTurnLRelaxed : ManActTurnRRelaxed;
      if (relaxed && PeerActionMove(map, soft) >= 0) f.action = soft;
    } else if (f.action == ManActStop && relaxed && PeerActionMove(map, ManActStopRelaxed) >= 0) {
      f.action = ManActStopRelaxed;
    }
  }
  // The move the action asks for: a new primary move (its idle variant timed) unless it is the
  // same as the one asked; once that time is up an idle variant is drawn in its place. Then
  // the move graph: already there, a terminal move, back along the blend, already on the way,
  // or a way planned through the graph.
  int move = PeerActionMove(map, f.action);
  if (f.keepsWanted && f.keptMove >= 0) move = f.keptMove;
  if (move < 0) f.queueLast = -1;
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
    f.askedMove = move;
    if (f.blendPrimary == move) {
      f.queueLast = -1;
    } else if (f.blendPrimary >= 0 && (*p.terminal)[static_cast<size_t>(f.blendPrimary)] != 0) {
    } else if (f.blendSecondary == move && f.blendFactor < 1.0f &&
               p.graph->GetTransition(f.blendSecondary, f.blendPrimary).kind == MoveTransInterpolated) {
      std::swap(f.blendPrimary, f.blendSecondary);
      f.blendFactor = 1.0f - f.blendFactor;
      f.queueLast = -1;
    } else if (f.queueLast != move && f.blendPrimary >= 0) {
      // The way is planned through the graph (its last move is what the loop keeps).
      if (p.graph->FindPath(*p.planned, f.blendPrimary, move, nullptr)) {
        f.queueLast = p.planned->Size() > 0 ? (*p.planned)[p.planned->Size() - 1].id : -1;
      }
    }
  }
  f.walk = PeerClampTo(steer.forward, limit), f.side = PeerClampTo(steer.side, limit);
  f.walkSlowly = !steer.normalSpeed;
}

// The soldier's state as a flat record (his target's in its own).
FlatSoldier FlatOf(Soldier& s, const EntityAI* target, FlatTarget& flatTarget) {
  FlatSoldier f;
  f.position = s.Position();
  f.aside = s.Orientation().Aside(), f.up = s.Orientation().Up(), f.dir = s.Orientation().Direction();
  f.velocity = s.Speed();
  const Matrix4P inverse = s.GetVisualState()->GetInvTransform();
  f.invAside = inverse.Aside(), f.invUp = inverse.Up(), f.invDir = inverse.Direction();
  f.invPosition = inverse.Position();
  f.brain = s.GetBrain(), f.man = &s;
  for (int k = 0; k < AIBrain::kAbilityKinds; k++) f.ability[static_cast<size_t>(k)] = f.brain->GetAbility(k);
  f.group = f.brain->GetGroup();
  if (target) {
    const AmmoType* ammo = s.GetWeapons().GetSlotAmmo(s.GetFireWeapon());
    flatTarget.entity = target;
    flatTarget.position = target->Position(), flatTarget.aimAt = target->AimingPositionFor(ammo);
    flatTarget.aimOffset = flatTarget.aimAt - target->AimingPosition();
    flatTarget.reportedSpeed = target->ReportedSpeed(), flatTarget.speed = target->Speed();
    flatTarget.radius = target->GetShape() && target->GetRadius() > 0.0f ? target->GetRadius() : 1.0f;
    flatTarget.size = target->GetTargetSize(), flatTarget.damage = target->GetTotalDamage();
    flatTarget.armor = target->GetAIType() ? target->GetAIType()->GetArmor() : 0.0f;
    f.target = &flatTarget;
  }
  f.fireSlot = s.GetFireWeapon();
  f.walk = s.walkSpeedWanted;
  f.walkSlowly = s.walkSlowly;
  const ManVisualState* visual = DynCast<const ManVisualState>(s.GetVisualState());
  if (visual) {
    const MoveBlend& blend = visual->moveBlend;
    f.blendPrimary = blend.primary.move.id, f.blendSecondary = blend.secondary.move.id, f.blendFactor = blend.factor;
  }
  f.gestureFactor = s.gestureFactor;
  const MovesState::Queue& queue = s.Moves().GetQueue();
  f.queueLast = queue.Size() > 0 ? queue[queue.Size() - 1].id : -1;
  f.keepsWanted = s.Moves().KeepsWanted();
  f.keptMove = s.Moves().GetWantedMove().id;
  f.forceBinocUntil = s.forceBinocUntil;
  f.posture = s.aiPosture, f.holdUntil = s.aiPostureHoldUntil;
  f.primaryMove = s.primaryMove, f.primaryMoveTime = s.primaryMoveTime;
  // His periodic draws were made in this period.
  f.periodicIndex[0] = static_cast<int64_t>(std::floor(now.Ms() * 0.001 / 30.0f));
  f.externalMove = s.Moves().GetExternalMove().id;
  f.activities = s.ActivitiesDisableControl() ? 1 : 0;
  f.coverType = s.cover.type, f.coverState = s.coverState;
  f.unitPosCommanded = s.unitPosCommanded, f.unitPosScripted = s.unitPosScripted, f.unitPosFSM = s.unitPosFSM;
  f.pathThroughObjects = s.pathThroughObjects, f.inDeepWater = s.inDeepWater;
  f.waterContact = s.GetWaterContact() != 0, f.landContact = s.GetLandContact() != 0;
  f.quickUpdate = s.quickUpdate, f.fallStartTime = s.fallStartTime;
  f.waterDepth = s.waterDepth, f.groundSlopeX = s.groundSlopeX;
  f.irEnable = s.irEnable, f.hasNVGoggles = s.hasNVGoggles, f.lightForced = s.lightForced;
  f.handGun = s.IsHandGunSelected(), f.hasPrimary = s.PrimaryWeaponSlot() >= 0;
  const AmmoType* selected = s.GetSelectedAmmo();
  f.selectedKind = selected ? static_cast<int>(selected->simulation) : AmmoNone;
  f.muzzleBinocular = s.IsMuzzleBinocular(), f.binocularSelected = s.IsBinocularSelected();
  f.gunX = s.gunXRot, f.gunY = s.gunYRot, f.gunXWanted = s.gunXRotWanted, f.gunYWanted = s.gunYRotWanted;
  f.aimErrorX = s.aimErrorX, f.aimErrorY = s.aimErrorY, f.aimOffset = s.aimOffset;
  f.aimErrorMs = s.aimErrorTime.Ms(), f.aimOffsetMs = s.aimOffsetTime.Ms();
  f.lookX = s.lookXRotWanted, f.lookY = s.lookYRotWanted, f.headX = s.headXRotWanted, f.headY = s.headYRotWanted;
  f.idleLookDelay = s.idleLookDelay, f.idleLookTime = s.idleLookTime;
  const WeaponsState& weapons = s.GetWeapons();
  f.currentWeapon = weapons.currentWeapon, f.slots = weapons.SlotCount();
  f.lastShotMs = weapons.lastShotTime.Ms(), f.lastCoverMs = weapons.lastCoverTime.Ms();
  f.randomAimFactor = s.randomAimFactor, f.randomAimFactorTime = s.randomAimFactorTime;
  f.lockReadyTime = weapons.lockReadyTime, f.lastEngageAskTime = s.lastEngageAskTime;
  f.preparing = weapons.firePrepareOnly;
  const MagazineSlot* slot = weapons.Slot(s.GetFireWeapon());
  if (slot && slot->magazine) {
    f.magazineAmmo = slot->magazine->GetType() ? slot->magazine->GetType()->ammo.GetRef() : nullptr;
    f.reload = slot->magazine->reload, f.reloadMagazine = slot->magazine->reloadMagazine;
    f.rounds = slot->magazine->GetAmmo();
  }
  f.loading = s.IsActionInProgress(2);
  f.owner = &s;
  f.tired = s.tired;
  f.damage = s.GetTotalDamage();
  const ManType& type = *s.GetManType();
  f.handsDamage = s.GetHitDamageRaw(type.hitPointHands), f.legsDamage = s.GetHitDamageRaw(type.hitPointLegs);
  f.deadFlag = s.GetIsDead(), f.upsideDown = s.IsUpsideDown(), f.local = s.IsLocal();
  return f;
}

// The shots asked of the factory while the peer is checked against ours (what each names); none
// is made, as none is in the timed runs (no factory is installed there).
std::vector<ShotRequest> gShotsAsked;
Entity* CountShot(const ShotRequest& request) {
  gShotsAsked.push_back(request);
  return nullptr;
}

bool SameRequest(const ShotRequest& a, const ShotRequest& b) {
  return a.owner == b.owner && a.ammo == b.ammo && a.slot == b.slot && a.muzzle == b.muzzle && a.target == b.target &&
         a.local == b.local && a.hitsEnabled == b.hitsEnabled && a.tracer == b.tracer;
}

bool SameLine(const FlatFireLine& a, const FlatFireLine& b) {
  const auto near = [](const Vector3& u, const Vector3& v) { return (u - v).Size() <= 1e-4f * std::max(1.0f, u.Size()); };
  return near(a.from, b.from) && near(a.to, b.to) && std::fabs(a.strength - b.strength) <= 1e-6f &&
         std::fabs(a.length - b.length) <= 1e-4f * std::max(1.0f, a.length) && a.ms == b.ms && a.shooter == b.shooter;
}

// The peer and ours side by side on a few soldiers over some steps (past a period of the posture
// rules' draws), both drawing the same random values: the same AI posture and the same asked-for
// move each step and the same move on the way, the same turn and wanted speeds, the same aim
// (the gun's wanted turns, the wander, the look and the head, within a tolerance), the same
// cover lines, and for those ordered to fire the same shot quality (within a tolerance) and the
// same shots asked for; some must be asked for.
bool PeerMatchesOurs(AISquad& squad, const PeerSetup& p) {
  const Time start = now;
  const ShotFactory previousFactory = SetShotFactory(&CountShot);
  gShotsAsked.clear();
  bool same = true;
  const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-5f; };
  std::vector<std::array<int64_t, 2>> periodicIndex(kChecked, {-1, -1});
  std::vector<std::array<bool, 2>> periodicValue(kChecked, {false, false});
  for (int step = 0; step < 120 && same; step++) {
    for (int i = 0; i < kChecked && same; i++) {
      const size_t k = static_cast<size_t>(i);
      Soldier& s = *squad.soldiers[k];
      const EntityAI& target = *squad.targets[k];
      FlatTarget flatTarget;
      FlatSoldier f = FlatOf(s, s.GetFireTarget(), flatTarget);
      // The periodic draws are the peer's own from the first step on.
      if (step > 0) {
        for (int j = 0; j < 2; j++) f.periodicIndex[j] = periodicIndex[k][static_cast<size_t>(j)], f.periodicValue[j] = periodicValue[k][static_cast<size_t>(j)];
      }
      const size_t ourLines = squad.damage.lines.size(), peerLines = p.lines->size(), asked = gShotsAsked.size();
      const RandomGenerator soldierRandom = SoldierRandom(), weaponsRandom = WeaponsRandom(), global = GRandGen;
      s.AIControl(kPeriod, 0);
      const size_t ourShots = gShotsAsked.size() - asked;
      const uint32_t ourSoldierSeed = SoldierRandom().GetSeed(), ourWeaponsSeed = WeaponsRandom().GetSeed();
      const uint32_t ourGlobalSeed = GRandGen.GetSeed();
      SoldierRandom() = soldierRandom, WeaponsRandom() = weaponsRandom, GRandGen = global;
      PeerStep(p, f);
      for (int j = 0; j < 2; j++) periodicIndex[k][static_cast<size_t>(j)] = f.periodicIndex[j], periodicValue[k][static_cast<size_t>(j)] = f.periodicValue[j];
      same = SoldierRandom().GetSeed() == ourSoldierSeed && WeaponsRandom().GetSeed() == ourWeaponsSeed &&
             GRandGen.GetSeed() == ourGlobalSeed;
      same = same && f.posture == s.aiPosture && f.primaryMove == s.primaryMove && f.primaryMoveTime == s.primaryMoveTime;
      const MovesState::Queue& queue = s.Moves().GetQueue();
      same = same && f.queueLast == (queue.Size() > 0 ? queue[queue.Size() - 1].id : -1);
      same = same && near(f.turn, s.turnWanted) && f.walk == s.walkSpeedWanted && f.side == s.sideSpeedWanted;
      same = same && f.walkSlowly == s.walkSlowly && f.lightWanted == s.lightWanted && f.ir == s.ir;
      same = same && near(f.gunXWanted, s.gunXRotWanted) && near(f.gunYWanted, s.gunYRotWanted);
      same = same && near(f.aimErrorX, s.aimErrorX) && near(f.aimErrorY, s.aimErrorY) && near(f.aimOffset, s.aimOffset);
      same = same && near(f.lookX, s.lookXRotWanted) && near(f.lookY, s.lookYRotWanted);
      same = same && near(f.headX, s.headXRotWanted) && near(f.headY, s.headYRotWanted);
      same = same && f.idleLookDelay == s.idleLookDelay && f.idleLookTime == s.idleLookTime;
      const size_t ourNew = squad.damage.lines.size() - ourLines, peerNew = p.lines->size() - peerLines;
      same = same && ourNew == peerNew;
      for (size_t l = 0; same && l < ourNew; l++) same = SameLine(squad.damage.lines[ourLines + l], (*p.lines)[peerLines + l]);
      const size_t peerShots = gShotsAsked.size() - asked - ourShots;
      same = same && peerShots == ourShots && peerShots == static_cast<size_t>(f.shotsAsked);
      for (size_t j = 0; same && j < ourShots; j++) same = SameRequest(gShotsAsked[asked + j], gShotsAsked[asked + ourShots + j]);
      same = same && f.randomAimFactor == s.randomAimFactor && f.randomAimFactorTime == s.randomAimFactorTime;
      same = same && f.lockReadyTime == s.GetWeapons().lockReadyTime && f.lastEngageAskTime == s.lastEngageAskTime;
      if (!f.preparing) {
        // Asked again at the same time, the evaluation draws no new aim factor: it was made in
        // the step.
        const uint32_t weaponsSeed = WeaponsRandom().GetSeed();
        same = same && near(f.quality, s.GetFireAimQuality(f.fireSlot, &target, false));
        same = same && WeaponsRandom().GetSeed() == weaponsSeed;
      }
    }
    now += kPeriod;
  }
  SetShotFactory(previousFactory);
  now = start;
  squad.damage.lines.clear();
  p.lines->clear();
  return same && !gShotsAsked.empty();
}

void BM_Peer_SoldierAIControl(benchmark::State& state) {
  AISquad squad;
  const ManType& type = *squad.type;
  std::vector<FlatFireLine> lines;
  lines.reserve(kSoldiers);
  PeerSetup setup;
  setup.type = &type;
  setup.minPitch = 1.5f * type.minGunElev, setup.maxPitch = 1.5f * type.maxGunElev;
  setup.minYaw = 1.5f * type.minGunTurnAI, setup.maxYaw = 1.5f * type.maxGunTurnAI;
  setup.look = type.viewPilot, setup.head = type.headLimits;
  setup.minHeadYaw = type.minHeadTurnAI, setup.maxHeadYaw = type.maxHeadTurnAI;
  setup.reach = 0.5f * std::min(std::fabs(type.minGunTurnAI), std::fabs(type.maxGunTurnAI));
  const AmmoType& ammo = *squad.magazineType->ammo;
  setup.ammoKind = ammo.simulation;
  setup.lob = ammo.simulation == AmmoShotShell && squad.magazineType->initSpeed < 30.0f;
  setup.invInitSpeed = squad.magazineType->invInitSpeed;
  setup.travelScale = ammo.simulation == AmmoShotShell ? (setup.lob ? 1.3f : 1.1f)
                    : ammo.simulation == AmmoShotBullet || ammo.simulation == AmmoShotSpread ? 1.0f : 0.0f;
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
  // The move graph as flat tables: each move's action map and the maps' postures, fast limits and
  // actions' moves; each move's equivalent, aim precision, whether it is terminal and whether
  // it keeps the weapons away.
  const MovesTypeMan& graph = *type.GetMovesType();
  std::vector<const ActionMap*> mapKeys;
  std::vector<FlatActionMap> maps;
  const auto mapIndex = [&](const ActionMap* map) {
    for (size_t i = 0; i < mapKeys.size(); i++) {
      if (mapKeys[i] == map) return static_cast<int>(i);
    }
    FlatActionMap flat;
    flat.upDegree = map->upDegree, flat.limitFast = map->limitFast;
    for (int a = 0; a < ManActN; a++) flat.moves[static_cast<size_t>(a)] = map->GetAction(graph.GetAction(static_cast<ManAction>(a))).move;
    mapKeys.push_back(map);
    maps.push_back(flat);
    return static_cast<int>(maps.size() - 1);
  };
  setup.noActions = mapIndex(graph.GetNoActions());
  std::vector<int> mapOf, equivalent;
  std::vector<float> aimPrecision;
  std::vector<uint8_t> terminal, disablesWeapons, disablesWeaponsLong;
  std::vector<std::vector<MoveVariant>> variants;
  std::vector<std::array<float, 3>> variantAfter;
  for (int m = 0; m < graph.NMoves(); m++) {
    const ActionMap* map = graph.GetMoveActionMap(m);
    mapOf.push_back(map ? mapIndex(map) : -1);
    equivalent.push_back(graph.GetEquivalentMove(m));
    const MoveInfoBase* base = graph.GetMoveInfo(m);
    const auto* common = dynamic_cast<const MoveInfoManCommon*>(base);
    const auto* info = dynamic_cast<const MoveInfoMan*>(base);
    aimPrecision.push_back(info ? info->aimPrecision : 0.0f);
    terminal.push_back(base && base->terminal ? 1 : 0);
    disablesWeapons.push_back(!base || (common && common->disableWeapons) ? 1 : 0);
    disablesWeaponsLong.push_back(!base || (info && info->disableWeaponsLong) ? 1 : 0);
    variants.emplace_back();
    if (info) variants.back().assign(info->variantsAI.Data(), info->variantsAI.Data() + info->variantsAI.Size());
    variantAfter.push_back(info ? std::array<float, 3>{info->variantAfter[0], info->variantAfter[1], info->variantAfter[2]}
                                : std::array<float, 3>{0.0f, 0.0f, 0.0f});
  }
  setup.mapOf = &mapOf, setup.maps = &maps, setup.equivalent = &equivalent, setup.aimPrecision = &aimPrecision;
  setup.terminal = &terminal, setup.disablesWeapons = &disablesWeapons, setup.disablesWeaponsLong = &disablesWeaponsLong;
  setup.gestures = type.GetGesturesType() != nullptr;
  setup.graph = &graph;
  MovesState::Queue planned;
  setup.planned = &planned;
  setup.variants = &variants, setup.variantAfter = &variantAfter;
  // The fire decision's figures.
  Soldier& first = *squad.soldiers[0];
  const MagazineSlot* slot = first.GetWeapons().Slot(first.GetFireWeapon());
  setup.initSpeed = squad.magazineType->initSpeed, setup.maxLeadSpeed = squad.magazineType->maxLeadSpeed;
  setup.dispersion = slot && slot->weaponMode ? slot->weaponMode->dispersion : 0.0f;
  setup.muzzle = slot ? slot->muzzle.GetRef() : nullptr;
  if (setup.muzzle) setup.dispersionCoefX = setup.muzzle->aiDispersionCoefX, setup.dispersionCoefY = setup.muzzle->aiDispersionCoefY;
  setup.hasWeapon = slot && slot->weapon;
  setup.lockDelay = setup.hasWeapon ? slot->weapon->weaponLockDelay : 0.0f;
  setup.useAction = slot && slot->weaponMode && slot->weaponMode->useAction;
  setup.ammo = squad.magazineType->ammo.GetRef();
  setup.lastRoundsTracer = squad.magazineType->lastRoundsTracer, setup.tracersEvery = squad.magazineType->tracersEvery;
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
  // The flat records are taken before the check steps the first soldiers on.
  std::vector<FlatTarget> targets(kSoldiers);
  std::vector<FlatSoldier> flat;
  for (int i = 0; i < kSoldiers; i++) {
    const size_t k = static_cast<size_t>(i);
    flat.push_back(FlatOf(*squad.soldiers[k], squad.soldiers[k]->GetFireTarget(), targets[k]));
  }
  if (!PeerMatchesOurs(squad, setup)) {
    state.SkipWithError("the peer's postures, moves, aim or fire decisions differ from the soldier's");
    return;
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
