// Structured text trees: markup read into nodes, the plain text, the node comparison and the
// depth limit.

#include <gtest/gtest.h>

#include <string>

#include "support/recording_frame_functions.hpp"
#include "ui/text/structured_text.hpp"

namespace {

// Reads markup into a tree of nodes and checks the tree by class names, attributes, plain text and
// comparison with other trees. The parser is forgiving: bad markup still gives a tree, with the
// unreadable part kept as text. Depth is limited both while parsing and when a node is added to a
// parent by hand.
TEST(StructuredText, MarkupBecomesNodes) {
  Ref<INode> root = CreateTextStructured(nullptr, "a<br/>b<img image='x.paa'/><t color=\"#f00\">c &amp; d</t>&lt;e");
  const NodeStructured& r = static_cast<const NodeStructured&>(*root);
  ASSERT_EQ(r.ChildCount(), 6);
  // The text inside the t tag is a child of that node, not of the root, so the root has six
  // children.
  const char* classes[] = {"TextASCII", "TextBreak", "TextASCII", "TextImage", "NodeStructured", "TextASCII"};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(r.GetChild(i)->GetClassName(), classes[i]) << i;
  // The markup writes the name in lower case: attribute names are found whatever their case.
  EXPECT_STREQ(r.GetChild(3)->GetAttribute("IMAGE"), "x.paa");
  EXPECT_STREQ(r.GetChild(4)->GetAttribute("color"), "#f00");
  EXPECT_EQ(GetPlainText(root.GetRef()), "a\nbc & d<e");
}

TEST(StructuredText, BrokenMarkupStaysText) {
  // An unfinished tag or unknown entity is kept letter for letter, while a stray closing tag
  // vanishes and an unclosed one still holds its text.
  const std::pair<const char*, const char*> cases[] = {
      {"<", "<"},
      {"a < b", "a < b"},
      {"<t color='x>never", "<t color='x>never"},
      {"</t>after", "after"},
      {"<t>open", "open"},
      {"&unknown;", "&unknown;"},
  };
  for (const auto& [markup, plain] : cases) {
    EXPECT_EQ(GetPlainText(CreateTextStructured(nullptr, markup).GetRef()), plain) << markup;
  }
}

TEST(StructuredText, ComparisonNeedsSameClassesAttributesChildrenAndText) {
  auto parse = [](const char* markup) { return CreateTextStructured(nullptr, markup); };
  EXPECT_TRUE(parse("a<br/><t size='2'>b</t>")->IsEqualTo(*parse("a<br/><t size='2'>b</t>")));
  EXPECT_FALSE(parse("a")->IsEqualTo(*parse("A")));
  EXPECT_FALSE(parse("<t size='2'>b</t>")->IsEqualTo(*parse("<t size='3'>b</t>")));
  // Tested both ways round, since an attribute may be missing on either side.
  EXPECT_FALSE(parse("<t size='2'>b</t>")->IsEqualTo(*parse("<t>b</t>")));
  EXPECT_FALSE(parse("<t>b</t>")->IsEqualTo(*parse("<t size='2'>b</t>")));
  EXPECT_FALSE(parse("a<br/>")->IsEqualTo(*parse("a")));
  // The parsed side wraps its text in a structured root, so a bare text node with the same letter
  // differs in class.
  EXPECT_FALSE(CreateTextASCII(nullptr, "a")->IsEqualTo(*parse("a")));
}

TEST(StructuredText, NestingIsLimited) {
  test_support::RecordingFrameFunctions log;
  std::string deep;
  for (int i = 0; i < 100; i++) deep += "<t>";
  // The x sits at index 300, after 100 tags of three characters. Each tag read as a node takes 3
  // off that: a limit of 20 would leave it at 240.
  deep += "x";
  // Markup deeper than its limit is read as text.
  EXPECT_EQ(GetPlainText(CreateTextStructured(nullptr, deep.c_str()).GetRef()).find("x"), deep.size() - 1 - (kMaxMarkupDepth * 3));
  // Trees composed from trees stop growing at the node limit.
  Ref<INode> tree = CreateTextASCII(nullptr, "x");
  for (int i = 0; i < kMaxTextDepth + 10; i++) {
    Ref<INode> parent = CreateTextStructured(nullptr);
    // On refusal the tree stays at the last accepted height, which the checks below measure.
    if (!parent->AddChild(tree.GetRef())) break;
    tree = parent;
  }
  EXPECT_EQ(tree->Height(), kMaxTextDepth);
  EXPECT_TRUE(log.AnyContains("nested deeper"));
  EXPECT_EQ(GetPlainText(tree.GetRef()), "x");
}

}  // namespace
