/*
 * Checks the centre module's helpers in two halves. Pure functions turn a distance or an angle
 * into the word for a spoken sentence, and are compared with tables of inputs. The rest goes
 * through archives: a state machine is made from a saved type name, and the module's tables are
 * written to text, then loaded by serializing twice, the second time in PassSecond. Group links
 * depend on a centre lookup that has to be installed while loading runs.
 */
#include "sim/ai/center/ai_module_state.hpp"

#include "sim/ai/center/ai_center.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "tests/support/recording_frame_functions.hpp"

using test_support::RecordingFrameFunctions;

namespace module_state_test {

TEST(AISentenceWords, DistancesPickTheirWordsWithTiesToEven) {
  struct Case {
    float metres;
    const char* word;
  };
  // The expected words fit metres / 100 rounded to the nearest integer, ties to even: 150 is 1.5
  // and goes to 2 (dist200), 650 is 6.5 and goes to 6 (dist500), 2549 gives 25 (dist2000) but 2551
  // gives 26 (far). A negative distance still gets the nearest word, and 1e30, too large for an
  // int, must end as far.
  const Case cases[] = {
      {0.0f, "dist50"},      {49.0f, "dist50"},     {50.0f, "dist50"},  // 0.5 goes to 0
      {150.0f, "dist200"},   {151.0f, "dist200"},   {149.0f, "dist100"}, {650.0f, "dist500"},
      {2549.0f, "dist2000"}, {2551.0f, "far"},      {100000.0f, "far"}, {-30.0f, "dist50"},
      {1e30f, "far"},
  };
  for (const Case& c : cases) EXPECT_STREQ(SentenceDistanceWord(c.metres).CStr(), c.word) << c.metres;
}

TEST(AISentenceWords, DirectionsPickClockWords) {
  const float pi = 3.14159265f;
  struct Case {
    float radians;
    const char* word;
  };
  // One hour is pi / 6, and negative angles count back from twelve: -pi / 2 is -3 hours, so at9.
  // Zero, a full turn and a slightly negative angle must all meet at at12.
  const Case cases[] = {
      {0.0f, "at12"}, {pi / 6, "at1"}, {-pi / 6, "at11"}, {pi, "at6"}, {-pi, "at6"}, {-pi / 2, "at9"},
      {2 * pi, "at12"}, {-0.01f, "at12"},
  };
  for (const Case& c : cases) EXPECT_STREQ(SentenceDirectionWord(c.radians).CStr(), c.word) << c.radians;
  // Beyond a full turn there is no word.
  EXPECT_EQ(SentenceDirectionIndex(3 * pi), -1);
  // 3 * pi is 18 hours; its index of -1 gives an empty word, not a null one.
  EXPECT_STREQ(SentenceDirectionWord(3 * pi).CStr(), "");
  EXPECT_STREQ(ClockWordKey(SentenceDirectionIndex(pi / 6)), "STR_WORD_AT1");
  EXPECT_STREQ(ClockWordKey(12), "STR_WORD_AT12");
}

TEST(AIModuleState, SavedBrainMachinesAreMadeAgainByTypeNameWithoutCase) {
  RecordingFrameFunctions rec;
  // The name is all lower case on purpose, so an exact comparison with the registered name would
  // make nothing.
  const std::string text = "typeInfoName=\"aibrainfsmscripted\";\n";
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad ar;
  ASSERT_TRUE(ar.LoadStream(in));
  std::unique_ptr<FSM> fsm(CreateFSMFromArchive(ar));
  ASSERT_TRUE(fsm);
  EXPECT_NE(dynamic_cast<AIBrainFSMScripted*>(fsm.get()), nullptr);
  EXPECT_EQ(fsm->GetTypeInfo(), &GAIBrainFSMScriptedTypeInfo);
  // This name is also the tail of the brain machine's name, so matching on part of a name could
  // make the wrong type.
  std::unique_ptr<FSM> plain(FindAndCreateFSM("FSMScripted"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(dynamic_cast<AIBrainFSMScripted*>(plain.get()), nullptr);
}

TEST(AIModuleState, TheModuleBlockSavesItsTablesAndLoadsThemAgain) {
  RecordingFrameFunctions rec;
  AIModuleTables& tables = GAIModuleTables();
  // The tables are global: cleared here so leftovers don't reach the saved text, and at the end so
  // these entries don't reach other tests.
  tables.Clear();
  SynchronizedItem sync;
  sync.groups.Add(SynchronizedGroup{});
  sync.groups[0].active = true;
  sync.sensors.Add(SynchronizedSensor{});
  tables.synchronized.Add(sync);
  ArcadeMarkerInfo marker;
  marker.name = "alpha";
  marker.position = Vector3(10, 0, 20);
  tables.markers.Add(marker);
  std::string text;
  {
    ParamArchiveSave save(1);
    ASSERT_EQ(SerializeAIGlobals(save), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    text.assign(out.str(), out.pcount());
  }
  // Emptied before loading, so whatever is found afterwards can only have come from the text.
  tables.Clear();
  EXPECT_NE(text.find("class Synchronized"), std::string::npos) << text;
  EXPECT_NE(text.find("class Stats"), std::string::npos) << text;
  EXPECT_NE(text.find("class Markers"), std::string::npos) << text;
  EXPECT_EQ(text.find("VehiclesMap"), std::string::npos) << text;  // empty: not written
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  ASSERT_EQ(SerializeAIGlobals(load), LSOK);
  load.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(SerializeAIGlobals(load), LSOK);
  // Still one entry after two passes: the second must not append the items again.
  ASSERT_EQ(tables.synchronized.Size(), 1);
  ASSERT_EQ(tables.synchronized[0].groups.Size(), 1);
  EXPECT_TRUE(tables.synchronized[0].groups[0].active);
  ASSERT_EQ(tables.markers.Size(), 1);
  EXPECT_STREQ(tables.markers[0].name.CStr(), "alpha");
  EXPECT_EQ(tables.markers[0].position.z, 20.0f);
  tables.Clear();
}

// A synchronisation names its groups by side and id: they come back as links to the groups of
// the centres the world lists, and a group no centre holds any more comes back null.
TEST(AIModuleState, SynchronizedGroupsLoadAsLinksToTheCentresGroups) {
  RecordingFrameFunctions rec;
  Ref<AICenter> west = new AICenter(1, 1);
  Ref<AICenter> east = new AICenter(0, 1);
  Ref<AIGroup> first = new AIGroup();
  Ref<AIGroup> second = new AIGroup();
  Ref<AIGroup> eastGroup = new AIGroup();
  // Ids 3 and 5 differ from the groups' positions in the centre, and id 5 exists on both sides, so
  // neither an index nor an id alone finds the right group.
  west->AddGroup(first.GetRef(), 3);
  west->AddGroup(second.GetRef(), 5);
  east->AddGroup(eastGroup.GetRef(), 5);
  // The lambda holds references to this test's local centres, so the previous lookup is kept and
  // put back before they go.
  SavedCenterLookup previous = SetSavedCenterLookup([&](int side) -> AICenter* {
    return side == 1 ? west.GetRef() : side == 0 ? east.GetRef() : nullptr;
  });
  AIModuleTables saved;
  SynchronizedItem sync;
  for (AIGroup* group : {second.GetRef(), eastGroup.GetRef(), first.GetRef()}) {
    SynchronizedGroup entry;
    entry.group = group;
    // Only the group that later leaves its centre is active, which shows that the flag survives
    // when the link does not.
    entry.active = group == first.GetRef();
    sync.groups.Add(entry);
  }
  saved.synchronized.Add(sync);
  std::string text;
  {
    ParamArchiveSave save(1);
    ASSERT_EQ(SerializeAIGlobals(save, saved), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    text.assign(out.str(), out.pcount());
  }
  // The local Ref keeps the group alive, so its null link after loading comes from the failed
  // search in the centre, not from the group's destruction.
  west->RemoveGroup(first.GetRef());
  AIModuleTables loaded;
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  ASSERT_EQ(SerializeAIGlobals(load, loaded), LSOK);
  load.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(SerializeAIGlobals(load, loaded), LSOK);
  SetSavedCenterLookup(std::move(previous));
  ASSERT_EQ(loaded.synchronized.Size(), 1) << text;
  const AutoArray<SynchronizedGroup>& groups = loaded.synchronized[0].groups;
  ASSERT_EQ(groups.Size(), 3) << text;
  EXPECT_EQ(groups[0].group.GetLink(), second.GetRef()) << text;
  EXPECT_EQ(groups[1].group.GetLink(), eastGroup.GetRef()) << text;
  EXPECT_EQ(groups[2].group.GetLink(), nullptr) << text;  // left its centre before the load
  EXPECT_TRUE(groups[2].active);
  EXPECT_FALSE(groups[0].active);
}

}  // namespace module_state_test
