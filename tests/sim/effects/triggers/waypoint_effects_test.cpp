// A waypoint's effects as the world shows them: who the condition names, the music changes and
// the title, on a recording view of the world.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/values/game_value.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/effects/triggers/waypoint_effects.hpp"

namespace {

// The player is the script number 7 here; what the effects ask of the world is written down.
class RecordingEffectsWorld : public DetectorWorld {
public:
  // Notes the type as a number and drops the effect, so a case that sets TitleText with the title
  // "Crossing" expects "title 3 Crossing".
  void SetTitleEffect(int type, int effect, const RStringCT& title) override {
    calls.push_back("title " + std::to_string(type) + " " + title.CStr());
  }
  void SetEnvironmentSound(const RStringCT& name) override { calls.push_back(std::string("env ") + name.CStr()); }
  void PlayMusic(const RStringCT& track) override { calls.push_back(std::string("play ") + track.CStr()); }
  void StopMusic() override { calls.push_back("stop"); }
  void PlaySoundObject(const RStringCT& name, Object* source) override {
    // The null test comes first because leader is null by default: a null source would otherwise
    // equal it and read "from the leader".
    const char* where = source == nullptr ? " everywhere" : source == leader ? " from the leader" : " elsewhere";
    calls.push_back(std::string("sound ") + name.CStr() + where);
  }
  const Object* leader = nullptr;
  bool IsPlayerValue(const GameValue& value) const override {
    // Exact comparison is fine, since 3 and 7 are exact floats. A boolean or a list is not a
    // scalar and gets false here, so the title expected for the list {3, 7} has to come from
    // PlayWaypointEffects looking inside the list.
    return !(value.GetType() & SCALAR).IsEmpty() && value.GetScalar() == 7.0f;
  }
  // Kept in call order and compared whole, so a swapped, extra or missing call fails a case.
  std::vector<std::string> calls;
};

TEST(WaypointEffects, TheConditionNamesWhoSeesThemAndTracksChangeTheMusic) {
  RecordingEffectsWorld world;
  // The world is a local, so the previous one must be put back before it goes out of scope. The
  // loop uses EXPECT, which carries on after a failure and still reaches that restore.
  DetectorWorld* previous = SetDetectorWorld(&world);
  Ref<AIGroup> group(new AIGroup());
  GameArrayType withPlayer;
  withPlayer.Add(GameValue(3.0f));
  withPlayer.Add(GameValue(7.0f));
  GameArrayType others;
  others.Add(GameValue(3.0f));
  struct Case {
    const char* name;
    GameValue condition;
    const char* track;
    std::vector<std::string> calls;
  };
  // A failed condition silences track and title together: the list {3} with "$STOP$" records
  // nothing, while {3, 7} records "stop" and then the title. "$NONE$" and an empty track leave the
  // music alone.
  const Case cases[] = {
      {"true shows the title", GameValue(true), "$NONE$", {"title 3 Crossing"}},
      {"false shows nothing", GameValue(false), "$STOP$", {}},
      {"the player's unit", GameValue(7.0f), "", {"title 3 Crossing"}},
      {"another unit", GameValue(3.0f), "$STOP$", {}},
      {"a list holding the player", GameValue(withPlayer), "$STOP$", {"stop", "title 3 Crossing"}},
      {"a list of others", GameValue(others), "$STOP$", {}},
      {"a track plays", GameValue(true), "Dawn", {"play Dawn", "title 3 Crossing"}},
  };
  for (const Case& c : cases) {
    world.calls.clear();
    // Built afresh for each case, so a track from the last one cannot leak into the next.
    ArcadeEffects effects;
    effects.track = c.track;
    effects.titleType = TitleText;
    effects.title = "Crossing";
    PlayWaypointEffects(effects, c.condition, *group);
    EXPECT_EQ(world.calls, c.calls) << c.name;
  }
  SetDetectorWorld(previous);
}

// A waypoint's "sound" plays in the world for everyone, its "voice" from the leader's vehicle;
// "$NONE$" and an empty voice play nothing, nor does anything when the condition fails.
TEST(WaypointEffects, TheSoundPlaysInTheWorldAndTheVoiceFromTheLeader) {
  RecordingEffectsWorld world;
  DetectorWorld* previous = SetDetectorWorld(&world);
  Ref<EntityAIType> type(new EntityAIType("soldier"));
  Ref<EntityAIFull> soldier(new EntityAIFull(type.GetRef()));
  Ref<AIGroup> group(new AIGroup());
  Ref<AIBrain> leader(new AIBrain(soldier.GetRef()));
  group->AddUnit(leader.GetRef());
  group->SetLeader(leader.GetRef());
  // The expected source is the soldier the leader's brain was made with, not the brain itself.
  world.leader = soldier.GetRef();
  struct Case {
    const char* name;
    const char* sound;
    const char* voice;
    bool condition;
    std::vector<std::string> calls;
  };
  // Track and title stay at their defaults here, so "neither" also shows that default effects ask
  // nothing of the world. With both set, the sound comes before the voice.
  const Case cases[] = {
      {"a sound", "Bell", "", true, {"sound Bell everywhere"}},
      {"a voice", "$NONE$", "Hello", true, {"sound Hello from the leader"}},
      {"both", "Bell", "Hello", true, {"sound Bell everywhere", "sound Hello from the leader"}},
      {"neither", "$NONE$", "", true, {}},
      {"a failed condition", "Bell", "Hello", false, {}},
  };
  for (const Case& c : cases) {
    world.calls.clear();
    ArcadeEffects effects;
    effects.sound = c.sound;
    effects.voice = c.voice;
    PlayWaypointEffects(effects, GameValue(c.condition), *group);
    EXPECT_EQ(world.calls, c.calls) << c.name;
  }
  group->RemoveUnit(leader.GetRef());
  SetDetectorWorld(previous);
}

}  // namespace
