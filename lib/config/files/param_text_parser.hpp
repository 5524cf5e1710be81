#pragma once

// The configuration text parser: reads a preprocessed byte stream (normally a
// QIPreprocessedStream, which follows "#line" markers so that messages name the source file
// and line) into a ParamClass tree, in one pass with one byte of look-back. Also the
// line-list reader (one text value per line).
//
// Runs of whitespace, identifier characters and token bytes are scanned in the stream's window
// rather than a byte at a time; a preprocessed stream is switched to wide windows (windows that
// pass line ends) for that, and stays so.
//
// Classes and arrays nest at most kParamBinMaxDepth levels (the root class counts as one, as
// in the binarized reader); deeper nesting is a syntax error with its position.
//
// Result codes: 0 success, 2 read error of the stream, 3 syntax error. Syntax errors are
// reported through the fatal handler (ErrorMessage "File %s, line %d: %s"), or as a report line
// when the root file reads with ParseReportingErrors; the parser still
// returns 3 when the handler returns, and discards the member it was reading. Warnings (a
// missing ";") are report lines in the same form.
//
// The root file gives the evaluator for "enum", "__EXEC" and "__EVAL" (GetEvaluator; none
// means enum constants and statements are dropped and "__EVAL" texts become empty).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/memory/mem_alloc.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/recent_interned.hpp"
#include "core/strings/rstring_pool.hpp"

class QIStream;
class ParamClass;
class ParamFile;
class ParamRawArray;
class Evaluator;
class IParamClassSource;

class ParamTextParser {
public:
  // The token buffer keeps its first 1024 bytes inline: short tokens allocate nothing.
  using TokenBuffer = AutoArray<char, MemAllocLocal<char, 1024>>;

  ParamTextParser(QIStream& in, ParamFile* root);

  // Reads members into `cls` until its closing brace (or the end of input at the root).
  int ParseClassBody(ParamClass& cls);
  // Reads one brace-enclosed list into `array`.
  int ParseArrayBody(ParamRawArray& array);
  // One value token (terminated by one of `terminators`); `quoted` tells whether it was a
  // quoted text. True when a token was read (a quoted empty text counts).
  bool ReadToken(TokenBuffer& buffer, const char* terminators, bool& quoted);
  // Identifier characters (letters, digits, "_") after whitespace.
  void ReadIdentifier(TokenBuffer& buffer);
  // The "#" is consumed: reads "line N "file"" and applies it to the stream.
  bool ReadLineDirective();
  // The line-list reader.
  void ParseLines(ParamClass& cls);

  // True once a syntax error was reported.
  bool Failed() const { return failed_; }

  // Attaches what the parser makes as it makes it: every class gets `source` (as SetSource
  // without recursion) and every value and item the root file (as SetFile), which is what
  // ParamClass::AttachTree would do after the read, without a second walk of the tree.
  void AttachAsMade(IParamClassSource* source) { source_ = source; }

  // A token's terminator set, made once for a set used often.
  struct TokenEnds;
  bool ReadToken(TokenBuffer& buffer, const TokenEnds& terminators, bool& quoted);

private:
  int Get();
  void Unget(int c);
  void SkipWhitespace();
  // Skips whitespace and ";" bytes; the first other byte is stepped back.
  void SkipWhitespaceAndSemicolons();
  // The source location for a message, and setting it: both are those of the last byte read, or
  // of the byte stepped back over (read again for the stream's answer).
  RStringCT Location(int& line);
  void SetLocation(const RStringCT& file, int line);
  void Error(const char* format, ...);
  void Warning(const char* format, ...);
  Evaluator* GetEvaluator() const;
  // Reads the member named by the identifier in `word` (a value or an array) into a class.
  int ParseMember(ParamClass& cls, TokenBuffer& word);
  int ParseClass(ParamClass& cls);
  int ParseEnum(ParamClass& cls);
  int ParseExec(ParamClass& cls);
  int ParseClassMembers(ParamClass& cls);
  int ParseArrayItems(ParamRawArray& array);
  void AddMember(ParamClass& cls, class ParamEntry* entry);
  // The interned name of the identifier in `buffer`.
  const RStringPooled& Name(TokenBuffer& buffer);


  // The class's source and, when attaching as made, its parent link: a new class is set up as
  // AttachTree would leave it.
  void Adopt(ParamClass& parent, ParamClass& cls);
  // The file new values and items are attached to (null when not attaching as made).
  ParamFile* AttachedFile() const { return source_ ? root_ : nullptr; }

  QIStream& in_;
  ParamFile* root_;
  IParamClassSource* source_ = nullptr;
  bool failed_ = false;
  // The read position is at a byte that was read and stepped back over (or that a run scan
  // stopped before, which counts the same).
  bool stepped_ = false;
  // The value token of a member or list item: it is used up before the next one is read (a
  // nested list reads its items after its own token was added), so one buffer serves all.
  TokenBuffer value_;
  int depth_ = 0;  // class bodies and item lists being read
  // Entry names read recently: class after class repeats the same member names, which are then
  // shared without a lookup in the string pool.
  RecentInterned<256> names_;
  // Text values read recently: model paths, sounds and display names repeat from class to class.
  RecentInterned<64> texts_;
};

// Shorthands over a ParamTextParser.
// With a source, the parser attaches as made (ParamTextParser::AttachAsMade).
int ParseClassBody(ParamClass& cls, QIStream& in, ParamFile* root, IParamClassSource* source = nullptr);
int ParseArrayBody(ParamRawArray& array, QIStream& in, ParamFile* root);
void ParseLines(ParamClass& cls, QIStream& in);
