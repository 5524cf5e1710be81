/*
 * Supplies the editor's name tables, the folder names and the script namespace "parsing", each
 * kept in a function-local static that is set up no later than its first use. The static object
 * gNamesAtStart touches the tables and folder names before the entry point and registers a
 * callback that creates the namespace later.
 */
#include "mission/editor_names.hpp"

#include "app/diagnostics/app_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"

namespace {

// The display names of these tables are empty: nothing in the editor shows them.
const ValueNameEntry* EventTable() {
  // The empty last entry marks the end, as callers get a pointer without a length. The numbers
  // must match the enum in the header: 4 is both EEMouseOver and "MouseOver".
  static const ValueNameEntry table[] = {
      {0, "SelectObject"}, {1, "EditOverlay"}, {2, "CloseOverlay"}, {3, "RestartCamera"}, {4, "MouseOver"}, {},
  };
  return table;
}
const ValueNameEntry* ScopeTable() {
  static const ValueNameEntry table[] = {
      {0, "Hide"},       {1, "View"},        {2, "Select"},   {3, "LinkTo"}, {4, "LinkFrom"}, {5, "AllNoDrag"},
      {6, "AllNoTree"},  {7, "AllNoSelect"}, {8, "AllNoCopy"}, {9, "All"},   {},
  };
  return table;
}
const ValueNameEntry* ModeTable() {
  static const ValueNameEntry table[] = {{0, "Map"}, {1, "3D"}, {2, "Preview"}, {}};
  return table;
}
const ValueNameEntry* LinkStyleTable() {
  static const ValueNameEntry table[] = {{0, "Line"}, {1, "Arrow"}, {}};
  return table;
}

void RegisterParsingNamespace() { ParsingNamespace(); }

// Built before the entry point in the order events, scopes, modes, link styles, then the folder
// names (multiplayer missions, animations, missions).
struct NamesAtStart {
  // A member of a static object, so the node outlives the constructor that registers it.
  InitCallbackNode node;
  NamesAtStart() {
    EventTable();
    ScopeTable();
    ModeTable();
    LinkStyleTable();
    MPMissionsFolderName();
    AnimsFolderName();
    MissionsFolderName();
    node.priority = 2;
    node.function = RegisterParsingNamespace;
    RegisterInitCallback(node);
  }
} gNamesAtStart;

}  // namespace

const ValueNameEntry* GetEnumNames(EditorEvent) { return EventTable(); }
const ValueNameEntry* GetEnumNames(EditorObjectScope) { return ScopeTable(); }
const ValueNameEntry* GetEnumNames(EditorMode) { return ModeTable(); }
const ValueNameEntry* GetEnumNames(EditorLinkStyle) { return LinkStyleTable(); }

DynEnum& EditorMenuAttributeNames() {
  static DynEnum names;
  // Fills the list on the first call only; later calls find three names and add nothing.
  if (names.NNames() == 0) {
    names.Add(RStringPooled("object"));
    names.Add(RStringPooled("argument"));
    names.Add(RStringPooled("position"));
  }
  return names;
}

const RStringCT& MissionsFolderName() {
  // The escaped pair is a single backslash, so the name already ends in a separator.
  static const RStringCT name("missions\\");
  return name;
}
const RStringCT& MPMissionsFolderName() {
  static const RStringCT name("mpmissions\\");
  return name;
}
const RStringCT& AnimsFolderName() {
  static const RStringCT name("anims\\");
  return name;
}

GameDataNamespace* ParsingNamespace() {
  // Permanent: held by its own reference for the whole run.
  static GameDataNamespace* ns = new GameDataNamespace(&GGameState(), "parsing", false, true);
  return ns;
}
