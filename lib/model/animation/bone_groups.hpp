#pragma once

// Bones that share one matrix: once the matrix of a group's first bone is computed, the other
// bones of the group take a copy of it.
//
// Any thread that owns the matrices.

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"

// matrices[group[i]] = source for i = 1 .. group.Size() - 1; a group of fewer than two bones
// changes nothing. Indices outside 0 .. matrixCount - 1 are passed over.
void CopyMatrixToGroup(Matrix4P* matrices, int matrixCount, const Matrix4P& source, const AutoArray<int>& group);
