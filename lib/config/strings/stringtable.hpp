#pragma once

// Localised string tables: every text a player reads is addressed by a key ("STR_SUNDAY") and
// looked up in the loaded tables from the highest priority down.
//
// A Stringtable is a named set of key-to-text pairs in the current language, read from CSV
// text, XML (through the external parser hook, stringtable_xml.hpp) or the binarized "BLMX"
// form. The one StringtableBank holds the tables in descending priority ("Global" for the core
// and add-on tables, "Campaign", "Mission", "Temporary") and the registered strings: keys known
// at build time, registered once after the core tables are loaded and then asked for by id.
//
// Keys compare without case (A to Z folded). Every problem is logged and loading goes on where
// it can: a missing language, a duplicate key (the first text wins), a missing key or an id out
// of range (the empty text). Nothing here throws.
//
// Thread affinity: main thread only; the bank has no lock.

#include <cstdint>

#include "config/tree/service_functions.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/strings/rstring.hpp"

class QFBank;
class QIStream;

struct StringtableItem {
  RStringCT key;
  RStringCT text;

  const char* GetKey() const { return key.CStr(); }
};

class Stringtable {
public:
  using Items = MapStringToClass<StringtableItem, AutoArray<StringtableItem>, MapClassTraitsNoCase<StringtableItem>>;

  // Adds the pair; a key already held logs "Item %s listed twice" and keeps the first text.
  void AddItem(const RStringCT& key, const RStringCT& text);
  // The item of `key` (case-insensitive), or null.
  const StringtableItem* FindItem(const char* key) const;
  // Removes every item; the map goes back to 15 buckets, allocated on the next insertion.
  void Clear() { items.Clear(true); }

  // Loads CSV text: rows before the first "LANGUAGE" row are skipped; that row names the
  // languages, and each later row gives a key and its texts. See stringtable.cpp.
  void ParseCSV(QIStream& in);
  // Loads the binarized form for CurrentLanguage(). Any inconsistency (magic, counts, offsets,
  // truncation) is logged and nothing is loaded; true when the items were added.
  bool ParseBinary(QIStream& in);

  Items items;
  RStringCT name;
  float priority = 0.0f;
};

// Formats of StringtableBank::AddStringtable.
enum StringtableFormat {
  kStringtableCSV = 0,
  kStringtableExternal = 1,  // the external parser (XML)
  kStringtableBinary = 2,
};

class StringtableBank {
public:
  // Loads an open stream into the table named `tableName` (case-insensitive). An existing table
  // keeps its priority and is emptied first when `clear` is set; a new one goes before the
  // first table of strictly lower priority (after tables of equal priority).
  void AddStringtable(const char* tableName, QIStream& in, float priority, bool clear, int format);
  // Removes the first table of that name with its items; an unknown name is not an error.
  void UnloadStringtable(const char* tableName);
  // Removes every table and every registered string.
  void Clear();

  // The first table in priority order that holds the key, with its item; null when none.
  const StringtableItem* Find(const char* key, const Stringtable** table = nullptr) const;
  Stringtable* FindTable(const char* tableName);

  // Appends {key, text of key in "Global"} to the registered list; its id, -1 without "Global".
  int RegisterString(const char* key);
  // The registered text of `id`; an id out of range logs and gives the empty text.
  RStringCT GetRegistered(int id) const;

  int NTables() const { return tables_.Size(); }
  const Stringtable& GetTable(int i) const { return tables_[i]; }
  int NRegistered() const { return registered_.Size(); }

private:
  AutoArray<Stringtable> tables_;  // descending priority
  AutoArray<StringtableItem> registered_;
};

// The process-wide bank (made on first use, lives until exit).
StringtableBank& GStringtableBank();

// The language whose texts are loaded; "English" until the application shell sets it. Compared
// without case. A change affects only tables loaded afterwards.
const RStringCT& CurrentLanguage();
void SetCurrentLanguage(const char* language);

// Loads a file (banks or disk): "x.csv" reads "x.bin" when that exists, else what the external
// parser opens ("x.xml"), else the CSV file itself through the preprocessor with `definitions`
// ({name, value} pairs ended by a null name; may be null). True when a file was opened and
// loaded; false when none exists, the binarized file cannot be opened, or the preprocessor
// fails ("Stringtable %s: preprocessor error").
bool LoadStringtable(const char* tableName, const char* fileName, float priority, bool clear,
                     const PreprocessorDefine* definitions = nullptr);
// The same, looking only into `bank` (names relative to the bank).
bool LoadStringtableFromBank(const char* tableName, QFBank& bank, const char* fileName, float priority,
                             bool clear, const PreprocessorDefine* definitions = nullptr);
void UnloadStringtable(const char* tableName);
void ClearStringtables();

// The text of the key from the first table that holds it; else logs "String %s not found" and
// gives the empty text.
RStringCT LocalizeString(const char* key);
// The same without the log line.
RStringCT TryLocalizeString(const char* key);
// The text and the name of the table that held it; both empty when missing (no log line).
RStringCT LocalizeStringWithTable(const char* key, RStringCT& tableName);
// "@KEY" gives LocalizeString("KEY"); any other value is returned unchanged.
RStringCT LocalizeStringRef(const char* value);
// The same with LocalizeStringWithTable; a value without "@" leaves the table name empty.
RStringCT LocalizeStringRefWithTable(const char* value, RStringCT& tableName);
// See StringtableBank::RegisterString; every call appends, also for a key seen before.
int RegisterString(const char* key);
// The registered text; an id below 0 or past the registered ones logs "String id %d is not
// registered" and gives the empty text.
RStringCT LocalizeString(int id);

// The localisation service over the string tables: Localize(key) is LocalizeString(key).
class StringtableFunctions : public LocalizeStringFunctions {
public:
  RStringCT Localize(const char* key) override;
};

// The static objects of the configuration reader's and the script evaluator's localisation
// hooks. GLocalizeStringFunctions designates ConfigStringtableFunctions from the start (it is
// defined with the other service objects, service_functions.cpp); the script evaluator's hook
// belongs to the script core.
StringtableFunctions& ConfigStringtableFunctions();
StringtableFunctions& ScriptStringtableFunctions();
