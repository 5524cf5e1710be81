// The crew a transport seats on its model's proxies goes into the scene's frame as records of
// their own; each casts a shadow only where the vehicle's shadow rule for his proxy lets him: the
// driver and the gunners while turned out and their seat's type casts one, the cargo by the
// vehicle type's switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "render/draw_lists.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "transport_crew_model_fixture.hpp"

namespace transport_crew_shadow_test {

using namespace crew_model_test;

// A soldier's model: a visual level with one face and a shadow-volume level.
Ref<LODShape> SoldierModel() {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("samples\\crew_shadow_soldier.t3d");
  // The level added second gets index 1, which the test below relies on as the shadow volume's
  // index.
  for (const float resolution : {1.0f, 10000.0f}) {
    Ref<Shape> level = new Shape;
    level->Data().uv[0].SetRange(0, 0, 1, 1);
    for (const Vector3& p : {Vector3(-0.3f, 0, 0), Vector3(0.3f, 0, 0), Vector3(0, 1.8f, 0)}) {
      level->AddVertex(p, Vector3(0, 0, -1), 0, 0, 0);
    }
    // The end comes from what adding the triangle returns, so this one section covers the level's
    // only face.
    ShapeSection section;
    section.end = level->Faces().Add({0, 1, 2});
    level->Sections().Add(section);
    level->RecalculateBounds();
    model->AddShape(level, resolution);
  }
  // The triangle lies flat at z = 0, so the box is given by hand: 0.3 of depth either way, and 1.8
  // high like the top vertex.
  model->SetBox(Vector3(-0.3f, 0, -0.3f), Vector3(0.3f, 1.8f, 0.3f));
  model->CalculateBoundingSphere(true);
  model->ScanSpecialLevels();
  return model;
}

// Puts an engine in the global TheEngine for its own lifetime. The old pointer is saved in the
// initializer list, before the body overwrites it, and comes back on every way out of the scope, a
// failed ASSERT included.
class EngineScope {
public:
  explicit EngineScope(Engine* engine) : previous_(TheEngine) { TheEngine = engine; }
  ~EngineScope() { TheEngine = previous_; }

private:
  Engine* previous_;
};

TEST(SceneDrawing, ACrewProxyCastsAShadowOnlyWhereItsVehicleLetsIt) {
  // Set before CrewModel builds the tank's proxies, whose crew position objects come from this
  // maker.
  ProxyObjectMaker previousMaker = SetProxyObjectMaker(MakeFixtureProxy);
  EngineRecording engine;
  // Declared after the engine, so it is destroyed first and TheEngine never points at a dead
  // recording.
  EngineScope engineScope(&engine);
  Ref<LODShape> tankModel = CrewModel({1.0f}, {{"driver", 1, Vector3(0, 1, 2)},
                                               {"cargo", 1, Vector3(0, 1, -2)},
                                               {"gunner", 1, Vector3(0, 2, 0)},
                                               {"commander", 1, Vector3(0.5f, 2, -0.5f)}});
  // CrewModel's level holds a single vertex, so the hull's size has to come from this box.
  tankModel->SetBox(Vector3(-2, 0, -3), Vector3(2, 2, 3));
  tankModel->CalculateBoundingSphere(true);
  Ref<LODShape> soldierModel = SoldierModel();
  // A caster is known below by the shadow level on its record, so the cases mean nothing unless
  // the soldier's model has one.
  ASSERT_EQ(soldierModel->FirstShadowVolume(), 1);
  Ref<EntityAIType> soldierType(new EntityAIType("TestShadowSoldier"));
  soldierType->SetViewerShape(soldierModel.GetRef());
  const auto soldier = [&] {
    Ref<Person> person(new Person(soldierType.GetRef()));
    person->SetBrain(new AIBrain(person.GetRef()));
    return person;
  };
  Ref<Person> driver = soldier(), rider = soldier(), gunner = soldier(), commander = soldier();
  // The order must match the bits of Caster: the person at index i has the bit 1 << i. The
  // pointers are plain; the Refs above keep the people alive through all the cases.
  const std::vector<Object*> crew = {driver.GetRef(), rider.GetRef(), gunner.GetRef(), commander.GetRef()};

  enum Caster { kDriver = 1, kRider = 2, kGunner = 4, kCommander = 8 };
  const struct {
    const char* what;
    // gunnerShadow goes to both turret types, so it rules the commander's shadow as well as the
    // gunner's.
    bool driverShadow, cargoShadow, gunnerShadow;  // the types' switches
    bool driverIn, gunnerIn, commanderIn;          // turned in
    // Not set on the cupola: in the last case the commander is turned in too and drops out with
    // the driver, which leaves 2 + 4 = 6.
    bool gunnerShownOutside;                       // "viewGunnerInExternal" of the main turret
    // Both this and casters are masks of Caster bits. With the turned-in gunner shown from
    // outside, all four are drawn, 1 + 2 + 4 + 8 = 15, but 15 - 4 = 11 cast.
    int drawn;                                     // who is in the frame at all
    int casters;
  } cases[] = {
      {"a turned-out commander casts one, a turned-in gunner is not drawn", true, true, true, false, true, false, false,
       kDriver | kRider | kCommander, kDriver | kRider | kCommander},
      {"a turned-in gunner shown from outside casts none", true, true, true, false, true, false, true,
       kDriver | kRider | kGunner | kCommander, kDriver | kRider | kCommander},
      {"a turned-out gunner casts one too", true, true, true, false, false, false, false,
       kDriver | kRider | kGunner | kCommander, kDriver | kRider | kGunner | kCommander},
      {"the types cast none: drawn without shadows", false, false, false, false, false, false, false,
       kDriver | kRider | kGunner | kCommander, 0},
      {"a turned-in driver is not drawn outside", true, true, true, true, false, true, false, kRider | kGunner,
       kRider | kGunner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The types are made anew for each case, so no switch carries over, and are filled in before
    // the Transport, which builds its turrets from them.
    Ref<TurretType> gun = new TurretType(true, false), cupola = new TurretType(false, true);
    for (TurretType* t : {gun.GetRef(), cupola.GetRef()}) {
      t->canHideGunner = true;
      t->castGunnerShadow = c.gunnerShadow;
    }
    gun->viewGunnerInExternal = c.gunnerShownOutside;
    gun->proxyType = 1, gun->proxyIndex = 1;  // on the model's "gunner" proxy 1
    // proxyType counts as CrewPositionOfKind does, so 2 is the "commander" proxy; proxyIndex is
    // the id, 1 for each of the model's proxies.
    cupola->proxyType = 2, cupola->proxyIndex = 1;
    gun->turrets.push_back(cupola);  // the commander's cupola sits on the main turret
    Ref<TransportType> type = new TransportType("TestShadowTank");
    type->turretTypes = {gun};
    type->transportSoldier = 1;
    type->hideProxyInCombat = true;
    type->castDriverShadow = c.driverShadow;
    type->castCargoShadow = c.cargoShadow;
    type->SetViewerShape(tankModel);
    Ref<Transport> tank = new Transport(type.GetRef(), tankModel.GetRef());
    tank->SetDriver(driver.GetRef());
    tank->AddCargo(rider.GetRef());
    Turret& main = *tank->Turrets()[0];
    main.SetGunner(gunner.GetRef());
    main.Turrets()[0]->SetGunner(commander.GetRef());
    auto& state = *DynCast<TransportVisualState>(tank->GetVisualState());
    // The hatch positions are written straight into the state, 1 for turned in and 0 for turned
    // out; no simulation step runs that could move them.
    state.driverHidden = c.driverIn ? 1.0f : 0.0f;
    ASSERT_EQ(state.turrets.size(), 1u);
    ASSERT_EQ(state.turrets[0].turrets.size(), 1u);
    state.turrets[0].crewHidden = c.gunnerIn ? 1.0f : 0.0f;
    state.turrets[0].turrets[0].crewHidden = c.commanderIn ? 1.0f : 0.0f;
    const Vector3 at(0, -1, 20);
    tank->SetPosition(at);
    // Comes after the hatch values and the position, so that the state used for drawing takes them
    // in.
    tank->UpdateRenderVisualState();
    {
      Scene scene;
      scene.Init(&engine, nullptr, "", "");
      Camera& camera = *scene.GetCamera();
      camera.SetTransform(M4Identity);
      camera.SetPerspective(0.07f, 1000.0f, 1.0f, 0.75f, 100.0f, 70.0f, 30.0f);
      camera.UpdateProjection(&engine);
      scene.SetSunMoonLight(new SunMoonLight());
      scene.SetShadowQuality(1);
      // Only the tank is queued; the crew's records have to come out of PrepareDrawLists. The
      // camera stands at the origin, so the squared distance is 0 + 1 + 400 = 401.
      scene.QueueObjectForDraw(tank.GetRef(), nullptr, 0, -1, 0, at.SquareSize(), PositionRecord{tank->Transform(), 0},
                               tank.GetRef());
      SceneDrawLists lists;
      scene.PrepareDrawLists(lists);
      int drawn = 0, casters = 0;
      const AutoArray<Ref<SortObject>>& records = scene.ProxyRecords();
      for (int i = 0; i < records.Size(); i++) {
        const SortObject& record = *records[i];
        const auto seat = std::find(crew.begin(), crew.end(), record.GetObject());
        // Each proxy record must be one of the four; stopping here also keeps the end iterator out
        // of the shift below.
        ASSERT_NE(seat, crew.end());
        EXPECT_EQ(record.GetParent(), tank.GetRef());
        // The gunner, for example, is at index 2, so his bit is 1 << 2 = 4, kGunner.
        const int bit = 1 << (seat - crew.begin());
        drawn |= bit;
        // A level for either shadow method makes him a caster.
        if (record.shadowVolumeLevel != kLevelNone || record.shadowBufferLevel != kLevelNone) casters |= bit;
      }
      EXPECT_EQ(drawn, c.drawn);
      EXPECT_EQ(casters, c.casters);
      // The shadow pass draws exactly the casters.
      int listed = 0;
      for (int i = 0; i < lists.shadowVolumeCasters.Size(); i++) {
        const auto seat = std::find(crew.begin(), crew.end(), lists.shadowVolumeCasters[i]->GetObject());
        // Objects outside the crew are passed over here, not failed, since the tank itself was
        // queued as well.
        if (seat != crew.end()) listed |= 1 << (seat - crew.begin());
      }
      EXPECT_EQ(listed, c.casters);
      scene.ClearDrawLists(lists);
      scene.ClearFrameData();
    }
    tank = nullptr;
    // The model outlives this case's type, so a handler still registered for the type has to go
    // before the type does.
    if (tankModel->HasLoadHandler(type.GetRef())) tankModel->RemoveLoadHandler(type.GetRef());
  }
  // The soldier type serves all the cases, so its handler is taken off only after the loop.
  if (soldierModel->HasLoadHandler(soldierType.GetRef())) soldierModel->RemoveLoadHandler(soldierType.GetRef());
  SetProxyObjectMaker(previousMaker);
}

}  // namespace transport_crew_shadow_test
