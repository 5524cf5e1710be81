#pragma once

// SortObject: the scene's drawing record of one queued object, kept from frame to frame while
// the object is queued again, so the drawing can fade between its last and its new level. The
// draw list and the object share it (the object keeps a plain pointer, Object::GetDrawRecord,
// cleared when the record leaves the draw list). Its matrix caches are the DrawRecord tables
// that the drawing jobs fill.
//
// Main thread; drawing jobs read records after the budget while the main thread waits.

#include <cstdint>

#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "entity/drawing/draw_record.hpp"

class Landscape;
class LODShape;
class LODShapeWithShadow;
class Object;

// A transform, and whether it is relative to the camera.
struct PositionRecord {
  Matrix4P transform = Matrix4P(M3Identity, VZero);
  uint8_t cameraRelative = 0;

  // The transform in world space (the camera's transform applied when relative).
  Matrix4P ToWorld(const Matrix4P& cameraTransform) const {
    return cameraRelative ? cameraTransform * transform : transform;
  }
};

// Level bytes: 127 not drawn, 255 (-1) still to be chosen.
constexpr int8_t kLevelNone = 127;
constexpr int8_t kLevelChoose = -1;

class SortObject : public RefCount, public DrawRecord {
public:
  SortObject() = default;
  // Clears the three objects (each told through SetObject's rule).
  ~SortObject() override;

  // Replace the referenced object (counted); the old one is let go. The new object is told that
  // a drawing record references it; a landscape object (negative id) keeps its cell's object
  // list in use while the record holds it, and letting it go ends that use.
  void SetObject(Object* object);
  void SetRoot(Object* object);
  void SetParent(Object* object);
  Object* GetObject() const { return object_.object.GetRef(); }
  Object* GetRoot() const { return root_.object.GetRef(); }
  Object* GetParent() const { return parent_.object.GetRef(); }

  // Instances drawn: [firstInstance, endInstance) of the instance list (null: the object alone),
  // whose objects are instanceObjects[firstInstance .. endInstance - 1].
  const void* instanceList = nullptr;
  const Ref<Object>* instanceObjects = nullptr;
  int32_t firstInstance = 0;
  int32_t endInstance = 1;
  LODShape* shape = nullptr;
  PositionRecord position;
  // A proxy of a proxy (the head of a crew member on a vehicle's seat) is posed where its
  // parent is drawn, the parent's record's position when it queued it, not where the parent is
  // in the world; any other proxy is posed at its parent's render transform.
  PositionRecord parentPosition;
  bool parentPlaced = false;
  int32_t perFrameCount = 0;
  int32_t matrixSlot = -1;
  int8_t drawnLevel = kLevelChoose;
  int8_t shadowBufferLevel = kLevelChoose;
  int8_t shadowVolumeLevel = kLevelChoose;
  int8_t proxyLevel = kLevelChoose;
  int8_t transition[2] = {kLevelChoose, kLevelChoose};
  // The visible instances of a run entry: bit i for instance i (counted from firstInstance,
  // modulo 8); 255 all.
  uint8_t fade = 255;
  uint8_t frameTag = 0;
  uint8_t beyondAlphaLimit = 0;
  uint8_t cascadeMask = 255;
  int8_t passType = -1;
  int8_t requestedLevel = kLevelChoose;
  uint8_t clipMask = 0;
  uint8_t nearFlag = 0;
  float overdrawFactor = 1.0f;
  // The level cross-fade between transition[0] (at 0) and transition[1] (at 1); -1 none.
  float crossFade = -1.0f;
  int32_t frameId = 0;
  float radius = 0.0f;
  float distance2 = 0.0f;
  float lodTarget = 0.0f;
  float depthKey = 0.0f;
  float binValue = 0.0f;
  // The object's face count at the requested level, taken by the queueing while the object is at
  // hand, for the frame (frame id) and level it was taken for; the grouping asks the object
  // itself when they do not match (another entry point queued the record).
  int32_t requestedFaces = 0;
  int32_t requestedFacesFrame = 0;
  int8_t requestedFacesLevel = kLevelNone;
  // The records of the proxies that the budget queued for this record's object, kept from frame
  // to frame in the order they were queued (so a proxy keeps its level cross-fade), and how many
  // of them the current frame has queued so far.
  RefArray<SortObject> proxyRecords;
  int32_t proxyRecordsUsed = 0;

  // The object's face count at `level` (the requested one): the queueing's when it was taken for
  // this frame and level, else the object's answer.
  int RequestedLevelFaces(int level) const;

private:
  // A held object and the landscape whose object-list cell it keeps in use (null: none).
  struct Held {
    Ref<Object> object;
    Landscape* cellOwner = nullptr;
    int cellX = 0, cellZ = 0;
  };
  static void Replace(Held& field, Object* object);

  Held object_;
  Held root_;
  Held parent_;
};
