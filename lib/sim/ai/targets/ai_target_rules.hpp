#pragma once
// Small rules of the AI's target evaluation: which targets an observer's sensors leave out, and
// the sort of a candidate list by score.

#include <utility>

#include "sim/armed/entity_ai.hpp"

class Transport;

struct AITarget {
  // Whether the observer leaves the target out. A target is kept (false) only when it shows to
  // a special sensor ("irTarget", or "laserTarget" without "laserScanner") and the observer can
  // use that: he scans the ground in infrared ("irScanGround"), the observing entity's own test
  // holds (`entitySees`), or the target is a night-vision or artillery marker ("nvTarget",
  // "artilleryTarget"). Every other target is left out.
  static bool IsIgnoredTarget(const EntityAIType& observer, bool entitySees, const EntityAIType& target) {
    const bool special = target.irTarget || (target.laserTarget && !target.laserScanner);
    const bool usable = observer.irScanGround || entitySees || target.nvTarget || target.artilleryTarget;
    return !(special && usable);
  }
  // Whether a crewed vehicle still does something, for the side a target seems to have: always
  // for a type without a driver's seat; never when it cannot move; else when its driver's unit
  // is in planning state 0, 4 or 5 (WAIT, OK, 5), or, failing that, when the effective
  // commander link is set and his unit is in one of them. Defined with the crewed vehicles
  // (sim/vehicles/crew/transport_crew_reports.cpp), whose IsActive answers it.
  static bool IsVehicleActive(const Transport& vehicle);
  // Selection sort by the comparator (`less(a, b)`: a scores below b), the largest to the end.
  template <class Array, class Less>
  static void SortByScore(Array& items, Less less) {
    const int n = static_cast<int>(items.Size());
    for (int end = n - 1; end > 0; end--) {
      int best = 0;
      for (int i = 1; i <= end; i++) {
        if (less(items[best], items[i])) best = i;
      }
      if (best != end) std::swap(items[best], items[end]);
    }
  }
};
