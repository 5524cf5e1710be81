/*
 * Turns script arrays into particle descriptions and uses them either to drop one particle into
 * the scene or to set up a particle source. Small checked readers each take one element, and most
 * report a script error when it does not fit; ParseParticleArray chains them and hands over its
 * result only when the whole array was good. Drop then loads the shape and adds the particle,
 * while setParticleParams stores the description in the source. The remaining operators set the
 * source's random ranges, circle and interval. RegisterParticleCommands makes all of them known to
 * the script state.
 */
#include "script_commands/particle_commands.hpp"

#include <cmath>

#include "config/strings/enum_names.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_services.hpp"
#include "model/lod_shape.hpp"
#include "script/evaluator/command_records.hpp"
#include "script/evaluator/eval_error.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/effects/particles/particle_source.hpp"

// Named (not anonymous): the folder's sources are compiled together.
namespace particle_commands {

constexpr int kOperatorPriority = 4;
constexpr const char* kCategory = "Visual";

RStringCT Num(int v) { return RStringFromInt(v); }

// Checks the type of an element; reports the expected one when it differs.
bool Expect(GameState& state, const GameValue& v, const GameType& type) {
  // Comparison and report go together: after a false the error is already set, and callers only
  // need to return.
  if (v.GetType() == type) return true;
  state.TypeError(type, v.GetType());
  return false;
}

// On failure the target keeps its value, so a default placed there beforehand survives.
bool ReadNumber(GameState& state, const GameValue& v, float& out) {
  if (!Expect(state, v, SCALAR)) return false;
  out = v.GetScalar();
  return true;
}

bool ReadString(GameState& state, const GameValue& v, RStringCT& out) {
  if (!Expect(state, v, STRING)) return false;
  out = v.GetString();
  return true;
}

// A script vector [x, y, z] (z up) as a world vector; GEN for anything but 3 numbers.
bool ReadVector(GameState& state, const GameValue& v, Vector3& out) {
  if (!Expect(state, v, ARRAY)) return false;
  const GameArrayType& a = v.GetArrayConst();
  // The size is tested first, so the element tests stay within the array.
  if (a.Size() != 3 || a[0].GetType() != SCALAR || a[1].GetType() != SCALAR || a[2].GetType() != SCALAR) {
    state.SetError(EvalGen);
    return false;
  }
  // The second and third numbers change places, as height comes last in scripts but is the middle
  // axis in the world: [1, 2, 3] becomes (1, 3, 2).
  out = Vector3(a[0].GetScalar(), a[2].GetScalar(), a[1].GetScalar());
  return true;
}

// [r, g, b, a]; GEN for anything but 4 numbers.
bool ReadColor(GameState& state, const GameValue& v, Color& out) {
  if (!Expect(state, v, ARRAY)) return false;
  const GameArrayType& a = v.GetArrayConst();
  if (a.Size() != 4) {
    state.SetError(EvalGen);
    return false;
  }
  // Collected here first, so a bad fourth number does not leave the caller with a half-changed
  // colour.
  float c[4];
  for (int i = 0; i < 4; i++) {
    if (a[i].GetType() != SCALAR) {
      state.SetError(EvalGen);
      return false;
    }
    c[i] = a[i].GetScalar();
  }
  out = Color(c[0], c[1], c[2], c[3]);
  return true;
}

bool ReadNumbers(GameState& state, const GameValue& v, AutoArray<float>& out) {
  if (!Expect(state, v, ARRAY)) return false;
  const GameArrayType& a = v.GetArrayConst();
  // Clearing first replaces any earlier list. A wrong element further on leaves the numbers read
  // up to that point, so a caller has to discard the list after a false. An empty array succeeds
  // and gives an empty list.
  out.Clear();
  for (int i = 0; i < a.Size(); i++) {
    float x = 0.0f;
    if (!ReadNumber(state, a[i], x)) return false;
    out.Add(x);
  }
  return true;
}

bool ReadColors(GameState& state, const GameValue& v, AutoArray<Color>& out) {
  if (!Expect(state, v, ARRAY)) return false;
  const GameArrayType& a = v.GetArrayConst();
  out.Clear();
  for (int i = 0; i < a.Size(); i++) {
    Color c;
    // Each element has to be a colour array of its own; a flat [1, 0, 0, 1] fails on its first
    // number.
    if (!ReadColor(state, a[i], c)) return false;
    out.Add(c);
  }
  return true;
}

int NearestInt(float v) {
  // Converting a float outside the range of int is undefined, so NaN, infinities and anything
  // beyond a billion either way become 0 before the cast.
  if (!std::isfinite(v) || std::fabs(v) > 1e9f) return 0;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(v));
}

// A script position [x, y] or [x, y, z] with the height above the ground.
bool ReadWorldPosition(const GameValue& v, Vector3& out) {
  // Unlike the other readers this one sets no error on failure; ParseParticleArray does that for
  // it.
  if (v.GetType() != ARRAY) return false;
  const GameArrayType& a = v.GetArrayConst();
  if (a.Size() != 2 && a.Size() != 3) return false;
  for (int i = 0; i < a.Size(); i++) {
    if (a[i].GetType() != SCALAR) return false;
  }
  const float x = a[0].GetScalar(), z = a[1].GetScalar();
  const float h = a.Size() == 3 ? a[2].GetScalar() : 0.0f;
  // With a surface height of 12 at that spot, [100, 200, 5] becomes (100, 17, 200). The
  // two-element form puts the point on the ground itself.
  out = Vector3(x, GDamageServices().SurfaceY(x, z, nullptr, nullptr) + h, z);
  return true;
}

}  // namespace particle_commands

// forSource changes only how element 5 is read when no object is given. The caller's params stay
// untouched unless the result is true.
bool ParseParticleArray(GameState& state, const GameValue& array, bool forSource, ParticleParams& params) {
  namespace pc = particle_commands;
  if (!pc::Expect(state, array, ARRAY)) return false;
  const GameArrayType& a = array.GetArrayConst();
  // The first 19 elements are required; the 20th is the angle and the 21st the surface flag. The
  // error names 19 as the expected size even when the array is too long.
  if (a.Size() < 19 || a.Size() > 21) {
    state.SetError(EvalDim, {pc::Num(a.Size()), pc::Num(19)});
    return false;
  }
  ParticleParams out;
  // The type is shared by reference, so what is filled in through it below is also seen through
  // out.type.
  Ref<CParticleType> type = new CParticleType();
  out.type = type;

  // 0: the shape, with its frame sequence.
  RStringCT shapeName;
  if (a[0].GetType() == STRING) {
    shapeName = a[0].GetString();
  } else if (a[0].GetType() == ARRAY) {
    const GameArrayType& s = a[0].GetArrayConst();
    if (s.Size() != 4 && s.Size() != 5) {
      state.SetError(EvalDim, {pc::Num(s.Size()), pc::Num(4)});
      return false;
    }
    if (!pc::ReadString(state, s[0], shapeName)) return false;
    // Only the last of these defaults can remain in use, since the size test guarantees the three
    // numbers before it. [shape, 16, 7, 48] gives ntieth 16, index 7 and frameCount 48.
    float n[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 1; i < s.Size(); i++) {
      if (!pc::ReadNumber(state, s[i], n[i - 1])) return false;
    }
    out.ntieth = pc::NearestInt(n[0]);
    out.index = pc::NearestInt(n[1]);
    // A count of 0, a negative one or one NearestInt cannot convert becomes 1, so there is at
    // least one frame.
    out.frameCount = std::max(1, pc::NearestInt(n[2]));
    // The four-element form loops; a fifth element that rounds to 0 turns looping off.
    out.loop = s.Size() == 5 ? pc::NearestInt(n[3]) != 0 : true;
  } else {
    state.TypeError(ARRAY, a[0].GetType(), "Parameter should be either string or array");
    return false;
  }
  out.shapeName = NormalizeParticleShapeName(shapeName.CStr());
  // Fails without setting a script error, so the command simply has no effect.
  if (out.shapeName.IsEmpty()) return false;

  if (!pc::ReadString(state, a[1], out.animationName)) return false;
  RStringCT kindName;
  if (!pc::ReadString(state, a[2], kindName)) return false;
  const int kind = FindEnumValue(ParticleKindNames(), kindName);
  // Only these two kinds are accepted; any other value the lookup returns is reported as a general
  // error.
  if (kind != ParticleBillboard && kind != ParticleSpaceObject) {
    state.SetError(EvalGen);
    return false;
  }
  type->kind = kind;
  if (!pc::ReadNumber(state, a[3], type->timerPeriod)) return false;
  if (!pc::ReadNumber(state, a[4], type->lifeTime)) return false;
  // 5 (position) is read with the object of 18.
  if (!pc::ReadVector(state, a[6], type->moveVelocity)) return false;
  if (!pc::ReadNumber(state, a[7], type->rotationVelocity)) return false;
  if (!pc::ReadNumber(state, a[8], type->weight)) return false;
  if (!pc::ReadNumber(state, a[9], type->volume)) return false;
  if (!pc::ReadNumber(state, a[10], type->rubbing)) return false;
  if (!pc::ReadNumbers(state, a[11], type->size)) return false;
  if (!pc::ReadColors(state, a[12], type->color)) return false;
  if (!pc::ReadNumbers(state, a[13], type->animationSpeed)) return false;
  if (!pc::ReadNumber(state, a[14], type->randomDirectionPeriod)) return false;
  if (!pc::ReadNumber(state, a[15], type->randomDirectionIntensity)) return false;
  if (!pc::ReadString(state, a[16], type->onTimerScript)) return false;
  if (!pc::ReadString(state, a[17], type->beforeDestroyScript)) return false;

  // The object is settled before the position, because it decides what element 5 means: a point on
  // the object, a vector for a source, or a place in the world.
  if (a[18].GetType() == OBJECT) {
    Object* object = GetObjectFromValue(a[18]);
    // A null object rejects the whole array, but sets no error.
    if (!object) return false;
    type->object = object;
    type->attached = true;
    if (a[5].GetType() == STRING) {
      const LODShape* shape = object->GetShape();
      // The string names a memory point of the object's shape. An object without a shape uses its
      // own origin.
      type->position = shape ? shape->MemoryPoint(a[5].GetString().CStr()) : Vector3(0.0f, 0.0f, 0.0f);
    } else if (a[5].GetType() == ARRAY) {
      // With an object the vector is relative to it; Drop converts it to world coordinates later.
      if (!pc::ReadVector(state, a[5], type->position)) return false;
    } else {
      state.SetError(EvalGen);
      return false;
    }
  } else if (forSource) {
    // For a source without an object the numbers are taken as they are, with no ground height
    // added, and all three are required.
    if (a[5].GetType() != ARRAY) {
      state.SetError(EvalGen);
      return false;
    }
    if (!pc::ReadVector(state, a[5], type->position)) return false;
  } else if (!pc::ReadWorldPosition(a[5], type->position)) {
    state.SetError(EvalGen);
    return false;
  }
  if (a.Size() > 19 && !pc::ReadNumber(state, a[19], type->angle)) return false;
  if (a.Size() > 20) {
    if (!pc::Expect(state, a[20], BOOL)) return false;
    out.onSurface = a[20].GetBool();
  }
  // The only write to the caller's description, made after the last check.
  params = out;
  return true;
}

namespace particle_commands {

GameValue& Drop(GameValue& result, GameState& state, const GameValue& arg) {
  ParticleParams params;
  if (!ParseParticleArray(state, arg, false, params)) return result;
  CParticleType& type = *params.type;
  // Without a loaded shape nothing is dropped. The second argument says whether the particle is a
  // billboard or a space object.
  if (!LoadParticleShape(params.shapeName, type.kind == ParticleBillboard, params.shape)) return result;
  if (type.attached) {
    // The type holds a link, not the object itself, so it is tested again here; if it is gone the
    // coordinates stay unconverted.
    if (const Object* object = type.object.GetLink()) {
      // Both conversions have to precede FromType, which takes its starting values from the type.
      // For an unrotated object at (100, 0, 50) the point (0, 1, 0) becomes (100, 1, 50).
      type.position = object->Transform() * type.position;
      // Velocity is a direction, so it is turned with the object but not shifted by its place.
      type.moveVelocity = object->Transform().Orientation() * type.moveVelocity;
    }
  }
  const ParticleInit init = ParticleInit::FromType(type);
  // The limit is on the square, so speeds of 10000 and above are left out. A NaN fails the
  // comparison as well and adds no particle.
  if (init.moveVelocity.SquareSize() < 1e8f) GDamageServices().AddVisualEffect(new CParticle(params, init, 1.0f));
  return result;
}

// Null for any object that is not a particle source; the operators below then return without an
// error.
CParticleSource* Source(const GameValue& value) { return DynCast<CParticleSource>(GetObjectFromValue(value)); }

GameValue& SetParticleParams(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  CParticleSource* source = Source(left);
  if (!source) return result;
  ParticleParams params;
  // A bad array leaves the source with the parameters it had before.
  if (!ParseParticleArray(state, right, true, params)) return result;
  // The shape starts loading now; a shape that cannot be loaded is retried by the emission.
  LoadParticleShape(params.shapeName, params.type->kind == ParticleBillboard, params.shape);
  source->params = params;
  return result;
}

GameValue& SetParticleRandom(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  CParticleSource* source = Source(left);
  if (!source) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 8 && a.Size() != 9) {
    state.SetError(EvalDim, {Num(a.Size()), Num(8)});
    return result;
  }
  // Read into a local first and stored only once every element was accepted, so an error halfway
  // does not mix old and new ranges.
  ParticleRandom r;
  if (!ReadNumber(state, a[0], r.lifeTimeVar) || !ReadVector(state, a[1], r.positionVar) ||
      !ReadVector(state, a[2], r.moveVelocityVar) || !ReadNumber(state, a[3], r.rotationVelocityVar) ||
      !ReadNumber(state, a[4], r.sizeVar) || !ReadColor(state, a[5], r.colorVar) ||
      !ReadNumber(state, a[6], r.randomDirectionPeriodVar) || !ReadNumber(state, a[7], r.randomDirectionIntensityVar)) {
    return result;
  }
  // With eight elements angleVar keeps the default of a fresh ParticleRandom; the value the source
  // had before is not carried over.
  if (a.Size() == 9 && !ReadNumber(state, a[8], r.angleVar)) return result;
  source->random = r;
  return result;
}

GameValue& SetParticleCircle(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  CParticleSource* source = Source(left);
  if (!source) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    state.SetError(EvalDim, {Num(a.Size()), Num(2)});
    return result;
  }
  float radius = 0.0f;
  Vector3 velocity;
  // Both elements are read before either is stored, so radius and velocity change together or not
  // at all.
  if (!ReadNumber(state, a[0], radius) || !ReadVector(state, a[1], velocity)) return result;
  source->circleRadius = radius;
  source->circleVelocity = velocity;
  return result;
}

GameValue& SetDropInterval(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  if (CParticleSource* source = Source(left)) source->interval = right.GetScalar();
  return result;
}

}  // namespace particle_commands

void RegisterParticleCommands(GameState& state) {
  namespace pc = particle_commands;
  // Registers only once. The operator looked up is the last one added below, so finding it means
  // the others are there too; the lookup uses the name in lower case.
  if (state.FindOperator("setdropinterval")) return;
  state.NewFunction(FunctionCommandRecord(NOTHING, "drop", pc::Drop, ARRAY, "array",
                                          "Drops a particle into the scene. Array is in format <ar>ParticleArray</ar>.",
                                          "", "", "1.00", "", pc::kCategory));
  // The types given here are what the handlers count on: setParticleRandom and setParticleCircle
  // read the right operand as an array without testing it.
  state.NewOperator(OperatorCommandRecord(
      NOTHING, "setParticleParams", pc::kOperatorPriority, pc::SetParticleParams, OBJECT, ARRAY, "particleSource",
      "array", "Set parameters to particle source. Array is in format <ar>ParticleArray</ar>.", "", "", "2.56", "",
      pc::kCategory));
  state.NewOperator(OperatorCommandRecord(
      NOTHING, "setParticleRandom", pc::kOperatorPriority, pc::SetParticleRandom, OBJECT, ARRAY, "particleSource",
      "[lifeTime, position, moveVelocity, rotationVelocity, size, color, randomDirectionPeriod, "
      "randomDirectionIntensity, {angle}]",
      "Set randomization of particle source parameters.", "", "", "2.56", "", pc::kCategory));
  state.NewOperator(OperatorCommandRecord(
      NOTHING, "setParticleCircle", pc::kOperatorPriority, pc::SetParticleCircle, OBJECT, ARRAY, "particleSource",
      "[radius, velocity]",
      "Update particle source to create particles on circle with given radius. Velocity is transformed and added to "
      "total velocity.",
      "", "", "2.56", "", pc::kCategory));
  // Keep this registration last, since the check at the top takes its presence as the sign that
  // all the commands are in place.
  state.NewOperator(OperatorCommandRecord(NOTHING, "setDropInterval", pc::kOperatorPriority, pc::SetDropInterval,
                                          OBJECT, SCALAR, "particleSource", "interval",
                                          "Set interval of emitting particles from particle source.",
                                          "_source setDropInterval 0.05", "", "2.56", "", pc::kCategory));
}
