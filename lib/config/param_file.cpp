#include "config/param_file.hpp"

#include "config/param_text_parser.hpp"
#include "config/service_functions.hpp"
#include "core/app_frame_functions.hpp"
#include "core/qi_preprocessed_stream.hpp"
#include "core/qi_stream.hpp"
#include "core/qo_stream.hpp"

ParamFile::ParamFile() : ParamClass(nullptr) {}

ParamFile::~ParamFile() {
  // The whole tree's links go first: a class may derive from a class defined before it.
  ClearLinks();
  DeleteEntries();
}

void ParamFile::Clear() {
  ClearLinks();
  DeleteEntries();
  linksCleared_ = false;
  SetName(nullptr);
  evaluator_.reset();
  source_.Free();
  access_ = PAUnset;
}

Evaluator* ParamFile::CreateEvaluator(void* parentVariables, void* nameSpace) {
  evaluator_.reset(GEvaluatorFunctions->CreateEvaluator(parentVariables, nameSpace, true));
  return evaluator_.get();
}

int ParamFile::ParseStream(QIStream& in, void* parentVariables, void* nameSpace) {
  const RStringPooled name = GetName();
  Clear();
  SetName(name.CStr());
  Evaluator* evaluator = CreateEvaluator(parentVariables, nameSpace);
  if (evaluator) evaluator->Begin();
  int result = ParseClassBody(*this, in, this);
  if (evaluator) evaluator->End();
  SetFile(this);
  SetSource(new ParamClassOwnerNoUnload(), true);
  if (result == 0 && in.fail() && in.GetError() != LSOK) return 2;
  if (result == 0 && !in.eof()) {
    // Whatever follows the last top-level closing brace is not configuration.
    in.GetByte();
    if (!in.eof()) {
      ErrorMessage("Config %s: some input after EndOfFile.", GetName().CStr());
      return 3;
    }
  }
  return result;
}

bool ParamFile::Preprocess(const char* name, QOStrStream& out, bool& missing) {
  missing = false;
  PreprocessorDefines defines;
  if (!GPreprocessorFunctions->PreprocessFile(out, name, &defines)) {
    QIFStream probe;
    probe.OpenBankOrFile(name);
    missing = probe.fail();
    return false;
  }
  return true;
}

int ParamFile::Parse(const char* name, void* parentVariables, void* nameSpace) {
  Clear();
  SetName(name);
  QOStrStream out;
  bool missing = false;
  if (!Preprocess(name, out, missing)) return missing ? 0 : 3;
  QIStrStream text(out);
  QIPreprocessedStream in(&text);
  in.SetSourceLocation(RStringCT(name), 1);
  return ParseStream(in, parentVariables, nameSpace);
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
  return in.fail() && in.GetError() != LSOK ? 2 : 0;
}

int ParamFile::SaveToFile(const char* name) const {
  QOFStream out(name);
  Save(out, 0, "\r\n");
  out.Close();
  return static_cast<int>(out.GetError());
}

int SaveParamFile(const ParamFile& file) { return file.SaveToFile(file.GetName().CStr()); }
