#pragma once

// A hand-written move graph for the soldier tests: configuration text parsed into a file of its
// own (the main configuration stays untouched), moves without animation files so they are
// ready at once, and a base class that gives every move the keys the loaders read.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "config/files/param_file.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"

namespace soldier_test {

// The keys every move class needs, as a base class named MoveBase.
inline const char* MoveBaseClass() {
  return R"(
class MoveBase {
  file = ""; looped = 1; actions = "StandActions"; speed = 1; relSpeedMin = 1; relSpeedMax = 1;
  soundEnabled = 0; soundOverride = ""; soundEdge[] = {}; equivalentTo = ""; interpolationSpeed = 6;
  interpolationRestart = 0; walkcycles = 1; terminal = 0; preload = 0;
  disableWeapons = 0; enableOptics = 0; showWeaponAim = 0; forceAim = 0; enableMissile = 0;
  enableBinocular = 0; showItemInHand = 0; showItemInRightHand = 0; showHandGun = 0;
  leftHandIKCurve[] = {}; rightHandIKCurve[] = {}; canPullTrigger = 0; headBobStrength = 0; headBobMode = 0;
  disableWeaponsLong = 0; onLandBeg = 0; onLandEnd = 0; enableAutoActions = 0; onLadder = 0;
  enableDirectControl = 0; duty = 0; visibleSize = 1; aimPrecision = 1;
  aiming = "empty"; aimingBody = "empty"; leaning = "empty"; legs = "empty"; head = "empty";
  leaningFactorBeg = 0; leaningFactorEnd = 0; leaningFactorZeroPoint = 0; limitGunMovement = 0;
  variantsPlayer[] = {}; variantsAI[] = {""}; variantAfter[] = {0, 0, 0};
  collisionShape = ""; hasCollShapeSafe = 0; collisionShapeSafe = ""; boundingSphere = 1; weaponIK = 0;
  mask = "empty";
};
)";
}

// Parses configuration text into `file`; false (with the failure) when it does not parse.
inline ::testing::AssertionResult ParseConfig(ParamFile& file, const std::string& text) {
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  if (file.ParseStream(in) != 0) return ::testing::AssertionFailure() << "does not parse";
  return ::testing::AssertionSuccess();
}

// A run-time animation file of the current text form, written from its layout: the magic, the
// step (x, y, z), the phase count, the bone count (none here), then per phase its time.
inline void WriteAnimation(const std::string& path, float stepZ) {
  std::ofstream out(path, std::ios::binary);
  const auto f32 = [&](float v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto i32 = [&](int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  out.write("RTM_0101", 8);
  f32(0.0f);
  f32(0.0f);
  f32(stepZ);
  i32(2);
  i32(0);
  f32(0.0f);
  f32(1.0f);
}

}  // namespace soldier_test
