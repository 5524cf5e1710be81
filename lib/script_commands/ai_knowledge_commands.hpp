#pragma once

// What AI units and sides know about other objects, as mission scripts read and
// change it:
// - "group reveal object", "unit reveal object": the group's leader (for a
//   unit, his group's) learns of the AI entity with accuracy 1, at once and
//   where it is now;
// - "... reveal [object, accuracy]": the same with the accuracy clamped to
//   0..4; an element of another type is a TYPE error and fewer than two
//   elements a DIM error, and nothing is learned then;
// - "group knowsAbout object", "unit knowsAbout object": the leader's side
//   accuracy of the entity (0 without group, leader, entity or record);
// - "side knowsAbout object": the side centre's knowledge of the entity,
//   decayed by its age.
// Accuracies only rise: a second reveal with a lower accuracy leaves the
// knowledge as it was.
//
// RegisterAIKnowledgeCommands adds them to a game state; a state that has them
// already is left as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterAIKnowledgeCommands(GameState& state);
