// The soldier's movement step (the move's displacement taken on the surface under him, the
// ground and water under his contact points, the push out of objects) for 200 sample soldiers on
// the sample island, round the squad's start by the low wall and the ledge, every soldier stepped
// at his 0.2 s period, against a plain loop asking the same landscape queries per soldier
// (surface height with its gradient, the ground contacts and the object contacts of his state).
// The "share" counter is the step's time for all 200 as a share of the world's 0.025 s sub-step.
//
// The island is the content build's packed island and sample models with the content's
// configuration, as the program loads them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/shared/file_bank_list.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr int kSoldiers = 200;
constexpr float kPeriod = 0.2f;
constexpr float kSubStep = 0.025f;
// A walk's step in a period (1.5 m/s).
constexpr float kStride = 0.3f;

// The island, loaded once for every benchmark of the program.
class Island {
public:
  static Island& Get() {
    static Island* island = new Island;
    return *island;
  }
  Landscape& Land() { return *land_; }

private:
  Island() {
    BanksActive = true;
    RegisterSoldierEntityKinds();
    GFileBankList().OpenBankWithPrefix(SIM_BUILT_CONTENT_DIR "/dta/samples", "samples");
    GFileBankList().OpenBankWithPrefix(SIM_BUILT_CONTENT_DIR "/dta/island", "island");
    if (MainConfig().ParseReportingErrors(SIM_CONTENT_SOURCE_DIR "/dta/bin/config.cpp") != 0) {
      std::fprintf(stderr, "the content's configuration does not parse\n");
      std::exit(1);
    }
    land_ = std::make_unique<Landscape>(nullptr, nullptr);
    const ParamEntryPtr world = MainConfig().FindEntryPath("CfgWorlds/SampleIsland");
    if (world.IsNull() || land_->LoadWorld("SampleIsland", world) != 0) {
      std::fprintf(stderr, "the sample island does not load\n");
      std::exit(1);
    }
    land_->LoadStartCells();
  }
  std::unique_ptr<Landscape> land_;
};

struct Squad {
  Squad() {
    Landscape& land = Island::Get().Land();
    // Twenty by ten, 3 m apart, from the squad's start back over the low wall and the ledge.
    for (int i = 0; i < kSoldiers; i++) {
      Entity* entity = CreateVehicleByName("SampleSoldier", nullptr, 0);
      auto* soldier = dynamic_cast<Soldier*>(entity);
      if (soldier == nullptr) {
        const Ref<EntityType> type = VehicleTypes().New("SampleSoldier");
        std::fprintf(stderr, "no sample soldier (type %s, AI %d, entity %p)\n", type ? type->GetName().CStr() : "none",
                     type ? type->IsAIType() : -1, static_cast<void*>(entity));
        std::exit(1);
      }
      const float x = 1492.0f + 3.0f * static_cast<float>(i % 20), z = 2176.0f + 3.0f * static_cast<float>(i / 20);
      soldier->SetTransform(Matrix4P(M3Identity, Vector3(x, land.RoadSurfaceY(Vector3(x, 0.0f, z), nullptr, nullptr), z)));
      soldiers.emplace_back(soldier);
    }
  }
  // Walking back and forth keeps them where they started.
  float Forward(int iteration) const { return (iteration / 10) % 2 == 0 ? kStride : -kStride; }

  std::vector<Ref<Soldier>> soldiers;
};

void BM_Ours_SoldierMovement(benchmark::State& state) {
  Squad squad;
  int iteration = 0;
  for (auto _ : state) {
    const float forward = squad.Forward(iteration++);
    for (Ref<Soldier>& s : squad.soldiers) {
      benchmark::DoNotOptimize(s->SimulateMovement(0.01f, 0.0f, forward, s->MovesBlend(), 0.0f, kPeriod, 1));
    }
  }
  state.counters["share"] = benchmark::Counter(kSubStep, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_Ours_SoldierMovement)->Unit(benchmark::kMicrosecond);

void BM_Peer_SoldierMovement(benchmark::State& state) {
  Squad squad;
  const LandscapeSurface& surface = GLandscapeSurface();
  AutoArray<GroundContactPoint> ground;
  AutoArray<CollisionContact> objects;
  int iteration = 0;
  double contacts = 0;
  for (auto _ : state) {
    const float forward = squad.Forward(iteration++);
    for (Ref<Soldier>& s : squad.soldiers) {
      Vector3 p = s->Position() + Vector3(0.0f, 0.0f, forward);
      float dX = 0.0f, dZ = 0.0f;
      p[1] = surface.RoadSurfaceY(p, &dX, &dZ);
      s->SetPosition(p);
      ground.Clear();
      surface.GroundContact(ground, s.GetRef(), s->CurrentState(), 0.5f, 0.0f, LandscapeSurface::kHintLandContact, true);
      objects.Clear();
      surface.ObjectCollision(objects, s.GetRef(), s->CurrentState(), false, nullptr);
      benchmark::DoNotOptimize(dX + dZ + static_cast<float>(ground.Size() + objects.Size()));
      contacts += objects.Size();
    }
  }
  // The object contacts a soldier's step meets on average: the wall, the ledge and each other.
  state.counters["contacts"] = contacts / (static_cast<double>(state.iterations()) * kSoldiers);
}
BENCHMARK(BM_Peer_SoldierMovement)->Unit(benchmark::kMicrosecond);

}  // namespace
