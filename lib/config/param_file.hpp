#pragma once

// ParamFile: a whole configuration file, the root class of a tree plus what the tree needs as
// a whole: the evaluator that serves enums, "__EXEC", "__EVAL" and expression values.
//
// Reading text: the file is preprocessed through GPreprocessorFunctions into memory, read
// through a QIPreprocessedStream (which follows the "#line" markers) and parsed into the tree.
// Result codes: 0 success, 2 read error of the stream, 3 syntax error (reported as fatal).
//
// One thread at a time (the main thread).

#include <memory>

#include "config/param_entry.hpp"

class Evaluator;
class QIStream;
class QFBank;
class SerializeBinStream;
struct ParamFileContext;

class ParamFile : public ParamClass {
public:
  ParamFile();
  ~ParamFile() override;

  ParamFile* GetFile() const override { return const_cast<ParamFile*>(this); }
  size_t GetSizeOf() const override { return sizeof(*this); }
  // Releases the links of the whole tree, deletes every entry, empties the name, deletes the
  // evaluator and drops the source.
  void Clear() override;
  // The entries in order, without a class wrapper.
  void Save(QOStream& out, int indent, const char* eol) const override;

  // Text read of a file from disk or the mounted banks. A missing file answers 0 and leaves
  // the tree empty (with the requested name).
  int Parse(const char* name, void* parentVariables = nullptr, void* nameSpace = nullptr);
  // Text read of an already preprocessed stream; the name is left as it is.
  int ParseStream(QIStream& in, void* parentVariables = nullptr, void* nameSpace = nullptr);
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

private:
  // Preprocesses `name` into `out`; false (nothing read) when the file is missing or the
  // preprocessor failed; `missing` tells which.
  bool Preprocess(const char* name, class QOStrStream& out, bool& missing);

  std::unique_ptr<Evaluator> evaluator_;
};

// Writes the file under its own name.
int SaveParamFile(const ParamFile& file);
