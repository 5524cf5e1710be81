#include <gtest/gtest.h>

#include <cmath>

#include "entity/ai_services/transport_in_view.hpp"
#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"
#include "model/lod_shape.hpp"

namespace {

class Truck : public Entity {
public:
  using Entity::Entity;
  bool IsTransport() const override { return transport; }
  bool transport = true;
};

class TransportInViewTest : public ::testing::Test {
protected:
  // A truck of radius 2 (a box of 2 m around its origin) at the position, facing along `dir`.
  Truck* At(const Vector3& position, const Vector3& dir = Vector3(0, 0, -1)) {
    Ref<LODShape> shape = new LODShape;
    shape->SetBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    shape->SetBoundingSphere(2.0f);
    shapes_.push_back(shape);
    Ref<Truck> t = new Truck(type_, shape);
    Matrix4P m = M4Identity;
    m.SetDirectionAndUp(dir, Vector3(0, 1, 0));
    m.SetPosition(position);
    t->SetTransform(m);
    trucks_.push_back(t);
    return t.GetRef();
  }
  // The scan from the origin looking north with a view tangent of 0.75.
  Entity* Scan(float closeness = 0.5f, float facing = 0.0f, float minDistance = 0.0f, const Entity* skip = nullptr) {
    TransportInView scan(Vector3(0, 0, 1), Vector3(0, 0, 0), skip, closeness, facing, minDistance, 0.75f,
                         [](const Entity&) { return 4.0f; });
    for (const Ref<Truck>& t : trucks_) scan(t.GetRef());
    return scan.Best();
  }

  Ref<EntityType> type_ = new EntityPlainType("truck");
  std::vector<Ref<LODShape>> shapes_;
  std::vector<Ref<Truck>> trucks_;
};

TEST_F(TransportInViewTest, TheTransportAlongTheViewLine) {
  Truck* off = At(Vector3(3.4f, 0, 30));  // 3.4 m off the line: beyond its radius plus 1.3 m
  EXPECT_EQ(Scan(), nullptr);
  Truck* near = At(Vector3(3.2f, 0, 30));
  EXPECT_EQ(Scan(), near);
  Truck* ahead = At(Vector3(0, 0, 32));  // on the axis: a better angle outweighs 2 m more
  EXPECT_EQ(Scan(), ahead);
  // Too near, behind the eye, not a transport or the soldier's own: skipped.
  EXPECT_EQ(Scan(0.5f, 0.0f, 33.0f), nullptr);
  EXPECT_EQ(Scan(0.5f, 0.0f, 0.0f, ahead), near);
  ahead->transport = false;
  near->transport = false;
  At(Vector3(0, 0, -10));
  EXPECT_EQ(Scan(), nullptr);
  (void)off;
}

TEST_F(TransportInViewTest, DistanceBiasFacingAndTies) {
  TransportInView none(Vector3(0, 0, 1), Vector3(), nullptr, 0.0f, 0.0f, 0.0f, 0.75f, nullptr);
  EXPECT_EQ(none.DistanceBias(), 100000.0f);
  TransportInView half(Vector3(0, 0, 1), Vector3(), nullptr, 0.5f, 0.0f, 0.0f, 0.75f, nullptr);
  EXPECT_EQ(half.DistanceBias(), 1.0f);

  // Equal scores: the earlier stays. A full facing weight prefers the one turned to the eye.
  Truck* first = At(Vector3(0, 0, 30), Vector3(0, 0, 1));
  Truck* second = At(Vector3(0, 0, 30));
  EXPECT_EQ(Scan(0.5f, 0.0f), first);
  EXPECT_EQ(Scan(0.5f, 1.0f), second);
  // On the axis at distance 30: 4 x 1 / (1 + 30).
  TransportInView scan(Vector3(0, 0, 1), Vector3(), nullptr, 0.5f, 0.0f, 0.0f, 0.75f,
                       [](const Entity&) { return 4.0f; });
  scan(second);
  EXPECT_NEAR(scan.BestScore(), 4.0f / 31.0f, 1e-4f);
}

}  // namespace
