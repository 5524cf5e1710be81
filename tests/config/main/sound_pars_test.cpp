/*
 * Checks that ReadSoundPars gives the same parameters whether a sound array is an entry of its own
 * or an item nested in another array, and that SoundPars survives the archive layer. Array cases
 * are parsed from text through ParamFile, then read twice and compared field by field. The archive
 * test saves to text, then loads from a class entry that lacks a key, where the order of the
 * transfers decides which fields get filled.
 */
#include "config/main/sound_pars.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/archive/param_class_db.hpp"
#include "config/tree/param_value.hpp"
#include "../config_test_support.hpp"
#include "core/io/qo_stream.hpp"

namespace {

struct SoundCase {
  const char* text;
  bool ok;
  const char* name;
  float vol, freq, distance, volRnd;
};

class ReadSoundParsCases : public ::testing::TestWithParam<SoundCase> {};

}  // namespace

// The same text is parsed once as array s and once as the only item of array n, so both forms must
// agree.
TEST_P(ReadSoundParsCases, ReadsEntriesAndNestedItemsAlike) {
  const SoundCase& c = GetParam();
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string("s[]=") + c.text + "; n[]={" + c.text + "};"), 0);
  SoundPars fromEntry, fromItem;
  // Old values show that a read overwrites the whole target, even when it fails: the failing cases
  // expect an empty name, and freqRnd must return to 0.
  fromEntry.name = "stale";
  fromEntry.freqRnd = 9.0f;
  EXPECT_EQ(ReadSoundPars(*(file >> "s"), fromEntry), c.ok);
  EXPECT_EQ(ReadSoundPars((*(file >> "n"))[0], fromItem), c.ok);
  for (const SoundPars* p : {&fromEntry, &fromItem}) {
    EXPECT_STREQ(p->name.CStr(), c.name);
    EXPECT_FLOAT_EQ(p->vol, c.vol);
    EXPECT_FLOAT_EQ(p->freq, c.freq);
    EXPECT_FLOAT_EQ(p->distance, c.distance);
    EXPECT_FLOAT_EQ(p->volRnd, c.volRnd);
    EXPECT_EQ(p->freqRnd, 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SoundArrays, ReadSoundParsCases,
    ::testing::Values(
        // Three items: the distance follows the volume.
        SoundCase{"{\"Sound\\Shot\",1,1}", true, "sound\\shot.wss", 1.0f, 1.0f, 1000.0f, 0.05f},
        SoundCase{"{\"a.ogg\",0.5,2}", true, "a.ogg", 0.5f, 2.0f, 500.0f, 0.05f},
        // Four items: the volume comes from the distance; the second item is not used.
        SoundCase{"{\"x\",1,1,500}", true, "x.wss", 0.5f, 1.0f, 500.0f, 0.05f},
        SoundCase{"{\"x\",7,1.5,2000}", true, "x.wss", 2.0f, 1.5f, 2000.0f, 0.05f},
        // Too few items: the default parameters.
        SoundCase{"{\"x\",1}", false, "", 0.0f, 0.0f, 0.0f, 0.0f},
        SoundCase{"{}", false, "", 0.0f, 0.0f, 0.0f, 0.0f}));

TEST(SoundPars, SerializesEverythingButTheDistanceFromVersionOne) {
  SoundPars pars;
  pars.name = "s.wss";
  pars.vol = 0.5f;
  pars.freq = 2.0f;
  // Set to a value of its own so that its absence from the saved text below proves it is not
  // written.
  pars.distance = 300.0f;
  pars.volRnd = 0.25f;
  pars.freqRnd = 0.125f;
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Sound", pars, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  EXPECT_EQ(std::string(out.str(), out.pcount()),
            "version=1;\r\nclass Sound\r\n{\r\n\tname=\"s.wss\";\r\n\tvol=0.5;\r\n\tfreq=2;\r\n\tvolRnd=0.25;\r\n"
            "\tfreqRnd=0.125;\r\n};\r\n");

  // Loading stops at the first missing key.
  ParamFile file;
  // volRnd is left out on purpose. It is transferred after freq and before freqRnd, so freq
  // arrives as 3 while freqRnd stays 0 although the text holds it.
  ASSERT_EQ(config_test::ParseText(file, "class Sound { name=\"b.wss\"; vol=1; freq=3; freqRnd=1; };"), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Sound"));
  ar.SetArVersion(1);
  SoundPars loaded;
  EXPECT_EQ(loaded.Serialize(ar), LSNoEntry);
  EXPECT_STREQ(loaded.name.CStr(), "b.wss");
  EXPECT_EQ(loaded.freq, 3.0f);
  EXPECT_EQ(loaded.freqRnd, 0.0f);
  // An archive of version 0 transfers nothing.
  ar.SetArVersion(0);
  // The same entry still lacks volRnd, so LSOK here shows that no key is looked up at all.
  EXPECT_EQ(loaded.Serialize(ar), LSOK);
}
