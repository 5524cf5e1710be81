#pragma once

// IPaths: what the AI asks of an object with a path network inside (a building): its entrances,
// the stored positions its units may take there, the nodes of its path graph with what a unit
// does at each, and its ladders. Objects offer it as a second base.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

class PathAction;

class IPaths {
public:
  virtual ~IPaths() = default;
  // The path-graph node of the i-th entrance or stored position; -1 out of range.
  virtual int GetEntrance(int i) const = 0;
  virtual int GetPosition(int i) const = 0;
  // A node's point in world coordinates (the zero vector for no such node).
  virtual Vector3 GetNodePosition(int node) const = 0;
  // The node nearest to the point along the graph's edges: the end, nearer the point, of the
  // edge passing closest to it, with its world position; -1 and the zero vector without edges.
  virtual int FindNearestNode(const Vector3& point, Vector3& nodePosition) const = 0;
  // A ladder's top or bottom in world coordinates (the zero vector for no such ladder).
  virtual Vector3 GetLadderEndPosition(int ladder, bool top) const = 0;
  // What a unit does at the node (a ladder end, a user action); null for nothing.
  virtual const PathAction* GetNodeAction(int node) const = 0;
  // The number of the first stored position whose world point lies within sqrt(maxDistance2)
  // of `point`; -1 for none.
  virtual int FindPosition(const Vector3& point, float maxDistance2) const = 0;
  // The number of the graph's nodes, and a node's neighbours along its edges (a ladder's two
  // end nodes are neighbours too); an object without a graph has none.
  virtual int GetNodeCount() const { return 0; }
  virtual int GetNeighbourCount(int node) const { return 0; }
  virtual int GetNeighbour(int node, int i) const { return -1; }
};

// The way from the node `start` down to the ground toward the point `to` off the building: the
// world positions of the nodes along the graph's edges (its ladders too) from `start` to the
// node on the ground (within a metre of the terrain under it) for which the way there plus the
// straight line on to `to` is shortest. False, with `way` empty, when no node on the ground can
// be reached from `start`.
bool FindWayToGround(const IPaths& paths, int start, const Vector3& to, AutoArray<Vector3>& way);
