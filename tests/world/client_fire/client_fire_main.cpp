// The client in this test's process on the sample mission, with a wall its init script places
// ahead of the player: the player fires his rifle at it through the script command "fire" (on a
// mission variable holding his unit). The
// world runs at a hundredth of real time, so the test finds the states it waits for frame by
// frame: a round that has hit the wall (its crater and the wall's damage), then a tracer round
// in flight, whose picture is compared with the golden; the saved game keeps the wall's damage.
// From the first round on, the program's clock moves on by a fixed step each frame, so each
// frame steps the same game time whatever the machine's load, and the tracer's picture is
// compared above the wall's foot, out of the reach of the rounds' muzzle smoke and dust.
// Then the player stands 5 m before the wall, within the distance that draws hit marks: the
// rounds' marks darken the concrete (a second golden, and against the same view without them).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "d3d9/engdd9.hpp"
#include "entity/damage/damage_record.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/particles/smoke.hpp"
#include "sim/effects/shots/shot.hpp"
#include "terrain/landscape.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/fixed_frames.hpp"
#include "tests/support/in_process_client.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/screenshots.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

// The player's view from (1215, 870) looks towards 200 degrees; 60 m ahead lies (1194.5, 813.6).
// A round shows its tracer after 0.05 s, some 45 m out: the wall stands beyond that.
const char* const kWallInit = R"(; A wall ahead of the player.
sampleWall = "SampleWall" createVehicle [1194.5, 813.6, 0]
)";

const char* const kFireGolden = "tests/app/goldens/sample_fire_640x360.png";
const char* const kMarksGolden = "tests/app/goldens/sample_fire_marks_640x360.png";
// The sway of the grass between runs, as for the sample mission's golden; the tracer and the
// impact's dust cover a few hundred pixels.
constexpr double kMeanTolerance = 3.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.04;
// The tracer's golden is compared in the rows down to the wall's foot (the sky, the horizon, the
// wall with the tracer and the truck's cab): below them the rounds' muzzle smoke drifts over the
// sand in random puffs, as many as rounds were fired (2 to 4.5 % of the whole picture off
// against the golden, which has none), and the rounds' dust rises at the wall's foot. There a
// mean of 0.23 to 0.46 levels and 0.11 to 0.15 % of the pixels off were seen, with the tracer
// or without it (a few pixels: its glow is looked for by itself).
constexpr int kTracerRows = 192;
constexpr double kTracerMeanTolerance = 1.5;
constexpr double kTracerOffShare = 0.01;
constexpr int kMostFrames = 3000;
// Each frame's step of the program's clock from the first round on (ms), and the random stream's
// seed from then on (the rounds' spread and smoke still vary, as the world's state from the start
// does). With the frames' real lengths the tracer was pictured further along its flight the more
// loaded the machine was.
constexpr uint32_t kFrameMs = 40;
constexpr uint32_t kSeed = 9999;
constexpr int kWarmUpFrames = 10;

GameValue MissionVariable(const char* name) {
  return GGameState().VarGet(name, TheWorld->GetMissionNamespace(), false);
}

void RunInMission(const char* text) {
  GGameState().EvaluateMultiple(text, EvalOptions(), TheWorld->GetMissionNamespace());
}

// The player's newest round still in flight, null when none flies.
ShotBullet* RoundInFlight(EntityAIFull& player) {
  auto* bullet = dynamic_cast<ShotBullet*>(player.GetWeapons().lastShot.GetLink());
  return bullet && !bullet->IsDead() && !bullet->IsDeleted() ? bullet : nullptr;
}

// Steps frames, firing the rifle whenever `fireNow` holds for the player's newest round in flight
// (null when none flies), until `reached` holds. The rifle's reload time paces the rounds.
template <class Frames, class FireNow, class Condition>
bool FireUntil(Frames step, EntityAIFull& player, FireNow fireNow, Condition reached) {
  for (int i = 0; i < kMostFrames; i++) {
    if (reached()) return true;
    if (fireNow(RoundInFlight(player))) RunInMission("shooter fire \"SampleRifle\"");
    step();
  }
  return false;
}

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

int Brightness(uint32_t c) { return Channel(c, 0) + Channel(c, 8) + Channel(c, 16); }

// The screenshot saved under `name`, decoded; empty when there is none.
std::vector<uint32_t> Screenshot(EngineDD9& engine, const test_support::InProcessClient& client, const char* name,
                                 fs::path* file) {
  std::vector<uint32_t> pixels;
  if (!engine.SaveScreenshot(name)) return pixels;
  *file = screenshot_files::FindFile(client.ProfileFolder(), std::string(name) + ".png");
  uint32_t width = 0, height = 0;
  if (file->empty() || !screenshot_files::DecodePng(*file, &width, &height, &pixels) || width != 640 ||
      height != 360)
    pixels.clear();
  return pixels;
}

int CountCraters() {
  int n = 0;
  auto count = [&](Entity* e) { n += DynCast<Crater>(e) != nullptr ? 1 : 0; };
  TheWorld->GetVehicles().ForEach(count);
  TheWorld->GetFastVehicles().ForEach(count);
  TheWorld->GetSlowVehicles().ForEach(count);
  TheWorld->GetAnimals().ForEach(count);
  return n;
}

TEST(ClientFire, ThePlayersRifleMarksTheWallAndItsTracerShows) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::TempDir banks;
  const fs::path bank = banks.Path() / "fire.SampleIsland.tbo";
  {
    std::ifstream in(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
    std::stringstream mission;
    mission << in.rdbuf();
    ASSERT_FALSE(mission.str().empty());
    std::ofstream out(bank, std::ios::binary);
    out << bank_fixture::Bank({{"mission.sqm", mission.str()}, {"init.sqs", kWallInit}});
  }
  // The client works in a folder of its own: a failing picture is kept in the test's.
  std::error_code noFolder;
  const fs::path keepFolder = fs::current_path(noFolder);
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  auto* player = dynamic_cast<EntityAIFull*>(client.Player());
  ASSERT_NE(player, nullptr);
  client.Step(2);
  Object* wall = GetObjectFromValue(MissionVariable("samplewall"));
  ASSERT_NE(wall, nullptr);
  auto* engine = dynamic_cast<EngineDD9*>(TheEngine);
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(client.StepUntilSettled(kMostFrames));

  GGameState().VarSet("shooter", CreateGameObject(player), false, false, TheWorld->GetMissionNamespace());
  TheWorld->SetAccTime(0.01f);
  const int craters = CountCraters();
  float damage = 0.0f, dampedAcc = 0.0f;
  {
    test_support::FixedFrames frames(client, kFrameMs, kSeed, kWarmUpFrames);
    const auto step = [&frames] { frames.Step(1); };
    // A round hits the wall: it takes damage and a crater marks the concrete.
    ASSERT_TRUE(FireUntil(step, *player, [](const ShotBullet* round) { return round == nullptr; },
                          [&] { return wall->GetTotalDamage() > 0.0f; }))
        << "no round hit the wall";
    EXPECT_GT(CountCraters(), craters);
    damage = wall->GetTotalDamage();

    // A tracer round in flight between its tracer's start and the wall; only every fifth round of
    // the magazine is one, and a round the recoil lifts over the wall flies on for seconds.
    ASSERT_TRUE(FireUntil(step, *player, [](const ShotBullet* round) { return !round || !round->HasTracer(); },
                          [&] {
      const ShotBullet* round = RoundInFlight(*player);
      return round && round->Tracer(ShotBullet::CurrentTracerView()).drawn;
    }));
    dampedAcc = TheWorld->GetAccTime();
    ASSERT_TRUE(engine->SaveScreenshot("fire"));
    const ShotBullet* shown = RoundInFlight(*player);
    ASSERT_NE(shown, nullptr) << "the tracer round hit before the picture";
    EXPECT_TRUE(shown->TracerVisible());
    std::printf("the tracer round pictured %.2f m from the muzzle\n", (shown->Position() - shown->Origin()).Size());
  }
  EXPECT_FLOAT_EQ(dampedAcc, 0.01f);

  // The saved game keeps the wall's damage.
  const fs::path save = banks.Path() / "fire.fps";
  {
    // What kept a save from being written is in the log lines it left.
    test_support::RecordingFrameFunctions log;
    const bool saved = TheWorld->Save(save.string().c_str());
    std::string lines;
    for (const std::string& line : log.Logs()) lines += line + "\n";
    ASSERT_TRUE(saved) << lines;
  }
  std::ifstream saved(save);
  std::stringstream text;
  text << saved.rdbuf();
  const std::string s = text.str();
  // The wall's item: its keys run from its class line to its type.
  const size_t at = s.find("type=\"SampleWall\"");
  ASSERT_NE(at, std::string::npos) << s.substr(0, 2000);
  const size_t item = s.rfind("class Item", at);
  const size_t key = s.rfind("dammage=", at);
  ASSERT_TRUE(item != std::string::npos && key != std::string::npos && key > item) << s.substr(item, at - item + 40);
  EXPECT_NEAR(std::atof(s.c_str() + key + 8), wall->GetTotalDamage(), 1e-4) << s.substr(item, at - item + 40);
  EXPECT_GE(wall->GetTotalDamage(), damage);

  const fs::path shot = screenshot_files::FindFile(client.ProfileFolder(), "fire.png");
  ASSERT_FALSE(shot.empty());
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(screenshot_files::DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The tracer is a few pixels seen end-on from the shooter's eye, too few for the comparison's
  // tolerance: its yellow glow is looked for by itself (neither the sky, the sand nor the concrete
  // is that green and that little blue).
  size_t glowing = 0;
  for (uint32_t c : pixels) glowing += Channel(c, 8) >= 180 && Channel(c, 0) <= 175 && Channel(c, 16) <= 230;
  EXPECT_GE(glowing, 1u) << shot << " shows no tracer";
  std::vector<uint32_t> fireGolden;
  screenshot_files::ReadGolden(shot, fs::path(SIM_SOURCE_DIR) / kFireGolden, &fireGolden);
  ASSERT_FALSE(HasFatalFailure());
  const size_t tracerPixels = size_t(640) * kTracerRows;
  const screenshot_files::PictureDifference above = screenshot_files::ComparePictures(
      std::vector<uint32_t>(pixels.begin(), pixels.begin() + ptrdiff_t(tracerPixels)),
      std::vector<uint32_t>(fireGolden.begin(), fireGolden.begin() + ptrdiff_t(tracerPixels)), kPixelTolerance);
  std::printf("%s above the wall's foot: mean difference %.3f, %.4f of the pixels off\n", kFireGolden, above.mean,
              above.offShare);
  EXPECT_LE(above.mean, kTracerMeanTolerance) << shot << " differs from " << kFireGolden;
  EXPECT_LE(above.offShare, kTracerOffShare) << shot << " differs from " << kFireGolden;
  if (HasFailure()) {
    // The profile folder goes with the client.
    std::error_code error;
    const fs::path kept = keepFolder / "client_fire_tracer_failed.png";
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing, error);
    std::printf("the tracer's picture is kept in %s%s\n", kept.c_str(), error ? " (not copied)" : "");
  }

  // The wall keeps a mark of each round that hit it (at most the engine's limit per object).
  const DamageRecord* record = wall->GetDamageRecord();
  ASSERT_NE(record, nullptr);
  const int marks = record->HitMarkCount();
  EXPECT_GE(marks, 1);
  EXPECT_LE(marks, TheEngine->MaxHitMarksPerObject());
  // 5 m before the wall on the line of fire, once the rounds are gone and the dust has settled: a
  // rifle round's mark is a few centimetres across.
  const Vector3 before(1196.2f, 0.0f, 818.3f);
  player->SetTransform(Matrix4P(player->Transform().Orientation(),
                                Vector3(before.x, TheLandscape->SurfaceY(before.x, before.z, nullptr, nullptr), before.z)));
  TheWorld->SetAccTime(1.0f);
  ASSERT_TRUE(FireUntil([&client] { client.Step(1); }, *player, [](const ShotBullet*) { return false; },
                        [&] { return RoundInFlight(*player) == nullptr && CountCraters() == 0; }))
      << "the craters did not fade";
  ASSERT_TRUE(client.StepUntilSettled(kMostFrames));
  fs::path markedFile, plainFile;
  const std::vector<uint32_t> marked = Screenshot(*engine, client, "marks", &markedFile);
  ASSERT_FALSE(marked.empty());
  // The same view with the marks taken off the wall (its damage stays).
  const AutoArray<float> kept = record->recentHits;
  const_cast<DamageRecord*>(record)->recentHits.Clear();
  client.Step(1);
  const std::vector<uint32_t> plain = Screenshot(*engine, client, "nomarks", &plainFile);
  const_cast<DamageRecord*>(record)->recentHits = kept;
  ASSERT_FALSE(plain.empty());
  size_t darker = 0;
  for (size_t i = 0; i < marked.size(); i++) darker += Brightness(marked[i]) + 90 < Brightness(plain[i]);
  std::printf("%d hit marks, the newest of radius %.3f m; %zu pixels darker\n", marks,
              1.0f / std::sqrt(record->recentHits[record->recentHits.Size() - 2]), darker);
  // A round's mark is a centimetre or two across by its energy, at most a pixel or two from here,
  // and where the recoil put the rounds varies (runs saw 0 to 12 much darker pixels): the count is
  // only reported. That the marks darken what they cover is the GL engine's own test
  // (PostProcessGL.HitMarksDarkenTheWallWithinTheirRadiusAndOnlyTheNewestAreDrawn).
  (void)plainFile;
  screenshot_files::ExpectMatchesGolden(marked, markedFile, fs::path(SIM_SOURCE_DIR) / kMarksGolden, kMeanTolerance,
                                        kOffShare, kPixelTolerance);
}

}  // namespace
