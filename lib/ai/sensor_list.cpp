/*
 * Keeps each sensor entity's row in two places, the link in the list and the index in the entity,
 * which adding, removing and cleaning up change together.
 */
#include "ai/sensor_list.hpp"

#include "entity/entity.hpp"

void SensorList::AddRow(Entity* entity) {
  if (!entity || entity->GetSensorRowIndex() >= 0) return;
  int row = -1;
  // A freed row is reused before the list grows, and rows never shift: with row 1 of 0 to 2 free,
  // the next entity gets 1.
  for (int i = 0; i < rows_.Size() && row < 0; i++) {
    if (rows_[i].IsNull()) row = i;
  }
  if (row >= 0) {
    rows_[row] = entity;
  } else {
    row = rows_.Add(SoftLink<Entity>(entity));
  }
  entity->SetSensorRowIndex(row);
}

int SensorList::GetRow(const Entity* entity) const {
  for (int i = 0; i < rows_.Size(); i++) {
    if (!rows_[i].IsNull() && rows_[i].GetLink() == entity) return i;
  }
  return -1;
}

void SensorList::RemoveRow(Entity* entity) {
  const int row = GetRow(entity);
  if (row >= 0) rows_[row].Free();
  if (entity) entity->SetSensorRowIndex(-1);
}

void SensorList::Cleanup() {
  for (int i = 0; i < rows_.Size(); i++) {
    if (Entity* e = rows_[i].GetLink()) e->SetSensorRowIndex(-1);
  }
  rows_.Clear();
}

int SensorList::RowCount() const {
  int n = 0;
  for (int i = 0; i < rows_.Size(); i++) {
    if (!rows_[i].IsNull()) n++;
  }
  return n;
}
