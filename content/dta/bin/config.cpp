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
	// The thermal view's conversion table: one neutral colour until a real table is drawn.
	textureTIConversion = "#(argb,8,8,3)color(0.5,0.5,0.5,1)";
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
		// The landscape's world configuration: no materials ship yet, so their names are empty;
		// the sea's texture is a plain colour, the sky's models are the small ones of the bank
		// "samples".
		midDetailTexture = "";
		seaTexture = "#(argb,8,8,3)color(0.16,0.3,0.4,1)";
		class Rain
		{
			texture = "";
		};
		seaMaterial = "";
		shoreMaterial = "";
		shoreFoamMaterial = "";
		shoreWetMaterial = "";
		terrainMaterial = "";
		clouds[] = {"samples\sky\cloud.t3d", "", "", ""};
		clutterGrid = 1.1;
		clutterDist = 50;
		noDetailDist = 40;
		fullDetailDist = 15;
		skyObject = "samples\sky\sky.t3d";
		starsObject = "";
		pointObject = "";
		horizontObject = "samples\sky\horizon.t3d";
		haloObject = "";
		sunObject = "";
		moonObject = "";
		rainbowObject = "";
		class Names
		{
		};
		class Weather
		{
			class Overcast
			{
				// The sky's colours: the dome's texture (its colour is the scene's sky colour), the
				// reflected sky of the sea and the horizon band's texture.
				class Clear
				{
					overcast = 0;
					sky = "#(argb,8,8,3)color(0.6,0.74,0.9,1)";
					skyR = "#(argb,8,8,3)color(0.5,0.65,0.8,1)";
					horizon = "#(argb,8,8,3)color(0.72,0.8,0.88,1)";
					alpha = 0;
					bright = 0.6;
					speed = 0.2;
					size = 0.5;
					through = 1;
					cloudDiffuse = 1;
					lightingOvercast = 0;
					waves = 0.1;
				};
				class Storm
				{
					overcast = 1;
					sky = "#(argb,8,8,3)color(0.45,0.47,0.5,1)";
					skyR = "#(argb,8,8,3)color(0.4,0.42,0.45,1)";
					horizon = "#(argb,8,8,3)color(0.55,0.56,0.58,1)";
					alpha = 1;
					bright = 0.3;
					speed = 1;
					size = 1;
					through = 0;
					cloudDiffuse = 0.3;
					lightingOvercast = 1;
					waves = 1;
				};
			};
			// The lighting tables, one item per sun angle (degrees): the sun's full colour and the
			// ambient of a clear sky, the same two under clouds, then the sky's tint, which
			// multiplies every light of the scene (near white by day), and the horizon's colour.
			class Lighting
			{
				class Clear
				{
					overcast = 0;
					night[] = {-10, {0.05, 0.05, 0.1}, {0.02, 0.02, 0.05}, {0.05, 0.05, 0.1}, {0.02, 0.02, 0.05}, {0.35, 0.35, 0.5}, {0.02, 0.02, 0.05}, 0};
					day[] = {30, {1, 0.95, 0.9}, {0.35, 0.35, 0.4}, {0.9, 0.85, 0.8}, {0.3, 0.3, 0.35}, {1, 1, 1}, {0.95, 0.92, 0.85}, 1};
				};
				class Storm
				{
					overcast = 1;
					night[] = {-10, {0.03, 0.03, 0.05}, {0.02, 0.02, 0.03}, {0.03, 0.03, 0.05}, {0.02, 0.02, 0.03}, {0.3, 0.3, 0.4}, {0.02, 0.02, 0.03}, 0};
					day[] = {30, {0.5, 0.5, 0.5}, {0.4, 0.4, 0.4}, {0.5, 0.5, 0.5}, {0.4, 0.4, 0.4}, {0.85, 0.85, 0.9}, {0.5, 0.5, 0.55}, 1};
				};
			};
			class ThunderboltNorm
			{
				model = "";
				soundFar[] = {"", 1, 1, 3000};
				soundNear[] = {"", 1, 1, 1000};
			};
			class ThunderboltHeavy
			{
				model = "";
				soundFar[] = {"", 1, 1, 3000};
				soundNear[] = {"", 1, 1, 1000};
			};
			temperatureDayMax[] = {8, 9, 12, 16, 20, 24, 27, 27, 23, 18, 12, 9};
			temperatureDayMin[] = {2, 2, 4, 7, 10, 14, 16, 16, 13, 10, 6, 3};
			temperatureNightMax[] = {3, 3, 5, 8, 11, 15, 17, 17, 14, 11, 7, 4};
			temperatureNightMin[] = {-2, -2, 0, 2, 5, 9, 11, 11, 8, 5, 2, -1};
			overcastTemperatureFactor = 0.5;
			blackSurfaceTemperatureDelta = 20;
			whiteSurfaceTemperatureDelta = 8;
		};
	};
	// The sample island: its world file is written at build time from content/world/ into the
	// bank "island" with its terrain materials (the world file names them).
	class SampleIsland : DefaultWorld
	{
		description = "$STR_SAMPLE_ISLAND";
		worldName = "island\sampleisland.wrp";
		landRange = 64;
		LandGrid = 50;
		centerPosition[] = {1600, 1600};
		terrainMaterial = "island\grass.kvmat";
		// The client's background scene: the intro of content/anims/intro.SampleIsland.
		cutscenes[] = {"intro"};
		// The ground clutter: grass blades where the grass surface grows them (CfgSurfaces
		// >> SampleGrass, its character in CfgSurfaceCharacters).
		class Clutter
		{
			class SampleGrassBlade
			{
				model = "samples\clutter\grass.t3d";
				affectedByWind = 0.5;
				scaleMin = 0.6;
				scaleMax = 1.2;
			};
		};
		// The map's grid: 100 m squares close up, 1 km squares when zoomed out; the rows count
		// from the island's north edge (3200 m).
		class Grid
		{
			offsetX = 0;
			offsetY = 3200;
			class Zoom1
			{
				zoomMax = 0.15;
				format = "XY";
				formatX = "000";
				formatY = "000";
				stepX = 100;
				stepY = -100;
			};
			class Zoom2
			{
				zoomMax = 1e30;
				format = "XY";
				formatX = "00";
				formatY = "00";
				stepX = 1000;
				stepY = -1000;
			};
		};
		class Names
		{
			class Harbour
			{
				position[] = {1200, 800};
				name = "Harbour";
			};
			class Lookout
			{
				position[] = {600, 1500};
				name = "Lookout";
				angle = -45;
			};
		};
	};
};
// The surfaces: the sea's water, which the landscape reads for its water contacts, and the
// grass layer of the island's grass material, on which the ground clutter grows.
class CfgSurfaces
{
	class SampleGrass
	{
		pattern = "#(argb,8,8,3)color(0.5,0.5,0.49,1)";
		rough = 0.08;
		dust = 0.1;
		soundEnviron = "grass";
		impact = "";
		isWater = 0;
		character = "SampleGrassCharacter";
	};
	class Water
	{
		files = "sea_*";
		rough = 0;
		dust = 0;
		soundEnviron = "water";
		impact = "";
		isWater = 1;
	};
};
// What grows on a surface: blades on about half of the clutter cells.
class CfgSurfaceCharacters
{
	class SampleGrassCharacter
	{
		probability[] = {0.5};
		names[] = {"SampleGrassBlade"};
	};
};
class CfgMods
{
};
// The sample font family, rendered at build time (content/CMakeLists.txt); the diagnostic text
// uses it too.
class CfgFontFamilies
{
	class SampleSans
	{
		fonts[] = {"fonts\sans14", "fonts\sans17", "fonts\sans22", "fonts\sans33", "fonts\sans49"};
		spaceWidth = 1;
		spacing = 0;
	};
};
class CfgInGameUI
{
	class DebugFont
	{
		font = "SampleSans";
		size = 0.021;
	};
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
// Entities that are neither AI nor vehicles: the viewer mode's edit cursor (the camera of the
// terrain editor's view; it draws nothing of its own).
class CfgNonAIVehicles
{
	class EditCursor
	{
		scope = 1;
		model = "";
		simulation = "editcursor";
	};
};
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

// The keys of the controls where the player's profile binds none (keyboard scan codes).
class CfgDefaultKeysMapping
{
	IngamePause[] = {1};	// Escape: leaves the client until the menus exist
};
