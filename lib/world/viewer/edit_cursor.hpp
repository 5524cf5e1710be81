#pragma once

// EditCursor: the viewer mode's cursor and camera. It keeps the link to the external terrain
// editor, applies what the editor sends to the landscape, lets the user fly over the terrain,
// select and move objects, select land and raise or lower terrain points, and reports every
// local change back to the editor. A status line at the top of the screen tells the link state
// and what lies under the cursor.
//
// Everything the editor sends is checked before it touches the landscape: grid points and cells
// outside the grids, heights and transforms that are not finite, and water grids larger than
// kMaxWaterGridSide per side are refused with a report line and change nothing.
//
// Main thread only. While an import runs the frame waits inside the cursor's import loop.

#include <cstdint>
#include <string>
#include <vector>

#include "app/diagnostics/progress.hpp"
#include "app/viewer/plv_viewer_exchange.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "entity/entity.hpp"

class EditCursor;
class Landscape;

// The user's input of one frame as the cursor reads it (values of the terrain editor's
// actions, the triggered ones, the left and right mouse buttons and the modifier keys).
struct EditCursorInput {
  bool focus = true;  // the program's window has the focus
  float moveLeft = 0, moveRight = 0, moveForward = 0, moveBack = 0;
  float lookLeft = 0, lookRight = 0, lookUp = 0, lookDown = 0;
  float zoomIn = 0, zoomOut = 0, up = 0, down = 0, turbo = 0;
  bool freeLook = false, textureInfo = false;
  // Triggered this frame.
  bool switchCamera = false, select = false, resetCamera = false;
  bool magnetizePoints = false, magnetizePlanes = false, magnetizeYFixed = false;
  bool showNode = false, selectionType = false;
  bool left = false, right = false, forward = false, back = false;
  // Terrain steps in the order +1, -1, +5, -5, +0.1, -0.1, +0.5, -0.5 metres.
  bool terrain[8] = {};
  bool leftButton = false, rightButton = false;
  bool ctrl = false, shift = false;
  // The terrain-editor mouse speed of the user configuration.
  float mouseSpeed = 1.0f;
};

// Reads the frame's input from the global input object.
EditCursorInput ReadEditCursorInput();

// One selected object: its id (the editor's) and position.
struct EditCursorSelItem {
  int32_t id = 0;
  Vector3 position;
};

// A rectangle of land in world metres.
struct EditCursorLandRect {
  float xMin = 0, zMin = 0, xMax = 0, zMax = 0;
};

// The receiver of the link: forwards each message kind to the cursor. The link holds it
// counted; the cursor clears it when it goes, after which it does nothing.
class EditCursorPlotvaneExchangeWrapper : public PlvViewerReceiver {
public:
  explicit EditCursorPlotvaneExchangeWrapper(EditCursor* cursor) : cursor_(cursor) {}
  void Detach() { cursor_ = nullptr; }

  void Quit() override;
  void SelectionClear() override;
  void CursorMove(const SMoveObjectPosMessData& data) override;
  void ObjectCreate(const SObjectPosMessData& data, const char* model) override;
  void ObjectDestroy(const SMoveObjectPosMessData& data) override;
  void SelectionSet(const SObjectPosMessData& data) override;
  void LandscapeReset(const SLandscapePosMessData& data, const char* worldClass) override;
  void ImportBegin(const STexturePosMessData& data) override;
  void ImportEnd() override;
  void SaveWorld(const char* path) override;
  void HeightSet(const STexturePosMessData& data) override;
  void TextureSet(const STexturePosMessData& data) override;
  void TextureRegister(const SObjectPosMessData& data, const char* surface) override;
  void LandSelectionAdd(const SLandSelPosMessData& data) override;
  void LandSelectionClear() override;
  void ObjectMoveBlock(const SMoveObjectPosMessData* items, int32_t count) override;
  void SelectionSetBlock(const SMoveObjectPosMessData* items, int32_t count) override;
  void LandSelectionAddBlock(const SLandSelPosMessData* items, int32_t count) override;
  void HeightSetBlock(const STexturePosMessData* items, int32_t count) override;
  void HeightGrid(const float* values, int32_t count) override;
  void TextureGrid(const int32_t* values, int32_t count) override;
  void WaterGrid(const float* values, int32_t count) override;
  void ObjectMove(const SMoveObjectPosMessData& data) override;

private:
  EditCursor* cursor_;
};

class EditCursor : public Entity {
  SIM_CLASS_TOKEN(EditCursor, Entity)
  friend class EditCursorPlotvaneExchangeWrapper;

public:
  // Mode word: the low byte is the mode, the flag bits are toggled by the magnetize actions.
  enum Mode : int { kNormal = 0, kSelect = 1, kMove = 2, kRotate = 3 };
  static constexpr int kMagnetizePoints = 0x100;
  static constexpr int kMagnetizePlanes = 0x200;
  static constexpr int kYFixed = 0x400;
  // Selection types.
  static constexpr int kSelectLand = 0;
  static constexpr int kSelectObjects = 1;
  // The model of the landscape's camera object.
  static constexpr const char* kCameraModel = "data3d\\camera.t3d";
  // Objects farther than this from the cursor (horizontally, metres) are not under it.
  static constexpr float kPickRadius = 10.0f;
  // The largest side of a water grid the editor may send.
  static constexpr int kMaxWaterGridSide = 4096;

  // The cursor of the "EditCursor" type (null: a plain type-less entity, for tests); a link
  // text that is not empty is connected at once.
  EditCursor(EntityType* type, const std::string& linkText);
  ~EditCursor() override;

  // ---- The link
  // Builds the link from the link text; true on success (the link then holds the receiver and
  // has announced the link version).
  bool Connect();
  // Takes a link made elsewhere (the editor's side of tests) as if Connect had made it.
  void AttachLink(IPlvViewerExchange* link);
  // Once per frame: without a link the retry schedule; with one, everything waiting is
  // applied. True when messages were applied.
  bool PollLink();
  void DropLink();
  IPlvViewerExchange* GetLink() const { return link_.GetRef(); }
  // The receiver the cursor's links dispatch to.
  PlvViewerReceiver* Receiver() const { return receiver_.GetRef(); }
  bool IsConnected() const { return link_.NotNull(); }
  int ReconnectCounter() const { return reconnect_; }

  // ---- The frame
  void Simulate(float deltaT, int precision) override;
  // One frame's work on the given input (Simulate reads the input and calls it); `dialog`
  // when the world shows a dialog.
  void Step(const EditCursorInput& input, float deltaT, bool dialog = false);
  // The status line of the frame (also shown by Step).
  std::string StatusText(bool busy, bool textureInfo) const;

  // ---- The camera: behind the cursor at the camera distance, looking along heading and pitch;
  // or the landscape's camera object when the view is switched to it.
  Matrix4P CameraTransform() const;
  float CameraDistance() const { return cameraDistance_; }
  float CameraFieldOfView() const;
  bool CursorIsCamera() const { return cursorIsCamera_; }
  Object* GetCameraObject() const { return cameraObject_.GetLink(); }

  // ---- Drawing over the scene: the land selection's rectangles and the one being dragged as
  // closed line strips that follow the terrain, each side cut at every terrain grid line it
  // crosses (rectangles narrower than 0.01 m are left out).
  std::vector<std::vector<Vector3>> LandSelectionOutlines() const;
  void DrawExtra() override;

  // ---- Edits of the user
  // Raises the terrain at the position (or every point of the land selection) by `amount`.
  void RaiseTerrain(const Vector3& position, float amount);
  // Moves the selected objects (and the cursor) by the offset in the cursor's frame.
  void MoveSelection(const Vector3& offset);

  // ---- State
  int GetMode() const { return mode_; }
  int GetSelectionType() const { return selectionType_; }
  float GetCursorHeight() const { return cursorHeight_; }
  float GetHeading() const { return heading_; }
  float GetPitch() const { return pitch_; }
  bool ShowNode() const { return showNode_; }
  const std::vector<EditCursorSelItem>& Selection() const { return selection_; }
  const std::vector<EditCursorSelItem>& Preview() const { return preview_; }
  const std::vector<EditCursorLandRect>& LandSelection() const { return landSelection_; }
  const EditCursorLandRect& LandBox() const { return landBox_; }
  bool IsSelected(int32_t id) const;
  bool Importing() const { return import_ != nullptr; }
  int ImportStage() const;
  int WaterWidth() const { return waterWidth_; }
  int WaterHeight() const { return waterHeight_; }
  const std::vector<float>& WaterCells() const { return water_; }

  // The selection edits the cursor makes itself report through the link: adding an object
  // sends SelectionSet with flag 1, removing one flag 0, clearing SelectionClear. With `report`
  // false they change the selection quietly (what the editor itself asked for).
  bool AddToSelection(int32_t id, const Vector3& position, bool report = true);
  bool RemoveFromSelection(int32_t id, bool report = true);
  void ClearSelection(bool report = true);

private:
  struct ImportState;

  Landscape* Land() const;
  // The cursor placed at (x, z) at its height above the ground (never below 0.1).
  void PlaceAt(float x, float z);
  void PlaceOnGround();
  Vector3 Forward() const;
  Vector3 Aside() const;
  // The nearest landscape object under the point, null when none.
  Object* PickObject(const Vector3& point) const;
  Object* FindEditorObject(int32_t id, const Vector3& near) const;
  // Sends the transforms of the selected objects with one ObjectMoveBlock.
  void ReportSelectedMoves();
  void ReportCursor();
  void ReportCameraObject(float deltaT);
  // Puts the object back on the ground at `above` metres over it, with its orientation.
  void SetObjectOnGround(Object* object, const Vector3& position, float above, const Matrix3& orientation);
  // The left and right buttons: selection, drags and rotation (mx: the frame's sideways movement).
  void ApplyMouse(const EditCursorInput& input, float mx);
  void StepCameraObject(const EditCursorInput& input, float mx, float mz, float step);
  void EndLandDrag(bool add, bool remove);
  void UpdatePreview(bool add, bool remove);
  void RefreshAt(int x, int z);
  // Hands a changed selection to the scripts (the landscape's editor selection).
  void PublishSelection();
  void RebuildAfterChange();
  // Import progress: one item of stage `stage`.
  void AdvanceImport(int stage);

  // Message handlers.
  void OnLandscapeReset(const SLandscapePosMessData& data, const char* worldClass);
  void OnSaveWorld(const char* path);
  void OnCursorMove(const SMoveObjectPosMessData& data);
  void OnSelectionSet(int32_t id, const Vector3& position, bool selected);
  void OnObjectCreate(const SObjectPosMessData& data, const char* model);
  void OnObjectDestroy(const SMoveObjectPosMessData& data);
  void OnObjectMove(const SMoveObjectPosMessData& data);
  void OnTextureRegister(const SObjectPosMessData& data, const char* surface);
  void OnHeightSet(const STexturePosMessData& data, bool rebuildBounds = true);
  void OnTextureSet(const STexturePosMessData& data);
  void OnLandSelectionAdd(const SLandSelPosMessData& data);
  void OnLandSelectionClear();
  void OnImportBegin(const STexturePosMessData& data);
  void OnImportEnd();
  void OnHeightGrid(const float* values, int32_t count);
  void OnTextureGrid(const int32_t* values, int32_t count);
  void OnWaterGrid(const float* values, int32_t count);

  // Link.
  Ref<IPlvViewerExchange> link_;
  Ref<EditCursorPlotvaneExchangeWrapper> receiver_;
  std::string linkText_;
  int reconnect_ = 200;
  bool connected_ = false;
  // View.
  float cameraDistance_ = 50.0f;
  float cursorHeight_ = 1.0f;
  float heading_ = 0.0f;
  float pitch_ = 0.5f;
  bool cursorIsCamera_ = true;
  SoftLink<Object> cameraObject_;
  bool cameraObjectSearched_ = false;
  float cameraFov_ = 0.7f;
  bool cameraMoved_ = false;
  float cameraStill_ = 0.0f;
  Matrix4P lastSent_;
  bool sentOnce_ = false;
  // Selections.
  std::vector<EditCursorSelItem> selection_;
  bool selectionChanged_ = false;
  std::vector<EditCursorSelItem> preview_;
  std::vector<EditCursorLandRect> landSelection_;
  EditCursorLandRect landBox_;
  int mode_ = kNormal;
  int selectionType_ = kSelectObjects;
  bool leftWasDown_ = false, rightWasDown_ = false;
  bool dragAdd_ = false, dragRemove_ = false;
  Vector3 dragStart_, dragCurrent_, pivot_;
  int32_t pickedId_ = -1;
  Vector3 pickedPosition_;
  bool showNode_ = false;
  // Import and the water grid.
  ImportState* import_ = nullptr;
  int waterWidth_ = 0, waterHeight_ = 0;
  float waterThird_ = 0.0f;
  std::vector<float> water_;
  size_t waterFill_ = 0;
};
