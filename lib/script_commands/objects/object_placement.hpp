#pragma once

// The placement routines the object commands share: where a scripted entity starts
// (GetPlacementPosition), how it is created, placed and registered (CreateVehicleAt), how a
// script moves an object (ScriptMoveObject), how it deletes an entity (ScriptDeleteVehicle), and the three height conventions of script
// positions: above the surface (terrain, or the waves where the terrain is under water), above
// sea level, and above the terrain.
//
// Main thread only (the draws come from the global generator).

#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Entity;
class GameState;
class GameValue;
class LODShape;
class Object;
class ObjectVisualState;

// Placement specials (FindSpecialPlacement); an unknown name gives kPlacementUnknown, which acts
// as NONE.
enum PlacementSpecial { kPlacementNone = 0, kPlacementCargo, kPlacementFly, kPlacementForm, kPlacementCanCollide };
constexpr int kPlacementUnknown = static_cast<int>(0x80000000u);
int FindSpecialPlacement(const char* name);

// The start position of an entity a script creates: the script position (made a world
// position), moved to a mission marker picked at random among the names given (one draw per
// name, uniform over the names and the position itself; the last draw that finds a marker
// wins; names compare without regard to case), then to a uniform random point within the
// radius, keeping its height above the surface. False, with the error set in the state, for a
// malformed position, a markers value that is not an array of strings or a radius that is not
// a number.
bool GetPlacementPosition(GameState& state, const GameValue& positionValue, const GameValue& markersValue,
                          const GameValue& radiusValue, Vector3& position);

// Creates an entity of the named type at the world position, places it (a free spot nearby
// unless `special` is CAN_COLLIDE, the entity's own surface rule, a flying start for an air
// vehicle with FLY), initialises it when asked, lists it in the world (an armed entity that is
// not static gets the next VehiclesMap id) and, unless `local`, announces it in a multiplayer
// session. With `refuseCommanded` an entity that has a commanding unit is refused (a report
// line); with `keepHeight` the given height above the surface is kept. Null when nothing is
// made.
Ref<Entity> CreateVehicleAt(Vector3 position, const char* typeName, bool local, bool init, int special,
                            bool refuseCommanded, bool keepHeight);

// The lowest model-space height of the model's land-contact level (else its geometry level,
// else its first level, else the whole model's box); 0 without a model.
float ShapeLowestY(const LODShape* shape);
// The model point whose height ASL and ATL positions give: (0, lowest y, 0) for an entity,
// minus the bounding centre for other objects and static structures.
Vector3 GetLandContactOffset(const Object& object);
// The object's position in the state with its height above the surface under it.
Vector3 GetObjectPositionAGL(const Object& object, const ObjectVisualState& state);
// Puts the transform on the surface under its origin as the entity stands there: a person on
// the highest walkable surface, anything else on the terrain or the waves, fitted by the
// entity's own surface rule.
void PlaceTransformOnSurface(const Object& object, Matrix4P& transform);

// Deletes an entity as a script does, on this machine: only entities the mission placed or
// created (object kind KindEntity); a player's soldier stays; any other soldier leaves his group
// (its centre picks a new leader when he led it) and his brain; a vehicle throws out its crew at
// once. The entity is then marked for deletion.
void ScriptDeleteVehicle(Entity& entity);

// The common end of the moving commands: a soldier sitting in a vehicle gets out to the place;
// otherwise the object moves there (a local one at once; the owner of a remote one is asked).
void ScriptMoveObject(Object& object, const Matrix4P& transform);
