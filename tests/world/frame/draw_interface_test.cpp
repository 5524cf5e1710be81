#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/title_status.hpp"
#include "d3d9/engine_recording.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "net/network_manager.hpp"
#include "render/frame_statistics.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "tests/world/frame/test_frame_landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "ui/loading_screen_display.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/frame/world_frame_state.hpp"

namespace world_test {
namespace {

using Groups = std::vector<std::string>;

// The record without the draw-modulation resets each pass of the scene ends with.
// The record without the per-context state the passes switch (modulation, shadow receiving,
// recorded-buffer replays, primitive flushes, fades).
std::vector<std::string> WithoutModulation(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    bool state = false;
    for (const char* p : {"modulation ", "receiveShadows ", "copyBuffer", "flushPrimitives", "fade "}) {
      state = state || c.rfind(p, 0) == 0;
    }
    if (!state) out.push_back(c);
  }
  return out;
}

// A network manager in a chosen client state.
class StateNetworkManager : public INetworkManager {
public:
  int GetClientState() const override { return clientState; }
  int clientState = 0;
};

// A world on the recording null device with a flat landscape.
class DrawInterfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    seed_ = GRandGen.GetSeed();
    clock_ = GClock;
    recorder_ = std::make_unique<World>(&recording_, false);
    // The world's construction hands the engine the scene's sky colours; the tests record
    // what drawing does.
    recording_.ClearCalls();
    TheWorld = recorder_.get();
    landscape_ = std::make_unique<Landscape>(&recording_, recorder_.get());
    TheScene->SetLandscape(landscape_.get());
    TheLandscape = landscape_.get();
  }
  void TearDown() override {
    recorder_.reset();
    landscape_.reset();
    GRandGen.SetSeed(seed_);
    GClock = clock_;
  }
  test_support::RecordingFrameFunctions log_;
  EngineRecording recording_;
  std::unique_ptr<Landscape> landscape_;
  std::unique_ptr<World> recorder_;
  uint32_t seed_ = 0;
  Clock clock_;
};

TEST_F(DrawInterfaceTest, LoadingScreenAloneIsDrawn) {
  recorder_->StartLoadingScreen("loading");
  recorder_->CreateMainDisplay();
  recorder_->DrawInterface(false, false);
  EXPECT_EQ(recording_.Calls(), (std::vector<std::string>{"group loadingScreen", "end"}));
}

TEST_F(DrawInterfaceTest, LayersInTheirOrder) {
  recorder_->CreateMainDisplay();
  recorder_->SetInterruptDisplay(new Display(1));
  recorder_->AddUserDialog(new Display(2), 1.0f);
  recorder_->AddUserDialog(new Display(3), 2.0f);
  recorder_->SetChatInput(new Display(4));
  recorder_->SetChannelDisplay(new Display(5));
  recorder_->SetMessageBox(new Display(6));
  recorder_->SetOverlayDisplay(new Display(7));
  recorder_->DrawInterface(false, false);
  const std::vector<std::string> expected = {
      "reset2D",           "vision 0 0 3 1",       "fill ff000000",       "group sceneOverlay",
      "end",               "group landscapeInterface", "end",             "group interruptDisplay",
      "end",               "group mainDisplay",    "end",                 "group dialog",
      "end",               "group dialog",         "end",                 "group chatInput",
      "end",               "group channelDisplay", "end",                 "group chatMessages",
      "end",               "group messageBox",     "end",                 "group networkIndicators",
      "end",               "finish2D",             "vision 0 0 1 1"};
  EXPECT_EQ(recording_.Calls(), expected);
}

// A title whose drawing shows as a group of the engine.
class GroupTitle : public TitleEffect {
public:
  explicit GroupTitle(const char* name) : name_(name) {}
  void Draw(Engine& engine) override {
    engine.BeginDrawGroup(name_);
    engine.EndDrawGroup();
  }
  void Simulate(float) override {}
  void Terminate(float) override {}
  void Prolong(float) override {}
  bool IsReady() const override { return ready; }
  bool IsTerminated() const override { return false; }
  void SetDuration(float) override {}
  void SetObject(const RStringCT&, const Vector3&) override {}
  void SetResource(const ParamEntry&) override {}
  void SetText(const RStringCT&, bool) override {}
  bool ready = true;

private:
  const char* name_;
};

// The titles lie over the mini map and under the displays: the layers from 0 up, then the
// title effect; a title still loading is left out.
TEST_F(DrawInterfaceTest, TitlesBetweenTheLandscapePassAndTheDisplays) {
  const bool active = AppActive;
  AppActive = true;
  recorder_->CreateMainDisplay();
  Ref<GroupTitle> layer0(new GroupTitle("title layer 0"));
  Ref<GroupTitle> layer1(new GroupTitle("title layer 1"));
  Ref<GroupTitle> loading(new GroupTitle("title loading"));
  Ref<GroupTitle> effect(new GroupTitle("title effect"));
  loading->ready = false;
  recorder_->SetTitleLayer(1, layer1.GetRef());
  recorder_->SetTitleLayer(0, layer0.GetRef());
  recorder_->SetTitleLayer(2, loading.GetRef());
  recorder_->SetTitleEffect(effect.GetRef());
  ASSERT_TRUE(recorder_->GameHasInput());
  recorder_->DrawInterface(false, false);
  EXPECT_EQ(recording_.Groups(), (Groups{"landscapeInterface", "title layer 0", "title layer 1", "title effect",
                                         "mainDisplay", "chatMessages", "networkIndicators"}));
  AppActive = active;
}

TEST_F(DrawInterfaceTest, MapWithOverlayDrawsTheOverlayOverTheMapWithoutBlack) {
  recorder_->SetMapDisplay(new Display(12));
  recorder_->SetMapShown(true);
  recorder_->SetOverlayDisplay(new Display(7));
  recorder_->DrawInterface(false, false);
  EXPECT_EQ(recording_.Groups(), (Groups{"map", "sceneOverlay", "landscapeInterface", "chatMessages",
                                         "networkIndicators"}));
  for (const std::string& call : recording_.Calls()) EXPECT_NE(call.rfind("fill", 0), 0u) << call;
}

TEST_F(DrawInterfaceTest, ScoreTableBetweenRounds) {
  StateNetworkManager network;
  INetworkManager* saved = SetNetworkManager(&network);
  for (int state : {11, 12, 10}) {
    network.clientState = state;
    recording_.ClearCalls();
    recorder_->DrawInterface(false, false);
    const Groups groups = recording_.Groups();
    const bool table = std::find(groups.begin(), groups.end(), "scoreTable") != groups.end();
    EXPECT_EQ(table, state != 10) << state;
  }
  SetNetworkManager(saved);
}

// The connection indicators hand the session's status to the window caption.
TEST_F(DrawInterfaceTest, ConnectionStatusReachesTheCaption) {
  class StatusNetworkManager : public INetworkManager {
  public:
    void GetConnectionStatus(bool& lost, bool& desync, RStringCT& text) const override {
      lost = true;
      text = RStringCT("3 players");
    }
  } network;
  INetworkManager* saved = SetNetworkManager(&network);
  recorder_->DrawInterface(false, false);
  SetNetworkManager(saved);
  EXPECT_TRUE(GetTitleStatus().lostConnection);
  EXPECT_FALSE(GetTitleStatus().secondState);
  EXPECT_STREQ(GetTitleStatus().text.CStr(), "3 players");
  // Without a session the status is cleared again.
  recorder_->DrawInterface(false, false);
  EXPECT_FALSE(GetTitleStatus().lostConnection);
  EXPECT_TRUE(GetTitleStatus().text.IsEmpty());
}

// An interface, a camera entity and a person that mark what they draw as engine groups.
class OverlayUI : public AbstractUI {
public:
  explicit OverlayUI(Engine* engine) : engine_(engine) {}
  void DrawHUD(const Camera&, int cameraType, Entity* entity) override {
    Mark(entity ? "hud of the entity" : "hud of the transport");
    lastCameraType = cameraType;
  }
  void DrawCutsceneHUD(const Camera&, int) override { Mark("cutscene hud"); }
  void DrawFinalLayer() override { Mark("hud final layer"); }
  int lastCameraType = -1;

private:
  void Mark(const char* name) {
    engine_->BeginDrawGroup(name);
    engine_->EndDrawGroup();
  }
  Engine* engine_;
};
class OverlayEntity : public Entity {
public:
  OverlayEntity(EntityType* type, Engine* engine, bool transport) : Entity(type), engine_(engine), transport_(transport) {}
  bool IsTransport() const override { return transport_; }
  AIBrain* CommanderUnit() const override { return commander.GetRef(); }
  void DrawExtra() override { Mark("extra view items"); }
  void DrawCameraOverlay(AIBrain* unit, int) override { Mark(unit ? "overlay for the unit" : "overlay"); }
  void DrawWeaponOverlays() override { Mark("weapon overlays"); }
  Ref<AIBrain> commander;

private:
  void Mark(const char* name) {
    engine_->BeginDrawGroup(name);
    engine_->EndDrawGroup();
  }
  Engine* engine_;
  bool transport_;
};
class NightVisionPerson : public Person {
public:
  NightVisionPerson(EntityType* type, Engine* engine) : Person(type), engine_(engine) {}
  void DrawNightVisionOverlay() override {
    engine_->BeginDrawGroup("night vision");
    engine_->EndDrawGroup();
  }

private:
  Engine* engine_;
};

// The camera entity's layers, then the head-up display over them, and its final layer over
// the displays: by view type, map, night vision, camera effect and input.
TEST_F(DrawInterfaceTest, CameraEntityOverlaysAndTheHeadUpDisplay) {
  const bool active = AppActive;
  AppActive = true;
  recorder_->CreateMainDisplay();
  auto* ui = new OverlayUI(&recording_);
  recorder_->SetInGameUI(ui);
  Ref<EntityType> soldierType(new EntityType("OverlaySoldierTest"));
  soldierType->SetAIType(true);
  Ref<OverlayEntity> soldier(new OverlayEntity(soldierType, &recording_, false));
  Ref<NightVisionPerson> person(new NightVisionPerson(soldierType, &recording_));
  Ref<AIBrain> unit(new AIBrain(person));
  soldier->commander = unit;
  recorder_->SetCameraObject(soldier);
  recorder_->SetAperture(2.0f);
  ASSERT_TRUE(recorder_->GameHasInput());

  // On foot in the internal view with night vision: every layer in the frame's vision state,
  // the head-up display in the neutral one.
  recorder_->SetCameraTypeAll(0);
  recorder_->DrawInterface(true, false);
  EXPECT_EQ(recording_.Groups(), (Groups{"landscapeInterface", "extra view items", "overlay for the unit", "night vision",
                                         "weapon overlays", "hud of the entity", "mainDisplay", "hudFinal",
                                         "hud final layer", "chatMessages", "networkIndicators"}));
  const std::vector<std::string> calls = recording_.Calls();
  const auto at = [&](const std::string& line, size_t from = 0) {
    return size_t(std::find(calls.begin() + long(from), calls.end(), line) - calls.begin());
  };
  ASSERT_EQ(recorder_->GetEyeAccommodation(), 1.0f);
  const size_t frameVision = at("vision 1 0 1 1");
  EXPECT_LT(frameVision, at("group extra view items"));
  EXPECT_LT(at("group weapon overlays"), at("vision 0 0 3 1", frameVision));
  EXPECT_LT(at("vision 0 0 3 1", frameVision), at("group hud of the entity"));
  EXPECT_EQ(ui->lastCameraType, 0);

  // The external view draws no extra view items; without night vision no night-vision layer.
  recording_.ClearCalls();
  recorder_->SetCameraTypeAll(2);
  recorder_->DrawInterface(false, false);
  EXPECT_EQ(recording_.Groups(), (Groups{"landscapeInterface", "overlay for the unit", "weapon overlays",
                                         "hud of the entity", "mainDisplay", "hudFinal", "hud final layer",
                                         "chatMessages", "networkIndicators"}));

  // Over the map only the weapon overlays and the head-up display remain.
  recording_.ClearCalls();
  recorder_->SetCameraTypeAll(0);
  recorder_->SetMapDisplay(new Display(12));
  recorder_->SetMapShown(true);
  recorder_->DrawInterface(true, false);
  Groups groups = recording_.Groups();
  for (const char* gone : {"extra view items", "overlay for the unit"})
    EXPECT_EQ(std::find(groups.begin(), groups.end(), gone), groups.end()) << gone;
  EXPECT_NE(std::find(groups.begin(), groups.end(), "weapon overlays"), groups.end());
  recorder_->SetMapShown(false);

  // A vehicle seen through a cut scene from inside: the cut-scene head-up display alone, no
  // final layer.
  Ref<EntityType> truckType(new EntityType("OverlayTruckTest"));
  Ref<OverlayEntity> truck(new OverlayEntity(truckType, &recording_, true));
  recorder_->SetCameraObject(truck);
  recorder_->SetCameraEffect(new CameraEffectInternal(truck, true));
  recording_.ClearCalls();
  recorder_->DrawInterface(false, false);
  EXPECT_EQ(recording_.Groups(),
            (Groups{"landscapeInterface", "cutscene hud", "mainDisplay", "chatMessages", "networkIndicators"}));
  // Without the effect the vehicle's own layers and the head-up display of a transport.
  recorder_->SetCameraEffect(nullptr);
  recording_.ClearCalls();
  recorder_->DrawInterface(false, false);
  groups = recording_.Groups();
  EXPECT_NE(std::find(groups.begin(), groups.end(), "hud of the transport"), groups.end());
  EXPECT_NE(std::find(groups.begin(), groups.end(), "overlay"), groups.end());

  // Without the input the layers are drawn but no head-up display, so no final layer either.
  AppActive = false;
  ASSERT_FALSE(recorder_->GameHasInput());
  recording_.ClearCalls();
  recorder_->DrawInterface(false, false);
  groups = recording_.Groups();
  EXPECT_NE(std::find(groups.begin(), groups.end(), "weapon overlays"), groups.end());
  for (const char* gone : {"hud of the transport", "hudFinal", "hud final layer"})
    EXPECT_EQ(std::find(groups.begin(), groups.end(), gone), groups.end()) << gone;
  AppActive = active;
  recorder_->SetCameraObject(nullptr);
}

// A finishing object that counts its runs.
class CountingFinish : public World::UseWaitingTime {
public:
  void Run() override { runs++; }
  int runs = 0;
};

TEST_F(DrawInterfaceTest, DrawFrameSpendsTheWaitPreloadingAndRunsTheFinishingWork) {
  TestFrameLandscape land;
  recorder_->SetFrameLandscape(&land);
  recorder_->CreateMainDisplay();  // the scene shows
  recording_.SetWaitBeforeSubmit(0.02f);
  CountingFinish finish;
  World::DrawRequest request;
  request.draw3D = true;
  request.finish = &finish;
  request.frameTime = 0.02f;
  EXPECT_TRUE(recorder_->DrawFrame(request));
  ASSERT_EQ(land.preloadBudgets.size(), 1u);
  EXPECT_FLOAT_EQ(land.preloadBudgets[0], 0.02f);
  EXPECT_EQ(finish.runs, 1);

  // Without a landscape the scene's object passes (over empty lists) close an empty
  // three-dimensional frame, at the engine's HDR factor and back to white after it.
  TheScene->SetLandscape(nullptr);
  recording_.ClearCalls();
  EXPECT_TRUE(recorder_->DrawFrame(request));
  EXPECT_EQ(WithoutModulation(recording_.Calls()),
            (std::vector<std::string>{"auxColor 0.5 0.5 0.5 1", "depthRange 0.011 0.999", "finish3D", "auxColor 1 1 1 1"}));
  TheScene->SetLandscape(landscape_.get());
  recorder_->SetFrameLandscape(nullptr);
}

TEST_F(DrawInterfaceTest, ALostDeviceEndsTheScenePreloadAndTheFinishedHandlerStillRuns) {
  TestFrameLandscape land;
  land.preloadDone = false;  // nothing ever gets ready
  recorder_->SetFrameLandscape(&land);
  Ref<Entity> object(new Entity(nullptr));
  recorder_->SetCameraObject(object);
  recorder_->Frame().onPreloadFinished = "preloadFinishedAfterLoss = 1";
  recording_.SetDeviceLost(true);
  recorder_->PreloadScene(600.0f);
  EXPECT_TRUE(land.preloadRadii.empty());
  EXPECT_FLOAT_EQ(
      GGameState().VarGet("preloadFinishedAfterLoss", recorder_->GetMissionNamespace(), false).GetScalar(), 1.0f);
  EXPECT_EQ(recording_.Calls().back(), "leavePreload");
  recorder_->SetCameraObject(nullptr);
  recorder_->SetFrameLandscape(nullptr);
}

// A landscape, an interface and a finishing object that mark their calls on the recording
// engine, so that one record shows the order of every pass.
class MarkingLandscape : public Landscape {
public:
  MarkingLandscape(EngineRecording* engine, World* world) : Landscape(engine, world), engine_(engine) {}
  void DrawTerrain(SceneDrawLists&, const LandCellRect&, Scene&, float, int) override {
    engine_->BeginDrawGroup("landscape");
  }

private:
  EngineRecording* engine_;
};
class MarkingUI : public AbstractUI {
public:
  explicit MarkingUI(EngineRecording* engine) : engine_(engine) {}
  void PrepareFrame() override { engine_->BeginDrawGroup("ui"); }

private:
  EngineRecording* engine_;
};
class MarkingFinish : public World::UseWaitingTime {
public:
  explicit MarkingFinish(EngineRecording* engine) : engine_(engine) {}
  void Run() override { engine_->BeginDrawGroup("finish"); }

private:
  EngineRecording* engine_;
};

class DrawSceneTest : public DrawInterfaceTest {
protected:
  void SetUp() override {
    DrawInterfaceTest::SetUp();
    marking_ = std::make_unique<MarkingLandscape>(&recording_, recorder_.get());
    TheScene->SetLandscape(marking_.get());
    recorder_->SetInGameUI(new MarkingUI(&recording_));
    recorder_->CreateMainDisplay();
  }
  void TearDown() override {
    TheScene->SetLandscape(landscape_.get());
    DrawInterfaceTest::TearDown();
  }
  std::unique_ptr<MarkingLandscape> marking_;
};

TEST_F(DrawSceneTest, ThePassesRunInTheirOrderAroundTheFinishingWork) {
  recording_.SetGreyLevel(0x40);
  Ref<Entity> queued(new Entity(nullptr));
  recorder_->GetScene().QueuePlaced(queued, 0);
  MarkingFinish finish(&recording_);
  World::DrawRequest request;
  request.draw3D = true;
  request.finish = &finish;
  request.frameTime = 0.02f;
  struct Case {
    int flags, cameraType;
    std::vector<std::string> head;
  } cases[] = {
      {World::kDrawFlagFlush, 0, {"flush", "endScene 1"}},
      {0, 1, {"endScene 1"}},  // optics counts as a view from inside
      {0, 2, {"endScene 0"}},
  };
  for (const Case& c : cases) {
    recording_.ClearCalls();
    recorder_->GetScene().SetRecording(true);
    recorder_->GetScene().ClearCalls();
    request.drawFlags = c.flags;
    recorder_->SetCameraTypeAll(c.cameraType);
    const FrameStatistics before = GFrameStatistics();
    EXPECT_TRUE(recorder_->DrawFrame(request));
    // Every frame over a landscape takes the sun and sky of its moment once.
    const std::vector<std::string>& sceneCalls = recorder_->GetScene().Calls();
    EXPECT_EQ(std::count(sceneCalls.begin(), sceneCalls.end(), "updateLights"), 1) << c.flags << " " << c.cameraType;
    recorder_->GetScene().SetRecording(false);
    // The landscape's depth step (its scene around the recording step), then its passes.
    // The frame's lighting hands the sky colours to the engine before the passes; the 3-D part
    // draws at the engine's HDR factor, the final pass at white.
    std::vector<std::string> expected = {"clear ff404040",         "auxColor 0.5 0.5 0.5 1", "applySceneColors",
                                         "depthRange 0.011 0.999", "beginScene 0",
                                         "depthRange 0.011 0.999", "passConstant -10 0",     "endScene 0",
                                         "group landscape",        "group ui",               "group scene objects",
                                         "end",                    "finish3D",               "group scene remaining",
                                         "end",                    "group finish"};
    expected.insert(expected.end(), c.head.begin(), c.head.end());
    // Before the final pass the recorded scene is handed on without ending the recording, so
    // that the frame after it can be recorded whole.
    for (const char* line : {"auxColor 1 1 1 1", "group scene finish", "end", "flushCB", "finalPass"})
      expected.push_back(line);
    EXPECT_EQ(WithoutModulation(recording_.Calls()), expected) << c.flags << " " << c.cameraType;
    // The four statistics counters close once each, in the order 0, 3, 4, 2.
    const FrameStatistics& after = GFrameStatistics();
    for (int counter : {0, 2, 3, 4}) EXPECT_EQ(after.CloseCount(counter), before.CloseCount(counter) + 1);
    EXPECT_LT(after.LastCloseStamp(0), after.LastCloseStamp(3));
    EXPECT_LT(after.LastCloseStamp(3), after.LastCloseStamp(4));
    EXPECT_LT(after.LastCloseStamp(4), after.LastCloseStamp(2));
    EXPECT_EQ(recorder_->GetLightingTimer(), 1);  // the scene's statistic: one queued item
  }
}

// The camera object's extra drawing (the viewer's edit cursor outlines its land selection
// there) comes once a frame: from the scene, after its late passes, when there is no in-game
// interface; from the interface's layer when there is one.
TEST_F(DrawSceneTest, TheCameraObjectsExtraDrawingComesOnceAFrame) {
  Ref<EntityType> type(new EntityType("ExtraDrawingTest"));
  Ref<OverlayEntity> entity(new OverlayEntity(type, &recording_, false));
  recorder_->SetCameraObject(entity);
  recorder_->SetCameraTypeAll(0);
  World::DrawRequest request;
  request.draw3D = true;
  request.frameTime = 0.02f;
  const auto count = [&] {
    const Groups groups = recording_.Groups();
    return std::count(groups.begin(), groups.end(), "extra view items");
  };
  // With the interface: the scene leaves it to the interface's layer.
  EXPECT_TRUE(recorder_->DrawScene(request, nullptr));
  EXPECT_EQ(count(), 0);
  recorder_->DrawInterface(true, false);
  EXPECT_EQ(count(), 1);
  // Without one (the viewer): the scene draws it after the objects, before the 3-D part ends.
  recording_.ClearCalls();
  recorder_->SetInGameUI(nullptr);
  EXPECT_TRUE(recorder_->DrawScene(request, nullptr));
  recorder_->DrawInterface(true, false);
  EXPECT_EQ(count(), 1);
  const std::vector<std::string> calls = recording_.Calls();
  const auto at = [&](const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) - calls.begin();
  };
  EXPECT_LT(at("group scene objects"), at("group extra view items"));
  EXPECT_LT(at("group extra view items"), at("finish3D"));
  recorder_->SetCameraObject(nullptr);
}

TEST_F(DrawSceneTest, AFadeDarkensTheScreenMostAtItsMiddle) {
  World::DrawRequest request;
  struct Case {
    float fade;
    const char* darken;  // null: no darkening
  } cases[] = {{1.0f, nullptr}, {0.5f, "darken 1 0"}, {0.25f, "darken 0.5 0"},
               {0.0f, "darken 0 0"}, {0.9f, "darken 0.2 0"}, {-0.5f, "darken 0 0"}};
  for (const Case& c : cases) {
    recording_.ClearCalls();
    recorder_->SetCameraBlendAlt(c.fade);
    EXPECT_TRUE(recorder_->DrawScene(request, nullptr));
    ASSERT_FALSE(recording_.Calls().empty());
    if (c.darken) {
      EXPECT_EQ(recording_.Calls().back(), c.darken) << c.fade;
    } else {
      EXPECT_EQ(recording_.Calls().back(), "finalPass") << c.fade;
    }
  }
}

TEST_F(DrawSceneTest, AHiddenSceneOnlyAdvancesAndClearsToWhite) {
  recorder_->SetSceneHidden(true);
  MarkingFinish finish(&recording_);
  World::DrawRequest request;
  request.draw3D = true;
  EXPECT_FALSE(recorder_->DrawScene(request, &finish));
  EXPECT_EQ(recording_.Calls(), (std::vector<std::string>{"group finish", "clear ffffffff"}));
  EXPECT_EQ(marking_->StateAdvances(), 1);
  EXPECT_EQ(recorder_->GetScene().GetStateAdvances(), 1);
  recorder_->SetSceneHidden(false);
}

// A fade-in running on the camera entity covers the view in black after the scene, before the
// entity's own layers; over the map, or on another entity, nothing is covered.
TEST_F(DrawInterfaceTest, TheCameraEntitysFadeInCoversTheView) {
  Ref<EntityType> type(new EntityType("FadeInVehicleTest"));
  Ref<Entity> vehicle(new Entity(type));
  Ref<Entity> other(new Entity(type));
  vehicle->AddActivity(new ActivityFadeIn);
  const auto blackCovers = [&] {
    int count = 0;
    for (const std::string& call : recording_.Calls()) {
      count += call.rfind("pars2D", 0) == 0 && call.find("c=ff000000,ff000000,ff000000,ff000000") != std::string::npos;
    }
    return count;
  };
  recorder_->SetCameraObject(other);
  recorder_->DrawInterface(false, false);
  EXPECT_EQ(blackCovers(), 0);

  recording_.ClearCalls();
  recorder_->SetCameraObject(vehicle);
  recorder_->DrawInterface(false, false);
  EXPECT_EQ(blackCovers(), 1);
  const std::vector<std::string> calls = recording_.Calls();
  const auto landscape = std::find(calls.begin(), calls.end(), "group landscapeInterface");
  const auto cover = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("pars2D", 0) == 0; });
  EXPECT_LT(landscape - calls.begin(), cover - calls.begin());

  recording_.ClearCalls();
  recorder_->SetMapDisplay(new Display(12));
  recorder_->SetMapShown(true);
  recorder_->DrawInterface(false, false);
  EXPECT_EQ(blackCovers(), 0);
  recorder_->SetCameraObject(nullptr);
}

}  // namespace
}  // namespace world_test
