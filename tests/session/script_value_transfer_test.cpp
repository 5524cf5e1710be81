/*
 * Checks how script values are turned into bytes for the network and back. WriteScriptValue and
 * ReadScriptValue are compared with buffers assembled by hand, so an error made the same way in
 * both directions would still show. Simple values, arrays, malformed input and object references
 * are covered in turn. Refusals must leave the target untouched and, where the log is checked,
 * give one exact report. References go through an installed resolver, which has to be in place
 * before such a value is written or read.
 */
#include "session/script_value_transfer.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/evaluator/game_state.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The wire form built by hand: length, name, payload.
std::vector<uint8_t> Encoded(const std::string& name, const std::string& payload) {
  // The length is four bytes, lowest first: "STRING" gives 06 00 00 00. The payload has no length
  // of its own and runs to the end of the buffer.
  std::string s;
  const uint32_t n = static_cast<uint32_t>(name.size());
  for (int i = 0; i < 4; i++) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  return Bytes(s + name + payload);
}

class ScriptValueTransfer : public ::testing::Test {
protected:
  GameState state;
  test_support::RecordingFrameFunctions log;
};

TEST_F(ScriptValueTransfer, SimpleTypesInTheirWireForm) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(WriteScriptValue(GameValue(1.5f), state, out));
  // 1.5f is 0x3FC00000, sent lowest byte first. The explicit size 4 is needed because the literal
  // starts with a zero byte, which would otherwise end the string at once.
  EXPECT_EQ(out, Encoded("SCALAR", std::string("\x00\x00\xC0\x3F", 4)));
  out.clear();
  ASSERT_TRUE(WriteScriptValue(GameValue("abc"), state, out));
  EXPECT_EQ(out, Encoded("STRING", "abc"));
  out.clear();
  ASSERT_TRUE(WriteScriptValue(GameValue(true), state, out));
  EXPECT_EQ(out, Encoded("BOOL", std::string("\x01", 1)));

  GameValue v;
  // 14 is 4 bytes of length, 6 of name and 4 of value. The temporary buffer lives until the end of
  // this full expression, so its pointer stays valid throughout the call.
  ASSERT_TRUE(ReadScriptValue(Encoded("SCALAR", std::string("\x00\x00\xC0\x3F", 4)).data(), 14, state, v));
  EXPECT_EQ(v.GetScalar(), 1.5f);
  const std::string longText(100000, 'x');
  const std::vector<uint8_t> text = Encoded("STRING", longText);
  ASSERT_TRUE(ReadScriptValue(text.data(), text.size(), state, v));
  EXPECT_EQ(std::string(v.GetString().CStr()), longText);
  // The writer sends 1 for true, but the reader must take any non-zero byte, here 7, as true.
  const std::vector<uint8_t> flag = Encoded("BOOL", std::string("\x07", 1));
  ASSERT_TRUE(ReadScriptValue(flag.data(), flag.size(), state, v));
  EXPECT_TRUE(v.GetBool());
  EXPECT_TRUE(log.Reports().empty());
}

TEST_F(ScriptValueTransfer, ArraysTravelAsArchives) {
  GameArrayType items;
  items.Add(GameValue(2.0f));
  items.Add(GameValue("two"));
  std::vector<uint8_t> out;
  ASSERT_TRUE(WriteScriptValue(GameValue(items), state, out));
  ASSERT_GT(out.size(), 9u);
  // The name follows the four length bytes, so the archive itself starts at offset 9; the forged
  // buffer below reuses it from there.
  EXPECT_EQ(std::string(out.begin() + 4, out.begin() + 9), "ARRAY");
  GameValue back;
  ASSERT_TRUE(ReadScriptValue(out.data(), out.size(), state, back));
  ASSERT_EQ(back.GetArrayConst().Size(), 2);
  EXPECT_EQ(back.GetArrayConst()[0].GetScalar(), 2.0f);
  EXPECT_STREQ(back.GetArrayConst()[1].GetString().CStr(), "two");
  // An archive of another type than the name announces is refused.
  std::vector<uint8_t> lie = Encoded("CODE", std::string(out.begin() + 9, out.end()));
  GameValue kept(5.0f);
  EXPECT_FALSE(ReadScriptValue(lie.data(), lie.size(), state, kept));
  EXPECT_EQ(kept.GetScalar(), 5.0f);
}

TEST_F(ScriptValueTransfer, RefusedInputLeavesTheVariable) {
  struct Case { std::vector<uint8_t> bytes; const char* report; };
  // The length is checked against the bytes present: 10 bytes hold 4 of length and 6 of name, so a
  // claimed 7 is refused. The 257-byte name is complete in its 261 bytes and is refused all the
  // same.
  std::vector<Case> cases = {
      {Encoded("FOO", "x"), "Unknown variable type FOO"},
      {Encoded("SCALAR", "\x01\x02"), "Public variable of type SCALAR refused: 2 bytes of value"},
      {Encoded("BOOL", ""), "Public variable of type BOOL refused: 0 bytes of value"},
      {Bytes(std::string("\xFF\xFF\xFF\x7F" "SCALAR", 10)), "Public variable refused: a type name of 2147483647 bytes in 10 bytes"},
      {Bytes(std::string("\x07\x00\x00\x00" "SCALAR", 10)), "Public variable refused: a type name of 7 bytes in 10 bytes"},
      {Bytes(std::string("\x06\x00", 2)), "Public variable refused: 2 bytes hold no type name"},
      {Encoded(std::string(257, 'A'), ""), "Public variable refused: a type name of 257 bytes in 261 bytes"},
      {Encoded("NOTHING", ""), "Unknown variable type NOTHING"},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case, so the count of one report cannot include those of earlier
    // cases.
    test_support::RecordingFrameFunctions caseLog;
    GameValue kept("before");
    EXPECT_FALSE(ReadScriptValue(c.bytes.data(), c.bytes.size(), state, kept)) << c.report;
    EXPECT_STREQ(kept.GetString().CStr(), "before");
    ASSERT_EQ(caseLog.Reports().size(), 1u) << c.report;
    EXPECT_EQ(caseLog.Reports()[0], c.report);
  }
  // Starts with a byte in the buffer to show that a refused write appends nothing, not even the
  // type name.
  std::vector<uint8_t> out = {9};
  test_support::RecordingFrameFunctions writeLog;
  EXPECT_FALSE(WriteScriptValue(GameValue(), state, out));
  EXPECT_EQ(out, std::vector<uint8_t>{9});
  EXPECT_EQ(writeLog.Reports(), std::vector<std::string>{"Transfer of uninitialized variables is not supported"});
}

// A reference kind of the test's own, resolved by a table of ids.
GameTypeType gTestObjectType{"TESTOBJECT", nullptr, "test object", "Test object", "", "Test", 200};

class TestObjectData : public GameData {
public:
  explicit TestObjectData(NetworkId id) : id(id) {}
  GameType GetType() const override { return GameType(&gTestObjectType); }
  RStringCT GetText() const override { return RStringCT("test object"); }
  bool IsEqualTo(const GameData* other) const override { return other == this; }
  NetworkId id;
};

class TestReferences : public ScriptValueReferences {
public:
  bool IsReferenceType(const GameTypeType& type) const override { return &type == &gTestObjectType; }
  NetworkId GetReferenceId(const GameValue& value) const override {
    // The cast is unchecked, so this may be called only for values whose type IsReferenceType has
    // accepted.
    return static_cast<const TestObjectData*>(value.GetData())->id;
  }
  GameValue ResolveReference(const GameTypeType& type, const NetworkId& id) const override {
    // Only {3, 9} exists; anything else refers to nothing.
    return GameValue(new TestObjectData(id == NetworkId{3, 9} ? id : NetworkId{}));
  }
};

TEST_F(ScriptValueTransfer, ReferencesTravelAsNetworkIds) {
  // The reader finds a type by its name, so the state must know TESTOBJECT before any such value
  // arrives.
  state.AddType(&gTestObjectType);
  TestReferences references;
  ScriptValueReferences* previous = SetScriptValueReferences(&references);
  std::vector<uint8_t> out;
  ASSERT_TRUE(WriteScriptValue(GameValue(new TestObjectData(NetworkId{0, 0})), state, out));  // a deleted object
  EXPECT_EQ(out, Encoded("TESTOBJECT", std::string(8, '\0')));
  GameValue back;
  ASSERT_TRUE(ReadScriptValue(out.data(), out.size(), state, back));
  EXPECT_TRUE(static_cast<TestObjectData*>(back.GetData())->id.IsNull());
  // An id travels as two four-byte numbers, lowest byte first: 03 00 00 00 and 09 00 00 00 give
  // {3, 9}. Half of that, as in the cut buffer below, is refused.
  const std::vector<uint8_t> known = Encoded("TESTOBJECT", std::string("\x03\0\0\0\x09\0\0\0", 8));
  ASSERT_TRUE(ReadScriptValue(known.data(), known.size(), state, back));
  EXPECT_EQ(static_cast<TestObjectData*>(back.GetData())->id, (NetworkId{3, 9}));
  const std::vector<uint8_t> cut = Encoded("TESTOBJECT", std::string("\x03\0\0\0", 4));
  EXPECT_FALSE(ReadScriptValue(cut.data(), cut.size(), state, back));
  // The resolver is a local object installed globally, so the previous one must be put back before
  // it goes out of scope.
  SetScriptValueReferences(previous);
}

}  // namespace
