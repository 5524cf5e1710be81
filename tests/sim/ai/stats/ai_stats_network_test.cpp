// The score rows' network messages 148 and 149 as the session receives them: creations only from
// the server, updates only from the row's owner, the rows a creation replaces, and the update
// error's weights.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "session/in_process/in_process_network.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/stats/ai_stats_network.hpp"

namespace {

// The byte form: type and time, the shared object items (creator, id, position, guaranteed),
// then the format's items little-endian; a text is its 16-bit length and its bytes.
struct Wire {
  std::vector<uint8_t> bytes;
  Wire& I32(int32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Wire& Text(const std::string& text) {
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.push_back(0);
    for (char c : text) bytes.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  Wire& Header(int type, int32_t creator, int32_t id) {
    I32(type).I32(0).I32(creator).I32(id).I32(0).I32(0).I32(0);
    bytes.push_back(0);
    return *this;
  }
};

std::vector<uint8_t> RowCreate(int32_t creator, int32_t id, int dpid, int role, const char* name, int side) {
  return Wire().Header(148, creator, id).I32(dpid).I32(role).Text(name).I32(side).bytes;
}
std::vector<uint8_t> RowUpdate(int32_t creator, int32_t id, int armour, int deaths) {
  return Wire().Header(149, creator, id).I32(1).I32(0).I32(armour).I32(0).I32(0).I32(2).I32(0).I32(deaths).bytes;
}

const AIStatsMPRow* RowNamed(const char* name) {
  const RefArray<AIStatsMPRow>& rows = GStats().mission.Rows();
  for (int i = 0; i < rows.Size(); i++) {
    if (std::string(rows[i]->name.CStr()) == name) return rows[i].GetRef();
  }
  return nullptr;
}

}  // namespace

TEST(AIStatsMessages, RowsAreCreatedOnlyByTheServerAndUpdatedOnlyByTheirOwner) {
  RegisterAIMessages();
  GStats().mission.Clear();
  InProcessMachine here(1, nullptr), server(2, nullptr), other(3, nullptr);
  server.SetServer(true);
  const auto receive = [&here](InProcessMachine& from, const std::vector<uint8_t>& bytes) {
    InProcessMachine::Connect(here, from);
    return here.ReceiveBytes(bytes.data(), bytes.size());
  };
  EXPECT_FALSE(receive(other, RowCreate(3, 5, 7, 0, "Anna", 1)));
  EXPECT_EQ(GStats().mission.Rows().Size(), 0);
  ASSERT_TRUE(receive(server, RowCreate(2, 5, 7, 0, "Anna", 1)));
  ASSERT_EQ(GStats().mission.Rows().Size(), 1);
  const AIStatsMPRow* anna = RowNamed("Anna");
  ASSERT_NE(anna, nullptr);
  EXPECT_FALSE(anna->IsLocal());
  EXPECT_EQ(anna->dpid, 7);
  EXPECT_EQ(anna->GetNetworkId(), (NetworkId{2, 5}));
  // A second creation of the same id changes nothing.
  EXPECT_FALSE(receive(server, RowCreate(2, 5, 7, 0, "Anna", 1)));

  // The counters change by the owner's update only; the total follows.
  EXPECT_FALSE(receive(other, RowUpdate(2, 5, 4, 1)));
  EXPECT_EQ(anna->killsArmor, 0);
  ASSERT_TRUE(receive(server, RowUpdate(2, 5, 4, 1)));
  EXPECT_EQ(anna->killsArmor, 4);
  EXPECT_EQ(anna->killsInfantry, 1);
  EXPECT_EQ(anna->killed, 1);
  EXPECT_EQ(anna->total, 1 + 12 + 2);
  EXPECT_FALSE(receive(server, RowUpdate(2, 99, 4, 1)));

  // A player's new row replaces his row of the same role and unbinds one of another role; a
  // new AI row replaces the AI row of its role.
  ASSERT_TRUE(receive(server, RowCreate(2, 6, 8, 3, "Bert", 0)));
  ASSERT_TRUE(receive(server, RowCreate(2, 7, 9, 0, "Anna", 1)));
  EXPECT_EQ(RowNamed("Anna")->GetNetworkId(), (NetworkId{2, 7}));
  ASSERT_TRUE(receive(server, RowCreate(2, 8, 10, 4, "Bert", 0)));
  int berts = 0;
  for (int i = 0; i < GStats().mission.Rows().Size(); i++) {
    const AIStatsMPRow& row = *GStats().mission.Rows()[i];
    if (std::string(row.name.CStr()) != "Bert") continue;
    berts++;
    if (row.role == 3) {
      EXPECT_EQ(row.dpid, -1);
    }
  }
  EXPECT_EQ(berts, 2);
  ASSERT_TRUE(receive(server, RowCreate(2, 9, 1, 6, "AI one", 1)));
  ASSERT_TRUE(receive(server, RowCreate(2, 10, 1, 6, "AI two", 1)));
  EXPECT_EQ(RowNamed("AI one"), nullptr);
  EXPECT_NE(RowNamed("AI two"), nullptr);
  GStats().mission.Clear();
}

TEST(AIStatsMessages, TheUpdateErrorWeighsEachCounter) {
  NetworkMessageAIStatsMPRowUpdate last, next;
  EXPECT_FLOAT_EQ(next.CalculateError(last), 0.0f);
  next.killsInfantry = 1;
  next.killsSoft = 1;
  next.killsArmor = -1;
  next.killsAir = 1;
  next.killsPlayers = 5;
  next.killed = 2;
  EXPECT_FLOAT_EQ(next.CalculateError(last), 100.0f + 200.0f + 300.0f + 500.0f + 200.0f);
  AIStatsMPRow row, sent;
  row.killsAir = 2;
  row.customScore = -1;
  EXPECT_FLOAT_EQ(row.UpdateError(sent), 1100.0f);
  EXPECT_EQ(std::string(AIStatsMPRow().DebugName().CStr()), "Statistics for ");
}
