// The soldier's save: keys at their defaults stay out and load back as defaults, the state he
// was in comes back with no turning left to do, stale effect handles are dropped and a placed
// charge list is never sized by its stored count alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/radio/radio_channel.hpp"
#include "soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

// Saves a soldier as archive text, checks the text, then loads it into another soldier and
// compares fields. SoldierClass only adapts a Man to the interface the archive calls, so saving
// and loading both run Man::Serialize on the "Unit" class. Most tests change man_, call Save, put
// values into a Fresh soldier that the load must replace, and call Load; several cut or insert
// text in between to imitate older or damaged saves. Services such as charge lookup, message
// factories and the ground surface are global and are installed around the load that consults
// them.
struct SoldierClass : SerializeClass {
  explicit SoldierClass(Man& m) : man(m) {}
  LSError Serialize(ParamArchive& ar) override { return man.Serialize(ar); }
  Man& man;
};

// Whether the archive text assigns the key (a whole name, not the tail of a longer one).
bool HasKey(const std::string& text, const std::string& key) {
  // Each hit on "key=" is accepted only after a separator. Looking for "ir", the text "flir=1;"
  // hits at its last letters, the 'l' before them rejects it, and the search goes on one character
  // further. An array key is written as name[]= and so is never found here.
  for (size_t at = text.find(key + "="); at != std::string::npos; at = text.find(key + "=", at + 1)) {
    // A key at the very start of the text has nothing before it and counts as if a space came
    // first.
    const char before = at > 0 ? text[at - 1] : ' ';
    if (before == ' ' || before == '\t' || before == '\n' || before == ';' || before == '{') return true;
  }
  return false;
}

// Resolves the saved ids of the charges the tests place.
class ChargeObjects : public DamageServices {
public:
  // An id that no listed object has gives an empty link, which is how a test makes a charge that
  // can't be resolved.
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    for (Object* object : objects) {
      if (object->GetObjectId() == id) return SoftLink<Object>(object);
    }
    return SoftLink<Object>();
  }
  // Plain pointers that own nothing; the test's own references keep the soldiers alive while the
  // list is used.
  std::vector<Object*> objects;
};

class SoldierSave : public SoldierFixture {
protected:
  // The checks here and in Load are EXPECT, since gtest's ASSERT macros return without a value and
  // can't be used in a function that returns one.
  std::string Save(Man& man, int version = 20) {
    ParamArchiveSave save(version);
    SoldierClass saved(man);
    EXPECT_EQ(save.Serialize("Unit", saved, 1), LSOK);
    QOStrStream out;
    EXPECT_TRUE(save.SaveToStream(out));
    return std::string(out.str(), out.pcount());
  }
  // Returns the first error met, so a failed first pass keeps the second from running. The tests
  // compare this result themselves, because some damaged texts are meant to fail.
  LSError Load(const std::string& text, Man& man) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    EXPECT_TRUE(load.LoadStream(in));
    SoldierClass loaded(man);
    // Both passes run over the same archive and the same soldier, the first always before the
    // second.
    for (ParamArchive::Pass pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      load.SetPass(pass);
      // LSOK converts to false, so only a real error enters the branch.
      if (const LSError e = load.Serialize("Unit", loaded, 1)) return e;
    }
    return LSOK;
  }
  // Built from the same type as man_, so whatever the type decides is equal on both sides and
  // differences come from the archive.
  Ref<Soldier> Fresh() { return Ref<Soldier>(new Soldier(type_.GetRef(), 0)); }
};

TEST_F(SoldierSave, DefaultsWriteNoScalarKeysAndLoadBackAsDefaults) {
  // Off ladders the saved default stands for no place on one; the zoom's default view is 0.5.
  man_->ladderPosition = -1.0f;
  man_->zoom.fovWanted = 0.5f;
  const std::string text = Save(*man_);
  // Apart from the two values set above, these keys rely on the fixture's soldier already standing
  // at the saved defaults.
  for (const char* key :
       {"walkSpeedWanted", "sideSpeedWanted", "whenScreamed", "tired", "metabolismFactor", "hideBody", "hideBodyWanted",
        "unitPosCommanded", "unitPosScripted", "unitPosFSM", "laserTargetOn", "ladderIndex", "ladderPosition", "handGun",
        "nvg", "headXRotWanted", "headYRotWanted", "lookXRotWanted", "lookYRotWanted", "gunXRotWanted", "gunYRotWanted",
        "fovWanted", "lightWanted", "lightForced", "ir", "irEnable", "flir", "wasNVGActive", "wasNVGStateSet", "useVisionModes",
        "forceBinocUntil", "coverGrassHeight", "coverGrassHeightWanted", "coverEntered",
        "leaveCoverSemaphore", "coverState"}) {
    EXPECT_FALSE(HasKey(text, key)) << key << "\n" << text;
  }
  // Searched by bare name because the array's key has brackets before its equals sign, which
  // HasKey would miss.
  EXPECT_EQ(text.find("ppeHndls"), std::string::npos);
  EXPECT_EQ(text.find("class pipeBombs"), std::string::npos);
  EXPECT_EQ(text.find("class cover"), std::string::npos);

  Ref<Soldier> loaded = Fresh();
  // Each field is moved off its default first. A load that merely skipped absent keys would leave
  // tired at 0.7 instead of bringing it back to 0.
  loaded->ladderPosition = 0.5f;
  loaded->wasNVGStateSet = false;
  loaded->tired = 0.7f;
  loaded->unitPosCommanded = 1;
  loaded->whenScreamed = now;
  loaded->zoom.fovWanted = loaded->zoom.fov = 0.9f;
  ASSERT_EQ(Load(text, *loaded), LSOK);
  EXPECT_FLOAT_EQ(loaded->zoom.fovWanted, 0.5f);
  EXPECT_FLOAT_EQ(loaded->zoom.fov, 0.5f);
  EXPECT_FLOAT_EQ(loaded->ladderPosition, -1.0f);
  EXPECT_TRUE(loaded->wasNVGStateSet);
  EXPECT_FLOAT_EQ(loaded->tired, 0.0f);
  // 3 is the value that is left out of the save; 0, 1 and 2 are written as the names Up, Middle
  // and Down.
  EXPECT_EQ(loaded->unitPosCommanded, 3);
  EXPECT_EQ(loaded->whenScreamed, kTimeLatest);
}

TEST_F(SoldierSave, ALoadedSoldierAimsWhereHeWantedWithoutStaleEffectHandles) {
  // Only the wanted angles are set. The current ones compared after the load can therefore match
  // only if loading copies the wanted angle into them.
  man_->headYRotWanted = 0.4f;
  man_->headXRotWanted = -0.1f;
  man_->lookYRotWanted = 0.3f;
  man_->gunXRotWanted = -0.2f;
  man_->gunYRotWanted = 0.25f;
  man_->unitPosScripted = 2;
  man_->coverState = CoverStateInCover;
  man_->ladderIndex = 3;
  man_->tired = 0.6f;
  man_->postEffectHandles.Add(7);
  man_->postEffectHandles.Add(9);
  const std::string text = Save(*man_);
  EXPECT_NE(text.find("unitPosScripted=\"Down\""), std::string::npos) << text;
  EXPECT_NE(text.find("coverState=\"InCover\""), std::string::npos) << text;
  EXPECT_NE(text.find("ppeHndls[]={7,9}"), std::string::npos) << text;

  Ref<Soldier> loaded = Fresh();
  // Stands for a handle held before the load. An empty list afterwards shows that neither this 5
  // nor the saved 7 and 9 survive, although the text does contain the saved pair.
  loaded->postEffectHandles.Add(5);
  ASSERT_EQ(Load(text, *loaded), LSOK);
  EXPECT_EQ(loaded->postEffectHandles.Size(), 0);
  EXPECT_FLOAT_EQ(loaded->headYRot, 0.4f);
  EXPECT_FLOAT_EQ(loaded->headXRot, -0.1f);
  EXPECT_FLOAT_EQ(loaded->lookYRot, 0.3f);
  EXPECT_FLOAT_EQ(loaded->gunXRot, -0.2f);
  EXPECT_FLOAT_EQ(loaded->gunYRot, 0.25f);
  // The previous angle has to equal the current one too, or the first step after loading would see
  // a turn of the gun.
  EXPECT_FLOAT_EQ(loaded->gunYRotPrev, 0.25f);
  EXPECT_EQ(loaded->unitPosScripted, 2);
  EXPECT_EQ(loaded->coverState, CoverStateInCover);
  EXPECT_EQ(loaded->ladderIndex, 3);
  EXPECT_FLOAT_EQ(loaded->tired, 0.6f);
}

// Every value is saved under its own key: distinct values show a field written under another's
// name, which loading the same save back would hide.
TEST_F(SoldierSave, EachValueIsSavedUnderItsOwnKey) {
  // The fractions are all multiples of 1/16, which a float holds exactly and a short decimal
  // prints exactly, so the text can be compared character by character.
  man_->walkSpeedWanted = 1.5f, man_->sideSpeedWanted = -0.75f;
  man_->tired = 0.25f, man_->metabolismFactor = 2.5f;
  man_->hideBody = 0.125f, man_->hideBodyWanted = 0.875f;
  man_->ladderIndex = 3, man_->ladderPosition = 0.625f;
  man_->headXRotWanted = -0.0625f, man_->headYRotWanted = 0.1875f;
  man_->lookXRotWanted = -0.3125f, man_->lookYRotWanted = 0.4375f;
  man_->gunXRotWanted = -0.5625f, man_->gunYRotWanted = 0.6875f;
  man_->coverGrassHeight = 0.8125f, man_->coverGrassHeightWanted = 0.9375f;
  man_->leaveCoverSemaphore = 5;
  man_->unitPosCommanded = 0, man_->unitPosScripted = 1, man_->unitPosFSM = 2;
  // Flags have just two values, so true and false alternate in this order and a swap of neighbours
  // shows. Those at their default are absent from the text; wasNVGStateSet defaults to true, so it
  // is its false that gets written.
  man_->handGun = true, man_->nvg = false, man_->lightWanted = true, man_->lightForced = false;
  man_->ir = true, man_->irEnable = false, man_->flir = true, man_->wasNVGActive = false;
  man_->useVisionModes = true, man_->wasNVGStateSet = false;
  const std::string text = Save(*man_);
  const char* assigned[] = {
      "walkSpeedWanted=1.5;", "sideSpeedWanted=-0.75;", "tired=0.25;", "metabolismFactor=2.5;", "hideBody=0.125;",
      "hideBodyWanted=0.875;", "ladderIndex=3;", "ladderPosition=0.625;", "headXRotWanted=-0.0625;",
      "headYRotWanted=0.1875;", "lookXRotWanted=-0.3125;", "lookYRotWanted=0.4375;", "gunXRotWanted=-0.5625;",
      "gunYRotWanted=0.6875;", "coverGrassHeight=0.8125;", "coverGrassHeightWanted=0.9375;",
      "leaveCoverSemaphore=5;", "unitPosCommanded=\"Up\";", "unitPosScripted=\"Middle\";", "unitPosFSM=\"Down\";",
      "handGun=1;", "lightWanted=1;", "ir=1;", "flir=1;", "useVisionModes=1;", "wasNVGStateSet=0;"};
  for (const char* line : assigned) {
    const std::string entry(line);
    const std::string key = entry.substr(0, entry.find('='));
    // Both halves are needed: "ir=1;" is also found inside "flir=1;", so the whole-name test must
    // confirm that the key itself is there. The closing semicolon keeps 1.5 from matching a longer
    // number.
    EXPECT_TRUE(HasKey(text, key) && text.find(entry) != std::string::npos) << entry << "\n" << text;
  }
  for (const char* key : {"nvg", "lightForced", "irEnable", "wasNVGActive"}) {
    EXPECT_FALSE(HasKey(text, key)) << key;
  }
}

TEST_F(SoldierSave, AUnitInformationArchiveHoldsOnlyThePerson) {
  // Moved off its default, so that its absence from the text is due to the archive's version and
  // not to the rule that defaults stay out.
  man_->tired = 0.5f;
  const std::string text = Save(*man_, 0x10001);
  EXPECT_NE(text.find("class Info"), std::string::npos) << text;
  EXPECT_FALSE(HasKey(text, "tired")) << text;
  EXPECT_FALSE(HasKey(text, "inOpenCover")) << text;
  EXPECT_EQ(text.find("moveDefaultUpDegree"), std::string::npos) << text;
}

// The stored count of placed charges is believed only as far as the entries present go, and
// the first missing entry ends the list.
TEST_F(SoldierSave, PlacedChargesAreCountedByTheEntriesPresent) {
  ChargeObjects objects;
  Ref<Soldier> first = Fresh(), second = Fresh();
  first->SetObjectId(ObjectId(11));
  second->SetObjectId(ObjectId(12));
  objects.objects = {first.GetRef(), second.GetRef()};
  // Must be in place before any load, as the saved oid numbers are turned into objects through it.
  // The replaced services are kept to be put back at the end.
  DamageServices* previous = SetDamageServices(&objects);
  const std::string base = Save(*man_);
  // The last closing brace is that of the Unit class, so text inserted before it becomes part of
  // the soldier.
  const size_t end = base.rfind("};");
  ASSERT_NE(end, std::string::npos);
  // In turn: a count of a million with two entries gives 2; a gap at Item1 ends the list at 1, so
  // Item2 is not reached; id 99 belongs to no object, so that charge is dropped; a negative count
  // is a structure error and loads nothing.
  const struct {
    const char* charges;
    int loaded;
    LSError result;
  } cases[] = {
      {"class pipeBombs { items=1000000; class Item0 { oid=11; }; class Item1 { oid=12; }; };", 2, LSOK},
      {"class pipeBombs { items=3; class Item0 { oid=11; }; class Item2 { oid=12; }; };", 1, LSOK},
      {"class pipeBombs { items=2; class Item0 { oid=11; }; class Item1 { oid=99; }; };", 1, LSOK},
      {"class pipeBombs { items=-4; class Item0 { oid=11; }; };", 0, ParamArchive::StructureError()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charges);
    // Every case starts from an unchanged copy, which keeps the insertion offset valid.
    std::string text = base;
    text.insert(end, std::string(c.charges) + "\n");
    Ref<Soldier> loaded = Fresh();
    EXPECT_EQ(Load(text, *loaded), c.result);
    EXPECT_EQ(loaded->pipeBombs.Size(), c.loaded);
    if (c.loaded > 0) {
      EXPECT_EQ(loaded->pipeBombs[0].shot.GetLink(), first.GetRef());
    }
  }

  // A soldier's own charges go out by their ids and come back; one already gone (its link
  // empty) leaves no gap in the numbering.
  man_->pipeBombs.Clear();
  // The cast gives all three elements one type; a bare nullptr would stop the list's type from
  // being deduced.
  for (Soldier* charge : {static_cast<Soldier*>(nullptr), first.GetRef(), second.GetRef()}) {
    Man::PlacedCharge placed;
    placed.shot = charge;
    man_->pipeBombs.Add(placed);
  }
  Ref<Soldier> loaded = Fresh();
  ASSERT_EQ(Load(Save(*man_), *loaded), LSOK);
  // Three went in and two return. Had the empty one used up Item0, the missing first entry would
  // have ended the list at 0.
  ASSERT_EQ(loaded->pipeBombs.Size(), 2);
  EXPECT_EQ(loaded->pipeBombs[0].shot.GetLink(), first.GetRef());
  EXPECT_EQ(loaded->pipeBombs[1].shot.GetLink(), second.GetRef());
  SetDamageServices(previous);
}

// A message a test factory can make again, carrying one number.
class CountedMessage : public RadioMessage {
public:
  // The defaults let the factory build a blank message of type 41 with value 0, so a 7 or 9 after
  // loading must have come through SerializeContent.
  explicit CountedMessage(int type = 41, int value = 0) : type_(type), value_(value) {}
  int GetRadioMessageType() const override { return type_; }
  int Value() const { return value_; }

protected:
  LSError SerializeContent(ParamArchive& ar) override { return ar.Serialize("value", value_, 1); }

private:
  int type_;
  int value_;
};

class CountedFactory : public RadioMessageFactory {
public:
  // The null name for any type but 41 is what keeps the message of type -1 out of the save.
  const char* TypeName(int type) const override { return type == 41 ? "CountedMessage" : nullptr; }
  int TypeOfName(const char* name) const override { return std::string(name) == "CountedMessage" ? 41 : -1; }
  Ref<RadioMessage> Create(int type) const override {
    return type == 41 ? Ref<RadioMessage>(new CountedMessage) : Ref<RadioMessage>();
  }
};

TEST_F(SoldierSave, TheDirectSpeakingChannelKeepsItsWaitingMessagesBetweenTheAimAndTheLights) {
  CountedFactory factory;
  AddRadioMessageFactory(&factory);
  // The unsaved message is queued between two good ones, so the check also shows that skipping it
  // neither ends the list nor disturbs the order 7, 9.
  man_->GetDirectSpeakingChannel().QueueMessage(new CountedMessage(41, 7));
  // A message no factory names is not saved.
  man_->GetDirectSpeakingChannel().QueueMessage(new CountedMessage(-1, 8));
  man_->GetDirectSpeakingChannel().QueueMessage(new CountedMessage(41, 9));
  man_->gunYRotWanted = 0.25f;
  man_->lightWanted = true;
  const std::string text = Save(*man_);
  const size_t channel = text.find("class directSpeaking");
  ASSERT_NE(channel, std::string::npos) << text;
  EXPECT_LT(text.find("gunYRotWanted="), channel) << text;
  EXPECT_GT(text.find("lightWanted="), channel) << text;

  Ref<Soldier> loaded = Fresh();
  ASSERT_EQ(Load(text, *loaded), LSOK);
  const RadioChannel& radio = loaded->GetDirectSpeakingChannel();
  ASSERT_EQ(radio.QueuedMessageCount(), 2);
  const auto* first = dynamic_cast<const CountedMessage*>(radio.GetQueuedMessage(0));
  const auto* second = dynamic_cast<const CountedMessage*>(radio.GetQueuedMessage(1));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Value(), 7);
  EXPECT_EQ(second->Value(), 9);
  EXPECT_EQ(radio.GetKind(), 5);
  RemoveRadioMessageFactory(&factory);

  // An older save without the channel loads with the channel as it was.
  std::string old = text;
  // The channel's class runs up to the lights' key.
  old.erase(channel, old.find("lightWanted=") - channel);
  Ref<Soldier> older = Fresh();
  ASSERT_EQ(Load(old, *older), LSOK) << old;
  EXPECT_EQ(older->GetDirectSpeakingChannel().QueuedMessageCount(), 0);
  // Shows that the cut ended just before this key and that what follows the missing channel is
  // still read.
  EXPECT_TRUE(older->lightWanted);
}

}  // namespace

namespace {

// A terrain sloping up to the side (0.2) and ahead (0.1), with a roadway `deck` metres above it.
class DeckSurface : public LandscapeSurface {
public:
  explicit DeckSurface(float deck) : deck_(deck) {}
  // Either slope pointer may be null. Height and slopes are the same everywhere, so the expected
  // numbers don't depend on where the soldier stands.
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.2f;
    if (dZ) *dZ = 0.1f;
    return 0.0f;
  }
  float RoadSurfaceY(const Vector3& position, float* dX, float* dZ) const override {
    return SurfaceY(position.x, position.z, dX, dZ) + deck_;
  }

private:
  float deck_;
};

// A loaded soldier samples the ground under him again: the slope along his heading and to his
// side, and whether an object's roadway carries him.
TEST_F(SoldierSave, TheZoomFollowsTheAimAndLoadsAsTheViewHeHad) {
  man_->gunYRotWanted = 0.25f;
  man_->lightWanted = true;
  // Three different values show which one counts: only the wanted 0.3 comes back, and the current
  // and old views both start from it, so no zooming is left to do.
  man_->zoom.fovWanted = 0.3f;
  man_->zoom.fov = 0.7f;
  man_->zoom.fovOld = 0.8f;
  const std::string text = Save(*man_);
  const size_t zoom = text.find("class zoom");
  ASSERT_NE(zoom, std::string::npos) << text;
  EXPECT_LT(text.find("gunYRotWanted="), zoom) << text;
  EXPECT_GT(text.find("fovWanted=0.3"), zoom) << text;
  EXPECT_GT(text.find("lightWanted="), text.find("fovWanted=")) << text;
  const size_t channel = text.find("class directSpeaking");
  // With no message waiting the channel may be absent, so its place is checked only when it was
  // written.
  if (channel != std::string::npos) {
    EXPECT_LT(zoom, channel) << text;
  }

  Ref<Soldier> loaded = Fresh();
  ASSERT_EQ(Load(text, *loaded), LSOK);
  EXPECT_FLOAT_EQ(loaded->zoom.fovWanted, 0.3f);
  EXPECT_FLOAT_EQ(loaded->zoom.fov, 0.3f);
  EXPECT_FLOAT_EQ(loaded->zoom.fovOld, 0.3f);
  EXPECT_FLOAT_EQ(loaded->GetFieldOfView(), 0.3f);

  // A save from before the soldier kept his zoom leaves the zoom he was built with.
  std::string old = text;
  // The first closing brace after the zoom's start is its own; the two added below take in the
  // brace and its semicolon.
  const size_t end = old.find("};", zoom);
  ASSERT_NE(end, std::string::npos);
  old.erase(zoom, end + 2 - zoom);
  Ref<Soldier> older = Fresh();
  // 0.6 is neither the saved 0.3 nor the default 0.5, so keeping it proves that nothing was
  // applied. Without the class the zoom stays, whereas a class lacking only fovWanted loads as
  // 0.5.
  older->zoom.fov = older->zoom.fovWanted = 0.6f;
  ASSERT_EQ(Load(old, *older), LSOK);
  EXPECT_FLOAT_EQ(older->zoom.fovWanted, 0.6f);
  EXPECT_FLOAT_EQ(older->zoom.fov, 0.6f);
}

TEST_F(SoldierSave, ALoadedSoldierFeelsTheGroundUnderHimAgain) {
  // Written once, before either surface is installed, so the slopes checked below can come only
  // from sampling during the load.
  const std::string text = Save(*man_);
  for (const float deck : {0.0f, 1.0f}) {
    SCOPED_TRACE(deck);
    DeckSurface surface(deck);
    const LandscapeSurface* previous = SetLandscapeSurface(&surface);
    Ref<Soldier> loaded = Fresh();
    // Unturned, he faces along z. His groundSlopeX is the slope along his heading, the surface's
    // dZ of 0.1, and groundSlopeZ the one to his side, its dX of 0.2; the letters are crossed on
    // purpose in the checks.
    loaded->SetTransform(Matrix4P(M3Identity, Vector3(5.0f, 0.0f, 5.0f)));
    // Set to the opposite of what is expected: true with the deck at ground level, false with it a
    // metre above, so an untouched flag fails in both rounds.
    loaded->onObjectSurface = deck == 0.0f;
    ASSERT_EQ(Load(text, *loaded), LSOK);
    EXPECT_NEAR(loaded->groundSlopeX, 0.1f, 1e-6f);
    EXPECT_NEAR(loaded->groundSlopeZ, 0.2f, 1e-6f);
    EXPECT_EQ(loaded->onObjectSurface, deck > 0.0f);
    SetLandscapeSurface(previous);
  }
}

}  // namespace

namespace soldier_test {
namespace {

// The cover record's keys, in their order, and a record written by hand read back; a missing
// frame is the identity and missing extents are 0.
TEST_F(SoldierSave, TheCoverIsSavedUnderItsKeysInOrderAndReadFromAHandWrittenRecord) {
  man_->cover.type = CoverRightCornerMiddle;
  man_->cover.point = Vector3(1.0f, 2.0f, 3.0f);
  man_->cover.transform = Matrix4P(M3Identity, Vector3(1.0f, 0.0f, 3.0f));
  man_->cover.freeLeft = 0.5f, man_->cover.freeRight = 1.5f, man_->cover.freeBack = 2.5f;
  man_->cover.entry = Vector3(4.0f, 0.0f, 5.0f);
  const std::string text = Save(*man_);
  const size_t start = text.find("class cover");
  ASSERT_NE(start, std::string::npos) << text;
  // Each search starts at the previous hit, so a key that is present but out of order is reported
  // as missing.
  size_t at = start;
  for (const char* key : {"pos[]", "class coverPos", "areaFreeLeft=", "areaFreeRight=", "areaFreeBack=", "type=", "entry[]"}) {
    const size_t next = text.find(key, at);
    ASSERT_NE(next, std::string::npos) << key << "\n" << text.substr(start);
    at = next;
  }
  // This point isn't stored but worked out on loading: the point (1, 2, 3) plus the unturned
  // frame's direction (0, 0, 1) gives z = 4.
  EXPECT_EQ(text.find("directionPoint"), std::string::npos);
  Ref<Soldier> loaded = Fresh();
  ASSERT_EQ(Load(text, *loaded), LSOK);
  EXPECT_EQ(loaded->cover.type, CoverRightCornerMiddle);
  EXPECT_FLOAT_EQ(loaded->cover.freeRight, 1.5f);
  EXPECT_FLOAT_EQ(loaded->cover.transform.Position().z, 3.0f);
  EXPECT_FLOAT_EQ(loaded->cover.directionPoint.z, 4.0f) << "the point plus the frame's direction";

  // Written by hand: only a point, a type and one extent.
  const std::string base = Save(*Fresh());
  const size_t end = base.rfind("};");
  ASSERT_NE(end, std::string::npos);
  const std::string hand = base.substr(0, end) +
                           "class cover\n{\npos[]={7,0,8};\nareaFreeBack=2;\ntype=\"Wall\";\n};\n" + base.substr(end);
  Ref<Soldier> handLoaded = Fresh();
  ASSERT_EQ(Load(hand, *handLoaded), LSOK) << hand;
  EXPECT_EQ(handLoaded->cover.type, CoverWall);
  EXPECT_FLOAT_EQ(handLoaded->cover.point.x, 7.0f);
  EXPECT_FLOAT_EQ(handLoaded->cover.freeBack, 2.0f);
  EXPECT_FLOAT_EQ(handLoaded->cover.freeLeft, 0.0f);
  // The point is at x = 7 while the frame stays at 0: an absent coverPos is not filled in from the
  // point.
  EXPECT_FLOAT_EQ(handLoaded->cover.transform.Position().x, 0.0f);
  EXPECT_FLOAT_EQ(handLoaded->cover.transform.Direction().z, 1.0f);
}

}  // namespace
}  // namespace soldier_test
