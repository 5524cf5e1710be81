// Heads, faces and glasses of a soldier (the face classes' fallbacks, the custom face file, the
// wound pairs, shared head types and their lock), and the face animation: compound masks, the
// grimace cross-fade, blinking, pupils and the lip-sync timeline.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/input/difficulty_settings.hpp"
#include "app/profile_folders.hpp"
#include "app/report_file.hpp"
#include "config/archive/param_archive.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "entity/proxy_types.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton.hpp"
#include "model/special_levels.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/face/face_animation.hpp"
#include "sim/soldier/face/head_type.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace {

const char* kFaces = R"(
class CfgHeads {
  class HeadA {
    model = "\test\head_a";
    class Grimaces {
      class Safe { type = "eyes"; };
      class Combat { type = "eyes"; };
      class Dead { type = "eyes"; };
      class Hurt { type = "eyes"; };
      class Danger { type = "eyes"; };
    };
  };
  class HeadB { model = ""; };
  class HeadCalm {
    model = "";
    class Grimaces {
      class Safe { type = "eyes"; };
      class Neutral { type = "eyes"; };
    };
  };
};
class CfgFaces {
  class ManFaces {
    class Default { head = "HeadA"; texture = "\test\face_default"; material = ""; };
    class Scarred { head = "HeadA"; texture = "\test\face_scarred.tac"; material = ""; };
    class Plain { head = "HeadB"; texture = "\test\face_plain"; material = ""; };
    class Custom { head = "HeadA"; texture = "\test\face_default"; material = ""; };
  };
  class NoDefault {};
  class CalmFaces {
    class Default { head = "HeadCalm"; texture = ""; material = ""; };
  };
};
class CfgGlasses {
  class None { model = ""; };
  class Round { model = "\test\glasses_round"; };
};
class CfgNonAIVehicles {
  class ProxyHeadSlot { model = "\test\head_slot"; simulation = "proxysubpart"; };
  class ProxyGoggleSlot { model = "\test\goggle_slot"; simulation = "proxyweapon"; inventoryType = "Goggles"; };
  class ProxyRifleSlot { model = "\test\rifle_slot"; simulation = "proxyweapon"; inventoryType = "PrimaryWeapon"; };
};
class CfgFaceWounds {
  wounds[] = {"\test\face_default", "\test\face_default_wound", "\test\face_scarred", "\test\face_scarred_wound", "\test\odd"};
};
)";

class HeadFaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), kFaces));
    type_ = new ManType("FaceMan");
    type_->faceType = RStringCT("ManFaces");
  }
  void TearDown() override {
    ClearHeadBanks();
    ShapeBank::Global().ReleaseAll();
    MainConfig().Clear();
  }
  Ref<Man> NewMan() { return Ref<Man>(new Man(type_.GetRef(), 0)); }
  int LinesContaining(const char* text) const {
    int n = 0;
    for (const auto& lines : {log_.Logs(), log_.Reports()}) {
      for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
  }
  test_support::RecordingFrameFunctions log_;
  Ref<ManType> type_;
};

TEST_F(HeadFaceTest, AMissingFaceFallsBackToDefaultWithOneLineFromEachStep) {
  Ref<Man> man = NewMan();
  man->SetFace("Nobody", "");
  EXPECT_EQ(LinesContaining("SetFace error: class CfgFaces.ManFaces.Nobody not found"), 1);
  EXPECT_EQ(LinesContaining("Error: Error during SetFace - class CfgFaces.ManFaces.Nobody not found"), 1);
  ASSERT_TRUE(man->headType);
  EXPECT_STREQ(man->headType->GetName().CStr(), "HeadA");
  ASSERT_TRUE(man->faceTexture);
  EXPECT_NE(std::string(man->faceTexture->GetName().CStr()).find("face_default"), std::string::npos);

  // An empty face is logged and taken as "Default"; a face type without "Default" stops with
  // the texture kept.
  man->SetFace("", "");
  EXPECT_TRUE(log_.AnyContains("No face for"));
  Ref<Texture> kept = man->faceTexture;
  type_->faceType = RStringCT("NoDefault");
  man->SetFace("Nobody", "");
  EXPECT_TRUE(log_.AnyContains("SetFace error: class CfgFaces.NoDefault.Default not found"));
  EXPECT_TRUE(log_.AnyContains("Error: Error during SetFace - class CfgFaces.NoDefault.Default not found"));
  EXPECT_EQ(man->faceTexture.GetRef(), kept.GetRef());
}

TEST_F(HeadFaceTest, WoundTexturesFollowTheFacePairsAndStayWithoutOne) {
  Ref<Man> man = NewMan();
  man->SetFace("Scarred", "");
  ASSERT_TRUE(man->faceWoundTexture);
  EXPECT_NE(std::string(man->faceWoundTexture->GetName().CStr()).find("face_scarred_wound"), std::string::npos);
  EXPECT_EQ(man->faceWoundTexture2.GetRef(), man->faceWoundTexture.GetRef());
  Ref<Texture> wound = man->faceWoundTexture;
  // "Plain" has no pair: the wounds of the earlier face stay.
  man->SetFace("Plain", "");
  EXPECT_EQ(man->faceWoundTexture.GetRef(), wound.GetRef());
  EXPECT_STREQ(man->headType->GetName().CStr(), "HeadB");
  EXPECT_TRUE(log_.AnyContains("Error: Head model named 'HeadB' not present"));
}

TEST_F(HeadFaceTest, SoldiersShareAHeadTypeHeldLoadedUntilTheLastLetsGo) {
  Ref<Man> first = NewMan();
  Ref<Man> second = NewMan();
  first->SetFace("Default", "");
  second->SetFace("Scarred", "");
  ASSERT_TRUE(first->headType);
  EXPECT_EQ(first->headType.GetRef(), second->headType.GetRef());
  Ref<HeadType> head = first->headType;
  EXPECT_EQ(head->LockCount(), 2);
  ASSERT_NE(head->GetHeadObject(), nullptr);
  first->ReleaseHead();
  EXPECT_EQ(head->LockCount(), 1);
  EXPECT_NE(head->GetHeadObject(), nullptr);
  second.Free();
  EXPECT_EQ(head->LockCount(), 0);
  EXPECT_EQ(head->GetHeadObject(), nullptr);
}

// A destroyed soldier leaves the world's attached objects while he still shows his head and
// glasses, and then lets go of both.
TEST_F(HeadFaceTest, ADestroyedSoldierLeavesTheAttachedObjectsBeforeHeadAndGlassesGo) {
  struct AttachedServices : EntityServices {
    void RemoveAttachedObject(Entity* entity) override {
      const auto* man = dynamic_cast<const Man*>(entity);
      calls++;
      heldHead = man && man->headType;
      heldGlasses = man && man->glassesType;
    }
    int calls = 0;
    bool heldHead = false, heldGlasses = false;
  } services;
  EntityServices* previous = SetEntityServices(&services);
  Ref<Man> man = NewMan();
  man->SetFace("Default", "");
  man->SetGlasses("Round");
  Ref<HeadType> head = man->headType;
  Ref<GlassesType> glasses = man->glassesType;
  ASSERT_TRUE(head && glasses);
  man->lightRegistered = true;
  man.Free();
  SetEntityServices(previous);
  EXPECT_EQ(services.calls, 1);
  EXPECT_TRUE(services.heldHead);
  EXPECT_TRUE(services.heldGlasses);
  EXPECT_EQ(head->LockCount(), 0);
  EXPECT_EQ(glasses->LockCount(), 0);
  EXPECT_EQ(glasses->GetGlassesObject(), nullptr);
}

TEST_F(HeadFaceTest, AnEmptyGlassesNameGivesNone) {
  Ref<Man> man = NewMan();
  man->SetGlasses("Round");
  ASSERT_TRUE(man->glassesType);
  EXPECT_NE(man->glassesType->GetGlassesObject(), nullptr);
  Ref<GlassesType> round = man->glassesType;
  man->SetGlasses("");
  EXPECT_TRUE(log_.AnyContains("No glasses for"));
  EXPECT_STREQ(man->glassesType->GetName().CStr(), "None");
  EXPECT_EQ(man->glassesType->GetGlassesObject(), nullptr);
  EXPECT_EQ(round->LockCount(), 0);
  EXPECT_EQ(round->GetGlassesObject(), nullptr);
}

// A proxy object of the model: a type of the CfgNonAIVehicles class on a model of the bank.
Ref<Object> ProxyOf(const char* cls, const char* model) {
  const ParamEntryPtr entry = MainConfig() >> "CfgNonAIVehicles" >> cls;
  Ref<EntityType> type = CompareNoCase(entry->FindEntry("simulation")->GetValue().CStr(), "proxysubpart") == 0
                             ? static_cast<EntityType*>(new ProxySubpartType(entry))
                             : static_cast<EntityType*>(new ProxyWeaponType(entry));
  type->Load(entry);
  Ref<LODShape> shape = ShapeBank::Global().New(model, ShapeBank::kShadow).GetRef();
  return Ref<Object>(new ObjectTyped(shape.GetRef(), type.GetRef(), ObjectId(), 0));
}

TEST_F(HeadFaceTest, TheHeadAndGoggleProxiesShowHisOwnHeadAndHisGlassesOrGoggles) {
  type_->glassesEnabled = true;
  Ref<Man> first = NewMan();
  Ref<Man> second = NewMan();
  first->SetFace("Scarred", "");
  second->SetFace("Default", "");
  const Ref<Object> head = ProxyOf("ProxyHeadSlot", "\\test\\head_slot");
  const Ref<Object> goggles = ProxyOf("ProxyGoggleSlot", "\\test\\goggle_slot");
  const Ref<Object> rifle = ProxyOf("ProxyRifleSlot", "\\test\\rifle_slot");
  // Each soldier shows the shared head model through an object of his own, with his face, posed
  // by his skeleton.
  const Man::ProxyDrawInfo a = first->GetProxyDrawInfo(head.GetRef());
  const Man::ProxyDrawInfo b = second->GetProxyDrawInfo(head.GetRef());
  ASSERT_NE(a.object, nullptr);
  ASSERT_NE(b.object, nullptr);
  EXPECT_NE(a.object, b.object);
  EXPECT_EQ(a.object->GetShape(), first->headType->GetShape());
  EXPECT_EQ(b.object->GetShape(), a.object->GetShape());
  EXPECT_EQ(a.parent, first.GetRef());
  const HeadObject* drawn = DynCast<HeadObject>(a.object);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->wearer.GetLink(), first.GetRef()) << "the head's own proxies follow his rules";
  EXPECT_EQ(drawn->faceTexture.GetRef(), first->faceTexture.GetRef());
  EXPECT_NE(drawn->faceTexture.GetRef(), DynCast<HeadObject>(b.object)->faceTexture.GetRef());
  // The same object frame after frame (nothing is made per draw).
  EXPECT_EQ(first->GetProxyDrawInfo(head.GetRef()).object, a.object);
  // Goggles: his glasses while night vision is off, the proxy's own goggles while it is on,
  // nothing for "None", without head gear shown, or for a type without glasses.
  first->SetGlasses("Round");
  const Man::ProxyDrawInfo glasses = first->GetProxyDrawInfo(goggles.GetRef());
  ASSERT_NE(glasses.object, nullptr);
  EXPECT_EQ(glasses.object->GetShape(), first->glassesType->GetGlassesObject()->GetShape());
  EXPECT_EQ(glasses.parent, first.GetRef());
  first->hasNVGoggles = true;
  first->nvg = true;
  EXPECT_EQ(first->GetProxyDrawInfo(goggles.GetRef()).object, goggles.GetRef());
  first->nvg = false;
  first->showHeadGear = false;
  EXPECT_EQ(first->GetProxyDrawInfo(goggles.GetRef()).object, nullptr);
  first->showHeadGear = true;
  type_->glassesEnabled = false;
  EXPECT_EQ(first->GetProxyDrawInfo(goggles.GetRef()).object, nullptr);
  type_->glassesEnabled = true;
  first->SetGlasses("");
  EXPECT_EQ(first->GetProxyDrawInfo(goggles.GetRef()).object, nullptr);
  // Other proxies are left to the model.
  EXPECT_EQ(first->GetProxyDrawInfo(rifle.GetRef()).object, nullptr);
  EXPECT_EQ(first->GetProxyDrawInfo(nullptr).object, nullptr);
}

// The head he is drawn with shows the wound of his head's damage: the light one from 0.45, the
// heavy one from 0.9 only where the blood setting shows more than hits.
TEST_F(HeadFaceTest, TheDrawnHeadShowsTheWoundOfHisHeadsDamage) {
  const int headHit = type_->AddHitPoint("head", 1.0f, 0);
  Ref<Man> man = NewMan();
  // The type binds its hit points by name when its model loads; this one has no model.
  type_->hitPointHead = headHit;
  man->SetFace("Default", "");
  const Ref<Object> head = ProxyOf("ProxyHeadSlot", "\\test\\head_slot");
  const int savedBlood = GDifficultySettings.blood;
  const struct {
    int blood;
    float damage;
    int level;
  } cases[] = {{1, 0.0f, 0}, {1, 0.44f, 0}, {1, 0.45f, 1}, {1, 0.95f, 1}, {2, 0.89f, 1}, {2, 0.9f, 2}, {0, 0.95f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blood " << c.blood << " damage " << c.damage);
    GDifficultySettings.blood = c.blood;
    man->SetHit(nullptr, type_->hitPointHead, c.damage, false);
    const HeadObject* drawn = DynCast<HeadObject>(man->GetProxyDrawInfo(head.GetRef()).object);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->woundLevel, c.level);
  }
  GDifficultySettings.blood = savedBlood;
}

// The head class's wound pairs swap their textures on the wound selection of the drawn head at
// wound level 1 or 2, after which the face's wound texture covers that selection; outside the
// selection, and unwounded, the head keeps its textures. Unloading the model drops the pairs.
TEST_F(HeadFaceTest, TheHeadsOwnWoundPairsShowOnItsWoundSelection) {
  MainConfig().Clear();
  ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), R"(
class CfgHeads {
  class WoundHead {
    model = "";
    selectionPersonality = "personality";
    selectionHeadWound = "headwound";
    wounds[] = {"\test\hair", "\test\hair_wound", "\test\ear", "\test\ear_wound"};
  };
};)"));
  Ref<Texture> skin = LoadTextureByName("test\\skin.tac");
  Ref<Texture> hair = LoadTextureByName("test\\hair.tac");
  Ref<Texture> ear = LoadTextureByName("test\\ear.tac");
  Ref<Texture> faceWound = LoadTextureByName("test\\face_wound.tac");
  ASSERT_TRUE(skin && hair && ear && faceWound);
  // Sections: 0 the face, 1 the hair (both in the wound selection), 2 an ear outside it.
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, 0, 0);
  for (Texture* t : {skin.GetRef(), hair.GetRef(), ear.GetRef()}) {
    ShapeSection section;
    section.texture = t;
    level->Sections().Add(section);
  }
  auto select = [&](const char* name, std::initializer_list<int> sections) {
    NamedSelection sel(name, IndexSelection(), IndexSelection());
    for (int k : sections) sel.Sections().Add(k);
    level->AddNamedSel(sel);
  };
  select("personality", {0});
  select("headwound", {1});
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("test\\wound_head.t3d");
  model->AddShape(level, 1.0f);
  model->ScanSpecialLevels();
  Ref<HeadType> head(new HeadType);
  head->Load("WoundHead");
  model->AddLoadHandler(head.GetRef());
  ASSERT_NE(head->GetWoundInfo(), nullptr);
  EXPECT_EQ(head->GetWoundInfo()->textures.Size(), 2);

  HeadObject drawn(head.GetRef(), model.GetRef());
  const Shape& shape = *model->GetLevelLocked(0);
  for (int wound : {0, 1, 2}) {
    SCOPED_TRACE(wound);
    drawn.woundLevel = wound;
    AnimationContext context;
    drawn.Animate(context, 0, false, nullptr, 0.0f);
    const Texture* shownHair = context.Section(shape, 1).texture.GetRef();
    EXPECT_STREQ(shownHair->GetName().CStr(), wound == 0 ? "test\\hair.tac" : "test\\hair_wound.tac");
    EXPECT_EQ(context.Section(shape, 2).texture.GetRef(), ear.GetRef()) << "outside the wound selection";
  }
  // The face's own wound texture goes over the selection after the pairs.
  drawn.woundTexture1 = faceWound;
  drawn.woundLevel = 1;
  AnimationContext context;
  drawn.Animate(context, 0, false, nullptr, 0.0f);
  EXPECT_EQ(context.Section(shape, 1).texture.GetRef(), faceWound.GetRef());
  EXPECT_EQ(shape.Sections()[1].texture.GetRef(), hair.GetRef()) << "the shared model is left as it is";
  model->RemoveLoadHandler(head.GetRef());
  EXPECT_EQ(head->GetWoundInfo(), nullptr);
}

TEST_F(HeadFaceTest, ApplyingTheIdentitySetsFaceAndGlasses) {
  Ref<Man> man = NewMan();
  man->GetInfo().face = "Scarred";
  man->GetInfo().glasses = "Round";
  man->ApplyIdentity();
  ASSERT_TRUE(man->headType);
  EXPECT_STREQ(man->headType->GetName().CStr(), "HeadA");
  ASSERT_TRUE(man->faceTexture);
  EXPECT_NE(std::string(man->faceTexture->GetName().CStr()).find("face_scarred"), std::string::npos);
  ASSERT_TRUE(man->glassesType);
  EXPECT_STREQ(man->glassesType->GetName().CStr(), "Round");
}

// A soldier of a type with faces starts with its "Default" face and, once his head type has
// its grimaces, with its "neutral" grimace; a type without faces shows no head and reports
// nothing.
TEST_F(HeadFaceTest, ANewSoldierShowsTheDefaultFaceWithTheNeutralGrimace) {
  Ref<Man> first = NewMan();
  ASSERT_TRUE(first->headType);
  EXPECT_STREQ(first->headType->GetName().CStr(), "HeadA");
  ASSERT_TRUE(first->faceTexture);
  EXPECT_NE(std::string(first->faceTexture->GetName().CStr()).find("face_default"), std::string::npos);
  EXPECT_EQ(first->headState.current, -1) << "the head has no grimaces yet";

  Ref<ManType> calm(new ManType("CalmMan"));
  calm->faceType = RStringCT("CalmFaces");
  Ref<Man> probe(new Man(calm.GetRef(), 0));
  ASSERT_TRUE(probe->headType);
  Ref<Skeleton> skeleton(new Skeleton("face"));
  skeleton->AddBone("head");
  probe->headType->BuildGrimaces(skeleton.GetRef());
  const int neutral = probe->headType->FindGrimace("neutral");
  ASSERT_EQ(neutral, 1);
  Ref<Man> man(new Man(calm.GetRef(), 0));
  EXPECT_EQ(man->headState.current, neutral);
  EXPECT_EQ(man->headState.target, neutral);

  Ref<ManType> plain(new ManType("PlainMan"));
  Ref<Man> bare(new Man(plain.GetRef(), 0));
  EXPECT_FALSE(bare->headType);
  EXPECT_EQ(bare->headState.current, -1);
  EXPECT_FALSE(log_.AnyContains("SetFace"));
  EXPECT_FALSE(log_.AnyContains("No face"));
}

// A unit-information archive shows its face and glasses in the second loading pass only.
TEST_F(HeadFaceTest, AUnitInformationArchiveShowsItsFaceAndGlassesWhenLoaded) {
  struct PersonClass : SerializeClass {
    explicit PersonClass(Person& p) : person(p) {}
    LSError Serialize(ParamArchive& ar) override { return person.Serialize(ar); }
    Person& person;
  };
  Ref<Man> saved = NewMan();
  saved->GetInfo().face = "Plain";
  saved->GetInfo().glasses = "Round";
  ParamArchiveSave save(0x10001);
  PersonClass savedClass(*saved);
  ASSERT_EQ(save.Serialize("Unit", savedClass, 1), 0);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());

  Ref<Man> loaded = NewMan();
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  PersonClass loadedClass(*loaded);
  load.SetPass(ParamArchive::PassFirst);
  ASSERT_EQ(load.Serialize("Unit", loadedClass, 1), 0) << text;
  EXPECT_STREQ(loaded->headType->GetName().CStr(), "HeadA");
  EXPECT_FALSE(loaded->glassesType);
  load.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(load.Serialize("Unit", loadedClass, 1), 0) << text;
  ASSERT_TRUE(loaded->headType);
  EXPECT_STREQ(loaded->headType->GetName().CStr(), "HeadB");
  ASSERT_TRUE(loaded->glassesType);
  EXPECT_STREQ(loaded->glassesType->GetName().CStr(), "Round");
}

// Face and glasses shown anew come from the session's record of the remote player, else (no
// player, or one the session does not know) from the unit information.
TEST_F(HeadFaceTest, ReapplyingShowsThePlayersRecordElseTheUnitsOwn) {
  struct Records : PlayerRecords {
    const PlayerIdentityRecord* FindPlayerRecord(int player) const override { return player == 5 ? &record : nullptr; }
    PlayerIdentityRecord record;
  } records;
  records.record.name = "Kowal";
  records.record.face = "Scarred";
  records.record.glasses = "None";
  Ref<Man> man = NewMan();
  man->GetInfo().face = "Plain";
  man->GetInfo().glasses = "Round";
  man->ReapplyFace();
  man->ReapplyGlasses();
  EXPECT_STREQ(man->headType->GetName().CStr(), "HeadB");
  EXPECT_STREQ(man->glassesType->GetName().CStr(), "Round");

  PlayerRecords* old = SetPlayerRecords(&records);
  man->SetRemotePlayer(5);
  man->SetFace("Plain", "");
  man->SetGlasses("Round");
  man->ReapplyFace();
  man->ReapplyGlasses();
  EXPECT_STREQ(man->headType->GetName().CStr(), "HeadA");
  EXPECT_NE(std::string(man->faceTexture->GetName().CStr()).find("face_scarred"), std::string::npos);
  EXPECT_STREQ(man->glassesType->GetName().CStr(), "None");

  man->SetRemotePlayer(6);
  man->ReapplyFace();
  man->ReapplyGlasses();
  EXPECT_STREQ(man->headType->GetName().CStr(), "HeadB");
  EXPECT_STREQ(man->glassesType->GetName().CStr(), "Round");
  man->SetRemotePlayer(Person::kNoRemotePlayer);
  SetPlayerRecords(old);
}

TEST_F(HeadFaceTest, ACustomFaceOfAnyCaseComesFromThePlayersFolder) {
  test_support::TempDir dir;
  SetLocalSettingsOverride(dir.Str().c_str());
  const std::filesystem::path folder = dir.Path() / "players" / "kowal";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  Ref<Man> man = NewMan();
  man->SetFace("CUSTOM", "Kowal");
  EXPECT_TRUE(log_.AnyContains("SetFace error: custom face texture not found in"));
  std::ofstream(folder / "face.jpg") << "j";
  man->SetFace("CUSTOM", "Kowal");
  ASSERT_TRUE(man->faceTexture);
  EXPECT_NE(std::string(man->faceTexture->GetName().CStr()).find("kowal/face.jpg"), std::string::npos);
  std::ofstream(folder / "face.taa") << "t";
  man->SetFace("custom", "Kowal");
  EXPECT_NE(std::string(man->faceTexture->GetName().CStr()).find("kowal/face.taa"), std::string::npos);
  SetLocalSettingsOverride(nullptr);
}

TEST_F(HeadFaceTest, TheBodyStepPicksTheExpressionOfTheSituation) {
  Ref<Man> man = NewMan();
  Ref<AIBrain> brain(new AIBrain(man.GetRef()));
  man->SetBrain(brain.GetRef());
  man->SetFace("Default", "");
  ASSERT_TRUE(man->headType);
  Ref<Skeleton> skeleton(new Skeleton("face"));
  skeleton->AddBone("head");
  man->headType->BuildGrimaces(skeleton.GetRef());
  ASSERT_EQ(man->headType->NGrimaces(), 5);

  man->SimulateBodyState(0.1f, 0);
  EXPECT_EQ(man->headState.defaultGrimace, 0);
  brain->SetCombatMode(4);
  man->SimulateBodyState(0.1f, 1);  // a distant soldier keeps his face
  EXPECT_EQ(man->headState.defaultGrimace, 0);
  man->SimulateBodyState(0.1f, 0);
  EXPECT_EQ(man->headState.defaultGrimace, 1);
  // Hurt for a second after a scream, then his mode's face again.
  man->whenScreamed = now - 0.5f;
  man->SimulateBodyState(0.1f, 0);
  EXPECT_EQ(man->headState.defaultGrimace, 3);
  man->whenScreamed = now - 1.5f;
  man->SimulateBodyState(0.1f, 0);
  EXPECT_EQ(man->headState.defaultGrimace, 1);
  // Danger, while his brain knows of one, before anything else.
  struct Endangered : SoldierAIServices {
    bool InDanger(const AIBrain&) const override { return true; }
  } endangered;
  SoldierAIServices* previous = SetSoldierAIServices(&endangered);
  man->whenScreamed = now - 0.5f;
  man->SimulateBodyState(0.1f, 0);
  EXPECT_EQ(man->headState.defaultGrimace, 4);
  SetSoldierAIServices(previous);
  man->SetBrain(nullptr);
  man->headState.forced = 1;
  man->SetTotalDamage(1.0f);
  man->SimulateBodyState(0.1f, 0);
  EXPECT_EQ(man->headState.defaultGrimace, 2);
  EXPECT_EQ(man->headState.forced, -1);
}

TEST(CustomFace, TheTaaFileComesBeforeTheJpgAndTheFolderStaysBelowPlayers) {
  test_support::TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  EXPECT_EQ(FindCustomFaceFile(folder), "");
  std::ofstream(folder + "face.jpg") << "j";
  EXPECT_EQ(FindCustomFaceFile(folder), folder + "face.jpg");
  std::ofstream(folder + "face.taa") << "t";
  EXPECT_EQ(FindCustomFaceFile(folder), folder + "face.taa");

  // A player name from another machine cannot climb out of the players folder.
  const std::string custom = CustomFaceFolder("..\\..\\Evil/Name");
  const size_t players = custom.find("\\players\\");
  ASSERT_NE(players, std::string::npos);
  const std::string tail = custom.substr(players + 9);
  EXPECT_EQ(tail.find(".."), std::string::npos) << tail;
  EXPECT_EQ(tail.find('/'), std::string::npos) << tail;
  EXPECT_EQ(tail.find('\\'), tail.size() - 1) << tail;
  EXPECT_EQ(tail, "%2e%2e%5c%2e%2e%5cevil%2fname\\");
}

// ---- Face animation

// A grimace giving one fixed transform for the bones below `limit`.
class FixedGrimace : public Grimace {
public:
  FixedGrimace(const char* name, const Matrix4P& m, int limit = 1000) : Grimace(name), m_(m), limit_(limit) {}
  bool ApplyIn(Matrix4P& out, int bone, const FacePose&, const HeadType*, const GrimaceFrame&) const override {
    if (bone >= limit_) return false;
    out = m_;
    return true;
  }

private:
  Matrix4P m_;
  int limit_;
};

Matrix4P Shifted(float x) {
  Matrix4P m;
  m.SetTranslation(Vector3(x, 0.0f, 0.0f));
  return m;
}

class FaceAnimationTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    skeleton_ = new Skeleton("face");
    skeleton_->AddBone("head");
    skeleton_->AddBone("jaw", 0);
    skeleton_->AddBone("lip", 0);
    built_.Add(Ref<Grimace>(new FixedGrimace("shift", Shifted(1.0f))));
  }
  void TearDown() override { MainConfig().Clear(); }
  Ref<GrimaceCompound> Compound(const char* mask) {
    const std::string text = std::string("class G { type = \"compound\"; class Items { class Shift { mask[] = {") + mask +
                             "}; }; class Missing { mask[] = {\"*\", 1}; }; }; };";
    EXPECT_TRUE(soldier_test::ParseConfig(MainConfig(), text));
    return Ref<GrimaceCompound>(new GrimaceCompound("g", MainConfig() >> "G", skeleton_.GetRef(), built_));
  }
  float ShiftOn(const GrimaceCompound& g, int bone, bool* affected = nullptr) {
    Matrix4P out;
    const bool a = g.Apply(out, bone, FacePose(), nullptr, Matrix4P(M3Identity, VZero), Vector3(0.0f, 0.0f, 1.0f), 1.0f);
    if (affected) *affected = a;
    return out.Position().x;
  }
  Ref<Skeleton> skeleton_;
  AutoArray<Ref<Grimace>> built_;
  HeadState state_;
  RandomGenerator random_{12345};
};

TEST_F(FaceAnimationTest, CompoundMasksWeighBonesOrReplace) {
  // "*" at 0.5: every bone gets half the shift; an item naming no earlier grimace is skipped.
  Ref<GrimaceCompound> star = Compound("\"*\", 0.5");
  ASSERT_EQ(star->Items().Size(), 1);
  for (int b = 0; b < 3; b++) EXPECT_FLOAT_EQ(ShiftOn(*star, b), 0.5f) << b;

  struct Row {
    const char* mask;
    float jaw, lip;
    bool lipAffected;
  } rows[] = {
      {"\"jaw\", 0.001, \"lip\", 0.25", 0.0f, 0.25f, true},  // exactly 0.001 is no weight
      {"\"jaw\", 1.0, \"nobone\", 0.5", 1.0f, 0.0f, false},  // above 0.999 replaces; a missing bone is skipped
      {"\"jaw\", 0.9995, \"lip\", 0.0011", 1.0f, 0.0011f, true},
  };
  for (const Row& row : rows) {
    MainConfig().Clear();
    Ref<GrimaceCompound> g = Compound(row.mask);
    bool affected = false;
    EXPECT_FLOAT_EQ(ShiftOn(*g, 1), row.jaw) << row.mask;
    EXPECT_FLOAT_EQ(ShiftOn(*g, 2, &affected), row.lip) << row.mask;
    EXPECT_EQ(affected, row.lipAffected) << row.mask;
  }
}

TEST_F(FaceAnimationTest, HeadGrimacesCrossFadeLidsAndScalePupilsByLight) {
  ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), R"(
class CfgHeads {
  class TestHead {
    class Grimaces {
      class Calm { type = "eyes"; eyeMaxAngle = 30; eyelidUpStartAngle = 10; eyelidUpMaxAngle = 20; };
      class Shut { type = "Eyes"; eyeMaxAngle = 30; eyelidUpStartAngle = 0; eyelidUpMaxAngle = 20; };
      class Odd { type = "unknown"; };
    };
  };
};)"));
  Ref<HeadType> head(new HeadType);
  head->Load("TestHead");
  head->BuildGrimaces(skeleton_.GetRef());
  ASSERT_EQ(head->NGrimaces(), 2);
  EXPECT_EQ(head->FindGrimace("shut"), 1);
  EXPECT_EQ(head->FindGrimace("odd"), -1);

  FacePose pose;
  pose.bones[HeadBoneLLidUp] = 1;
  pose.bones[HeadBoneLPupil] = 2;
  pose.current = 0;
  pose.target = 1;
  pose.light = 0.0003f;
  const Matrix4P identity(M3Identity, VZero);
  const Vector3 ahead(0.0f, 0.0f, 1.0f);
  const float c10 = std::cos(10.0f * 3.14159265f / 180.0f);
  struct Row {
    float blend, lidYY;
  } rows[] = {{0.0f, c10}, {0.5f, 0.5f * (c10 + 1.0f)}, {1.0f, 1.0f}};
  for (const Row& row : rows) {
    pose.blend = row.blend;
    AutoArray<Matrix4P> matrices;
    for (int i = 0; i < 3; i++) matrices.Add(identity);
    head->ApplyGrimaces(matrices, nullptr, pose, identity, ahead);
    EXPECT_EQ(matrices[0], identity) << row.blend;  // the head bone has no eye role
    EXPECT_NEAR(matrices[1].Orientation().Get(1, 1), row.lidYY, 1e-5f) << row.blend;
    EXPECT_NEAR(matrices[2].Orientation().Get(0, 0), 0.52f, 1e-3f) << row.blend;
  }
  // A closed lid does not open whatever the grimace.
  pose.blend = 0.0f;
  pose.lidClosure = 1.0f;
  AutoArray<Matrix4P> matrices;
  for (int i = 0; i < 3; i++) matrices.Add(identity);
  head->ApplyGrimaces(matrices, nullptr, pose, identity, ahead);
  EXPECT_NEAR(matrices[1].Orientation().Get(1, 1), 1.0f, 1e-6f);
}

// Eyes and lids turn about their eye's centre and a pupil is scaled about its own centre before
// the eye turns it, the same whether the head poses all its bones at once or one grimace is asked
// about one bone.
TEST_F(FaceAnimationTest, EyesLidsAndPupilsTurnAboutTheirEyesCentre) {
  ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), R"(
class CfgHeads {
  class EyeHead {
    class Grimaces {
      class Look { type = "eyes"; eyeMaxAngle = 30; eyelidUpStartAngle = 10; eyelidUpMaxAngle = 20;
                   eyelidDownStartAngle = 5; eyelidDownMaxAngle = 15; };
    };
  };
};)"));
  Ref<Skeleton> skeleton = new Skeleton("eyes");
  for (const char* bone : {"head", "l_eye", "r_eye", "lidup_l", "liddn_r", "pupil_l", "pupil_r"}) {
    skeleton->AddBone(bone, 0);
  }
  const struct {
    const char* name;
    Vector3 at;
  } points[] = {{"l_eye_center", Vector3(0.04f, 1.645f, -0.1f)},
                {"r_eye_center", Vector3(-0.04f, 1.645f, -0.1f)},
                {"l_pupila_center", Vector3(0.04f, 1.645f, -0.122f)},
                {"r_pupila_center", Vector3(-0.04f, 1.645f, -0.122f)}};
  Ref<Shape> memory = new Shape;
  memory->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const auto& p : points) {
    const int16_t index = static_cast<int16_t>(memory->NVertices());
    memory->AddVertex(p.at, Vector3(0, 1, 0), 0, 0, 0);
    memory->AddNamedSel(NamedSelection(p.name, IndexSelection(&index, 1), IndexSelection()));
  }
  Ref<Shape> face = new Shape;
  face->AddVertex(Vector3(0, 1.6f, 0), Vector3(0, 1, 0), 0, 0, 0);
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->AddShape(face, 1.0f);
  model->AddShape(memory, Resolution::kMemory);
  model->ScanSpecialLevels();
  model->SetSkeleton(skeleton.GetRef());
  Ref<HeadType> head(new HeadType);
  head->Load("EyeHead");
  head->ShapeLoaded(model.GetRef());
  ASSERT_EQ(head->NGrimaces(), 1);
  const Vector3 lEye = points[0].at, rEye = points[1].at, lPupil = points[2].at;
  ASSERT_EQ(head->GetEyePoint(HeadType::LEyeCenter), lEye);

  FacePose pose;
  const int roles[] = {HeadBoneLEye, HeadBoneREye, HeadBoneLLidUp, HeadBoneRLidDown, HeadBoneLPupil, HeadBoneRPupil};
  for (int i = 0; i < 6; i++) pose.bones[roles[i]] = i + 1;
  pose.current = pose.target = 0;
  pose.light = 0.0003f;
  pose.lidClosure = 0.3f;
  const Matrix4P headBone(M3Identity, VZero);
  const Vector3 look = Vector3(0.3f, 0.2f, 1.0f).Normalized();
  AutoArray<Matrix4P> matrices;
  for (int i = 0; i < 7; i++) matrices.Add(Matrix4P(M3Identity, VZero));
  head->ApplyGrimaces(matrices, nullptr, pose, headBone, look);

  // Each bone as the one grimace gives it alone.
  for (int b = 1; b < 7; b++) {
    Matrix4P alone;
    ASSERT_TRUE(head->GetGrimace(0)->Apply(alone, b, pose, head.GetRef(), headBone, look, pose.light)) << b;
    for (int e = 0; e < 12; e++) EXPECT_NEAR(matrices[b].Element(e), alone.Element(e), 1e-5f) << b << " " << e;
  }
  // The eye and lid centres stay where they are; the eyes turn toward the look.
  const auto near = [](const Vector3& a, const Vector3& b) { return (a - b).Size() < 1e-5f; };
  EXPECT_TRUE(near(matrices[1].TransformPoint(lEye), lEye));
  EXPECT_TRUE(near(matrices[2].TransformPoint(rEye), rEye));
  EXPECT_TRUE(near(matrices[3].TransformPoint(lEye), lEye));
  EXPECT_TRUE(near(matrices[4].TransformPoint(rEye), rEye));
  EXPECT_GT(matrices[1].Rotate(Vector3(0, 0, 1)).DotProduct(look), 0.999f);
  EXPECT_GT((matrices[3].TransformPoint(lEye + Vector3(0, 0.02f, 0)) - (lEye + Vector3(0, 0.02f, 0))).Size(), 1e-3f)
      << "the open lid is turned";
  // The pupil's centre goes round with the eye; a point beside it comes in to 0.52 of the way.
  const Vector3 turned = lEye + matrices[1].Rotate(lPupil - lEye);
  EXPECT_TRUE(near(matrices[5].TransformPoint(lPupil), turned));
  const Vector3 beside(0.01f, 0.0f, 0.0f);
  const Vector3 moved = matrices[5].TransformPoint(lPupil + beside) - turned;
  EXPECT_NEAR(moved.Size(), PupilScale(0.0003f) * 0.01f, 1e-5f);
  head->ShapeUnloaded(model.GetRef());
}

TEST_F(FaceAnimationTest, ADefaultChangedMidBlendWaitsForTheBlendToFinish) {
  state_.defaultGrimace = 1;
  state_.Update(0.0f, false, random_);
  EXPECT_EQ(state_.target, 1);
  EXPECT_FLOAT_EQ(state_.blend, 0.0f);
  state_.Update(0.25f, false, random_);
  EXPECT_FLOAT_EQ(state_.blend, 0.5f);
  state_.defaultGrimace = 2;
  state_.Update(0.1f, false, random_);
  EXPECT_EQ(state_.target, 1);  // still blending toward the first default
  state_.Update(0.2f, false, random_);
  EXPECT_EQ(state_.current, 1);
  state_.Update(0.0f, false, random_);
  EXPECT_EQ(state_.target, 2);
  EXPECT_FLOAT_EQ(state_.blend, 0.0f);

  // A forced grimace takes over at once.
  state_.forced = 3;
  state_.Update(0.0f, false, random_);
  EXPECT_EQ(state_.target, 3);
}

TEST_F(FaceAnimationTest, DeadLidsStopButTheGrimaceStillFades) {
  // Before the first blink the lids are open, never past open.
  EXPECT_FLOAT_EQ(state_.LidClosure(), 0.0f);
  state_.Update(0.05f, false, random_);  // the first expiry resets the progress
  EXPECT_FLOAT_EQ(state_.blinkProgress, 0.0f);
  EXPECT_GE(state_.timeToBlink, 1.0f);
  state_.timeToBlink = 0.0f;
  state_.Update(0.05f, false, random_);
  EXPECT_NEAR(state_.LidClosure(), 0.6f, 1e-5f);
  const float progress = state_.blinkProgress;
  state_.defaultGrimace = 4;
  for (int i = 0; i < 10; i++) state_.Update(0.1f, true, random_);
  EXPECT_FLOAT_EQ(state_.blinkProgress, progress);
  EXPECT_EQ(state_.current, 4);
  state_.forcedLidClosure = 0.5f;
  EXPECT_FLOAT_EQ(state_.LidClosure(), 1.0f);
}

TEST_F(FaceAnimationTest, PupilScaleFollowsTheLight) {
  EXPECT_NEAR(PupilScale(0.0003f), 0.52f, 0.001f);
  EXPECT_FLOAT_EQ(PupilScale(0.0f), 0.2f);
  EXPECT_FLOAT_EQ(PupilScale(1.0f), 1.0f);
}

TEST_F(FaceAnimationTest, LipTimelinePlaysAtItsPitchAndEndsAfterItsLastEntry) {
  const std::string text = "frame = 0.2\n0.1, 3\n0.2, 9\n0.3, -2\nnot a line\n";
  for (float pitch : {1.0f, 2.0f}) {
    state_.StartLipSync(text.data(), text.size(), pitch);
    ASSERT_TRUE(state_.lips);
    EXPECT_EQ(state_.lips->entries.Size(), 3);
    EXPECT_FLOAT_EQ(state_.lips->frame, 0.2f);
    state_.Update(0.075f / pitch, false, random_);  // position 0.075 at either pitch
    int a = -1, b = -1;
    float w = -1.0f;
    state_.LipSyncQuery(a, b, w);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 3);
    EXPECT_NEAR(w, 0.25f, 1e-4f) << pitch;
    state_.Update(0.1f / pitch, false, random_);  // position 0.175
    state_.LipSyncQuery(a, b, w);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 7);  // 9 limited to 7
    EXPECT_NEAR(w, 0.25f, 1e-4f) << pitch;
    state_.Update(0.1f / pitch, false, random_);  // position 0.275
    state_.LipSyncQuery(a, b, w);
    EXPECT_EQ(b, 0);  // negative counts as 0
    state_.Update(0.1f / pitch, false, random_);
    state_.LipSyncQuery(a, b, w);
    EXPECT_FLOAT_EQ(w, 0.0f);
    EXPECT_FALSE(state_.lips);
  }
}

// Asks until the head is ready to speak the sound; false when the answer never came.
bool PreparedInTime(HeadState& state, const char* sound) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!state.PrepareLipSyncFile(sound)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(FaceAnimationTest, LipFilesArePreparedThroughTheExistenceQueryOfTheLastName) {
  test_support::TempDir dir;
  // Lip names are relative to the data root, the current folder; put back on the way out.
  struct InFolder {
    explicit InFolder(const std::filesystem::path& to) { std::filesystem::current_path(to); }
    ~InFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous = std::filesystem::current_path();
  } inFolder(dir.Path());
  dir.WriteFile("hello.lip", "0.1, 3\n0.2, 5\n");

  // A new name is never ready at once: its existence is being asked.
  EXPECT_FALSE(state_.PrepareLipSyncFile("hello.wss"));
  EXPECT_TRUE(state_.lipQuery);
  EXPECT_TRUE(PreparedInTime(state_, "hello.wss"));  // there, and preloaded
  EXPECT_TRUE(state_.lipLookup.answered);
  EXPECT_TRUE(state_.lipLookup.present);
  state_.StartLipSyncFile("hello.wss", 1.0f);
  ASSERT_TRUE(state_.lips);
  EXPECT_EQ(state_.lips->entries.Size(), 2);

  // A missing file is ready once known missing; its speech then has no timeline.
  EXPECT_FALSE(state_.PrepareLipSyncFile("none.wss"));
  EXPECT_TRUE(PreparedInTime(state_, "none.wss"));
  EXPECT_TRUE(state_.lipLookup.answered);
  EXPECT_FALSE(state_.lipLookup.present);
  state_.StartLipSyncFile("none.wss", 1.0f);
  EXPECT_FALSE(state_.lips);

  // Starting a name not asked yet starts the same query and reads whatever opens: a missing file
  // leaves an empty timeline, an existing one its entries.
  state_.StartLipSyncFile("other.wss", 1.0f);
  ASSERT_TRUE(state_.lips);
  EXPECT_EQ(state_.lips->entries.Size(), 0);
  EXPECT_STREQ(state_.lipQueryName.CStr(), "other.lip");
  const FileExistsResult* query = state_.lipQuery.GetRef();
  EXPECT_FALSE(state_.PrepareLipSyncFile("hello.wss"));  // another name: a new query
  EXPECT_NE(state_.lipQuery.GetRef(), query);
  state_.StartLipSyncFile("hello.wss", 2.0f);
  ASSERT_TRUE(state_.lips);
  EXPECT_EQ(state_.lips->entries.Size(), 2);
  EXPECT_FLOAT_EQ(state_.lips->pitch, 2.0f);
  EXPECT_TRUE(PreparedInTime(state_, "hello.wss"));
}

TEST_F(FaceAnimationTest, AZeroFrameLineLeavesTheTimelinesInverseAtZero) {
  const std::string zero = "frame = 0\n0.1, 3\n";
  state_.StartLipSync(zero.data(), zero.size(), 1.0f);
  ASSERT_TRUE(state_.lips);
  EXPECT_EQ(state_.lips->frame, 0.0f);
  EXPECT_EQ(state_.lips->invFrame, 0.0f);
  const std::string none = "0.1, 3\n";
  state_.StartLipSync(none.data(), none.size(), 1.0f);
  EXPECT_FLOAT_EQ(state_.lips->frame, 0.11f);
  EXPECT_FLOAT_EQ(state_.lips->invFrame, 1.0f / 0.11f);
}

TEST_F(FaceAnimationTest, AnEmptyLipFileWithRandomLipSyncUsesRandomVisemes) {
  state_.StartLipSync("", 0, 1.0f);
  ASSERT_TRUE(state_.lips);
  state_.SetRandomLipSync(true, random_);
  EXPECT_EQ(state_.previousViseme, 0);
  bool moved = false;
  for (int i = 0; i < 50; i++) {
    int a = 0, b = 0;
    float w = 0.0f;
    state_.LipSyncQuery(a, b, w);
    EXPECT_NE(a, b);
    EXPECT_GE(b, 0);
    EXPECT_LE(b, 6);
    EXPECT_GE(w, 0.0f);
    EXPECT_LE(w, 1.0f);
    moved = moved || b != 0;
    state_.Update(0.03f, false, random_);
  }
  EXPECT_TRUE(moved);
  state_.SetRandomLipSync(false, random_);
  state_.Update(0.01f, false, random_);
  EXPECT_EQ(state_.previousViseme, 0);
}

}  // namespace
