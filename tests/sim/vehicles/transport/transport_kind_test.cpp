// The kind test (DynCast) of the object, visual-state and type hierarchies: it answers as the
// language's own cast does, whether the kind has a bit of its own (entities with AI, persons,
// transports) or is looked up in the class's line of tokens; it holds from static
// initialisation on; and a kind bit lives exactly as long as its class's part of the object.

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "entity/object_subclasses.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// Read while this file's statics are set up, before any test runs: the tokens of other files
// must already hold their lines then.
const bool kKindsAtStaticInit = Person::kClassToken.Is(EntityAI::kClassToken) &&
                                Person::kClassToken.Is(Object::kClassToken) &&
                                !EntityAI::kClassToken.Is(Person::kClassToken) &&
                                TransportVisualState::kClassToken.Is(EntityVisualState::kClassToken);

// A person of a class that names no token of its own (it answers as a Person).
class KindTestSitter : public Person {};

template <class T>
void ExpectCastsAgree(Object* object, const char* kind) {
  EXPECT_EQ(DynCast<T>(object), dynamic_cast<T*>(object)) << object->GetClassToken().name << " as " << kind;
  const Object* constant = object;
  EXPECT_EQ(DynCast<const T>(constant), dynamic_cast<const T*>(constant))
      << object->GetClassToken().name << " as const " << kind;
  if constexpr (std::is_base_of_v<Entity, T>) {
    if (auto* entity = dynamic_cast<Entity*>(object)) {
      EXPECT_EQ(DynCast<T>(entity), dynamic_cast<T*>(entity)) << object->GetClassToken().name << " from Entity";
    }
  }
}

template <class T>
void ExpectStateCastsAgree(ObjectVisualState* state, const char* kind) {
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(DynCast<T>(state), dynamic_cast<T*>(state)) << state->GetClassToken().name << " as " << kind;
}

template <class T>
void ExpectTypeCastsAgree(EntityType* type, const char* kind) {
  EXPECT_EQ(DynCast<T>(type), dynamic_cast<T*>(type)) << type->GetClassToken().name << " as " << kind;
}

TEST(KindTest, AnswersAsTheLanguagesCastForEveryPairOfClasses) {
  Ref<TransportType> tankType(new TransportType("tank"));
  Ref<ManType> manType(new ManType("KindMan"));
  Ref<Object> plain(new ObjectPlain(nullptr, -1, ObjectId()));
  Ref<Person> person(new Person());
  Ref<Person> sitter(new KindTestSitter());
  Ref<Soldier> soldier(new Soldier(manType.GetRef(), 0));
  Ref<Transport> transport(new Transport(tankType.GetRef()));
  const std::vector<Object*> objects = {plain.GetRef(), person.GetRef(), sitter.GetRef(), soldier.GetRef(),
                                        transport.GetRef()};
  for (Object* object : objects) {
    ExpectCastsAgree<Object>(object, "Object");
    ExpectCastsAgree<ObjectPlain>(object, "ObjectPlain");
    ExpectCastsAgree<Entity>(object, "Entity");
    ExpectCastsAgree<EntityAI>(object, "EntityAI");
    ExpectCastsAgree<EntityAIFull>(object, "EntityAIFull");
    ExpectCastsAgree<Person>(object, "Person");
    ExpectCastsAgree<Man>(object, "Man");
    ExpectCastsAgree<Soldier>(object, "Soldier");
    ExpectCastsAgree<Transport>(object, "Transport");
    ExpectCastsAgree<TankOrCar>(object, "TankOrCar");
  }
  EXPECT_EQ(DynCast<Person>(static_cast<Object*>(nullptr)), nullptr);
  for (ObjectVisualState* state : {transport->GetVisualState(), soldier->GetVisualState(), plain->GetVisualState()}) {
    ExpectStateCastsAgree<EntityVisualState>(state, "EntityVisualState");
    ExpectStateCastsAgree<TransportVisualState>(state, "TransportVisualState");
    ExpectStateCastsAgree<ManVisualState>(state, "ManVisualState");
  }
  for (EntityType* type : {static_cast<EntityType*>(tankType.GetRef()), static_cast<EntityType*>(manType.GetRef())}) {
    ExpectTypeCastsAgree<EntityAIType>(type, "EntityAIType");
    ExpectTypeCastsAgree<TransportType>(type, "TransportType");
    ExpectTypeCastsAgree<ManType>(type, "ManType");
  }
}

TEST(KindTest, ATokensLineRunsFromTheRootToItselfAndHoldsAtStaticInitialisation) {
  EXPECT_TRUE(kKindsAtStaticInit);
  const ClassToken& token = Soldier::kClassToken;
  ASSERT_EQ(token.depth, 7);
  const ClassToken* const expected[] = {&Object::kClassToken,   &ObjectTyped::kClassToken, &Entity::kClassToken,
                                        &EntityAI::kClassToken, &EntityAIFull::kClassToken, &Person::kClassToken,
                                        &Man::kClassToken,      &Soldier::kClassToken};
  for (int i = 0; i <= token.depth; i++) EXPECT_EQ(token.line[i], expected[i]) << i;
  EXPECT_EQ(Object::kClassToken.depth, 0);
  EXPECT_EQ(Object::kClassToken.line[0], &Object::kClassToken);
  // Kinds of another hierarchy, or deeper than the class, are not its kinds.
  EXPECT_FALSE(Person::kClassToken.Is(Soldier::kClassToken));
  EXPECT_FALSE(Person::kClassToken.Is(EntityVisualState::kClassToken));
  EXPECT_FALSE(Person::kClassToken.Is(Transport::kClassToken));
}

// A visual state that, when its object lets it go as the last of its parts is taken down, notes
// what kinds the object still answers to.
class KindTestWatchingState : public EntityVisualState {
public:
  KindTestWatchingState(const Object* owner, std::vector<bool>& seen) : EntityVisualState(nullptr), owner_(owner), seen_(seen) {}
  ~KindTestWatchingState() override {
    seen_ = {DynCast<const EntityAI>(owner_) != nullptr, DynCast<const Person>(owner_) != nullptr,
             DynCast<const Transport>(owner_) != nullptr, DynCast<const Entity>(owner_) != nullptr};
  }

private:
  const Object* owner_;
  std::vector<bool>& seen_;
};

TEST(KindTest, AKindBitGoesWithItsClassesPartOfTheObject) {
  Ref<TransportType> tankType(new TransportType("tank"));
  struct Case {
    const char* what;
    Object* object;
    unsigned bits;
  };
  const Case cases[] = {
      {"person", new Person(), Object::kKindEntityAI | Object::kKindPerson},
      {"transport", new Transport(tankType.GetRef()), Object::kKindEntityAI | Object::kKindTransport},
      {"plain object", new ObjectPlain(nullptr, -1, ObjectId()), 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Object> object(c.object);
    EXPECT_EQ(object->KindBits(), c.bits);
    std::vector<bool> seen;
    object->SetVisualState(new KindTestWatchingState(object.GetRef(), seen));
    object = nullptr;
    // The state goes with the object's last part: no kind of a class already taken down answers.
    EXPECT_EQ(seen, std::vector<bool>(4, false));
  }
}

}  // namespace
