// The filters that keep querying objects out of their own collision and visibility queries.

#include <gtest/gtest.h>

#include "entity/entity.hpp"
#include "entity/entity_filters.hpp"

namespace {

TEST(EntityFilters, IgnoringAVehicleIgnoresItsRidersAndWhatItRidesOn) {
  Ref<Entity> vehicle(new Entity(new EntityType("vehicle")));
  Ref<Entity> rider(new Entity(new EntityType("rider")));
  Ref<Entity> trailer(new Entity(new EntityType("trailer")));
  Ref<Entity> other(new Entity(new EntityType("other")));
  rider->AttachTo(vehicle.GetRef());
  vehicle->AttachTo(trailer.GetRef());

  const FilterIgnoreOne ignoreVehicle(vehicle.GetRef());
  EXPECT_FALSE(ignoreVehicle(*vehicle));
  EXPECT_FALSE(ignoreVehicle(*rider));    // attached to the ignored one
  EXPECT_FALSE(ignoreVehicle(*trailer));  // the ignored one is attached to it
  EXPECT_TRUE(ignoreVehicle(*other));

  const FilterIgnoreOne none(nullptr);
  EXPECT_TRUE(none(*vehicle));

  const FilterIgnoreTwo both(rider.GetRef(), other.GetRef());
  EXPECT_FALSE(both(*rider));
  EXPECT_FALSE(both(*other));
  EXPECT_FALSE(both(*vehicle));  // the rider rides on it
  EXPECT_TRUE(both(*trailer));
}

}  // namespace
