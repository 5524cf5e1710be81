/*
 * Checks how the world turns its display slots, input switches, camera state and player unit into
 * answers: whether the simulation runs, whether the scene shows, who gets a key and which items
 * are on screen. Many tests fill just the slots they need on a bare WorldTest, while the heads-up
 * tests start from HeadsUpTest, which adds an acting unit with its items and a map display. Small
 * subclasses of displays, entities, the interface and the session give chosen answers and record
 * the calls that reach them. Displays go into the world's slots as raw pointers, whereas entities,
 * persons and brains are held by Ref. Input state, game time and the network manager are global,
 * so a test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.hpp"
#include "app/input/input.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/world/world_fixture.hpp"
#include "ui/cinema_border_display.hpp"
#include "ui/framework/display.hpp"
#include "ui/map/display_gear.hpp"
#include "ui/map/display_map.hpp"
#include "ui/map/display_mini_map.hpp"
#include "ui/msg_box.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

// An AI entity commanded by a given unit.
class AIUnitEntity : public Entity {
public:
  explicit AIUnitEntity(EntityType* type) : Entity(type) {}
  // The world asks the camera object for its acting unit through this override, so a test picks
  // that unit by setting `commander`. It answers null until then.
  AIBrain* CommanderUnit() const override { return commander.GetRef(); }
  Ref<AIBrain> commander;
};

// An AI entity of an AI soldier type whose commander is a unit of its own person.
struct CommandedEntity {
  // The order matters: the type is marked as AI before the entity and the person are made from it,
  // and the brain needs the person. The unit is reached through the entity's `commander`; SetBrain
  // is not called on the person here.
  CommandedEntity() : type(new EntityType("SoldierTest")) {
    type->SetAIType(true);
    object = new AIUnitEntity(type);
    person = new Person(type);
    unit = new AIBrain(person);
    object->commander = unit;
  }
  // Declared first so that it is released last: members are destroyed in reverse order, so the
  // unit, person and object drop their Refs before the type they were made from.
  Ref<EntityType> type;
  Ref<AIUnitEntity> object;
  Ref<Person> person;
  Ref<AIBrain> unit;
};

// A display with chosen answers that records the keys it saw.
class TestDisplay : public Display {
public:
  // The defaults describe a display that gets in nobody's way: the simulation runs on, the scene
  // stays and keys are recorded but passed on. A test changes just the answer it is about.
  TestDisplay(bool simulate = true, bool keepsScene = true, bool consumes = false, int idd = -1)
      : Display(idd), simulate_(simulate), keepsScene_(keepsScene), consumes_(consumes) {}
  bool SimulationEnabled() const override { return simulate_; }
  bool KeepsScene() const override { return keepsScene_; }
  // The key is recorded before the answer is given, so `keys` shows what arrived even when it was
  // not consumed. Closing does not change the answer: with `closeOnKey` set and `consumes_` false,
  // the display exits with 1 and still returns false.
  bool OnKeyDown(int key) override {
    keys.push_back(key);
    if (closeOnKey) Exit(1);
    return consumes_;
  }
  std::vector<int> keys;
  bool closeOnKey = false;

private:
  bool simulate_, keepsScene_, consumes_;
};

TEST_F(WorldTest, SimulationGateFollowsTheDisplaySlots) {
  EXPECT_FALSE(world_->SimulationEnabled());  // no main display yet
  world_->CreateMainDisplay();
  EXPECT_TRUE(world_->SimulationEnabled());

  world_->SetInterruptDisplay(new TestDisplay(false));
  EXPECT_FALSE(world_->SimulationEnabled());
  // The new display takes the place of the refusing one directly, without the slot being emptied
  // first, so the answer must come from the display now in the slot.
  world_->SetInterruptDisplay(new TestDisplay(true));
  EXPECT_TRUE(world_->SimulationEnabled());

  // The pointer is kept because RemoveUserDialog finds the dialog by it; it is not used again
  // after the removal.
  auto* dialog = new TestDisplay(false);
  world_->AddUserDialog(dialog, 1.0f);
  EXPECT_FALSE(world_->SimulationEnabled());
  world_->RemoveUserDialog(dialog);
  EXPECT_TRUE(world_->SimulationEnabled());

  world_->SetMessageBox(new Display());
  EXPECT_FALSE(world_->SimulationEnabled());
  world_->SetMessageBox(nullptr);
  // A loading screen shuts two gates at once, the simulation and the scene, so both are asked
  // before it is taken away.
  world_->StartLoadingScreen("Loading");
  EXPECT_FALSE(world_->SimulationEnabled());
  EXPECT_FALSE(world_->SceneVisible());
  world_->SetLoadingScreen(nullptr);
  // Each switch from here on is put back before the next is thrown, so that one cause at a time is
  // tested. AppActive is a global and would otherwise stay off for the tests that follow.
  world_->SetSimulationAllowed(false);
  EXPECT_FALSE(world_->SimulationEnabled());
  world_->SetSimulationAllowed(true);
  AppActive = false;  // a paused application
  EXPECT_FALSE(world_->SimulationEnabled());
  AppActive = true;
  // A main display that refuses the simulation also counts as holding the input, which is why the
  // game loses it here without any dialog or overlay being open.
  world_->SetMainDisplay(new TestDisplay(false));
  EXPECT_FALSE(world_->SimulationEnabled());
  EXPECT_TRUE(world_->MainDisplayHoldsInput());
  EXPECT_FALSE(world_->GameHasInput());
}

// The test writes the two states directly and the world reads them again at each question, so one
// object serves the whole table.
class SessionStates : public INetworkManager {
public:
  int GetClientState() const override { return client; }
  int GetGameState() const override { return game; }
  int client = 0, game = 0;
};

TEST_F(WorldTest, InMultiplayerTheSessionStatesGateTheSimulation) {
  SessionStates states;
  // The world is given the address of a local, so the previous manager has to be back in place
  // before `states` goes out of scope.
  INetworkManager* previous = SetNetworkManager(&states);
  // No main display is made in this test, yet two of the cases simulate: in multiplayer the
  // missing display does not shut the gate as it does in the single mode.
  world_->SetMode(World::kModeMultiplayer);
  // Both states have to fit: the game state must be 7 or 8 and the client state 10. The refusing
  // rows miss by one on either side: game 6 and 9 with client 10, then client 9 and 11 with a
  // fitting game state.
  struct Case {
    int game, client;
    bool simulates;
  } cases[] = {{7, 10, true}, {8, 10, true}, {6, 10, false}, {9, 10, false}, {7, 9, false}, {8, 11, false}};
  for (const Case& c : cases) {
    states.game = c.game;
    states.client = c.client;
    EXPECT_EQ(world_->SimulationEnabled(), c.simulates) << c.game << "/" << c.client;
  }
  SetNetworkManager(previous);
}

TEST_F(WorldTest, SceneGatesFollowTheMapOverlayAndDialogs) {
  EXPECT_FALSE(world_->SceneDrawable());  // no main display
  world_->CreateMainDisplay();
  EXPECT_TRUE(world_->SceneVisible());
  EXPECT_TRUE(world_->GameHasInput());

  // Here the two scene answers part: under an overlay the scene could still be drawn, but it is
  // not visible and the game has no input.
  world_->SetOverlayDisplay(new Display());
  EXPECT_TRUE(world_->SceneDrawable());
  EXPECT_FALSE(world_->SceneVisible());
  EXPECT_FALSE(world_->GameHasInput());
  world_->SetMapShown(true);  // over the map the overlay does not count
  EXPECT_TRUE(world_->SceneVisible());
  // This map display does not keep the scene, and its answer counts because the map is shown.
  // Hiding the map below is enough to bring the scene back, although the same display stays in its
  // slot.
  world_->SetMapDisplay(new TestDisplay(true, false));
  EXPECT_FALSE(world_->SceneDrawable());
  EXPECT_FALSE(world_->GameHasInput());
  world_->SetMapShown(false);
  world_->SetOverlayDisplay(nullptr);
  EXPECT_TRUE(world_->SceneVisible());

  // Its first answer lets the simulation run and its second gives up the scene, so the refusal
  // that follows comes from the scene answer alone.
  auto* dialog = new TestDisplay(true, false);
  world_->AddUserDialog(dialog, 0.0f);
  EXPECT_FALSE(world_->SceneDrawable());
  world_->RemoveUserDialog(dialog);
  world_->SetSceneHidden(true);
  EXPECT_FALSE(world_->SceneVisible());
  world_->SetSceneHidden(false);
  SetLoadingProgressCurrent(true);
  EXPECT_FALSE(world_->SceneDrawable());
  SetLoadingProgressCurrent(false);
  // Waiting for a preload takes the input away but leaves the scene visible, so the two gates have
  // to be asked separately.
  world_->SetPreloadWait(true);
  EXPECT_TRUE(world_->SceneVisible());
  EXPECT_FALSE(world_->GameHasInput());
}

TEST_F(WorldTest, AKeyConsumedByTheChatInputNeverReachesTheMainDisplay) {
  // The main display would take the key too, so its empty list proves that the key stopped at the
  // chat input and was not merely refused further on.
  auto* main = new TestDisplay(true, true, true);
  world_->SetMainDisplay(main);
  auto* chat = new TestDisplay(true, true, true);
  world_->SetChatInput(chat);
  EXPECT_TRUE(world_->OnKeyDown(30));
  EXPECT_EQ(chat->keys, std::vector<int>{30});
  EXPECT_TRUE(main->keys.empty());
  world_->SetChatInput(nullptr);
  // Neither dialog consumes keys, so key 31 passes through both, and the true answer comes from
  // the main display behind them.
  auto* low = new TestDisplay();
  auto* high = new TestDisplay();
  world_->AddUserDialog(high, 2.0f);
  world_->AddUserDialog(low, 1.0f);
  EXPECT_TRUE(world_->OnKeyDown(31));
  EXPECT_EQ(low->keys, std::vector<int>{31});  // dialogs in z order, then the main display
  EXPECT_EQ(high->keys, std::vector<int>{31});
  EXPECT_EQ(main->keys, std::vector<int>{31});
}

// A dialog opened over the main display (as createDialog opens one) takes the keys the world
// routes: Enter presses and releases its focused OK button, which closes it; Escape closes
// another; the main display made in code takes neither, so the game keeps its own keys.
TEST_F(WorldTest, TheWorldsKeysDriveADialogOverTheMainDisplay) {
  // One button with idc 1 is all the dialog holds, so it gets the focus, and pressing it gives
  // exit code 1.
  const std::string text = "class RscWired { class controls { class OK { type = 1; idc = 1; w = 0.1; h = 0.1; }; }; };";
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  ParamFile file;
  ASSERT_EQ(file.ParseStream(in), 0);
  world_->CreateMainDisplay();
  Display* main = world_->GetMainDisplay();
  ASSERT_NE(main, nullptr);
  // Key 1 is Escape. The main display has no dialog over it yet and leaves the key to the game.
  EXPECT_FALSE(world_->OnKeyDown(1));
  for (int key : {28, 1}) {
    auto dialog = std::make_unique<Display>(main);
    dialog->LoadFromEntry(*file.FindEntry("RscWired"));
    // SetChild takes over the unique_ptr, so this plain pointer is the way to read the exit code
    // afterwards. It may be used until SimulateHUD removes the closed child, and not after that.
    Display* open = dialog.get();
    main->SetChild(std::move(dialog));
    EXPECT_TRUE(world_->OnKeyDown(key)) << key;
    // Enter needs both halves, since the button is pressed on key down and answers on release.
    // That is why the exit code is read after this call: 1 from the button for key 28, 2 from
    // Escape for key 1.
    world_->OnKeyUp(key);
    EXPECT_EQ(open->GetExitCode(), key == 28 ? 1 : 2) << key;
    // Closing a dialog just sets its exit code; the parent drops the child in its own step.
    // Without this call the next pass would find the closed dialog still attached.
    main->SimulateHUD();
    EXPECT_EQ(main->GetChild(), nullptr);
  }
}

// The box alone sees keys while it is open, and the key handlers answer what the box answered.
TEST_F(WorldTest, AMessageBoxTakesKeysAloneAnswersForThemAndGoesAfterTheOneThatClosedIt) {
  // The main display consumes keys, so a false answer while the box is open shows that the key was
  // not offered to it.
  auto* main = new TestDisplay(true, true, true);
  world_->SetMainDisplay(main);
  auto* box = new TestDisplay();  // handles nothing
  world_->SetMessageBox(box);
  EXPECT_FALSE(world_->OnKeyDown(1));
  EXPECT_EQ(world_->GetMessageBox(), box);
  box->closeOnKey = true;
  // The box closes itself on this key and still says it did not handle it, and the world passes
  // that answer on. The box is out of its slot when the call returns, so `box` must not be used
  // from here on.
  EXPECT_FALSE(world_->OnKeyDown(2));
  EXPECT_EQ(world_->GetMessageBox(), nullptr);
  EXPECT_TRUE(main->keys.empty());
  // With the box gone the next key reaches the main display, whose list starts at 3 because keys 1
  // and 2 stopped at the box.
  EXPECT_TRUE(world_->OnKeyDown(3));
  EXPECT_EQ(main->keys, std::vector<int>{3});

  auto* taking = new TestDisplay(true, true, true);  // handles every key
  world_->SetMessageBox(taking);
  EXPECT_TRUE(world_->OnKeyDown(4));
  EXPECT_EQ(taking->keys, std::vector<int>{4});
  EXPECT_EQ(main->keys, std::vector<int>{3});
  world_->SetMessageBox(nullptr);
}

TEST_F(WorldTest, UserInputStaysDisabledUntilEveryDisableIsUndone) {
  auto* main = new TestDisplay(true, true, true);
  world_->SetMainDisplay(main);
  // Disabling is counted: two disables and one enable leave one outstanding, so the key is refused
  // without reaching the main display. The second enable brings the count to nothing and key 5
  // gets through.
  world_->DisableUserInput(true);
  world_->DisableUserInput(true);
  world_->DisableUserInput(false);
  EXPECT_FALSE(world_->IsUserInputEnabled());
  EXPECT_FALSE(world_->OnKeyDown(5));
  EXPECT_TRUE(main->keys.empty());
  world_->DisableUserInput(false);
  EXPECT_TRUE(world_->OnKeyDown(5));
}

TEST_F(WorldTest, OnlyTheFirstDisableReleasesTheKeysHeldUntilThen) {
  Input& input = GInput();
  // The whole device state is copied because the input is global and the test writes into it; it
  // goes back at the end, after two enables have matched the two disables.
  const InputDeviceState saved = input.state;
  // A held key has a pressed flag and an analogue value, and the disable has to clear both; a
  // value left at 1 would still read as held.
  input.state.keys[30].pressed = true;
  input.state.keys[30].value = 1.0f;
  world_->DisableUserInput(true);
  EXPECT_FALSE(input.state.keys[30].pressed);
  EXPECT_EQ(input.state.keys[30].value, 0.0f);
  // A key pressed while the input is already disabled stays as it is on the next disable.
  input.state.keys[31].pressed = true;
  world_->DisableUserInput(true);
  EXPECT_TRUE(input.state.keys[31].pressed);
  world_->DisableUserInput(false);
  world_->DisableUserInput(false);
  input.state = saved;
}

TEST_F(WorldTest, OnlyExitCode106OfTheMainDisplayAsksForAnEngineRestore) {
  const bool saved = EngineRestoreRequested;
  EngineRestoreRequested = false;
  world_->SetMainDisplay(new TestDisplay(true, true, true));
  // The argument is the exit code the display closed with. Both codes empty the slot, but only 106
  // sets the request, so the flag is cleared beforehand and a fresh display is made for the second
  // call.
  world_->DestroyMainDisplay(2);
  EXPECT_EQ(world_->GetMainDisplay(), nullptr);
  EXPECT_FALSE(EngineRestoreRequested);
  world_->SetMainDisplay(new TestDisplay(true, true, true));
  world_->DestroyMainDisplay(106);
  EXPECT_EQ(world_->GetMainDisplay(), nullptr);
  EXPECT_TRUE(EngineRestoreRequested);
  EngineRestoreRequested = saved;
}

TEST_F(WorldTest, ADialogWithAnEqualZGoesFirst) {
  // The two ids let FindUserDialog tell the dialogs apart. Both have z 1, so index 0 going to the
  // later one shows that an equal z is inserted in front.
  auto* first = new TestDisplay(true, true, false, 10);
  auto* second = new TestDisplay(true, true, false, 11);
  world_->AddUserDialog(first, 1.0f);
  world_->AddUserDialog(second, 1.0f);
  EXPECT_EQ(world_->GetUserDialog(0), second);
  EXPECT_EQ(world_->FindUserDialog(10), first);
  EXPECT_EQ(world_->FindUserDialog(12), nullptr);
}

TEST_F(WorldTest, TheGearDisplayOpensForThePlayerClosesOnEscapeAndRereadsTheEquipmentShown) {
  world_->CreateMainDisplay();
  // Two persons with a unit each, of which one becomes the world's player: the first request below
  // is made for the other, to show that it opens nothing.
  Ref<Person> player(new Person()), other(new Person());
  Ref<AIBrain> unit(new AIBrain(player)), otherUnit(new AIBrain(other));
  player->SetBrain(unit);
  other->SetBrain(otherUnit);
  world_->SetPlayerPerson(player);
  Ref<TestEntity> crate = Make(3), elsewhere = Make(4);
  ArmedViewServices& view = GArmedViewServices();

  // A unit that is not this machine's player gets no display and is done at once.
  view.OpenGearDisplay(otherUnit, crate, false);
  EXPECT_TRUE(otherUnit->IsGearClosed());
  EXPECT_EQ(world_->GetGearDisplay(), nullptr);

  // Set to true first, so that the false answer further down can come only from opening the
  // display and not from the unit's starting state.
  unit->SetGearClosed(true);
  view.OpenGearDisplay(unit, crate, false);
  auto* gear = dynamic_cast<DisplayGear*>(world_->GetGearDisplay());
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->GetKind(), DisplayGear::Kind::kGear);
  EXPECT_EQ(gear->GetIDD(), DisplayGear::kIddGear);
  EXPECT_EQ(gear->GetPerson(), player.GetRef());
  EXPECT_EQ(gear->GetContainer(), crate.GetRef());
  EXPECT_FALSE(unit->IsGearClosed());

  // Only the equipment it shows is read again.
  view.EquipmentChanged(crate);
  // `elsewhere` is neither the container nor the person the display shows. Three changes are
  // reported and two match, hence two reads.
  view.EquipmentChanged(elsewhere);
  view.EquipmentChanged(player);
  EXPECT_EQ(gear->EquipmentReads(), 2);

  // It takes the keys; Escape closes it, marks the gear closed and the next step removes it.
  EXPECT_TRUE(world_->OnKeyDown(17));
  EXPECT_FALSE(unit->IsGearClosed());
  EXPECT_TRUE(world_->OnKeyDown(DisplayGear::kKeyEscape));
  EXPECT_EQ(gear->GetExitCode(), DisplayGear::kAnswerCancel);
  EXPECT_TRUE(unit->IsGearClosed());
  // A closed display is no longer answered as the gear display, though it stays among the user
  // dialogs until StepInterface. This is why `gear` can still be read just above, and must not be
  // after the step.
  EXPECT_EQ(world_->GetGearDisplay(), nullptr);
  world_->StepInterface(0.02f);
  EXPECT_EQ(world_->UserDialogCount(), 0);

  // The artillery computer replaces an open gear display, which counts as closed.
  view.OpenGearDisplay(unit, crate, false);
  view.OpenGearDisplay(unit, crate, true);
  // Two requests leave one dialog, so the second display took the first one's place and was not
  // stacked on it. The unit then counts as having its gear open again, because the new display
  // opens after the old one has closed.
  EXPECT_EQ(world_->UserDialogCount(), 1);
  auto* computer = dynamic_cast<DisplayGear*>(world_->GetGearDisplay());
  ASSERT_NE(computer, nullptr);
  EXPECT_EQ(computer->GetKind(), DisplayGear::Kind::kArtilleryComputer);
  EXPECT_EQ(computer->GetIDD(), DisplayGear::kIddArtilleryComputer);
  EXPECT_FALSE(unit->IsGearClosed());

  // The container gone, the display shows none; closing after the player is gone is safe.
  crate = nullptr;
  // The display does not keep its container alive: giving up the test's own Ref is enough for the
  // link to read null.
  EXPECT_EQ(computer->GetContainer(), nullptr);
  // The person goes away once its links are cut: the world's, the brain's and the test's own.
  // SetBrain has to come before `player = nullptr`, since it is called through that Ref.
  world_->SetPlayerPerson(nullptr);
  unit = nullptr;
  player->SetBrain(nullptr);
  player = nullptr;
  EXPECT_EQ(computer->GetPerson(), nullptr);
  // Escape still closes the display although there is no unit left to mark, and the step removes
  // it as before.
  EXPECT_TRUE(world_->OnKeyDown(DisplayGear::kKeyEscape));
  world_->StepInterface(0.02f);
  EXPECT_EQ(world_->UserDialogCount(), 0);
}

TEST_F(WorldTest, CameraTypesDuringABlend) {
  Ref<TestEntity> object = Make(1);
  world_->SetCameraObject(object);
  // At 0.5 the first type given is still the camera type, while the inner type is already the
  // second one.
  world_->SetCameraBlend(2, 0, 0.5f);
  EXPECT_EQ(world_->GetCameraType(), 2);
  EXPECT_EQ(world_->GetInnerCameraType(), 0);
  world_->SetCameraBlend(0, 1, 0.5f);
  EXPECT_EQ(world_->GetCameraInsideObject(), object.GetRef());
  world_->SetCameraBlend(1, 2, 0.9f);
  EXPECT_EQ(world_->GetCameraInsideObject(), nullptr);
  // All the types become 3, so nothing of the blend above is left over; leaving the group camera
  // then falls back to type 0.
  world_->SetCameraTypeAll(3);
  world_->LeaveGroupCamera();
  EXPECT_EQ(world_->GetCameraType(), 0);
}

TEST_F(WorldTest, TheRealPlayerIsDeadWithoutAPersonAUnitOrALivingUnit) {
  Ref<Person> person(new Person());
  Ref<AIBrain> unit(new AIBrain(person));
  // The rows take away one link at a time: no person, a person without a unit, then a dead unit.
  // States 4 and 5 are not kLifeAlive but do not count as dead either.
  struct Case {
    bool hasPerson, hasUnit;
    int state;
    bool dead;
  } cases[] = {
      {false, false, 0, true}, {true, false, 0, true}, {true, true, AIBrain::kLifeDead, true},
      {true, true, AIBrain::kLifeAlive, false}, {true, true, 4, false}, {true, true, 5, false},
  };
  for (const Case& c : cases) {
    world_->SetRealPlayerPerson(c.hasPerson ? person.GetRef() : nullptr);
    // One person serves all the rows, so the brain is set or cleared on each pass; a unit left
    // from an earlier row would hide the missing one.
    person->SetBrain(c.hasUnit ? unit.GetRef() : nullptr);
    unit->SetLifeState(c.state);
    EXPECT_EQ(world_->IsRealPlayerDead(), c.dead) << c.hasPerson << c.hasUnit << c.state;
  }
  // A plain entity as the real player has no unit.
  Ref<TestEntity> plain = Make(3);
  world_->SetRealPlayerPerson(plain);
  EXPECT_TRUE(world_->IsRealPlayerDead());
}

TEST_F(WorldTest, ARunningCameraEffectShowsTheInsideOfItsTargetOnlyWhenItFollowsIt) {
  Ref<TestEntity> cameraObject = Make(1), target = Make(2);
  world_->SetCameraObject(cameraObject);
  // Type 0 shows the camera object from the inside. The last check needs this: once the effect is
  // gone, the answer falls back to the camera object.
  world_->SetCameraTypeAll(0);
  Ref<CameraEffectInternal> inside(new CameraEffectInternal(target, true));
  world_->SetCameraEffect(inside);
  EXPECT_EQ(world_->GetCameraInsideObject(), target.GetRef());
  Ref<CameraEffectStatic> outside(new CameraEffectStatic(target, CamEffectFront, true));
  // This effect runs on the same target but views it from outside. The answer is null and not
  // `cameraObject`, so a running effect also hides the camera object's own inside view.
  world_->SetCameraEffect(outside);
  EXPECT_EQ(world_->GetCameraInsideObject(), nullptr);
  world_->SetCameraEffect(nullptr);
  EXPECT_EQ(world_->GetCameraInsideObject(), cameraObject.GetRef());
}

TEST_F(WorldTest, ACameraEffectSuspendsThePlayerAndMakesTheRedistributionDue) {
  const int32_t savedTime = GWorldTimes.gameTime;
  // The world sets both importance times 60000 before the current game time, which makes them due:
  // 100000 - 60000 = 40000 here, and 200000 - 60000 = 140000 when the effect is removed. The clock
  // is global and is put back at the end.
  GWorldTimes.gameTime = 100000;
  Ref<RunningCameraEffect> effect(new RunningCameraEffect());
  world_->SetCameraEffect(effect);
  EXPECT_TRUE(world_->IsPlayerSuspended());
  EXPECT_EQ(world_->GetNearImportanceTime(), 40000);
  EXPECT_EQ(world_->GetFarImportanceTime(), 40000);
  GWorldTimes.gameTime = 200000;
  world_->SetCameraEffect(nullptr);
  EXPECT_FALSE(world_->IsPlayerSuspended());
  EXPECT_EQ(world_->GetNearImportanceTime(), 140000);
  EXPECT_EQ(world_->GetFarImportanceTime(), 140000);
  GWorldTimes.gameTime = savedTime;
}

TEST_F(WorldTest, RetargetingMovesOnlyAnEffectOnTheOldObjectAndPlacesItAgain) {
  Ref<TestEntity> oldObject = Make(1), newObject = Make(2), other = Make(3);
  // With the old object at the origin, the effect's position is also its offset from that object.
  // After the move it can be compared by taking away the new object's 500 and 300.
  oldObject->SetPosition(Vector3(0, 0, 0));
  newObject->SetPosition(Vector3(500, 0, 300));
  Ref<CameraEffectStatic> effect(new CameraEffectStatic(oldObject, CamEffectFront, true));
  world_->SetCameraEffect(effect);
  const Vector3 before = effect->GetTransform().Position();

  // `other` is named as the old object, but the effect is on `oldObject`, so the call must leave
  // both the target and the placement alone.
  world_->RetargetCameraEffect(other, newObject);  // not the effect's object: nothing moves
  EXPECT_EQ(effect->GetObject(), oldObject.GetRef());
  EXPECT_FLOAT_EQ(effect->GetTransform().Position().x, before.x);

  world_->RetargetCameraEffect(oldObject, newObject);
  EXPECT_EQ(effect->GetObject(), newObject.GetRef());
  // Placed again in front of the new object, as far from it as from the old one before.
  const Vector3 after = effect->GetTransform().Position();
  EXPECT_NEAR(after.x - 500.0f, before.x, 1e-3f);
  EXPECT_NEAR(after.z - 300.0f, before.z, 1e-3f);

  // The test's own Ref keeps the effect alive once the world has dropped it, so its object can
  // still be read to show that the last call changed nothing.
  world_->SetCameraEffect(nullptr);
  world_->RetargetCameraEffect(newObject, oldObject);  // no effect: nothing to do
  EXPECT_EQ(effect->GetObject(), newObject.GetRef());
}

TEST_F(WorldTest, FreeLookFallsBackOnTheUnitActingForTheCameraObject) {
  EXPECT_FALSE(world_->IsFreeLook());  // no camera object, look-around off
  CommandedEntity commanded;
  const Ref<AIUnitEntity>& object = commanded.object;
  const Ref<AIBrain>& unit = commanded.unit;
  world_->SetCameraObject(object);
  EXPECT_FALSE(world_->IsFreeLook());
  // The flag belongs to the unit, not to the camera object: the same object answered false just
  // before, and true once its acting unit looks freely.
  unit->SetFreeLook(true);
  EXPECT_TRUE(world_->IsFreeLook());
  // The answer counts only through the effective brain: a camera object that is no AI entity
  // has none.
  Ref<TestEntity> plain = Make(2);
  world_->SetCameraObject(plain);
  EXPECT_FALSE(world_->IsFreeLook());
}

TEST_F(WorldTest, TheRadioIsHeardThroughTheVehicleOrACarriedRadio) {
  Ref<TransportType> radioType(new TransportType("RadioCarTest")), silentType(new TransportType("CarTest"));
  // The radio is a property of the vehicle type, so two types that differ just in this field make
  // a car that lets its crew hear the radio and one that does not.
  radioType->enableRadio = 1;
  Ref<Transport> radioCar(new Transport(radioType)), silentCar(new Transport(silentType));
  Ref<Person> person(new Person());
  Ref<AIBrain> unit(new AIBrain(person));
  struct Case {
    Transport* vehicle;
    bool radioItem;
    bool hears;
  } cases[] = {
      {nullptr, false, false}, {nullptr, true, true},     // on foot: only a carried radio
      {radioCar, false, true}, {silentCar, false, false},  // seated: the vehicle type decides
      {silentCar, true, true},
  };
  for (const Case& c : cases) {
    // Being seated is held in two places, a flag and a link to the vehicle. Both are set for each
    // row, so that a row on foot does not keep the vehicle of the one before.
    person->SetInVehicle(c.vehicle ? 1 : 0);
    person->SetInVehicleLink(c.vehicle);
    person->SetItem(Person::kItemRadio, c.radioItem);
    EXPECT_EQ(world_->CanHearRadio(unit), c.hears) << (c.vehicle != nullptr) << c.radioItem;
  }
  // Other items are no radio.
  person->SetInVehicle(0);
  person->SetInVehicleLink(nullptr);
  person->SetItem(Person::kItemRadio, false);
  person->SetItem(Person::kItemGPS, true);
  EXPECT_FALSE(world_->CanHearRadio(unit));
  EXPECT_FALSE(world_->CanHearRadio(nullptr));
}

TEST_F(WorldTest, OutsideMultiplayerTheRadioIsHeardOnlyWhileTheRealPlayersUnitActs) {
  Ref<Person> person(new Person());
  Ref<AIBrain> unit(new AIBrain(person));
  person->SetBrain(unit);
  // Outside multiplayer three things must hold: the radio switch, a real player, and a unit in
  // state alive, 4 or 5. States 2 and 3 are silent like the dead one. Multiplayer drops the player
  // test but still obeys the switch, as the last two rows show.
  struct Case {
    int mode;
    bool radioEnabled;
    bool realPlayer;
    int state;
    bool audible;
  } cases[] = {
      {World::kModeSingle, true, true, AIBrain::kLifeAlive, true},
      {World::kModeSingle, true, true, 4, true},
      {World::kModeSingle, true, true, 5, true},
      {World::kModeSingle, true, true, AIBrain::kLifeDead, false},
      {World::kModeSingle, true, true, 2, false},
      {World::kModeSingle, true, true, 3, false},
      {World::kModeSingle, true, false, AIBrain::kLifeAlive, false},
      {World::kModeIntro, true, true, AIBrain::kLifeAlive, true},
      {World::kModeSingle, false, true, AIBrain::kLifeAlive, false},
      {World::kModeMultiplayer, true, false, AIBrain::kLifeDead, true},  // no player test
      {World::kModeMultiplayer, false, true, AIBrain::kLifeAlive, false},
  };
  for (const Case& c : cases) {
    world_->SetMode(c.mode);
    world_->SetRadioEnabled(c.radioEnabled);
    world_->SetRealPlayerPerson(c.realPlayer ? person.GetRef() : nullptr);
    unit->SetLifeState(c.state);
    // The settings above do not reach the radio by themselves; this call works out the answer and
    // hands it over, so it has to come after all of them.
    world_->UpdatePlayerRadio();
    EXPECT_EQ(world_->GetRadio()->IsAudible(), c.audible) << c.mode << c.radioEnabled << c.realPlayer << c.state;
    // The four listener slots stay without a channel in every row, so audibility here is not the
    // result of a listener being set.
    for (int i = 0; i < 4; i++) EXPECT_EQ(world_->GetRadioListener(i).channel, nullptr);
  }
  world_->SetMode(World::kModeSingle);
}

TEST_F(WorldTest, SavingSwitches) {
  world_->EnableSaving(false, false);
  EXPECT_FALSE(world_->IsSavingEnabled());
  EXPECT_FALSE(world_->IsSaveRequested());
  world_->EnableSaving(true);
  EXPECT_TRUE(world_->IsSavingEnabled());
  // The second argument asks for a last save before saving goes off. The request stays pending
  // until DisableSavingAfterSave, whereas the plain switch-off above leaves no request.
  world_->EnableSaving(false, true);  // one more save, then off
  EXPECT_TRUE(world_->IsSaveRequested());
  EXPECT_TRUE(world_->DisableSavingAfterSave());
}

TEST_F(WorldTest, ASignatureRequestGoesRightAfterTheRunningCheck) {
  // The first request becomes the running check at index 0 and later ones go in at index 1, which
  // reverses them: 10; 10 11; 10 12 11; 10 13 12 11.
  for (int bank : {10, 11, 12, 13}) world_->QueueSignatureCheck(bank, 0);
  auto banks = [this] {
    std::vector<int> out;
    for (const auto& r : world_->GetSignatureQueue()) out.push_back(r.bank);
    return out;
  };
  EXPECT_EQ(banks(), (std::vector<int>{10, 13, 12, 11}));
  // A bank already waiting is moved and not queued twice: 11 leaves the end and comes back at
  // index 1, so the queue keeps four entries.
  world_->QueueSignatureCheck(11, 1);  // at position 3
  EXPECT_EQ(banks(), (std::vector<int>{10, 11, 13, 12}));
  world_->QueueSignatureCheck(10, 1);  // the running check
  EXPECT_EQ(banks(), (std::vector<int>{10, 11, 13, 12}));
}

TEST_F(WorldTest, MarkedTargetsAnswerTheLastMatchingEntryOrOne) {
  Ref<EntityType> vehicle(new EntityType("VehicleTest"));
  // The tank type derives from the vehicle type, so a tank matches both entries while a plain
  // vehicle matches just the first.
  Ref<EntityType> tank(new EntityType("TankTest", vehicle));
  Ref<EntityType> other(new EntityType("OtherTest"));
  World::MarkedTarget a;
  a.type = vehicle;
  a.importance = 2.0f;
  World::MarkedTarget b;
  b.type = tank;
  b.importance = 5.0f;
  // The order of adding decides: for a tank both entries match and the later one gives 5 instead
  // of 2. Added the other way round, the general entry would win.
  world_->AddMarkedTarget(a);
  world_->AddMarkedTarget(b);
  EXPECT_FLOAT_EQ(world_->GetMarkedTargetImportance(tank), 5.0f);
  EXPECT_FLOAT_EQ(world_->GetMarkedTargetImportance(vehicle), 2.0f);
  EXPECT_FLOAT_EQ(world_->GetMarkedTargetImportance(other), 1.0f);
  EXPECT_FLOAT_EQ(world_->GetMarkedTargetBattleRadius(other), 1.0f);
}

TEST_F(WorldTest, LoadingScreenProgressIsCutToItsRange) {
  // Progress without a loading screen is ignored, and it is not remembered either: the screen made
  // next starts at 0.
  world_->SetLoadingProgress(0.5f);  // nothing to advance yet
  world_->StartLoadingScreen("Loading", "");
  LoadingScreenDisplay* first = world_->GetLoadingScreen();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetResource().CStr(), "RscDisplayNotFreeze");
  EXPECT_TRUE(first->IsAttached());
  EXPECT_EQ(first->GetPosition(), 0);
  EXPECT_EQ(first->GetTotal(), 10000);
  // The value is cut to 0..1, scaled by 10000 and rounded: 0.25 gives 2500, 0.00005 is about half
  // a step and gives 0, and 0.99996 is 9999.6 and gives 10000. NaN counts as 0. The rows also go
  // down again, so progress may move backwards.
  struct Case {
    float value;
    int position;
  } cases[] = {{0.25f, 2500}, {0.00005f, 0}, {0.99996f, 10000}, {1.5f, 10000}, {-2.0f, 0}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    world_->SetLoadingProgress(c.value);
    EXPECT_EQ(world_->GetLoadingScreen()->GetPosition(), c.position) << c.value;
  }
  // Starting again replaces the open screen, so the new one is fetched from the world and `first`
  // is not used any more.
  world_->StartLoadingScreen("Island", "RscDisplayNotFreezeBig");
  EXPECT_STREQ(world_->GetLoadingScreen()->GetResource().CStr(), "RscDisplayNotFreezeBig");
  world_->SetLoadingScreen(nullptr);
}

TEST_F(WorldTest, DestroyingTheMapDisplaysClearsTheGPSFlags) {
  world_->SetMapDisplay(new Display());
  world_->SetMiniMaps(new Display(), new Display());
  // Both flags are raised first, so that the false answers show that destroying the displays
  // cleared them.
  world_->SetGPSFlags(true, true);
  world_->DestroyMapDisplays();
  EXPECT_EQ(world_->GetMapDisplay(), nullptr);
  EXPECT_EQ(world_->GetMiniMap(), nullptr);
  EXPECT_FALSE(world_->IsGPSShown());
  EXPECT_FALSE(world_->IsGPSToggled());
}

// The in-game interface's calls, recorded.
class RecordingUI : public AbstractUI {
public:
  // One entry is added per step, so the length of `steps` counts the calls and the values tell
  // which camera type the world passed.
  void Simulate(const Camera&, int cameraType, float step, Entity*) override { steps.push_back(cameraType); }
  bool HidesCompass() const override { return hidesCompass; }
  void ResetAim(const Vector3&) override { aimResets++; }
  std::vector<int> steps;
  bool hidesCompass = false;
  int aimResets = 0;
};

// Keys bound to the six heads-up actions (hold and toggle of compass, watch and GPS), with the
// global input put back afterwards.
class BoundHeadsUpKeys {
public:
  // Hold and toggle alternate, so for item n the hold action is at 2n and the toggle at 2n + 1.
  // Hold, Press, Step and the table of names at the end all count on this order.
  static constexpr UserAction kActions[6] = {UACompass, UACompassToggle, UAWatch,
                                             UAWatchToggle, UAMiniMap, UAMiniMapToggle};
  // `input_` is declared before `custom_`, so the reference is bound by the time the old scheme
  // flag is read through it. Each action's old keys are saved before a single test key replaces
  // them.
  BoundHeadsUpKeys() : input_(GInput()), custom_(input_.customScheme) {
    input_.customScheme = true;
    for (int i = 0; i < 6; i++) {
      saved_[i] = input_.UserBinding(kActions[i]).keys;
      input_.UserBinding(kActions[i]).keys = {Key(i)};
    }
  }
  // Bindings and scheme go back first; Reset then clears key states a test may have left held or
  // pressed.
  ~BoundHeadsUpKeys() {
    for (int i = 0; i < 6; i++) input_.UserBinding(kActions[i]).keys = saved_[i];
    input_.customScheme = custom_;
    input_.Reset();
  }
  // The six actions get codes 30 to 35. The watch toggle, for example, is item 1, index 1 * 2 + 1
  // = 3, code 33.
  static InputCode Key(int i) { return static_cast<InputCode>(30 + i); }
  // Holding (value) the hold action `item` (0 compass, 1 watch, 2 GPS).
  void Hold(int item, bool held) { input_.state.keys[Key(item * 2)].value = held ? 1.0f : 0.0f; }
  // A press of the toggle action of `item` for one step.
  void Press(int item, bool pressed) { input_.state.keys[Key(item * 2 + 1)].pressed = pressed; }

private:
  Input& input_;
  bool custom_;
  std::vector<InputCode> saved_[6];
};

// The player on foot as the camera object's acting unit, carrying the three items, with the
// game view shown (main display, map display of the mission's settings).
class HeadsUpTest : public WorldTest {
protected:
  // The base SetUp has to run first because it provides `world_`. The unit is linked to the camera
  // object before the displays are made, so the fixture ends with an acting unit and the game view
  // open.
  void SetUp() override {
    WorldTest::SetUp();
    aiType_ = new EntityType("SoldierTest");
    aiType_->SetAIType(true);
    object_ = new AIUnitEntity(aiType_);
    person_ = new Person(aiType_);
    unit_ = new AIBrain(person_);
    object_->commander = unit_;
    for (int kind : {Person::kItemCompass, Person::kItemWatch, Person::kItemGPS}) person_->SetItem(kind, true);
    world_->SetCameraObject(object_);
    world_->CreateMainDisplay();
    // `map_` is a plain pointer to the display now in the world's slot. Once another display is
    // set there it must be renewed before use, as the clearing test does.
    map_ = new DisplayMap();
    world_->SetMapDisplay(map_);
  }
  // Shown and toggled flags of an item after one overlay step.
  std::pair<bool, bool> Step(int item) {
    // One step handles all three items, and the pair picks out the flags of one: 2n shown, 2n + 1
    // toggled.
    world_->StepOverlays(0.02f);
    return {world_->GetOverlayFlag(item * 2), world_->GetOverlayFlag(item * 2 + 1)};
  }
  // This asks what the player sees, which can be false while the shown flag is still set, for
  // instance under the map.
  bool Shown(int item) const {
    return item == 0 ? world_->IsCompassShown() : item == 1 ? world_->IsWatchShown() : world_->IsMiniMapShown();
  }
  Ref<EntityType> aiType_;
  Ref<AIUnitEntity> object_;
  Ref<Person> person_;
  Ref<AIBrain> unit_;
  DisplayMap* map_ = nullptr;
};

using Flags = std::pair<bool, bool>;

TEST_F(HeadsUpTest, HoldShowsWhileHeldToggleKeepsShownAndTheMapLeavesTheFlags) {
  BoundHeadsUpKeys keys;
  for (int item = 0; item < 3; item++) {
    SCOPED_TRACE(item);
    keys.Hold(item, true);
    EXPECT_EQ(Step(item), Flags(true, false));
    EXPECT_TRUE(Shown(item));
    keys.Hold(item, false);
    EXPECT_EQ(Step(item), Flags(false, false));
    EXPECT_FALSE(Shown(item));

    keys.Press(item, true);
    EXPECT_EQ(Step(item), Flags(true, true));
    keys.Press(item, false);
    EXPECT_EQ(Step(item), Flags(true, true));  // the toggle keeps it shown

    // The map, a camera effect or a scene overlay over the view: the flags stay as they were,
    // the item is hidden while the map or the effect shows.
    world_->SetMapShown(true);
    // The toggle is pressed while the map covers the view, and stays pressed during the camera
    // effect. Were either step to read it, the flags would drop to false.
    keys.Press(item, true);
    EXPECT_EQ(Step(item), Flags(true, true));
    EXPECT_FALSE(Shown(item));
    world_->SetMapShown(false);
    world_->SetCameraEffect(new RunningCameraEffect());
    EXPECT_EQ(Step(item), Flags(true, true));
    EXPECT_FALSE(Shown(item));
    world_->SetCameraEffect(nullptr);
    // The key is released before the next step, so the press made under the map never counts. The
    // item is visible again without a step, because its flags were kept all along.
    keys.Press(item, false);
    EXPECT_TRUE(Shown(item));

    keys.Press(item, true);  // toggled off again
    EXPECT_EQ(Step(item), Flags(false, false));
    keys.Press(item, false);
  }
}

TEST_F(HeadsUpTest, AnItemNotAllowedOrNotCarriedOrInTheOpticsIsCleared) {
  BoundHeadsUpKeys keys;
  const int itemKinds[3] = {Person::kItemCompass, Person::kItemWatch, Person::kItemGPS};
  struct Case {
    const char* what;
    bool allowed, carried, optics, plainMapSlot;
  } cases[] = {
      {"mission turns it off", false, true, false, false},
      {"not carried", true, false, false, false},
      {"optics view", true, true, true, false},
      {"no map display", true, true, false, true},
  };
  for (const Case& c : cases) {
    for (int item = 0; item < 3; item++) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(item));
      // An earlier case may have switched items off on the map display or replaced it with a plain
      // one, so each pass starts with a new one that allows everything.
      map_ = new DisplayMap();
      world_->SetMapDisplay(map_);
      world_->SetCameraTypeAll(0);
      keys.Press(item, true);
      // The item is first brought up and toggled on; otherwise the cleared flags at the end could
      // just mean that it was never shown.
      EXPECT_EQ(Step(item), Flags(true, true));  // shown and toggled first
      keys.Press(item, false);
      if (item == 0) map_->SetShowCompass(c.allowed);
      if (item == 1) map_->SetShowWatch(c.allowed);
      if (item == 2) map_->SetShowGPS(c.allowed);
      if (c.plainMapSlot) world_->SetMapDisplay(new Display());
      person_->SetItem(itemKinds[item], c.carried);
      if (c.optics) world_->SetCameraTypeAll(1);
      // The hold key is down during the checked step, so the item is not merely dropped: even
      // asking for it does not bring it back.
      keys.Hold(item, true);
      EXPECT_EQ(Step(item), Flags(false, false));
      keys.Hold(item, false);
      // The item goes back to the person, since the next pass begins by showing an item and that
      // needs it carried.
      person_->SetItem(itemKinds[item], true);
    }
  }
}

TEST_F(HeadsUpTest, ShownItemsNeedALivingUnitAndTheInterfaceMayHideTheCompass) {
  BoundHeadsUpKeys keys;
  // All three toggles are pressed in one step and then released, which leaves the items shown by
  // their toggled flags with no key held.
  for (int item = 0; item < 3; item++) keys.Press(item, true);
  world_->StepOverlays(0.02f);
  for (int item = 0; item < 3; item++) keys.Press(item, false);
  auto* ui = new RecordingUI();
  world_->SetInGameUI(ui);
  EXPECT_TRUE(world_->IsCompassShown() && world_->IsWatchShown() && world_->IsMiniMapShown());
  // The interface can hide the compass alone; the watch ignores its answer.
  ui->hidesCompass = true;
  EXPECT_FALSE(world_->IsCompassShown());
  EXPECT_TRUE(world_->IsWatchShown());
  ui->hidesCompass = false;
  struct Case {
    int state;
    bool compass, watchAndMap;
  } cases[] = {{AIBrain::kLifeDead, false, false}, {2, false, false}, {4, true, true}, {5, true, true}};
  for (const Case& c : cases) {
    // No overlay step runs between the rows, so the flags stay set and the change comes from the
    // unit's state, looked at when the question is asked. States 4 and 5 still see the items.
    unit_->SetLifeState(c.state);
    EXPECT_EQ(world_->IsCompassShown(), c.compass) << c.state;
    EXPECT_EQ(world_->IsWatchShown(), c.watchAndMap) << c.state;
    EXPECT_EQ(world_->IsMiniMapShown(), c.watchAndMap) << c.state;
  }
  // Without an acting unit nothing is shown.
  Ref<TestEntity> plain = Make(5);
  world_->SetCameraObject(plain);
  EXPECT_FALSE(world_->IsCompassShown() || world_->IsWatchShown() || world_->IsMiniMapShown());
}

TEST_F(HeadsUpTest, TheInterfaceStepsOnlyWhileTheGameViewHasTheInput) {
  auto* ui = new RecordingUI();
  world_->SetInGameUI(ui);
  world_->SetCameraTypeAll(2);
  world_->StepOverlays(0.02f);
  // This first step is the control: the game view has the input, so the interface is stepped once
  // with camera type 2. The count must stay at 1 for the rest of the test.
  EXPECT_EQ(ui->steps, (std::vector<int>{2}));
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers and get the world as
    // an argument. Each one both sets and undoes its obstacle.
    void (*set)(World&, bool);
  } cases[] = {
      {"message box", [](World& w, bool on) { w.SetMessageBox(on ? new Display() : nullptr); }},
      {"interrupt display", [](World& w, bool on) { w.SetInterruptDisplay(on ? new Display() : nullptr); }},
      {"intro", [](World& w, bool on) { w.SetMode(on ? World::kModeIntro : World::kModeSingle); }},
      {"map without the scene", [](World& w, bool on) {
         w.SetMapShown(on);
         // The cast gives both branches the type Display*; the two derived pointers have no common
         // type the operator could pick by itself.
         w.SetMapDisplay(on ? static_cast<Display*>(new TestDisplay(true, false)) : new DisplayMap());
       }},
  };
  for (const Case& c : cases) {
    c.set(*world_, true);
    world_->StepOverlays(0.02f);
    // The obstacle is removed before the next row, so each row tests its own cause.
    c.set(*world_, false);
    EXPECT_EQ(ui->steps.size(), 1u) << c.what;
  }
  world_->SetCameraObject(nullptr);
  world_->StepOverlays(0.02f);
  EXPECT_EQ(ui->steps.size(), 1u);
}

// A camera object that records the free-look calls.
class ViewEntity : public AIUnitEntity {
public:
  explicit ViewEntity(EntityType* type) : AIUnitEntity(type) {}
  void RestoreView(int cameraType) override { restored.push_back(cameraType); }
  // True means that the object steers the aim itself, in which case the world leaves the
  // interface's aim alone.
  bool HandlesAim(int cameraType) const override { return handlesAim; }
  void OnFreeLookChanged(bool freeLook) override { told.push_back(freeLook); }
  std::vector<int> restored;
  std::vector<bool> told;
  bool handlesAim = false;
};

TEST_F(WorldTest, EndingFreeLookRestoresTheViewAndTheAimUnlessTheObjectAims) {
  world_->OnFreeLookChanged(false);  // no camera object: nothing happens
  auto* ui = new RecordingUI();
  world_->SetInGameUI(ui);
  Ref<ViewEntity> object(new ViewEntity(nullptr));
  world_->SetCameraObject(object);
  // The two types differ on purpose: the restore must be given 2, the second one, although the
  // blend has only reached 0.3.
  world_->SetCameraBlend(0, 2, 0.3f);
  world_->OnFreeLookChanged(true);
  EXPECT_TRUE(object->restored.empty());
  world_->OnFreeLookChanged(false);
  EXPECT_EQ(object->restored, (std::vector<int>{2}));  // the current type, not the one in use
  EXPECT_EQ(ui->aimResets, 1);
  // The view is restored a second time, but the aim is not reset, so the count of resets stays at
  // 1.
  object->handlesAim = true;
  world_->OnFreeLookChanged(false);
  EXPECT_EQ(object->restored, (std::vector<int>{2, 2}));
  EXPECT_EQ(ui->aimResets, 1);
  // The object is told of each change, the start included, while the restore happens just at the
  // end. The very first call is missing because there was no camera object yet.
  EXPECT_EQ(object->told, (std::vector<bool>{true, false, false}));
}

// A vehicle whose seats have a compass.
class CompassCar : public Transport {
public:
  explicit CompassCar(TransportType* type) : Transport(type) {}
  // The compass is asked of the vehicle for a given unit, unlike GPS, watch and radio, which are
  // switches on the vehicle type. That is why the equipped car needs a class of its own.
  bool HasCompass(const AIBrain*) const override { return true; }
};

TEST_F(WorldTest, PlayerEquipmentComesFromTheVehicleOrTheCarriedItems) {
  CommandedEntity commanded;
  const Ref<AIUnitEntity>& object = commanded.object;
  const Ref<Person>& person = commanded.person;
  Ref<TransportType> equipped(new TransportType("EquippedCarTest")), bare(new TransportType("BareCarTest"));
  equipped->enableGPS = equipped->enableWatch = equipped->enableRadio = 1;
  Ref<Transport> equippedCar(new CompassCar(equipped)), bareCar(new Transport(bare));
  // Without an acting unit: nothing.
  EXPECT_FALSE(world_->PlayerHasGPS() || world_->PlayerHasWatch() || world_->PlayerHasCompass() ||
               world_->PlayerHasMap());
  world_->SetCameraObject(object);
  // The vehicle and the carried items add up: in the bare car a carried watch still counts, and in
  // the equipped car GPS, watch and compass are there with nothing carried.
  struct Case {
    Transport* vehicle;
    int item;  // carried, -1 none
    bool gps, watch, compass, map;
  } cases[] = {
      {nullptr, -1, false, false, false, false},
      {nullptr, Person::kItemGPS, true, false, false, false},
      {nullptr, Person::kItemWatch, false, true, false, false},
      {nullptr, Person::kItemCompass, false, false, true, false},
      {nullptr, Person::kItemMap, false, false, false, true},
      {equippedCar, -1, true, true, true, false},  // the map is never the vehicle's
      {bareCar, -1, false, false, false, false},
      {bareCar, Person::kItemWatch, false, true, false, false},
  };
  for (const Case& c : cases) {
    person->SetInVehicle(c.vehicle ? 1 : 0);
    person->SetInVehicleLink(c.vehicle);
    // Sets at most one item and clears the others, so nothing carried in the row before remains.
    // With -1 no kind matches and the person carries none of them.
    for (int kind = 3; kind <= 7; kind++) person->SetItem(kind, kind == c.item);
    SCOPED_TRACE(std::to_string(c.vehicle != nullptr) + " " + std::to_string(c.item));
    EXPECT_EQ(world_->PlayerHasGPS(), c.gps);
    EXPECT_EQ(world_->PlayerHasWatch(), c.watch);
    EXPECT_EQ(world_->PlayerHasCompass(), c.compass);
    EXPECT_EQ(world_->PlayerHasMap(), c.map);
  }
}

TEST_F(WorldTest, MessageBoxMapDisplaysAndCinemaBorderSlots) {
  world_->ShowMessageBox("first");
  world_->ShowMessageBox("second");  // one is open: kept
  auto* box = dynamic_cast<MsgBox*>(world_->GetMessageBox());
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->GetText().CStr(), "first");
  // The box answers true even for a key it does nothing with, so key 30 cannot reach the game
  // behind it.
  EXPECT_TRUE(world_->OnKeyDown(30));  // swallowed, still open
  EXPECT_NE(world_->GetMessageBox(), nullptr);
  EXPECT_TRUE(world_->OnKeyDown(28));  // Enter closes it
  EXPECT_EQ(world_->GetMessageBox(), nullptr);

  world_->CreateMiniMaps();
  const char* resources[] = {"RscMiniMap", "RscMiniMapSmall"};
  Display* miniMaps[] = {world_->GetMiniMap(), world_->GetMiniMapSmall()};
  for (int i = 0; i < 2; i++) {
    auto* mini = dynamic_cast<DisplayMiniMap*>(miniMaps[i]);
    ASSERT_NE(mini, nullptr);
    EXPECT_STREQ(mini->GetResource().CStr(), resources[i]);
    ASSERT_NE(mini->GetCtrl(101), nullptr);
    EXPECT_TRUE(mini->GetCtrl(101)->IsMiniMap());
  }

  // The call does one of two things: with an empty slot it makes a map display, which has no
  // restarts yet; with one present it keeps the same object and restarts it.
  world_->RestartMapDisplay();  // none yet: made
  auto* map = dynamic_cast<DisplayMap*>(world_->GetMapDisplay());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->OpeningRestarts(), 0);
  world_->RestartMapDisplay();
  EXPECT_EQ(world_->GetMapDisplay(), map);
  EXPECT_EQ(map->OpeningRestarts(), 1);

  // A camera effect's drawing shows the cinema border through the world while the switch is on.
  auto* border = dynamic_cast<CinemaBorderDisplay*>(world_->GetCinemaBorder());
  ASSERT_NE(border, nullptr);
  const bool saved = GShowCinemaBorder;
  GShowCinemaBorder = true;
  RunningCameraEffect effect;
  effect.Draw();
  EXPECT_EQ(border->ShowCount(), 1);
  EXPECT_EQ(border->GetValue(), 1.0f);
  GShowCinemaBorder = false;
  // With the switch off, drawing the effect does not call the border at all: the count stays at 1.
  // The direct call below does not go through the effect and sets the value to 0.
  effect.Draw();
  EXPECT_EQ(border->ShowCount(), 1);
  GShowCinemaBorder = saved;
  world_->ShowCinemaBorder(0.0f);
  EXPECT_EQ(border->GetValue(), 0.0f);
}

// The names stand in the same order as kActions, so a change in one list needs the same change in
// the other.
TEST(UserActions, HeadsUpActionsHaveTheirTableNames) {
  const char* names[] = {"Compass", "CompassToggle", "Watch", "WatchToggle", "MiniMap", "MiniMapToggle"};
  for (int i = 0; i < 6; i++) EXPECT_EQ(FindUserAction(names[i]), BoundHeadsUpKeys::kActions[i]) << names[i];
}

}  // namespace
}  // namespace world_test
