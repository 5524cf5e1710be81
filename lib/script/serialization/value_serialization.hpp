#pragma once

// How script values live in a save archive (a configuration tree, see config/archive/param_archive.hpp).
//
// A value under a member M is the sub-class M holding the sub-class "data". A data object is
// "nil" (only nil data, true), "type" (the array of its type names) and then the kind's own
// members: "value" for scalars, bools, strings, code (its source text) and arrays (an array of
// values), "name" for namespaces; WHILE and WITH keep only their held data ("code",
// "namespace") as counted data references, with no "type", so they load empty as values.
// An array of values is the sub-class M with "items" and one value sub-class "Item%d" per
// element; an empty array is not written.
//
// Loading creates data from the saved type through the game state's create functions, so code
// is recompiled from its text (in the game state's current global namespace) and namespaces
// are joined to the live namespace of the saved name. Pass 2 lets the existing data read its
// members again, so that links inside values are restored.
//
// Saves come from outside (a saved game may be edited or damaged): nesting of values in the
// save is limited to kMaxValueNesting, in both directions (an array that holds itself cannot
// be saved), and counts read from the save never size an allocation.
//
// Thread affinity: main thread only.

#include "core/containers/ref_count.hpp"
#include "core/io/lserror.hpp"
#include "script/values/game_value.hpp"

class ParamArchive;

// Deepest nesting of values inside values that is saved or loaded. Each level takes three
// classes of the save's tree, which nests at most 256 deep with the classes around the values,
// so a deeper value could be saved but never loaded again.
constexpr int kMaxValueNesting = 64;

// A new data object from the data class the archive is on: reads "nil" and "type", and makes
// a nil of that type or a default data object of it. Null when "type" is missing or names no
// creatable type. The caller then lets the data read its own members.
GameData* CreateDataFromArchive(ParamArchive& ar);

// A counted data reference as the sub-class `name` in the data form: a null reference is not
// written and a missing sub-class loads as null.
LSError SerializeDataRef(ParamArchive& ar, const char* name, Ref<GameData>& ref, int minVersion);

// The elements as an array of values under `name`.
LSError SerializeValueArray(ParamArchive& ar, const char* name, GameArrayType& array, int minVersion);

// A reference of one exact type (the code and array members of call-stack items): saved as a
// value under `name`; loading keeps it only when the loaded value's type is exactly `type`,
// else it becomes null.
LSError SerializeTypedRef(ParamArchive& ar, const char* name, Ref<GameData>& ref, const GameType& type);

// A value under `name` (the sub-class `name` holding "data").
LSError SerializeValue(ParamArchive& ar, const char* name, GameValue& value);
