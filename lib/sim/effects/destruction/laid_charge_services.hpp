#pragma once

// Installs the laid charges (mines, time bombs) as the soldiers' charge and mine actions see
// them (sim/soldier/gear/soldier_charges.hpp); the effects' registration does it at start-up. The
// services they replace (null for the defaults).
class SoldierChargeServices;
SoldierChargeServices* InstallLaidChargeServices();
