// The byte form of the messages, against byte fixtures written from the wire description.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_format.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies everything written to the buffer from its start, regardless of the read position, so it
// can be compared with a fixture.
Bytes Written(const MessageBuffer& buffer) { return Bytes(buffer.Data(), buffer.Data() + buffer.Size()); }

// Each case is checked both ways against fixed bytes, not just written and read back, since a
// writer and reader sharing the same mistake would still agree with each other.
TEST(MessageEncodingTest, VariableLengthIntegersHaveTheirBytes) {
  struct Case {
    uint32_t value;
    Bytes bytes;
  };
  // The values sit at the edges of the seven-bit groups: 127 is the last to fit one byte and 128
  // the first to need two. The largest 32-bit value fills four groups (28 bits) and leaves four
  // bits, 0x0F, for a fifth byte.
  const Case unsignedCases[] = {{0, {0x00}},
                                {127, {0x7F}},
                                {128, {0x80, 0x01}},
                                {16384, {0x80, 0x80, 0x01}},
                                {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}};
  for (const Case& c : unsignedCases) {
    MessageBuffer out;
    WriteUVarint(out, c.value);
    EXPECT_EQ(Written(out), c.bytes) << c.value;
    MessageBuffer in(c.bytes.data(), static_cast<int>(c.bytes.size()));
    // Starts at a value that is not among the cases, so the 0 case proves that the reader stored
    // something.
    uint32_t back = 1;
    EXPECT_TRUE(ReadUVarint(in, back));
    EXPECT_EQ(back, c.value);
  }
  struct SignedCase {
    int32_t value;
    Bytes bytes;
  };
  // The lowest bit is the sign and the magnitude sits above it: 1 gives 2, -1 gives 3. This is not
  // the zigzag code, where -1 would be 1. So 63 is 126 and fits one byte, while -64 is 129 and
  // needs two.
  const SignedCase signedCases[] = {{0, {0x00}}, {1, {0x02}}, {-1, {0x03}}, {-64, {0x81, 0x01}}, {63, {0x7E}}};
  for (const SignedCase& c : signedCases) {
    MessageBuffer out;
    WriteSVarint(out, c.value);
    EXPECT_EQ(Written(out), c.bytes) << c.value;
    MessageBuffer in(c.bytes.data(), static_cast<int>(c.bytes.size()));
    int32_t back = 7;
    EXPECT_TRUE(ReadSVarint(in, back));
    EXPECT_EQ(back, c.value);
  }
  // The most negative integer has no magnitude: it goes as 1, which reads back as 0.
  MessageBuffer out;
  WriteSVarint(out, INT_MIN);
  const Bytes minimum = Written(out);
  // A lone sign bit over a magnitude of 0, in effect minus zero. Code that sends this value must
  // expect it to be lost.
  EXPECT_EQ(minimum, Bytes({0x01}));
  MessageBuffer in(minimum.data(), 1);
  int32_t back = 7;
  EXPECT_TRUE(ReadSVarint(in, back));
  EXPECT_EQ(back, 0);
}

TEST(MessageEncodingTest, MalformedOrShortIntegersFailAndLeaveThePosition) {
  // Five bytes are enough for 32 bits, yet the fifth here still announces another. The reader must
  // give up instead of shifting further bits out of range.
  const Bytes tooLong = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
  MessageBuffer in(tooLong.data(), static_cast<int>(tooLong.size()));
  uint32_t value = 0;
  EXPECT_FALSE(ReadUVarint(in, value));
  // On failure the position goes back to where the number began, so the caller can report or retry
  // from there instead of from the middle of a number.
  EXPECT_EQ(in.Position(), 0);
  // The byte promises a following one and the buffer ends: a short read, as opposed to the
  // malformed one above.
  const Bytes cut = {0x80};
  MessageBuffer shortIn(cut.data(), 1);
  EXPECT_FALSE(ReadUVarint(shortIn, value));
  EXPECT_EQ(shortIn.Position(), 0);
}

// Ties go to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4. Values outside a code's
// range are held at its nearest end instead of wrapping around the byte.
TEST(MessageEncodingTest, FloatCodesRoundHalfToEvenAndSaturate) {
  EXPECT_EQ(RoundHalfEven(2.5f), 2);
  EXPECT_EQ(RoundHalfEven(3.5f), 4);
  EXPECT_EQ(RoundHalfEven(-2.5f), -2);
  EXPECT_EQ(RoundHalfEven(-1.5f), -2);
  // The top code is 254, not 255. With an even number of steps the middle of the range has a code
  // of its own, 127.
  EXPECT_EQ(EncodeFloatByte(1.0f, NCTFloat0To1), 254);
  EXPECT_EQ(EncodeFloatByte(1.5f, NCTFloat0To1), 254);
  EXPECT_EQ(EncodeFloatByte(-0.2f, NCTFloat0To1), 0);
  EXPECT_FLOAT_EQ(DecodeFloatByte(127, NCTFloat0To1), 0.5f);
  // (0 + 1) / 2 * 254 = 127, so zero survives the trip exactly; with 255 steps it would fall
  // between two codes.
  EXPECT_EQ(EncodeFloatByte(0.0f, NCTFloatM1To1), 127);
  EXPECT_FLOAT_EQ(DecodeFloatByte(127, NCTFloatM1To1), 0.0f);
  EXPECT_FLOAT_EQ(DecodeFloatByte(254, NCTFloat0To2), 2.0f);

  // Mostly 0..1: steps of 1/254 around the middle; 0.5 is step 0, 2.0 is step 381 (two bytes).
  MessageBuffer half;
  WriteSVarint(half, EncodeFloatSteps(0.5f, NCTFloatMostly0To1));
  EXPECT_EQ(Written(half), Bytes({0x00}));
  // (2.0 - 0.5) * 254 = 381. Unlike the byte codes, this form is not held at 1.0: values outside
  // 0..1 just cost more bytes.
  EXPECT_EQ(EncodeFloatSteps(2.0f, NCTFloatMostly0To1), 381);
  MessageBuffer two;
  WriteSVarint(two, 381);
  // 381 is doubled for the sign bit to 762, which splits into the groups 0x7A and 5.
  EXPECT_EQ(Written(two), Bytes({0xFA, 0x05}));
  EXPECT_FLOAT_EQ(DecodeFloatSteps(381, NCTFloatMostly0To1), 2.0f);
}

TEST(MessageEncodingTest, PackedPositionsDirectionsAndOrientations) {
  // The box's centre is the zero word and reads back exactly.
  EXPECT_EQ(PackPosition(Vector3(6400.0f, 500.0f, 6400.0f)), 0u);
  const Vector3 centre = UnpackPosition(0);
  EXPECT_EQ(centre.x, 6400.0f);
  EXPECT_EQ(centre.y, 500.0f);
  EXPECT_EQ(centre.z, 6400.0f);
  // 20 km east of the box: range 2 (scale 1/8), x field round(3.125 / 8 * -1023) = -400.
  const uint32_t far = PackPosition(Vector3(26400.0f, 500.0f, 6400.0f));
  // The x field is the low 11 bits in two's complement and the range number takes the top two
  // bits. The y and z fields are zero because those coordinates are at the centre.
  EXPECT_EQ(far, (static_cast<uint32_t>(-400) & 0x7FFu) | (2u << 30));
  const Vector3 back = UnpackPosition(far);
  // One step at this range is 6400 * 8 / 1023, about 50 m, so the point comes back near 26419.6
  // and not at 26400. The expected value is therefore computed from the step count.
  EXPECT_NEAR(back.x, 6400.0f + 400.0f * 6400.0f * 8.0f / 1023.0f, 0.01f);
  EXPECT_GT(back.x, 26000.0f);
  // The lowest float in all three coordinates has a word of its own, all ones, and must come back
  // unchanged instead of being scaled like a position.
  EXPECT_EQ(PackPosition(Vector3(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f)), 0xFFFFFFFFu);
  EXPECT_EQ(UnpackPosition(0xFFFFFFFFu).x, -3.4028235e38f);

  // Straight ahead (z): the z field -511 in bits 22-31.
  EXPECT_EQ(PackDirection(Vector3(0.0f, 0.0f, 1.0f)), 0x201u << 22);
  EXPECT_FLOAT_EQ(UnpackDirection(0x201u << 22).z, 1.0f);
  const Vector3 left = UnpackDirection(PackDirection(Vector3(-1.0f, 0.0f, 0.0f)));
  EXPECT_FLOAT_EQ(left.x, -1.0f);

  // The identity: up.y = 16384, the signs of up.z and direction.z both 1.
  uint8_t packed[10];
  PackOrientation(Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)), packed);
  // Bytes 2 and 3 are 16384 with the low byte first, standing for 1.0. The z components are
  // represented by their signs in the last two bytes.
  const uint8_t identity[10] = {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01};
  EXPECT_EQ(std::memcmp(packed, identity, 10), 0);
  const Matrix3 m = UnpackOrientation(identity);
  // Neither aside nor the size of direction.z is among the non-zero bytes, so the reader has to
  // work them out from the rest of the orientation.
  EXPECT_FLOAT_EQ(m.Aside().x, 1.0f);
  EXPECT_FLOAT_EQ(m.Up().y, 1.0f);
  EXPECT_FLOAT_EQ(m.Direction().z, 1.0f);
  // A zero direction goes as ten zeros and arrives as the zero matrix.
  PackOrientation(Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0)), packed);
  const uint8_t zeros[10] = {};
  // The buffer still held the identity's bytes, so the comparison also shows that the zero case
  // writes all ten and leaves none from before.
  EXPECT_EQ(std::memcmp(packed, zeros, 10), 0);
  const Matrix3 zero = UnpackOrientation(zeros);
  EXPECT_EQ(zero.Up().y, 0.0f);
  EXPECT_EQ(zero.Direction().z, 0.0f);
}

// A record of a test format, and the formats the codec is handed.
class NetworkMessageProbe : public NetworkMessage {
public:
  // The same number that ProbeFormats answers to; with another one the codec would find neither a
  // format nor a record for the probe.
  int GetNetworkMessageType() const override { return 50; }
  int32_t count = 0;
  RStringCT weapon;
  RStringCT text;
  float health = 0.0f;
  bool alive = false;
  Vector3 position{0.0f, 0.0f, 0.0f};
  AutoArray<int> ids;
  NetworkIdField target;
};

// Supplies the codec with one format and one record type. The order in which the items are added
// is their order on the wire, so it has to match kProbeItems; binding then goes by name and its
// order does not matter.
struct ProbeFormats : MessageFormatSource {
  ProbeFormats() {
    format.AddInt("count", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    format.AddString("weapon", NDTString, NCTSmallSigned, "", "", 0, 0.0f);
    format.AddString("text", NDTString, NCTNone, "", "", 0, 0.0f);
    format.AddFloat("health", NDTFloat, NCTFloat0To1, 1.0f, "", 0, 0.0f);
    format.AddBool("alive", NDTBool, NCTNone, false, "", 0, 0.0f);
    format.AddVector3("position", NDTVector, NCTVectorPosition, Vector3(0, 0, 0), "", 0, 0.0f);
    format.Add("ids", NDTIntArray, NCTSmallSigned, "", 0, 0.0f);
    format.AddNetworkId("target", NDTNetworkId, NCTNone, 0, 0, "", 0, 0.0f);
    // Not bound: written from its default, read into scratch.
    format.AddInt("spare", NDTInteger, NCTSmallUnsigned, 5, "", 0, 0.0f);
    format.BindItemOffset("count", MessageFieldOffset(&NetworkMessageProbe::count));
    format.BindItemOffset("weapon", MessageFieldOffset(&NetworkMessageProbe::weapon));
    format.BindItemOffset("text", MessageFieldOffset(&NetworkMessageProbe::text));
    format.BindItemOffset("health", MessageFieldOffset(&NetworkMessageProbe::health));
    format.BindItemOffset("alive", MessageFieldOffset(&NetworkMessageProbe::alive));
    format.BindItemOffset("position", MessageFieldOffset(&NetworkMessageProbe::position));
    format.BindItemOffset("ids", MessageFieldOffset(&NetworkMessageProbe::ids));
    format.BindItemOffset("target", MessageFieldOffset(&NetworkMessageProbe::target));
  }
  // Hands out a pointer into this object, so the source must outlive the codec calls using it.
  // Null for other types is what the tests for unknown types rely on.
  const NetworkMessageFormatBase* GetFormat(int32_t type) const override { return type == 50 ? &format : nullptr; }
  Ref<NetworkMessage> NewMessage(int32_t type) const override {
    return type == 50 ? Ref<NetworkMessage>(new NetworkMessageProbe()) : Ref<NetworkMessage>();
  }
  NetworkMessageFormatBase format;
};

// A probe record as the wire description gives it, byte by byte.
const Bytes kProbeItems = {
    0xAC, 0x02,                    // count 300: 7-bit groups 0x2C | 0x80, 0x02
    0xBB, 0x03,                    // "unit": index 442 + 1 = 443
    'a', 'b', 'c', 0x00,           // "abc": the text and its 0
    0x7F,                          // health 0.5: round(0.5 * 254) = 127
    0x01,                          // alive
    0x00, 0x00, 0x00, 0x00,        // the box's centre
    0x02, 0x03, 0x04,              // ids {-1, 2}: count 2, svarints 3, 4
    0x05, 0x81, 0x01,              // target {5, 129}
    0x05,                          // spare: its default 5
};

// The record counterpart of kProbeItems; change one and the other must follow. Health and position
// are chosen so that their lossy forms have exact codes.
NetworkMessageProbe FilledProbe() {
  NetworkMessageProbe probe;
  probe.count = 300;
  probe.weapon = RStringCT("unit");
  probe.text = RStringCT("abc");
  probe.health = 0.5f;
  probe.alive = true;
  probe.position = Vector3(6400.0f, 500.0f, 6400.0f);
  probe.ids.Add(-1);
  probe.ids.Add(2);
  probe.target = NetworkIdField{5, 129};
  return probe;
}

TEST(MessageEncodingTest, ItemsTravelInTheirCompressedForms) {
  const ProbeFormats formats;
  NetworkMessageProbe probe = FilledProbe();
  MessageBuffer out;
  ASSERT_TRUE(EncodeItems(out, probe, formats.format, formats));
  EXPECT_EQ(Written(out), kProbeItems);
  // The size is computed apart from the writing, so it is held against the same fixture; the two
  // must stay in step for each item form, including the unbound one.
  EXPECT_EQ(ItemsSize(probe, formats.format, formats), static_cast<int>(kProbeItems.size()));

  NetworkMessageProbe read;
  MessageBuffer in(kProbeItems.data(), static_cast<int>(kProbeItems.size()));
  ASSERT_TRUE(DecodeItems(in, read, 50, formats.format, formats));
  // Nothing may remain: the unbound spare item at the end has no field, but its byte must still be
  // consumed.
  EXPECT_EQ(in.Left(), 0);
  EXPECT_EQ(read.count, 300);
  EXPECT_STREQ(read.weapon.CStr(), "unit");
  EXPECT_STREQ(read.text.CStr(), "abc");
  EXPECT_FLOAT_EQ(read.health, 0.5f);
  EXPECT_TRUE(read.alive);
  ASSERT_EQ(read.ids.Size(), 2);
  EXPECT_EQ(read.ids[0], -1);
  EXPECT_EQ(read.target.id, 129);
}

TEST(MessageEncodingTest, SinglePayloadIsTypeTimeAndItems) {
  const ProbeFormats formats;
  NetworkMessageProbe probe = FilledProbe();
  probe.time = 0x01020304;
  std::vector<uint8_t> payload;
  ASSERT_TRUE(EncodeSingleMessage(probe, 50, formats, payload));
  // Type 50 as one byte, then the time as four plain bytes with the lowest first. The distinct
  // digits of the time make a wrong byte order visible.
  Bytes expected = {0x32, 0x04, 0x03, 0x02, 0x01};
  expected.insert(expected.end(), kProbeItems.begin(), kProbeItems.end());
  EXPECT_EQ(payload, expected);
  // Encoding also stores the payload's length in the message itself, counting the type and time
  // along with the items.
  EXPECT_EQ(probe.size, static_cast<int>(expected.size()));
  EXPECT_EQ(MessageSize(probe, 50, formats), static_cast<int>(expected.size()));
  // Type 51 has no format here: encoding reports failure, and the size is -1 so it cannot be taken
  // for an empty message.
  EXPECT_FALSE(EncodeSingleMessage(probe, 51, formats, payload));
  EXPECT_EQ(MessageSize(probe, 51, formats), -1);
}

// Records every message it is handed.
struct Collected : MessageSink {
  // Copies out the numbers and keeps no reference to the message, which is enough for checking
  // which members arrived and with what time.
  void OnMessage(NetworkMessage& message, int32_t type) override {
    types.push_back(type);
    times.push_back(message.time);
  }
  std::vector<int32_t> types, times;
};

TEST(MessageEncodingTest, ReadFailuresDropTheMessageWithTheirReport) {
  // Set up before any decoding, because the reports are looked up in it after each failed call.
  test_support::RecordingFrameFunctions record;
  const ProbeFormats formats;
  struct Case {
    const char* what;
    std::vector<uint8_t> items;
    const char* report;
  };
  // The probe items up to the ids, then the case's bytes.
  const Bytes head(kProbeItems.begin(), kProbeItems.begin() + 14);
  Bytes hugeCount = head;
  // 0xA0, 0x8D, 0x06 decodes as 32 + 13 * 128 + 6 * 16384 = 100000.
  hugeCount.insert(hugeCount.end(), {0xA0, 0x8D, 0x06, 0x00, 0x00});  // 100000 ints in 5 bytes
  // The sent number is the table index plus one, keeping 0 free to mean that a text follows. 0xBC,
  // 0x03 is 444 and so index 443, one past the 442 that "unit" uses.
  Bytes outOfTable = {0x01, 0xBC, 0x03};                              // common index 443
  Bytes openText = {0x01, 0x00, 'a', 'b'};                            // no terminating 0
  Bytes badBool = head;
  // Offset 9 is the alive byte, after 2 + 2 + 4 + 1 bytes. A value other than 0 or 1 is an error
  // and is not taken as true.
  badBool[9] = 0x02;
  const Case cases[] = {
      {"array count beyond the bytes", hugeCount, "Unexpected array size (size=100000 message Type_50, item ids)"},
      {"name index beyond the table", outOfTable, "String id out of range 443 / 442"},
      {"text not ended", openText, "Unexpected message data (message Type_50, item weapon)"},
      {"bool byte 2", badBool, "Received 2, expected bool"},
  };
  for (const Case& c : cases) {
    Bytes payload = {0x32, 0, 0, 0, 0};
    payload.insert(payload.end(), c.items.begin(), c.items.end());
    Collected sink;
    // A failed item drops the whole message: the result is 0 although the items before it were
    // read.
    EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), formats, sink), 0) << c.what;
    EXPECT_TRUE(record.AnyContains(c.report)) << c.what;
  }
  // The refused count sized nothing.
  NetworkMessageProbe read;
  MessageBuffer in(hugeCount.data(), static_cast<int>(hugeCount.size()));
  EXPECT_FALSE(DecodeItems(in, read, 50, formats.format, formats));
  EXPECT_EQ(read.ids.Size(), 0);
  // 14 is where the ids start in this buffer, which has no type or time in front. The dump begins
  // with the count's own bytes, so the report points at the start of the failed item.
  EXPECT_TRUE(record.AnyContains("Current (0x0000000e): a0 8d 06"));
}

TEST(MessageEncodingTest, BatchStopsAtTheFirstMemberWithoutFormat) {
  const ProbeFormats formats;
  // 3, the time 0x10, three members: a probe, type 60 (no format), a probe.
  Bytes payload = {0x03, 0x10, 0x00, 0x00, 0x00, 0x03, 0x32};
  payload.insert(payload.end(), kProbeItems.begin(), kProbeItems.end());
  // 0x3C is type 60. Without a format its length is unknown, so the decoder cannot find where the
  // third member begins and has to stop, even though that one is well formed.
  payload.push_back(0x3C);
  payload.push_back(0x32);
  payload.insert(payload.end(), kProbeItems.begin(), kProbeItems.end());
  Collected sink;
  EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), formats, sink), 1);
  EXPECT_EQ(sink.types, std::vector<int32_t>({50}));
  // The member carries no time of its own and takes the batch's 0x10.
  EXPECT_EQ(sink.times, std::vector<int32_t>({0x10}));

  // Our own batch writer makes the same bytes for two probes.
  NetworkMessageProbe a = FilledProbe(), b = FilledProbe();
  // The entries point at the two local records, which therefore have to live until the batch has
  // been encoded.
  const MessageToSend both[2] = {{&a, 50}, {&b, 50}};
  std::vector<uint8_t> written;
  ASSERT_TRUE(EncodeMessageBatch(both, 2, 0x10, formats, written));
  Bytes expected = {0x03, 0x10, 0x00, 0x00, 0x00, 0x02, 0x32};
  expected.insert(expected.end(), kProbeItems.begin(), kProbeItems.end());
  expected.push_back(0x32);
  expected.insert(expected.end(), kProbeItems.begin(), kProbeItems.end());
  EXPECT_EQ(written, expected);
  Collected again;
  EXPECT_EQ(DecodeMessagePayload(written.data(), static_cast<int>(written.size()), formats, again), 2);
}

}  // namespace
