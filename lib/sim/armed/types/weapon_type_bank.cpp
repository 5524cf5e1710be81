/*
 * Looks types up by a hash of the folded name and makes missing ones on demand. Peek does the
 * search. New and Find both start with it and differ on a miss: New builds, stores and loads a
 * type, while Find logs a line and returns null. The types and their hashes sit in two parallel
 * arrays under one index, so they have to change together.
 */
#include "sim/armed/types/weapon_type_bank.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/rstring.hpp"

namespace {

const char* KindName(const WeaponType*) { return "weapon"; }
const char* KindName(const MagazineType*) { return "magazine"; }

}  // namespace

namespace {
// h = h * 33 + c over the name, c the byte with A-Z folded to lower case.
uint32_t FoldedHash(const char* name) {
  // "M4" and "m4" both give 109 * 33 + 52 = 3649. Long names wrap around in 32 bits, which is well
  // defined for unsigned arithmetic.
  uint32_t h = 0;
  for (const char* c = name; *c; c++) {
    const auto u = static_cast<unsigned char>(*c);
    h = h * 33u + (u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
  }
  return h;
}
}  // namespace

template <class Type>
Type* NamedTypeBank<Type>::Peek(const char* name) const {
  if (!name || !*name) return nullptr;
  const uint32_t hash = FoldedHash(name);
  for (size_t i = 0; i < hashes_.size(); i++) {
    if (hashes_[i] != hash) continue;
    const Ref<Type>& type = types_[static_cast<int>(i)];
    // Different names can share a hash, so the text decides.
    if (type.NotNull() && CompareNoCase(type->GetName().CStr(), name) == 0) return type.GetRef();
  }
  return nullptr;
}

template <class Type>
Ref<Type> NamedTypeBank<Type>::New(const char* name) {
  if (!name || !*name) return nullptr;
  if (Type* held = Peek(name)) return Ref<Type>(held);
  Ref<Type> type(new Type(name));
  // Stored before it loads, so that a class naming itself finds the type.
  int slot = -1;
  for (int i = 0; i < types_.Size() && slot < 0; i++) {
    if (types_[i].IsNull()) slot = i;
  }
  if (slot < 0) {
    types_.Add(type);
    hashes_.push_back(FoldedHash(name));
  } else {
    types_[slot] = type;
    hashes_[static_cast<size_t>(slot)] = FoldedHash(name);
  }
  // Load may call New again and grow the arrays; the local Ref keeps this type alive, and the slot
  // is not used afterwards.
  type->Load(name);
  return type;
}

template <class Type>
Ref<Type> NamedTypeBank<Type>::Find(const char* name) const {
  if (!name || !*name) return nullptr;
  if (Type* held = Peek(name)) return Ref<Type>(held);
  LogMessage("Unknown %s type %s", KindName(static_cast<const Type*>(nullptr)), name);
  return nullptr;
}

template <class Type>
int NamedTypeBank<Type>::Size() const {
  int n = 0;
  for (const Ref<Type>& type : types_) n += type.NotNull() ? 1 : 0;
  return n;
}

// The member bodies are visible only in this source file, so a bank of another type needs its own
// line here to link.
template class NamedTypeBank<WeaponType>;
template class NamedTypeBank<MagazineType>;

WeaponTypeBank& WeaponTypes() {
  // Built on the first call, so use does not depend on the order of static initialisation.
  static WeaponTypeBank bank;
  return bank;
}

MagazineTypeBank& MagazineTypes() {
  static MagazineTypeBank bank;
  return bank;
}
