#pragma once

// InGameUI: the in-game interface the world creates with an island. Least form: the interface
// of AbstractUI, and the part of its configuration the entity drawing reads, the target state's
// peripheral cues (CfgInGameUI >> PeripheralVision). The head-up display, the menus and the rest
// of the interface's configuration grow here.
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "ingame_ui/abstract_ui.hpp"

class ParamEntryPtr;
class Texture;

class InGameUI : public AbstractUI {
public:
  // The interface's look of the units it marks: the marker texture of the peripheral cues and
  // the side colours, read from CfgInGameUI >> PeripheralVision: "cueTexture" (an interface
  // texture), "cueEnemyColor" and "cueFriendlyColor" for enemies and friends, "cueColor" for a
  // neutral side and for any other. Each key is required: a missing one is reported by the
  // configuration layer and reads as no texture or white.
  struct TargetState {
    Ref<Texture> cueTexture;
    PackedColor enemy{0xFFFFFFFFu}, friendly{0xFFFFFFFFu}, neutral{0xFFFFFFFFu}, other{0xFFFFFFFFu};
    // Reads the section from the interface's configuration class (CfgInGameUI): a missing
    // section is reported; without the class (null) nothing is read. Either way what is not
    // read is no texture and white.
    void Load(const ParamEntryPtr& inGameUI);
  };

  // Reads its configuration from the main configuration's CfgInGameUI.
  InGameUI();
  ~InGameUI() override;

  const TargetState& GetTargetState() const { return targetState_; }

  const ActionMenuLook& GetActionMenuLook() const override { return actionMenuLook_; }
  void DrawWeaponCursor(Engine& engine, const Camera& camera, const WeaponCursorMark& mark) override;

  Texture* GetCueTexture() const override;
  PackedColor GetCueColor() const override { return targetState_.other; }
  PackedColor GetCueEnemyColor() const override { return targetState_.enemy; }
  PackedColor GetCueFriendlyColor() const override { return targetState_.friendly; }

private:
  TargetState targetState_;
  ActionMenuLook actionMenuLook_;
};
