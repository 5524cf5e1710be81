/*
 * Binds the script commands for scripted cameras to the camera objects of the world.
 * RegisterCameraCommands gives each handler a script name, operand types and help text; when the
 * command runs, the handler turns its left operand into a camera, converts the right one and
 * forwards it. Values go either to the set or to the prepared state of the camera, and each state
 * has its own commit command. An object of the wrong kind is passed over without an error, while a
 * malformed array usually raises a DIM or TYPE error. Handlers always return the result they were
 * given and write to it only when they have a value to report.
 */
#include "world/scripts/camera_commands.hpp"

#include <string>

#include "config/strings/enum_names.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_object.hpp"
#include "world/camera/camera_construct.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/camera/camera_vehicle.hpp"
#include "world/locations/location_script.hpp"
#include "world/world.hpp"

namespace camera_commands {

namespace {

// Shared by every binary operator registered below, so the camera operators all bind equally
// tightly.
constexpr int kPriority = 4;

RStringCT Count(int n) { return RStringCT(std::to_string(n).c_str()); }

// Null when the object is not a camera; callers have to test for it before use.
CameraHolder* CameraOf(const GameValue& value) { return DynCast<CameraHolder>(GetObjectFromValue(value)); }

// [x, y, z] as three numbers; the DIM or TYPE error otherwise.
bool ReadVector3(GameState& state, const GameValue& value, float out[3]) {
  const GameArrayType& a = value.GetArrayConst();
  if (a.Size() != 3) {
    state.SetError(EvalDim, {Count(a.Size()), Count(3)});
    return false;
  }
  // Elements are written as they are checked, so a failure can leave out half filled: [1, "a", 3]
  // stores 1 and then stops. Callers must not read out after false.
  for (int i = 0; i < 3; i++) {
    if (a[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[i].GetType());
      return false;
    }
    out[i] = a[i].GetScalar();
  }
  return true;
}

// [distance, blur]; the DIM or TYPE error otherwise.
bool ReadFocus(GameState& state, const GameValue& value, float& distance, float& blur) {
  const GameArrayType& a = value.GetArrayConst();
  if (a.Size() != 2) {
    state.SetError(EvalDim, {Count(a.Size()), Count(2)});
    return false;
  }
  // Both types are checked before either output is written, so distance and blur keep their old
  // values on failure.
  for (int i = 0; i < 2; i++) {
    if (a[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[i].GetType());
      return false;
    }
  }
  distance = a[0].GetScalar();
  blur = a[1].GetScalar();
  return true;
}

// A script offset is [right, forward, up]; the camera's frame is (right, up, forward).
bool RelativePosition(GameState& state, const CameraHolder* camera, const GameValue& value, Vector3& position) {
  float v[3];
  // The array is read before the camera is tested, so a malformed offset raises its error even
  // when the left operand is no camera.
  if (!ReadVector3(state, value, v)) return false;
  // Fails without an error. Callers use the camera straight after a true result, so this test also
  // covers them.
  if (!camera) return false;
  // The last two elements swap places: the script offset [0, -10, 3] becomes (0, 3, -10), which is
  // 3 up and 10 behind.
  position = camera->RelativeToWorld(Vector3(v[0], v[2], v[1]));
  return true;
}

// Anything not above the smallest zoom, NaN included, becomes the smallest.
float ClampFov(float fov) {
  // The negated test is what catches NaN, since every comparison with NaN is false; written as fov
  // <= 0.01f it would let NaN through both lines. So 0 gives 0.01, 25 gives 10 and 0.7 stays as it
  // is.
  if (!(fov > 0.01f)) return 0.01f;
  return fov > 10.0f ? 10.0f : fov;
}

}  // namespace

GameValue& CamCreate(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Set first so that every early return below hands the script a null object.
  result = CreateGameObject(nullptr);
  Vector3 position;
  if (!TheWorld || !GetWorldPosFromValue(right, position)) return result;
  const RStringCT name = left.GetString();
  // The Ref holds the new entity to the end of the function, so it stays valid while it is cast,
  // placed and added to the world.
  Ref<Entity> entity(TheWorld->CreateNonAIVehicleWithID(name.CStr(), "", 0));
  CameraHolder* camera = DynCast<CameraHolder>(entity.GetRef());
  // Anything else made by the name goes again at once.
  if (!camera) return result;
  // Placed before it joins the world's list, so that nothing walking the list meets a camera
  // without its position.
  camera->PlaceAt(position);
  TheWorld->GetAnimals().Add(camera);
  result = CreateGameObject(camera);
  return result;
}

GameValue& CamDestroy(GameValue& result, GameState&, const GameValue& arg) {
  if (CameraHolder* camera = CameraOf(arg)) camera->SetDelete();
  return result;
}

GameValue& CamCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The text goes on unchecked; this handler raises no error for a command the camera does not
  // know.
  if (CameraHolder* camera = CameraOf(left)) camera->Command(right.GetString().CStr());
  return result;
}

GameValue& CamSetPos(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Vector3 position;
  CameraHolder* camera = CameraOf(left);
  // The camera is tested first, so the position is converted only for a real camera. A position
  // that cannot be converted leaves the camera as it was.
  if (camera && GetWorldPosFromValue(right, position)) camera->SetPosition(position);
  return result;
}

GameValue& CamPreparePos(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Vector3 position;
  CameraHolder* camera = CameraOf(left);
  if (camera && GetWorldPosFromValue(right, position)) camera->PreparePosition(position);
  return result;
}

GameValue& CamSetRelPos(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  CameraHolder* camera = CameraOf(left);
  Vector3 position;
  // The offset is turned into a world position now, not at the commit, so the target has to be set
  // before this command; a target set later does not shift the stored position. The camera needs
  // no test of its own because RelativePosition returns false for null.
  if (RelativePosition(state, camera, right, position)) camera->SetPosition(position);
  return result;
}

// Measured from the set target, as camSetRelPos is.
GameValue& CamPrepareRelPos(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  CameraHolder* camera = CameraOf(left);
  Vector3 position;
  // Only the storing call differs from camSetRelPos. A target that has merely been prepared does
  // not serve as the origin.
  if (RelativePosition(state, camera, right, position)) camera->PreparePosition(position);
  return result;
}

GameValue& CamSetFov(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (CameraHolder* camera = CameraOf(left)) camera->SetFov(ClampFov(right.GetScalar()));
  return result;
}

// Unclamped, unlike camSetFov.
GameValue& CamPrepareFov(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (CameraHolder* camera = CameraOf(left)) camera->PrepareFov(right.GetScalar());
  return result;
}

// The array is checked before the object.
GameValue& CamSetFocus(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  float distance = 0.0f;
  float blur = 0.0f;
  if (!ReadFocus(state, right, distance, blur)) return result;
  if (CameraHolder* camera = CameraOf(left)) camera->SetFocus(distance, blur);
  return result;
}

GameValue& CamPrepareFocus(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  float distance = 0.0f;
  float blur = 0.0f;
  // As in CamSetFocus, a malformed array is reported even when the left operand is no camera.
  if (!ReadFocus(state, right, distance, blur)) return result;
  if (CameraHolder* camera = CameraOf(left)) camera->PrepareFocus(distance, blur);
  return result;
}

GameValue& CamSetTargetObject(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The target is not tested here: a null object is handed on to the camera as it is.
  if (CameraHolder* camera = CameraOf(left)) camera->SetTargetObject(GetObjectFromValue(right));
  return result;
}

GameValue& CamSetTargetPos(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Vector3 position;
  CameraHolder* camera = CameraOf(left);
  if (camera && GetWorldPosFromValue(right, position)) camera->SetTargetPosition(position);
  return result;
}

GameValue& CamPrepareTargetObject(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (CameraHolder* camera = CameraOf(left)) camera->PrepareTargetObject(GetObjectFromValue(right));
  return result;
}

GameValue& CamPrepareTargetPos(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Vector3 position;
  CameraHolder* camera = CameraOf(left);
  if (camera && GetWorldPosFromValue(right, position)) camera->PrepareTargetPosition(position);
  return result;
}

GameValue& CamCommit(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The time is not clamped, so zero and negative numbers reach the camera unchanged.
  if (CameraHolder* camera = CameraOf(left)) camera->Commit(right.GetScalar());
  return result;
}

GameValue& CamCommitPrepared(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (CameraHolder* camera = CameraOf(left)) camera->CommitPrepared(right.GetScalar());
  return result;
}

GameValue& CamPreload(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The 30 seconds named in the help text are not filled in here; a 0 is passed on as 0.
  if (CameraHolder* camera = CameraOf(left)) camera->Preload(right.GetScalar());
  return result;
}

// Nothing (not false) for anything that is not a camera.
GameValue& CamCommitted(GameValue& result, GameState&, const GameValue& arg) {
  if (const CameraHolder* camera = CameraOf(arg)) result = GameValue(camera->IsCommitted());
  return result;
}

GameValue& CamPreloaded(GameValue& result, GameState&, const GameValue& arg) {
  // As with camCommitted, the result stays untouched for anything that is not a camera, so a
  // script must not take that for false.
  if (const CameraHolder* camera = CameraOf(arg)) result = GameValue(camera->IsPreloaded());
  return result;
}

GameValue& CamTarget(GameValue& result, GameState&, const GameValue& arg) {
  // Reads the object link from the set parameters, so this reports what the camera was told to
  // look at, whether or not the move has finished.
  if (const CameraHolder* camera = CameraOf(arg)) result = CreateGameObject(camera->SetPars().target.object.GetLink());
  return result;
}

// [[x, y, z], radius, maxAbove]: an inner array of another shape is passed over silently.
GameValue& CamConstructionSetParams(GameValue& result, GameState& state, const GameValue& left,
                                    const GameValue& right) {
  // A narrower cast than CameraOf: other kinds of camera are ignored too. It comes before the
  // array checks, so a malformed array raises no error unless the object is a construction camera.
  CameraConstruct* camera = DynCast<CameraConstruct>(GetObjectFromValue(left));
  if (!camera) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 3) {
    state.SetError(EvalDim, {Count(a.Size()), Count(3)});
    return result;
  }
  // Matches the outer array index by index; the first mismatch is reported and ends the command,
  // so [[0, 0, 0], "a", 50] fails at index 1.
  const GameType expected[3] = {ARRAY, SCALAR, SCALAR};
  for (int i = 0; i < 3; i++) {
    if (a[i].GetType() != expected[i]) {
      state.TypeError(expected[i], a[i].GetType());
      return result;
    }
  }
  // Can be read as an array only because the loop above has confirmed the type of a[0].
  const GameArrayType& c = a[0].GetArrayConst();
  // The size test has to stay first, as it keeps the element tests from indexing past a shorter
  // array.
  if (c.Size() != 3 || c[0].GetType() != SCALAR || c[1].GetType() != SCALAR || c[2].GetType() != SCALAR) return result;
  // Height comes last in the script and second in Vector3: [1200, 1500, 0] becomes (1200, 0,
  // 1500).
  camera->SetConstructionParams(Vector3(c[0].GetScalar(), c[2].GetScalar(), c[1].GetScalar()), a[1].GetScalar(),
                                a[2].GetScalar());
  return result;
}

// camSetDive, camSetBank, camSetDir, their prepare twins and the fov ranges: accepted, no effect.
GameValue& CamIgnored(GameValue& result, GameState&, const GameValue&, const GameValue&) { return result; }

// object cameraEffect [name, position]: the effect is endless on a camera and in an intro.
GameValue& CameraEffectCommand(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // Any object will do here, not just a camera.
  Object* object = GetObjectFromValue(left);
  if (!object || !TheWorld) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    state.SetError(EvalDim, {Count(a.Size()), Count(2)});
    return result;
  }
  for (int i = 0; i < 2; i++) {
    if (a[i].GetType() != STRING) {
      state.TypeError(STRING, a[i].GetType());
      return result;
    }
  }
  const RStringCT name = a[0].GetString();
  const RStringCT positionName = a[1].GetString();
  // Stays -1 when no name matches; table values are never negative, so the two cannot be confused.
  int position = -1;
  // A row with a negative value ends the table, and the walk relies on that row being there. Case
  // is ignored, so "BACK" finds the same row as "back".
  for (const ValueNameEntry* row = GetCamEffectPosNames(); row->value >= 0; row++) {
    if (CompareNoCase(row->name.CStr(), positionName.CStr()) == 0) {
      position = row->value;
      break;
    }
  }
  // An unknown position name ends the command without an error, and the effect already running is
  // left in place.
  if (position < 0) return result;
  const bool endless = DynCast<CameraHolder>(object) != nullptr || TheWorld->GetMode() == World::kModeIntro;
  // Held by a Ref so that the new effect lives until the world has been given it.
  Ref<CameraEffect> effect(CreateCameraEffect(object, name.CStr(), position, endless));
  TheWorld->SetCameraEffect(effect.GetRef());
  return result;
}

}  // namespace camera_commands

void RegisterCameraCommands(GameState& state) {
  namespace cc = camera_commands;
  // One command stands for the whole set: once it is found, nothing is registered again.
  // Registering camCommit elsewhere beforehand would therefore keep all the other camera commands
  // out.
  if (state.FindOperator("camcommit")) return;
  const char* kCategory = "Camera Control";
  // The types passed here must match what the handler reads: CamSetFov, for one, calls GetScalar
  // on its right operand without a type test. Capturing by reference is enough because the lambda
  // is used only within this call.
  auto op = [&](const GameType& ret, const char* name, OperatorHandler handler, const GameType& left,
                const GameType& right, const char* leftName, const char* rightName, const char* text,
                const char* example) {
    state.NewOperator(OperatorCommandRecord(ret, name, cc::kPriority, handler, left, right, leftName, rightName,
                                            text, example, "", "", "", kCategory));
  };
  auto fn = [&](const GameType& ret, const char* name, FunctionHandler handler, const GameType& arg,
                const char* argName, const char* text, const char* example) {
    state.NewFunction(FunctionCommandRecord(ret, name, handler, arg, argName, text, example, "", "", "", kCategory));
  };
  op(OBJECT, "camCreate", cc::CamCreate, STRING, ARRAY, "type", "position",
     "Creates a camera of the given type at the given position.", "_camera = \"camera\" camCreate [1200, 1500, 30]");
  fn(NOTHING, "camDestroy", cc::CamDestroy, OBJECT, "camera", "Destroys a camera.", "camDestroy _camera");
  op(NOTHING, "camCommand", cc::CamCommand, OBJECT, STRING, "camera", "command",
     "Passes a command to the camera: \"manual on\", \"manual off\", \"inertia on\", \"inertia off\".",
     "_camera camCommand \"inertia on\"");
  op(NOTHING, "camSetPos", cc::CamSetPos, OBJECT, ARRAY, "camera", "position",
     "Sets the position the camera moves to at the next commit.", "_camera camSetPos [1200, 1500, 30]");
  op(NOTHING, "camSetRelPos", cc::CamSetRelPos, OBJECT, ARRAY, "camera", "position",
     "Sets the position relative to the camera's target: [right, forward, up].", "_camera camSetRelPos [0, -10, 3]");
  op(NOTHING, "camSetFov", cc::CamSetFov, OBJECT, SCALAR, "camera", "fov",
     "Sets the zoom of the camera, between 0.01 and 10.", "_camera camSetFov 0.7");
  op(NOTHING, "camSetFocus", cc::CamSetFocus, OBJECT, ARRAY, "camera", "[distance, blur]",
     "Sets the focus distance (-1 automatic) and the blur.", "_camera camSetFocus [50, 1]");
  // Registered twice under one name, with the type of the right operand choosing the handler:
  // player goes to CamSetTargetObject, [1200, 1600, 0] to CamSetTargetPos.
  op(NOTHING, "camSetTarget", cc::CamSetTargetObject, OBJECT, OBJECT, "camera", "target",
     "Sets the object the camera looks at.", "_camera camSetTarget player");
  op(NOTHING, "camSetTarget", cc::CamSetTargetPos, OBJECT, ARRAY, "camera", "position",
     "Sets the position the camera looks at.", "_camera camSetTarget [1200, 1600, 0]");
  op(NOTHING, "camPreparePos", cc::CamPreparePos, OBJECT, ARRAY, "camera", "position",
     "Prepares the camera position for camCommitPrepared.", "_camera camPreparePos [1200, 1500, 30]");
  op(NOTHING, "camPrepareRelPos", cc::CamPrepareRelPos, OBJECT, ARRAY, "camera", "position",
     "Prepares the position relative to the camera's target.", "_camera camPrepareRelPos [0, -10, 3]");
  op(NOTHING, "camPrepareFov", cc::CamPrepareFov, OBJECT, SCALAR, "camera", "fov", "Prepares the zoom.",
     "_camera camPrepareFov 0.7");
  op(NOTHING, "camPrepareFocus", cc::CamPrepareFocus, OBJECT, ARRAY, "camera", "[distance, blur]",
     "Prepares the focus.", "_camera camPrepareFocus [-1, 1]");
  // The same pairing by operand type as camSetTarget, but stored in the prepared state.
  op(NOTHING, "camPrepareTarget", cc::CamPrepareTargetObject, OBJECT, OBJECT, "camera", "target",
     "Prepares the object the camera looks at.", "_camera camPrepareTarget player");
  op(NOTHING, "camPrepareTarget", cc::CamPrepareTargetPos, OBJECT, ARRAY, "camera", "position",
     "Prepares the position the camera looks at.", "_camera camPrepareTarget [1200, 1600, 0]");
  op(NOTHING, "camCommit", cc::CamCommit, OBJECT, SCALAR, "camera", "time",
     "Moves the camera to what was set over the given seconds.", "_camera camCommit 5");
  op(NOTHING, "camCommitPrepared", cc::CamCommitPrepared, OBJECT, SCALAR, "camera", "time",
     "Moves the camera to what was prepared over the given seconds.", "_camera camCommitPrepared 5");
  op(NOTHING, "camPreload", cc::CamPreload, OBJECT, SCALAR, "camera", "time",
     "Loads what the prepared camera will show, for at most the given seconds (30 when 0).",
     "_camera camPreload 5");
  fn(BOOL, "camCommitted", cc::CamCommitted, OBJECT, "camera", "Whether the last commit has finished.",
     "waitUntil {camCommitted _camera}");
  fn(BOOL, "camPreloaded", cc::CamPreloaded, OBJECT, "camera", "Whether the preload has finished.",
     "waitUntil {camPreloaded _camera}");
  fn(OBJECT, "camTarget", cc::CamTarget, OBJECT, "camera", "The object the camera is set to look at.",
     "camTarget _camera");
  op(NOTHING, "camConstuctionSetParams", cc::CamConstructionSetParams, OBJECT, ARRAY, "camera",
     "[[x, y, z], radius, maxAbove]", "Sets the centre, radius and height limit of a construction camera.",
     "_camera camConstuctionSetParams [[1200, 1500, 0], 100, 50]");
  // Being registered, these names still evaluate in a script instead of failing as unknown
  // commands.
  for (const char* name : {"camSetDive", "camSetBank", "camSetDir", "camPrepareDive", "camPrepareBank",
                           "camPrepareDir"}) {
    op(NOTHING, name, cc::CamIgnored, OBJECT, SCALAR, "camera", "value", "Has no effect.", "");
  }
  // Kept apart from the loop above because the right operand is an array here, not a number.
  for (const char* name : {"camSetFovRange", "camPrepareFovRange"}) {
    op(NOTHING, name, cc::CamIgnored, OBJECT, ARRAY, "camera", "[min, max]", "Has no effect.", "");
  }
  op(NOTHING, "cameraEffect", cc::CameraEffectCommand, OBJECT, ARRAY, "object", "[name, position]",
     "Puts the view on the object through a camera effect of CfgCameraEffects.",
     "_camera cameraEffect [\"internal\", \"back\"]");
}
