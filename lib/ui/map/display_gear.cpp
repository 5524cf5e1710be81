/*
 * Draws the gear panel straight from the live entities: every DrawHUD builds the text lines again
 * from the person's weapons and magazines and the container's cargo, so no list is cached between
 * frames. An exit code of 0 or more means closed, and closing, equipment notices and drawing all
 * stop on it. Rectangles are placed in pixels, texts in fractions of the interface area.
 */
#include "ui/map/display_gear.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "render_base/engine.hpp"
#include "render_base/font.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

// Fractions of the interface area.
constexpr float kGearLeft = 0.1f, kGearTop = 0.12f, kGearWidth = 0.8f, kGearHeight = 0.72f;
constexpr float kGearMargin = 0.02f, kGearText = 0.035f, kGearLine = 1.25f * kGearText;
constexpr uint32_t kGearPanel = 0xE0101418u, kGearFrame = 0xFFB0B0B0u;
constexpr uint32_t kGearTitle = 0xFFFFFFFFu, kGearItem = 0xFFD0D0D0u, kGearHint = 0xFFC8C8A0u;
constexpr const char* kGearCloseHint = "Escape closes";

// Falls back from the display name to the class name, then to "", so the result is never null. The
// pointer belongs to the string passed in; callers copy it at once.
const char* ShownName(const RStringCT& displayName, const RStringCT& name) {
  return !displayName.IsEmpty() ? displayName.CStr() : name.CStr() ? name.CStr() : "";
}

// An armed entity's type name as its class shows it ("displayName"); empty for other entities.
std::string TypeName(const Entity* entity) {
  const auto* armed = dynamic_cast<const EntityAI*>(entity);
  const EntityAIType* type = armed ? armed->GetAIType() : nullptr;
  return type && type->_displayName.CStr() ? type->_displayName.CStr() : "";
}

// A magazine that is null or has no type adds no line. With no display name, class name "Mag" and
// 30 rounds the line reads "Mag (30)".
void AddMagazine(std::vector<std::string>& lines, const Magazine* magazine) {
  const MagazineType* type = magazine ? magazine->GetType() : nullptr;
  if (!type) return;
  lines.push_back(std::string(ShownName(type->displayName, type->GetName())) + " (" +
                  std::to_string(magazine->GetAmmo()) + ")");
}

// A soldier's or a vehicle's own weapons and magazines.
std::vector<std::string> CarriedLines(const Entity* entity) {
  std::vector<std::string> lines;
  // A null entity fails this cast too and gives an empty list.
  const auto* armed = dynamic_cast<const EntityAIFull*>(entity);
  if (!armed) return lines;
  for (const Ref<WeaponType>& weapon : armed->GetWeapons().weapons) {
    if (weapon) lines.emplace_back(ShownName(weapon->displayName, weapon->GetName()));
  }
  for (const Ref<Magazine>& magazine : armed->GetWeapons().magazines) AddMagazine(lines, magazine.GetRef());
  return lines;
}

// What a container holds in its cargo.
std::vector<std::string> CargoLines(const Entity* entity) {
  std::vector<std::string> lines;
  const auto* holder = dynamic_cast<const EntityAI*>(entity);
  if (!holder) return lines;
  for (const Ref<WeaponType>& weapon : holder->GetWeaponCargo()) {
    if (weapon) lines.emplace_back(ShownName(weapon->displayName, weapon->GetName()));
  }
  for (const Ref<Magazine>& magazine : holder->GetMagazineCargo()) AddMagazine(lines, magazine.GetRef());
  return lines;
}

void DrawColumn(Engine& engine, const char* family, float left, float top, float bottom, const char* title,
                const std::vector<std::string>& lines) {
  engine.DrawText(left, top, kGearText, family, kGearTitle, title);
  float y = top + 1.5f * kGearLine;
  for (const std::string& line : lines) {
    // Stops before a row would cross the bottom. With top 0.14, bottom 0.77625 and rows of
    // 0.04375, the first row is at 0.205625 and 13 rows fit; further ones are not shown.
    if (y + kGearLine > bottom) break;
    engine.DrawText(left, y, kGearText, family, kGearItem, line.c_str());
    y += kGearLine;
  }
}

}  // namespace

void DisplayGear::Close(int code) {
  if (GetExitCode() >= 0) return;
  Exit(code);
  // The hook runs from a local, so it may set another hook without replacing the one being run. It
  // comes last because no member is touched after it.
  if (std::function<void()> hook = std::move(closingHook_)) hook();
}

void DisplayGear::OnEquipmentChanged(const Entity* entity) {
  // Null must be turned away first: GetPerson and GetContainer return null for a lost entity,
  // which would match it.
  if (!entity || GetExitCode() >= 0) return;
  if (entity == GetPerson() || entity == GetContainer()) equipmentReads_++;
}

bool DisplayGear::OnKeyDown(int key) {
  if (key == kKeyEscape) Close(kAnswerCancel);
  return true;
}

void DisplayGear::DrawHUD(float alpha) {
  Engine* engine = TheEngine;
  const Font* font = engine ? engine->GetDebugFont() : nullptr;
  if (!font || GetExitCode() >= 0) return;
  const char* family = font->Name().CStr();
  // Untextured rectangles in interface-area pixels: a thin frame, then the panel inside it.
  const float w = static_cast<float>(engine->UIAreaWidth()), h = static_cast<float>(engine->UIAreaHeight());
  const Rect2D area{0.0f, 0.0f, w, h};
  // Rounded to whole pixels: at 1920 by 1080 the panel is at (192, 130), 1536 by 778, and the
  // frame reaches one pixel further on each side.
  const Rect2D panel{std::nearbyint(kGearLeft * w), std::nearbyint(kGearTop * h), std::nearbyint(kGearWidth * w),
                     std::nearbyint(kGearHeight * h)};
  engine->Draw2D(MipInfo{}, PackedColor(kGearFrame), Rect2D{panel.x - 1.0f, panel.y - 1.0f, panel.w + 2.0f, panel.h + 2.0f},
                 area, 0);
  engine->Draw2D(MipInfo{}, PackedColor(kGearPanel), panel, area, 0);
  // One line is kept free below the columns; the closing hint starts at this same bottom.
  const float top = kGearTop + kGearMargin, bottom = kGearTop + kGearHeight - kGearMargin - kGearLine;
  const float half = 0.5f * kGearWidth;
  const Entity* person = GetPerson();
  const Entity* container = GetContainer();
  const std::string personName = TypeName(person), containerName = TypeName(container);
  const char* title = kind_ == Kind::kGear ? "Gear" : "Artillery computer";
  DrawColumn(*engine, family, kGearLeft + kGearMargin, top, bottom, personName.empty() ? title : personName.c_str(),
             CarriedLines(person));
  // A unit that opens its own gear gets the left column only.
  if (container && container != person) {
    DrawColumn(*engine, family, kGearLeft + half + kGearMargin, top, bottom,
               containerName.empty() ? "Cargo" : containerName.c_str(), CargoLines(container));
  }
  const float hintWidth = engine->TextWidth(kGearText, family, kGearCloseHint);
  engine->DrawText(0.5f - 0.5f * hintWidth, bottom, kGearText, family, kGearHint, kGearCloseHint);
}
