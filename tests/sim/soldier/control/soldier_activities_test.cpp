// A soldier's get-in as his steps run it: waiting for the vehicle, the get-in move and its
// events, the viewer's fade and the seating; a vehicle gone before the end; and a get-in saved
// while it waits for its move, which goes on after loading and gives control back. A user
// action played as a move: performed at the move's action point, what blocks the player's
// input meanwhile, and its saved form.

#include <algorithm>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/tree/param_value.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace soldier_test {
namespace {

// A vehicle that is ready once told so, names one get-in move and notes whom it seats.
class RecordingGetIn : public GetInVehicleFunctions {
public:
  bool PrepareGetIn(Entity& vehicle, int position, int cargoIndex) override { return ready; }
  RStringCT GetInActionName(const Entity& vehicle, int position, int cargoIndex) override {
    asked.push_back(cargoIndex);
    return RStringCT("GetInCargoA");
  }
  void FinishGetIn(Entity& vehicle, Person& soldier, int position, int cargoIndex) override {
    seated.push_back(position * 100 + cargoIndex);
  }
  void PreloadGetInView(Entity& vehicle, int position) override { preloaded.push_back(position); }
  bool ready = false;
  std::vector<int> asked;
  std::vector<int> seated;
  std::vector<int> preloaded;  // the positions whose view was asked for, one a step
};

class FocusOn : public EntityServices {
public:
  bool IsCameraFocus(const Object* object) const override { return object && object == focus; }
  const Object* focus = nullptr;
};

// Saved object ids name the one vehicle of the test.
class OneVehicle : public DamageServices {
public:
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    return vehicle && vehicle->GetObjectId() == id ? SoftLink<Object>(vehicle) : SoftLink<Object>();
  }
  Object* vehicle = nullptr;
};

// A whole soldier as one archive class.
struct SoldierClass : SerializeClass {
  explicit SoldierClass(Man& m) : man(m) {}
  LSError Serialize(ParamArchive& ar) override { return man.Serialize(ar); }
  Man& man;
};

std::string SaveSoldier(Man& man) {
  ParamArchiveSave save(20);
  SoldierClass saved(man);
  EXPECT_EQ(save.Serialize("Unit", saved, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// A new soldier of the type, with a brain, loaded from the text in both passes.
Ref<Soldier> LoadSoldier(ManType& type, const std::string& text) {
  Ref<Soldier> man(new Soldier(&type, 0));
  man->SetBrain(new AIBrain(man.GetRef()));
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  EXPECT_TRUE(load.LoadStream(in));
  SoldierClass loaded(*man);
  for (ParamArchive::Pass pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    EXPECT_EQ(load.Serialize("Unit", loaded, 1), LSOK);
  }
  return man;
}

// The text with every occurrence of `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class GetInActivity : public SoldierFixture {
protected:
  // The stand moves name a get-in move: "A" (2 s, not looped).
  std::string Graphs() const override {
    std::string text = SoldierGraphs();
    auto insert = [&text](const std::string& after, const std::string& added) {
      const size_t at = text.find(after);
      if (at != std::string::npos) text.insert(at + after.size(), added);
    };
    insert("class ManActions { Default = \"\"; Stop = \"\";", " GetInCargoA = \"\"; GetInCargoB = \"\"; GetInCargoC = \"\";");
    insert("Default = \"\"; Stop = \"\"; Die = \"\";", " GetInCargoA = \"\"; GetInCargoB = \"\"; GetInCargoC = \"\";");
    insert("WalkF = \"Walk\";", " GetInCargoA = \"A\"; GetInCargoB = \"A\"; GetInCargoC = \"B\";");
    return text;
  }
  void SetUp() override {
    SoldierFixture::SetUp();
    // The start-up registration of the soldiers' kinds, with the get-in activity among them.
    RegisterSoldierEntityKinds();
    previousFunctions_ = SetGetInVehicleFunctions(&vehicleFunctions_);
    previousServices_ = SetEntityServices(&focus_);
    vehicle_ = new EntityAIFull(static_cast<EntityType*>(nullptr));
    vehicle_->SetObjectId(ObjectId(77));
  }
  void TearDown() override {
    SetEntityServices(previousServices_);
    SetGetInVehicleFunctions(previousFunctions_);
    vehicle_.Free();
    SoldierFixture::TearDown();
  }
  ActivityGetIn* GetIn() const {
    for (int i = 0; i < man_->Activities().Size(); i++) {
      if (auto* a = dynamic_cast<ActivityGetIn*>(man_->Activities()[i].GetRef())) return a;
    }
    return nullptr;
  }
  // Steps until the get-in reaches the state (or ends); false when it did not within 10 s.
  bool StepUntil(ActivityGetIn::Simulation state) {
    for (int i = 0; i < 200; i++) {
      if (!GetIn() || GetIn()->GetSimulation() == state) return GetIn() != nullptr;
      Step(0.05f);
    }
    return false;
  }

  RecordingGetIn vehicleFunctions_;
  FocusOn focus_;
  GetInVehicleFunctions* previousFunctions_ = nullptr;
  EntityServices* previousServices_ = nullptr;
  Ref<EntityAIFull> vehicle_;
};

TEST_F(GetInActivity, WaitsForTheVehiclePlaysItsMoveFadesTheViewerAndSeatsHim) {
  focus_.focus = man_.GetRef();
  ASSERT_TRUE(man_->StartGetInPosition(vehicle_.GetRef(), 5, 7));
  EXPECT_FALSE(man_->StartGetInPosition(vehicle_.GetRef(), 5, 7)) << "one get-in at a time";
  EXPECT_TRUE(man_->ActivitiesDisableControl());
  // Not ready: the soldier stops and asks again every step.
  for (int i = 0; i < 3; i++) Step(0.05f);
  ASSERT_NE(GetIn(), nullptr);
  EXPECT_EQ(GetIn()->GetSimulation(), ActivityGetIn::kStartGetIn);
  EXPECT_STREQ(Current(), "Stand");
  EXPECT_TRUE(vehicleFunctions_.asked.empty());
  EXPECT_TRUE(vehicleFunctions_.preloaded.empty()) << "nothing to preload before the vehicle is ready";

  vehicleFunctions_.ready = true;
  Step(0.05f);
  EXPECT_EQ(vehicleFunctions_.asked, std::vector<int>{7});
  EXPECT_TRUE(man_->HasActionContext(ActionContextBase::kGetIn));
  EXPECT_FALSE(man_->HasActionContext(ActionContextBase::kUserAction));
  EXPECT_FALSE(man_->StartGetInPosition(vehicle_.GetRef(), 5, 7)) << "a get-in context is pending";
  ASSERT_TRUE(StepUntil(ActivityGetIn::kWaitForAnimationEnd));
  EXPECT_STREQ(Current(), "A");
  ASSERT_TRUE(StepUntil(ActivityGetIn::kFadeOut));
  EXPECT_TRUE(vehicleFunctions_.seated.empty());
  // The viewer's position view is asked for every step of the move.
  ASSERT_FALSE(vehicleFunctions_.preloaded.empty());
  EXPECT_EQ(std::count(vehicleFunctions_.preloaded.begin(), vehicleFunctions_.preloaded.end(), 5),
            static_cast<long>(vehicleFunctions_.preloaded.size()));
  const size_t preloadsBeforeFade = vehicleFunctions_.preloaded.size();

  // Four steps of 0.05 s: 0.8; the fifth caps the fade at exactly 1.
  const float start = GetIn()->GetFadeOut();
  EXPECT_EQ(start, 0.0f);
  for (int i = 0; i < 4; i++) Step(0.05f);
  EXPECT_NEAR(GetIn()->GetFadeOut(), 0.8f, 1e-5f);
  EXPECT_EQ(vehicleFunctions_.preloaded.size(), preloadsBeforeFade + 4) << "and every step of the fade";
  EngineRecording engine;
  GetIn()->Draw(engine);
  EXPECT_EQ(engine.Calls(), std::vector<std::string>{"fill cc000000"});
  Step(0.05f);
  ASSERT_NE(GetIn(), nullptr);
  EXPECT_EQ(GetIn()->GetFadeOut(), 1.0f);
  EXPECT_EQ(GetIn()->GetSimulation(), ActivityGetIn::kFinishGetIn);
  Step(0.05f);
  EXPECT_EQ(vehicleFunctions_.seated, std::vector<int>{507});
  EXPECT_EQ(GetIn(), nullptr);
  EXPECT_FALSE(man_->ActivitiesDisableControl());
}

TEST_F(GetInActivity, ANonViewerSkipsTheFadeAndAVanishedVehicleSeatsNobody) {
  vehicleFunctions_.ready = true;
  ASSERT_TRUE(man_->StartGetInPosition(vehicle_.GetRef(), 5, 0));
  ASSERT_TRUE(StepUntil(ActivityGetIn::kFadeOut));
  Step(0.05f);
  ASSERT_NE(GetIn(), nullptr);
  EXPECT_EQ(GetIn()->GetFadeOut(), 1.0f) << "no viewer: black at once";
  EXPECT_EQ(GetIn()->GetSimulation(), ActivityGetIn::kFinishGetIn);
  Step(0.05f);
  EXPECT_EQ(vehicleFunctions_.seated, std::vector<int>{500});
  EXPECT_TRUE(vehicleFunctions_.preloaded.empty()) << "only for the viewer";
  // The get-in has ended, but its move still plays with the get-in's context: that alone keeps
  // a second get-in from starting.
  ASSERT_EQ(GetIn(), nullptr);
  ASSERT_TRUE(man_->HasActionContext(ActionContextBase::kGetIn));
  EXPECT_FALSE(man_->StartGetInPosition(vehicle_.GetRef(), 5, 0));
  EXPECT_EQ(man_->Activities().Size(), 0);

  // The viewer's vehicle goes while the screen fades: black at once, nobody seated.
  // The get-in move still carries its context to its end; then the next get-in may start.
  for (int i = 0; i < 200 && man_->HasActionContext(ActionContextBase::kGetIn); i++) Step(0.05f);
  focus_.focus = man_.GetRef();
  vehicleFunctions_.seated.clear();
  Ref<EntityAIFull> other(new EntityAIFull(static_cast<EntityType*>(nullptr)));
  ASSERT_TRUE(man_->StartGetInPosition(other.GetRef(), 2, -1));
  ASSERT_TRUE(StepUntil(ActivityGetIn::kFadeOut));
  Step(0.05f);
  ASSERT_LT(GetIn()->GetFadeOut(), 1.0f);
  other.Free();
  Step(0.05f);
  EXPECT_EQ(GetIn()->GetFadeOut(), 1.0f);
  for (int i = 0; i < 3; i++) Step(0.05f);
  EXPECT_EQ(GetIn(), nullptr);
  EXPECT_TRUE(vehicleFunctions_.seated.empty());
  EXPECT_FALSE(man_->ActivitiesDisableControl());
}

TEST_F(GetInActivity, AGetInSavedWhileItsMoveWaitsGoesOnAfterLoadingAndGivesControlBack) {
  vehicleFunctions_.ready = true;
  ASSERT_TRUE(man_->StartGetInPosition(vehicle_.GetRef(), 5, 1));
  ASSERT_TRUE(StepUntil(ActivityGetIn::kWaitForAnimationEnd));

  ParamArchiveSave save(1);
  {
    ParamArchive item;
    ASSERT_TRUE(save.OpenSubclass("Activity", item));
    ASSERT_EQ(GetIn()->Serialize(item), LSOK);
    save.CloseSubclass(item);
  }
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string saved(out.str(), out.pcount());
  for (const char* key : {"simulation=2;", "draw=0;", "cargoIndex=1;", "position=5;", "oid=77;"}) {
    EXPECT_NE(saved.find(key), std::string::npos) << key << " in " << saved;
  }
  // The same get-in saved while it still waited for its move to begin (as the saved form is
  // laid out: the vehicle's id, the position, the seat, the fade and the two state indices).
  const std::string waiting =
      "version=1;\nclass Activity { class vehicle { oid=77; }; position=5; cargoIndex=1; fadeOut=0;"
      " class State { simulation=1; draw=0; }; };\n";

  OneVehicle damage;
  damage.vehicle = vehicle_.GetRef();
  DamageServices* previousDamage = SetDamageServices(&damage);
  for (const std::string& text : {saved, waiting}) {
    SCOPED_TRACE(text);
    // A new soldier loads it: the move that carried its context is not part of the save.
    Ref<Soldier> loaded(new Soldier(type_.GetRef(), 0));
    loaded->SetBrain(new AIBrain(loaded.GetRef()));
    Ref<EntityActivity> activity(CreateEntityActivity("GetIn"));
    ASSERT_NE(activity, nullptr);
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    ASSERT_TRUE(load.LoadStream(in));
    for (ParamArchive::Pass pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      load.SetPass(pass);
      ParamArchive item;
      ASSERT_TRUE(load.OpenSubclass("Activity", item));
      ASSERT_EQ(activity->Serialize(item), LSOK);
      load.CloseSubclass(item);
    }
    auto* getIn = dynamic_cast<ActivityGetIn*>(activity.GetRef());
    ASSERT_NE(getIn, nullptr);
    EXPECT_EQ(getIn->GetVehicle(), vehicle_.GetRef());
    EXPECT_EQ(getIn->GetCargoIndex(), 1);
    loaded->AddActivity(activity.GetRef());
    EXPECT_TRUE(loaded->ActivitiesDisableControl());

    vehicleFunctions_.seated.clear();
    for (int i = 0; i < 200 && loaded->ActivitiesDisableControl(); i++) {
      loaded->SimulateAI(0.05f, 0);
      loaded->Simulate(0.05f, 0);
      now += 0.05f;
    }
    EXPECT_FALSE(loaded->ActivitiesDisableControl());
    EXPECT_EQ(vehicleFunctions_.seated, std::vector<int>{501});
    loaded->SetBrain(nullptr);
  }
  SetDamageServices(previousDamage);
}

// The whole soldier saved while his get-in waits for its move (the move still queued) and while
// the move plays: the loaded move carries the context, whose events come back to the loaded
// get-in, so the get-in goes on from where it was, without asking the vehicle for its move again.
TEST_F(GetInActivity, ASoldierSavedDuringHisGetInIsSeatedByTheLoadedMovesContext) {
  vehicleFunctions_.ready = true;
  OneVehicle damage;
  damage.vehicle = vehicle_.GetRef();
  DamageServices* previousDamage = SetDamageServices(&damage);
  // The get-in switches to its move at once, so it is always saved with its move playing (the
  // wait for the move's start lasts no longer than the call that switches).
  {
    const ActivityGetIn::Simulation at = ActivityGetIn::kWaitForAnimationEnd;
    man_->ClearActivities();
    man_->SwitchMoveId(MoveId(Move("Stand"), false), nullptr, false);
    vehicleFunctions_.asked.clear();
    ASSERT_TRUE(man_->StartGetInPosition(vehicle_.GetRef(), 5, 1));
    ASSERT_TRUE(StepUntil(at));
    const std::string saved = SaveSoldier(*man_);
    for (const char* key : {"type=\"animation\";", "function=1;", "activityType=\"GetIn\";", "class getIn", "class cancel"}) {
      EXPECT_NE(saved.find(key), std::string::npos) << key << " in " << saved;
    }
    ASSERT_EQ(vehicleFunctions_.asked.size(), 1u);

    Ref<Soldier> loaded = LoadSoldier(*type_, saved);
    ASSERT_EQ(loaded->Activities().Size(), 1);
    EXPECT_TRUE(loaded->HasActionContext(ActionContextBase::kGetIn));
    auto* getIn = dynamic_cast<ActivityGetIn*>(loaded->Activities()[0].GetRef());
    ASSERT_NE(getIn, nullptr);
    EXPECT_EQ(getIn->GetSimulation(), at);
    vehicleFunctions_.seated.clear();
    for (int i = 0; i < 200 && loaded->ActivitiesDisableControl(); i++) {
      loaded->SimulateAI(0.05f, 0);
      loaded->Simulate(0.05f, 0);
      now += 0.05f;
    }
    EXPECT_FALSE(loaded->ActivitiesDisableControl());
    EXPECT_EQ(vehicleFunctions_.seated, std::vector<int>{501});
    EXPECT_EQ(vehicleFunctions_.asked.size(), 1u) << "the loaded move goes on: no new get-in move";
    loaded->SetBrain(nullptr);

    // The same save whose move the graph lacks: the move never plays, so its context is dropped
    // with a message, and the get-in, with nothing to bind to, goes on as a get-in loaded without
    // its move does (see above) instead of waiting on a context that never fires.
    const std::string unknown = Replaced(saved, "id=\"A\"", "id=\"Gone\"");
    ASSERT_NE(unknown, saved);
    Ref<Soldier> lost = LoadSoldier(*type_, unknown);
    EXPECT_TRUE(rec_.AnyContains("Unknown move Gone: its action context is dropped"));
    EXPECT_FALSE(lost->HasActionContext(ActionContextBase::kGetIn));
    for (int i = 0; i < 200 && lost->ActivitiesDisableControl(); i++) {
      lost->SimulateAI(0.05f, 0);
      lost->Simulate(0.05f, 0);
      now += 0.05f;
    }
    EXPECT_FALSE(lost->ActivitiesDisableControl());
    lost->SetBrain(nullptr);
  }
  SetDamageServices(previousDamage);
}

// A truck with three cargo get-in moves, asked through the transports' installed get-in
// functions: seat 7 (past the list) takes the third move, seat -1 the first; a soldier's get-in
// into seat 7 plays the third move's animation and seats him.
TEST_F(GetInActivity, ACargoSeatPastTheTrucksListTakesItsLastGetInMoveAndNoSeatTheFirst) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 8;
  type->cargoCompartments.Add(1);
  for (const char* move : {"GetInCargoA", "GetInCargoB", "GetInCargoC"}) type->cargoGetInAction.Add(RStringCT(move));
  Ref<Transport> truck(new Transport(type.GetRef()));
  InstallTransportGetInFunctions();
  GetInVehicleFunctions& functions = *GetGetInVehicleFunctions();
  EXPECT_STREQ(functions.GetInActionName(*truck, 5, 7).CStr(), "GetInCargoC");
  EXPECT_STREQ(functions.GetInActionName(*truck, 5, -1).CStr(), "GetInCargoA");
  EXPECT_STREQ(functions.GetInActionName(*truck, 5, 1).CStr(), "GetInCargoB");
  EXPECT_STREQ(functions.GetInActionName(*truck, 5, 2).CStr(), "GetInCargoC");

  ASSERT_TRUE(man_->StartGetInPosition(truck.GetRef(), 5, 7));
  ASSERT_TRUE(StepUntil(ActivityGetIn::kWaitForAnimationEnd));
  EXPECT_STREQ(Current(), "B");
  for (int i = 0; i < 200 && GetIn(); i++) Step(0.05f);
  EXPECT_EQ(GetIn(), nullptr);
  EXPECT_EQ(truck->GetCargo(7), man_.GetRef());
  SetGetInVehicleFunctions(&vehicleFunctions_);
}

// The shipped truck's cargo get-in moves: three, each an action the shipped soldier's graph
// plays as a get-in move.
TEST(SampleTruckContent, ItsThreeCargoGetInActionsAreGetInMovesOfTheSampleSoldier) {
  ParamFile file;
  ASSERT_EQ(file.Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/config.cpp").c_str()), 0);
  const ParamEntryPtr entries = file >> "CfgVehicles" >> "SampleTruck" >> "cargoGetInAction";
  ASSERT_EQ(entries->GetSize(), 3);
  Ref<MovesTypeMan> graph(new MovesTypeMan);
  graph->Load(file, "CfgMovesSampleMan");
  for (int i = 0; i < entries->GetSize(); i++) {
    const RStringCT action = (*entries)[i].GetValue();
    SCOPED_TRACE(action.CStr());
    int move = -1;
    for (int m = 0; m < graph->ActionMaps().Size() && move < 0; m++) {
      if (graph->ActionMaps()[m]) move = graph->ActionMaps()[m]->GetAction(action.CStr()).move;
    }
    ASSERT_GE(move, 0);
    EXPECT_EQ(std::string(graph->GetMoveName(move)).rfind("SdrGetIn", 0), 0u) << graph->GetMoveName(move);
  }
  graph.Free();
  MoveGraphBanks::Clear();
  CollisionCapsuleBank::Clear();
  AnimationRTBank::Clear();
}

// A saved get-in whose position is no get-in place is refused with a message and ends.
TEST_F(GetInActivity, ALoadedPositionOutsideThePlacesEndsTheGetIn) {
  vehicleFunctions_.ready = true;
  for (int position : {0, 7, -1, 1, 6}) {
    SCOPED_TRACE(position);
    const std::string text = "version=1;\nclass Activity { position=" + std::to_string(position) +
                             "; cargoIndex=0; fadeOut=0; class State { simulation=0; draw=0; }; };\n";
    Ref<EntityActivity> activity(CreateEntityActivity("GetIn"));
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    ASSERT_TRUE(load.LoadStream(in));
    ParamArchive item;
    ASSERT_TRUE(load.OpenSubclass("Activity", item));
    ASSERT_EQ(activity->Serialize(item), LSOK);
    load.CloseSubclass(item);
    const bool place = position >= 1 && position <= 6;
    const std::string message = "Get-in position " + std::to_string(position) + " is not a place to get in";
    EXPECT_EQ(rec_.AnyContains(message), !place);
    EXPECT_EQ(dynamic_cast<ActivityGetIn*>(activity.GetRef())->GetSimulation(),
              place ? ActivityGetIn::kStartGetIn : ActivityGetIn::kNoSimulation);
  }
}

TEST_F(GetInActivity, SavedStatesOutsideTheTablesEndTheGetIn) {
  const char* text = "version=1;\nclass Activity { position=5; cargoIndex=0; fadeOut=0; class State { simulation=9; draw=1; }; };\n";
  Ref<EntityActivity> activity(CreateEntityActivity("getin"));
  ASSERT_NE(activity, nullptr);
  QIStrStream in(text, static_cast<uint32_t>(std::string(text).size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  ParamArchive item;
  ASSERT_TRUE(load.OpenSubclass("Activity", item));
  ASSERT_EQ(activity->Serialize(item), LSOK);
  load.CloseSubclass(item);
  auto* getIn = dynamic_cast<ActivityGetIn*>(activity.GetRef());
  EXPECT_EQ(getIn->GetSimulation(), ActivityGetIn::kNoSimulation);
  EXPECT_EQ(getIn->GetDrawState(), ActivityGetIn::kDrawFade);
  man_->AddActivity(activity.GetRef());
  Step(0.05f);
  EXPECT_TRUE(man_->Activities().Size() == 0);
  EXPECT_EQ(CreateEntityActivity("Gear"), nullptr) << "gear activities are not kept across a save";
}

// A target that notes the actions performed on it and by whom.
class ActionTarget : public EntityAIFull {
public:
  ActionTarget() : EntityAIFull(static_cast<EntityType*>(nullptr)) {}
  // A ladder's climb, and (when asked) a get-in place ranked above it.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override {
    if (ladder) actions.Add(new ActionLadder(ATLadderOnUp, this, 0)).priority = 0.5f;
    if (getIn) actions.Add(new ActionBasic(ATGetInCargo, this)).priority = 0.9f;
  }
  bool ladder = false, getIn = false;
  void PerformAction(const Action& action, AIBrain* unit) override {
    performed.push_back(action.GetType());
    performers.push_back(unit);
  }
  std::vector<int> performed;
  std::vector<AIBrain*> performers;
};

class UIActionActivity : public SoldierFixture {
protected:
  // Standing, "PutDown" plays "A" and "Gear" plays "B" (2 s each, not looped).
  std::string Graphs() const override {
    std::string text = SoldierGraphs();
    auto insert = [&text](const std::string& after, const std::string& added) {
      const size_t at = text.find(after);
      if (at != std::string::npos) text.insert(at + after.size(), added);
    };
    insert("class ManActions { Default = \"\"; Stop = \"\";", " PutDown = \"\"; Gear = \"\";");
    insert("Default = \"\"; Stop = \"\"; Die = \"\";", " PutDown = \"\"; Gear = \"\";");
    insert("WalkF = \"Walk\";", " PutDown = \"A\"; Gear = \"B\";");
    // Standing lets the automatic actions run.
    insert("class Stand : MoveBase {", " enableAutoActions = 1;");
    return text;
  }
  void SetUp() override {
    SoldierFixture::SetUp();
    RegisterSoldierEntityKinds();
    target_ = new ActionTarget();
  }
  void TearDown() override {
    target_.Free();
    SoldierFixture::TearDown();
  }
  const ActivityUIAction* Pending() const {
    for (int i = 0; i < man_->Activities().Size(); i++) {
      if (auto* a = dynamic_cast<const ActivityUIAction*>(man_->Activities()[i].GetRef())) return a;
    }
    return nullptr;
  }
  Ref<ActionTarget> target_;
};

TEST_F(UIActionActivity, TheActionIsPerformedWhenItsMoveReachesTheActionPoint) {
  man_->StartUIAction(ActionWeapon(ATTakeWeapon, target_.GetRef(), RStringCT("Rifle")), man_->PersonBrain());
  ASSERT_NE(Pending(), nullptr);
  EXPECT_TRUE(man_->IsPerformingUserAction());
  EXPECT_TRUE(target_->performed.empty()) << "not before the move";
  for (int i = 0; i < 200 && Pending(); i++) Step(0.05f);
  EXPECT_EQ(Pending(), nullptr);
  EXPECT_EQ(target_->performed, std::vector<int>{ATTakeWeapon});
  EXPECT_EQ(target_->performers, std::vector<AIBrain*>{man_->PersonBrain()});
  EXPECT_FALSE(man_->IsPerformingUserAction());

  // Cancelled before its action point, the action is not performed.
  man_->StartUIAction(ActionWeapon(ATTakeWeapon, target_.GetRef(), RStringCT("Rifle")), man_->PersonBrain());
  ASSERT_NE(Pending(), nullptr);
  man_->Activities()[0]->OnEvent(1);
  Step(0.05f);
  EXPECT_EQ(Pending(), nullptr);
  EXPECT_EQ(target_->performed.size(), 1u);

  // One without a move of its own is carried out at once; a bag action without a bag is dropped.
  man_->StartUIAction(ActionBasic(ATHealSoldier, target_.GetRef()), man_->PersonBrain());
  EXPECT_EQ(target_->performed.back(), ATHealSoldier);
  man_->StartUIAction(ActionBasic(ATDropBag, target_.GetRef()), man_->PersonBrain());
  EXPECT_EQ(Pending(), nullptr);
  EXPECT_FALSE(man_->IsPerformingUserAction());
}

TEST_F(UIActionActivity, OnlyATakeOrTheGearBlocksThePlayersInputOnFoot) {
  struct Case {
    UIActionType type;
    bool player;
    bool blocks;
  };
  const Case cases[] = {
      {ATTakeWeapon, true, true}, {ATTakeDropMagazine, true, true}, {ATGear, true, true},
      {ATOpenBag, true, true},    {ATRearm, true, false},           {ATTakeBag, true, false},
      {ATGear, false, false},  // an AI soldier
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UIActionTypeName(c.type));
    Ref<Soldier> soldier(new Soldier(type_.GetRef(), 0));
    soldier->SetBrain(new AIBrain(soldier.GetRef()));
    soldier->PersonBrain()->SetPlayer(c.player);
    EXPECT_FALSE(soldier->HasBlockingAction());
    soldier->StartUIAction(ActionBasic(c.type, target_.GetRef()), soldier->PersonBrain());
    EXPECT_TRUE(soldier->IsPerformingUserAction());
    EXPECT_EQ(soldier->HasBlockingAction(), c.blocks);
    EXPECT_FALSE(soldier->ActivitiesDisableControl()) << "a user action or the gear leaves him his controls";
    // Once performed, nothing blocks.
    for (int i = 0; i < 200 && soldier->IsPerformingUserAction(); i++) {
      soldier->SimulateAI(0.05f, 0);
      soldier->Simulate(0.05f, 0);
      now += 0.05f;
    }
    EXPECT_FALSE(soldier->HasBlockingAction());
    soldier->SetBrain(nullptr);
  }
}

// The gear, opened when its move reaches the action point, only for a soldier simulated here: a
// remote soldier's gear activity ends there too, with nothing performed.
TEST_F(UIActionActivity, TheGearOpensOnlyForALocalSoldier) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "remote");
    target_->performed.clear();
    man_->SetLocal(local);
    Ref<ActivityGear> gear(new ActivityGear(target_.GetRef(), ATGear));
    EXPECT_TRUE(gear->Simulate(*man_, 0.05f, 0)) << "waits for its move";
    gear->OnEvent(2);  // the move reached its action point
    EXPECT_EQ(gear->GetSimulation(), ActivityGear::kOpenDialog);
    EXPECT_FALSE(gear->Simulate(*man_, 0.05f, 0)) << "ends either way";
    EXPECT_EQ(target_->performed, local ? std::vector<int>{ATGear} : std::vector<int>{});
    EXPECT_FALSE(gear->Simulate(*man_, 0.05f, 0));
    EXPECT_EQ(target_->performed.size(), local ? 1u : 0u) << "once";
  }
  man_->SetLocal(true);
}

// The whole soldier saved while his user action waits for its move: after loading, the loaded
// move's context drives the loaded action, which the target performs for the loaded soldier. A
// save whose move lost its context ends the action at once; a context of an unknown type is
// reported and leaves none.
TEST_F(UIActionActivity, ASoldierSavedBeforeHisActionsMoveCarriesItOutAfterLoading) {
  target_->SetObjectId(ObjectId(78));
  man_->StartUIAction(ActionMagazineType(ATTakeMagazine, target_.GetRef(), RStringCT("Clip")), man_->PersonBrain());
  ASSERT_NE(Pending(), nullptr);
  Step(0.05f);
  ASSERT_NE(Pending(), nullptr);
  ASSERT_EQ(Pending()->GetSimulation(), ActivityUIAction::kStartAction);
  const std::string saved = SaveSoldier(*man_);
  for (const char* key : {"type=\"TakeMagazine\";", "name=\"Clip\";", "oid=78;", "simulation=1;",
                          "type=\"animation\";", "function=4;", "activityType=\"UIAction\";"}) {
    EXPECT_NE(saved.find(key), std::string::npos) << key << " in " << saved;
  }

  OneVehicle damage;
  damage.vehicle = target_.GetRef();
  DamageServices* previousDamage = SetDamageServices(&damage);
  auto run = [&](const std::string& text) {
    Ref<Soldier> loaded = LoadSoldier(*type_, text);
    AIBrain* brain = loaded->PersonBrain();
    int steps = 0;
    for (; steps < 200 && loaded->Activities().Size() > 0; steps++) {
      loaded->SimulateAI(0.05f, 0);
      loaded->Simulate(0.05f, 0);
      now += 0.05f;
    }
    EXPECT_EQ(loaded->Activities().Size(), 0);
    loaded->SetBrain(nullptr);
    return std::make_pair(brain, steps);
  };
  const auto [brain, steps] = run(saved);
  EXPECT_EQ(target_->performed, std::vector<int>{ATTakeMagazine});
  EXPECT_EQ(target_->performers, std::vector<AIBrain*>{brain});
  EXPECT_GT(steps, 1) << "at the move's action point, not at once";

  // No context to carry it: the action ends on its first step, and nothing is performed.
  target_->performed.clear();
  run(Replaced(saved, "type=\"animation\"", "type=\"sideways\""));
  EXPECT_TRUE(rec_.AnyContains("Unknown action context type: sideways"));
  EXPECT_TRUE(target_->performed.empty());
  SetDamageServices(previousDamage);
  EXPECT_EQ(CreateEntityActivity("Gear"), nullptr) << "the gear activity is not made again from a save";
}

// The player's soldier touching a ladder's object climbs on once the climb has been the best
// candidate for 0.75 s; a better get-in place blocks it; it runs once until he touches another
// object, and coming back waits again.
TEST_F(UIActionActivity, TouchingALadderClimbsOnAfterThreeQuartersOfASecondOnce) {
  Ref<AIUnit> unit(new AIUnit(man_.GetRef()));
  unit->SetPlayer(true);
  man_->SetBrain(unit.GetRef());
  Ref<ActionTarget> other = new ActionTarget();
  target_->ladder = true;
  auto touch = [&](ActionTarget& object, float seconds) {
    for (float t = 0.0f; t < seconds; t += 0.25f) {
      man_->CheckAutoAction(&object);
      now += 0.25f;
    }
  };
  // First seen now: it is the candidate from here on.
  touch(*target_, 0.5f);
  man_->CheckAutoAction(target_.GetRef());
  EXPECT_FALSE(Pending()) << "0.5 s";
  now += 0.3f;
  man_->CheckAutoAction(target_.GetRef());
  ASSERT_TRUE(Pending()) << "0.8 s";
  EXPECT_EQ(Pending()->GetAction()->GetType(), ATLadderOnUp);
  man_->ClearActivities();
  touch(*target_, 2.0f);
  EXPECT_FALSE(Pending()) << "once per touched object";

  // Another object, then back: the wait starts again.
  touch(*other, 0.25f);
  touch(*target_, 0.5f);
  EXPECT_FALSE(Pending());
  touch(*target_, 0.5f);
  EXPECT_TRUE(Pending());
  man_->ClearActivities();

  // A get-in place ranked above the climb blocks it.
  touch(*other, 0.25f);
  target_->getIn = true;
  touch(*target_, 2.0f);
  EXPECT_FALSE(Pending());
  // An AI soldier never climbs on his own.
  unit->SetPlayer(false);
  target_->getIn = false;
  touch(*other, 0.25f);
  touch(*target_, 2.0f);
  EXPECT_FALSE(Pending());
  // Nor a player in a move that does not let automatic actions run (lying).
  unit->SetPlayer(true);
  man_->SwitchMoveId(MoveId(Move("Lie"), false), nullptr, false);
  touch(*other, 0.25f);
  touch(*target_, 2.0f);
  EXPECT_FALSE(Pending());
  man_->SetBrain(nullptr);
}

}  // namespace
}  // namespace soldier_test
