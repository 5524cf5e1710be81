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
// The shapes every effect, decal, light and diagnostic draws with (written at build time into
// the bank "samples").
class CfgCoreData
{
	craterShell = "samples\core\craterShell.t3d";
	craterBullet = "samples\core\craterBullet.t3d";
	slopBlood = "samples\core\slopBlood.t3d";
	cloudletBasic = "samples\core\cloudletBasic.t3d";
	cloudletFire = "samples\core\cloudletFire.t3d";
	cloudletFireD = "samples\core\cloudletFireD.t3d";
	cloudletWater = "samples\core\cloudletWater.t3d";
	cloudletMissile = "samples\core\cloudletMissile.t3d";
	cobraLight = "samples\core\cobraLight.t3d";
	sphereLight = "samples\core\sphereLight.t3d";
	halfLight = "samples\core\halfLight.t3d";
	marker = "samples\core\marker.t3d";
	footStepL = "samples\core\footStepL.t3d";
	footStepR = "samples\core\footStepR.t3d";
	paperCarModel = "samples\core\paperCarModel.t3d";
	halfSpaceModel = "samples\core\halfSpaceModel.t3d";
	forceArrowModel = "samples\core\forceArrowModel.t3d";
	sphereModel = "samples\core\sphereModel.t3d";
	rectangleModel = "samples\core\rectangleModel.t3d";
	rayModel = "samples\core\rayModel.t3d";
	gunLightModel = "samples\core\gunLightModel.t3d";
	collisionShape = "samples\core\collisionShape.t3d";
	// The always-loaded core textures: plain colours made in memory, no files.
	textureDefault = "#(argb,8,8,3)color(0.5,0.5,0.5,1)";
	textureHalf = "#(argb,8,8,3)color(0.5,0.5,0.5,0.5)";
	textureBlack = "#(argb,8,8,3)color(0,0,0,1)";
	textureZero = "#(argb,8,8,3)color(0,0,0,0)";
	textureLine = "#(argb,8,8,3)color(1,1,1,1)";
	textureLine3D = "#(argb,8,8,3)color(1,1,1,1)";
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
// The vehicle classes the sample mission places: a soldier and a truck, on base classes whose
// scope 0 keeps them from being placed themselves.
class CfgVehicles
{
	class All
	{
		scope = 0;
		model = "";
		simulation = "";
		displayName = "";
	};
	class AllVehicles : All
	{
	};
	class Land : AllVehicles
	{
	};
	class Man : Land
	{
		simulation = "soldier";
	};
	class Car : Land
	{
		simulation = "car";
	};
	class SampleSoldier : Man
	{
		scope = 2;
		displayName = "Sample soldier";
		model = "\samples\soldier.t3d";
		vehicleClass = "Men";
	};
	class SampleTruck : Car
	{
		scope = 2;
		displayName = "Sample truck";
		model = "\samples\truck.t3d";
		vehicleClass = "Car";
	};
};
