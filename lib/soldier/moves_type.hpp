#pragma once

// The soldier's moves as the entity framework reads them: a move is an index into the move
// table of the soldier's type, and a move may stand for another one (its alias). Least form of
// the move graph: names and aliases only; the soldiers subsystem grows it into the graph with
// its animations, connections and actions.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

// A move of a move table; negative for none.
struct MoveId {
  int id = -1;
  constexpr MoveId() = default;
  constexpr explicit MoveId(int value) : id(value) {}
  bool IsValid() const { return id >= 0; }
};

struct MoveType {
  RStringCT name;
  // The move this one stands for (-1: none).
  int aliasIndex = -1;
};

class MovesType {
public:
  // Appends a move; its id.
  MoveId AddMove(const char* name, int aliasIndex = -1) {
    moves_.Add(MoveType{RStringCT(name), aliasIndex});
    return MoveId(moves_.Size() - 1);
  }
  int NMoves() const { return moves_.Size(); }
  // The move of the id; null outside the table.
  const MoveType* GetMoveType(MoveId move) const {
    return move.id >= 0 && move.id < moves_.Size() ? &moves_[move.id] : nullptr;
  }

private:
  AutoArray<MoveType> moves_;
};
