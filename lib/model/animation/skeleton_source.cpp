/*
 * Builds the bone list of a skeleton from config classes, a plain list of names or a binary
 * stream, and keeps the shared bank of finished sources. Bone names are lowercased on each of
 * these ways in, then OrderHierarchy resolves parent names to row numbers and rearranges the rows.
 * The rows of bones_, the name table boneIndex_ and the parent numbers in parents_ describe the
 * same order, so a change to bones_ has to be followed by a rebuild of the other two. The bank
 * functions look a name up first and construct a source only when none is held, except that Load
 * reads its stream before looking.
 */
#include "model/skeleton_source.hpp"

#include <cstring>

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/main/main_config.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/skeleton.hpp"

namespace {

RStringPooled Lower(const RStringCT& text) { return RStringPooled::FromLowerCase(text.CStr()); }

// Gives a null pointer alike for a null list, a missing entry and an entry that is not a class, so
// callers need one test only.
ParamEntryPtr ClassOf(const ParamEntry* list, const char* name) {
  if (!list || !list->IsClass()) return ParamEntryPtr();
  ParamEntryPtr cls = list->FindEntry(name);
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls;
}

}  // namespace

SkeletonSource::SkeletonSource(const char* name) : name_(name ? name : "") { LoadParameters(); }

SkeletonSource::SkeletonSource(const ParamEntry* skeletonList, const char* name) : name_(name ? name : "") {
  ParamEntryPtr cls = ClassOf(skeletonList, name_.CStr());
  // The fallback to the main config is tried only when the given list has no such class. Empty
  // names and names starting with '$' skip it, and so also skip the message.
  if (cls.IsNull() && name_.CStr()[0] != '$' && !name_.IsEmpty()) {
    ReportMessage("Obsolete CfgSkeletons for %s, move to model.cfg", name_.CStr());
    cls = ClassOf(MainConfig().FindEntry("CfgSkeletons").GetPointer(), name_.CStr());
  }
  if (cls.NotNull()) {
    ReadClass(*cls);
    // A class that is found but has no isDiscrete key means a weighted skeleton. Without any class
    // the member keeps its initial value.
    isDiscrete_ = false;
    if (const ParamEntryPtr discrete = cls->FindEntry("isDiscrete")) isDiscrete_ = discrete->GetBool();
  }
  LoadParameters();
  OrderHierarchy();
}

// Serialize orders the bones itself on a good load, so OrderHierarchy is not called here. Its
// result is not looked at either: a failure stays in the stream's error state, which the caller
// has to test, as Load does.
SkeletonSource::SkeletonSource(const char* name, SerializeBinStream& f) : name_(name ? name : "") {
  Serialize(f);
  LoadParameters();
}

void SkeletonSource::LoadParameters() {
  const ParamEntryPtr all = MainConfig().FindEntry("CfgSkeletonParameters");
  if (all.IsNull() || !all->IsClass() || name_.IsEmpty()) return;
  const ParamEntryPtr cls = all->FindEntry(name_.CStr());
  if (cls.IsNull() || !cls->IsClass()) return;
  // Both keys are optional: a skeleton without a pivots model has no pivots (its animations
  // blend matrices).
  const ParamEntryPtr pivots = cls->FindEntry("pivotsModel");
  // A missing key resets the model name to empty, whereas a missing weaponBone leaves that member
  // untouched.
  pivotsModel_ = pivots ? pivots->GetValue() : RStringCT();
  if (const ParamEntryPtr weapon = cls->FindEntry("weaponBone")) {
    RStringCT lower = weapon->GetValue();
    // Lowercased because the bone names are, so that the two can be compared directly.
    lower.Lower();
    weaponBone_ = lower;
  }
}

namespace {

// A class name met on a `skeletonInherit` chain.
struct SkeletonChainLink {
  RStringCT name;
  const char* GetKey() const { return name.CStr(); }
};

}  // namespace

void SkeletonSource::ReadClass(const ParamEntry& cls) {
  // The chain of classes to read, the class itself first. A class whose `skeletonInherit`
  // names one already in the chain (itself included) ends it: its own bones are not read. The
  // chain is walked without recursion, so its length is bounded only by the sibling classes;
  // the names met are kept in a table, so a long chain costs no rescan per class.
  AutoArray<const ParamEntry*> chain;
  chain.Add(&cls);
  MapStringToClass<SkeletonChainLink, AutoArray<SkeletonChainLink>, MapClassTraitsNoCase<SkeletonChainLink>> met;
  met.Add(SkeletonChainLink{cls.GetName()});
  bool lastSkipped = false;
  // Base names are looked up among the siblings of the first class for the whole chain, not among
  // the siblings of each base.
  const ParamClass* parent = cls.GetParent();
  for (;;) {
    const ParamEntry& current = *chain[chain.Size() - 1];
    const ParamEntryPtr inherit = current.FindEntry("skeletonInherit");
    if (inherit.IsNull() || inherit->IsClass()) break;
    const RStringCT base = inherit->GetValue();
    if (base.IsEmpty()) break;
    // The table ignores case, so a base spelled differently still closes the loop. For A
    // inheriting B and B inheriting A the chain is A, B when A is met again: B is then skipped
    // below and only A's bones are read. A class that inherits itself yields no bones at all.
    if (met.NotNull(met.Find(base.CStr()))) {
      ReportMessage("Error: Infinite inheritance recursion in %s", current.GetContext().CStr());
      lastSkipped = true;
      break;
    }
    const ParamEntryPtr next = parent ? parent->FindEntry(base.CStr()) : ParamEntryPtr();
    if (next.IsNull() || !next->IsClass()) break;
    chain.Add(next.GetPointer());
    met.Add(SkeletonChainLink{next->GetName()});
  }
  // Read from the farthest base back to the class itself, so inherited bones come first. As
  // ReadBones keeps the first listing of a name, a derived class cannot give an inherited bone
  // another parent.
  for (int i = chain.Size() - 1; i >= 0; i--) {
    if (lastSkipped && i == chain.Size() - 1) continue;
    ReadBones(*chain[i]);
  }
}

// The array is a flat list of name and parent pairs, where an empty parent marks a root. With an
// odd count the last name has no partner and is dropped: 5 entries give 2 bones.
void SkeletonSource::ReadBones(const ParamEntry& cls) {
  const ParamEntryPtr list = cls.FindEntry("skeletonBones");
  if (list.IsNull() || !list->IsArray()) return;
  const int count = list->GetSize();
  if (count % 2 != 0) ReportMessage("Error: Bad entry count in %s skeleton", cls.GetContext().CStr());
  // Grown geometrically: a chain of classes adds a few bones per class.
  const int wanted = bones_.Size() + count / 2;
  // With room for 10 bones, a need of 12 reserves 20, while a need of 25 reserves exactly 25.
  if (wanted > bones_.MaxSize()) bones_.Reserve(wanted > 2 * bones_.MaxSize() ? wanted : 2 * bones_.MaxSize());
  for (int i = 0; i + 1 < count; i += 2) {
    const RStringPooled bone = Lower((*list)[i].GetValue());
    const RStringPooled parent = Lower((*list)[i + 1].GetValue());
    if (FindBone(bone.CStr()) >= 0) {
      ReportMessage("Warning: bone %s already listed in %s skeleton", bone.CStr(), cls.GetContext().CStr());
      continue;
    }
    if (bone == parent) {
      ReportMessage("Error: bone %s is parent of itself", bone.CStr());
      continue;
    }
    AddBone(Bone{bone, parent});
  }
}

// Relies on a lookup that misses giving an entry with a negative index. The name has to be
// lowercase already if it is to match whatever way the table compares.
int SkeletonSource::FindBone(const char* name) const {
  return name ? boneIndex_.Find(name).index : -1;
}

// Rebuilds the table from the rows, which is needed after rows were moved or filled in without
// AddBone, as Serialize does. When a name occurs twice, the first row keeps it.
void SkeletonSource::IndexBones() {
  boneIndex_.Clear();
  for (int i = 0; i < bones_.Size(); i++) {
    if (boneIndex_.Find(bones_[i].name.CStr()).index < 0) boneIndex_.Add(BoneIndex{bones_[i].name, i});
  }
}

bool SkeletonSource::AddBone(const Bone& bone) {
  if (FindBone(bone.name.CStr()) >= 0) return false;
  // Bones_.Size() is the row the bone is about to take, so the table entry has to be added before
  // the bone itself.
  boneIndex_.Add(BoneIndex{bone.name, bones_.Size()});
  bones_.Add(bone);
  return true;
}

// Every bone made here is a root, since no parent is given. Empty names are skipped and repeated
// ones dropped without a message, so there can be fewer bones than names.
void SkeletonSource::SetBones(const AutoArray<RStringPooled>& names) {
  bones_.Clear();
  boneIndex_.Clear();
  bones_.Reserve(names.Size());
  for (const RStringPooled& name : names) {
    const RStringPooled bone = RStringPooled::FromLowerCase(name.CStr());
    if (!bone.IsEmpty()) AddBone(Bone{bone, RStringPooled()});
  }
  OrderHierarchy();
}

// Turns parent names into row numbers. Both a root and a bone whose parent is not listed get -1,
// but only the latter is reported.
void SkeletonSource::ComputeParents() {
  IndexBones();
  parents_.Resize(bones_.Size());
  for (int i = 0; i < bones_.Size(); i++) {
    parents_[i] = -1;
    if (bones_[i].parent.IsEmpty()) continue;
    parents_[i] = FindBone(bones_[i].parent.CStr());
    if (parents_[i] < 0) {
      ReportMessage("%s: Invalid parent bone '%s' for '%s'", name_.CStr(), bones_[i].parent.CStr(),
                    bones_[i].name.CStr());
    }
  }
}

// Rearranges bones_ in the order in which BuildBoneHierarchy lists them: if reached is 2, 0, 1,
// old row 2 becomes row 0. Bones it does not reach, such as those in a parent cycle, are reported
// and dropped.
void SkeletonSource::OrderHierarchy() {
  ComputeParents();
  AutoArray<bool> all;
  all.Resize(bones_.Size());
  for (int i = 0; i < all.Size(); i++) all[i] = true;
  AutoArray<int> reached;
  BuildBoneHierarchy(parents_, all, hierarchy_, reached);
  if (reached.Size() < bones_.Size()) {
    ReportMessage("Skeleton %s contains bones unaccessible by hierarchy chain (cycles?)", name_.CStr());
  }
  AutoArray<Bone> ordered;
  ordered.Reserve(reached.Size());
  for (int b : reached) ordered.Add(bones_[b]);
  bones_ = ordered;
  // The numbers in parents_ and the name table still refer to the old rows, so both are computed
  // again from the names.
  ComputeParents();
}

// One routine for both directions, so the order of the transfers is the stream format. Loading
// replaces the bones and then lowercases and orders them; a failed load leaves no bones.
bool SkeletonSource::Serialize(SerializeBinStream& f) {
  const int v = f.GetVersion();
  if (v > 22) {
    uint8_t discrete = isDiscrete_ ? 1 : 0;
    f.Transfer(&discrete, 1);
    isDiscrete_ = discrete != 0;
  } else if (f.IsLoading()) {
    // Streams up to version 22 carry no flag and load as discrete, the opposite of a config class
    // without the key.
    isDiscrete_ = true;
  }
  int32_t count = bones_.Size();
  f.TransferInt32(count);
  if (f.IsLoading()) {
    // Two strings of at least one byte each per bone.
    if (count < 0 || !f.CheckLoadCount(count, 2, "Skeleton bones")) {
      f.SetError(LSStructure);
      bones_.Clear();
      return false;
    }
    bones_.Resize(count);
  }
  for (int i = 0; i < count && f.GetError() == LSOK; i++) {
    f.TransferString(bones_[i].name);
    f.TransferString(bones_[i].parent);
  }
  // A stream of version 40 or older has no such string, and loading one leaves extraName_ as it
  // was.
  if (f.IsSaving() || v > 40) f.TransferString(extraName_);
  if (f.GetError() != LSOK) {
    if (f.IsLoading()) bones_.Clear();
    return false;
  }
  if (f.IsLoading()) {
    for (Bone& b : bones_) {
      b.name = RStringPooled::FromLowerCase(b.name.CStr());
      b.parent = RStringPooled::FromLowerCase(b.parent.CStr());
    }
    OrderHierarchy();
  }
  return true;
}

// Counts reserved room rather than used entries. The name table and the text of the strings are
// not included.
double SkeletonSource::GetMemoryUsed() const {
  return sizeof(*this) + bones_.MaxSize() * sizeof(Bone) + parents_.MaxSize() * sizeof(int) + hierarchy_.MaxSize();
}

// ---- The bank

namespace {

AutoArray<Ref<SkeletonSource>>& Sources() {
  // Built on first use, so the bank can be used while other static objects are still being
  // initialised. Its references keep alive the sources handed out as plain pointers.
  static AutoArray<Ref<SkeletonSource>> sources;
  return sources;
}

}  // namespace

namespace SkeletonSourceBank {

// Ignores case and takes null as an empty name. If sources differ only in case, the one added
// first is found.
SkeletonSource* Find(const char* name) {
  for (const Ref<SkeletonSource>& s : Sources()) {
    if (CompareNoCase(s->GetName().CStr(), name ? name : "") == 0) return s;
  }
  return nullptr;
}

// Matches case exactly, so it can add "Man" beside a held "man". A new source gets its parameters
// but no bones.
SkeletonSource* GetExact(const char* name) {
  const char* wanted = name ? name : "";
  for (const Ref<SkeletonSource>& s : Sources()) {
    if (std::strcmp(s->GetName().CStr(), wanted) == 0) return s;
  }
  Ref<SkeletonSource> source = new SkeletonSource(wanted);
  Sources().Add(source);
  return source;
}

// The list matters only for the first request of a name; later calls give the held source whatever
// list they pass.
SkeletonSource* Get(const ParamEntry* skeletonList, const char* name) {
  if (SkeletonSource* held = Find(name)) return held;
  Ref<SkeletonSource> source = new SkeletonSource(skeletonList, name);
  Sources().Add(source);
  return source;
}

SkeletonSource* Load(const char* name, SerializeBinStream& f) {
  // Read even when the name is already held, because the stream has to be moved past this record.
  // The fresh copy is then discarded in favour of the held one, and a failed read adds nothing to
  // the bank.
  Ref<SkeletonSource> read = new SkeletonSource(name, f);
  if (f.GetError() != LSOK) return nullptr;
  if (SkeletonSource* held = Find(name)) return held;
  Sources().Add(read);
  return read;
}

// Drops the bank's references only. A plain pointer from the functions above stays valid after
// this only if some other Ref holds the source.
void Clear() { Sources().Clear(); }

}  // namespace SkeletonSourceBank
