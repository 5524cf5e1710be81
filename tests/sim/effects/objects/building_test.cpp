#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qo_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/proxy_list.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "model/special_levels.hpp"
#include "render_base/camera.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/ai_utils.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/entity/slope_surface.hpp"
#include "tests/model/animation/animation_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

class AnimatorWorld : public DamageServices {
public:
  void AddDistributedEntity(Entity* entity) override { added.Add(Ref<Entity>(entity)); }
  RefArray<Entity> added;
};

// A gate house whose "arm" turns over its user source in 2 s (the skinned test model's arm).
TEST(Building, ItsPhasesMoveOnlyThroughOneAnimatorThatEndsWhenTheyArrive) {
  test_support::RecordingFrameFunctions log;
  EngineRecording engine;
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  AnimatorWorld world;
  DamageServices* previous = SetDamageServices(&world);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class GateHouse { model=\"test\\\\gatehouse\"; simulation=\"house\";"
                                         " class Animations { class arm { type=\"rotation\"; selection=\"arm\";"
                                         " begin=\"arm_begin\"; end=\"arm_end\"; angle0=0; angle1=1.5707964; }; };"
                                         " class AnimationSources { class arm { animPeriod=2; initPhase=0; }; }; };"),
            0);
  {
    Ref<BuildingType> type = new BuildingType(file >> "GateHouse");
    type->Load(file >> "GateHouse");
    Ref<LODShape> model = ShapeBank::Global().New(type->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
    anim_test::FillSkinnedModel(*model);
    Ref<Building> house = new Building(type, ObjectId(), 1);
    ASSERT_EQ(house->GetShape(), model.GetRef());
    // As an island building it goes into a saved game only once its phases move.
    house->SetObjectId(ObjectId(-3));
    EXPECT_FALSE(house->NeedsSaving());

    house->SetAnimationPhase("arm", 1.0f);
    house->SetAnimationPhase("arm", 1.0f);
    EXPECT_TRUE(house->NeedsSaving());
    ASSERT_EQ(world.added.Size(), 1) << "one animator while one runs";
    EXPECT_TRUE(house->AnimatorRunning());
    auto* animator = DynCast<EntityAnimator>(world.added[0].GetRef());
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetBuilding(), house.GetRef());
    EXPECT_EQ(animator->Position(), house->Position());

    // The building's own step leaves the phase; the animator moves it at 0.5 a second.
    house->SimulateStep(0.5f, 0);
    EXPECT_FLOAT_EQ(house->GetAnimationPhase("arm"), 0.0f);
    animator->SimulateStep(1.0f, 0);
    EXPECT_FLOAT_EQ(house->GetAnimationPhase("arm"), 0.5f);
    EXPECT_TRUE(house->AnimatorRunning());
    animator->SimulateStep(1.0f, 0);
    animator->SimulateStep(0.1f, 0);
    EXPECT_FLOAT_EQ(house->GetAnimationPhase("arm"), 1.0f);
    EXPECT_TRUE(animator->IsDeleted());
    EXPECT_FALSE(house->AnimatorRunning());

    // A new phase starts a new animator; a reset forgets the running one.
    house->SetAnimationPhase("arm", 0.0f);
    ASSERT_EQ(world.added.Size(), 2);
    house->ResetStatus();
    EXPECT_FALSE(house->AnimatorRunning());

    world.added.Clear();
    house.Free();
    model.Free();
    ShapeBank::Global().ReleaseAll();
  }
  SetDamageServices(previous);
  TheEngine = previousEngine;
}

// An island gate house whose arm a script moved goes into the landscape's part of a saved game
// and comes back with it; one left as made is not saved.
TEST(Building, AnIslandBuildingWhosePhasesMovedComesBackFromASavedGame) {
  test_support::RecordingFrameFunctions log;
  EngineRecording engine;
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  AnimatorWorld world;
  DamageServices* previous = SetDamageServices(&world);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class GateHouse { model=\"test\\\\gatehouse\"; simulation=\"house\";"
                                         " class Animations { class arm { type=\"rotation\"; selection=\"arm\";"
                                         " begin=\"arm_begin\"; end=\"arm_end\"; angle0=0; angle1=1.5707964; }; };"
                                         " class AnimationSources { class arm { animPeriod=2; initPhase=0; }; }; };"),
            0);
  {
    Ref<BuildingType> type = new BuildingType(file >> "GateHouse");
    type->Load(file >> "GateHouse");
    Ref<LODShape> model = ShapeBank::Global().New(type->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
    anim_test::FillSkinnedModel(*model);
    auto islandWith = [&](Landscape& land) {
      land.InitTerrainGrid(4, 50.0f);
      Ref<Building> house = new Building(type, ObjectId(), 1);
      house->SetObjectId(ObjectId::Static(1, 1, 1));
      house->SetKind(KindPrimary);
      land.AddObjectToCell(house, 1, 1, false);
      return house;
    };
    auto saveOf = [](Landscape& land) {
      ParamArchiveSave save(1);
      EXPECT_EQ(save.Serialize("Landscape", land, 1), LSOK);
      QOStrStream out;
      EXPECT_TRUE(save.SaveToStream(out));
      return std::string(out.str(), out.pcount());
    };
    Landscape played(nullptr, nullptr);
    Ref<Building> gate = islandWith(played);
    EXPECT_EQ(saveOf(played).find("class Objects"), std::string::npos);
    gate->SetAnimationPhase("arm", 1.0f);
    world.added[0]->SimulateStep(1.0f, 0);
    const std::string text = saveOf(played);
    ASSERT_NE(text.find("items=1"), std::string::npos) << text;

    Landscape restored(nullptr, nullptr);
    Ref<Building> again = islandWith(restored);
    ParamFile saved;
    ASSERT_EQ(config_test::ParseText(saved, text), 0) << text;
    for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(saved >> "Landscape"));
      ar.SetArVersion(1);
      ar.SetPass(pass);
      ASSERT_EQ(restored.Serialize(ar), LSOK);
    }
    EXPECT_FLOAT_EQ(again->GetAnimationPhase("arm"), 0.5f);

    world.added.Clear();
    gate.Free();
    again.Free();
    model.Free();
    ShapeBank::Global().ReleaseAll();
  }
  SetDamageServices(previous);
  TheEngine = previousEngine;
}

// A house model of radius 8 m whose path level has the points "In1" (0, 0, -5), "Pos1" (2, 0, 0),
// "Pos2" (-3, 0, 3) and "Pos4" (4, 0, 4); without "Pos3" the positions end at "Pos2".
Ref<LODShape> HouseModel() {
  Ref<Shape> paths = new Shape;
  const struct {
    const char* name;
    Vector3 point;
  } points[] = {{"In1", {0, 0, -5}}, {"Pos1", {2, 0, 0}}, {"Pos2", {-3, 0, 3}}, {"Pos4", {4, 0, 4}}};
  for (const auto& p : points) {
    const int16_t index = static_cast<int16_t>(paths->NVertices());
    paths->AddVertex(p.point, Vector3(0, 1, 0), 0, 0, 0);
    paths->AddNamedSel(NamedSelection(p.name, IndexSelection(&index, 1), IndexSelection()));
  }
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("house.t3d");
  model->AddShape(new Shape, 1.0f);
  model->AddShape(paths, Resolution::kPaths);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(8.0f);
  return model;
}

// A house whose first level holds the number plate, a 2 x 2 square facing -z in the selection
// "number", and whose second level has none.
Ref<LODShape> NumberedHouseModel() {
  Ref<Shape> front = new Shape;
  front->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(2, 2, 0), Vector3(2, 0, 0)}) {
    front->AddVertex(p, Vector3(0, 0, -1), 0, 0, 0);
  }
  front->Faces().Add({0, 1, 2, 3});
  const int16_t points[] = {0, 1, 2, 3};
  const int16_t faces[] = {0};
  front->AddNamedSel(NamedSelection("number", IndexSelection(points, 4), IndexSelection(faces, 1)));
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("numbered.t3d");
  model->AddShape(front, 1.0f);
  model->AddShape(new Shape, 2.0f);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(4.0f);
  return model;
}

class NumberText : public EngineRecording {
public:
  void DrawText3DCentered(const Vector3&, const Vector3&, const Vector3&, PackedColor color, const Font*, int, int,
                          const char* text, float, float, float, float) override {
    texts.push_back(text);
    colors.push_back(color);
  }
  std::vector<std::string> texts;
  std::vector<PackedColor> colors;
};

class FrontCamera : public ObjectDrawServices {
public:
  FrontCamera() {
    camera.SetPerspective(0.5f, 1000.0f, 1.0f, 0.75f, 100.0f, 100.0f, 100.0f);
    camera.UpdateProjection();
    Matrix4P t = M4Identity;
    t.SetPosition(Vector3(1, 1, -5));
    camera.SetTransform(t);
  }
  Vector3 CameraPosition() const override { return camera.Position(); }
  const Camera* GetCamera() const override { return &camera; }
  Camera camera;
};

// The house number is the landscape's object number + 1, drawn on the plates of the drawn level
// in the colour of "HouseNumbers"; a type without that class has empty plate lists.
TEST(HouseNumbers, TheBuildingDrawsItsNumberOnThePlatesOfItsClass) {
  Engine* previousEngine = TheEngine;
  NumberText engine;
  TheEngine = &engine;
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "fontPlate = \"PlateFont\";"), 0);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Numbered { simulation=\"house\"; model=\"\";"
                                         " class HouseNumbers { name=\"number\"; color[]={1,0,0,1}; }; };"
                                         " class Plain { simulation=\"house\"; model=\"\"; };"),
            0);
  {
    Ref<BuildingType> numbered = new BuildingType(file >> "Numbered");
    numbered->Load(file >> "Numbered");
    Ref<LODShape> model = NumberedHouseModel();
    numbered->SetViewerShape(model.GetRef());
    Ref<BuildingType> plain = new BuildingType(file >> "Plain");
    plain->Load(file >> "Plain");
    Ref<LODShape> plainModel = NumberedHouseModel();
    plain->SetViewerShape(plainModel.GetRef());
    ASSERT_EQ(numbered->plates.levels.Size(), 2);
    EXPECT_EQ(numbered->plates.levels[0].Size(), 1);
    EXPECT_EQ(numbered->plates.levels[1].Size(), 0);
    ASSERT_TRUE(numbered->plates.font.NotNull());
    ASSERT_EQ(plain->plates.levels.Size(), 2);
    EXPECT_EQ(plain->plates.levels[0].Size(), 0);

    Ref<Building> house = new Building(numbered, ObjectId(), 1);
    house->SetIds(41, ObjectId(-7));
    EXPECT_STREQ(house->GetHouseNumber().CStr(), "42");
    Ref<Building> other = new Building(plain, ObjectId(), 1);
    other->SetIds(3, ObjectId(-8));

    FrontCamera camera;
    ObjectDrawServices* previous = SetObjectDrawServices(&camera);
    const DrawParameters dp;
    house->DrawLevel(0, 0, 0, 0, dp, 0.0f, 25.0f, M4Identity, nullptr);
    house->DrawLevel(0, 1, 0, 0, dp, 0.0f, 25.0f, M4Identity, nullptr);
    other->DrawLevel(0, 0, 0, 0, dp, 0.0f, 25.0f, M4Identity, nullptr);
    SetObjectDrawServices(previous);
    ASSERT_EQ(engine.texts.size(), 1u);
    EXPECT_EQ(engine.texts[0], "42");
    EXPECT_EQ(engine.colors[0], PackedColor(0xFFFF0000u));

    model->RemoveLoadHandler(numbered.GetRef());
    plainModel->RemoveLoadHandler(plain.GetRef());
    EXPECT_EQ(numbered->plates.levels.Size(), 0);
  }
  MainConfig().Clear();
  TheEngine = previousEngine;
}

// A building showing its weapon cargo draws on its own; another of the same model is instanced.
TEST(Building, OneShowingItsWeaponCargoIsNeverInstanced) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Armoury { simulation=\"house\"; model=\"\"; showWeaponCargo=1; };"
                                         " class Shed { simulation=\"house\"; model=\"\"; };"),
            0);
  Ref<LODShape> model = NumberedHouseModel();
  Ref<BuildingType> armoury = new BuildingType(file >> "Armoury");
  armoury->Load(file >> "Armoury");
  armoury->SetViewerShape(model.GetRef());
  Ref<BuildingType> shed = new BuildingType(file >> "Shed");
  shed->Load(file >> "Shed");
  shed->SetViewerShape(model.GetRef());
  Ref<Building> withCargo = new Building(armoury, ObjectId(), 1);
  Ref<Building> plain = new Building(shed, ObjectId(), 1);
  const DrawParameters dp;
  EXPECT_TRUE(plain->CanDrawInstanced(0, 25.0f, dp));
  EXPECT_FALSE(withCargo->CanDrawInstanced(0, 25.0f, dp));
  EXPECT_FALSE(withCargo->CanInstanceShadow(0));
  model->RemoveLoadHandler(armoury.GetRef());
  model->RemoveLoadHandler(shed.GetRef());
}

// Proxies of the test models are plain objects of one type, whatever their class.
EntityType* gProxyType = nullptr;
Object* PlainProxy(const char* className, const char* path) {
  return gProxyType ? new ObjectTyped(ObjectTyped::kNoModel, gProxyType, ObjectId()) : nullptr;
}

// Draw services that give every model level 0 up to 50 m and record what is queued.
class ProxyRecorder : public ObjectDrawServices {
public:
  int ProxyLevel(const LODShape* shape, float distance2, float scale) const override {
    return distance2 < 2500.0f ? 0 : 127;
  }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) override {
    queued.push_back(proxy);
    positions.push_back(transform.Position());
  }
  std::vector<Object*> queued;
  std::vector<Vector3> positions;
};

// An armoury whose weapon proxies show its cargo: weapons first, then magazines, each item with
// a model on the next "weapon" or "secweapon" proxy; other proxies and items without a model are
// passed over, and proxies beyond the cargo stay empty.
TEST(Building, ItShowsItsWeaponCargoOnItsWeaponProxies) {
  test_support::RecordingFrameFunctions log;
  Ref<EntityPlainType> proxyType(new EntityPlainType("TestProxy"));
  gProxyType = proxyType.GetRef();
  const ProxyObjectMaker previousMaker = SetProxyObjectMaker(PlainProxy);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Armoury { simulation=\"house\"; model=\"\"; showWeaponCargo=1; };"
                                         " class Shed { simulation=\"house\"; model=\"\"; };"
                                         " class Ball { model=\"test\\\\ball\"; };"),
            0);
  Ref<LODShape> model = new LODShape;
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  const struct {
    const char* name;
    float x;
  } proxies[] = {{"\\proxy\\Weapon", 1}, {"\\proxy\\handgun", 2}, {"\\proxy\\secweapon", 3}, {"\\proxy\\weapon", 4}};
  for (const auto& p : proxies) {
    Ref<ProxyObject> proxy = new ProxyObject(p.name);
    proxy->transform = Matrix4P(M3Identity, Vector3(p.x, 1, 0));
    proxy->UpdateInverse();
    level->Proxies().Add(proxy);
  }
  model->AddShape(level, 1.0f);
  model->SetBoundingSphere(5.0f);
  {
    Ref<BuildingType> armoury = new BuildingType(file >> "Armoury");
    armoury->Load(file >> "Armoury");
    armoury->SetViewerShape(model.GetRef());
    ASSERT_EQ(armoury->ProxyCount(0), 4);
    Ref<BuildingType> shed = new BuildingType(file >> "Shed");
    shed->Load(file >> "Shed");
    shed->SetViewerShape(model.GetRef());

    // A weapon without a model, a rifle with one, and a magazine whose class names its model.
    Ref<WeaponType> bare(new WeaponType("Bare"));
    Ref<WeaponType> rifle(new WeaponType("Rifle"));
    Ref<LODShape> rifleModel = new LODShape;
    rifle->AddShapeUse(rifleModel.GetRef());
    Ref<MagazineType> ball(new MagazineType("Ball", 1));
    ball->configClass = file >> "Ball";
    Ref<Building> house = new Building(armoury, ObjectId(), 1);
    house->SetTransform(Matrix4P(M3Identity, Vector3(10, 0, 0)));
    house->AddWeaponCargo(bare.GetRef(), 1, true);
    house->AddWeaponCargo(rifle.GetRef(), 1, true);
    house->AddMagazineCargo(ball.GetRef(), 1, true);
    ASSERT_EQ(house->GetMagazineCargo().size(), 1u);

    ProxyRecorder scene;
    ObjectDrawServices* previous = SetObjectDrawServices(&scene);
    const DrawParameters dp;
    house->PrepareProxiesForDrawing(house.GetRef(), model.GetRef(), model.GetRef(), house->Transform(), 0, 0, dp);
    ASSERT_EQ(scene.queued.size(), 2u);
    auto* shownRifle = DynCast<DroppedWeaponObject>(scene.queued[0]);
    auto* shownBall = DynCast<DroppedWeaponObject>(scene.queued[1]);
    ASSERT_NE(shownRifle, nullptr);
    ASSERT_NE(shownBall, nullptr);
    EXPECT_EQ(shownRifle->GetWeapon(), rifle.GetRef());
    EXPECT_EQ(shownRifle->GetShape(), rifleModel.GetRef());
    EXPECT_EQ(shownBall->GetMagazine(), ball.GetRef());
    EXPECT_NE(shownBall->GetShape(), nullptr);
    EXPECT_FLOAT_EQ((scene.positions[0] - Vector3(11, 1, 0)).Size(), 0.0f);
    EXPECT_FLOAT_EQ((scene.positions[1] - Vector3(13, 1, 0)).Size(), 0.0f);
    EXPECT_EQ(rifle->GetShapeUses(), 2);

    // The next drawing shows the same objects; from beyond every level nothing is drawn.
    scene.queued.clear();
    house->PrepareProxiesForDrawing(house.GetRef(), model.GetRef(), model.GetRef(), house->Transform(), 0, 0, dp);
    ASSERT_EQ(scene.queued.size(), 2u);
    EXPECT_EQ(scene.queued[0], shownRifle);
    scene.queued.clear();
    house->PrepareProxiesForDrawing(house.GetRef(), model.GetRef(), model.GetRef(),
                                    Matrix4P(M3Identity, Vector3(100, 0, 0)), 0, 0, dp);
    EXPECT_TRUE(scene.queued.empty());

    // A type that does not show its cargo leaves the weapon proxies empty.
    Ref<Building> plain = new Building(shed, ObjectId(), 1);
    plain->AddWeaponCargo(rifle.GetRef(), 1, true);
    plain->PrepareProxiesForDrawing(plain.GetRef(), model.GetRef(), model.GetRef(), plain->Transform(), 0, 0, dp);
    EXPECT_TRUE(scene.queued.empty());
    SetObjectDrawServices(previous);

    // The cargo's objects let the models go with the building.
    house.Free();
    EXPECT_EQ(rifle->GetShapeUses(), 1);
    rifle->ReleaseShapeUse();
    model->RemoveLoadHandler(armoury.GetRef());
    model->RemoveLoadHandler(shed.GetRef());
  }
  SetProxyObjectMaker(previousMaker);
  gProxyType = nullptr;
}

// The AI finds a building by a position stored in it: the type reads the numbered points of the
// path level, the building places them, and the search walks the landscape's cells around.
TEST(Building, ItsStoredPositionsLetTheAIFindItNearAPoint) {
  test_support::RecordingFrameFunctions log;
  Ref<BuildingType> type(new BuildingType("House"));
  type->SetViewerShape(HouseModel().GetRef());
  ASSERT_EQ(type->entrances.Size(), 1);
  ASSERT_EQ(type->positions.Size(), 2);
  Ref<Building> house(new Building(type, ObjectId(), 1));
  Matrix4P at;
  at.SetIdentity();
  at.SetPosition(Vector3(400, 0, 400));
  house->SetTransform(at);
  EXPECT_EQ(house->FindPosition(Vector3(402, 0, 401), 6.25f), 0);
  EXPECT_EQ(house->FindPosition(Vector3(397, 0, 404), 6.25f), 1);
  EXPECT_EQ(house->FindPosition(Vector3(400, 0, 395), 6.25f), -1);  // an entrance, no position
  EXPECT_EQ(house->FindPosition(Vector3(404, 0, 404), 6.25f), -1);  // "Pos4" was not read

  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  land.AddObject(house.GetRef());
  EXPECT_EQ(FindBuildingNearPosition(Vector3(402, 0, 398)), house.GetRef());
  EXPECT_EQ(FindBuildingNearPosition(Vector3(400, 0, 395)), nullptr);
  EXPECT_EQ(FindBuildingNearPosition(Vector3(404, 0, 404)), nullptr);
  EXPECT_EQ(FindBuildingNearPosition(Vector3(700, 0, 700)), nullptr);
  land.RemoveObject(house.GetRef());
  TheLandscape = previous;
}

// A house whose path level has the entrances "In1", "In2" and "In4" (no "In3"), a triangle of
// nodes 0, 1, 3 and an edge 2-3, a loose node 4 on the roof, and "ActionBegin1" at node 1; its
// memory level holds the ends of two ladders: the first 0.5 m from nodes 3 (bottom) and 4
// (top), the second with its top 0.5 m from node 2 and its bottom 1.2 m from node 0.
Ref<LODShape> LadderHouseModel() {
  Ref<Shape> paths = new Shape;
  const struct {
    const char* name;
    Vector3 point;
  } points[] = {{"In1", {0, 0, -5}}, {"In2", {5, 0, 0}}, {"In4", {0, 0, 5}}, {"", {3, 0, 3}}, {"", {3, 4, 3}}};
  for (const auto& p : points) {
    const int16_t index = static_cast<int16_t>(paths->NVertices());
    paths->AddVertex(p.point, Vector3(0, 1, 0), 0, 0, 0);
    if (*p.name) paths->AddNamedSel(NamedSelection(p.name, IndexSelection(&index, 1), IndexSelection()));
  }
  const int16_t gate = 1;
  paths->AddNamedSel(NamedSelection("ActionBegin1", IndexSelection(&gate, 1), IndexSelection()));
  paths->Faces().Add({0, 1, 3});
  paths->Faces().Add({2, 3});
  Ref<Shape> memory = new Shape;
  const struct {
    const char* name;
    Vector3 point;
  } ends[] = {{"ladder1_top", {3, 4.5f, 3}}, {"ladder1_bottom", {3, 0, 3.5f}}, {"ladder2_top", {0, 0.5f, 5}},
              {"ladder2_bottom", {0, 0, -6.2f}}};
  for (const auto& e : ends) {
    const int16_t index = static_cast<int16_t>(memory->NVertices());
    memory->AddVertex(e.point, Vector3(0, 1, 0), 0, 0, 0);
    memory->AddNamedSel(NamedSelection(e.name, IndexSelection(&index, 1), IndexSelection()));
  }
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("ladderhouse.t3d");
  model->AddShape(new Shape, 1.0f);
  model->AddShape(memory, Resolution::kMemory);
  model->AddShape(paths, Resolution::kPaths);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(8.0f);
  return model;
}

class LadderHouse : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(file_,
                                     "class House { simulation=\"house\"; model=\"\"; ActionBegin1=\"OpenGate\";"
                                     " ladders[] = {{\"ladder1_top\",\"ladder1_bottom\"},{\"ladder2_top\",\"ladder2_bottom\"},"
                                     "{\"ladder3_top\",\"ladder1_bottom\"}}; };"),
              0);
    type_ = new BuildingType(file_ >> "House");
    type_->SetViewerShape(LadderHouseModel().GetRef());
    house_ = new Building(type_, ObjectId(), 1);
    Matrix4P at = M4Identity;
    at.SetPosition(Vector3(100, 0, 100));
    house_->SetTransform(at);
  }
  bool Linked(int a, int b) const {
    for (int n : type_->pathNodes[a].neighbours) {
      if (n == b) return true;
    }
    return false;
  }

  test_support::RecordingFrameFunctions log_;
  ParamFile file_;
  Ref<BuildingType> type_;
  Ref<Building> house_;
};

TEST_F(LadderHouse, ReadsEntrancesPolygonsLaddersAndActionPoints) {
  EXPECT_EQ(type_->entrances.Size(), 2);
  ASSERT_EQ(type_->pathNodes.Size(), 5);
  EXPECT_TRUE(Linked(0, 1) && Linked(1, 3) && Linked(3, 0) && Linked(2, 3) && Linked(3, 2));
  EXPECT_FALSE(Linked(0, 2));
  EXPECT_EQ(type_->pathNodes[3].neighbours.Size(), 4);  // 0, 1, 2 and the ladder's top node
  // The missing selection is reported and its ladder skipped.
  ASSERT_EQ(type_->ladders.Size(), 2);
  EXPECT_TRUE(log_.AnyContains("Error: selection ladder3_top missing in memory LOD of model ladderhouse.t3d"));
  // The first ladder joins nodes 3 and 4 in the graph.
  EXPECT_TRUE(Linked(3, 4) && Linked(4, 3));
  ASSERT_TRUE(type_->pathNodes[4].action.NotNull());
  EXPECT_EQ(type_->pathNodes[4].action->GetKind(), PathAction::kLadderTop);
  EXPECT_EQ(type_->pathNodes[3].action->GetKind(), PathAction::kLadderBottom);
  EXPECT_EQ(type_->pathNodes[3].action->Ladder(), 0);
  // The second ladder's bottom is 1.2 m from node 0: climbable, but not in the graph.
  EXPECT_TRUE(type_->pathNodes[0].action.IsNull());
  EXPECT_EQ(type_->pathNodes[0].neighbours.Size(), 2);
  Vector3 top, bottom;
  ASSERT_TRUE(house_->GetLadderEnds(1, top, bottom));
  EXPECT_NEAR(bottom.z, 100.0f - 6.2f, 1e-4f);
  EXPECT_FALSE(house_->GetLadderEnds(2, top, bottom));
  // The user action at node 1.
  ASSERT_TRUE(type_->pathNodes[1].action.NotNull());
  EXPECT_EQ(type_->pathNodes[1].action->GetKind(), PathAction::kUserActionBegin);
  EXPECT_STREQ(type_->pathNodes[1].action->Name().CStr(), "OpenGate");
}

TEST_F(LadderHouse, OffersTheLadderWithinTwoMetresOfAnEnd) {
  Ref<EntityAIType> manType(new EntityAIType("Soldier"));
  Ref<Man> man(new Man(manType.GetRef(), 0));
  Vector3 top, bottom;
  ASSERT_TRUE(house_->GetLadderEnds(0, top, bottom));
  const struct {
    Vector3 at;
    LadderAction action;
  } cases[] = {{bottom + Vector3(1.9f, 0, 0), LadderAction::kOnUp},
               {bottom + Vector3(2.0f, 0, 0), LadderAction::kNone},
               {top + Vector3(0, 0, -1.5f), LadderAction::kOnDown},
               {top + Vector3(0, 2.5f, 0), LadderAction::kNone}};
  for (const auto& c : cases) {
    man->SetPosition(c.at);
    EXPECT_EQ(house_->LadderActionFor(man.GetRef(), 0), c.action) << c.at.x << "," << c.at.y << "," << c.at.z;
  }
  man->SetPosition(bottom + Vector3(1.0f, 0, 0));
  LadderAction action;
  EXPECT_EQ(house_->FindLadderAction(man.GetRef(), action), 0);
  ASSERT_EQ(action, LadderAction::kOnUp);
  ASSERT_TRUE(house_->PerformLadderAction(LadderActionName(action), man.GetRef(), 0));
  EXPECT_EQ(man->ladderBuilding.GetLink(), house_.GetRef());
  EXPECT_EQ(house_->LadderActionFor(man.GetRef(), 0), LadderAction::kOff);
  ASSERT_TRUE(house_->PerformLadderAction("LadderOff", man.GetRef(), 0));
  EXPECT_EQ(man->ladderBuilding.GetLink(), nullptr);

  // A destroyed building offers no way on.
  house_->MarkDestroyed();
  EXPECT_EQ(house_->LadderActionFor(man.GetRef(), 0), LadderAction::kNone);
}

// What the AI reads of the building through its path interface, in world coordinates.
TEST_F(LadderHouse, ItsPathInterfaceGivesEntrancesNodesAndTheirActions) {
  const IPaths& paths = *house_;
  EXPECT_EQ(paths.GetEntrance(0), 0);
  EXPECT_EQ(paths.GetEntrance(1), 1);
  EXPECT_EQ(paths.GetEntrance(2), -1);
  EXPECT_EQ(paths.GetEntrance(-1), -1);
  EXPECT_EQ(paths.GetPosition(0), -1);
  EXPECT_NEAR((paths.GetNodePosition(3) - Vector3(103, 0, 103)).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR(paths.GetNodePosition(9).Size(), 0.0f, 1e-6f);
  // Nearest to the edge 0-1, and of its ends to node 1; a point by the ladder finds its bottom.
  Vector3 at;
  EXPECT_EQ(paths.FindNearestNode(Vector3(102.4f, 0, 98), at), 1);
  EXPECT_NEAR((at - Vector3(105, 0, 100)).Size(), 0.0f, 1e-4f);
  EXPECT_EQ(paths.FindNearestNode(Vector3(103.2f, 0.5f, 103.2f), at), 3);
  ASSERT_NE(paths.GetNodeAction(4), nullptr);
  EXPECT_EQ(paths.GetNodeAction(4)->GetKind(), PathAction::kLadderTop);
  EXPECT_EQ(paths.GetNodeAction(0), nullptr);
  EXPECT_EQ(paths.GetNodeAction(5), nullptr);
  EXPECT_NEAR((paths.GetLadderEndPosition(0, true) - Vector3(103, 4.5f, 103)).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR((paths.GetLadderEndPosition(1, false) - Vector3(100, 0, 93.8f)).Size(), 0.0f, 1e-4f);
  // A building without a path level has no nodes to find.
  Ref<BuildingType> bare(new BuildingType("Bare"));
  Ref<Building> shed(new Building(bare, ObjectId(), 1));
  EXPECT_EQ(shed->FindNearestNode(Vector3(0, 0, 0), at), -1);
  EXPECT_EQ(shed->GetEntrance(0), -1);
}

TEST(BuildingType, ReadsHowTheAIWeighsItsInsideAndWhetherItHasLights) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, R"(
class Lit { coefInside = 2; coefInsideHeur = 3.5; class Reflectors { class Lamp {}; }; };
class MarkersFirst { class MarkerLights { count = 1; }; class Reflectors { class Lamp {}; }; };
class Dark { class Reflectors { count = 0; }; };
)"),
            0);
  const struct {
    const char* name;
    bool lights;
  } cases[] = {{"Lit", true}, {"MarkersFirst", false}, {"Dark", false}};
  for (const auto& c : cases) {
    Ref<BuildingType> type(new BuildingType(file >> c.name));
    type->Load(file >> c.name);
    EXPECT_EQ(type->hasLights, c.lights) << c.name;
  }
  Ref<BuildingType> lit(new BuildingType(file >> "Lit"));
  lit->Load(file >> "Lit");
  EXPECT_FLOAT_EQ(lit->coefInside, 2.0f);
  EXPECT_FLOAT_EQ(lit->coefInsideHeur, 3.5f);
}

// A lit building (a reflector) counts as a supplier and, without a feature size of its own,
// stands out as 1 at range values above 300 or below 5; one over 10 t is heavy.
TEST(Building, ItsLightsMakeItASupplierAndSetItsFeatureSizeItsMassMakesItHeavy) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, R"(
class Lit { simulation = "house"; model = ""; class Reflectors { class Lamp {}; }; };
class LitSized { simulation = "house"; model = ""; featureSize = 7; class Reflectors { class Lamp {}; }; };
class Dark { simulation = "house"; model = ""; };
)"),
            0);
  std::vector<Ref<LODShape>> models;
  std::vector<Ref<BuildingType>> types;
  auto houseOf = [&](const char* name, float mass) {
    Ref<BuildingType> type(new BuildingType(file >> name));
    type->Load(file >> name);
    Ref<LODShape> model(new LODShape("weighed.t3d", mass, "", 5.0f));
    model->AddShape(new Shape, 1.0f);
    type->SetViewerShape(model.GetRef());
    models.push_back(model);
    types.push_back(type);
    return Ref<Building>(new Building(type, ObjectId(), 1));
  };
  Ref<Building> lit = houseOf("Lit", 10000.0f);
  Ref<Building> sized = houseOf("LitSized", 10000.5f);
  Ref<Building> dark = houseOf("Dark", 20000.0f);
  EXPECT_TRUE(DynCast<const BuildingType>(lit->GetEntityType())->IsSupplier());
  EXPECT_TRUE(lit->HasSupply());
  EXPECT_FALSE(DynCast<const BuildingType>(dark->GetEntityType())->IsSupplier());
  EXPECT_FALSE(dark->HasSupply());
  EXPECT_FALSE(lit->IsHeavy());
  EXPECT_TRUE(sized->IsHeavy());
  EXPECT_TRUE(dark->IsHeavy());
  const struct {
    const Building* house;
    float range;
    float size;
  } cases[] = {{lit.GetRef(), 300.5f, 1.0f}, {lit.GetRef(), 4.5f, 1.0f},   {lit.GetRef(), 300.0f, 0.0f},
               {lit.GetRef(), 5.0f, 0.0f},   {sized.GetRef(), 301.0f, 7.0f}, {dark.GetRef(), 301.0f, 0.0f},
               {dark.GetRef(), 1.0f, 0.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(c.house->GetFeatureSize(c.range), c.size)
        << c.house->GetEntityType()->GetName().CStr() << " at " << c.range;
  }
  for (size_t i = 0; i < models.size(); i++) models[i]->RemoveLoadHandler(types[i].GetRef());
}

// A model of one empty level whose bounding centre is the given point.
Ref<LODShape> CentredModel(const char* name, const Vector3& centre) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName(name);
  model->AddShape(new Shape, 1.0f);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(6.0f);
  model->SetCenters(centre, centre, centre, centre);
  return model;
}

// The world's side of a replacement: a vehicle of the class with the next id, held as the
// world's vehicles hold it.
class VehicleMakingServices : public DamageServices {
public:
  Entity* CreateVehicleWithID(const char* typeName) override {
    Ref<EntityType> type = VehicleTypes().New(typeName);
    Entity* made = type ? CreateEntityOfType(type.GetRef(), 0) : nullptr;
    if (made) made->SetObjectId(ObjectId(nextId++));
    return made;
  }
  void AddVehicle(Entity* entity) override { vehicles.Add(Ref<Entity>(entity)); }
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    for (const Ref<Entity>& v : vehicles) {
      if (v->GetObjectId() == id) return SoftLink<Object>(v.GetRef());
    }
    return SoftLink<Object>();
  }

  RefArray<Entity> vehicles;
  int nextId = 7;
};

class DamagedHouse : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterEffectsEntityKinds();
    previousDamage_ = SetDamageServices(&world_);
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), R"(
class CfgVehicles {
  class House { scope = 2; simulation = "house"; model = ""; replaceDamaged = "HouseRuin"; replaceDamagedLimit = 0.6;
    replaceDamagedHitpoints[] = {"HitMissing", "HitRoof"}; };
  class HouseNoList { scope = 2; simulation = "house"; model = ""; replaceDamaged = "HouseRuin"; replaceDamagedLimit = 0.6;
    replaceDamagedHitpoints[] = {}; };
  class HouseRuin { scope = 2; simulation = "house"; model = ""; };
  class HouseOfLostRuin { scope = 2; simulation = "house"; model = ""; replaceDamaged = "RuinOfNoKind";
    replaceDamagedLimit = 0.5; replaceDamagedHitpoints[] = {"HitRoof"}; };
  class RuinOfNoKind { scope = 2; simulation = "nokind"; model = ""; };
  class Barn { scope = 2; simulation = "house"; model = ""; destrType = "DestructBuildingNoDeformation"; };
  class Chapel { scope = 2; simulation = "church"; model = ""; destrType = "DestructTree"; };
};
)"),
              0);
    ruinType_ = VehicleTypes().New("HouseRuin");
    ASSERT_NE(ruinType_, nullptr);
    ruinType_->SetViewerShape(CentredModel("ruin.t3d", Vector3(0, 1, 2)).GetRef());
    for (const char* name : {"HitWall", "HitRoof"}) ruinType_->HitPointAt(ruinType_->AddHitPoint("", 10.0f, -1)).name = name;
  }
  void TearDown() override {
    world_.vehicles.Clear();
    GDamageServices().ReleaseHeld();
    SetDamageServices(previousDamage_);
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // A building of the class, turned 90 degrees, with the hit points "HitRoof" and "HitDoor".
  Ref<Building> HouseOf(const char* className) {
    Ref<EntityType> type = VehicleTypes().New(className);
    type->SetViewerShape(CentredModel("house.t3d", Vector3(1, 0, 0)).GetRef());
    if (type->HitPoints().Size() == 0) {
      for (const char* name : {"HitRoof", "HitDoor"}) type->HitPointAt(type->AddHitPoint("", 10.0f, -1)).name = name;
    }
    Ref<Building> house(new Building(type, ObjectId(), 1));
    Matrix3 turn;
    turn.SetRotationY(1.5707964f);
    house->SetTransform(Matrix4P(turn, Vector3(50, 0, 60)));
    return house;
  }

  test_support::RecordingFrameFunctions log_;
  VehicleMakingServices world_;
  DamageServices* previousDamage_ = nullptr;
  EntityType* ruinType_ = nullptr;
};

TEST_F(DamagedHouse, AHitPointAtTheLimitReplacesTheBuildingOnce) {
  Ref<Building> house = HouseOf("House");
  house->SetHit(nullptr, 0, 0.59f, false);
  house->OnDamageChanged();
  EXPECT_EQ(house->GetDamagedPreload(), nullptr);
  EXPECT_TRUE(log_.AnyContains("Error: Hitpoint HitMissing listed in replaceDamagedHitpoints not found"));

  house->SetHit(nullptr, 0, 0.6f, false);
  house->SetHit(nullptr, 1, 0.25f, false);
  house->SetTotalDamage(0.4f);
  house->OnDamageChanged();
  Ref<Entity> preload = house->GetDamagedPreload();
  ASSERT_NE(preload, nullptr);
  house->OnDamageChanged();
  EXPECT_EQ(house->GetDamagedPreload(), preload.GetRef());  // still the one preload

  preload->Simulate(0.1f, 0);
  Entity* ruin = house->GetDamagedReplacement();
  ASSERT_NE(ruin, nullptr);
  EXPECT_EQ(house->GetDamagedPreload(), nullptr);
  EXPECT_EQ(ruin->GetEntityType(), ruinType_);
  // The world made it with its next id and holds it among its vehicles.
  EXPECT_EQ(ruin->GetObjectId().Value(), 7);
  ASSERT_EQ(world_.vehicles.Size(), 1);
  EXPECT_EQ(world_.vehicles[0].GetRef(), ruin);
  // The bounding centres coincide in the world, the orientation kept.
  const Matrix3& turn = house->Orientation();
  const Vector3 expected = house->Position() - turn * Vector3(1, 0, 0) + turn * Vector3(0, 1, 2);
  EXPECT_NEAR((ruin->Position() - expected).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR((ruin->Orientation().Direction() - turn.Direction()).Size(), 0.0f, 1e-6f);
  // Damage copied: the total, and "HitRoof" by its name (the ruin's second hit point).
  EXPECT_FLOAT_EQ(ruin->GetTotalDamage(), 0.4f);
  EXPECT_FLOAT_EQ(ruin->GetHitPointDamage(1), 0.6f);
  EXPECT_FLOAT_EQ(ruin->GetHitPointDamage(0), 0.0f);
  EXPECT_TRUE(log_.AnyContains("Error: Hitpoint HitDoor not found in the model ruin.t3d (original model house.t3d)"));
  EXPECT_FLOAT_EQ(house->GetDestroyPhase(), 1.0f);

  // Further damage changes make no second one.
  house->SetHit(nullptr, 0, 0.9f, false);
  house->OnDamageChanged();
  EXPECT_EQ(house->GetDamagedPreload(), nullptr);
  EXPECT_EQ(house->GetDamagedReplacement(), ruin);
}

TEST_F(DamagedHouse, ABuildingIsAStaticObjectSteppedTwiceASecond) {
  Ref<Building> barn = HouseOf("Barn");
  EXPECT_TRUE(barn->IsStatic());
  EXPECT_FLOAT_EQ(barn->GetSimulationStep(), 0.5f);
  EXPECT_LE(barn->GetSimulationTime(), 0.0f);
  EXPECT_EQ(barn->GetDestructionKind(), DestructBuilding);
  Ref<Entity> chapel = CreateEntityOfType(VehicleTypes().New("Chapel"), 0);
  ASSERT_NE(DynCast<Church>(chapel.GetRef()), nullptr);
  EXPECT_EQ(chapel->GetKind(), KindPrimary);
  EXPECT_EQ(chapel->GetDestructionKind(), DestructBuilding);
  EXPECT_FLOAT_EQ(chapel->GetSimulationStep(), 10.0458f);
  // Its lights burn while it stands.
  barn->Simulate(0.5f, 0);
  EXPECT_TRUE(barn->GetPilotLight());
  barn->MarkDestroyed();
  barn->Simulate(0.5f, 0);
  EXPECT_FALSE(barn->GetPilotLight());
}

TEST_F(DamagedHouse, AVariantThatCannotBeMadeIsReportedOnce) {
  Ref<Building> house = HouseOf("HouseOfLostRuin");
  // The world steps a preload until it deletes itself.
  for (int i = 0; i < 3; i++) {
    house->SetHit(nullptr, 0, 0.5f + 0.1f * static_cast<float>(i), false);
    house->OnDamageChanged();
    Entity* preload = house->GetDamagedPreload();
    if (preload && !preload->IsDeleted()) preload->Simulate(0.1f, 0);
  }
  const std::vector<std::string> reports = log_.Reports();
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                          [](const std::string& line) {
                            return line.find("Cannot create the destructible building of type RuinOfNoKind") !=
                                   std::string::npos;
                          }),
            1);
  EXPECT_EQ(house->GetDamagedReplacement(), nullptr);
  EXPECT_FLOAT_EQ(house->GetDestroyPhase(), 0.0f);
}

// The building's save, read back as a load does: the plain values, then the links.
class SavedBuilding : public SerializeClass {
public:
  explicit SavedBuilding(Building& b) : building(b) {}
  LSError Serialize(ParamArchive& ar) override { return building.Serialize(ar); }
  Building& building;
};

std::string SaveText(Building& building) {
  SavedBuilding saved(building);
  ParamArchiveSave save(1);
  if (save.Serialize("House", saved, 1) != LSOK) return "";
  QOStrStream out;
  if (!save.SaveToStream(out)) return "";
  return std::string(out.str(), out.pcount());
}

LSError LoadText(const std::string& text, Building& into) {
  ParamFile file;
  if (config_test::ParseText(file, text) != 0) return LSStructure;
  for (const auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "House"));
    ar.SetArVersion(1);
    ar.SetPass(pass);
    if (LSError e = into.Serialize(ar)) return e;
  }
  return LSOK;
}

TEST_F(DamagedHouse, ASavedGameKeepsTheVariantThatReplacedTheBuilding) {
  Ref<Building> house = HouseOf("House");
  const std::string intact = SaveText(*house);
  EXPECT_EQ(intact.find("DamagedBuilding"), std::string::npos) << intact;
  house->SetHit(nullptr, 0, 0.7f, false);
  house->OnDamageChanged();
  ASSERT_NE(house->GetDamagedPreload(), nullptr);
  house->GetDamagedPreload()->Simulate(0.1f, 0);
  ASSERT_NE(house->GetDamagedReplacement(), nullptr);
  const std::string replaced = SaveText(*house);
  ASSERT_NE(replaced.find("DamagedBuilding"), std::string::npos) << replaced;

  Ref<Building> loaded = HouseOf("House");
  ASSERT_EQ(LoadText(replaced, *loaded), LSOK);
  EXPECT_EQ(loaded->GetDamagedReplacement(), house->GetDamagedReplacement());
  // A save without the class leaves none, and a reset forgets it.
  ASSERT_EQ(LoadText(intact, *loaded), LSOK);
  EXPECT_EQ(loaded->GetDamagedReplacement(), nullptr);
  house->ResetStatus();
  EXPECT_EQ(house->GetDamagedReplacement(), nullptr);
}

// Destroyed, the building's lights go out and it is marked destroyed; the variant that
// replaced it is destroyed with it.
TEST_F(DamagedHouse, ItsDestructionPutsOutItsLightsAndReachesTheVariantThatReplacedIt) {
  Ref<Building> barn = HouseOf("Barn");
  barn->SetPilotLight(true);
  barn->StartDestructionEffects(nullptr, 1.0f, 0.05f, 0.1f);
  EXPECT_TRUE(barn->IsDestroyed());
  EXPECT_FALSE(barn->GetPilotLight());

  Ref<Building> house = HouseOf("House");
  house->SetHit(nullptr, 0, 0.7f, false);
  house->OnDamageChanged();
  ASSERT_NE(house->GetDamagedPreload(), nullptr);
  house->GetDamagedPreload()->Simulate(0.1f, 0);
  auto* ruin = DynCast<Building>(house->GetDamagedReplacement());
  ASSERT_NE(ruin, nullptr);
  ruin->SetPilotLight(true);
  EXPECT_FALSE(ruin->IsDestroyed());
  house->StartDestructionEffects(nullptr, 1.0f, 0.05f, 0.1f);
  EXPECT_TRUE(ruin->IsDestroyed());
  EXPECT_FALSE(ruin->GetPilotLight());
}

// A saved game may link a building's variant back to the building, or a variant to itself:
// destroying either ends, each destroyed once.
TEST_F(DamagedHouse, VariantsLinkedInARingAreDestroyedOnce) {
  Ref<Building> house = HouseOf("House");
  house->SetObjectId(ObjectId(30));
  world_.vehicles.Add(Ref<Entity>(house.GetRef()));
  house->SetHit(nullptr, 0, 0.7f, false);
  house->OnDamageChanged();
  ASSERT_NE(house->GetDamagedPreload(), nullptr);
  house->GetDamagedPreload()->Simulate(0.1f, 0);
  Ref<Building> ruin = DynCast<Building>(house->GetDamagedReplacement());
  ASSERT_NE(ruin, nullptr);
  const std::string linked = SaveText(*house);
  const size_t link = linked.find("DamagedBuilding");
  ASSERT_NE(link, std::string::npos) << linked;
  auto linkingTo = [&](int id) {
    std::string text = linked;
    const size_t oid = text.find("oid=7", link);
    EXPECT_NE(oid, std::string::npos) << text;
    return text.replace(oid, 5, "oid=" + std::to_string(id));
  };
  // The loads take the saved id too; each keeps its own.
  ASSERT_EQ(LoadText(linkingTo(30), *ruin), LSOK);
  ruin->SetObjectId(ObjectId(7));
  ASSERT_EQ(ruin->GetDamagedReplacement(), house.GetRef());
  house->ResetStatus();
  ASSERT_EQ(LoadText(linkingTo(7), *house), LSOK);
  house->SetObjectId(ObjectId(30));
  ASSERT_EQ(house->GetDamagedReplacement(), ruin.GetRef());
  house->SetDestroyed(0.0f);
  ASSERT_FALSE(house->IsDestroyed());
  house->StartDestructionEffects(nullptr, 1.0f, 0.05f, 0.1f);
  EXPECT_TRUE(house->IsDestroyed());
  EXPECT_TRUE(ruin->IsDestroyed());

  // A variant that names itself.
  std::string itself = linkingTo(7);
  const size_t own = itself.find("oid=30");
  ASSERT_LT(own, link) << itself;
  ASSERT_EQ(LoadText(itself.replace(own, 6, "oid=7"), *ruin), LSOK);
  ASSERT_EQ(ruin->GetDamagedReplacement(), ruin.GetRef());
  ruin->SetDestroyed(0.0f);
  ruin->StartDestructionEffects(nullptr, 1.0f, 0.05f, 0.1f);
  EXPECT_TRUE(ruin->IsDestroyed());
  // The rings are broken before the fixture lets the world go.
  house->ResetStatus();
  ruin->ResetStatus();
}

TEST_F(DamagedHouse, AnEmptyHitPointListNeverReplaces) {
  Ref<Building> house = HouseOf("HouseNoList");
  house->SetHit(nullptr, 0, 1.0f, false);
  house->SetHit(nullptr, 1, 1.0f, false);
  house->OnDamageChanged();
  EXPECT_EQ(house->GetDamagedPreload(), nullptr);
  EXPECT_EQ(house->GetDamagedReplacement(), nullptr);
}

// Hours and minutes as a fraction of a day.
float ClockAt(int hour, int minute) { return (static_cast<float>(hour) * 60.0f + static_cast<float>(minute) + 0.5f) / 1440.0f; }

// The strokes a church gives over the seconds at the time of day, in the order struck: 's' for
// a small bell, 'L' for a large one, '.' for a second without one.
std::string StrikesOver(Church& church, float timeOfDay, int seconds) {
  std::string struck;
  for (int i = 0; i < seconds; i++) {
    const int small = church.SmallStrokes(), large = church.HourStrokes();
    church.StrikeBells(timeOfDay, 1.0f);
    struck += church.SmallStrokes() < small ? 's' : church.HourStrokes() < large ? 'L' : '.';
  }
  return struck;
}

TEST(Church, StrikesTheQuartersAndTheHoursOnATwelveHourDial) {
  Ref<EntityType> type = new EntityPlainType("church");
  const struct {
    int hour, minute;  // the clock while the counts are set (four minutes before the strokes)
    int small, large;
  } cases[] = {{13, 58, 4, 2}, {23, 57, 4, 12}, {11, 56, 4, 12}, {0, 30, 2, 0}, {9, 14, 1, 0}, {17, 44, 3, 0}};
  for (const auto& c : cases) {
    Ref<Church> church = new Church(type, ObjectId());
    EXPECT_GE(church->TimeOffset(), 0.0f);
    EXPECT_LT(church->TimeOffset(), 1.0f / 1440.0f);
    church->SetTimeOffset(0.0f);
    church->StrikeBells(ClockAt(c.hour, c.minute), 1.0f);
    EXPECT_EQ(church->SmallStrokes(), c.small) << c.hour << ":" << c.minute;
    EXPECT_EQ(church->HourStrokes(), c.large) << c.hour << ":" << c.minute;
  }
  // At 14:01 (counts of 13:58): four small then two large strokes, one every 2 s.
  Ref<Church> church = new Church(type, ObjectId());
  church->SetTimeOffset(0.0f);
  church->StrikeBells(ClockAt(13, 58), 1.0f);
  EXPECT_EQ(StrikesOver(*church, ClockAt(14, 1), 14), "s.s.s.s.L.L...");
}

TEST(Church, ADestroyedChurchIsSilent) {
  Ref<EntityType> type = new EntityPlainType("church");
  Ref<Church> church = new Church(type, ObjectId());
  church->SetTimeOffset(0.0f);
  church->StrikeBells(ClockAt(13, 58), 1.0f);
  church->MarkDestroyed();
  EXPECT_EQ(StrikesOver(*church, ClockAt(14, 1), 6), "......");
}

}  // namespace

namespace {

class StopWatcher : public SoldierAIServices {
public:
  StopWatcher() : previous_(SetSoldierAIServices(this)) {}
  ~StopWatcher() override { SetSoldierAIServices(previous_); }
  void OnVehicleStopped(AIBrain&) override { stopped++; }
  int stopped = 0;

private:
  SoldierAIServices* previous_;
};

// An AI unit driving the door and told to stop has it stand at once and hears that it stopped;
// one in another state is left alone.
TEST(Door, AUnitToldToStopHasItStandAtOnce) {
  RegisterEffectsEntityKinds();
  StopWatcher watcher;
  Ref<Door> door(new Door(nullptr, 0));
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  door->SetDriver(driver.GetRef());
  AIBrain& unit = *door->DriverBrain();
  door->SetSpeed(Vector3(1, 0, 0));
  unit.SetPlanningState(AIBrain::kPlanWait);
  door->SimulateAI(0.5f, 0);
  EXPECT_EQ(watcher.stopped, 0);
  EXPECT_FLOAT_EQ(door->Speed().Size(), 1.0f);
  unit.SetPlanningState(AIBrain::kPlanStopping);
  door->SimulateAI(0.5f, 0);
  EXPECT_EQ(watcher.stopped, 1);
  EXPECT_FLOAT_EQ(door->Speed().Size(), 0.0f);
  door->SetDriver(nullptr);
}

// The door's type reads the transport's keys, then the plain type's once more: the class's
// values stand, nothing read twice is doubled.
TEST(Door, ItsTypeHoldsItsClassesKeysOnce) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, R"(
class SampleDoor { scope = 2; simulation = "door"; model = ""; hasDriver = 0; featureSize = 2; shadow = 0;
  armorStructural = 4;
  class DestructionEffects { class Dust { simulation = "particles"; type = "DoorDust"; position = ""; intensity = 1;
    interval = 1; lifeTime = 1; }; }; };
)"),
            0);
  Ref<DoorType> type(new DoorType(file >> "SampleDoor"));
  type->Load(file >> "SampleDoor");
  EXPECT_STREQ(type->GetSimulation().CStr(), "door");
  EXPECT_FALSE(type->hasDriver);
  EXPECT_FLOAT_EQ(type->GetFeatureSize(), 2.0f);
  EXPECT_FALSE(type->HasShadow());
  EXPECT_EQ(type->DestructionEffects().Size(), 1);
}

TEST(Door, SendsItsOwnUpdateKindsThatAnotherMachineApplies) {
  RegisterEffectsEntityKinds();
  Ref<Door> door(new Door(nullptr, 0));
  EXPECT_EQ(door->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateDoor);
  EXPECT_EQ(door->GetNetworkMessageType(NMCUpdatePosition), NMTUpdatePositionDoor);
  Matrix3 turn;
  turn.SetRotationY(0.5f);
  door->SetTransform(Matrix4P(turn, Vector3(12, 3, 40)));
  NetworkMessageUpdatePositionDoor sent;
  MessageTransferContext send(&sent, NMCUpdatePosition, true);
  ASSERT_EQ(door->TransferMsg(send), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> read = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetNetworkMessageType(), NMTUpdatePositionDoor);
  Ref<Door> copy(new Door(nullptr, 0));
  copy->SetLocal(false);
  MessageTransferContext receive(read.GetRef(), NMCUpdatePosition, false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_NEAR((copy->Position() - Vector3(12, 3, 40)).Size(), 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(read->CalculateError(sent), 0.0f);

  NetworkMessageUpdateDoor update;
  MessageTransferContext sendUpdate(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(door->TransferMsg(sendUpdate), TMOK);
  const std::vector<uint8_t> updateBytes = EncodeEntityMessage(update);
  Ref<NetworkMessage> readUpdate = DecodeEntityMessage(updateBytes.data(), updateBytes.size());
  ASSERT_NE(readUpdate, nullptr);
  EXPECT_EQ(readUpdate->GetNetworkMessageType(), NMTUpdateDoor);
}


// Ground rising 0.5 m per metre along x.
using LadderSlopeGround = entity_test::SlopeSurface;

// A ladder's ends are its memory points as the building animates them: on a software-animated
// model whose bottom point keeps to the surface, the bottom end stands on the terrain under it
// while the top end stays where the model has it.
TEST(BuildingLadder, ItsEndsAreTheAnimatedMemoryPoints) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Shed { simulation=\"house\"; model=\"\";"
                                         " ladders[] = {{\"ladder1_top\",\"ladder1_bottom\"}}; };"),
            0);
  Ref<Shape> memory = new Shape;
  memory->AddVertex(Vector3(3, 4.5f, 3), Vector3(0, 1, 0), 0, 0, 0);
  memory->AddVertex(Vector3(3, 0, 3.5f), Vector3(0, 1, 0), Object::kHintOnSurface, 0, 0);
  const int16_t top = 0, bottom = 1;
  memory->AddNamedSel(NamedSelection("ladder1_top", IndexSelection(&top, 1), IndexSelection()));
  memory->AddNamedSel(NamedSelection("ladder1_bottom", IndexSelection(&bottom, 1), IndexSelection()));
  memory->RecalculateHints();
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("shed.t3d");
  model->AddShape(new Shape, 1.0f);
  model->AddShape(memory, Resolution::kMemory);
  model->ScanSpecialLevels();
  model->CalculateFlagsAndColour();
  model->SetModelKind(1);
  model->SetBoundingSphere(8.0f);
  Ref<BuildingType> type = new BuildingType(file >> "Shed");
  type->SetViewerShape(model.GetRef());
  ASSERT_EQ(type->ladders.Size(), 1);
  Ref<Building> shed = new Building(type, ObjectId(), 1);
  shed->SetTransform(Matrix4P(M3Identity, Vector3(100, 0, 100)));
  Vector3 up, down;
  // Without a landscape the points stay as the model has them.
  ASSERT_TRUE(shed->GetLadderEnds(0, up, down));
  EXPECT_NEAR(down.y, 0.0f, 1e-4f);
  const LadderSlopeGround ground;
  ASSERT_TRUE(shed->GetLadderEnds(0, up, down));
  EXPECT_NEAR(down.y, 5.0f + 0.5f * 103.0f, 1e-3f);
  EXPECT_NEAR(down.z, 103.5f, 1e-4f);
  EXPECT_NEAR(up.y, 4.5f, 1e-4f);
}

}  // namespace
