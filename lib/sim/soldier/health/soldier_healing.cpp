#include <cmath>

#include "core/containers/soft_link.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "net/network_manager.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Fall damage is off this long for both soldiers once they are turned and set in place.
constexpr float kNoFallDamageSeconds = 2.0f;

// The "HealSoldier" treatment carried by the medic's move: the move's end heals the treated
// soldier; a dropped move heals nobody.
class HealSoldierContext : public ActionContextBase {
public:
  explicit HealSoldierContext(Person* treated) : treated_(treated) {}
  void Perform() override {
    Person* treated = treated_.GetLink();
    if (!treated || done_) return;
    done_ = true;
    if (treated->IsLocal()) {
      treated->SetDamage(0.0f);
    } else {
      GetNetworkManager()->AskForSetDamage(treated, 0.0f);
    }
  }

private:
  SoftLink<Person> treated_;
  bool done_ = false;
};

// Sets `entity` at `position` looking along `direction` (its horizontal part) with the world's
// up vector.
void PlaceFacing(Object& entity, const Vector3& position, const Vector3& direction) {
  Vector3 d(direction.x, 0.0f, direction.z);
  const float size = d.Size();
  if (size > 0.0f) entity.SetDirectionAndUp(d * (1.0f / size), Vector3(0.0f, 1.0f, 0.0f));
  entity.SetPosition(position);
}

}  // namespace

void Man::StartHealing(Person* treated, bool firstAid) {
  Person::StartHealing(treated, firstAid);
  if (firstAid) return;
  if (treated && treated != this) {
    Vector3 d = Position() - treated->Position();
    const float size = d.Size();
    if (size > 0.0f) {
      d = d * (1.0f / size);
      const Vector3 from = Position();
      PlaceFacing(*this, from, -d);
      DisableFallDamage(kNoFallDamageSeconds);
      Vector3 at = from - d;
      at.y = GLandscapeSurface().RoadSurfaceY(at, nullptr, nullptr) + 0.5f;
      PlaceFacing(*treated, at, d);
      treated->DisableFallDamage(kNoFallDamageSeconds);
    }
    treated->PlayActionByName(RStringCT("Treated"));
  }
  Ref<ActionContextBase> context(new HealSoldierContext(treated));
  PlayActionByName(RStringCT("Medic"), context.GetRef(), true);
}
