// The soldier's physical step: the quick-update state, the lean, the move advance, the movement
// by what the moves report on the surface under him, the breath, then the body state and the
// person's own step.

#include <cmath>

#include "ai/ai_brain.hpp"
#include "core/math/matrix3.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "entity/entity_services.hpp"
#include "render_base/engine.hpp"
#include "script/values/game_value.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_drawing.hpp"
#include "soldier/soldier_player_input.hpp"

bool Man::MoveOnSurface(float turn, float side, float forward, float dt) {
  const Matrix4P& old = Transform();
  Matrix3 orientation = old.Orientation();
  Vector3 direction = orientation.Direction();
  if (std::fabs(turn) > 1e-6f) {
    direction = Matrix3::RotationY(turn) * direction;
    direction[1] = 0.0f;
    direction.Normalize();
  }
  // The distances along the old frame's axes (level: the soldier walks on the surface).
  Vector3 ahead = old.Orientation().Direction();
  ahead[1] = 0.0f;
  ahead.Normalize();
  const Vector3 aside(ahead[2], 0.0f, -ahead[0]);
  Vector3 position = old.Position() + aside * side + ahead * forward;
  float dx = 0.0f, dz = 0.0f;
  const float ground = GLandscapeSurface().RoadSurfaceY(position, &dx, &dz);
  surfaceSlopeX = dx;
  surfaceSlopeZ = dz;
  // Off an edge (the ground drops more than a step and the slope the walk covered) the soldier
  // falls until he lands; landing hard hurts.
  const float stepLength = std::sqrt(side * side + forward * forward);
  const float drop = old.Position()[1] - ground;
  // A swimmer is held at the surface by the water's lift below, not dropped to the bottom.
  const bool afloat = inDeepWater && IsSwimming();
  if (dt > 0.0f && !afloat && (fallSpeed_ < 0.0f || drop > 0.3f + stepLength)) {
    fallSpeed_ -= 9.8066f * dt;
    position[1] = old.Position()[1] + fallSpeed_ * dt;
    landed = position[1] <= ground;
    if (landed) {
      position[1] = ground;
      const Vector3 horizontal = (position - old.Position()) * (1.0f / dt);
      ApplyGroundImpact(Vector3(horizontal[0], fallSpeed_, horizontal[2]), now < GetNoFallDamageUntil());
      fallSpeed_ = 0.0f;
    }
  } else {
    position[1] = ground;
    fallSpeed_ = 0.0f;
    landed = true;
  }
  if (landed) groundContactPos = position;
  const bool moved = (position - old.Position()).SquareSize() > 0.0f || std::fabs(turn) > 1e-6f;
  // A dead body keeps the tilt it settled to on the slope; the living stand upright.
  Matrix3 upright;
  upright.SetDirectionAndUp(direction, IsDead() ? orientation.Up() : Vector3(0.0f, 1.0f, 0.0f));
  // The slope in the soldier's own frame bends his legs.
  const Vector3 normal(-dx, 1.0f, -dz);
  const float up = upright.Up().DotProduct(normal);
  // groundSlopeX rises along his heading, groundSlopeZ to his side; the legs take them in model
  // axes (x aside, z forward).
  groundSlopeX = up > 1e-6f ? -upright.Direction().DotProduct(normal) / up : 0.0f;
  groundSlopeZ = up > 1e-6f ? -upright.Aside().DotProduct(normal) / up : 0.0f;
  legsTransform = LegsTransformForSlope(groundSlopeZ, groundSlopeX, GetLandAlignment());
  const Vector3 previous = old.Position();
  SetTransform(Matrix4P(upright, position));
  if (EntityVisualState* state = dynamic_cast<EntityVisualState*>(&CurrentState())) {
    state->SetSpeed(dt > 0.0f ? (position - previous) * (1.0f / dt) : Vector3(0.0f, 0.0f, 0.0f));
  }
  // The water he stands in, from the contact points of his model.
  CheckGroundContact(dt);
  return moved;
}

float Man::TestPreviousPoseCollision(const MoveBlend& previous) {
  // The collision shape follows the moves: test the old ones where he stands now.
  MoveBlend& blend = MovesBlend();
  const MoveBlend current = blend;
  blend = previous;
  const float depth = TestObjectCollision(CurrentState(), false, nullptr);
  blend = current;
  return depth;
}

void Man::ApplyImpactDamage(float depth) {
  if (IsLocal() && depth >= 0.15f) ApplyCrashDamage((depth - 0.15f) * 2.0f * 3.0f);
}

void Man::UpdateStuck(bool gotAway) {
  // A soldier put out of a vehicle who cannot walk away from it for 5 s stops colliding with
  // objects (a human player's soldier never does).
  if (gotOut) {
    if (gotAway) stuckSince = kTimeLatest;
    else if (now < stuckSince) stuckSince = now;
  }
  const AIBrain* brain = GetBrain();
  if (stuckSince != kTimeLatest && now - stuckSince > 5.0f && !(brain && brain->IsAnyPlayer())) stuck = true;
}

void Man::Simulate(float deltaT, int precision) {
  if (ladderIndex >= 0 && ladderBuilding.GetLink()) {
    // On a ladder the climb replaces the movement; a dead soldier drops off it.
    if (IsDead()) {
      DropLadder();
    } else {
      SimulateLadder(deltaT, precision);
      RefreshAimPoints();
      Person::Simulate(deltaT, precision);
      StorePoseInputs();
      return;
    }
  }
  quickUpdate = now < quickUpdateUntil;
  if (!quickUpdate) fallStartTime = kTimeLatest;

  // The lean follows the wanted lean at up to 6 per second.
  const float leanStep = 6.0f * deltaT;
  leanZRot += std::fmin(std::fmax(leanZRotWanted - leanZRot, -leanStep), leanStep);
  if (std::fabs(leanZRot) > 0.01f && GetBrain() && GetBrain()->IsPlayer()) {
    // The player's head does not lean through walls.
    leanZRot = LimitByObstaclesAround(leanZRot, false, obstacleTest);
  }
  UpdateLeanTransform();

  // The safe collision shape stays in use only while allowed and the move has one.
  {
    const ManType* type = GetManType();
    const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
    const MoveInfoMan* info =
        graph ? static_cast<const MoveInfoMan*>(graph->GetMoveInfo(MovesBlend().primary.move.id)) : nullptr;
    if (!safeCollisionEnabled || !info || !info->collisionShapeSafe) useSafeCollision = false;
  }
  // How deep he is inside objects now: kept from the last step unless his move changed since.
  const Matrix4P before = Transform();
  if (MovesBlend().primary.move.id != steppedMove_) lastCollisionDepth = 1e6f;
  const float present =
      lastCollisionDepth < 1e6f ? lastCollisionDepth : TestObjectCollision(CurrentState(), false, nullptr);
  const bool wasFalling = fallSpeed_ < 0.0f;

  const MoveBlend previousPose = MovesBlend();
  float turn = 0.0f, side = 0.0f, forward = 0.0f;
  AdvanceMoves(deltaT, precision, turn, side, forward);
  // The weapon and head turn toward the angles the control wants.
  SimulateAim(deltaT, false);
  bool moved = MoveOnSurface(turn, side, forward, deltaT);
  AutoArray<Object*> touched;
  float depth = ResolveObjectCollision(&touched);
  if (moved && precision < 1 && !wasFalling && fallSpeed_ == 0.0f && 0.9f * depth > present) {
    // The step would leave him deeper inside something than he was: he tries it without the
    // turn, else he stays where he was.
    if (std::fabs(turn) > 1e-6f) {
      SetTransform(before);
      MoveOnSurface(0.0f, side, forward, deltaT);
      depth = ResolveObjectCollision();
    }
    if (0.9f * depth > present) {
      SetTransform(before);
      if (EntityVisualState* state = dynamic_cast<EntityVisualState*>(&CurrentState())) {
        state->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
      }
      moved = false;
      depth = present;
    }
  }
  // Pressed into something (not by other soldiers alone) deeper than he was, where his last
  // pose would be too: the impact hurts.
  if (depth > 0.0f && moved && !contactOnlySoldiers && now >= GetNoFallDamageUntil() &&
      TestPreviousPoseCollision(previousPose) > lastCollisionDepth) {
    ApplyImpactDamage(depth);
  }
  // The movable entities he walked into are pushed along.
  if (contactMovable && touched.Size() > 0) PushTouchedEntities(touched, Transform().Position() - before.Position());
  if (moved) lastMoveTime = now;
  lastCollisionDepth = depth;
  UpdateStuck((Transform().Position() - before.Position()).SquareSize() > deltaT * deltaT);
  // Others aim at where the step left him and his pose.
  RefreshAimPoints();
  // A move change of this step is told to the scripts by the new move's name.
  const int move = MovesBlend().primary.move.id;
  if (move != steppedMove_ && steppedMove_ != -2 && HasEventHandlers(EEAnimStateChanged)) {
    const ManType* type = GetManType();
    const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
    const char* name = graph ? graph->GetMoveName(move) : nullptr;
    GameArrayType args;
    args.Add(GEntityServices().ObjectScriptValue(this));
    args.Add(GameValue(RStringCT(name ? name : "")));
    PostEvent(EEAnimStateChanged, GameValue(args));
  }
  steppedMove_ = move;

  // Nearly exhausted in deep water he lets go of his heavy gear.
  if (IsLocal() && inDeepWater && tired > 0.95f && CountDroppableItems() >= 1) DropAllWeaponsToHolder();

  // Breath: the held breath is at most what is left; holding it (above 0.5) uses it up, not
  // holding it recovers it, within what the tiredness leaves.
  if (holdBreath > breath) holdBreath = breath;
  breath -= (holdBreath - 0.5f) * deltaT * 0.2f;
  breath = std::fmin(std::fmax(breath, 0.0f), 1.0f - tired);

  SimulateBodyState(deltaT, precision);
  SimulateDrowning(deltaT);
  // The drawn sinking into grass follows the wanted one.
  UpdateCoverGrass(deltaT);
  // The player's soldier drives the engine's movement blur (his speed) and tired look.
  if (TheEngine && GPlayerControlInput().ControlsSoldier(*this)) {
    const float speed = Speed().Size();
    TheEngine->SetSpecialEffectPars(Engine::kMovementEffect, &speed, 1);
    TheEngine->SetSpecialEffectPars(Engine::kTiredEffect, &tired, 1);
  }
  // The pushes he was given since the last step (blasts, vehicles) are spent with it: they do
  // not pile up to tell the damage code he is moving.
  ClearPendingImpulses();
  Person::Simulate(deltaT, precision);
  StorePoseInputs();
}
