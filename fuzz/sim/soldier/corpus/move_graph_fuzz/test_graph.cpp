
// Supplies configuration text for the move-graph loader: root classes that each stand for a graph,
// plus a shared base holding default keys for the states. The base comes first because the states
// of the later graphs inherit from it. The main graph names its gesture graph by string, so the
// two are joined by class name. Its lists mix resolvable names with ones that match no state,
// while the last graph is a small path-planning case.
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

class CfgTestGestures {
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States {
    // Overrides the inherited "StandActions", which this graph's Actions does not define.
    class Wave : MoveBase { actions = "NoActions"; };
    class Point : MoveBase { actions = "NoActions"; };
  };
};
class CfgTestMoves {
  gestures = "CfgTestGestures";
  primaryActionMaps[] = {"StandActions"};
  class ManActions { Stop = ""; Default = ""; WalkF = ""; Die = ""; Surrender = ""; };
  class Actions {
    class NoActions {
      turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0;
      // Empty entries for the ManActions names, so a derived map inherits "" for what it leaves
      // out, as PronePrimary does for WalkF.
      Stop = ""; Default = ""; WalkF = ""; Die = ""; Surrender = "";
    };
    class StandActions : NoActions {
      upDegree = 10; turnSpeed = 2; leanRRot = 0.25;
      // Surrender pairs a move with a kind: "Wave" is a state of CfgTestGestures, not of this
      // graph.
      Stop = "Stand"; Default = "Stand"; WalkF = "Walk"; Die = "Dead"; Surrender[] = {"Wave", "gesture"};
    };
    class PronePrimary : NoActions { upDegree = 4; Default = "Prone"; Surrender[] = {"Walk", "Primary"}; };
  };
  class BlendAnims { empty[] = {}; };
  class Interpolations { standWalk[] = {0.5, "Stand", "Walk", "Missing"}; };
  transitionsInterpolated[] = {"Stand", "Nowhere", 1};
  // Read in threes (from, to, value), this gives Stand to Crouch and Crouch to Prone; the final
  // "Prone" starts a group that has no more elements.
  transitionsSimple[] = {"Stand", "Crouch", 1.0, "Crouch", "Prone", 40, "Prone"};
  transitionsDisabled[] = {"Walk", "Stand"};
  class States {
    class Stand : MoveBase { variantsPlayer[] = {"Walk", 0.3, "Run"}; };
    class Walk : MoveBase {
      interpolateTo[] = {"Crouch", 0.1};
      // The weights add up to 1.1, more than a whole.
      variantsPlayer[] = {"Stand", 0.8, "Run", 0.3};
    };
    class Run : MoveBase {
      connectFrom[] = {"Walk", 0.2};
      // "Walk" carries a negative value, and "Ghost" matches no state here.
      connectTo[] = {"Walk", -40, "Ghost", 1};
      rightHandIKCurve[] = {0, 1, 0.5};
      leftHandIKCurve[] = {0, 1, 0.5, 1, 1};
    };
    class Crouch : MoveBase { variantsPlayer[] = {""}; };
    class Prone : MoveBase { actions = "PronePrimary"; headBobStrength = 0.5; speed = -2; };
    class Dead : MoveBase { terminal = 1; connectFrom[] = {"Stand", 1}; };
    class Copy : MoveBase { connectAs = "Stand"; interpolateTo[] = {"Walk", 2.0}; };
  };
};
class CfgChain {
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  // Summed from A to D, the way through B gives 0.101 and through C 0.003, although the first step
  // to B is the smaller one.
  transitionsInterpolated[] = {"A", "B", 0.001, "A", "C", 0.002, "B", "D", 0.1, "C", "D", 0.001};
  class States {
    class A : MoveBase { actions = "NoActions"; };
    class B : MoveBase { actions = "NoActions"; };
    class C : MoveBase { actions = "NoActions"; };
    class D : MoveBase { actions = "NoActions"; };
    // No transition names this state, so nothing links it to A, B, C or D.
    class Alone : MoveBase { actions = "NoActions"; };
  };
};
