/*
 * Lets the radio ask one World for its settings and global channel, and hands each sentence to
 * that world's chat list, or to the report on a dedicated server. A single adapter object does
 * this; installing it registers it with the radio and keeps the services registered before. The
 * adapter holds a bare reference to its world, so it has to be removed before the world is
 * destroyed.
 */
#include "world/displays/world_radio_services.hpp"

#include <memory>

#include "app/diagnostics/app_state.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/radio/radio_services.hpp"
#include "ui/multiplayer/chat_list.hpp"
#include "world/world.hpp"

namespace {

const char* const kChannelNames[] = {"Global", "Side", "Command", "Group", "Vehicle", "Direct"};

class WorldRadioServices : public RadioServices {
public:
  explicit WorldRadioServices(World& world) : world_(world) {}
  World& GetWorld() const { return world_; }

  float TimeAcceleration() const override { return world_.GetAccTime(); }
  bool EnableSentences() const override { return world_.SentencesEnabled(); }
  bool IsNetware() const override { return world_.GetMode() == World::kModeMultiplayer; }
  RadioChannel* GlobalChannel() const override { return world_.GetRadio(); }
  void AddChatLine(int channelKind, const AIBrain* sender, const char* text, bool playerMessage) override {
    if (IsDedicatedServer()) {
      // A kind outside 0 to 5 would index past the table, so it is reported as "Other".
      const char* channel = channelKind >= 0 && channelKind <= 5 ? kChannelNames[channelKind] : "Other";
      ReportMessage("Radio %s: %s", channel, text);
      return;
    }
    auto* list = dynamic_cast<ChatList*>(world_.GetChatList());
    if (!list) {
      // The chat area comes with the first line; a chat list of another kind is left alone.
      if (world_.GetChatList()) return;
      list = new ChatList();
      world_.SetChatList(list);
    }
    list->AddLine(channelKind, sender, text, playerMessage);
  }

private:
  World& world_;
};

std::unique_ptr<WorldRadioServices> gServices;
RadioServices* gPrevious = nullptr;

}  // namespace

void InstallWorldRadioServices(World& world) {
  RemoveWorldRadioServices(world);
  auto services = std::make_unique<WorldRadioServices>(world);
  gPrevious = SetRadioServices(services.get());
  gServices = std::move(services);
}

void RemoveWorldRadioServices(World& world) {
  if (!gServices || &gServices->GetWorld() != &world) return;
  // The earlier services come back only if this adapter is still the registered one, and before it
  // is freed below.
  if (&GetRadioServices() == gServices.get()) SetRadioServices(gPrevious);
  gPrevious = nullptr;
  gServices.reset();
}
