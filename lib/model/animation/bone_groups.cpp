/*
 * Copies one bone's finished matrix to the rest of its group, skipping the group's first entry.
 */
#include "model/animation/bone_groups.hpp"

void CopyMatrixToGroup(Matrix4P* matrices, int matrixCount, const Matrix4P& source, const AutoArray<int>& group) {
  for (int i = 1; i < group.Size(); i++) {
    const int index = group[i];
    if (index >= 0 && index < matrixCount) matrices[index] = source;
  }
}
