#pragma once

// The 3D editor's name tables (events, object scopes, modes, link styles) and the program-wide
// names made beside them: the mission, multiplayer-mission and animation folder names and the
// script namespace "parsing" in which description files are read.
//
// Tables and folder names are built before the entry point and never change; the namespace is
// registered with the evaluator by a start-up callback of priority 2 (and on first use, for
// programs that run no start-up callbacks). Main thread only.

#include <cstdint>

#include "config/strings/enum_names.hpp"
#include "core/strings/rstring.hpp"

class GameDataNamespace;

enum EditorEvent : int32_t {
  EESelectObject = 0,
  EEEditOverlay = 1,
  EECloseOverlay = 2,
  EERestartCamera = 3,
  EEMouseOver = 4,
};
// Ordered: the editor compares scopes numerically.
enum EditorObjectScope : int32_t {
  EOSHide = 0,
  EOSView = 1,
  EOSSelect = 2,
  EOSLinkTo = 3,
  EOSLinkFrom = 4,
  EOSAllNoDrag = 5,
  EOSAllNoTree = 6,
  EOSAllNoSelect = 7,
  EOSAllNoCopy = 8,
  EOSAll = 9,
};
enum EditorMode : int32_t { EMMap = 0, EM3D = 1, EMPreview = 2 };
enum EditorLinkStyle : int32_t { ELSLine = 0, ELSArrow = 1 };

const ValueNameEntry* GetEnumNames(EditorEvent);
const ValueNameEntry* GetEnumNames(EditorObjectScope);
const ValueNameEntry* GetEnumNames(EditorMode);
const ValueNameEntry* GetEnumNames(EditorLinkStyle);

// The attribute names of the editor's context-menu items: "object", "argument", "position".
DynEnum& EditorMenuAttributeNames();

// "missions\", "mpmissions\" and "anims\".
const RStringCT& MissionsFolderName();
const RStringCT& MPMissionsFolderName();
const RStringCT& AnimsFolderName();

// The namespace "parsing" (registered with the global game state; lives for the whole run).
GameDataNamespace* ParsingNamespace();
