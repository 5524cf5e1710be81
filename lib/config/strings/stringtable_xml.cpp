/*
 * Reads the XML form of a string table and supplies the default external parser hook. The open
 * methods turn a CSV name into its XML counterpart; Parse then runs a StringtableParser over the
 * stream. The base class follows the element events, tracking one key element and one language
 * element inside it, and the derived class uses its callbacks to keep the best text and add one
 * item per key.
 */
#include "config/strings/stringtable_xml.hpp"

#include <cstring>

#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"

namespace {

// "x.csv" becomes "x.xml" (extension compared without case); other names stay.
RStringCT XMLNameFor(const char* fileName, bool* wasCsv) {
  const char* dot = std::strrchr(fileName, '.');
  const bool csv = dot && CompareNoCase(dot, ".csv") == 0;
  if (wasCsv) *wasCsv = csv;
  if (!csv) return RStringCT(fileName);
  return RStringCT(RStringCT(fileName, static_cast<int>(dot - fileName)).CStr(), ".xml");
}

StringtableXMLParserFunctions gStringtableXMLParserFunctions;

}  // namespace

StringtableExtParserFunctions* GStringtableExtParserFunctions = &gStringtableXMLParserFunctions;

bool StringtableXMLParserFunctions::OpenInBank(QFBank& bank, const char* fileName, QIStreamDataSource& stream) {
  bool csv = false;
  if (!fileName) return false;
  const RStringCT name = XMLNameFor(fileName, &csv);
  // Only names ending in ".csv" are accepted from a bank: "a.xml" is refused here, whereas Open
  // takes it as it stands.
  if (!csv || !bank.FileExists(name.CStr())) return false;
  stream.Open(bank.OpenFileBuffer(name.CStr()));
  return !stream.fail();
}

bool StringtableXMLParserFunctions::Open(const char* fileName, QIStreamDataSource& stream) {
  if (!fileName || !*fileName) return false;
  const RStringCT name = XMLNameFor(fileName, nullptr);
  if (!BankOrDiskFileExists(name.CStr())) return false;
  stream.OpenBankOrFile(name.CStr());
  return !stream.fail();
}

bool StringtableXMLParserFunctions::Parse(QIStream& stream, Stringtable& table, const char* language) {
  StringtableParser parser(table, language);
  parser.Parse(stream);
  return parser.AllKeysHadLanguage();
}

StringtableParserXMLBase::StringtableParserXMLBase() {
  trimText = true;
  decodeAttributeEntities = true;
}

void StringtableParserXMLBase::OnStartDocument() {
  keyElement_ = RStringCT();
  key_ = RStringCT();
  languageElement_ = RStringCT();
  text_ = RStringCT();
}

void StringtableParserXMLBase::OnStartElement(const RStringCT& name, const XMLAttributes& attributes) {
  // Outside a key, enclosing elements are passed over until a "Key" or "Text" with an ID appears.
  if (keyElement_.IsEmpty()) {
    if (name == "Key" || name == "Text") {
      if (const XMLAttribute* id = FindXMLAttribute(attributes, "ID")) {
        keyElement_ = name;
        key_ = id->value;
        languageElement_ = RStringCT();
        OnKeyStart(name);
      }
    }
    return;
  }
  // A language element still open means nesting. The inner element takes its place and the outer
  // one's text is given up.
  if (!languageElement_.IsEmpty()) {
    LogMessage("Unexpected stringtable format inside <Text ID=\"%s\"><%s>", key_.CStr(), languageElement_.CStr());
  }
  languageElement_ = name;
  text_ = RStringCT();
  OnLanguageStart(name);
}

void StringtableParserXMLBase::OnEndElement(const RStringCT& name) {
  if (keyElement_.IsEmpty()) return;
  // Any end tag other than the key's closes the current language element. After nesting, the outer
  // end tag finds none open and does nothing.
  if (!(name == keyElement_)) {
    if (!languageElement_.IsEmpty()) {
      OnLanguageEnd(languageElement_);
      languageElement_ = RStringCT();
    }
    return;
  }
  if (!languageElement_.IsEmpty()) {
    LogMessage("Unexpected stringtable format inside <Text ID=\"%s\"><%s>", key_.CStr(), languageElement_.CStr());
    languageElement_ = RStringCT();
  }
  // An empty ID adds no item, since OnKeyEnd is not called for it.
  if (!key_.IsEmpty()) {
    OnKeyEnd(keyElement_);
    key_ = RStringCT();
  }
  keyElement_ = RStringCT();
}

void StringtableParserXMLBase::OnCharacters(const RStringCT& text) {
  // Text between language elements is ignored because languageElement_ is empty there.
  if (!languageElement_.IsEmpty()) text_ = text;
}

StringtableParser::StringtableParser(Stringtable& table, const char* language)
    : table_(table), language_(language) {}

void StringtableParser::OnKeyStart(const RStringCT& elementName) {
  chosen_ = RStringCT();
  rank_ = kRankNone;
}

// Prefers the requested language, then "Original", then "English", then the first one met,
// whatever their order in the file. With French requested and German, English and Original present
// in that order, each replaces the one before and Original stays.
void StringtableParser::OnLanguageEnd(const RStringCT& elementName) {
  const char* name = elementName.CStr();
  if (CompareNoCase(name, language_.CStr()) == 0) {
    chosen_ = text_;
    rank_ = kRankRequested;
  } else if (rank_ < kRankRequested && CompareNoCase(name, "Original") == 0) {
    chosen_ = text_;
    rank_ = kRankOriginal;
  } else if (rank_ < kRankOriginal && CompareNoCase(name, "English") == 0) {
    chosen_ = text_;
    rank_ = kRankEnglish;
  } else if (rank_ == kRankNone) {
    chosen_ = text_;
    rank_ = kRankFirst;
  }
}

void StringtableParser::OnKeyEnd(const RStringCT& elementName) {
  // Keeps the worst rank of the whole document, so one key that fell back is still known at the
  // end. A key without any language element is added with an empty text.
  if (rank_ < lowestRank_) lowestRank_ = rank_;
  table_.AddItem(key_, chosen_);
}
