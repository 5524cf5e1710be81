// The player's input as the soldier's control reads it: the input layer's actions (looked up
// by name once), its poll number, and whether the world's player person may act now.

#include "app/input/input.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_player_input.hpp"
#include "world/world.hpp"

namespace {

class WorldPlayerInput final : public PlayerControlInput {
public:
  explicit WorldPlayerInput(World& world) : world_(world) {
    for (int i = 0; i < PCACount; i++) actions_[i] = FindUserAction(PlayerControlActionName(PlayerControlAction(i)));
  }
  unsigned PollNumber() const override { return GInput().PollNumber(); }
  bool ControlsSoldier(const Man& man) const override {
    return world_.GetPlayerPerson() == &man && world_.IsUserInputEnabled() && man.IsLocal();
  }
  float Value(PlayerControlAction action) override {
    const UserAction ua = actions_[action];
    return ua == kNoUserAction ? 0.0f : GInput().GetActionValue(ua);
  }
  bool Triggered(PlayerControlAction action) override {
    const UserAction ua = actions_[action];
    return ua != kNoUserAction && GInput().IsActionTriggered(ua, true);
  }
  int CameraType() const override { return world_.GetCameraType(); }

private:
  World& world_;
  UserAction actions_[PCACount];
};

}  // namespace

std::unique_ptr<PlayerControlInput> MakeWorldPlayerInput(World& world) { return std::make_unique<WorldPlayerInput>(world); }
