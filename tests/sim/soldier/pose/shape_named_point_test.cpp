// The memory points effects stand at: a named point of the memory level, the model's centre for
// a point or level the model lacks, the default point for an empty name.

#include "sim/soldier/pose/shape_named_point.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/sim/armed/armed_model_fixture.hpp"

namespace {

TEST(ShapeNamedPoint, NamesThePointTheCentreOrTheDefault) {
  const Vector3 chimney(-2.0f, 7.0f, 1.2f), centre(0.5f, 3.0f, -0.5f), fallback(9.0f, 9.0f, 9.0f);
  Ref<LODShape> model = armed_test::ArmedModel(8.0f, std::vector<Ref<Texture>>(armed_test::kSections),
                                               {{"door", {Vector3(1.5f, 0.0f, 3.6f)}}, {"chimney", {chimney}}});
  model->SetCenters(centre, Vector3(), Vector3(), Vector3());
  Ref<LODShape> bare(new LODShape);
  bare->SetCenters(centre, Vector3(), Vector3(), Vector3());
  struct Case {
    const char* name;
    const Vector3* defaultPoint;
    const LODShape* shape;
    Vector3 expected;
  };
  for (const Case& c : {Case{"chimney", &fallback, model.GetRef(), chimney}, Case{"roof", nullptr, model.GetRef(), centre},
                        Case{"", &fallback, model.GetRef(), fallback}, Case{"", nullptr, model.GetRef(), centre},
                        Case{"chimney", nullptr, bare.GetRef(), centre}, Case{"chimney", nullptr, nullptr, Vector3()},
                        Case{"", &fallback, nullptr, fallback}}) {
    const Vector3 p = ShapeNamedPoint(RStringCT(c.name), c.defaultPoint, c.shape);
    EXPECT_EQ(p.x, c.expected.x) << c.name;
    EXPECT_EQ(p.y, c.expected.y) << c.name;
    EXPECT_EQ(p.z, c.expected.z) << c.name;
  }
}

}  // namespace
