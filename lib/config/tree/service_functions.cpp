#include "config/tree/service_functions.hpp"

#include "config/preprocessor/preprocessor.hpp"
#include "config/strings/stringtable.hpp"

#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"

void Evaluator::LoadEnums(SerializeBinStream& stream) {
  int32_t count = 0;
  stream.TransferInt32(count);
}

void Evaluator::SaveEnums(SerializeBinStream& stream) {
  int32_t count = 0;
  stream.TransferInt32(count);
}

Evaluator* EvaluatorFunctions::CreateEvaluator(void* parentVariables, void* nameSpace, bool flag) {
  return new Evaluator();
}

RStringCT LocalizeStringFunctions::LocalizeText(const char* text) {
  if (text && text[0] == '@') return Localize(text + 1);
  return RStringCT(text);
}

bool PreprocessorFunctions::OpenBankFile(QOStream& out, QFBank& bank, const char* name) {
  if (!name || !bank.FileExists(name)) return false;
  QIFStreamB in;
  in.Open(bank.OpenFileBuffer(name));
  in.CopyTo(out);
  return true;
}

bool PreprocessorFunctions::OpenFile(QOStream& out, const char* path) {
  if (!path || !*path) return false;
  QIFStream in;
  in.OpenBankOrFile(path);
  if (in.fail()) return false;
  in.CopyTo(out);
  return true;
}

CRCSumCalculator::CRCSumCalculator() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; bit++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    table_[i] = c;
  }
}

void CRCSumCalculator::Add(const void* data, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (int i = 0; i < length; i++) value_ = (value_ << 8) ^ table_[(value_ >> 24) ^ p[i]];
}

namespace {
// The process-wide service objects. Each is constant-initialised, so the pointers below are
// valid before any static initialiser runs, and never destroyed, so configuration read by
// exit-time code still reaches a live object.
template <class T>
union ServiceObject {
  T instance;
  constexpr ServiceObject() : instance() {}
  ~ServiceObject() {}
};

// No evaluator exists in this library: the neutral base answers until the script core installs
// its own.
constinit ServiceObject<EvaluatorFunctions> gBaseEvaluatorFunctions;
// What the program installs from the start: the string tables localise "$STR" values, included
// files are preprocessed, check sums are CRC-32.
constinit ServiceObject<StringtableFunctions> gConfigStringtableFunctions;
constinit ServiceObject<CPreprocessorFunctions> gCPreprocessorFunctions;
constinit ServiceObject<CRCSumCalculatorFunctions> gCRCSumCalculatorFunctions;

template <class T>
T* Install(T*& slot, T* functions, T* shipped) {
  T* previous = slot;
  slot = functions ? functions : shipped;
  return previous;
}
}  // namespace

constinit EvaluatorFunctions* GEvaluatorFunctions = &gBaseEvaluatorFunctions.instance;
constinit LocalizeStringFunctions* GLocalizeStringFunctions = &gConfigStringtableFunctions.instance;
constinit PreprocessorFunctions* GPreprocessorFunctions = &gCPreprocessorFunctions.instance;
constinit SumCalculatorFunctions* GSumCalculatorFunctions = &gCRCSumCalculatorFunctions.instance;

// The configuration reader's localiser (declared with the string tables it reads).
StringtableFunctions& ConfigStringtableFunctions() {
  return gConfigStringtableFunctions.instance;
}

EvaluatorFunctions* SetEvaluatorFunctions(EvaluatorFunctions* functions) {
  return Install(GEvaluatorFunctions, functions, &gBaseEvaluatorFunctions.instance);
}
LocalizeStringFunctions* SetLocalizeStringFunctions(LocalizeStringFunctions* functions) {
  return Install<LocalizeStringFunctions>(GLocalizeStringFunctions, functions,
                                          &gConfigStringtableFunctions.instance);
}
PreprocessorFunctions* SetPreprocessorFunctions(PreprocessorFunctions* functions) {
  return Install<PreprocessorFunctions>(GPreprocessorFunctions, functions,
                                        &gCPreprocessorFunctions.instance);
}
SumCalculatorFunctions* SetSumCalculatorFunctions(SumCalculatorFunctions* functions) {
  return Install<SumCalculatorFunctions>(GSumCalculatorFunctions, functions,
                                         &gCRCSumCalculatorFunctions.instance);
}
