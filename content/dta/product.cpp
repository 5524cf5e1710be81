// The product file of our sample installation: where profiles live, the file extensions, and
// the mods loaded by default (none: the data root alone).
profilePathDefault = "Vexa 2 Ostrand";
profilePathCommon = "Vexa 2 Ostrand Other Profiles";
extensionSave = "fps";
extensionProfile = "cfg";
extensionWizardMission = "par";
extensionAddon = "tbo";
defaultMods = "";
