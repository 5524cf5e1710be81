// EditCursor: the link, the editor's messages, the frame's actions and mouse, the reports back to
// the editor and the status line.

#include "world/viewer/edit_cursor.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/input/input.hpp"
#include "app/input/user_action.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "render_base/engine.hpp"
#include "model/materials/tex_material.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

// Drives the editing cursor of a terrain viewer that is linked to an external editor, and applies
// edits from both sides to the landscape. Editor messages arrive through the receiver, which
// forwards them to the On... handlers; these change terrain, objects and selection without echoing
// them back. Step runs the frame in a fixed order: poll the link, apply actions, then the mouse,
// show the status line, publish the selection and report the view. Between edits the shared state
// is the selection list, the land rectangles, the mode in the low byte of mode_ and the import
// record. Each selected item keeps an id and a position, and that position is the hint by which
// its object is found again, so code that moves objects updates it.
SIM_DEFINE_CLASS_TOKEN(EditCursor)

namespace {

// Scales raw mouse travel. At mouse speed 1 and camera distance 50, one unit of movement shifts
// the cursor by 0.03 * 50 = 1.5 m, or 6 m with turbo.
constexpr float kMoveFactor = 0.03f;
constexpr float kTurboFactor = 4.0f;
constexpr float kMinCameraDistance = 0.0f;
constexpr float kMaxCameraDistance = 500.0f;
// Heights above the ground, so a negative value asks for a place below the surface; PlaceAt then
// applies kLowestCursor.
constexpr float kMinCursorHeight = -5.0f;
constexpr float kMaxCursorHeight = 500.0f;
// An absolute world height, not one above the ground: with ground at -3 and a cursor height of 1
// the cursor stands at 0.1, not at -2.
constexpr float kLowestCursor = 0.1f;
constexpr float kNudge = 0.1f;
// Seconds the camera object must stay still before its new place is reported to the editor.
constexpr float kCameraObjectRest = 0.3f;
constexpr int kStatusTime = 0x7FFFFFFF;
// Ranges of the dragged rectangle below which a land drag adds nothing.
constexpr float kSmallestLandDrag = 0.1f;

// The terrain steps of the actions, in the order of EditCursorInput::terrain.
constexpr float kTerrainSteps[8] = {1.0f, -1.0f, 5.0f, -5.0f, 0.1f, -0.1f, 0.5f, -0.5f};

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The record's transform: row i holds the i-th components of aside, up, direction and position.
bool RecordTransform(const SMoveObjectPosMessData& r, Matrix4P& out) {
  // A single non-finite number rejects the whole record and leaves the output untouched, so
  // callers must check the result before they use the transform.
  for (const auto& row : r.transform)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  const auto& t = r.transform;
  // Each Vector3 gathers one column of the record, because the record is stored by rows while the
  // matrix is built from its axis vectors.
  const Matrix3 m(Vector3(t[0][0], t[1][0], t[2][0]), Vector3(t[0][1], t[1][1], t[2][1]),
                  Vector3(t[0][2], t[1][2], t[2][2]));
  out = Matrix4P(m, Vector3(t[0][3], t[1][3], t[2][3]));
  return true;
}

// The inverse of RecordTransform: column c of the record receives axis c, and column 3 the
// position. Whole-transform reports to the editor are built here.
SMoveObjectPosMessData TransformRecord(int32_t id, const Matrix4P& m) {
  SMoveObjectPosMessData r;
  r.nID = id;
  const Vector3 axes[4] = {m.Orientation().Aside(), m.Orientation().Up(), m.Orientation().Direction(), m.Position()};
  for (int c = 0; c < 4; c++) {
    r.transform[0][c] = axes[c].x;
    r.transform[1][c] = axes[c].y;
    r.transform[2][c] = axes[c].z;
  }
  return r;
}

// Compares bit by bit through records, so there is no tolerance: the smallest change of a
// component counts as a difference, even 0.0 against -0.0. Both records get id 0, and only their
// transforms are compared.
bool SameTransform(const Matrix4P& a, const Matrix4P& b) {
  const SMoveObjectPosMessData ra = TransformRecord(0, a), rb = TransformRecord(0, b);
  return std::memcmp(ra.transform, rb.transform, sizeof(ra.transform)) == 0;
}

// The model file name without folder and extension.
std::string ModelTitle(const Object& object) {
  const LODShape* shape = object.GetShape();
  if (!shape) return "<none>";
  std::string name = shape->GetName().CStr();
  // Both slash styles are accepted, and only the last dot is cut: "a/b.c.d" gives "b.c".
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name;
}

bool CameraModel(const Object& object) {
  const LODShape* shape = object.GetShape();
  if (!shape) return false;
  std::string name = shape->GetName().CStr();
  // The name is brought to one form before the comparison: one leading slash dropped, forward
  // slashes turned into backslashes, letters in lower case. kCameraModel must therefore be written
  // in that form or nothing will match.
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name = name.substr(1);
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (char& c : name) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == EditCursor::kCameraModel;
}

// Landscape objects the cursor picks: static objects the editor made (they carry its id).
bool PickTest(const Object& object, float, void*) { return object.GetObjectId().IsStatic(); }

// A rectangle minus another: the parts of `a` outside `b` (none when `b` covers it).
void Subtract(const EditCursorLandRect& a, const EditCursorLandRect& b, std::vector<EditCursorLandRect>& out) {
  // Rectangles that only touch along an edge do not overlap, so `a` is kept whole.
  if (b.xMax <= a.xMin || b.xMin >= a.xMax || b.zMax <= a.zMin || b.zMin >= a.zMax) {
    out.push_back(a);
    return;
  }
  // Below and above the cut over the full width, then left and right of it between.
  if (b.zMin > a.zMin) out.push_back({a.xMin, a.zMin, a.xMax, b.zMin});
  if (b.zMax < a.zMax) out.push_back({a.xMin, b.zMax, a.xMax, a.zMax});
  // The side strips cover only the z range shared by both, so the pieces never overlap. Cutting
  // (4,4)-(6,6) out of (0,0)-(10,10) gives (0,0)-(10,4), (0,6)-(10,10), (0,4)-(4,6) and
  // (6,4)-(10,6).
  const float z0 = std::max(a.zMin, b.zMin), z1 = std::min(a.zMax, b.zMax);
  if (b.xMin > a.xMin) out.push_back({a.xMin, z0, b.xMin, z1});
  if (b.xMax < a.xMax) out.push_back({b.xMax, z0, a.xMax, z1});
}

SLandSelPosMessData LandRecord(const EditCursorLandRect& r) { return {r.xMin, r.zMin, r.xMax, r.zMax}; }

}  // namespace

// ---- Import state

struct EditCursor::ImportState {
  // The stage last passed to AdvanceImport, used as the index into `expected` and the progress
  // titles; 0 means no item has been counted yet.
  int stage = 0;
  int expected[7] = {};
  // The next vertex OnHeightGrid will write. It is kept here because the grid may arrive split
  // over several messages, each continuing where the last one stopped; textureX and textureZ do
  // the same for OnTextureGrid.
  int gridX = 0, gridZ = 0;
  int textureX = 0, textureZ = 0;
  // Set once the sizes at the head of the water data were accepted; until then a water message is
  // read as starting with them.
  bool waterStarted = false;
  ProgressHandle progress;
};

// ---- Input

EditCursorInput ReadEditCursorInput() {
  Input& in = GInput();
  const auto action = [](const char* name) { return FindUserAction(name); };
  // The actions are static, so the lookup by name happens on the first call only and later frames
  // use the stored results.
  static const UserAction kMoveLeft = action("BrakMoveLeft"), kMoveRight = action("BrakMoveRight"),
                          kMoveForward = action("BrakMoveForward"), kMoveBack = action("BrakMoveBack"),
                          kLookLeft = action("BrakLookLeft"), kLookRight = action("BrakLookRight"),
                          kLookUp = action("BrakLookUp"), kLookDown = action("BrakLookDown"),
                          kZoomIn = action("BrakZoomIn"), kZoomOut = action("BrakZoomOut"), kUp = action("BrakUp"),
                          kDown = action("BrakDown"), kTurbo = action("BrakTurbo"), kFreeLook = action("BrakFreeLook"),
                          kTextureInfo = action("BrakTextureInfo"), kSwitch = action("BrakSwitchCamera"),
                          kSelect = action("BrakSelect"), kReset = action("BrakResetCamera"),
                          kPoints = action("BrakMagnetizePoints"), kPlanes = action("BrakMagnetizePlanes"),
                          kYFixed = action("BrakMagnetizeYFixed"), kShowNode = action("BrakTerrainShowNode"),
                          kSelType = action("BrakSelectionType"), kLeft = action("BrakLeft"),
                          kRight = action("BrakRight"), kForward = action("BrakForward"), kBack = action("BrakBack");
  // Must stay in the same order as kTerrainSteps, since Step pairs them by index: entry 2 raises
  // by 5 m, entry 5 lowers by 0.1 m.
  static const UserAction kTerrain[8] = {action("BrakTerrainRaise1m"),   action("BrakTerrainLower1m"),
                                         action("BrakTerrainRaise5m"),   action("BrakTerrainLower5m"),
                                         action("BrakTerrainRaise10cm"), action("BrakTerrainLower10cm"),
                                         action("BrakTerrainRaise50cm"), action("BrakTerrainLower50cm")};
  EditCursorInput r;
  // Only recorded here; Step and ApplyMouse do the gating, so the other values are filled in even
  // when the application is in the background.
  r.focus = AppActive;
  r.moveLeft = in.GetActionValue(kMoveLeft);
  r.moveRight = in.GetActionValue(kMoveRight);
  r.moveForward = in.GetActionValue(kMoveForward);
  r.moveBack = in.GetActionValue(kMoveBack);
  r.lookLeft = in.GetActionValue(kLookLeft);
  r.lookRight = in.GetActionValue(kLookRight);
  r.lookUp = in.GetActionValue(kLookUp);
  r.lookDown = in.GetActionValue(kLookDown);
  r.zoomIn = in.GetActionValue(kZoomIn);
  r.zoomOut = in.GetActionValue(kZoomOut);
  r.up = in.GetActionValue(kUp);
  r.down = in.GetActionValue(kDown);
  r.turbo = in.GetActionValue(kTurbo);
  r.freeLook = in.IsActionActive(kFreeLook);
  r.textureInfo = in.IsActionActive(kTextureInfo);
  r.switchCamera = in.IsActionTriggered(kSwitch);
  r.select = in.IsActionTriggered(kSelect);
  r.resetCamera = in.IsActionTriggered(kReset);
  r.magnetizePoints = in.IsActionTriggered(kPoints);
  r.magnetizePlanes = in.IsActionTriggered(kPlanes);
  r.magnetizeYFixed = in.IsActionTriggered(kYFixed);
  r.showNode = in.IsActionTriggered(kShowNode);
  r.selectionType = in.IsActionTriggered(kSelType);
  r.left = in.IsActionTriggered(kLeft);
  r.right = in.IsActionTriggered(kRight);
  r.forward = in.IsActionTriggered(kForward);
  r.back = in.IsActionTriggered(kBack);
  for (int i = 0; i < 8; i++) r.terrain[i] = in.IsActionTriggered(kTerrain[i]);
  // Buttons and keys are analog values here, and more than half counts as down.
  r.leftButton = in.state.mouseButtons[0].value > 0.5f;
  r.rightButton = in.state.mouseButtons[1].value > 0.5f;
  // Keyboard scan codes of the Ctrl and Shift keys.
  r.ctrl = in.state.keys[0x1D].value > 0.5f || in.state.keys[0x9D].value > 0.5f;
  r.shift = in.state.keys[0x2A].value > 0.5f || in.state.keys[0x36].value > 0.5f;
  r.mouseSpeed = GetPlotvaneMouseSpeed();
  return r;
}

// ---- The receiver

void EditCursorPlotvaneExchangeWrapper::Quit() {
  // Every method of the receiver tests cursor_, because the link can still hold the receiver after
  // the cursor's destructor has detached it; messages are then ignored.
  if (cursor_) QuitRequested = true;
}
void EditCursorPlotvaneExchangeWrapper::SelectionClear() {
  // False means the clearing is not reported: it came from the editor, and sending it back would
  // echo the message.
  if (cursor_) cursor_->ClearSelection(false);
}
void EditCursorPlotvaneExchangeWrapper::CursorMove(const SMoveObjectPosMessData& d) {
  if (cursor_) cursor_->OnCursorMove(d);
}
void EditCursorPlotvaneExchangeWrapper::ObjectCreate(const SObjectPosMessData& d, const char* model) {
  if (cursor_) cursor_->OnObjectCreate(d, model);
}
void EditCursorPlotvaneExchangeWrapper::ObjectDestroy(const SMoveObjectPosMessData& d) {
  if (cursor_) cursor_->OnObjectDestroy(d);
}
void EditCursorPlotvaneExchangeWrapper::SelectionSet(const SObjectPosMessData& d) {
  if (!cursor_) return;
  Matrix4P t;
  // Unlike the block form below, a single selection with a non-finite transform is refused
  // altogether.
  if (!RecordTransform(d, t)) {
    ReportMessage("Viewer link: selection of object %d with a bad position ignored", d.nID);
    return;
  }
  cursor_->OnSelectionSet(d.nID, t.Position(), d.nSelected != 0);
}
void EditCursorPlotvaneExchangeWrapper::LandscapeReset(const SLandscapePosMessData& d, const char* worldClass) {
  if (cursor_) cursor_->OnLandscapeReset(d, worldClass);
}
void EditCursorPlotvaneExchangeWrapper::ImportBegin(const STexturePosMessData& d) {
  if (cursor_) cursor_->OnImportBegin(d);
}
void EditCursorPlotvaneExchangeWrapper::ImportEnd() {
  if (cursor_) cursor_->OnImportEnd();
}
void EditCursorPlotvaneExchangeWrapper::SaveWorld(const char* path) {
  if (cursor_) cursor_->OnSaveWorld(path);
}
void EditCursorPlotvaneExchangeWrapper::HeightSet(const STexturePosMessData& d) {
  if (cursor_) cursor_->OnHeightSet(d);
}
void EditCursorPlotvaneExchangeWrapper::TextureSet(const STexturePosMessData& d) {
  if (cursor_) cursor_->OnTextureSet(d);
}
void EditCursorPlotvaneExchangeWrapper::TextureRegister(const SObjectPosMessData& d, const char* surface) {
  if (cursor_) cursor_->OnTextureRegister(d, surface);
}
void EditCursorPlotvaneExchangeWrapper::LandSelectionAdd(const SLandSelPosMessData& d) {
  if (cursor_) cursor_->OnLandSelectionAdd(d);
}
void EditCursorPlotvaneExchangeWrapper::LandSelectionClear() {
  if (cursor_) cursor_->OnLandSelectionClear();
}
void EditCursorPlotvaneExchangeWrapper::ObjectMoveBlock(const SMoveObjectPosMessData* items, int32_t count) {
  // cursor_ is tested again before each item rather than once for the block, so the rest is
  // skipped if the receiver is detached midway.
  for (int32_t i = 0; cursor_ && i < count; i++) cursor_->OnObjectMove(items[i]);
}
void EditCursorPlotvaneExchangeWrapper::SelectionSetBlock(const SMoveObjectPosMessData* items, int32_t count) {
  for (int32_t i = 0; cursor_ && i < count; i++) {
    Matrix4P t;
    // An item with a non-finite transform is still selected by its id, with the origin as its
    // position.
    const Vector3 position = RecordTransform(items[i], t) ? t.Position() : Vector3(0.0f, 0.0f, 0.0f);
    cursor_->OnSelectionSet(items[i].nID, position, true);
  }
}
void EditCursorPlotvaneExchangeWrapper::LandSelectionAddBlock(const SLandSelPosMessData* items, int32_t count) {
  for (int32_t i = 0; cursor_ && i < count; i++) cursor_->OnLandSelectionAdd(items[i]);
}
void EditCursorPlotvaneExchangeWrapper::HeightSetBlock(const STexturePosMessData* items, int32_t count) {
  // The bounds of the terrain's segments are rebuilt once for the whole block.
  for (int32_t i = 0; cursor_ && i < count; i++) cursor_->OnHeightSet(items[i], false);
  // Skipped during an import, since RebuildAfterChange builds the bounds once at its end.
  if (cursor_ && count > 0 && cursor_->Land() && !cursor_->Importing()) cursor_->Land()->BuildSegmentHeightBounds();
}
void EditCursorPlotvaneExchangeWrapper::HeightGrid(const float* values, int32_t count) {
  if (cursor_) cursor_->OnHeightGrid(values, count);
}
void EditCursorPlotvaneExchangeWrapper::TextureGrid(const int32_t* values, int32_t count) {
  if (cursor_) cursor_->OnTextureGrid(values, count);
}
void EditCursorPlotvaneExchangeWrapper::WaterGrid(const float* values, int32_t count) {
  if (cursor_) cursor_->OnWaterGrid(values, count);
}
void EditCursorPlotvaneExchangeWrapper::ObjectMove(const SMoveObjectPosMessData& d) {
  if (cursor_) cursor_->OnObjectMove(d);
}

// ---- Construction and the link

EditCursor::EditCursor(EntityType* type, const std::string& linkText)
    : Entity(type), receiver_(new EditCursorPlotvaneExchangeWrapper(this)), linkText_(linkText) {
  // An inverted box, larger than any rectangle at its minimum and smaller at its maximum, so the
  // first rectangle added sets all four sides without a special case.
  landBox_ = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
              -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  selection_.reserve(64);
  // With an empty link text the cursor never connects by itself; a link can still be given through
  // AttachLink.
  if (!linkText_.empty()) Connect();
}

EditCursor::~EditCursor() {
  // The link may outlive the cursor in other hands (the receiver is counted): it must not call
  // into a cursor that is gone.
  receiver_->Detach();
  // Comes after the detaching, so a link that still delivers something while it is being dropped
  // finds a receiver that ignores it.
  DropLink();
  // An import that never ended leaves its record behind, and the cursor owns it.
  delete import_;
}

bool EditCursor::Connect() {
  std::string error;
  // The receiver is handed over with the connection, so it must exist by now; the constructor
  // creates it before it calls this method. On failure link_ and connected_ keep their values, and
  // PollLink can try again.
  Ref<IPlvViewerExchange> link = ConnectPlvViewerLink(linkText_, receiver_.GetRef(), &error);
  if (link.IsNull()) {
    LogMessage("Viewer link %s: %s", linkText_.c_str(), error.c_str());
    return false;
  }
  link_ = link;
  connected_ = true;
  return true;
}

// Takes over a ready-made link, or none when null. Only a PlvViewerExchange is given the receiver;
// another implementation is used for sending but gets no receiver from here.
void EditCursor::AttachLink(IPlvViewerExchange* link) {
  link_ = link;
  connected_ = link != nullptr;
  if (auto* exchange = dynamic_cast<PlvViewerExchange*>(link)) exchange->SetReceiver(receiver_.GetRef());
}

void EditCursor::DropLink() {
  if (link_.NotNull()) {
    if (auto* exchange = dynamic_cast<PlvViewerExchange*>(link_.GetRef())) {
      // The exchange may meanwhile have been given another receiver, which must not be taken away;
      // only the cursor's own is removed.
      if (exchange->GetReceiver() == receiver_.GetRef()) exchange->SetReceiver(nullptr);
    }
  }
  link_ = Ref<IPlvViewerExchange>();
  connected_ = false;
}

// Returns true only when messages were processed, which the status line shows as BUSY. An idle
// link and a lost one both give false, but a lost one is also dropped, so that later frames try to
// connect again.
bool EditCursor::PollLink() {
  if (link_.IsNull()) {
    // The first two tries come at once (the counter starts at 200), then one every 101 frames.
    if (++reconnect_ >= 101) {
      // Subtracting instead of zeroing lets a high start value cause early tries: 201 becomes 101,
      // the next frame's 102 becomes 2. After a try at 101 the counter stands at 1.
      reconnect_ -= 100;
      if (!linkText_.empty()) Connect();
    }
    if (link_.IsNull()) return false;
  }
  // Applying a large import may hold the frame for minutes.
  GlobalFreezeWatchdog().SetTimeout(900000);
  // Keeps the exchange alive through the call: a handler run by it, such as OnImportBegin, may
  // call DropLink and so release link_ while the exchange is still working.
  Ref<IPlvViewerExchange> hold = link_;
  const int result = hold->ProcessIncoming();
  if (result == kPlvDone) return true;
  if (result == kPlvNothing) return false;
  LogMessage("Viewer link dropped (result %d)", result);
  DropLink();
  return false;
}

// ---- Helpers

Landscape* EditCursor::Land() const { return TheLandscape; }

// Heading 0 looks along +z with +x to the side; a heading of a quarter turn looks along +x with -z
// to the side. Both vectors have unit length and no height, so cursor movement stays level
// whatever the pitch.
Vector3 EditCursor::Forward() const { return Vector3(std::sin(heading_), 0.0f, std::cos(heading_)); }
Vector3 EditCursor::Aside() const { return Vector3(std::cos(heading_), 0.0f, -std::sin(heading_)); }

void EditCursor::PlaceAt(float x, float z) {
  // Without a landscape the ground counts as 0, so the cursor can still be placed.
  const float ground = Land() ? Land()->SurfaceY(x, z) : 0.0f;
  SetPosition(Vector3(x, std::max(ground + cursorHeight_, kLowestCursor), z));
}

// Called after the ground or the cursor height changed: x and z stay and only the height is worked
// out again.
void EditCursor::PlaceOnGround() { PlaceAt(Position().x, Position().z); }

bool EditCursor::IsSelected(int32_t id) const {
  return std::any_of(selection_.begin(), selection_.end(), [id](const EditCursorSelItem& s) { return s.id == id; });
}

// Returns false, and reports nothing, when the id is already selected, which keeps ids unique in
// the list. `report` is false for changes that came from the editor.
bool EditCursor::AddToSelection(int32_t id, const Vector3& position, bool report) {
  if (IsSelected(id)) return false;
  selection_.push_back({id, position});
  selectionChanged_ = true;
  if (report && link_.NotNull()) {
    SObjectPosMessData r;
    r.nID = id;
    // The record carries an identity orientation with the position in column 3; the object's real
    // orientation is not looked up.
    r.transform[0][0] = r.transform[1][1] = r.transform[2][2] = 1.0f;
    r.transform[0][3] = position.x;
    r.transform[1][3] = position.y;
    r.transform[2][3] = position.z;
    r.nSelected = 1;
    link_->SelectionSet(r);
  }
  return true;
}

bool EditCursor::RemoveFromSelection(int32_t id, bool report) {
  auto it = std::find_if(selection_.begin(), selection_.end(), [id](const EditCursorSelItem& s) { return s.id == id; });
  if (it == selection_.end()) return false;
  // Copied before the erase, which invalidates the iterator, because the report still needs it.
  const Vector3 position = it->position;
  selection_.erase(it);
  selectionChanged_ = true;
  if (report && link_.NotNull()) {
    SObjectPosMessData r;
    r.nID = id;
    r.transform[0][0] = r.transform[1][1] = r.transform[2][2] = 1.0f;
    r.transform[0][3] = position.x;
    r.transform[1][3] = position.y;
    r.transform[2][3] = position.z;
    r.nSelected = 0;
    link_->SelectionSet(r);
  }
  return true;
}

void EditCursor::ClearSelection(bool report) {
  // Clearing an empty selection does not mark it as changed, but an earlier change of the same
  // frame must stay marked, hence the OR.
  selectionChanged_ = selectionChanged_ || !selection_.empty();
  selection_.clear();
  selection_.reserve(64);
  if (report && link_.NotNull()) link_->SelectionClear();
}

Object* EditCursor::PickObject(const Vector3& point) const {
  Landscape* land = Land();
  if (!land) return nullptr;
  bool complete = true;
  return land->NearestObject(complete, false, point, kPickRadius, PickTest, nullptr, true);
}

// Finds an object by id with a position as the hint where to look. Null when there is no landscape
// or no such object, so callers test the result before they use it.
Object* EditCursor::FindEditorObject(int32_t id, const Vector3& near) const {
  Landscape* land = Land();
  return land ? land->FindObjectNear(id, near) : nullptr;
}

// Only x and z of `position` count. The height comes from the ground at the new place plus
// `above`: an object 2 m up on ground at 10 stands at 17 after moving to ground at 15.
void EditCursor::SetObjectOnGround(Object* object, const Vector3& position, float above, const Matrix3& orientation) {
  Landscape* land = Land();
  if (!land || !object) return;
  // `above` has to be measured by the caller at the old place before the move; afterwards the old
  // ground height can no longer be derived from the object.
  const Vector3 p(position.x, land->SurfaceY(position.x, position.z) + above, position.z);
  land->MoveStaticObject(object, Matrix4P(orientation, p));
}

// Sends the current transforms of the selected objects in one block. Drags and rotations call it
// once on release, not in each frame; items whose object cannot be found are left out, and an
// empty block is not sent.
void EditCursor::ReportSelectedMoves() {
  if (link_.IsNull() || selection_.empty()) return;
  std::vector<SMoveObjectPosMessData> records;
  for (const EditCursorSelItem& s : selection_) {
    Object* object = FindEditorObject(s.id, s.position);
    if (!object) continue;
    records.push_back(TransformRecord(s.id, object->Transform()));
  }
  if (!records.empty()) link_->ObjectMoveBlock(records.data(), static_cast<int32_t>(records.size()));
}

void EditCursor::PublishSelection() {
  // Additions, removals and clearings only set the flag, so many of them within a frame lead to a
  // single publication at its end.
  if (!selectionChanged_) return;
  selectionChanged_ = false;
  Landscape* land = Land();
  if (!land) return;
  std::vector<Landscape::EditorSelectionRecord> records;
  records.reserve(selection_.size());
  for (const EditCursorSelItem& s : selection_) records.push_back({s.id, s.position});
  land->PublishEditorSelection(records);
}

void EditCursor::RefreshAt(int x, int z) {
  Landscape* land = Land();
  if (!land) return;
  // The segment holding the point is built again; its neighbours share the edge vertices.
  for (int dz = -1; dz <= 0; dz++)
    for (int dx = -1; dx <= 0; dx++) land->FlushSegmentAt(x + dx, z + dz);
}

// Brings everything derived from the terrain up to date in one go. During an import the height and
// texture handlers skip their own refresh and rely on this being called at the end.
void EditCursor::RebuildAfterChange() {
  Landscape* land = Land();
  if (!land) return;
  land->BuildSegmentHeightBounds();
  land->RecreateTerrainSynth();
  land->ForgetPeaks();
  land->AnalyseLandscape();
  land->RebuildWaterCells(false);
  land->GetLandCache().Clear();
  land->RebuildDrawCaches();
}

// ---- Terrain and selection edits

void EditCursor::RaiseTerrain(const Vector3& position, float amount) {
  Landscape* land = Land();
  if (!land) return;
  const int n = land->GetTerrainGridSize();
  if (n <= 0) return;
  const float spacing = land->GetTerrainGrid();
  const float groundBefore = land->SurfaceY(Position().x, Position().z);
  // Measured before any vertex changes, because the ground under the cursor may be among those
  // raised.
  const float above = Position().y - groundBefore;
  if (!landSelection_.empty()) {
    std::vector<STexturePosMessData> changes;
    // One mark per vertex. Land rectangles may overlap or share an edge, and without the marks a
    // vertex in two of them would be raised twice.
    std::vector<uint8_t> done(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    for (const EditCursorLandRect& r : landSelection_) {
      // Rounding inward takes just the vertices within the rectangle. With a spacing of 5, x from
      // 7 to 21 gives ceil(1.4) = 2 to floor(4.2) = 4, the vertices at 10, 15 and 20. A rectangle
      // between two grid lines, such as 6 to 9, gives 2 to 1 and changes nothing.
      const int x0 = std::max(0, static_cast<int>(std::ceil(r.xMin / spacing)));
      const int z0 = std::max(0, static_cast<int>(std::ceil(r.zMin / spacing)));
      const int x1 = std::min(n - 1, static_cast<int>(std::floor(r.xMax / spacing)));
      const int z1 = std::min(n - 1, static_cast<int>(std::floor(r.zMax / spacing)));
      for (int z = z0; z <= z1; z++) {
        for (int x = x0; x <= x1; x++) {
          uint8_t& mark = done[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)];
          if (mark) continue;
          mark = 1;
          // Mind the argument order: VertexHeight takes z first, SetHeight takes x first.
          const float h = land->VertexHeight(z, x) + amount;
          land->SetHeight(x, z, h);
          RefreshAt(x, z);
          STexturePosMessData c;
          c.nX = x;
          c.nZ = z;
          c.SetHeight(h);
          changes.push_back(c);
        }
      }
    }
    // All changes go out as one block, after the loops, instead of one message per vertex.
    if (link_.NotNull() && !changes.empty()) link_->HeightSetBlock(changes.data(), static_cast<int32_t>(changes.size()));
  } else {
    // The nearest vertex, held within the grid: with a spacing of 5, x = 12 gives 2.4 and so
    // vertex 2, and a place beyond the edge uses the edge vertex.
    const int x = std::clamp(static_cast<int>(std::lrint(position.x / spacing)), 0, n - 1);
    const int z = std::clamp(static_cast<int>(std::lrint(position.z / spacing)), 0, n - 1);
    const float h = land->VertexHeight(z, x) + amount;
    land->SetHeight(x, z, h);
    RefreshAt(x, z);
    if (link_.NotNull()) {
      STexturePosMessData c;
      c.nX = x;
      c.nZ = z;
      c.SetHeight(h);
      link_->HeightSet(c);
    }
  }
  // Done once after all vertices, since the per-vertex refresh does not cover the bounds.
  land->BuildSegmentHeightBounds();
  // The cursor keeps its height above the new ground.
  const float ground = land->SurfaceY(Position().x, Position().z);
  SetPosition(Vector3(Position().x, std::max(ground + above, kLowestCursor), Position().z));
}

// Shifts the selected objects and the cursor by an offset given in the cursor's own axes (x to the
// side, z ahead), so "forward" follows the heading rather than the world's z.
void EditCursor::MoveSelection(const Vector3& offset) {
  const Vector3 turned = Aside() * offset.x + Vector3(0.0f, offset.y, 0.0f) + Forward() * offset.z;
  Landscape* land = Land();
  for (EditCursorSelItem& s : selection_) {
    Object* object = FindEditorObject(s.id, s.position);
    if (!object || !land) continue;
    const Vector3 p = object->Position();
    // The height above ground is taken anew for each object, so one that stands raised or sunk
    // stays so on the new terrain.
    const float above = p.y - land->SurfaceY(p.x, p.z);
    const Vector3 target = p + turned;
    SetObjectOnGround(object, target, above, object->Orientation());
    // Read back from the object after the move, so the hint for the next lookup matches the place
    // where it really stands.
    s.position = object->Position();
  }
  const Vector3 c = Position() + turned;
  PlaceAt(c.x, c.z);
  // A nudge has no release like a drag, so it is reported at once.
  ReportSelectedMoves();
}

// ---- Message handlers

void EditCursor::OnLandscapeReset(const SLandscapePosMessData& d, const char* worldClass) {
  Landscape* land = Land();
  if (!land) return;
  // The cursor is not filed in the landscape's object grid, so it needs no detaching while
  // the grids are sized again. Wrong sizes are fatal (Init reports them) and change nothing.
  if (!land->Init(d.textureRangeX, d.textureRangeZ, d.landRangeX, d.landRangeZ, d.landGridSize)) return;
  land->ResetAfterInit();
  const ParamEntryPtr worlds = MainConfig().FindEntry("CfgWorlds");
  ParamEntryPtr cls;
  // A null name is treated as an empty one: both go straight to DefaultWorld, without the message
  // a wrong name causes.
  const char* name = worldClass ? worldClass : "";
  const bool haveWorlds = worlds.NotNull() && worlds->IsClass();
  if (name[0] != '\0') {
    if (haveWorlds) cls = worlds->FindEntry(name);
    if (cls.IsNull() || !cls->IsClass()) {
      ReportMessage("Config for island %s not found. Using DefaultWorld instead", name);
      // Cleared so that an entry which was found but is not a class also falls through to
      // DefaultWorld below.
      cls = ParamEntryPtr();
    }
  }
  if (cls.IsNull() && haveWorlds) cls = worlds->FindEntry("DefaultWorld");
  if (cls.NotNull() && cls->IsClass()) land->LoadWorldConfig(cls.GetPointer());
  // Water data belongs to the terrain that was just replaced, so the sizes, the values and the
  // fill position are emptied together.
  waterWidth_ = waterHeight_ = 0;
  water_.clear();
  waterFill_ = 0;
  // The ground under the cursor is a new one, so its height is derived again.
  PlaceOnGround();
}

void EditCursor::OnSaveWorld(const char* path) {
  if (Landscape* land = Land()) land->SaveWorld(path ? path : "");
}

void EditCursor::OnCursorMove(const SMoveObjectPosMessData& d) {
  Matrix4P t;
  if (!RecordTransform(d, t)) {
    ReportMessage("Viewer link: cursor move to a bad position ignored");
    return;
  }
  // Only the place is taken over; the height comes from the terrain and the cursor's own height
  // setting.
  PlaceAt(t.Position().x, t.Position().z);
}

void EditCursor::OnSelectionSet(int32_t id, const Vector3& position, bool selected) {
  if (selected) AddToSelection(id, position, false);
  else RemoveFromSelection(id, false);
  RedrawRequested = true;
}

void EditCursor::OnObjectCreate(const SObjectPosMessData& d, const char* model) {
  Landscape* land = Land();
  Matrix4P t;
  if (!land) return;
  if (!RecordTransform(d, t) || !Finite(t.Position())) {
    ReportMessage("Viewer link: object %d with a bad transform not created", d.nID);
    return;
  }
  land->CreateEditorObject(d.nID, RStringCT(model ? model : ""), t, false);
  AdvanceImport(6);
  // While the viewer is not the active application its cursor follows what the editor creates.
  // During an import it stays put, or it would jump with every object streamed in.
  if (!import_ && !AppActive) PlaceAt(t.Position().x, t.Position().z);
}

void EditCursor::OnObjectDestroy(const SMoveObjectPosMessData& d) {
  // Deselected first, even when the transform turns out to be unusable, so the selection does not
  // keep the id of an object the editor has removed.
  RemoveFromSelection(d.nID, false);
  Matrix4P t;
  if (!RecordTransform(d, t)) return;
  if (Object* object = FindEditorObject(d.nID, t.Position())) Land()->DeleteStaticObject(object);
}

void EditCursor::OnObjectMove(const SMoveObjectPosMessData& d) {
  Matrix4P t;
  if (!RecordTransform(d, t)) {
    ReportMessage("Viewer link: move of object %d to a bad transform ignored", d.nID);
    return;
  }
  Object* object = FindEditorObject(d.nID, t.Position());
  if (!object) return;
  Land()->MoveStaticObject(object, t);
  // Keeps the stored lookup position in line with the moved object; the id occurs at most once in
  // the list.
  for (EditCursorSelItem& s : selection_)
    if (s.id == d.nID) s.position = t.Position();
  if (!AppActive) {
    SetTransform(t);
    PlaceOnGround();
  }
}

void EditCursor::OnTextureRegister(const SObjectPosMessData& d, const char* surface) {
  Landscape* land = Land();
  if (!land) return;
  // The low 24 bits are the texture id; the top 8 bits tell the editor's texture layer, which
  // the landscape keeps no use for.
  const int index = d.nID & 0x00FFFFFF;
  // The index must fit in 16 bits. 0x02000010 is accepted as index 16, while 0x00010000 (65536) is
  // refused and does not advance the progress either.
  if (index > 0xFFFF) {
    ReportMessage("Viewer link: texture id %d out of range", d.nID);
    return;
  }
  land->SetLandMaterial(index, surface ? surface : "");
  AdvanceImport(1);
}

// Sets a single vertex. `rebuildBounds` is false when the caller handles a block and rebuilds the
// bounds itself afterwards.
void EditCursor::OnHeightSet(const STexturePosMessData& d, bool rebuildBounds) {
  Landscape* land = Land();
  if (!land) return;
  const int n = land->GetTerrainGridSize();
  const float h = d.Height();
  // The coordinates come from the link and index the grid, so the whole range is checked first; a
  // non-finite height is refused too.
  if (d.nX < 0 || d.nZ < 0 || d.nX >= n || d.nZ >= n || !std::isfinite(h)) {
    ReportMessage("Viewer link: height point (%d,%d) outside the %dx%d grid or not finite", d.nX, d.nZ, n, n);
    return;
  }
  land->SetHeight(d.nX, d.nZ, h);
  AdvanceImport(2);
  // During an import a refresh per vertex would be repeated for the whole grid; it is left to
  // RebuildAfterChange.
  if (!import_) {
    RefreshAt(d.nX, d.nZ);
    if (rebuildBounds) land->BuildSegmentHeightBounds();
  }
}

void EditCursor::OnTextureSet(const STexturePosMessData& d) {
  Landscape* land = Land();
  if (!land) return;
  // Texture cells are counted by the land range, not by the terrain grid that heights use, so the
  // two limits must not be swapped.
  const int n = land->GetLandRange();
  if (d.nX < 0 || d.nZ < 0 || d.nX >= n || d.nZ >= n) {
    ReportMessage("Viewer link: texture cell (%d,%d) outside the %dx%d grid", d.nX, d.nZ, n, n);
    return;
  }
  land->SetLandTextureId(d.nX, d.nZ, d.value2);
  AdvanceImport(4);
  if (!import_) land->FlushSegmentAt(d.nX, d.nZ);
}

void EditCursor::OnLandSelectionAdd(const SLandSelPosMessData& d) {
  if (!std::isfinite(d.xMin) || !std::isfinite(d.zMin) || !std::isfinite(d.xMax) || !std::isfinite(d.zMax)) {
    ReportMessage("Viewer link: land rectangle that is not finite ignored");
    return;
  }
  // The corners may come in either order; they are sorted so that later code can rely on min <=
  // max.
  const EditCursorLandRect r{std::min(d.xMin, d.xMax), std::min(d.zMin, d.zMax), std::max(d.xMin, d.xMax),
                             std::max(d.zMin, d.zMax)};
  landSelection_.push_back(r);
  // The box only grows here. After a rectangle is removed it has to be rebuilt by clearing and
  // adding the rest again, as EndLandDrag does.
  landBox_.xMin = std::min(landBox_.xMin, r.xMin);
  landBox_.zMin = std::min(landBox_.zMin, r.zMin);
  landBox_.xMax = std::max(landBox_.xMax, r.xMax);
  landBox_.zMax = std::max(landBox_.zMax, r.zMax);
}

void EditCursor::OnLandSelectionClear() {
  landSelection_.clear();
  landBox_ = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
              -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
}

int EditCursor::ImportStage() const { return import_ ? import_->stage : 0; }

// Counts one imported item. Outside an import it does nothing, so handlers can call it
// unconditionally; on the first item of another stage it finishes the old progress display and
// starts one with that stage's title and total.
void EditCursor::AdvanceImport(int stage) {
  if (!import_) return;
  static const char* const kTexts[7] = {"",
                                        "Preparing surface materials",
                                        "Extruding hills and valleys",
                                        "Pouring out the water",
                                        "Painting the ground",
                                        "",
                                        "Inserting some objects"};
  if (import_->stage != stage) {
    FinishProgress(import_->progress);
    import_->stage = stage;
    import_->progress = ProgressStart(false, nullptr, false, 0, 0);
    // The progress display may be null, in which case the import goes on without one.
    if (import_->progress.NotNull()) {
      import_->progress->SetTitle(RStringCT(kTexts[stage]));
      import_->progress->SetTotal(static_cast<float>(import_->expected[stage]));
    }
  }
  if (import_->progress.NotNull()) import_->progress->Advance(1.0f);
  ProgressRefresh();
}

void EditCursor::OnImportBegin(const STexturePosMessData& d) {
  Landscape* land = Land();
  // A second begin during a running import is ignored, so its counters and grid positions are not
  // reset halfway.
  if (import_ || !land) return;
  import_ = new ImportState;
  // Multiplied in 64 bits: a grid of 65536 per side has 4294967296 vertices, which overflows an
  // int. The totals only feed the progress display, so they are simply capped at INT32_MAX.
  const int64_t heights = int64_t(land->GetTerrainGridSize()) * land->GetTerrainGridSize();
  const int64_t textures = int64_t(land->GetLandRange()) * land->GetLandRange();
  // The begin message brings two counts, surface materials in value2 and objects in nZ; negative
  // ones are taken as 0.
  import_->expected[1] = std::max(0, d.value2);
  import_->expected[2] = static_cast<int>(std::min<int64_t>(heights, INT32_MAX));
  import_->expected[4] = static_cast<int>(std::min<int64_t>(textures, INT32_MAX));
  import_->expected[6] = std::max(0, d.nZ);
  waterWidth_ = waterHeight_ = 0;
  water_.clear();
  waterFill_ = 0;
  // The editor streams everything up to the import's end now; the frame waits for it here.
  if (link_.NotNull()) {
    // Holds the exchange during the long wait, because link_ can be released before it returns.
    Ref<IPlvViewerExchange> hold = link_;
    Ref<SPosMessage> last;
    const int result = hold->WaitForMessage({PMQuit, PMLandscapeReset, PMImportBegin, PMImportEnd}, last, kPlvWaitForever);
    // The wait also ends on a quit or a landscape reset. Such a message is not part of the import
    // and is dispatched here so that it still takes effect; import begin and end are only markers
    // and are not passed on.
    if (result == kPlvDone && last.NotNull() && last->Kind() != PMImportEnd && last->Kind() != PMImportBegin) {
      hold->DispatchPosMessage(*last);
    }
    if (result != kPlvDone) {
      LogMessage("Viewer link dropped during an import (result %d)", result);
      DropLink();
    }
    // Closes the import however the wait ended, also after a lost link. The test is needed because
    // OnImportEnd may already have deleted the record.
    if (import_) {
      FinishProgress(import_->progress);
      delete import_;
      import_ = nullptr;
    }
    // Runs even when the import was cut short, so that whatever did arrive is shown consistently.
    RebuildAfterChange();
    RedrawRequested = true;
  }
}

void EditCursor::OnImportEnd() {
  if (import_) {
    FinishProgress(import_->progress);
    delete import_;
    import_ = nullptr;
  }
  // Also runs when no import was open, in which case it is just a full rebuild.
  RebuildAfterChange();
}

void EditCursor::OnHeightGrid(const float* values, int32_t count) {
  Landscape* land = Land();
  if (!import_ || !land) {
    ReportMessage("Viewer link: height grid outside an import ignored");
    return;
  }
  const int n = land->GetTerrainGridSize();
  // Values run along x first: with 4 vertices per side, value 5 of the grid goes to x = 1, z = 1.
  // Values beyond the last row are dropped.
  for (int32_t i = 0; i < count && import_->gridZ < n; i++) {
    const float h = values[i];
    // A non-finite height becomes 0 rather than being skipped, since skipping would shift all
    // later values by one vertex.
    land->SetHeight(import_->gridX, import_->gridZ, std::isfinite(h) ? h : 0.0f);
    AdvanceImport(2);
    if (++import_->gridX >= n) {
      import_->gridX = 0;
      import_->gridZ++;
    }
  }
}

void EditCursor::OnTextureGrid(const int32_t* values, int32_t count) {
  Landscape* land = Land();
  if (!import_ || !land) {
    ReportMessage("Viewer link: texture grid outside an import ignored");
    return;
  }
  const int n = land->GetLandRange();
  for (int32_t i = 0; i < count && import_->textureZ < n; i++) {
    // A 0 leaves the cell's texture as it is, but the position still advances, so the following
    // values stay on their cells.
    if (values[i] != 0) land->SetLandTextureId(import_->textureX, import_->textureZ, values[i]);
    AdvanceImport(4);
    if (++import_->textureX >= n) {
      import_->textureX = 0;
      import_->textureZ++;
    }
  }
}

void EditCursor::OnWaterGrid(const float* values, int32_t count) {
  if (!import_) {
    ReportMessage("Viewer link: water grid outside an import ignored");
    return;
  }
  int32_t i = 0;
  // The first block starts with width, height and a third number, followed by values. For a 2 x 2
  // grid, {2, 2, v, a, b} fills two cells, and a later block {c, d} fills the other two.
  if (!import_->waterStarted) {
    if (count < 3) {
      ReportMessage("Viewer link: water grid without its sizes ignored");
      return;
    }
    // The sizes come from the link: checked before they size anything.
    const float w = values[0], h = values[1];
    // Written as a negated range so that a size that is not a number is refused as well. After a
    // refusal waterStarted stays false, and the next block is again read as starting with the
    // sizes.
    if (!(w >= 0.0f && w <= kMaxWaterGridSide) || !(h >= 0.0f && h <= kMaxWaterGridSide)) {
      ReportMessage("Viewer link: water grid of %g x %g refused (at most %d per side)", static_cast<double>(w),
                    static_cast<double>(h), kMaxWaterGridSide);
      return;
    }
    import_->waterStarted = true;
    waterWidth_ = static_cast<int>(w);
    waterHeight_ = static_cast<int>(h);
    waterThird_ = values[2];
    // Allocated at full size with zeros, so cells for which no value arrives stay 0 and waterFill_
    // only marks the next one to write.
    water_.assign(static_cast<size_t>(waterWidth_) * static_cast<size_t>(waterHeight_), 0.0f);
    waterFill_ = 0;
    i = 3;
  }
  for (; i < count && waterFill_ < water_.size(); i++) {
    water_[waterFill_++] = values[i];
    AdvanceImport(3);
  }
}

// ---- The frame

void EditCursor::Simulate(float deltaT, int precision) {
  // Feeds the frame with the real input; Step itself takes its input as a parameter and does not
  // read the devices.
  const bool dialog = TheWorld && TheWorld->UserDialogCount() > 0;
  Step(dialog ? EditCursorInput() : ReadEditCursorInput(), deltaT, dialog);
}

void EditCursor::Step(const EditCursorInput& in, float deltaT, bool dialog) {
  // An open dialog suspends the whole step, including the polling of the link and the reports.
  if (dialog) return;
  // 1. The link.
  const bool busy = PollLink();
  Landscape* land = Land();
  float mx = 0.0f, mz = 0.0f;
  // 2. The actions.
  if (in.focus) {
    if (in.switchCamera) {
      if (!cameraObjectSearched_ && land) {
        // Set before the search, so the scan of the whole object grid happens at most once,
        // whether or not it finds a camera model.
        cameraObjectSearched_ = true;
        const int n = land->GetObjectGridSize();
        for (int z = 0; z < n && !cameraObject_.GetLink(); z++) {
          for (int x = 0; x < n && !cameraObject_.GetLink(); x++) {
            ObjectListUsed used = land->UseObjects(x, z, 0);
            for (int i = 0; i < used.Size(); i++) {
              if (CameraModel(*used[i])) {
                cameraObject_ = used[i];
                break;
              }
            }
          }
        }
      }
      // Switches between the two views only while a camera object exists; otherwise the view stays
      // with the cursor.
      cursorIsCamera_ = cameraObject_.GetLink() ? !cursorIsCamera_ : true;
    }
    float step = deltaT;
    mx = in.mouseSpeed * (in.moveRight - in.moveLeft) * kMoveFactor;
    mz = in.mouseSpeed * (in.moveForward - in.moveBack) * kMoveFactor;
    if (in.turbo > 0.5f) {
      mx *= kTurboFactor;
      mz *= kTurboFactor;
      // Turbo speeds up the timed actions as well as the mouse, by lengthening the step they are
      // multiplied with.
      step *= kTurboFactor;
    }
    // The link can become null when the camera object goes away; control then falls back to the
    // cursor, by the same test CameraTransform uses.
    if (!cursorIsCamera_ && cameraObject_.GetLink()) {
      StepCameraObject(in, mx, mz, step);
    } else {
      if ((mode_ & 0xFF) == kNormal) {
        if (in.freeLook) {
          heading_ -= mx;
          pitch_ += mz;
        } else if (mx != 0.0f || mz != 0.0f) {
          // The movement grows with the camera distance, so the cursor crosses the view at a
          // similar pace whether zoomed in or out.
          const Vector3 c = Position() + (Aside() * mx + Forward() * mz) * cameraDistance_;
          PlaceAt(c.x, c.z);
        }
      }
      heading_ += (in.lookLeft - in.lookRight) * step;
      pitch_ += (in.lookUp - in.lookDown) * step;
      cameraDistance_ =
          std::clamp(cameraDistance_ + (in.zoomOut - in.zoomIn) * 20.0f * step, kMinCameraDistance, kMaxCameraDistance);
      const float upDown = in.up - in.down;
      const int mode = mode_ & 0xFF;
      // With objects being moved or rotated, up and down lift them instead of the cursor.
      if (mode == kMove || mode == kRotate) {
        if (upDown != 0.0f && land) {
          for (EditCursorSelItem& s : selection_) {
            Object* object = FindEditorObject(s.id, s.position);
            if (!object) continue;
            // A third of the camera distance per second at full action: at a distance of 30 an
            // object rises 10 m/s.
            const Vector3 p = object->Position() + Vector3(0.0f, upDown * cameraDistance_ * step / 3.0f, 0.0f);
            // Moved directly, not through SetObjectOnGround, because here the height above ground
            // is what changes. Later ground moves measure that height anew and so keep the lift.
            land->MoveStaticObject(object, Matrix4P(object->Orientation(), p));
            s.position = object->Position();
          }
        }
      } else if (upDown != 0.0f) {
        cursorHeight_ = std::clamp(cursorHeight_ + 20.0f * upDown * step, kMinCursorHeight, kMaxCursorHeight);
        PlaceOnGround();
      }
    }
    if (in.select) {
      if (Object* object = PickObject(Position())) {
        const int32_t id = object->GetObjectNumber();
        // Select acts as a toggle on the object under the cursor and leaves the rest of the
        // selection alone.
        if (IsSelected(id)) RemoveFromSelection(id);
        else AddToSelection(id, object->Position());
      }
    }
    if (in.magnetizePoints) mode_ ^= kMagnetizePoints;
    if (in.magnetizePlanes) mode_ ^= kMagnetizePlanes;
    if (in.magnetizeYFixed) mode_ ^= kYFixed;
    for (int i = 0; i < 8; i++)
      if (in.terrain[i]) RaiseTerrain(Position(), kTerrainSteps[i]);
    if (in.showNode) showNode_ = !showNode_;
    if (in.selectionType) selectionType_ = selectionType_ == kSelectObjects ? kSelectLand : kSelectObjects;
    if (in.left) MoveSelection(Vector3(-kNudge, 0.0f, 0.0f));
    if (in.right) MoveSelection(Vector3(kNudge, 0.0f, 0.0f));
    if (in.forward) MoveSelection(Vector3(0.0f, 0.0f, kNudge));
    if (in.back) MoveSelection(Vector3(0.0f, 0.0f, -kNudge));
    // Restores distance, height and pitch; the heading and the place on the map are kept.
    if (in.resetCamera) {
      cameraDistance_ = 50.0f;
      cursorHeight_ = 1.0f;
      pitch_ = 0.5f;
      PlaceOnGround();
    }
  }
  // The cursor stands on the ground; its orientation follows the heading.
  {
    Matrix3 m;
    m.SetDirectionAndUp(Forward(), Vector3(0.0f, 1.0f, 0.0f));
    // Set in every frame, so an orientation taken over from a moved object (OnObjectMove) does not
    // last beyond this point.
    SetOrientation(m);
  }
  // 3 and 4. The mouse.
  ApplyMouse(in, mx);
  // 5. The status line.
  ShowDiagTextF(kStatusTime, "%s", StatusText(busy, in.focus && in.textureInfo).c_str());
  // After actions and mouse, so that all selection changes of the frame are published together.
  PublishSelection();
  // Reports of the view.
  ReportCursor();
  ReportCameraObject(deltaT);
}

// Flies the camera object instead of the cursor. Heading and pitch are not stored but read back
// from its direction each frame, so a change made by the editor is picked up.
void EditCursor::StepCameraObject(const EditCursorInput& in, float mx, float mz, float step) {
  Object* camera = cameraObject_.GetLink();
  Landscape* land = Land();
  if (!camera || !land) return;
  const Vector3 dir = camera->Orientation().Direction();
  float heading = std::atan2(dir.x, dir.z);
  // Clamped because rounding can push the component slightly past 1, where asin gives no number.
  float pitch = std::asin(std::clamp(dir.y, -1.0f, 1.0f));
  heading += (in.lookLeft - in.lookRight) * 0.2f * step;
  pitch += (in.lookUp - in.lookDown) * 0.2f * step;
  // Zoom multiplies the field of view, so equal times give equal ratios and it can never reach
  // zero or below. At full zoom out a step of 0.01 s scales it by exp(0.2), about 1.22.
  cameraFov_ *= std::exp((in.zoomOut - in.zoomIn) * 20.0f * step);
  if (in.freeLook) {
    pitch = 0.0f;
    cameraFov_ = 1.0f;
  }
  Matrix3 m;
  const Vector3 d(std::sin(heading) * std::cos(pitch), std::sin(pitch), std::cos(heading) * std::cos(pitch));
  m.SetDirectionAndUp(d, Vector3(0.0f, 1.0f, 0.0f));
  const Vector3 move(10.0f * mx, 10.0f * (in.up - in.down) * step, 10.0f * mz);
  Vector3 p = camera->Position() + m.Aside() * move.x + m.Up() * move.y + m.Direction() * move.z;
  // The camera may rest on the surface but not sink below it.
  p.y = std::max(p.y, land->SurfaceY(p.x, p.z));
  const Matrix4P t(m, p);
  if (!SameTransform(t, camera->Transform())) {
    land->MoveObject(camera, t);
    cameraMoved_ = true;
    // Each movement restarts the rest time, so ReportCameraObject waits until the camera has
    // stopped.
    cameraStill_ = 0.0f;
  }
}

// Works out what the selection would be if the dragged rectangle were released now, without
// touching selection_. With objects 1 and 2 selected and 2 and 3 inside, adding gives 1, 2, 3,
// removing gives 1, and a plain drag gives 2, 3.
void EditCursor::UpdatePreview(bool add, bool remove) {
  Landscape* land = Land();
  preview_.clear();
  if (!land) return;
  const float x0 = std::min(dragStart_.x, dragCurrent_.x), x1 = std::max(dragStart_.x, dragCurrent_.x);
  const float z0 = std::min(dragStart_.z, dragCurrent_.z), z1 = std::max(dragStart_.z, dragCurrent_.z);
  std::vector<EditCursorSelItem> inside;
  int cx0, cz0, cx1, cz1;
  // The grid range only narrows the search to whole cells; the exact test against the rectangle
  // follows for each object.
  land->GetObjectGridRange(Vector3(x0, 0.0f, z0), Vector3(x1, 0.0f, z1), 0.0f, cx0, cz0, cx1, cz1);
  for (int z = cz0; z <= cz1; z++) {
    for (int x = cx0; x <= cx1; x++) {
      ObjectListUsed used = land->UseObjects(x, z, 0);
      for (int i = 0; i < used.Size(); i++) {
        const Object* o = used[i];
        if (!o->GetObjectId().IsStatic()) continue;
        const Vector3& p = o->Position();
        if (p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1) inside.push_back({o->GetObjectNumber(), p});
      }
    }
  }
  auto has = [](const std::vector<EditCursorSelItem>& list, int32_t id) {
    return std::any_of(list.begin(), list.end(), [id](const EditCursorSelItem& s) { return s.id == id; });
  };
  if (add || remove) {
    preview_ = selection_;
    for (const EditCursorSelItem& s : inside) {
      if (add && !has(preview_, s.id)) preview_.push_back(s);
      if (remove) {
        preview_.erase(std::remove_if(preview_.begin(), preview_.end(),
                                      [&](const EditCursorSelItem& e) { return e.id == s.id; }),
                       preview_.end());
      }
    }
  } else {
    preview_ = inside;
  }
}

void EditCursor::EndLandDrag(bool add, bool remove) {
  const EditCursorLandRect r{std::min(dragStart_.x, dragCurrent_.x), std::min(dragStart_.z, dragCurrent_.z),
                             std::max(dragStart_.x, dragCurrent_.x), std::max(dragStart_.z, dragCurrent_.z)};
  if (add) {
    OnLandSelectionAdd(LandRecord(r));
    if (link_.NotNull()) link_->LandSelectionAdd(LandRecord(r));
  } else if (remove) {
    std::vector<EditCursorLandRect> rest;
    // Each rectangle may fall into up to four pieces. They are collected in a separate list, since
    // landSelection_ is being read here.
    for (const EditCursorLandRect& a : landSelection_) Subtract(a, r, rest);
    // Clearing and adding again also rebuilds landBox_, which cannot shrink otherwise.
    OnLandSelectionClear();
    for (const EditCursorLandRect& a : rest) OnLandSelectionAdd(LandRecord(a));
    if (link_.NotNull()) {
      std::vector<SLandSelPosMessData> records;
      for (const EditCursorLandRect& a : landSelection_) records.push_back(LandRecord(a));
      link_->LandSelectionAddBlock(records.data(), static_cast<int32_t>(records.size()));
    }
  } else {
    OnLandSelectionClear();
    if (link_.NotNull()) link_->LandSelectionClear();
    // A plain click therefore only clears the land selection; a new rectangle needs more than 0.1
    // m on both sides.
    if (r.xMax - r.xMin > kSmallestLandDrag && r.zMax - r.zMin > kSmallestLandDrag) {
      OnLandSelectionAdd(LandRecord(r));
      if (link_.NotNull()) link_->LandSelectionAdd(LandRecord(r));
    }
  }
}

void EditCursor::ApplyMouse(const EditCursorInput& in, float mx) {
  Landscape* land = Land();
  const int mode = mode_ & 0xFF;
  const int flags = mode_ & ~0xFF;
  // Without focus a button counts as up, so switching away in the middle of a drag ends it like a
  // release.
  const bool left = in.focus && in.leftButton;
  const bool right = in.focus && in.rightButton;
  // Left press.
  if (left && !leftWasDown_ && mode == kNormal) {
    // The keys are sampled at the press and kept, so letting go of Ctrl or Shift during the drag
    // does not change what the release does.
    dragAdd_ = in.ctrl;
    dragRemove_ = in.shift;
    dragStart_ = dragCurrent_ = Position();
    if (selectionType_ == kSelectObjects) {
      Object* picked = PickObject(Position());
      if (picked) {
        const int32_t id = picked->GetObjectNumber();
        pickedId_ = id;
        pickedPosition_ = picked->Position();
        // A plain press on an object that is already selected leaves the selection as it is, so
        // that the whole group can be moved; on an unselected object it replaces the selection.
        const bool selected = IsSelected(id);
        if (dragAdd_) {
          if (!selected) AddToSelection(id, picked->Position());
        } else if (dragRemove_) {
          if (selected) RemoveFromSelection(id);
        } else if (!selected) {
          if (!selection_.empty()) ClearSelection();
          AddToSelection(id, picked->Position());
        }
        mode_ = flags | kMove;
      } else {
        mode_ = flags | kSelect;
        UpdatePreview(dragAdd_, dragRemove_);
      }
    } else {
      mode_ = flags | kSelect;
    }
  } else if (left && leftWasDown_) {
    // Held.
    const Vector3 before = dragCurrent_;
    dragCurrent_ = Position();
    if (mode == kMove && land) {
      // Only the shift since the last frame, applied to where each object stands now, so the
      // objects keep their distances to each other.
      const Vector3 delta(dragCurrent_.x - before.x, 0.0f, dragCurrent_.z - before.z);
      if (delta.x != 0.0f || delta.z != 0.0f) {
        for (EditCursorSelItem& s : selection_) {
          Object* object = FindEditorObject(s.id, s.position);
          if (!object) continue;
          const Vector3 p = object->Position();
          SetObjectOnGround(object, p + delta, p.y - land->SurfaceY(p.x, p.z), object->Orientation());
          s.position = object->Position();
        }
      }
    } else if (mode == kSelect && selectionType_ == kSelectObjects) {
      UpdatePreview(dragAdd_, dragRemove_);
    }
  } else if (!left && leftWasDown_) {
    // Release.
    dragCurrent_ = Position();
    if (mode == kSelect) {
      if (selectionType_ == kSelectObjects) {
        // Must come before the clearing below: with Ctrl or Shift the preview is built from the
        // current selection_.
        UpdatePreview(dragAdd_, dragRemove_);
        if (!selection_.empty()) ClearSelection();
        for (const EditCursorSelItem& s : preview_) AddToSelection(s.id, s.position, false);
        if (link_.NotNull()) {
          if (selection_.size() == 1) {
            SObjectPosMessData r;
            r.nID = selection_[0].id;
            r.transform[0][3] = selection_[0].position.x;
            r.transform[1][3] = selection_[0].position.y;
            r.transform[2][3] = selection_[0].position.z;
            r.nSelected = 1;
            link_->SelectionSet(r);
          } else if (selection_.size() > 1) {
            std::vector<SMoveObjectPosMessData> records;
            for (const EditCursorSelItem& s : selection_) {
              SMoveObjectPosMessData r;
              r.nID = s.id;
              records.push_back(r);
            }
            link_->SelectionSetBlock(records.data(), static_cast<int32_t>(records.size()));
          }
        }
      } else {
        EndLandDrag(dragAdd_, dragRemove_);
      }
      preview_.clear();
      mode_ = flags | kNormal;
    } else if (mode == kMove) {
      ReportSelectedMoves();
      pickedId_ = -1;
      mode_ = flags | kNormal;
    }
  }
  // Recorded in every mode, so a button pressed while another mode was active starts nothing later
  // until it is pressed again.
  leftWasDown_ = left;
  // Right button: rotation about the pivot.
  const int modeNow = mode_ & 0xFF;
  if (right && !rightWasDown_ && modeNow == kNormal && !selection_.empty()) {
    // The cursor's place at the press stays the centre for the whole rotation.
    pivot_ = Position();
    mode_ = (mode_ & ~0xFF) | kRotate;
  } else if (right && rightWasDown_ && modeNow == kRotate && land && mx != 0.0f) {
    Matrix3 turn;
    // A turn by this frame's mouse travel alone; the frames add up because each one starts from
    // the objects' current places.
    turn.SetRotationY(mx);
    for (EditCursorSelItem& s : selection_) {
      Object* object = FindEditorObject(s.id, s.position);
      if (!object) continue;
      const Vector3 p = object->Position();
      // The height is left out, so the objects circle the pivot in the plane and then take their
      // height from the ground at the new place.
      const Vector3 offset(p.x - pivot_.x, 0.0f, p.z - pivot_.z);
      const Vector3 turned = turn * offset;
      SetObjectOnGround(object, Vector3(pivot_.x + turned.x, p.y, pivot_.z + turned.z), p.y - land->SurfaceY(p.x, p.z),
                        turn * object->Orientation());
      s.position = object->Position();
    }
  } else if (!right && rightWasDown_ && modeNow == kRotate) {
    // As with a move, the editor hears of the result once, on release.
    ReportSelectedMoves();
    mode_ = (mode_ & ~0xFF) | kNormal;
  }
  rightWasDown_ = right;
}

std::string EditCursor::StatusText(bool busy, bool textureInfo) const {
  // BUSY takes precedence over CONN, as it is shown for a frame in which messages were processed.
  const char* word = busy ? "BUSY" : link_.NotNull() ? "CONN" : "DISC";
  const Vector3& p = Position();
  char line[1024];
  if (textureInfo) {
    std::string material = "<none>";
    if (Landscape* land = Land()) {
      int x, z;
      land->ObjectCellOf(p, x, z);
      if (const TexMaterial* m = land->GetLandMaterial(x, z)) material = m->GetName().CStr();
    }
    // snprintf cuts the line at the buffer's size, so a very long material name is shortened
    // rather than overrunning it.
    std::snprintf(line, sizeof(line), "%s Pos=(%.1f, %.1f, %.1f) rvmat=%s", word, p.x, p.y, p.z, material.c_str());
  } else if (cursorIsCamera_ || !cameraObject_.GetLink()) {
    std::string name = "<none>";
    int id = 0;
    if (const Object* under = PickObject(p)) {
      name = ModelTitle(*under);
      id = under->GetObjectNumber();
    }
    static const char* const kModes[4] = {"Normal", "Select", "Move", "Rotate"};
    // The two lowest bits index the table, so its order must match the mode values; the magnetize
    // flags are added as words after it.
    std::string mode = kModes[mode_ & 3];
    if (mode_ & kMagnetizePoints) mode += " Pts";
    if (mode_ & kMagnetizePlanes) mode += " Plns";
    if (mode_ & kYFixed) mode += " YFix";
    const char* type = selectionType_ == kSelectObjects ? "Objects" : selectionType_ == kSelectLand ? "Land" : "Error";
    std::snprintf(line, sizeof(line), "%s Pos=(%.1f, %.1f, %.1f) Obj=%s(%d) Mode=%s x %d SelMode=%s", word, p.x, p.y,
                  p.z, name.c_str(), id, mode.c_str(), static_cast<int>(selection_.size()), type);
  } else {
    const Vector3& c = cameraObject_.GetLink()->Position();
    std::snprintf(line, sizeof(line), "%s Camera=(%.1f, %.1f, %.1f)", word, c.x, c.y, c.z);
  }
  return line;
}

void EditCursor::ReportCursor() {
  if (link_.IsNull()) return;
  // Sends only when the transform differs from the last one sent; sentOnce_ forces the first
  // report, when there is nothing yet to compare with.
  if (sentOnce_ && SameTransform(lastSent_, Transform())) return;
  lastSent_ = Transform();
  sentOnce_ = true;
  link_->CursorMove(TransformRecord(0, Transform()));
}

// Reports the camera object once it has rested. With frames of 0.125 s the time reaches 0.125 in
// the frame of the last movement, then 0.25, then 0.375, which is over 0.3 and is sent.
void EditCursor::ReportCameraObject(float deltaT) {
  Object* camera = cameraObject_.GetLink();
  if (!camera || !cameraMoved_) return;
  cameraStill_ += deltaT;
  // Without a link cameraMoved_ stays set, so the move is reported after a link is there again.
  if (cameraStill_ <= kCameraObjectRest || link_.IsNull()) return;
  link_->ObjectMove(TransformRecord(camera->GetObjectNumber(), camera->Transform()));
  cameraMoved_ = false;
}

// ---- The camera

Matrix4P EditCursor::CameraTransform() const {
  if (!cursorIsCamera_) {
    if (const Object* camera = cameraObject_.GetLink()) return camera->Transform();
  }
  // A positive pitch looks down, the opposite of StepCameraObject. With pitch 0.5, heading 0 and
  // distance 50 the camera stands about 24 m above and 44 m behind the cursor.
  const Vector3 dir(std::sin(heading_) * std::cos(pitch_), -std::sin(pitch_), std::cos(heading_) * std::cos(pitch_));
  Matrix4P t;
  t.SetDirectionAndUp(dir, Vector3(0.0f, 1.0f, 0.0f));
  t.SetPosition(Position() - dir * cameraDistance_);
  return t;
}

float EditCursor::CameraFieldOfView() const {
  // The camera object's own zoom applies only while its view is shown; the cursor view has a fixed
  // field of view.
  if (!cursorIsCamera_ && cameraObject_.GetLink()) return cameraFov_;
  return 0.7f;
}

namespace {

// The points of a side from a to b: both ends and every crossing of a grid line of the given
// spacing between them, in order, each on the terrain surface.
void AppendOutlineSide(const Landscape& land, float grid, const Vector3& a, const Vector3& b,
                       std::vector<Vector3>& out) {
  // Positions along the side as fractions from 0 at a. The end b is not added: it is the start of
  // the next side, and the caller closes the strip.
  std::vector<float> cuts = {0.0f};
  const float along[2] = {b.x - a.x, b.z - a.z};
  const float from[2] = {a.x, a.z};
  for (int axis = 0; axis < 2; axis++) {
    if (along[axis] == 0.0f || grid <= 0.0f) continue;
    const float lo = std::min(from[axis], from[axis] + along[axis]);
    const float hi = std::max(from[axis], from[axis] + along[axis]);
    for (float line = std::floor(lo / grid) * grid + grid; line < hi; line += grid) {
      cuts.push_back((line - from[axis]) / along[axis]);
    }
  }
  // Crossings of x lines and z lines are gathered one axis after the other, and a side running
  // backwards yields falling fractions; sorting puts them in drawing order.
  std::sort(cuts.begin(), cuts.end());
  for (const float t : cuts) {
    const float x = a.x + (b.x - a.x) * t, z = a.z + (b.z - a.z) * t;
    out.emplace_back(x, land.SurfaceY(x, z), z);
  }
}

}  // namespace

std::vector<std::vector<Vector3>> EditCursor::LandSelectionOutlines() const {
  std::vector<std::vector<Vector3>> strips;
  const Landscape* land = Land();
  if (!land) return strips;
  std::vector<EditCursorLandRect> rects = landSelection_;
  // The rectangle still being dragged is shown together with the finished ones, though it joins
  // the selection only on release.
  if ((mode_ & 0xFF) == kSelect && selectionType_ == kSelectLand && leftWasDown_) {
    rects.push_back({std::min(dragStart_.x, dragCurrent_.x), std::min(dragStart_.z, dragCurrent_.z),
                     std::max(dragStart_.x, dragCurrent_.x), std::max(dragStart_.z, dragCurrent_.z)});
  }
  const float grid = land->GetTerrainGrid();
  for (const EditCursorLandRect& r : rects) {
    // Rectangles thinner than 1 cm, such as a drag that has only just begun, would draw as a mere
    // line and are left out.
    if (r.xMax - r.xMin < 0.01f || r.zMax - r.zMin < 0.01f) continue;
    const Vector3 corners[4] = {Vector3(r.xMin, 0.0f, r.zMin), Vector3(r.xMax, 0.0f, r.zMin),
                                Vector3(r.xMax, 0.0f, r.zMax), Vector3(r.xMin, 0.0f, r.zMax)};
    std::vector<Vector3> strip;
    for (int i = 0; i < 4; i++) AppendOutlineSide(*land, grid, corners[i], corners[(i + 1) % 4], strip);
    // The first point is repeated to close the outline, since the four sides each leave out their
    // end.
    strip.push_back(strip.front());
    strips.push_back(std::move(strip));
  }
  return strips;
}

void EditCursor::DrawExtra() {
  Engine* engine = TheEngine;
  if (!engine) return;
  for (const std::vector<Vector3>& strip : LandSelectionOutlines()) {
    engine->DrawLineStrip3D(strip.data(), 0, static_cast<int>(strip.size()), 0);
  }
}
