// Ambient life, the environment-sound manager and the place selection of the world, with the
// "selectBestPlaces" script command.

#include <algorithm>
#include <cmath>
#include <string>

#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "world/environment/env_variables.hpp"
#include "world/environment/world_environment_script.hpp"
#include "world/locations/location_script.hpp"
#include "world/world.hpp"

void World::InitAmbientLife(const ParamEntry& ambientClass) {
  // The manager is made once and kept; a later call initialises the same object again from the new
  // class.
  if (!ambLife_) ambLife_ = std::make_unique<AmbLifeManager>();
  ambLife_->Init(ambientClass);
}

IAmbLifeArea* World::FindAmbientArea(const char* name) const { return ambLife_ ? ambLife_->Find(name) : nullptr; }

// Creatures live around a listener; without a camera object there is nobody to spawn them for.
void World::FillAmbientLife(const Object* listener) {
  if (ambLife_ && listener) ambLife_->Fill(listener);
}

void World::SimulateAmbientLife(float deltaT) {
  if (!ambLife_) return;
  // The creatures live around what the player sees: the scene camera, which a camera effect or
  // a free camera may take far from the camera object.
  if (!ambientListener_) ambientListener_ = new Object();
  // The manager takes an object rather than a position, so one plain Object is kept for this
  // purpose and moved to the camera before each step.
  ambientListener_->SetPosition(scene_.GetCamera()->Position());
  ambLife_->Simulate(ambientListener_.GetRef(), deltaT);
}

void World::ResetEnvironmentState() {
  SoundPars none;
  none.vol = none.freq = 1.0f;
  // Replaces the override as a whole, so no field set earlier survives.
  envSoundOverride_ = none;
  SetEnvironmentEnabled(true);
}

void World::InitEnvSounds(const ParamEntry& envSoundsClass) {
  // Replaces any earlier manager, so the loops' due times start afresh and references obtained
  // from the old one's GetVolume are no longer valid.
  envSounds_ = std::make_unique<EnvSoundManager>(envSoundsClass);
}

// Samples random points in a circle, values each with the expression and sorts them best first.
// The samples are appended to out without clearing it, and the sort covers the whole array, so
// callers should pass an empty one.
bool World::SelectBestPlaces(AutoArray<BestPlace>& out, const Vector3& center, float radius, const char* expression,
                             float precision) const {
  // Written as negated comparisons so that NaN is rejected along with zero and negative numbers.
  if (!(radius > 0.0f) || !(precision > 0.0f)) return false;
  SimpleExpression e;
  if (!CompileEnvExpression(e, expression ? expression : "", "selectBestPlaces")) return false;
  // The number of precision steps across the square that encloses the circle; its square is the
  // sample count. Radius 50 with precision 1 gives 100 steps and 10000 samples. Doubles keep a
  // huge radius over a tiny precision from overflowing, as it could in float.
  const double side = 2.0 * static_cast<double>(radius) / static_cast<double>(precision);
  double wanted = std::nearbyint(side * side);
  // A script may ask for any count; past the cap the samples only refine the same answer.
  if (!(wanted <= static_cast<double>(kMaxBestPlaceSamples))) {
    LogMessage("selectBestPlaces: %g samples asked, %d taken", wanted, kMaxBestPlaceSamples);
    wanted = kMaxBestPlaceSamples;
  }
  // The cast is in range because the negated test above has capped infinity and NaN as well as
  // large counts.
  const int n = static_cast<int>(wanted);
  const AutoArray<int32_t>& inputs = e.GetUsedInputs();
  const float r2 = radius * radius;
  for (int i = 0; i < n; i++) {
    const float dx = (2.0f * GRandGen.RandomValue() - 1.0f) * radius;
    const float dz = (2.0f * GRandGen.RandomValue() - 1.0f) * radius;
    // Draws cover the square, and those outside the circle are dropped rather than redrawn, which
    // keeps the spread even. About 79 in 100 remain (pi / 4), so expect fewer places than n.
    if (dx * dx + dz * dz >= r2) continue;
    const Vector3 p(center.x + dx, 0.0f, center.z + dz);
    // Slots the expression doesn't read are left alone by the measurement, so zeroing gives them a
    // defined value.
    float values[kEnvVariableCount] = {};
    MeasureEnvVariables(inputs, p, values);
    BestPlace& place = out.Append();
    place.x = p.x;
    place.y = 0.0f;
    place.z = p.z;
    place.value = EvaluateEnvExpression(e, values);
  }
  // Stable, so places of equal value stay in the order they were drawn.
  std::stable_sort(out.Data(), out.Data() + out.Size(),
                   [](const BestPlace& a, const BestPlace& b) { return a.value > b.value; });
  return true;
}

namespace {

// selectBestPlaces [position, radius, expression, precision, count] -> [[[x, z], value], ...]
GameValue& FuncSelectBestPlaces(GameValue& result, GameState& state, const GameValue& arg) {
  // Set before any check, so each early return below hands the script an empty array.
  result = GameValue(GameArrayType());
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() != 5) {
    state.SetError(EvalDim, {RStringCT(std::to_string(a.Size()).c_str()), RStringCT("5")});
    return result;
  }
  Vector3 pos;
  if (!GetWorldPosFromValue(a[0], pos)) return result;
  // Radius, precision and count are the numeric arguments; the expression at index 2 is checked
  // separately.
  for (int i : {1, 3, 4}) {
    if (a[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[i].GetType());
      return result;
    }
  }
  if (a[2].GetType() != STRING) {
    state.TypeError(STRING, a[2].GetType());
    return result;
  }
  if (!TheWorld) return result;
  AutoArray<World::BestPlace> places;
  const RStringCT expression = a[2].GetString();
  if (!TheWorld->SelectBestPlaces(places, pos, a[1].GetScalar(), expression.CStr(), a[3].GetScalar())) return result;
  const float wanted = a[4].GetScalar();
  // Clamped to the number of places while still a float, so an enormous count can't overflow the
  // cast. A fraction is cut off (2.7 gives 2), and zero, negative or NaN counts give 0.
  const int count = wanted > 0.0f ? static_cast<int>(std::min<float>(wanted, static_cast<float>(places.Size()))) : 0;
  GameArrayType out;
  for (int i = 0; i < count; i++) {
    GameArrayType xz;
    xz.Add(GameValue(places[i].x));
    xz.Add(GameValue(places[i].z));
    GameArrayType pair;
    pair.Add(GameValue(xz));
    pair.Add(GameValue(places[i].value));
    out.Add(GameValue(pair));
  }
  result = GameValue(out);
  return result;
}

}  // namespace

void RegisterEnvironmentScripting(GameState& state) {
  if (state.FindFunction("selectBestPlaces")) return;
  state.NewFunction(FunctionCommandRecord(
      ARRAY, "selectBestPlaces", FuncSelectBestPlaces, ARRAY, "[position, radius, expression, precision, sourcesCount]",
      "Finds the places around the position where the environment expression is largest, best first.",
      "selectBestPlaces [position player, 50, \"meadow + 2*trees\", 1, 5]", "[[[x, z], value], ...]", "", "",
      "Environment"));
}
