// Map marker commands over the mission's marker list, a marker named by its name (matched
// without regard to case, the first of the list): the getters ("getMarkerPos" / "markerPos",
// "getMarkerType" / "markerType", "getMarkerSize" / "markerSize", "markerDir", "markerText",
// "getMarkerColor" / "markerColor", "markerShape", "markerBrush", "markerAlpha"), creation and
// deletion, and the setters. Each changing command has a plain form, which changes this
// machine's marker and then sends the whole marker to the session, and a Local form, which
// sends nothing. A name no marker has is no error: getters give their default, setters do
// nothing and send nothing. A shape name outside the table is refused.

#include <cmath>
#include <string>

#include "config/strings/enum_names.hpp"
#include "core/strings/rstring.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/ai/center/ai_module_state.hpp"

namespace {

// The list lives in the AI module's tables; the commands here keep no markers of their own.
AutoArray<ArcadeMarkerInfo>& Markers() { return GAIModuleTables().markers; }

// A linear search in list order. CreateMarkerLocal uses the -1 for "not found" to keep names
// unique, so a marker "Camp" also blocks the name "camp".
int FindMarkerIndex(const RStringCT& name) {
  AutoArray<ArcadeMarkerInfo>& markers = Markers();
  for (int i = 0; i < markers.Size(); i++) {
    if (CompareNoCase(markers[i].name.CStr(), name.CStr()) == 0) return i;
  }
  return -1;
}

ArcadeMarkerInfo* FindMarker(const GameValue& name) {
  const int i = FindMarkerIndex(name.GetString());
  // The pointer goes into the list itself, so writes through it change the mission's marker. Use
  // it at once: it must not be kept across adding or deleting a marker.
  return i < 0 ? nullptr : &Markers()[i];
}

// Creation and the setters share this one message, so a newly added marker field needs no sending
// code of its own here.
void SendMarker(const ArcadeMarkerInfo& marker) {
  GetNetworkManager()->MarkerCreate(0, nullptr, AutoArray<AIBrain*>(), marker);
}

GameValue Numbers(std::initializer_list<float> values) {
  GameArrayType a;
  for (float v : values) a.Add(GameValue(v));
  return GameValue(a);
}

// ---- Getters

GameValue& MarkerPos(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  // The script's first two numbers are the stored x and z, and the third is a fixed 0, not the
  // stored y: x 100, y 12, z 300 reads as [100, 300, 0].
  return result = m ? Numbers({m->position.x, m->position.z, 0.0f}) : Numbers({0.0f, 0.0f, 0.0f});
}

GameValue& MarkerIconType(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  return result = GameValue(m ? m->type : RStringCT(""));
}

GameValue& MarkerSize(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  return result = m ? Numbers({m->a, m->b}) : Numbers({0.0f, 0.0f});
}

GameValue& MarkerDir(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  return result = GameValue(m ? m->angle : 0.0f);
}

GameValue& MarkerText(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  return result = GameValue(m ? m->text : RStringCT(""));
}

GameValue& MarkerColor(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  return result = GameValue(m ? m->colorName : RStringCT(""));
}

GameValue& MarkerShape(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  // The shape is kept as a number and named through the same table that ChangeShape searches, so
  // the getter and the setter agree on the names.
  const char* shape = m ? FindEnumName(GetEnumNames(MarkerType{}), m->markerType).CStr() : "";
  return result = GameValue(RStringCT(shape));
}

GameValue& MarkerBrush(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  return result = GameValue(m ? m->fillName : RStringCT(""));
}

GameValue& MarkerAlpha(GameValue& result, GameState&, const GameValue& name) {
  const ArcadeMarkerInfo* m = FindMarker(name);
  // The default is 1, unlike the zeros of the other number getters: a marker that does not exist
  // reads as fully opaque.
  return result = GameValue(m ? m->alpha : 1.0f);
}

// ---- Creation and deletion

// [name, position]: a marker with the defaults at the position; the name, or "" when a marker
// of that name exists or the position is malformed; nothing for a malformed array.
GameValue& CreateMarkerLocal(GameValue& result, GameState& state, const GameValue& argument) {
  const GameArrayType& a = argument.GetArrayConst();
  // The size check has to come first, since a[0] and a[1] are read on the strength of it.
  if (!CheckArraySize(state, a, 2) || !CheckGameValueType(state, a[0], STRING)) return result = GameValue();
  Vector3 position;
  // The position is read before the name is looked up, so a malformed one is refused even when the
  // name is taken. Both refusals give the same text, and the script cannot tell them apart by the
  // result.
  if (!GetWorldPosFromValue(&state, position, a[1])) return result = GameValue(RStringCT(""));
  const RStringCT name = a[0].GetString();
  if (FindMarkerIndex(name) >= 0) return result = GameValue(RStringCT(""));
  ArcadeMarkerInfo marker;
  marker.name = name;
  marker.position = position;
  Markers().Add(marker);
  return result = GameValue(name);
}

GameValue& CreateMarker(GameValue& result, GameState& state, const GameValue& argument) {
  // Built on the Local form, so both commands refuse the same arguments and give the same results.
  CreateMarkerLocal(result, state, argument);
  // A malformed array leaves a nil here, which has no name to look up.
  if (result.GetType() != STRING) return result;
  const RStringCT name = result.GetString();
  // The Local form hands back only the name, so the new marker is found again in the list before
  // it is sent.
  const AutoArray<ArcadeMarkerInfo>& markers = Markers();
  for (int i = 0; i < markers.Size(); i++) {
    if (CompareNoCase(markers[i].name.CStr(), name.CStr()) == 0) SendMarker(markers[i]);
  }
  return result;
}

// True when a marker of the name was there and is gone.
bool DeleteMarkerNamed(const RStringCT& name) {
  // Only the first match goes. If the list held a second marker of the same name, that one would
  // stay and be the one found from then on.
  const int i = FindMarkerIndex(name);
  if (i < 0) return false;
  Markers().Delete(i);
  return true;
}

GameValue& DeleteMarkerLocal(GameValue& result, GameState&, const GameValue& name) {
  // Whether a marker was deleted does not matter here, because nothing is sent either way.
  DeleteMarkerNamed(name.GetString());
  return result;
}

GameValue& DeleteMarker(GameValue& result, GameState&, const GameValue& name) {
  // The session is told only when this machine had the marker. A marker known only to another
  // machine, such as one made there with createMarkerLocal, cannot be deleted from here.
  if (DeleteMarkerNamed(name.GetString())) GetNetworkManager()->MarkerDelete(name.GetString());
  return result;
}

// ---- Setters: one change each, made by the Local form; the plain form then sends the marker
// (not after a refused change).

using MarkerChange = bool (*)(GameState& state, ArcadeMarkerInfo& marker, const GameValue& value);

// The change is a template argument because the command rows take a plain function, which cannot
// carry a captured one: SetLocal<ChangePos> and SetLocal<ChangeDir> are two separate handlers of
// the usual signature. The change's answer is dropped, since there is nothing to send.
template <MarkerChange Change>
GameValue& SetLocal(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  if (ArcadeMarkerInfo* m = FindMarker(left)) Change(state, *m, right);
  return result;
}

template <MarkerChange Change>
GameValue& SetAndSend(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  ArcadeMarkerInfo* m = FindMarker(left);
  // The order matters: the change runs only on a marker that was found, and the send comes after
  // it, so the other machines get the new values.
  if (m && Change(state, *m, right)) SendMarker(*m);
  return result;
}

bool ChangePos(GameState& state, ArcadeMarkerInfo& m, const GameValue& value) {
  Vector3 position;
  // Read into a local first, so a refused position leaves the marker where it was.
  if (!GetWorldPosFromValue(&state, position, value)) return false;
  m.position = position;
  return true;
}

bool ChangeType(GameState&, ArcadeMarkerInfo& m, const GameValue& value) {
  m.type = value.GetString();
  // ResolveIcon takes no argument and can only work from the marker, so the new name must be
  // stored before the call. The name itself is not checked here: whatever string was given is
  // stored, and the plain form sends it.
  m.ResolveIcon();
  return true;
}

bool ChangeSize(GameState& state, ArcadeMarkerInfo& m, const GameValue& value) {
  const GameArrayType& a = value.GetArrayConst();
  // Both items are checked before either is stored, so [100, "x"] does not leave a new a beside
  // the old b. The values have no range check: a negative one is stored as given.
  if (a.Size() != 2 || a[0].GetType() != SCALAR || a[1].GetType() != SCALAR) {
    state.SetError(EvalGen);
    return false;
  }
  m.a = a[0].GetScalar();
  m.b = a[1].GetScalar();
  return true;
}

bool ChangeColor(GameState&, ArcadeMarkerInfo& m, const GameValue& value) {
  m.colorName = value.GetString();
  // As with the icon, the name has to be stored before it is resolved.
  m.ResolveColor();
  return true;
}

bool ChangeText(GameState&, ArcadeMarkerInfo& m, const GameValue& value) {
  m.text = value.GetString();
  return true;
}

bool ChangeShape(GameState&, ArcadeMarkerInfo& m, const GameValue& value) {
  const int shape = FindEnumValue(GetEnumNames(MarkerType{}), value.GetString());
  // Refused without a script error. The false is what keeps SetAndSend from sending the unchanged
  // marker.
  if (shape == kEnumValueNotFound) return false;
  m.markerType = shape;
  return true;
}

bool ChangeBrush(GameState&, ArcadeMarkerInfo& m, const GameValue& value) {
  m.fillName = value.GetString();
  // Runs after the name is stored, for the same reason as in ChangeType.
  m.ResolveBrush();
  return true;
}

bool ChangeDir(GameState&, ArcadeMarkerInfo& m, const GameValue& value) {
  // Stored without wrapping into one turn: 450 stays 450, and markerDir gives 450 back.
  m.angle = value.GetScalar();
  return true;
}

// Clamped to 0 .. 1; a value not above 0 (NaN too) is 0.
bool ChangeAlpha(GameState&, ArcadeMarkerInfo& m, const GameValue& value) {
  const float alpha = value.GetScalar();
  // Every comparison with NaN is false, so the negated test catches it, where "alpha <= 0" would
  // let it fall through and be stored. Otherwise -2 gives 0, 0.4 stays 0.4 and 7 gives 1.
  m.alpha = !(alpha > 0.0f) ? 0.0f : alpha >= 1.0f ? 1.0f : alpha;
  return true;
}

constexpr int kMarkerPriority = 4;

// Two names may share one handler, as getMarkerPos and markerPos do, so a change to MarkerPos
// reaches both. The handlers read their argument untested and rely on the operand type given in
// the row: a row of type STRING needs a handler that calls GetString.
const FunctionRow kMarkerFunctions[] = {
    {&ARRAY, "getMarkerPos", MarkerPos, &STRING, "marker", "The marker's position as [x, y, 0].",
     "getMarkerPos \"m1\""},
    {&ARRAY, "markerPos", MarkerPos, &STRING, "marker", "The marker's position as [x, y, 0].", "markerPos \"m1\""},
    {&STRING, "getMarkerType", MarkerIconType, &STRING, "marker", "The marker's icon class.", "getMarkerType \"m1\""},
    {&STRING, "markerType", MarkerIconType, &STRING, "marker", "The marker's icon class.", "markerType \"m1\""},
    {&ARRAY, "getMarkerSize", MarkerSize, &STRING, "marker", "The marker's half axes as [a, b].",
     "getMarkerSize \"m1\""},
    {&ARRAY, "markerSize", MarkerSize, &STRING, "marker", "The marker's half axes as [a, b].", "markerSize \"m1\""},
    {&SCALAR, "markerDir", MarkerDir, &STRING, "marker", "The marker's direction in degrees.", "markerDir \"m1\""},
    {&STRING, "markerText", MarkerText, &STRING, "marker", "The marker's label.", "markerText \"m1\""},
    {&STRING, "getMarkerColor", MarkerColor, &STRING, "marker", "The marker's colour class.",
     "getMarkerColor \"m1\""},
    {&STRING, "markerColor", MarkerColor, &STRING, "marker", "The marker's colour class.", "markerColor \"m1\""},
    {&STRING, "markerShape", MarkerShape, &STRING, "marker", "The marker's shape: ICON, RECTANGLE or ELLIPSE.",
     "markerShape \"m1\""},
    {&STRING, "markerBrush", MarkerBrush, &STRING, "marker", "The marker's brush class.", "markerBrush \"m1\""},
    {&SCALAR, "markerAlpha", MarkerAlpha, &STRING, "marker", "The marker's opacity, 0 to 1.", "markerAlpha \"m1\""},
    {&STRING, "createMarkerLocal", CreateMarkerLocal, &ARRAY, "[name, position]",
     "Makes a marker on this machine only; returns its name, or \"\" when the name is taken.",
     "createMarkerLocal [\"m1\", getPos player]"},
    {&STRING, "createMarker", CreateMarker, &ARRAY, "[name, position]",
     "Makes a marker on every machine; returns its name, or \"\" when the name is taken.",
     "createMarker [\"m1\", getPos player]"},
    {&NOTHING, "deleteMarkerLocal", DeleteMarkerLocal, &STRING, "marker", "Removes the marker on this machine only.",
     "deleteMarkerLocal \"m1\""},
    {&NOTHING, "deleteMarker", DeleteMarker, &STRING, "marker", "Removes the marker on every machine.",
     "deleteMarker \"m1\""},
};

// Makes two rows from one entry: the plain name with SetAndSend, and the name with "Local"
// appended with SetLocal, so "setMarkerPos" also gives "setMarkerPosLocal". The names and
// descriptions are joined as neighbouring literals, so both arguments must be string literals, not
// variables.
#define MARKER_SETTER_PAIR(name, change, rightType, rightName, description, example)                              \
  {&NOTHING, name, kMarkerPriority, SetAndSend<change>, &STRING, rightType, "marker", rightName, description, example},   \
  {                                                                                                                \
    &NOTHING, name "Local", kMarkerPriority, SetLocal<change>, &STRING, rightType, "marker", rightName,                  \
        description " On this machine only.", example                                                               \
  }

// The right-hand type of an entry must fit its change function. ChangeDir calls GetScalar without
// a test because its entry says SCALAR; ChangeSize gets an ARRAY but still checks the items, which
// the entry does not describe.
const OperatorRow kMarkerOperators[] = {
    MARKER_SETTER_PAIR("setMarkerPos", ChangePos, &OBJECT_ARRAY, "position", "Moves the marker.",
                       "\"m1\" setMarkerPos getPos player"),
    MARKER_SETTER_PAIR("setMarkerType", ChangeType, &STRING, "type", "Sets the marker's icon class.",
                       "\"m1\" setMarkerType \"Flag\""),
    MARKER_SETTER_PAIR("setMarkerSize", ChangeSize, &ARRAY, "[a, b]", "Sets the marker's half axes.",
                       "\"m1\" setMarkerSize [100, 50]"),
    MARKER_SETTER_PAIR("setMarkerColor", ChangeColor, &STRING, "colour", "Sets the marker's colour class.",
                       "\"m1\" setMarkerColor \"ColorRed\""),
    MARKER_SETTER_PAIR("setMarkerText", ChangeText, &STRING, "text", "Sets the marker's label.",
                       "\"m1\" setMarkerText \"Camp\""),
    MARKER_SETTER_PAIR("setMarkerShape", ChangeShape, &STRING, "shape",
                       "Sets the marker's shape: ICON, RECTANGLE or ELLIPSE.", "\"m1\" setMarkerShape \"ELLIPSE\""),
    MARKER_SETTER_PAIR("setMarkerBrush", ChangeBrush, &STRING, "brush", "Sets the marker's brush class.",
                       "\"m1\" setMarkerBrush \"Solid\""),
    MARKER_SETTER_PAIR("setMarkerDir", ChangeDir, &SCALAR, "degrees", "Sets the marker's direction.",
                       "\"m1\" setMarkerDir 45"),
    MARKER_SETTER_PAIR("setMarkerAlpha", ChangeAlpha, &SCALAR, "alpha", "Sets the marker's opacity (0 to 1).",
                       "\"m1\" setMarkerAlpha 0.5"),
};

#undef MARKER_SETTER_PAIR

}  // namespace

CommandRows MarkerCommandRows() {
  // Hands out pointers to the tables, not copies, so the tables must outlive the call; arrays
  // local to this function would be gone when the caller reads them. The counts come from the
  // arrays, so a new row needs no change here.
  return {nullptr, 0, kMarkerFunctions, RowCount(kMarkerFunctions), kMarkerOperators, RowCount(kMarkerOperators)};
}
