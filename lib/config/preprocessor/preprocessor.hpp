#pragma once

// The text preprocessor run over configuration and script files before they are parsed:
// #include, #define (object-like and function-like macros, # and ## in bodies), #undef,
// #ifdef, #ifndef, #else, #endif, the names __FILE__ and __LINE__, comments, line
// continuations and optional "#line N "path"" markers that let the consumer report errors
// against the source files.
//
// Rules kept from the stored content this reads: directives must follow "#" directly at the
// start of a line; blanks at the start of lines are dropped; a conditional nested inside a
// skipped block is not tracked (its #else or #endif ends the skipped block).
//
// Includes are confined to the data: a name with "..", a UNC ("\\") or drive ("x:") path is
// refused, and includes nest at most kMaxIncludeDepth deep (a file including itself stops
// there), each with an error naming the including file and line.
//
// Hostile input is bounded: conditionals nest at most kMaxConditionalDepth deep and macro
// expansions (replacements and the arguments read for them) at most kMaxMacroDepth deep;
// one top-level expansion may produce at most the expansion cap and a whole run at most the
// output cap (both counted in bytes written anywhere, arguments included, each replacement
// charged kReplacementCharge bytes so that macros expanding to nothing are bounded too). Each
// limit ends the run with its own error code and a log line naming the file and line.
// Argument-count errors (9, 10) do not end the run, but a run that recorded one answers false.
//
// Skipped conditional blocks still write their line feeds, so the output has as many lines as
// the input (apart from included text and line markers) and messages name true lines.
//
// A preprocessor object serves one Process call with its nested includes; macros defined
// stay in it. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "config/tree/service_functions.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/io/qi_stream.hpp"
#include "core/containers/ref_count.hpp"

class QOStream;
class QFBank;

class Preproc : private NoCopy {
public:
  // Token codes.
  enum Token {
    TInclude = 0, TDefine = 1, TIfdef = 2, TIfndef = 3, TElse = 4, TEndif = 5,
    TLeftParen = 6, TRightParen = 7, TComma = 8, THash = 9, TStart = 10, TLineEnd = 11,
    TJoinedLine = 12, TLineComment = 13, TBlockComment = 14, TIdentifier = 15, TChar = 16,
    TEnd = 17, TQuote = 18, TLess = 20, TGreater = 21, THashHash = 22, TUndef = 23,
  };
  // Error codes.
  enum Error {
    ENone = 0, EOpen = 1, EIncludeSyntax = 2, EParamList = 4, EBlockEnd = 6,
    EUnknownDirective = 7, EArgumentsEnd = 8, ETooManyArguments = 9, ETooFewArguments = 10,
    ENoIdentifier = 11, EEndifExpected = 12, EConditionalDepth = 13, EMacroDepth = 14,
    EExpansionSize = 15, EOutputSize = 16,
  };
  static constexpr int kMaxTokenLength = 127;
  // Deepest nesting of #ifdef / #ifndef blocks.
  static constexpr int kMaxConditionalDepth = 256;
  // Deepest nesting of macro expansions, the expansions inside macro arguments included.
  static constexpr int kMaxMacroDepth = 256;
  // Default caps of one top-level expansion and of one whole run (see above).
  static constexpr uint64_t kDefaultMaxExpansionBytes = 16u << 20;
  static constexpr uint64_t kDefaultMaxOutputBytes = 64u << 20;
  static constexpr uint64_t kReplacementCharge = 16;

  Preproc();
  virtual ~Preproc();

  // Processes one file (or, for a string preprocessor, one text) into `out`; true on success.
  bool Process(QOStream* out, const char* name);
  int GetError() const { return error_; }
  // Defines a macro without parameters (a null value is an empty body).
  void DefineMacro(const char* name, const char* value);
  bool IsDefined(const char* name) const;
  // Replaces the output caps (tools and tests that need smaller ones).
  void SetOutputLimits(uint64_t maxExpansionBytes, uint64_t maxOutputBytes) {
    maxExpansion_ = maxExpansionBytes;
    maxOutput_ = maxOutputBytes;
  }

protected:
  // Counts a line of the current file.
  virtual void OnNewLine() {}
  // The input for a name, or null; CloseInput is called for every stream it returned.
  virtual QIStream* OpenInput(const char* name) = 0;
  virtual void CloseInput(QIStream* in) = 0;
  // How messages name the current input.
  virtual const char* SourceName() const { return fileName_.c_str(); }
  // Writes text to the current output (when there is one).
  void Write(const char* text, size_t length);
  void Write(const char* text);
  // Hands the gathered main-output bytes to their stream.
  void FlushPending();
  // The last byte written to the main output (LF before anything was written).
  char LastWritten() const { return lastWritten_; }

  QOStream* mainOut_ = nullptr;
  int line_ = 0;
  std::string fileName_;
  int error_ = ENone;

private:
  struct DefineSymb : public RefCount {
    std::string name;
    std::string body;
    std::vector<std::string> params;
    int inUse = 0;
    bool hasParams = false;
    const char* GetKey() const { return name.c_str(); }
  };
  struct MacTableList {
    std::vector<std::pair<std::string, std::string>> args;
    const MacTableList* outer = nullptr;
  };
  // Character source: one input with a small push-back stack.
  struct Reader {
    QIStream* in = nullptr;
    int pushed[4];
    int nPushed = 0;
    int joined = 0;  // lines joined by a backslash since the last line end
  };

  int GetChar();
  void PushBack(int c);
  int NextToken();
  void SkipBlanks();
  bool MainLoop(QOStream* out);
  bool Include(QOStream* out);
  bool Define();
  bool Conditional(QOStream* out, bool ifdef);
  bool ConditionalBlocks(QOStream* out, bool ifdef);
  void Expand();
  void ExpandMacro(DefineSymb& macro);
  void Replace(DefineSymb& macro, MacTableList& table);
  bool ReadArgument(std::string& text, bool& closed);
  void SkipLineComment();
  void SkipBlockComment();
  void WriteLineEnd();
  // False (after stopping the run) once the output caps are exceeded.
  bool WithinCharges();
  void ArgumentError(int error);
  // Records a limit error: logs `what` with the current place and stops the run.
  void Stop(int error, const char* what);
  const std::string* FindArgument(const std::string& name) const;
  DefineSymb* FindMacro(const std::string& name) const;

  using MacroMap = MapStringToClass<Ref<DefineSymb>, AutoArray<Ref<DefineSymb>>, MapClassTraits<Ref<DefineSymb>>>;
  MacroMap macros_;
  const MacTableList* args_ = nullptr;
  Reader* reader_ = nullptr;
  QOStream* out_ = nullptr;  // where writes go now (the main output, an argument, or none)
  int token_ = TStart;
  std::string tokenText_;
  char lastWritten_ = '\n';
  // Bytes written to the main output and not yet handed to it (the stream they go to).
  static constexpr size_t kPendingBlockSize = 16 * 1024;
  std::string pending_;
  QOStream* pendingOut_ = nullptr;

  // Limits of one run.
  int processDepth_ = 0;
  int conditionalDepth_ = 0;
  int macroDepth_ = 0;
  uint64_t charged_ = 0;         // bytes written (and replacements charged) in this run
  uint64_t expansionStart_ = 0;  // charged_ when the current top-level expansion began
  uint64_t maxExpansion_ = kDefaultMaxExpansionBytes;
  uint64_t maxOutput_ = kDefaultMaxOutputBytes;
  bool stopped_ = false;         // a limit was hit: nothing more is written or expanded
  int argumentError_ = ENone;    // the first argument-count error of the run
};

// Reads through the bank layer (banks first, then disk). Keeps the include stack.
class FilePreprocessor : public Preproc {
public:
  static constexpr int kMaxIncludeDepth = 32;

  explicit FilePreprocessor(const PreprocessorDefines* defines = nullptr);
  ~FilePreprocessor() override;

  // The innermost open file and its line (1 on a file's first line); none and 0 when empty.
  const char* GetCurrentFile() const { return stack_.empty() ? nullptr : stack_.back().path.c_str(); }
  int GetCurrentLine() const { return stack_.empty() ? 0 : stack_.back().line; }

protected:
  void OnNewLine() override;
  QIStream* OpenInput(const char* name) override;
  void CloseInput(QIStream* in) override;
  // Opens a resolved path; null when it does not exist.
  virtual bool OpenPath(const std::string& path, QIStreamDataSource& file);
  // The resolved path of `name`, or false (with the error reported) when it is refused.
  bool ResolveName(const char* name, std::string& path);

private:
  struct Open {
    std::string path;
    int line = 0;
    QIFStreamB* file = nullptr;
    QIStrStream* converted = nullptr;
    QIStream* active = nullptr;
  };
  std::vector<Open> stack_;
  bool lineMarkers_ = true;
};

// Reads every file from one bank (the bank is not owned and must outlive the run).
class BankPreprocessor : public FilePreprocessor {
public:
  BankPreprocessor(QFBank& bank, const PreprocessorDefines* defines = nullptr)
      : FilePreprocessor(defines), bank_(&bank) {}

protected:
  bool OpenPath(const std::string& path, QIStreamDataSource& file) override;

private:
  QFBank* bank_;
};

// Processes a text held in memory: the "name" given to Process is the text itself.
class StringPreprocessor : public Preproc {
public:
  StringPreprocessor() = default;

protected:
  QIStream* OpenInput(const char* text) override;
  void CloseInput(QIStream* in) override;
  const char* SourceName() const override { return "(text)"; }

private:
  QIStrStream stream_;
  std::string text_;
  bool inUse_ = false;
};

// Runs the preprocessor over a text held in memory (a StringPreprocessor): true with the output
// in `result`, false when preprocessing fails. An #include in the text is refused ("#include
// directive not supported here") and fails it.
bool PreprocessText(const char* text, RStringCT& result);

// The preprocessing implementation of the file-access service.
class CPreprocessorFunctions : public PreprocessorFunctions {
public:
  bool PreprocessBankFile(QOStream& out, QFBank& bank, const char* name,
                          const PreprocessorDefines* defines) override;
  bool PreprocessFile(QOStream& out, const char* name, const PreprocessorDefines* defines) override;
};
