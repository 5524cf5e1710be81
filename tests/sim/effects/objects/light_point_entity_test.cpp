// The light entity: made for the "#lightpoint" type with a black light registered in the scene,
// coloured through the entity, following its own transform or the object it is attached to.

#include "sim/effects/objects/light_point_entity.hpp"

#include <gtest/gtest.h>

#include "entity/entity_services.hpp"
#include "entity/entity_type.hpp"
#include "render/scene.hpp"

namespace {

class SceneServices : public EntityServices {
public:
  SceneServices() : previous_(SetEntityServices(this)) {}
  ~SceneServices() override { SetEntityServices(previous_); }
  Scene* GetScene() const override { return scene; }
  Scene* scene = nullptr;

private:
  EntityServices* previous_;
};

TEST(LightPointEntity, MadeForItsTypeWithABlackLightInTheScene) {
  Scene scene;
  SceneServices services;
  services.scene = &scene;
  Ref<EntityType> type(new EntityInternalType("#lightpoint"));
  Ref<Object> made(type->CreateEntity(0));
  LightPointEntity* entity = DynCast<LightPointEntity>(made.GetRef());
  ASSERT_NE(entity, nullptr);
  LightPoint* light = entity->GetLight();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetColor(), kLightBlack);
  EXPECT_EQ(light->GetAmbient(), kLightBlack);
  EXPECT_FLOAT_EQ(light->GetRange(), 50.0f);
  ASSERT_EQ(scene.FirstLightLinks().Size(), 1);
  ASSERT_EQ(scene.SecondLightLinks().Size(), 1);
  EXPECT_EQ(scene.SecondLightLinks()[0].GetLink(), light);

  entity->SetDiffuse(Color(1, 0.5f, 0, 1));
  entity->SetAmbient(Color(0.1f, 0.1f, 0.1f, 1));
  entity->SetBrightness(2.0f);
  EXPECT_EQ(light->GetColor(), Color(1, 0.5f, 0, 1));
  EXPECT_FLOAT_EQ(light->GetAmbient().r, 0.1f);
  EXPECT_FLOAT_EQ(light->GetRange(), 100.0f);

  // The entity goes: the scene's links read null, the slot is reused by the next light.
  made.Free();
  EXPECT_EQ(scene.SecondLightLinks()[0].GetLink(), nullptr);
  Ref<LightPoint> other(new LightPoint());
  scene.AddLight(other.GetRef());
  EXPECT_EQ(scene.SecondLightLinks().Size(), 1);
  EXPECT_EQ(scene.SecondLightLinks()[0].GetLink(), other.GetRef());
}

TEST(LightPointEntity, FollowsItselfOrTheAttachedObject) {
  SceneServices services;
  Ref<EntityType> type(new EntityInternalType("#lightpoint"));
  Ref<LightPointEntity> entity(new LightPointEntity(type.GetRef()));
  entity->SetPosition(Vector3(5, 1, 7));
  entity->Simulate(0.1f, 0);
  EXPECT_EQ(entity->GetLight()->GetPosition(), Vector3(5, 1, 7));

  Ref<Object> carrier(new Object(nullptr, 1, ObjectId(), true));
  carrier->SetPosition(Vector3(100, 0, 200));
  entity->AttachLight(carrier.GetRef(), Vector3(0, 2, 0));
  entity->Simulate(0.1f, 0);
  EXPECT_EQ(entity->GetLight()->GetPosition(), Vector3(100, 2, 200));
  EXPECT_EQ(entity->Position(), Vector3(100, 2, 200));

  // Its object deleted, the light stays where it was and follows the entity's own transform.
  carrier.Free();
  EXPECT_EQ(entity->GetAttachedObject(), nullptr);
  entity->Simulate(0.1f, 0);
  EXPECT_EQ(entity->GetLight()->GetPosition(), Vector3(100, 2, 200));
  entity->SetPosition(Vector3(1, 1, 1));
  entity->Simulate(0.1f, 0);
  EXPECT_EQ(entity->GetLight()->GetPosition(), Vector3(1, 1, 1));
  entity->AttachLight(entity.GetRef(), Vector3());
  entity->DetachLight();
  EXPECT_EQ(entity->GetAttachedObject(), nullptr);
}

}  // namespace
