// The sample soldiers' move graph and the skeleton their model brings: the graph is taken once
// the model is in, so it shares the model's skeleton and the start reports no skeleton read from
// the global list; a graph naming a skeleton no model brings still reads the global list and says
// so.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "model/lod_shape.hpp"
#include "model/skeleton.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SampleSkeleton : public SampleIslandFrames {
protected:
  void TearDown() override {
    SampleIslandFrames::TearDown();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // The squad's leader.
  Man* Leader() {
    AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
    AIUnit* leader = squad ? squad->GetMainSubgroup()->GetLeader() : nullptr;
    return leader ? dynamic_cast<Man*>(leader->GetPerson()) : nullptr;
  }

  // The shipped configuration with the soldiers' move graph naming a skeleton of the global list
  // that no model brings (a copy of the soldier's bones), written beside the files it includes.
  std::string ConfigWithAGraphSkeletonOfTheGlobalList() {
    const std::filesystem::path bin = std::filesystem::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin";
    folder_ = std::filesystem::temp_directory_path() / ("sample_skeleton_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    for (const char* name : {"config.cpp", "weapons.hpp", "ui.hpp"}) {
      std::filesystem::copy_file(bin / name, folder_ / name, std::filesystem::copy_options::overwrite_existing);
    }
    std::ifstream in(bin / "moves.hpp");
    std::stringstream text;
    text << in.rdbuf();
    std::string moves = text.str();
    const std::string graph = "skeletonName = \"SampleSoldierSkeleton\";\n\tgestures = \"CfgGesturesSampleMan\";";
    const size_t at = moves.find(graph);
    if (at == std::string::npos) return std::string();
    moves.replace(at, graph.size(), "skeletonName = \"SampleListedSkeleton\";\n\tgestures = \"CfgGesturesSampleMan\";");
    const std::string bird = "\tclass SampleBirdSkeleton\n";
    const size_t listed = moves.find(bird);
    if (listed == std::string::npos) return std::string();
    moves.insert(listed, "\tclass SampleListedSkeleton: SampleSoldierSkeleton {};\n");
    std::ofstream(folder_ / "moves.hpp") << moves;
    return (folder_ / "config.cpp").string();
  }

  std::filesystem::path folder_;
};

TEST_F(SampleSkeleton, TheMoveGraphSharesTheSkeletonTheSoldiersModelBrings) {
  log_.Clear();
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland());
  EXPECT_FALSE(log_.AnyContains("Obsolete CfgSkeletons")) << ::testing::PrintToString(log_.Reports());
  Man* leader = Leader();
  ASSERT_NE(leader, nullptr);
  const MovesTypeMan* graph = leader->GetManType()->GetMovesType();
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(leader->GetShape(), nullptr);
  const Skeleton* skeleton = leader->GetShape()->GetSkeleton();
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(graph->GetSkeleton(), skeleton);
  EXPECT_EQ(skeleton->NBones(), 24);
  EXPECT_GE(skeleton->FindBone("rightforearm"), 0);
}

TEST_F(SampleSkeleton, AGraphSkeletonNoModelBringsIsReadFromTheGlobalListWithTheWarning) {
  const std::string config = ConfigWithAGraphSkeletonOfTheGlobalList();
  ASSERT_FALSE(config.empty()) << "the move graph's skeleton name was not found";
  log_.Clear();
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland(config));
  EXPECT_TRUE(log_.AnyContains("Obsolete CfgSkeletons for SampleListedSkeleton, move to model.cfg"))
      << ::testing::PrintToString(log_.Reports());
  Man* leader = Leader();
  ASSERT_NE(leader, nullptr);
  const MovesTypeMan* graph = leader->GetManType()->GetMovesType();
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(graph->GetSkeleton(), nullptr);
  // Read from the list's class, with the bones it inherits.
  EXPECT_EQ(graph->GetSkeleton()->NBones(), 24);
}

}  // namespace
}  // namespace world_init_test
