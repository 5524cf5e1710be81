#pragma once

// MergeRoad: appends one road level to a land segment's road mesh under a transform, welding
// each vertex to one the mesh already has: a vertex within 0.1 m² (squared distance) of a mesh
// vertex found through the vertex tree reuses it when its normal, clip flags and texture
// coordinates match too, and is otherwise added exactly on the nearest one, so that pieces meet
// without cracks. The faces follow, closed into sections: by named selection when the level has
// any (in the order of the number after a leading '>', a plain name counting 0), else section
// by section.
//
// Main thread (the segment build).

class Matrix4P;
class RoadVertexTree;
class Shape;

// The mesh's indices are 16-bit: a level that could take the mesh past 65,535 vertices is not
// merged (false), nor is anything of it added.
constexpr int kRoadMeshMaxVertices = 65535;
bool MergeRoad(Shape& mesh, const Shape& road, const Matrix4P& transform, RoadVertexTree& tree);

// The order key of a named selection: the decimal number after a leading '>' (0 when no digit
// follows) for a name of two characters or more, else 0.
int RoadSelectionOrderKey(const char* name);
