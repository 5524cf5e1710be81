#include "config/tree/param_class_source.hpp"

#include "config/files/param_bin.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/io/serialize_bin_stream.hpp"

namespace {
// How far ahead a base name is asked for: far more than any class name needs.
constexpr uint32_t kBaseNameRequestBytes = 1024;
// The request priority of preloads for classes that are about to be looked up.
constexpr int kPreloadPriority = 100;
}  // namespace

void IParamClassSource::Load(ParamClass& cls) { LogMessage("Not implemented"); }

bool IParamClassSource::LoadBaseName(RStringCT& name, const ParamClassPlaceholder& placeholder) {
  LogMessage("Not implemented");
  return true;
}

RStringCT IParamClassSource::GetContextName() const { return GetName() + ":" + GetDebugName(); }

void ParamClassOwner::SetName(const char* name) { owner_ = RStringPooled::FromLowerCase(name); }

RStringCT ParamClassOwnerIndirectNoUnload::GetName() const {
  return wrapped_ ? wrapped_->GetName() : RStringCT();
}

RStringCT ParamClassOwnerIndirectNoUnload::GetDebugName() const {
  const RStringCT inner = wrapped_ ? wrapped_->GetDebugName() : RStringCT();
  return RStringCT("(") + inner + " - no unload)";
}

void ParamClassOwnerIndirectNoUnload::SetName(const char* name) {
  LogMessage("SetOwnerName should never be used on indirect classes");
}

// ---------------------------------------------------------------------------------------------
// ParamClassOwnerFilename

ParamClassOwnerFilename::ParamClassOwnerFilename(const char* owner, ParamFile* file, const char* fileName)
    : ParamClassOwner(owner), file_(file), fileName_(fileName) {
  data_.OpenBankOrFile(fileName);
  if (file_) file_->AddSource(this);
}

// The list node leaves the file's list of sources by itself.
ParamClassOwnerFilename::~ParamClassOwnerFilename() = default;

bool ParamClassOwnerFilename::RequestData(int offset, int size) {
  if (size < 1) return true;
  FileRequestArgs args;
  args.priority = kPreloadPriority;
  return data_.PreloadBuffer(args, offset, static_cast<uint32_t>(size));
}

bool ParamClassOwnerFilename::GetStreamInfo(ParamFileContext& context) {
  // Older versions keep a string table that every read needs again.
  if (version_ < 8) return false;
  context.source = this;
  context.disableStreaming = streamingDisabled_;
  context.version = version_;
  context.enumOffset = enumOffset_;
  return true;
}

void ParamClassOwnerFilename::SetStreamInfo(const ParamFileContext& context) {
  streamingDisabled_ = context.disableStreaming;
  version_ = context.version;
  enumOffset_ = context.enumOffset;
}

bool ParamClassOwnerFilename::PrepareRead(QIStreamDataSource& in, SerializeBinStream& stream,
                                          ParamFileContext& context, const RStringCT& what) {
  in.Open(Ref<IFileBuffer>(data_.GetSource()));
  stream.SetContext(&context);
  if (GetStreamInfo(context)) return true;
  context.source = this;
  context.disableStreaming = streamingDisabled_;
  if (!context.TransferMagic(stream)) {
    ErrorMessage("Bad format while loading %s", what.CStr());
    return false;
  }
  // The header reader keeps nothing of the file it is called on; a source whose file is gone
  // still reads its header.
  bool accepted = false;
  if (file_) {
    accepted = file_->ReadHeader(stream);
  } else {
    ParamFile reader;
    accepted = reader.ReadHeader(stream);
  }
  if (!accepted) {
    ErrorMessage("Error while loading %s", what.CStr());
    return false;
  }
  // Older files are read whole on every read, a reload included, whatever was cached.
  if (context.version < 8) context.disableStreaming = true;
  return true;
}

void ParamClassOwnerFilename::Load(ParamClass& cls) {
  QIFStream in;
  SerializeBinStream stream(&in);
  ParamFileContext context;
  if (!PrepareRead(in, stream, context, cls.GetContext())) return;
  if (cls.GetOffset() < 0 || cls.GetOffset() >= in.GetDataSize()) {
    ErrorMessage("Bad format while loading %s", cls.GetContext().CStr());
    return;
  }
  stream.SeekG(cls.GetOffset());
  cls.SerializeBin(stream);
  // Text values evaluate through the evaluator of the file at the top of the tree.
  cls.SetFile(cls.GetFile());
}

bool ParamClassOwnerFilename::LoadBaseName(RStringCT& name, const ParamClassPlaceholder& placeholder) {
  name = RStringCT();
  QIFStream in;
  SerializeBinStream stream(&in);
  ParamFileContext context;
  if (!PrepareRead(in, stream, context, placeholder.GetContext())) return true;
  // Before version 8 the name is a string-table reference, and the table is not kept.
  if (context.version < 8) return true;
  if (placeholder.GetOffset() < 0 || placeholder.GetOffset() >= in.GetDataSize()) return true;
  stream.SeekG(placeholder.GetOffset());
  in.RequestBuffer(kBaseNameRequestBytes);
  RStringPooled base;
  stream.TransferString(base);
  name = base.GetRString();
  return true;
}
