#pragma once

// The script commands over camera holders and camera effects: "camCreate" makes a free camera,
// the camSet* and camPrepare* commands write its set and prepared parameters, "camCommit" and
// "camCommitPrepared" let them play out over a time, "camCommitted" and "camPreloaded" tell when
// that is done, and "cameraEffect" puts the view on an object through an effect of
// CfgCameraEffects. The handlers keep no state; the cameras (entity/camera/camera_holder.hpp,
// world/camera/camera_vehicle.hpp) and the world's
// effect do the work. Nothing is sent to other machines.
//
// RegisterCameraCommands adds them to a game state; a state that has them already is left as it
// is. Main thread only.

class GameState;

void RegisterCameraCommands(GameState& state);
