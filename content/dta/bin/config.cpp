// The core configuration of the sample data: the few classes start-up reads.
// The patches classes of the sample data: the add-on names a mission may ask for, with the
// units each one brings.
class CfgPatches
{
	class SampleData
	{
		units[] = {"SampleSoldier", "SampleTruck"};
		weapons[] = {};
		requiredVersion = 1.60;
		requiredAddons[] = {};
	};
};
class CfgWorlds
{
	groupNameFormat = "%GROUP_NAME";
	initWorld = "SampleIsland";
	demoWorld = "SampleIsland";
	class DefaultWorld
	{
		gridNumbersOverLines = 0;
	};
	class SampleIsland : DefaultWorld
	{
		description = "$STR_SAMPLE_ISLAND";
		landRange = 1024;
	};
};
class CfgMods
{
};
class CfgInGameUI
{
	class MPTable
	{
		color[] = {0.7, 0.7, 0.7, 1};
		colorTitleBg[] = {0.1, 0.15, 0.15, 1};
	};
};
class CfgExperience
{
	destroyUnit[] = {10, 5};
};
startupScript = "";
