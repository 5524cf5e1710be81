/*
 * Moves fixed-shape values between memory and an archive's class tree, and supplies the counts and
 * class lookups by which array templates size and walk their arrays. Saving builds entries under
 * the current class; the value forms load only in the pass that reads values. Colours and
 * four-component vectors share one path through a float array, and matrices go through a class of
 * named vectors. Both are gathered in locals first, so the caller's object changes only after a
 * successful read.
 */
#include "config/archive/param_archive_forms.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/math/matrix3.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector4.hpp"

namespace param_archive_forms {

LSError ReadItemCount(ParamArchive& child, int limit, int& items) {
  // Later passes need the count too, so the first pass is set just for this read. It is put back
  // before the result is checked, so a failed read also leaves the child in its own pass.
  const int pass = child.GetPass();
  child.SetPass(ParamArchive::PassFirst);
  int stored = 0;
  const LSError result = child.Serialize("items", stored, 0);
  child.SetPass(pass);
  if (result != LSOK) return result;
  // A negative limit acts as 0, so with a limit of -1 only a stored 0 passes. On failure `items`
  // keeps the caller's value.
  if (stored < 0 || stored > std::max(limit, 0)) {
    const LSError code = child.OnError(ParamArchive::StructureError(), "items");
    ReportMessage("%s: bad item count %d (at most %d)", ParamArchive::GetErrorContext().CStr(), stored,
                  std::max(limit, 0));
    return code;
  }
  items = stored;
  return LSOK;
}

int CountClasses(const ParamArchive& child) {
  const ClassEntry* entry = child.GetEntry();
  if (!entry) return 0;
  int count = 0;
  for (int i = 0; i < entry->GetEntryCount(); i++) {
    std::unique_ptr<ClassEntry> member = entry->GetEntry(i);
    // This test has to match the one in NextClass, because an array sized by this count then takes
    // one class per element from there.
    if (member && member->IsClass()) count++;
  }
  return count;
}

std::unique_ptr<ClassEntry> NextClass(const ParamArchive& child, int& position) {
  const ClassEntry* entry = child.GetEntry();
  if (!entry) return nullptr;
  while (position < entry->GetEntryCount()) {
    // The position advances before the test, so a returned class is not met again. With the
    // entries value, class, value, class, a start at 0 returns entry 1 and leaves 2, the next call
    // returns entry 3 and leaves 4, and a third returns null.
    std::unique_ptr<ClassEntry> member = entry->GetEntry(position++);
    if (member && member->IsClass()) return member;
  }
  return nullptr;
}

}  // namespace param_archive_forms

LSError ParamArchive::SerializeTime16(const char* name, int16_t& seconds, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    // The time is stored relative to now, so it survives a clock that differs at load. With now at
    // 5000 ms, 7 s is saved as 2.0; loaded at 20000 ms it becomes 22 s. The 64-bit product keeps
    // the subtraction from overflowing.
    float relative = static_cast<float>((static_cast<int64_t>(seconds) * 1000 - now.Ms()) * 0.001);
    return Serialize(name, relative, minVersion);
  }
  if (!ReadsValues()) return LSOK;
  float relative = 0.0f;
  const LSError result = Serialize(name, relative, minVersion);
  if (result != LSOK) return result;
  // The absolute time in ms within the time range, then whole seconds within 16 bits.
  double ms = static_cast<double>(now.Ms()) - (-static_cast<double>(relative) * 1000.0);
  // The negated comparison is also true for NaN, which therefore becomes the minimum instead of
  // reaching llround.
  if (!(ms >= static_cast<double>(std::numeric_limits<int32_t>::min()))) ms = std::numeric_limits<int32_t>::min();
  if (ms > static_cast<double>(std::numeric_limits<int32_t>::max())) ms = std::numeric_limits<int32_t>::max();
  // Rounding to whole milliseconds comes before the division, so a float error that gives
  // 6999.9999 ms still yields 7 s, not 6.
  const int64_t whole = static_cast<int64_t>(std::llround(ms)) / 1000;
  seconds = static_cast<int16_t>(std::clamp<int64_t>(whole, -32767, 32767));
  return LSOK;
}

LSError ParamArchive::SerializeVector4(const char* name, float (&value)[4], int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    std::unique_ptr<ClassEntry> array = entry_ ? entry_->AddArray(name) : nullptr;
    if (!array) return OnError(NoEntryError(), name);
    array->ArrayReserve(4);
    for (float v : value) array->ArrayAddFloat(v);
    CloseArray(*array);
    return LSOK;
  }
  if (!ReadsValues()) return LSOK;
  std::unique_ptr<ClassEntry> array = FindMember(name);
  // An array with no items is treated like a missing one.
  if (!array || array->GetArraySize() <= 0) return OnError(NoEntryError(), name);
  // A short array sets the items it has; the others keep their values.
  const int n = std::min(array->GetArraySize(), 4);
  for (int i = 0; i < n; i++) {
    std::unique_ptr<ClassArrayItem> item = array->GetArrayItem(i);
    if (item) value[i] = item->GetFloat();
  }
  return LSOK;
}

LSError ParamArchive::SerializeVector4(const char* name, Color& value, int minVersion) {
  // Starting from the current components lets a stored array of three floats replace r, g and b
  // while a keeps its value.
  float v[4] = {value.r, value.g, value.b, value.a};
  const LSError result = SerializeVector4(name, v, minVersion);
  if (IsLoading() && result == LSOK) value = Color(v[0], v[1], v[2], v[3]);
  return result;
}

LSError ParamArchive::SerializeVector4(const char* name, Vector4& value, int minVersion) {
  float v[4] = {value.x, value.y, value.z, value.w};
  const LSError result = SerializeVector4(name, v, minVersion);
  if (IsLoading() && result == LSOK) value = Vector4(v[0], v[1], v[2], v[3]);
  return result;
}

namespace {

// The class `name` with the vectors of `keys` in order, read into `values` and applied only when
// all were read.
LSError SerializeVectorClass(ParamArchive& ar, const char* name, const char* const* keys, Vector3* values, int count,
                             int minVersion, bool& complete) {
  // LSOK is also the result when the version or pass skips the class, so this flag alone tells the
  // caller that the vectors were really read.
  complete = false;
  if (ar.GetArVersion() < minVersion) return LSOK;
  if (ar.IsLoading() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
  LSError result = LSOK;
  for (int i = 0; result == LSOK && i < count; i++) result = child.SerializeVector3(keys[i], values[i], 0);
  ar.CloseSubclass(child);
  complete = result == LSOK;
  return result;
}

}  // namespace

LSError ParamArchive::SerializeMatrix3(const char* name, Matrix3& value, int minVersion) {
  static const char* const kKeys[] = {"dir", "up", "aside"};
  Vector3 columns[3] = {value.Direction(), value.Up(), value.Aside()};
  bool complete = false;
  const LSError result = SerializeVectorClass(*this, name, kKeys, columns, 3, minVersion, complete);
  // The constructor takes aside, up, direction, the reverse of the key order, hence the descending
  // indices.
  if (IsLoading() && complete) value = Matrix3(columns[2], columns[1], columns[0]);
  return result;
}

LSError ParamArchive::SerializeMatrix4(const char* name, Matrix4P& value, int minVersion) {
  static const char* const kKeys[] = {"pos", "dir", "up", "aside"};
  const Matrix3& m = value.Orientation();
  Vector3 columns[4] = {value.Position(), m.Direction(), m.Up(), m.Aside()};
  bool complete = false;
  const LSError result = SerializeVectorClass(*this, name, kKeys, columns, 4, minVersion, complete);
  if (IsLoading() && complete) {
    value.SetOrientation(Matrix3(columns[3], columns[2], columns[1]));
    value.SetPosition(columns[0]);
  }
  return result;
}
