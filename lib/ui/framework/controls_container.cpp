/*
 * Builds a dialog from its configuration class, keeps its controls in three layers (background,
 * objects, controls) and runs it until it closes. LoadFromEntry reads settings, event handlers and
 * controls in that order, then sets the focus and fires onLoad. While the exit code is -1 the
 * dialog is open and OnSimulate serves timers and mouse; another code asks for closing, which
 * TryExit grants or takes back after asking the controls. Drawing and the searches walk the same
 * layers. The mouse cursor and the typed casts to text and slider parts are handled here as well.
 */
#include "ui/framework/controls_container.hpp"

#include <cmath>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "config/files/param_file.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "script/values/game_value.hpp"
#include "ui/controls/button.hpp"
#include "ui/controls/slider.hpp"
#include "ui/controls/static.hpp"
#include "ui/controls/ui_services.hpp"

namespace {

// Indexed by the display event constants, so the order must match theirs. The strings serve both
// as configuration keys in LoadFromEntry and as the names SetEventHandler and its siblings accept,
// where letter case does not matter: "ONLOAD" finds index 0.
const char* const kDisplayEventNames[NDisplayEvents] = {
    "onLoad",  "onUnload",           "onChildDestroyed", "onKeyDown",     "onKeyUp",         "onChar",
    "onMouseButtonDown", "onMouseButtonUp", "onMouseMoving", "onMouseHolding", "onMouseZChanged"};

// soundFail has to stay ahead of soundChangeFocusFailed, since LoadFromEntry fills the sounds in
// index order and copies the first as the fallback for the second.
const char* const kSoundKeys[NDialogSounds] = {"soundOK",
                                               "soundFail",
                                               "soundCancel",
                                               "soundChangeFocus",
                                               "soundChangeFocusFailed",
                                               "soundWhiteProcessed",
                                               "soundBlackProcessed",
                                               "soundXProcessed",
                                               "soundYProcessed",
                                               "soundStartProcessed",
                                               "soundLeftTriggerProcessed",
                                               "soundRightTriggerProcessed",
                                               "soundLeft",
                                               "soundRight",
                                               "soundUp",
                                               "soundDown"};

// A sound of the dialog's class, else of "DefaultSounds"; null when neither has it.
ParamEntryPtr FindSound(const ParamEntry& cls, const char* key) {
  if (ParamEntryPtr e = cls.FindEntry(key)) return e;
  ParamEntryPtr defaults = MainConfig().FindEntry("DefaultSounds");
  if (defaults && defaults->IsClass()) return defaults->FindEntry(key);
  return ParamEntryPtr();
}

}  // namespace

int DisplayEventIndexOf(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < NDisplayEvents; i++) {
    if (CompareNoCase(kDisplayEventNames[i], name) == 0) return i;
  }
  return -1;
}

const char* DisplayEventName(int index) {
  return index >= 0 && index < NDisplayEvents ? kDisplayEventNames[index] : nullptr;
}

const char* DialogSoundKey(int index) { return index >= 0 && index < NDialogSounds ? kSoundKeys[index] : nullptr; }

ControlsContainer::ControlsContainer(ControlsContainer* parent) : parent_(parent) {
  Reset();
  SetCursor("Arrow");
  // The first tooltip time lies kTooltipDelay after creation, so a mouse that already rests on a
  // control does not bring one up at once.
  tooltipTime_ = UINow() + kTooltipDelay;
}

ControlsContainer::~ControlsContainer() = default;

void ControlsContainer::Reset() {
  idd_ = -1;
  exitCode_ = -1;
  drawUnderChild_ = false;
  controlsBackground_.Clear();
  objects_.Clear();
  controls_.Clear();
  focusedCtrl_.Clear();
  defaultCtrl_.Clear();
  mouseOverCtrl_.Clear();
  prevMouseX_ = lastMouseX_;
  prevMouseY_ = lastMouseY_;
}

bool ControlsContainer::Load(const char* name) {
  ParamEntryPtr cls = MainConfig().FindEntry(name ? name : "");
  if (!cls || !cls->IsClass()) {
    LogMessage("No entry 'bin\\config.bin/%s'.", name ? name : "");
    return false;
  }
  LoadFromEntry(*cls);
  return true;
}

// The order matters: the handlers are in place before onLoad fires, and onLoad comes last so that
// its handlers find the controls built and the focus set. A missing idd leaves the member
// unchanged, so idd_ stays -1 after Reset.
void ControlsContainer::LoadFromEntry(const ParamEntry& cls) {
  // 1. Identity.
  if (ParamEntryPtr e = cls.FindEntry("idd")) idd_ = e->GetInt();
  resourceName_ = RStringCT(cls.GetName().CStr());
  // 2. Key hints.
  ReadKeyHints(cls, keyHints_);
  // 3. Sounds; a missing "soundChangeFocusFailed" falls back to "soundFail".
  for (int i = 0; i < NDialogSounds; i++) {
    if (i == DSChangeFocusFailed) sounds_[i] = sounds_[DSFail];
    if (ParamEntryPtr e = FindSound(cls, kSoundKeys[i])) ReadSoundPars(*e, sounds_[i]);
  }
  if (ParamEntryPtr e = FindSound(cls, "soundOpen")) {
    SoundPars open;
    ReadSoundPars(*e, open);
    // Only while a world exists (its script namespace stands for it).
    if (!open.name.IsEmpty() && GEntityServices().ScriptNamespace()) PlayUISound(open);
  }
  // 4. Gates.
  if (ParamEntryPtr e = cls.FindEntry("enableSimulation")) enableSimulation_ = e->GetBool();
  if (ParamEntryPtr e = cls.FindEntry("enableDisplay")) enableDisplay_ = e->GetBool();
  // 5. Display events.
  for (int i = 0; i < NDisplayEvents; i++) {
    if (ParamEntryPtr e = cls.FindEntry(kDisplayEventNames[i])) {
      handlers_[i].Clear();
      const RStringCT code = e->GetValue();
      if (!code.IsEmpty()) handlers_[i].Add(code);
    }
  }
  // 6-7. The three lists.
  LoadControls(cls, "controls", CLControls);
  LoadControls(cls, "objects", CLObjects);
  LoadControls(cls, "controlsBackground", CLBackground);
  // 8. Focus: the first that takes it, then the default control when the focused one could be one.
  FocusNext();
  // FocusNext has already made a choice. The default control takes over only when what GetFocused
  // answers for the chosen control can be a default too; otherwise the first choice keeps the
  // focus.
  if (IControl* def = defaultCtrl_.Get()) {
    IControl* focused = focusedCtrl_.Get();
    if (focused && focused->GetFocused()->CanBeDefault() && focused != def) FocusCtrl(def);
  }
  // 10. Loaded.
  FireDisplayEvent(DEOnLoad);
}

// Two forms of list are read. In a class, each subclass is a control and is skipped with a warning
// unless it has both type and idc. In an array, each item names a control class kept elsewhere.
// Configuration order becomes the order in the layer and so the drawing order, with later controls
// on top apart from the focused one.
void ControlsContainer::LoadControls(const ParamEntry& cls, const char* key, int layer) {
  ParamEntryPtr list = cls.FindEntry(key);
  if (!list) return;
  if (list->IsClass()) {
    for (int i = 0; i < list->GetEntryCount(); i++) {
      ParamEntryPtr entry = list->GetEntry(i);
      if (!entry || !entry->IsClass()) continue;
      if (!entry->FindEntry("type")) {
        LogMessage("Warning: no type entry inside class %s/%s/%s ", cls.GetName().CStr(), key,
                      entry->GetName().CStr());
        continue;
      }
      if (!entry->FindEntry("idc")) {
        LogMessage("Warning: no idc entry inside class %s/%s/%s ", cls.GetName().CStr(), key,
                      entry->GetName().CStr());
        continue;
      }
      LoadControl(*entry, layer);
    }
  } else if (list->IsArray()) {
    for (int i = 0; i < list->GetSize(); i++) {
      const RStringCT name = (*list)[i].GetValue();
      ParamEntryPtr entry = cls.FindEntry(name.CStr());
      // The dialog's own class is searched first, so an entry there hides one of the same name at
      // the root of the configuration.
      if (!entry) entry = MainConfig().FindEntry(name.CStr());
      if (entry && entry->IsClass()) LoadControl(*entry, layer);
    }
  }
}

void ControlsContainer::LoadControl(const ParamEntry& controlClass, int layer) {
  ParamEntryPtr typeEntry = controlClass.FindEntry("type");
  ParamEntryPtr idcEntry = controlClass.FindEntry("idc");
  const int type = typeEntry ? typeEntry->GetInt() : 0;
  const int idc = idcEntry ? idcEntry->GetInt() : -1;
  Ref<Control> control(layer == CLObjects ? OnCreateObject(type, idc, controlClass)
                                          : OnCreateCtrl(type, idc, controlClass));
  if (!control) return;
  Layer(layer).Add(control);
  // A control that answers itself here is a default control. Each one overwrites defaultCtrl_, so
  // with several the last one loaded wins.
  if (control->GetDefault() == control.GetRef()) {
    defaultCtrl_.layer = layer;
    defaultCtrl_.control = control.GetRef();
  }
}

Control* ControlsContainer::OnCreateCtrl(int type, int idc, const ParamEntry& cls) {
  switch (type) {
    case CStatic::kType:
      return new CStatic(this, idc, &cls);
    case CButton::kType:
      return new CButton(this, idc, &cls);
    case CActiveText::kType:
      return new CActiveText(this, idc, &cls);
    case CLineBreak::kType:
      return new CLineBreak(this);
    case 14:
      LogMessage("%s", "Do not create it this way");
      return nullptr;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 12: case 13:
    case 15: case 16: case 40: case 41: case 42: case 43: case 44: case 45: case 100: case 101: case 102:
      // Types whose controls this build does not make yet.
      LogMessage("Control type %d of %s is not available", type, cls.GetName().CStr());
      return nullptr;
    default:
      return nullptr;
  }
}

Control* ControlsContainer::OnCreateObject(int type, int idc, const ParamEntry& cls) {
  if (type >= 80 && type <= 83) LogMessage("Object type %d of %s is not available", type, cls.GetName().CStr());
  return nullptr;
}

AutoArray<Ref<Control>>& ControlsContainer::Layer(int layer) {
  return layer == CLBackground ? controlsBackground_ : layer == CLObjects ? objects_ : controls_;
}

const AutoArray<Ref<Control>>& ControlsContainer::Layer(int layer) const {
  return layer == CLBackground ? controlsBackground_ : layer == CLObjects ? objects_ : controls_;
}

int ControlsContainer::ControlCount(int layer) const {
  // Layer answers the controls list for a number it does not know, so the range is tested here;
  // GetControl relies on the resulting 0 to refuse a bad layer before it indexes.
  return layer >= CLBackground && layer <= CLControls ? Layer(layer).Size() : 0;
}

Control* ControlsContainer::GetControl(int layer, int index) const {
  if (index < 0 || index >= ControlCount(layer)) return nullptr;
  return Layer(layer)[index].GetRef();
}

// When several controls share an idc, the background layer wins over objects and objects over
// controls, and within a layer the earlier one wins.
IControl* ControlsContainer::GetCtrl(int idc) const {
  for (int layer : {CLBackground, CLObjects, CLControls}) {
    const AutoArray<Ref<Control>>& list = Layer(layer);
    for (int i = 0; i < list.Size(); i++) {
      if (IControl* found = list[i]->GetCtrl(idc)) return found;
    }
  }
  return nullptr;
}

void ControlsContainer::OnSimulate() {
  if (exitCode_ != -1) return;
  const UITime now = UINow();
  // Control timers fire once each time they are reached.
  for (int layer : {CLBackground, CLObjects, CLControls}) {
    // The list is copied, references included, so a timer handler that adds or removes controls
    // cannot upset this loop or free a control in use.
    const AutoArray<Ref<Control>> list = Layer(layer);
    for (int i = 0; i < list.Size(); i++) {
      if (list[i]->GetTimer() <= now) {
        list[i]->FireEvent(CETimer);
        list[i]->StopTimer();
      }
    }
  }
  SimulateMouse();
}

// ---- Closing

bool ControlsContainer::TryExit() {
  // The states run from open (-1) to closing requested (another code) to closed (destroyed_). The
  // flag makes a repeated call answer true without firing the unload and destroy events twice.
  if (exitCode_ == -1) return false;
  if (destroyed_) return true;
  if (CanDestroy()) {
    OnDestroy();
    return true;
  }
  // A refusal cancels the request and the dialog goes on as before: after exit code 2 is refused,
  // the next call returns false at the first test.
  exitCode_ = -1;
  return false;
}

bool ControlsContainer::CanDestroy() {
  for (int layer : {CLBackground, CLObjects, CLControls}) {
    const AutoArray<Ref<Control>>& list = Layer(layer);
    for (int i = 0; i < list.Size(); i++) {
      // The control's event handlers are asked before its own OnCanDestroy, and the first refusal
      // ends the round, so controls after it are not asked.
      if (!list[i]->FireCanDestroy(CECanDestroy, exitCode_)) return false;
      if (!list[i]->OnCanDestroy(exitCode_)) return false;
    }
  }
  return true;
}

void ControlsContainer::OnDestroy() {
  const float code = static_cast<float>(exitCode_);
  FireDisplayEvent(DEOnUnload, &code, 1);
  for (int layer : {CLBackground, CLObjects, CLControls}) {
    const AutoArray<Ref<Control>>& list = Layer(layer);
    for (int i = 0; i < list.Size(); i++) {
      list[i]->FireEventNumber(CEDestroy, code);
      list[i]->OnDestroy(exitCode_);
    }
  }
  destroyed_ = true;
}

void ControlsContainer::OnButtonClicked(int idc) {
  // The first closing button wins: once a code is pending, later clicks are ignored. The code is
  // only recorded here; TryExit does the closing.
  if (exitCode_ != -1) return;
  if (idc == 1 || idc == 2) exitCode_ = idc;
}

// ---- Script events

void ControlsContainer::SetEventHandler(const char* name, const RStringCT& code) {
  const int index = DisplayEventIndexOf(name);
  if (index < 0) return;
  handlers_[index].Clear();
  if (!code.IsEmpty()) handlers_[index].Add(code);
}

int ControlsContainer::AddEventHandler(const char* name, const RStringCT& code) {
  const int index = DisplayEventIndexOf(name);
  return index < 0 ? -1 : handlers_[index].Add(code);
}

void ControlsContainer::RemoveEventHandler(const char* name, int id) {
  const int index = DisplayEventIndexOf(name);
  if (index >= 0) handlers_[index].Remove(id);
}

void ControlsContainer::RemoveAllEventHandlers(const char* name) {
  const int index = DisplayEventIndexOf(name);
  if (index >= 0) handlers_[index].Clear();
}

void ControlsContainer::FireDisplayEvent(int index, const float* numbers, int count) {
  // Without a handler no script values are built. With one, the array starts with this dialog and
  // the numbers follow: onUnload for exit code 2 passes [dialog, 2]. What the handlers answer is
  // not used.
  if (handlers_[index].Size() == 0) return;
  GameArrayType args;
  args.Add(ContainerToGameValue(this));
  for (int i = 0; i < count; i++) args.Add(GameValue(numbers[i]));
  handlers_[index].AnyReturnsTrue(GameValue(args));
}

void ControlsContainer::FireChildDestroyedEvent(ControlsContainer* child, int exitCode) {
  if (handlers_[DEOnChildDestroyed].Size() == 0) return;
  GameArrayType args;
  args.Add(ContainerToGameValue(this));
  args.Add(ContainerToGameValue(child));
  args.Add(GameValue(static_cast<float>(exitCode)));
  handlers_[DEOnChildDestroyed].AnyReturnsTrue(GameValue(args));
}

RStringCT ControlsContainer::GetKeyHint(int key, bool& flag) const {
  for (int i = 0; i < keyHints_.Size(); i++) {
    if (keyHints_[i].key == key) return keyHints_[i].hint;
  }
  return RStringCT();
}

// ---- Drawing

void ControlsContainer::DrawLayer(UIViewport& viewport, int layer, float alpha) {
  const AutoArray<Ref<Control>>& list = Layer(layer);
  Control* focused = focusedCtrl_.layer == layer ? focusedCtrl_.control.GetLink() : nullptr;
  auto draw = [&](Control* control) {
    // Transitions advance for hidden controls too, and before visibility and alpha are read, so
    // that both can reflect this frame.
    control->UpdateTransitions();
    if (control->IsVisible()) control->OnDraw(viewport, alpha * control->GetAlpha());
  };
  for (int i = 0; i < list.Size(); i++) {
    if (list[i].GetRef() != focused) draw(list[i].GetRef());
  }
  if (focused) draw(focused);
}

void ControlsContainer::OnDraw(float alpha) {
  if (exitCode_ >= 0) return;
  Engine* engine = UIEngine();
  if (!engine) return;
  UIViewport viewport(engine);
  DrawLayer(viewport, CLBackground, alpha);
  // The three-dimensional objects draw between the layers once they exist.
  DrawLayer(viewport, CLControls, alpha);
  // The tooltip of the hovered control, once the mouse rested long enough.
  const bool moved = lastMouseX_ != prevMouseX_ || lastMouseY_ != prevMouseY_;
  // The positions are stored on every draw that gets this far, so moved compares with the previous
  // such draw, and one still frame after tooltipTime_ is enough to show the tooltip.
  prevMouseX_ = lastMouseX_;
  prevMouseY_ = lastMouseY_;
  if (!GetChildContainer() && !GetMsgBoxContainer() && !moved && UINow() >= tooltipTime_) {
    if (IControl* over = mouseOverCtrl_.Get()) over->DrawTooltip(viewport, lastMouseX_, lastMouseY_);
  }
}

void ControlsContainer::SetCursor(const char* name) {
  if (!name) {
    if (!cursorName_.IsEmpty()) {
      cursorName_ = RStringCT();
      cursorTexture_ = Ref<Texture>();
      cursorHotspotX_ = cursorHotspotY_ = 0.0f;
      cursorColor_ = PackedColor(0u);
      cursorShadow_ = 0;
    }
    return;
  }
  // The comparison ignores case and saves the configuration lookup when the name stays the same.
  // The name is stored before the lookup, so an unknown cursor is not searched for again on each
  // call.
  if (CompareNoCase(cursorName_.CStr(), name) == 0) return;
  cursorName_ = RStringCT(name);
  ParamEntryPtr cls = MainConfig().FindEntry("CfgWrapperUI");
  if (cls && cls->IsClass()) cls = cls->FindEntry("Cursors");
  if (cls && cls->IsClass()) cls = cls->FindEntry(name);
  if (!cls || !cls->IsClass()) return;
  if (ParamEntryPtr e = cls->FindEntry("texture")) cursorTexture_ = LoadTextureUI(FindPicture(e->GetValue()).CStr());
  if (ParamEntryPtr e = cls->FindEntry("hotspotX")) cursorHotspotX_ = e->GetFloat();
  if (ParamEntryPtr e = cls->FindEntry("hotspotY")) cursorHotspotY_ = e->GetFloat();
  if (ParamEntryPtr e = cls->FindEntry("width")) cursorWidth_ = e->GetFloat();
  if (ParamEntryPtr e = cls->FindEntry("height")) cursorHeight_ = e->GetFloat();
  if (ParamEntryPtr e = cls->FindEntry("color")) cursorColor_ = GetPackedColor(*e);
  if (ParamEntryPtr e = cls->FindEntry("shadow")) cursorShadow_ = e->GetInt();
}

void ControlsContainer::DrawCursor() {
  Engine* engine = UIEngine();
  if (!engine || IsAppPaused() || !cursorTexture_) return;
  // Sizes become fractions of the UI area: a width of 32 gives w = 0.04, which is 64 pixels in an
  // area 1600 wide. The hotspot is in turn a fraction of the cursor, so 0.5 puts it 32 pixels from
  // the left edge.
  const float w = cursorWidth_ * 0.00125f, h = cursorHeight_ * 0.0016666667f;
  const float W = static_cast<float>(engine->UIAreaWidth()), H = static_cast<float>(engine->UIAreaHeight());
  const float mx = lastMouseX_, my = lastMouseY_;
  // A hardware cursor is given the hotspot and the mouse position separately, whereas the drawn
  // one below has the hotspot subtracted from its corner: mouse 0.5, hotspot 0.5 and w 0.04 in
  // 1600 pixels put the left edge at (0.5 - 0.02) * 1600 = 768.
  if (engine->IsCursorHardware()) {
    engine->SetCursorTexture(cursorTexture_.GetRef(), static_cast<int>(RoundPixel(cursorHotspotX_ * w * W)),
                             static_cast<int>(RoundPixel(cursorHotspotY_ * h * H)), cursorColor_);
    engine->SetCursorPosition(static_cast<int>(RoundPixel(mx * W)), static_cast<int>(RoundPixel(my * H)));
    return;
  }
  UIViewport viewport(engine);
  const Rect2D rect{RoundPixel((mx - cursorHotspotX_ * w) * W), RoundPixel((my - cursorHotspotY_ * h) * H),
                    RoundPixel(w * W), RoundPixel(h * H)};
  viewport.DrawRect(cursorTexture_.GetRef(), cursorColor_, rect, cursorShadow_);
}

// ---- Typed casts

namespace {
bool TypeIn(int type, std::initializer_list<int> types) {
  for (int t : types) {
    if (t == type) return true;
  }
  return false;
}
}  // namespace

ITextContainer* GetTextContainer(IControl* control) {
  if (!control) return nullptr;
  // The type is tested before TextPart is asked, so a control of an unlisted type is refused even
  // if it has a text part. A null control returns earlier without a log line.
  ITextContainer* text = TypeIn(control->GetType(), {0, 1, 2, 11, 13, 16, 40, 41}) ? control->TextPart() : nullptr;
  if (!text) LogMessage("%s", "Unexpected control type");
  return text;
}

CSliderContainer* GetSliderContainer(IControl* control) {
  if (!control) return nullptr;
  CSliderContainer* slider = TypeIn(control->GetType(), {3, 43}) ? control->SliderPart() : nullptr;
  if (!slider) LogMessage("%s", "Unexpected control type");
  return slider;
}
