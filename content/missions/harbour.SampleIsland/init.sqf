// Runs once at the mission's start, before the units' own initialisation.
harbourInitVM = 1;
