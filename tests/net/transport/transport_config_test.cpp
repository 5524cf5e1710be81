/*
 * Feeds small configuration texts through the parser and the reader of the transport settings,
 * then checks defaults, keys of the sockets class and values pulled back into range. ReadFrom
 * gives each test its own TransportConfig; only the last test changes the process-wide
 * GTransportConfig. LogCapture sees lines only while it lives, so it must exist before the call
 * whose lines a test wants.
 */
#include "net/transport/transport_config.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../../config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "transport_test_support.hpp"

namespace {

using transport_test::LogCapture;

// A text that does not parse fails through EXPECT, as ASSERT works only in a function returning
// void.
TransportConfig ReadFrom(const std::string& text) {
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, text), 0);
  TransportConfig c;
  ReadTransportConfig(c, &file);
  return c;
}

TEST(TransportConfig, DefaultsWithoutSocketsClassAndTheirParameterLines) {
  // The key sits in another class, so it must not count: 1400 stays, not 600.
  const TransportConfig c = ReadFrom("class other { maxPacketSize = 600; };");
  EXPECT_EQ(c.maxPacketSize, 1400u);
  EXPECT_EQ(c.ackTimeoutB, 400000u);
  EXPECT_FLOAT_EQ(c.grow[11], 50.0f);
  // Opened after the reading, so the three lines counted come from LogTransportParameters alone.
  LogCapture log;
  LogTransportParameters(c);
  const auto lines = log.Snapshot();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Par: 1.1,65535,1400,90,3,400000,2,32000,8000,2000000,400,0,6000000,1.040,1000.0,0.980,3000000,"
                      "3000000,65536");
  EXPECT_EQ(lines[1], "Par: 2.50,150000.0,400,15,0.1500,0.1000,0.0500,0.0200,2.20,30000.0,1.80,20000.0,1.40,10000.0,"
                      "1.10,3000.0,1.40,1.20");
  EXPECT_EQ(lines[2], "Par:  [0.900,20.0] [0.980,10.0] [1.000,0.0] [1.020,20.0] [1.100,40.0] [1.300,50.0]");
}

TEST(TransportConfig, KeysOfTheSocketsClass) {
  const TransportConfig c = ReadFrom(
      "class sockets { maxPacketSize = 576; minLatencyAdd = 2500; maxDropouts = 0.3; dropGap = 30;"
      " grow[] = {1,2,3,4,5,6,7,8,9,10}; };");
  EXPECT_EQ(c.maxPacketSize, 576u);
  EXPECT_EQ(c.maxPacketSize - 52, 524u);
  EXPECT_FLOAT_EQ(c.minLatencyAdd, 2500.0f);
  EXPECT_FLOAT_EQ(c.maxDropouts, 0.3f);
  EXPECT_EQ(c.dropGap, 30u);
  EXPECT_FLOAT_EQ(c.grow[0], 0.9f);  // 10 entries: ignored
  const TransportConfig g = ReadFrom("class sockets { grow[] = {1,2,3,4,5,6,7,8,9,10,11,12}; };");
  EXPECT_FLOAT_EQ(g.grow[0], 1.0f);
  EXPECT_FLOAT_EQ(g.grow[11], 12.0f);
}

TEST(TransportConfig, PacketSizeIsClampedToWhatAPeerReads) {
  // -1 ends at the upper limit, not the lower; 2075 itself passes without a log line.
  struct Case {
    const char* value;
    uint32_t expected;
    bool logged;
  } cases[] = {{"3000", 2075, true}, {"2075", 2075, false}, {"40", kMinPacketSizeLimit, true}, {"-1", 2075, true}};
  for (const Case& k : cases) {
    // A new capture clears the shared lines, so an earlier case's message cannot satisfy a later
    // one.
    LogCapture log;
    const TransportConfig c = ReadFrom(std::string("class sockets { maxPacketSize = ") + k.value + "; };");
    EXPECT_EQ(c.maxPacketSize, k.expected) << k.value;
    EXPECT_EQ(log.Contains("Par: maxPacketSize"), k.logged) << k.value;
  }
}

TEST(TransportConfig, ChannelBitMaskIsClampedToItsBounds) {
  // Both bounds are allowed values and log nothing; 1048577, one above the upper, is cut back and
  // logged.
  struct Case {
    const char* value;
    uint32_t expected;
    bool logged;
  } cases[] = {{"0", 8192, true},         {"100", 8192, true},          {"8192", 8192, false},
               {"65536", 65536, false},   {"1048576", 1048576, false},  {"1048577", 1048576, true},
               {"2000000000", 1048576, true}};
  for (const Case& k : cases) {
    LogCapture log;
    const TransportConfig c = ReadFrom(std::string("class sockets { maxChannelBitMask = ") + k.value + "; };");
    EXPECT_EQ(c.maxChannelBitMask, k.expected) << k.value;
    EXPECT_EQ(log.Contains("Par: maxChannelBitMask"), k.logged) << k.value;
  }
}

TEST(TransportConfig, SetReplacesTheProcessRecordClamped) {
  // The whole process shares this record, so it is put back at the end. The checks between are
  // EXPECT, which carry on after a failure, so the last line is still reached.
  const TransportConfig saved = GTransportConfig;
  TransportConfig c = ReadFrom("class sockets { maxPacketSize = 576; };");
  SetTransportConfig(c);
  EXPECT_EQ(MaxTransportPayload(), 524u);
  c.maxPacketSize = 20;  // below the header sizes: the payload would wrap around
  c.maxChannelBitMask = 1u << 30;
  SetTransportConfig(c);
  EXPECT_EQ(GTransportConfig.maxPacketSize, kMinPacketSizeLimit);
  EXPECT_EQ(GTransportConfig.maxChannelBitMask, kMaxChannelBitMask);
  GTransportConfig = saved;
}

}  // namespace
