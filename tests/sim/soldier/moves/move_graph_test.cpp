// The move graph loaded from a hand-written configuration: action tables, transitions in the
// order their sources overwrite each other, the path search, and the soldier move infos.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "model/animation/animation_rt_bank.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "moves_fixture.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/moves/moves_state.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using soldier_test::MoveBaseClass;
using soldier_test::ParseConfig;
using test_support::RecordingFrameFunctions;

std::string GraphText() {
  return std::string(MoveBaseClass()) + R"(
class CfgTestGestures {
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States {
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
      Stop = ""; Default = ""; WalkF = ""; Die = ""; Surrender = "";
    };
    class StandActions : NoActions {
      upDegree = 10; turnSpeed = 2; leanRRot = 0.25;
      Stop = "Stand"; Default = "Stand"; WalkF = "Walk"; Die = "Dead"; Surrender[] = {"Wave", "gesture"};
    };
    class PronePrimary : NoActions { upDegree = 4; Default = "Prone"; Surrender[] = {"Walk", "Primary"}; };
  };
  class BlendAnims { empty[] = {}; };
  class Interpolations { standWalk[] = {0.5, "Stand", "Walk", "Missing"}; };
  transitionsInterpolated[] = {"Stand", "Nowhere", 1};
  transitionsSimple[] = {"Stand", "Crouch", 1.0, "Crouch", "Prone", 40, "Prone"};
  transitionsDisabled[] = {"Walk", "Stand"};
  class States {
    class Stand : MoveBase { variantsPlayer[] = {"Walk", 0.3, "Run"}; };
    class Walk : MoveBase {
      interpolateTo[] = {"Crouch", 0.1};
      variantsPlayer[] = {"Stand", 0.8, "Run", 0.3};
    };
    class Run : MoveBase {
      connectFrom[] = {"Walk", 0.2};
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
  transitionsInterpolated[] = {"A", "B", 0.001, "A", "C", 0.002, "B", "D", 0.1, "C", "D", 0.001};
  class States {
    class A : MoveBase { actions = "NoActions"; };
    class B : MoveBase { actions = "NoActions"; };
    class C : MoveBase { actions = "NoActions"; };
    class D : MoveBase { actions = "NoActions"; };
    class Alone : MoveBase { actions = "NoActions"; };
  };
};
)";
}

bool AnyLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Recorded lines of every kind that contain all of the texts.
int CountLines(const RecordingFrameFunctions& rec, std::initializer_list<std::string> texts) {
  std::vector<std::string> lines = rec.Logs();
  for (const auto& list : {rec.Reports(), rec.Warnings(), rec.Errors()}) lines.insert(lines.end(), list.begin(), list.end());
  for (const auto& entry : rec.Severities()) lines.push_back(entry.second);
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return l.find(t) != std::string::npos; });
  }));
}

// The configuration text with the folder in place of each "D/".
std::string InFolder(std::string text, const std::string& folder) {
  for (size_t at = text.find("D/"); at != std::string::npos; at = text.find("D/", at + folder.size())) {
    text.replace(at, 1, folder);
  }
  return text;
}

class MoveGraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ParseConfig(file_, GraphText()));
    graph_ = new MovesTypeMan;
    graph_->Load(file_, "CfgTestMoves");
  }
  void TearDown() override { MoveGraphBanks::Clear(); }
  int Move(const char* name) const { return graph_->GetMoveIndex(name); }
  const MoveTransition& T(const char* from, const char* to) const { return graph_->GetTransition(Move(from), Move(to)); }

  RecordingFrameFunctions rec_;
  ParamFile file_;
  Ref<MovesTypeMan> graph_;
};

TEST_F(MoveGraphTest, NamesActionTableAndActionMaps) {
  EXPECT_EQ(graph_->NMoves(), 7);
  EXPECT_EQ(Move("stand"), 0);
  EXPECT_EQ(Move("Copy"), 6);
  EXPECT_EQ(Move("Ghost"), -1);
  EXPECT_STREQ(graph_->GetMoveName(-1), "<none>");
  EXPECT_EQ(graph_->NActions(), 5);
  EXPECT_EQ(graph_->GetAction(ManActStop), 0);
  EXPECT_EQ(graph_->GetAction(ManActSurrender), 4);
  EXPECT_EQ(graph_->GetAction(ManActGetOver), -1);
  // The map named by primaryActionMaps exists first, then the ones the moves name.
  ASSERT_GE(graph_->ActionMaps().Size(), 2);
  const ActionMap& stand = *graph_->ActionMaps()[0];
  EXPECT_EQ(stand.upDegree, 10);
  EXPECT_EQ(stand.turnSpeed, 2.0f);
  EXPECT_EQ(stand.leanRRot, 0.25f);
  EXPECT_EQ(stand.leanLShift, 0.0f);
  EXPECT_EQ(stand.GetAction("WalkF").move, Move("Walk"));
  // A pair whose graph word is not "primary" names a gesture.
  EXPECT_EQ(stand.GetAction("Surrender").inGesture, 1);
  EXPECT_EQ(stand.GetAction("Surrender").move, graph_->GetGestures()->GetMoveIndex("Wave"));
  const ActionMap* prone = graph_->GetMoveActionMap(Move("Prone"));
  ASSERT_NE(prone, nullptr);
  EXPECT_EQ(prone->GetAction("Surrender").inGesture, 0);
  EXPECT_EQ(prone->GetAction("Surrender").move, Move("Walk"));
  // Unknown action names: an empty one is silent.
  rec_.Clear();
  EXPECT_EQ(stand.GetAction("").move, -1);
  EXPECT_TRUE(rec_.Logs().empty());
  EXPECT_EQ(stand.GetAction("Fly").move, -1);
  EXPECT_TRUE(AnyLine(rec_.Logs(), "Bad action name Fly - not found in StandActions"));
  EXPECT_EQ(graph_->FindActionMove(4, ManActDefault).move, -1);  // the table index, not the enum
  EXPECT_EQ(graph_->FindActionMove(4, graph_->GetAction(ManActDefault)).move, Move("Prone"));
  EXPECT_EQ(graph_->FindActionMove(7, graph_->GetAction(ManActDefault)).move, -1);
}

TEST_F(MoveGraphTest, TransitionsInTheOrderTheirSourcesOverwrite) {
  // Interpolations, then the disabled direction: Stand -> Walk stays, Walk -> Stand goes.
  EXPECT_EQ(T("Stand", "Walk").kind, MoveTransInterpolated);
  EXPECT_EQ(T("Stand", "Walk").cost, 500);
  EXPECT_EQ(T("Walk", "Stand").kind, MoveTransNone);
  // Seven items: two triples; 40 s clamps to 32767 thousandths.
  EXPECT_EQ(T("Stand", "Crouch").kind, MoveTransSimple);
  EXPECT_EQ(T("Stand", "Crouch").cost, 1000);
  EXPECT_EQ(T("Crouch", "Prone").cost, 32767);
  EXPECT_TRUE(AnyLine(rec_.Logs(), "CfgTestMoves.transitionsSimple: item count not multiple of 3 (is 7)"));
  EXPECT_TRUE(AnyLine(rec_.Logs(), "Bad ipol transition from Stand to Nowhere"));
  // Per move: connectFrom / connectTo, -40 s clamps to -32768, an unknown name is one line.
  EXPECT_EQ(T("Walk", "Run").kind, MoveTransSimple);
  EXPECT_EQ(T("Walk", "Run").cost, 200);
  EXPECT_EQ(T("Run", "Walk").cost, -32768);
  EXPECT_TRUE(AnyLine(rec_.Logs(), "  connectTo: Bad move Ghost"));
  EXPECT_EQ(T("Walk", "Crouch").cost, 100);
  // connectAs copies what the move has not got: its own Copy -> Walk cost stays 2 s.
  EXPECT_EQ(T("Copy", "Walk").cost, 2000);
  EXPECT_EQ(T("Copy", "Crouch").kind, MoveTransSimple);
  EXPECT_EQ(T("Copy", "Crouch").cost, 1000);
  EXPECT_EQ(T("Copy", "Dead").kind, MoveTransSimple);
  // ... and the transitions into the move it stands for (Walk -> Stand existed before the
  // disabled list removed it).
  EXPECT_EQ(T("Walk", "Copy").kind, MoveTransInterpolated);
  EXPECT_EQ(T("Walk", "Copy").cost, 500);
  EXPECT_EQ(graph_->FindSimplePredecessor(Move("Crouch")), Move("Stand"));
  EXPECT_EQ(graph_->FindSimplePredecessor(Move("Stand")), -1);
  EXPECT_EQ(MoveCostFromSeconds(40.0f), 32767);
  EXPECT_EQ(MoveCostFromSeconds(-40.0f), -32768);
  EXPECT_EQ(MoveCostFromSeconds(0.0015f), 2);
}

TEST_F(MoveGraphTest, SoldierMoveInfos) {
  const auto info = [&](const char* name) { return static_cast<MoveInfoMan*>(graph_->GetMoveInfo(Move(name))); };
  // [A, 0.3, B] gives A 0.3 and B the rest; the AI list copies the player's.
  const MoveInfoMan* stand = info("Stand");
  ASSERT_EQ(stand->variantsPlayer.Size(), 2);
  EXPECT_EQ(stand->variantsPlayer[0].move, Move("Walk"));
  EXPECT_FLOAT_EQ(stand->variantsPlayer[0].probability, 0.3f);
  EXPECT_EQ(stand->variantsPlayer[1].move, Move("Run"));
  EXPECT_FLOAT_EQ(stand->variantsPlayer[1].probability, 0.7f);
  EXPECT_EQ(stand->variantsAI.Size(), 2);
  EXPECT_TRUE(AnyLine(rec_.Logs(), "CfgTestMoves/States/Walk/ - wrong sum of probabilities (1.100)"));
  EXPECT_TRUE(AnyLine(rec_.Logs(), "No default vars in") && AnyLine(rec_.Logs(), "States/Crouch/"));
  // Head bob mode corrected for a strength, kept without one.
  EXPECT_EQ(info("Prone")->headBobMode, 2);
  EXPECT_TRUE(AnyLine(rec_.Logs(), "Warning: unset head bob mode in animation  with strength 0.5"));
  EXPECT_EQ(stand->headBobMode, 0);
  // Curves keep their numbers after the warnings.
  EXPECT_EQ(info("Run")->rightHandIKCurve.Size(), 3);
  EXPECT_TRUE(AnyLine(rec_.Logs(), "Warning: rightHandIKCurve, wrong size (size<2||size>=4) in"));
  EXPECT_EQ(info("Run")->leftHandIKCurve.Size(), 5);
  EXPECT_TRUE(AnyLine(rec_.Logs(), "Warning: leftHandIKCurve, size is not n*2 in"));
  // A negative speed is a duration; no file: no animation and no shapes.
  EXPECT_FLOAT_EQ(info("Prone")->speed, 0.5f);
  EXPECT_EQ(info("Prone")->animation.GetRef(), nullptr);
  EXPECT_EQ(info("Prone")->collisionShape.GetRef(), nullptr);
  EXPECT_TRUE(info("Dead")->terminal);
  EXPECT_FLOAT_EQ(stand->camShakeFire, 1.0f);
  // Gesture moves are gesture infos.
  ASSERT_NE(graph_->GetGestures(), nullptr);
  EXPECT_EQ(graph_->GetGestures()->NMoves(), 2);
  EXPECT_EQ(graph_->FindMove(true, "Point"), 1);
  EXPECT_EQ(graph_->FindMove(true, "Walk"), -1);
  EXPECT_EQ(graph_->FindMove(false, "Walk"), 1);
}

TEST_F(MoveGraphTest, FindPathDirectEmptyAndContextOnTheLastEntry) {
  MovesState::Queue queue;
  Ref<ActionContextBase> context(new ActionContextBase);
  EXPECT_TRUE(graph_->FindPath(queue, Move("Stand"), Move("Stand"), context.GetRef()));
  EXPECT_EQ(queue.Size(), 0);
  // Direct transition (1 s) although Stand -> Walk -> Crouch costs 0.6 s.
  EXPECT_TRUE(graph_->FindPath(queue, Move("Stand"), Move("Crouch"), context.GetRef()));
  ASSERT_EQ(queue.Size(), 1);
  EXPECT_EQ(queue[0].id, Move("Crouch"));
  EXPECT_EQ(queue[0].context, context);
  // A chain: only the last entry carries the context.
  EXPECT_TRUE(graph_->FindPath(queue, Move("Walk"), Move("Prone"), context.GetRef()));
  ASSERT_EQ(queue.Size(), 2);
  EXPECT_EQ(queue[0].id, Move("Crouch"));
  EXPECT_EQ(queue[0].context.GetRef(), nullptr);
  EXPECT_EQ(queue[1].id, Move("Prone"));
  EXPECT_EQ(queue[1].context, context);
  // Nothing leads to Copy but Walk; nothing leaves Dead.
  EXPECT_FALSE(graph_->FindPath(queue, Move("Dead"), Move("Stand"), nullptr));
  EXPECT_EQ(queue.Size(), 0);
  EXPECT_FALSE(graph_->FindPath(queue, -1, Move("Stand"), nullptr));
}

TEST_F(MoveGraphTest, TheFirstChainThatReachesTheGoalIsKept) {
  Ref<MovesTypeMan> chain(new MovesTypeMan);
  chain->Load(file_, "CfgChain");
  MovesState::Queue queue;
  // A -> B -> D (0.101 s) reaches D first; A -> C -> D (0.003 s) is cheaper but later.
  ASSERT_TRUE(chain->FindPath(queue, chain->GetMoveIndex("A"), chain->GetMoveIndex("D"), nullptr));
  ASSERT_EQ(queue.Size(), 2);
  EXPECT_EQ(queue[0].id, chain->GetMoveIndex("B"));
  EXPECT_EQ(queue[1].id, chain->GetMoveIndex("D"));
  EXPECT_FALSE(chain->FindPath(queue, chain->GetMoveIndex("A"), chain->GetMoveIndex("Alone"), nullptr));
  EXPECT_EQ(queue.Size(), 0);
}

TEST_F(MoveGraphTest, BanksShareGraphsByClassNameAndCompactDropsTheUnheld) {
  Ref<MovesTypeMan> a = MoveGraphBanks::GetMoves(file_, "CfgTestMoves");
  Ref<MovesTypeMan> b = MoveGraphBanks::GetMoves(file_, "cfgtestmoves");
  EXPECT_EQ(a, b);
  EXPECT_EQ(MoveGraphBanks::MovesCount(), 1);
  EXPECT_EQ(MoveGraphBanks::GesturesCount(), 1);
  EXPECT_EQ(a->GetGestures(), MoveGraphBanks::GetGestures(file_, "CfgTestGestures"));
  a.Free();
  MoveGraphBanks::Compact();
  EXPECT_EQ(MoveGraphBanks::MovesCount(), 1);
  b.Free();
  MoveGraphBanks::Compact();
  EXPECT_EQ(MoveGraphBanks::MovesCount(), 0);
  // The fixture's own graph still holds its gesture graph.
  EXPECT_EQ(MoveGraphBanks::GesturesCount(), 1);
}

}  // namespace

// Moves with an animation file take their collision shapes from the shared bank (one capsule
// per model name), bound to the graph's collision pattern; a move without a file has none.
TEST(MoveCollisionShapes, TakenFromTheBankForAnimatedMovesOnly) {
  RecordingFrameFunctions rec;
  test_support::TempDir dir;
  const std::string d = dir.Str();
  soldier_test::WriteAnimation(d + "/stand.rtm", 0.0f);
  // The shared shape is in the bank, bound already; the safe one has no model file.
  Ref<LODShape> model = new LODShape;
  Ref<Shape> geometry = new Shape;
  geometry->AddVertex(Vector3(0, 1.7f, 0), Vector3(0, 1, 0), 0, 0, 0);
  model->AddShape(geometry, Resolution::kGeometry);
  model->ScanSpecialLevels();
  CollisionPattern pattern;
  pattern.vertices.Add("head");
  pattern.vertices.Add("feet");
  pattern.components.Add(0);
  Ref<CollisionCapsule> shared = CollisionCapsuleBank::New((d + "/shared.p3d").c_str(), pattern);
  ASSERT_TRUE(shared->LoadFrom(*model, pattern));
  const std::string text = InFolder(std::string(MoveBaseClass()) + R"(
class CfgShapeMoves {
  collisionVertexPattern[] = {"head", "feet"};
  collisionGeomCompPattern[] = {0};
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { actions = "NoActions"; file = "D/stand.rtm"; collisionShape = "D/shared.p3d"; };
    class Walk : MoveBase {
      actions = "NoActions"; file = "D/stand.rtm"; collisionShape = "D/SHARED.p3d";
      hasCollShapeSafe = 1; collisionShapeSafe = "D/safe.p3d";
    };
    class Crouch : MoveBase {
      actions = "NoActions"; file = "D/stand.rtm"; hasCollShapeSafe = 1; collisionShapeSafe = "D/safe.p3d";
    };
    class Still : MoveBase {
      actions = "NoActions"; collisionShape = "D/shared.p3d"; hasCollShapeSafe = 1; collisionShapeSafe = "D/safe.p3d";
    };
  };
};
class CfgOtherShapeMoves {
  collisionVertexPattern[] = {"head"};
  collisionGeomCompPattern[] = {};
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { actions = "NoActions"; file = "D/stand.rtm"; collisionShape = "D/shared.p3d"; };
  };
};
)", d);
  ParamFile file;
  ASSERT_TRUE(ParseConfig(file, text));
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgShapeMoves");
  EXPECT_EQ(graph->GetCollisionPattern().vertices.Size(), 2);
  const auto info = [&](const char* name) {
    return static_cast<const MoveInfoMan*>(graph->GetMoveInfo(graph->GetMoveIndex(name)));
  };
  EXPECT_EQ(info("Stand")->collisionShape, shared);
  EXPECT_EQ(info("Stand")->collisionShapeSafe.GetRef(), nullptr);
  EXPECT_EQ(info("Walk")->collisionShape, shared);
  ASSERT_NE(info("Walk")->collisionShapeSafe.GetRef(), nullptr);
  // The safe shape's model is missing: the ready check let the move load, binding reported it
  // once; the second move naming it shares the failed capsule without trying again.
  EXPECT_FALSE(info("Walk")->collisionShapeSafe->IsInitialized());
  EXPECT_TRUE(info("Walk")->collisionShapeSafe->HasFailed());
  EXPECT_EQ(info("Crouch")->collisionShapeSafe, info("Walk")->collisionShapeSafe);
  EXPECT_EQ(CountLines(rec, {"shape '" + d + "/safe.p3d' not found"}), 1);
  EXPECT_EQ(CountLines(rec, {"No geometry level found in collision shape"}), 1);
  EXPECT_EQ(info("Still")->collisionShape.GetRef(), nullptr);
  EXPECT_EQ(info("Still")->collisionShapeSafe.GetRef(), nullptr);
  EXPECT_EQ(CollisionCapsuleBank::Count(), 2);
  Ref<MovesTypeMan> other(new MovesTypeMan);
  other->Load(file, "CfgOtherShapeMoves");
  const auto* otherStand = static_cast<const MoveInfoMan*>(other->GetMoveInfo(other->GetMoveIndex("Stand")));
  ASSERT_NE(otherStand->collisionShape.GetRef(), nullptr);
  EXPECT_NE(otherStand->collisionShape, shared);
  EXPECT_EQ(otherStand->collisionShape->GetPattern().vertices.Size(), 1);
  EXPECT_EQ(CollisionCapsuleBank::Count(), 3);
  other.Free();
  graph.Free();
  shared.Free();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

// Required keys a move lacks are reported once each, however many passes the loading takes and
// however many readers look at them; the ready checks only probe.
TEST(MoveGraphLoading, AMissingRequiredKeyIsReportedOnce) {
  RecordingFrameFunctions rec;
  test_support::TempDir dir;
  soldier_test::WriteAnimation(dir.Str() + "/stand.rtm", 0.0f);
  std::string base = MoveBaseClass();
  for (const char* key : {"file = \"\"; ", "collisionShape = \"\"; "}) {
    const size_t at = base.find(key);
    ASSERT_NE(at, std::string::npos);
    base.erase(at, std::strlen(key));
  }
  const std::string text = InFolder(base + R"(
class CfgLackingMoves {
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States {
    class Bare : MoveBase { actions = "NoActions"; };
    class Shaped : MoveBase { actions = "NoActions"; file = "D/stand.rtm"; };
  };
};
)", dir.Str());
  ParamFile file;
  ASSERT_TRUE(ParseConfig(file, text));
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgLackingMoves");
  ASSERT_EQ(graph->NMoves(), 2);
  EXPECT_NE(graph->GetMoveInfo(graph->GetMoveIndex("Shaped")), nullptr);
  EXPECT_EQ(CountLines(rec, {"No entry", "States/Bare.file"}), 1);
  EXPECT_EQ(CountLines(rec, {"No entry", "Bare."}), 1);
  EXPECT_EQ(CountLines(rec, {"No entry", "States/Shaped.collisionShape"}), 1);
  EXPECT_EQ(CountLines(rec, {"No entry", "Shaped."}), 1);
  graph.Free();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

// Transitions keep their target in 16 bits: a graph of more moves than that is refused whole.
TEST(MoveGraphLoading, AGraphOfMoreMovesThanTransitionsCanNameIsRefused) {
  RecordingFrameFunctions rec;
  for (const int moves : {MotionType::kMaxMoves, MotionType::kMaxMoves + 1}) {
    std::string text = "class CfgHuge {\n class ManActions {};\n class States {\n";
    text.reserve(static_cast<size_t>(moves) * 16 + 64);
    for (int m = 0; m < moves; m++) text += "  class M" + std::to_string(m) + " {};\n";
    text += " };\n transitionsSimple[] = {\"M0\", \"M" + std::to_string(moves - 1) + "\", 1};\n};\n";
    ParamFile file;
    ASSERT_TRUE(ParseConfig(file, text));
    MotionType graph;
    const bool loaded = graph.LoadMotion(file.FindEntry("CfgHuge"));
    const bool fits = moves <= MotionType::kMaxMoves;
    EXPECT_EQ(loaded, fits) << moves;
    EXPECT_EQ(graph.NMoves(), fits ? moves : 0) << moves;
    if (fits) {
      EXPECT_EQ(graph.GetTransition(0, moves - 1).target, moves - 1);
    }
    EXPECT_EQ(CountLines(rec, {"Error: move graph", "CfgHuge/ has 32768 moves, more than the 32767 a graph can hold"}),
              fits ? 0 : 1);
  }
}

// The sample soldier's graphs, as shipped: each takes its no-actions map from the class the
// loader looks for.
TEST(MoveGraphLoading, TheSampleGraphsHaveTheirNoActionsMap) {
  RecordingFrameFunctions rec;
  ParamFile file;
  ASSERT_EQ(file.Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/moves.hpp").c_str()), 0);
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgMovesSampleMan");
  ASSERT_GT(graph->NMoves(), 0);
  ASSERT_NE(graph->GetGestures(), nullptr);
  for (const MovesTypeBase* g : {static_cast<const MovesTypeBase*>(graph.GetRef()), static_cast<const MovesTypeBase*>(graph->GetGestures())}) {
    ASSERT_NE(g->GetNoActions(), nullptr) << g->GetClassName().CStr();
    EXPECT_EQ(g->GetNoActions()->upDegree, -1);
  }
  graph.Free();
  MoveGraphBanks::Clear();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

// The sample soldier standing or standing with the rifle ready, asked by his AI for a run
// straight on or a little aside (a follower going round a parked vehicle, 3 to 5 m/s to catch
// up): the speeds pick a fast or slow action, and each map turns it into its run, not into
// nothing (he would keep his walk). The slow family straight on is also what the player's
// forward key asks at full; his walk is the walk family (the walk toggle, the slow-forward key).
TEST(MoveGraphLoading, TheSampleStandsRunForAFastOrSlowRunStraightOnOrALittleAside) {
  RecordingFrameFunctions rec;
  ParamFile file;
  ASSERT_EQ(file.Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/moves.hpp").c_str()), 0);
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgMovesSampleMan");
  const struct {
    const char *stand, *walk, *run;
  } maps[] = {{"SdrStand", "SdrWalkF", "SdrRunF"}, {"SdrCombat", "SdrCombatWalkF", "SdrCombatRunF"}};
  for (const auto& m : maps) {
    SCOPED_TRACE(m.stand);
    const int run = graph->GetMoveIndex(m.run), walk = graph->GetMoveIndex(m.walk);
    ASSERT_GE(run, 0);
    ASSERT_GE(walk, 0);
    const ActionMap* stand = graph->GetMoveActionMap(graph->GetMoveIndex(m.stand));
    ASSERT_NE(stand, nullptr);
    const float limit = stand->limitFast;
    // Forward and sideways speeds (m/s) as the way round an obstacle asks them.
    const struct { float v, s; } cases[] = {{6.5f, 0.0f}, {6.5f, 1.3f}, {6.5f, -1.3f}, {6.5f, 6.0f}, {3.5f, 0.0f},
                                           {4.0f, 0.0f}, {4.5f, 0.0f}, {4.0f, 0.8f}, {4.0f, -0.8f}};
    for (const auto& c : cases) {
      const ManAction action = AIMovementAction(c.v, c.s, limit, 0.6f * limit, 0.1f, false, false);
      EXPECT_EQ(graph->FindActionMove(stand->upDegree, graph->GetAction(action)).move, run) << c.v << " " << c.s;
    }
    EXPECT_EQ(graph->FindActionMove(stand->upDegree, graph->GetAction(ManActSlowF)).move, run);
    EXPECT_EQ(graph->FindActionMove(stand->upDegree, graph->GetAction(ManActWalkF)).move, walk);
    EXPECT_EQ(graph->FindActionMove(stand->upDegree,
                                    graph->GetAction(AIMovementAction(2.0f, 0.0f, limit, 0.6f * limit, 0.1f, false, false)))
                  .move,
              walk);
  }
  graph.Free();
  MoveGraphBanks::Clear();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

// The sample soldier's top speed, as shipped, is one his moves reach when his AI asks for it: the
// speed his AI steering asks for is held to his standing and ready maps' fast limit, and his
// formation's leader keeps the laggard's top speed less a share of his lag. A top speed above
// that limit leaves the leader as fast as anyone behind him can go, and a soldier held up on
// the way never regains his place.
TEST(MoveGraphLoading, TheSampleSoldiersTopSpeedIsOneHisAIAsksOfHisMoves) {
  RecordingFrameFunctions rec;
  ParamFile file;
  ASSERT_EQ(file.Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/config.cpp").c_str()), 0);
  const float top = (file >> "CfgVehicles" >> "SampleSoldier" >> "maxSpeed")->GetFloat() / 3.6f;
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgMovesSampleMan");
  for (const char* still : {"SdrStand", "SdrCombat"}) {
    const ActionMap* map = graph->GetMoveActionMap(graph->GetMoveIndex(still));
    ASSERT_NE(map, nullptr) << still;
    EXPECT_LE(top, map->limitFast) << still;
  }
  graph.Free();
  MoveGraphBanks::Clear();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

// The weapon and hand moves the soldier asks for by action, as shipped: from each posture's still
// move each action names a move he can reach, the throw, strokes, put-down and reload return to
// where they began, and the launcher's raise ends in the one standing move a missile leaves from.
TEST(MoveGraphLoading, TheSampleGraphsWeaponAndHandActionsLeadToReachableMoves) {
  RecordingFrameFunctions rec;
  ParamFile file;
  ASSERT_EQ(file.Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/moves.hpp").c_str()), 0);
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgMovesSampleMan");
  const struct {
    const char* still;
    ManAction action;
    const char* move;  // nullptr: none in this posture
    bool returns;      // a one-shot move that ends back in the still move
  } cases[] = {
      {"SdrStand", ManActThrowGrenade, "SdrThrow", true},
      {"SdrCombat", ManActThrowGrenade, "SdrCombatThrow", true},
      {"SdrCrouch", ManActThrowGrenade, "SdrCrouchThrow", true},
      {"SdrProne", ManActThrowGrenade, "SdrProneThrow", true},
      {"SdrStand", ManActStrokeGun, "SdrStrokeGun", true},
      {"SdrCombat", ManActStrokeGun, "SdrCombatStrokeGun", true},
      {"SdrStand", ManActStrokeFist, "SdrStrokeFist", true},
      {"SdrCombat", ManActStrokeFist, "SdrCombatStrokeFist", true},
      {"SdrProne", ManActStrokeGun, nullptr, false},
      {"SdrStand", ManActPutDown, "SdrPutDown", true},
      {"SdrCombat", ManActPutDown, "SdrCombatPutDown", true},
      {"SdrCrouch", ManActPutDown, "SdrCrouchPutDown", true},
      {"SdrProne", ManActPutDown, "SdrPronePutDown", true},
      {"SdrStand", ManActReloadMagazine, "SdrReload", true},
      {"SdrCombat", ManActReloadMagazine, "SdrCombatReload", true},
      {"SdrCrouch", ManActReloadMagazine, "SdrCrouchReload", true},
      {"SdrProne", ManActReloadMagazine, "SdrProneReload", true},
      {"SdrStand", ManActCanNotMove, "SdrStand", false},
      {"SdrCrouch", ManActCanNotMove, "SdrCrouch", false},
      {"SdrProne", ManActCanNotMove, "SdrProne", false},
      {"SdrStand", ManActWeaponOn, "SdrWeapon", false},
      {"SdrCombat", ManActWeaponOn, "SdrWeapon", false},
      {"SdrCrouch", ManActWeaponOn, "SdrWeapon", false},
      {"SdrProne", ManActWeaponOn, "SdrWeapon", false},
      {"SdrWeapon", ManActWeaponOff, "SdrCombat", false},
      {"SdrWeapon", ManActLying, "SdrProne", false},
      {"SdrWeapon", ManActDie, "SdrDie", false},
      {"SdrStand", ManActBinocOn, "SdrBinoc", false},
      {"SdrCombat", ManActBinocOn, "SdrBinoc", false},
      {"SdrCrouch", ManActBinocOn, "SdrBinoc", false},
      {"SdrProne", ManActBinocOn, "SdrBinoc", false},
      {"SdrWeapon", ManActBinocOn, "SdrBinoc", false},
      {"SdrBinoc", ManActBinocOff, "SdrCombat", false},
      {"SdrBinoc", ManActLying, "SdrProne", false},
      {"SdrBinoc", ManActDie, "SdrDie", false},
      {"SdrStand", ManActHandGunOn, "SdrHandGun", false},
      {"SdrCombat", ManActHandGunOn, "SdrHandGun", false},
      {"SdrCrouch", ManActHandGunOn, nullptr, false},
      {"SdrHandGun", ManActCombat, "SdrCombat", false},
      {"SdrHandGun", ManActBinocOn, "SdrBinoc", false},
      {"SdrHandGun", ManActLying, "SdrProne", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.still) + " " + GetManActionNames()[c.action].name.CStr());
    const int still = graph->GetMoveIndex(c.still);
    ASSERT_GE(still, 0);
    const ActionMap* map = graph->GetMoveActionMap(still);
    ASSERT_NE(map, nullptr);
    const int action = graph->GetAction(c.action);
    ASSERT_GE(action, 0) << "the graph names the action";
    const int move = map->GetAction(action).move;
    if (!c.move) {
      EXPECT_LT(move, 0);
      continue;
    }
    ASSERT_EQ(move, graph->GetMoveIndex(c.move)) << graph->GetMoveName(move);
    AutoArray<MoveRef> there, back;
    if (move != still) {
      EXPECT_TRUE(graph->FindPath(there, still, move, nullptr));
    }
    if (c.returns) {
      ASSERT_NE(graph->GetMoveInfo(move), nullptr);
      EXPECT_EQ(there.Size(), 1) << "straight from the still move";
      EXPECT_TRUE(graph->FindPath(back, move, still, nullptr));
      EXPECT_EQ(back.Size(), 1) << "straight back";
      EXPECT_EQ(map->upDegree, graph->GetMoveActionMap(move)->upDegree) << "in the same posture";
    }
  }
  // The launcher posture: held only on the shoulder, where the missile is enabled.
  const int weapon = graph->GetMoveIndex("SdrWeapon");
  ASSERT_GE(weapon, 0);
  EXPECT_EQ(graph->GetMoveActionMap(weapon)->upDegree, ManPosWeapon);
  const auto* held = dynamic_cast<const MoveInfoMan*>(graph->GetMoveInfo(weapon));
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->enableMissile);
  const auto* raising = dynamic_cast<const MoveInfoMan*>(graph->GetMoveInfo(graph->GetMoveIndex("SdrWeaponOn")));
  ASSERT_NE(raising, nullptr);
  EXPECT_FALSE(raising->enableMissile);
  // Binoculars and the pistol each have a standing posture of their own; only the pistol's shows it.
  const int binoc = graph->GetMoveIndex("SdrBinoc");
  ASSERT_GE(binoc, 0);
  EXPECT_EQ(graph->GetMoveActionMap(binoc)->upDegree, ManPosBinoc);
  const int handGun = graph->GetMoveIndex("SdrHandGun");
  ASSERT_GE(handGun, 0);
  EXPECT_EQ(graph->GetMoveActionMap(handGun)->upDegree, ManPosHandGunStand);
  const auto* pistol = dynamic_cast<const MoveInfoMan*>(graph->GetMoveInfo(handGun));
  ASSERT_NE(pistol, nullptr);
  EXPECT_TRUE(pistol->showHandGun);
  EXPECT_FALSE(dynamic_cast<const MoveInfoMan*>(graph->GetMoveInfo(binoc))->showHandGun);
  graph.Free();
  MoveGraphBanks::Clear();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

// The unarmed postures, as shipped: from every posture a soldier may lose or lack his rifle in,
// Civil and CivilLying name moves he can reach, standing and lying without a weapon (the up
// degrees his AI maps to); there the AI's speeds find the posture's own stills, walks, run and
// crawls, so he keeps his posture as he moves; the rifle's postures are reached again from them.
TEST(MoveGraphLoading, TheSampleGraphsUnarmedPosturesAreReachableAndWalkInTheirOwnMoves) {
  RecordingFrameFunctions rec;
  ParamFile file;
  ASSERT_EQ(file.Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/moves.hpp").c_str()), 0);
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgMovesSampleMan");
  const int civil = graph->GetMoveIndex("SdrCivil"), civilProne = graph->GetMoveIndex("SdrCivilProne");
  ASSERT_GE(civil, 0);
  ASSERT_GE(civilProne, 0);
  EXPECT_EQ(graph->GetMoveActionMap(civil)->upDegree, ManPosNoWeapon);
  EXPECT_EQ(graph->GetMoveActionMap(civilProne)->upDegree, ManPosLyingNoWeapon);
  const struct {
    const char* still;
    ManAction action;
    int move;
  } cases[] = {
      {"SdrStand", ManActCivil, civil},           {"SdrCombat", ManActCivil, civil},
      {"SdrCrouch", ManActCivil, civil},          {"SdrProne", ManActCivil, civil},
      {"SdrWeapon", ManActCivil, civil},          {"SdrBinoc", ManActCivil, civil},
      {"SdrHandGun", ManActCivil, civil},         {"SdrCivil", ManActCivil, civil},
      {"SdrCivilProne", ManActCivil, civil},      {"SdrStand", ManActCivilLying, civilProne},
      {"SdrCombat", ManActCivilLying, civilProne}, {"SdrCrouch", ManActCivilLying, civilProne},
      {"SdrProne", ManActCivilLying, civilProne}, {"SdrCivil", ManActCivilLying, civilProne},
      {"SdrCivilProne", ManActCivilLying, civilProne},
      {"SdrCivil", ManActCombat, graph->GetMoveIndex("SdrCombat")},
      {"SdrCivil", ManActStand, graph->GetMoveIndex("SdrStand")},
      {"SdrCivilProne", ManActLying, graph->GetMoveIndex("SdrProne")},
      {"SdrCivil", ManActDie, graph->GetMoveIndex("SdrDie")},
      {"SdrCivil", ManActThrowGrenade, graph->GetMoveIndex("SdrThrow")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.still) + " " + GetManActionNames()[c.action].name.CStr());
    const int still = graph->GetMoveIndex(c.still);
    ASSERT_GE(still, 0);
    const int action = graph->GetAction(c.action);
    ASSERT_GE(action, 0) << "the graph names the action";
    const int move = graph->GetMoveActionMap(still)->GetAction(action).move;
    ASSERT_GE(c.move, 0);
    ASSERT_EQ(move, c.move) << graph->GetMoveName(move);
    AutoArray<MoveRef> there;
    if (move != still) {
      EXPECT_TRUE(graph->FindPath(there, still, move, nullptr));
    }
  }
  // The AI's speeds in the two postures (m/s forward, aside; the fast family is off where the
  // posture's slow move differs from its walk): each names a move of the same posture, the
  // still only for no speed.
  const struct {
    int upDegree;
    float v, s;
    const char* move;
  } speeds[] = {
      {ManPosNoWeapon, 0.0f, 0.0f, "SdrCivil"},         {ManPosNoWeapon, 1.0f, 0.0f, "SdrCivilWalkF"},
      {ManPosNoWeapon, 4.0f, 0.0f, "SdrCivilRunF"},     {ManPosNoWeapon, 4.5f, 1.0f, "SdrCivilRunF"},
      {ManPosNoWeapon, -1.0f, 0.0f, "SdrCivilWalkB"},   {ManPosNoWeapon, 0.0f, -1.0f, "SdrCivilWalkL"},
      {ManPosNoWeapon, 1.0f, 1.0f, "SdrCivilWalkRF"},   {ManPosLyingNoWeapon, 0.0f, 0.0f, "SdrCivilProne"},
      {ManPosLyingNoWeapon, 1.0f, 0.0f, "SdrCivilProneWalkF"}, {ManPosLyingNoWeapon, 4.0f, 0.0f, "SdrCivilProneWalkF"},
      {ManPosLyingNoWeapon, -1.0f, 0.0f, "SdrCivilProneWalkB"},
  };
  for (const auto& c : speeds) {
    SCOPED_TRACE(std::string(c.move) + " " + std::to_string(c.v) + " " + std::to_string(c.s));
    const int expected = graph->GetMoveIndex(c.move);
    ASSERT_GE(expected, 0);
    const ActionMap* map = graph->GetMoveActionMap(graph->FindActionMove(c.upDegree, graph->GetAction(ManActDefault)).move);
    ASSERT_NE(map, nullptr);
    const bool fastOff = c.upDegree == ManPosNoWeapon && map->GetAction(graph->GetAction(ManActSlowF)).move !=
                                                             map->GetAction(graph->GetAction(ManActWalkF)).move;
    const float limit = map->limitFast;
    const ManAction action = AIMovementAction(c.v, c.s, limit, 0.6f * limit, std::min(0.2f * limit, 0.1f), fastOff, false);
    const int move = graph->FindActionMove(c.upDegree, graph->GetAction(action)).move;
    EXPECT_EQ(move, expected) << graph->GetMoveName(move);
    ASSERT_GE(move, 0);
    EXPECT_EQ(graph->GetMoveActionMap(move)->upDegree, c.upDegree) << "he keeps his posture";
  }
  // Lying without a weapon is a posture of its own: the soldier type sees a prone pose without one.
  const int defaultAction = graph->GetAction(ManActDefault);
  EXPECT_EQ(graph->FindActionMove(ManPosNoWeapon, defaultAction).move, civil);
  EXPECT_EQ(graph->FindActionMove(ManPosLyingNoWeapon, defaultAction).move, civilProne);
  graph.Free();
  MoveGraphBanks::Clear();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

namespace {

// Swimming, as shipped: from every posture ashore StartSwim names the swim still and he gets
// there; in the swimming posture the AI's speeds (at most 1.5 m/s in deep water) find the
// stroke ahead, the still without speed; StopSwim stands him up again.
TEST(MoveGraphLoading, TheSampleGraphsSwimFromEveryPostureAshoreAndStandUpAgain) {
  RecordingFrameFunctions rec;
  ParamFile file;
  ASSERT_EQ(file.Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/moves.hpp").c_str()), 0);
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgMovesSampleMan");
  const int swim = graph->GetMoveIndex("SdrSwim"), stroke = graph->GetMoveIndex("SdrSwimF");
  const int stand = graph->GetMoveIndex("SdrStand");
  ASSERT_GE(swim, 0);
  ASSERT_GE(stroke, 0);
  const int start = graph->GetAction(ManActStartSwim), stop = graph->GetAction(ManActStopSwim);
  ASSERT_GE(start, 0) << "the graph names the action";
  ASSERT_GE(stop, 0) << "the graph names the action";
  for (const char* ashore : {"SdrStand", "SdrCombat", "SdrCrouch", "SdrProne", "SdrWeapon", "SdrBinoc", "SdrHandGun",
                             "SdrCivil", "SdrCivilProne", "SdrCombatWalkF", "SdrCivilRunF", "SdrCrouchWalkF"}) {
    SCOPED_TRACE(ashore);
    const int from = graph->GetMoveIndex(ashore);
    ASSERT_GE(from, 0);
    EXPECT_EQ(graph->GetMoveActionMap(from)->GetAction(start).move, swim);
    AutoArray<MoveRef> there;
    EXPECT_TRUE(graph->FindPath(there, from, swim, nullptr));
  }
  for (const int m : {swim, stroke}) {
    SCOPED_TRACE(graph->GetMoveName(m));
    const ActionMap* map = graph->GetMoveActionMap(m);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->upDegree, ManPosSwimming);
    EXPECT_EQ(map->GetAction(stop).move, stand);
    AutoArray<MoveRef> out;
    EXPECT_TRUE(graph->FindPath(out, m, stand, nullptr));
    // No weapon is used swimming.
    const auto* info = dynamic_cast<const MoveInfoMan*>(graph->GetMoveInfo(m));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->disableWeapons);
  }
  EXPECT_EQ(graph->FindActionMove(ManPosSwimming, graph->GetAction(ManActDefault)).move, swim);
  // Ashore, the way from one posture to another never passes through the swim.
  const char* ashore[] = {"SdrStand", "SdrCombat", "SdrCrouch", "SdrProne", "SdrCivil", "SdrCivilProne", "SdrCombatWalkF",
                          "SdrWeapon", "SdrDie"};
  for (const char* from : ashore) {
    for (const char* to : ashore) {
      AutoArray<MoveRef> way;
      if (!graph->FindPath(way, graph->GetMoveIndex(from), graph->GetMoveIndex(to), nullptr)) continue;
      for (int i = 0; i < way.Size(); i++) {
        EXPECT_NE(graph->GetMoveActionMap(way[i].id)->upDegree, ManPosSwimming) << from << " to " << to;
      }
    }
  }
  const ActionMap* map = graph->GetMoveActionMap(swim);
  const float limit = map->limitFast;
  const struct {
    float v, s;
    int move;
  } speeds[] = {{0.0f, 0.0f, swim}, {0.5f, 0.0f, stroke}, {1.5f, 0.0f, stroke}, {1.5f, 0.6f, stroke},
                {1.5f, -0.6f, stroke}, {limit + 1.0f, 0.0f, stroke}};
  for (const auto& c : speeds) {
    const ManAction action = AIMovementAction(c.v, c.s, limit, 0.6f * limit, std::min(0.2f * limit, 0.1f), false, false);
    EXPECT_EQ(map->GetAction(graph->GetAction(action)).move, c.move) << c.v << " " << c.s;
  }
  graph.Free();
  MoveGraphBanks::Clear();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

}  // namespace
