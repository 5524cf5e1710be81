// The player's time acceleration, the sun and moon that follow the clock, and the clock sent by
// the server. Main thread only.

#include <cstdio>

#include "app/input/input.hpp"
#include "app/input/user_action.hpp"
#include "config/strings/localized_format.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "world/time/clock.hpp"
#include "world/world.hpp"

namespace {

// The range the two actions keep the acceleration in (a script's setAccTime may leave it).
constexpr float kLeastAcceleration = 1.0f;
constexpr float kMostAcceleration = 4.0f;
constexpr int kAccelerationTextMs = 1000;
constexpr int kAccelerationCodeFlag = 5;

}  // namespace

void World::RecalculateSunMoon() {
  scene_.GetSunMoonLight()->Recalculate(GClock.GetYear(), GClock.GetTimeInYear(), GClock.GetTimeOfDay(), latitude_);
}

void World::StepTimeAcceleration() {
  if (IsViewerMode()) return;
  if (mode_ == kModeMultiplayer) {
    accTime_ = 1.0f;
    return;
  }
  // A running camera effect holds the acceleration.
  if (cameraEffect_) return;
  static const UserAction timeInc = FindUserAction("TimeInc");
  static const UserAction timeDec = FindUserAction("TimeDec");
  Input& input = GInput();
  // The typed code of the acceleration: positive speeds up, negative slows down.
  const int codeFlag = input.TakeCodeFlag(kAccelerationCodeFlag);
  bool changed = false;
  if (input.IsActionTriggered(timeInc) || codeFlag > 0) {
    accTime_ *= 2.0f;
    changed = true;
  }
  if (input.IsActionTriggered(timeDec) || codeFlag < 0) {
    accTime_ *= 0.5f;
    changed = true;
  }
  if (!changed) return;
  if (accTime_ < kLeastAcceleration) accTime_ = kLeastAcceleration;
  if (accTime_ > kMostAcceleration) accTime_ = kMostAcceleration;
  // The format comes from the string table: the value goes in through the counted formatter.
  char value[32];
  std::snprintf(value, sizeof value, "%g", static_cast<double>(accTime_));
  const RStringCT argument(value);
  const RStringCT format = LocalizeString("STR_TIME_ACCELERATION");
  const RStringCT text = FormatLocalizedText(format.CStr(), &argument, 1);
  ShowDiagTextF(kAccelerationTextMs, "%s", text.CStr());
}

bool World::ReceiveClock(const ClockTransfer& message) {
  if (!GClock.TransferRead(message)) return false;
  RecalculateSunMoon();
  scene_.RefreshLights();
  return true;
}
