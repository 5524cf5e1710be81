/*
 * Tests process-wide program state and the helpers around it, from pause and input decisions to
 * child-process lists, mod lists and registry values. The decision tests set global flags from
 * tables, row by row, under a fixture that saves the flags when built and puts them back when
 * destroyed, so that one test cannot colour the next. The process list tests run real shell
 * children, some held open until a file appears, which lets waiting threads be observed before the
 * child ends. The shut-down test needs a process of its own.
 */
#include "app/diagnostics/app_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/process_list.hpp"
#include "app/entry_point.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/thread.hpp"
#include "support/temp_dir.hpp"

namespace {

// A world whose two answers are plain fields. Tests hand its address to SetAppWorldState and
// change the fields between rows, so the object has to live as long as the calls that consult it.
struct FakeWorld : AppWorldState {
  bool simulation = false;
  bool scene = false;
  bool SimulationEnabled() const override { return simulation; }
  bool SceneVisible() const override { return scene; }
};

// Saves and restores every flag and setting the tests change.
class AppStateTest : public ::testing::Test {
protected:
  AppStateTest()
      : active_(AppActive), minimized_(AppMinimized), modal_(InModalLoop), redraw_(RedrawRequested),
        server_(IsDedicatedServer()), pause_(PauseAllowed()), windowed_(Windowed()),
        viewer_(ViewerMode()), world_(GetAppWorldState()), progress_(IsLoadingProgressCurrent()),
        port_(GetNetworkPort()), hostPort_(GetHostPort()) {}
  ~AppStateTest() override {
    AppActive = active_;
    AppMinimized = minimized_;
    InModalLoop = modal_;
    RedrawRequested = redraw_;
    SetDedicatedServer(server_);
    SetPauseAllowed(pause_);
    SetWindowed(windowed_);
    SetViewerMode(viewer_);
    SetAppWorldState(world_);
    SetLoadingProgressCurrent(progress_);
    // The network port has to go back before the host port, because SetNetworkPort sets both. In
    // the opposite order the saved host port would be overwritten by the network port.
    SetNetworkPort(port_);
    SetHostPort(hostPort_);
  }

  bool active_, minimized_, modal_, redraw_, server_, pause_, windowed_, viewer_;
  AppWorldState* world_;
  bool progress_;
  int port_, hostPort_;
};

TEST_F(AppStateTest, PauseDecision) {
  struct {
    bool server, pauseAllowed, active, minimized, modal, paused;
  } const cases[] = {
      {false, true, true, false, false, false},   // running in front
      {false, true, false, false, false, true},   // inactive
      {false, true, true, true, false, true},     // minimised
      {false, true, true, false, true, true},     // modal loop
      {true, true, false, true, true, false},     // a dedicated server never pauses
      {false, false, false, true, true, false},   // `nopause`
  };
  for (const auto& c : cases) {
    SetDedicatedServer(c.server);
    SetPauseAllowed(c.pauseAllowed);
    AppActive = c.active;
    AppMinimized = c.minimized;
    InModalLoop = c.modal;
    EXPECT_EQ(IsAppPaused(), c.paused) << c.server << c.pauseAllowed << c.active << c.minimized << c.modal;
    // Input activity depends on the active and minimised flags alone: the modal-loop row is paused
    // and still counts as input active.
    EXPECT_EQ(IsInputActive(), c.active && !c.minimized);
  }
}

TEST_F(AppStateTest, InputDecisions) {
  FakeWorld world;
  // The last two columns are the answers of ShouldReadInput and ReadInputThisFrame. They part for
  // an inactive window that has a redraw request or a simulating world that may not pause: input
  // should be read, but not in this frame. With the viewer on, the redraw row gives true for both.
  struct {
    bool active, minimized, redraw, pauseAllowed, worldExists, simulation, viewer, windowed;
    bool should, thisFrame;
  } const cases[] = {
      {true, false, false, true, false, false, false, false, true, true},
      {true, true, false, true, false, false, false, true, false, false},    // minimised
      {false, false, true, true, false, false, false, true, true, false},    // redraw, windowed
      {false, false, true, true, false, false, true, false, true, true},     // redraw, viewer
      {false, false, true, true, false, false, false, false, false, false},  // full screen
      {false, false, false, false, true, true, false, true, true, false},    // unpaused world
      {false, false, false, false, true, false, true, false, false, false},  // world not simulating
      {false, false, false, false, false, false, true, false, false, false}, // no world
      {false, false, false, true, true, true, true, false, false, false},    // pausing allowed
  };
  for (const auto& c : cases) {
    AppActive = c.active;
    AppMinimized = c.minimized;
    RedrawRequested = c.redraw;
    SetPauseAllowed(c.pauseAllowed);
    world.simulation = c.simulation;
    SetAppWorldState(c.worldExists ? &world : nullptr);
    SetViewerMode(c.viewer);
    SetWindowed(c.windowed);
    // The pointer difference is the row's index from 0, so a failure message tells which row
    // broke.
    EXPECT_EQ(ShouldReadInput(), c.should) << &c - cases;
    EXPECT_EQ(ReadInputThisFrame(), c.thisFrame) << &c - cases;
  }
}

TEST_F(AppStateTest, GameSceneRunsOnlyWithASimulatedVisibleWorldAndNoProgress) {
  FakeWorld world;
  // The first row is the only one that runs. The others each change one condition of it: progress
  // shown, no simulation, no visible scene, no world.
  struct {
    bool worldExists, simulation, scene, progress, running;
  } const cases[] = {
      {true, true, true, false, true},  {true, true, true, true, false}, {true, false, true, false, false},
      {true, true, false, false, false}, {false, true, true, false, false},
  };
  for (const auto& c : cases) {
    world.simulation = c.simulation;
    world.scene = c.scene;
    SetAppWorldState(c.worldExists ? &world : nullptr);
    SetLoadingProgressCurrent(c.progress);
    EXPECT_EQ(IsGameSceneRunning(), c.running) << &c - cases;
  }
}

TEST_F(AppStateTest, PortOptionSetsBothPortsAndTheSessionOnlyTheHostPort) {
  SetNetworkPort(2400);
  EXPECT_EQ(GetNetworkPort(), 2400);
  EXPECT_EQ(GetHostPort(), 2400);
  SetHostPort(2500);
  EXPECT_EQ(GetNetworkPort(), 2400);
  EXPECT_EQ(GetHostPort(), 2500);
}

TEST(AppState, VersionToNumber) {
  // The result is the version in thousandths, so 1.6 and 1.60 both give 1600. Digits after the
  // third decimal are cut, not rounded (1.6059 gives 1605), trailing letters are ignored, text
  // without a number and null give 0, and a value too large for the type stops at INT32_MAX.
  struct {
    const char* text;
    int32_t number;
  } const cases[] = {{"1.60", 1600},   {"1.6", 1600},  {"2", 2000},      {"10", 10000},   {"1.605", 1605},
                     {"1.6059", 1605}, {"0.5", 500},   {"", 0},          {"x", 0},        {nullptr, 0},
                     {"1.6b", 1600},   {".25", 250},   {"99999999999", INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(VersionToNumber(c.text), c.number) << (c.text ? c.text : "null");
}

TEST(AppState, FloatingPointModeMasksExceptionsFlushesResultsAndClearsFlags) {
  const uint32_t saved = platform::GetFpuState();
  platform::SetFpuState(0x1F80 | 0x3F | 0x6000);  // flags pending, rounding toward zero
  SetFloatingPointMode();
  // 0x9F80 is the mask bits 0x1F80 plus 0x8000, the flush bit. The pending flags 0x3F and the
  // rounding bits 0x6000 set above must therefore both be gone.
  EXPECT_EQ(platform::GetFpuState(), 0x9F80u);
  platform::SetFpuState(saved);
}

std::vector<char> gInitOrder;

TEST(AppState, InitCallbacksRunByPriorityLastRegisteredFirstAmongEquals) {
  gInitOrder.clear();
  static InitCallbackNode a{nullptr, 5, [] { gInitOrder.push_back('a'); }};
  static InitCallbackNode b{nullptr, 1, [] { gInitOrder.push_back('b'); }};
  static InitCallbackNode c{nullptr, 5, [] { gInitOrder.push_back('c'); }};
  static InitCallbackNode d{nullptr, 3, [] { gInitOrder.push_back('d'); }};
  static InitCallbackNode none{nullptr, 2, nullptr};
  // The node a is registered twice on purpose. By priority the order is b (1), none (2, whose null
  // callback is skipped), d (3), then c before a, since c came later at priority 5. Had the second
  // registration moved a to the front of its equals, the result would be bdac.
  for (InitCallbackNode* n : {&a, &b, &c, &d, &none, &a}) RegisterInitCallback(*n);
  RunInitCallbacks();
  // The registrations outlast the test body, so they are taken out again, or a later run of the
  // callbacks would call these too.
  for (InitCallbackNode* n : {&a, &b, &c, &d, &none}) UnregisterInitCallback(*n);
  EXPECT_EQ(std::string(gInitOrder.begin(), gInitOrder.end()), "bdca");
}

TEST(ProcessList, AddReturnsOnceBelowTheLimitAndWaitAllEmptiesTheList) {
  ProcessList single(1);
  single.WaitAll();  // empty: returns at once
  platform::ChildProcess failing;
  ASSERT_TRUE(failing.Start("/bin/sh", {"-c", "exit 3"}));
  single.Add("converter", std::move(failing));
  // With a limit of 1, Add comes back only when fewer than one child is left, which means it
  // waited for the child just added.
  EXPECT_EQ(single.Count(), 0);  // Add waited for the child
  EXPECT_EQ(single.LastExitCode(), 3);

  ProcessList two(2);
  platform::ChildProcess first, second;
  ASSERT_TRUE(first.Start("/bin/sh", {"-c", "exit 0"}));
  two.Add("first", std::move(first));
  EXPECT_EQ(two.Count(), 1);
  ASSERT_TRUE(second.Start("/bin/sh", {"-c", "exit 0"}));
  two.Add("second", std::move(second));
  // With a limit of 2 the second Add has to wait until one of the two children has ended, so one
  // entry remains.
  EXPECT_EQ(two.Count(), 1);
  two.WaitAll();
  EXPECT_EQ(two.Count(), 0);
  EXPECT_EQ(two.LastExitCode(), 0);
  EXPECT_FALSE(two.WaitOne(0));
}

// A child that runs until the file `go` exists in `folder`.
platform::ChildProcess StartWaitingChild(const test_support::TempDir& folder) {
  platform::ChildProcess child;
  // The folder is the child's working directory, which is why the script can test for the bare
  // name go and why writing that file there releases it.
  EXPECT_TRUE(child.Start("/bin/sh", {"-c", "while [ ! -e go ]; do sleep 0.01; done"}, folder.Str()));
  return child;
}

// Loader threads add converters while others ask what is pending: an entry is there from the
// call of Add on, and asking never waits for the child that Add waits for.
TEST(ProcessList, AnEntryIsSeenWhileItsAddStillWaits) {
  test_support::TempDir dir;
  ProcessList list(1);
  std::thread adder([&] { list.Add("tex.taa", StartWaitingChild(dir)); });
  while (!list.Contains("tex.taa")) std::this_thread::yield();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Name(0), "tex.taa");
  EXPECT_FALSE(list.Contains("other.taa"));
  // The one waiter is the adder thread, still inside Add.
  EXPECT_EQ(list.Waiters(), 1);
  // A second caller queues behind the first one's wait.
  std::thread all([&] { list.WaitAll(); });
  while (list.Waiters() < 2) std::this_thread::yield();
  EXPECT_TRUE(list.Contains("tex.taa"));
  // The file may be written only after both waiters have been seen. Written earlier, it could let
  // the child end before the second thread queues, and the loop above would wait for a count of 2
  // that never comes.
  dir.WriteFile("go", "");
  adder.join();
  all.join();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Waiters(), 0);
  EXPECT_EQ(list.LastExitCode(), 0);
}

// The shut-down waits for a converter that a loader still waits for. Run in a child process
// started afresh: the shut-down stops the process-wide services.
int ShutDownWithAConverterRunning() {
  // Returns 0 when the shut-down waited and left the list empty, 2 when it ended while the
  // converter was still running, and 3 when entries remain. The result becomes the exit status of
  // the death test.
  test_support::TempDir dir;
  std::thread loader([&] { GlobalProcessList().Add("tex.taa", StartWaitingChild(dir)); });
  while (!GlobalProcessList().Contains("tex.taa")) std::this_thread::yield();
  AppStarted = true;
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    Shutdown();
    done = true;
  });
  // The loader waits for the converter; the shut-down is the second waiter, unless it ended.
  while (!done && GlobalProcessList().Waiters() < 2) std::this_thread::yield();
  const bool waited = !done;
  // Written even if the shut-down did not wait, since the loader thread can be joined only once
  // its child has ended.
  dir.WriteFile("go", "");
  loader.join();
  stopper.join();
  if (!waited) return 2;
  return GlobalProcessList().Count() == 0 ? 0 : 3;
}

TEST(ProcessList, TheShutDownWaitsForConvertersStillRunning) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style starts the test binary again for the death test instead of only forking,
  // so the child does not inherit the state of earlier tests. The old style is put back below
  // because the flag is global.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _Exit skips static destructors and exit handlers, so nothing runs after the shut-down that
  // could alter the status.
  EXPECT_EXIT(std::_Exit(ShutDownWithAConverterRunning()), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace

namespace {

TEST(AppState, ModChecksOverHashesAndNamePrefixes) {
  const std::vector<std::string> hashes = {"A1B2", "ffee", "0000"};
  const std::vector<std::string> names = {"Desert Pack", "Islands", "Weapons Extra"};
  // The same list text goes to both checks, which ignore case. Hashes must match whole, while an
  // item matches a name if the name begins with it: desert is no known hash, so it is missing, but
  // it begins Desert Pack, so it is not unmatched. An empty or null list asks for nothing and
  // passes both.
  struct {
    const char* list;
    bool missing;    // IsAnyModMissing over the hashes
    bool unmatched;  // IsAnyItemUnmatched over the names
  } const cases[] = {
      {"", false, false},
      {nullptr, false, false},
      {"a1b2", false, true},
      {"A1B2;FFEE;0000", false, true},
      {"a1b2;dead", true, true},
      {"desert", true, false},
      {"DESERT PACK;isl;weapons", true, false},
      {"Desert Pack 2", true, true},  // longer than every name it could begin
      {"islands;tanks", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAnyModMissing(c.list, hashes), c.missing) << (c.list ? c.list : "null");
    EXPECT_EQ(IsAnyItemUnmatched(c.list, names), c.unmatched) << (c.list ? c.list : "null");
  }
  const std::string saved = GetModListText();
  EXPECT_EQ(BuildModListText(hashes), "A1B2;ffee;0000");
  EXPECT_EQ(GetModListText(), "A1B2;ffee;0000");
  EXPECT_EQ(BuildModListText({}), "");
  // Building a list also stores it. The saved text goes in as a single element, so it comes back
  // whole, including any semicolons it holds.
  BuildModListText({saved});
}

TEST(AppState, ToolRegistryValueIsEmptyWithoutKeyOrValueAndCutAt1024Bytes) {
  test_support::TempDir dir;
  platform::Registry registry;
  ASSERT_TRUE(registry.Open(dir.Str()));
  std::string place;
  EXPECT_EQ(ReadToolRegistryValue(registry, "path", &place), "");
  // The place is filled in although neither key nor value exists yet, so a caller can name where
  // it looked.
  EXPECT_EQ(place, "HKEY_LOCAL_MACHINE/Software\\QXStudio\\Tessler/path");
  ASSERT_TRUE(registry.SetString("HKEY_LOCAL_MACHINE\\Software\\QXStudio\\Tessler", "path", "/opt/tools"));
  ASSERT_TRUE(registry.SetString("HKEY_LOCAL_MACHINE\\Software\\QXStudio\\Tessler", "long", std::string(1500, 'x')));
  // The value was stored as path, so the lookup ignores case.
  EXPECT_EQ(ReadToolRegistryValue(registry, "PATH"), "/opt/tools");
  EXPECT_EQ(ReadToolRegistryValue(registry, "missing"), "");
  EXPECT_EQ(ReadToolRegistryValue(registry, "long"), std::string(1024, 'x'));
}

}  // namespace
