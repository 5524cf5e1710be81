// Proxy lists of a type's model levels: one record per proxy in level order, objects from the
// proxies' own types (class "Proxy" + the last path component) or from their models, placement
// at the proxy transform, and null records where nothing could be made.

#include "entity/proxy_list.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "entity/entity_type.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/object_typed.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// The proxy types a test's type bank knows; their objects carry a centred model.
class SeatType : public EntityType {
public:
  explicit SeatType(const char* name) : EntityType(name) {}
  Object* CreateEntity(int) override {
    Ref<LODShape> model(new LODShape("seat.t3d", 1.0f));
    model->SetCenters(Vector3(0.0f, 0.5f, 0.0f), Vector3(), Vector3(), Vector3());
    return new ObjectTyped(model.GetRef(), this, ObjectId());
  }
};

std::vector<std::string> gAsked, gAskedModels;

Ref<EntityType> FindSeatType(const char* className, const char* shape) {
  gAsked.emplace_back(className);
  gAskedModels.emplace_back(shape ? shape : "");
  static Ref<SeatType> seat(new SeatType("Proxyseat"));
  return Ref<EntityType>(CompareNoCase(className, "Proxyseat") == 0 ? seat.GetRef() : nullptr);
}

Object* NoMapObject(LODShape*) { return nullptr; }

Ref<::ProxyObject> Proxy(const char* name, const Vector3& at, int id) {
  Ref<::ProxyObject> p(new ::ProxyObject());
  p->name = RStringPooled(name);
  p->transform = Matrix4P(Matrix3(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0)), at);
  p->id = id;
  p->selection = 10 + id;
  return p;
}

class ProxyListTest : public ::testing::Test {
protected:
  ProxyListTest() : previousFinder_(SetEntityTypeFinder(FindSeatType)), throughBank_(ProxiesThroughTypeBank()) {
    gAsked.clear();
    gAskedModels.clear();
  }
  ~ProxyListTest() override {
    SetEntityTypeFinder(previousFinder_);
    SetProxiesThroughTypeBank(throughBank_);
    // The proxies' models the test made leave the global bank's caches.
    ShapeBank::Global().ReleaseAll();
  }
  // A model whose level 0 holds the given proxies and whose level 1 holds none.
  Ref<LODShape> Model(std::initializer_list<Ref<::ProxyObject>> proxies) {
    Ref<LODShape> model(new LODShape("car.t3d", 1000.0f));
    Ref<Shape> level(new Shape());
    for (const Ref<::ProxyObject>& p : proxies) level->Proxies().Add(p);
    model->AddShape(level.GetRef(), 1.0f);
    model->AddShape(new Shape(), 2.0f);
    return model;
  }
  EntityTypeFinder previousFinder_;
  bool throughBank_;
  test_support::RecordingFrameFunctions log_;
};

TEST(ProxyClassName, IsProxyJoinedToTheLastPathComponent) {
  struct Case {
    const char* name;
    const char* className;
  } cases[] = {{"data\\proxies\\seat", "Proxyseat"}, {"seat", "Proxyseat"}, {"a\\b\\", "Proxy"}, {"", "Proxy"}};
  for (const Case& c : cases) EXPECT_STREQ(ProxyClassName(c.name).CStr(), c.className) << c.name;
}

TEST_F(ProxyListTest, EachLoadedLevelGetsOneRecordPerProxyInOrder) {
  Ref<LODShape> model = Model({Proxy("data\\proxies\\seat", Vector3(1, 2, 3), 1), Proxy("gear\\wheel", Vector3(4, 0, 0), 2)});
  Ref<EntityType> type(new EntityType("Car"));
  type->InitShapeLevel(model.GetRef(), 0);
  type->InitShapeLevel(model.GetRef(), 1);
  ASSERT_EQ(type->ProxyCount(0), 2);
  EXPECT_EQ(type->ProxyCount(1), 0);  // a level without proxies
  EXPECT_EQ(gAsked, (std::vector<std::string>{"Proxyseat", "Proxywheel"}));
  // The type bank is asked for an object of the class made for the proxy's model.
  EXPECT_EQ(gAskedModels, (std::vector<std::string>{"data\\proxies\\seat.t3d", "gear\\wheel.t3d"}));

  // The seat comes from its type: a temporary object, never destroyed on its own, placed so
  // that its centred model's origin sits at the proxy's point.
  const ProxyObjectTyped* seat = type->GetProxy(0, 0);
  ASSERT_NE(seat, nullptr);
  ASSERT_NE(seat->object, nullptr);
  EXPECT_EQ(seat->object->GetEntityType()->GetName(), RStringCT("Proxyseat"));
  EXPECT_EQ(seat->object->GetKind(), KindTemporary);
  EXPECT_EQ(seat->object->GetDestructionKind(), DestructNo);
  EXPECT_STREQ(seat->name.CStr(), "data\\proxies\\seat");
  EXPECT_EQ(seat->id, 1);
  EXPECT_EQ(seat->selection, 11);
  EXPECT_NEAR((seat->object->Position() - Vector3(1, 2.5f, 3)).Size(), 0.0f, 1e-6f);
  const Vector3 back = seat->invTransform.TransformPoint(seat->object->Position());
  EXPECT_NEAR(back.Size(), 0.0f, 1e-5f);

  // The wheel has no type: the model of its path becomes a map object.
  const ProxyObjectTyped* wheel = type->GetProxy(0, 1);
  ASSERT_NE(wheel->object, nullptr);
  EXPECT_NE(DynCast<ObjectPlain>(wheel->object.GetRef()), nullptr);
  EXPECT_EQ(wheel->object->GetObjectNumber(), -1);
  EXPECT_TRUE(wheel->object->GetObjectId().IsNull());
  EXPECT_STREQ(wheel->object->GetShape()->GetName().CStr(), "gear\\wheel.t3d");
  EXPECT_EQ(type->ProxyObject(0, 1), wheel->object.GetRef());

  // Unloading the level drops its list; the model data's release drops them all.
  type->DeinitShapeLevel(model.GetRef(), 0);
  EXPECT_EQ(type->ProxyCount(0), 0);
  EXPECT_EQ(type->GetProxy(0, 0), nullptr);
}

TEST_F(ProxyListTest, AProxyWithoutTypeOrModelKeepsItsIndexWithANullObject) {
  const MapObjectMaker previous = SetMapObjectMaker(NoMapObject);
  Ref<LODShape> model = Model({Proxy("lost", Vector3(), 1), Proxy("seat", Vector3(), 2)});
  Ref<EntityType> type(new EntityType("Car"));
  type->InitShapeLevel(model.GetRef(), 0);
  SetMapObjectMaker(previous);
  ASSERT_EQ(type->ProxyCount(0), 2);
  EXPECT_EQ(type->ProxyObject(0, 0), nullptr);
  EXPECT_EQ(type->GetProxy(0, 0)->id, 1);
  EXPECT_NE(type->ProxyObject(0, 1), nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot create proxy object lost"));
}

TEST_F(ProxyListTest, TheModelViewerUsesTheProxiesModelsOnly) {
  SetProxiesThroughTypeBank(false);
  Ref<LODShape> model = Model({Proxy("seat", Vector3(), 1)});
  Ref<EntityType> type(new EntityType("Car"));
  type->InitShapeLevel(model.GetRef(), 0);
  EXPECT_TRUE(gAsked.empty());
  ASSERT_NE(type->ProxyObject(0, 0), nullptr);
  EXPECT_EQ(type->ProxyObject(0, 0)->GetEntityType(), nullptr);
}

TEST_F(ProxyListTest, TheModelBuildsAndDropsTheListsAsItReportsItsLevels) {
  Ref<LODShape> model = Model({Proxy("seat", Vector3(), 1), Proxy("lamp", Vector3(), 2)});
  Ref<EntityType> type(new EntityType("Car"));
  // Registering as the model's load handler reports the model and every loaded level.
  model->AddLoadHandler(type.GetRef());
  EXPECT_EQ(type->ProxyCount(0), 2);
  EXPECT_EQ(type->ProxyCount(1), 0);
  model->RemoveLoadHandler(type.GetRef());
  EXPECT_EQ(type->ProxyCount(0), 0);
}

// The scene's choice of a model's level for a squared distance, fixed by the test.
class LevelChoice : public EntityServices {
public:
  LevelChoice() : previous_(SetEntityServices(this)) {}
  ~LevelChoice() override { SetEntityServices(previous_); }
  int PreloadShapeLevelFromDistance2(LODShape* shape, float distance2) const override {
    asked.push_back(distance2);
    return answer;
  }
  int answer = 0;
  mutable std::vector<float> asked;

private:
  EntityServices* previous_;
};

TEST_F(ProxyListTest, ProxiesAreReadyWhenTheLevelTheirModelsNeedIsLoaded) {
  Ref<LODShape> model = Model({Proxy("seat", Vector3(), 1)});
  Ref<EntityType> type(new EntityType("Car"));
  model->AddLoadHandler(type.GetRef());
  Ref<ObjectTyped> car(new ObjectTyped(model.GetRef(), type.GetRef(), ObjectId()));
  car->SetScale(2.0f);
  LevelChoice scene;
  struct Case {
    int answer;
    bool ready;
  } cases[] = {{127, true}, {-1, false}, {0, false}};  // the seat's model has no level 0
  for (const Case& c : cases) {
    scene.answer = c.answer;
    EXPECT_EQ(car->AreProxiesReady(0, 100.0f, false), c.ready) << c.answer;
  }
  // The distance is scaled by the object's scale.
  EXPECT_EQ(scene.asked.back(), 400.0f);
  // A level without proxies waits for nothing; a type without a model neither.
  EXPECT_TRUE(car->AreProxiesReady(1, 100.0f, true));
  EXPECT_TRUE(Ref<EntityType>(new EntityType("Bare"))->ProxiesReady(0, 1.0f, 1.0f, true));
  // A level not loaded yet may have proxies; a loaded one without any has none.
  EXPECT_TRUE(car->HasProxies(0));
  EXPECT_FALSE(car->HasProxies(1));
  EXPECT_TRUE(car->HasProxies(5));
  car.Free();
  model->RemoveLoadHandler(type.GetRef());
}

TEST_F(ProxyListTest, ATypeWithoutProxiesBuildsNoneAndRefusesToGetOne) {
  Ref<LODShape> model = Model({Proxy("seat", Vector3(), 1)});
  Ref<EntityType> type(new EntityPlainTypeNoProxy("Gun"));
  model->AddLoadHandler(type.GetRef());
  EXPECT_EQ(type->ProxyCount(0), 0);
  EXPECT_EQ(type->GetProxy(0, 0), nullptr);
  EXPECT_TRUE(gAsked.empty());
  EXPECT_EQ(type->ProxyObject(0, 0), nullptr);
  EXPECT_EQ(type->ProxySection(0, 0), -1);
  int lines = 0;
  for (const std::string& line : log_.Logs()) lines += line.find("No proxy, cannot get") != std::string::npos;
  EXPECT_EQ(lines, 2);
  model->RemoveLoadHandler(type.GetRef());
}


// Proxy types whose own models hold one proxy each, as content can name them: a chain, a model
// naming itself, two naming each other. A type registers with its model when its first object
// is made (as a type that loads its model does), so the object's making builds the model's
// proxy list at once, and the last object's release drops the list again.
class LinkType : public EntityType {
public:
  LinkType(const char* name, const std::vector<std::string>& proxies)
      : EntityType(name), model_(new LODShape("link.t3d", 1.0f)) {
    Ref<Shape> level(new Shape());
    for (size_t k = 0; k < proxies.size(); k++) {
      level->Proxies().Add(Proxy(proxies[k].c_str(), Vector3(), static_cast<int>(k) + 1));
    }
    model_->AddShape(level.GetRef(), 1.0f);
  }
  Object* CreateEntity(int) override {
    const bool first = !registered_;
    registered_ = true;
    Object* object = new ObjectTyped(model_.GetRef(), this, ObjectId());
    if (first) model_->AddLoadHandler(this);
    return object;
  }
  void ShapeUnloaded(LODShape* shape) override {
    registered_ = false;
    EntityType::ShapeUnloaded(shape);
  }
  LODShape* Model() const { return model_.GetRef(); }

private:
  Ref<LODShape> model_;
  bool registered_ = false;
};

std::map<std::string, Ref<LinkType>> gLinks;

Ref<EntityType> FindLinkType(const char* className, const char*) {
  const auto it = gLinks.find(className);
  return it != gLinks.end() ? Ref<EntityType>(it->second.GetRef()) : Ref<EntityType>();
}

class ProxyChainTest : public ProxyListTest {
protected:
  ProxyChainTest() { SetEntityTypeFinder(FindLinkType); }
  ~ProxyChainTest() override { gLinks.clear(); }
  static LinkType& Link(const std::string& name, const std::string& proxy) { return Links(name, {proxy}); }
  static LinkType& Links(const std::string& name, const std::vector<std::string>& proxies) {
    Ref<LinkType>& type = gLinks["Proxy" + name];
    type = new LinkType(("Proxy" + name).c_str(), proxies);
    return *type;
  }
  // Only the test's table holds each type and nothing is left in its list.
  static void ExpectAllReleased() {
    for (const auto& [name, type] : gLinks) {
      EXPECT_EQ(type->RefCounter(), 1) << name;
      EXPECT_EQ(type->ProxyCount(0), 0) << name;
    }
  }
};

// A chain of 10,000 models, each the proxy of the one before, is cut at the depth cap (the
// stack would not hold it) and everything is released with the first object.
TEST_F(ProxyChainTest, ALongChainOfProxyModelsIsCutAtTheDepthCap) {
  constexpr int kLinks = 10000;
  for (int i = 0; i < kLinks; i++) Link("link" + std::to_string(i), "chain\\link" + std::to_string(i + 1));
  Ref<Object> top(gLinks["Proxylink0"]->CreateEntity(0));
  EXPECT_TRUE(log_.AnyContains("nested too deep"));
  int built = 0;
  for (int i = 0; i < kLinks; i++) built += gLinks["Proxylink" + std::to_string(i)]->ProxyObject(0, 0) ? 1 : 0;
  EXPECT_EQ(built, 16);
  top.Free();
  ExpectAllReleased();
}

// A model that is its own proxy, and two that are each other's: the proxy that leads back is
// left out (logged), so releasing the first object releases every type and list, also when
// the second model's level is built again later (a streamed level arriving).
TEST_F(ProxyChainTest, ProxiesLeadingBackToTheirModelAreLeftOut) {
  LinkType& self = Link("self", "data\\self");
  Ref<Object> top(self.CreateEntity(0));
  ASSERT_EQ(self.ProxyCount(0), 1);
  EXPECT_EQ(self.ProxyObject(0, 0), nullptr);
  EXPECT_TRUE(log_.AnyContains("Proxy data\\self of link.t3d leads back to its own model"));
  top.Free();

  LinkType& ping = Link("ping", "pong");
  LinkType& pong = Link("pong", "ping");
  top = ping.CreateEntity(0);
  ASSERT_NE(ping.ProxyObject(0, 0), nullptr);
  EXPECT_EQ(pong.ProxyObject(0, 0), nullptr);
  pong.InitShapeLevel(pong.Model(), 0);
  EXPECT_EQ(pong.ProxyObject(0, 0), nullptr);
  top.Free();
  ExpectAllReleased();
}

// Models that share a proxy model are no ring: a model naming a second and a third whose second
// names the third too, and another model naming the third, all keep every proxy object.
TEST_F(ProxyChainTest, AProxyModelSharedByOthersIsKeptByEach) {
  LinkType& leaf = Links("leaf", {});
  LinkType& middle = Links("middle", {"x\\leaf"});
  LinkType& top = Links("top", {"x\\middle", "x\\leaf"});
  LinkType& other = Links("other", {"y\\leaf"});
  auto TypeOf = [](const Object* object) { return object ? object->GetEntityType() : nullptr; };
  Ref<Object> first(top.CreateEntity(0));
  Ref<Object> second(other.CreateEntity(0));
  ASSERT_EQ(top.ProxyCount(0), 2);
  EXPECT_EQ(TypeOf(top.ProxyObject(0, 0)), &middle);
  EXPECT_EQ(TypeOf(top.ProxyObject(0, 1)), &leaf);
  ASSERT_EQ(middle.ProxyCount(0), 1);
  EXPECT_EQ(TypeOf(middle.ProxyObject(0, 0)), &leaf);
  ASSERT_EQ(other.ProxyCount(0), 1);
  EXPECT_EQ(TypeOf(other.ProxyObject(0, 0)), &leaf);
  // A streamed level of the shared models built again keeps its proxies as well.
  middle.InitShapeLevel(middle.Model(), 0);
  EXPECT_NE(middle.ProxyObject(0, 0), nullptr);
  EXPECT_FALSE(log_.AnyContains("leads back"));
  first.Free();
  second.Free();
  ExpectAllReleased();
}

}  // namespace
