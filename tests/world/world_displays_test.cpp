/*
 * Checks how the world turns its display slots, dialogs and switches into answers: whether the
 * simulation runs, whether the scene shows and which display receives a key. Further tests cover
 * the camera, the real player, the radio, saving, signature checks, marked targets and the loading
 * screen. The tests share a pattern: put the fixture's world into a state through setters, ask it,
 * then change one thing and ask again, so the order of lines within a test matters. TestDisplay
 * stands in for real displays with fixed answers, while SessionStates and AIUnitEntity do the same
 * for the network session and a commanded entity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "network/network_manager.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"
#include "tests/world/world_fixture.hpp"
#include "ui/display.hpp"

namespace world_test {
namespace {

// An AI entity commanded by a given unit.
class AIUnitEntity : public Entity {
public:
  explicit AIUnitEntity(EntityType* type) : Entity(type) {}
  // Hands out a raw pointer; the commander reference keeps the brain alive for as long as this
  // entity holds it. It is null until a test sets commander.
  AIBrain* CommanderUnit() const override { return commander.GetRef(); }
  Ref<AIBrain> commander;
};

// A display with chosen answers that records the keys it saw.
class TestDisplay : public Display {
public:
  // The defaults describe a display that gets in nobody's way: the simulation runs, the scene
  // stays and keys pass on. A test names only the answers it wants to change, and gives an idd
  // when it looks the dialog up.
  TestDisplay(bool simulate = true, bool keepsScene = true, bool consumes = false, int idd = -1)
      : Display(idd), simulate_(simulate), keepsScene_(keepsScene), consumes_(consumes) {}
  bool SimulationEnabled() const override { return simulate_; }
  bool KeepsScene() const override { return keepsScene_; }
  bool OnKeyDown(int key) override {
    // Recorded before the possible exit, so the key that closes the display is on the list too.
    keys.push_back(key);
    if (closeOnKey) Exit(1);
    return consumes_;
  }
  std::vector<int> keys;
  // Makes the next key close the display from inside its own handler, the case where the world
  // must cope with a display that ends while it is being called.
  bool closeOnKey = false;

private:
  bool simulate_, keepsScene_, consumes_;
};

TEST_F(WorldTest, SimulationGateFollowsTheDisplaySlots) {
  EXPECT_FALSE(world_->SimulationEnabled());  // no main display yet
  world_->CreateMainDisplay();
  EXPECT_TRUE(world_->SimulationEnabled());

  // The displays are created with new and never deleted here; once one has been replaced or
  // removed, the test no longer uses its pointer.
  world_->SetInterruptDisplay(new TestDisplay(false));
  EXPECT_FALSE(world_->SimulationEnabled());
  // Replacing the blocking display with one that allows simulation opens the gate again, so it is
  // the answer of the display in the slot that counts, not the fact that the slot is filled.
  world_->SetInterruptDisplay(new TestDisplay(true));
  EXPECT_TRUE(world_->SimulationEnabled());

  auto* dialog = new TestDisplay(false);
  world_->AddUserDialog(dialog, 1.0f);
  EXPECT_FALSE(world_->SimulationEnabled());
  world_->RemoveUserDialog(dialog);
  EXPECT_TRUE(world_->SimulationEnabled());

  world_->SetMessageBox(new Display());
  EXPECT_FALSE(world_->SimulationEnabled());
  world_->SetMessageBox(nullptr);
  world_->StartLoadingScreen("Loading");
  EXPECT_FALSE(world_->SimulationEnabled());
  EXPECT_FALSE(world_->SceneVisible());
  world_->SetLoadingScreen(nullptr);
  world_->SetSimulationAllowed(false);
  EXPECT_FALSE(world_->SimulationEnabled());
  world_->SetSimulationAllowed(true);
  // AppActive is a global that outlives this test, so it has to be set back to true below or later
  // tests would start paused.
  AppActive = false;  // a paused application
  EXPECT_FALSE(world_->SimulationEnabled());
  AppActive = true;
  // The main display's own answer closes the gate as well, and with it the input goes from the
  // game to the display.
  world_->SetMainDisplay(new TestDisplay(false));
  EXPECT_FALSE(world_->SimulationEnabled());
  EXPECT_TRUE(world_->MainDisplayHoldsInput());
  EXPECT_FALSE(world_->GameHasInput());
}

class SessionStates : public INetworkManager {
public:
  // Both getters return plain fields, so a test can change the session between two questions
  // without installing a new manager.
  int GetClientState() const override { return client; }
  int GetGameState() const override { return game; }
  int client = 0, game = 0;
};

TEST_F(WorldTest, InMultiplayerTheSessionStatesGateTheSimulation) {
  SessionStates states;
  // The manager lives on this test's stack, so the previous one must be put back before the
  // function ends; otherwise the global would point at a dead object. The checks use EXPECT, which
  // lets a failing case still reach that line.
  INetworkManager* previous = SetNetworkManager(&states);
  world_->SetMode(World::kModeMultiplayer);
  struct Case {
    // The simulation runs for game state 7 or 8 and only together with client state 10: 7/10
    // passes, while 6/10 and 9/10 fail on the game side and 7/9 and 8/11 on the client side. No
    // main display is created in this test, yet true is expected, unlike outside multiplayer.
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

  world_->SetOverlayDisplay(new Display());
  EXPECT_TRUE(world_->SceneDrawable());
  EXPECT_FALSE(world_->SceneVisible());
  EXPECT_FALSE(world_->GameHasInput());
  world_->SetMapShown(true);  // over the map the overlay does not count
  EXPECT_TRUE(world_->SceneVisible());
  // This map display does not keep the scene, which counts only while the map is shown: after
  // SetMapShown(false) it is still in its slot, but the scene is visible again.
  world_->SetMapDisplay(new TestDisplay(true, false));
  EXPECT_FALSE(world_->SceneDrawable());
  EXPECT_FALSE(world_->GameHasInput());
  world_->SetMapShown(false);
  world_->SetOverlayDisplay(nullptr);
  EXPECT_TRUE(world_->SceneVisible());

  auto* dialog = new TestDisplay(true, false);
  world_->AddUserDialog(dialog, 0.0f);
  EXPECT_FALSE(world_->SceneDrawable());
  world_->RemoveUserDialog(dialog);
  world_->SetSceneHidden(true);
  EXPECT_FALSE(world_->SceneVisible());
  world_->SetSceneHidden(false);
  // Not a member of the world but a free function with global effect, so it is switched off again
  // before the next check.
  SetLoadingProgressCurrent(true);
  EXPECT_FALSE(world_->SceneDrawable());
  SetLoadingProgressCurrent(false);
  // Waiting for a preload takes the input from the game but leaves the scene visible, so the two
  // answers must not be derived from each other.
  world_->SetPreloadWait(true);
  EXPECT_TRUE(world_->SceneVisible());
  EXPECT_FALSE(world_->GameHasInput());
}

TEST_F(WorldTest, AKeyConsumedByTheChatInputNeverReachesTheMainDisplay) {
  auto* main = new TestDisplay(true, true, true);
  world_->SetMainDisplay(main);
  // Chat and main display would both consume the key, so the empty list of the main display shows
  // that the chat was asked first and ended the search.
  auto* chat = new TestDisplay(true, true, true);
  world_->SetChatInput(chat);
  EXPECT_TRUE(world_->OnKeyDown(30));
  EXPECT_EQ(chat->keys, std::vector<int>{30});
  EXPECT_TRUE(main->keys.empty());
  world_->SetChatInput(nullptr);
  auto* low = new TestDisplay();
  auto* high = new TestDisplay();
  world_->AddUserDialog(high, 2.0f);
  world_->AddUserDialog(low, 1.0f);
  // Neither dialog consumes key 31, so it travels through both to the main display; the true
  // result comes from there.
  EXPECT_TRUE(world_->OnKeyDown(31));
  EXPECT_EQ(low->keys, std::vector<int>{31});  // dialogs in z order, then the main display
  EXPECT_EQ(high->keys, std::vector<int>{31});
  EXPECT_EQ(main->keys, std::vector<int>{31});
}

TEST_F(WorldTest, AMessageBoxSwallowsKeysAndGoesAfterTheOneThatClosedIt) {
  auto* main = new TestDisplay(true, true, true);
  world_->SetMainDisplay(main);
  auto* box = new TestDisplay();
  world_->SetMessageBox(box);
  // The box itself answers that it did not consume the key, yet the world reports it as handled: a
  // message box blocks keys whatever it returns.
  EXPECT_TRUE(world_->OnKeyDown(1));
  EXPECT_EQ(world_->GetMessageBox(), box);
  box->closeOnKey = true;
  // Key 2 closes the box during the call. The slot is empty afterwards, but the key is still
  // swallowed; key 3 is the first one the main display sees.
  EXPECT_TRUE(world_->OnKeyDown(2));
  EXPECT_EQ(world_->GetMessageBox(), nullptr);
  EXPECT_TRUE(main->keys.empty());
  EXPECT_TRUE(world_->OnKeyDown(3));
  EXPECT_EQ(main->keys, std::vector<int>{3});
}

TEST_F(WorldTest, UserInputStaysDisabledUntilEveryDisableIsUndone) {
  auto* main = new TestDisplay(true, true, true);
  world_->SetMainDisplay(main);
  world_->DisableUserInput(true);
  world_->DisableUserInput(true);
  // Disabling counts instead of toggling: two disables and one undo leave one outstanding, so
  // input stays off until the second undo.
  world_->DisableUserInput(false);
  EXPECT_FALSE(world_->IsUserInputEnabled());
  EXPECT_FALSE(world_->OnKeyDown(5));
  EXPECT_TRUE(main->keys.empty());
  world_->DisableUserInput(false);
  EXPECT_TRUE(world_->OnKeyDown(5));
}

TEST_F(WorldTest, ADialogWithAnEqualZGoesFirst) {
  auto* first = new TestDisplay(true, true, false, 10);
  auto* second = new TestDisplay(true, true, false, 11);
  world_->AddUserDialog(first, 1.0f);
  world_->AddUserDialog(second, 1.0f);
  // With both at z 1.0 the later dialog takes index 0, ahead of the earlier one. Lookup by idd
  // does not depend on that order.
  EXPECT_EQ(world_->GetUserDialog(0), second);
  EXPECT_EQ(world_->FindUserDialog(10), first);
  EXPECT_EQ(world_->FindUserDialog(12), nullptr);
}

TEST_F(WorldTest, CameraTypesDuringABlend) {
  Ref<TestEntity> object = Make(1);
  world_->SetCameraObject(object);
  // In a blend between 2 and 0 the camera type reads 2 and the inner type 0, so callers can get
  // different answers from the two getters at the same moment.
  world_->SetCameraBlend(2, 0, 0.5f);
  EXPECT_EQ(world_->GetCameraType(), 2);
  EXPECT_EQ(world_->GetInnerCameraType(), 0);
  world_->SetCameraBlend(0, 1, 0.5f);
  EXPECT_EQ(world_->GetCameraInsideObject(), object.GetRef());
  // A blend between 0 and 1 still yields the camera object as the one the camera is inside;
  // between 1 and 2 at 0.9 the answer is null.
  world_->SetCameraBlend(1, 2, 0.9f);
  EXPECT_EQ(world_->GetCameraInsideObject(), nullptr);
  world_->SetCameraTypeAll(3);
  world_->LeaveGroupCamera();
  EXPECT_EQ(world_->GetCameraType(), 0);
}

TEST_F(WorldTest, TheRealPlayerIsDeadWithoutAPersonAUnitOrALivingUnit) {
  Ref<Person> person(new Person());
  Ref<AIBrain> unit(new AIBrain(person));
  // A missing person or a person without a unit counts as dead even with state 0. With both
  // present only kLifeDead does; states 4 and 5 still count as living.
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
    person->SetBrain(c.hasUnit ? unit.GetRef() : nullptr);
    // The state is set on the unit even when it is not attached to the person, so each case starts
    // from its own values and not from those of the case before.
    unit->SetLifeState(c.state);
    EXPECT_EQ(world_->IsRealPlayerDead(), c.dead) << c.hasPerson << c.hasUnit << c.state;
  }
  // A plain entity as the real player has no unit.
  Ref<TestEntity> plain = Make(3);
  world_->SetRealPlayerPerson(plain);
  EXPECT_TRUE(world_->IsRealPlayerDead());
}

TEST_F(WorldTest, RetargetingMovesOnlyAnEffectOnTheOldObjectAndPlacesItAgain) {
  Ref<TestEntity> oldObject = Make(1), newObject = Make(2), other = Make(3);
  oldObject->SetPosition(Vector3(0, 0, 0));
  newObject->SetPosition(Vector3(500, 0, 300));
  Ref<CameraEffectStatic> effect(new CameraEffectStatic(oldObject, CamEffectFront, true));
  world_->SetCameraEffect(effect);
  // The old object stands at the origin, so this position is also the effect's offset from it.
  // That is why the later checks only subtract the new object's 500 and 300.
  const Vector3 before = effect->GetTransform().Position();

  world_->RetargetCameraEffect(other, newObject);  // not the effect's object: nothing moves
  EXPECT_EQ(effect->GetObject(), oldObject.GetRef());
  EXPECT_FLOAT_EQ(effect->GetTransform().Position().x, before.x);

  world_->RetargetCameraEffect(oldObject, newObject);
  EXPECT_EQ(effect->GetObject(), newObject.GetRef());
  // Placed again in front of the new object, as far from it as from the old one before.
  const Vector3 after = effect->GetTransform().Position();
  EXPECT_NEAR(after.x - 500.0f, before.x, 1e-3f);
  EXPECT_NEAR(after.z - 300.0f, before.z, 1e-3f);

  world_->SetCameraEffect(nullptr);
  world_->RetargetCameraEffect(newObject, oldObject);  // no effect: nothing to do
  // The local reference keeps the effect alive after the world has let go of it, so its object can
  // still be read.
  EXPECT_EQ(effect->GetObject(), newObject.GetRef());
}

TEST_F(WorldTest, FreeLookFallsBackOnTheUnitActingForTheCameraObject) {
  EXPECT_FALSE(world_->IsFreeLook());  // no camera object, look-around off
  Ref<EntityType> aiType(new EntityType("SoldierTest"));
  aiType->SetAIType(true);
  Ref<AIUnitEntity> object(new AIUnitEntity(aiType));
  Ref<Person> person(new Person(aiType));
  Ref<AIBrain> unit(new AIBrain(person));
  // The free look flag sits on the commander's brain, not on the camera object, so the answer has
  // to travel through CommanderUnit.
  object->commander = unit;
  world_->SetCameraObject(object);
  EXPECT_FALSE(world_->IsFreeLook());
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
    // Seat flag, vehicle link and radio item are set in every case because the person is reused; a
    // value left over from the case before would change the answer.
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
  // A null unit is a valid question and hears nothing.
  EXPECT_FALSE(world_->CanHearRadio(nullptr));
}

TEST_F(WorldTest, SavingSwitches) {
  world_->EnableSaving(false, false);
  EXPECT_FALSE(world_->IsSavingEnabled());
  EXPECT_FALSE(world_->IsSaveRequested());
  world_->EnableSaving(true);
  EXPECT_TRUE(world_->IsSavingEnabled());
  // Saving is switched off while a request stays pending, and DisableSavingAfterSave tells that
  // the off state is due after that save.
  world_->EnableSaving(false, true);  // one more save, then off
  EXPECT_TRUE(world_->IsSaveRequested());
  EXPECT_TRUE(world_->DisableSavingAfterSave());
}

TEST_F(WorldTest, ASignatureRequestGoesRightAfterTheRunningCheck) {
  for (int bank : {10, 11, 12, 13}) world_->QueueSignatureCheck(bank, 0);
  auto banks = [this] {
    std::vector<int> out;
    for (const auto& r : world_->GetSignatureQueue()) out.push_back(r.bank);
    return out;
  };
  // Each new bank goes in at position 1, behind the running check: 10, then 10 11, then 10 12 11,
  // then 10 13 12 11. The newest request is therefore next in line.
  EXPECT_EQ(banks(), (std::vector<int>{10, 13, 12, 11}));
  // A bank already waiting is moved, not added twice: 11 leaves position 3 for position 1 and the
  // length stays 4. The running bank 10 stays where it is when asked for again.
  world_->QueueSignatureCheck(11, 1);  // at position 3
  EXPECT_EQ(banks(), (std::vector<int>{10, 11, 13, 12}));
  world_->QueueSignatureCheck(10, 1);  // the running check
  EXPECT_EQ(banks(), (std::vector<int>{10, 11, 13, 12}));
}

TEST_F(WorldTest, MarkedTargetsAnswerTheLastMatchingEntryOrOne) {
  Ref<EntityType> vehicle(new EntityType("VehicleTest"));
  Ref<EntityType> tank(new EntityType("TankTest", vehicle));
  Ref<EntityType> other(new EntityType("OtherTest"));
  World::MarkedTarget a;
  a.type = vehicle;
  a.importance = 2.0f;
  World::MarkedTarget b;
  b.type = tank;
  b.importance = 5.0f;
  world_->AddMarkedTarget(a);
  world_->AddMarkedTarget(b);
  // The tank type derives from the vehicle type, so it matches both entries and the later one wins
  // with 5.0. The vehicle matches only its own entry, and a type without a match gets the neutral
  // 1.0.
  EXPECT_FLOAT_EQ(world_->GetMarkedTargetImportance(tank), 5.0f);
  EXPECT_FLOAT_EQ(world_->GetMarkedTargetImportance(vehicle), 2.0f);
  EXPECT_FLOAT_EQ(world_->GetMarkedTargetImportance(other), 1.0f);
  EXPECT_FLOAT_EQ(world_->GetMarkedTargetBattleRadius(other), 1.0f);
}

TEST_F(WorldTest, LoadingScreenProgressIsCutToItsRange) {
  world_->SetLoadingProgress(0.5f);  // nothing to advance yet
  world_->StartLoadingScreen("Loading", "");
  LoadingScreenDisplay* first = world_->GetLoadingScreen();
  // Stops the test here on null, since the following lines use the pointer.
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetResource().CStr(), "RscDisplayNotFreeze");
  EXPECT_TRUE(first->IsAttached());
  EXPECT_EQ(first->GetPosition(), 0);
  EXPECT_EQ(first->GetTotal(), 10000);
  struct Case {
    float value;
    int position;
  } cases[] = {{0.25f, 2500}, {0.00005f, 0}, {0.99996f, 10000}, {1.5f, 10000}, {-2.0f, 0}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    world_->SetLoadingProgress(c.value);
    EXPECT_EQ(world_->GetLoadingScreen()->GetPosition(), c.position) << c.value;
  }
  world_->StartLoadingScreen("Island", "RscDisplayNotFreezeBig");
  EXPECT_STREQ(world_->GetLoadingScreen()->GetResource().CStr(), "RscDisplayNotFreezeBig");
  world_->SetLoadingScreen(nullptr);
}

TEST_F(WorldTest, DestroyingTheMapDisplaysClearsTheGPSFlags) {
  world_->SetMapDisplay(new Display());
  world_->SetMiniMaps(new Display(), new Display());
  // Both flags are raised first, so the false answers below can only come from destroying the
  // displays.
  world_->SetGPSFlags(true, true);
  world_->DestroyMapDisplays();
  EXPECT_EQ(world_->GetMapDisplay(), nullptr);
  EXPECT_EQ(world_->GetMiniMap(), nullptr);
  EXPECT_FALSE(world_->IsGPSShown());
  EXPECT_FALSE(world_->IsGPSToggled());
}

}  // namespace
}  // namespace world_test
