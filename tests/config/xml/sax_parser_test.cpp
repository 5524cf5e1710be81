/*
 * Checks SAXParser by comparing whole transcripts of its callbacks. A recorder derived from the
 * parser sets the options in its constructor and appends text for each callback; ParseEvents runs
 * it over an in-memory string and returns the transcript. A parameterised table covers the markup
 * rules, and separate tests cover logged errors, a failed stream, an early stop and attribute
 * lookup. The expected strings also pin down lenient results on malformed input, so a small change
 * in tokenising can alter them.
 */
#include "config/xml/sax_parser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/io/qi_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Writes every event as one line: "<name a=v ...>", "</name>", "[text]", "start", "end".
class EventRecorder : public SAXParser {
public:
  // Parse works from these inherited options, so they have to be set before it runs.
  EventRecorder(bool trim, bool decode) {
    trimText = trim;
    decodeAttributeEntities = decode;
  }
  void OnStartDocument() override { events += "start\n"; }
  void OnEndDocument() override { events += "end\n"; }
  void OnStartElement(const RStringCT& name, const XMLAttributes& attributes) override {
    events += "<";
    events += name.CStr();
    for (const XMLAttribute& a : attributes) events += std::string(" ") + a.name.CStr() + "=" + a.value.CStr();
    events += ">\n";
    // The check follows the write, so the element that triggers the stop still shows in the
    // transcript.
    if (stopAt == name.CStr()) abort = true;
  }
  void OnEndElement(const RStringCT& name) override { events += std::string("</") + name.CStr() + ">\n"; }
  void OnCharacters(const RStringCT& text) override { events += std::string("[") + text.CStr() + "]\n"; }

  std::string events;
  std::string stopAt;
};

std::string ParseEvents(const std::string& xml, bool trim = true, bool decode = true, bool* result = nullptr) {
  EventRecorder recorder(trim, decode);
  QIStrStream in(xml.data(), static_cast<uint32_t>(xml.size()));
  const bool ok = recorder.Parse(in);
  if (result) *result = ok;
  return recorder.events;
}

struct EventCase {
  // Doubles as the gtest case name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  const char* xml;
  bool trim;
  const char* events;
};

class SAXParserEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(SAXParserEvents, ProducesExpectedEvents) {
  const EventCase& c = GetParam();
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(ParseEvents(c.xml, c.trim), c.events);
}

// An unquoted value stops at a character such as ";" or "-", which then begins the next attribute
// name: u=ab;c gives u=ab, then ;c with an empty value. An element name stops at ":" likewise, so
// ns:tag yields ns plus an attribute :tag. 321 is 256 + 65, so its low byte is "A". Truncated
// input gets no invented end tags, yet the end event still arrives.
INSTANTIATE_TEST_SUITE_P(
    Cases, SAXParserEvents,
    ::testing::Values(
        EventCase{"EmptyElementEndsAtOnce", "<a x=\"1\"/>", true, "start\n<a x=1>\n</a>\nend\n"},
        EventCase{"QuotesAndUnquotedValues", "<a s='one two' d=\"3\" u=ab;c e=\"4\">", true,
                  "start\n<a s=one two d=3 u=ab ;c= e=4>\nend\n"},
        // ">" and "/" do not end an attribute name: the rest of the document is one name.
        EventCase{"GreaterInsideAttributeName", "<a u=ab-cd>t</a>", true, "start\n<a u=ab -cd>t</a>=>\nend\n"},
        EventCase{"WhitespaceOnlyTextDropped", "<a>  \r\n \t </a>", true, "start\n<a>\n</a>\nend\n"},
        EventCase{"LinesJoinedWithOneSpace", "<a>first   \r\nsecond</a>", true, "start\n<a>\n[first second]\n</a>\nend\n"},
        EventCase{"UntrimmedTabBecomesSpace", "<a>\tx </a>", false, "start\n<a>\n[ x ]\n</a>\nend\n"},
        EventCase{"EntitiesAnyCase", "<a>&AMP;&apos;&Quot;&lt;&GT;&#65;</a>", true,
                  "start\n<a>\n[&'\"<>A]\n</a>\nend\n"},
        EventCase{"DecimalReferenceKeepsLowByte", "<a>&#321;</a>", true, "start\n<a>\n[A]\n</a>\nend\n"},
        EventCase{"CommentEndsAtFirstGreater", "<!-- a > b -->", true, "start\n[b -->]\nend\n"},
        EventCase{"DeclarationsSkipped", "<?xml version=\"1.0\"?><!DOCTYPE x><r/>", true, "start\n<r>\n</r>\nend\n"},
        EventCase{"NamespacedNameCut", "<ns:tag a=\"1\">x</ns:tag>", true, "start\n<ns :tag= a=1>\n[x]\n</ns>\nend\n"},
        EventCase{"TruncatedDocumentStillEnds", "<root><k ID=\"a\">te", true, "start\n<root>\n<k ID=a>\n[te]\nend\n"},
        EventCase{"UnterminatedTagEnds", "<a b=\"x", true, "start\n<a b=x>\nend\n"},
        EventCase{"BytesAbove127Kept", "<a>\xC3\xA9</a>", true, "start\n<a>\n[\xC3\xA9]\n</a>\nend\n"}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

TEST(SAXParser, AttributeEntitiesDecodedOnlyWhenAsked) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(ParseEvents("<a v=\"x&amp;y\"/>", true, true), "start\n<a v=x&y>\n</a>\nend\n");
  EXPECT_EQ(ParseEvents("<a v=\"x&amp;y\"/>", true, false), "start\n<a v=x&amp;y>\n</a>\nend\n");
}

TEST(SAXParser, UnknownEntityLogsAndGivesQuestionMark) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(ParseEvents("<a>x&nbsp;y</a>"), "start\n<a>\n[x?y]\n</a>\nend\n");
  EXPECT_TRUE(log.AnyContains("Unknown entity: 'nbsp'"));
}

TEST(SAXParser, ReferencesToCodeZeroGiveAQuestionMark) {
  // A NUL would cut the text short (or leave an empty run): it is reported like an unknown name.
  test_support::RecordingFrameFunctions log;
  // "&#;" has no digits and counts as 0, and 256 has a low byte of 0, so both end up like "&#0;".
  EXPECT_EQ(ParseEvents("<a v=\"1&#0;2\">x&#0;y&#;z&#256;</a>"), "start\n<a v=1?2>\n[x?y?z?]\n</a>\nend\n");
  EXPECT_TRUE(log.AnyContains("Unknown entity: '#0'"));
  EXPECT_TRUE(log.AnyContains("Unknown entity: '#'"));
  EXPECT_EQ(ParseEvents("<a>&#0;</a>"), "start\n<a>\n[?]\n</a>\nend\n");
}

TEST(SAXParser, EmptyAttributeNameIsLoggedWithAttributesSoFar) {
  test_support::RecordingFrameFunctions log;
  bool ok = false;
  // The nameless pair is dropped with its value and parsing goes on, so b=3 arrives and the result
  // is still true. The log lists only the attributes accepted before the error, which is why b is
  // missing there.
  EXPECT_EQ(ParseEvents("<item a=\"1\" =\"2\" b=\"3\">", true, true, &ok), "start\n<item a=1 b=3>\nend\n");
  EXPECT_TRUE(ok);
  const auto lines = log.Logs();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "XML parsing error: empty attribute name");
  EXPECT_EQ(lines[1], "  <item");
  EXPECT_EQ(lines[2], "    a = \"1\"");
}

// The start event goes out before the failed read is noticed; after that Parse returns false and
// sends no end event.
TEST(SAXParser, FailedStreamReturnsFalse) {
  test_support::RecordingFrameFunctions log;
  QIFStream in;
  in.OpenFile("no such folder/missing.xml");
  EventRecorder recorder(true, true);
  EXPECT_FALSE(recorder.Parse(in));
  EXPECT_EQ(recorder.events, "start\n");
  EXPECT_TRUE(log.AnyContains("XML parsing error: cannot read the source file"));
}

// An abort is not an error: Parse returns true, but c, the closing tag of a and the end event
// never arrive.
TEST(SAXParser, AbortStopsWithoutEndDocument) {
  EventRecorder recorder(true, true);
  recorder.stopAt = "b";
  const std::string xml = "<a><b/><c/></a>";
  QIStrStream in(xml.data(), static_cast<uint32_t>(xml.size()));
  EXPECT_TRUE(recorder.Parse(in));
  // The pass that set abort still finishes its own tag.
  EXPECT_EQ(recorder.events, "start\n<a>\n<b>\n</b>\n");
}

// The lower-case entry comes first, so a search that ignored case would return "low" for "ID".
TEST(SAXParser, FindXMLAttributeIsCaseSensitive) {
  XMLAttributes list;
  list.Add(XMLAttribute{RStringCT("id"), RStringCT("low")});
  list.Add(XMLAttribute{RStringCT("ID"), RStringCT("up")});
  ASSERT_NE(FindXMLAttribute(list, "ID"), nullptr);
  EXPECT_STREQ(FindXMLAttribute(list, "ID")->value.CStr(), "up");
  EXPECT_EQ(FindXMLAttribute(list, "Id"), nullptr);
}

}  // namespace
