// The fourteen core type records and their constants.

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {
// Makers for the createFunction slot of the records below. All but CreateNamespace ignore the
// archive, since a blank value needs nothing from it.
GameData* CreateScalar(ParamArchive*) { return new GameDataScalar(0.0f); }
GameData* CreateBool(ParamArchive*) { return new GameDataBool(false); }
GameData* CreateArray(ParamArchive*) { return new GameDataArray(); }
GameData* CreateString(ParamArchive*) { return new GameDataString(); }
GameData* CreateNothing(ParamArchive*) { return new GameDataNothing(); }
// ANY describes what is accepted and is not the type of a stored value, so whoever calls
// createFunction must be ready for null.
GameData* CreateAny(ParamArchive*) {
  LogMessage("Instance of any should never be created");
  return nullptr;
}
// While loading, a namespace is the live one of the saved name (none for an unnamed one).
GameData* CreateNamespace(ParamArchive* archive) {
  if (!archive) return new GameDataNamespace(nullptr, "", false);
  RStringCT name;
  // The tests run left to right, so a missing entry is never read. A missing, unreadable or empty
  // name gives null without a message.
  if (!archive->HasEntry("name") || archive->Serialize("name", name, 0) != LSOK || name.IsEmpty()) return nullptr;
  // Hands back the namespace object found in the global state instead of a new one, so a loaded
  // value refers to the live variables. An unknown name is logged and gives null.
  GameDataNamespace* ns = GGameState().FindNamespace(name.CStr());
  if (!ns) LogMessage("Namespace %s not found", name.CStr());
  return ns;
}
GameData* CreateIf(ParamArchive*) { return new GameDataIf(false); }
GameData* CreateWhile(ParamArchive*) { return new GameDataWhile(); }
GameData* CreateFor(ParamArchive*) { return new GameDataForClass(); }
GameData* CreateSwitch(ParamArchive*) { return new GameDataSwitch(); }
GameData* CreateException(ParamArchive*) { return new GameDataException(); }
GameData* CreateWith(ParamArchive*) { return new GameDataWith(); }
GameData* CreateCode(ParamArchive*) { return new GameDataCode(); }
}  // namespace

// The last field of each record is its place in compound sets and must stay unique. STRING |
// SCALAR therefore lists SCALAR (1) before STRING (4), whichever way round it is written. A new
// record also needs an entry in CoreGameTypes and a constant below.
GameTypeType GTypeScalar{"SCALAR", CreateScalar, "@STR_EVAL_TYPESCALAR", "Number", "A real number.", "Default", 1};
GameTypeType GTypeBool{"BOOL", CreateBool, "@STR_EVAL_TYPEBOOL", "Boolean", "Boolean (<f>true</f> or <f>false</f>).",
                       "Default", 2};
GameTypeType GTypeArray{"ARRAY", CreateArray, "@STR_EVAL_TYPEARRAY", "Array",
                        "An array of items, each may be of any type.", "Default", 3};
GameTypeType GTypeString{"STRING", CreateString, "@STR_EVAL_TYPESTRING", "String", "An ASCII string.", "Default", 4};
GameTypeType GTypeNothing{"NOTHING", CreateNothing, "@STR_EVAL_TYPENOTHING", "Nothing", "Nothing - no value.",
                          "Default", 5};
GameTypeType GTypeAny{"ANY", CreateAny, "@STR_EVAL_TYPEANY", "Any", "Anyhing - any value.", "Default", 6};
GameTypeType GTypeNamespace{"NAMESPACE", CreateNamespace, "@STR_EVAL_TYPENAMESPACE", "Namespace",
                            "Namespace - set of variables.", "Default", 7};
GameTypeType GTypeIf{"IF", CreateIf, "if", "If Type", "A helper type used in <f>if</f>..<f>then</f> constructs.",
                     "Default", 8};
GameTypeType GTypeWhile{"WHILE", CreateWhile, "while", "While Type",
                        "A helper type used in <f>while</f>..<f>do</f> constructs.", "Default", 9};
GameTypeType GTypeFor{"FOR", CreateFor, "for", "for type",
                      "This type handles for cycles. Usage of this type: for \"_var\" from :expr: to :expr: [step "
                      "&lt;expr&gt;] do {..code..};Second usage: for [\":initPhase:\",\":condition:\",\":updatePhase:\"] "
                      "do {...code...};",
                      "Default", 10};
GameTypeType GTypeSwitch{"SWITCH", CreateSwitch, "switch", "Switch Type",
                         "A helper type used in <f>switch</f> constructs.", "Default", 11};
GameTypeType GTypeException{"EXCEPTION", CreateException, "exception", "Exception Type",
                            "A helper type used in <f>try</f>-<f>catch</f> constructs.", "Default", 12};
GameTypeType GTypeWith{"WITH", CreateWith, "with", "With Type",
                       "A helper type used in <f>while</f>..<f>do</f> constructs.", "Default", 13};
GameTypeType GTypeCode{"CODE", CreateCode, "code", "Code", "Part of code (compiled).", "Default", 14};

// The table is static, so callers must not free it. The count comes from the array size and
// follows added entries by itself; entry i holds the record whose order is i + 1.
const GameTypeType* const* CoreGameTypes(int& count) {
  static const GameTypeType* const kCore[] = {&GTypeScalar, &GTypeBool,   &GTypeArray,  &GTypeString, &GTypeNothing,
                                              &GTypeAny,    &GTypeNamespace, &GTypeIf, &GTypeWhile,  &GTypeFor,
                                              &GTypeSwitch, &GTypeException, &GTypeWith, &GTypeCode};
  count = static_cast<int>(sizeof(kCore) / sizeof(kCore[0]));
  return kCore;
}

// constinit makes the build fail if a constant would need code at start-up. Each one holds only a
// record's address and no set, so its destructor has nothing to free.
constinit const GameType SCALAR(&GTypeScalar);
constinit const GameType BOOL(&GTypeBool);
constinit const GameType ARRAY(&GTypeArray);
constinit const GameType STRING(&GTypeString);
constinit const GameType NOTHING(&GTypeNothing);
// The union and intersection operators recognise ANY by the address of this record, so a second
// record with the same name would not act as ANY.
constinit const GameType ANY(&GTypeAny);
constinit const GameType NAMESPACE(&GTypeNamespace);
constinit const GameType IF(&GTypeIf);
constinit const GameType WHILE(&GTypeWhile);
constinit const GameType FOR(&GTypeFor);
constinit const GameType SWITCH(&GTypeSwitch);
constinit const GameType EXCEPTION(&GTypeException);
constinit const GameType WITH(&GTypeWith);
constinit const GameType CODE(&GTypeCode);

// A union allocates a set, so it cannot be a constinit constant and is built on the first call.
// The object is never deleted, which keeps it usable during exit, and its set stays counted in
// CompoundGameType::Instances.
const GameType& GameStringOrArray() {
  static const GameType* const t = new GameType(STRING | ARRAY);
  return *t;
}

// The set holds STRING (4) before CODE (14), although the expression names them the other way
// round.
const GameType& GameCodeOrString() {
  static const GameType* const t = new GameType(CODE | STRING);
  return *t;
}

// Each step of the chain builds a larger set and the temporaries free the smaller ones, leaving
// one set of six members.
const GameType& GameControlStructureTypes() {
  static const GameType* const t = new GameType(IF | WHILE | FOR | SWITCH | EXCEPTION | WITH);
  return *t;
}
