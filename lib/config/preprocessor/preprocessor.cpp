#include "config/preprocessor/preprocessor.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qo_stream.hpp"
#include "core/strings/text_encoding.hpp"

namespace {
bool IsIdentStart(int c) { return c >= 0 && (std::isalpha(c) || c == '_'); }
bool IsIdentChar(int c) { return c >= 0 && (std::isalnum(c) || c == '_'); }

int KeywordCode(const std::string& text) {
  static const struct {
    const char* name;
    int code;
  } kKeywords[] = {{"include", Preproc::TInclude}, {"define", Preproc::TDefine}, {"ifdef", Preproc::TIfdef},
                   {"ifndef", Preproc::TIfndef},   {"else", Preproc::TElse},     {"endif", Preproc::TEndif},
                   {"undef", Preproc::TUndef}};
  for (const auto& keyword : kKeywords) {
    if (text == keyword.name) return keyword.code;
  }
  return Preproc::TIdentifier;
}
}  // namespace

Preproc::Preproc() = default;
Preproc::~Preproc() = default;

void Preproc::Write(const char* text, size_t length) {
  if (!out_ || length == 0 || stopped_) return;
  charged_ += length;
  if (!WithinCharges()) return;
  if (out_ != mainOut_) {
    out_->Write(text, static_cast<uint32_t>(length));
    return;
  }
  // Most writes are single tokens of a byte or a few: they are gathered and handed to the
  // main output in blocks.
  if (pendingOut_ != out_) FlushPending();
  pendingOut_ = out_;
  pending_.append(text, length);
  lastWritten_ = text[length - 1];
  if (pending_.size() >= kPendingBlockSize) FlushPending();
}

void Preproc::FlushPending() {
  if (pendingOut_ && !pending_.empty()) pendingOut_->Write(pending_.data(), static_cast<uint32_t>(pending_.size()));
  pending_.clear();
}

void Preproc::Write(const char* text) { Write(text, std::strlen(text)); }

void Preproc::WriteLineEnd() {
  // Skipped blocks write their line feeds too: the consumer counts lines in the output.
  QOStream* const saved = out_;
  out_ = mainOut_;
  Write("\n", 1);
  out_ = saved;
}

bool Preproc::WithinCharges() {
  if (stopped_) return false;
  char what[96];
  if (macroDepth_ > 0 && charged_ - expansionStart_ > maxExpansion_) {
    std::snprintf(what, sizeof(what), "macro expansion larger than %llu bytes",
                  static_cast<unsigned long long>(maxExpansion_));
    Stop(EExpansionSize, what);
    return false;
  }
  if (charged_ > maxOutput_) {
    std::snprintf(what, sizeof(what), "output larger than %llu bytes", static_cast<unsigned long long>(maxOutput_));
    Stop(EOutputSize, what);
    return false;
  }
  return true;
}

void Preproc::Stop(int error, const char* what) {
  if (stopped_) return;
  stopped_ = true;
  error_ = error;
  LogMessage("Preprocessor: %s, line %d: %s", SourceName(), line_ + 1, what);
}

void Preproc::ArgumentError(int error) {
  error_ = error;
  if (argumentError_ == ENone) argumentError_ = error;
}

void Preproc::DefineMacro(const char* name, const char* value) {
  if (!name || !*name) return;
  Ref<DefineSymb> macro(new DefineSymb());
  macro->name = name;
  macro->body = value ? value : "";
  macros_.Remove(name);
  macros_.Add(macro);
}

bool Preproc::IsDefined(const char* name) const { return FindMacro(name) != nullptr; }

Preproc::DefineSymb* Preproc::FindMacro(const std::string& name) const {
  const Ref<DefineSymb>& item = macros_.Find(name.c_str());
  return MacroMap::IsNull(item) ? nullptr : item.GetRef();
}

const std::string* Preproc::FindArgument(const std::string& name) const {
  for (const MacTableList* table = args_; table; table = table->outer) {
    for (const auto& arg : table->args) {
      if (arg.first == name) return &arg.second;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Characters and tokens

int Preproc::GetChar() {
  Reader& r = *reader_;
  if (r.nPushed > 0) return r.pushed[--r.nPushed];
  for (;;) {
    int c = r.in->GetByte();
    if (c == '\r') continue;
    if (c != '\\') return c;
    int next;
    do {
      next = r.in->GetByte();
    } while (next == '\r');
    if (next == '\n') {
      // A joined line: both characters go, and the line is counted at the next line end.
      r.joined++;
      line_++;
      OnNewLine();
      continue;
    }
    if (next >= 0) PushBack(next);
    return c;
  }
}

void Preproc::PushBack(int c) {
  Reader& r = *reader_;
  if (c >= 0 && r.nPushed < 4) r.pushed[r.nPushed++] = c;
}

int Preproc::NextToken() {
  tokenText_.clear();
  int c = GetChar();
  if (c < 0) return token_ = TEnd;
  if (IsIdentStart(c)) {
    while (IsIdentChar(c) && static_cast<int>(tokenText_.size()) < kMaxTokenLength) {
      tokenText_ += static_cast<char>(c);
      c = GetChar();
    }
    PushBack(c);
    return token_ = KeywordCode(tokenText_);
  }
  tokenText_ += static_cast<char>(c);
  switch (c) {
    case '#': {
      const int next = GetChar();
      if (next == '#') {
        tokenText_ += '#';
        return token_ = THashHash;
      }
      PushBack(next);
      return token_ = THash;
    }
    case '/': {
      const int next = GetChar();
      if (next == '/') {
        tokenText_ += '/';
        return token_ = TLineComment;
      }
      if (next == '*') {
        tokenText_ += '*';
        return token_ = TBlockComment;
      }
      PushBack(next);
      return token_ = TChar;
    }
    case '\n':
      line_++;
      OnNewLine();
      return token_ = TLineEnd;
    case '(': return token_ = TLeftParen;
    case ')': return token_ = TRightParen;
    case ',': return token_ = TComma;
    case '"': return token_ = TQuote;
    case '<': return token_ = TLess;
    case '>': return token_ = TGreater;
    default: return token_ = TChar;
  }
}

void Preproc::SkipBlanks() {
  int c;
  do {
    c = GetChar();
  } while (c >= 1 && c <= 32 && c != '\n');
  PushBack(c);
}

void Preproc::SkipLineComment() {
  int c;
  do {
    c = GetChar();
  } while (c >= 0 && c != '\n');
  PushBack(c);
}

void Preproc::SkipBlockComment() {
  int previous = 0;
  for (;;) {
    const int c = GetChar();
    if (c < 0) return;
    if (c == '\n') {
      line_++;
      OnNewLine();
      WriteLineEnd();
    }
    if (previous == '*' && c == '/') return;
    previous = c;
  }
}

// ---------------------------------------------------------------------------------------------
// Processing

bool Preproc::Process(QOStream* out, const char* name) {
  // Includes run nested: the limits and the argument-error record belong to the whole run.
  const bool top = processDepth_ == 0;
  if (top) {
    argumentError_ = ENone;
    conditionalDepth_ = 0;
    macroDepth_ = 0;
    charged_ = 0;
    stopped_ = false;
  }
  line_ = 0;
  error_ = ENone;
  mainOut_ = out;
  out_ = out;
  fileName_ = name ? name : "";
  QIStream* in = OpenInput(name ? name : "");
  if (!in) {
    LogMessage("Cannot include file %s", name ? name : "");
    error_ = EOpen;
    return false;
  }
  Reader reader;
  reader.in = in;
  Reader* savedReader = reader_;
  reader_ = &reader;
  token_ = TStart;
  OnNewLine();
  processDepth_++;
  bool ok = MainLoop(out);
  processDepth_--;
  CloseInput(in);
  // The caller may read the output as soon as this returns (also after a nested include).
  FlushPending();
  reader_ = savedReader;
  if (stopped_) ok = false;
  if (top && ok && argumentError_ != ENone) {
    // The run went on after a macro call with the wrong arguments, but its output lacks that
    // call: the run failed.
    error_ = argumentError_;
    ok = false;
  }
  return ok;
}

bool Preproc::MainLoop(QOStream* out) {
  QOStream* const savedOut = out_;
  out_ = out;
  bool inString = false;
  bool result = true;
  for (;;) {
    if (stopped_) {
      result = false;
      break;
    }
    if (token_ == TEnd) break;
    if (token_ == TQuote) {
      inString = !inString;
      Write(tokenText_.data(), tokenText_.size());
      NextToken();
      continue;
    }
    if (inString && token_ != TStart) {
      Write(tokenText_.data(), tokenText_.size());
      NextToken();
      continue;
    }
    if (token_ == TStart || token_ == TLineEnd) {
      const bool lineEnd = token_ == TLineEnd;
      for (; reader_->joined > 0; reader_->joined--) WriteLineEnd();
      SkipBlanks();
      NextToken();
      if (lineEnd) WriteLineEnd();
      if (token_ != THash) continue;
      NextToken();
      SkipBlanks();
      const int directive = token_;
      if (directive == TElse || directive == TEndif) {
        error_ = EBlockEnd;
        result = false;
        break;
      }
      if (directive != TInclude && directive != TDefine && directive != TIfdef && directive != TIfndef &&
          directive != TUndef) {
        error_ = EUnknownDirective;
        result = false;
        break;
      }
      // Inside a skipped block the directive is not run: its line is skipped like text.
      if (!out) continue;
      NextToken();
      bool ok = true;
      switch (directive) {
        case TInclude: ok = Include(out); break;
        case TDefine: ok = Define(); break;
        case TIfdef: ok = Conditional(out, true); break;
        case TIfndef: ok = Conditional(out, false); break;
        case TUndef:
          if (token_ != TIdentifier) {
            error_ = ENoIdentifier;
            ok = false;
          } else {
            macros_.Remove(tokenText_.c_str());
            NextToken();
          }
          break;
      }
      if (!ok) {
        result = false;
        break;
      }
      continue;
    }
    if (token_ == TLineComment) {
      SkipLineComment();
      NextToken();
      continue;
    }
    if (token_ == TBlockComment) {
      SkipBlockComment();
      NextToken();
      continue;
    }
    if (token_ == TIdentifier && out) {
      Expand();
      // Input that ends inside macro arguments ends the run, and so does a limit;
      // argument-count errors do not.
      if (error_ == EArgumentsEnd || stopped_) {
        result = false;
        break;
      }
      continue;
    }
    Write(tokenText_.data(), tokenText_.size());
    NextToken();
  }
  out_ = savedOut;
  return result;
}

bool Preproc::Include(QOStream* out) {
  int close;
  if (token_ == TQuote) {
    close = '"';
  } else if (token_ == TLess) {
    close = '>';
  } else {
    error_ = EIncludeSyntax;
    return false;
  }
  std::string name;
  for (;;) {
    const int c = GetChar();
    if (c < 0 || c == close || c == '\n') {
      if (c == '\n') PushBack(c);
      break;
    }
    if (static_cast<int>(name.size()) < kMaxTokenLength) name += static_cast<char>(c);
  }
  const int savedLine = line_;
  const std::string savedFile = fileName_;
  const bool ok = Process(out, name.c_str());
  line_ = savedLine;
  fileName_ = savedFile;
  mainOut_ = out;
  out_ = out;
  if (!ok) return false;
  NextToken();
  return true;
}

bool Preproc::Define() {
  Ref<DefineSymb> macro(new DefineSymb());
  macro->name = tokenText_;
  NextToken();
  if (token_ == TLeftParen) {
    macro->hasParams = true;
    SkipBlanks();
    NextToken();
    while (token_ == TIdentifier) {
      macro->params.push_back(tokenText_);
      SkipBlanks();
      NextToken();
      if (token_ == TComma) {
        SkipBlanks();
        NextToken();
      }
    }
    if (token_ != TRightParen) {
      error_ = EParamList;
      return false;
    }
    SkipBlanks();
    NextToken();
  }
  if (token_ == TChar && tokenText_ == " ") {
    SkipBlanks();
    NextToken();
  }
  while (token_ != TLineEnd && token_ != TEnd) {
    if (token_ == TLineComment) {
      SkipLineComment();
    } else if (token_ == TBlockComment) {
      SkipBlockComment();
    } else if (token_ != TJoinedLine) {
      macro->body += tokenText_;
    }
    NextToken();
  }
  macros_.Remove(macro->name.c_str());
  macros_.Add(macro);
  return true;
}

bool Preproc::Conditional(QOStream* out, bool ifdef) {
  if (token_ != TIdentifier) {
    error_ = ENoIdentifier;
    return false;
  }
  if (conditionalDepth_ >= kMaxConditionalDepth) {
    char what[64];
    std::snprintf(what, sizeof(what), "conditionals nested deeper than %d levels", kMaxConditionalDepth);
    Stop(EConditionalDepth, what);
    return false;
  }
  conditionalDepth_++;
  const bool ok = ConditionalBlocks(out, ifdef);
  conditionalDepth_--;
  return ok;
}

bool Preproc::ConditionalBlocks(QOStream* out, bool ifdef) {
  const bool holds = IsDefined(tokenText_.c_str()) == ifdef;
  NextToken();
  if (MainLoop(holds ? out : nullptr) || error_ != EBlockEnd) return false;
  error_ = ENone;
  if (token_ == TElse) {
    NextToken();
    if (MainLoop(holds ? nullptr : out) || error_ != EBlockEnd) return false;
    error_ = ENone;
  }
  if (token_ != TEndif) {
    error_ = EEndifExpected;
    return false;
  }
  NextToken();
  return true;
}

void Preproc::Expand() {
  if (stopped_) {
    NextToken();
    return;
  }
  const std::string name = tokenText_;
  if (name == "__FILE__") {
    Write("\"");
    Write(fileName_.c_str());
    Write("\"");
    NextToken();
    return;
  }
  if (name == "__LINE__") {
    Write(std::to_string(line_).c_str());
    NextToken();
    return;
  }
  if (const std::string* arg = FindArgument(name)) {
    Write(arg->data(), arg->size());
    NextToken();
    return;
  }
  DefineSymb* macro = FindMacro(name);
  if (!macro || macro->inUse > 0) {
    Write(name.data(), name.size());
    NextToken();
    return;
  }
  if (macroDepth_ >= kMaxMacroDepth) {
    char what[64];
    std::snprintf(what, sizeof(what), "macros nested deeper than %d levels", kMaxMacroDepth);
    Stop(EMacroDepth, what);
    NextToken();
    return;
  }
  // Every expansion inside this one (its arguments and its body) counts toward its cap.
  if (macroDepth_ == 0) expansionStart_ = charged_;
  macroDepth_++;
  ExpandMacro(*macro);
  macroDepth_--;
}

void Preproc::ExpandMacro(DefineSymb& found) {
  DefineSymb* const macro = &found;
  Ref<DefineSymb> hold(macro);
  MacTableList table;
  NextToken();
  if (macro->hasParams) {
    if (token_ != TLeftParen) {
      ArgumentError(ETooFewArguments);
      return;
    }
    std::vector<std::string> args;
    for (;;) {
      std::string text;
      bool closed = false;
      if (!ReadArgument(text, closed)) return;
      args.push_back(std::move(text));
      if (closed) break;
    }
    // Nothing at all between the parentheses passes no argument.
    if (args.size() == 1 && args[0].empty()) args.clear();
    NextToken();
    if (args.size() > macro->params.size()) {
      ArgumentError(ETooManyArguments);
      return;
    }
    if (args.size() < macro->params.size()) {
      ArgumentError(ETooFewArguments);
      return;
    }
    for (size_t i = 0; i < args.size(); i++) table.args.emplace_back(macro->params[i], std::move(args[i]));
  }
  Replace(*macro, table);
}

void Preproc::Replace(DefineSymb& macro, MacTableList& table) {
  charged_ += kReplacementCharge;
  if (!WithinCharges()) return;
  table.outer = args_;
  args_ = &table;
  macro.inUse++;
  const int savedToken = token_;
  const std::string savedText = tokenText_;

  QIStrStream body(macro.body.data(), static_cast<uint32_t>(macro.body.size()));
  Reader reader;
  reader.in = &body;
  Reader* savedReader = reader_;
  reader_ = &reader;
  bool inString = false;
  bool stringify = false;
  NextToken();
  while (token_ != TEnd && !stopped_) {
    if (token_ == TQuote) {
      inString = !inString;
      Write(tokenText_.data(), tokenText_.size());
      NextToken();
    } else if (inString) {
      Write(tokenText_.data(), tokenText_.size());
      NextToken();
    } else if (token_ == THash) {
      stringify = true;
      NextToken();
    } else if (token_ == THashHash) {
      NextToken();
    } else if (token_ == TIdentifier || (token_ <= TEndif) || token_ == TUndef) {
      if (stringify) {
        QOStrStream captured;
        QOStream* saved = out_;
        out_ = &captured;
        Expand();
        out_ = saved;
        Write("\"");
        Write(captured.str(), captured.pcount());
        Write("\"");
        stringify = false;
      } else {
        Expand();
      }
    } else {
      stringify = false;
      Write(tokenText_.data(), tokenText_.size());
      NextToken();
    }
  }
  // Joined lines of the body are not lines of the file.
  reader_ = savedReader;
  token_ = savedToken;
  tokenText_ = savedText;
  macro.inUse--;
  args_ = table.outer;
}

bool Preproc::ReadArgument(std::string& text, bool& closed) {
  int depth = 0;
  bool inString = false;
  QOStrStream captured;
  QOStream* saved = out_;
  out_ = &captured;
  NextToken();
  bool ok = true;
  for (;;) {
    if (stopped_) {
      ok = false;
      break;
    }
    if (token_ == TEnd) {
      error_ = EArgumentsEnd;
      ok = false;
      break;
    }
    if (token_ == TQuote) {
      inString = !inString;
    } else if (!inString) {
      if (token_ == TComma && depth == 0) {
        closed = false;
        break;
      }
      if (token_ == TRightParen) {
        if (depth == 0) {
          closed = true;
          break;
        }
        depth--;
      } else if (token_ == TLeftParen) {
        depth++;
      } else if (token_ == TIdentifier) {
        Expand();
        continue;
      }
    }
    Write(tokenText_.data(), tokenText_.size());
    NextToken();
  }
  out_ = saved;
  text.assign(captured.pcount() ? captured.str() : "", captured.pcount());
  return ok;
}

// ---------------------------------------------------------------------------------------------
// File preprocessor

FilePreprocessor::FilePreprocessor(const PreprocessorDefines* defines) {
  if (!defines) return;
  lineMarkers_ = defines->lineMarkers;
  for (const PreprocessorDefine* d = defines->defines; d && d->name; d++) DefineMacro(d->name, d->value);
}

FilePreprocessor::~FilePreprocessor() {
  for (Open& open : stack_) {
    delete open.converted;
    delete open.file;
  }
}

void FilePreprocessor::OnNewLine() {
  if (!stack_.empty()) stack_.back().line++;
}

bool FilePreprocessor::ResolveName(const char* name, std::string& path) {
  const char* including = GetCurrentFile();
  const int line = GetCurrentLine();
  auto refuse = [&](const char* why) {
    ErrorMessage("%s, line %d: include of \"%s\" refused: %s", including ? including : "(top)", line, name, why);
    return false;
  };
  const size_t length = std::strlen(name);
  if (stack_.empty()) {
    // The top file is named by the program itself, not by content: taken as given.
    path = name;
    return length > 0;
  }
  if (length == 0) return refuse("empty name");
  if (name[0] == '\\' && name[1] == '\\') return refuse("network paths are not allowed");
  if (length >= 2 && name[1] == ':') return refuse("drive paths are not allowed");
  // ".." as a whole path component would climb out of the data folder.
  for (size_t i = 0; i + 1 < length; i++) {
    if (name[i] == '.' && name[i + 1] == '.' && (i == 0 || name[i - 1] == '\\' || name[i - 1] == '/') &&
        (i + 2 == length || name[i + 2] == '\\' || name[i + 2] == '/')) {
      return refuse("\"..\" is not allowed");
    }
  }
  if (stack_.size() >= static_cast<size_t>(kMaxIncludeDepth)) {
    ErrorMessage("%s, line %d: include of \"%s\" refused: includes nested deeper than %d levels", including, line,
                 name, kMaxIncludeDepth);
    return false;
  }
  if (name[0] == '\\' || name[0] == '/') {
    path = name + 1;
    return true;
  }
  path.clear();
  if (including) {
    const char* slash = nullptr;
    for (const char* p = including; *p; p++) {
      if (*p == '\\' || *p == '/') slash = p;
    }
    if (slash) path.assign(including, static_cast<size_t>(slash - including + 1));
  }
  path += name;
  return true;
}

bool FilePreprocessor::OpenPath(const std::string& path, QIStreamDataSource& file) {
  // Asks the bank layer itself, as the callers' existence tests (BankOrDiskFileExists) do, so
  // a file in a mounted bank opens whether or not the bank-aware disk functions are installed.
  file.Open(OpenBankOrFileBuffer(path.c_str()));
  return !file.fail();
}

QIStream* FilePreprocessor::OpenInput(const char* name) {
  std::string path;
  if (!ResolveName(name, path)) return nullptr;
  auto* file = new QIFStreamB();
  if (!OpenPath(path, *file)) {
    ErrorMessage("Include file %s not found.", path.c_str());
    delete file;
    return nullptr;
  }
  FileRequestArgs args;
  file->PreloadBuffer(args, 0, static_cast<uint32_t>(file->GetDataSize()));
  Open open;
  open.path = path;
  open.file = file;
  open.converted = new QIStrStream();
  open.active = &OpenTextStream(*file, *open.converted);
  stack_.push_back(open);
  if (lineMarkers_) {
    if (LastWritten() != '\n') Write("\n", 1);
    Write("#line 1 \"");
    Write(path.c_str());
    Write("\"\n");
  }
  return open.active;
}

void FilePreprocessor::CloseInput(QIStream* in) {
  if (stack_.empty()) return;
  Open open = stack_.back();
  stack_.pop_back();
  delete open.converted;
  delete open.file;
  if (lineMarkers_ && !stack_.empty()) {
    // The marker must start a line of its own, also after a file without a final line end.
    if (LastWritten() != '\n') Write("\n", 1);
    Write(FormatRString("#line %d \"", stack_.back().line).CStr());
    Write(stack_.back().path.c_str());
    Write("\"\n");
  }
}

bool BankPreprocessor::OpenPath(const std::string& path, QIStreamDataSource& file) {
  if (!bank_->FileExists(path.c_str())) return false;
  file.Open(bank_->OpenFileBuffer(path.c_str()));
  return !file.fail();
}

// ---------------------------------------------------------------------------------------------
// String preprocessor

QIStream* StringPreprocessor::OpenInput(const char* text) {
  if (inUse_) {
    LogMessage("#include directive not supported here");
    return nullptr;
  }
  inUse_ = true;
  text_ = text ? text : "";
  stream_.Init(text_.data(), static_cast<uint32_t>(text_.size()));
  return &stream_;
}

void StringPreprocessor::CloseInput(QIStream* in) { inUse_ = false; }

bool PreprocessText(const char* text, RStringCT& result) {
  StringPreprocessor preprocessor;
  QOStrStream out;
  if (!preprocessor.Process(&out, text ? text : "")) return false;
  result = RStringCT(out.str(), static_cast<int>(out.pcount()));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Service implementation

bool CPreprocessorFunctions::PreprocessBankFile(QOStream& out, QFBank& bank, const char* name,
                                                const PreprocessorDefines* defines) {
  BankPreprocessor preprocessor(bank, defines);
  if (preprocessor.Process(&out, name)) return true;
  WarningMessage("Preprocessor failed on file %s - error %d.", name, preprocessor.GetError());
  return false;
}

bool CPreprocessorFunctions::PreprocessFile(QOStream& out, const char* name, const PreprocessorDefines* defines) {
  FilePreprocessor preprocessor(defines);
  if (preprocessor.Process(&out, name)) return true;
  WarningMessage("Preprocessor failed on file %s - error %d.", name, preprocessor.GetError());
  return false;
}
