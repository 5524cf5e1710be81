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

  // The same test as a function of two objects; a null object is unrelated to anything.
  EXPECT_FALSE(CheckUnrelatedObject(rider.GetRef(), vehicle.GetRef()));
  EXPECT_FALSE(CheckUnrelatedObject(trailer.GetRef(), vehicle.GetRef()));
  EXPECT_FALSE(CheckUnrelatedObject(vehicle.GetRef(), vehicle.GetRef()));
  EXPECT_TRUE(CheckUnrelatedObject(rider.GetRef(), trailer.GetRef()));
  EXPECT_TRUE(CheckUnrelatedObject(nullptr, vehicle.GetRef()));
}

}  // namespace
