#pragma once

// The executable's wiring: the ShellServices of the shell answered by the subsystems above it.

// Installs the program's services into the shell (before AppMain).
void InstallGameServices();
