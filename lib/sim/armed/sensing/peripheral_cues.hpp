#pragma once

// Peripheral vision cues: outside optics the player cannot see far into the corners of the
// screen, so the entity the camera is in draws small translucent marks for known units near the
// edge of the view, or at the screen border for units outside it, coloured by side, stronger for
// moving and nearer units.
//
// Main thread, once a frame for the viewer's entity.

#include <vector>

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"

class Engine;
class Texture;

// The mark size a target at distance d is looked up with: 0.5 below 20 m, 12 beyond 700 m, else
// 0.5 + (d - 20) x 0.016911766.
float PeripheralMarkSize(float distance);

struct PeripheralViewer {
  bool seatSees = false;  // bit 0x20 of the seat's view flags
  bool alive = true;
  float centreIntensity = 0.0f;  // the difficulty's two intensities
  float borderIntensity = 0.0f;
  bool throughOptics = false;  // view kind 1 and looking through optics
  float opticsDisable = 0.0f;  // the optics mode's opticsDisablePeripherialVision
  bool hideOwnGroup = false;   // difficulty option 7
  bool unconfirmedCivil = false;  // difficulty option 2
  float darkness = 0.0f;       // D, already limited (0 by day)
  float projection = 1.0f;     // the camera's projection scale
};

struct PeripheralTarget {
  Vector3 camera{0, 0, 1};   // in camera space: x right, y up, z depth
  float radius = 1.0f;
  float ownVisibility = 1.0f;    // at least its last shot's visibleFire
  float worldVisibility = 1.0f;  // the world's visibility of it at the mark size (0 beyond view)
  float fog = 0.0f;              // the fog level at its distance, 0..255
  int side = 0;                  // its known side
  bool hasCommander = true;
  bool ownGroup = false;
  bool otherGroup = false;
  bool confirmed = true;
  bool enemy = false;  // the viewer's centre holds its known side for an enemy
};

struct PeripheralMark {
  float x = 0.0f, y = 0.0f;  // normalised screen position, clamped into [-1, 1]
  float size = 0.0f;         // q
  float alpha = 0.0f;
  int side = 0;
  bool inside = true;  // the target projects inside the screen
};

// The marks the viewer draws this frame, in the targets' order.
std::vector<PeripheralMark> PeripheralMarks(const PeripheralViewer& viewer, const std::vector<PeripheralTarget>& targets);

// Draws the marks as textured quads (w = q x height, h = q x 0.5 x height) kept inside the
// screen; colour by relation to the viewer's side: enemy, friendly (side 3 too), neutral, other.
struct PeripheralColours {
  PackedColor enemy{0xFFFF0000u}, friendly{0xFF00FF00u}, neutral{0xFFFFFF00u}, other{0xFFFFFFFFu};
};
// relation(side): 0 friendly, 1 enemy, 2 neutral, anything else other.
void DrawPeripheralMarks(Engine& engine, const std::vector<PeripheralMark>& marks, Texture* texture,
                         const PeripheralColours& colours, int (*relation)(int side, const void* viewer),
                         const void* viewer);
