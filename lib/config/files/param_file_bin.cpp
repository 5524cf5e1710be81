// The binarized members of ParamFile: the header, the file-level reads from disk, banks and
// streams, the fall-back to text, and the version 8 writes. The class bodies themselves are
// read and written in param_bin.cpp.

#include "config/files/param_file.hpp"

#include "config/files/param_bin.hpp"
#include "config/tree/param_class_source.hpp"
#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"

namespace {
// Reads and writes a whole binarized config around the class body that ParamClass::SerializeBin
// handles. A load goes from ParseBin or ParseBinFromBank to ParseBinStream, which clears the tree,
// has SerializeBin check the magic, header and body, and then loads the enum table. A save runs
// the same SerializeBin in the other direction and must be followed at once by SaveEnums.
// ParamFileContext carries the version, offsets and string table between these steps. Results are
// plain ints, 0 for success, and only kNotBinarized sends the OrTxt variants on to the text
// parser.
constexpr LSError kNotBinarized = static_cast<LSError>(1);
constexpr LSError kBadVersion = static_cast<LSError>(3);
constexpr LSError kStructure = static_cast<LSError>(4);
// These two share one int result with the LSError values above, so they must stay distinct from
// them.
constexpr int kFileNotFound = 5;
constexpr int kBankFileNotOpened = 6;

// Versions 5 and 6 are refused, so the later tests "< 5" and "> 5" both separate 2..4 from 7 and
// 8.
bool AcceptedVersion(int version) { return (version >= 2 && version <= 4) || version == 7 || version == 8; }

RStringCT SourceContextName(const ParamFileContext& context) {
  return context.source ? context.source->GetContextName() : RStringCT("No source");
}

// An offset read from the header must point into the data, after the header itself.
bool HeaderOffsetInside(SerializeBinStream& stream, int32_t offset, int64_t headerEnd, const char* what) {
  const int64_t size = stream.GetLoadStream()->GetDataSize();
  // Both ends are allowed: with a header ending at 16 and 100 bytes of data, 16 and 100 pass while
  // 15 and 101 are refused.
  if (offset >= headerEnd && offset <= size) return true;
  LogMessage("Binarized config: %s offset %d outside %lld..%lld", what, offset, static_cast<long long>(headerEnd),
             static_cast<long long>(size));
  stream.SetError(kStructure);
  return false;
}

}  // namespace

bool ParamFile::ReadHeader(SerializeBinStream& stream) {
  ParamFileContext* context = GetParamFileContext(stream);
  QIStream* in = stream.GetLoadStream();
  if (!context || !in) {
    stream.SetError(kStructure);
    return false;
  }
  int32_t version = 0;
  // A file starting 0, 8 gives version 8 from the second number; one starting with 2 gives version
  // 2 from the first.
  stream.TransferInt32(version);
  // The layout written by this system puts a 0 before the version; older files start with it.
  if (version == 0) stream.TransferInt32(version);
  if (in->fail() || !AcceptedVersion(version)) {
    WarningMessage("Bad version %d in ParamFile %s", version, SourceContextName(*context).CStr());
    stream.SetError(kBadVersion);
    return false;
  }
  context->version = version;
  // The offsets stay -1 for versions 2 to 4, whose header holds none.
  context->enumOffset = -1;
  context->stringTableOffset = -1;
  context->strings.Clear();
  // Version 7 stores the string table offset before the enum offset; version 8 has the enum offset
  // alone.
  if (version == 7) {
    stream.TransferInt32(context->stringTableOffset);
    stream.TransferInt32(context->enumOffset);
  } else if (version == 8) {
    stream.TransferInt32(context->enumOffset);
  }
  // This position is both the lowest offset accepted below and the place where the root class body
  // starts.
  const int64_t headerEnd = in->Tell();
  if (in->fail()) {
    LogMessage("Binarized config: header cut short");
    stream.SetError(kStructure);
    return false;
  }
  if (version >= 7 && !HeaderOffsetInside(stream, context->enumOffset, headerEnd, "enum table")) return false;
  if (version == 7) {
    if (!HeaderOffsetInside(stream, context->stringTableOffset, headerEnd, "string table")) return false;
    stream.SeekG(context->stringTableOffset);
    int32_t count = 0;
    stream.TransferInt32(count);
    // Every string takes at least its zero byte.
    if (in->fail() || !stream.CheckLoadCount(count, 1, "Binarized config: string table")) {
      stream.SetError(kStructure);
      return false;
    }
    // Reserved only after the count was checked against the data, so a damaged count cannot ask
    // for a huge table.
    context->strings.Realloc(count);
    for (int i = 0; i < count; i++) {
      RStringPooled text;
      stream.TransferString(text);
      context->strings.Add(text);
      if (stream.GetError() != LSOK) return false;
    }
    // The class body follows the header, not the string table, so the read position has to go back
    // before the caller continues.
    stream.SeekG(headerEnd);
  }
  return true;
}

namespace {

// A read of the whole file adds most of its names to the string pool (ReserveParamNames).
void ReserveNames(SerializeBinStream& stream) {
  if (QIStream* in = stream.GetLoadStream()) ReserveParamNames(in->RestSize());
}

}  // namespace

void ParamFile::SerializeBin(SerializeBinStream& stream, IParamClassSource* source, ParamFileContext& context) {
  // Must come first: ReadHeader gets the context back from the stream and fails with kStructure
  // without one.
  stream.SetContext(&context);
  if (source) context.source = source;
  if (stream.IsSaving()) {
    context.version = kParamBinVersion;
    context.TransferMagic(stream);
    int32_t zero = 0;
    int32_t version = kParamBinVersion;
    stream.TransferInt32(zero);
    stream.TransferInt32(version);
    // The enum table's position is unknown until the body is written, so its slot is filled in
    // afterwards by PatchOffset. The layout is magic, 0, version, enum offset, body, enums.
    const int64_t enumPlaceholder = stream.WritePlaceholder();
    ParamClass::SerializeBin(stream);
    stream.PatchOffset(enumPlaceholder);
    return;
  }
  if (!context.TransferMagic(stream)) {
    stream.SetError(kNotBinarized);
    return;
  }
  if (!ReadHeader(stream)) return;
  if (context.disableStreaming || !context.source || !context.source->CanUnload()) ReserveNames(stream);
  if (context.source) {
    // Called after ReadHeader, when the context already holds the version and the offsets.
    context.source->SetStreamInfo(context);
    if (context.version < 5 && context.source->CanUnload()) {
      // Old files keep no class offsets: nothing of them can be read again later.
      ReportMessage("Config %s may not be streamed, old version %d", context.source->GetContextName().CStr(),
                    context.version);
      context.source = new ParamClassOwnerIndirectNoUnload(context.source);
    }
  }
  ParamClass::SerializeBin(stream);
  if (stream.GetError() != LSOK || context.aborted) return;
  // Versions 7 and 8 jump to the enum table by its offset; for 2 to 4 reading simply goes on where
  // the body ended.
  if (context.version > 5) stream.SeekG(context.enumOffset);
}

void ParamFile::LoadEnums(SerializeBinStream& stream) {
  // ParseBinStream creates the evaluator with the caller's variables beforehand; the one made
  // here, with null for both, is only a fallback.
  Evaluator* evaluator = evaluator_ ? evaluator_.get() : CreateEvaluator(nullptr, nullptr);
  if (evaluator) evaluator->LoadEnums(stream);
}

void ParamFile::SaveEnums(SerializeBinStream& stream) {
  Evaluator* evaluator = evaluator_ ? evaluator_.get() : CreateEvaluator(nullptr, nullptr);
  if (evaluator) {
    evaluator->SaveEnums(stream);
  } else {
    // A zero count keeps the table present, so the offset already patched into the header still
    // points at a readable, empty one.
    int32_t count = 0;
    stream.TransferInt32(count);
  }
}

int ParamFile::ParseBinStream(QIStream& in, IParamClassSource* source, void* parentVariables, void* nameSpace) {
  // A counted reference for the read: a source handed over fresh is released with it.
  Ref<IParamClassSource> keep(source);
  // Kept across Clear so that the name can be put back, here and again after a failed read.
  const RStringPooled name = GetName();
  Clear();
  SetName(name.CStr());
  ParamFileContext context;
  context.disableStreaming = true;
  // Every class is read now: the values are attached to this file as they are made.
  context.file = this;
  SerializeBinStream stream(&in);
  SerializeBin(stream, source, context);
  if (stream.GetError() == LSOK && !context.aborted) {
    CreateEvaluator(parentVariables, nameSpace);
    LoadEnums(stream);
    // Input that runs out need not have set an error on the stream, so it is turned into
    // kStructure and the tree is dropped below.
    if (stream.GetError() == LSOK && in.fail()) {
      LogMessage("Binarized config %s: enum table cut short", name.CStr());
      stream.SetError(kStructure);
    }
  }
  const int result = static_cast<int>(stream.GetError());
  if (result != 0) {
    // A refused file leaves no half-read tree behind.
    Clear();
    SetName(name.CStr());
  }
  return result;
}

int ParamFile::ParseBin(const char* name, IParamClassSource* source, void* parentVariables, void* nameSpace) {
  // Held here as well because the early returns never reach the reference in ParseBinStream, and a
  // fresh source would leak.
  Ref<IParamClassSource> keep(source);
  Clear();
  SetName(name);
  // By now the old tree is gone and the new name set, so a missing file leaves an empty, named
  // ParamFile.
  if (!name || !*name || !BankOrDiskFileExists(name)) return kFileNotFound;
  QIFStream in;
  in.OpenBankOrFile(name);
  if (in.fail()) return kFileNotFound;
  return ParseBinStream(in, source, parentVariables, nameSpace);
}

int ParamFile::ParseBinFromBank(QFBank& bank, const char* name, void* parentVariables, void* nameSpace) {
  Clear();
  SetName(name);
  if (!name || !bank.FileExists(name)) return kBankFileNotOpened;
  QIFStreamB in;
  in.OpenInBank(bank, name);
  if (in.fail()) return kBankFileNotOpened;
  return ParseBinStream(in, new ParamClassOwnerNoUnload(""), parentVariables, nameSpace);
}

bool ParamFile::ParseBinOrTxt(const char* name, IParamClassSource* source, void* parentVariables, void* nameSpace) {
  // The source may be used twice, by ParseBin and then by Parse, so it has to outlive the first
  // call's own reference.
  Ref<IParamClassSource> keep(source);
  const int result = ParseBin(name, source, parentVariables, nameSpace);
  // A binarized file with a bad version (3) or broken structure (4), or a missing file (5),
  // returns false without being tried as text.
  if (result != static_cast<int>(kNotBinarized)) return result == 0;
  return Parse(name, source, parentVariables, nameSpace) == 0;
}

bool ParamFile::ParseBinOrTxtFromBank(QFBank& bank, const char* name, void* parentVariables, void* nameSpace) {
  const int result = ParseBinFromBank(bank, name, parentVariables, nameSpace);
  // As in ParseBinOrTxt, only result 1 leads to the text parser; a file not found in the bank (6)
  // just returns false.
  if (result != static_cast<int>(kNotBinarized)) return result == 0;
  return ParseFromBank(bank, name, parentVariables, nameSpace) == 0;
}

bool ParamFile::SaveBinStream(QOStream& out) {
  if (!ParamBinNestsWithin(*this)) {
    LogMessage("Binarized config %s: classes and arrays nested deeper than %d levels, not written", GetName().CStr(),
               kParamBinMaxDepth);
    return false;
  }
  ParamFileContext context;
  SerializeBinStream stream(&out);
  SerializeBin(stream, nullptr, context);
  // Nothing may be written between these two calls: the header's enum offset is the position where
  // SerializeBin stopped.
  SaveEnums(stream);
  return stream.GetError() == LSOK && !out.Fail();
}

bool ParamFile::SaveBin(const char* name) {
  // Refused before the file is opened: an existing file is left as it is.
  if (!ParamBinNestsWithin(*this)) {
    LogMessage("Cannot write binarized config %s: classes and arrays nested deeper than %d levels",
               name ? name : "", kParamBinMaxDepth);
    return false;
  }
  QOFStream out(name);
  const bool ok = SaveBinStream(out);
  // Closed before the last test so that a failure while closing also makes the save fail.
  out.Close();
  if (!ok || out.Fail()) {
    LogMessage("Cannot write binarized config %s", name ? name : "");
    return false;
  }
  return true;
}
