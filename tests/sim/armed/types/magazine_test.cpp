// Magazines: identity on creation, the encoded cartridge count, the save form and message 113
// through the in-process codec.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/archive/param_archive.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "tests/model/animation/animation_fixture.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapon_object.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Drives magazines built from a small parsed config through creation, firing, archive save and
// load, message transfer and special-model use, comparing the state after each step. Each test
// starts with the Mag30 type read afresh and the global id counter remembered, and ends with both
// undone. Loading takes two steps on either route: a create call picks the type by name, then the
// magazine's own Serialize or TransferMsg fills in the fields. The session class here stands in
// for a running network game, so that the creator stamped on new magazines can be told from the
// one given without a session.
class Session : public INetworkManager {
public:
  int GetCreatorId() const override { return 7; }
};

class MagazineTest : public ::testing::Test {
protected:
  // The counter is read before the first assertion. If parsing fails, the test body is skipped but
  // TearDown still runs, and it must have a real value to put back.
  void SetUp() override {
    VehicleTypes().Clear();
    counter_ = GetMagazineCounter();
    // Belt inherits every entry of Mag30 and restates just two, so the types differ in having a
    // special model and a fire selection. Mag30 leaves modelSpecial empty, which makes it the case
    // without a model.
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgMagazines { class Mag30 { scope = 2; picture = \"\";"
                                                   " displayName = \"\"; displayNameShort = \"\"; nameSound = \"\";"
                                                   " class Library { libTextDesc = \"\"; }; type = 256; count = 30;"
                                                   " maxLeadSpeed = 0; initSpeed = 900; reloadAction = \"\";"
                                                   " modelSpecial = \"\"; ammo = \"\"; };"
                                                   " class Belt : Mag30 { modelSpecial = \"belt\";"
                                                   " selectionFireAnim = \"arm\"; }; };"),
              0);
    type_ = MagazineTypes().New("Mag30");
  }
  // The fixture's own reference goes first, before the bank and the config text are cleared.
  // Putting the counter back keeps ids handed out in one test from shifting those in the next.
  void TearDown() override {
    type_ = nullptr;
    VehicleTypes().Clear();
    MainConfig().Clear();
    SetMagazineCounter(counter_);
  }
  // Returns the text form of a magazine. The checks are EXPECT because ASSERT returns without a
  // value and so can't be used in a function that returns a string.
  static std::string Saved(Magazine& magazine, int version) {
    ParamArchiveSave save(version);
    EXPECT_EQ(magazine.Serialize(save), LSOK);
    QOStrStream out;
    EXPECT_TRUE(save.SaveToStream(out));
    // The length comes from pcount, so the text does not rely on a terminating zero in the
    // stream's buffer.
    return std::string(out.str(), out.pcount());
  }
  // Reverses Saved in two steps: the archive's type entry decides which magazine is made, then
  // Serialize reads the other fields from the same archive. The result is null when no type can be
  // made, so callers check it before use.
  static Ref<Magazine> Loaded(const std::string& text) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    EXPECT_TRUE(load.LoadStream(in));
    Ref<Magazine> magazine = Magazine::CreateFromArchive(load);
    if (magazine) {
      EXPECT_EQ(magazine->Serialize(load), LSOK);
    }
    return magazine;
  }
  Ref<MagazineType> type_;
  int32_t counter_ = 0;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(MagazineTest, NewMagazinesTakeTheSessionsCreatorAndTheNextIds) {
  // With the counter at 41 the first magazine gets id 41; the counter holds the next id to give,
  // not the last one given.
  SetMagazineCounter(41);
  Ref<Magazine> alone(new Magazine(type_.GetRef()));
  EXPECT_EQ(alone->creator, 0);
  EXPECT_EQ(alone->id, 41);
  EXPECT_EQ(alone->GetAmmo(), 0);
  // Every living magazine counts as one shape use of its type, so this goes 1, then 3 with a and
  // b, then 0 once all three are gone.
  EXPECT_EQ(type_->GetShapeUses(), 1);
  Session session;
  INetworkManager* previous = SetNetworkManager(&session);
  Ref<Magazine> a(new Magazine(type_.GetRef()));
  Ref<Magazine> b(new Magazine(type_.GetRef()));
  // The previous manager returns before the local session is destroyed, so no later magazine asks
  // a dead object for its creator.
  SetNetworkManager(previous);
  EXPECT_EQ(a->creator, 7);
  EXPECT_EQ(b->creator, 7);
  EXPECT_EQ(b->id, a->id + 1);
  EXPECT_EQ(type_->GetShapeUses(), 3);
  // The assignment runs from right to left, and each step drops the last reference to one
  // magazine.
  alone = a = b = nullptr;
  EXPECT_EQ(type_->GetShapeUses(), 0);
}

TEST_F(MagazineTest, TheCountNeverSitsPlainInMemory) {
  Ref<Magazine> magazine(new Magazine(type_.GetRef()));
  for (const int count : {17, 30, 12345}) {
    magazine->SetAmmo(count);
    EXPECT_EQ(magazine->GetAmmo(), count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(magazine.GetRef());
    const auto value = static_cast<uint32_t>(count);
    // Steps by single bytes, not by words, so a plain copy at an unaligned offset is found too.
    // The bound keeps the last four-byte read inside the object; memory that the object only
    // points to is not searched.
    for (size_t at = 0; at + sizeof(value) <= sizeof(Magazine); at++) {
      uint32_t word;
      // Copied with memcpy because most offsets are not aligned for a uint32_t and the bytes
      // belong to another type.
      std::memcpy(&word, bytes + at, sizeof(word));
      // The reference count (1), burstLeft, creator and id are plain; the count is not.
      if (count != 0) {
        EXPECT_NE(word, value) << "count " << count << " found at byte " << at;
      }
    }
  }
}

// A shot takes the mode's multiplier of rounds, but never more than the magazine holds.
TEST_F(MagazineTest, AShotTakesTheModesMultiplierButNoMoreThanTheRoundsLeft) {
  Ref<WeaponModeType> triple(new WeaponModeType("Triple"));
  triple->multiplier = 3;
  Ref<Magazine> magazine(new Magazine(type_.GetRef()));
  // Taken is the smaller of 3 and the rounds before, and taken plus after equals before in each
  // row. With 5 rounds, 3 go and 2 stay; with 2, both go and the count stops at 0 instead of
  // reaching -1; an empty magazine gives 0.
  const struct {
    int before, taken, after;
  } cases[] = {{5, 3, 2}, {3, 3, 0}, {2, 2, 0}, {1, 1, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    magazine->SetAmmo(c.before);
    EXPECT_EQ(WeaponsState::ConsumeAmmo(triple.GetRef(), magazine.GetRef()), c.taken) << c.before;
    EXPECT_EQ(magazine->GetAmmo(), c.after) << c.before;
  }
}

TEST_F(MagazineTest, SavesOnlyWhatDiffersFromTheDefaultsAndLoadsBack) {
  // Starting at 0 gives the plain magazine id 0, which counts as a default and is left out of the
  // text. Any other start would add an id line to the exact string compared below. The used
  // magazine then gets id 1.
  SetMagazineCounter(0);
  Ref<Magazine> plain(new Magazine(type_.GetRef()));
  EXPECT_EQ(Saved(*plain, 1), "version=1;\r\ntype=\"Mag30\";\r\n");

  Ref<Magazine> used(new Magazine(type_.GetRef()));
  used->SetAmmo(17);
  used->burstLeft = 2;
  used->reload = 0.25f;
  used->reloadDuration = 0.5f;
  used->reloadMagazine = 1.5f;
  used->reloadMagazineTotal = 3.0f;
  used->creator = 5;
  const std::string text = Saved(*used, 1);
  // Moves the counter well away from the saved id. The loaded magazine is created with id 100 and
  // must end with 1, which shows that the archive's identity replaced the one from creation.
  SetMagazineCounter(100);
  const Ref<Magazine> loaded = Loaded(text);
  ASSERT_TRUE(loaded.NotNull());
  EXPECT_EQ(loaded->GetType(), type_.GetRef());
  EXPECT_EQ(loaded->GetAmmo(), 17);
  EXPECT_EQ(loaded->burstLeft, 2);
  EXPECT_FLOAT_EQ(loaded->reload, 0.25f);
  EXPECT_FLOAT_EQ(loaded->reloadDuration, 0.5f);
  EXPECT_FLOAT_EQ(loaded->reloadMagazine, 1.5f);
  EXPECT_FLOAT_EQ(loaded->reloadMagazineTotal, 3.0f);
  EXPECT_EQ(loaded->creator, 5);
  EXPECT_EQ(loaded->id, 1);

  // An archive whose version has 1 in its upper 16 bits keeps the identity given at creation.
  std::string old = text;
  // 65537 is 65536 + 1, so the upper half and the lower half both hold 1. The 10 is the length of
  // "version=1;".
  old.replace(old.find("version=1;"), 10, "version=65537;");
  const Ref<Magazine> kept = Loaded(old);
  ASSERT_TRUE(kept.NotNull());
  EXPECT_EQ(kept->GetAmmo(), 17);
  EXPECT_EQ(kept->creator, 0);
  // The previous load used up 100, so this one keeps 101. Its creator stays 0, as there is no
  // session, although the text says 5; the ammo is still read.
  EXPECT_EQ(kept->id, 101);

  // Without a type entry, or with an empty one, there is nothing to build from, and the remaining
  // fields can't help.
  EXPECT_TRUE(Loaded("ammo=3;\r\n").IsNull());
  EXPECT_TRUE(Loaded("type=\"\";\r\n").IsNull());
}

TEST_F(MagazineTest, Message113CarriesTheMagazineThroughTheCodec) {
  const NetworkMessageFormatBase& format = Magazine::MessageFormat();
  // The three arrays run in parallel, and index i describes item i of the format. A new field
  // needs an entry in each of them at the same position, and the count of 9 raised.
  const char* names[] = {"type", "ammo", "burstLeft", "reload", "reloadDuration", "reloadMagazine",
                         "reloadMagazineTotal", "creator", "id"};
  const int types[] = {NDTString, NDTInteger, NDTInteger, NDTFloat, NDTFloat, NDTFloat, NDTFloat, NDTInteger, NDTInteger};
  const int compressions[] = {2, 1, 1, 0, 0, 0, 0, 1, 1};
  // An ASSERT, because the loop below would otherwise ask for items that a shorter format does not
  // have.
  ASSERT_EQ(format.NItems(), 9);
  for (int i = 0; i < 9; i++) {
    EXPECT_STREQ(format.GetItem(i).name.CStr(), names[i]);
    EXPECT_EQ(format.GetItem(i).spec.type, types[i]) << names[i];
    EXPECT_EQ(format.GetItem(i).spec.compression, compressions[i]) << names[i];
  }

  Ref<Magazine> sent(new Magazine(type_.GetRef()));
  // Distinct values in every field, read item by item: a field written under another's name
  // shows even though the reader would swap it back.
  sent->SetAmmo(23);
  sent->burstLeft = 1;
  sent->reload = 0.25f;
  sent->reloadDuration = 1.75f;
  sent->reloadMagazine = 0.75f;
  sent->reloadMagazineTotal = 2.5f;
  sent->creator = 3;
  sent->id = 9;
  NetworkMessageMagazine out;
  // The last argument sets the direction: true copies from the magazine into the message, false
  // the other way. The same TransferMsg serves both.
  MessageTransferContext sending(&out, NMCCreate, true);
  ASSERT_EQ(sent->TransferMsg(sending), TMOK);
  EXPECT_STREQ(out.type.CStr(), "Mag30");
  EXPECT_EQ(out.ammo, 23);
  EXPECT_EQ(out.burstLeft, 1);
  // Exact comparison works here since 0.25, 1.75, 0.75 and 2.5 are all exact binary fractions.
  EXPECT_EQ(out.reload, 0.25f);
  EXPECT_EQ(out.reloadDuration, 1.75f);
  EXPECT_EQ(out.reloadMagazine, 0.75f);
  EXPECT_EQ(out.reloadMagazineTotal, 2.5f);
  EXPECT_EQ(out.creator, 3);
  EXPECT_EQ(out.id, 9);
  const std::vector<uint8_t> bytes = EncodeMessage(out, format);

  NetworkMessageMagazine in;
  ASSERT_TRUE(DecodeMessage(bytes.data(), bytes.size(), format, in));
  // This uses the message only to find the type. The count, timers and identity arrive with
  // TransferMsg, which also overwrites the creator and id given at construction.
  const Ref<Magazine> received = Magazine::CreateFromMessage(in);
  ASSERT_TRUE(received.NotNull());
  MessageTransferContext receiving(&in, NMCCreate, false);
  ASSERT_EQ(received->TransferMsg(receiving), TMOK);
  EXPECT_EQ(received->GetType(), type_.GetRef());
  EXPECT_EQ(received->GetAmmo(), 23);
  EXPECT_EQ(received->burstLeft, 1);
  EXPECT_FLOAT_EQ(received->reload, 0.25f);
  EXPECT_FLOAT_EQ(received->reloadDuration, 1.75f);
  EXPECT_FLOAT_EQ(received->reloadMagazine, 0.75f);
  EXPECT_FLOAT_EQ(received->reloadMagazineTotal, 2.5f);
  EXPECT_EQ(received->creator, 3);
  EXPECT_EQ(received->id, 9);
  // Read the other way: a message filled by hand gives each field its own item.
  NetworkMessageMagazine byHand;
  byHand.type = RStringCT("Mag30");
  byHand.ammo = 11, byHand.burstLeft = 2, byHand.creator = 4, byHand.id = 12;
  byHand.reload = 0.5f, byHand.reloadDuration = 1.25f, byHand.reloadMagazine = 3.5f, byHand.reloadMagazineTotal = 6.0f;
  const Ref<Magazine> fromHand = Magazine::CreateFromMessage(byHand);
  ASSERT_TRUE(fromHand.NotNull());
  MessageTransferContext receivingByHand(&byHand, NMCCreate, false);
  ASSERT_EQ(fromHand->TransferMsg(receivingByHand), TMOK);
  EXPECT_EQ(fromHand->GetAmmo(), 11);
  EXPECT_EQ(fromHand->burstLeft, 2);
  EXPECT_EQ(fromHand->reload, 0.5f);
  EXPECT_EQ(fromHand->reloadDuration, 1.25f);
  EXPECT_EQ(fromHand->reloadMagazine, 3.5f);
  EXPECT_EQ(fromHand->reloadMagazineTotal, 6.0f);
  EXPECT_EQ(fromHand->creator, 4);
  EXPECT_EQ(fromHand->id, 12);

  // A name no bank holds makes no type: one report line and no magazine.
  in.type = RStringCT("Unheard");
  // Taken before the failing lookup, so that a type entry left behind by it would show as a larger
  // size.
  const int size = MagazineTypes().Size();
  EXPECT_TRUE(Magazine::CreateFromMessage(in).IsNull());
  EXPECT_EQ(MagazineTypes().Size(), size);
  EXPECT_TRUE(log_.AnyContains("Unheard"));
  // A cut message is refused.
  EXPECT_FALSE(DecodeMessage(bytes.data(), bytes.size() - 1, format, in));

  // A negative count from a peer or a save is an empty magazine.
  out.ammo = -5;
  const std::vector<uint8_t> negative = EncodeMessage(out, format);
  NetworkMessageMagazine hostile;
  ASSERT_TRUE(DecodeMessage(negative.data(), negative.size(), format, hostile));
  MessageTransferContext receivingHostile(&hostile, NMCCreate, false);
  // The target held 23 rounds from the earlier transfer, so the 0 has to come from this message
  // and not from a fresh magazine's starting value.
  ASSERT_EQ(received->TransferMsg(receivingHostile), TMOK);
  EXPECT_EQ(received->GetAmmo(), 0);
  // The count must not be 0 here: a default is not written, and there would be no ammo entry to
  // change to a negative one.
  received->SetAmmo(4);
  std::string saved = Saved(*received, 1);
  // Stops the test if the entry is absent, as replace throws when given npos for a position.
  ASSERT_NE(saved.find("ammo=4;"), std::string::npos) << saved;
  saved.replace(saved.find("ammo=4;"), 7, "ammo=-7;");
  const Ref<Magazine> loaded = Loaded(saved);
  ASSERT_TRUE(loaded.NotNull());
  EXPECT_EQ(loaded->GetAmmo(), 0);
}

TEST_F(MagazineTest, TheSpecialModelIsShownWhileMagazinesOfTheTypeLive) {
  const Ref<MagazineType> belt = MagazineTypes().New("Belt");
  // The local reference keeps the model alive after the type lets go of it, so its handler list
  // can still be asked at the end.
  const Ref<LODShape> model = anim_test::MakeSkinnedModel();
  // The first use: it brings in the model, creates the special object, registers the type as a
  // load handler and resolves the fire selection.
  belt->AddShapeUse(model.GetRef());
  ASSERT_NE(belt->GetSpecialObject(), nullptr);
  EXPECT_EQ(belt->GetSpecialShape(), model.GetRef());
  EXPECT_EQ(belt->GetSpecialObject()->GetFlashIndex(), -1);
  EXPECT_TRUE(model->HasLoadHandler(belt.GetRef()));
  // "arm" is the second selection of both levels.
  EXPECT_EQ(belt->fireAnimation.GetIndex(0), 1);
  EXPECT_EQ(belt->fireAnimation.GetIndex(1), 1);
  Ref<Magazine> magazine(new Magazine(belt.GetRef()));
  EXPECT_EQ(belt->GetShapeUses(), 2);
  // Uses drop from 2 to 1, so the live magazine alone keeps the model in place.
  belt->ReleaseShapeUse();
  EXPECT_EQ(belt->GetSpecialShape(), model.GetRef());
  // The last magazine lets the model go.
  magazine = nullptr;
  EXPECT_EQ(belt->GetShapeUses(), 0);
  EXPECT_EQ(belt->GetSpecialObject(), nullptr);
  EXPECT_FALSE(model->HasLoadHandler(belt.GetRef()));
  EXPECT_EQ(belt->fireAnimation.GetIndex(0), -1);
  // Without a special model there is no object.
  Ref<Magazine> plain(new Magazine(type_.GetRef()));
  EXPECT_EQ(type_->GetSpecialObject(), nullptr);
}

TEST_F(MagazineTest, Message113StoresItselfInAnArchive) {
  NetworkMessageMagazine message;
  message.type = RStringCT("Mag30");
  message.ammo = 12;
  message.burstLeft = 2;
  message.reload = 0.5f;
  message.reloadDuration = 1.0f;
  message.reloadMagazine = 0.25f;
  message.reloadMagazineTotal = 2.0f;
  message.creator = 4;
  message.id = 77;
  ParamArchiveSave save(1);
  ASSERT_EQ(message.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  // Two entries are called type: the outer one is the message number, the one inside MsgBody is
  // the magazine type's name. The whole text is compared, so names, order and indentation are all
  // fixed.
  EXPECT_EQ(text,
            "version=1;\r\ntype=113;\r\nclass MsgBody\r\n{\r\n\ttype=\"Mag30\";\r\n\tammo=12;\r\n\tburstLeft=2;\r\n"
            "\treload=0.5;\r\n\treloadDuration=1;\r\n\treloadMagazine=0.25;\r\n\treloadMagazineTotal=2;\r\n"
            "\tcreator=4;\r\n\tid=77;\r\n};\r\n");

  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  NetworkMessageMagazine back;
  ASSERT_EQ(back.Serialize(load), LSOK);
  EXPECT_STREQ(back.type.CStr(), "Mag30");
  EXPECT_EQ(back.ammo, 12);
  EXPECT_EQ(back.burstLeft, 2);
  EXPECT_FLOAT_EQ(back.reload, 0.5f);
  EXPECT_FLOAT_EQ(back.reloadDuration, 1.0f);
  EXPECT_FLOAT_EQ(back.reloadMagazine, 0.25f);
  EXPECT_FLOAT_EQ(back.reloadMagazineTotal, 2.0f);
  EXPECT_EQ(back.creator, 4);
  EXPECT_EQ(back.id, 77);

  // Another message type is refused.
  std::string other = text;
  // The search text includes the number, so it matches the outer entry and leaves the magazine's
  // type name alone.
  other.replace(other.find("type=113;"), 9, "type=112;");
  QIStrStream otherIn(other.data(), static_cast<uint32_t>(other.size()));
  ParamArchiveLoad otherLoad;
  ASSERT_TRUE(otherLoad.LoadStream(otherIn));
  EXPECT_NE(back.Serialize(otherLoad), LSOK);
}

}  // namespace
