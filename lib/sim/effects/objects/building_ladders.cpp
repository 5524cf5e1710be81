// Buildings' path graphs, ladders and the ladder actions soldiers are offered.

#include <algorithm>
#include <cstdio>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/string_utils.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// A ladder end farther than this from its nearest path node keeps the ladder out of the AI's
// graph (m).
constexpr float kLadderNodeReach2 = 1.0f;
// A soldier closer than this to a ladder end is offered to get on there (m).
constexpr float kLadderActionReach2 = 4.0f;

// Keeps each neighbour list free of duplicates. An edge shared by two polygons is met once per
// polygon, and without this check it would be listed twice. The link is one-way, so callers add
// the reverse one themselves.
void AddNeighbourOnce(BuildingPathNode& node, int neighbour) {
  for (int n : node.neighbours) {
    if (n == neighbour) return;
  }
  node.neighbours.Add(neighbour);
}

// The first vertex of a named selection of the level; -1 without it or without points.
int SelectionVertex(const Shape& level, const char* name) {
  const int index = level.FindNamedSel(name);
  if (index < 0) return -1;
  const IndexSelection& points = level.NamedSel(index).Points();
  return points.Size() > 0 ? points[0] : -1;
}

// The node nearest to the point (the first of equal ones); -1 for no node.
int NearestNode(const Shape& paths, int nodes, const Vector3& point, float& distance2) {
  int best = -1;
  distance2 = 0.0f;
  for (int i = 0; i < nodes && i < paths.NVertices(); i++) {
    const float d2 = (paths.Pos(i) - point).SquareSize();
    if (best < 0 || d2 < distance2) {
      // The strict comparison keeps the earlier of two equally near nodes. With no node at all,
      // distance2 stays 0, which looks like a perfect hit, so callers must test the returned index
      // before the distance.
      best = i;
      distance2 = d2;
    }
  }
  return best;
}

// Attaches a user action to every path node in the selections prefix1, prefix2 and so on. The
// numbering must have no gaps: with ActionBegin1 and ActionBegin3 in the model, the loop ends at
// the missing ActionBegin2 and the third is not read.
void MarkUserActions(const Shape& paths, const ParamEntryPtr& cls, const char* prefix, PathAction::Kind kind,
                     AutoArray<BuildingPathNode>& nodes, const char* modelName) {
  for (int k = 1;; k++) {
    char name[128];
    std::snprintf(name, sizeof(name), "%s%d", prefix, k);
    const int selection = paths.FindNamedSel(name);
    if (selection < 0) return;
    const ParamEntryPtr entry = cls.NotNull() && cls->IsClass() ? cls->FindEntry(name) : ParamEntryPtr();
    // A selection without a matching plain value in the class still marks its nodes, but with an
    // empty action name.
    const RStringCT action = entry.NotNull() && !entry->IsClass() ? entry->GetValue() : RStringCT();
    const IndexSelection& points = paths.NamedSel(selection).Points();
    for (int i = 0; i < points.Size(); i++) {
      const int v = points[i];
      if (v < 0 || v >= nodes.Size()) continue;
      if (nodes[v].action.NotNull()) {
        ReportMessage("Warning: Unaccessible ladder point for AI (already used for %s) in %s",
                      nodes[v].action->Name().IsEmpty() ? "ladder" : nodes[v].action->Name().CStr(), modelName);
      }
      // The new action replaces whatever the node held, so after the warning the last one written
      // stays. The -1 stands where ladder actions carry their ladder index.
      nodes[v].action = new PathAction(kind, -1, action);
    }
  }
}

}  // namespace

// These names are among those PerformLadderAction recognises, and PerformAction reaches it by
// name, so both sets must change together. kNone gives null, which PerformLadderAction refuses.
const char* LadderActionName(LadderAction action) {
  switch (action) {
    case LadderAction::kOnUp:
      return "LadderOnUp";
    case LadderAction::kOnDown:
      return "LadderOnDown";
    case LadderAction::kOff:
      return "LadderOff";
    default:
      return nullptr;
  }
}

void BuildingType::ReadPathGraph() {
  // Starting from empty lists lets the graph be read again without doubling nodes or ladders. The
  // entrances and positions are not rebuilt here.
  pathNodes.Clear();
  ladders.Clear();
  LODShape* model = GetShape();
  if (!model) return;
  const int pathLevel = model->FindPaths();
  const Shape* paths = pathLevel >= 0 ? model->GetLevelLocked(pathLevel) : nullptr;
  const char* modelName = model->GetName().CStr();
  // 1. The polygons' edges.
  if (paths) {
    // One node per vertex of the path level, so a node index is also a vertex index.
    // GetNodePosition and FindNearestNode depend on this.
    pathNodes.Resize(paths->NVertices());
    if (const FaceData* faces = paths->GetFaces()) {
      // The offset o is in bytes, since faces differ in vertex count; Next steps to the following
      // face.
      for (int o = 0; o < faces->Bytes(); o = faces->Next(o)) {
        const int n = faces->VertexCount(o);
        if (n < 2) continue;
        for (int i = 0; i < n; i++) {
          const int a = faces->Vertex(o, i);
          // The modulo closes the polygon: with n = 4 the edges are 0-1, 1-2, 2-3 and 3-0. A
          // two-vertex face yields its single edge twice, which AddNeighbourOnce absorbs.
          const int b = faces->Vertex(o, (i + 1) % n);
          if (a >= pathNodes.Size() || b >= pathNodes.Size() || a == b) continue;
          AddNeighbourOnce(pathNodes[a], b);
          AddNeighbourOnce(pathNodes[b], a);
        }
      }
    }
  }
  // 2. Ladders.
  const Shape* memory = model->MemoryLevel();
  const ParamEntryPtr cls = GetParamClass();
  const ParamEntryPtr list = memory && cls.NotNull() && cls->IsClass() ? cls->FindEntry("ladders") : ParamEntryPtr();
  if (list.NotNull() && list->IsArray()) {
    for (int i = 0; i < list->GetSize(); i++) {
      const IParamArrayValue& item = (*list)[i];
      // An entry is an array whose first two items name the top and the bottom selection, in that
      // order; further items are ignored.
      if (!item.IsArrayValue() || item.GetItemCount() < 2) continue;
      const RStringCT topName = item[0].GetValue();
      const RStringCT bottomName = item[1].GetValue();
      LadderInfo ladder;
      ladder.top = SelectionVertex(*memory, topName.CStr());
      ladder.bottom = SelectionVertex(*memory, bottomName.CStr());
      if (ladder.top < 0 || ladder.bottom < 0) {
        ReportMessage("Error: selection %s missing in memory LOD of model %s",
                      ladder.top < 0 ? topName.CStr() : bottomName.CStr(), modelName);
        // A skipped entry takes up no index. If the first of two configured ladders is dropped,
        // the second becomes ladder 0, so ladder indices follow this list and not the
        // configuration.
        continue;
      }
      // The ladder is recorded before its path nodes are looked for. One that fails the tests
      // below is still offered to soldiers through FindLadderAction; it only stays out of the path
      // graph.
      const int index = ladders.Add(ladder);
      if (!paths) continue;
      float topDistance2, bottomDistance2;
      const int topNode = NearestNode(*paths, pathNodes.Size(), memory->Pos(ladder.top), topDistance2);
      const int bottomNode = NearestNode(*paths, pathNodes.Size(), memory->Pos(ladder.bottom), bottomDistance2);
      if (topNode < 0 || bottomNode < 0) continue;
      // Both ends must be close to a node, as a link with one loose end would lead a path to a
      // place away from the ladder. The distances and the limit are squared.
      if (topDistance2 > kLadderNodeReach2 || bottomDistance2 > kLadderNodeReach2) continue;
      AddNeighbourOnce(pathNodes[topNode], bottomNode);
      // The edge alone doesn't tell a ladder from a walkable polygon edge; the action on each end
      // node does, and it carries the ladder's index.
      pathNodes[topNode].action = new PathAction(PathAction::kLadderTop, index, RStringCT());
      AddNeighbourOnce(pathNodes[bottomNode], topNode);
      pathNodes[bottomNode].action = new PathAction(PathAction::kLadderBottom, index, RStringCT());
    }
  }
  // 3. User-action points.
  if (paths) {
    // This runs after the ladders, so a user action on a ladder's end node replaces the ladder
    // action there, with a warning, while the edge between the two ends remains.
    MarkUserActions(*paths, cls, "ActionBegin", PathAction::kUserActionBegin, pathNodes, modelName);
    MarkUserActions(*paths, cls, "ActionEnd", PathAction::kUserActionEnd, pathNodes, modelName);
  }
  // 4.
  pathNodes.Realloc(pathNodes.Size());
  ladders.Realloc(ladders.Size());
  entrances.Realloc(entrances.Size());
  positions.Realloc(positions.Size());
}

bool Building::GetLadderEnds(int ladder, Vector3& top, Vector3& bottom) const {
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  const LODShape* model = GetShape();
  const Shape* memory = model ? model->MemoryLevel() : nullptr;
  if (!type || !memory || ladder < 0 || ladder >= type->ladders.Size()) return false;
  const LadderInfo& info = type->ladders[ladder];
  // Only the upper bound needs a test, because ReadPathGraph stores no ladder with a negative
  // vertex. On every false return top and bottom are left untouched.
  if (info.top >= memory->NVertices() || info.bottom >= memory->NVertices()) return false;
  // The memory points as the building's state animates them (a model that follows the terrain
  // puts them on it), then into the world.
  const int level = model->FindMemoryLevel();
  const ObjectVisualState& state = *GetVisualState();
  top = Transform() * AnimatePoint(state, level, info.top);
  bottom = Transform() * AnimatePoint(state, level, info.bottom);
  return true;
}

LadderAction Building::LadderActionFor(const EntityAI* unit, int ladder) const {
  if (!unit || unit->GetInVehicle() > 0 || unit->GetInVehicleLink()) return LadderAction::kNone;
  Vector3 top, bottom;
  if (!GetLadderEnds(ladder, top, bottom)) return LadderAction::kNone;
  const auto* man = dynamic_cast<const Man*>(unit);
  // Getting off is tested before destruction and distance, so a soldier already on this ladder can
  // leave it halfway up or after the building is destroyed.
  if (man && man->ladderBuilding.GetLink() == this && man->ladderIndex == ladder) return LadderAction::kOff;
  if (IsDestroyed()) return LadderAction::kNone;
  // The limit is a squared distance, so 4 means a reach of 2 m. The bottom is tested first: on a
  // ladder so short that both ends are in reach, climbing up is offered.
  if ((unit->Position() - bottom).SquareSize() < kLadderActionReach2) return LadderAction::kOnUp;
  if ((unit->Position() - top).SquareSize() < kLadderActionReach2) return LadderAction::kOnDown;
  return LadderAction::kNone;
}

// Returns the first ladder in list order that has something to offer, even if a later one is
// nearer. On -1 the action is kNone.
int Building::FindLadderAction(const EntityAI* unit, LadderAction& action) const {
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  action = LadderAction::kNone;
  for (int i = 0; type && i < type->ladders.Size(); i++) {
    action = LadderActionFor(unit, i);
    if (action != LadderAction::kNone) return i;
  }
  return -1;
}

// True means that the name was a ladder action, not that anything happened: a unit that is no Man,
// or a destroyed building when getting on, still gives true. Two spellings are accepted for each
// way of getting on, in any letter case.
bool Building::PerformLadderAction(const char* action, EntityAI* unit, int ladder) {
  if (!action) return false;
  Man* man = dynamic_cast<Man*>(unit);
  const bool on = CompareNoCase(action, "LadderOnUp") == 0 || CompareNoCase(action, "LadderUp") == 0;
  const bool onTop = CompareNoCase(action, "LadderOnDown") == 0 || CompareNoCase(action, "LadderDown") == 0;
  if (on || onTop) {
    // onTop tells StartLadder which end the soldier starts from: "LadderOnDown" gets on at the top
    // to climb down.
    if (man && !IsDestroyed()) man->StartLadder(this, ladder, onTop);
    return true;
  }
  if (CompareNoCase(action, "LadderOff") == 0) {
    if (man) man->DropLadder();
    return true;
  }
  return false;
}

void Building::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  EntityAIFull::GetActions(actions, unit, forPlayer);
  if (!unit) return;
  LadderAction offered = LadderAction::kNone;
  const int ladder = FindLadderAction(DynCast<EntityAI>(unit->GetPerson()), offered);
  if (ladder < 0 || offered == LadderAction::kNone) return;
  // kNone was ruled out above, so the last branch can only be kOff.
  const UIActionType type =
      offered == LadderAction::kOnUp ? ATLadderOnUp : offered == LadderAction::kOnDown ? ATLadderOnDown : ATLadderOff;
  actions.Add(new ActionLadder(type, this, ladder));
}

void Building::PerformAction(const Action& action, AIBrain* unit) {
  const UIActionType type = action.GetType();
  if (type == ATLadderOnUp || type == ATLadderOnDown || type == ATLadderOff) {
    // The type test above must come before the cast to ActionLadder, the class GetActions creates
    // for these three types. A null unit passes through as a null entity and the action then does
    // nothing.
    PerformLadderAction(UIActionTypeName(type), unit ? DynCast<EntityAI>(unit->GetPerson()) : nullptr,
                        static_cast<const ActionLadder&>(action).GetLadder());
    return;
  }
  EntityAIFull::PerformAction(action, unit);
}

namespace {

const Shape* BuildingPathLevel(const Object& building) {
  const LODShape* model = building.GetShape();
  const int level = model ? model->FindPaths() : -1;
  return level >= 0 ? model->GetLevelLocked(level) : nullptr;
}

int IndexOrNone(const AutoArray<int>& indices, int i) { return i >= 0 && i < indices.Size() ? indices[i] : -1; }

}  // namespace

int Building::GetEntrance(int i) const {
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  return type ? IndexOrNone(type->entrances, i) : -1;
}

int Building::GetPosition(int i) const {
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  return type ? IndexOrNone(type->positions, i) : -1;
}

// An invalid node gives the zero vector, which is also a possible position, so callers should keep
// the index below GetNodeCount.
Vector3 Building::GetNodePosition(int node) const {
  const Shape* paths = BuildingPathLevel(*this);
  if (!paths || node < 0 || node >= paths->NVertices()) return Vector3();
  return Transform() * paths->Pos(node);
}

// Searches for the nearest edge and returns the nearer end of it, which need not be the nearest
// node. For the point (4,0,1) and an edge from (0,0,0) to (10,0,0), t is 0.4 and the squared
// distance 1, so the end at (0,0,0) wins, even over a node at (4,0,3) whose own edges pass farther
// off. Nodes without neighbours are never found.
int Building::FindNearestNode(const Vector3& point, Vector3& nodePosition) const {
  nodePosition = Vector3();
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  const Shape* paths = BuildingPathLevel(*this);
  if (!type || !paths) return -1;
  // The graph comes from the type and the vertices from this object's model, so the smaller count
  // keeps both index ranges valid.
  const int nodes = std::min(type->pathNodes.Size(), paths->NVertices());
  int bestA = -1, bestB = -1;
  float best2 = 0.0f;
  for (int a = 0; a < nodes; a++) {
    const Vector3 from = Transform() * paths->Pos(a);
    for (int b : type->pathNodes[a].neighbours) {
      if (b < 0 || b >= nodes) continue;
      const Vector3 to = Transform() * paths->Pos(b);
      const Vector3 edge = to - from;
      const float length2 = edge.SquareSize();
      // Clamping t keeps the closest point between the two ends instead of on the endless line. An
      // edge of zero length counts as its start point, which avoids dividing by zero.
      const float t = length2 > 0.0f ? std::clamp((point - from).DotProduct(edge) / length2, 0.0f, 1.0f) : 0.0f;
      const float d2 = (from + edge * t - point).SquareSize();
      if (bestA < 0 || d2 < best2) {
        bestA = a;
        bestB = b;
        best2 = d2;
      }
    }
  }
  if (bestA < 0) return -1;
  const Vector3 atA = Transform() * paths->Pos(bestA);
  const Vector3 atB = Transform() * paths->Pos(bestB);
  const bool nearerB = (atB - point).SquareSize() < (atA - point).SquareSize();
  nodePosition = nearerB ? atB : atA;
  return nearerB ? bestB : bestA;
}

Vector3 Building::GetLadderEndPosition(int ladder, bool top) const {
  Vector3 topEnd, bottomEnd;
  if (!GetLadderEnds(ladder, topEnd, bottomEnd)) return Vector3();
  return top ? topEnd : bottomEnd;
}

// Null means either an invalid node or a node without an action. The pointer is borrowed from the
// type's graph, so it must not be kept across a new ReadPathGraph.
const PathAction* Building::GetNodeAction(int node) const {
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  if (!type || node < 0 || node >= type->pathNodes.Size()) return nullptr;
  return type->pathNodes[node].action.GetRef();
}

int Building::GetNodeCount() const {
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  const Shape* paths = BuildingPathLevel(*this);
  return type && paths ? std::min(type->pathNodes.Size(), paths->NVertices()) : 0;
}

int Building::GetNeighbourCount(int node) const {
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  if (!type || node < 0 || node >= type->pathNodes.Size()) return 0;
  return type->pathNodes[node].neighbours.Size();
}

// Meant to be used with i below GetNeighbourCount; outside that range, or for an invalid node, the
// result is -1, which is no node.
int Building::GetNeighbour(int node, int i) const {
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  if (!type || node < 0 || node >= type->pathNodes.Size()) return -1;
  const AutoArray<int>& neighbours = type->pathNodes[node].neighbours;
  return i >= 0 && i < neighbours.Size() ? neighbours[i] : -1;
}
