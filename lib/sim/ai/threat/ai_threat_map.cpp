#include "sim/ai/threat/ai_threat_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/diagnostics/frame_time_budget.hpp"
#include "core/math/math_utils.hpp"
#include "core/threads/job_system.hpp"
#include "entity/object.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "terrain/landscape.hpp"

namespace {

// Enemies faster than this (km/h) pass too quickly to threaten a place.
constexpr float kMapMaxSpeed = 150.0f;
// Squared distances (m²) between which the weight goes from 1 to the visibility.
constexpr float kFullWeightDistance2 = 400.0f;
constexpr float kVisibilityWeightDistance2 = 6400.0f;
// An enemy counts for a square only where the terrain lets it see more than this.
constexpr float kMinVisibility = 0.5f;
// The height above the ground of the point a square is threatened at.
constexpr float kSquareEyeHeight = 3.0f;
// Each forest density step (0 to 3) takes this share of the threat.
constexpr float kForestShare = 0.3f;
// The threat sum per byte step, and the change amount per byte step.
constexpr float kThreatScale = 0.02f;
constexpr float kChangePerStep = 50.0f;

class LandscapeTerrain : public AIMapTerrain {
public:
  int Size() const override { return TheLandscape ? TheLandscape->GetLandRange() : 0; }
  float SquareSize() const override { return TheLandscape ? TheLandscape->GetLandGrid() : 50.0f; }
  float SurfaceY(float x, float z) const override { return TheLandscape ? TheLandscape->SurfaceY(x, z) : 0.0f; }
  float Visible(const Vector3& from, const Vector3& to) const override {
    return TheLandscape ? TheLandscape->Visible(from, to) : 1.0f;
  }
  int Geography(int x, int z) const override {
    const Landscape* land = TheLandscape;
    if (!land) return 0;
    // The terrain grid may be finer than the landscape squares: the flags at the square's centre.
    const float g = land->GetLandGrid();
    const float t = land->GetTerrainGrid();
    if (!(t > 0.0f) || g == t) return land->GetGeography(x, z);
    const int tx = static_cast<int>(std::floor((static_cast<float>(x) + 0.5f) * g / t));
    const int tz = static_cast<int>(std::floor((static_cast<float>(z) + 0.5f) * g / t));
    return land->GetGeography(tx, tz);
  }
};

int Byte(int32_t cell, int k) { return (cell >> (8 * k)) & 0xFF; }

}  // namespace

AIMapTerrain& LandscapeMapTerrain() {
  static LandscapeTerrain terrain;
  return terrain;
}

float IRScanRangeAt(const EntityAIType& type, float viewDistance) { return type.GetIRScanRange(viewDistance); }

AIMap::AIMap(AIMapTerrain* terrain, JobManager* jobs)
    : terrain_(terrain ? terrain : &LandscapeMapTerrain()), jobs_(jobs ? jobs : &GetJobSystem().Jobs()) {
  dirty_ = std::make_unique<QuadTree<uint8_t>>(256, 256, 0);
  Reset();
}

AIMap::~AIMap() { Cancel(); }

bool AIMap::IsBusy() const {
  const int state = GetState();
  return state == StateQueued || state == StateRunning;
}

int AIMap::WorkerCount() const { return jobs_->WorkerCount(); }

void AIMap::Submit() { jobs_->Submit(this, kJobDeadline); }

void AIMap::Cancel() {
  jobs_->Cancel(this);
  pending_.clear();
  active_.clear();
  inForce_.clear();
  rowInForceZ_ = -1;
  changed_.Clear();
  incoming_.clear();
  finished_.clear();
}

void AIMap::Reset() {
  Cancel();
  const int size = std::max(terrain_->Size(), 0);
  size_ = size;
  squareSize_ = terrain_->SquareSize();
  const int side = std::max(size, 1);
  dirty_ = std::make_unique<QuadTree<uint8_t>>(side, side, 0);
  rowDirty_.Resize(size);
  for (int i = 0; i < size; i++) rowDirty_[i] = 0;
  const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
  threat_ = std::make_unique<std::atomic<int32_t>[]>(cells);
  for (size_t i = 0; i < cells; i++) threat_[i].store(0, std::memory_order_relaxed);
  row_ = 0;
  column_ = 0;
}

int32_t AIMap::GetCell(int x, int z) const {
  if (x < 0 || z < 0 || x >= size_ || z >= size_) return 0;
  return threat_[static_cast<size_t>(z) * size_ + x].load(std::memory_order_relaxed);
}

bool AIMap::AddEvent(const AITargetInfo& info, bool remove) {
  if (!info.type) return false;
  // A remove goes out by the id the link keeps after its object died; an add needs the object.
  if (!remove && !info.GetObject()) return false;
  const ObjectId id = info.idExact.GetId();
  if (id.IsNull()) return false;
  auto event = std::make_unique<ThreatEvent>();
  event->key = id.Value();
  event->type = info.type;
  event->x = info.x;
  event->z = info.z;
  event->pos = info.pos;
  event->dir = info.dir;
  event->remove = remove;
  incoming_.push_back(std::move(event));
  return true;
}

void AIMap::HandOver() {
  if (IsBusy()) return;
  for (std::unique_ptr<ThreatEvent>& e : incoming_) {
    if (e->remove) {
      int last = -1;
      for (int i = static_cast<int>(pending_.size()) - 1; i >= 0; i--) {
        if (pending_[i]->key == e->key) {
          last = i;
          break;
        }
      }
      if (last >= 0 && !pending_[last]->remove && pending_[last]->type == e->type) {
        // The enemy left before the map learnt of it: neither event marks anything.
        finished_.push_back(std::move(pending_[last]));
        pending_.erase(pending_.begin() + last);
        finished_.push_back(std::move(e));
        continue;
      }
    }
    pending_.push_back(std::move(e));
  }
  incoming_.clear();
}

float AIMap::ReachOf(const EntityAIType& type) const {
  const float range = type.GetMaxWeaponRange();
  if (!(range > 0.0f)) return 0.0f;
  return std::min(range, std::max(IRScanRangeAt(type, runViewDistance_), runViewDistance_));
}

void AIMap::MarkCircle(int x, int z, float reach) {
  if (!(reach > 0.0f) || size_ <= 0 || !(squareSize_ > 0.0f)) return;
  const float gf = std::nearbyint(std::min(reach / squareSize_ + 0.5f, 1e6f));
  const int g = static_cast<int>(gf);
  const int i0 = std::max(0, z - g), i1 = std::min(size_ - 1, z + g);
  const int j0 = std::max(0, x - g), j1 = std::min(size_ - 1, x + g);
  const int64_t g2 = static_cast<int64_t>(g) * g;
  for (int i = i0; i <= i1; i++) {
    const int64_t di = i - z;
    bool any = false;
    for (int j = j0; j <= j1; j++) {
      const int64_t dj = j - x;
      if (dj * dj + di * di > g2) continue;
      dirty_->Set(j, i, 1);
      any = true;
    }
    if (any) rowDirty_[i] = 1;
  }
}

bool AIMap::ApplyEvent() {
  if (pending_.empty()) return false;
  std::unique_ptr<ThreatEvent> e = std::move(pending_.front());
  pending_.erase(pending_.begin());
  int match = -1;
  if (e->remove) {
    for (int i = 0; i < static_cast<int>(active_.size()); i++) {
      if (active_[i]->key == e->key) {
        match = i;
        break;
      }
    }
    // The squares its add marked, whatever the view distance is now.
    e->reach = match >= 0 ? active_[match]->reach : (e->type ? ReachOf(*e->type) : 0.0f);
  } else {
    e->reach = e->type ? ReachOf(*e->type) : 0.0f;
  }
  MarkCircle(e->x, e->z, e->reach);
  if (e->remove) {
    if (match >= 0) {
      finished_.push_back(std::move(active_[match]));
      active_.erase(active_.begin() + match);
    }
    finished_.push_back(std::move(e));
  } else {
    active_.push_back(std::move(e));
  }
  RebuildInForce();
  return true;
}

void AIMap::RebuildInForce() {
  inForce_.clear();
  rowInForceZ_ = -1;
  for (const std::unique_ptr<ThreatEvent>& e : active_) {
    const EntityAIType* type = e->type.GetRef();
    // Enemies without weapons, and those too fast to hold a place, threaten no square.
    if (!type || !(e->reach > 0.0f) || type->maxSpeed > kMapMaxSpeed) continue;
    inForce_.push_back(InForce{e->x, e->z, e->reach * e->reach, e->pos, e->dir, type, 0, 0});
  }
}

void AIMap::ProcessAllEvents() {
  if (IsBusy()) return;
  runViewDistance_ = viewDistance_;
  while (ApplyEvent()) {
  }
}

void AIMap::RecomputeSquare(int x, int z) {
  if (x < 0 || z < 0 || x >= size_ || z >= size_) return;
  const float s = squareSize_;
  const float px = (static_cast<float>(x) + 0.5f) * s;
  const float pz = (static_cast<float>(z) + 0.5f) * s;
  const Vector3 p(px, std::max(terrain_->SurfaceY(px, pz), 0.0f) + kSquareEyeHeight, pz);
  float a[EntityAIType::kTypeClassCount] = {0.0f, 0.0f, 0.0f};
  const float s2 = s * s;
  if (z != rowInForceZ_) {
    // An event that misses the square of its own column in this row misses the whole row: the
    // distance below only grows with the columns between.
    rowInForce_.clear();
    // Each keeps the columns within its reach on this row, one more on either side so that the
    // exact test below decides at the edge.
    for (const InForce& e : inForce_) {
      const float dz = static_cast<float>(z - e.z);
      if (e.reach2 < dz * dz * s2) continue;
      InForce& kept = rowInForce_.emplace_back(e);
      const float half = std::floor(std::sqrt(std::max(e.reach2 / s2 - dz * dz, 0.0f))) + 1.0f;
      const float span = std::min(half, static_cast<float>(size_));
      kept.x0 = e.x - static_cast<int32_t>(span);
      kept.x1 = e.x + static_cast<int32_t>(span);
    }
    rowInForceZ_ = z;
  }
  for (const InForce& e : rowInForce_) {
    if (x < e.x0 || x > e.x1) continue;
    const float dx = static_cast<float>(x - e.x), dz = static_cast<float>(z - e.z);
    const float d2 = (dx * dx + dz * dz) * s2;
    if (e.reach2 < d2) continue;
    const float v = terrain_->Visible(e.pos, p);
    if (!(v > kMinVisibility)) continue;
    const float c = Vector3::CosAngle(e.dir, p - e.pos);
    const float t = Interpolate(d2, kFullWeightDistance2, kVisibilityWeightDistance2, 1.0f, v);
    const EntityAIType::ThreatValues threat = e.type->GetStrategicThreat(d2, t, c);
    for (int k = 0; k < EntityAIType::kTypeClassCount; k++) a[k] += threat.v[k];
  }
  const int forest = (terrain_->Geography(x, z) >> 7) & 3;
  const float f = 1.0f - kForestShare * static_cast<float>(forest);
  std::atomic<int32_t>& cell = threat_[static_cast<size_t>(z) * size_ + x];
  const int32_t old = cell.load(std::memory_order_relaxed);
  int32_t fresh = old & static_cast<int32_t>(0xFF000000u);  // byte 3 is left as it is
  float amount = 0.0f;
  for (int k = 0; k < 3; k++) {
    const float value = std::nearbyint(a[k] * f * kThreatScale);
    const int b = !(value > 0.0f) ? 0 : value > 255.0f ? 255 : static_cast<int>(value);
    amount += static_cast<float>(std::abs(b - Byte(old, k))) * kChangePerStep;
    fresh |= b << (8 * k);
  }
  cell.store(fresh, std::memory_order_relaxed);
  dirty_->Set(x, z, 0);
  if (amount > 0.0f) changed_.Add(ThreatChange{x, z, amount});
}

bool AIMap::ExamineAtCursor() {
  if (dirty_->Get(column_, row_) == 0) return false;
  RecomputeSquare(column_, row_);
  return true;
}

bool AIMap::OutOfTime(bool inBudget) const {
  return inBudget && GFrameTimeBudget().TimeLeft(kBudgetCategory) <= 0.0f;
}

bool AIMap::Update(bool inBudget) {
  // The run's view distance: the main thread changes its copy only while the job is idle.
  runViewDistance_ = viewDistance_;
  lastExamined_ = lastRecomputed_ = lastRows_ = 0;
  std::unique_ptr<FrameTimeBudgetScope> slice;
  if (inBudget) slice = std::make_unique<FrameTimeBudgetScope>(kBudgetCategory, GFrameTimeBudget());

  for (int i = 0; i < kEventsPerRun; i++) {
    if (IsRequested()) return false;
    if (OutOfTime(inBudget) || !ApplyEvent()) break;
  }
  if (size_ <= 0) return true;

  const int total = size_ * size_;
  int n = total;
  int recomputed = 0;
  int rowsLeft = kRowsPerRun;
  // Records what the run did however it ends.
  struct Tally {
    AIMap& map;
    const int& n;
    const int& recomputed;
    int total;
    ~Tally() {
      map.lastExamined_ = total - std::max(n, 0);
      map.lastRecomputed_ = recomputed;
    }
  } tally{*this, n, recomputed, total};

  const auto stopped = [&]() -> int {
    // 1: the run ends; 2: a stop was requested.
    if (IsRequested()) return 2;
    if (recomputed >= kRecomputationsPerRun || n <= 0 || OutOfTime(inBudget)) return 1;
    return 0;
  };

  if (column_ != 0) {
    // A row left half done: squares before the cursor may have been marked since.
    bool dirtyBefore = false;
    for (int j = 0; j < column_ && !dirtyBefore; j++) dirtyBefore = dirty_->Get(j, row_) != 0;
    for (;;) {
      if (const int end = stopped()) return end == 1;
      if (ExamineAtCursor()) recomputed++;
      n--;
      if (++column_ >= size_) {
        column_ = 0;
        if (!dirtyBefore) rowDirty_[row_] = 0;
        row_ = (row_ + 1) % size_;
        lastRows_++;
        rowsLeft = kRowsPerRun - 1;
        break;
      }
    }
  }
  for (;;) {
    while (rowDirty_[row_] == 0) {
      row_ = (row_ + 1) % size_;
      n -= size_;
      if (n <= 0) return true;
    }
    while (column_ < size_) {
      if (const int end = stopped()) return end == 1;
      if (ExamineAtCursor()) recomputed++;
      n--;
      column_++;
    }
    column_ = 0;
    rowDirty_[row_] = 0;
    row_ = (row_ + 1) % size_;
    lastRows_++;
    if (--rowsLeft <= 0) return true;
  }
}
