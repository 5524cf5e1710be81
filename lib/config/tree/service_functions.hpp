#pragma once

// Service interfaces through which configuration code reaches layers above it: evaluating
// expressions inside configuration, localising string-table keys, reading included files and
// computing check sums. Each service is an interface whose base implementation does the least
// that is safe; one global pointer per service (never null) designates the implementation the
// program uses. This library installs its own from the start (constant-initialised, valid
// before any static initialiser): the string-table localiser, the preprocessor and the CRC-32
// check sum. The evaluator stays the neutral base until the script core installs its own.
//
// Thread affinity: main thread only. The global pointers are not owned: whoever installs an
// implementation keeps it alive and restores the previous one before destroying it.

#include <cstdint>

#include "core/strings/rstring.hpp"

class QOStream;
class QFBank;
class SerializeBinStream;

// One expression evaluator; configuration files create one each (through EvaluatorFunctions)
// and destroy it with themselves. The base evaluates nothing.
class Evaluator {
public:
  virtual ~Evaluator() = default;
  // Opens and closes the evaluation context that a read runs in.
  virtual void Begin() {}
  virtual void End() {}
  // Binarized enum table: the base reads one 32-bit count and ignores it / writes the count 0.
  virtual void LoadEnums(SerializeBinStream& stream);
  virtual void SaveEnums(SerializeBinStream& stream);
  virtual void ClearVariables() {}
  // Evaluation that records failures in the current ErrorInfoScope; the base answers 0.
  virtual float EvaluateFloatChecked(const char* text) { return 0.0f; }
  virtual float EvaluateFloat(const char* text) { return 0.0f; }
  // The base answers the text itself.
  virtual RStringCT EvaluateString(const char* text) { return RStringCT(text); }
  virtual void Execute(const char* text) {}
  virtual void SetVariable(const char* name, float value, bool readOnly, bool forceLocal) {}
};

// Factory of evaluators. `parentVariables` and `nameSpace` are opaque here: they belong to the
// script core, which gives them meaning.
class EvaluatorFunctions {
public:
  virtual ~EvaluatorFunctions() = default;
  // A new evaluator, owned by the caller.
  virtual Evaluator* CreateEvaluator(void* parentVariables, void* nameSpace, bool flag);
};

// Localiser of string-table keys; the base answers keys unchanged.
class LocalizeStringFunctions {
public:
  virtual ~LocalizeStringFunctions() = default;
  virtual RStringCT Localize(const char* key) { return RStringCT(key); }
  // A text starting with "@" is Localize of the rest; any other text is returned unchanged.
  RStringCT LocalizeText(const char* text);
};

// Predefined macros handed to a file preprocessor: `defines` points at {name, value} pairs
// ended by a null name (a null value defines an empty macro); `defines` may be null.
struct PreprocessorDefine {
  const char* name;
  const char* value;
};
struct PreprocessorDefines {
  const PreprocessorDefine* defines = nullptr;
  bool lineMarkers = true;
};

// Access to the text of configuration files. The base copies files unchanged; the
// preprocessing implementation (CPreprocessorFunctions) overrides the Preprocess operations.
class PreprocessorFunctions {
public:
  virtual ~PreprocessorFunctions() = default;
  // Copies the named file of `bank` whole into `out` (4 KiB blocks); false when the bank does
  // not hold it.
  virtual bool OpenBankFile(QOStream& out, QFBank& bank, const char* name);
  // Copies the file found by `path` (banks first, then disk) whole into `out`; false, with
  // nothing written, when it does not exist.
  virtual bool OpenFile(QOStream& out, const char* path);
  // The configuration readers call these; the base copies the file through the two above.
  virtual bool PreprocessBankFile(QOStream& out, QFBank& bank, const char* name,
                                  const PreprocessorDefines* defines) {
    return OpenBankFile(out, bank, name);
  }
  virtual bool PreprocessFile(QOStream& out, const char* name, const PreprocessorDefines* defines) {
    return OpenFile(out, name);
  }
};

// Incremental check sum; the base does nothing and answers 0.
class SumCalculator {
public:
  virtual ~SumCalculator() = default;
  virtual void Reset() {}
  virtual void Add(const void* data, int length) {}
  virtual uint32_t GetResult() const { return 0; }
};

class SumCalculatorFunctions {
public:
  virtual ~SumCalculatorFunctions() = default;
  // A new calculator, owned by the caller.
  virtual SumCalculator* CreateSumCalculator() { return new SumCalculator(); }
};

// CRC-32 over the polynomial 0x04C11DB7, most significant bit first, start 0xFFFFFFFF, result
// inverted (the same sums as CRCCalculator), fed in any number of pieces.
class CRCSumCalculator : public SumCalculator {
public:
  CRCSumCalculator();
  void Reset() override { value_ = 0xFFFFFFFFu; }
  void Add(const void* data, int length) override;
  // The complement of the running value; the running value is kept, so more data may follow.
  uint32_t GetResult() const override { return ~value_; }

private:
  // CRCCalculator keeps its table to itself, so the incremental form holds its own copy.
  uint32_t table_[256];
  uint32_t value_ = 0xFFFFFFFFu;
};

class CRCSumCalculatorFunctions : public SumCalculatorFunctions {
public:
  SumCalculator* CreateSumCalculator() override { return new CRCSumCalculator(); }
};

// The process-wide services; never null. Each starts at the implementation named above.
extern EvaluatorFunctions* GEvaluatorFunctions;
extern LocalizeStringFunctions* GLocalizeStringFunctions;
extern PreprocessorFunctions* GPreprocessorFunctions;
extern SumCalculatorFunctions* GSumCalculatorFunctions;

// Install helpers: null restores the implementation installed from the start; each returns the
// previous object. Tests that install a fake put the previous object back.
EvaluatorFunctions* SetEvaluatorFunctions(EvaluatorFunctions* functions);
LocalizeStringFunctions* SetLocalizeStringFunctions(LocalizeStringFunctions* functions);
PreprocessorFunctions* SetPreprocessorFunctions(PreprocessorFunctions* functions);
SumCalculatorFunctions* SetSumCalculatorFunctions(SumCalculatorFunctions* functions);
