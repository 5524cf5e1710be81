// The small crew queries: which seats show their crewman out of a tank, the crew's reports to
// their group, the seat-kind and player queries, and the cheap entity test the tank's contact
// loop reads.

#include <gtest/gtest.h>

#include "core/math/time_values.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

Ref<Person> MakeCrewman() {
  Ref<Person> man(new Person(nullptr));
  man->SetBrain(new AIBrain(man.GetRef()));
  return man;
}

}  // namespace

// Out of a tank the driver's seat and the turrets locked to his hatch show while he is out;
// otherwise a gunner shows on a turret that does not force him in, while he is not turned in.
// A plain transport keeps every crewman inside.
TEST(TankCrew, TheCrewShowsByTheDriversHatchAndEachGunnersOwn) {
  const struct {
    const char* what;
    bool hasDriver;
    float driverHidden;
    int seat;  // -1: the driver's seat, 0: the turret
    bool lockedToDriver, forceHide, gunner;
    float gunnerHidden;
    bool want;
  } cases[] = {
      {"driver's seat, driver out", true, 0.0f, -1, false, false, false, 1.0f, true},
      {"driver's seat, driver nearly in", true, 0.98f, -1, false, false, false, 1.0f, true},
      {"driver's seat, driver in", true, 0.99f, -1, false, false, false, 1.0f, false},
      {"driver's seat of a driverless tank", false, 0.0f, -1, false, false, false, 1.0f, false},
      {"turret locked to the driver out", true, 0.0f, 0, true, false, false, 1.0f, true},
      {"turret locked to the driver in, gunner in", true, 1.0f, 0, true, false, true, 1.0f, false},
      {"gunner out", true, 1.0f, 0, false, false, true, 0.0f, true},
      {"gunner just below turned in", true, 1.0f, 0, false, false, true, 0.1f, true},
      {"gunner turned in", true, 1.0f, 0, false, false, true, 0.11f, false},
      {"gunner forced in", true, 1.0f, 0, false, true, true, 0.0f, false},
      {"empty turret", true, 1.0f, 0, false, false, false, 0.0f, false},
      {"unlocked turret, driver out, gunner in", true, 0.0f, 0, false, false, true, 1.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TurretType> main = new TurretType(true, false);
    main->lockWhenDriverOut = c.lockedToDriver;
    main->forceHideGunner = c.forceHide;
    Ref<TankType> type = new TankType("TestExposureTank");
    type->turretTypes = {main};
    type->hasDriver = c.hasDriver;
    Ref<Tank> tank = new Tank(type.GetRef());
    auto& state = *DynCast<TransportVisualState>(tank->GetVisualState());
    state.driverHidden = c.driverHidden;
    state.turrets[0].crewHidden = c.gunnerHidden;
    Ref<Person> gunner = MakeCrewman();
    if (c.gunner) tank->Turrets()[0]->SetGunner(gunner.GetRef());
    TurretContextV seat;
    if (c.seat == 0) {
      ASSERT_TRUE(tank->FindTurretContextVisual(state, tank->Turrets()[0].get(), seat));
    }
    EXPECT_EQ(tank->IsCrewExposed(seat), c.want);
    Ref<TransportType> plainType = new TransportType("TestExposureTruck");
    Ref<Transport> truck = new Transport(plainType.GetRef());
    EXPECT_FALSE(truck->IsCrewExposed(seat));
  }
}

// A crew unit out of play (planning state 0, 4 or 5) is not reported; any other falls due with
// his group within 10 s, never later than it already was, and not once he is reported down.
TEST(CrewReports, AUnitInPlayFallsDueWithinTenSecondsAndOneOutOfPlayIsLeftAlone) {
  const Time start = now;
  struct RestoreNow {
    Time t;
    ~RestoreNow() { now = t; }
  } restore{start};
  now = Time(100000);
  Ref<Person> man = MakeCrewman(), other = MakeCrewman();
  AIBrain* unit = man->PersonBrain();
  Ref<AIGroup> group = new AIGroup();
  group->AddUnit(unit);
  ASSERT_EQ(unit->GetGroup(), group.GetRef());
  for (int state : {0, 4, 5}) {
    SCOPED_TRACE(state);
    unit->SetPlanningState(state);
    EXPECT_FALSE(Transport::ReportUnitToGroup(unit, other->PersonBrain()));
    EXPECT_TRUE(Transport::CheckUnitReport(nullptr, unit));
    EXPECT_EQ(group->GetReportTime(unit), Time(Time::kMax));
  }
  unit->SetPlanningState(1);
  EXPECT_TRUE(Transport::ReportUnitToGroup(unit, nullptr));
  EXPECT_EQ(group->GetReportTime(unit), Time(Time::kMax));
  EXPECT_TRUE(Transport::ReportUnitToGroup(unit, other->PersonBrain()));
  EXPECT_EQ(group->GetReportTime(unit), Time(110000));
  now = Time(105000);
  EXPECT_FALSE(Transport::CheckUnitReport(nullptr, unit));
  EXPECT_EQ(group->GetReportTime(unit), Time(110000));
  now = Time(90000);
  EXPECT_FALSE(Transport::CheckUnitReport(nullptr, unit));
  EXPECT_EQ(group->GetReportTime(unit), Time(100000));
  EXPECT_FALSE(Transport::ReportUnitToGroup(nullptr, other->PersonBrain()));
  EXPECT_FALSE(Transport::CheckUnitReport(nullptr, nullptr));
}

// The seat queries: turret kinds 0-4 and 9-12, the low-aim rule, the seat's first flag and
// whether the seat's person is the player (there is no world here: never).
TEST(CrewQueries, TheSeatKindLowAimFlagAndPlayerQueries) {
  for (int kind = -1; kind <= 13; kind++) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Transport::IsTurretKind(kind), (kind >= 0 && kind <= 4) || (kind >= 9 && kind <= 12));
  }
  Ref<Person> man = MakeCrewman();
  TurretContext seat;
  seat.gunner = man.GetRef();
  const struct {
    int state;
    float value;
    bool want;
  } lowAim[] = {{0, 0.49f, true}, {4, 0.0f, true}, {5, 0.2f, true}, {0, 0.5f, false}, {1, 0.0f, false},
                {3, 0.1f, false}};
  for (const auto& c : lowAim) {
    SCOPED_TRACE(c.state);
    man->PersonBrain()->SetPlanningState(c.state);
    EXPECT_EQ(Transport::IsPlayerOnLowAim(seat, c.value), c.want);
  }
  EXPECT_FALSE(Transport::IsPlayerOnLowAim(TurretContext(), 0.0f));
  EXPECT_FALSE(Transport::IsCrewFlagSet(nullptr));
  EXPECT_FALSE(Transport::IsCrewFlagSet(&seat));
  seat.hasChildTurrets = true;
  EXPECT_TRUE(Transport::IsCrewFlagSet(&seat));
  EXPECT_FALSE(Transport::IsCommanderPlayer(seat));
}

// The entity flag answers as the class test does, for plain objects and every entity kind.
TEST(ObjectKinds, TheEntityFlagAnswersAsTheClassTest) {
  Ref<Object> tree(new Object(nullptr, 1, ObjectId(), true));
  Ref<TankType> tankType = new TankType("TestFlagTank");
  Ref<Tank> tank = new Tank(tankType.GetRef());
  Ref<Person> man = MakeCrewman();
  for (Object* o : {static_cast<Object*>(tree.GetRef()), static_cast<Object*>(tank.GetRef()),
                    static_cast<Object*>(man.GetRef())}) {
    EXPECT_EQ(o->IsEntity(), DynCast<Entity>(o) != nullptr);
  }
  EXPECT_FALSE(tree->IsEntity());
  EXPECT_TRUE(tank->IsEntity());
}

// The points of a named selection are collected unpaired; pairing gives each point of a second
// selection to the nearest collected point; an empty list pairs nothing.
TEST(SelectionPoints, TheSecondSelectionsPointsPairWithTheNearestCollectedOnes) {
  Ref<Shape> level = new Shape;
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 0, 4), Vector3(0.5f, 0, 0.2f),
                           Vector3(3.6f, 0, 0.1f), Vector3(9, 9, 9)}) {
    level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  }
  const int16_t from[] = {0, 1, 2, -1};
  const int16_t to[] = {3, 4};
  level->AddNamedSel(NamedSelection("from", IndexSelection(from, 4), IndexSelection()));
  level->AddNamedSel(NamedSelection("to", IndexSelection(to, 2), IndexSelection()));
  AutoArray<Transport::SelectionPoint> points;
  EXPECT_FALSE(Transport::PairSelectionPoints(*level, "to", points));
  Transport::CollectSelectionPoints(*level, "from", points);
  Transport::CollectSelectionPoints(*level, "missing", points);
  ASSERT_EQ(points.Size(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(points[i].vertex, i);
    EXPECT_EQ(points[i].partner, -1);
  }
  EXPECT_EQ(points[1].position, Vector3(4, 0, 0));
  EXPECT_TRUE(Transport::PairSelectionPoints(*level, "to", points));
  EXPECT_EQ(points[0].partner, 3);
  EXPECT_EQ(points[1].partner, 4);
  EXPECT_EQ(points[2].partner, -1);
}
