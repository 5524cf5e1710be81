// Sensor matrix cell scheduling: due times, queueing and record refresh.

#include "sim/armed/sensing/sensor_schedule.hpp"

#include <algorithm>

#include "sim/armed/entity_ai.hpp"

// The distance band uses the positions of now, the change is measured from the last evaluation, so
// a cell's due time moves between calls and has to be computed afresh each time.
Time SensorNextCheckTime(const SensorCell& cell, const SensorParty& observer, const Vector3& targetPosition,
                         const EntityAI* target) {
  if (!observer.hasBrainVehicle) return Time(Time::kMax);
  const float d2 = (observer.position - targetPosition).SquareSize();
  float interval = cell.interval;
  if (d2 > 40000.0f) {
    interval *= 2.0f;
    if (d2 > 360000.0f) interval *= 2.0f;
  } else if (d2 < 2500.0f) {
    interval *= 0.25f;
  }
  // Subtracted before the factor of 10, so each unit of change brings the check 10 s forward. A
  // pair 300 m apart with an interval of 1 starts from 2; a target displaced by 0.5 leaves 1.5,
  // due 15 s after the last check.
  interval -= target ? target->SeenStateDifference(cell.targetSeen) : targetPosition.Distance(cell.targetAt);
  interval -= observer.entity ? observer.entity->SeenStateDifference(cell.observerSeen)
                              : observer.position.Distance(cell.observerAt);
  interval = std::max(interval, 0.0f);
  return cell.lastCheck.AddSeconds(interval * 10.0f);
}

void SensorSchedule::Resize(int rows, int columns) {
  rows_.assign(rows, SensorParty{});
  columns_.assign(columns, SensorParty{});
  rowRecords_.assign(rows, SensorRowRecord{});
  columnRecords_.assign(columns, SensorColumnRecord{});
  // Cells lie row by row. The cast comes before the product so that it is computed in size_t and
  // not in int.
  cells_.assign(static_cast<size_t>(rows) * columns, SensorCell{});
}

// Never shrinks, and rows and columns keep their indices, so requests already queued still name
// the right cells.
void SensorSchedule::Grow(int rows, int columns) {
  const int oldRows = Rows();
  const int oldColumns = Columns();
  rows = std::max(rows, oldRows);
  columns = std::max(columns, oldColumns);
  if (rows == oldRows && columns == oldColumns) return;
  std::vector<SensorCell> cells(static_cast<size_t>(rows) * columns);
  for (int r = 0; r < oldRows; r++) {
    for (int c = 0; c < oldColumns; c++) {
      // The stride changes with the column count: growing from 3 to 5 columns moves cell (1, 2)
      // from index 5 to index 7. Cell() takes its stride from columns_.size(), so the cells and
      // columns_ must change together.
      cells[static_cast<size_t>(r) * columns + c] = cells_[static_cast<size_t>(r) * oldColumns + c];
    }
  }
  cells_.swap(cells);
  rows_.resize(rows);
  columns_.resize(columns);
  rowRecords_.resize(rows);
  columnRecords_.resize(columns);
}

void SensorSchedule::ClearRow(int row) {
  if (row < 0 || row >= Rows()) return;
  for (int c = 0; c < Columns(); c++) Cell(row, c) = SensorCell{};
  rows_[row] = SensorParty{};
  rowRecords_[row] = SensorRowRecord{};
  // The reset cells are no longer flagged as queued, so a request left behind could be joined by a
  // second one for the same cell, and would name the new owner.
  std::erase_if(queue_, [row](const Request& q) { return q.row == row; });
}

void SensorSchedule::ClearColumn(int column) {
  if (column < 0 || column >= Columns()) return;
  for (int r = 0; r < Rows(); r++) Cell(r, column) = SensorCell{};
  columns_[column] = SensorParty{};
  columnRecords_[column] = SensorColumnRecord{};
  std::erase_if(queue_, [column](const Request& q) { return q.column == column; });
}

// Does not check its indices; ScheduleRow and ScheduleColumn do that.
void SensorSchedule::ScheduleCell(int row, int column, Time at) {
  SensorCell& cell = Cell(row, column);
  // Keeps a cell to one request at a time. Whoever evaluates it must clear the flag, or the cell
  // is never queued again.
  if (cell.queued) return;
  if (at < SensorNextCheckTime(cell, rows_[row], columns_[column].position, columns_[column].entity)) return;
  cell.queued = 1;
  queue_.push_back(Request{row, column});
}

void SensorSchedule::ScheduleRow(int row, Time at) {
  if (row < 0 || row >= Rows()) return;
  for (int c = 0; c < Columns(); c++) {
    if (columns_[c].exists) ScheduleCell(row, c, at);
  }
}

void SensorSchedule::ScheduleColumn(int column, Time at) {
  if (column < 0 || column >= Columns()) return;
  for (int r = 0; r < Rows(); r++) {
    if (rows_[r].exists) ScheduleCell(r, column, at);
  }
}

// Evaluates at once, whatever the due times, and includes columns whose target does not exist, so
// the callback must cope with those. The counter goes up by one per row or column, not per cell.
void SensorSchedule::RecomputeRow(int row, const Evaluate& evaluate) {
  recomputed_++;
  for (int c = 0; c < Columns(); c++) evaluate(row, c, Cell(row, c));
}

void SensorSchedule::RecomputeColumn(int column, const Evaluate& evaluate) {
  recomputed_++;
  for (int r = 0; r < Rows(); r++) evaluate(r, column, Cell(r, column));
}

void SensorSchedule::RefreshRecords(const std::vector<SensorRowRecord>& rows,
                                    const std::vector<SensorColumnRecord>& columns, const Evaluate& evaluate) {
  for (int r = 0; r < Rows() && r < static_cast<int>(rows.size()); r++) {
    // A row without an observer keeps its old record, so a change made meanwhile is noticed once
    // the observer exists. Rows beyond the end of the given list are left alone.
    if (!rows_[r].exists || rows[r] == rowRecords_[r]) continue;
    rowRecords_[r] = rows[r];
    RecomputeRow(r, evaluate);
  }
  for (int c = 0; c < Columns() && c < static_cast<int>(columns.size()); c++) {
    // Runs after the rows, so a cell whose row and column both changed is evaluated twice.
    if (!columns_[c].exists || columns[c] == columnRecords_[c]) continue;
    columnRecords_[c] = columns[c];
    RecomputeColumn(c, evaluate);
  }
}
