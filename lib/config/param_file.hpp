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
