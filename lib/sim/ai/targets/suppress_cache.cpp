/*
 * Turns bullet paths into per-square records of sources and cell bits, and reads them back as a
 * fear value for a unit. A shot is walked square by square; each square's field merges it into a
 * source slot or gives it one, then a finer walk sets that slot's bit in the cells passed low. A
 * query goes the other way: cell bits name slots, slots name shooters, and the querier's factors
 * weigh them. Slot and bits must stay in step, so a slot's bits are cleared before it changes
 * hands. Ages are measured against the shared clock `now`.
 */
#include "sim/ai/targets/suppress_cache.hpp"

#include <algorithm>
#include <cmath>

#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "terrain/landscape.hpp"

namespace {

// Two shots of a source lie within 15 degrees of each other.
constexpr float kSuppressSameDirection = 0.9659258f;
constexpr int kSuppressCells = SuppressFieldFull::kCells;
// A bullet suppresses the cells it leaves within this height of the ground (m).
constexpr float kSuppressLowFlight = 2.0f;

int32_t SuppressIdOf(const Object* object) { return object ? object->GetObjectId().Value() : 0; }

// The unsigned cast of z keeps a negative z from spreading its sign bits over x in the upper half.
int64_t SuppressFieldKey(int x, int z) { return (static_cast<int64_t>(x) << 32) | static_cast<uint32_t>(z); }

// Rounds toward minus infinity, so cell -1 belongs to square -1 (-((1 + 31) / 32)); plain division
// would put it in square 0.
int SuppressFloorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// The nearest integer, halves to the even one.
int SuppressRound(float v) { return static_cast<int>(std::nearbyint(v)); }

// Walks the cells of size `cell` that the horizontal track of from + u * t crosses for t in
// [0, length]: visit(ix, iz, tIn, tOut) per cell, in order.
template <class Visit>
void SuppressWalkCells(const Vector3& from, const Vector3& u, float length, float cell, Visit&& visit) {
  int ix = static_cast<int>(std::floor(from.x / cell));
  int iz = static_cast<int>(std::floor(from.z / cell));
  // An axis with almost no movement gets a huge inverse instead of a division by zero, which
  // normally puts its next crossing far beyond the track's end.
  const float invX = std::fabs(u.x) < 1e-10f ? (u.x < 0.0f ? -1e10f : 1e10f) : 1.0f / u.x;
  const float invZ = std::fabs(u.z) < 1e-10f ? (u.z < 0.0f ? -1e10f : 1e10f) : 1.0f / u.z;
  const int stepX = invX > 0.0f ? 1 : -1;
  const int stepZ = invZ > 0.0f ? 1 : -1;
  float nextX = ((ix + (stepX > 0 ? 1 : 0)) * cell - from.x) * invX;
  float nextZ = ((iz + (stepZ > 0 ? 1 : 0)) * cell - from.z) * invZ;
  // The parameter t runs along u, so with u.x = 0.5 and 50 m cells an x border is met every 100
  // units of t.
  const float deltaX = cell * std::fabs(invX);
  const float deltaZ = cell * std::fabs(invZ);
  float t = 0.0f;
  // A track no longer than the landscape is wide crosses few cells; the bound only guards
  // against a degenerate walk.
  for (int guard = 0; guard < 1 << 16 && t < length; guard++) {
    const float out = std::min(std::min(nextX, nextZ), length);
    visit(ix, iz, t, out);
    t = out;
    // On a tie z steps first, so a track through a corner also visits the z neighbour, with tIn
    // equal to tOut.
    if (nextX < nextZ) {
      ix += stepX;
      nextX += deltaX;
    } else {
      iz += stepZ;
      nextZ += deltaZ;
    }
  }
}

}  // namespace

// The straight part meets both ends: 1 at 5 s, 0.55 at 30 s and 0.01 at 60 s. It stays above zero,
// so an old source fades but still counts.
float SuppressAgeFactor(float seconds) {
  if (seconds < 5.0f) return 1.0f;
  if (seconds > 60.0f) return 0.01f;
  return 1.0f - (seconds - 5.0f) * 0.018f;
}

float SuppressFactors::Find(int32_t id) const {
  for (int i = 0; i < pairs_.Size(); i++) {
    if (pairs_[i].id == id) return pairs_[i].factor;
  }
  return 0.0f;
}

void SuppressFactors::Build(const AIBrain& brain) {
  Clear();
  const Entity* own = brain.GetVehicle();
  // Added before the targets because Find returns the first match; the loop below also skips the
  // own vehicle.
  Add(SuppressIdOf(own), 1e-7f);
  const AIGroup* group = brain.GetGroup();
  if (!group) return;
  const TargetList& targets = group->GetTargets();
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < targets.Count(sub); i++) {
      const TargetNormal* target = targets.Get(sub, i);
      EntityAI* object = target ? target->GetObject() : nullptr;
      auto* armed = dynamic_cast<EntityAIFull*>(object);
      if (!armed || object == own || !target->IsKnownAndDelayPassed() || !armed->IsCombatUnit()) continue;
      // The records keep no level of the fire a target lays down itself: it counts as none.
      const float fire = 0.0f;
      Add(SuppressIdOf(object), target->sideClass == 2 ? (1.0f - fire) * 1000.0f : (1.0f - fire) * 1e-6f);
    }
  }
}

int SupressIdList::AddSource(const Object* shooter, const Vector3& shooterPos, const Vector3& direction, float factor,
                             float range) {
  return AddSource(SuppressIdOf(shooter), shooterPos, direction, factor, range);
}

// First tries to refresh a slot holding the same fire, otherwise takes the weakest one. The
// direction must be of unit length, since the dot product is compared with a cosine.
int SupressIdList::AddSource(int32_t id, const Vector3& shooterPos, const Vector3& direction, float factor,
                             float range) {
  if (id == 0) return -1;
  const float strength = factor * range;
  // Three operative cells: 4.6875 m for a 50 m square.
  const float near = 3.0f * landGrid / kSuppressCells;
  for (int i = 0; i < kSlots; i++) {
    SuppressSource& s = slots_[i];
    if (s.state != 2 || s.sourceId != id || s.factor != factor) continue;
    if (s.direction.DotProduct(direction) < kSuppressSameDirection) continue;
    if ((s.shooterPos - shooterPos).SquareSize() > near * near) continue;
    // A merge renews only time and strength; position and direction stay those of the first shot,
    // so later shots are compared with that one and the match can't drift.
    s.time = now;
    s.strength = strength;
    return i;
  }
  int chosen = -1;
  // Starting from the new shot's own strength means only a weaker slot can be taken. A slot of
  // strength 100 aged 30 s counts 55, so a shot of 60 may replace it and one of 50 may not. A free
  // slot has strength 0 and ends the search.
  float weakest = strength;
  for (int i = 0; i < kSlots; i++) {
    const SuppressSource& s = slots_[i];
    const float w = s.strength * SuppressAgeFactor(static_cast<float>(now - s.time));
    if (w >= weakest) continue;
    chosen = i;
    weakest = w;
    if (w <= 0.0f) break;
  }
  if (chosen < 0) return -1;
  // Must come before the slot is overwritten: in a field this clears the old source's bits, which
  // would otherwise credit its cells to the new shooter.
  OnReuse(chosen);
  SuppressSource& s = slots_[chosen];
  s.state = 2;
  s.sourceId = id;
  s.shooterPos = shooterPos;
  s.direction = direction;
  s.time = now;
  s.factor = factor;
  s.strength = strength;
  return chosen;
}

// Uses the factor, not the strength, which only decides who keeps a slot. A shooter missing from
// the factors gives 0.
float SupressIdList::SourceValue(int slot, const SuppressFactors& factors) const {
  const SuppressSource& s = slots_[slot];
  return factors.Find(s.sourceId) * s.factor * SuppressAgeFactor(static_cast<float>(now - s.time));
}

float SupressIdList::TotalValue(const SuppressFactors& factors) const {
  float sum = 0.0f;
  for (int i = 0; i < kSlots; i++) {
    if (slots_[i].state == 2) sum += SourceValue(i, factors);
  }
  return sum;
}

// Bit i of the mask stands for slot i. The strongest source wins instead of adding up: values 3
// and 5 give 5. Both indices must lie in 0..31, as CellMask doesn't check them.
float SuppressFieldFull::GetCellValue(int cellX, int cellZ, const SuppressFactors& factors) const {
  uint32_t mask = CellMask(cellX, cellZ);
  float best = 0.0f;
  for (int i = 0; mask; i++, mask >>= 1) {
    if (mask & 1u) best = std::max(best, SourceValue(i, factors));
  }
  return best;
}

void SuppressFieldFull::RemoveSource(const Object* object) {
  const int32_t id = SuppressIdOf(object);
  for (int i = 0; i < kSlots; i++) {
    if (slots_[i].state != 2 || slots_[i].sourceId != id) continue;
    OnReuse(i);
    slots_[i] = SuppressSource();
  }
}

void SuppressFieldFull::OnReuse(int slot) {
  const uint32_t keep = ~(1u << slot);
  for (uint32_t& cell : cells) cell &= keep;
}

SuppressCache::SuppressCache(float grid, int range, SurfaceFunction surface)
    : grid_(grid), range_(range), surface_(std::move(surface)) {}

// The surface function holds a reference to the landscape, and grid and range are read from it on
// each call, so the landscape must outlive the cache.
SuppressCache::SuppressCache(const Landscape& landscape)
    : landscape_(&landscape), surface_([&landscape](float x, float z) { return landscape.SurfaceY(x, z); }) {}

float SuppressCache::Grid() const { return landscape_ ? landscape_->LandGrid() : grid_; }

int SuppressCache::Range() const { return landscape_ ? landscape_->GetLandRange() : range_; }

SuppressCache::~SuppressCache() = default;

SuppressFieldFull* SuppressCache::GetField(int x, int z, int flags) {
  const int range = Range();
  if (x < 0 || z < 0 || x >= range || z >= range) return nullptr;
  auto it = fields_.find(SuppressFieldKey(x, z));
  if (it != fields_.end()) {
    // A kNoCreate lookup still counts as a use; only kLookOnly leaves the time alone.
    if (!(flags & kLookOnly)) it->second->lastUse = now;
    return it->second.get();
  }
  if (flags & (kNoCreate | kLookOnly)) return nullptr;
  auto field = std::make_unique<SuppressFieldFull>(x, z);
  field->landGrid = Grid();
  field->lastUse = now;
  SuppressFieldFull* made = field.get();
  fields_.emplace(SuppressFieldKey(x, z), std::move(field));
  return made;
}

// Frees the field, so pointers obtained from GetField for this square become invalid.
void SuppressCache::Invalidate(int x, int z) { fields_.erase(SuppressFieldKey(x, z)); }

void SuppressCache::AddShotToFields(const Object* shooter, float factor, float range, const Vector3& from,
                                    const Vector3& to) {
  AddShotToFields(SuppressIdOf(shooter), shooter ? shooter->Position() : from, factor, range, from, to);
}

void SuppressCache::AddShotToFields(int32_t shooterId, const Vector3& shooterPos, float factor, float range,
                                    const Vector3& from, const Vector3& to) {
  const float grid = Grid();
  if (Range() <= 0 || grid <= 0.0f) return;
  const Vector3 d = to - from;
  // A purely vertical piece has no horizontal track to walk and is dropped.
  if (d.x * d.x + d.z * d.z <= 0.0f) return;
  const float length = d.Size();
  const Vector3 u = d * (1.0f / length);
  const float cell = grid / kSuppressCells;
  float left = range;
  SuppressWalkCells(from, u, length, grid, [&](int sx, int sz, float t0, float t1) {
    SuppressFieldFull* field = GetField(sx, sz, 0);
    const int slot = field ? field->AddSource(shooterId, shooterPos, u, factor, left) : -1;
    if (slot >= 0) {
      const Vector3 entry = from + u * t0;
      const uint32_t bit = 1u << slot;
      SuppressWalkCells(entry, u, t1 - t0, cell, [&](int cx, int cz, float, float out) {
        const int lx = cx - sx * kSuppressCells, lz = cz - sz * kSuppressCells;
        // An entry point on a square's border can floor into the neighbour: flying toward lower x
        // into square 1, the first cell is 64, so lx is 32 and is skipped.
        if (lx < 0 || lz < 0 || lx >= kSuppressCells || lz >= kSuppressCells) return;
        const float height = entry.y + u.y * out;
        // Ground is sampled at the cell corner lying ahead in the flight direction, to go with the
        // height taken where the bullet leaves the cell.
        const float cornerX = (cx + (u.x > 0.0f ? 1 : 0)) * cell;
        const float cornerZ = (cz + (u.z > 0.0f ? 1 : 0)) * cell;
        const float ground = surface_ ? surface_(cornerX, cornerZ) : 0.0f;
        if (std::fabs(height - ground) <= kSuppressLowFlight) field->cells[lx + kSuppressCells * lz] |= bit;
      });
    }
    // Shortened even when the square has no field or refused the source: with 300 m left and 50 m
    // flown here, the next square gets 250.
    left -= t1 - t0;
  });
}

// Builds the factors from the target list on each call; a caller testing many positions for one
// brain can build them once and use the other overload.
float SuppressCache::GetSuppression(const Vector3& position, float radius, const AIBrain& brain) const {
  SuppressFactors factors;
  factors.Build(brain);
  return GetSuppression(position, radius, factors);
}

float SuppressCache::GetSuppression(const Vector3& position, float radius, const SuppressFactors& factors) const {
  const float grid = Grid();
  if (grid <= 0.0f || fields_.empty()) return 0.0f;
  const float perMetre = kSuppressCells / grid;
  // Picks the cell whose centre is nearest. With 50 m squares, x = 10 gives 6.4 - 0.5 = 5.9, so
  // cell 6; a radius of 5 m gives 3.7, so r = 4.
  const int cx = SuppressRound(position.x * perMetre - 0.5f);
  const int cz = SuppressRound(position.z * perMetre - 0.5f);
  const int r = SuppressRound(radius * perMetre + 0.5f);
  if (r <= 0) return 0.0f;
  float sum = 0.0f;
  auto* self = const_cast<SuppressCache*>(this);
  for (int z = cz - r; z <= cz + r; z++) {
    for (int x = cx - r; x <= cx + r; x++) {
      const int d2 = (x - cx) * (x - cx) + (z - cz) * (z - cz);
      if (d2 >= r * r) continue;
      const SuppressFieldFull* field =
          self->GetField(SuppressFloorDiv(x, kSuppressCells), SuppressFloorDiv(z, kSuppressCells), kNoCreate);
      if (!field) continue;
      // Falls linearly from 1 at the centre to 0 at r, where cells are already left out; with r =
      // 4, a cell two away weighs 0.5.
      const float w = 1.0f - std::sqrt(static_cast<float>(d2)) / r;
      const int lx = x - SuppressFloorDiv(x, kSuppressCells) * kSuppressCells;
      const int lz = z - SuppressFloorDiv(z, kSuppressCells) * kSuppressCells;
      sum += w * field->GetCellValue(lx, lz, factors);
    }
  }
  return sum;
}
