/*
 * Implements the set algebra behind script type checks. Records are compared by address, and a set
 * on the heap exists only for two or more of them, owned by a single GameType. Union and
 * intersection fill a set from NewSet and pass it to FromSet, which brings it to normal form.
 * NewSet, CopySet and DeleteSet keep the live count right, so sets owned by a GameType must be
 * made and freed through them.
 */
#include "script/types/game_type.hpp"

#include <atomic>

namespace {
std::atomic<int> gCompoundInstances{0};
}  // namespace

CompoundGameType::~CompoundGameType() {}

int CompoundGameType::Instances() { return gCompoundInstances.load(); }

bool CompoundGameType::Contains(const GameTypeType* record) const {
  for (const GameTypeType* m : members_) {
    if (m == record) return true;
  }
  return false;
}

// Members are sorted by a unique order, so a duplicate is met before any larger one. Inserting
// order 3 into {1, 4} stops at 4 and places it at index 1.
void CompoundGameType::Insert(const GameTypeType* record) {
  int at = 0;
  while (at < members_.Size()) {
    if (members_[at] == record) return;
    if (members_[at]->order > record->order) break;
    at++;
  }
  members_.Insert(at, record);
}

bool CompoundGameType::operator==(const CompoundGameType& other) const {
  if (members_.Size() != other.members_.Size()) return false;
  for (int i = 0; i < members_.Size(); i++) {
    if (members_[i] != other.members_[i]) return false;
  }
  return true;
}

// The live-set counter follows the sets that GameType owns.
namespace {
CompoundGameType* NewSet() {
  gCompoundInstances.fetch_add(1);
  return new CompoundGameType();
}
CompoundGameType* CopySet(const CompoundGameType* src) {
  if (!src) return nullptr;
  gCompoundInstances.fetch_add(1);
  return new CompoundGameType(*src);
}
void DeleteSet(CompoundGameType* set) {
  if (!set) return;
  gCompoundInstances.fetch_sub(1);
  delete set;
}
}  // namespace

void GameType::FreeSet(CompoundGameType* set) { DeleteSet(set); }

CompoundGameType* GameType::CopySet(const CompoundGameType* set) { return ::CopySet(set); }

GameType& GameType::operator=(const GameType& src) {
  if (&src == this) return *this;
  // The copy is made before the old set is freed, so a failed allocation leaves this value
  // unchanged.
  CompoundGameType* copy = CopySet(src.compound_);
  DeleteSet(compound_);
  compound_ = copy;
  type_ = src.type_;
  return *this;
}

GameType& GameType::operator=(GameType&& src) noexcept {
  // Without this test a self-move would free the very set it is about to take over.
  if (&src == this) return *this;
  DeleteSet(compound_);
  type_ = src.type_;
  compound_ = src.compound_;
  src.type_ = nullptr;
  src.compound_ = nullptr;
  return *this;
}

bool GameType::operator==(const GameType& other) const {
  // A simple type against a compound one compares a record with null and is unequal, which is
  // right because a compound has at least two members.
  if (type_ || other.type_) return type_ == other.type_;
  if (!compound_ || !other.compound_) return !compound_ && !other.compound_;
  return *compound_ == *other.compound_;
}

int GameType::GetMemberCount() const {
  if (type_) return 1;
  return compound_ ? compound_->Size() : 0;
}

const GameTypeType* GameType::GetMember(int index) const {
  if (type_) return index == 0 ? type_ : nullptr;
  if (!compound_ || index < 0 || index >= compound_->Size()) return nullptr;
  return (*compound_)[index];
}

bool GameType::HasMember(const GameTypeType* record) const {
  if (type_) return type_ == record;
  return compound_ && compound_->Contains(record);
}

// Takes ownership of the set: it is either kept in the result or deleted, after its single member
// has been read.
GameType GameType::FromSet(CompoundGameType* set) {
  GameType result;
  if (set->Size() == 0) {
    DeleteSet(set);
  } else if (set->Size() == 1) {
    result.type_ = (*set)[0];
    DeleteSet(set);
  } else {
    result.compound_ = set;
  }
  return result;
}

GameType GameType::operator|(const GameType& other) const {
  // Tested first so that ANY never becomes a member of a compound set.
  if (type_ == &GTypeAny || other.type_ == &GTypeAny) return ANY;
  if (IsEmpty()) return other;
  if (other.IsEmpty()) return *this;
  if (type_ && other.type_ && type_ == other.type_) return *this;
  CompoundGameType* set = NewSet();
  for (int i = 0; i < GetMemberCount(); i++) set->Insert(GetMember(i));
  for (int i = 0; i < other.GetMemberCount(); i++) set->Insert(other.GetMember(i));
  return FromSet(set);
}

GameType& GameType::operator|=(const GameType& other) {
  *this = *this | other;
  return *this;
}

GameType GameType::Intersect(const GameType& other) const {
  if (type_ == &GTypeAny) return other;
  if (other.type_ == &GTypeAny) return *this;
  if (IsEmpty() || other.IsEmpty()) return GameType();
  if (type_) return other.HasMember(type_) ? *this : GameType();
  if (other.type_) return HasMember(other.type_) ? other : GameType();
  // Both sides are compound here, as the simple and empty cases have returned. SCALAR | ARRAY met
  // with ARRAY | STRING leaves one member, which FromSet turns into plain ARRAY.
  CompoundGameType* set = NewSet();
  for (int i = 0; i < compound_->Size(); i++) {
    const GameTypeType* m = (*compound_)[i];
    if (other.compound_->Contains(m)) set->Insert(m);
  }
  return FromSet(set);
}
