#pragma once

// A magazine class holding every key its type reads, for the tests that make weapons states from
// the configuration and save them.

namespace armed_test {

inline constexpr const char* kSaveMagazineConfig =
    "class CfgMagazines { class SaveMag { scope = 2; picture = \"\"; displayName = \"\";"
    " displayNameShort = \"\"; nameSound = \"\"; class Library { libTextDesc = \"\"; }; type = 256;"
    " count = 30; maxLeadSpeed = 0; initSpeed = 900; reloadAction = \"\"; modelSpecial = \"\";"
    " ammo = \"\"; }; };";

}  // namespace armed_test
