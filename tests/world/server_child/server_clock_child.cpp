// The program with its own wiring, as a dedicated server whose session plays a mission from the
// given frame on: the network session is the only neighbour replaced. Once per frame the
// session writes the world's clock and game time as the previous frame left them, so the
// server-clock test can follow the clock frame by frame.
//
// Output lines: "frame <n> gate <0|1> clock <seconds in the year> game <game time ms>". While the
// mission plays, the session also queues a postponed event with each frame's messages, which
// writes "event <frame queued> ran <frame run>" when the world runs it. With SIM_WATCH_VARIABLE
// naming a variable of the mission's namespace, each frame line is followed by
// "variable <name> <value>" while the variable holds a value. With SIM_PENDING_PLAYERS=1 the
// session has a player still joining, so a mission without players goes on instead of being lost.
// With SIM_COUNT_PARTICLES=1 each frame line is followed by "particles <n>", the particles among
// the world's transient entities. With SIM_RANDOM_SEED the world's random generator is seeded with
// that number at the session's first frame (a run whose draws are the same from run to run).
//
// With SIM_SESSION_MISSION naming a mission folder of "mpmissions", the session starts that
// mission itself at the first playing frame, as a session's mission cycle does: first it gives
// the roles of SIM_AI_ROLES ("side:group:unit" items separated by commas) to AI, then it starts
// the mission. With SIM_WATCH_OBJECTS naming variables of the mission's namespace (separated by
// commas), each frame line is followed by "object <name> <x> <z>" for each that holds an object,
// and by "avoid <name> <offset>" for each ground vehicle (the sideways offset, metres, that its
// AI driver's collision avoidance set last).
// With SIM_WATCH_SEAT "<person>:<vehicle>", by "seat <person> cargo <n>" or "seat <person> none".
// With SIM_WATCH_INTERCOM naming a vehicle variable, by "intercom <name> <type id>" (a simple
// command followed by its value) on the first frame a message is the one its intercom transmits.
// With SIM_FRAME_MS the program's clock moves on by that many milliseconds in each frame from the
// session's first frame on, and the groups' think counts as taking no time (every group thinks in
// every frame): each frame steps the same game time whatever the machine's load.
// With SIM_WATCH_RADIO naming a unit variable, by "radio <name> <message type>" (the word the
// message type is saved by) on the first frame a message is the one the unit's group channel
// transmits. With SIM_WATCH_EXPRESSION holding an expression of the mission's scripting, by
// "expression <value>" with its value in the mission's namespace while it has one.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/entry_point.hpp"
#include "core/math/random_generator.hpp"
#include "entity/postponed_event.hpp"
#include "game_services.hpp"
#include "net/network_manager.hpp"
#include "platform/os/folders.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "session/dedicated_server.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/particles/particles.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/stepped_clock.hpp"
#include "world/time/clock.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {

// The frame from which the session reports a mission in play.
constexpr int kFirstPlayingFrame = 10;

class FrameEvent : public IPostponedEvent {
public:
  explicit FrameEvent(int frame) : frame_(frame) {}
  void Execute() override {
    std::printf("event %d ran %d\n", frame_, GWorldTimes.frameNumber);
    std::fflush(stdout);
  }

private:
  int frame_;
};

class PlayingSession : public INetworkManager {
public:
  int GetClientState() const override { return playing_ ? 10 : 0; }
  int GetGameState() const override { return playing_ ? 7 : 0; }
  bool IsServer() const override { return true; }
  int GetPendingPlayerCount() const override {
    const char* pending = std::getenv("SIM_PENDING_PLAYERS");
    return pending != nullptr ? std::atoi(pending) : 0;
  }
  void ProcessIncoming() override {
    if (TheWorld == nullptr || GWorldTimes.frameNumber == lastFrame_) return;
    lastFrame_ = GWorldTimes.frameNumber;
    StepFixedClock();
    if (!seeded_) {
      seeded_ = true;
      if (const char* seed = std::getenv("SIM_RANDOM_SEED")) GRandGen.SetSeed(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)));
    }
    const double seconds =
        (static_cast<double>(GClock.GetTimeInYear32()) +
         static_cast<double>(GClock.GetChangeTime()) * static_cast<double>(Clock::kTicksPerYear)) /
        50.0;
    std::printf("frame %d gate %d clock %.6f game %d\n", lastFrame_, TheWorld->SimulationEnabled() ? 1 : 0, seconds,
                GWorldTimes.gameTime);
    WriteWatchedVariable();
    WriteWatchedObjects();
    WriteWatchedSeat();
    WriteWatchedIntercom();
    WriteWatchedRadio();
    WriteWatchedExpression();
    WriteParticleCount();
    std::fflush(stdout);
    if (playing_) TheWorld->AddPostponedEvent(new FrameEvent(lastFrame_));
    if (lastFrame_ == kFirstPlayingFrame) {
      StartSessionMission();
      // The mission starts: a multiplayer game, in play.
      TheWorld->SetMode(World::kModeMultiplayer);
      playing_ = true;
    }
  }

private:
  void StepFixedClock() {
    if (!clockChecked_) {
      clockChecked_ = true;
      const char* ms = std::getenv("SIM_FRAME_MS");
      frameMs_ = ms != nullptr ? static_cast<uint32_t>(std::strtoul(ms, nullptr, 10)) : 0;
      if (frameMs_ > 0) {
        // Kept to the process's end: the frame loop reads the clock to its last frame.
        clock_ = new test_support::SteppedClock();
        AIGroup::SetThinkClock(nullptr);
      }
    }
    if (clock_ != nullptr) clock_->Advance(frameMs_);
  }
  static void StartSessionMission() {
    const char* mission = std::getenv("SIM_SESSION_MISSION");
    if (mission == nullptr) return;
    std::vector<MissionPlayerRole> roles;
    if (const char* list = std::getenv("SIM_AI_ROLES")) {
      std::string items = list;
      for (size_t begin = 0; begin < items.size();) {
        size_t end = items.find(',', begin);
        if (end == std::string::npos) end = items.size();
        MissionPlayerRole role;
        if (std::sscanf(items.substr(begin, end - begin).c_str(), "%d:%d:%d", &role.side, &role.group, &role.unit) == 3) {
          role.flags = MissionPlayerRole::kAIFlag;
          roles.push_back(role);
        }
        begin = end + 1;
      }
    }
    std::printf("session mission %s %s\n", mission, StartServerMission(mission, roles) ? "started" : "failed");
  }
  static void WriteParticleCount() {
    const char* count = std::getenv("SIM_COUNT_PARTICLES");
    if (count == nullptr || std::string(count) != "1") return;
    int n = 0;
    const RefArray<Entity>& transients = TheWorld->GetTransients();
    for (int i = 0; i < transients.Size(); i++) n += dynamic_cast<const CParticle*>(transients[i].GetRef()) != nullptr;
    std::printf("particles %d\n", n);
  }
  static void WriteWatchedVariable() {
    const char* name = std::getenv("SIM_WATCH_VARIABLE");
    GameDataNamespace* space = TheWorld->GetMissionNamespace();
    if (name == nullptr || space == nullptr) return;
    const GameValue value = GGameState().VarGet(name, space, false);
    if (value.IsNil()) return;
    std::printf("variable %s %s\n", name, value.GetText().CStr());
  }

  static void WriteWatchedObjects() {
    const char* list = std::getenv("SIM_WATCH_OBJECTS");
    GameDataNamespace* space = TheWorld->GetMissionNamespace();
    if (list == nullptr || space == nullptr) return;
    const std::string names = list;
    for (size_t begin = 0; begin < names.size();) {
      size_t end = names.find(',', begin);
      if (end == std::string::npos) end = names.size();
      const std::string name = names.substr(begin, end - begin);
      begin = end + 1;
      const Object* object = GetObjectFromValue(GGameState().VarGet(name.c_str(), space, false));
      if (object == nullptr) continue;
      const Vector3 position = object->Position();
      std::printf("object %s %.2f %.2f\n", name.c_str(), position.x, position.z);
      if (const auto* vehicle = dynamic_cast<const TankOrCar*>(object)) {
        std::printf("avoid %s %.2f\n", name.c_str(), vehicle->AvoidanceOffset());
      }
    }
  }

  // With SIM_WATCH_SEAT "<person>:<vehicle>" (two variables of the mission's namespace), the
  // line "seat <person> cargo <n>" while the person sits in cargo seat n of the vehicle, and
  // "seat <person> none" while both exist and he sits in none of its cargo seats.
  static void WriteWatchedSeat() {
    const char* pair = std::getenv("SIM_WATCH_SEAT");
    GameDataNamespace* space = TheWorld->GetMissionNamespace();
    if (pair == nullptr || space == nullptr) return;
    const std::string names = pair;
    const size_t colon = names.find(':');
    if (colon == std::string::npos) return;
    const std::string person = names.substr(0, colon);
    const Object* man = GetObjectFromValue(GGameState().VarGet(person.c_str(), space, false));
    const auto* vehicle =
        dynamic_cast<const Transport*>(GetObjectFromValue(GGameState().VarGet(names.substr(colon + 1).c_str(), space, false)));
    const auto* entity = dynamic_cast<const Entity*>(man);
    if (entity == nullptr || vehicle == nullptr) return;
    const int seat = vehicle->FindCargoSeat(entity);
    if (seat >= 0) {
      std::printf("seat %s cargo %d\n", person.c_str(), seat);
    } else {
      std::printf("seat %s none\n", person.c_str());
    }
  }

  void WriteWatchedIntercom() {
    const char* name = std::getenv("SIM_WATCH_INTERCOM");
    GameDataNamespace* space = TheWorld->GetMissionNamespace();
    if (name == nullptr || space == nullptr) return;
    const auto* vehicle = dynamic_cast<const Transport*>(GetObjectFromValue(GGameState().VarGet(name, space, false)));
    RadioMessage* actual = vehicle != nullptr && vehicle->GetRadio() != nullptr ? vehicle->GetRadio()->GetActualMessage()
                                                                               : nullptr;
    if (actual == nullptr || actual == lastIntercom_.GetRef()) return;
    lastIntercom_ = actual;  // held, so that a later message cannot take its address
    if (const auto* simple = dynamic_cast<const RadioMessageVSimpleCommand*>(actual)) {
      std::printf("intercom %s %d %d\n", name, actual->GetRadioMessageType(), static_cast<int>(simple->cmd));
    } else {
      std::printf("intercom %s %d\n", name, actual->GetRadioMessageType());
    }
  }

  void WriteWatchedRadio() {
    const char* name = std::getenv("SIM_WATCH_RADIO");
    GameDataNamespace* space = TheWorld->GetMissionNamespace();
    if (name == nullptr || space == nullptr) return;
    const auto* person = dynamic_cast<const EntityAI*>(GetObjectFromValue(GGameState().VarGet(name, space, false)));
    AIBrain* unit = person != nullptr ? person->PersonBrain() : nullptr;
    AIGroup* group = unit != nullptr ? unit->GetGroup() : nullptr;
    RadioMessage* actual = group != nullptr ? group->GetRadio().GetActualMessage() : nullptr;
    if (actual == nullptr || actual == lastRadio_.GetRef()) return;
    lastRadio_ = actual;  // held, so that a later message cannot take its address
    const auto type = static_cast<RadioMessageType>(actual->GetRadioMessageType());
    std::printf("radio %s %s\n", name, FindEnumName(GetEnumNames(type), type).CStr());
  }
  static void WriteWatchedExpression() {
    const char* text = std::getenv("SIM_WATCH_EXPRESSION");
    GameDataNamespace* space = TheWorld->GetMissionNamespace();
    if (text == nullptr || space == nullptr) return;
    const GameValue value = GGameState().Evaluate(text, EvalOptions(), space);
    if (value.IsNil()) return;
    std::printf("expression %s\n", value.GetText().CStr());
  }

  bool playing_ = false;
  int lastFrame_ = 0;
  bool seeded_ = false;
  bool clockChecked_ = false;
  uint32_t frameMs_ = 0;
  test_support::SteppedClock* clock_ = nullptr;
  Ref<RadioMessage> lastIntercom_;
  Ref<RadioMessage> lastRadio_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  InstallGameServices();
  static PlayingSession session;  // lives until the process ends
  SetNetworkManager(&session);
  AppMain(argc, argv);
}
