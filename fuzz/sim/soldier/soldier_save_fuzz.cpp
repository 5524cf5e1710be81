// Feeds arbitrary bytes as a saved game holding a soldier: the class "Unit" loaded in both
// passes. Whatever it holds, the soldier starts without post-process handles, his current aim
// is his wanted one, and no more placed charges, nor speakers his identity remembers, are
// loaded than the archive has entries. The soldier's type has a small move graph, so the saved
// moves (their phases, contexts, the external move, the planned path and the queued moves) are
// read too; every loaded move context names a move of the graph.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "sim/soldier/soldier.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

// Standing, two one-shot moves ("A" plays a get-in or a user action), a death and one gesture.
const char kGraph[] = R"(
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
  leaningFactorBeg = 0; leaningFactorEnd = 0; leaningFactorZeroPoint = 0; limitGunMovement = 0;
  variantsPlayer[] = {}; variantsAI[] = {""}; variantAfter[] = {0, 0, 0};
  collisionShape = ""; hasCollShapeSafe = 0; collisionShapeSafe = ""; boundingSphere = 1; weaponIK = 0;
  mask = "empty";
};
class FuzzGestures {
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States { class GIdle : MoveBase { actions = "NoActions"; }; };
};
class FuzzMoves {
  gestures = "FuzzGestures";
  class ManActions { Default = ""; Stop = ""; Die = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; Stop = ""; Die = ""; };
    class StandActions : NoActions { upDegree = 10; turnSpeed = 1; Default = "Stand"; Stop = "Stand"; Die = "Dead"; };
    class DeadActions : NoActions { upDegree = 0; Default = "Dead"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { connectTo[] = {"A", 1, "B", 1, "Dead", 1}; };
    class A : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1, "B", 1}; };
    class B : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1, "A", 1}; };
    class Dead : MoveBase { actions = "DeadActions"; terminal = 1; };
  };
};
class CfgVehicles { class FuzzMan { scope = 2; model = ""; simulation = "soldier"; moves = "FuzzMoves"; }; };
)";

Ref<ManType> MakeType() {
  QIStrStream source(kGraph, sizeof(kGraph) - 1);
  QIPreprocessedStream in(&source);
  if (MainConfig().ParseStream(in) != 0) std::abort();
  Ref<ManType> type(new ManType("FuzzMan"));
  type->Load(MainConfig() >> "CfgVehicles" >> "FuzzMan");
  if (!type->GetMovesType()) std::abort();
  return type;
}

struct FuzzSoldierClass : SerializeClass {
  explicit FuzzSoldierClass(Man& m) : man(m) {}
  LSError Serialize(ParamArchive& ar) override { return man.Serialize(ar); }
  Man& man;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static Ref<ManType> type = MakeType();
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  // An archive older than the soldier's entry does not read it: the soldier is not loaded.
  if (!load.LoadStream(in, false) || !load.HasEntry("Unit") || load.GetArVersion() < 1) return 0;
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  soldier->postEffectHandles.Add(3);
  FuzzSoldierClass unit(*soldier);
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    if (load.Serialize("Unit", unit, 1) != LSOK) return 0;
  }
  if (soldier->postEffectHandles.Size() != 0) std::abort();
  if (soldier->headYRot != soldier->headYRotWanted || soldier->gunXRot != soldier->gunXRotWanted) std::abort();
  if (soldier->pipeBombs.Size() > static_cast<int>(size)) std::abort();
  if (soldier->GetIdentity().SaidSpeakerCount() > static_cast<int>(size)) std::abort();
  // A context is kept only with a move the graph has.
  const MoveRef& primary = soldier->MovesBlend().primary.move;
  const MoveRef& external = soldier->Moves().GetExternalMove();
  if ((primary.context && primary.id < 0) || (external.context && external.id < 0)) std::abort();
  return 0;
}
