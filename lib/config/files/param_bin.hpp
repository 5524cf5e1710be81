#pragma once

// The binarized configuration format: a compact binary form of a configuration tree that
// loads without preprocessing or parsing and keeps every sub-class body of versions 7 and 8 at
// a known offset with a known size, so that classes can be skipped, unloaded and read again.
//
// Versions read: 2, 3, 4, 7 and 8; version 8 is written. All numbers are little-endian.
// Stream error codes: 0 none, 1 not a binarized file, 3 bad version, 4 structure error.
//
// Layout: magic 00 72 61 50; int32 A (0: the int32 version follows; otherwise A is the
// version); version 7: int32 string table offset and int32 enum table offset; version 8:
// int32 enum table offset; then the root class body, then the enum table (versions 2 to 4
// directly after the body, 7 and 8 at their offset).
//
// Class body: [versions < 7: name] base name, entry count, entries (a type byte each:
// 0 class, 1 value, 2 array, 3 declaration, 4 deletion), [versions > 4: int32 end offset and
// the sub-class bodies, each at the offset its entry gives]. Versions 2 to 4 nest sub-class
// bodies inline. Strings are plain (NUL-terminated) in version 8 and string-table indexes
// before it; counts are compact integers from version 4 on.
//
// Hostile input: every count is checked against the bytes left before it sizes anything;
// every body offset must lie inside the range of the class that names it, so bodies never
// overlap and a read is linear in the file size; nesting of classes and arrays stops at
// kParamBinMaxDepth levels. Such faults are structure errors (4) and end the read.
//
// One thread at a time (the main thread).

#include <cstdint>

#include "config/tree/param_pool.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/recent_interned.hpp"
#include "core/strings/rstring_pool.hpp"

class IParamClassSource;
class ParamRawArray;
class SerializeBinStream;

// The magic at offset 0: the bytes 00 72 61 50.
constexpr int32_t kParamBinMagic = 0x50617200;
// The version every write produces.
constexpr int32_t kParamBinVersion = 8;
// Deepest nesting of class bodies and arrays (the root class counts as one level) that a read
// accepts and a write produces; the text parser keeps the same limit, so every tree read from
// text can be written and read back. Real trees stay far below it, and it keeps hostile input
// from exhausting the stack.
constexpr int kParamBinMaxDepth = 256;

// The state of one binarized read or write, kept as the SerializeBinStream's context.
class ParamFile;
class ParamClass;

// A sub-class of a version 7 or 8 body waiting for its body: the class, its name's text, its
// entry position, the position of the first entry of its name in the parent (-1: not known)
// and its body offset.
struct ParamBinBodySlot {
  ParamClass* cls;
  const char* name;
  int32_t index;
  int32_t first;
  int32_t offset;
};

struct ParamFileContext {
  virtual ~ParamFileContext() = default;
  // Checks (reading) or writes (saving) the magic; false when it does not match.
  virtual bool TransferMagic(SerializeBinStream& stream);

  // Strings of versions below 8, in table order.
  AutoArray<RStringPooled> strings;
  int version = -1;
  // Where the classes being read come from; null when reading without one.
  Ref<IParamClassSource> source;
  // Set: every class is read fully, none becomes a placeholder.
  bool disableStreaming = false;
  // The file that the text and expression values read are attached to as they are made (as
  // SetFile would); null: they are attached later, or never.
  ParamFile* file = nullptr;
  // Offset of the enum table; -1 for versions 2 to 4, whose table follows the root body.
  int32_t enumOffset = -1;
  // Offset of the string table (version 7 only).
  int32_t stringTableOffset = -1;
  // Nesting of the body or item list being read.
  int depth = 0;
  // Set by a fault that leaves nothing sound to read (end of data, an offset outside its
  // class, too deep a nesting); every loop of the reader stops on it.
  bool aborted = false;
  // The sub-classes of the bodies being read, the innermost body's last: each body appends its
  // own and takes them off again when it ends.
  AutoArray<ParamBinBodySlot, MemAllocParamTable> bodySlots;
  // Names and item texts met lately: the entries of similar classes repeat them, and a hit
  // shares the interned string without a pool lookup.
  RecentInterned<64> recentStrings;
};

class ParamClass;
// True when `cls`, at nesting level `depth`, and everything inside it nest within
// kParamBinMaxDepth levels (checked before a write starts, so a refused tree writes nothing).
bool ParamBinNestsWithin(ParamClass& cls, int depth = 1);

// The context of a stream, or null (logged) when the stream carries none.
ParamFileContext* GetParamFileContext(SerializeBinStream& stream);

// Compact integer: groups of 7 bits, least significant first, 0x80 on every byte but the
// last. Reading stops at the end of the data with the groups read so far.
void TransferCompactInteger(SerializeBinStream& stream, uint32_t& value);
// A count: a compact integer from version 4 on, an int32 before (writing: compact).
void TransferParamCount(SerializeBinStream& stream, const ParamFileContext& context, int32_t& count);
// A string: plain in version 8 (and every write); a string-table reference before it.
void TransferParamString(SerializeBinStream& stream, ParamFileContext& context, RStringPooled& text);
// The count and items of an array, nested lists included.
void TransferParamItems(SerializeBinStream& stream, ParamFileContext& context, ParamRawArray& array);
