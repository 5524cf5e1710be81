// Roadway queries from several drawing jobs at once (object-loading mode 2: nothing loaded,
// refiled or built) while the main thread moves objects elsewhere on the map. Each job answers
// the same points over and over and must always find the bridge deck or the terrain under it.
// Runs in the thread-sanitizer build as well (tests/tsan).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "landscape_fixture.hpp"
#include "terrain/landscape.hpp"

namespace {

using landscape_test::BoxGeometry;
using landscape_test::ModelOf;
using landscape_test::RoadwayQuad;
using landscape_test::StaticAt;

TEST(LandscapeJobQueries, RoadwaysFromJobsWhileTheMainThreadMovesObjects) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(32, 10.0f);
  for (int z = 0; z < 32; z++) {
    for (int x = 0; x < 32; x++) land.SetHeight(x, z, x >= 6 && x <= 9 ? -3.0f : 2.0f);
  }
  // The bridge over the river, in the west of the map.
  Ref<LODShape> deck = ModelOf("deck.t3d", {{RoadwayQuad(-25, 25, -4, 4, 0), Resolution::kRoadway}});
  Ref<Object> bridge = StaticAt(deck, Vector3(75, 8, 50), 1);
  land.AddObject(bridge);
  // Crates in the east: an anchor keeps each cell's list while the others move through it.
  Ref<LODShape> crate = ModelOf("crate.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 1, 1}}}), Resolution::kGeometry},
                                             {RoadwayQuad(-1, 1, -1, 1, 1), Resolution::kRoadway}});
  std::vector<Ref<Object>> moving;
  for (int i = 0; i < 4; i++) {
    land.AddObject(StaticAt(crate, Vector3(255 + 10 * i, 0, 255), 10 + i));
    land.AddObject(StaticAt(crate, Vector3(255 + 10 * i, 0, 265), 20 + i));
    moving.push_back(StaticAt(crate, Vector3(255 + 10 * i, 0, 255), 30 + i));
    land.AddObject(moving.back());
  }

  struct Probe {
    Vector3 at;
    float y;
  };
  const Probe probes[] = {{{75, 9, 50}, 8}, {{75, 1, 50}, -3}, {{60, 9, 52}, 8}, {{40, 5, 50}, 2}};
  constexpr int kJobs = 3;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, answered{0};
  std::vector<std::thread> jobs;
  for (int j = 0; j < kJobs; j++) {
    jobs.emplace_back([&]() {
      int n = 0;
      while (!stop.load(std::memory_order_acquire) || n < 50) {
        for (const Probe& p : probes) {
          float dX, dZ;
          Texture* texture = nullptr;
          Object* standOn = nullptr;
          const float y = land.RoadSurfaceY(p.at, &dX, &dZ, &texture, 2, &standOn, nullptr);
          if (std::fabs(y - p.y) > 1e-4f) wrong.fetch_add(1);
          if (std::fabs(land.HighestRoadSurfaceY(p.at.x, p.at.z, nullptr, nullptr, nullptr, 2) - 8.0f) > 1e-4f &&
              p.y == 8.0f) {
            wrong.fetch_add(1);
          }
        }
        n++;
        answered.fetch_add(1);
      }
    });
  }
  // The main thread moves the crates round the eastern cells until every job answered often.
  for (int step = 0; answered.load() < 200 * kJobs || step < 200; step++) {
    for (size_t i = 0; i < moving.size(); i++) {
      Matrix4P t = M4Identity;
      t.SetPosition(Vector3(255 + 10 * static_cast<float>(i), 0, (step + static_cast<int>(i)) % 2 ? 265 : 255));
      land.MoveObject(moving[i], t);
    }
    // Its own queries in the east load and refile as the main thread may.
    EXPECT_GE(land.RoadSurfaceY(Vector3(255, 5, 255), nullptr, nullptr), 1.0f);
  }
  stop.store(true, std::memory_order_release);
  for (std::thread& t : jobs) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
