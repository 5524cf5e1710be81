#pragma once

// The recoil functions of the weapons: one RecoilFunction per "CfgRecoils" class name, made on
// first use and kept for the program's lifetime (names compare without case).
//
// Main thread only.

#include "entity/recoil/recoil_function.hpp"

// The shared function of the class; null for an empty name.
RecoilFunction* GetRecoilFunction(const char* name);
// Forgets every function (the configuration was reloaded).
void ClearRecoilFunctions();
