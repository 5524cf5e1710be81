// Turrets in save games: a turret's values with its sub-turrets, and references to a turret as
// its vehicle and path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace turret_save_test {

// Finds the one vehicle of the test by its id (7), and its gunner (8).
class OneVehicle : public DamageServices {
public:
  explicit OneVehicle(Object* vehicle) : vehicle_(vehicle) {}
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    return SoftLink<Object>(id.Value() == 7 ? vehicle_ : id.Value() == 8 ? gunner : nullptr);
  }
  Object* gunner = nullptr;

private:
  Object* vehicle_;
};

// The saved text of `save(archive)`.
template <class Save>
std::string Saved(Save save, int version = 1) {
  ParamArchiveSave archive(version);
  EXPECT_EQ(save(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// Loads `text` through both passes with `load(archive)`.
template <class Load>
LSError Loaded(const std::string& text, Load load) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad archive;
  EXPECT_TRUE(archive.LoadStream(in));
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = load(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return load(archive);
}

class TurretSaveTest : public ::testing::Test {
protected:
  void SetUp() override {
    Ref<TurretType> main(new TurretType(true)), cupola(new TurretType());
    main->turrets.push_back(cupola);
    main->discreteDistance.Add(100.0f);
    main->discreteDistance.Add(200.0f);
    main->viewOptics.Resize(1);
    type_ = new TransportType("tank");
    type_->turretTypes = {main};
    vehicle_ = new Transport(type_.GetRef());
    vehicle_->SetObjectId(ObjectId(7));
    previous_ = SetDamageServices(&services_);
  }
  void TearDown() override { SetDamageServices(previous_); }
  Ref<TransportType> type_;
  Ref<Transport> vehicle_;
  OneVehicle services_{nullptr};
  DamageServices* previous_ = nullptr;
};

TEST_F(TurretSaveTest, ATurretTreeRoundTripsItsAnglesAndHatches) {
  Turret& main = *vehicle_->Turrets()[0];
  TurretVisualState state;
  state.turrets.resize(1);
  state.yRot = 0.5f;
  state.xRot = 0.1f;
  state.crewHidden = 0.0f;
  state.turrets[0].yRot = -1.25f;
  main.yRotWanted = 0.75f;
  main.heatFactor = 0.5f;
  main.distanceIndex = 1;
  Ref<Person> gunner(new Person());
  gunner->SetObjectId(ObjectId(8));
  services_.gunner = gunner.GetRef();
  main.SetGunner(gunner.GetRef());
  main.visionMode = VMTi;
  main.tiIndex = 2;
  ASSERT_EQ(main.viewInModes.Size(), 1);
  main.viewInModes[0].visionMode = VMNvg;
  main.Turrets()[0]->xRotWanted = 0.3f;
  main.zoom.fov = 0.9f;
  main.zoom.fovWanted = 0.3f;
  const std::string text = Saved([&](ParamArchive& ar) { return main.Serialize(ar, &state); });
  Ref<Transport> other(new Transport(type_.GetRef()));
  Turret& back = *other->Turrets()[0];
  TurretVisualState loaded;
  ASSERT_EQ(Loaded(text, [&](ParamArchive& ar) { return back.Serialize(ar, &loaded); }), LSOK) << text;
  EXPECT_FLOAT_EQ(loaded.yRot, 0.5f);
  EXPECT_FLOAT_EQ(loaded.xRot, 0.1f);
  EXPECT_EQ(loaded.crewHidden, 0.0f);
  ASSERT_EQ(loaded.turrets.size(), 1u);
  EXPECT_FLOAT_EQ(loaded.turrets[0].yRot, -1.25f);
  EXPECT_FLOAT_EQ(back.yRotWanted, 0.75f);
  EXPECT_FLOAT_EQ(back.heatFactor, 0.5f);
  EXPECT_EQ(back.distanceIndex, 1);
  EXPECT_EQ(back.GetGunner(), gunner.GetRef());
  EXPECT_EQ(back.Turrets()[0]->GetGunner(), nullptr);
  EXPECT_EQ(back.visionMode, VMTi);
  EXPECT_EQ(back.tiIndex, 2);
  ASSERT_EQ(back.viewInModes.Size(), 1);
  EXPECT_EQ(back.viewInModes[0].visionMode, VMNvg);
  EXPECT_NE(text.find("visionMode=\"Ti\""), std::string::npos) << text;  // by its name
  EXPECT_FLOAT_EQ(back.Turrets()[0]->xRotWanted, 0.3f);
  // The zoom keeps the wanted field of view; the current and previous ones start there.
  EXPECT_NE(text.find("class zoom"), std::string::npos) << text;
  EXPECT_FLOAT_EQ(back.zoom.fovWanted, 0.3f);
  EXPECT_FLOAT_EQ(back.zoom.fov, 0.3f);
  EXPECT_FLOAT_EQ(back.zoom.fovOld, 0.3f);

  // Values a save cannot hold: an index past the type's distances and heat above full; a save
  // without the zoom loads.
  Turret& odd = *other->Turrets()[0];
  ASSERT_EQ(Loaded("version=1;\ndistanceIndex=9;\nheatFactor=5;\ncrewHidden=-3;\n",
                   [&](ParamArchive& ar) { return odd.Serialize(ar, &loaded); }),
            LSOK);
  EXPECT_EQ(odd.distanceIndex, 1);
  EXPECT_EQ(odd.heatFactor, 1.0f);
  EXPECT_EQ(loaded.crewHidden, 0.0f);
}

// The turrets the manager was handed after loading.
class LoadedTurrets : public INetworkManager {
public:
  void TurretLoadedFromSave(Turret* turret) override { turrets.push_back(turret); }
  std::vector<Turret*> turrets;
};

// The unit assigned to the turret comes back as the brain of the same person; the network
// identity comes back and the turret is handed to the network manager once both passes ran. A
// turret without an identity writes none and is not handed over.
TEST_F(TurretSaveTest, TheAssignedGunnerAndTheNetworkIdentityRoundTrip) {
  Turret& main = *vehicle_->Turrets()[0];
  Ref<Person> gunner(new Person());
  gunner->SetObjectId(ObjectId(8));
  Ref<AIUnit> unit(new AIUnit(gunner.GetRef()));
  gunner->SetBrain(unit.GetRef());
  services_.gunner = gunner.GetRef();
  main.SetAssignedGunner(unit.GetRef());
  main.SetNetworkId(NetworkId{3, 41});
  const std::string text = Saved([&](ParamArchive& ar) { return main.Serialize(ar, nullptr); }, 20);
  EXPECT_NE(text.find("class GunnerAssigned"), std::string::npos) << text;
  EXPECT_NE(text.find("class NetworkId"), std::string::npos) << text;

  LoadedTurrets manager;
  INetworkManager* previous = SetNetworkManager(&manager);
  Ref<Transport> other(new Transport(type_.GetRef()));
  Turret& back = *other->Turrets()[0];
  ASSERT_EQ(Loaded(text, [&](ParamArchive& ar) { return back.Serialize(ar, nullptr); }), LSOK) << text;
  EXPECT_EQ(back.GetAssignedGunner(), unit.GetRef());
  EXPECT_EQ(back.GetNetworkId(), (NetworkId{3, 41}));
  EXPECT_EQ(manager.turrets, std::vector<Turret*>{&back});

  // Without an identity: nothing written, nothing handed over, and the assignment is cleared.
  Turret& plain = *other->Turrets()[0]->Turrets()[0];
  const std::string bare = Saved([&](ParamArchive& ar) { return plain.Serialize(ar, nullptr); }, 20);
  EXPECT_EQ(bare.find("NetworkId"), std::string::npos) << bare;
  EXPECT_EQ(bare.find("GunnerAssigned"), std::string::npos) << bare;
  manager.turrets.clear();
  Ref<Transport> third(new Transport(type_.GetRef()));
  Turret& fresh = *third->Turrets()[0];
  fresh.SetAssignedGunner(unit.GetRef());
  ASSERT_EQ(Loaded(bare, [&](ParamArchive& ar) { return fresh.Serialize(ar, nullptr); }), LSOK);
  EXPECT_EQ(fresh.GetAssignedGunner(), nullptr);
  EXPECT_TRUE(fresh.GetNetworkId().IsNull());
  EXPECT_TRUE(manager.turrets.empty());
  SetNetworkManager(previous);
}

// A reference is the vehicle and the path; a path past a child list or a vehicle that does not
// resolve gives no turret.
TEST_F(TurretSaveTest, ReferencesResolveThroughTheVehicleAndPath) {
  services_ = OneVehicle(vehicle_.GetRef());
  Turret* cupola = vehicle_->Turrets()[0]->Turrets()[0].get();
  const std::string text = Saved([&](ParamArchive& ar) { return Turret::SerializeRef(ar, cupola); });
  EXPECT_NE(text.find("path[]={0,0};"), std::string::npos) << text;
  const auto resolve = [](const std::string& saved) {
    Turret* found = reinterpret_cast<Turret*>(1);
    QIStrStream in(saved.data(), static_cast<uint32_t>(saved.size()));
    ParamArchiveLoad archive;
    EXPECT_TRUE(archive.LoadStream(in));
    archive.SetPass(ParamArchive::PassFirst);
    EXPECT_EQ(Turret::SerializeRef(archive, found), LSOK);
    return found;
  };
  EXPECT_EQ(resolve(text), cupola);
  const struct {
    const char* what;
    const char* text;
  } none[] = {
      {"index equal to the child count", "version=1;\nclass vehicle { oid=7; };\npath[]={0,1};\n"},
      {"negative index", "version=1;\nclass vehicle { oid=7; };\npath[]={-1};\n"},
      {"empty path", "version=1;\nclass vehicle { oid=7; };\n"},
      {"unknown vehicle", "version=1;\nclass vehicle { oid=8; };\npath[]={0};\n"},
      {"no vehicle", "version=1;\npath[]={0};\n"},
  };
  for (const auto& c : none) EXPECT_EQ(resolve(c.text), nullptr) << c.what;
  EXPECT_EQ(resolve("version=1;\nclass vehicle { oid=7; };\npath[]={0};\n"), vehicle_->Turrets()[0].get());
}

}  // namespace turret_save_test
