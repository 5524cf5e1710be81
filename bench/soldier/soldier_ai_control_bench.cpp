// The AI control step of a soldier (Man::AIControl, which runs his weapon step, the path
// steering, the posture rules and one move request) for 200 AI soldiers in combat at their 0.2 s
// period (the clock goes on by a period each round, so hold times run out as in the game), every
// soldier carrying the sample rifle with its magazine and a fire target 80 m ahead, every brain
// handing a walking path with a small heading error, against a plain loop making the same
// path-steering and posture decisions on flat records (the heading cap, the end clamps, the
// posture rules with their hysteresis and hold times, the posture action or the movement action
// with the rule's walk limit and creep). Before it runs, the peer's postures and actions are
// checked against ours on a few soldiers over some steps. The "share" counter is the step's time
// for all 200 as a share of the world's 0.025 s sub-step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_brain.hpp"
#include "armed/ammo_type.hpp"
#include "armed/magazine_type.hpp"
#include "armed/weapon_types.hpp"
#include "core/math/time_values.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_ai.hpp"
#include "support/main_config_scope.hpp"

namespace {

constexpr int kSoldiers = 200;
constexpr float kPeriod = 0.2f;
constexpr float kSubStep = 0.025f;
// The fire target's distance ahead of every soldier.
constexpr float kTargetAhead = 80.0f;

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

struct AISquad {
  AISquad() {
    savedNow = now;
    now = Time(100000);
    MainConfigScope::Parse(kAIConfig, std::char_traits<char>::length(kAIConfig));
    // The sample rifle as the soldier carries it: one muzzle firing single bullets from a
    // 30-round magazine at 900 m/s.
    Ref<AmmoType> bullet(new AmmoType("SampleRifleBullet"));
    bullet->simulation = AmmoShotBullet;
    magazineType = new MagazineType("SampleRifleMag", 30);
    magazineType->ammo = bullet;
    magazineType->initSpeed = 900.0f, magazineType->invInitSpeed = 1.0f / 900.0f;
    Ref<WeaponModeType> single(new WeaponModeType("Single"));
    single->burst = single->multiplier = 1;
    Ref<MuzzleType> muzzle(new MuzzleType("SampleRifle"));
    muzzle->modes.Add(single);
    muzzle->magazines.Add(magazineType);
    rifleType = new WeaponType("SampleRifle");
    rifleType->type = kWeaponTypePrimary;
    rifleType->muzzles.Add(muzzle);
    type = new ManType("BenchAIMan");
    type->Load(MainConfig() >> "CfgVehicles" >> "BenchAIMan");
    previous = SetSoldierAIServices(&services);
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
      targets.push_back(target);
      soldiers.push_back(s);
    }
  }
  ~AISquad() {
    for (Ref<Soldier>& s : soldiers) s->SetFireTarget(nullptr, -1), s->SetBrain(nullptr);
    soldiers.clear();
    targets.clear();
    rifleType.Free();
    magazineType.Free();
    now = savedNow;
    SetSoldierAIServices(previous);
    type.Free();
    Man::ClearSharedCaches();
  }

  // First, so that it goes last: the configuration is put back once the type is gone.
  MainConfigScope config;
  BenchPathServices services;
  SoldierAIServices* previous = nullptr;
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
    state.SkipWithError("the soldiers could not be armed with the rifle");
    return;
  }
  for (auto _ : state) {
    for (Ref<Soldier>& s : squad.soldiers) s->AIControl(kPeriod, 0);
    now += kPeriod;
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

// The same decisions per soldier on flat records.
struct FlatSoldier {
  Vector3 position{0.0f, 0.0f, 0.0f};
  Vector3 target{0.0f, 0.0f, 0.0f};
  float walk = 0.0f, side = 0.0f, turn = 0.0f;
  // The posture of the move he is in (the step only asks for moves), the AI's posture and its hold.
  int current = ManPosStand;
  int posture = ManPosStand;
  Time holdUntil = kTimeLatest;
  ManAction action = ManActStop;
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
};

// One soldier's step on his flat record.
[[gnu::always_inline]] inline void PeerStep(const PeerSetup& p, FlatSoldier& f) {
  const ManType& type = *p.type;
  AISteering steer = *p.walking;
  const AIPathInfo path = p.services->GetPath(*p.brain);
  const float d2 = (f.position - path.end).SquareSize();
  if (d2 < 100.0f) steer.forward = std::min(steer.forward, 5.0f);
  const float w = type.maxSpeed * 0.2777778f;
  steer.forward = std::min(steer.forward, std::min(AIHeadingSpeedCap(steer.headingError, w), 1.2f * w));
  f.turn = std::min(std::max(steer.headingError * 3.0f, -type.maxTurnAngularVelocity), type.maxTurnAngularVelocity);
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
}

// The move of the bench graph's stand actions that an action of the peer asks for.
int PeerActionMove(const ManType& type, ManAction a) {
  const char* name = a == ManActWalkF ? "Walk" : a == ManActSlowF ? "Slow" : a == ManActFastF ? "Fast"
                   : a == ManActCrouch ? "Crouch" : a == ManActLying ? "Lie" : "Stand";
  return type.GetMovesType()->GetMoveIndex(name);
}

// The peer and ours side by side on a few soldiers over some steps: the same AI posture and the
// same asked-for move each step (the peer takes our hold time when both draw one, the draw being
// random).
bool PeerMatchesOurs(AISquad& squad, const PeerSetup& p) {
  const Time start = now;
  bool same = true;
  for (int step = 0; step < 60 && same; step++) {
    for (int i = 0; i < 4 && same; i++) {
      Soldier& s = *squad.soldiers[static_cast<size_t>(i)];
      FlatSoldier f;
      f.position = s.Position(), f.target = squad.targets[static_cast<size_t>(i)]->Position();
      f.posture = s.aiPosture, f.holdUntil = s.aiPostureHoldUntil;
      s.AIControl(kPeriod, 0);
      const int before = f.posture;
      PeerStep(p, f);
      if (f.posture != before) {
        // The action with our hold.
        f.holdUntil = s.aiPostureHoldUntil;
        const bool held = now < f.holdUntil;
        if (f.posture != f.current && !held) {
          f.action = f.posture == ManPosLying ? ManActLying : f.posture == ManPosCrouch ? ManActCrouch
                   : f.posture == ManPosCombat ? ManActCombat : ManActStand;
        } else {
          f.action = AIMovementAction(f.walk, f.side, p.limit, 0.6f * p.limit, std::min(0.2f * p.limit, 0.1f), false, false);
        }
      }
      same = f.posture == s.aiPosture && PeerActionMove(*p.type, f.action) == s.primaryMove;
    }
    now += kPeriod;
  }
  now = start;
  return same;
}

void BM_Peer_SoldierAIControl(benchmark::State& state) {
  AISquad squad;
  std::vector<FlatSoldier> flat(kSoldiers);
  for (int i = 0; i < kSoldiers; i++) {
    flat[static_cast<size_t>(i)].position = squad.soldiers[static_cast<size_t>(i)]->Position();
    flat[static_cast<size_t>(i)].target = squad.targets[static_cast<size_t>(i)]->Position();
  }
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
  PeerSetup setup;
  setup.type = &type, setup.walking = &walking, setup.rest = &rest, setup.services = &squad.services;
  setup.brain = squad.soldiers[0]->GetBrain();
  setup.skill = setup.brain->GetAbility(5);
  setup.limit = 4.0f;
  if (!squad.ok) {
    state.SkipWithError("the soldiers could not be armed with the rifle");
    return;
  }
  if (!PeerRulesMatch(type.lyingLimitSpeedCombat)) {
    state.SkipWithError("the peer's posture rules differ from the library's");
    return;
  }
  if (!PeerMatchesOurs(squad, setup)) {
    state.SkipWithError("the peer's postures or actions differ from the soldier's");
    return;
  }
  for (auto _ : state) {
    for (FlatSoldier& f : flat) PeerStep(setup, f);
    now += kPeriod;
    benchmark::DoNotOptimize(flat.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_SoldierAIControl)->Unit(benchmark::kMicrosecond);

}  // namespace
