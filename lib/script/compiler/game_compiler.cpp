// The script compiler: a recursive-descent reader with precedence climbing for binary
// operators, turning script text into a postfix instruction list.
//
// Which command a word is depends on the command tables and the word's position (a word after
// an operand is looked up as an operator, one in term position as a function, anything else is
// a variable or nular command resolved at run time). Names are lower-cased here, once.
//
// Nesting (parentheses, brackets, code blocks, function arguments) is limited to
// kMaxCompileNesting: deeper text is refused with an error at the cursor instead of exhausting
// the stack; scripts come from missions and servers.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/game_instructions.hpp"

namespace {

// The cast matters: passing a negative char to std::isspace is undefined behaviour.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// The limit of 128 keeps letters of the C locale's extended character set from counting as
// alphabetic.
bool IsAlpha(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 128 && std::isalpha(u);
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The "not found" entry the pending-operator slot holds after an operand not followed by an
// operator.
const GameOperators* NotFoundOperator() {
  // One shared object, recognised by its address and never freed. It differs from a null pending
  // operator, which means that the text ended after the operand.
  static const GameOperators* const entry = new GameOperators();
  return entry;
}

// "#line <number> \"<file>\"" up to and including the next line break; applied to pos when
// complete, else nothing changes.
bool TryLineMarker(SourceDocPos& pos) {
  // Parsing moves the local `p`, and `pos` is written after the whole marker has been accepted, so
  // each early return leaves it alone.
  const char* text = pos._content.CStr();
  const char* p = text + pos._pos;
  if (std::strncmp(p, "#line", 5) != 0) return false;
  p += 5;
  if (!IsSpace(*p) || *p == '\n') return false;
  while (*p && *p != '\n' && IsSpace(*p)) p++;
  if (!IsDigit(*p)) return false;
  long line = 0;
  while (IsDigit(*p)) {
    // Further digits are consumed but ignored once the value reaches 100000000, so the result is
    // at most 999999999 and fits the int32_t below.
    if (line < 100000000) line = line * 10 + (*p - '0');
    p++;
  }
  if (!IsSpace(*p) || *p == '\n') return false;
  while (*p && *p != '\n' && IsSpace(*p)) p++;
  if (*p != '"') return false;
  const char* nameStart = ++p;
  while (*p && *p != '"' && *p != '\n') p++;
  if (*p != '"') return false;
  const char* nameEnd = p++;
  while (*p && *p != '\n') p++;
  if (*p != '\n') return false;
  pos._sourceFile = RStringCT(nameStart, static_cast<int>(nameEnd - nameStart));
  pos._sourceLine = static_cast<int32_t>(line);
  pos._pos = static_cast<int32_t>(p + 1 - text);
  return true;
}

// Markers are recognised wherever white space is skipped, so they can stand between any two
// tokens. A "#" that starts no valid marker stops the skipping and is left for the caller.
void SkipWhite(SourceDocPos& pos) {
  for (;;) {
    const char c = pos.Current();
    if (c == 0) return;
    if (c == '\n') {
      pos._pos++;
      pos._sourceLine++;
    } else if (c == '#') {
      if (!TryLineMarker(pos)) return;
    } else if (IsSpace(c)) {
      pos._pos++;
    } else {
      return;
    }
  }
}

// The identifier at pos (not consumed), lower-cased; empty when none starts there.
RStringCT ReadIdentifier(const SourceDocPos& pos, int& length) {
  // `length` tells the caller how far to move `pos`, since nothing is consumed here. It is 0 when
  // the returned name is empty.
  const char* p = pos.Text();
  length = 0;
  if (!IsIdentifierStart(p[0])) return RStringCT();
  while (IsIdentifierChar(p[length])) length++;
  RStringCT name(p, length);
  name.Lower();
  return name;
}

// Up to two characters that are neither NUL nor white space.
int ReadSymbol(const SourceDocPos& pos, char out[3]) {
  // Callers look up both characters first and then the first alone, so "<=" wins over "<", while
  // in a<b the "<b" is not found and "<" is.
  const char* p = pos.Text();
  int n = 0;
  while (n < 2 && p[n] && !IsSpace(p[n])) {
    out[n] = p[n];
    n++;
  }
  out[n] = 0;
  return n;
}

// A string literal opened by the quote at pos. False (pos unchanged past the opening) when the
// text ends first.
bool ReadString(SourceDocPos& pos, std::string& out) {
  const char quote = pos.Current();
  pos._pos++;
  for (;;) {
    const char c = pos.Current();
    if (c == 0) return false;
    if (c == quote) {
      // A doubled quote stands for one quote character, so "a""b" reads as a"b. The other kind of
      // quote needs no doubling. Looking one character ahead stays within the text because it ends
      // in NUL.
      if (pos._content.CStr()[pos._pos + 1] == quote) {
        out += quote;
        pos._pos += 2;
        continue;
      }
      pos._pos++;
      return true;
    }
    // A line marker inside a literal updates the position and is left out of the string's text.
    if (c == '#' && TryLineMarker(pos)) continue;
    if (c == '\n') pos._sourceLine++;
    out += c;
    pos._pos++;
  }
}

// Reads a number at pos; false when none can be read.
bool ReadNumber(SourceDocPos& pos, float& value) {
  const char* text = pos.Text();
  // Takes 0x or $ followed by hex digits. Without a digit, "$" is refused, but "0x" falls through
  // to the decimal reader, which takes the 0 and leaves the x.
  if ((text[0] == '0' && text[1] == 'x') || text[0] == '$') {
    const char* p = text + (text[0] == '$' ? 1 : 2);
    if (HexDigit(*p) >= 0) {
      uint32_t v = 0;
      while (HexDigit(*p) >= 0) v = (v << 4) | static_cast<uint32_t>(HexDigit(*p++));
      // Hex digits are gathered in 32 bits, the highest ones being shifted out, and then read as
      // signed: 0xFFFFFFFF gives -1.
      value = static_cast<float>(static_cast<int32_t>(v));
      pos._pos += static_cast<int32_t>(p - text);
      return true;
    }
    if (text[0] == '$') return false;
  }
  // Plain decimal: digits, an optional fraction and an optional exponent. The C library's
  // conversion also takes hexadecimal floats, "inf" and "nan", which are not script numbers.
  const char* p = text;
  bool digits = false;
  while (IsDigit(*p)) {
    p++;
    digits = true;
  }
  if (*p == '.') {
    p++;
    while (IsDigit(*p)) {
      p++;
      digits = true;
    }
  }
  // Accepts .5 and 5. but not a lone point.
  if (!digits) return false;
  // The exponent is taken only if a digit follows it; otherwise the "e" stays in the text as the
  // start of the next word.
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') e++;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) e++;
      p = e;
    }
  }
  const std::string number(text, p - text);
  value = static_cast<float>(std::strtod(number.c_str(), nullptr));
  pos._pos += static_cast<int32_t>(p - text);
  return true;
}

// Counts nesting for one term; the guard records the error when the limit is passed.
class NestingGuard {
public:
  // The counter is shared by nested terms through the reference, and the destructor lowers it on
  // each of CompileTerm's many return paths.
  NestingGuard(int& depth) : _depth(depth) { _depth++; }
  ~NestingGuard() { _depth--; }
  bool TooDeep() const { return _depth > GameState::kMaxCompileNesting; }

private:
  int& _depth;
};

// Drops statement markers that no code follows. For "a; " the trailing blank starts one more
// statement that turns out empty, and its marker is removed here.
void TrimTrailingStatements(GameInstructionList& code) {
  int n = code.Size();
  while (n > 0 && code[n - 1]->IsNewStatement()) n--;
  code.Resize(n);
  code.Realloc(n);
}

}  // namespace

// Counts the compiles in progress; the names shared by one compile (and the compiles it starts)
// are forgotten when the outermost one ends.
class GameState::CompileNameScope {
public:
  // A counter rather than a flag, because a compile can run inside another; clearing the names at
  // an inner end would lose those of the outer one.
  explicit CompileNameScope(GameState& state) : _state(state) { _state._compileDepth++; }
  ~CompileNameScope() {
    if (--_state._compileDepth == 0) _state._compileNames.Clear();
  }

private:
  GameState& _state;
};

// Lets equal names share one string: first a known shared variable name, then one already met in
// this compile, else the new name is recorded for later uses. Outside a compile the name is
// returned unrecorded, as no scope would clear the table afterwards.
RStringCT GameState::ShareCompiledName(const RStringCT& name) {
  if (const RStringCT* shared = SharedVariableName(name.CStr())) return *shared;
  if (_compileDepth == 0) return name;
  const CompiledName& found = _compileNames.Find(name.CStr());
  if (_compileNames.NotNull(found)) return found._name;
  _compileNames.Add(CompiledName{name});
  return name;
}

bool GameState::CompileMultiple(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code,
                                bool insideBraces, GameDataNamespace* ns) {
  CompileNameScope names(*this);
  GameDataNamespace* resolved = ResolveNamespace(ns, doc._content.CStr());
  // CompileTerm looks words up in the global namespace, so it is switched for the duration of the
  // compile. `previous` holds a reference to the old one until it is put back, on success and
  // failure alike.
  Ref<GameDataNamespace> previous = SetGlobalNamespace(resolved);
  // Success is judged later by the error code, so an error left from earlier work must be cleared
  // first.
  SetError(EvalOK);
  const bool ok = CompileStatements(doc, pos, code, insideBraces);
  SetGlobalNamespace(previous);
  return ok;
}

// Compiles one expression and not a statement list: for "1 + 2; 3" it succeeds with `pos` left at
// the semicolon. Empty text succeeds with an empty list.
bool GameState::Compile(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code, GameDataNamespace* ns) {
  CompileNameScope names(*this);
  GameDataNamespace* resolved = ResolveNamespace(ns, doc._content.CStr());
  Ref<GameDataNamespace> previous = SetGlobalNamespace(resolved);
  SetError(EvalOK);
  code.Clear();
  if (pos.Current() != 0) {
    const GameOperators* pending = nullptr;
    CompileBinary(doc, pos, code, 0, pending);
  }
  SetGlobalNamespace(previous);
  const bool ok = GetErrorCode() == EvalOK;
  if (!ok) code.Clear();
  return ok;
}

bool GameState::CompileStatements(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code,
                                  bool insideBraces) {
  code.Clear();
  const char terminator = insideBraces ? '}' : 0;
  while (pos.Current() != terminator) {
    SkipWhite(pos);
    // The terminator is tested again after white space, so a block holding just blanks gets no
    // statement marker.
    if (insideBraces && pos.Current() == '}') break;
    code.Add(new GameInstructionNewExpression(pos));
    // An assignment starts with a name that must not be compiled as an operand, so the choice has
    // to be made by looking ahead before anything is consumed.
    if (FindAssignment(pos.Text())) {
      if (!CompileAssignment(doc, pos, code)) break;
    } else {
      const GameOperators* pending = nullptr;
      CompileBinary(doc, pos, code, 0, pending);
      if (GetErrorCode() != EvalOK) break;
    }
    SkipWhite(pos);
    const char c = pos.Current();
    if (c == terminator) break;
    // A comma also separates statements, but not in a check-only context, where it leads to the
    // missing-semicolon error.
    if (c == ';' || (c == ',' && !IsCheckOnly())) {
      pos._pos++;
      continue;
    }
    SetErrorAt(pos, EvalSemicolon);
    break;
  }
  // The closing brace is consumed on success alone, which lets CompileCodeBlock continue from the
  // resulting position.
  if (insideBraces && GetErrorCode() == EvalOK && pos.Current() == '}') pos._pos++;
  const bool ok = GetErrorCode() == EvalOK;
  if (!ok) {
    if (!IsCheckOnly()) ShowError();
    code.Clear();
    return false;
  }
  TrimTrailingStatements(code);
  return true;
}

bool GameState::CompileAssignment(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code) {
  int length = 0;
  RStringCT name = ReadIdentifier(pos, length);
  if (name.IsEmpty()) {
    SetErrorAt(pos, EvalBadVar);
    return false;
  }
  bool local = false;
  pos._pos += length;
  SkipWhite(pos);
  // "local" acts as a keyword only when a name beginning with an underscore follows: local _x = 1
  // declares _x, while local = 1 assigns to a variable called local.
  if (name == "local" && pos.Current() == '_') {
    name = ReadIdentifier(pos, length);
    pos._pos += length;
    SkipWhite(pos);
    local = true;
  }
  if (pos.Current() != '=') {
    SetErrorAt(pos, EvalEqu);
    return false;
  }
  const SourceDocPos at = pos;
  pos._pos++;
  SkipWhite(pos);
  SetError(EvalOK);
  const GameOperators* pending = nullptr;
  // The value's instructions go first and the assignment after them: x = 1 + 2 becomes 1, 2, +,
  // assign x. The assignment is given the position of the "=" sign.
  CompileBinary(doc, pos, code, 0, pending);
  if (GetErrorCode() != EvalOK) return false;
  code.Add(new GameInstructionAssignment(at, ShareCompiledName(name), local));
  return true;
}

// Each level handles operators of one priority; levels above 10 read a term. On a successful
// return `pending` holds the operator found at `pos`, not yet consumed, so the callers at lower
// levels can decide whether it is theirs. In 2 * 3 + 4, level 7 emits the product and hands "+"
// back to level 6.
void GameState::CompileBinary(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code, int level,
                              const GameOperators*& pending) {
  const char first = pos.Current();
  if (first == ';' || first == 0) return;
  if (level >= 11) {
    CompileTerm(doc, pos, code);
    if (GetErrorCode() != EvalOK) return;
    SkipWhite(pos);
    pending = nullptr;
    int length = 0;
    if (IsIdentifierStart(pos.Current())) {
      const RStringCT word = ReadIdentifier(pos, length);
      const GameOperators* op = FindOperator(word.CStr());
      pending = op ? op : NotFoundOperator();
      return;
    }
    char symbol[3];
    const int n = ReadSymbol(pos, symbol);
    // White space was skipped above, so an empty symbol means the end of the text, and `pending`
    // stays null.
    if (n == 0) return;
    const GameOperators* op = FindOperator(symbol);
    if (!op && n == 2) {
      symbol[1] = 0;
      op = FindOperator(symbol);
    }
    pending = op ? op : NotFoundOperator();
    return;
  }
  CompileBinary(doc, pos, code, level + 1, pending);
  if (GetErrorCode() != EvalOK) return;
  while (pending) {
    // An operator of another priority goes back to the caller still unconsumed. The not-found
    // entry must be tested first, as it stands for no real operator and its priority means
    // nothing.
    if (pending == NotFoundOperator() || pending->_priority != level) return;
    const GameOperators* op = pending;
    const SourceDocPos at = pos;
    pos._pos += op->_key.GetLength();
    const char c = pos.Current();
    // Needed because CompileBinary returns without an error on these characters, which would leave
    // the operator without a right operand.
    if (c == ';' || c == 0) {
      SetErrorAt(pos, EvalNum);
      return;
    }
    const GameOperators* next = nullptr;
    // Reading the right side one level higher makes equal priorities group from the left: 8 - 3 -
    // 2 becomes 8, 3, -, 2, - and gives 3.
    CompileBinary(doc, pos, code, level + 1, next);
    if (GetErrorCode() != EvalOK) return;
    code.Add(new GameInstructionOperator(at, op));
    pending = next;
  }
}

void GameState::CompileTerm(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code) {
  SkipWhite(pos);
  const SourceDocPos at = pos;
  // Parentheses, array elements, blocks and function arguments all recurse through this method, so
  // counting here covers every kind of nesting.
  NestingGuard guard(_compileNesting);
  if (guard.TooDeep()) {
    SetErrorAt(pos, EvalForeignError, {FormatRString("Script nested too deeply (more than %d levels)",
                                                     kMaxCompileNesting)});
    return;
  }
  const char c = pos.Current();
  const GameFunctions* function = nullptr;
  bool isVariable = false;
  int length = 0;
  if (IsAlpha(c)) {
    const RStringCT word = ReadIdentifier(pos, length);
    GameDataNamespace* ns = GetGlobalNamespace();
    if (!ns) {
      SetErrorAt(pos, EvalNamespace);
      return;
    }
    GameValue value;
    // A variable that exists in the namespace at compile time hides a function of the same name.
    // Names starting with an underscore skip both lookups and always compile as variables.
    if (ns->VarGet(word.CStr(), value)) {
      isVariable = true;
    } else {
      function = FindFunction(word.CStr());
    }
  } else if (c != '_') {
    char symbol[3];
    const int n = ReadSymbol(pos, symbol);
    if (n > 0) {
      function = FindFunction(symbol);
      if (!function && n == 2) {
        symbol[1] = 0;
        function = FindFunction(symbol);
      }
    }
  }
  if (function && !isVariable) {
    pos._pos += function->_key.GetLength();
    // The argument is a single term, so a function binds tighter than any binary operator: f 2 + 3
    // means (f 2) + 3. The argument's code comes before the call.
    CompileTerm(doc, pos, code);
    if (GetErrorCode() != EvalOK) return;
    code.Add(new GameInstructionFunction(at, function));
    return;
  }
  if (IsIdentifierStart(c)) {
    const RStringCT name = ReadIdentifier(pos, length);
    pos._pos += length;
    code.Add(new GameInstructionVariable(at, ShareCompiledName(name)));
    return;
  }
  switch (c) {
    case '"':
    case '\'': {
      std::string text;
      if (!ReadString(pos, text)) {
        SetErrorAt(at, c == '"' ? EvalQuote : EvalSingleQuote);
        return;
      }
      code.Add(new GameInstructionConst(at, GameValue(RStringCT(text.c_str(), static_cast<int>(text.size())))));
      return;
    }
    case '(': {
      // Parentheses emit no instruction of their own. Starting again at level 0 is what lets the
      // inner expression override the priorities around it.
      pos._pos++;
      const GameOperators* pending = nullptr;
      CompileBinary(doc, pos, code, 0, pending);
      if (GetErrorCode() != EvalOK) return;
      SkipWhite(pos);
      if (pos.Current() == ')') {
        pos._pos++;
      } else {
        SetErrorAt(pos, EvalCloseB);
      }
      return;
    }
    case ')':
      SetErrorAt(pos, EvalUnexpectedCloseB);
      return;
    case '[': {
      pos._pos++;
      SkipWhite(pos);
      // The elements' code is emitted in order, and the array instruction gets just their number:
      // [1, 2 + 3] becomes 1, 2, 3, +, array of 2. For [] the count is 0.
      int count = 0;
      if (pos.Current() != ']') {
        for (;;) {
          const GameOperators* pending = nullptr;
          CompileBinary(doc, pos, code, 0, pending);
          if (GetErrorCode() != EvalOK) return;
          count++;
          SkipWhite(pos);
          if (pos.Current() != ',') break;
          pos._pos++;
        }
        if (pos.Current() != ']') {
          SetErrorAt(pos, EvalCloseBrackets);
          return;
        }
      }
      pos._pos++;
      code.Add(new GameInstructionArray(at, count));
      return;
    }
    case ']':
      SetErrorAt(pos, EvalOpenBrackets);
      return;
    case '{':
      pos._pos++;
      CompileCodeBlock(doc, pos, code, at);
      return;
    case '}':
      SetErrorAt(pos, EvalOpenBraces);
      return;
    default: {
      float value = 0.0f;
      if (!ReadNumber(pos, value)) {
        SetErrorAt(pos, EvalNum);
        return;
      }
      code.Add(new GameInstructionConst(at, GameValue(value)));
      return;
    }
  }
}

void GameState::CompileCodeBlock(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code,
                                 const SourceDocPos& at) {
  // Cut the block's text out first: up to the matching brace, over string literals, counting
  // lines and honouring line markers. Every brace opened inside is a block nested one deeper,
  // so the nesting limit is applied while scanning: text nested too deeply is refused at once
  // instead of being scanned and copied once per level.
  const SourceDocPos start = pos;
  SourceDocPos scan = pos;
  int depth = 1;
  for (;;) {
    const char c = scan.Current();
    if (c == 0) {
      SetErrorAt(at, EvalCloseBraces);
      return;
    }
    // Literals are skipped whole, so a brace inside a string does not count towards the nesting.
    if (c == '"' || c == '\'') {
      std::string ignored;
      if (!ReadString(scan, ignored)) {
        SetErrorAt(at, EvalCloseBraces);
        return;
      }
      continue;
    }
    if (c == '#' && TryLineMarker(scan)) continue;
    if (c == '\n') scan._sourceLine++;
    // `depth` is used before it is raised, and only when the character is "{". With
    // _compileNesting at 3, the first inner brace is checked as 3 + 1 = 4, the depth its own term
    // would have.
    if (c == '{' && _compileNesting + depth++ > kMaxCompileNesting) {
      SetErrorAt(scan, EvalForeignError, {FormatRString("Script nested too deeply (more than %d levels)",
                                                        kMaxCompileNesting)});
      return;
    }
    if (c == '}' && --depth == 0) break;
    scan._pos++;
  }
  const SourceDocPos after = [&] {
    SourceDocPos p = scan;
    p._pos++;
    return p;
  }();
  GameDataCode* block = new GameDataCode();
  // Keeps the block alive while it is compiled and frees it on the failure path, where no
  // instruction takes it over.
  Ref<GameData> hold(block);
  // The stored text excludes both braces: `start` lies just after the opening one and `scan` on
  // the closing one.
  block->_string = RStringCT(doc._content.CStr() + start._pos, scan._pos - start._pos);

  GameVarSpace vars(GetLocalVariables(), false);
  BeginContext(&vars, false);
  // The context just begun is at _contextDepth - 1, so - 2 is the enclosing one. Copying its flag
  // keeps a check-only compile from showing errors for inner blocks. An enclosing context must
  // therefore exist.
  _context->_checkOnly = _contexts[_contextDepth - 2]->_checkOnly;
  // Compiling starts again from the block's beginning, because `scan` has already moved the line
  // count on to the end.
  SourceDocPos inner = start;
  const bool ok = CompileStatements(doc, inner, block->_code, true);
  EndContext();
  if (!ok) {
    block->_code.Clear();
    pos = after;
    // CompileStatements has already dealt with reporting the inner error. This code still differs
    // from EvalOK, so the enclosing expression and statements stop as well.
    SetError(EvalHandled);
    return;
  }
  block->_compiled = true;
  pos = inner;
  code.Add(new GameInstructionConst(at, GameValue(block)));
}

// Compiles text that has no surrounding braces, so the end of the text closes it. With no
// namespace given, the current global one is used. If compiling fails, the text is kept but the
// instruction list is empty.
GameDataCode::GameDataCode(GameState& state, const RStringCT& text, GameDataNamespace* ns) : _string(text) {
  _simpleType = &GTypeCode;
  SourceDoc doc;
  doc._content = text;
  GameVarSpace vars(state.GetLocalVariables(), false);
  state.BeginContext(&vars, false);
  SourceDocPos pos(doc);
  _compiled = state.CompileMultiple(doc, pos, _code, false, ns ? ns : state.GetGlobalNamespace());
  if (!_compiled) _code.Clear();
  // The context was given a pointer to `vars`, a local, so it has to end before this constructor
  // returns.
  state.EndContext();
}

namespace {
// Shared by the three listings below; `name` hides that the nular table holds records and the
// other two hold references. A null predicate accepts every entry. Names are appended in the
// table's own order, and whatever the array already held stays.
template <class Table, class F>
void ListNames(const Table& table, AutoArray<RStringCT>& names, GameState::CommandNamePredicate predicate,
               void* context, F name) {
  table.ForEachF([&](const auto& item) {
    const RStringCT& n = name(item);
    if (!predicate || predicate(n.CStr(), context)) names.Add(n);
  });
}
}  // namespace

void GameState::ListNularNames(AutoArray<RStringCT>& names, CommandNamePredicate predicate, void* context) const {
  ListNames(_nulars, names, predicate, context, [](const NularCommandRecord& r) -> const RStringCT& { return r._name; });
}

void GameState::ListFunctionNames(AutoArray<RStringCT>& names, CommandNamePredicate predicate, void* context) const {
  ListNames(_functions, names, predicate, context,
            [](const Ref<GameFunctions>& f) -> const RStringCT& { return f->_name; });
}

void GameState::ListOperatorNames(AutoArray<RStringCT>& names, CommandNamePredicate predicate, void* context) const {
  ListNames(_operators, names, predicate, context,
            [](const Ref<GameOperators>& o) -> const RStringCT& { return o->_name; });
}
