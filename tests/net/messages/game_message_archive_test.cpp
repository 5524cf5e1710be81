// The saved forms of the cargo clears: what a save holds, and loading it back, from our own save
// and from a text written by hand.

#include <gtest/gtest.h>

#include <string>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "net/messages/game_message_archive.hpp"

namespace {

std::string SavedText(ParamArchiveSave& save) {
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// The record loaded from a save text (a save of version 1): the root class holds the message.
Ref<NetworkMessage> LoadedFromText(const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  EXPECT_TRUE(load.LoadStream(in));
  return LoadSavedMessage(load);
}

TEST(GameMessageArchiveTest, SavedClearHoldsTypeAndBodyAndLoadsBack) {
  NetworkMessageClearCargo clear(NMTClearWeaponCargo);
  clear.vehicle = NetworkIdField{2, 17};
  ParamArchiveSave save(1);
  ASSERT_EQ(SerializeClearCargoMessage(save, clear), LSOK);
  const std::string text = SavedText(save);
  EXPECT_NE(text.find("type=264;"), std::string::npos) << text;
  EXPECT_NE(text.find("class MsgBody"), std::string::npos) << text;
  EXPECT_NE(text.find("class vehicle"), std::string::npos) << text;

  Ref<NetworkMessage> loaded = LoadedFromText(text);
  ASSERT_NE(loaded.GetRef(), nullptr);
  ASSERT_EQ(loaded->GetNetworkMessageType(), NMTClearWeaponCargo);
  EXPECT_EQ(static_cast<NetworkMessageClearCargo&>(*loaded).vehicle, (NetworkIdField{2, 17}));
}

TEST(GameMessageArchiveTest, HandWrittenSavesLoadOrAreRefused) {
  struct Case {
    const char* text;
    int32_t type;  // -1: refused
    NetworkIdField vehicle;
  };
  const Case cases[] = {
      {"version=1;\ntype=266;\nclass MsgBody\n{\nclass vehicle\n{\ncreator=3;\nid=4;\n};\n};\n", NMTClearBackpackCargo, {3, 4}},
      {"version=1;\ntype=265;\nclass MsgBody\n{\nclass vehicle\n{\ncreator=1;\nid=-9;\n};\n};\n", NMTClearMagazineCargo, {1, -9}},
      // Not a saved kind, no body, a body without the container, no type.
      {"version=1;\ntype=12;\nclass MsgBody\n{\nclass vehicle\n{\ncreator=3;\nid=4;\n};\n};\n", -1, {}},
      {"version=1;\ntype=264;\n", -1, {}},
      {"version=1;\ntype=264;\nclass MsgBody\n{\n};\n", -1, {}},
      {"version=1;\nclass MsgBody\n{\nclass vehicle\n{\ncreator=3;\nid=4;\n};\n};\n", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ref<NetworkMessage> loaded = LoadedFromText(c.text);
    if (c.type < 0) {
      EXPECT_EQ(loaded.GetRef(), nullptr);
      continue;
    }
    ASSERT_NE(loaded.GetRef(), nullptr);
    EXPECT_EQ(loaded->GetNetworkMessageType(), c.type);
    EXPECT_EQ(static_cast<NetworkMessageClearCargo&>(*loaded).vehicle, c.vehicle);
  }
}

}  // namespace
