// Each line writes one report line that begins with its tag.
_bird = configFile >> "CfgVehicles" >> "bird";
diag_log ["format", format ["%1 of %2, %3%%", 1, "two", objNull]];
diag_log ["number", getNumber (_bird >> "maxSpeed"), getText (configFile >> "CfgVehicles" >> "SampleSoldier" >> "displayName") != ""];
diag_log ["class", configName _bird, configName inheritsFrom _bird, isClass _bird];
diag_log ["array", count getArray (_bird >> "nothingHere"), typeName getArray (configFile >> "CfgVehicles" >> "SampleSoldier" >> "weapons")];
diag_log ["null", isNull objNull, objNull == objNull, objNull != objNull, isNull soldier1];
diag_log ["side", WFSideText resistance, WFSideText soldier1, str west];
_parsed = parseText "first<br/>second";
_composed = composeText ["first", lineBreak, "second"];
diag_log ["text", str parseText "a <t size='2'>b</t> &amp; c", _parsed == _composed, str formatText ["%1 and %2", "one", image "x.paa"]];
diag_log ["localize", localize "STR_CMD_SAMPLE"];
diag_log ["done"];
