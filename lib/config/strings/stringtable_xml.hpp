#pragma once

// String tables in XML form, read through the external-parser hook of the string-table loader.
//
// A file holds key elements, <Key ID="STR_X"> or <Text ID="STR_X"> (names and the "ID" attribute
// case-sensitive), each with one element per language (<English>, <Czech>, <Original>, ...)
// whose character data is the text; wrapping elements of any name may surround the keys. For
// each key the text of the requested language is taken, else "Original", else "English", else
// the first language element; a key without language elements gets the empty text.
//
// Thread affinity: main thread only.

#include "config/xml/sax_parser.hpp"
#include "core/strings/rstring.hpp"

class QFBank;
class QIStream;
class QIStreamDataSource;
class Stringtable;

// How tables in formats other than CSV and binarized are opened and read. The base reads
// nothing (false from all three).
class StringtableExtParserFunctions {
public:
  virtual ~StringtableExtParserFunctions() = default;
  // Opens the file that stands for `fileName` in `bank` into `stream`; false when there is none.
  virtual bool OpenInBank(QFBank& bank, const char* fileName, QIStreamDataSource& stream) { return false; }
  // Opens the file that stands for `fileName` (banks or disk) into `stream`.
  virtual bool Open(const char* fileName, QIStreamDataSource& stream) { return false; }
  // Loads the open stream into `table` for `language`; false when some key lacked that language.
  virtual bool Parse(QIStream& stream, Stringtable& table, const char* language) { return false; }
};

// The XML implementation: "x.csv" stands for "x.xml"; other names stand for themselves.
class StringtableXMLParserFunctions : public StringtableExtParserFunctions {
public:
  // Only "x.csv" names are looked for in a bank (as "x.xml").
  bool OpenInBank(QFBank& bank, const char* fileName, QIStreamDataSource& stream) override;
  bool Open(const char* fileName, QIStreamDataSource& stream) override;
  // True exactly when every key had an element for `language` (a file without keys: true).
  bool Parse(QIStream& stream, Stringtable& table, const char* language) override;
};

// The installed external parser; points at a static StringtableXMLParserFunctions. Never null.
extern StringtableExtParserFunctions* GStringtableExtParserFunctions;

// The key and language element tracking shared by XML table readers. Text trimming and
// attribute entity decoding are on.
class StringtableParserXMLBase : public SAXParser {
public:
  StringtableParserXMLBase();

  // A key element opened (its key is in `key_`).
  virtual void OnKeyStart(const RStringCT& elementName) {}
  // A language element opened inside the key.
  virtual void OnLanguageStart(const RStringCT& elementName) {}
  // The key element closed, with a non-empty key.
  virtual void OnKeyEnd(const RStringCT& elementName) {}
  // A language element closed; its text is in `text_`.
  virtual void OnLanguageEnd(const RStringCT& elementName) {}

  void OnStartDocument() override;
  void OnStartElement(const RStringCT& name, const XMLAttributes& attributes) override;
  void OnEndElement(const RStringCT& name) override;
  void OnCharacters(const RStringCT& text) override;

protected:
  RStringCT keyElement_;       // name of the open key element; empty when none is open
  RStringCT key_;              // its "ID"
  RStringCT languageElement_;  // name of the open language element; empty when none is open
  RStringCT text_;             // the last run of character data inside the language element
};

// Reads one file into a table for one language.
class StringtableParser : public StringtableParserXMLBase {
public:
  // `table` must outlive the parser.
  StringtableParser(Stringtable& table, const char* language);

  void OnKeyStart(const RStringCT& elementName) override;
  void OnKeyEnd(const RStringCT& elementName) override;
  void OnLanguageEnd(const RStringCT& elementName) override;

  // True while every key so far had the requested language.
  bool AllKeysHadLanguage() const { return lowestRank_ == kRankRequested; }

private:
  // How well the chosen text of the key fits: the first language element, "English",
  // "Original", the requested language.
  static constexpr int kRankNone = 0;
  static constexpr int kRankFirst = 1;
  static constexpr int kRankEnglish = 2;
  static constexpr int kRankOriginal = 3;
  static constexpr int kRankRequested = 4;

  Stringtable& table_;
  RStringCT language_;
  RStringCT chosen_;
  int rank_ = kRankNone;
  int lowestRank_ = kRankRequested;
};
