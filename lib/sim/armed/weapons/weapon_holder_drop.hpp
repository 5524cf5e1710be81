#pragma once

// Laying a single weapon or magazine on the ground in a weapon holder of its own: a free place
// near the wanted one (no landscape object or entity within its radius), a random heading, the
// holder made, placed on the ground, started ("Init"), added to the world's simulation and
// announced to the session; the holder's cargo change is what the session learns of the item.
// Main thread only.

class Entity;
class Magazine;
class Matrix4P;
class Vector3;
class WeaponType;

namespace WeaponHolder {

// No object with a type (landscape object or entity) lies within its radius (at least 1 m) of
// the point, measured on the ground.
bool IsPlaceFree(const Vector3& point);
// The point or one of the eight around it (a third of a 32nd of the land grid apart) is free.
bool FindPlaceNearby(const Vector3& point);
// Moves the transform to a free place near its position (on a 32nd of the land grid, nearest
// first) and turns it to a random heading; false when none is found.
bool FindFreePlace(Matrix4P& transform);
// A new holder at a free place near the transform takes the item; false (with a report line
// when the holder took nothing) when there is no place or no holder.
bool DropWeapon(const Matrix4P& transform, WeaponType* weapon);
bool DropMagazine(Magazine* magazine, const Matrix4P& transform);
// A holder just added to the world is made in the session (the network manager's creation of a
// slowly simulated entity), unless this machine is a network client: a machine of a session
// that is not its server. Without a session the network manager does nothing with it.
void Announce(Entity& holder);

}  // namespace WeaponHolder
