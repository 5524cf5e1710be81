// The wounds a soldier's body parts show on his drawn model: each part's wound selection takes
// the wounded texture of the "wounds" pairs from its own damage limits, as the blood setting
// allows; his animation of a drawn level applies them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/texture_bank.hpp"
#include "tests/sim/soldier/soldier_model_fixture.hpp"

namespace {

const char* kWoundClasses = R"(
class WoundGraph {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
  };
  class BlendAnims { empty[] = {}; };
  class States { class Stand : MoveBase {}; };
};
class CfgVehicles {
  class WoundMan { scope = 2; model = "test\\woundman"; simulation = "soldier"; moves = "WoundGraph";
    wounds[] = {"\test\wd_body", "\test\wd_body_wound", "\test\wd_head", "\test\wd_head_wound",
                "\test\wd_legs", "\test\wd_legs_wound"};
    selectionBodyWound = "bodywound"; selectionHeadWound = "headwound";
    selectionLLegWound = "llegwound"; selectionRLegWound = "rlegwound";
    class HitPoints {
      class HitHead { armor = 0.7; material = -1; name = "head"; passThrough = 1; };
      class HitBody { armor = 1; material = -1; name = "body"; passThrough = 1; };
      class HitHands { armor = 0.5; material = -1; name = "hands"; passThrough = 1; };
      class HitLegs { armor = 0.5; material = -1; name = "legs"; passThrough = 1; };
    };
  };
};
)";

// One drawn level: section 0 the body, 1 the head, 2 the left leg, 3 the right leg.
void FillLevel(LODShape& model) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, 0, 0);
  for (const char* name : {"test\\wd_body.tac", "test\\wd_head.tac", "test\\wd_legs.tac", "test\\wd_legs.tac"}) {
    ShapeSection section;
    section.texture = LoadTextureByName(name);
    level->Sections().Add(section);
  }
  int index = 0;
  for (const char* selection : {"bodywound", "headwound", "llegwound", "rlegwound"}) {
    NamedSelection named(selection, IndexSelection(), IndexSelection());
    named.Sections().Add(index++);
    level->AddNamedSel(named);
  }
  model.AddShape(level, 1.0f);
  model.ScanSpecialLevels();
}

class SoldierWoundDrawing : public soldier_test::SoldierModelFixture {
protected:
  void SetUp() override { savedBlood_ = GDifficultySettings.blood; }
  void TearDown() override {
    GDifficultySettings.blood = savedBlood_;
    SoldierModelFixture::TearDown();
  }
  int savedBlood_ = 0;
};

TEST_F(SoldierWoundDrawing, EachBodyPartShowsItsWoundFromItsOwnLimitsAsTheBloodSettingAllows) {
  MakeSoldier(kWoundClasses, "WoundMan", FillLevel);
  ASSERT_GE(type_->hitPointHead, 0);
  man_->SetHit(nullptr, type_->hitPointHead, 0.95f, false);
  man_->SetHit(nullptr, type_->hitPointBody, 0.3f, false);
  man_->SetHit(nullptr, type_->hitPointLegs, 0.4f, false);
  const Shape& level = *model_->GetLevelLocked(0);
  const auto drawn = [&](int blood) {
    GDifficultySettings.blood = blood;
    AnimationContext context;
    man_->Animate(context, 0, false, nullptr, 1.0f);
    std::vector<std::string> textures;
    for (int s = 0; s < 4; s++) textures.push_back(context.Section(level, s).texture->GetName().CStr());
    return textures;
  };
  using Names = std::vector<std::string>;
  // Blood 1: the head's light wound only (0.95 is heavy, but blood 1 shows level 1); the body
  // below 0.45 shows nothing; the legs at 0.4 pass their limit of 0.35.
  EXPECT_EQ(drawn(1), (Names{"test\\wd_body.tac", "test\\wd_head_wound.tac", "test\\wd_legs_wound.tac",
                             "test\\wd_legs_wound.tac"}));
  EXPECT_EQ(drawn(0), (Names{"test\\wd_body.tac", "test\\wd_head.tac", "test\\wd_legs.tac", "test\\wd_legs.tac"}));
  man_->SetHit(nullptr, type_->hitPointBody, 0.5f, false);
  EXPECT_EQ(drawn(2)[0], "test\\wd_body_wound.tac");
}

}  // namespace
