#include "config/files/param_bin.hpp"

#include <cstring>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_alloc.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"

// Entry type bytes of a class body.
namespace {
constexpr int kEntryClass = 0;
constexpr int kEntryValue = 1;
constexpr int kEntryArray = 2;
constexpr int kEntryDeclaration = 3;
constexpr int kEntryDeletion = 4;

// Value and item type bytes (3 only in item lists).
constexpr int kValueText = 0;
constexpr int kValueFloat = 1;
constexpr int kValueInt = 2;
constexpr int kValueArray = 3;
constexpr int kValueExpression = 4;

// Classes with more entries than this get their name index while being read, as the text
// parser does: base lookups would otherwise scan large classes once per sub-class.
constexpr int kIndexedClassSize = 64;

// Bytes of the smallest class body of versions 7 and 8: an empty base name, a count of 0 and
// the end offset.
constexpr int kMinBodySize = 6;

// Text read for an entry: the entry's constructor interns it, so the reader does not.
using StringBuffer = AutoArray<char, MemAllocLocal<char, 128>>;
// With `transient`, a string that lies whole in the stream's window is returned where it lies,
// without a copy: the text is then valid only until the stream next moves, so the caller uses
// it at once (interns it) before reading on.
const char* ReadParamString(SerializeBinStream& stream, ParamFileContext& context, StringBuffer& buffer,
                            bool transient = false);

// Marks the read as unusable: structure error 4 and every loop stops.
void Abort(SerializeBinStream& stream, ParamFileContext& context) {
  stream.SetError(LSUnsupportedFormat);
  context.aborted = true;
}

// True (after reporting and aborting) when the input ran out.
void ReportRanOut(SerializeBinStream& stream, ParamFileContext& context, const ParamEntry& where);

inline bool RanOut(SerializeBinStream& stream, ParamFileContext& context, const ParamEntry& where) {
  QIStream* in = stream.GetLoadStream();
  if (!in || (!in->eof() && !in->fail())) return false;
  ReportRanOut(stream, context, where);
  return true;
}

void ReportRanOut(SerializeBinStream& stream, ParamFileContext& context, const ParamEntry& where) {
  if (!context.aborted) {
    LogMessage("Binarized config: unexpected end of data in %s", where.GetContext().CStr());
    Abort(stream, context);
  }
}

void TransferByte(SerializeBinStream& stream, int& value) {
  if (QIStream* in = stream.GetLoadStream()) {
    value = in->GetByte();
  } else if (QOStream* out = stream.GetSaveStream()) {
    out->Put(static_cast<char>(value));
  }
}

// A 32-bit little-endian number of a load: straight from the stream's window when it holds
// all four bytes, else through the stream (which refills, or reads 0xFF past the end).
int32_t LoadInt32(QIStream& in) {
  uint32_t available = 0;
  const uint8_t* p = in.PeekWindow(available);
  if (available < 4) return in.ReadInt32();
  in.Skip(4);
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Fast forms of the reads for data that lies whole in the stream's current window; they
// consume nothing and answer false (null) when it does not, and never refill the window, so
// several strings taken from it stay valid together.
// A plain string: its text (the zero byte consumed).
inline const char* TakeWindowString(QIStream& in, uint32_t* length = nullptr) {
  const uint32_t left = in.WindowLeft();
  if (left == 0) return nullptr;
  const uint8_t* p = in.WindowCursor();
  const void* zero = std::memchr(p, 0, left);
  if (!zero) return nullptr;
  const uint32_t n = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - p);
  in.Skip(n + 1);
  if (length) *length = n;
  return reinterpret_cast<const char*>(p);
}

// The interned string of `text` (`length` bytes, no NUL among them), shared from the read's
// recent strings when it is there.
inline const RStringPooled& InternRecent(ParamFileContext& context, const char* text, uint32_t length) {
  return context.recentStrings.Intern(text, length);
}

inline bool TakeWindowInt32(QIStream& in, int32_t& value) {
  if (in.WindowLeft() < 4) return false;
  const uint8_t* p = in.WindowCursor();
  value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
  in.Skip(4);
  return true;
}

// A compact integer of a load (see TransferCompactInteger).
inline uint32_t LoadCompact(QIStream& in) {
  if (in.WindowLeft() > 0) {
    const uint8_t first = *in.WindowCursor();
    if (first < 0x80) {
      in.Skip(1);
      return first;
    }
  }
  uint32_t result = 0;
  for (int shift = 0;; shift += 7) {
    const int c = in.GetByte();
    if (c < 0) break;
    // Groups beyond the 32nd bit are read and dropped: a long run of 0x80 bytes still ends.
    if (shift < 32) result |= static_cast<uint32_t>(c & 0x7F) << shift;
    if (!(c & 0x80)) break;
  }
  return result;
}

// A count of a load (see TransferParamCount).
inline int32_t LoadCount(QIStream& in, int version) {
  if (version < 4) return LoadInt32(in);
  return static_cast<int32_t>(LoadCompact(in));
}

// The name index of a large body is sized at once for all its entries, but for no more than
// the data left can hold (an entry that is kept takes at least its type byte and the zero byte
// of its name), so that a hostile count cannot make it reserve more than the input allows.
int IndexedCount(QIStream& in, int32_t count) {
  const int64_t fit = kIndexedClassSize + in.RestSize() / 2 + 1;
  return static_cast<int>(count < fit ? count : fit);
}

// CheckLoadCount of a load, without asking the stream's size when the window alone holds
// `count` bytes.
inline bool CountFits(SerializeBinStream& stream, QIStream& in, int32_t count, const char* what) {
  if (count >= 0 && static_cast<uint32_t>(count) <= in.WindowLeft()) return true;
  return stream.CheckLoadCount(count, 1, what);
}

void TransferInt32(SerializeBinStream& stream, int32_t& value) {
  if (QIStream* in = stream.GetLoadStream()) {
    value = LoadInt32(*in);
    return;
  }
  stream.TransferInt32(value);
}

void TransferFloat(SerializeBinStream& stream, float& value) {
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  TransferInt32(stream, bits);
  std::memcpy(&value, &bits, 4);
}

int ItemType(const IParamArrayValue& item) {
  if (item.IsArrayValue()) return kValueArray;
  if (item.IsExpression()) return kValueExpression;
  if (item.IsFloatValue()) return kValueFloat;
  if (item.IsIntValue()) return kValueInt;
  return kValueText;
}

int ValueType(const ParamEntry& value) {
  if (value.IsExpression()) return kValueExpression;
  if (value.IsFloatValue()) return kValueFloat;
  if (value.IsIntValue()) return kValueInt;
  return kValueText;
}

// A value entry, both directions: the value type byte, the name and the value. Loading
// creates the entry (null when the data ended); saving writes `value`.
void TransferValue(SerializeBinStream& stream, ParamFileContext& context, ParamEntry*& value) {
  int type = stream.IsSaving() ? ValueType(*value) : 0;
  TransferByte(stream, type);
  if (stream.IsLoading() && type != kValueText && type != kValueFloat && type != kValueInt &&
      type != kValueExpression) {
    if (type >= 0) LogMessage("Unknown value type %d", type);
    type = kValueText;
  }
  StringBuffer nameBuffer;
  const char* name = nullptr;
  if (stream.IsSaving()) {
    RStringPooled saved = value->GetName();
    stream.TransferString(saved);
  } else {
    name = ReadParamString(stream, context, nameBuffer);
  }
  switch (type) {
    case kValueFloat: {
      float f = stream.IsSaving() ? value->GetFloat() : 0.0f;
      TransferFloat(stream, f);
      if (stream.IsLoading()) value = new ParamValueFloat(name, f);
      break;
    }
    case kValueInt: {
      int32_t i = stream.IsSaving() ? value->GetInt() : 0;
      TransferInt32(stream, i);
      if (stream.IsLoading()) value = new ParamValueInt(name, static_cast<int>(i));
      break;
    }
    default: {
      // Texts and expressions keep their raw form: localisation and evaluation happen on use.
      if (stream.IsSaving()) {
        RStringCT text = value->GetValueRaw();
        stream.TransferString(text);
        break;
      }
      StringBuffer textBuffer;
      const char* text = ReadParamString(stream, context, textBuffer, true);
      if (type == kValueExpression)
        value = new ParamValueExpression(name, text);
      else
        value = new ParamValueText(name, text);
      if (context.file) value->SetFile(context.file);
      break;
    }
  }
}

// The value of a value entry whose name is read, created; `type` is a known value type.
ParamEntry* LoadValueData(SerializeBinStream& stream, ParamFileContext& context, int type, const char* name) {
  switch (type) {
    case kValueFloat: {
      float f = 0.0f;
      TransferFloat(stream, f);
      return new ParamValueFloat(name, f);
    }
    case kValueInt: {
      int32_t i = 0;
      TransferInt32(stream, i);
      return new ParamValueInt(name, static_cast<int>(i));
    }
    default: {
      StringBuffer textBuffer;
      const char* text = ReadParamString(stream, context, textBuffer, true);
      if (type == kValueExpression) {
        auto* value = new ParamValueExpression(name, text);
        if (context.file) value->ParamRawValueExpression::SetFile(context.file);
        return value;
      }
      auto* value = new ParamValueText(name, text);
      if (context.file) value->ParamRawValue::SetFile(context.file);
      return value;
    }
  }
}

// A value entry of a load: the value type byte, the name and the value, as TransferValue reads
// them. A version 8 entry that lies whole in the window is made straight from it.
ParamEntry* LoadValue(SerializeBinStream& stream, ParamFileContext& context, QIStream& in) {
  int type = in.GetByte();
  if (type != kValueText && type != kValueFloat && type != kValueInt && type != kValueExpression) {
    if (type >= 0) LogMessage("Unknown value type %d", type);
    type = kValueText;
  }
  if (context.version >= 8) {
    uint32_t nameLength = 0;
    if (const char* name = TakeWindowString(in, &nameLength)) {
      switch (type) {
        case kValueFloat: {
          int32_t bits;
          if (!TakeWindowInt32(in, bits)) break;
          float f;
          std::memcpy(&f, &bits, 4);
          return new ParamValueFloat(InternRecent(context, name, nameLength), f);
        }
        case kValueInt: {
          int32_t i;
          if (!TakeWindowInt32(in, i)) break;
          return new ParamValueInt(InternRecent(context, name, nameLength), static_cast<int>(i));
        }
        default: {
          const char* text = TakeWindowString(in);
          if (!text) break;
          if (type == kValueExpression) {
            auto* value = new ParamValueExpression(InternRecent(context, name, nameLength), text);
            if (context.file) value->ParamRawValueExpression::SetFile(context.file);
            return value;
          }
          auto* value = new ParamValueText(InternRecent(context, name, nameLength), text);
          if (context.file) value->ParamRawValue::SetFile(context.file);
          return value;
        }
      }
      // The value goes on past the window: the name is kept before the stream moves on.
      const int n = static_cast<int>(nameLength) + 1;
      StringBuffer nameBuffer;
      nameBuffer.Resize(n);
      std::memcpy(nameBuffer.Data(), name, static_cast<size_t>(n));
      return LoadValueData(stream, context, type, nameBuffer.Data());
    }
  }
  StringBuffer nameBuffer;
  const char* name = ReadParamString(stream, context, nameBuffer);
  return LoadValueData(stream, context, type, name);
}

const char* ReadParamString(SerializeBinStream& stream, ParamFileContext& context, StringBuffer& buffer,
                            bool transient) {
  QIStream* in = stream.GetLoadStream();
  const auto readPlain = [&]() {
    // The common case: the whole string, its zero byte included, lies in the window.
    uint32_t n = 0;
    if (const char* whole = TakeWindowString(*in, &n)) {
      if (transient) return whole;
      buffer.Resize(static_cast<int>(n) + 1);
      std::memcpy(buffer.Data(), whole, n + 1);
      return static_cast<const char*>(buffer.Data());
    }
    // Whole runs of the stream's window at a time: up to the zero byte, or the window's end.
    buffer.Resize(0);
    for (;;) {
      uint32_t available = 0;
      const uint8_t* p = in->PeekWindow(available);
      if (available == 0) {
        LogMessage("EOF in string");
        stream.SetError(LSUnsupportedFormat);
        break;
      }
      const void* zero = std::memchr(p, 0, available);
      const uint32_t n = zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - p) : available;
      if (n > 0) {
        const int at = buffer.Size();
        buffer.Resize(at + static_cast<int>(n));
        std::memcpy(buffer.Data() + at, p, n);
      }
      in->Skip(zero ? n + 1 : n);
      if (zero) break;
    }
    buffer.Add(0);
    return static_cast<const char*>(buffer.Data());
  };
  if (context.version >= 8) return readPlain();
  int32_t index = 0;
  if (context.version < 3) {
    TransferInt32(stream, index);
  } else {
    uint32_t v = 0;
    TransferCompactInteger(stream, v);
    index = v > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(v);
  }
  if (index >= 0 && index < context.strings.Size()) return context.strings[index].CStr();
  if (index == context.strings.Size() && context.version < 5) {
    // Old files define each string inline at its first use.
    context.strings.Add(RStringPooled(readPlain()));
    return context.strings[index].CStr();
  }
  LogMessage("FileStructure error");
  stream.SetError(LSUnsupportedFormat);
  return "";
}

// The tables of a body come from the tree's table pools (pages for a large class).
using OffsetTable = AutoArray<int32_t, MemAllocParamTable>;
using ClassTable = AutoArray<ParamClass*, MemAllocLocal<ParamClass*, 256>>;
// A sub-class of a version 7 or 8 body waiting for its body: the class and its entry position.
struct BodySlot {
  ParamClass* cls;
  int index;
};
using SlotTable = AutoArray<BodySlot, MemAllocParamTable>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Primitives

bool ParamFileContext::TransferMagic(SerializeBinStream& stream) {
  return stream.TransferVersion(kParamBinMagic, kParamBinMagic);
}

ParamFileContext* GetParamFileContext(SerializeBinStream& stream) {
  auto* context = static_cast<ParamFileContext*>(stream.GetContext());
  if (!context) LogMessage("Binarized config: the stream carries no context");
  return context;
}

void TransferCompactInteger(SerializeBinStream& stream, uint32_t& value) {
  if (QOStream* out = stream.GetSaveStream()) {
    uint32_t v = value;
    do {
      const uint8_t group = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
      out->Put(static_cast<char>(v ? group | 0x80 : group));
    } while (v);
    return;
  }
  QIStream* in = stream.GetLoadStream();
  if (!in) return;
  uint32_t result = 0;
  for (int shift = 0;; shift += 7) {
    const int c = in->GetByte();
    if (c < 0) break;
    // Groups beyond the 32nd bit are read and dropped: a long run of 0x80 bytes still ends.
    if (shift < 32) result |= static_cast<uint32_t>(c & 0x7F) << shift;
    if (!(c & 0x80)) break;
  }
  value = result;
}

void TransferParamCount(SerializeBinStream& stream, const ParamFileContext& context, int32_t& count) {
  if (stream.IsLoading() && context.version < 4) {
    TransferInt32(stream, count);
    return;
  }
  uint32_t v = static_cast<uint32_t>(count);
  TransferCompactInteger(stream, v);
  // Counts above the 31-bit range become negative and are refused by the count checks.
  count = static_cast<int32_t>(v);
}

void TransferParamString(SerializeBinStream& stream, ParamFileContext& context, RStringPooled& text) {
  if (stream.IsSaving() || context.version >= 8) {
    stream.TransferString(text);
    return;
  }
  StringBuffer buffer;
  text = RStringPooled(ReadParamString(stream, context, buffer, true));
}

// The load of TransferParamItems.
static void LoadParamItems(SerializeBinStream& stream, ParamFileContext& context, ParamRawArray& array);

void TransferParamItems(SerializeBinStream& stream, ParamFileContext& context, ParamRawArray& array) {
  int32_t count = array.GetItemCountRaw();
  if (stream.IsSaving()) {
    // What the reader would refuse is not written.
    if (context.aborted) return;
    if (context.depth >= kParamBinMaxDepth) {
      LogMessage("Binarized config: arrays nested deeper than %d levels are not written", kParamBinMaxDepth);
      Abort(stream, context);
      return;
    }
    TransferParamCount(stream, context, count);
    context.depth++;
    for (int i = 0; i < count && !context.aborted; i++) {
      IParamArrayValue* item = array.GetItemMutable(i);
      int type = ItemType(*item);
      TransferByte(stream, type);
      switch (type) {
        case kValueArray:
          TransferParamItems(stream, context, *static_cast<ParamArrayValueArray*>(item));
          break;
        case kValueFloat: {
          float f = item->GetFloat();
          TransferFloat(stream, f);
          break;
        }
        case kValueInt: {
          int32_t v = item->GetInt();
          TransferInt32(stream, v);
          break;
        }
        default: {
          RStringCT text = item->GetValueRaw();
          stream.TransferString(text);
          break;
        }
      }
    }
    context.depth--;
    return;
  }
  LoadParamItems(stream, context, array);
}

static void LoadParamItems(SerializeBinStream& stream, ParamFileContext& context, ParamRawArray& array) {
  QIStream* in = stream.GetLoadStream();
  if (!in) return;
  const int32_t count = LoadCount(*in, context.version);

  if (context.aborted) return;
  // Every item takes at least its type byte.
  if (!CountFits(stream, *in, count, "Binarized config: array")) {
    context.aborted = true;
    return;
  }
  if (context.depth >= kParamBinMaxDepth) {
    LogMessage("Binarized config: arrays nested deeper than %d levels", kParamBinMaxDepth);
    Abort(stream, context);
    return;
  }
  context.depth++;
  array.ReserveItems(count);
  ParamFile* const file = context.file;
  for (int i = 0; i < count && !context.aborted; i++) {
    int type = in->GetByte();
    if (type < 0) break;
    switch (type) {
      case kValueArray:
        LoadParamItems(stream, context, *static_cast<ParamArrayValueArray*>(array.AppendArray()));
        break;
      case kValueFloat: {
        const int32_t bits = LoadInt32(*in);
        float f;
        std::memcpy(&f, &bits, 4);
        array.AppendFloat(f);
        break;
      }
      case kValueInt:
        array.AppendInt(LoadInt32(*in));
        break;
      default: {
        if (type != kValueText && type != kValueExpression) LogMessage("Unknown array value type %d", type);
        uint32_t length = 0;
        const char* text = context.version >= 8 ? TakeWindowString(*in, &length) : nullptr;
        RStringPooled read;
        if (!text) {
          StringBuffer buffer;
          read = RStringPooled(ReadParamString(stream, context, buffer, true));
        }
        const RStringPooled& interned = text ? InternRecent(context, text, length) : read;
        if (type == kValueExpression) {
          auto* item = new ParamArrayValueSpec<ParamRawValueExpression>(interned);
          if (file) item->ParamRawValueExpression::SetFile(file);
          array.AppendItem(item);
        } else {
          auto* item = new ParamArrayValueSpec<ParamRawValue>(interned);
          if (file) item->ParamRawValue::SetFile(file);
          array.AppendItem(item);
        }
        break;
      }
    }
    if (in->eof() || in->fail()) break;
  }
  context.depth--;
  if ((in->eof() || in->fail()) && !context.aborted) {
    LogMessage("Binarized config: unexpected end of data in an array");
    Abort(stream, context);
  }
}

// ---------------------------------------------------------------------------------------------
// Class bodies

void ParamClass::ResolveBase(const char* baseName) { ResolveBaseFirst(baseName, -1); }

void ParamClass::ResolveBaseFirst(const char* baseName, int ownFirst, const ParamClass* previous,
                                  int previousFirst) {
  NoteParamTreeChange();
  if (!baseName || !*baseName) {
    base_.Free();
    return;
  }
  ParamClass* parent = parent_.GetRef();
  ParamClass* found = nullptr;
  if (parent) {
    // An earlier sibling of that name is the base; a later one is not (the text form could not
    // have named it), so the lookup goes on outside the parent.
    // Bases are often the sibling just before: its name's first position is known already.
    const int i = previous && previousFirst >= 0 && CompareNoCase(previous->GetName().CStr(), baseName) == 0
                      ? previousFirst
                      : parent->FindOwnIndex(baseName);
    if (i >= 0) {
      const int j = ownFirst >= 0 ? ownFirst : parent->FindOwnIndex(GetName().CStr());
      if (j < 0 || i < j) found = parent->RestoreEntry(i)->GetClassInterface();
    }
    if (!found && parent->base_.NotNull()) {
      ParamEntryPtr entry = parent->base_->Find(baseName, DefaultParamVisibleTest(), true, true);
      found = entry.GetClass();
    }
    if (!found && parent->parent_.NotNull()) {
      ParamEntryPtr entry = parent->parent_->Find(baseName, DefaultParamVisibleTest(), true, true);
      found = entry.GetClass();
    }
  }
  if (!found || found == this) {
    ReportMessage("Cannot find base %s for %s", baseName, GetContext().CStr());
    base_.Free();
    return;
  }
  base_ = found;
}

int ParamEntryIndex::AddOrFind(const RStringPooled& name, int index) {
  const int first = FindOrAdd(name, index);
  return first < 0 ? index : first;
}

int ParamClass::AddEntryFirst(ParamEntry* entry) {
  NoteParamTreeChange();
  const int index = entries_.Add(entry);
  return index_ ? index_->AddOrFind(entry->GetName(), index) : -1;
}

namespace {

bool ItemsNestWithin(ParamRawArray& array, int depth) {
  if (depth > kParamBinMaxDepth) return false;
  for (int i = 0; i < array.GetItemCountRaw(); i++) {
    IParamArrayValue* item = array.GetItemMutable(i);
    if (item && item->IsArrayValue() && !ItemsNestWithin(*static_cast<ParamArrayValueArray*>(item), depth + 1))
      return false;
  }
  return true;
}

}  // namespace

bool ParamBinNestsWithin(ParamClass& cls, int depth) {
  // Stops one level past the limit, so the walk itself never goes deep.
  if (depth > kParamBinMaxDepth) return false;
  for (int i = 0; i < cls.GetEntryCount(); i++) {
    ParamEntry* entry = cls.GetEntry(i).GetPointer();
    if (!entry) continue;
    if (entry->IsArray()) {
      if (!ItemsNestWithin(*static_cast<ParamArray*>(entry), depth + 1)) return false;
    } else if (entry->IsClass() && entry->IsDefined() && !entry->IsDelete()) {
      if (ParamClass* sub = entry->GetClassInterface(); sub && !ParamBinNestsWithin(*sub, depth + 1)) return false;
    }
  }
  return true;
}

namespace {

// Writes one body (always version 8); placeholders are restored first so that everything is
// written.
void WriteBody(SerializeBinStream& stream, ParamFileContext& context, ParamClass& cls) {
  RStringPooled baseName = cls.GetBase() ? cls.GetBase()->GetName() : RStringPooled();
  stream.TransferString(baseName);
  int32_t count = cls.GetEntryCount();
  TransferParamCount(stream, context, count);
  AutoArray<int64_t, MemAllocLocal<int64_t, 256>> placeholders;
  ClassTable classes;
  for (int i = 0; i < count; i++) {
    ParamEntry* entry = cls.GetEntry(i).GetPointer();
    RStringPooled name = entry->GetName();
    int type;
    if (entry->IsDelete()) {
      type = kEntryDeletion;
    } else if (entry->IsClass()) {
      type = entry->IsDefined() ? kEntryClass : kEntryDeclaration;
    } else if (entry->IsArray()) {
      type = kEntryArray;
    } else {
      type = kEntryValue;
    }
    TransferByte(stream, type);
    switch (type) {
      case kEntryClass:
        stream.TransferString(name);
        placeholders.Add(stream.WritePlaceholder());
        classes.Add(entry->GetClassInterface());
        break;
      case kEntryValue:
        TransferValue(stream, context, entry);
        break;
      case kEntryArray:
        stream.TransferString(name);
        TransferParamItems(stream, context, *static_cast<ParamArray*>(entry));
        break;
      default:
        stream.TransferString(name);
        break;
    }
  }
  const int64_t endPlaceholder = stream.WritePlaceholder();
  for (int i = 0; i < classes.Size() && !context.aborted; i++) {
    stream.PatchOffset(placeholders[i]);
    classes[i]->SerializeBin(stream);
  }
  stream.PatchOffset(endPlaceholder);
}

}  // namespace

void ParamClass::SerializeBin(SerializeBinStream& stream) {
  ParamFileContext* context = GetParamFileContext(stream);
  if (!context) {
    stream.SetError(LSUnsupportedFormat);
    return;
  }
  if (stream.IsSaving()) {
    if (context->aborted) return;
    if (context->depth >= kParamBinMaxDepth) {
      LogMessage("Binarized config: classes nested deeper than %d levels are not written (%s)", kParamBinMaxDepth,
                 GetContext().CStr());
      Abort(stream, *context);
      return;
    }
    context->depth++;
    WriteBody(stream, *context, *this);
    context->depth--;
    return;
  }
  ReadBinBody(stream, *context, -1);
}

void ParamClass::ReadBinBody(SerializeBinStream& stream, ParamFileContext& ctx, int ownFirst,
                             const ParamClass* previous, int previousFirst) {
  ParamFileContext* const context = &ctx;
  QIStream* in = stream.GetLoadStream();
  if (!in || context->aborted) return;
  if (context->depth >= kParamBinMaxDepth) {
    LogMessage("Binarized config: classes nested deeper than %d levels in %s", kParamBinMaxDepth,
               GetContext().CStr());
    Abort(stream, *context);
    return;
  }
  const int version = context->version;
  const int64_t start = in->Tell();
  // The bytes this body may use: its recorded range when it is read again at its offset,
  // else the rest of the data.
  int64_t limit = -1;
  if (offset_ == start && size_ > 0) limit = start + size_;

  context->depth++;
  if (context->source) SetSource(context->source, false);

  if (version < 7) {
    StringBuffer name;
    const char* text = ReadParamString(stream, *context, name);
    // The root keeps the file name it was given by the read.
    if (parent_.NotNull()) SetName(text);
  }
  StringBuffer baseName;
  const char* base;
  if (version < 6) {
    // A plain string whatever the version's string rule.
    const int saved = context->version;
    context->version = kParamBinVersion;
    base = ReadParamString(stream, *context, baseName);
    context->version = saved;
  } else {
    base = ReadParamString(stream, *context, baseName, true);
  }
  ResolveBaseFirst(base, ownFirst, previous, previousFirst);

  const int32_t count = LoadCount(*in, version);
  if (RanOut(stream, *context, *this) || !CountFits(stream, *in, count, "Binarized config: class")) {
    context->aborted = true;
    context->depth--;
    return;
  }
  Reserve(count);
  const bool inlineBodies = version < 7;
  // This body's sub-classes waiting for their bodies: slots [firstSlot, bodySlots.Size()).
  AutoArray<ParamBinBodySlot, MemAllocParamTable>& slots = context->bodySlots;
  const int firstSlot = slots.Size();
  // Room for every entry being a class, at once rather than step by step in a large class; a
  // class entry takes at least its type byte, a zero byte and its offset, so the data left
  // bounds what a hostile count can make the table reserve.
  // The table is shared by every body of the read: it grows at least by doubling, so that a
  // run of bodies each a little larger than the last does not move it each time.
  if (!inlineBodies) {
    const int64_t fit = in->RestSize() / 6 + 1;
    const int needed = firstSlot + static_cast<int>(count < fit ? count : fit);
    if (needed > slots.MaxSize()) slots.Reserve(needed > 2 * slots.MaxSize() ? needed : 2 * slots.MaxSize());
  }

  for (int k = 0; k < count && !context->aborted; k++) {
    const int type = in->GetByte();
    ParamEntry* entry = nullptr;
    switch (type) {
      case kEntryClass: {
        if (inlineBodies) {
          auto* cls = new ParamClass();
          cls->SetParent(this);
          cls->offset_ = static_cast<int32_t>(in->Tell());
          cls->SerializeBin(stream);
          cls->size_ = static_cast<int32_t>(in->Tell() - cls->offset_);
          entry = cls;
          break;
        }
        ParamClass* cls;
        if (const char* text = version >= 8 ? TakeWindowString(*in) : nullptr) {
          cls = new ParamClass(text);
        } else {
          StringBuffer name;
          cls = new ParamClass(ReadParamString(stream, *context, name, true));
        }
        cls->SetParent(this);
        int32_t offset = -1;
        if (!TakeWindowInt32(*in, offset)) offset = LoadInt32(*in);
        const int first = AddEntryFirst(cls);
        slots.Add(ParamBinBodySlot{cls, cls->GetName().CStr(), entries_.Size() - 1, first, offset});
        if (entries_.Size() == kIndexedClassSize && !index_ && !IsRestorable()) OptimizeFind(IndexedCount(*in, count));
        if (RanOut(stream, *context, *this)) k = count;
        continue;
      }
      case kEntryValue:
        entry = LoadValue(stream, *context, *in);
        if (std::strcmp(entry->GetName().CStr(), "access") == 0) access_ = entry->GetInt();
        break;
      case kEntryArray: {
        uint32_t length = 0;
        ParamArray* array;
        if (const char* text = version >= 8 ? TakeWindowString(*in, &length) : nullptr) {
          array = new ParamArray(InternRecent(*context, text, length));
        } else {
          StringBuffer name;
          array = new ParamArray(ReadParamString(stream, *context, name, true));
        }
        LoadParamItems(stream, *context, *array);
        entry = array;
        break;
      }
      case kEntryDeclaration:
      case kEntryDeletion: {
        StringBuffer buffer;
        const char* name = ReadParamString(stream, *context, buffer, true);
        auto* cls = type == kEntryDeletion ? new ParamClassDelete(name) : new ParamClassDecl(name);
        cls->SetParent(this);
        entry = cls;
        break;
      }
      default:
        if (type >= 0) LogMessage("Unknown entry type %x in %s", type, GetContext().CStr());
        break;
    }
    if (entry) {
      AddEntry(entry);
      if (entries_.Size() == kIndexedClassSize && !index_ && !IsRestorable()) OptimizeFind(IndexedCount(*in, count));
    }
    if (RanOut(stream, *context, *this)) break;
  }

  if (!inlineBodies && !context->aborted) {
    int32_t end = -1;
    if (!TakeWindowInt32(*in, end)) end = LoadInt32(*in);
    const int64_t bodiesStart = in->Tell();
    if (!RanOut(stream, *context, *this)) {
      if (limit < 0 || limit > in->GetDataSize()) limit = in->GetDataSize();
      if (end < bodiesStart || end > limit) {
        LogMessage("Binarized config: end offset %d outside %lld..%lld in %s", end,
                   static_cast<long long>(bodiesStart), static_cast<long long>(limit), GetContext().CStr());
        Abort(stream, *context);
      }
      // A class without an offset of its own (-1) takes the next one's, so that a body's size is
      // the next offset minus its own; entries that are not classes have none.
      int32_t next = end;
      for (int m = slots.Size() - 1; m >= firstSlot && !context->aborted; m--) {
        ParamBinBodySlot& slot = slots[m];
        if (slot.offset == -1) {
          slot.offset = next;
        } else if (slot.offset < bodiesStart || slot.offset > next) {
          LogMessage("Binarized config: class offset %d outside %lld..%d in %s", slot.offset,
                     static_cast<long long>(bodiesStart), next, GetContext().CStr());
          Abort(stream, *context);
        }
        next = slot.offset;
      }
    }
    const bool placeholders = context->source && context->source->CanUnload() && !context->disableStreaming;
    // The sub-class read last, for the base lookup of the next one.
    const ParamClass* sibling = nullptr;
    int siblingFirst = -1;
    for (int m = firstSlot; m < slots.Size() && !context->aborted; m++) {
      // Read again for every class: the bodies read in between append (and take off) theirs.
      const ParamBinBodySlot slot = slots[m];
      // The class and name that the next bodies touch first (the next class, and the name its
      // base is compared with) were made long before, when this body's entries were read.
      if (m + 2 < slots.Size()) __builtin_prefetch(slots[m + 2].cls, 1);
      if (m + 1 < slots.Size()) __builtin_prefetch(slots[m + 1].name);
      const int32_t nextOffset = m + 1 < slots.Size() ? slots[m + 1].offset : end;
      const int32_t size = nextOffset - slot.offset;
      ParamClass* cls = slot.cls;
      if (size < kMinBodySize) {
        LogMessage("Binarized config: class body of %d bytes in %s", size, cls->GetContext().CStr());
        Abort(stream, *context);
        break;
      }
      if (placeholders) {
        // Read later, from its offset, when somebody looks it up.
        auto* placeholder = new ParamClassPlaceholder(cls->GetName().CStr(), context->source, slot.offset, size);
        entries_[slot.index] = placeholder;
        cls->ClearLinks();
        delete cls;
        continue;
      }
      // Bodies follow each other: the stream is mostly at the next one already.
      if (in->Tell() != slot.offset || in->eof() || in->fail()) stream.SeekG(slot.offset);
      cls->offset_ = slot.offset;
      cls->size_ = size;
      cls->ReadBinBody(stream, *context, slot.first, sibling, siblingFirst);
      sibling = cls;
      siblingFirst = slot.first;
      cls->size_ = static_cast<int32_t>(in->Tell() - slot.offset);
    }
    if (!context->aborted && (in->Tell() != end || in->eof() || in->fail())) stream.SeekG(end);
  }
  if (slots.Size() > firstSlot) slots.Resize(firstSlot);
  context->depth--;
  ResolveAccessMode();
}
