#pragma once

// A crewed vehicle's model built in memory for the drawing and view tests: visual levels of the
// given resolutions, each holding the given proxies (named by the crew position their object
// takes), and the proxy objects the type bank would make for them (crew positions, a typed
// proxy that is always shown, a typed one that is not, or none).

#include <string>
#include <vector>

#include "entity/entity_type.hpp"
#include "entity/proxy_list.hpp"
#include "entity/proxy_types.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "sim/armed/armed_drawing.hpp"

namespace crew_model_test {

// A proxy of the fixture: its class decides its object ("driver", "cargo", "gunner" and
// "commander" are crew positions 0, 3, 1 and 2; "always" is always shown; "flag" and
// "maverickweapon" are typed and not always shown; anything else has no type), its id, its place and heading (degrees), and
// the bone it moves with.
struct ProxySpec {
  const char* kind;
  int id;
  Vector3 at;
  float yaw = 0.0f;
  int bone = -1;  // the skeleton bone the proxy moves with
};

inline int CrewPositionOfKind(const std::string& kind) {
  if (kind == "driver") return 0;
  if (kind == "gunner") return 1;
  if (kind == "commander") return 2;
  if (kind == "cargo") return 3;
  return -1;
}

// The objects of the proxies, by the proxy's name (the class name is "Proxy" + the kind).
inline Object* MakeFixtureProxy(const char* className, const char* path) {
  const std::string kind = std::string(className).substr(5);
  const int position = CrewPositionOfKind(kind);
  if (position >= 0) {
    auto* type = new ProxyCrewType(kind.c_str());
    type->SetCrewPosition(position);
    return type->CreateEntity(0);
  }
  if (kind == "always" || kind == "flag" || kind == "maverickweapon") {
    auto* type = new ProxySubpartType(kind.c_str());
    type->SetSimulationName(kind == "always" ? "alwaysshow" : kind.c_str());
    return type->CreateEntity(0);
  }
  return nullptr;
}

inline Ref<Shape> LevelWith(const std::vector<ProxySpec>& proxies) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  for (const ProxySpec& p : proxies) {
    Ref<ProxyObject> proxy = new ProxyObject(p.kind);
    Matrix3 turn;
    turn.SetRotationY(p.yaw * 3.14159265f / 180.0f);
    proxy->transform = Matrix4P(turn, p.at);
    proxy->id = p.id;
    proxy->bone = p.bone;
    proxy->UpdateInverse();
    level->Proxies().Add(proxy);
  }
  return level;
}

// A model with one level per resolution, each with the proxies.
inline Ref<LODShape> CrewModel(const std::vector<float>& resolutions, const std::vector<ProxySpec>& proxies) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("samples\\crew_test.t3d");
  for (const float r : resolutions) model->AddShape(LevelWith(proxies), r);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(3.0f);
  return model;
}

// What the world tells armed entities of its camera.
class TestViewServices : public ArmedViewServices {
public:
  TestViewServices() : previous_(SetArmedViewServices(this)) {}
  ~TestViewServices() override { SetArmedViewServices(previous_); }
  const Object* CameraVehicle() const override { return vehicle; }
  int ViewMode() const override { return mode; }
  const Entity* PlayerPerson() const override { return person; }
  const Object* vehicle = nullptr;
  const Entity* person = nullptr;
  int mode = 0;

private:
  ArmedViewServices* previous_;
};

}  // namespace crew_model_test
