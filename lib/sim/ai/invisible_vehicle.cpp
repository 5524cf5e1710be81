/*
 * Gives a group a member that has a brain but no working body: creating an entity from the type
 * builds a Person and attaches a new AIUnit to it. Requests to act or to board a vehicle end in a
 * log line, and the only drawing code here is the diagnostic arrow. The type's shape setup runs
 * only when a shape exists.
 */
#include "sim/ai/invisible_vehicle.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/object_subclasses.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/units/ai_unit.hpp"

namespace {
constexpr float kDiagArrowScale = 3.0f;
constexpr Color kDiagArrowColor{1.0f, 1.0f, 0.0f, 1.0f};
}  // namespace

SIM_DEFINE_CLASS_TOKEN(InvisibleVehicleType)
SIM_DEFINE_CLASS_TOKEN(InvisibleVehicle)

Object* InvisibleVehicleType::CreateEntity(int creationFlag) { return new InvisibleVehicle(this, 1); }

void InvisibleVehicleType::InitShape() {
  if (GetShape()) EntityAIType::InitShape();
}

// The brain is made in the body, after the Person base is complete, because AIUnit takes this
// object as its person.
InvisibleVehicle::InvisibleVehicle(EntityType* type, int creationFlag) : Person(type, creationFlag) {
  SetBrain(new AIUnit(this));
}

UIAction* InvisibleVehicle::CreateUserAction(int actionType, Object* target) {
  LogMessage("InvisibleVehicle cannot perform actions");
  return nullptr;
}

void InvisibleVehicle::StartGetIn(Entity* vehicle) { LogMessage("InvisibleVehicle cannot be used as a vehicle crew"); }

void InvisibleVehicle::DrawDiags() {
  LODShape* arrow = GObjectDrawServices().ArrowModel();
  if (!arrow) return;
  // The Ref owns the marker during the call; no member keeps it, so each call builds a new one.
  Ref<ObjectColored> marker(new ObjectColored(arrow, -1, ObjectId()));
  marker->SetScale(kDiagArrowScale);
  // The colour as drawing keeps it, 8 bits a channel.
  marker->SetConstantColor(Color(PackedColor(kDiagArrowColor)));
  marker->SetPosition(RenderVisualState().Position());
  GObjectDrawServices().DrawObjectThisFrame(marker.GetRef());
}

void RegisterAIEntityKinds() {
  RegisterAIMessages();
  RegisterEntityTypeClass("InvisibleVehicleType",
                          [](const ParamEntryPtr& cls) -> EntityType* { return new InvisibleVehicleType(cls); });
}
