// Nearest-object searches over the object grid of a small world loaded from an editable world
// file: the ring order with its early stop, ties, the test and its context, the radius in 3-D
// and on the ground, and the search by object kinds.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "tests/terrain/editable_world_writer.hpp"

namespace {

namespace ew = editable_world;

// The context is a substring of the model name, matched with case. An object without a shape never
// matches, and the distance is ignored.
bool ModelIs(const Object& object, float, void* context) {
  return object.GetShape() && std::strstr(object.GetShape()->GetName().CStr(), static_cast<const char*>(context));
}
// With no object accepted there is no best distance to stop at, so the search has to run out of
// rings by itself.
bool Nothing(const Object&, float, void*) { return false; }

class LandscapeSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    ew::World w;
    w.heights.assign(16 * 16, 0.0f);
    w.materials.assign(8 * 8, 0);
    w.names = {""};
    // Positions are chosen for the cases below: 10 and 11 lie 10 m either side of x = 100, and 12
    // and 13 share a row with 13 farther from x = 148. The house stands 2 m up so that 3-D and
    // ground distances differ.
    w.objects = {ew::ObjectAt(1, "data3d\\house.t3d", 60, 2, 70),  ew::ObjectAt(5, "data3d\\shed.t3d", 320, 2, 110),
                 ew::ObjectAt(10, "data3d\\a.t3d", 110, 0, 25),    ew::ObjectAt(11, "data3d\\b.t3d", 90, 0, 25),
                 ew::ObjectAt(12, "data3d\\c.t3d", 158, 0, 225),   ew::ObjectAt(13, "data3d\\d.t3d", 110, 0, 225)};
    const ew::Bytes bytes = ew::Write(w);
    // Building the string from the iterator range keeps zero bytes of the binary file.
    const auto path = dir_.WriteFile("flat.wvk", std::string(bytes.begin(), bytes.end()));
    land_ = std::make_unique<Landscape>(nullptr, nullptr);
    ASSERT_EQ(land_->LoadWorld(path.string().c_str(), ParamEntryPtr()), 0);
  }
  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  // Declared last, so the landscape is destroyed before the temporary directory and the log
  // recorder.
  std::unique_ptr<Landscape> land_;
};

TEST_F(LandscapeSearchTest, NearestObjectInRings) {
  struct Case {
    const char* name;
    Vector3 position;
    // 0 sets no limit.
    float radius;
    Landscape::NearestObjectTest test;
    const char* context;
    bool horizontal;
    int expected;  // file id, -1 for none
  };
  // From (65, 0, 70) the house at (60, 2, 70) is sqrt(25 + 4) = 5.39 m away in 3-D but 5 m on the
  // ground, so a radius of 5.2 tells the two measures apart. From x = 148, object 12 is 10 m away
  // and object 13 is 38 m.
  const Case cases[] = {
      {"any object, unlimited", {65, 0, 70}, 0, nullptr, nullptr, false, 1},
      {"the test picks the model", {65, 0, 70}, 0, ModelIs, "shed", false, 5},
      {"nothing acceptable visits every ring", {65, 0, 70}, 0, Nothing, nullptr, false, -1},
      {"a nearer object one ring out beats the centre cell's", {148, 0, 225}, 0, nullptr, nullptr, false, 12},
      {"equal distances: the outer ring's object wins", {100, 0, 25}, 0, nullptr, nullptr, false, 11},
      {"the radius counts in 3-D", {65, 0, 70}, 5.2f, nullptr, nullptr, false, -1},
      {"or on the ground", {65, 0, 70}, 5.2f, nullptr, nullptr, true, 1},
      {"outside the grid", {-30, 0, 70}, 0, nullptr, nullptr, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts false so that the check below proves the search set it, even when nothing is found.
    bool complete = false;
    const Object* found = land_->NearestObject(complete, false, c.position, c.radius, c.test,
                                               const_cast<char*>(c.context), c.horizontal);
    EXPECT_TRUE(complete);
    EXPECT_EQ(found ? found->GetObjectNumber() : -1, c.expected);
  }
}

TEST_F(LandscapeSearchTest, NearestObjectOfKindsHonoursMaskAndExclusion) {
  Object* house = land_->NearestObjectOfKinds(Vector3(65, 0, 70), 0, KindPrimary, nullptr);
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->GetObjectNumber(), 1);
  // Without the house, object 11 is nearest at sqrt(25² + 45²) = 51.5 m, ahead of object 10 at
  // 63.6 m.
  const Object* next = land_->NearestObjectOfKinds(Vector3(65, 0, 70), 0, KindPrimary | KindRoad, house);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetObjectNumber(), 11);
  EXPECT_EQ(land_->NearestObjectOfKinds(Vector3(65, 0, 70), 0, KindEntity, nullptr), nullptr);
  // A negative radius wants the position inside the object's bounding sphere, within 200 m.
  EXPECT_EQ(land_->NearestObjectOfKinds(Vector3(60, 2, 70), -1, KindPrimary, nullptr), house);
  // Object 12 is about 189 m away, inside the 200 m, so only the bounding sphere condition rules
  // it out. The same position with radius 0 does find an object.
  EXPECT_EQ(land_->NearestObjectOfKinds(Vector3(250, 0, 390), -1, KindPrimary, nullptr), nullptr);
  EXPECT_NE(land_->NearestObjectOfKinds(Vector3(250, 0, 390), 0, KindPrimary, nullptr), nullptr);
}

}  // namespace
