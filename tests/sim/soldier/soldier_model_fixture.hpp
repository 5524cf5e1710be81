#pragma once

// A soldier on a small hand-built model: the suite gives its configuration classes (read after
// the move base class), the vehicle class and the function that fills the model; the fixture
// loads the type, fills the model from the shape bank under the type's model path, makes the
// soldier on it and clears the banks and configuration afterwards.

#include <gtest/gtest.h>

#include <string>

#include "config/main/main_config.hpp"
#include "model/shape_bank.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace soldier_test {

class SoldierModelFixture : public ::testing::Test {
protected:
  void MakeSoldier(const char* classes, const char* vehicle, void (*fill)(LODShape&)) {
    MainConfig().Clear();
    ASSERT_TRUE(ParseConfig(MainConfig(), std::string(MoveBaseClass()) + classes));
    type_ = new ManType(vehicle);
    type_->Load(MainConfig() >> "CfgVehicles" >> vehicle);
    model_ = ShapeBank::Global().New(type_->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
    fill(*model_);
    man_ = new Soldier(type_.GetRef(), 0);
    ASSERT_EQ(man_->GetShape(), model_.GetRef());
  }
  void TearDown() override {
    man_.Free();
    type_.Free();
    model_.Free();
    ShapeBank::Global().ReleaseAll();
    MoveGraphBanks::Clear();
    MainConfig().Clear();
  }
  ManVisualState& State() { return *DynCast<ManVisualState>(man_->GetVisualState()); }
  int Move(const char* name) const { return type_->GetMovesType()->GetMoveIndex(name); }

  test_support::RecordingFrameFunctions rec_;
  Ref<ManType> type_;
  Ref<LODShape> model_;
  Ref<Man> man_;
};

}  // namespace soldier_test
