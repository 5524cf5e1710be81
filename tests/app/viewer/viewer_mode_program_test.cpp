// The program in viewer mode as the terrain editor starts it ("-brakkor -connect=..."), driven
// by this test as the editor over the link: the viewer announces itself, applies the terrain the
// editor sends, reports where its cursor stands on that terrain and quits when told.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/viewer/plv_viewer_exchange.hpp"
#include "../program_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

namespace fs = std::filesystem;
using program_fixture::Program;
using program_fixture::ReadAll;

constexpr uint32_t kGuardMs = static_cast<uint32_t>(program_fixture::kGuardSeconds) * 1000u;

// What the viewer reports, as the editor hears it.
struct ViewerReports : PlvViewerReceiver {
  int32_t version = 0;
  std::vector<SMoveObjectPosMessData> cursorMoves;
  void LinkVersion(int32_t v) override { version = v; }
  void CursorMove(const SMoveObjectPosMessData& d) override { cursorMoves.push_back(d); }
};

STexturePosMessData Point(int x, int z, float h) {
  STexturePosMessData r;
  r.nX = x;
  r.nZ = z;
  r.SetHeight(h);
  return r;
}

TEST(ViewerModeProgram, TheEditorBuildsATerrainTheCursorStandsOnItAndTheViewerQuitsWhenTold) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "800x600x24")) << why;
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  // The editor listens first; the viewer connects as it starts.
  const std::string socketPath = (dir.Path() / "editor.sock").string();
  PlvViewerListener listener;
  ASSERT_TRUE(listener.ListenLocal(socketPath));
  Ref<ViewerReports> reports(new ViewerReports);

  Program program(dir);
  test_support::ChildStartOptions options;
  // No leak check for this viewer, as for the client window test: at its exit the checker
  // sometimes reads a stale dynamic-TLS entry of the unloaded GL driver and crashes.
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-brakkor", "-window", "-x=320", "-y=240", "-nosound", "-connect=pipe\\" + socketPath,
                 "-profiles=" + profiles.string()},
                options);
  Ref<IPlvViewerExchange> editor = listener.Accept(reports.GetRef(), static_cast<int>(kGuardMs));
  ASSERT_TRUE(editor.NotNull()) << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");

  // The viewer announces the link's version.
  Ref<SPosMessage> message;
  ASSERT_EQ(editor->WaitForMessage({PMLinkVersion}, message, kGuardMs), kPlvDone);
  ASSERT_TRUE(editor->DispatchPosMessage(*message) == kPlvDone);
  EXPECT_EQ(reports->version, 5);

  // A new terrain of 32 x 32 points 10 m apart, a hill of 20 m around (100, 100), and the
  // cursor sent there.
  SLandscapePosMessData land;
  land.textureRangeX = land.textureRangeZ = 32;
  land.landRangeX = land.landRangeZ = 32;
  land.landGridSize = 10.0f;
  editor->LandscapeReset(land, "");
  std::vector<STexturePosMessData> hill;
  for (int z = 9; z <= 11; z++)
    for (int x = 9; x <= 11; x++) hill.push_back(Point(x, z, 20.0f));
  editor->HeightSetBlock(hill.data(), static_cast<int32_t>(hill.size()));
  SMoveObjectPosMessData to;
  to.transform[0][0] = to.transform[1][1] = to.transform[2][2] = 1.0f;
  to.transform[0][3] = 100.0f;
  to.transform[2][3] = 100.0f;
  editor->CursorMove(to);
  ASSERT_EQ(editor->LastResult(), kPlvDone);

  // The viewer's cursor reports its place: on the hill at its height of 1 m above the ground.
  bool onHill = false;
  while (!onHill) {
    const int result = editor->WaitForMessage({PMCursorMove}, message, kGuardMs);
    ASSERT_EQ(result, kPlvDone) << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
    editor->DispatchPosMessage(*message);
    const SMoveObjectPosMessData& last = reports->cursorMoves.back();
    onHill = last.transform[0][3] == 100.0f && last.transform[2][3] == 100.0f;
    if (onHill) {
      EXPECT_NEAR(last.transform[1][3], 21.0f, 1e-3f);
    }
  }

  // Quit ends the program in order.
  editor->Quit();
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
}

}  // namespace
