#pragma once

// The contact search between a vehicle (or any object that collides) and another object: the
// pairs of convex components of their geometry levels that touch, posed in the two visual
// states, with one record per contact point in world space, and the same for the proxies of
// either (the crew of the other object, the proxy objects of the vehicle). The ground
// vehicles' TankOrCar::FindContacts and the landscape's object collision both run it.
//
// Main thread only.

class CollisionBuffer;
class Object;
class ObjectVisualState;

// Appends to the buffer the contacts of `vehicle` in `vehicleState` with `other` in
// `otherState`. Each record: position the contact point (on the vehicle's component), direction
// the unit push-out of the vehicle (out of the other object), under the depth (m),
// object the object touched, parent object the vehicle when the contact came from one of its
// proxies, component 100000 x the vehicle's component + the other's, level -1. Four rejections
// run before any pair is tested: the two collision spheres, the vehicle's sphere against the
// other's full box, the two posed boxes, and each pair's component spheres and boxes. Proxies
// nested deeper than Object::kMaxProxyDepth are not searched.
void FindObjectContacts(CollisionBuffer& buffer, Object& vehicle, Object& other, const ObjectVisualState& vehicleState,
                        const ObjectVisualState& otherState, int depth);
