#pragma once

// AITargetInfo: what a whole side knows about one object, merged from the target lists of its
// groups, from mission start and from scripts: the side and type it is believed to be, where it
// was last seen, how precise that is and when. Accuracies run from 0 to 4 and decay to nothing
// over two hours (GetSideAccuracy, GetTypeAccuracy).
//
// AITargetIndex: the centre's index from object to record. It is keyed by the object's own
// soft-link tracker, which the record's pinned link holds for the record's whole life: the key
// never changes while the record is listed, it stays unique after the object died (a new object
// at the same address gets a new tracker) and a lookup needs no link of its own.
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "sim/armed/entity_ai.hpp"

class Object;
class TargetNormal;

// What a record becomes once it left the map, when a merge asks for its entry to be renewed.
// The type is not held: it is the record's or the merged target's, both alive until the record
// takes it.
struct AITargetMerge {
  int32_t side = 4;
  EntityAIType* type = nullptr;
  Vector3 dir{0.0f, 0.0f, 0.0f};
  int32_t x = 0;
  int32_t z = 0;
};

class AITargetInfo : public RefCount, public SerializeClass {
public:
  // Seconds after which a record no longer vouches for anything.
  static constexpr float kForgetAge = 7200.0f;

  AITargetInfo() = default;
  explicit AITargetInfo(Object* object);

  Object* GetObject() const { return idExact.GetLink(); }
  EntityAI* GetEntity() const;
  // The index key: the object's tracker; null for a record that names no object.
  const SoftLinkTracker* IdentityKey() const {
    const SoftLinkTracker* tracker = idExact.GetTracker();
    return tracker == NullSoftLinkTracker() ? nullptr : tracker;
  }

  // The accuracies the record still vouches for now (0 once 7202 s have passed), and the
  // decay factor of the last sighting alone.
  float GetSideAccuracy() const { return Decayed(accuracySide, timeSide); }
  float GetTypeAccuracy() const { return Decayed(accuracyType, timeType); }
  float GetTimeFactor() const { return Decayed(1.0f, time); }
  // The nearest square of a coordinate on the landscape grid (the floor of coordinate / size).
  static int32_t SquareOf(float coordinate, float squareSize);

  // Merges a group's newer knowledge of the object: the side when the knowledge is at least as
  // sure as min(the record's decayed side accuracy, 2.1), the type when it is surer, the position
  // when seen later and clearly better or moved beyond both errors, the vanished and destroyed
  // flags. True when the map entry must be renewed (a change of square, side, type, a heading
  // turned by about 30 degrees or more, vanished or destroyed); `next` then holds what the
  // record takes after it left the map. squareSize: the landscape's square (m).
  bool Merge(const TargetNormal& target, float squareSize, AITargetMerge& next);

  LSError Serialize(ParamArchive& ar) override;

  PinnedSoftLink<Object> idExact;
  int32_t side = 4;  // UNKNOWN
  Ref<EntityAIType> type;
  Vector3 realPos{0.0f, 0.0f, 0.0f};
  Vector3 pos{0.0f, 0.0f, 0.0f};
  Vector3 dir{0.0f, 0.0f, 0.0f};
  int32_t x = 0;
  int32_t z = 0;
  float accuracySide = 0.0f;
  Time timeSide{Time::kMin};
  float accuracyType = 0.0f;
  Time timeType{Time::kMin};
  float precisionPos = 0.0f;
  Time time{Time::kMin};
  // Not saved: whether the threat map holds an entry of the record, and the merged target's
  // flags.
  bool inMap = false;
  bool vanished = false;
  bool destroyed = false;

private:
  static float Decayed(float accuracy, Time since);
};

struct AITargetIndexTraits {
  using KeyType = const SoftLinkTracker*;
  static KeyType GetKey(const Ref<AITargetInfo>& item) { return item->IdentityKey(); }
  static unsigned int CalculateHashValue(KeyType key) {
    // Fibonacci hashing of the address; the low bits are alignment and carry nothing.
    const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<unsigned int>(v >> 32);
  }
  static int CmpKey(KeyType a, KeyType b) { return a == b ? 0 : 1; }
};

using AITargetIndex = MapStringToClass<Ref<AITargetInfo>, AutoArray<Ref<AITargetInfo>>, AITargetIndexTraits>;
