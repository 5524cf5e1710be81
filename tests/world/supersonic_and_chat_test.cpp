// Supersonic registration for the sonic crack, and the chat and voice-channel slots.

#include "tests/world/world_fixture.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

using Supersonic = WorldTest;

TEST_F(Supersonic, OnlyFastEntitiesWithTheCameraAheadAreKept) {
  TheScene->GetCamera()->SetPosition(Vector3(0, 0, 100));
  struct Case {
    float speed;
    float cameraZ;  // the camera's place along the entity's direction (+z)
    bool kept;
  } cases[] = {
      {330.0f, 100.0f, true},    // exactly the speed of sound, coming at the camera
      {329.9f, 100.0f, false},
      {400.0f, -100.0f, false},  // moving away from the camera
      {-400.0f, 100.0f, true},   // the entity's frame decides, not its motion: its nose faces the camera
  };
  for (const Case& c : cases) {
    TheScene->GetCamera()->SetPosition(Vector3(0, 0, c.cameraZ));
    Ref<TestEntity> e = Make();
    e->SetSpeed(Vector3(0, 0, c.speed));
    world_->ClearSupersonicEntities();
    world_->RegisterSupersonic(e);
    EXPECT_EQ(world_->SupersonicCount(), c.kept ? 1 : 0) << c.speed << " " << c.cameraZ;
  }
  world_->ClearSupersonicEntities();
}

TEST_F(Supersonic, ChatSlotsAreMadeOnceAndTheChatListKeepsItsLastTime) {
  world_->CreateChatInput();
  Display* input = world_->GetChatInput();
  ASSERT_NE(input, nullptr);
  world_->CreateChatInput();
  EXPECT_EQ(world_->GetChatInput(), input);  // only when empty
  world_->CreateChannelDisplay();
  EXPECT_NE(world_->GetChannelDisplay(), nullptr);
  world_->DestroyChatInput();
  world_->DestroyChannelDisplay();
  EXPECT_EQ(world_->GetChatInput(), nullptr);
  EXPECT_EQ(world_->GetChannelDisplay(), nullptr);

  const WorldTimes saved = GWorldTimes;
  GWorldTimes.uiTime = 12345;
  world_->SetChatList(new Display());
  world_->DestroyChatList();
  EXPECT_EQ(world_->GetChatList(), nullptr);
  EXPECT_EQ(world_->GetLastChatTime(), 12345);
  GWorldTimes = saved;
}

}  // namespace
}  // namespace world_test
