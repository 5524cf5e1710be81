/*
 * Loads key-to-text tables and answers lookups from them. LoadStringtable picks which form of a
 * file to read and hands the open stream to StringtableBank::AddStringtable, which finds or
 * creates the named table and runs the parser for that format. The CSV and binary parsers choose
 * one language by CurrentLanguage() and store pairs through AddItem, so the language has to be set
 * before loading. Lookups then walk the bank's tables in order, while registered strings are
 * copies read by index.
 */
#include "config/strings/stringtable.hpp"

#include <cstring>
#include <string>

#include "config/strings/stringtable_xml.hpp"
#include "core/io/pushback_reader.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/strings/text_encoding.hpp"

// ---------------------------------------------------------------------------------------------
// Items

void Stringtable::AddItem(const RStringCT& key, const RStringCT& text) {
  // Because the first text is kept, loading a second file into the same table without clearing it
  // cannot replace texts. To override a text, put the key in a table of higher priority.
  if (Items::NotNull(items.Find(key.CStr()))) {
    LogMessage("Item %s listed twice", key.CStr());
    return;
  }
  items.Add(StringtableItem{key, text});
}

const StringtableItem* Stringtable::FindItem(const char* key) const {
  // A null key is searched as the empty key. The pointer handed back refers to the item inside the
  // map, so use it before the table changes.
  const StringtableItem& item = items.Find(key ? key : "");
  return Items::IsNull(item) ? nullptr : &item;
}

// ---------------------------------------------------------------------------------------------
// CSV

namespace {

constexpr int kEnd = -1;
// Characters kept of one field; the rest of the field is read and dropped.
constexpr size_t kMaxCSVField = 4095;

using CSVReader = PushbackReader;

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// One field from the current position. The comma after it is consumed; a line end is left for
// SkipCSVLine, so fields read past the end of a row come back empty.
RStringCT ReadCSVField(CSVReader& r) {
  std::string field;
  auto put = [&field](int c) {
    if (field.size() < kMaxCSVField) field.push_back(static_cast<char>(c));
  };
  // Blanks before a field are dropped, but those after an unquoted text are kept: "  a ,b" gives
  // "a " and then "b".
  int c = r.Get();
  while (c == ' ' || c == '\t' || c == '\v' || c == '\f') c = r.Get();
  if (c == '"') {
    // Inside quotes, commas and line ends are ordinary text, and a doubled quote stands for one:
    // "say ""hi"", you" reads as say "hi", you.
    for (;;) {
      c = r.Get();
      if (c == kEnd) break;
      if (c == '"') {
        const int next = r.Get();
        if (next == '"') {
          put('"');
          continue;
        }
        // The character after the closing quote may be the comma or line end that the loop below
        // looks for, so it has to go back.
        r.Unget(next);
        break;
      }
      put(c);
    }
    // Whatever follows the closing quote up to the separator is dropped.
    for (;;) {
      c = r.Get();
      if (c == ',' || c == kEnd) break;
      if (IsLineEnd(c)) {
        r.Unget(c);
        break;
      }
    }
  } else {
    for (;; c = r.Get()) {
      if (c == ',' || c == kEnd) break;
      if (IsLineEnd(c)) {
        r.Unget(c);
        break;
      }
      put(c);
    }
  }
  return field.empty() ? RStringCT() : RStringCT(field.data(), static_cast<int>(field.size()));
}

// Skips to the start of the next row (past LF, CR or CR LF).
void SkipCSVLine(CSVReader& r) {
  for (;;) {
    const int c = r.Get();
    if (c == kEnd || c == '\n') return;
    if (c == '\r') {
      const int next = r.Get();
      // A lone CR also ends a row. The character after it then belongs to the next row and must
      // not be lost.
      if (next != '\n') r.Unget(next);
      return;
    }
  }
}

}  // namespace

// Works in two stages: find the "LANGUAGE" row and the column of the current language, then read
// one text per row from that column. With "LANGUAGE,English,French" and French current, `column`
// is 1, so the row "STR_X,Hello,Bonjour" skips one field and stores "Bonjour". A text without a
// "LANGUAGE" row adds nothing and logs nothing.
void Stringtable::ParseCSV(QIStream& in) {
  CSVReader r(in);
  for (;;) {
    if (r.AtEnd()) return;
    const RStringCT first = ReadCSVField(r);
    if (CompareNoCase(first.CStr(), "LANGUAGE") == 0) break;
    SkipCSVLine(r);
  }
  const RStringCT& language = CurrentLanguage();
  int column = -1;
  for (int i = 0;; i++) {
    const RStringCT name = ReadCSVField(r);
    // The end of the row reads as an empty field, which ends the search. An empty cell does the
    // same, so languages named after a gap are not seen.
    if (name.IsEmpty()) break;
    if (CompareNoCase(name.CStr(), language.CStr()) == 0) {
      column = i;
      break;
    }
  }
  SkipCSVLine(r);
  if (column < 0) {
    LogMessage("Unsupported language %s in stringtable", language.CStr());
    // An unknown language falls back to the first language column, so the keys still get a text.
    column = 0;
  }
  while (!r.AtEnd()) {
    const RStringCT key = ReadCSVField(r);
    // The empty key covers blank rows and rows that start with a comma.
    if (!key.IsEmpty() && CompareNoCase(key.CStr(), "COMMENT") != 0) {
      for (int i = 0; i < column; i++) ReadCSVField(r);
      // A row too short to reach the column gives an empty field here. The key is then stored with
      // an empty text, and lookups find it.
      AddItem(key, ReadCSVField(r));
    }
    // Reading fields never passes the line end, so this call is what moves on to the next row, for
    // skipped rows too.
    SkipCSVLine(r);
  }
}

// ---------------------------------------------------------------------------------------------
// Binarized ("BLMX")

namespace {

constexpr int kBinaryMagic = 0x584D4C42;  // the bytes B, L, M, X in file order

// A counted list of strings; false (logged) when the count cannot fit in the data left or the
// data ends inside the list. Each string takes at least its terminating byte.
bool ReadStringList(SerializeBinStream& s, AutoArray<RStringCT>& list, const char* what) {
  int32_t n = 0;
  s.TransferInt32(n);
  QIStream& in = *s.GetLoadStream();
  // The stream is tested before the count is used, because a count cut short by the end of the
  // data means nothing.
  if (in.eof()) {
    LogMessage("Error in binarized stringtable: %s truncated.", what);
    return false;
  }
  if (!s.CheckLoadCount(n, 1, what)) return false;
  list.Resize(n);
  for (int i = 0; i < n; i++) s.TransferString(list[i]);
  // One test after the loop is enough, since the caller gives up the whole list when this fails.
  if (in.eof()) {
    LogMessage("Error in binarized stringtable: %s truncated.", what);
    return false;
  }
  return true;
}

}  // namespace

// The parts are read in stream order: magic, language names, one offset per language, then the
// keys. The translations of the chosen language are reached by a seek. AddItem runs only after
// every list has been read and checked, so a failure adds no partial set of items.
bool Stringtable::ParseBinary(QIStream& in) {
  SerializeBinStream s(&in);
  if (!s.TransferVersion(kBinaryMagic, kBinaryMagic)) {
    LogMessage("%s", "Invalid file type of binarized XML.");
    return false;
  }
  AutoArray<RStringCT> languages;
  if (!ReadStringList(s, languages, "language names")) return false;
  int32_t nOffsets = 0;
  s.TransferInt32(nOffsets);
  AutoArray<int32_t> offsets;
  if (!in.eof()) {
    if (!s.CheckLoadCount(nOffsets, 4, "language offsets")) return false;
    offsets.Resize(nOffsets);
    for (int i = 0; i < nOffsets; i++) s.TransferInt32(offsets[i]);
  }
  if (in.eof()) {
    LogMessage("%s", "Error in binarized stringtable: language offsets truncated.");
    return false;
  }
  // Names and offsets are parallel lists: the index found by name below is used on `offsets`, so
  // their sizes must agree.
  if (languages.Size() != offsets.Size()) {
    LogMessage("%s", "Error in binarized stringtable: mismatch of number of languages and offsets.");
    return false;
  }
  const RStringCT& language = CurrentLanguage();
  int index = -1;
  for (int i = 0; i < languages.Size(); i++) {
    if (CompareNoCase(languages[i].CStr(), language.CStr()) == 0) {
      index = i;
      break;
    }
  }
  // Unlike the CSV form there is no fallback language here; a missing one ends the load.
  if (index < 0) {
    LogMessage("Cannot find requested language \"%s\" in binarized stringtable.", language.CStr());
    return false;
  }
  AutoArray<RStringCT> keys;
  // The keys directly follow the offsets, so they must be read before the seek moves the stream
  // away.
  if (!ReadStringList(s, keys, "keys")) return false;
  const int64_t offset = offsets[index];
  // The offset comes from the file and is checked before seeking. With 100 bytes of data, 0 to 99
  // pass and 100 is refused.
  if (offset < 0 || offset >= in.GetDataSize()) {
    LogMessage("Error in binarized stringtable: offset %lld of language \"%s\" lies outside the file.",
               static_cast<long long>(offset), language.CStr());
    return false;
  }
  s.SeekG(offset);
  AutoArray<RStringCT> translations;
  if (!ReadStringList(s, translations, "translations")) return false;
  if (keys.Size() != translations.Size()) {
    LogMessage("%s", "Error in binarized stringtable: mismatch of number of keys and translations.");
    return false;
  }
  // Key i belongs to translation i, which is why the sizes were compared first. A key repeated in
  // the list keeps its first translation.
  for (int i = 0; i < keys.Size(); i++) AddItem(keys[i], translations[i]);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The bank

Stringtable* StringtableBank::FindTable(const char* tableName) {
  for (Stringtable& table : tables_) {
    if (CompareNoCase(table.name.CStr(), tableName) == 0) return &table;
  }
  return nullptr;
}

void StringtableBank::AddStringtable(const char* tableName, QIStream& in, float priority, bool clear, int format) {
  Stringtable* table = FindTable(tableName);
  if (table) {
    if (clear) table->Clear();
  } else {
    int at = tables_.Size();
    for (int i = 0; i < tables_.Size(); i++) {
      // The strict comparison keeps tables of equal priority in load order: with priorities 10, 5,
      // 5, 1, a new table of priority 5 goes to index 3.
      if (tables_[i].priority < priority) {
        at = i;
        break;
      }
    }
    tables_.Insert(at, Stringtable());
    // The pointer is taken after the insertion, which can move the elements. For the same reason,
    // table and item pointers from earlier lookups should not be kept across a load.
    table = &tables_[at];
    table->name = RStringCT(tableName);
    table->priority = priority;
  }
  switch (format) {
    case kStringtableCSV: {
      // Declared outside the call so that it outlives the parse; the stream OpenTextStream returns
      // may be this object.
      QIStrStream converted;
      table->ParseCSV(OpenTextStream(in, converted));
      break;
    }
    case kStringtableExternal: {
      QIStrStream converted;
      QIStream& text = OpenTextStream(in, converted);
      // With the XML parser, false means that some key lacked the language. The items have been
      // added by then, so only a log line follows.
      if (!GStringtableExtParserFunctions->Parse(text, *table, CurrentLanguage().CStr())) {
        LogMessage("Unsupported language %s in stringtable", CurrentLanguage().CStr());
      }
      break;
    }
    case kStringtableBinary:
      // The result is not passed on. After a failed parse the table stays in the bank, empty if it
      // was new or has just been cleared.
      table->ParseBinary(in);
      break;
    default:
      LogMessage("Stringtable %s: unknown format %d", tableName, format);
      break;
  }
}

void StringtableBank::UnloadStringtable(const char* tableName) {
  for (int i = 0; i < tables_.Size(); i++) {
    if (CompareNoCase(tables_[i].name.CStr(), tableName) == 0) {
      tables_.Delete(i);
      return;
    }
  }
}

// Ids handed out before this call no longer refer to their strings. Register the keys again after
// reloading, as numbering restarts at 0.
void StringtableBank::Clear() {
  tables_.Clear();
  registered_.Clear();
}

const StringtableItem* StringtableBank::Find(const char* key, const Stringtable** table) const {
  // The array order alone decides which table wins. A key held with an empty text still counts as
  // found and hides the same key in later tables.
  for (const Stringtable& t : tables_) {
    if (const StringtableItem* item = t.FindItem(key)) {
      if (table) *table = &t;
      return item;
    }
  }
  if (table) *table = nullptr;
  return nullptr;
}

int StringtableBank::RegisterString(const char* key) {
  // Only "Global" is consulted, so a key held just by another table counts as unknown here,
  // whatever that table's priority.
  const Stringtable* global = FindTable("Global");
  if (!global) {
    LogMessage("Cannot register string %s - global stringtable not found", key ? key : "");
    return -1;
  }
  StringtableItem registered;
  registered.key = RStringCT(key);
  if (const StringtableItem* item = global->FindItem(key)) {
    // The text is copied, so unloading "Global" or changing the language later leaves registered
    // strings as they are.
    registered.text = item->text;
  } else {
    LogMessage("Cannot register unknown string %s", key ? key : "");
    // An unknown key still takes an id, and its text shows the key: "Missing string STR_X".
    registered.text = RStringCT("Missing string ", key);
  }
  return registered_.Add(registered);
}

RStringCT StringtableBank::GetRegistered(int id) const {
  if (id < 0 || id >= registered_.Size()) {
    LogMessage("String id %d is not registered", id);
    return RStringCT();
  }
  return registered_[id].text;
}

StringtableBank& GStringtableBank() {
  static StringtableBank bank;
  return bank;
}

namespace {
RStringCT& CurrentLanguageSlot() {
  // A function-local static is built on first use, so code running during static initialisation
  // can already ask for the language.
  static RStringCT language("English");
  return language;
}
}  // namespace

const RStringCT& CurrentLanguage() { return CurrentLanguageSlot(); }

void SetCurrentLanguage(const char* language) { CurrentLanguageSlot() = RStringCT(language); }

// ---------------------------------------------------------------------------------------------
// Loading files

namespace {

// Where LoadStringtable and LoadStringtableFromBank look for files: the mounted banks and the
// disk, or one bank only.
class StringtableSource {
public:
  // The bank is borrowed, not owned; null selects the mounted banks and the disk. Each method
  // makes the same choice, so a file found by Exists is opened from the same place.
  explicit StringtableSource(QFBank* bank) : bank_(bank) {}

  bool Exists(const char* name) const {
    return bank_ ? bank_->FileExists(name) : BankOrDiskFileExists(name);
  }
  void Open(QIStreamDataSource& in, const char* name) const {
    // The bank layer answers directly, matching Exists.
    in.Open(bank_ ? bank_->OpenFileBuffer(name) : OpenBankOrFileBuffer(name));
  }
  bool OpenExternal(QIStreamDataSource& in, const char* name) const {
    return bank_ ? GStringtableExtParserFunctions->OpenInBank(*bank_, name, in)
                 : GStringtableExtParserFunctions->Open(name, in);
  }
  bool Preprocess(QOStream& out, const char* name, const PreprocessorDefines* defines) const {
    return bank_ ? GPreprocessorFunctions->PreprocessBankFile(out, *bank_, name, defines)
                 : GPreprocessorFunctions->PreprocessFile(out, name, defines);
  }

private:
  QFBank* bank_;
};

// Tries the forms in a fixed order and stops at the first that applies. AddStringtable is the last
// step of each branch, so a file that cannot be opened or preprocessed leaves an existing table
// untouched, even with `clear` set.
bool LoadStringtableFrom(const StringtableSource& source, const char* tableName, const char* fileName,
                         float priority, bool clear, const PreprocessorDefine* definitions) {
  if (!fileName || !*fileName) return false;
  StringtableBank& bank = GStringtableBank();
  if (const char* dot = std::strrchr(fileName, '.')) {
    const RStringCT binName(RStringCT(fileName, static_cast<int>(dot - fileName)).CStr(), ".bin");
    if (!binName.IsEmpty() && source.Exists(binName.CStr())) {
      QIFStreamB in;
      source.Open(in, binName.CStr());
      if (in.fail()) {
        // The binarized file stands for the others even when it cannot be read.
        LogMessage("Stringtable %s: cannot open", binName.CStr());
        return false;
      }
      bank.AddStringtable(tableName, in, priority, clear, kStringtableBinary);
      // True means the file was opened and handed on. Problems inside it are logged by the parser
      // and do not bring in the XML or CSV form.
      return true;
    }
  }
  {
    QIFStreamB in;
    if (source.OpenExternal(in, fileName)) {
      bank.AddStringtable(tableName, in, priority, clear, kStringtableExternal);
      return true;
    }
  }
  if (!source.Exists(fileName)) return false;
  QOStrStream out;
  PreprocessorDefines defines;
  defines.defines = definitions;
  // Line markers would be read as rows.
  defines.lineMarkers = false;
  if (!source.Preprocess(out, fileName, &defines)) {
    LogMessage("Stringtable %s: preprocessor error", fileName);
    return false;
  }
  QIStrStream in(out);
  bank.AddStringtable(tableName, in, priority, clear, kStringtableCSV);
  return true;
}

}  // namespace

bool LoadStringtable(const char* tableName, const char* fileName, float priority, bool clear,
                     const PreprocessorDefine* definitions) {
  return LoadStringtableFrom(StringtableSource(nullptr), tableName, fileName, priority, clear, definitions);
}

bool LoadStringtableFromBank(const char* tableName, QFBank& bank, const char* fileName, float priority,
                             bool clear, const PreprocessorDefine* definitions) {
  return LoadStringtableFrom(StringtableSource(&bank), tableName, fileName, priority, clear, definitions);
}

void UnloadStringtable(const char* tableName) { GStringtableBank().UnloadStringtable(tableName); }

void ClearStringtables() { GStringtableBank().Clear(); }

// ---------------------------------------------------------------------------------------------
// Lookups

RStringCT LocalizeString(const char* key) {
  if (const StringtableItem* item = GStringtableBank().Find(key)) return item->text;
  LogMessage("String %s not found", key ? key : "");
  return RStringCT();
}

RStringCT TryLocalizeString(const char* key) {
  const StringtableItem* item = GStringtableBank().Find(key);
  return item ? item->text : RStringCT();
}

RStringCT LocalizeStringWithTable(const char* key, RStringCT& tableName) {
  const Stringtable* table = nullptr;
  if (const StringtableItem* item = GStringtableBank().Find(key, &table)) {
    tableName = table->name;
    return item->text;
  }
  tableName = RStringCT();
  return RStringCT();
}

RStringCT LocalizeStringRef(const char* value) {
  // "@STR_X" looks up "STR_X", and "@" alone looks up the empty key. The null test must come first
  // because value[0] is read.
  if (value && value[0] == '@') return LocalizeString(value + 1);
  return RStringCT(value);
}

RStringCT LocalizeStringRefWithTable(const char* value, RStringCT& tableName) {
  if (value && value[0] == '@') return LocalizeStringWithTable(value + 1, tableName);
  tableName = RStringCT();
  return RStringCT(value);
}

int RegisterString(const char* key) { return GStringtableBank().RegisterString(key); }

// Overload for registered ids. A literal 0 picks this one, not the key version, because it matches
// int exactly.
RStringCT LocalizeString(int id) { return GStringtableBank().GetRegistered(id); }

RStringCT StringtableFunctions::Localize(const char* key) { return LocalizeString(key); }

StringtableFunctions& ScriptStringtableFunctions() {
  static StringtableFunctions functions;
  return functions;
}
