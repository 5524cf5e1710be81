#pragma once

// ParamFile: a whole configuration file, the root class of a tree plus what the tree needs as
// a whole: the evaluator that serves enums, "__EXEC", "__EVAL" and expression values, the
// list of its classes that may be unloaded, and its registration with the memory manager.
//
// Unload list: the classes whose source's file is this file, that are unlocked (lock count 0)
// and can be read again, in the order they became unlocked (head = least recently). When
// memory is demanded the memory manager calls FreeOneItem, which turns the head class into a
// placeholder; the next lookup reads it back from its file. The manager's estimate is a flat
// 200 bytes per listed class.
//
// Reading text: the file is preprocessed through GPreprocessorFunctions into memory, read
// through a QIPreprocessedStream (which follows the "#line" markers) and parsed into the tree.
// Result codes: 0 success, 2 read error of the stream, 3 syntax error (reported as fatal, except
// through ParseReportingErrors).
//
// One thread at a time (the main thread).

#include <cstdint>
#include <memory>

#include "config/tree/param_class_source.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/list_links.hpp"
#include "core/memory/memory_free_on_demand.hpp"

class Evaluator;
class QIStream;
class QFBank;
class SerializeBinStream;
struct ParamFileContext;

// A read of a whole file (text or binarized, `bytes` bytes of data left) adds most of its names
// to the string pool: the pool's table is grown once, to what one name per 64 bytes needs,
// rather than through every size on the way. Sized from the bytes there are, the table stays
// within a sixteenth of them (a bucket of 64 bytes per 16 names) whatever the data holds.
void ReserveParamNames(int64_t bytes);

class ParamFile : public ParamClass, public MemoryFreeOnDemandHelper {
public:
  // Bytes the memory manager counts for each class in the unload list.
  static constexpr size_t kUnloadableClassBytes = 200;

  ParamFile();
  // Clear, then unlinks every class still in the unload list (classes of other trees that
  // took this file's source in a merge), tells the sources of this file that it is gone and
  // leaves the memory manager.
  ~ParamFile() override;

  ParamFile* GetFile() const override { return const_cast<ParamFile*>(this); }
  size_t GetSizeOf() const override { return sizeof(*this); }
  // Releases the links of the whole tree, deletes every entry, empties the name, deletes the
  // evaluator, empties the unload list, drops the source and leaves the memory manager.
  void Clear() override;
  // As for every class; a source that can unload also registers the file with the memory
  // manager (again, after leaving any earlier registration).
  void SetSource(IParamClassSource* source, bool recursive) override;
  // The entries in order, without a class wrapper.
  void Save(QOStream& out, int indent, const char* eol) const override;

  // Text read of a file from disk or the mounted banks. A missing file answers 0, is reported
  // ("Config file %s not found") and leaves the tree empty (with the requested name). The
  // classes get `source`: an unloadable one wrapped so that they never unload (text classes
  // have no offsets to be read again from); without one they get a ParamClassOwnerNoUnload
  // with an empty owner name.
  int Parse(const char* name, IParamClassSource* source, void* parentVariables, void* nameSpace);
  int Parse(const char* name, void* parentVariables = nullptr, void* nameSpace = nullptr) {
    return Parse(name, nullptr, parentVariables, nameSpace);
  }
  // As Parse, for files the program can live without (the user's own settings): a syntax
  // error of the text is a report line, not a fatal error, and any failed read leaves the tree
  // empty. The preprocessor's refused or missing includes stay fatal. Same result codes.
  int ParseReportingErrors(const char* name, void* parentVariables = nullptr, void* nameSpace = nullptr);
  // Whether the read in progress reports its syntax errors as fatal (the text parser asks).
  bool SyntaxErrorsFatal() const { return syntaxErrorsFatal_; }
  // For text from outside the data (saves): syntax errors become report lines.
  void SetSyntaxErrorsFatal(bool fatal) { syntaxErrorsFatal_ = fatal; }
  // Whether a syntax error's report shows the text around it (off for files holding secrets,
  // such as a server's passwords: the error then names only the entry).
  bool ErrorContextShown() const { return errorContextShown_; }
  void SetErrorContextShown(bool shown) { errorContextShown_ = shown; }
  // Text read of a file inside `bank`; 0 when the bank does not hold it. The classes get a
  // ParamClassOwnerNoUnload with an empty owner name.
  int ParseFromBank(QFBank& bank, const char* name, void* parentVariables = nullptr, void* nameSpace = nullptr);
  // Text read of an already preprocessed stream; the name is left as it is. Sources as Parse.
  int ParseStream(QIStream& in, IParamClassSource* source, void* parentVariables, void* nameSpace);
  int ParseStream(QIStream& in, void* parentVariables = nullptr, void* nameSpace = nullptr) {
    return ParseStream(in, nullptr, parentVariables, nameSpace);
  }
  // Reads a line list ("Line1", "Line2", ... text values).
  int ParseLines(const char* name, void* parentVariables = nullptr, void* nameSpace = nullptr);
  // Writes the text form with "\r\n" line ends; the output stream's error code (0 success).
  int SaveToFile(const char* name) const;

  // Binarized reads (param_file_bin.cpp). Codes: 0 success, 1 not a binarized file, 3 bad
  // version, 4 structure error, 5 file not found, 6 the file inside the bank cannot be opened.
  int ParseBin(const char* name, IParamClassSource* source = nullptr, void* parentVariables = nullptr,
               void* nameSpace = nullptr);
  int ParseBinStream(QIStream& in, IParamClassSource* source = nullptr, void* parentVariables = nullptr,
                     void* nameSpace = nullptr);
  int ParseBinFromBank(QFBank& bank, const char* name, void* parentVariables = nullptr, void* nameSpace = nullptr);
  // Binarized first; a file that is not binarized (code 1) is read as text.
  bool ParseBinOrTxt(const char* name, IParamClassSource* source = nullptr, void* parentVariables = nullptr,
                     void* nameSpace = nullptr);
  bool ParseBinOrTxtFromBank(QFBank& bank, const char* name, void* parentVariables = nullptr,
                             void* nameSpace = nullptr);
  // Header, root body and the place of the enum table, both directions.
  void SerializeBin(SerializeBinStream& stream, IParamClassSource* source, ParamFileContext& context);
  // Reads the version and table offsets after the magic; false for a rejected version.
  bool ReadHeader(SerializeBinStream& stream);
  void LoadEnums(SerializeBinStream& stream);
  void SaveEnums(SerializeBinStream& stream);
  // Version 8 binarized writes; false on a serialisation error or an output failure.
  bool SaveBin(const char* name);
  bool SaveBinStream(QOStream& out);

  // The evaluator created by the last read (null before any).
  Evaluator* GetEvaluator() const { return evaluator_.get(); }
  // Creates the evaluator through GEvaluatorFunctions, replacing any previous one.
  Evaluator* CreateEvaluator(void* parentVariables, void* nameSpace);

  // Free-on-demand: one class per item, the head of the unload list first.
  size_t FreeOneItem() override { return FreeOneClass(); }
  float Priority() const override { return 0.2f; }
  // The file name.
  RStringCT GetDebugName() const override;
  size_t MemoryControlled() const override { return kUnloadableClassBytes * static_cast<size_t>(unloadCount_); }
  // Unloads the head of the unload list: (classes that left the list) x 200 bytes, at least 1;
  // 0 when the list is empty.
  size_t FreeOneClass();

  // The unload list (used by the classes as they are locked and unlocked).
  void UnloadListAppend(ParamClass* cls);
  void UnloadListRemove(ParamClass* cls);
  int GetUnloadListSize() const { return unloadCount_; }
  ParamClass* GetUnloadListFirst() const { return unloadList_.First(); }
  ParamClass* GetUnloadListNext(const ParamClass* cls) const { return unloadList_.Next(cls); }
  // Sources that name this file as theirs (ParamClassOwnerFilename registers itself).
  void AddSource(ParamClassOwnerFilename* source) { sources_.Insert(source); }

private:
  void RegisterFreeOnDemand();
  void UnregisterFreeOnDemand();
  void ClearUnloadList();
  // Preprocesses `name` into `out`; false (nothing read) when the file is missing or the
  // preprocessor failed; `missing` tells which.
  bool Preprocess(const char* name, class QOStrStream& out, bool& missing);

  std::unique_ptr<Evaluator> evaluator_;
  TListBidir<ParamClass, 0> unloadList_;
  int32_t unloadCount_ = 0;
  TListBidir<ParamClassOwnerFilename, 1> sources_;
  bool syntaxErrorsFatal_ = true;
  bool errorContextShown_ = true;
};

// Writes the file under its own name.
int SaveParamFile(const ParamFile& file);
