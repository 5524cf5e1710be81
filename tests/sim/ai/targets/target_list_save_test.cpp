// The group's target list in the save: every record comes back with what was known of its
// object and is found by it again, and a record that cannot be trusted is refused.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

// The world's objects by their ids, as a save resolves them.
class SavedObjects : public DamageServices {
public:
  // An id that matches no listed object gives an empty link, which is how the tests stand in for
  // an object that has left the world.
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    for (Object* o : objects) {
      if (o->GetObjectId() == id) return SoftLink<Object>(o);
    }
    return SoftLink<Object>();
  }
  // Plain pointers that own nothing, kept in the order of registration.
  std::vector<Object*> objects;
};

// Runs the given serializer against an in-memory archive and returns the text, so that tests can
// search it, alter it and load it again.
std::string SaveText(const std::function<LSError(ParamArchive&)>& serialize) {
  ParamArchiveSave save(15);
  EXPECT_EQ(serialize(save), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  // The length is passed explicitly, so the copy does not depend on a terminating zero.
  return std::string(out.str(), out.pcount());
}

// Parses the text once, then runs the serializer over the same target for the first and the second
// pass, stopping at the first error. Text that does not parse gives LSStructure.
LSError LoadText(const std::string& text, const std::function<LSError(ParamArchive&)>& serialize) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  if (!load.LoadStream(in)) return LSStructure;
  for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    // A nonzero result counts as an error here, which relies on LSOK being zero.
    if (LSError e = serialize(load)) return e;
  }
  return LSOK;
}

// Changes the first match only. A missing pattern fails the test at this point and shows the text,
// so a changed save format is not mistaken for a fault in loading.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << "\n" << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class TargetListSaveTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    // The service is set globally while objects_ belongs to this fixture, so TearDown has to put
    // the previous one back before the fixture is destroyed.
    previous_ = SetDamageServices(&objects_);
    soldier_ = Type("soldier");
  }
  void TearDown() override {
    SetDamageServices(previous_);
    AITest::TearDown();
  }
  // Makes a vehicle and registers it under the id, so that a record saved with that id can find
  // its object again on loading.
  EntityAI* Object(float x, int side, int id) {
    EntityAI* entity = Vehicle(soldier_, Vector3(x, 0, 0), side);
    entity->SetObjectId(ObjectId(id));
    objects_.objects.push_back(entity);
    return entity;
  }

  SavedObjects objects_;
  DamageServices* previous_ = nullptr;
  EntityAIType* soldier_ = nullptr;
};

TEST_F(TargetListSaveTest, EveryRecordComesBackWithItsKnowledgeAndIsFoundByItsObject) {
  EntityAI* enemy = Object(200, TEast, 7);
  EntityAI* unknown = Object(300, TEast, 8);
  TargetList saved;
  TargetNormal* seen = saved.Add(0, new TargetNormal(enemy));
  seen->isKnown = true;
  seen->side = TEast;
  seen->sideChecked = false;
  seen->position = Vector3(199, 0, 1);
  seen->speed = Vector3(0, 0, 2);
  seen->accuracy = 1.5f;
  seen->sideAccuracy = 1.25f;
  seen->spotability = 2.0f;
  seen->posAccuracy = 3.0f;
  seen->lastSeen = now - 4.0f;
  seen->delay = now + 2.0f;
  seen->destroyed = true;
  seen->damagePerMinute = 12.0f;
  seen->idSeen.Add(3);
  // A record of another sub-list, never known: it keeps only its object.
  saved.Add(2, new TargetNormal(unknown));

  const std::string text = SaveText([&](ParamArchive& ar) { return saved.Serialize(ar); });
  EXPECT_NE(text.find("side=\"EAST\""), std::string::npos) << text;
  TargetList loaded;
  ASSERT_EQ(LoadText(text, [&](ParamArchive& ar) { return loaded.Serialize(ar); }), LSOK) << text;
  // Both records come back in sub-list 0, although one was saved from sub-list 2: the sub-list is
  // not restored.
  ASSERT_EQ(loaded.Count(0), 2);
  const TargetNormal* back = loaded.Find(enemy);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isKnown);
  EXPECT_EQ(back->side, TEast);
  EXPECT_FALSE(back->sideChecked);
  EXPECT_EQ(back->position, Vector3(199, 0, 1));
  EXPECT_EQ(back->speed, Vector3(0, 0, 2));
  EXPECT_FLOAT_EQ(back->accuracy, 1.5f);
  EXPECT_FLOAT_EQ(back->sideAccuracy, 1.25f);
  EXPECT_FLOAT_EQ(back->spotability, 2.0f);
  EXPECT_FLOAT_EQ(back->posAccuracy, 3.0f);
  // Times are compared as offsets from the clock, which does not move between save and load here.
  EXPECT_NEAR(back->lastSeen - now, -4.0f, 0.01f);
  EXPECT_NEAR(back->delay - now, 2.0f, 0.01f);
  EXPECT_TRUE(back->destroyed);
  EXPECT_FLOAT_EQ(back->damagePerMinute, 12.0f);
  // Stops the test on a wrong size, before the element is read.
  ASSERT_EQ(back->idSeen.Size(), 1);
  EXPECT_EQ(back->idSeen[0], 3);
  const TargetNormal* bare = loaded.Find(unknown);
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(bare->isKnown);
  // An object the world no longer has leaves its record without one, and nothing finds it.
  objects_.objects.erase(objects_.objects.begin());
  TargetList gone;
  ASSERT_EQ(LoadText(text, [&](ParamArchive& ar) { return gone.Serialize(ar); }), LSOK);
  EXPECT_EQ(gone.Find(enemy), nullptr);
  // The record itself stays in the list and is counted, even without its object.
  EXPECT_EQ(gone.Count(0), 2);
}

// Who destroyed the object comes back with the record, which counts as told of already; the
// list's clustering schedule is written only when it differs from an idle one.
TEST_F(TargetListSaveTest, TheKillerAndTheClusteringScheduleComeBack) {
  EntityAI* enemy = Object(200, TEast, 7);
  // The killer needs registering as well, since its link is resolved by id like that of the
  // target.
  EntityAI* killer = Object(10, TWest, 9);
  TargetList saved;
  TargetNormal* dead = saved.Add(0, new TargetNormal(enemy));
  dead->isKnown = true;
  dead->side = TEast;
  dead->position = Vector3(200, 0, 0);
  dead->destroyed = true;
  dead->idKiller = killer;
  const std::string text = SaveText([&](ParamArchive& ar) { return saved.Serialize(ar); });
  EXPECT_NE(text.find("class idKiller"), std::string::npos) << text;
  EXPECT_EQ(text.find("Finished"), std::string::npos) << text;
  TargetList loaded;
  ASSERT_EQ(LoadText(text, [&](ParamArchive& ar) { return loaded.Serialize(ar); }), LSOK) << text;
  const TargetNormal* back = loaded.Find(enemy);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->idKiller.GetLink(), killer);
  // The test never sets this flag before saving.
  EXPECT_TRUE(back->destructionAnnounced);
  // The text holds no such entry, so its absence must read as finished.
  EXPECT_TRUE(loaded.IsClusteringFinished());
  // A list whose clustering was running says so, and writes it again.
  const std::string busy = "Finished=0;\n" + text;
  TargetList running;
  ASSERT_EQ(LoadText(busy, [&](ParamArchive& ar) { return running.Serialize(ar); }), LSOK) << busy;
  EXPECT_FALSE(running.IsClusteringFinished());
  const std::string again = SaveText([&](ParamArchive& ar) { return running.Serialize(ar); });
  EXPECT_NE(again.find("Finished=0"), std::string::npos) << again;
  // A record without a killer writes none.
  TargetList plain;
  TargetNormal* alive = plain.Add(0, new TargetNormal(enemy));
  alive->isKnown = true;
  alive->position = Vector3(200, 0, 0);
  EXPECT_EQ(SaveText([&](ParamArchive& ar) { return plain.Serialize(ar); }).find("idKiller"), std::string::npos);
}

TEST_F(TargetListSaveTest, ARecordThatCannotBeTrustedIsRefused) {
  TargetList saved;
  TargetNormal* seen = saved.Add(0, new TargetNormal(Object(200, TEast, 7)));
  seen->isKnown = true;
  seen->side = TEast;
  seen->position = Vector3(199, 0, 1);
  const std::string text = SaveText([&](ParamArchive& ar) { return saved.Serialize(ar); });
  ASSERT_NE(text.find("position[]="), std::string::npos) << text;
  // In turn: a side name that does not exist, a side number out of range, a known record without
  // its position, and a count of 100000000 where the text holds one record.
  const std::string cases[] = {
      Replaced(text, "side=\"EAST\"", "side=\"NOSUCHSIDE\""),
      Replaced(text, "side=\"EAST\"", "side=99"),
      Replaced(text, "position[]=", "elsewhere[]="),
      Replaced(text, "items=1", "items=100000000"),
  };
  for (const std::string& bad : cases) {
    // A fresh list for each case, so nothing left by a failed load reaches the next.
    TargetList loaded;
    // Any error code will do; the test does not fix which one a given fault returns.
    EXPECT_NE(LoadText(bad, [&](ParamArchive& ar) { return loaded.Serialize(ar); }), LSOK) << bad;
  }
}

}  // namespace
