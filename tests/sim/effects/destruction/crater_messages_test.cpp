#include <gtest/gtest.h>

#include <string>

#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/crater_messages.hpp"
#include "sim/effects/effect_kinds.hpp"

namespace {

Ref<Crater> MakeCrater(const char* typeName) {
  RegisterEffectsEntityKinds();
  Ref<EntityType> type = VehicleTypes().New(typeName);
  Ref<Object> object = type->CreateEntity(0);
  return Ref<Crater>(DynCast<Crater>(object.GetRef()));
}

// A crater made on one machine is built on another from its creation message with the same
// place, size, life, opacity and effects; the network never updates it afterwards.
TEST(CraterMessages, ACraterSentOnceIsTheSameCraterOnTheOtherMachine) {
  Ref<Crater> here = MakeCrater("#crater");
  ASSERT_NE(here, nullptr);
  CraterEffect effect;
  effect.effects = RStringCT("");
  effect.lifetime = 30.0f;
  effect.size = 2.5f;
  // The hit's fade is the crater's opacity.
  effect.fade = 0.7f;
  here->SetEffect(effect);
  here->SetTransform(Matrix4P(M3Identity, Vector3(100.0f, 5.0f, 200.0f)));
  EXPECT_EQ(here->GetNetworkMessageType(NMCCreate), NMTCreateCrater);
  EXPECT_EQ(here->GetNetworkMessageType(NMCUpdateGeneric), -1);
  EXPECT_EQ(here->GetNetworkMessageType(NMCUpdatePosition), -1);

  NetworkMessageCreateCrater message;
  ASSERT_TRUE(WriteCraterMessage(*here, message));
  EXPECT_EQ(message.GetNetworkMessageType(), 76);
  EXPECT_EQ(message.timeToLive, 30.0f);
  EXPECT_EQ(message.size, 2.5f);

  Ref<Crater> there = CreateCraterFromMessage(message, nullptr);
  ASSERT_NE(there, nullptr);
  EXPECT_EQ(there->Position(), Vector3(100.0f, 5.0f, 200.0f));
  EXPECT_EQ(there->GetSize(), 2.5f);
  EXPECT_EQ(there->GetTimeToLive(), 30.0f);
  EXPECT_EQ(there->GetAlpha(), 0.7f);
  EXPECT_FLOAT_EQ(there->GetAnimationSpeed(), 1.0f / 30.0f);
  // Both fade alike: full after 0.1 s.
  for (Crater* c : {here.GetRef(), there.GetRef()}) {
    for (int i = 0; i < 3; i++) c->Simulate(0.05f, 0);
  }
  EXPECT_EQ(here->GetConstantColor().a, there->GetConstantColor().a);
  EXPECT_FLOAT_EQ(there->GetConstantColor().a, 0.7f);
}

// A crater on a vehicle sends its vehicle, model point and normal (77); the receiving machine
// places it on its copy of the vehicle. A message whose type makes no crater builds nothing.
TEST(CraterMessages, ACraterOnAVehicleFollowsTheVehicleOnTheOtherMachineAndOtherTypesMakeNothing) {
  Ref<Crater> here = MakeCrater("#crateronvehicle");
  ASSERT_NE(DynCast<CraterOnVehicle>(here.GetRef()), nullptr);
  Ref<Object> vehicle = new Object();
  vehicle->SetPosition(Vector3(10.0f, 0.0f, 10.0f));
  CraterEffect effect;
  effect.lifetime = 10.0f;
  effect.size = 0.5f;
  static_cast<CraterOnVehicle&>(*here).SetEffect(effect, vehicle.GetRef(), Vector3(0.0f, 1.0f, 2.0f),
                                                 Vector3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(here->GetNetworkMessageType(NMCCreate), NMTCreateCraterOnVehicle);
  NetworkMessageCreateCraterOnVehicle message;
  ASSERT_TRUE(WriteCraterMessage(*here, message));
  EXPECT_EQ(message.pos, Vector3(0.0f, 1.0f, 2.0f));
  EXPECT_EQ(message.dir, Vector3(0.0f, 0.0f, 1.0f));

  Ref<Object> copy = new Object();
  copy->SetPosition(Vector3(50.0f, 0.0f, 60.0f));
  Ref<Crater> there = CreateCraterFromMessage(message, copy.GetRef());
  ASSERT_NE(there, nullptr);
  EXPECT_EQ(there->Position(), Vector3(50.0f, 1.0f, 62.0f));
  EXPECT_NEAR(there->Transform().Orientation().Direction().Size(), 0.5f, 1e-5f);

  NetworkMessageCreateCrater smoke;
  smoke.type = RStringCT("#smoke");
  EXPECT_EQ(CreateCraterFromMessage(smoke, nullptr), nullptr);
  NetworkMessageCreateCrater empty;
  EXPECT_EQ(CreateCraterFromMessage(empty, nullptr), nullptr);
}

}  // namespace
