// The client in this test's process on the sample mission with the player as the driver of the
// sample tank: a mine laid with "createMine" (run in the mission's namespace) on the road ahead
// of it. The driving key ("CarForward", held through the program's own input as a player holds
// it) takes the tank onto the mine, which goes off under it at one of its checks; a script
// camera beside the road shows the blast (a golden), and the saved game has no mine and a
// damaged tank. Then a soldier of the player's group throws a smoke grenade, which smokes where
// it comes to rest, and a script camera 12 m from it shows the smoke (a golden).
//
// From the drive on, the program's clock moves on by a fixed step each frame and the world's
// random stream restarts from a fixed seed, so the blast is pictured at the same age in every
// run: with the frames' real lengths it was pictured at any age from one frame to the next, and
// its dust covered anything from 1 to 100 % of the view. The world's state from the start in
// real time still differs (how many draws each frame takes), so the mine's checks and the
// blast's puffs still vary: the tank sets it off 3 to 6 m short of it. The thrower is put where
// his AI takes him, facing north, before he throws, so the grenade comes to rest at the same
// place in every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "d3d9/engdd9.hpp"
#include "model/lod_shape.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/particles/particles.hpp"
#include "sim/effects/shots/special_shells.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/fixed_frames.hpp"
#include "tests/support/in_process_client.hpp"
#include "tests/support/screenshots.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

// The tank stands at (1215, 870) facing north, the thrower 6 m to its left and behind; the mine
// lies 14 m ahead of the tank, on its line.
constexpr float kMineX = 1215.0f, kMineZ = 884.0f;
// Where the thrower lets the smoke grenade go: his place in the formation behind the tank once it
// has driven onto the mine.
constexpr float kThrowX = 1201.5f, kThrowZ = 856.5f;
const char* const kLayMine = R"(mine1 = createMine ["SampleMineItem", [1215, 884, 0], [], 0])";

// Each frame's step once the drive begins (ms), and the random stream's seed from then on.
constexpr uint32_t kFrameMs = 40;
constexpr uint32_t kSeed = 165;
constexpr int kWarmUpFrames = 10;

// USB HID usage of the W key ("CarForward" in the default controls).
constexpr uint32_t kKeyW = 0x1A;
constexpr int kMostFrames = 4000;

// The harbour mission with the player's group cut down to the player, driving the sample tank,
// and one soldier named "thrower"; empty when the mission's text is not as expected.
std::string TankMission() {
  std::ifstream in(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  std::stringstream text;
  text << in.rdbuf();
  std::string mission = text.str();
  const std::string from = "\t\t\tclass Vehicles\n\t\t\t{\n\t\t\t\titems=4;";
  const size_t group = mission.find(from);
  if (group == std::string::npos) return std::string();
  const size_t end = mission.find("\n\t\t\t};", group);
  if (end == std::string::npos) return std::string();
  const std::string units = R"(			class Vehicles
			{
				items=2;
				class Item0
				{
					position[]={1215,10,870};
					azimut=0;
					id=0;
					side="WEST";
					vehicle="SampleTank";
					player="PLAYER DRIVER";
					leader=1;
					rank="SERGEANT";
					text="player1";
				};
				class Item1
				{
					position[]={1209,10,866};
					azimut=0;
					id=1;
					side="WEST";
					vehicle="SampleSoldier";
					text="thrower";
				};)";
  return mission.substr(0, group) + units + mission.substr(end);
}

GameValue MissionVariable(const char* name) {
  return GGameState().VarGet(name, TheWorld->GetMissionNamespace(), false);
}

void RunInMission(const char* text) {
  GGameState().EvaluateMultiple(text, EvalOptions(), TheWorld->GetMissionNamespace());
}

float HorizontalDistance(const Vector3& p, float x, float z) { return std::hypot(p.x - x, p.z - z); }

// The particles within 8 m of the point, across the ground.
int SmokePuffsNear(const Vector3& point) {
  int n = 0;
  const RefArray<Entity>& effects = TheWorld->GetTransients();
  for (int i = 0; i < effects.Size(); i++) {
    if (dynamic_cast<CParticle*>(effects[i].GetRef()) && HorizontalDistance(effects[i]->Position(), point.x, point.z) < 8.0f) {
      n++;
    }
  }
  return n;
}

// Whether every particle within 8 m of the point has the first level of its model loaded.
bool ParticleModelsLoaded(const Vector3& point) {
  const RefArray<Entity>& effects = TheWorld->GetTransients();
  for (int i = 0; i < effects.Size(); i++) {
    if (!dynamic_cast<CParticle*>(effects[i].GetRef()) || HorizontalDistance(effects[i]->Position(), point.x, point.z) >= 8.0f)
      continue;
    const LODShape* shape = effects[i]->GetShape();
    const ShapeRef* level = shape ? shape->LevelRef(0) : nullptr;
    if (level && !level->IsLoaded()) return false;
  }
  return true;
}

// Frames with the program's clock held still (the world all but stops) until the particles near
// `point` have their model loaded and the textures the last frame drew have every level it asked
// for: both are loaded within the frame's time budget (the textures on the bank's job threads
// too), so on a loaded machine a new effect may still be loading, and drawn with nothing, when
// its frames have been counted. The frames held, or -1 when it was still loading after
// kMostFrames.
int HoldUntilLoaded(test_support::InProcessClient& client, EngineDD9& engine, const Vector3& point) {
  for (int i = 0; i < kMostFrames; i++) {
    const AbstractTextBank* bank = engine.TextBank();
    const bool textures = !bank || (bank->PendingLoadCount() == 0 && bank->ShortUseCount() == 0);
    if (textures && ParticleModelsLoaded(point)) return i;
    client.Step(1);
  }
  return -1;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Saves the game and counts the mines in it; -1 when it cannot be saved.
int SavedMines(const fs::path& file) {
  if (!TheWorld->Save(file.string().c_str())) return -1;
  const std::string s = ReadText(file);
  int n = 0;
  for (size_t at = s.find("type=\"SampleMine\""); at != std::string::npos; at = s.find("type=\"SampleMine\"", at + 1)) n++;
  return n;
}

// The smoke's golden. Its puffs lie where the random draws put them (a mean of 13 to 18 levels
// between whole pictures), so the golden is compared in the band of sand below the smoke (a
// mean of 2 to 3 there, no pixel off), and the crop above the grenade must be largely the
// smoke's grey (0.47 to 0.68 of it in five runs; none without the smoke: the sky is blue, the
// sand yellow).
const char* const kSmokeGolden = "tests/app/goldens/smoke_grenade_640x360.png";
constexpr int kGrownPuffs = 60;
constexpr int kBandTop = 270;
constexpr double kMeanTolerance = 5.0;
constexpr double kOffShare = 0.04;
constexpr int kPixelTolerance = 24;
constexpr double kSmokeGreyShare = 0.3;

// The blast's golden, pictured this many frames after the mine went off from this far east of
// it. The dust is made of random puffs, so pictures of it differ from run to run (a mean of 14
// levels, a quarter of the pixels off): the crop (x0, y0, x1, y1) around the mine must be
// largely the dust's grey (0.58 to 1.00 of it in eleven runs; none without the blast: the sand
// is yellow, the sky blue), and the golden is compared in the strips left and right of the
// dust, which show the house, the far hill and the parked car. There the eye's accommodation
// to the dust shifts the whole picture, the more the larger the cloud: a mean of 2 to 11 levels
// was seen in the outer 100 px, where a large cloud's edge also reached (up to 15 % of the
// pixels off); the outer 64 px keep the house's end, the hill and the car clear of it.
const char* const kBlastGolden = "tests/app/goldens/mine_blast_640x360.png";
constexpr int kBlastFrames = 10;
constexpr float kBlastCamera = 60.0f;
constexpr int kDustBox[4] = {200, 60, 440, 300};
constexpr double kDustShare = 0.3;
constexpr int kDustLeft = 64, kDustRight = 576;
constexpr double kBesideDustMeanTolerance = 14.0;
constexpr double kBesideDustOffShare = 0.08;

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// The share of the crop's pixels that are a light grey (channels within 16 of each other, each
// above 100): the smoke, not the sky, the sand or the grass.
double GreyShare(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1) {
  size_t n = 0;
  for (int y = y0; y < y1; y++) {
    for (int x = x0; x < x1; x++) {
      const uint32_t c = pixels[size_t(y) * 640 + size_t(x)];
      const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
      if (std::abs(r - g) <= 16 && std::abs(g - b) <= 16 && std::abs(r - b) <= 16 && r > 100 && b > 100) n++;
    }
  }
  return double(n) / double((x1 - x0) * (y1 - y0));
}

// The share of the crop's pixels that are a dull, darker grey (channels within 36 of each other,
// none below 60 or above 200): the blast's dust, not the sky, the sand or the house's walls. The
// dust's random puffs run from grey to a brownish grey (channels 20 to 27 apart were seen); the
// sand's are about 50 apart, the sky's 48.
double DustShare(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1) {
  size_t n = 0;
  for (int y = y0; y < y1; y++) {
    for (int x = x0; x < x1; x++) {
      const uint32_t c = pixels[size_t(y) * 640 + size_t(x)];
      const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
      const int lo = std::min({r, g, b}), hi = std::max({r, g, b});
      if (hi - lo <= 36 && lo >= 60 && hi <= 200) n++;
    }
  }
  return double(n) / double((x1 - x0) * (y1 - y0));
}

// The picture's strips left of kDustLeft and right of kDustRight.
std::vector<uint32_t> BesideTheDust(const std::vector<uint32_t>& pixels) {
  std::vector<uint32_t> strips;
  if (pixels.size() != size_t(640) * 360) return strips;
  for (int y = 0; y < 360; y++) {
    const auto row = pixels.begin() + ptrdiff_t(y) * 640;
    strips.insert(strips.end(), row, row + kDustLeft);
    strips.insert(strips.end(), row + kDustRight, row + 640);
  }
  return strips;
}

// The screenshot saved under `name`, decoded; empty when there is none.
std::vector<uint32_t> Screenshot(EngineDD9& engine, const test_support::InProcessClient& client, const char* name,
                                 fs::path* file) {
  std::vector<uint32_t> pixels;
  if (!engine.SaveScreenshot(name)) return pixels;
  *file = screenshot_files::FindFile(client.ProfileFolder(), std::string(name) + ".png");
  uint32_t width = 0, height = 0;
  if (file->empty() || !screenshot_files::DecodePng(*file, &width, &height, &pixels) || width != 640 || height != 360)
    pixels.clear();
  return pixels;
}

// A failing picture is copied out of the client's profile folder, which goes with the client.
void KeepFailedPicture(const fs::path& shot, const fs::path& kept) {
  std::error_code error;
  fs::copy_file(shot, kept, fs::copy_options::overwrite_existing, error);
  std::printf("the picture is kept in %s%s\n", kept.c_str(), error ? " (not copied)" : "");
}

TEST(ClientMine, ThePlayerDrivesTheTankOntoTheMineAndAThrownSmokeGrenadeSmokes) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::TempDir banks;
  const fs::path bank = banks.Path() / "mine.SampleIsland.tbo";
  {
    const std::string mission = TankMission();
    ASSERT_FALSE(mission.empty());
    std::ofstream out(bank, std::ios::binary);
    out << bank_fixture::Bank({{"mission.sqm", mission}});
  }
  // The client works in a folder of its own: a failing picture is kept in the test's.
  std::error_code noFolder;
  const fs::path keepFolder = fs::current_path(noFolder);
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  Entity* player = client.Player();
  ASSERT_NE(player, nullptr);
  client.Step(2);
  auto* tank = dynamic_cast<EntityAIFull*>(player->GetInVehicleLink());
  ASSERT_NE(tank, nullptr) << "the player is not in the tank";
  auto* engine = dynamic_cast<EngineDD9*>(TheEngine);
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(client.StepUntilSettled(kMostFrames));
  test_support::FixedFrames frames(client, kFrameMs, kSeed, kWarmUpFrames);
  RunInMission(kLayMine);
  Ref<Entity> mine(DynCast<Mine>(GetObjectFromValue(MissionVariable("mine1"))));
  ASSERT_NE(mine, nullptr) << "createMine laid no mine";
  EXPECT_NEAR(HorizontalDistance(mine->Position(), kMineX, kMineZ), 0.0f, 0.01f);
  const Vector3 start = tank->Position();
  EXPECT_EQ(tank->GetTotalDamage(), 0.0f);
  // The harbour mission lays a mine of its own far away: the saved game holds both until the
  // tank's goes off.
  const int minesBefore = SavedMines(banks.Path() / "before.fps");
  EXPECT_EQ(minesBefore, 2);

  // "CarForward" until the mine goes off under the tank.
  frames.NextFrame();
  ASSERT_TRUE(client.HoldKey(kKeyW, kMostFrames, [&] {
    frames.NextFrame();
    return mine->IsDeleted();
  }))
      << "the mine did not go off; the tank is at " << tank->Position().x << ", " << tank->Position().z;
  const Vector3 at = tank->Position();
  std::printf("the tank set the mine off %.2f m from it after %.2f m, at %.2f m/s\n",
              HorizontalDistance(at, kMineX, kMineZ), HorizontalDistance(at, start.x, start.z), tank->Speed().Size());
  EXPECT_LE(HorizontalDistance(at, kMineX, kMineZ), 6.5f);
  EXPECT_GT(HorizontalDistance(at, start.x, start.z), 5.0f) << "the keys did not drive the tank";
  EXPECT_GT(tank->GetTotalDamage(), 0.0f);

  // The blast, kBlastFrames after the mine went off, from a script camera kBlastCamera east of
  // the mine and 8 m above the ground, looking at a point 1 m above it.
  {
    char script[512];
    std::snprintf(script, sizeof(script),
                  "blastCam = \"camera\" camCreate [%.2f, %.2f, 8]; blastCam cameraEffect [\"internal\", \"back\"];"
                  " blastCam camSetTarget [%.2f, %.2f, 1]; blastCam camCommit 0",
                  kMineX + kBlastCamera, kMineZ, kMineX, kMineZ);
    RunInMission(script);
  }
  frames.Step(kBlastFrames);
  EXPECT_GT(SmokePuffsNear(Vector3(kMineX, 0.0f, kMineZ)), 0) << "the blast made no particles";
  const int blastHeld = HoldUntilLoaded(client, *engine, Vector3(kMineX, 0.0f, kMineZ));
  std::printf("the blast was loaded after %d frames held\n", blastHeld);
  ASSERT_GE(blastHeld, 0) << "the blast's models or textures did not load";
  fs::path blastShot;
  const std::vector<uint32_t> blast = Screenshot(*engine, client, "explosion", &blastShot);
  ASSERT_FALSE(blast.empty()) << "no screenshot of the blast";
  const double dust = DustShare(blast, kDustBox[0], kDustBox[1], kDustBox[2], kDustBox[3]);
  const int blastPuffs = SmokePuffsNear(Vector3(kMineX, 0.0f, kMineZ));
  std::printf("dust share of the blast's crop %.3f, %d particles near the mine\n", dust, blastPuffs);
  EXPECT_GE(dust, kDustShare) << "no blast in " << blastShot << " (" << blastPuffs << " particles near the mine)";
  if (dust < kDustShare) KeepFailedPicture(blastShot, keepFolder / "client_mine_explosion_failed.png");
  std::vector<uint32_t> blastGolden;
  screenshot_files::ReadGolden(blastShot, fs::path(SIM_SOURCE_DIR) / kBlastGolden, &blastGolden);
  ASSERT_FALSE(HasFatalFailure());
  const screenshot_files::PictureDifference beside = screenshot_files::ComparePictures(
      BesideTheDust(blast), BesideTheDust(blastGolden), kPixelTolerance);
  std::printf("beside the blast's dust: mean difference %.3f, %.4f of the pixels off\n", beside.mean, beside.offShare);
  EXPECT_LE(beside.mean, kBesideDustMeanTolerance) << blastShot << " differs from " << kBlastGolden;
  EXPECT_LE(beside.offShare, kBesideDustOffShare) << blastShot << " differs from " << kBlastGolden;

  // The saved game: no mine, the tank damaged.
  const fs::path save = banks.Path() / "mine.fps";
  EXPECT_EQ(SavedMines(save), minesBefore - 1) << "the mine is still saved";
  {
    const std::string s = ReadText(save);
    const size_t type = s.find("type=\"SampleTank\"");
    ASSERT_NE(type, std::string::npos);
    const size_t item = s.rfind("class Item", type);
    const size_t key = s.rfind("dammage=", type);
    ASSERT_TRUE(item != std::string::npos && key != std::string::npos && key > item) << s.substr(item, type - item);
    EXPECT_NEAR(std::atof(s.c_str() + key + 8), tank->GetTotalDamage(), 1e-4);
  }

  // A smoke grenade thrown by the soldier beside the tank smokes.
  auto* thrower = dynamic_cast<Soldier*>(GetObjectFromValue(MissionVariable("thrower")));
  ASSERT_NE(thrower, nullptr);
  ASSERT_GE(thrower->GetWeapons().AddMagazineByName(thrower, "SampleSmokeGrenade"), 0);
  RunInMission(R"(thrower fire ["Throw", "", "SampleSmokeGrenade"])");
  int slot = -1;
  WeaponsState& weapons = thrower->GetWeapons();
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const MagazineSlot* s = weapons.Slot(i);
    if (s && s->magazine && s->magazine->GetType() && s->magazine->GetType()->GetName() == RStringCT("SampleSmokeGrenade")) {
      slot = i;
    }
  }
  ASSERT_GE(slot, 0) << "the smoke grenade is not in the soldier's hand";
  // The throwing move lets the grenade go at its action point: that deed, once the grenade is
  // ready in his hand (the AI's own moves do not play a throw in this build).
  ASSERT_TRUE(frames.StepUntil([&] { return weapons.Slot(slot)->magazine->reloadMagazine <= 0.0f; }, kMostFrames));
  // Where he stands and faces when he lets go: his AI walks him to his place in the formation
  // from the start, in real time, so he has gone a different way in each run (the grenade came
  // to rest beside the parked truck in some, on open sand in others). He throws from that place,
  // standing still and facing north, with the random stream restarted. The grenade leaves from
  // where he is drawn, so his drawn history starts again there.
  thrower->SetTransform(Matrix4P(M3Identity, Vector3(kThrowX, thrower->Position().y, kThrowZ)));
  thrower->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
  thrower->ResetVisualStateHistory();
  GRandGen.SetSeed(kSeed);
  ASSERT_TRUE(thrower->UseWeaponSlotAction(slot));
  auto* grenade = dynamic_cast<SmokeShell*>(weapons.lastShot.GetLink());
  ASSERT_NE(grenade, nullptr) << "the soldier threw no smoke grenade";
  Ref<Entity> held(grenade);
  ASSERT_TRUE(frames.StepUntil([&] { return grenade->IsSmoking(); }, kMostFrames));
  const Time smokeFrom = now;
  // It smokes on where it lies, unfinished, until its life ends.
  ASSERT_TRUE(frames.StepUntil([&] { return now - smokeFrom > 4.0f; }, kMostFrames));
  EXPECT_TRUE(grenade->IsSmoking());
  EXPECT_FALSE(grenade->IsFinished());
  EXPECT_FALSE(grenade->IsDeleted());

  // A script camera 12 m east of the grenade looks at a point 2 m above it; the picture waits
  // until the smoke has grown to a column of puffs around it.
  const Vector3 g = grenade->Position();
  std::printf("the smoke grenade came to rest at %.2f, %.2f\n", g.x, g.z);
  char script[512];
  std::snprintf(script, sizeof(script),
                "smokeCam = \"camera\" camCreate [%.2f, %.2f, 2]; smokeCam cameraEffect [\"internal\", \"back\"];"
                " smokeCam camSetTarget [%.2f, %.2f, 2]; smokeCam camCommit 0",
                g.x + 12.0f, g.z, g.x, g.z);
  RunInMission(script);
  ASSERT_TRUE(frames.StepUntil([&] { return SmokePuffsNear(g) >= kGrownPuffs; }, kMostFrames));
  frames.Step(2);
  const int smokeHeld = HoldUntilLoaded(client, *engine, g);
  std::printf("the smoke was loaded after %d frames held\n", smokeHeld);
  ASSERT_GE(smokeHeld, 0) << "the smoke's models or textures did not load";
  fs::path shot;
  const std::vector<uint32_t> pixels = Screenshot(*engine, client, "smoke", &shot);
  ASSERT_FALSE(pixels.empty()) << "no smoke screenshot";
  const double grey = GreyShare(pixels, 160, 0, 480, 240);
  std::printf("grey share of the smoke's crop %.3f\n", grey);
  EXPECT_GE(grey, kSmokeGreyShare) << "too little smoke in " << shot;
  std::vector<uint32_t> golden;
  screenshot_files::ReadGolden(shot, fs::path(SIM_SOURCE_DIR) / kSmokeGolden, &golden);
  ASSERT_FALSE(HasFatalFailure());
  const size_t band = size_t(kBandTop) * 640;
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(
      std::vector<uint32_t>(pixels.begin() + band, pixels.end()), std::vector<uint32_t>(golden.begin() + band, golden.end()),
      kPixelTolerance);
  std::printf("the band below the smoke: mean difference %.3f, %.4f of the pixels off\n", d.mean, d.offShare);
  EXPECT_LE(d.mean, kMeanTolerance) << shot << " differs from " << kSmokeGolden;
  EXPECT_LE(d.offShare, kOffShare) << shot << " differs from " << kSmokeGolden;
  if (grey < kSmokeGreyShare || d.mean > kMeanTolerance || d.offShare > kOffShare) {
    KeepFailedPicture(shot, keepFolder / "client_mine_smoke_failed.png");
  }
}

}  // namespace
