// Church bells and the fountain's water sound.

#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/shots/shot_world.hpp"

namespace {

// The bells run four minutes ahead of the clock, so that the counts of a quarter are set
// before its strokes.
constexpr float kChurchClockLead = 0.0027777778f;
// Time between two strokes, in the same unit as deltaT, since strokeTimer_ is counted down by it.
constexpr float kChurchStrokeInterval = 2.0f;

}  // namespace

Church::Church(EntityType* type, ObjectId id) : Building(type, id, 1) {
  SetSimulationPrecision(10.0458f);
  kind_ = KindPrimary;
  destructionKind_ = DestructBuilding;
  // Dividing by 1440 turns a number of minutes into a fraction of a day, the unit timeOfDay is
  // added in.
  timeOffset_ = GShotWorld().Random().RandomValue() / 1440.0f;
}

void Church::Sound(bool isCameraObject, float deltaT) { StrikeBells(GEntityServices().TimeOfDay(), deltaT); }

// Counts are set in certain minutes of the leading clock and rung off in the minutes after,
// because the setting branches return before the timer runs. With a zero offset, 11:57 reads as
// 12:01, which sets 4 small and 12 large strokes; they begin once the leading clock passes 12:03,
// at about noon.
void Church::StrikeBells(float timeOfDay, float deltaT) {
  if (IsDestroyed()) return;
  const float t = timeOffset_ + timeOfDay + kChurchClockLead;
  int hour = static_cast<int>(std::floor(t * 24.0f));
  int minute = static_cast<int>(std::floor(t * 1440.0f - static_cast<float>(hour) * 60.0f));
  // The hour and the minute are rounded separately in float, so the minute can come out as 60 just
  // before an hour turns.
  if (minute >= 60) {
    hour++;
    minute -= 60;
  }
  // The lead can carry the time past midnight: 23:58 reads as hour 24, which becomes 0 and then 12
  // strokes. Hour 13 gives 1.
  hour %= 24;
  if (hour < 0) hour += 24;
  if (hour > 12) hour -= 12;
  if (hour == 0) hour = 12;
  if (minute >= 0 && minute <= 3) {
    smallStrokes_ = 4;
    hourStrokes_ = hour;
    return;
  }
  // The quarters: a count once none is pending. The three-quarter count is set at both 48
  // and 50, so it sounds twice.
  int quarter = 0;
  if (minute == 18 || minute == 19) quarter = 1;
  if (minute == 33 || minute == 34) quarter = 2;
  if (minute == 48 || minute == 50) quarter = 3;
  if (quarter > 0) {
    if (hourStrokes_ == 0) smallStrokes_ = quarter;
    return;
  }
  if (smallStrokes_ <= 0 && hourStrokes_ <= 0) return;
  // The timer runs only while strokes are pending. It keeps its full interval after the last one,
  // so the next series also starts with a wait.
  strokeTimer_ -= deltaT;
  if (strokeTimer_ > 0.0f) return;
  if (smallStrokes_ > 0) {
    PlayBell("smallBell");
    smallStrokes_--;
  } else {
    PlayBell("largeBell");
    hourStrokes_--;
  }
  strokeTimer_ = kChurchStrokeInterval;
}

// A missing entry or wave only means silence: the caller lowers its count either way, so the
// series still ends.
void Church::PlayBell(const char* entry) {
  const ParamEntryPtr church = MainConfig() >> "CfgSFX" >> "Church";
  if (church.IsNull() || church->IsError() || !church->IsClass()) return;
  const ParamEntryPtr bell = church->FindEntry(entry);
  SoundPars pars;
  if (bell.IsNull() || !ReadSoundPars(*bell, pars)) return;
  SoundScene& scene = GetSoundScene();
  Ref<AbstractWave> wave =
      scene.OpenAndPlayOnce(pars.name.CStr(), Position(), Vector3(0.0f, 0.0f, 0.0f), 1.0f, 1.0f, pars.distance);
  if (!wave) return;
  scene.DelayByDistance(*wave);
  scene.AddSound(wave.GetRef());
}

void FountainType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  BuildingType::Load(cls, shapeName);
  // Cleared first, so that a class without a plain "sound" value leaves no earlier name behind.
  sound = RStringCT();
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr e = cls->FindEntry("sound"); e.NotNull() && !e->IsClass()) sound = e->GetValue();
}

Fountain::Fountain(EntityType* type, ObjectId id) : Building(type, id, 1) {
  const auto* fountainType = DynCast<const FountainType>(type);
  if (fountainType && !fountainType->sound.IsEmpty()) {
    sound_ = new SoundObject(fountainType->sound, this, true, true, 100.0f, -1.0f, nullptr);
  }
}

Fountain::~Fountain() = default;

void Fountain::Simulate(float deltaT, int precision) {
  if (sound_) sound_->Step(this, deltaT, precision);
}
