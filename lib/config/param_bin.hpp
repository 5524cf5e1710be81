#pragma once

// The binarized configuration format: a compact binary form of a configuration tree that
// loads without preprocessing or parsing and keeps every sub-class body of versions 7 and 8 at
// a known offset with a known size, so that classes can be skipped, unloaded and read again.
//
// Versions read: 2, 3, 4, 7 and 8; version 8 is written. All numbers are little-endian.
// Stream error codes: 0 none, 1 not a binarized file, 3 bad version, 4 structure error.
//
// One thread at a time (the main thread).

#include <cstdint>

#include "core/auto_array.hpp"
#include "core/ref_count.hpp"
#include "core/rstring_pool.hpp"

class IParamClassSource;
class SerializeBinStream;

// The magic at offset 0: the bytes 00 72 61 50.
constexpr int32_t kParamBinMagic = 0x50617200;
// The version every write produces.
constexpr int32_t kParamBinVersion = 8;

// The state of one binarized read or write, kept as the SerializeBinStream's context.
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
  // Offset of the enum table; -1 for versions 2 to 4, whose table follows the root body.
  int32_t enumOffset = -1;
};
