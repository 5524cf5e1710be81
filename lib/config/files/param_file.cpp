#include "config/files/param_file.hpp"

#include "config/files/param_text_parser.hpp"
#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/memory/mem_functions.hpp"
#include "core/memory/mem_heap.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

ParamFile::ParamFile() : ParamClass(nullptr) {}

ParamFile::~ParamFile() {
  DeleteTree();
  base_.Free();
  parent_.Free();
  linksCleared_ = true;
  ClearUnloadList();
  // Sources outlive the file when classes of other trees still hold them; from now on they
  // answer no file, and those classes stay loaded.
  while (ParamClassOwnerFilename* source = sources_.First()) {
    source->ForgetFile();
    sources_.Delete(source);
  }
  UnregisterFreeOnDemand();
}

void ParamFile::Clear() {
  DeleteTree();
  base_.Free();
  parent_.Free();
  linksCleared_ = false;
  SetName(nullptr);
  evaluator_.reset();
  ClearUnloadList();
  source_.Free();
  access_ = PAUnset;
  UnregisterFreeOnDemand();
}

void ParamFile::SetSource(IParamClassSource* source, bool recursive) {
  ParamClass::SetSource(source, recursive);
  if (source && source->CanUnload()) RegisterFreeOnDemand();
}

RStringCT ParamFile::GetDebugName() const { return GetName().GetRString(); }

// ---------------------------------------------------------------------------------------------
// Unload list and free-on-demand

void ParamFile::UnloadListAppend(ParamClass* cls) {
  // A class in this list moves to the tail; one in no list is counted in.
  if (!cls->TLinkBidir<0>::IsLinked()) unloadCount_++;
  unloadList_.Insert(cls);
  // Whatever holds unloadable classes must be reachable by the memory manager.
  if (!IMemoryFreeOnDemand::IsLinked()) RegisterFreeOnDemand();
}

void ParamFile::UnloadListRemove(ParamClass* cls) {
  if (!cls->TLinkBidir<0>::IsLinked()) return;
  unloadList_.Delete(cls);
  unloadCount_--;
}

void ParamFile::ClearUnloadList() {
  unloadList_.Clear();
  unloadCount_ = 0;
}

void ParamFile::RegisterFreeOnDemand() {
  // Leaves any earlier registration first.
  RegisterFreeOnDemandMemory(this);
}

void ParamFile::UnregisterFreeOnDemand() {
  if (!IMemoryFreeOnDemand::IsLinked()) return;
  // Releases walk the heap list under the heap's lock.
  if (MemHeap* heap = DefaultHeap) {
    heap->Lock();
    IMemoryFreeOnDemand::Unlink();
    heap->Unlock();
  } else {
    IMemoryFreeOnDemand::Unlink();
  }
}

size_t ParamFile::FreeOneClass() {
  ParamClass* cls = unloadList_.First();
  if (!cls) return 0;
  const int64_t before = unloadCount_;
  ParamClass* parent = cls->GetParent();
  const int index = parent ? parent->IndexOf(cls) : -1;
  if (index < 0) {
    LogMessage("Class not found");
    cls->UnloadAll();
    // Out of the list, so that the next release does not stop at it again.
    UnloadListRemove(cls);
    return 1;
  }
  if (!parent->UnloadEntry(index)) {
    // Refused (and logged): it must not stay at the head, or releases would never get past it.
    UnloadListRemove(cls);
    return 1;
  }
  const int64_t left = before - unloadCount_;
  return left > 0 ? static_cast<size_t>(left) * kUnloadableClassBytes : 1;
}

// ---------------------------------------------------------------------------------------------
// Text reads

Evaluator* ParamFile::CreateEvaluator(void* parentVariables, void* nameSpace) {
  evaluator_.reset(GEvaluatorFunctions->CreateEvaluator(parentVariables, nameSpace, true));
  return evaluator_.get();
}

void ReserveParamNames(int64_t bytes) {
  constexpr int64_t kBytesPerName = 64;
  const int64_t names = bytes / kBytesPerName;
  if (names <= 0) return;
  RStringPool& pool = RStringPool::Global();
  const int64_t wanted = pool.NItems() + names;
  pool.Reserve(static_cast<int>(wanted < (1 << 28) ? wanted : (1 << 28)));
}

int ParamFile::ParseStream(QIStream& in, IParamClassSource* source, void* parentVariables, void* nameSpace) {
  // A source handed over fresh lives at least as long as the read.
  Ref<IParamClassSource> owner(source);
  const RStringPooled name = GetName();
  Clear();
  SetName(name.CStr());
  ReserveParamNames(in.RestSize());
  // Without a source the classes get the text readers' own: an empty owner, never unloaded.
  if (!owner) owner = new ParamClassOwnerNoUnload();
  // Text classes have no offsets in any file: they keep their owner but never unload. The
  // parser gives every class it makes that source and attaches every value and item to this
  // file as it makes them (as AttachTree would after the read, while they are fresh in the
  // cache).
  const bool unloadable = owner->CanUnload();
  Ref<IParamClassSource> attached(unloadable ? new ParamClassOwnerIndirectNoUnload(owner) : owner.GetRef());
  ParamClass::SetSource(attached, false);
  Evaluator* evaluator = CreateEvaluator(parentVariables, nameSpace);
  if (evaluator) evaluator->Begin();
  int result = ParseClassBody(*this, in, this, attached);
  if (evaluator) evaluator->End();
  if (unloadable) RegisterFreeOnDemand();
  if (in.fail() && in.GetError() != LSOK) return 2;
  if (result == 0 && !in.eof()) {
    // Whatever follows the last top-level closing brace is not configuration.
    in.GetByte();
    if (!in.eof()) {
      if (syntaxErrorsFatal_) {
        ErrorMessage("Config %s: some input after EndOfFile.", GetName().CStr());
      } else {
        ReportMessage("Config %s: some input after EndOfFile.", GetName().CStr());
      }
      return 3;
    }
  }
  return result;
}

bool ParamFile::Preprocess(const char* name, QOStrStream& out, bool& missing) {
  // The bank layer is asked first: the preprocessor treats a missing top file as a missing
  // include, which is fatal, while a missing configuration file is an empty one.
  missing = !name || !*name || !BankOrDiskFileExists(name);
  if (missing) {
    ReportMessage("Config file %s not found", name ? name : "");
    return false;
  }
  PreprocessorDefines defines;
  return GPreprocessorFunctions->PreprocessFile(out, name, &defines);
}

namespace {
// The preprocessed stream's own error code when it is in error, else the parse result.
int ResultOfPreprocessed(const QIStream& in, int result) {
  return in.fail() && in.GetError() != LSOK ? static_cast<int>(in.GetError()) : result;
}
}  // namespace

int ParamFile::Parse(const char* name, IParamClassSource* source, void* parentVariables, void* nameSpace) {
  Ref<IParamClassSource> owner(source);
  Clear();
  SetName(name);
  QOStrStream out;
  bool missing = false;
  if (!Preprocess(name, out, missing)) return missing ? 0 : 3;
  QIStrStream text(out);
  QIPreprocessedStream in(&text);
  in.SetSourceLocation(RStringCT(name), 1);
  return ResultOfPreprocessed(in, ParseStream(in, owner, parentVariables, nameSpace));
}

int ParamFile::ParseReportingErrors(const char* name, void* parentVariables, void* nameSpace) {
  syntaxErrorsFatal_ = false;
  const int result = Parse(name, nullptr, parentVariables, nameSpace);
  syntaxErrorsFatal_ = true;
  if (result != 0) {
    // Half a tree is no answer: the caller goes on as for an empty file.
    const RStringPooled kept = GetName();
    Clear();
    SetName(kept.CStr());
  }
  return result;
}

int ParamFile::ParseFromBank(QFBank& bank, const char* name, void* parentVariables, void* nameSpace) {
  Clear();
  SetName(name);
  if (!name || !bank.FileExists(name)) return 0;
  QOStrStream out;
  PreprocessorDefines defines;
  if (!GPreprocessorFunctions->PreprocessBankFile(out, bank, name, &defines)) return 3;
  QIStrStream text(out);
  QIPreprocessedStream in(&text);
  in.SetSourceLocation(RStringCT(name), 1);
  return ResultOfPreprocessed(in, ParseStream(in, new ParamClassOwnerNoUnload(""), parentVariables, nameSpace));
}

int ParamFile::ParseLines(const char* name, void* parentVariables, void* nameSpace) {
  Clear();
  SetName(name);
  QOStrStream out;
  bool missing = false;
  if (!Preprocess(name, out, missing)) return missing ? 0 : 3;
  QIStrStream text(out);
  QIPreprocessedStream in(&text);
  CreateEvaluator(parentVariables, nameSpace);
  ::ParseLines(*this, in);
  SetFile(this);
  return ResultOfPreprocessed(in, 0);
}

int ParamFile::SaveToFile(const char* name) const {
  QOFStream out(name);
  Save(out, 0, "\r\n");
  out.Close();
  return static_cast<int>(out.GetError());
}

int SaveParamFile(const ParamFile& file) { return file.SaveToFile(file.GetName().CStr()); }
