#include "config/param_bin.hpp"

#include <cstring>

#include "config/param_entry.hpp"
#include "config/param_value.hpp"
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
bool RanOut(SerializeBinStream& stream, ParamFileContext& context, const ParamEntry& where) {
  QIStream* in = stream.GetLoadStream();
  if (!in || (!in->eof() && !in->fail())) return false;
  if (!context.aborted) {
    LogMessage("Binarized config: unexpected end of data in %s", where.GetContext().CStr());
    Abort(stream, context);
  }
  return true;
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

const char* ReadParamString(SerializeBinStream& stream, ParamFileContext& context, StringBuffer& buffer,
                            bool transient) {
  QIStream* in = stream.GetLoadStream();
  const auto readPlain = [&]() {
    // The common case: the whole string, its zero byte included, lies in the window.
    uint32_t first = 0;
    const uint8_t* window = in->PeekWindow(first);
    if (const void* zero = first > 0 ? std::memchr(window, 0, first) : nullptr) {
      const uint32_t n = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - window);
      in->Skip(n + 1);
      if (transient) return reinterpret_cast<const char*>(window);
      buffer.Resize(static_cast<int>(n) + 1);
      std::memcpy(buffer.Data(), window, n + 1);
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
  TransferParamCount(stream, context, count);

  if (context.aborted) return;
  // Every item takes at least its type byte.
  if (!stream.CheckLoadCount(count, 1, "Binarized config: array")) {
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
  QIStream* in = stream.GetLoadStream();
  for (int i = 0; i < count && !context.aborted; i++) {
    int type = in->GetByte();
    if (type < 0) break;
    switch (type) {
      case kValueArray:
        TransferParamItems(stream, context, *static_cast<ParamArrayValueArray*>(array.AppendArray()));
        break;
      case kValueFloat: {
        float f = 0.0f;
        TransferFloat(stream, f);
        array.AppendFloat(f);
        break;
      }
      case kValueInt: {
        int32_t v = 0;
        TransferInt32(stream, v);
        array.AppendInt(v);
        break;
      }
      default: {
        if (type != kValueText && type != kValueExpression) LogMessage("Unknown array value type %d", type);
        StringBuffer buffer;
        const char* text = ReadParamString(stream, context, buffer, true);
        IParamArrayValue* item;
        if (type == kValueExpression)
          item = new ParamArrayValueSpec<ParamRawValueExpression>(text);
        else
          item = new ParamArrayValueSpec<ParamRawValue>(text);
        if (context.file) item->SetFile(context.file);
        array.AppendItem(item);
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

void ParamClass::ResolveBase(const char* baseName) {
  if (!baseName || !*baseName) {
    base_.Free();
    return;
  }
  ParamClass* parent = parent_.GetRef();
  ParamClass* found = nullptr;
  if (parent) {
    // An earlier sibling of that name is the base; a later one is not (the text form could not
    // have named it), so the lookup goes on outside the parent.
    const int i = parent->FindOwnIndex(baseName);
    const int j = parent->FindOwnIndex(GetName().CStr());
    if (i >= 0 && (j < 0 || i < j)) found = parent->RestoreEntry(i)->GetClassInterface();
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
  int64_t limit = in->GetDataSize();
  if (offset_ == start && size_ > 0 && start + size_ < limit) limit = start + size_;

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
    base = ReadParamString(stream, *context, baseName);
  }
  ResolveBase(base);

  int32_t count = 0;
  TransferParamCount(stream, *context, count);
  if (RanOut(stream, *context, *this) || !stream.CheckLoadCount(count, 1, "Binarized config: class")) {
    context->aborted = true;
    context->depth--;
    return;
  }
  Reserve(count);
  // Slot k: the body offset (then the end offset at k = count) and the class read at entry k.
  OffsetTable offsets;
  SlotTable slots;
  const bool inlineBodies = version < 7;
  if (!inlineBodies) {
    offsets.Resize(count + 1);
    slots.Resize(count);
    for (int k = 0; k <= count; k++) offsets[k] = -1;
    for (int k = 0; k < count; k++) slots[k] = BodySlot{nullptr, -1};
  }

  for (int k = 0; k < count && !context->aborted; k++) {
    const int type = in->GetByte();
    ParamEntry* entry = nullptr;
    switch (type) {
      case kEntryClass: {
        auto* cls = new ParamClass();
        cls->SetParent(this);
        if (inlineBodies) {
          cls->offset_ = static_cast<int32_t>(in->Tell());
          cls->SerializeBin(stream);
          cls->size_ = static_cast<int32_t>(in->Tell() - cls->offset_);
        } else {
          StringBuffer name;
          cls->SetName(ReadParamString(stream, *context, name, true));
          int32_t offset = -1;
          TransferInt32(stream, offset);
          offsets[k] = offset;
          slots[k] = BodySlot{cls, entries_.Size()};
        }
        entry = cls;
        break;
      }
      case kEntryValue:
        TransferValue(stream, *context, entry);
        if (entry && std::strcmp(entry->GetName().CStr(), "access") == 0) access_ = entry->GetInt();
        break;
      case kEntryArray: {
        StringBuffer name;
        auto* array = new ParamArray(ReadParamString(stream, *context, name, true));
        TransferParamItems(stream, *context, *array);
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
      // Sized at once for every entry of the body.
      if (entries_.Size() == kIndexedClassSize && !index_ && !IsRestorable()) OptimizeFind(count);
    }
    if (RanOut(stream, *context, *this)) break;
  }

  if (!inlineBodies && !context->aborted) {
    int32_t end = -1;
    TransferInt32(stream, end);
    const int64_t bodiesStart = in->Tell();
    if (!RanOut(stream, *context, *this)) {
      offsets[count] = end;
      if (end < bodiesStart || end > limit) {
        LogMessage("Binarized config: end offset %d outside %lld..%lld in %s", end,
                   static_cast<long long>(bodiesStart), static_cast<long long>(limit), GetContext().CStr());
        Abort(stream, *context);
      }
      // A slot without a class body takes the next slot's offset, so that a body's size is the
      // next slot minus its own.
      for (int k = count - 1; k >= 0 && !context->aborted; k--) {
        if (offsets[k] == -1) {
          offsets[k] = offsets[k + 1];
        } else if (offsets[k] < bodiesStart || offsets[k] > offsets[k + 1]) {
          LogMessage("Binarized config: class offset %d outside %lld..%d in %s", offsets[k],
                     static_cast<long long>(bodiesStart), offsets[k + 1], GetContext().CStr());
          Abort(stream, *context);
        }
      }
    }
    for (int k = 0; k < count && !context->aborted; k++) {
      ParamClass* cls = slots[k].cls;
      if (!cls) continue;
      const int32_t size = offsets[k + 1] - offsets[k];
      if (size < kMinBodySize) {
        LogMessage("Binarized config: class body of %d bytes in %s", size, cls->GetContext().CStr());
        Abort(stream, *context);
        break;
      }
      if (context->source && context->source->CanUnload() && !context->disableStreaming) {
        // Read later, from its offset, when somebody looks it up.
        auto* placeholder = new ParamClassPlaceholder(cls->GetName().CStr(), context->source, offsets[k], size);
        entries_[slots[k].index] = placeholder;
        slots[k].cls = nullptr;
        cls->ClearLinks();
        delete cls;
        continue;
      }
      stream.SeekG(offsets[k]);
      cls->offset_ = offsets[k];
      cls->size_ = size;
      cls->SerializeBin(stream);
      cls->size_ = static_cast<int32_t>(in->Tell() - offsets[k]);
    }
    if (!context->aborted) stream.SeekG(offsets[count]);
  }
  context->depth--;
  ResolveAccessMode();
}
