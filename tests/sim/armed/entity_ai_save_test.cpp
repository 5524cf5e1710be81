// The armed entity's saved keys: a full save round-trips the flags, handlers and history; the
// transfer versions write only the keys a copy needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive_text.hpp"
#include "sim/armed/actions/script_actions.hpp"
#include "sim/armed/entity_ai.hpp"

namespace entity_ai_save_test {

using armed_test::LoadText;
using armed_test::SavedText;

// Matches a scalar as "key=" and an array as "key[]=". As the sign must follow at once,
// "fireState" is not found in "fireStateDelay=". The search is for plain text anywhere, though, so
// a longer name that ends in the key counts as a match too.
bool HasKey(const std::string& text, const std::string& key) { return text.find(key + "=") != std::string::npos ||
                                                                      text.find(key + "[]=") != std::string::npos; }

// Builds the entity that the full save and the transfer save are both tested on, so the two tests
// differ only in the version they write. It has handlers for two events and none for EEHit, which
// lets the tests check a missing handler key as well.
Ref<EntityAIFull> DeadUpsideDownEntity() {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  entity->SetIsDead(true);
  entity->SetDeathTime(Time(41000));
  entity->SetUpsideDown(true);
  entity->SetObjectContact(3);
  entity->SetWaterContact(1);
  entity->SetLandContact(0);
  entity->AddEventHandler(EEKilled, RStringCT("hint \"down\""));
  entity->AddEventHandler(EEKilled, RStringCT("deleteVehicle _this"));
  entity->AddEventHandler(EEFired, RStringCT("fired"));
  return entity;
}

TEST(EntityAISaveTest, AFullSaveRoundTripsTheFlagsHandlersAndDeath) {
  Ref<EntityAIFull> entity = DeadUpsideDownEntity();
  // Version 20 gives the full save here, while 0x10005 in the later tests gives a transfer
  // version.
  const std::string text = SavedText(*entity, 20);
  for (const char* key : {"isDead", "whenDestroyed", "upsideDown", "objectContact", "waterContact",
                          "EventHandlersKilled", "EventHandlersFired"}) {
    EXPECT_TRUE(HasKey(text, key)) << key << "\n" << text;
  }
  // Keys at their defaults are left out.
  for (const char* key : {"landContact", "isStopped", "nextUserActionId", "EventHandlersHit", "positionsHistory0"}) {
    EXPECT_FALSE(HasKey(text, key)) << key << "\n" << text;
  }

  Ref<EntityAIFull> copy(new EntityAIFull(nullptr));
  // The saved land contact was 0 and its key was left out, so the load has to put 0 back itself.
  // Starting the copy at 1 shows that it does; a load that skipped missing keys would leave the 1.
  copy->SetLandContact(1);
  LoadText(*copy, text, 20);
  EXPECT_TRUE(copy->GetIsDead());
  EXPECT_EQ(copy->GetDeathTime().Ms(), 41000);
  EXPECT_TRUE(copy->IsUpsideDown());
  EXPECT_EQ(copy->GetLandContact(), 0);
  // The entity was saved with an object contact of 3 and a water contact of 1. Only the fact of
  // contact is required back, not the number.
  EXPECT_NE(copy->GetObjectContact(), 0);
  EXPECT_NE(copy->GetWaterContact(), 0);
  // HasEventHandlers tells only that an event has some handler. That both EEKilled handlers
  // return, with their order and the inner quotes of the first, is shown by comparing the second
  // save with the first at the end.
  EXPECT_TRUE(copy->HasEventHandlers(EEKilled));
  EXPECT_TRUE(copy->HasEventHandlers(EEFired));
  EXPECT_FALSE(copy->HasEventHandlers(EEHit));
  // Saved again, the copy gives the same text.
  EXPECT_EQ(SavedText(*copy, 20), text);
}

// A death time means something only together with the dead flag. The 5000 set on a living entity
// is not written, and the load replaces the copy's 9000 with the latest time instead of keeping
// it.
TEST(EntityAISaveTest, ALivingEntitySavesNoDestructionTimeAndLoadsNone) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  entity->SetDeathTime(Time(5000));
  const std::string text = SavedText(*entity, 20);
  EXPECT_FALSE(HasKey(text, "isDead")) << text;
  EXPECT_FALSE(HasKey(text, "whenDestroyed")) << text;
  Ref<EntityAIFull> copy(new EntityAIFull(nullptr));
  copy->SetDeathTime(Time(9000));
  LoadText(*copy, text, 20);
  EXPECT_FALSE(copy->GetIsDead());
  EXPECT_EQ(copy->GetDeathTime(), Time(Time::kMax)) << "none: the latest time";
}

TEST(EntityAISaveTest, ATransferVersionWritesOnlyTheDeathKeysBesideTheEntitys) {
  Ref<EntityAIFull> entity = DeadUpsideDownEntity();
  const std::string text = SavedText(*entity, 0x10005);
  EXPECT_TRUE(HasKey(text, "isDead")) << text;
  EXPECT_TRUE(HasKey(text, "whenDestroyed")) << text;
  for (const char* key : {"upsideDown", "objectContact", "waterContact", "EventHandlersKilled", "lastMoved"}) {
    EXPECT_FALSE(HasKey(text, key)) << key << "\n" << text;
  }
  // Loading such an archive leaves the skipped state alone.
  Ref<EntityAIFull> copy(new EntityAIFull(nullptr));
  // The opposite of the full load, where a missing key brings back the default: under a transfer
  // version the object contact is not read at all, so the 2 set here must survive.
  copy->SetObjectContact(2);
  LoadText(*copy, text, 0x10005);
  EXPECT_TRUE(copy->GetIsDead());
  EXPECT_FALSE(copy->IsUpsideDown());
  EXPECT_EQ(copy->GetObjectContact(), 2);
}

TEST(EntityAISaveTest, TheMovementAttackAndFireStateRoundTripWithTheirRules) {
  // The clock is global, so the test keeps its value and puts it back in the last line. An ASSERT
  // in between would return early on failure and leave the clock moved for the tests that follow,
  // hence only EXPECT is used.
  const Time before = now;
  now = Time(100000);
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  // Defaults are left out.
  std::string text = SavedText(*entity, 20);
  for (const char* key : {"moveOut", "stratGoToPos", "limitSpeed", "allowDamage", "sensorColID", "inFormation",
                          "userStopped", "attackAggresivePos", "fireState", "fireStateDelay", "newTargetsTime",
                          "cameraInterest", "useSuppressiveFire", "suppressUntil"}) {
    EXPECT_FALSE(HasKey(text, key)) << key << "\n" << text;
  }
  // Gives each of the keys checked above a value other than its default, since a default would not
  // be written and the load would then prove nothing.
  entity->moveOutState = 1;
  entity->stratGoToPos = Vector3(10.0f, 0.0f, 20.0f);
  entity->limitSpeed = 4.0f;
  entity->allowDamage = false;
  entity->sensorColID = 7;
  entity->inFormation = false;
  entity->userStopped = true;
  entity->attackAggresivePos = Vector3(1.0f, 2.0f, 3.0f);
  entity->fireState = EntityAIFull::kFireAimed;
  entity->fireStateDelay = now + 5.0f;
  entity->newTargetsTime = Time(90000);
  entity->cameraInterest = 0.5f;
  entity->useSuppressiveFire = EntityAIFull::kSuppressIntense;
  entity->suppressUntil = Time(130000);
  text = SavedText(*entity, 20);
  // The fire state and the suppression mode are stored as names, not numbers, so renaming an entry
  // in those lists changes what older archives load as.
  EXPECT_NE(text.find("\"AIMED\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Intense\""), std::string::npos) << text;

  // Loaded later: the archive keeps times against its clock, so every time moves on with it and
  // the fire state's delay stays five seconds ahead; moving out loads as state 2.
  now = Time(200000);
  Ref<EntityAIFull> copy(new EntityAIFull(nullptr));
  LoadText(*copy, text, 20);
  EXPECT_EQ(copy->moveOutState, 2);
  EXPECT_FLOAT_EQ(copy->stratGoToPos.z, 20.0f);
  EXPECT_FLOAT_EQ(copy->limitSpeed, 4.0f);
  EXPECT_FALSE(copy->allowDamage);
  EXPECT_EQ(copy->sensorColID, 7);
  EXPECT_FALSE(copy->inFormation);
  EXPECT_TRUE(copy->userStopped);
  EXPECT_FLOAT_EQ(copy->attackAggresivePos.y, 2.0f);
  EXPECT_EQ(copy->fireState, EntityAIFull::kFireAimed);
  // Saved as 105000 at clock 100000, that is 5 s ahead; at clock 200000 it becomes 205000.
  EXPECT_EQ(copy->fireStateDelay.Ms(), 205000);
  // Times in the past move in the same way: 90000 was 10 s before the save, so it loads as 10 s
  // before the new clock.
  EXPECT_EQ(copy->newTargetsTime.Ms(), 190000);
  EXPECT_FLOAT_EQ(copy->cameraInterest, 0.5f);
  EXPECT_EQ(copy->useSuppressiveFire, EntityAIFull::kSuppressIntense);
  EXPECT_EQ(copy->suppressUntil.Ms(), 230000);

  // A name outside the lists loads the default; the transfer versions keep only "userStopped".
  std::string bogus = text;
  // The 7 counts the five letters and both quotes, so the quoted name is swapped whole and the
  // text around it stays valid.
  bogus.replace(bogus.find("\"AIMED\""), 7, "\"BOGUS\"");
  // The copy still holds kFireAimed from the load before, so finding kFireDone afterwards shows
  // that an unknown name sets the default and does not just leave the field alone.
  LoadText(*copy, bogus, 20);
  EXPECT_EQ(copy->fireState, EntityAIFull::kFireDone);
  const std::string transfer = SavedText(*entity, 0x10005);
  EXPECT_TRUE(HasKey(transfer, "userStopped")) << transfer;
  for (const char* key : {"moveOut", "limitSpeed", "allowDamage", "inFormation", "fireState", "cameraInterest"}) {
    EXPECT_FALSE(HasKey(transfer, key)) << key << "\n" << transfer;
  }
  now = before;
}

TEST(EntityAISaveTest, ANewEntityIsDueToLookAtOnceAndItsSaveWritesNoneOfThoseTimes) {
  const Time before = now;
  now = Time(100000);
  // The earliest time stands for "never happened", so a check for whether the moment has passed
  // succeeds at once.
  const Time never(Time::kMin);
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  // The fire state may move on at once; targets are due to be looked for and tracked at once.
  EXPECT_EQ(entity->fireStateDelay.Ms(), 40000);
  EXPECT_EQ(entity->newTargetsTime, never);
  EXPECT_EQ(entity->trackTargetsTimeEn, never);
  EXPECT_EQ(entity->trackTargetsTimeFr, never);
  EXPECT_EQ(entity->suppressUntil, never);
  // The first track sample falls within the first period, not for every entity alike.
  std::vector<float> checks;
  // Each new entity picks its own first check time, in seconds: the clock of 100000 ms is 100.0,
  // and the pick lies from there up to, but not including, one period later. Eight entities are
  // enough to see that the picks vary, without relying on particular values.
  for (int i = 0; i < 8; i++) {
    Ref<EntityAIFull> other(new EntityAIFull(nullptr));
    checks.push_back(other->NextTrackCheck());
    EXPECT_GE(checks.back(), 100.0f);
    EXPECT_LT(checks.back(), 100.0f + EntityAIFull::kTrackCheckPeriod);
  }
  EXPECT_NE(*std::min_element(checks.begin(), checks.end()), *std::max_element(checks.begin(), checks.end()));

  // A fresh save leaves those times out, and loading it brings them back as they started.
  const std::string text = SavedText(*entity, 20);
  for (const char* key : {"fireStateDelay", "newTargetsTime", "trackTargetsTimeEn", "trackTargetsTimeFr",
                          "suppressUntil"}) {
    EXPECT_FALSE(HasKey(text, key)) << key << "\n" << text;
  }
  now = Time(200000);
  Ref<EntityAIFull> copy(new EntityAIFull(nullptr));
  copy->fireStateDelay = now + 5.0f;
  // Sets the times to something other than their starting values, so the checks below pass only if
  // the load resets them although their keys are missing.
  copy->newTargetsTime = copy->trackTargetsTimeEn = copy->trackTargetsTimeFr = copy->suppressUntil = now;
  LoadText(*copy, text, 20);
  // The default follows the clock and is not a fixed time: 140000 is 60 s before the new clock of
  // 200000, just as 40000 was 60 s before 100000.
  EXPECT_EQ(copy->fireStateDelay.Ms(), 140000);
  EXPECT_EQ(copy->newTargetsTime, never);
  EXPECT_EQ(copy->trackTargetsTimeEn, never);
  EXPECT_EQ(copy->trackTargetsTimeFr, never);
  EXPECT_EQ(copy->suppressUntil, never);
  now = before;
}

TEST(EntityAISaveTest, ScriptAddedActionsRoundTripWithTheirIdentifiers) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  EXPECT_FALSE(HasKey(SavedText(*entity, 20), "nextUserActionId"));
  EXPECT_EQ(SavedText(*entity, 20).find("UserActions"), std::string::npos);
  // Takes identifier 0 and is removed again below, so the remaining actions have identifiers 1 and
  // 2 but positions 0 and 1. A load that renumbered the actions by position would fail the
  // lookups.
  entity->AddAction(RStringCT("gone"), RStringCT("a.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT());
  entity->AddAction(RStringCT("Open"), RStringCT("open.sqf"), GameValue(4.0f), 2.5f, false, true, 7,
                    RStringCT("alive _this"));
  entity->AddAction(RStringCT("Plain"), RStringCT("hint \"x\""), GameValue(), 0.0f, true, false, -1, RStringCT());
  entity->RemoveAction(0);
  const std::string text = SavedText(*entity, 20);
  ASSERT_NE(text.find("UserActions"), std::string::npos) << text;
  // The record's defaults (priority 0, shown, not hidden on use, no shortcut) are left out.
  const size_t plainAt = text.find("\"Plain\"");
  // Cuts out the text from the title to the end of that record, because the "Open" record does
  // write these keys and a search of the whole text would find them there.
  const std::string plain = text.substr(plainAt, text.find("};", plainAt) - plainAt);
  for (const char* key : {"priority", "showWindow", "hideOnUse", "shortcut", "condition"}) {
    EXPECT_FALSE(HasKey(plain, key)) << key << "\n" << text;
  }

  Ref<EntityAIFull> copy(new EntityAIFull(nullptr));
  // This action also gets identifier 0. The load must replace the list and not add to it, so
  // afterwards there are two actions and identifier 0 finds nothing.
  copy->AddAction(RStringCT("stale"), RStringCT("s.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT());
  LoadText(*copy, text, 20);
  ASSERT_EQ(copy->ScriptActionCount(), 2);
  EXPECT_EQ(copy->FindScriptAction(0), nullptr);
  const ScriptAction* open = copy->FindScriptAction(1);
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(open->title.CStr(), "Open");
  EXPECT_STREQ(open->script.CStr(), "open.sqf");
  EXPECT_FLOAT_EQ(open->arguments.GetScalar(), 4.0f);
  EXPECT_FLOAT_EQ(open->priority, 2.5f);
  EXPECT_FALSE(open->showWindow);
  EXPECT_TRUE(open->hideOnUse);
  EXPECT_EQ(open->shortcut, 7);
  EXPECT_STREQ(open->condition.CStr(), "alive _this");
  const ScriptAction* second = copy->FindScriptAction(2);
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->priority, 0.0f);
  EXPECT_FALSE(second->hideOnUse);
  EXPECT_EQ(second->shortcut, -1);
  // A removed identifier is not given again after the load.
  EXPECT_EQ(copy->AddAction(RStringCT("new"), RStringCT("n.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT()), 3);

  // A save whose counter lags its records still hands out identifiers above them; the transfer
  // versions carry no actions.
  std::string lagging = text;
  // Removes the whole counter entry, from its name through the semicolon; the + 1 takes in the
  // semicolon itself.
  lagging.erase(lagging.find("nextUserActionId"), lagging.find(';', lagging.find("nextUserActionId")) -
                                                      lagging.find("nextUserActionId") + 1);
  Ref<EntityAIFull> other(new EntityAIFull(nullptr));
  LoadText(*other, lagging, 20);
  // With no counter in the text, the next identifier has to come from the records: the highest
  // loaded is 2, so 3 is given. Starting again from 0 would soon repeat the identifiers of loaded
  // actions.
  EXPECT_EQ(other->AddAction(RStringCT("n"), RStringCT("n.sqf"), GameValue(), 1.0f, true, true, -1, RStringCT()), 3);
  EXPECT_EQ(SavedText(*entity, 0x10005).find("UserActions"), std::string::npos);
}

TEST(EntityAIDebugNameTest, TheVariableNameElseTheAddressAndWhereItRuns) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  char address[32];
  // The name carries only the low 32 bits of the address, in hexadecimal, so the expected text
  // narrows the pointer the same way. At most 8 digits, "# " and the terminator need 11 of the 32
  // characters.
  std::snprintf(address, sizeof(address), "%x# ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entity.GetRef())));
  // The qualified call skips the override under test and gets the base class's name, which the
  // entity's own name is built around.
  const std::string object = entity->Object::GetDebugName().CStr();
  EXPECT_EQ(std::string(entity->GetDebugName().CStr()), address + object);
  entity->SetLocal(false);
  EXPECT_EQ(std::string(entity->GetDebugName().CStr()), address + object + " REMOTE");
  // Set while the entity is still not local, which shows that a variable name replaces everything:
  // the address, the base name and the " REMOTE" ending.
  entity->SetVarName(RStringCT("tank1"));
  EXPECT_EQ(std::string(entity->GetDebugName().CStr()), "tank1");
}

}  // namespace entity_ai_save_test
