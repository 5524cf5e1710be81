/*
 * Feeds small CSV, XML and binarized tables to the global stringtable bank, then checks the texts
 * that lookups return and the lines that were logged. The earlier cases pass bytes from memory
 * through the fixture's AddText, while the later ones write files or pack a bank and go through
 * LoadStringtable, which also covers the choice of sibling file, decoding and preprocessing. Bank
 * and language are shared by the whole process, so the fixture resets both around a test. The
 * language must be set before a table is added, because its texts are picked while the table is
 * read.
 */
#include "config/strings/stringtable.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/preprocessor/preprocessor.hpp"
#include "config/tree/service_functions.hpp"
#include "config/strings/stringtable_xml.hpp"
#include "core/files/bank_writer.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// Every test starts with an empty bank in English and leaves it so.
class StringtableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearStringtables();
    SetCurrentLanguage("English");
  }
  void TearDown() override {
    ClearStringtables();
    SetCurrentLanguage("English");
  }

  // Skips the file lookup of LoadStringtable, so the caller states the format itself. The size is
  // passed along with the pointer, which lets binarized data contain zero bytes. Mind the order of
  // the last two arguments: here format comes before clear, in AddStringtable after it.
  static void AddText(const char* table, const std::string& data, float priority, int format, bool clear = false) {
    QIStrStream in(data.data(), static_cast<uint32_t>(data.size()));
    GStringtableBank().AddStringtable(table, in, priority, clear, format);
  }
  // Compares whole lines, so a test can require that a message was logged exactly once; the
  // comparison adds 0 or 1 per line.
  static int Count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const auto& line : lines) n += line == text;
    return n;
  }

  // Constructed with the fixture, before SetUp, and alive until after TearDown.
  test_support::RecordingFrameFunctions log_;
};

// --- CSV ---------------------------------------------------------------------------------------

TEST_F(StringtableTest, CSVTakesTheColumnOfTheCurrentLanguage) {
  // Two of these rows become items. The line before LANGUAGE, the COMMENT row and the blank line
  // are passed over, and the STR_B row stops after its English field.
  const std::string csv =
      "// header line before the languages\n"
      "LANGUAGE,English,Czech,\n"
      "STR_A,Sunday,Nedele\n"
      "COMMENT,ignored,ignored\n"
      "\n"
      "STR_B,Monday\n";
  // Language names match without regard to case: "czech" selects the column headed "Czech".
  SetCurrentLanguage("czech");
  AddText("Global", csv, 0, kStringtableCSV);
  EXPECT_STREQ(LocalizeString("str_a").CStr(), "Nedele");
  // A row too short for the chosen column gives an empty text; it does not fall back to the
  // English "Monday".
  EXPECT_STREQ(TryLocalizeString("STR_B").CStr(), "");
  EXPECT_EQ(TryLocalizeString("COMMENT"), "");
  // The count shows that STR_B was stored with its empty text and that COMMENT was not stored at
  // all.
  EXPECT_EQ(GStringtableBank().GetTable(0).items.NItems(), 2);
  EXPECT_TRUE(log_.Logs().empty());

  // Changing the language does not replace texts already read, so the table is dropped and added
  // again.
  ClearStringtables();
  SetCurrentLanguage("German");
  AddText("Global", csv, 0, kStringtableCSV);
  // With no German column the English one is used, and the log gets one line for the table rather
  // than one per row.
  EXPECT_STREQ(LocalizeString("STR_A").CStr(), "Sunday");
  EXPECT_EQ(Count(log_.Logs(), "Unsupported language German in stringtable"), 1);
}

TEST_F(StringtableTest, CSVFieldRules) {
  const std::string longText(5000, 'x');
  // Inside quotes a doubled quote stands for one and a line break is kept with its carriage
  // return. Text between the closing quote and the next comma is dropped. Unquoted fields lose
  // leading spaces but keep trailing ones, and the last row needs no line end.
  const std::string csv =
      "LANGUAGE,English\r\n"
      "STR_QUOTE,\"He said \"\"go\"\"\" dropped text,next\r\n"
      "STR_BREAK,\"two\r\nlines\"\r\n"
      "STR_SPACES,  padded \r\n"
      "STR_LONG," + longText + ",after\r\n"
      "STR_LAST,end";
  AddText("Global", csv, 0, kStringtableCSV);
  EXPECT_STREQ(LocalizeString("STR_QUOTE").CStr(), "He said \"go\"");
  EXPECT_STREQ(LocalizeString("STR_BREAK").CStr(), "two\r\nlines");
  EXPECT_STREQ(LocalizeString("STR_SPACES").CStr(), "padded ");
  // The 5000 characters are cut to 4095. The rest of the field must still be consumed, or the
  // STR_LAST row after it would not be found.
  EXPECT_EQ(LocalizeString("STR_LONG").GetLength(), 4095);
  EXPECT_STREQ(LocalizeString("STR_LAST").CStr(), "end");
}

// Without a LANGUAGE row no column can be chosen, so both rows are skipped. The table itself is
// still created, hence one table with no items.
TEST_F(StringtableTest, CSVWithoutLanguageRowLoadsNothingSilently) {
  AddText("Global", "STR_A,text\nSTR_B,more\n", 0, kStringtableCSV);
  ASSERT_EQ(GStringtableBank().NTables(), 1);
  EXPECT_EQ(GStringtableBank().GetTable(0).items.NItems(), 0);
  EXPECT_TRUE(log_.Logs().empty());
}

// Keys are compared without regard to case, so "str_a" collides with "STR_A". The first text stays
// and the log quotes the later spelling.
TEST_F(StringtableTest, DuplicateKeyKeepsFirstText) {
  AddText("Global", "LANGUAGE,English\nSTR_A,first\nstr_a,second\n", 0, kStringtableCSV);
  EXPECT_STREQ(LocalizeString("STR_A").CStr(), "first");
  EXPECT_TRUE(log_.AnyContains("Item str_a listed twice"));
}

// --- Priorities and lookups --------------------------------------------------------------------

TEST_F(StringtableTest, HighestPriorityTableWins) {
  // The lowest priority is added first on purpose, so the order checked below cannot come from the
  // order of adding alone.
  AddText("Global", "LANGUAGE,English\nSTR_A,global\nSTR_G,only global\n", 0, kStringtableCSV);
  AddText("Mission", "LANGUAGE,English\nSTR_A,mission\n", 10, kStringtableCSV);
  AddText("Campaign", "LANGUAGE,English\nSTR_A,campaign\nSTR_C,campaign\n", 10, kStringtableCSV);
  StringtableBank& bank = GStringtableBank();
  ASSERT_EQ(bank.NTables(), 3);
  // Higher priorities come first, and equal ones keep the order in which they were added: Mission
  // and Campaign both have 10, then Global with 0.
  EXPECT_STREQ(bank.GetTable(0).name.CStr(), "Mission");
  EXPECT_STREQ(bank.GetTable(1).name.CStr(), "Campaign");
  EXPECT_STREQ(bank.GetTable(2).name.CStr(), "Global");

  RStringCT table;
  // The search runs from the front of the bank and reports the table that supplied the text.
  // Campaign has STR_A too, but stands behind Mission.
  EXPECT_STREQ(LocalizeStringWithTable("STR_A", table).CStr(), "mission");
  EXPECT_STREQ(table.CStr(), "Mission");
  EXPECT_STREQ(LocalizeStringRefWithTable("@STR_G", table).CStr(), "only global");
  EXPECT_STREQ(table.CStr(), "Global");
  // Text without a leading "@" is returned as it is, and the table name is emptied, so "Global"
  // from the previous call does not linger.
  EXPECT_STREQ(LocalizeStringRefWithTable("plain", table).CStr(), "plain");
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_TRUE(LocalizeStringWithTable("STR_NONE", table).IsEmpty());
  EXPECT_TRUE(table.IsEmpty());
  // Covers the STR_NONE lookup above as well: LocalizeStringWithTable does not log a key it cannot
  // find, whereas LocalizeString does.
  EXPECT_TRUE(log_.Logs().empty());

  // Adding to an existing table keeps its priority; clearing empties it first.
  AddText("mission", "LANGUAGE,English\nSTR_M,new\n", -5, kStringtableCSV, true);
  // Table names ignore case too, so "mission" reached the existing table. It kept its priority of
  // 10; with -5 it would have moved behind Global.
  EXPECT_STREQ(bank.GetTable(0).name.CStr(), "Mission");
  // Clearing removed Mission's own STR_A, so the search moves on to Campaign.
  EXPECT_STREQ(LocalizeString("STR_A").CStr(), "campaign");
  EXPECT_STREQ(LocalizeString("STR_M").CStr(), "new");

  // Unloading matches the name without regard to case, and an unknown name is ignored.
  UnloadStringtable("CAMPAIGN");
  UnloadStringtable("NoSuchTable");
  EXPECT_STREQ(LocalizeString("STR_A").CStr(), "global");
  EXPECT_TRUE(TryLocalizeString("STR_C").IsEmpty());
}

// Both lookups give an empty text for an unknown key, but LocalizeString logs it and
// TryLocalizeString does not. The log is cleared in between so that the second claim can be
// checked.
TEST_F(StringtableTest, MissingKeysAreLoggedAndEmpty) {
  EXPECT_TRUE(LocalizeString("STR_NONE").IsEmpty());
  EXPECT_TRUE(log_.AnyContains("String STR_NONE not found"));
  log_.Clear();
  EXPECT_TRUE(TryLocalizeString("STR_NONE").IsEmpty());
  EXPECT_TRUE(log_.Logs().empty());
  // "@" alone looks up the empty key.
  EXPECT_TRUE(LocalizeStringRef("@").IsEmpty());
  // The two spaces in the expected line enclose the empty key.
  EXPECT_EQ(Count(log_.Logs(), "String  not found"), 1);
  EXPECT_STREQ(LocalizeStringRef("literal").CStr(), "literal");
}

// RegisterString copies a text out of the table named Global and returns its index in a list. That
// list is separate from the tables, so ids stay usable after the table is gone.
TEST_F(StringtableTest, RegisteredStringsAreCopiesById) {
  // Without a Global table nothing is registered and no id is used up: the first success below
  // still gets 0.
  EXPECT_EQ(RegisterString("STR_A"), -1);
  EXPECT_TRUE(log_.AnyContains("Cannot register string STR_A - global stringtable not found"));

  AddText("Global", "LANGUAGE,English\nSTR_SUNDAY,Sunday\n", 0, kStringtableCSV);
  AddText("Mission", "LANGUAGE,English\nSTR_SUNDAY,Mission Sunday\nSTR_ONLY_MISSION,x\n", 10, kStringtableCSV);
  const int first = RegisterString("STR_SUNDAY");
  // Registering a key again does not reuse its id; a second copy is stored under 1.
  const int second = RegisterString("STR_SUNDAY");
  const int unknown = RegisterString("STR_ONLY_MISSION");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // Mission has the higher priority and its own STR_SUNDAY, yet registration reads Global alone.
  EXPECT_STREQ(LocalizeString(first).CStr(), "Sunday");
  EXPECT_STREQ(LocalizeString(second).CStr(), "Sunday");
  // A key that Global lacks still takes an id, here 2, and its text names the key.
  EXPECT_STREQ(LocalizeString(unknown).CStr(), "Missing string STR_ONLY_MISSION");
  EXPECT_TRUE(log_.AnyContains("Cannot register unknown string STR_ONLY_MISSION"));

  UnloadStringtable("Global");
  EXPECT_STREQ(LocalizeString(first).CStr(), "Sunday");

  log_.Clear();
  // Ids 0 to 2 are taken, so -1 and 3 are the nearest values outside the range on either side.
  for (int id : {-1, 3}) EXPECT_TRUE(LocalizeString(id).IsEmpty());
  EXPECT_EQ(Count(log_.Logs(), "String id -1 is not registered"), 1);
  EXPECT_EQ(Count(log_.Logs(), "String id 3 is not registered"), 1);
}

TEST_F(StringtableTest, StrValuesLocaliseThroughTheService) {
  AddText("Global", "LANGUAGE,English\nSTR_HELLO,Hello\n", 0, kStringtableCSV);
  // The service pointer is global, so the previous one is kept and put back at the end. The checks
  // in between are EXPECTs, which do not leave the function early.
  LocalizeStringFunctions* previous = SetLocalizeStringFunctions(&ConfigStringtableFunctions());
  // A configuration value "$STR_HELLO" is localised without its "$".
  const char* value = "$STR_HELLO";
  EXPECT_STREQ(GLocalizeStringFunctions->Localize(value + 1).CStr(), "Hello");
  // LocalizeText takes the "@" itself, unlike Localize, which expects the bare key.
  EXPECT_STREQ(GLocalizeStringFunctions->LocalizeText("@STR_HELLO").CStr(), "Hello");
  EXPECT_STREQ(ScriptStringtableFunctions().Localize("STR_HELLO").CStr(), "Hello");
  SetLocalizeStringFunctions(previous);
}

// --- XML ---------------------------------------------------------------------------------------

TEST_F(StringtableTest, XMLChoosesRequestedThenOriginalThenEnglishThenFirst) {
  // With German requested, each of the first four keys lacks one more of the preferred languages:
  // STR_REQ has German, STR_ORIG falls to Original, STR_ENG to English and STR_FIRST to its first
  // element, Czech. Key and Text elements are both read, Item is not, and the elements wrapped
  // around them do not matter.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Project name=\"x\"><Package><Container>\n"
      "<Key ID=\"STR_REQ\"><English>Hello</English><Original>Ahoj</Original><German>Hallo</German></Key>\n"
      "<Key ID=\"STR_ORIG\"><English>Yes</English><Original>Ano</Original></Key>\n"
      "<Text ID=\"STR_ENG\"><Czech>Ne</Czech><English>No</English></Text>\n"
      "<Key ID=\"STR_FIRST\"><Czech>Prvni</Czech><Polish>Pierwszy</Polish></Key>\n"
      "<Key ID=\"STR_NONE\"></Key>\n"
      "<Key ID=\"STR_AMP\"><German>  A &amp; B  </German></Key>\n"
      "<Item ID=\"STR_IGNORED\"><German>no</German></Item>\n"
      "</Container></Package></Project>\n";
  SetCurrentLanguage("german");
  AddText("Global", xml, 0, kStringtableExternal);
  EXPECT_STREQ(LocalizeString("STR_REQ").CStr(), "Hallo");
  EXPECT_STREQ(LocalizeString("STR_ORIG").CStr(), "Ano");
  EXPECT_STREQ(LocalizeString("STR_ENG").CStr(), "No");
  EXPECT_STREQ(LocalizeString("STR_FIRST").CStr(), "Prvni");
  // Spaces around the text are trimmed and the entity is decoded: "  A &amp; B  " becomes "A & B".
  EXPECT_STREQ(LocalizeString("STR_AMP").CStr(), "A & B");
  // A key without any language element is stored with an empty text, which Find can tell apart
  // from an absent key.
  ASSERT_NE(GStringtableBank().Find("STR_NONE"), nullptr);
  EXPECT_TRUE(LocalizeString("STR_NONE").IsEmpty());
  EXPECT_EQ(GStringtableBank().Find("STR_IGNORED"), nullptr);
  // Some keys lacked German: one line for the file.
  EXPECT_EQ(Count(log_.Logs(), "Unsupported language german in stringtable"), 1);
}

// The input has neither a declaration nor a root element, and the reader accepts bare keys.
TEST_F(StringtableTest, XMLWithEveryKeyInLanguageLogsNothing) {
  AddText("Global", "<Key ID=\"A\"><English>a</English></Key><Key ID=\"B\"><English>b</English></Key>", 0,
          kStringtableExternal);
  EXPECT_STREQ(LocalizeString("B").CStr(), "b");
  EXPECT_TRUE(log_.Logs().empty());
}

TEST_F(StringtableTest, MalformedXMLIsSurvived) {
  const std::string xml =
      "<Key ID=\"STR_NESTED\"><English>outer<Inner>inner</Inner></English></Key>\n"
      "<Key ID=\"STR_OPEN\"><English>unclosed</Key>\n"
      "<Key ID=\"STR_CUT\"><English>cut off";
  AddText("Global", xml, 0, kStringtableExternal);
  // The logged path says Text even though the element in the input is a Key.
  EXPECT_TRUE(log_.AnyContains("Unexpected stringtable format inside <Text ID=\"STR_NESTED\"><English>"));
  EXPECT_TRUE(log_.AnyContains("Unexpected stringtable format inside <Text ID=\"STR_OPEN\"><English>"));
  // The nested element is reported, but its key is still added.
  EXPECT_NE(GStringtableBank().Find("STR_NESTED"), nullptr);
  // The open language element was dropped, so the key has no text.
  ASSERT_NE(GStringtableBank().Find("STR_OPEN"), nullptr);
  EXPECT_TRUE(LocalizeString("STR_OPEN").IsEmpty());
  // A key whose element never closes is not added.
  EXPECT_EQ(GStringtableBank().Find("STR_CUT"), nullptr);
}

// --- Binarized ---------------------------------------------------------------------------------

// Writes the binarized layout field by field: magic "BLMX", languages, their offsets, the keys,
// then one translation list per language.
class BlmxWriter {
public:
  // Writes the low byte first. The cast to unsigned makes the shifts well defined for negative
  // values too.
  void Int(int32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  }
  void Str(const std::string& s) {
    bytes += s;
    bytes.push_back('\0');
  }
  // A list is its four-byte count followed by zero-terminated strings.
  void List(const std::vector<std::string>& list) {
    Int(static_cast<int32_t>(list.size()));
    for (const auto& s : list) Str(s);
  }
  std::string bytes;
};

// Takes the number of offsets from translations and not from languages, so a caller can build a
// file where the two disagree. Offsets count from the start of the file, magic included.
std::string MakeBlmx(const std::vector<std::string>& languages, const std::vector<std::string>& keys,
                     const std::vector<std::vector<std::string>>& translations) {
  BlmxWriter w;
  w.bytes = "BLMX";
  w.List(languages);
  w.Int(static_cast<int32_t>(translations.size()));
  const size_t offsetsAt = w.bytes.size();
  // The lists' positions are not known yet, so zeros hold the place and the loop below overwrites
  // them.
  for (size_t i = 0; i < translations.size(); i++) w.Int(0);
  w.List(keys);
  for (size_t i = 0; i < translations.size(); i++) {
    const int32_t offset = static_cast<int32_t>(w.bytes.size());
    // In SampleBlmx the offsets start at byte 26 and the lists at 50 and 68, so for i = 1 the
    // value 68 goes into bytes 30 to 33.
    for (int b = 0; b < 4; b++) w.bytes[offsetsAt + 4 * i + b] = static_cast<char>((offset >> (8 * b)) & 0xFF);
    w.List(translations[i]);
  }
  return w.bytes;
}

// Shared by several tests, so those that alter bytes work on a copy. Czech comes second, which
// makes a Czech load depend on the second offset.
const std::string& SampleBlmx() {
  static const std::string bytes =
      MakeBlmx({"English", "Czech"}, {"STR_A", "STR_B"}, {{"Sunday", "Monday"}, {"Nedele", "Pondeli"}});
  return bytes;
}

TEST_F(StringtableTest, BinarizedLoadsTheCurrentLanguage) {
  SetCurrentLanguage("CZECH");
  AddText("Global", SampleBlmx(), 0, kStringtableBinary);
  EXPECT_STREQ(LocalizeString("STR_A").CStr(), "Nedele");
  EXPECT_STREQ(LocalizeString("str_b").CStr(), "Pondeli");
  EXPECT_TRUE(log_.Logs().empty());
}

TEST_F(StringtableTest, BinarizedStringsMayEndWith0xFF) {
  std::string bytes = SampleBlmx();
  // The terminator of the last English translation ("Monday\0") becomes 0xFF.
  const size_t at = bytes.find(std::string("Monday\0", 7));
  // The search text has an explicit length of 7, which includes the terminator; without it the
  // literal would end after the six letters.
  ASSERT_NE(at, std::string::npos);
  bytes[at + 6] = '\xFF';
  // English is current, so this list is the one read. If 0xFF did not end the string, "Monday"
  // would run on into the count of the Czech list behind it.
  AddText("Global", bytes, 0, kStringtableBinary);
  EXPECT_STREQ(LocalizeString("STR_B").CStr(), "Monday");
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The line is text that the log has to contain.
struct BadBlmxCase {
  const char* name;
  std::string bytes;
  const char* line;
};

class StringtableBadBinary : public StringtableTest, public ::testing::WithParamInterface<BadBlmxCase> {};

TEST_P(StringtableBadBinary, LogsAndLoadsNothing) {
  const BadBlmxCase& c = GetParam();
  // MissingLanguage relies on this choice; the cases that get as far as reading translations all
  // list Czech.
  SetCurrentLanguage("Czech");
  AddText("Global", c.bytes, 0, kStringtableBinary);
  // A rejected file still leaves its table in the bank, just without items.
  ASSERT_EQ(GStringtableBank().NTables(), 1);
  EXPECT_EQ(GStringtableBank().GetTable(0).items.NItems(), 0);
  EXPECT_TRUE(log_.AnyContains(c.line)) << c.name;
}

std::vector<BadBlmxCase> BadBlmxCases() {
  std::vector<BadBlmxCase> cases;
  std::string magic = SampleBlmx();
  magic[3] = 'Y';
  cases.push_back({"WrongMagic", magic, "Invalid file type of binarized XML."});
  // Three languages are declared but only two translation lists are passed, so two offsets are
  // written.
  cases.push_back({"MoreLanguagesThanOffsets",
                   MakeBlmx({"English", "Czech", "Polish"}, {"STR_A"}, {{"a"}, {"b"}}),
                   "mismatch of number of languages and offsets"});
  cases.push_back({"MissingLanguage", MakeBlmx({"English"}, {"STR_A"}, {{"a"}}),
                   "Cannot find requested language \"Czech\" in binarized stringtable."});
  // The English list is complete. Only the Czech one, with one text for two keys, breaks the
  // match, so the check has to look at the chosen language.
  cases.push_back({"FewerTranslations", MakeBlmx({"English", "Czech"}, {"STR_A", "STR_B"}, {{"a", "b"}, {"c"}}),
                   "mismatch of number of keys and translations"});
  BlmxWriter huge;
  huge.bytes = "BLMX";
  // Claims 2147483647 languages with no bytes behind the count, so the count has to be compared
  // with the data left.
  huge.Int(0x7FFFFFFF);
  cases.push_back({"HugeCount", huge.bytes, "exceeds the data left"});
  BlmxWriter badOffset;
  badOffset.bytes = "BLMX";
  badOffset.List({"Czech"});
  badOffset.Int(1);
  // This offset is positive in 32 bits but far beyond the few bytes written here.
  badOffset.Int(1 << 30);
  badOffset.List({"STR_A"});
  cases.push_back({"OffsetPastEnd", badOffset.bytes, "lies outside the file"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, StringtableBadBinary, ::testing::ValuesIn(BadBlmxCases()),
                         [](const ::testing::TestParamInfo<BadBlmxCase>& info) { return info.param.name; });

// Czech is the last list in the file, so each shorter length cuts bytes that the load needs. With
// English, a cut inside the Czech list would not touch the texts asked for.
TEST_F(StringtableTest, TruncatedBinarizedTableLoadsNothingAtAnyLength) {
  SetCurrentLanguage("Czech");
  const std::string& whole = SampleBlmx();
  for (size_t n = 0; n < whole.size(); n++) {
    // Bank and log are emptied for each length; otherwise a line logged for one length would
    // satisfy the check for the next.
    ClearStringtables();
    log_.Clear();
    AddText("Global", whole.substr(0, n), 0, kStringtableBinary);
    EXPECT_EQ(GStringtableBank().GetTable(0).items.NItems(), 0) << "length " << n;
    EXPECT_FALSE(log_.Logs().empty()) << "length " << n;
  }
}

// --- Loading files -----------------------------------------------------------------------------

std::string Utf16LE(const std::u16string& text) {
  // Starts with the byte order mark and then writes each unit low byte first: 0x20AC becomes AC
  // 20.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

TEST_F(StringtableTest, LoadsCSVWithUtf8ByteOrderMark) {
  test_support::TempDir dir;
  // If the mark were kept, the first field would not equal LANGUAGE and nothing would load. The
  // hex escapes end correctly because "L" and "t" are not hex digits; a letter from A to F there
  // would be swallowed.
  const auto path = dir.WriteFile("stringtable.csv", "\xEF\xBB\xBFLANGUAGE,English\nSTR_E,\xC3\xA9t\xC3\xA9\n");
  EXPECT_TRUE(LoadStringtable("Global", path.string().c_str(), 0, false));
  EXPECT_STREQ(LocalizeString("STR_E").CStr(), "\xC3\xA9t\xC3\xA9");
}

TEST_F(StringtableTest, PrefersXMLSiblingAndReadsUtf16) {
  test_support::TempDir dir;
  dir.WriteFile("stringtable.csv", "LANGUAGE,English\nSTR_X,from csv\n");
  dir.WriteFile("stringtable.xml",
                Utf16LE(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                        u"<Project><Key ID=\"STR_X\"><English>caf\u00e9 \u20ac</English></Key></Project>\n"));
  // The CSV is the path asked for, although the XML file beside it is the one expected to be read.
  const std::string csv = (dir.Path() / "stringtable.csv").string();
  EXPECT_TRUE(LoadStringtable("Global", csv.c_str(), 0, false));
  // The UTF-16 text arrives as UTF-8: U+00E9 as C3 A9 and U+20AC as E2 82 AC.
  EXPECT_STREQ(LocalizeString("STR_X").CStr(), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_TRUE(log_.Logs().empty());
}

// All three forms exist side by side, and the binarized one wins over XML and CSV.
TEST_F(StringtableTest, PrefersBinarizedSibling) {
  test_support::TempDir dir;
  dir.WriteFile("table.csv", "LANGUAGE,English\nSTR_A,from csv\n");
  dir.WriteFile("table.xml", "<Key ID=\"STR_A\"><English>from xml</English></Key>");
  dir.WriteFile("table.bin", SampleBlmx());
  const std::string csv = (dir.Path() / "table.csv").string();
  EXPECT_TRUE(LoadStringtable("Global", csv.c_str(), 0, false));
  EXPECT_STREQ(LocalizeString("STR_A").CStr(), "Sunday");
  // Two items match the binarized sample; the other files hold one key each, so nothing was merged
  // in from them.
  EXPECT_EQ(GStringtableBank().GetTable(0).items.NItems(), 2);
}

TEST_F(StringtableTest, LoadsWithPrioritiesFromFiles) {
  test_support::TempDir dir;
  dir.WriteFile("core.csv", "LANGUAGE,English\nSTR_A,core\nSTR_B,core b\n");
  dir.WriteFile("mission.csv", "LANGUAGE,English\nSTR_A,mission\n");
  EXPECT_TRUE(LoadStringtable("Global", (dir.Path() / "core.csv").string().c_str(), 0, false));
  EXPECT_TRUE(LoadStringtable("Mission", (dir.Path() / "mission.csv").string().c_str(), 10, false));
  EXPECT_STREQ(LocalizeString("STR_A").CStr(), "mission");
  EXPECT_STREQ(LocalizeString("STR_B").CStr(), "core b");
}

// An absent file and an empty path both fail before a table is created, unlike unreadable content
// added from memory, which leaves an empty table.
TEST_F(StringtableTest, MissingFileReturnsFalse) {
  test_support::TempDir dir;
  EXPECT_FALSE(LoadStringtable("Global", (dir.Path() / "absent.csv").string().c_str(), 0, false));
  EXPECT_FALSE(LoadStringtable("Global", "", 0, false));
  EXPECT_EQ(GStringtableBank().NTables(), 0);
}

// A preprocessor that refuses every file.
class FailingPreprocessor : public PreprocessorFunctions {
public:
  bool PreprocessFile(QOStream&, const char*, const PreprocessorDefines* defines) override {
    // Looks at the first define alone and accepts a null list, so a call without defines leaves
    // the flag false.
    sawDefine = defines && defines->defines && std::string(defines->defines[0].name) == "VEXA";
    return false;
  }
  bool sawDefine = false;
};

TEST_F(StringtableTest, PreprocessorFailureReturnsFalse) {
  test_support::TempDir dir;
  const auto path = dir.WriteFile("t.csv", "LANGUAGE,English\nSTR_A,a\n");
  FailingPreprocessor failing;
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&failing);
  // The entry with the null name ends the list.
  const PreprocessorDefine defines[] = {{"VEXA", "1"}, {"VEXA2", "1"}, {nullptr, nullptr}};
  EXPECT_FALSE(LoadStringtable("Global", path.string().c_str(), 0, false, defines));
  // The preprocessor is a local object, so the global pointer must be put back before the function
  // ends.
  SetPreprocessorFunctions(previous);
  EXPECT_TRUE(failing.sawDefine);
  EXPECT_TRUE(log_.AnyContains("preprocessor error"));
  EXPECT_EQ(GStringtableBank().NTables(), 0);
}

// --- Tables inside banks -----------------------------------------------------------------------

// A bank "<dir>/lang.tbo" packed from a folder holding a CSV table that includes a second file
// and a binarized table, mounted under "lang"; the banks are active while the fixture lives.
// The bank-aware disk functions are left out on purpose: the loaders must reach the bank layer
// on their own, as their existence tests do.
class StringtableInBank : public StringtableTest {
protected:
  void SetUp() override {
    StringtableTest::SetUp();
    // GREETING expands to a quoted field, so the comma in "Hello, world" does not split it.
    // STR_EXTRA can only be found if the include is resolved inside the bank.
    dir_.WriteFile("src/stringtable.csv",
                   "LANGUAGE,English,German\n"
                   "#define GREETING \"Hello, world\"\n"
                   "STR_HELLO,GREETING,Hallo\n"
                   "#include \"extra.csv\"\n");
    dir_.WriteFile("src/extra.csv", "STR_EXTRA,extra,mehr\n");
    dir_.WriteFile("src/binarized.bin", SampleBlmx());
    bankPath_ = dir_.Str() + "/lang";
    // The bank is written with its extension but mounted by the path without it. It has to exist
    // on disk before MountBank runs.
    ASSERT_EQ(WriteBank((bankPath_ + ".tbo").c_str(), (dir_.Path() / "src").string().c_str()), LSError(0));
    BanksActive = true;
    bank_ = MountBank(bankPath_.c_str(), "lang");
    ASSERT_TRUE(bank_.NotNull());
  }
  void TearDown() override {
    // The fixture's own reference goes first, then the mounts, and the flag is switched off last,
    // before the base class resets the tables.
    bank_ = Ref<QFBank>();
    UnmountAllBanks();
    BanksActive = false;
    StringtableTest::TearDown();
  }

  test_support::TempDir dir_;
  std::string bankPath_;
  Ref<QFBank> bank_;
};

TEST_F(StringtableInBank, LoadsCSVFromMountedBank) {
  // The real preprocessor is needed to expand the #define and the #include in the packed table.
  CPreprocessorFunctions preprocessor;
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&preprocessor);
  const bool loaded = LoadStringtable("Global", "lang\\stringtable.csv", 0, false);
  // Put back before the ASSERT, which would leave the function on failure with the global pointing
  // at a dead local.
  SetPreprocessorFunctions(previous);
  ASSERT_TRUE(loaded);
  EXPECT_STREQ(LocalizeString("STR_HELLO").CStr(), "Hello, world");
  EXPECT_STREQ(LocalizeString("STR_EXTRA").CStr(), "extra");
  EXPECT_TRUE(log_.Logs().empty());
}

TEST_F(StringtableInBank, LoadsCSVFromOneBank) {
  CPreprocessorFunctions preprocessor;
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&preprocessor);
  SetCurrentLanguage("German");
  // The path is relative to the bank itself, so the mount prefix "lang" is left out.
  const bool loaded = LoadStringtableFromBank("Global", *bank_, "stringtable.csv", 0, false);
  SetPreprocessorFunctions(previous);
  ASSERT_TRUE(loaded);
  EXPECT_STREQ(LocalizeString("STR_HELLO").CStr(), "Hallo");
  EXPECT_STREQ(LocalizeString("STR_EXTRA").CStr(), "mehr");
}

TEST_F(StringtableInBank, LoadsBinarizedSiblingFromMountedBank) {
  // No binarized.csv was packed; the name only leads to the .bin beside it, which is loaded
  // without installing a preprocessor.
  EXPECT_TRUE(LoadStringtable("Global", "lang\\binarized.csv", 0, false));
  EXPECT_STREQ(LocalizeString("STR_A").CStr(), "Sunday");
}

// Covers both routes, through the mount prefix and through the bank object, and neither may leave
// a table behind.
TEST_F(StringtableInBank, MissingTableInBankReturnsFalse) {
  CPreprocessorFunctions preprocessor;
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&preprocessor);
  EXPECT_FALSE(LoadStringtable("Global", "lang\\absent.csv", 0, false));
  EXPECT_FALSE(LoadStringtableFromBank("Global", *bank_, "absent.csv", 0, false));
  SetPreprocessorFunctions(previous);
  EXPECT_EQ(GStringtableBank().NTables(), 0);
}

}  // namespace
