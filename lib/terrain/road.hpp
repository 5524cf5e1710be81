#pragma once

// Road: a road piece of the landscape, an object of kind road. Every road model has one shared
// RoadType, which decides whether pieces of that model can be destroyed: only a model with a
// collision geometry can, and only then may its pieces animate (fall apart) one by one; the
// others are flattened into drawing-shared, never-animated pieces. The show flag tells whether
// the piece is drawn while the global road switch is on.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/io/lserror.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring_pool.hpp"
#include "entity/object.hpp"

class ObjectDestroyAnim;

// The shared description of every road piece of one model.
class RoadType : public RefCount {
public:
  // The road type of a model name (compared without case) among those made so far; null when
  // none is.
  static RoadType* Find(const char* modelName);
  // A new type of the model the shape bank gives for the name (the model is prepared once, see
  // the .cpp), appended to the list of road types.
  static RoadType* Create(const char* modelName);
  // The same for a model already loaded (the one the bank gave for its name).
  static RoadType* Create(LODShape* model);
  // Forgets every road type (the landscape's reset; objects keep theirs counted).
  static void ClearAll();

  LODShape* GetModel() const { return model_.GetRef(); }
  // Null when the model's class in CfgNonAIVehicles has no destruction animation.
  const ObjectDestroyAnim* GetDestroyAnim() const { return destroyAnim_.GetRef(); }
  bool IsDestructible() const { return destructible_ != 0; }

  ~RoadType() override;

private:
  explicit RoadType(LODShape* model);

  Ref<LODShape> model_;
  Ref<ObjectDestroyAnim> destroyAnim_;
  uint8_t destructible_ = 0;
};

class Road : public Object {
  SIM_CLASS_TOKEN(Road, Object)
  // `shown`: the road type is flagged to show while the switch is on. The road type is the
  // model's (found by its name, else made).
  Road(LODShape* shape, int objectNumber, ObjectId id, bool shown);
  bool IsShownType() const { return shown_; }
  const RoadType* GetRoadType() const { return type_.GetRef(); }
  bool IsDestructible() const { return type_ && type_->IsDestructible(); }

  // The type's destruction animation when it has at least one entry, else null.
  const ObjectDestroyAnim* GetDestructionAnimation() const override;
  // Pieces of a road that never changes share one drawing of their level.
  bool CanShareLevelDrawing() const { return !IsDestructible(); }
  bool CanBeDestroyed() const { return IsDestructible(); }
  // Only a destructible road animates per object.
  int GetLevelDeformKind(int level) const override { return IsDestructible() ? Object::GetLevelDeformKind(level) : 0; }
  bool IsAnimated(int level) const { return GetLevelDeformKind(level) != 0; }
  // Roads are armoured alike, whatever their model says.
  static float GetArmor() { return 1200.0f; }
  float GetInvArmor() const override { return 1.0f / 1200.0f; }
  static float GetLogArmor();
  // Drawn whenever the road switch is off; with it on only when the type is flagged to show.
  int IsDrawable() const override { return !RoadSwitch() || shown_ ? 1 : 0; }

  // The global road switch (off by default).
  static bool RoadSwitch() { return roadSwitch_; }
  static void SetRoadSwitch(bool on) { roadSwitch_ = on; }

private:
  static bool roadSwitch_;
  bool shown_;
  Ref<RoadType> type_;
};

// RoadNet: the road network of the landscape, the road links of every land square. A link is
// one road piece with up to four connection points, each joined to at most one neighbouring
// link: point 0 the start of the piece, 1 its end, 2 and 3 the sides of a junction branch. The
// world file stores per link: a point count, the points, one type byte per point (version 24
// on), the id of the road object, then (version 16 on) the road object's model name and
// transform (orientation columns aside, up, direction, then the position; 12 floats). The joins
// are not stored: Connect makes them again after loading.
class Landscape;
class SerializeBinStream;

struct RoadLink;
// A way of a link: the link (null for none) and the way's number on it.
struct RoadWay {
  const RoadLink* link = nullptr;
  int32_t way = -1;
};

struct RoadLink {
  static constexpr int kMaxPoints = 4;
  AutoArray<Vector3> points;
  // The role of each point: 0 start, 1 end, 2 and 3 the two sides of a branch, -1 not known.
  AutoArray<int8_t> pointTypes;
  // The neighbour joined at the point of the same index; null for an open end. Points into the
  // network's own lists: valid while no link is added.
  RoadLink* connections[kMaxPoints] = {nullptr, nullptr, nullptr, nullptr};
  int32_t objectId = -1;
  RStringPooled model;
  Matrix4P transform;
  // Position locks of units standing on the link: inner standing, inner short stop, outer
  // standing, outer short stop. Changed by the lockers on the main thread; the network itself
  // stays as loaded.
  mutable uint16_t lockCounters[4] = {0, 0, 0, 0};

  // The standing (short-stop) pair packed: the inner counter clamped to 15 in bits 4-7 and,
  // unless `leaveOutOuter`, the outer one in bits 0-3; 0 is free.
  int GetLockState(bool leaveOutOuter) const { return PackLocks(0, 2, leaveOutOuter); }
  int GetShortStopLockState(bool leaveOutOuter) const { return PackLocks(1, 3, leaveOutOuter); }
  // One lock more or less on the inner or outer counter of the kind (never below 0).
  void ChangeLock(bool inner, bool shortStop, bool lock) const {
    uint16_t& c = lockCounters[(inner ? 0 : 2) + (shortStop ? 1 : 0)];
    if (lock && c < 0xFFFF) c++;
    if (!lock && c > 0) c--;
  }

  int PointCount() const { return points.Size(); }
  // (x, z) of the transform's position, the height midway between the lowest and the highest
  // point.
  Vector3 GetCenter() const;
  // 0 no points, 1 one point of type 0 (open at its end), 2 one point of type 1 ... see the .cpp.
  int GetShapeType() const;
  // Whether a connection is `other`, or (while depth, decreased on entry, stays positive) one of
  // the neighbours is connected to it within the remaining depth.
  bool IsConnected(const RoadLink* other, int depth) const;
  // Adds a connection point joined to `other`, keeping start, end and sides in their slots; a
  // fifth is refused with "No more slot to add connection at %s (%.1f,%.1f)".
  void AddConnection(const Vector3& point, RoadLink* other);

  // The way graph over the link: numbered places a mover can be at, each left through steps that
  // stay on the link (another way) or leave through an arm (a connection point) into the way at
  // which the neighbour is entered. Vehicles and walkers (pedestrian) have graphs of their own.
  int GetWayCount(bool pedestrian) const;
  int GetStepCount(int way, bool pedestrian) const;
  // The way a step leads to; no link when there is none.
  RoadWay GetNextWay(int way, bool pedestrian, int step) const;
  // The way at which a mover coming from `previous` arrives; no way when not joined to it.
  int EnterFrom(const RoadLink* previous, bool pedestrian) const;

private:
  int PackLocks(int inner, int outer, bool leaveOutOuter) const {
    const int i = lockCounters[inner] < 15 ? lockCounters[inner] : 15;
    const int o = lockCounters[outer] < 15 ? lockCounters[outer] : 15;
    return i << 4 | (leaveOutOuter ? 0 : o);
  }
};

// How far sideways from a road's middle a vehicle of width `vehicle` drives on a road of width
// `road`: min((road - vehicle) x 0.5 - 0.3, road x 0.25) when narrower than the road, else 0; a
// walker keeps just beyond the roadway's edge (road x 0.5 + 0.1).
float RoadLaneOffset(float road, float vehicle, bool pedestrian);

class RoadNet {
public:
  // An empty network of landRange x landRange cells.
  explicit RoadNet(int landRange = 0);
  // The links point at each other.
  RoadNet(const RoadNet&) = delete;
  RoadNet& operator=(const RoadNet&) = delete;

  // Reads the road block: for every land cell, x outer, an int32 count and that many links.
  // Counts are checked against the bytes left; on a bad count the stream's error is 4 and the
  // remaining cells stay empty. Returns the stream's error.
  LSError Load(SerializeBinStream& f);

  int LandRange() const { return landRange_; }
  // The links of land cell (x, z); empty outside the grid.
  const AutoArray<RoadLink>& Links(int x, int z) const;
  int LinkCount() const;
  // Files a link in land cell (x, z); nothing outside the grid.
  void Add(int x, int z, const RoadLink& link);
  // Builds the network from the landscape's road objects: a link per road object with a
  // roadway (connection points from the memory points "LB"/"PB" start, "LE"/"PE" end, "LD"/"LH"
  // and "PD"/"PH" sides, else the ends of its geometry), then joins them.
  void Build(Landscape& land);
  // Joins the links: points of links in neighbouring squares less than 1 m apart; unless
  // `loaded`, open points also to the nearest open point (or the middle) of a link within 10 m,
  // and every join is made mutual. Call after the last Add.
  void Connect(bool loaded);
  // The square of a coordinate (v / grid - 0.5 rounded half to even, clamped to the grid).
  int SquareOf(float v, float landGrid) const;
  void SetLandGrid(float landGrid) { landGrid_ = landGrid; }
  float LandGrid() const { return landGrid_; }

  // The queries read each link as the centre line through its points, a road kRoadHalfWidth
  // metres to either side; `landGrid` is the size of a land cell in metres. Only the links of
  // the 3 x 3 cells around the position are looked at.
  static constexpr float kRoadHalfWidth = 3.0f;
  // The first link (cells by z, then x, ascending) whose roadway, widened by the tolerance,
  // holds the position horizontally; null when none.
  const RoadLink* FindRoadAt(const Vector3& position, float tolerance, float landGrid) const;
  // Every link whose roadway holds the position so, each once, in the same order.
  void FindRoadsAt(const Vector3& position, float tolerance, float landGrid,
                   std::vector<const RoadLink*>& out) const;
  // A point on a road near `target`, preferably one at least `leastAhead` metres ahead of
  // `front` in the direction of the target: of the centre-line points that are, the one nearest
  // the target; else the centre-line point nearest the target. The vehicle's width and length
  // and the on-foot flag choose nothing in this least form (the links have no lanes). False
  // when no road lies in the cells around the target.
  bool FindRoadPointNear(Vector3& point, const Vector3& target, const Vector3& front, float leastAhead, float width,
                         float length, bool onFoot, float landGrid) const;

private:
  int landRange_;
  float landGrid_ = 50.0f;
  AutoArray<AutoArray<RoadLink>> cells_;
};
