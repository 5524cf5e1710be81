// How the vehicle types animate their models: every vehicle type, the canopy and a bird with a
// move set load in the automatic mode, which keeps a model skinned only when its skeleton has
// bones.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The three bird classes differ only in Moves: named, absent, and present but empty. The powered
// vehicles and the parachute all load from the one Vehicle class, so the type under test is what
// varies there, not the config.
constexpr const char* kClasses = R"(
class Plain { model = ""; };
class Vehicle { model = ""; maxSpeed = 80; gearBox[] = {-8, 0, 16, 8}; };
class Bird { model = ""; Moves = "CfgGullMoves"; };
class QuietBird { model = ""; };
class EmptyBird { model = ""; Moves = ""; };
)";

// The model kind that SkinnedModel sets and the binding tests read back; an unskinned model reads
// back 0. It shares its number with the automatic mode, but a mode belongs to a type and a kind to
// a model.
constexpr int kSkinned = 2;

class AnimatedModeTest : public ::testing::Test {
protected:
  // A parse failure is fatal here, so the test body does not run against missing classes.
  void SetUp() override { ASSERT_EQ(config_test::ParseText(file_, kClasses), 0); }
  // Builds a T from the named class and loads it from the same entry, returning it as the base
  // type so that one table can hold every kind. It binds no model: a caller that needs one calls
  // ShapeLoaded itself.
  template <class T>
  Ref<EntityType> Load(const char* name) {
    const ParamEntryPtr cls = file_.FindEntry(name);
    Ref<EntityType> type(new T(cls));
    type->Load(cls);
    return type;
  }
  ParamFile file_;
  test_support::RecordingFrameFunctions log_;
};

// Mode 1 is plain on and 2 is automatic. Each row keeps a callable rather than a type, so a type
// is built only when the loop reaches its row and a failure is reported under that row's name.
TEST_F(AnimatedModeTest, VehiclesTheCanopyAndABirdWithMovesAreAutomaticEveryOtherTypeOn) {
  struct Case {
    const char* what;
    std::function<Ref<EntityType>()> load;
    int mode;
  } cases[] = {
      {"entity", [&] { return Load<EntityType>("Plain"); }, 1},
      {"car", [&] { return Load<CarType>("Vehicle"); }, 2},
      {"motorcycle", [&] { return Load<MotorcycleType>("Vehicle"); }, 2},
      {"tank", [&] { return Load<TankType>("Vehicle"); }, 2},
      {"ship", [&] { return Load<ShipType>("Vehicle"); }, 2},
      {"aeroplane", [&] { return Load<AirplaneType>("Vehicle"); }, 2},
      {"helicopter", [&] { return Load<HelicopterType>("Vehicle"); }, 2},
      {"parachute", [&] { return Load<ParachuteType>("Vehicle"); }, 2},
      {"bird with moves", [&] { return Load<SeaGullType>("Bird"); }, 2},
      {"bird without moves", [&] { return Load<SeaGullType>("QuietBird"); }, 1},
      {"bird with an empty move set name", [&] { return Load<SeaGullType>("EmptyBird"); }, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.load()->GetAnimatedMode(), c.mode) << c.what;
}

// A type whose mode the test sets, on the plain entity type's model binding.
class ModeType : public EntityType {
public:
  using EntityType::EntityType;
  // Lets a test pick the mode directly, independent of what a vehicle type would choose when it
  // loads.
  void SetMode(int mode) { SetAnimatedMode(mode); }
};

// A skinned model of one level with the skeleton given (null: none).
Ref<LODShape> SkinnedModel(Skeleton* skeleton) {
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(1, 0, 0), Vector3(1, 0, 0), 0, 0, 0);
  Ref<LODShape> model = new LODShape;
  model->SetName("skinned.t3d");
  model->AddShape(level, 1.0f);
  model->ScanSpecialLevels();
  model->SetSkeleton(skeleton);
  // The kind starts as skinned whatever the skeleton is, so a 0 read after binding can only come
  // from the binding.
  model->SetModelKind(kSkinned);
  return model;
}

Ref<Skeleton> BonedSkeleton() {
  Ref<Skeleton> skeleton = new Skeleton("boned");
  skeleton->AddBone("root");
  skeleton->AddBone("arm", 0);
  return skeleton;
}

// The mode 1 rows are the control: the same three skeletons stay skinned there, so the 0 in the
// "empty" and "none" rows of mode 2 is down to the mode.
TEST_F(AnimatedModeTest, TheAutomaticModeUnskinsAModelWhoseSkeletonHasNoBones) {
  struct Case {
    int mode;
    const char* skeleton;  // "boned", "empty" or "none"
    int kind;              // the model's kind once the type bound it
  } cases[] = {
      {2, "boned", kSkinned}, {2, "empty", 0}, {2, "none", 0},
      {1, "boned", kSkinned}, {1, "empty", kSkinned}, {1, "none", kSkinned},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.mode) + " " + c.skeleton;
    Ref<Skeleton> skeleton = std::string(c.skeleton) == "boned"   ? BonedSkeleton()
                             : std::string(c.skeleton) == "empty" ? Ref<Skeleton>(new Skeleton("empty"))
                                                                  : Ref<Skeleton>();
    // A new model for every row, since binding can change its kind and would spoil the next row's
    // start.
    Ref<LODShape> model = SkinnedModel(skeleton.GetRef());
    Ref<ModeType> type(new ModeType(file_.FindEntry("Plain")));
    type->Load(file_.FindEntry("Plain"));
    // Set after Load, so that loading cannot replace it, and before ShapeLoaded, where the mode
    // takes effect.
    type->SetMode(c.mode);
    static_cast<EntityType*>(type.GetRef())->ShapeLoaded(model.GetRef());
    EXPECT_EQ(model->ModelKind(), c.kind) << what;
    static_cast<EntityType*>(type.GetRef())->ShapeUnloaded(model.GetRef());
  }
}

// Repeats the boned and empty rows of mode 2 with a real type, whose own loading chooses the mode,
// so it covers the choice and its effect together.
TEST_F(AnimatedModeTest, TheCanopyKeepsASkeletonWithBonesSkinnedAndUnskinsAnEmptyOne) {
  for (const bool boned : {true, false}) {
    Ref<Skeleton> skeleton = boned ? BonedSkeleton() : Ref<Skeleton>(new Skeleton("empty"));
    Ref<LODShape> model = SkinnedModel(skeleton.GetRef());
    const Ref<EntityType> chute = Load<ParachuteType>("Vehicle");
    chute->ShapeLoaded(model.GetRef());
    EXPECT_EQ(model->ModelKind(), boned ? kSkinned : 0) << boned;
    chute->ShapeUnloaded(model.GetRef());
  }
}

}  // namespace
