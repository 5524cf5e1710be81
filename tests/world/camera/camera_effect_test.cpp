/*
 * Checks how camera effects are found in the configuration, created, run, ended and archived. The
 * fixture fills the main configuration with small effect classes, and Create turns a class name
 * and a position into an effect on a shared target object. Tests then step the effect with
 * Simulate and read its transform, zoom and end state, or write it to text and load it back
 * through SavedEffect. The three configuration levels are global and are emptied after each test.
 */
#include "world/camera/camera_effect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/tree/param_value.hpp"
#include "core/io/qo_stream.hpp"
#include "mission/mission_state.hpp"
#include "world/world_fixture.hpp"

namespace {

// An object whose camera holder answers manual, for the internal effect.
class ManualCamera : public world_test::TestEntity {
public:
  bool IsManualCamera() const override { return true; }
  void DrawExtra() override { extras++; }
  int extras = 0;
};

// The target is kept alive by target_ unless a test also adds it to the world. Tests use this to
// make the object vanish: setting target_ to null destroys it while the effect lives on.
class CameraEffectTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    MainConfig().Clear();
    // The type number selects the kind of effect. Nothing and Weird carry numbers that yield no
    // effect, PathModel names a shape file that is not there, and Loop lists itself as its own
    // element.
    ASSERT_EQ(config_test::ParseText(MainConfig(),
                                     "class CfgCameraEffects { class Array {"
                                     " class Fixed { type = 1; }; class Track { type = 2; };"
                                     " class Inside { type = 5; }; class Nothing { type = 4; };"
                                     " class Weird { type = 9; }; class Path { type = 0; duration = 3; };"
                                     " class PathModel { type = 0; duration = 3; file = \"path.p3d\"; };"
                                     " class One { type = 3; chain[] = {\"Fixed\"}; };"
                                     " class Two { type = 3; chain[] = {\"Inside\", \"Fixed\"}; };"
                                     " class Loop { type = 3; chain[] = {\"Loop\"}; }; }; };"),
              0);
    target_ = Make(1);
    target_->SetPosition(Vector3(100, 0, 100));
  }
  void TearDown() override {
    MainConfig().Clear();
    MissionDescription().Clear();
    CampaignDescription().Clear();
    WorldTest::TearDown();
  }
  // The factory's raw pointer goes straight into a Ref, which then owns the effect. The Ref is
  // null when the class yields no effect, so tests check it before use.
  Ref<CameraEffect> Create(const char* name, int position = CamEffectTop, bool infinite = false) {
    return Ref<CameraEffect>(CreateCameraEffect(target_.GetRef(), name, position, infinite));
  }
  Ref<world_test::TestEntity> target_;
};

TEST_F(CameraEffectTest, CreationByTheClassType) {
  struct Case {
    const char* name;
    int type;  // -1: no effect
    const char* report;
  } cases[] = {
      {"Fixed", kCamEffectStatic, nullptr},   {"Track", kCamEffectTracking, nullptr},
      {"Inside", kCamEffectInternal, nullptr}, {"Path", kCamEffectInterpolated, nullptr},
      {"One", kCamEffectChained, nullptr},     {"Nothing", -1, nullptr},
      {"Weird", -1, "Unknown camera effect"},  {"Missing", -1, "Camera effect Missing not found"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a message left by an earlier row cannot satisfy this one's
    // check.
    log_.Clear();
    Ref<CameraEffect> effect = Create(c.name);
    if (c.type < 0) {
      EXPECT_TRUE(effect.IsNull()) << c.name;
    } else {
      ASSERT_TRUE(effect.NotNull()) << c.name;
      EXPECT_EQ(effect->GetType(), c.type) << c.name;
    }
    // A null report means that the row makes no claim about the log, not that the log must be
    // empty.
    if (c.report) { EXPECT_TRUE(log_.AnyContains(c.report)) << c.name; }
  }
}

TEST_F(CameraEffectTest, LookupGoesMissionThenCampaignThenMainConfiguration) {
  // "Fixed" is defined at every level, "Track" in the campaign and the main configuration; the
  // mission's "Broken" has no Array class, so the search goes on below it.
  ASSERT_EQ(config_test::ParseText(MissionDescription(),
                                   "class CfgCameraEffects { class Array { class Fixed { level = \"mission\"; }; }; };"),
            0);
  ASSERT_EQ(config_test::ParseText(CampaignDescription(),
                                   "class CfgCameraEffects { class Array { class Fixed { level = \"campaign\"; };"
                                   " class Track { level = \"campaign\"; }; class Broken { level = \"campaign\"; }; }; };"),
            0);
  struct Case {
    const char* name;
    const char* level;  // null: not found
  } cases[] = {
      {"Fixed", "mission"}, {"@Fixed", "mission"}, {"Track", "campaign"}, {"@Track", "campaign"},
      {"Broken", "campaign"}, {"Inside", "main"}, {"@Inside", "main"}, {"Missing", nullptr}, {"@Missing", nullptr},
  };
  for (const Case& c : cases) {
    log_.Clear();
    const ParamEntryPtr cls = FindCameraEffect(c.name);
    if (!c.level) {
      EXPECT_TRUE(cls.IsNull()) << c.name;
      // The whole list is compared, so a failed search must warn exactly once, whatever number of
      // levels it went through. The row "@Missing" expects the same text: the leading @ is dropped
      // from the message.
      EXPECT_EQ(log_.Warnings(), std::vector<std::string>{"Camera effect Missing not found"}) << c.name;
      continue;
    }
    ASSERT_TRUE(cls.NotNull()) << c.name;
    const ParamEntryPtr level = cls->FindEntry("level");
    // The classes of the main configuration have no level entry, so its absence identifies them.
    // The mission and campaign classes carry their own level as text.
    EXPECT_EQ(std::string(level.NotNull() ? level->GetValue().CStr() : "main"), c.level) << c.name;
    EXPECT_TRUE(log_.Warnings().empty()) << c.name;
  }
  // The mission's class stands in for the main one when an effect is made: it has no type.
  log_.Clear();
  EXPECT_TRUE(Create("Fixed").IsNull());
  MissionDescription().Clear();
  CampaignDescription().Clear();
  // With both upper levels emptied, the same name reaches the main configuration's class, whose
  // type = 1 gives a static effect.
  EXPECT_EQ(Create("@Fixed")->GetType(), kCamEffectStatic);
}

TEST_F(CameraEffectTest, PositionsHaveNamesAndUnitDirections) {
  const ValueNameEntry* names = GetCamEffectPosNames();
  EXPECT_EQ(std::string(names[CamEffectLeftFront].name.CStr()), "LEFT FRONT");
  EXPECT_EQ(std::string(names[CamEffectBottom].name.CStr()), "BOTTOM");
  // One entry past the last position closes the table with the value -1, so a search by name or
  // value can stop there.
  EXPECT_EQ(names[kCamEffectPosCount].value, -1);
  const Vector3 bottom = CamEffectDirection(CamEffectBottom);
  // This is (0, -1, 1) normalised: 1 / sqrt(2) = 0.7071. The position is below the object but also
  // to one side of it, so the view is not straight up.
  EXPECT_NEAR(bottom.y, -0.70710678f, 1e-5f);
  EXPECT_NEAR(bottom.z, 0.70710678f, 1e-5f);
  EXPECT_EQ(FindEnumValue(names, "LEFT FRONT"), 5);
  EXPECT_STREQ(FindEnumName(names, 13).CStr(), "BOTTOM");
  for (int p = 0; p < kCamEffectPosCount; p++) {
    // Value and index agree throughout, so a position number can be used directly as an index into
    // the table.
    EXPECT_EQ(names[p].value, p);
    EXPECT_NEAR(CamEffectDirection(p).Size(), 1.0f, 1e-6f) << p;
  }
  const Vector3 leftFront = CamEffectDirection(CamEffectLeftFront);
  // The numbers fit components of 1, 0.1 and 1 in size before normalising: the length is
  // sqrt(2.01) = 1.41774, so 1 becomes 0.705346 and 0.1 becomes 0.070535.
  EXPECT_NEAR(leftFront.x, 0.705346f, 1e-6f);
  EXPECT_NEAR(leftFront.y, 0.070535f, 1e-6f);
}

TEST_F(CameraEffectTest, StaticEffectStandsOffAndLooksAtItsObject) {
  Ref<CameraEffect> effect = Create("Fixed", CamEffectBack);
  ASSERT_TRUE(effect.NotNull());
  // BACK is (0, 0.1, -1) normalised, 20 m from the object.
  const Vector3 p = effect->GetTransform().Position();
  EXPECT_NEAR(p.x, 100.0f, 1e-4f);
  // In numbers, sqrt(1.01) = 1.00499, so the camera is 1.99 m up and 19.90 m behind the object, at
  // z = 80.10.
  EXPECT_NEAR(p.y, 20.0f * 0.1f / std::sqrt(1.01f), 1e-3f);
  EXPECT_NEAR(p.z, 100.0f - 20.0f / std::sqrt(1.01f), 1e-3f);
  EXPECT_GT(effect->GetTransform().Direction().z, 0.99f);
  // A static effect reports -1 instead of a zoom, unlike the tracking effect, which works one out
  // from the distance.
  EXPECT_EQ(effect->GetFov(), -1.0f);
  // A position below the ground is raised to it.
  Ref<CameraEffect> below = Create("Fixed", CamEffectBottom);
  // The direction alone would put the camera at 20 x -0.7071 = -14.1 m, well under the ground at
  // height 0.
  EXPECT_EQ(below->GetTransform().Position().y, 0.0f);
  // Ten seconds, then it ends; an infinite one never does.
  effect->Simulate(9.5f);
  EXPECT_FALSE(effect->IsTerminated());
  // 9.5 and 0.5 add up to exactly 10 in floating point, so this checks that the effect ends on
  // reaching its time and not first on passing it.
  effect->Simulate(0.5f);
  EXPECT_TRUE(effect->IsTerminated());
  Ref<CameraEffect> forever = Create("Fixed", CamEffectBack, true);
  forever->Simulate(100.0f);
  EXPECT_FALSE(forever->IsTerminated());
  // A lost object leaves the last orientation.
  const Matrix4P before = forever->GetTransform();
  // Releasing the fixture's reference destroys the object, since the effect does not own it. The
  // following step has to cope with having nothing to look at.
  target_ = nullptr;
  forever->Simulate(0.1f);
  EXPECT_EQ(forever->GetTransform(), before);
}

TEST_F(CameraEffectTest, TrackingZoomsWithDistance) {
  Ref<CameraEffect> effect = Create("Track", CamEffectFront);
  ASSERT_TRUE(effect.NotNull());
  struct Case {
    float distance, fov;
  } cases[] = {{20, 0.7f}, {100, 0.14f}, {300, 0.1f}, {10, 0.7f}};
  const Vector3 camera = effect->GetTransform().Position();
  for (const Case& c : cases) {
    // The object is moved and the effect is not stepped, so the camera stays put and the zoom has
    // to be worked out at the moment it is asked for.
    target_->SetPosition(camera + Vector3(0, 0, c.distance));
    EXPECT_NEAR(effect->GetFov(), c.fov, 1e-4f) << c.distance;
  }
  target_ = nullptr;
  EXPECT_EQ(effect->GetFov(), 0.5f);
}

TEST_F(CameraEffectTest, InternalEffectFollowsItsObject) {
  Ref<ManualCamera> camera(new ManualCamera());
  camera->SetPosition(Vector3(1, 2, 3));
  // Created as infinite, so running out of time cannot end it and the later end can come only from
  // losing the object.
  Ref<CameraEffect> effect(CreateCameraEffect(camera.GetRef(), "Inside", CamEffectTop, true));
  ASSERT_TRUE(effect.NotNull());
  EXPECT_TRUE(effect->IsInternal());
  EXPECT_EQ(effect->GetTransform().Position(), Vector3(1, 2, 3));
  effect->Draw();
  // Drawing the effect passes on to its object's DrawExtra, which the counter makes visible.
  EXPECT_EQ(camera->extras, 1);
  EXPECT_FALSE(effect->IsTerminated());
  // The object was a manual camera: its loss ends the effect.
  camera = nullptr;
  EXPECT_TRUE(effect->IsTerminated());
  // The last known position is kept after the object is gone, so the transform can still be read.
  EXPECT_EQ(effect->GetTransform().Position(), Vector3(1, 2, 3));
  // Any other object's loss does not.
  Ref<CameraEffect> plain = Create("Inside", CamEffectTop, true);
  target_ = nullptr;
  EXPECT_FALSE(plain->IsTerminated());
}

TEST_F(CameraEffectTest, ChainsRunTheirElementsInTurn) {
  Ref<CameraEffect> one = Create("One");
  ASSERT_TRUE(one.NotNull());
  one->Simulate(9.5f);
  EXPECT_FALSE(one->IsTerminated());
  // The static shot has its full 10 s inside the chain as well, and a chain with no further
  // element ends together with its last one.
  one->Simulate(0.5f);
  EXPECT_TRUE(one->IsTerminated());  // its only element ended
  Ref<CameraEffect> two = Create("Two");
  // The cast is unchecked and relies on class Two having type = 3, which creates a chained effect.
  auto* chain = static_cast<CameraEffectChained*>(two.GetRef());
  EXPECT_EQ(chain->Current()->GetType(), kCamEffectInternal);
  two->Simulate(2.0f);  // the internal shot lasts 2 s
  EXPECT_EQ(chain->Index(), 1);
  EXPECT_EQ(chain->Current()->GetType(), kCamEffectStatic);
  EXPECT_FALSE(two->IsTerminated());
  // A chain that names itself stops at the nesting limit instead of recursing without end.
  log_.Clear();
  Ref<CameraEffect> loop = Create("Loop");
  EXPECT_TRUE(log_.AnyContains("chains nested too deep"));
  ASSERT_TRUE(loop.NotNull());
  // The truncated chain must still survive a step; no particular result is expected of it.
  loop->Simulate(1.0f);
}

TEST_F(CameraEffectTest, InterpolatedFallbackPathLastsTheDuration) {
  Ref<CameraEffect> path = Create("Path");
  ASSERT_TRUE(path.NotNull());
  auto* interpolated = static_cast<CameraEffectInterpolated*>(path.GetRef());
  // Class Path names no shape file, so the path is made from its duration alone and its last key
  // lies at 3 s.
  ASSERT_NE(interpolated->CameraPath(), nullptr);
  EXPECT_EQ(interpolated->CameraPath()->MaxTime(), 3.0f);
  EXPECT_FALSE(path->IsTerminated());
  path->Simulate(3.0f);
  EXPECT_TRUE(path->IsTerminated());
  // The camera sits at the object's origin looking ahead along the object's direction.
  EXPECT_EQ(path->GetTransform().Position(), Vector3(100, 0, 100));
  EXPECT_NEAR(path->GetTransform().Direction().z, 1.0f, 1e-6f);
  log_.Clear();
  // A shape that cannot be found is reported but does not stop creation: the caller still receives
  // an effect.
  Ref<CameraEffect> model = Create("PathModel");
  EXPECT_TRUE(log_.AnyContains("Camera shape path.p3d not found"));
  ASSERT_TRUE(model.NotNull());
}

TEST_F(CameraEffectTest, SplineNeedsThreeKeys) {
  Ref<CameraEffect> path = Create("Path");
  auto* interpolated = static_cast<CameraEffectInterpolated*>(path.GetRef());
  // The last argument is true in both calls, so the number of keys alone decides. Two keys give
  // the linear interpolator even though the flag is the same as below.
  interpolated->BuildPaths({VZero, Vector3(0, 0, 1)}, {Vector3(0, 0, 5), Vector3(0, 0, 6)}, {0, 1}, true);
  EXPECT_NE(dynamic_cast<const InterpolatorLinear*>(interpolated->CameraPath()), nullptr);
  interpolated->BuildPaths({VZero, Vector3(0, 0, 1), Vector3(0, 0, 2)},
                           {Vector3(0, 0, 5), Vector3(0, 0, 6), Vector3(0, 0, 7)}, {0, 1, 2}, true);
  EXPECT_NE(dynamic_cast<const InterpolatorSpline*>(interpolated->CameraPath()), nullptr);
  // Building new paths also resets the remaining time, here to the time of the last key, replacing
  // the 3 s that came from the class.
  EXPECT_EQ(interpolated->TimeToLive(), 2.0f);
}

// Holds a reference to the caller's Ref, not a copy, because loading replaces what the Ref points
// to: it may receive a new effect or become null.
struct SavedEffect : SerializeClass {
  explicit SavedEffect(Ref<CameraEffect>& e) : effect(e) {}
  LSError Serialize(ParamArchive& ar) override { return SerializeCameraEffectRef(ar, "effect", effect); }
  Ref<CameraEffect>& effect;
};

TEST_F(CameraEffectTest, ArchiveRecreatesAChainWithItsCurrentShot) {
  Ref<CameraEffect> chain = Create("Two", CamEffectLeft);
  // The step is 0.5 s longer than the internal shot, and the excess is not passed on: the static
  // shot starts with its full 10 s, which is why 9.5 s remain after the next step.
  chain->Simulate(2.5f);  // the internal shot ends and the second element starts
  chain->Simulate(0.5f);  // 0.5 s of its 10 s gone
  ParamArchiveSave save(1);
  SavedEffect saved(chain);
  ASSERT_EQ(save.Serialize("Saved", saved, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(out.str(), out.pcount())), 0);
  EXPECT_EQ((file >> "Saved" >> "effect" >> "type")->GetInt(), kCamEffectChained);
  // The position is written by its name from the position table rather than by its number.
  EXPECT_EQ((file >> "Saved" >> "effect" >> "cPos")->GetValue(), RStringCT("LEFT"));

  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Saved"));
  ar.SetArVersion(1);
  Ref<CameraEffect> loaded;
  SavedEffect target(loaded);
  ASSERT_EQ(target.Serialize(ar), LSOK);
  ASSERT_TRUE(loaded.NotNull());
  // Safe to reach through a static cast once the saved type is known to be a chain; index and
  // current shot then show that it resumed in the middle and did not start over.
  auto* restored = static_cast<CameraEffectChained*>(loaded.GetRef());
  EXPECT_EQ(restored->Index(), 1);
  ASSERT_NE(restored->Current(), nullptr);
  EXPECT_EQ(restored->Current()->GetType(), kCamEffectStatic);
  EXPECT_NEAR(static_cast<CameraEffectTimed*>(restored->Current())->TimeToLive(), 9.5f, 1e-4f);

  // A missing class loads as no effect; an unknown type is reported.
  ParamFile empty;
  ASSERT_EQ(config_test::ParseText(empty, "class Saved {}; class Bad { class effect { type = 9; }; };"), 0);
  ParamArchiveLoadEntry none(std::make_unique<ParamClassEntry>(empty >> "Saved"));
  none.SetArVersion(1);
  // The Ref still holds the chain loaded above, so the null check shows that loading an archive
  // without the class clears an old effect.
  ASSERT_EQ(target.Serialize(none), LSOK);
  EXPECT_TRUE(loaded.IsNull());
  log_.Clear();
  ParamArchiveLoadEntry bad(std::make_unique<ParamClassEntry>(empty >> "Bad"));
  bad.SetArVersion(1);
  // An unknown type is logged, yet the result is LSOK, so one bad effect does not make the whole
  // load fail.
  ASSERT_EQ(target.Serialize(bad), LSOK);
  EXPECT_TRUE(loaded.IsNull());
  EXPECT_TRUE(log_.AnyContains("Unknown camera effect"));
}

TEST_F(CameraEffectTest, ArchiveKeepsTheObjectAndTheTransform) {
  // The archive stores the object's id, and loading finds the object by it in the world, so the
  // target has to be registered before the first load.
  world_->AddVehicle(target_.GetRef());
  auto load = [&](ParamFile& file, const char* cls) {
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> cls));
    ar.SetArVersion(1);
    Ref<CameraEffect> loaded;
    SavedEffect target(loaded);
    EXPECT_EQ(target.Serialize(ar), LSOK);
    return loaded;
  };

  for (const char* name : {"Fixed", "Track"}) {
    SCOPED_TRACE(name);
    Ref<CameraEffect> effect = Create(name, CamEffectLeftFront);
    // The step turns the camera to the object and uses up 1 s, leaving the 9 s that are checked
    // after loading.
    effect->Simulate(1.0f);  // turned to look at the object
    const Matrix4P before = effect->GetTransform();
    ParamArchiveSave save(1);
    SavedEffect saved(effect);
    ASSERT_EQ(save.Serialize("Saved", saved, 1), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    ParamFile file;
    ASSERT_EQ(config_test::ParseText(file, std::string(out.str(), out.pcount())), 0);
    EXPECT_EQ((file >> "Saved" >> "effect" >> "obj" >> "oid")->GetInt(), 1);
    ParamEntryPtr transform = file >> "Saved" >> "effect" >> "transform";
    // Twelve numbers: the aside, up and direction vectors, then the position. Index 9 is therefore
    // the x of the position.
    ASSERT_EQ(transform->GetSize(), 12);
    EXPECT_NEAR((*transform)[9].GetFloat(), before.Position().x, 1e-3f);

    Ref<CameraEffect> loaded = load(file, "Saved");
    ASSERT_TRUE(loaded.NotNull());
    EXPECT_EQ(loaded->GetType(), effect->GetType());
    EXPECT_EQ(loaded->GetObject(), target_.GetRef());
    EXPECT_NEAR(static_cast<CameraEffectTimed*>(loaded.GetRef())->TimeToLive(), 9.0f, 1e-4f);
    for (int i = 0; i < 12; i++) EXPECT_NEAR(loaded->GetTransform().Element(i), before.Element(i), 1e-3f) << i;
    // For the tracking effect the zoom depends on the distance to the object, so it matches only
    // if both the object and the transform came back.
    EXPECT_NEAR(loaded->GetFov(), effect->GetFov(), 1e-4f);
  }

  // Written by hand: a known id, an id of no object, no object, and broken transforms.
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file,
                                   "class Known { class effect { type = 1; class obj { oid = 1; };"
                                   " transform[] = {0,0,-1, 0,1,0, 1,0,0, 5,6,7}; timeToLive = 4; }; };"
                                   "class Gone { class effect { type = 2; class obj { oid = 77; };"
                                   " transform[] = {1,0,0, 0,1,0, 0,0,1, 1,2,3}; }; };"
                                   "class Old { class effect { type = 1; timeToLive = 3; }; };"
                                   "class Short { class effect { type = 1; transform[] = {1,0,0, 0,1,0}; }; };"),
            0);
  Ref<CameraEffect> known = load(file, "Known");
  ASSERT_TRUE(known.NotNull());
  EXPECT_EQ(known->GetObject(), target_.GetRef());
  EXPECT_EQ(known->GetTransform().Position(), Vector3(5, 6, 7));
  // The first three numbers come back as the aside vector and the third three as the direction,
  // which pins down the order in the array.
  EXPECT_EQ(known->GetTransform().Aside(), Vector3(0, 0, -1));
  EXPECT_EQ(known->GetTransform().Direction(), Vector3(1, 0, 0));
  Ref<CameraEffect> gone = load(file, "Gone");
  ASSERT_TRUE(gone.NotNull());
  // The id 77 belongs to no object. The effect still loads, with a null object and its saved
  // transform untouched.
  EXPECT_EQ(gone->GetObject(), nullptr);
  EXPECT_EQ(gone->GetTransform().Position(), Vector3(1, 2, 3));
  EXPECT_NEAR(gone->GetFov(), 0.5f, 1e-6f);  // tracking without an object
  // An archive without object and transform still loads, at the identity.
  Ref<CameraEffect> old = load(file, "Old");
  ASSERT_TRUE(old.NotNull());
  EXPECT_EQ(old->GetObject(), nullptr);
  EXPECT_EQ(old->GetTransform().Position(), VZero);
  // A transform of the wrong length is refused.
  {
    // The subclass is opened by hand here to call LoadCameraEffect directly and see its null
    // result. The child must be closed again on the same archive.
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Short"));
    ar.SetArVersion(1);
    ParamArchive child;
    ASSERT_TRUE(ar.OpenSubclass("effect", child));
    EXPECT_EQ(LoadCameraEffect(child), nullptr);
    ar.CloseSubclass(child);
  }
  world_->RemoveVehicle(target_.GetRef());
}

TEST_F(CameraEffectTest, ArchiveRefusesChainsNestedBeyondTheLimit) {
  // `depth` chains, each holding the next as its current shot "act", around a static shot.
  auto load = [&](int depth) {
    // The text grows from the inside out, each pass wrapping the previous text in another chain.
    // The outermost class is named "effect", the name SavedEffect reads. For depth 2 this gives
    // effect { act { act } }, with the static shot innermost.
    std::string text = "class act { type = 1; };";
    for (int i = 0; i < depth; i++) {
      const char* name = i + 1 == depth ? "effect" : "act";
      text = std::string("class ") + name + " { type = 3; name = \"One\"; cPos = \"TOP\"; " + text + " };";
    }
    ParamFile file;
    EXPECT_EQ(config_test::ParseText(file, "class Saved { " + text + " };"), 0);
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Saved"));
    ar.SetArVersion(1);
    Ref<CameraEffect> loaded;
    SavedEffect target(loaded);
    EXPECT_EQ(target.Serialize(ar), LSOK);
    return loaded;
  };
  // The chains down from `effect` and the type of what ends them (-1: nothing).
  auto levels = [](const Ref<CameraEffect>& effect, int* end) {
    int n = 0;
    CameraEffect* e = effect.GetRef();
    // Follows the current shots downwards and stops at the first one that is not a chain, or at
    // null when a chain has no current shot.
    for (; e && e->GetType() == kCamEffectChained; e = static_cast<CameraEffectChained*>(e)->Current()) n++;
    *end = e ? e->GetType() : -1;
    return n;
  };
  // Sixteen nested effects load whole: fifteen chains around the static shot.
  int end = 0;
  Ref<CameraEffect> deepest = load(15);
  EXPECT_EQ(levels(deepest, &end), 15);
  EXPECT_EQ(end, kCamEffectStatic);
  EXPECT_FALSE(log_.AnyContains("Camera effect nested too deep"));
  // One more is refused: the shot past the limit and the chain that held it load as none, so
  // the chain ends there.
  for (const int depth : {16, 40}) {
    log_.Clear();
    Ref<CameraEffect> deep = load(depth);
    EXPECT_TRUE(log_.AnyContains("Camera effect nested too deep")) << depth;
    // With 16 chains the static shot would be the seventeenth level. It is refused, the sixteenth
    // chain goes with it, and fifteen remain. With 40 the seventeenth level is itself a chain, and
    // the outcome is the same.
    EXPECT_EQ(levels(deep, &end), 15) << depth;
    EXPECT_EQ(end, -1) << depth;
    // Either form is accepted: no effect, or a chain that already counts as ended because nothing
    // is left to play below it.
    EXPECT_TRUE(deep.IsNull() || deep->IsTerminated());
  }
}

}  // namespace
