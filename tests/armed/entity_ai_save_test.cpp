// The armed entity's saved keys: a full save round-trips the flags, handlers and history; the
// transfer versions write only the keys a copy needs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "armed/entity_ai.hpp"
#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace entity_ai_save_test {

// Failures here are only recorded with EXPECT, so the caller still gets whatever text was written
// and can print it.
std::string SavedText(EntityAIFull& entity, int version) {
  ParamArchiveSave save(version);
  EXPECT_EQ(entity.Serialize(save), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// Serialize runs once for each pass, the first before the second, each time on a fresh stream and
// archive over the same text. A failed ASSERT leaves only this helper; the calling test goes on.
void LoadText(EntityAIFull& entity, const std::string& text, int version) {
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    ASSERT_TRUE(load.LoadStream(in));
    // Set after LoadStream and before Serialize, so that the entity reads the text under the
    // caller's version.
    load.SetArVersion(version);
    load.SetPass(pass);
    ASSERT_EQ(load.GetArVersion(), version);
    ASSERT_EQ(entity.Serialize(load), LSOK) << text;
  }
}

// A plain value is written as "key=" and an array as "key[]=". Asking for the sign right after the
// name keeps a key from matching a longer one that begins with it.
bool HasKey(const std::string& text, const std::string& key) { return text.find(key + "=") != std::string::npos ||
                                                                      text.find(key + "[]=") != std::string::npos; }

// The full and the transfer test both save this entity, so what differs between their texts comes
// from the version. It has no EEHit handler, which lets the tests check for an absent one.
Ref<EntityAIFull> DeadUpsideDownEntity() {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  entity->SetIsDead(true);
  entity->SetDeathTime(Time(41000));
  entity->SetUpsideDown(true);
  entity->SetObjectContact(3);
  entity->SetWaterContact(1);
  // Zero is the default, so a full save is expected to leave this key out.
  entity->SetLandContact(0);
  entity->AddEventHandler(EEKilled, RStringCT("hint \"down\""));
  entity->AddEventHandler(EEKilled, RStringCT("deleteVehicle _this"));
  entity->AddEventHandler(EEFired, RStringCT("fired"));
  return entity;
}

TEST(EntityAISaveTest, AFullSaveRoundTripsTheFlagsHandlersAndDeath) {
  Ref<EntityAIFull> entity = DeadUpsideDownEntity();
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
  // Starts away from the default: the text has no landContact, so the 0 expected below shows that
  // loading resets a missing key.
  copy->SetLandContact(1);
  LoadText(*copy, text, 20);
  EXPECT_TRUE(copy->GetIsDead());
  EXPECT_EQ(copy->GetDeathTime().Ms(), 41000);
  EXPECT_TRUE(copy->IsUpsideDown());
  EXPECT_EQ(copy->GetLandContact(), 0);
  // The contacts were saved as 3 and 1, but only a non-zero value is asked for after loading.
  EXPECT_NE(copy->GetObjectContact(), 0);
  EXPECT_NE(copy->GetWaterContact(), 0);
  EXPECT_TRUE(copy->HasEventHandlers(EEKilled));
  EXPECT_TRUE(copy->HasEventHandlers(EEFired));
  EXPECT_FALSE(copy->HasEventHandlers(EEHit));
  // Saved again, the copy gives the same text.
  EXPECT_EQ(SavedText(*copy, 20), text);
}

TEST(EntityAISaveTest, ALivingEntitySavesNoDestructionTimeAndLoadsNone) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  // A time without the dead flag: neither key may be written.
  entity->SetDeathTime(Time(5000));
  const std::string text = SavedText(*entity, 20);
  EXPECT_FALSE(HasKey(text, "isDead")) << text;
  EXPECT_FALSE(HasKey(text, "whenDestroyed")) << text;
  Ref<EntityAIFull> copy(new EntityAIFull(nullptr));
  // The 0 expected below must come from the load, not from a fresh entity.
  copy->SetDeathTime(Time(9000));
  LoadText(*copy, text, 20);
  EXPECT_FALSE(copy->GetIsDead());
  EXPECT_EQ(copy->GetDeathTime().Ms(), 0);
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
  // 2 is neither the source's 3 nor the default 0, so finding it again proves that the load did
  // not touch the field.
  copy->SetObjectContact(2);
  LoadText(*copy, text, 0x10005);
  EXPECT_TRUE(copy->GetIsDead());
  EXPECT_FALSE(copy->IsUpsideDown());
  EXPECT_EQ(copy->GetObjectContact(), 2);
}

TEST(EntityAIDebugNameTest, TheVariableNameElseTheAddressAndWhereItRuns) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  char address[32];
  // The cast keeps the low 32 bits of the pointer, at most eight hex digits.
  std::snprintf(address, sizeof(address), "%x# ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entity.GetRef())));
  // The qualified call bypasses the override and gives the base name that follows the address.
  const std::string object = entity->Object::GetDebugName().CStr();
  EXPECT_EQ(std::string(entity->GetDebugName().CStr()), address + object);
  entity->SetLocal(false);
  EXPECT_EQ(std::string(entity->GetDebugName().CStr()), address + object + " REMOTE");
  // The entity is still remote here, yet the name stands alone, without address or suffix.
  entity->SetVarName(RStringCT("tank1"));
  EXPECT_EQ(std::string(entity->GetDebugName().CStr()), "tank1");
}

}  // namespace entity_ai_save_test
