// The core configuration of the sample data: the few classes start-up reads.
// The patches classes of the sample data: the add-on names a mission may ask for, with the
// units each one brings.
class CfgPatches
{
	// The class name is the add-on name itself, so a mission's request is matched against the text
	// SampleData. Both listed units are classes of CfgVehicles below and are tied to this list by
	// spelling alone: a rename there needs the same rename here.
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
	// Shape paths are written with their extension and without a leading backslash. Three of these
	// shapes (cloudletBasic, cloudletFire, cloudletWater) are also named by classes of
	// CfgCloudlets, there without the extension, so moving a file in the bank touches both places.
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
	// Wheel and track marks: a dark, half-clear stripe of earth.
	textureTrack = "#(argb,8,8,3)color(0.16,0.13,0.09,0.7)";
	// Same fill as textureTrack, so a four-wheeled mark and a plain one look alike. The text
	// describes an 8 by 8 picture of one colour, given as red, green, blue and alpha: an alpha of
	// 0.7 lets 30 percent of the ground show through the mark.
	textureTrackFour = "#(argb,8,8,3)color(0.16,0.13,0.09,0.7)";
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
	// This colour and the two below differ mainly in alpha. Half is grey at 0.5, Black is opaque
	// at 1, and Zero has nothing in any channel, so blending it over a picture leaves that picture
	// as it was.
	textureHalf = "#(argb,8,8,3)color(0.5,0.5,0.5,0.5)";
	textureBlack = "#(argb,8,8,3)color(0,0,0,1)";
	textureZero = "#(argb,8,8,3)color(0,0,0,0)";
	textureLine = "#(argb,8,8,3)color(1,1,1,1)";
	textureLine3D = "#(argb,8,8,3)color(1,1,1,1)";
};
// Holds what is shared by the worlds (soldiers' names, group names) next to the worlds themselves.
// A world is a class here, reached by its class name: initWorld and demoWorld both carry the text
// SampleIsland.
class CfgWorlds
{
	// The names generated soldiers are given: a first and a last name drawn from the class that
	// genericNames of their type selects.
	class GenericNames
	{
		// A type reaches this class through its genericNames field: SampleSoldier carries
		// "SampleMen". Six first names and five last names give 30 different full names, so a
		// large mission will show repeats.
		class SampleMen
		{
			class FirstNames
			{
				n1 = "Aron";
				n2 = "Bertil";
				n3 = "Cosmo";
				n4 = "Dorian";
				n5 = "Emil";
				n6 = "Falk";
			};
			class LastNames
			{
				n1 = "Harrow";
				n2 = "Kestrel";
				n3 = "Lindqvist";
				n4 = "Marek";
				n5 = "Novak";
			};
		};
		// The east side's men.
		class SampleEastMen
		{
			// SampleSoldierEast overrides genericNames with "SampleEastMen" and so draws from
			// these lists. The keys n1, n2 and so on are just labels that must differ within one
			// class; the strings are the names shown.
			class FirstNames
			{
				n1 = "Anatol";
				n2 = "Bohdan";
				n3 = "Dragan";
				n4 = "Jaromir";
				n5 = "Radek";
				n6 = "Stanko";
			};
			class LastNames
			{
				n1 = "Barvinok";
				n2 = "Hrabal";
				n3 = "Korenko";
				n4 = "Sokolic";
				n5 = "Zelenka";
			};
		};
	};
	// A group's name: a letter word and a colour (26 x 4 = 104 names), chosen by the group's id
	// in its side's centre, the colour changing fastest.
	groupNameFormat = "%GroupLetter %GroupColour";
	// The order of these classes is part of the result, because a group's number selects by
	// position. Counting from zero, number 5 is 1 × 4 + 1, the second letter and the second
	// colour: "Bravo Green". Inserting a letter in the middle renames the groups after it.
	class GroupLetter
	{
		class Alpha { name = "Alpha"; };
		class Bravo { name = "Bravo"; };
		class Charlie { name = "Charlie"; };
		class Delta { name = "Delta"; };
		class Echo { name = "Echo"; };
		class Foxtrot { name = "Foxtrot"; };
		class Golf { name = "Golf"; };
		class Hotel { name = "Hotel"; };
		class India { name = "India"; };
		class Juliet { name = "Juliet"; };
		class Kilo { name = "Kilo"; };
		class Lima { name = "Lima"; };
		class Mike { name = "Mike"; };
		class November { name = "November"; };
		class Oscar { name = "Oscar"; };
		class Papa { name = "Papa"; };
		class Quebec { name = "Quebec"; };
		class Romeo { name = "Romeo"; };
		class Sierra { name = "Sierra"; };
		class Tango { name = "Tango"; };
		class Uniform { name = "Uniform"; };
		class Victor { name = "Victor"; };
		class Whiskey { name = "Whiskey"; };
		class Xray { name = "Xray"; };
		class Yankee { name = "Yankee"; };
		class Zulu { name = "Zulu"; };
	};
	// The number of colours is the divisor in that selection. With a fifth colour there would be
	// 26 × 5 = 130 names, and number 4 would change from the first colour of Bravo to the fifth of
	// Alpha.
	class GroupColour
	{
		class Red { name = "Red"; };
		class Green { name = "Green"; };
		class Blue { name = "Blue"; };
		class Black { name = "Black"; };
	};
	// Both entries must spell the name of a world class in this same CfgWorlds. They may name
	// different worlds; here start-up and demo share the one island.
	initWorld = "SampleIsland";
	demoWorld = "SampleIsland";
	// The common base of the worlds. A world class deriving from it states just what differs:
	// SampleIsland sets its own terrain material, place names and runway and takes the sky,
	// weather and sea from here.
	class DefaultWorld
	{
		gridNumbersOverLines = 0;
		// The landscape's world configuration. The terrain's materials come with the world file
		// (content/world), so the world-wide terrain material is empty; the sea, its shore and the
		// rain have no material or texture of their own: the sea is drawn in the plain colour of
		// its texture, without animated waves. The sky's models are the small ones of the bank
		// "samples".
		midDetailTexture = "";
		// A one-colour texture, so the sea needs no picture file. The reflected sky has its own
		// colour in skyR of the overcast classes; the two are tuned together by eye and neither is
		// derived from the other.
		seaTexture = "#(argb,8,8,3)color(0.08,0.22,0.32,1)";
		class Rain
		{
			texture = "";
		};
		seaMaterial = "";
		shoreMaterial = "";
		shoreFoamMaterial = "";
		shoreWetMaterial = "";
		terrainMaterial = "";
		// A list of four cloud models with one slot filled. The empty strings keep the list at its
		// length of four.
		clouds[] = {"samples\sky\cloud.t3d", "", "", ""};
		// The clutter cells are 1.1 m on a side and reach out to 50 m. That is about 3.14 × 50 ×
		// 50 / 1.21, some 6500 cells around the viewer. With blades on half of them
		// (CfgSurfaceCharacters) roughly 3200 tufts are drawn, so the cost grows with the square
		// of the distance and falls with the square of the cell size.
		clutterGrid = 1.1;
		clutterDist = 50;
		// The two distances bound a band: full ground detail up to 15 m, none from 40 m on. The
		// full distance has to stay below the other one, or the band between them has no width
		// left.
		noDetailDist = 40;
		fullDetailDist = 15;
		skyObject = "samples\sky\sky.t3d";
		starsObject = "samples\sky\stars.t3d";
		pointObject = "samples\sky\point.t3d";
		horizontObject = "samples\sky\horizon.t3d";
		// The halo, the sun, the moon and the rainbow have no model, while the dome, the stars,
		// the points and the horizon do. The visible sky therefore rests on the dome's texture and
		// the horizon band.
		haloObject = "";
		sunObject = "";
		moonObject = "";
		rainbowObject = "";
		// Empty in the base and filled by SampleIsland, which declares a class of the same name
		// with its own places.
		class Names
		{
		};
		class Weather
		{
			class Overcast
			{
				// The sky's colours: the dome's texture (its last row is the scene's sky colour, which
				// lights the world and is the fog's colour), the reflected sky of the sea and the
				// horizon band's texture. The dome and the band are drawn in the scene colour times
				// the sky tint times their textures, which are white elsewhere: the fogged land then
				// fades into a sky of the fog's colour.
				class Clear
				{
					// The key of this state on the overcast scale: 0 here and 1 in Storm, the two
					// ends of the range. The two classes carry the same list of fields, so a field
					// added to one needs its counterpart in the other.
					overcast = 0;
					sky = "samples\data\sky_dome_co.tac";
					skyR = "#(argb,8,8,3)color(0.2,0.38,0.56,1)";
					horizon = "#(argb,8,8,3)color(1,1,1,1)";
					// Clouds and light move in opposite directions between the two states. Here
					// the clouds are invisible (alpha 0) and the light comes through whole
					// (through 1); in Storm alpha is 1 and through is 0.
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
					// The stormy dome is a texture of its own. Since the last row of the dome's
					// texture sets the scene's sky colour and the fog, exchanging this file also
					// changes how the land is lit in bad weather.
					sky = "samples\data\sky_dome_storm_co.tac";
					skyR = "#(argb,8,8,3)color(0.4,0.42,0.45,1)";
					horizon = "#(argb,8,8,3)color(1,1,1,1)";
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
			// The scene's lights are these times the sky's colour, so the first four are given
			// over that colour.
			class Lighting
			{
				// The classes are keyed by overcast like the sky states, 0 here and 1 in Storm.
				// Inside, the items are keyed by the sun's height: one item at 10 degrees below
				// the horizon, one at 30 degrees above it.
				class Clear
				{
					overcast = 0;
					// Read from the left: the angle, sun and ambient of a clear sky, sun and
					// ambient under clouds, the sky tint, the horizon colour and a closing number.
					// In this item the cloudy pair repeats the clear one, so clouds change nothing
					// at night under this class.
					night[] = {-10, {0.0833, 0.0676, 0.111}, {0.0333, 0.027, 0.0556}, {0.0833, 0.0676, 0.111}, {0.0333, 0.027, 0.0556}, {0.11, 0.11, 0.16}, {0.02, 0.02, 0.04}, 0};
					// A component may exceed 1, because the lights are multiplied by the sky's
					// colour later on. The sun's red of 1.67 under a sky whose red is 0.6 ends at
					// about 1.0.
					day[] = {30, {1.67, 1.28, 1}, {0.583, 0.473, 0.444}, {1.5, 1.15, 0.889}, {0.5, 0.405, 0.389}, {1, 1, 1}, {0.95, 0.92, 0.85}, 1};
				};
				class Storm
				{
					overcast = 1;
					night[] = {-10, {0.0667, 0.0638, 0.1}, {0.0444, 0.0426, 0.06}, {0.0667, 0.0638, 0.1}, {0.0444, 0.0426, 0.06}, {0.09, 0.09, 0.11}, {0.02, 0.02, 0.03}, 0};
					// Under a storm the sun and the ambient lie close together (1.11 against 0.889
					// in red), whereas the clear day has 1.67 against 0.583. The smaller gap is
					// what makes shadows faint and the light flat.
					day[] = {30, {1.11, 1.06, 1}, {0.889, 0.851, 0.8}, {1.11, 1.06, 1}, {0.889, 0.851, 0.8}, {0.85, 0.85, 0.9}, {0.5, 0.5, 0.55}, 1};
				};
			};
			class ThunderboltNorm
			{
				// No model and empty sound names: a thunderbolt of either kind is neither seen nor
				// heard. The last number of each sound is its distance, three times as long for
				// the far sound as for the near one.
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
			// Twelve values in each of the four tables, one per month, warmest in the seventh and
			// eighth. In each month the minimum stays below the maximum of the same table pair,
			// and the night values stay below the day values of their kind: the seventh month runs
			// from 16 to 27 by day and from 11 to 17 by night.
			temperatureDayMax[] = {8, 9, 12, 16, 20, 24, 27, 27, 23, 18, 12, 9};
			temperatureDayMin[] = {2, 2, 4, 7, 10, 14, 16, 16, 13, 10, 6, 3};
			temperatureNightMax[] = {3, 3, 5, 8, 11, 15, 17, 17, 14, 11, 7, 4};
			temperatureNightMin[] = {-2, -2, 0, 2, 5, 9, 11, 11, 8, 5, 2, -1};
			overcastTemperatureFactor = 0.5;
			// Dark surfaces heat up more than light ones, 20 degrees against 8.
			blackSurfaceTemperatureDelta = 20;
			whiteSurfaceTemperatureDelta = 8;
		};
	};
	// The sample island: its world file is written at build time from content/world/ into the
	// bank "island" with its terrain materials (the world file names them).
	class SampleIsland : DefaultWorld
	{
		// The leading $STR_ marks a key of the string table, so the shown text comes from the
		// translation and not from this file.
		description = "$STR_SAMPLE_ISLAND";
		worldName = "island\sampleisland.wrp";
		// Number plates of the mission's crewed vehicles: two letters, a dash, four digits.
		plateFormat = "$$-####";
		// Ten letters fill the two "$" places and digits fill the four "#" places, which gives 10
		// × 10 × 10000, one million different plates. Letters outside this list do not turn up on
		// a plate.
		plateLetters = "ABCEHKMPTX";
		// The terrain has 64 cells on a side and a cell is 50 m wide, so the island measures 64 ×
		// 50 = 3200 m. The centre at 1600, 1600 and the map grid's offsetY of 3200 both follow
		// from that product: change one of the two numbers and these have to follow.
		landRange = 64;
		LandGrid = 50;
		centerPosition[] = {1600, 1600};
		// The menu world is shown by day (without it the clock would start at midnight).
		startTime = "10:00";
		// The airfield (content/world/): landing aircraft come in from the south along the
		// runway and leave it by the taxiway beside it.
		ilsPosition[] = {2350, 1080};
		// Points from the touchdown point back along the approach: -1 on the last axis is south,
		// and 0.08 is the climb for each metre outwards. An aircraft 1000 m out should therefore
		// be about 80 m up, a slope of some 4.6 degrees.
		ilsDirection[] = {0, 0.08, -1};
		// The numbers are pairs of x and z, so the list must have an even length. The way leaves
		// the runway line (x 2350) near its north end, swings round through 2365, 1730 and runs
		// south on the taxiway at x 2380, 30 m beside the runway.
		ilsTaxiIn[] = {2350, 1720, 2365, 1730, 2380, 1715, 2380, 1100};
		ilsTaxiOff[] = {2380, 1100, 2380, 1085, 2365, 1070, 2350, 1060};
		drawTaxiway = 1;
		// Replaces the empty material of DefaultWorld. The path leads into the bank "island",
		// where the world file lies too, and not into "samples".
		terrainMaterial = "island\grass.kvmat";
		// The client's background scene: the intro of content/anims/intro.SampleIsland.
		cutscenes[] = {"intro"};
		// The ground clutter: grass tufts (content/models/grass_blade.txt) where the grass surface
		// grows them (CfgSurfaces >> SampleGrass, its character in CfgSurfaceCharacters). They
		// stand still in the wind, so the intro's picture does not depend on when it was taken.
		class Clutter
		{
			// This class name is the link to the surfaces: names[] of SampleGrassCharacter holds
			// "SampleGrassBlade". A tuft is scaled between 0.6 and 1.2 of the model's size.
			class SampleGrassBlade
			{
				model = "samples\grass_blade.t3d";
				affectedByWind = 0;
				scaleMin = 0.6;
				scaleMax = 1.2;
			};
		};
		// The map's grid: 100 m squares close up, 1 km squares when zoomed out; the rows count
		// from the island's north edge (3200 m).
		class Grid
		{
			// With the steps below these two offsets turn a position into a cell. For the Lookout
			// at 600, 1500 the column is (600 - 0) / 100 = 6 and the row is (1500 - 3200) / -100 =
			// 17. The negative step is what makes the rows count downwards from the north edge.
			offsetX = 0;
			offsetY = 3200;
			// The zoom classes are ordered by rising zoomMax: this one serves zooms up to 0.15,
			// the next one the rest. Three digits per axis are enough, since 3200 m hold 32 cells
			// of 100 m.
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
				// A limit so large that no zoom exceeds it, which makes this class the catch-all
				// and requires it to come last. In it the Lookout falls into column 0 and row 1,
				// because (1500 - 3200) / -1000 is 1.7.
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
				// Map positions are pairs of x and z in metres from the south-west corner, within
				// the island's 3200 m.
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
// The surfaces: the sea's water, which the landscape reads for its water contacts, the grass
// layer of the island's grass material, on which the ground clutter grows, and the rock of its
// steep ground; their sound classes choose the steps heard on them.
class CfgSurfaces
{
	// Chooses its textures by the pattern in files and then names its properties. Two of them lead
	// elsewhere: soundEnviron is a key into the step sounds of SampleSoldier (SoundEnvironExt),
	// and character names the class of CfgSurfaceCharacters that decides what grows here.
	class SampleGrass
	{
		files = "grass_*";
		rough = 0.08;
		dust = 0.1;
		soundEnviron = "grass";
		impact = "";
		isWater = 0;
		character = "SampleGrassCharacter";
	};
	class SampleRock
	{
		files = "rock_*";
		rough = 0.1;
		dust = 0.05;
		soundEnviron = "rock";
		impact = "";
		isWater = 0;
	};
	// The pattern starts with "wall_", so a texture of this kind does not also match "concrete_*"
	// of SampleRoad, which is anchored at the start of the name. The two surfaces sound alike but
	// differ in roughness and dust, and a penetrability for bullets is given here alone.
	class SampleConcrete
	{
		files = "wall_concrete_*";
		rough = 0.05;
		dust = 0.05;
		soundEnviron = "concrete";
		// Names the hit-sound list hitConcrete[] that the ammunition classes carry. In the Default
		// class of CfgAmmo that list is empty, so a projectile is silent on concrete until its
		// class fills the list in.
		impact = "hitConcrete";
		isWater = 0;
		bulletPenetrability = 150;
	};
	class SampleRoad
	{
		files = "concrete_*";
		rough = 0.02;
		dust = 0.02;
		soundEnviron = "concrete";
		impact = "hitConcrete";
		isWater = 0;
	};
	// isWater is what sets this surface apart: it is 1 here and 0 for the other surfaces. The
	// sound key "water" selects the splashing steps of the soldier.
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
		// The two arrays run side by side: entry i of probability belongs to entry i of names. A
		// probability of 0.5 for the single plant leaves the other half of the cells bare; a
		// second plant needs an entry in both arrays.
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
		// One family in five rendered sizes, from small to large. Text asks for a height and not
		// for a file, so several sizes let it be drawn from a picture close to the wanted height
		// instead of one that is stretched far.
		fonts[] = {"fonts\sans14", "fonts\sans17", "fonts\sans22", "fonts\sans33", "fonts\sans49"};
		spaceWidth = 1;
		spacing = 0;
	};
};
// The weapon cursors the muzzles name: the rifle's crosshair, drawn whole (no sections), a
// little translucent and without a shadow (a dark copy would hide the hits it points at).
class CfgWeaponCursors
{
	class SampleRifleCursor
	{
		// Textures named by the interface carry a leading backslash, unlike the shapes of
		// CfgCoreData. The same picture is the fallback cursor in CfgInGameUI, so editing it
		// changes both.
		texture = "\samples\data\cursor_weapon_ca.taa";
		fade = 0.5;
		color[] = {1, 1, 1, 0.85};
		shadowEnabled = 0;
		class Sections
		{
		};
	};
};
class CfgInGameUI
{
	// The cursors of the head-up display: "weapon" is the weapon cursor of a muzzle that names
	// none of its own.
	class Cursor
	{
		weapon = "\samples\data\cursor_weapon_ca.taa";
	};
	// The open action menu: white rows on a translucent dark box at the left, below the
	// middle, the selected row brighter on a box of its own.
	class Actions
	{
		font = "SampleSans";
		size = 0.035;
		align = 0;
		x = 0.05;
		y = 0.55;
		// Taking a row to be as tall as the font, twelve rows take 12 × 0.035 = 0.42 of the
		// screen's height. Starting at 0.55 they end at 0.97, just above the lower edge: a larger
		// font or more rows would need a smaller y.
		rows = 12;
		colorBackground[] = {0, 0, 0, 0.55};
		colorBackgroundSelected[] = {0.35, 0.35, 0.3, 0.7};
		colorText[] = {0.75, 0.75, 0.75, 1};
		colorSelect[] = {1, 1, 1, 1};
	};
	// The tooltips of the dialogs' controls.
	class TooltipFont
	{
		font = "SampleSans";
		size = 0.03;
		shadow = 0;
	};
	// The peripheral cues: the marker texture, tinted enemy red, friendly green and, for a
	// neutral or unknown side, a pale white (the marks draw translucent, at most 0.3).
	class PeripheralVision
	{
		// One marker picture serves the three kinds of cue. The colours below tint it, so the
		// picture itself should be pale: a strongly coloured one would drown the tint.
		cueTexture = "\samples\data\cue_ca.taa";
		cueColor[] = {0.88, 0.88, 0.84, 1};
		cueEnemyColor[] = {1, 0.32, 0.2, 1};
		cueFriendlyColor[] = {0.35, 0.88, 0.35, 1};
	};
	class DebugFont
	{
		font = "SampleSans";
		size = 0.021;
	};
	class MPTable
	{
		font = "SampleSans";
		size = 0.025;
		shadow = 1;
		color[] = {0.7, 0.7, 0.7, 1};
		// The alpha of 0.4 turns this colour into a veil over the row, while the side colours
		// below are opaque because they are used for text.
		colorSelected[] = {0.8, 0.8, 0.2, 0.4};
		colorTitleBg[] = {0.1, 0.15, 0.15, 1};
		colorWest[] = {0.45, 0.6, 1, 1};
		colorEast[] = {1, 0.4, 0.35, 1};
		colorCiv[] = {0.85, 0.5, 0.85, 1};
		colorRes[] = {0.45, 0.9, 0.45, 1};
		class Columns
		{
			// The columns stand in this order and their widths are fractions of the screen's
			// width: 0.05 + 0.3 + 5 × 0.06 + 0.08 = 0.73. A new column has room up to a total of
			// 1. The darker backgrounds (0.5 and 0.6) set the numbers off from the names (0.35).
			class Place { width = 0.05; doubleLine = 0; picture = ""; colorBg[] = {0, 0, 0, 0.5}; };
			class Name { width = 0.3; doubleLine = 1; picture = ""; colorBg[] = {0, 0, 0, 0.35}; };
			class Infantry { width = 0.06; doubleLine = 0; picture = ""; colorBg[] = {0, 0, 0, 0.5}; };
			class Soft { width = 0.06; doubleLine = 0; picture = ""; colorBg[] = {0, 0, 0, 0.5}; };
			class Armour { width = 0.06; doubleLine = 0; picture = ""; colorBg[] = {0, 0, 0, 0.5}; };
			class Air { width = 0.06; doubleLine = 0; picture = ""; colorBg[] = {0, 0, 0, 0.5}; };
			class Deaths { width = 0.06; doubleLine = 1; picture = ""; colorBg[] = {0, 0, 0, 0.5}; };
			class Total { width = 0.08; doubleLine = 0; picture = ""; colorBg[] = {0, 0, 0, 0.6}; };
		};
	};
};

// The keys of the controls where the player's profile binds none (keyboard scan codes).
class CfgDefaultKeysMapping
{
	IngamePause[] = {1};	// Escape: leaves the client until the menus exist
	// Flying: W and S the cyclic forward and back, A and D the pedals, Q and E up and down.
	HeliForward[] = {17};
	// The movement keys recur in the flying, bird, walking and driving groups. That is no clash,
	// because the actions belong to different things under the player's control: key 31 is
	// HeliBack in the air, MoveBack on foot and CarBack at the wheel.
	HeliBack[] = {31};
	HeliLeft[] = {30};
	HeliRight[] = {32};
	HeliUp[] = {16};
	HeliDown[] = {18};
	// H switches the hover autopilot on, and off again.
	AutoHover[] = {35};
	// The same key as AutoHover on purpose: one of the two actions applies at a time, so a single
	// key works as a switch. Giving them different keys is possible, changing just one of them by
	// accident breaks the switch.
	AutoHoverCancel[] = {35};
	// A bird in the player's hands: W and S forward and back, Q and E up and down.
	SeagullForward[] = {17};
	SeagullBack[] = {31};
	SeagullUp[] = {16};
	SeagullDown[] = {18};
	// Walking: W and S forward and back, A and D step sideways, Q and E turn. The forward key
	// runs; F switches it to walking and back.
	WalkRunToggle[] = {33};
	MoveForward[] = {17};
	MoveBack[] = {31};
	TurnLeft[] = {30};
	TurnRight[] = {32};
	MoveLeft[] = {16};
	MoveRight[] = {18};
	// Posture: X stands, C crouches, Z lies down.
	Stand[] = {45};
	Crouch[] = {46};
	Prone[] = {44};
	// Zoom: keypad + and - (the scope's steps in the optics, a closer look on foot).
	ZoomIn[] = {78};
	ZoomOut[] = {74};
	// Driving: the same keys steer a vehicle the player drives.
	CarForward[] = {17};
	CarBack[] = {31};
	CarLeft[] = {30};
	CarRight[] = {32};
	// Leaving a vehicle: V gets out.
	GetOut[] = {47};
	// The weapon: the left mouse button fires (and takes the default action), R reloads.
	Fire[] = {0x10000};
	// Mouse buttons are numbered from 0x10000, far above the keyboard's scan codes, so one list
	// can hold keys and buttons together. Fire and DefaultAction share the left button.
	DefaultAction[] = {0x10000};
	// Key 19 is bound twice, here and to LaunchCM further down. The action name is also the
	// shortcut text of the three magazine actions in CfgActions, so renaming it would cut the key
	// off from the menu entries.
	ReloadMagazine[] = {19};
	// Looking and aiming: the mouse (its axes left, right, up and down) turns the view and the
	// weapon; the left Alt held looks round without turning the body.
	AimLeft[] = {0x100000};
	// The mouse axes have a numbering range of their own, starting at 0x100000, one number for
	// each direction of movement. Left and right are therefore two bindings, not one axis with a
	// sign.
	AimRight[] = {0x100001};
	AimUp[] = {0x100002};
	AimDown[] = {0x100003};
	LookAround[] = {56};
	// G opens the gear of the container or vehicle at hand.
	Gear[] = {34};
	// The action menu: [ and ] the previous and next action, Enter starts the selected one.
	PrevAction[] = {26};
	NextAction[] = {27};
	Action[] = {28};
	// R also launches the countermeasures of the vehicle the player commands.
	LaunchCM[] = {19};
};

// The game controller's schemes: the sample controls have one, "Default", the scheme a profile
// starts with, which binds no controller axes of its own (keyboard and mouse play).
class ControllerSchemes
{
	// Has to spell the name of one of the scheme classes below. The class is empty yet necessary:
	// it is what the name resolves to.
	defaultScheme = "Default";
	class Default
	{
	};
};

// The faces and glasses generated identities choose from, by the identity types of the soldier
// (the west's men have their heads, the east's theirs); glasses pair each identity type with its
// weight.
// Each face names its head class of CfgHeads, its texture (shown on the head's personality
// selection) and its material; "Default" stands in for a face the soldier's face type lacks.
class CfgFaces
{
	class Man
	{
		// Looks the same as SampleFaceA but has no identityTypes, which keeps it out of the random
		// choice. It is reached by its name.
		class Default
		{
			head = "SampleHead";
			texture = "\samples\data\face_a_co.tac";
			material = "";
		};
		class SampleFaceA
		{
			// The tag must also appear in the soldier's identityTypes list. SampleSoldier carries
			// "Head_Sample" and so gets this face; SampleSoldierEast carries "Head_SampleEast" and
			// gets SampleFaceB.
			identityTypes[] = {"Head_Sample"};
			head = "SampleHead";
			texture = "\samples\data\face_a_co.tac";
			material = "";
		};
		class SampleFaceB
		{
			identityTypes[] = {"Head_SampleEast"};
			// Both faces use the one head model. What tells them apart is the texture laid on the
			// selection that selectionPersonality names in CfgHeads.
			head = "SampleHead";
			texture = "\samples\data\face_b_co.tac";
			material = "";
		};
	};
};
// The heads: a model on the soldier's skeleton and its grimaces. The eyes turn, blink and narrow
// their pupils ("eyes", angles in degrees), the mouth follows lip-sync ("lipsync", the eight
// mouth shapes) and each situation's expression is a compound of a still face, the eyes and the
// mouth (the dead keep their lids shut and their mouth still).
class CfgHeads
{
	class SampleHead
	{
		model = "\samples\head.t3d";
		selectionPersonality = "personality";
		selectionHeadWound = "headwound";
		wounds[] = {};
		class Grimaces
		{
			// The still faces, one animation file each. They are not shown directly: the compound
			// classes further down (Safe, Aware, Combat and so on) pick them up by class name and
			// mix them with Eyes and Lips.
			class FaceSafe { type = "rtm"; anim = "\moves\anim\face_safe.rtm"; };
			class FaceAware { type = "rtm"; anim = "\moves\anim\face_aware.rtm"; };
			class FaceCombat { type = "rtm"; anim = "\moves\anim\face_combat.rtm"; };
			class FaceDanger { type = "rtm"; anim = "\moves\anim\face_danger.rtm"; };
			class FaceHurt { type = "rtm"; anim = "\moves\anim\face_hurt.rtm"; };
			class FaceDead { type = "rtm"; anim = "\moves\anim\face_dead.rtm"; };
			class Eyes
			{
				type = "eyes";
				// The eyelids follow the eyes. The upper lid begins to move at 30 degrees and is
				// fully moved at 40; the lower one works between 12 and 18. Each start angle has
				// to stay below its maximum, or the lid would have no range to move in.
				eyeMaxAngle = 30;
				eyelidUpStartAngle = 30;
				eyelidUpMaxAngle = 40;
				eyelidDownStartAngle = 12;
				eyelidDownMaxAngle = 18;
			};
			class Lips
			{
				type = "lipsync";
				// Eight files in a fixed order: the position in the list is the number of the
				// mouth shape that lip-sync data refers to. Reordering them makes the mouth form
				// the wrong sounds.
				vizem[] = {"\moves\anim\face_viseme0.rtm", "\moves\anim\face_viseme1.rtm",
					"\moves\anim\face_viseme2.rtm", "\moves\anim\face_viseme3.rtm",
					"\moves\anim\face_viseme4.rtm", "\moves\anim\face_viseme5.rtm",
					"\moves\anim\face_viseme6.rtm", "\moves\anim\face_viseme7.rtm"};
			};
			// A situation's expression. The item names must match sibling classes of Grimaces, and
			// each mask lists pairs of a bone and a weight. "*" stands for the whole face.
			class Safe
			{
				type = "compound";
				class Items
				{
					class FaceSafe { mask[] = {"*", 1}; };
					// Gives the eyes, lids and pupils to the Eyes item at full weight, so they
					// keep moving on top of the still face. These bone names are the ones
					// SampleSoldier lists in its boneL... and boneR... fields; a renamed bone has
					// to change in both places and in the five masks that repeat this list.
					class Eyes { mask[] = {"l_eye", 1, "r_eye", 1, "eyelidup_l", 1, "eyelidup_r", 1, "eyeliddn_l", 1, "eyeliddn_r", 1, "l_pupil", 1, "r_pupil", 1}; };
					// A jaw weight of 0.7 leaves the still face a share of 0.3, so the expression
					// does not vanish from the mouth while the man speaks.
					class Lips { mask[] = {"jaw", 0.7}; };
				};
			};
			class Aware
			{
				type = "compound";
				class Items
				{
					class FaceAware { mask[] = {"*", 1}; };
					class Eyes { mask[] = {"l_eye", 1, "r_eye", 1, "eyelidup_l", 1, "eyelidup_r", 1, "eyeliddn_l", 1, "eyeliddn_r", 1, "l_pupil", 1, "r_pupil", 1}; };
					class Lips { mask[] = {"jaw", 0.7}; };
				};
			};
			class Combat
			{
				type = "compound";
				class Items
				{
					class FaceCombat { mask[] = {"*", 1}; };
					class Eyes { mask[] = {"l_eye", 1, "r_eye", 1, "eyelidup_l", 1, "eyelidup_r", 1, "eyeliddn_l", 1, "eyeliddn_r", 1, "l_pupil", 1, "r_pupil", 1}; };
					class Lips { mask[] = {"jaw", 0.7}; };
				};
			};
			class Danger
			{
				type = "compound";
				class Items
				{
					class FaceDanger { mask[] = {"*", 1}; };
					class Eyes { mask[] = {"l_eye", 1, "r_eye", 1, "eyelidup_l", 1, "eyelidup_r", 1, "eyeliddn_l", 1, "eyeliddn_r", 1, "l_pupil", 1, "r_pupil", 1}; };
					class Lips { mask[] = {"jaw", 0.7}; };
				};
			};
			class Hurt
			{
				type = "compound";
				class Items
				{
					class FaceHurt { mask[] = {"*", 1}; };
					class Eyes { mask[] = {"l_eye", 1, "r_eye", 1, "eyelidup_l", 1, "eyelidup_r", 1, "eyeliddn_l", 1, "eyeliddn_r", 1, "l_pupil", 1, "r_pupil", 1}; };
					class Lips { mask[] = {"jaw", 0.7}; };
				};
			};
			// Differs from the five other expressions by having a single item. Adding Eyes or Lips
			// here would make a dead man blink or speak.
			class Dead
			{
				type = "compound";
				class Items
				{
					class FaceDead { mask[] = {"*", 1}; };
				};
			};
		};
	};
};
// Wounded variants of face textures, as pairs (face texture, wounded texture).
class CfgFaceWounds
{
	// The list is flat, so its length must stay even. The healthy texture on the left is the key;
	// SampleFaceA and the Default face share it, and one pair therefore covers both.
	wounds[] = {"\samples\data\face_a_co.tac", "\samples\data\face_a_wound_co.tac"};
};
class CfgGlasses
{
	class None
	{
		// Tag and weight alternate. For "Head_Sample" the weights are 4 here and 1 in
		// SampleGlasses, so one man in five (1 / (4 + 1)) wears glasses. "Head_SampleEast" appears
		// here alone, so the east's men go without.
		identityTypes[] = {"Head_Sample", 4, "Head_SampleEast", 1};
		model = "";
	};
	class SampleGlasses
	{
		identityTypes[] = {"Head_Sample", 1};
		model = "\samples\glasses.t3d";
	};
};
// What units gain and lose: the lowest experience of each rank (private to colonel), the cost
// limits and factors of a kill or loss by the unit's cost, and the amounts of each event.
class CfgExperience
{
	// Rising thresholds, one for each of the seven ranks. At 1300 points a unit has passed 1200
	// but not 2500 and holds the third rank. The list must stay in rising order for such a search
	// to give one answer.
	ranks[] = {0, 500, 1200, 2500, 4000, 6000, 9000};
	// Names the three classes of cost below, cheapest first; the strings are the names of the
	// arrays that follow. Read each array as an upper cost limit and a factor: a tank worth
	// 1500000 lies above 200000 and within 2000000, so its factor is 2 and destroying an enemy one
	// brings 2 × 200 = 400. A truck worth 60000 brings 200.
	destroyUnit[] = {"costLight", "costMedium", "costHeavy"};
	costLight[] = {20000, 0.5};
	costMedium[] = {200000, 1};
	costHeavy[] = {2000000, 2};
	destroyEnemy = 200;
	// Losses weigh more than gains: one friendly kill at the same factor cancels two enemy ones.
	destroyFriendly = -400;
	destroyCivilian = -300;
	destroyStatic = -50;
	// A total that can be reached with few mistakes: five friendly kills of medium cost make 5 ×
	// -400 = -2000.
	renegadeLimit = -2000;
	commandCompleted = 10;
	commandFailed = -5;
	destroyYourUnit = -20;
	missionCompleted = 100;
	missionFailed = -30;
};
// The difficulty levels: the game starts on the easier one. Only the peripheral cues differ
// between them; the other values are the game's own defaults (no armour or aim aid, full recoil,
// moves at their speed, no automatic reload). The cues draw at the view's border only (the
// border intensity 1, the centre 0), and for units outside the view at the screen's edge.
// Flags are {on, player may change}; a flag not listed is off and fixed. On the harder level the
// cues are off, units of one's own group are left to the group bar (HUDGroupInfo) and a side not
// yet confirmed counts as civilian (EnemyTag).
class CfgDifficulties
{
	// Has to spell one of the level classes below.
	default = "Cadet";
	class Cadet
	{
		displayName = "Cadet";
		description = "Peripheral cues mark known units at the edge of the view.";
		class Flags
		{
			// The first number switches the tag off at this level, the second leaves the choice to
			// the player. Veteran has 1 in the first place, so the tag is on there unless the
			// player turns it off.
			EnemyTag[] = {0, 1};
			HUDGroupInfo[] = {0, 1};
			WeaponCursor[] = {1, 1};
		};
		showCadetHints = 1;
		showCadetWP = 1;
		maxPilotHeight = 0;
		skillFriendly = 1;
		// Besides the peripheral cues the levels differ in the enemy's skill, 0.6 here against 0.8
		// in Veteran, and in the hints and waypoints switched on by the two showCadet fields.
		skillEnemy = 0.6;
		myArmorCoef = 1;
		groupArmorCoef = 1;
		autoAimDistance = 0;
		autoAimSizeFactor = 0;
		autoAimAngle = 0;
		peripheralVisionAid = 1;
		visionAid = 0;
		recoilCoef = 1;
		autoreload = 0;
		animSpeedCoef = 1;
	};
	// Carries the same fields as Cadet, in full. There is no inheritance between the two classes,
	// so a field added to one must be added to the other by hand.
	class Veteran
	{
		displayName = "Veteran";
		description = "No peripheral cues.";
		class Flags
		{
			EnemyTag[] = {1, 1};
			HUDGroupInfo[] = {1, 1};
			WeaponCursor[] = {1, 1};
		};
		showCadetHints = 0;
		showCadetWP = 0;
		maxPilotHeight = 0;
		skillFriendly = 1;
		skillEnemy = 0.8;
		myArmorCoef = 1;
		groupArmorCoef = 1;
		autoAimDistance = 0;
		autoAimSizeFactor = 0;
		autoAimAngle = 0;
		peripheralVisionAid = 0;
		visionAid = 0;
		recoilCoef = 1;
		autoreload = 0;
		animSpeedCoef = 1;
	};
};
startupScript = "";
// The font family of the vehicles' number plates.
fontPlate = "SampleSans";
// The soldiers' move graphs, in a file of their own.
#include "moves.hpp"
// The weapons and magazines, in a file of their own.
#include "weapons.hpp"
// The interface: sounds, frame colours, base controls and the sample dialog.
#include "ui.hpp"
// The action menu: per action type its priority (higher first), whether it shows, and its text
// ("%1" stands for the first argument the target gives, such as a script action's title).
class CfgActions
{
	// Getting in: the seat the soldier takes (the vehicle is the one he stands at).
	class GetInDriver
	{
		// The priorities order the open menu from 6.0 down to 0.5. The seats form a small scale:
		// driver and pilot 5.5, turret 5.3, passenger 5.1, so a soldier beside an empty vehicle is
		// offered the driver's seat before the others.
		priority = 5.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Get in as driver";
	};
	class GetInPilot
	{
		priority = 5.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Get in as pilot";
	};
	class GetInTurret
	{
		priority = 5.3;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Get in as gunner";
	};
	class GetInCargo
	{
		priority = 5.1;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Get in as passenger";
	};
	class GetOut
	{
		priority = 5.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		// Links the menu entry to a key action by name: "GetOut" is an entry of
		// CfgDefaultKeysMapping, bound to key 47. Entries without a shortcut are reached through
		// the menu.
		shortcut = "GetOut";
		text = "Get out";
	};
	class Eject
	{
		priority = 4.9;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		shortcut = "Eject";
		text = "Eject";
	};
	// The helicopter's hover autopilot, for its pilot.
	class AutoHover
	{
		priority = 3.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		shortcut = "AutoHover";
		text = "Auto hover";
	};
	class AutoHoverCancel
	{
		// Equal to the priority of AutoHover, so the entry keeps its place in the menu when the
		// autopilot is switched and one text replaces the other. The pairs for engine, lights,
		// turning in or out and manual fire are built the same way.
		priority = 3.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		shortcut = "AutoHoverCancel";
		text = "Auto hover off";
	};
	class EngineOn
	{
		priority = 3.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Engine on";
	};
	class EngineOff
	{
		priority = 3.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Engine off";
	};
	class LightOn
	{
		priority = 1.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Lights on";
	};
	class LightOff
	{
		priority = 1.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Lights off";
	};
	class TurnIn
	{
		priority = 2.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Turn in";
	};
	class TurnOut
	{
		priority = 2.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Turn out";
	};
	class ManualFire
	{
		priority = 1.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Manual fire";
	};
	class ManualFireCancel
	{
		priority = 1.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Cancel manual fire";
	};
	class Heal
	{
		priority = 2.0;
		show = 1;
		// Set for the medical, repair, bag, gear and assembly actions and left at 0 for the rest.
		showWindow = 1;
		hideOnUse = 1;
		text = "Heal";
	};
	class HealSoldier
	{
		priority = 2.0;
		show = 1;
		showWindow = 1;
		hideOnUse = 1;
		text = "Treat the soldier";
	};
	class FirstAid
	{
		priority = 2.0;
		show = 1;
		showWindow = 1;
		hideOnUse = 1;
		text = "First aid";
	};
	class RepairVehicle
	{
		priority = 2.0;
		show = 1;
		showWindow = 1;
		hideOnUse = 1;
		text = "Repair the vehicle";
	};
	class TakeBag
	{
		priority = 1.5;
		show = 1;
		showWindow = 1;
		hideOnUse = 1;
		text = "Take the bag";
	};
	class Gear
	{
		// Places the gear just above the three reload actions (1.05, 1.0 and 0.95). The gaps are
		// small because the order among these four is all that matters.
		priority = 1.1;
		show = 1;
		showWindow = 1;
		hideOnUse = 1;
		shortcut = "Gear";
		text = "Gear";
	};
	// Reloading the weapon in hand (R, the "ReloadMagazine" key): a fresh magazine of the kind
	// loaded, of another kind, or into an empty weapon; "%1" is the magazine's name. Listed below
	// the gear, which the menu offers first.
	class LoadMagazine
	{
		priority = 1.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		shortcut = "ReloadMagazine";
		text = "Reload (%1)";
	};
	class LoadOtherMagazine
	{
		// The lowest of the three reload priorities: with a fitting magazine of both kinds at
		// hand, the kind already loaded (1.0) is listed first.
		priority = 0.95;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		shortcut = "ReloadMagazine";
		text = "Load %1";
	};
	class LoadEmptyMagazine
	{
		// The highest of the three, since an empty weapon needs a magazine most urgently. It still
		// stays under the 1.1 of the gear.
		priority = 1.05;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		shortcut = "ReloadMagazine";
		text = "Reload (%1)";
	};
	class ArtilleryComputer
	{
		priority = 1.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Artillery computer";
	};
	class OpenBag
	{
		priority = 1.1;
		show = 1;
		showWindow = 1;
		hideOnUse = 1;
		text = "Open the bag";
	};
	class Assemble
	{
		priority = 1.5;
		show = 1;
		showWindow = 1;
		hideOnUse = 1;
		text = "Assemble %1";
	};
	class DisAssemble
	{
		priority = 1.5;
		show = 1;
		showWindow = 1;
		hideOnUse = 1;
		text = "Take apart";
	};
	class User
	{
		priority = 1.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		// The whole text is the argument, so the title given by the script appears unchanged.
		// UserType below does the same.
		text = "%1";
	};
	class UserType
	{
		priority = 1.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "%1";
	};
	class TakeFlag
	{
		// The highest priority in the table, shared by the three flag actions, so they stand above
		// getting in and out.
		priority = 6.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Take flag";
	};
	class ReturnFlag
	{
		priority = 6.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Return flag";
	};
	class CancelTakeFlag
	{
		priority = 6.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Cancel taking the flag";
	};
	class FireInflame
	{
		priority = 2.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Light fire";
	};
	class FirePutDown
	{
		priority = 2.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Put out fire";
	};
	class LadderUp
	{
		priority = 5.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Climb up";
	};
	class LadderDown
	{
		priority = 5.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Climb down";
	};
	class LadderOff
	{
		priority = 5.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Let go of the ladder";
	};
	class SitDown
	{
		// The gestures and climbing over an obstacle share the lowest priority, 0.5, so they
		// gather at the end of the menu.
		priority = 0.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Sit down";
	};
	class Salute
	{
		priority = 0.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Salute";
	};
	class Surrender
	{
		priority = 0.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Surrender";
	};
	class GetOver
	{
		priority = 0.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Get over";
	};
};
// The vehicle classes the sample mission places: a soldier and a truck, on base classes whose
// scope 0 keeps them from being placed themselves.
// Entities that are neither AI nor vehicles: the viewer mode's edit cursor (the camera of the
// terrain editor's view; it draws nothing of its own).
class CfgNonAIVehicles
{
	// Where a holder shows the weapons it holds (the first on "weapon", the next on "secweapon").
	class ProxyWeapon
	{
		// The pattern of this table: simulation chooses the behaviour, and model is the shape the
		// proxy stands for. The proxy is found through its model, so the path has to be the one
		// used inside the models that contain it.
		scope = 1;
		model = "\samples\weapon.t3d";
		simulation = "proxyweapon";
	};
	class ProxySecWeapon
	{
		scope = 1;
		model = "\samples\secweapon.t3d";
		simulation = "proxysecweapon";
	};
	// The triggers of missions and of createTrigger.
	class EmptyDetector
	{
		scope = 1;
		model = "";
		simulation = "detector";
		displayName = "Trigger";
	};
	class EditCursor
	{
		scope = 1;
		model = "";
		simulation = "editcursor";
	};
	// The free camera of cut-scene scripts ("camera" camCreate position).
	class Camera
	{
		scope = 1;
		model = "";
		simulation = "camera";
	};
	// The launcher truck's missile on its rail: drawn by the truck (plain, burning or gone by the
	// launcher's state), never by the model it sits in.
	class ProxyScud
	{
		scope = 1;
		// The same path as scudModel of SampleLauncherTruck. The launcher's other state, the
		// burning missile, comes from scudModelFire there.
		model = "\samples\scud.t3d";
		simulation = "scud";
	};
	// The flag a vehicle's "flag" proxy shows while the vehicle carries one.
	class ProxyFlag
	{
		scope = 1;
		model = "\samples\flag.t3d";
		simulation = "flag";
		// The name of the selection that is handled as cloth. The cloth's own numbers (points,
		// stiffness, wind) are in the class flag of CfgCloth.
		selectionFabric = "fabric";
	};
	// The banner a flag pole flies on its flag proxy; the cloth bends its "fabric" selection.
	class ProxyBanner
	{
		scope = 1;
		model = "\samples\banner.t3d";
		simulation = "flag";
		selectionFabric = "fabric";
	};
	// The soldier's head proxy: the head of his face is drawn there (CfgHeads), posed by his
	// skeleton.
	class ProxyHead
	{
		scope = 1;
		model = "\samples\head.t3d";
		simulation = "proxysubpart";
	};
	// The soldier's rifle proxy: the primary weapon he holds (nothing when he holds none, or where
	// his vehicle seat hides weapons).
	class ProxyRifle
	{
		scope = 1;
		model = "\samples\rifle.t3d";
		simulation = "proxyweapon";
		// This field tells the proxies of a soldier apart. Rifle, launcher, right hand, bag and
		// goggles share the simulation "proxyweapon" and differ in the inventory place they show.
		inventoryType = "PrimaryWeapon";
	};
	// The soldier's launcher proxy across his back: the launcher he holds (never inside a vehicle).
	class ProxyLauncher
	{
		scope = 1;
		model = "\samples\launcher.t3d";
		simulation = "proxyweapon";
		inventoryType = "SecondaryWeapon";
	};
	// The soldier's right-hand proxy: his hand gun while his move shows it, or the item his move
	// holds in his right hand.
	class ProxyHandgun
	{
		scope = 1;
		model = "\samples\handgun.t3d";
		simulation = "proxyweapon";
		inventoryType = "RightHand";
	};
	// The soldier's bag proxy: the bag he carries, outside vehicles.
	class ProxyBag
	{
		scope = 1;
		model = "\samples\bag.t3d";
		simulation = "proxyweapon";
		inventoryType = "Backpack";
	};
	// The soldier's goggles proxy: its own model (night-vision goggles) while night vision is on,
	// else his glasses (CfgGlasses).
	class ProxyNvg
	{
		scope = 1;
		model = "\samples\nvg.t3d";
		simulation = "proxyweapon";
		inventoryType = "Goggles";
	};
	// Crew positions: a vehicle draws whoever sits in the seat on its proxy (position 0 the
	// driver's seat, 2 a turret's seat numbered by the turret's proxy index, 3 a cargo seat numbered
	// by the proxy's index).
	class ProxyCrew_driver
	{
		scope = 1;
		model = "\samples\crew_driver.t3d";
		simulation = "proxycrew";
		// A driver has one seat, so the position is enough here. For the gunner (2) and the cargo
		// (3) the index of the proxy in the model completes the address: the tank's turrets use
		// proxyIndex 1 and 2 with proxyType 2.
		crewPosition = 0;
	};
	class ProxyCrew_gunner
	{
		scope = 1;
		model = "\samples\crew_gunner.t3d";
		simulation = "proxycrew";
		crewPosition = 2;
	};
	class ProxyCrew_cargo
	{
		scope = 1;
		model = "\samples\crew_cargo.t3d";
		simulation = "proxycrew";
		crewPosition = 3;
	};
};
// The camera effects that scripts put on an object (object cameraEffect [name, position]): the
// view from the object itself, and the end of the present effect.
class CfgCameraEffects
{
	class Array
	{
		class Internal
		{
			type = 5;
		};
		class Terminate
		{
			type = 4;
		};
	};
};
// The titles a supplier shows the player while it serves his vehicle by itself.
class CfgCutScenes
{
	class Repair
	{
		// Shown in the lower part of the screen, with the font and size that RscTitlesText gives
		// for "Down". The sounds are empty, so the title is the whole sign that a supplier is at
		// work.
		titleType = "PLAIN DOWN";
		title = "Repairing";
		sound[] = {"", 1, 1};
	};
	class Refuel
	{
		titleType = "PLAIN DOWN";
		title = "Refuelling";
		sound[] = {"", 1, 1};
	};
	class Rearm
	{
		titleType = "PLAIN DOWN";
		title = "Rearming";
		sound[] = {"", 1, 1};
	};
};
// The vehicle classes: the sample soldier and truck of the missions, the vehicles of the other
// sample models (content/models/), whose classes grow with the issues that use them, and the
// intro's observer on the lookout hill, a soldier whose model keeps clear of the point the first
// camera looks from. (No comments inside: tests read this part of the file as plain class text.)
// The sample models face +z, the way their units move, as their moves do: no class turns its
// model round when it loads (`reversed` 0 in the base class). The sample truck's cab, bed and
// cover (its "camo" selection) wear the camouflage paint; from half damage on their paint shows
// burnt, and their material dims (wound materials are named as the model names them, without a
// leading backslash). Its two headlights shine from their memory points towards their direction
// points and go out when their lamps (hit points of their own) are shot; its brake lights are its
// back lights. A truck of a group is driven by a sample soldier.
class CfgVehicles
{
	// The root of the vehicle tree. A field missing from a class is looked up in its parent, so
	// the values here serve as defaults, and a change reaches every class that does not override
	// it. scope 0 is inherited as well: a class that should be usable must set its own scope.
	class All
	{
		scope = 0;
		model = "";
		simulation = "";
		displayName = "";
		accuracy = 0;
		camouflage = 1;
		audible = 1;
		textSingular = "";
		textPlural = "";
		speechSingular[] = {};
		speechPlural[] = {};
		nameSound = "";
		weaponSlots = 0;
		spotableNightLightsOff = 0.1;
		spotableDarkNightLightsOff = 0.05;
		spotableNightLightsOn = 4;
		visibleNightLightsOff = 0.1;
		visibleNightLightsOn = 0.2;
		side = 4;
		destrType = "DestructDefault";
		picture = "";
		portrait = "";
		icon = "";
		cost = 0;
		fuelCapacity = 0;
		armor = 30;
		damageResistance = 0.004;
		// Sideways, up and forward in metres. Since the models face +z, a negative last number
		// puts the outside camera behind the vehicle: 20 m back and 2 m up.
		extCameraPosition[] = {0, 2, -20};
		groupCameraPosition[] = {0, 5, -50};
		maxSpeed = 0;
		limitedSpeedCoef = 0.22;
		secondaryExplosion = -1;
		sensitivity = 2.5;
		sensitivityEar = 0.0075;
		brakeDistance = 5;
		precision = 5;
		formationX = 10;
		formationZ = 20;
		formationTime = 5;
		steerAheadSimul = 1;
		steerAheadPlan = 2;
		class ViewPilot
		{
			// View limits in degrees. The starting values must lie inside their ranges, as 0 does
			// between -65 and 85 and the field of view of 0.7 between 0.42 and 0.85. A smaller
			// field of view means a closer look.
			initAngleX = 0;
			minAngleX = -65;
			maxAngleX = 85;
			initAngleY = 0;
			minAngleY = -150;
			maxAngleY = 150;
			initFov = 0.7;
			minFov = 0.42;
			maxFov = 0.85;
		};
		class HeadLimits
		{
			initAngleX = 0;
			minAngleX = -60;
			maxAngleX = 60;
			initAngleY = 0;
			minAngleY = -90;
			maxAngleY = 90;
		};
		predictTurnSimul = 1.2;
		predictTurnPlan = 1.2;
		minFireTime = 20;
		enableWatch = 0;
		enableRadio = 1;
		// The supply fields are 0 here, so an ordinary vehicle serves no one. The repair and fuel
		// trucks, the ambulance and the ammunition crate turn one field on and give a supplyRadius
		// with it.
		transportFuel = 0;
		transportRepair = 0;
		transportAmmo = 0;
		transportMaxWeapons = 0;
		transportMaxMagazines = 0;
		transportMaxBackpacks = 0;
		lockDetectionSystem = 0;
		incommingMisslieDetectionSystem = 0;
		class TransportWeapons
		{
		};
		class TransportMagazines
		{
		};
		alwaysTarget = 0;
		irTarget = 0;
		irScanToEyeFactor = 1;
		irScanRangeMin = 0;
		irScanRangeMax = 0;
		irScanGround = 0;
		nightVision = 0;
		laserScanner = 0;
		laserTarget = 0;
		nvTarget = 0;
		artilleryTarget = 0;
		artilleryScanner = 0;
		commanderCanSee = 63;
		driverCanSee = 63;
		gunnerCanSee = 63;
		radarType = 0;
		attendant = 0;
		engineer = 0;
		preferRoads = 0;
		unitInfoType = "UnitInfoOther";
		hideUnitInfo = 0;
		// An empty name with a volume and a pitch: a silent sound in the full form. The array
		// stays well formed for a reader that expects three entries, and a class gives its own
		// sound by replacing the whole array.
		soundEngine[] = {"", 1, 1};
		soundEnviron[] = {"", 1, 1};
		soundDammage[] = {"", 1, 1};
		soundCrash[] = {"", 1, 1};
		soundLandCrash[] = {"", 1, 1};
		soundWaterCrash[] = {"", 1, 1};
		soundGetIn[] = {"", 1, 1};
		soundGetOut[] = {"", 1, 1};
		soundServo[] = {"", 1, 1};
		soundEngineOnInt[] = {"", 1, 1};
		soundEngineOffInt[] = {"", 1, 1};
		soundEngineOnExt[] = {"", 1, 1};
		soundEngineOffExt[] = {"", 1, 1};
		soundLocked[] = {"", 1, 1};
		soundIncommingMissile[] = {"", 1, 1};
		class SoundEnvironExt
		{
		};
		weapons[] = {};
		magazines[] = {};
		// Three ratings of how dangerous the unit is to soft, armoured and air targets, in that
		// order. Unarmed vehicles such as SampleTruck set all three to 0, and SampleMortar gives 0
		// for aircraft.
		threat[] = {0.7, 0.5, 0.3};
		type = 0;
		reversed = 0;
		HeadAimDown = 0;
		selectionFireAnim = "";
		selectionClan = "";
		selectionDashboard = "";
		selectionShowDamage = "";
		selectionBackLights = "";
		memoryPointSupply = "";
		supplyRadius = 0;
		enableGPS = 0;
		hiddenSelections[] = {};
		hiddenSelectionsTextures[] = {};
		selectionDamage = "";
		armorLights = 0.4;
	};
	// The base of things that can carry a crew: seats, actions for getting in and out, views for
	// driver and cargo, and engine sounds. SampleDoor derives from it too and therefore has to set
	// hasDriver back to 0.
	class AllVehicles : All
	{
		getInRadius = 2.5;
		hasDriver = 1;
		driverForceOptics = 0;
		crewVulnerable = 1;
		enableManualFire = 0;
		noTurretCommands = 0;
		crew = "SampleSoldier";
		driverAction = "ManActDriver";
		driverInAction = "ManActDriver";
		getInAction = "GetInLow";
		getOutAction = "GetOutLow";
		transportSoldier = 0;
		typicalCargo[] = {};
		cargoAction[] = {"ManActCargo"};
		cargoGetInAction[] = {"GetInLow"};
		cargoGetOutAction[] = {"GetOutLow"};
		driverCompartments = 1;
		cargoCompartments[] = {1};
		hideProxyInCombat = 0;
		forceHideDriver = 0;
		unloadInCombat = 1;
		insideSoundCoef = 0.5;
		outsideSoundFilter = 0;
		occludeSoundsWhenIn = 1;
		obstructSoundsWhenIn = 1;
		driverOpticsColor[] = {1, 1, 1, 1};
		// ViewPilot is found in the parent class All. Passengers thus look around within the
		// pilot's limits, and a change of ViewPilot reaches them as well.
		class ViewCargo : ViewPilot
		{
		};
		// The view through an optical sight narrows the turning range and allows a closer zoom
		// (0.3 against 0.42). The fields not named here keep the values of ViewPilot.
		class ViewOptics : ViewPilot
		{
			minAngleX = -30;
			maxAngleX = 30;
			minAngleY = -100;
			maxAngleY = 100;
			minFov = 0.3;
		};
		castDriverShadow = 0;
		castCargoShadow = 0;
		viewDriverShadow = 0;
		viewDriverShadowDiff = 1;
		viewDriverShadowAmb = 1;
		viewCargoShadow = 0;
		viewCargoShadowDiff = 1;
		viewCargoShadowAmb = 1;
		ejectDeadDriver = 0;
		ejectDeadCargo = 0;
		hideWeaponsDriver = 1;
		hideWeaponsCargo = 0;
		class Sounds
		{
			class Engine
			{
				// Name, volume, pitch and the distance in metres at which it is still heard.
				sound[] = {"\sounds\engine.wav", 0.5, 1, 300};
				// An expression worked out while the engine runs: pitch 0.8 at a standstill and
				// 0.8 + 0.015 × 20 = 1.1 at a speed of 20.
				frequency = "0.8 + 0.015 * speed";
				// camPos blends between inside and outside. At 1 the factor is 0.4 + 0.6 = 1, at 0
				// it is 0.4, and engineOn multiplies the lot, so a stopped engine is silent.
				volume = "engineOn * (0.4 + 0.6 * camPos)";
			};
			class EngineInside
			{
				sound[] = {"\sounds\engine.wav", 0.25, 0.9, 50};
				frequency = "0.8 + 0.015 * speed";
				// The mirror image of the volume above: full at camPos 0 and silent at 1. Both
				// sounds play at once and their volumes cross over when the camera moves in or
				// out, so neither has to be started or stopped.
				volume = "engineOn * (1 - camPos)";
			};
		};
		class SoundEvents
		{
		};
	};
	class Land : AllVehicles
	{
	};
	class Man : Land
	{
		simulation = "soldier";
		// Names the move graph, a class outside CfgVehicles. SampleObserver sets it to an empty
		// string, and SampleBird names a graph of its own.
		moves = "CfgMovesSampleMan";
	};
	class Car : Land
	{
		destrType = 2;
		soundGetIn[] = {"\samples\sound\getin_door", 0.1, 1, 30};
		soundGetOut[] = {"\samples\sound\getout_door", 0.1, 1, 30};
		simulation = "car";
		canFloat = 0;
		leftDustEffect = "";
		rightDustEffect = "";
		leftWaterEffect = "";
		rightWaterEffect = "";
		tracksSpeed = 1;
		wheelCircumference = 3;
		turnCoef = 2.5;
		terrainCoef = 3;
		damperSize = 0.1;
		damperForce = 1;
		damperDamping = 1;
		holdOffroadFormation = 0;
		// Ratios in the order reverse, neutral, then the forward gears from the strongest to the
		// fastest. The negative sign marks reverse and the 0 marks neutral, so neither may be
		// moved, and the forward ratios must keep falling.
		gearBox[] = {-6, 0, 8, 5, 3.5, 2.5};
		// Empty here and in SampleTruck, so an ordinary car carries no missile.
		// SampleLauncherTruck fills both models in.
		scudModel = "";
		scudModelFire = "";
	};
	class PaperCar : Car
	{
	};
	class Motorcycle : Land
	{
		simulation = "motorcycle";
		canFloat = 0;
		leftDustEffect = "";
		rightDustEffect = "";
		leftWaterEffect = "";
		rightWaterEffect = "";
		tracksSpeed = 1;
		wheelCircumference = 2;
		turnCoef = 1;
		terrainCoef = 2;
		isBicycle = 0;
		damperSize = 0.05;
		damperForce = 1;
		damperDamping = 1;
		gearBox[] = {-6, 0, 8, 5, 3.5};
	};
	class Tank : Land
	{
		soundGetIn[] = {"\samples\sound\getin_hatch", 0.1, 1, 40};
		soundGetOut[] = {"\samples\sound\getout_hatch", 0.1, 1, 40};
		simulation = "tank";
		canFloat = 0;
		leftDustEffect = "";
		rightDustEffect = "";
		leftWaterEffect = "";
		rightWaterEffect = "";
		tracksSpeed = 1;
		gunnerHasFlares = 0;
		fireDustEffect = "";
		gearBox[] = {-4, 0, 6, 4, 2.5};
		class CargoLight
		{
			color[] = {0.9, 0.8, 0.6, 1};
			ambient[] = {0.1, 0.1, 0.08, 1};
			brightness = 0.02;
		};
		// A template with the full set of turret fields. It stands beside Turrets and not inside
		// it, so it adds no turret by itself; SampleTank and SampleMortar derive their real
		// turrets from it and change what differs.
		class NewTurret
		{
			minElev = -4;
			maxElev = 20;
			// The range covers a full turn in both directions, so the turret has no side stop. The
			// elevation above it, -4 to 20 degrees, is a real limit that the mortar replaces with
			// -5 to 85.
			minTurn = -360;
			maxTurn = 360;
			maxHorizontalRotSpeed = 1.2;
			maxVerticalRotSpeed = 0.8;
			soundServo[] = {};
			// These three names are the sources the model's animations listen to. In SampleTank
			// the classes MainTurret and MainGun of Animations have source "mainTurret" and
			// "mainGun"; a second turret needs names of its own, or both would turn together.
			animationSourceBody = "mainTurret";
			animationSourceGun = "mainGun";
			animationSourceHatch = "hatchGunner";
			// Together with proxyIndex this picks the seat in the model: type 2 matches
			// crewPosition of ProxyCrew_gunner, and the index tells the seats of that type apart.
			proxyType = 2;
			proxyIndex = 1;
			lockWhenDriverOut = 0;
			lockWhenVehicleSpeed = -1;
			gunnerName = "gunner";
			gunnerAction = "ManActTankGunner";
			gunnerInAction = "ManActTankGunnerIn";
			gunnerGetInAction = "GetInHigh";
			gunnerGetOutAction = "GetOutHigh";
			gunnerOpticsColor[] = {1, 1, 1, 1};
			gunnerOutOpticsColor[] = {0, 0, 0, 1};
			startEngine = 0;
			outGunnerMayFire = 0;
			gunnerOutFireAlsoInInternalCamera = 1;
			inGunnerMayFire = 1;
			gunnerFireAlsoInInternalCamera = 1;
			gunnerForceOptics = 1;
			gunnerOpticsShowCursor = 0;
			gunnerOutForceOptics = 0;
			gunnerOutOpticsShowCursor = 0;
			castGunnerShadow = 0;
			viewGunnerShadow = 0;
			viewGunnerShadowDiff = 1;
			viewGunnerShadowAmb = 1;
			ejectDeadGunner = 0;
			hideWeaponsGunner = 1;
			forceHideGunner = 0;
			canHideGunner = 1;
			viewGunnerInExternal = 0;
			gunnerUsesPilotView = 0;
			gunnerCompartments = 1;
			stabilizedInAxes = 0;
			weapons[] = {};
			magazines[] = {};
			primaryGunner = 0;
			primaryObserver = 0;
			hasGunner = 1;
			commanding = 0;
			class ViewOptics
			{
				initAngleX = 0;
				minAngleX = -30;
				maxAngleX = 30;
				initAngleY = 0;
				minAngleY = -100;
				maxAngleY = 100;
				initFov = 0.7;
				minFov = 0.2;
				maxFov = 1.1;
			};
			// Starts from the optics view of the same turret and widens the opening field of view
			// to 0.9, which lies inside the inherited range of 0.2 to 1.1.
			class ViewGunner : ViewOptics
			{
				initFov = 0.9;
			};
		};
	};
	class Air : AllVehicles
	{
	};
	class Helicopter : Air
	{
		destrType = 2;
		simulation = "helicopter";
		enableSweep = 1;
		gearRetracting = 0;
		gearDownTime = 1;
		gearUpTime = 1.5;
		mainRotorSpeed = 1;
		backRotorSpeed = 1.5;
		// The rotor has its full force up to 1000 m and none from 3000 m on, which sets the
		// ceiling. The second number must exceed the first. Plane uses 5000 and 13000.
		altFullForce = 1000;
		altNoForce = 3000;
		minMainRotorDive = 0;
		maxMainRotorDive = 0;
		neutralMainRotorDive = 0;
		minBackRotorDive = 0;
		maxBackRotorDive = 0;
		neutralBackRotorDive = 0;
		dustEffect = "";
		waterEffect = "";
		damageEffect = "";
		// Lift over speed as a table of twelve points. It climbs steeply at first, flattens at 3.8
		// and falls to 3.0 at the end, so flying at the very top speed costs lift. Plane repeats
		// the same table.
		envelope[] = {0.0, 0.2, 0.9, 2.1, 2.5, 3.3, 3.5, 3.6, 3.7, 3.8, 3.8, 3.0};
		// The rotors at rest are the selections "mainrotor" and "tailrotor", which also serve as
		// hit points in SampleHelicopter. No selection is given for the moving state.
		selectionHRotorStill = "mainrotor";
		selectionHRotorMove = "";
		selectionVRotorStill = "tailrotor";
		selectionVRotorMove = "";
		memoryPointLMissile = "missile_l";
		memoryPointRMissile = "missile_r";
		memoryPointLRocket = "rocket_l";
		memoryPointRRocket = "rocket_r";
		memoryPointGun = "gun_beg";
		gunBeg = "gun_beg";
		gunEnd = "gun_end";
		memoryPointCM[] = {"cm_l", "cm_r"};
		memoryPointCMDir[] = {"cm_l_dir", "cm_r_dir"};
		memoryPointPilot = "pilot";
	};
	class Plane : Air
	{
		destrType = 2;
		simulation = "airplane";
		gunAimDown = 0;
		minGunElev = -10;
		maxGunElev = 10;
		minGunTurn = -5;
		maxGunTurn = 5;
		altFullForce = 5000;
		altNoForce = 13000;
		// A plane draws its gear in, a helicopter by default does not. Lowering takes 2 s and
		// raising 3 s.
		gearRetracting = 1;
		cabinOpening = 0;
		vtol = 0;
		lightOnGear = 1;
		gearDownTime = 2;
		gearUpTime = 3;
		leftDustEffect = "";
		rightDustEffect = "";
		damageEffect = "";
		dustEffect = "";
		waterEffect = "";
		envelope[] = {0.0, 0.2, 0.9, 2.1, 2.5, 3.3, 3.5, 3.6, 3.7, 3.8, 3.8, 3.0};
		aileronSensitivity = 0.6;
		elevatorSensitivity = 0.3;
		wheelSteeringSensitivity = 1;
		landingSpeed = 0;
		flapsFrictionCoef = 0.5;
		flaps = 1;
		airBrake = 1;
		landingAoa = 0.17;
		ejectDamageLimit = 0.6;
		ejectSpeed[] = {0, 40, 0};
		selectionRotorStill = "propeller";
		selectionRotorMove = "";
		memoryPointGun = "gun";
		memoryPointLRocket = "rocket_l";
		memoryPointRRocket = "rocket_r";
		memoryPointLDust = "dust_l";
		memoryPointRDust = "dust_r";
		memoryPointCM[] = {"cm_l", "cm_r"};
		memoryPointCMDir[] = {"cm_l_dir", "cm_r_dir"};
	};
	// A parachute is handled as a kind of Helicopter, so it inherits the flying fields and
	// exchanges the simulation and the way it is destroyed.
	class ParachuteBase : Helicopter
	{
		destrType = 5;
		simulation = "parachute";
	};
	class Ship : AllVehicles
	{
		destrType = 2;
		simulation = "ship";
		canFloat = 1;
		leftDustEffect = "";
		rightDustEffect = "";
		leftWaterEffect = "";
		rightWaterEffect = "";
		tracksSpeed = 1;
		leftEngineEffect = "";
		rightEngineEffect = "";
	};
	class Animal : Man
	{
	};
	class Bird : Air
	{
		simulation = "seagull";
		// The three heights must stay in rising order: 5 at the lowest, 10 as the usual one and 50
		// as the ceiling.
		minHeight = 5;
		avgHeight = 10;
		maxHeight = 50;
		maxSpeed = 20;
		minSpeed = -0.1;
		straightDistance = 50;
		acceleration = 7;
		turning = 1;
		airFriction2[] = {25, 12, 2.5};
		airFriction1[] = {1500, 700, 100};
		airFriction0[] = {40, 20, 60};
		flySound[] = {"\samples\sound\gull_wings", 0.06, 1, 60};
		singSound[] = {"\samples\sound\gull_song", 0.2, 1, 200};
		canBeShot = 0;
	};
	class SampleSoldier : Man
	{
		scope = 2;
		displayName = "Sample soldier";
		model = "\samples\soldier.t3d";
		// Pairs of a healthy and a wounded texture, as in CfgFaceWounds. The cloth and the skin
		// are exchanged separately, so each wounded picture needs its own entry after the healthy
		// one.
		wounds[] = {"\samples\data\cloth_co.tac", "\samples\data\cloth_wound_co.tac", "\samples\data\skin_co.tac", "\samples\data\skin_wound_co.tac"};
		selectionBodyWound = "body";
		selectionHeadWound = "head";
		vehicleClass = "Men";
		side = 1;
		textSingular = "soldier";
		textPlural = "soldiers";
		armor = 3;
		cost = 40000;
		threat[] = {1, 0.1, 0.8};
		type = 0;
		maxSpeed = 18;
		camouflage = 1.5;
		audible = 0.05;
		sensitivity = 3;
		sensitivityEar = 0.13;
		irTarget = 1;
		nvTarget = 0;
		formationX = 5;
		formationZ = 5;
		brakeDistance = 1;
		precision = 1;
		HeadAimDown = 0;
		weaponSlots = 52359;
		weapons[] = {"SampleRifle"};
		// A magazine is listed once for each piece carried: four for the rifle, one flare grenade,
		// two hand grenades and a satchel charge. After a respawn respawnMagazines applies
		// instead, with two rifle magazines.
		magazines[] = {"SampleRifleMag", "SampleRifleMag", "SampleRifleMag", "SampleRifleMag", "SampleFlareGrenade", "SampleHandGrenade", "SampleHandGrenade", "SampleSatchelCharge"};
		soundEnviron[] = {"\samples\sound\step_soft", 0.01, 1, 10};
		// The member names are the soundEnviron keys of CfgSurfaces: grass, rock, concrete and
		// water. Each holds three recordings, so that steps in a row do not sound the same.
		// normalExt has the soft step that soundEnviron also uses.
		class SoundEnvironExt
		{
			normalExt[] = {{"\samples\sound\step_soft", 0.01, 1, 10}};
			grass[] = {{"\samples\sound\step_grass1", 0.012, 1, 12}, {"\samples\sound\step_grass2", 0.012, 1, 12}, {"\samples\sound\step_grass3", 0.012, 1, 12}};
			rock[] = {{"\samples\sound\step_rock1", 0.015, 1, 15}, {"\samples\sound\step_rock2", 0.015, 1, 15}, {"\samples\sound\step_rock3", 0.015, 1, 15}};
			road[] = {{"\samples\sound\step_rock1", 0.015, 1, 15}, {"\samples\sound\step_rock2", 0.015, 1, 15}, {"\samples\sound\step_rock3", 0.015, 1, 15}};
			concrete[] = {{"\samples\sound\step_rock1", 0.015, 1, 15}, {"\samples\sound\step_rock2", 0.015, 1, 15}, {"\samples\sound\step_rock3", 0.015, 1, 15}};
			water[] = {{"\samples\sound\step_water1", 0.015, 1, 15}, {"\samples\sound\step_water2", 0.015, 1, 15}, {"\samples\sound\step_water3", 0.015, 1, 15}};
		};
		class SoundEquipment
		{
			// Pairs of a movement and its sound, so running rattles louder (0.02) and carries
			// further (15 m) than walking (0.01 and 10 m). The rifle in SoundGear follows the same
			// form.
			soldier[] = {{"run", {"\samples\sound\gear_run", 0.02, 1, 15}}, {"walk", {"\samples\sound\gear_walk", 0.01, 1, 10}}};
		};
		class SoundGear
		{
			primary[] = {{"run", {"\samples\sound\rifle_rattle2", 0.015, 1, 12}}, {"walk", {"\samples\sound\rifle_rattle1", 0.01, 1, 8}}};
		};
		isMan = 1;
		minGunElev = -45;
		maxGunElev = 60;
		minGunTurn = -5;
		maxGunTurn = 5;
		// The limits with the suffix AI are wider than the ones above: 30 degrees to each side
		// instead of 5.
		minGunTurnAI = -30;
		maxGunTurnAI = 30;
		minHeadTurnAI = -70;
		maxHeadTurnAI = 70;
		canHideBodies = 1;
		canDeactivateMines = 0;
		useInternalLODInVehicles = 0;
		lyingLimitSpeedHiding = 0.8;
		crouchProbabilityHiding = 0.8;
		lyingLimitSpeedCombat = 1.8;
		crouchProbabilityCombat = 0.4;
		lyingLimitSpeedStealth = 2;
		maxTurnAngularVelocity = 3;
		costTurnCoef = 1;
		// Names and weights alternate, and the names are the arrays right below. With two weights
		// of 0.5 each scream is chosen half the time; vegetationSounds is built in the same way.
		hitSounds[] = {"hit1", 0.5, "hit2", 0.5};
		hit1[] = {"\samples\sound\scream1", 0.03, 1, 30};
		hit2[] = {"\samples\sound\scream2", 0.03, 1, 30};
		vegetationSounds[] = {"brush1", 0.5, "brush2", 0.5};
		brush1[] = {"\samples\sound\brush1", 0.01, 1, 10};
		brush2[] = {"\samples\sound\brush2", 0.01, 1, 10};
		additionalSound[] = {"", 0, 1};
		woman = 0;
		genericNames = "SampleMen";
		faceType = "Man";
		glassesEnabled = 1;
		// One list for two choices: "Language_Sample" is matched by the voices of CfgVoice and
		// "Head_Sample" by the faces and glasses. Removing a tag leaves that choice without a
		// match.
		identityTypes[] = {"Language_Sample", "Head_Sample"};
		boneHead = "head";
		boneHeadCutScene = "head";
		boneLEye = "l_eye";
		boneREye = "r_eye";
		boneLEyelidUp = "eyelidup_l";
		boneREyelidUp = "eyelidup_r";
		boneLEyelidDown = "eyeliddn_l";
		boneREyelidDown = "eyeliddn_r";
		boneLPupil = "l_pupil";
		boneRPupil = "r_pupil";
		respawnWeapons[] = {"SampleRifle"};
		respawnMagazines[] = {"SampleRifleMag", "SampleRifleMag"};
		canCarryBackPack = 1;
		BackPack = "";
		memoryPointPilot = "pilot";
		memoryPointLStep = "lstep";
		memoryPointRStep = "rstep";
		memoryPointAim = "aim";
		memoryPointCameraTarget = "camera";
		memoryPointAimingAxis = "aimingAxis";
		memoryPointLeaningAxis = "leaningAxis";
		memoryPointHeadAxis = "headAxis";
		memoryPointHandGrenade = "grenade";
		memoryPointCommonDamage = "damage";
		// The arm fields name bones with a weight, then the points at shoulder, elbow, bend and
		// wrist that let the arm be bent so that the hand reaches the weapon. The order of the
		// four points in leftArmPoints and rightArmPoints has to stay as it is.
		leftArmToElbow[] = {"leftarm", 1};
		leftArmFromElbow[] = {"leftforearm", 1};
		leftHand[] = {"leftfingers"};
		leftWrist = "lefthand";
		leftShoulder = "spine";
		leftArmPoints[] = {"leftshoulder", "leftelbow", "leftbend", "leftwrist"};
		rightArmToElbow[] = {"rightarm", 1};
		rightArmFromElbow[] = {"rightforearm", 1};
		rightHand[] = {"rightfingers"};
		rightWrist = "righthand";
		rightShoulder = "spine";
		rightArmPoints[] = {"rightshoulder", "rightelbow", "rightbend", "rightwrist"};
		// Weapon, launcher and hand gun are tied to the spine bone, so they follow the upper body
		// and the hands are then brought to them.
		weaponBone = "spine";
		launcherBone = "spine";
		handGunBone = "spine";
		class TalkTopics
		{
			core = "SampleCore";
		};
		// The relative resistance of the body's parts: the body 1, the head 0.7, hands and legs
		// 0.5. name is the selection of the model that a hit is counted on, and passThrough 1
		// hands the damage on to the man as a whole.
		class HitPoints
		{
			class HitHead
			{
				armor = 0.7;
				material = -1;
				name = "head";
				passThrough = 1;
			};
			class HitBody
			{
				armor = 1;
				material = -1;
				name = "body";
				passThrough = 1;
			};
			class HitHands
			{
				armor = 0.5;
				material = -1;
				name = "hands";
				passThrough = 1;
			};
			class HitLegs
			{
				armor = 0.5;
				material = -1;
				name = "legs";
				passThrough = 1;
			};
		};
		class SoundBreath
		{
			// Three lists from calm over hard to heavy breathing, the volume rising from 0.01 to
			// 0.014. breath1 and breath2 use the same recordings at pitch 1.1 and 0.9, which
			// yields three voices from three files.
			breath0[] = {{{{"\samples\sound\breath_calm", 0.01, 1, 5}, 1}}, {{{"\samples\sound\breath_hard", 0.012, 1, 5}, 1}}, {{{"\samples\sound\breath_heavy", 0.014, 1, 5}, 1}}};
			breath1[] = {{{{"\samples\sound\breath_calm", 0.01, 1.1, 5}, 1}}, {{{"\samples\sound\breath_hard", 0.012, 1.1, 5}, 1}}, {{{"\samples\sound\breath_heavy", 0.014, 1.1, 5}, 1}}};
			breath2[] = {{{{"\samples\sound\breath_calm", 0.01, 0.9, 5}, 1}}, {{{"\samples\sound\breath_hard", 0.012, 0.9, 5}, 1}}, {{{"\samples\sound\breath_heavy", 0.014, 0.9, 5}, 1}}};
		};
		class HitDamage
		{
			class Group0
			{
				cries[] = {{{"\samples\sound\cry1", 0.03, 1, 40}, 1}};
				// The four numbers after the distance belong to the sound of each part. The names
				// body, hands and legs match hit points above. The groups differ in pitch (1, 1.1
				// and 0.9), the same steps as in SoundBreath.
				parts[] = {{"body", {"\samples\sound\cry1", 0.03, 1, 40, 1, 1, 2, 3}}, {"hands", {"\samples\sound\cry2", 0.03, 1, 40, 1, 1, 2, 3}}, {"legs", {"\samples\sound\cry3", 0.03, 1, 40, 1, 1, 2, 3}}};
			};
			class Group1
			{
				cries[] = {{{"\samples\sound\cry1", 0.03, 1.1, 40}, 1}};
				parts[] = {{"body", {"\samples\sound\cry1", 0.03, 1.1, 40, 1, 1, 2, 3}}, {"hands", {"\samples\sound\cry2", 0.03, 1.1, 40, 1, 1, 2, 3}}, {"legs", {"\samples\sound\cry3", 0.03, 1.1, 40, 1, 1, 2, 3}}};
			};
			class Group2
			{
				cries[] = {{{"\samples\sound\cry1", 0.03, 0.9, 40}, 1}};
				parts[] = {{"body", {"\samples\sound\cry1", 0.03, 0.9, 40, 1, 1, 2, 3}}, {"hands", {"\samples\sound\cry2", 0.03, 0.9, 40, 1, 1, 2, 3}}, {"legs", {"\samples\sound\cry3", 0.03, 0.9, 40, 1, 1, 2, 3}}};
			};
		};
	};
	// The east's man is the same soldier with another side, other names and another identity.
	// "Language_Other" leads to SampleVoiceB and "Head_SampleEast" to SampleFaceB; body, sounds
	// and equipment are inherited.
	class SampleSoldierEast : SampleSoldier
	{
		displayName = "Sample soldier (east)";
		side = 0;
		genericNames = "SampleEastMen";
		identityTypes[] = {"Language_Other", "Head_SampleEast"};
	};
	class SampleSoldierEastAT : SampleSoldierEast
	{
		displayName = "Sample anti-tank soldier (east)";
		weapons[] = {"SampleRifle", "SampleRocketLauncher"};
		// An array replaces the inherited one as a whole; nothing is appended. This man therefore
		// carries three rifle magazines, not four more, and has no flare grenade and no satchel
		// charge.
		magazines[] = {"SampleRifleMag", "SampleRifleMag", "SampleRifleMag", "SampleRockets", "SampleRockets", "SampleHandGrenade"};
	};
	class SampleTruck : Car
	{
		scope = 2;
		displayName = "Sample truck";
		displayNameShort = "Truck";
		nameSound = "truck";
		model = "\samples\truck.t3d";
		vehicleClass = "Car";
		destrType = 2;
		side = 1;
		textSingular = "truck";
		textPlural = "trucks";
		armor = 40;
		cost = 60000;
		threat[] = {0, 0, 0};
		type = 1;
		maxSpeed = 90;
		fuelCapacity = 100;
		// The engine, horn and alarm sounds come as inside and outside versions where it matters:
		// the same file at half the volume and a shorter distance for the crew.
		soundEngineOnInt[] = {"\sounds\engine_start.wav", 0.3, 1, 200};
		soundEngineOnExt[] = {"\sounds\engine_start.wav", 0.6, 1, 300};
		soundEngineOffInt[] = {"\sounds\engine_stop.wav", 0.3, 1, 200};
		soundEngineOffExt[] = {"\sounds\engine_stop.wav", 0.6, 1, 300};
		soundDammage[] = {"\sounds\damage_alarm.wav", 0.4, 1, 100};
		soundGear[] = {"\sounds\gear.wav", 0.3, 1, 60};
		weapons[] = {"SampleHorn"};
		magazines[] = {};
		camouflage = 6;
		audible = 6;
		irTarget = 1;
		irScanRangeMin = 0;
		irScanRangeMax = 0;
		nvTarget = 0;
		sensitivity = 2;
		brakeDistance = 15;
		precision = 10;
		steerAheadSimul = 0.8;
		steerAheadPlan = 1.5;
		predictTurnSimul = 1.2;
		predictTurnPlan = 1.5;
		preferRoads = 1;
		extCameraPosition[] = {0, 3, -16};
		formationX = 15;
		formationZ = 30;
		transportMaxWeapons = 10;
		transportMaxMagazines = 50;
		hasDriver = 1;
		crew = "SampleSoldier";
		transportSoldier = 2;
		memoryPointsGetInDriver = "getin_driver";
		memoryPointsGetInDriverDir = "getin_driver_dir";
		memoryPointsGetInCargo = "getin_cargo";
		memoryPointsGetInCargoDir = "getin_cargo_dir";
		cargoGetInAction[] = {"GetInLow", "GetInLow", "GetInHigh"};
		// The names here and the textures in the next line belong together by position: entry 0 of
		// the textures is laid on the selection "camo". A further selection needs an entry in
		// both.
		hiddenSelections[] = {"camo"};
		hiddenSelectionsTextures[] = {"\samples\data\camo_co.tac"};
		selectionDamage = "camo";
		selectionBackLights = "brake_lights";
		selectionBrakeLights = "brake_lights";
		gearBox[] = {-6, 0, 8, 5, 3.5, 2.5};
		// The way covered in one turn of the wheel, which ties the spin to the speed. 3.456 /
		// 6.2832 gives a radius of 0.55 m; a model with other wheels needs another number, or its
		// wheels would seem to slip.
		wheelCircumference = 3.456;
		turnCoef = 2.5;
		terrainCoef = 3;
		damperSize = 0.1;
		damperForce = 2;
		damperDamping = 1;
		holdOffroadFormation = 0;
		waterSpeedFactor = 0.2;
		// Steering curves by speed. At speed 0 a full key gives a full turn (1 to 1); at 20 a full
		// key gives 0.4. This keeps the truck from tipping into a sharp turn when it is fast.
		inputTurnCurve[] = {{0, {0, 0, 1, 1}}, {20, {0, 0, 1, 0.4}}};
		// Names an effect class at the top level of the configuration, in this case
		// SampleWheelDust, whose particles come from CfgCloudlets.
		leftDustEffect = "SampleWheelDust";
		rightDustEffect = "SampleWheelDust";
		leftWaterEffect = "SampleWheelSplash";
		rightWaterEffect = "SampleWheelSplash";
		memoryPointsLeftWaterEffect = "water_l";
		memoryPointsRightWaterEffect = "water_r";
		memoryPointCM[] = {"cm_l", "cm_r"};
		memoryPointCMDir[] = {"cm_l_dir", "cm_r_dir"};
		alphaTracks = 0.7;
		// Eight points for four wheels: front and rear, left and right, with the left and right
		// edge of each tyre. The gap between the two edges is the width of the mark on the ground.
		memoryPointTrackFLL = "mark_fl_l";
		memoryPointTrackFLR = "mark_fl_r";
		memoryPointTrackFRL = "mark_fr_l";
		memoryPointTrackFRR = "mark_fr_r";
		memoryPointTrackBLL = "mark_rl_l";
		memoryPointTrackBLR = "mark_rl_r";
		memoryPointTrackBRL = "mark_rr_l";
		memoryPointTrackBRR = "mark_rr_r";
		// Pairs of an intact texture and the one shown in its place, first for half damage and
		// then for full damage. The glass has one damaged picture, so the two lists are equal.
		dammageHalf[] = {"\samples\data\glass_ca.taa", "\samples\data\truck_damaged_co.tac"};
		dammageFull[] = {"\samples\data\glass_ca.taa", "\samples\data\truck_damaged_co.tac"};
		scudModel = "";
		scudModelFire = "";
		class PlateInfos
		{
			name = "plate";
			color[] = {0, 0, 0, 0.75};
		};
		class Exhausts
		{
			class Exhaust1
			{
				// position and direction are two points of the model. The smoke starts at the
				// first and leaves towards the second.
				position = "exhaust";
				direction = "exhaust_dir";
				effect = "SampleExhaustSmoke";
			};
			class Exhaust2
			{
				position = "exhaust2";
				direction = "exhaust2_dir";
				effect = "SampleExhaustSmoke";
			};
		};
		class HitPoints
		{
			class HitEngine
			{
				armor = 0.6;
				material = -1;
				name = "engine";
				passThrough = 1;
			};
			class HitBody
			{
				armor = 1;
				material = -1;
				name = "chassis";
				passThrough = 1;
			};
			class HitFuel
			{
				armor = 0.5;
				material = -1;
				name = "chassis";
				passThrough = 1;
			};
			class HitRGlass
			{
				armor = 0.3;
				material = -1;
				name = "glass";
				passThrough = 1;
			};
			class HitLGlass
			{
				armor = 0.3;
				material = -1;
				name = "glass";
				passThrough = 1;
			};
			class HitLFWheel
			{
				armor = 0.4;
				material = -1;
				name = "wheel_fl";
				passThrough = 1;
			};
			class HitRFWheel
			{
				armor = 0.4;
				material = -1;
				name = "wheel_fr";
				passThrough = 1;
			};
			// This point and HitLMWheel below share the selection "wheel_ml", as their right-hand
			// partners share "wheel_mr". The truck has three wheels on a side while the list knows
			// four, so a hit on the middle wheel counts for both.
			class HitLF2Wheel
			{
				armor = 0.4;
				material = -1;
				name = "wheel_ml";
				passThrough = 1;
			};
			class HitRF2Wheel
			{
				armor = 0.4;
				material = -1;
				name = "wheel_mr";
				passThrough = 1;
			};
			class HitLMWheel
			{
				armor = 0.4;
				material = -1;
				name = "wheel_ml";
				passThrough = 1;
			};
			class HitRMWheel
			{
				armor = 0.4;
				material = -1;
				name = "wheel_mr";
				passThrough = 1;
			};
			class HitLBWheel
			{
				armor = 0.4;
				material = -1;
				name = "wheel_rl";
				passThrough = 1;
			};
			class HitRBWheel
			{
				armor = 0.4;
				material = -1;
				name = "wheel_rr";
				passThrough = 1;
			};
		};
		class Animations
		{
			// Each wheel has two animations on two selections. This one shifts "wheel_fl" up and
			// down by at most 0.1, the value of damperSize; the next one turns "wheel_fl_spin".
			// Keeping them apart lets the wheel spin about an axis that moves with the springs.
			class Damper_fl
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_fl";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_fl
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_fl_spin";
				axis = "axis_fl";
				angle0 = 0;
				// One full turn in radians, negative so that the wheel rolls forwards on a model
				// that faces +z. The source runs from 0 to 1 for a turn, so the end and the start
				// of the range show the same picture and the jump back is not seen.
				angle1 = -6.2831853;
			};
			class Damper_fr
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_fr";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_fr
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_fr_spin";
				axis = "axis_fr";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_ml
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_ml";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_ml
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_ml_spin";
				axis = "axis_ml";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_mr
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_mr";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_mr
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_mr_spin";
				axis = "axis_mr";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_rl
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_rl";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_rl
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_rl_spin";
				axis = "axis_rl";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_rr
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_rr";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_rr
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_rr_spin";
				axis = "axis_rr";
				angle0 = 0;
				angle1 = -6.2831853;
			};
		};
		class Reflectors
		{
			class Left
			{
				color[] = {3.6, 3.2, 3.2, 1};
				ambient[] = {0.1, 0.1, 0.1, 1};
				position = "light_l";
				direction = "light_l_dir";
				hitpoint = "light_l";
				selection = "light_l";
				size = 0.5;
				brightness = 0.5;
			};
			class Right
			{
				color[] = {3.6, 3.2, 3.2, 1};
				ambient[] = {0.1, 0.1, 0.1, 1};
				position = "light_r";
				direction = "light_r_dir";
				hitpoint = "light_r";
				selection = "light_r";
				size = 0.5;
				brightness = 0.5;
			};
		};
		class Damage
		{
			// Four strings that form two pairs: the paint of the truck and the olive paint both
			// turn into the same burnt texture.
			tex[] = {"\samples\data\truck_co.tac", "\samples\data\truck_damaged_co.tac", "\samples\data\olive_co.tac", "\samples\data\truck_damaged_co.tac"};
			// A triple of materials for one surface: intact, damaged and destroyed. The list must
			// therefore grow in steps of three, while tex grows in steps of two.
			mat[] = {"samples\data\model.kvmat", "samples\data\model_damaged.kvmat", "samples\data\model_destroyed.kvmat"};
		};
		soundEngine[] = {"\samples\sound\truck_engine", 0.3, 1, 300};
		soundEnviron[] = {"\samples\sound\truck_tyres", 0.1, 1, 100};
		class SoundEnvironExt
		{
			normalExt[] = {{"\samples\sound\truck_tyres", 0.1, 1, 100}};
		};
		class SoundEquipment
		{
		};
	};
	class SampleRepairTruck : SampleTruck
	{
		displayName = "Sample repair truck";
		displayNameShort = "Repair truck";
		textSingular = "repair truck";
		textPlural = "repair trucks";
		// What makes this truck a repairer, together with the radius of 8 in the next line. The
		// amount is a stock and not a rate. The ambulance and the fuel truck are SampleTruck with
		// one such field each.
		transportRepair = 200000;
		supplyRadius = 8;
	};
	class SampleAmbulance : SampleTruck
	{
		displayName = "Sample ambulance";
		displayNameShort = "Ambulance";
		textSingular = "ambulance";
		textPlural = "ambulances";
		attendant = 1;
		supplyRadius = 8;
	};
	class SampleFuelTruck : SampleTruck
	{
		displayName = "Sample fuel truck";
		displayNameShort = "Fuel truck";
		textSingular = "fuel truck";
		textPlural = "fuel trucks";
		transportFuel = 3000;
		supplyRadius = 8;
	};
	class SampleLauncherTruck : SampleTruck
	{
		displayName = "Sample launcher truck";
		displayNameShort = "Launcher";
		textSingular = "launcher truck";
		textPlural = "launcher trucks";
		model = "\samples\launchertruck.t3d";
		transportSoldier = 0;
		// An empty list, since the launcher truck takes no passengers (transportSoldier 0).
		cargoGetInAction[] = {};
		scudModel = "\samples\scud.t3d";
		scudModelFire = "\samples\scud_fire.t3d";
		scudSoundElevate[] = {"\sounds\servo.wav", 0.3, 1, 100};
		scudSound[] = {"\sounds\crash_building.wav", 1, 1, 1500};
		ScudEffect = "SampleScudEffect";
		// A class body written without a base does not take over the parent's class of the same
		// name. The twelve wheel and damper animations are therefore repeated here, and a change
		// to those of SampleTruck has to be made in both places.
		class Animations
		{
			class Damper_fl
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_fl";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_fl
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_fl_spin";
				axis = "axis_fl";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_fr
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_fr";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_fr
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_fr_spin";
				axis = "axis_fr";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_ml
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_ml";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_ml
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_ml_spin";
				axis = "axis_ml";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_mr
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_mr";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_mr
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_mr_spin";
				axis = "axis_mr";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_rl
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_rl";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_rl
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_rl_spin";
				axis = "axis_rl";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Damper_rr
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_rr";
				minValue = -0.1;
				maxValue = 0.1;
			};
			class Wheel_rr
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_rr_spin";
				axis = "axis_rr";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			// The first half of the launch: the source "scudlaunch" going from 0 to 1 raises the
			// rail from 0 to 1.2217305 radians, which is 70 degrees. At 0.5 it stands at 35
			// degrees, and beyond 1 it stays up.
			class Launcher
			{
				type = "rotationX";
				source = "scudlaunch";
				selection = "launcher";
				axis = "launcher_axis";
				minValue = 0;
				maxValue = 1;
				angle0 = 0;
				angle1 = 1.2217305;
			};
			// The second half: from 1 to 2 the same source drives the missile along the line from
			// "missile_begin" to "missile_end". At 1.5 the offset is 20, half of 40. Because this
			// range begins where the rail's ends, the missile does not move before the rail is up.
			class Missile
			{
				type = "translation";
				source = "scudlaunch";
				selection = "missile";
				begin = "missile_begin";
				end = "missile_end";
				minValue = 1;
				maxValue = 2;
				offset0 = 0;
				offset1 = 40;
			};
		};
	};
	class SampleCar : Car
	{
		scope = 2;
		displayName = "Sample car";
		displayNameShort = "Car";
		nameSound = "car";
		model = "\samples\car.t3d";
		vehicleClass = "Car";
		side = 1;
		textSingular = "car";
		textPlural = "cars";
		armor = 20;
		cost = 20000;
		threat[] = {0, 0, 0};
		type = 0;
		maxSpeed = 120;
		fuelCapacity = 50;
		camouflage = 4;
		audible = 4;
		sensitivity = 2;
		irTarget = 1;
		nvTarget = 0;
		formationX = 15;
		formationZ = 25;
		brakeDistance = 12;
		precision = 8;
		steerAheadSimul = 0.5;
		steerAheadPlan = 1;
		predictTurnSimul = 1.2;
		predictTurnPlan = 1.5;
		preferRoads = 1;
		transportMaxWeapons = 5;
		transportMaxMagazines = 20;
		extCameraPosition[] = {0, 2, -12};
		memoryPointsGetInDriver = "getin_driver";
		memoryPointsGetInDriverDir = "getin_driver_dir";
		memoryPointsGetInCargo = "getin_cargo";
		memoryPointsGetInCargoDir = "getin_cargo_dir";
		soundEngine[] = {"\sounds\engine.wav", 0.2, 1.2, 200};
		class HitPoints
		{
			class HitEngine
			{
				armor = 0.6;
				material = -1;
				// Engine, body and fuel tank are counted on the same selection with different
				// resistance. A hit on the body can thus put the engine out of action before the
				// car itself is lost.
				name = "body";
				passThrough = 1;
			};
			class HitBody
			{
				armor = 1;
				material = -1;
				name = "body";
				passThrough = 1;
			};
			class HitFuel
			{
				armor = 0.6;
				material = -1;
				name = "body";
				passThrough = 1;
			};
			class HitRGlass
			{
				armor = 0.2;
				material = -1;
				name = "cabin";
				// With 0 the damage stays with the glass or the wheel and does not add to the
				// car's total, while engine, body and fuel pass theirs on. The truck uses 1 for
				// its wheels too.
				passThrough = 0;
			};
			class HitLGlass
			{
				armor = 0.2;
				material = -1;
				name = "cabin";
				passThrough = 0;
			};
			class HitLFWheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_fl";
				passThrough = 0;
			};
			class HitRFWheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_fr";
				passThrough = 0;
			};
			class HitLF2Wheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_fl2";
				passThrough = 0;
			};
			class HitRF2Wheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_fr2";
				passThrough = 0;
			};
			class HitLMWheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_ml";
				passThrough = 0;
			};
			class HitRMWheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_mr";
				passThrough = 0;
			};
			class HitLBWheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_rl";
				passThrough = 0;
			};
			class HitRBWheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_rr";
				passThrough = 0;
			};
		};
	};
	class SampleTank : Tank
	{
		scope = 2;
		displayName = "Sample tank";
		displayNameShort = "Tank";
		nameSound = "tank";
		model = "\samples\tank.t3d";
		vehicleClass = "Armored";
		destrType = 2;
		side = 1;
		textSingular = "tank";
		textPlural = "tanks";
		armor = 600;
		cost = 1500000;
		threat[] = {1, 0.8, 0.3};
		type = 1;
		maxSpeed = 60;
		fuelCapacity = 700;
		camouflage = 8;
		audible = 8;
		sensitivity = 2.5;
		sensitivityEar = 0.005;
		irTarget = 1;
		nvTarget = 0;
		// Heat sensing starts at 500 and ends at 4000; with 0 in both, as for the truck, the
		// vehicle has none. The minimum must stay below the maximum.
		irScanRangeMin = 500;
		irScanRangeMax = 4000;
		irScanToEyeFactor = 2;
		irScanGround = 1;
		nightVision = 1;
		laserScanner = 1;
		accuracy = 0.3;
		formationX = 20;
		formationZ = 40;
		formationTime = 8;
		brakeDistance = 15;
		precision = 10;
		steerAheadSimul = 1;
		steerAheadPlan = 2;
		predictTurnSimul = 1.5;
		predictTurnPlan = 2;
		minFireTime = 30;
		secondaryExplosion = 1;
		commanderCanSee = 63;
		driverCanSee = 62;
		gunnerCanSee = 63;
		incommingMisslieDetectionSystem = 16;
		lockDetectionSystem = 8;
		transportMaxWeapons = 4;
		transportMaxMagazines = 40;
		extCameraPosition[] = {0, 3, -15};
		weapons[] = {"SampleTankGun", "SampleMachineGun"};
		magazines[] = {"SampleTankShells", "SampleTankSmokeShells", "SampleMGBelt"};
		tracksSpeed = 1.4;
		selectionLeftOffset = "track_l";
		selectionRightOffset = "track_r";
		turnCoef = 1;
		// The base class Tank ends at 2.5. This tank adds a fourth forward gear of 1.8 and has to
		// repeat the others, because the array is replaced as a whole.
		gearBox[] = {-4, 0, 6, 4, 2.5, 1.8};
		fireDustEffect = "";
		alphaTracks = 0.8;
		memoryPointTrack1L = "track1_l";
		memoryPointTrack1R = "track1_r";
		memoryPointTrack2L = "track2_l";
		memoryPointTrack2R = "track2_r";
		memoryPointCargoLight = "cargo_light";
		soundEngine[] = {"\sounds\engine.wav", 0.5, 0.8, 500};
		soundEngineOnInt[] = {"\sounds\engine_start.wav", 0.3, 0.8, 200};
		soundEngineOnExt[] = {"\sounds\engine_start.wav", 0.7, 0.8, 400};
		soundEngineOffInt[] = {"\sounds\engine_stop.wav", 0.3, 0.8, 200};
		soundEngineOffExt[] = {"\sounds\engine_stop.wav", 0.7, 0.8, 400};
		soundDammage[] = {"\sounds\damage_alarm.wav", 0.4, 0.9, 100};
		soundCrash[] = {"\sounds\crash_metal.wav", 1, 1, 300};
		soundLandCrash[] = {"\sounds\crash_land.wav", 1, 1, 300};
		soundWaterCrash[] = {"\sounds\crash_water.wav", 1, 1, 300};
		crashWood[] = {"\sounds\crash_wood.wav", 1, 1, 300};
		crashBuilding[] = {"\sounds\crash_building.wav", 1, 1, 300};
		crashArmor[] = {"\sounds\crash_metal.wav", 1, 0.8, 300};
		// Names and weights again: the strings stand for the arrays crashWood, crashBuilding and
		// crashArmor above. One entry with weight 1 is chosen each time.
		soundWoodCrash[] = {"crashWood", 1};
		soundBuildingCrash[] = {"crashBuilding", 1};
		soundArmorCrash[] = {"crashArmor", 1};
		hasDriver = 1;
		hideProxyInCombat = 1;
		transportSoldier = 4;
		memoryPointsGetInDriver = "getin_driver";
		memoryPointsGetInDriverDir = "getin_driver_dir";
		memoryPointsGetInCargo = "getin_cargo";
		memoryPointsGetInCargoDir = "getin_cargo_dir";
		class HitPoints
		{
			class HitEngine
			{
				armor = 0.6;
				material = -1;
				name = "hull";
				passThrough = 1;
			};
			class HitHull
			{
				armor = 1;
				material = -1;
				name = "hull";
				passThrough = 1;
			};
			class HitLTrack
			{
				armor = 0.8;
				material = -1;
				name = "track_l";
				passThrough = 0;
			};
			class HitRTrack
			{
				armor = 0.8;
				material = -1;
				name = "track_r";
				passThrough = 0;
			};
		};
		class EventHandlers
		{
			// Small scripts run for each tank. _this holds the event's arguments, of which the
			// first is the tank. sampleTankPlaced is one shared variable, so with several tanks it
			// keeps the one that was set up last.
			init = "sampleTankPlaced = _this select 0";
			// Argument 4 of the event is the type of ammunition. The variable holds that of the
			// latest shot, whichever tank fired it.
			fired = "sampleTankLastAmmo = _this select 4";
		};
		class Animations
		{
			class Damper_1_l
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_1_l";
				axis = "damper_1_l";
				minValue = -0.1;
				maxValue = 0.3;
			};
			class Damper_2_l
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_2_l";
				axis = "damper_2_l";
				minValue = -0.1;
				maxValue = 0.3;
			};
			class Damper_1_r
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_1_r";
				axis = "damper_1_r";
				minValue = -0.1;
				maxValue = 0.3;
			};
			class Damper_2_r
			{
				type = "translationY";
				source = "damper";
				selection = "wheel_2_r";
				axis = "damper_2_r";
				minValue = -0.1;
				maxValue = 0.3;
			};
			class MainTurret
			{
				type = "direct";
				source = "mainTurret";
				selection = "turret";
				axisDir[] = {0, 1, 0};
				axisPos[] = {0, 1.7, -0.3};
				axisOffset = 0;
				// An angle of 720 degrees over a source range of 4π radians: one radian of the
				// source turns the selection by one radian. At source 0 the turret is half way, at
				// 360 degrees, which looks like rest; at 1.5708 it is at 0.625 × 720 = 450, a
				// quarter turn further. Widening one of the limits alone would break the
				// one-to-one relation.
				angle = 720;
				minValue = -6.2831853;
				maxValue = 6.2831853;
			};
			// Derives from MainTurret to keep the angle and the range and replaces the source, the
			// selection, the axis (now sideways, for elevation) and the pivot. axisPos is the
			// point the part turns about, in the model's own coordinates.
			class MainGun : MainTurret
			{
				source = "mainGun";
				selection = "gun";
				axisDir[] = {1, 0, 0};
				axisPos[] = {0, 2.05, 0.7};
			};
			class ObsTurret : MainTurret
			{
				source = "obsTurret";
				selection = "commander_turret";
				axisPos[] = {0.6, 2.75, -0.6};
			};
			class ObsGun : MainTurret
			{
				source = "obsGun";
				selection = "commander_gun";
				axisDir[] = {1, 0, 0};
				axisPos[] = {0.6, 2.95, -0.6};
			};
		};
		class Turrets
		{
			class MainTurret : NewTurret
			{
				body = "turret";
				soundServo[] = {"\sounds\servo.wav", 0.3, 1, 50};
				gun = "gun";
				gunBeg = "muzzle";
				gunEnd = "chamber";
				initTurn = 45;
				// The opening pose: 45 degrees round and 10 up. The elevation has to lie within
				// the inherited limits of -4 and 20.
				initElev = 10;
				memoryPointsGetInGunner = "getin_gunner";
				memoryPointsGetInGunnerDir = "getin_gunner_dir";
				primaryGunner = 1;
				forceHideGunner = 1;
				weapons[] = {"SampleTankGun", "SampleMachineGun"};
				magazines[] = {"SampleTankShells", "SampleTankSmokeShells", "SampleMGBelt"};
				class OpticsIn
				{
					// Two magnifications to switch between. Wide can still be zoomed within the
					// inherited range; Narrow sets the three fields to 0.12 and is fixed. The step
					// is 0.5 / 0.12, about four times closer.
					class Wide : ViewOptics
					{
						initFov = 0.5;
					};
					class Narrow : ViewOptics
					{
						initFov = 0.12;
						minFov = 0.12;
						maxFov = 0.12;
					};
				};
				class Turrets
				{
					// Nested in the main turret's own Turrets class, so it rides on that turret
					// and turns with it. It names its own sources (obsTurret, obsGun), which drive
					// the animations ObsTurret and ObsGun, and its own seat through proxyIndex 2.
					class CommanderTurret : NewTurret
					{
						body = "commander_turret";
						soundServo[] = {"\sounds\servo.wav", 0.2, 1.3, 30};
						gun = "commander_gun";
						memoryPointsGetInGunner = "getin_commander";
						memoryPointsGetInGunnerDir = "getin_commander_dir";
						animationSourceBody = "obsTurret";
						animationSourceGun = "obsGun";
						animationSourceHatch = "hatchCommander";
						proxyIndex = 2;
						gunnerName = "commander";
						gunnerAction = "ManActTankCommander";
						gunnerInAction = "ManActTankCommanderIn";
						minElev = -10;
						maxElev = 45;
						stabilizedInAxes = 3;
						primaryObserver = 1;
						// Overrides the 0 of the template: the commander gives the orders in this
						// tank and not the main gunner. The mortar, with a single seat, gives its
						// gunner this role.
						commanding = 1;
						outGunnerMayFire = 1;
						canHideGunner = 0;
						weapons[] = {"SampleMachineGun"};
						magazines[] = {"SampleMGBelt"};
					};
				};
			};
		};
		class MFD
		{
			class DriverGauges
			{
				// Three corners of the model fix the display's plane; the fourth follows from
				// them. The borders then keep 5 percent free at the sides and 10 percent above and
				// below.
				topLeft = "mfd_tl";
				topRight = "mfd_tr";
				bottomLeft = "mfd_bl";
				borderLeft = 0.05;
				borderRight = 0.05;
				borderTop = 0.1;
				borderBottom = 0.1;
				color[] = {0.2, 1, 0.2, 1};
				helmetMountedDisplay = 0;
				enableParallax = 0;
				class Bones
				{
					class TopLeft
					{
						// Bones are named points on the display, from 0, 0 at the top left to 1, 1
						// at the bottom right. The classes under Draw connect them by name, so a
						// renamed bone breaks the lines that use it.
						type = "fixed";
						pos[] = {0, 0};
					};
					class TopRight
					{
						type = "fixed";
						pos[] = {1, 0};
					};
					class BottomRight
					{
						type = "fixed";
						pos[] = {1, 1};
					};
					class BottomLeft
					{
						type = "fixed";
						pos[] = {0, 1};
					};
					class SpeedBase
					{
						type = "fixed";
						pos[] = {0, 1};
					};
					// A point that moves with a value. Speed 0 puts it at x 0, where SpeedBase
					// stands, and 70 at x 0.6; at 35 it is at 0.3. The bar is the line between the
					// two, so its length is the speed. The tank's top speed of 60 stays within the
					// scale.
					class Speed
					{
						type = "linear";
						source = "speed";
						min = 0;
						max = 70;
						minPos[] = {0, 1};
						maxPos[] = {0.6, 1};
					};
					class FuelBase
					{
						type = "fixed";
						pos[] = {0.95, 0.9};
					};
					// Upwards means a smaller y, so a full tank is at 0.1 and an empty one at 0.9.
					// Half full gives 0.5. FuelBase has the same place as the empty mark, which
					// makes the bar shrink to nothing.
					class Fuel
					{
						type = "linear";
						source = "fuel";
						min = 0;
						max = 1;
						minPos[] = {0.95, 0.9};
						maxPos[] = {0.95, 0.1};
					};
					// This point and HeadingFoot share source and range and differ in y (0 and
					// 0.3), so the line between them stays upright while it moves. A heading of 90
					// puts it at x 0.9 × 90 / 360 = 0.225.
					class HeadingTop
					{
						type = "linear";
						source = "heading";
						min = 0;
						max = 360;
						minPos[] = {0, 0};
						maxPos[] = {0.9, 0};
					};
					class HeadingFoot
					{
						type = "linear";
						source = "heading";
						min = 0;
						max = 360;
						minPos[] = {0, 0.3};
						maxPos[] = {0.9, 0.3};
					};
					class SpeedText
					{
						type = "fixed";
						pos[] = {0.05, 0.3};
					};
				};
				class Draw
				{
					class Frame
					{
						type = "line";
						// The first corner is repeated at the end to close the frame.
						points[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft", "TopLeft"};
					};
					class SpeedBar
					{
						type = "line";
						points[] = {"SpeedBase", "Speed"};
					};
					class FuelBar
					{
						type = "line";
						points[] = {"FuelBase", "Fuel"};
					};
					class HeadingMark
					{
						type = "line";
						points[] = {"HeadingTop", "HeadingFoot"};
					};
					class SpeedReadout
					{
						type = "text";
						source = "speed";
						pos = "SpeedText";
						scale = 0.5;
						// The value is rounded to whole numbers: 42.6 reads "43 km/h". The text
						// hangs on the bone SpeedText.
						format = "%.0f km/h";
					};
				};
			};
		};
	};
	// A standing weapon built on Tank to get its turret template. It has no driver, no fuel and no
	// cargo; the gunner's turret is the one place in it.
	class SampleMortar : Tank
	{
		scope = 2;
		displayName = "Sample mortar";
		displayNameShort = "Mortar";
		nameSound = "mortar";
		model = "\samples\mortar.t3d";
		vehicleClass = "Static";
		side = 1;
		textSingular = "mortar";
		textPlural = "mortars";
		armor = 40;
		cost = 50000;
		threat[] = {0.6, 0.6, 0};
		type = 1;
		maxSpeed = 1;
		fuelCapacity = 0;
		camouflage = 2;
		audible = 2;
		accuracy = 0.2;
		precision = 1;
		artilleryScanner = 1;
		hasDriver = 0;
		transportSoldier = 0;
		weapons[] = {};
		magazines[] = {};
		// Written without a base, and Tank has no animations to lose. MainTurret and MainGun use
		// the same scheme as in SampleTank with pivots of their own, close to the ground.
		class Animations
		{
			class MainTurret
			{
				type = "direct";
				source = "mainTurret";
				selection = "turret";
				axisDir[] = {0, 1, 0};
				axisPos[] = {0, 0.1, 0};
				axisOffset = 0;
				angle = 720;
				minValue = -6.2831853;
				maxValue = 6.2831853;
			};
			class MainGun : MainTurret
			{
				source = "mainGun";
				selection = "gun";
				axisDir[] = {1, 0, 0};
				axisPos[] = {0, 0.13, -0.17};
			};
		};
		class Turrets
		{
			class MainTurret : NewTurret
			{
				body = "turret";
				gun = "gun";
				gunBeg = "muzzle";
				gunEnd = "chamber";
				minElev = -5;
				// Steep fire is the point of this weapon, hence up to 85 degrees where the
				// template stops at 20.
				maxElev = 85;
				memoryPointsGetInGunner = "getin_gunner";
				memoryPointsGetInGunnerDir = "getin_gunner_dir";
				primaryGunner = 1;
				commanding = 1;
				canHideGunner = 0;
				weapons[] = {"SampleMortarTube"};
				magazines[] = {"SampleMortarShells"};
			};
		};
	};
	class SampleBoat : Ship
	{
		scope = 2;
		displayName = "Sample boat";
		displayNameShort = "Boat";
		nameSound = "boat";
		model = "\samples\boat.t3d";
		vehicleClass = "Ship";
		side = 1;
		textSingular = "boat";
		textPlural = "boats";
		armor = 30;
		cost = 40000;
		threat[] = {0, 0, 0};
		type = 0;
		maxSpeed = 50;
		fuelCapacity = 80;
		camouflage = 6;
		audible = 6;
		sensitivity = 2.5;
		irTarget = 1;
		nvTarget = 0;
		formationX = 20;
		formationZ = 40;
		brakeDistance = 30;
		precision = 15;
		transportMaxWeapons = 5;
		transportMaxMagazines = 20;
		extCameraPosition[] = {0, 3, -14};
		soundEngine[] = {"\sounds\engine.wav", 0.3, 1.4, 300};
		// The boat has one engine, so the left and the right effect use the same point of the
		// model.
		memoryPointsLeftEngineEffect = "engine";
		memoryPointsRightEngineEffect = "engine";
		class HitPoints
		{
			class HitEngine
			{
				armor = 0.6;
				material = -1;
				name = "motor";
				passThrough = 1;
			};
		};
	};
	class SampleMotorbike : Motorcycle
	{
		scope = 2;
		displayName = "Sample motorbike";
		displayNameShort = "Motorbike";
		nameSound = "motorbike";
		model = "\samples\motorbike.t3d";
		vehicleClass = "Car";
		destrType = 2;
		side = 1;
		textSingular = "motorbike";
		textPlural = "motorbikes";
		armor = 10;
		cost = 10000;
		threat[] = {0, 0, 0};
		type = 0;
		maxSpeed = 100;
		fuelCapacity = 20;
		camouflage = 4;
		audible = 5;
		sensitivity = 2;
		irTarget = 1;
		nvTarget = 0;
		formationX = 10;
		formationZ = 20;
		brakeDistance = 10;
		precision = 5;
		transportMaxWeapons = 0;
		transportMaxMagazines = 5;
		hasDriver = 1;
		crew = "SampleSoldier";
		transportSoldier = 0;
		extCameraPosition[] = {0, 2, -6};
		leftDustEffect = "SampleWheelDust";
		rightDustEffect = "SampleWheelDust";
		soundEngine[] = {"\sounds\engine.wav", 0.2, 1.6, 200};
		weapons[] = {"SampleHorn"};
		magazines[] = {};
		class Animations
		{
			class Wheel_f
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_f";
				axis = "axis_f";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Wheel_b
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_b";
				axis = "axis_b";
				angle0 = 0;
				angle1 = -6.2831853;
			};
		};
		// Empty lists: the motorbike does not exchange textures when damaged, unlike the truck.
		dammageHalf[] = {};
		dammageFull[] = {};
		class HitPoints
		{
			class HitEngine
			{
				armor = 0.5;
				material = -1;
				name = "engine";
				passThrough = 1;
			};
			class HitBody
			{
				armor = 1;
				material = -1;
				name = "frame";
				passThrough = 1;
			};
			class HitFuel
			{
				armor = 0.4;
				material = -1;
				name = "frame";
				passThrough = 1;
			};
			class HitRGlass
			{
				armor = 0.1;
				material = -1;
				name = "frame";
				passThrough = 0;
			};
			class HitLGlass
			{
				armor = 0.1;
				material = -1;
				name = "frame";
				passThrough = 0;
			};
			class HitFWheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_f";
				passThrough = 0;
			};
			class HitBWheel
			{
				armor = 0.3;
				material = -1;
				name = "wheel_b";
				passThrough = 0;
			};
		};
	};
	class SampleBicycle : SampleMotorbike
	{
		displayName = "Sample bicycle";
		displayNameShort = "Bicycle";
		textSingular = "bicycle";
		textPlural = "bicycles";
		// Turns the inherited motorbike into a bicycle for the simulation, which Motorcycle sets
		// to 0. The sound, the side and the scope stay those of the motorbike.
		isBicycle = 1;
		maxSpeed = 30;
		// Repeats the two wheels next to the new pedals, because the class replaces the
		// motorbike's Animations as a whole.
		class Animations
		{
			class Wheel_f
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_f";
				axis = "axis_f";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Wheel_b
			{
				type = "rotationX";
				source = "wheel";
				selection = "wheel_b";
				axis = "axis_b";
				angle0 = 0;
				angle1 = -6.2831853;
			};
			class Pedals
			{
				type = "rotationX";
				// The pedals follow a source of their own and not "wheel", so they can stand still
				// while the bicycle rolls.
				source = "pedals";
				selection = "pedals";
				axis = "axis_pedals";
				angle0 = 0;
				angle1 = -6.2831853;
			};
		};
		fuelCapacity = 0;
		armor = 5;
		cost = 500;
		audible = 1;
	};
	class SampleHelicopter : Helicopter
	{
		scope = 2;
		displayName = "Sample helicopter";
		displayNameShort = "Helicopter";
		nameSound = "helicopter";
		model = "\samples\helicopter.t3d";
		vehicleClass = "Air";
		side = 1;
		textSingular = "helicopter";
		textPlural = "helicopters";
		armor = 60;
		cost = 2000000;
		threat[] = {0.7, 0.7, 0.4};
		type = 2;
		maxSpeed = 280;
		fuelCapacity = 1200;
		camouflage = 40;
		audible = 30;
		sensitivity = 3;
		sensitivityEar = 0.003;
		irTarget = 1;
		nvTarget = 0;
		irScanRangeMin = 500;
		irScanRangeMax = 3000;
		irScanGround = 1;
		nightVision = 1;
		accuracy = 0.2;
		formationX = 50;
		formationZ = 100;
		formationTime = 10;
		brakeDistance = 100;
		precision = 50;
		steerAheadSimul = 2;
		steerAheadPlan = 4;
		predictTurnSimul = 2;
		predictTurnPlan = 3;
		minFireTime = 20;
		lockDetectionSystem = 8;
		incommingMisslieDetectionSystem = 16;
		extCameraPosition[] = {0, 4, -25};
		// Four weapons and, in the next line, a magazine for each in the same order.
		weapons[] = {"SampleMachineGun", "SampleRocketLauncher", "SampleRocketPod", "SampleFlareLauncher"};
		magazines[] = {"SampleMGBelt", "SampleRockets", "SampleRocketPodRockets", "SampleFlares"};
		soundEngine[] = {"\sounds\engine.wav", 0.6, 1.6, 900};
		class HitPoints
		{
			class HitHull
			{
				armor = 1;
				material = -1;
				name = "body";
				passThrough = 1;
			};
			class HitEngine
			{
				armor = 0.6;
				material = -1;
				name = "body";
				passThrough = 1;
			};
			class HitHRotor
			{
				armor = 0.3;
				material = -1;
				// The rotors are counted on the selections that the base class uses for drawing
				// them. They are weak (0.3) and keep their damage to themselves, so a helicopter
				// can lose a rotor with its hull nearly whole.
				name = "mainrotor";
				passThrough = 0;
			};
			class HitVRotor
			{
				armor = 0.3;
				material = -1;
				name = "tailrotor";
				passThrough = 0;
			};
			class HitAvionics
			{
				armor = 0.5;
				material = -1;
				name = "body";
				passThrough = 1;
			};
			class HitMissiles
			{
				armor = 0.5;
				material = -1;
				name = "body";
				passThrough = 1;
			};
			class HitRGlass
			{
				armor = 0.2;
				material = -1;
				name = "glass";
				passThrough = 0;
			};
			class HitLGlass
			{
				armor = 0.2;
				material = -1;
				name = "glass";
				passThrough = 0;
			};
		};
	};
	class SamplePlane : Plane
	{
		scope = 2;
		displayName = "Sample aeroplane";
		displayNameShort = "Aeroplane";
		nameSound = "plane";
		model = "\samples\plane.t3d";
		vehicleClass = "Air";
		side = 1;
		textSingular = "aeroplane";
		textPlural = "aeroplanes";
		armor = 40;
		cost = 3000000;
		threat[] = {0.5, 0.5, 0.8};
		type = 2;
		maxSpeed = 700;
		// Replaces the 0 of Plane. It lies well under the top speed of 700; the vertical take-off
		// version raises both.
		landingSpeed = 180;
		fuelCapacity = 1500;
		camouflage = 80;
		audible = 50;
		sensitivity = 3;
		sensitivityEar = 0.002;
		irTarget = 1;
		nvTarget = 0;
		irScanRangeMin = 1000;
		irScanRangeMax = 8000;
		nightVision = 1;
		accuracy = 0.1;
		formationX = 100;
		formationZ = 200;
		formationTime = 15;
		brakeDistance = 400;
		precision = 200;
		steerAheadSimul = 3;
		steerAheadPlan = 6;
		predictTurnSimul = 3;
		predictTurnPlan = 4;
		lockDetectionSystem = 8;
		incommingMisslieDetectionSystem = 16;
		extCameraPosition[] = {0, 5, -30};
		weapons[] = {"SampleRocketLauncher", "SampleFlareLauncher"};
		magazines[] = {"SampleRockets", "SampleFlares"};
		soundEngine[] = {"\sounds\engine.wav", 0.7, 2, 1500};
	};
	class SampleVtolPlane : SamplePlane
	{
		displayName = "Sample vertical take-off aeroplane";
		displayNameShort = "VTOL aeroplane";
		vtol = 3;
		maxSpeed = 1000;
		landingSpeed = 220;
	};
	class SampleParachute : ParachuteBase
	{
		scope = 1;
		displayName = "Sample parachute";
		model = "\samples\parachute.t3d";
		// Two animations replace a move graph: one for opening, one for falling away after the
		// landing.
		animationOpen = "\moves\anim\chute_open.rtm";
		animationDrop = "\moves\anim\chute_drop.rtm";
		memoryPointPilot = "pilot";
		side = 4;
		textSingular = "parachute";
		textPlural = "parachutes";
		armor = 5;
		cost = 100;
		threat[] = {0, 0, 0};
		type = 0;
		maxSpeed = 30;
		camouflage = 10;
		audible = 0.5;
		formationX = 10;
		formationZ = 10;
		brakeDistance = 5;
		precision = 5;
		enableRadio = 0;
	};
	class SampleBird : Bird
	{
		scope = 1;
		displayName = "Sample bird";
		model = "\samples\bird.t3d";
		Moves = "CfgMovesSampleBird";
		// Names a state machine of CfgFSMs, which alternates rest and flight. The heights and
		// speeds it flies with are inherited from Bird.
		fsm[] = {"SampleBirdFlight"};
		side = 4;
		textSingular = "bird";
		textPlural = "birds";
		armor = 1;
		cost = 0;
		threat[] = {0, 0, 0};
		type = 0;
		maxSpeed = 20;
		camouflage = 0.5;
		audible = 0.2;
		sensitivity = 1;
		irTarget = 0;
		nvTarget = 0;
		formationX = 5;
		formationZ = 5;
		brakeDistance = 2;
		precision = 2;
		enableRadio = 0;
		hideUnitInfo = 1;
	};
	// Another class name for the same bird, with just the shown name changed.
	class SeaGull : SampleBird
	{
		displayName = "Seagull";
	};
	class SampleShoreSound : All
	{
		scope = 1;
		displayName = "Sample shore sound";
		vehicleClass = "Sounds";
		// Names a class of CfgSFX, where the waves and gulls are mixed. The object itself has no
		// model.
		sound = "SampleShore";
	};
	class SampleMineItem : All
	{
		scope = 1;
		displayName = "Sample mine";
		vehicleClass = "Mines";
		// The object stands for a class of CfgAmmo. What explodes, and how strongly, is defined in
		// SampleMine there.
		ammo = "SampleMine";
	};
	class NVG_TargetBase : All
	{
		// scope 0 marks this as a base. The three classes below set scope 1 and a side and share
		// the light, the model and nvTarget. The laser targets are laid out in the same way.
		scope = 0;
		simulation = "nvmarker";
		model = "\samples\marker_dot.t3d";
		displayName = "Infrared marker";
		vehicleClass = "Objects";
		nvTarget = 1;
		armor = 2;
		class NVGMarker
		{
			diffuse[] = {0.6, 1, 0.6, 1};
			ambient[] = {0, 0, 0, 1};
			brightness = 0.4;
			blinking = 1;
			onlyInNvg = 1;
		};
	};
	class NVG_TargetE : NVG_TargetBase
	{
		scope = 1;
		side = 0;
	};
	class NVG_TargetW : NVG_TargetBase
	{
		scope = 1;
		side = 1;
	};
	class NVG_TargetC : NVG_TargetBase
	{
		scope = 1;
		side = 3;
	};
	class LaserTarget : All
	{
		scope = 0;
		simulation = "lasertarget";
		model = "\samples\marker_dot.t3d";
		displayName = "Laser target";
		vehicleClass = "Objects";
		laserTarget = 1;
		armor = 2;
	};
	class LaserTargetE : LaserTarget
	{
		scope = 1;
		side = 0;
	};
	class LaserTargetW : LaserTarget
	{
		scope = 1;
		side = 1;
	};
	class LaserTargetC : LaserTarget
	{
		scope = 1;
		side = 3;
	};
	class SampleArtilleryMarker : All
	{
		scope = 1;
		simulation = "artillerymarker";
		displayName = "Artillery marker";
		vehicleClass = "Objects";
		artilleryTarget = 1;
		armor = 2;
	};
	class ArtilleryTargetW : SampleArtilleryMarker
	{
		side = 0;
	};
	class ArtilleryTargetE : SampleArtilleryMarker
	{
		side = 1;
	};
	class ArtilleryTarget : SampleArtilleryMarker
	{
		side = 5;
	};
	class SampleFireplace : All
	{
		scope = 1;
		displayName = "Sample fireplace";
		simulation = "fire";
		model = "\samples\magazine.t3d";
		class effects
		{
			// The entries point to classes elsewhere by type: simulation "light" leads to
			// CfgLights, "particles" to CfgCloudlets. The three types named here exist for the
			// fireplace alone.
			class Light { simulation = "light"; type = "FireplaceLight"; };
			class Flames { simulation = "particles"; type = "FireplaceFlames"; };
			class Smoke { simulation = "particles"; type = "FireplaceSmoke"; };
		};
	};
	class SampleWall : All
	{
		scope = 2;
		displayName = "Sample wall";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\wall.t3d";
		armor = 200;
		destrType = "DestructBuilding";
	};
	class SampleAmmoCrate : All
	{
		scope = 2;
		displayName = "Sample ammunition crate";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\ammocrate.t3d";
		armor = 50;
		memoryPointSupply = "supply";
		supplyRadius = 1.5;
		side = 3;
		transportAmmo = 10000;
		transportMaxWeapons = 2;
		transportMaxMagazines = 20;
		class TransportMagazines
		{
			// Cargo is listed as a class for each kind with a name and a count. Twelve magazines
			// of the 20 that fit leave room for eight.
			class _xx_SampleRifleMag
			{
				magazine = "SampleRifleMag";
				count = 12;
			};
		};
	};
	class SampleBackpack : All
	{
		scope = 2;
		displayName = "Sample backpack";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\backpack.t3d";
		armor = 5;
		isbackpack = 1;
		memoryPointSupply = "supply";
		supplyRadius = 1;
		transportMaxWeapons = 1;
		transportMaxMagazines = 20;
	};
	class WeaponHolder : All
	{
		scope = 1;
		displayName = "";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\weaponholder.t3d";
		armor = 5;
		// Marks a holder for things lying on the ground. The weapons in it are shown on the
		// proxies of CfgNonAIVehicles because of showWeaponCargo in the next line.
		forceSupply = 1;
		showWeaponCargo = 1;
		transportMaxWeapons = 100;
		transportMaxMagazines = 100;
		transportMaxBackpacks = 100;
	};
	class SampleHouse : All
	{
		scope = 2;
		displayName = "Sample house";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\house.t3d";
		armor = 300;
		destrType = "DestructBuilding";
		// The steps of a collapse, each of a different kind. type is looked up by simulation: the
		// light in CfgLights, the smoke in CfgCloudlets, the sound in CfgSFX, the sinking in
		// CfgDestructPos and the blast in CfgDamageAround; the ruin names a model.
		class DestructionEffects
		{
			class Light { simulation = "light"; type = "ExplosionLight"; position = "chimney"; intensity = 0.5; interval = 1; lifeTime = 0.05; };
			class Smoke { simulation = "particles"; type = "HouseCollapseSmoke"; position = ""; intensity = 1; interval = 1; lifeTime = 0.4; };
			class Sound { simulation = "sound"; type = "HouseCollapse"; position = ""; intensity = 1; interval = 1; lifeTime = 0.1; };
			class Sinking { simulation = "destroy"; type = "DelayedSinking"; position = ""; intensity = 1; interval = 1; lifeTime = 0.25; };
			class Ruin { simulation = "ruin"; type = "\samples\house_ruin"; position = ""; intensity = 1; interval = 1; lifeTime = 1; };
			// Hurts what stands near. DamageAroundHouse turns the intensity into a hit of 10 × 2 =
			// 20 over a radius equal to the house's own (ratio 1).
			class Blast { simulation = "damageAround"; type = "DamageAroundHouse"; position = ""; intensity = 10; interval = 1; lifeTime = 1; };
		};
	};
	class Land_house_ruin : All
	{
		scope = 1;
		displayName = "House ruin";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\house_ruin.t3d";
		armor = 500;
		// The end of the chain: the ruin is what a broken house becomes and is not broken down
		// further.
		destrType = "DestructNo";
		class HitPoints
		{
			class HitWalls
			{
				armor = 1;
				material = -1;
				name = "walls";
				passThrough = 1;
			};
		};
	};
	class Land_watchhouse : All
	{
		scope = 1;
		displayName = "Watch house";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\watchhouse.t3d";
		armor = 400;
		ladders[] = {{"ladder1_top", "ladder1_bottom"}};
		// At a damage of 0.9 the watch house is exchanged for the ruin class of this name.
		// replaceDamagedHitpoints names the hit point HitWalls, which both classes define.
		replaceDamaged = "Land_house_ruin";
		replaceDamagedLimit = 0.9;
		replaceDamagedHitpoints[] = {"HitWalls"};
		class HitPoints
		{
			class HitWalls
			{
				armor = 1;
				material = -1;
				name = "walls";
				passThrough = 1;
			};
		};
	};
	class Land_church : All
	{
		scope = 1;
		displayName = "Chapel";
		vehicleClass = "Objects";
		simulation = "church";
		model = "\samples\church.t3d";
		armor = 800;
		destrType = "DestructBuilding";
	};
	class Land_fountain : All
	{
		scope = 1;
		displayName = "Fountain";
		vehicleClass = "Objects";
		simulation = "fountain";
		model = "\samples\fountain.t3d";
		armor = 300;
		// Names a class of CfgSounds, in contrast to the shore sound, which comes from CfgSFX.
		sound = "SampleFountainWater";
	};
	class SampleDoor : AllVehicles
	{
		scope = 2;
		displayName = "Sample gate";
		vehicleClass = "Objects";
		simulation = "door";
		hasDriver = 0;
		model = "\samples\door.t3d";
		armor = 50;
		side = 3;
	};
	class SampleTree : All
	{
		scope = 2;
		displayName = "Sample tree";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\tree.t3d";
		armor = 20;
		destrType = "DestructTree";
	};
	class HeliH : All
	{
		scope = 1;
		simulation = "house";
		displayName = "Helipad";
		vehicleClass = "Objects";
		side = 3;
		armor = 500;
	};
	class SampleHelipad : HeliH
	{
		scope = 2;
		displayName = "Sample helipad";
		model = "\samples\helipad.t3d";
	};
	class SampleFlagPole : All
	{
		scope = 2;
		displayName = "Sample flag pole";
		vehicleClass = "Objects";
		simulation = "flagcarrier";
		model = "\samples\flagpole.t3d";
		side = 3;
		armor = 100;
		memoryPointSupply = "action";
		supplyRadius = 2;
	};
	class SampleObserver : SampleSoldier
	{
		scope = 1;
		displayName = "Sample observer";
		model = "\samples\observer.t3d";
		// Clears the move graph inherited through Man, so the observer keeps the pose of his
		// model.
		moves = "";
	};
	class FxCartridge : All
	{
		scope = 1;
		displayName = "Spent case";
		model = "\samples\cartridge.t3d";
		simulation = "thing";
		armor = 1;
		cost = 0;
		threat[] = {0, 0, 0};
		// A spent case is removed after 10 seconds, which bounds their number in a long fight.
		// Touching the ground does not remove it earlier (disappearAtContact 0).
		timetolive = 10;
		disappearAtContact = 0;
		airRotation = 0.3;
		gravityFactor = 1;
		submerged = 0;
		submergeSpeed = 0;
	};
	class SampleLowWall : All
	{
		scope = 1;
		displayName = "Sample low wall";
		vehicleClass = "Objects";
		simulation = "house";
		model = "\samples\lowwall.t3d";
		armor = 100;
	};
};

class CfgFSMs
{
	// The group's behaviour in and out of combat. It begins in formation, goes to cover when
	// combat starts, moves on from there and takes cover again, and returns to formation from
	// either state when things calm down. finalStates is empty, so the machine runs as long as its
	// owner.
	class SampleFormation
	{
		initState = "Formation";
		finalStates[] = {};
		class States
		{
			class Formation
			{
				name = "in formation";
				class Init { function = "formationCleanUp"; parameters[] = {}; thresholds[] = {}; };
				class Links
				{
					class Engage
					{
						// Of the links whose condition holds, the one with the highest priority is
						// taken. This state has a single link, so the number matters just for
						// order and comparison.
						priority = 2;
						to = "Cover";
						class condition { function = "behaviourCombat"; parameters[] = {}; threshold = 0; };
						class action { function = "formationProvideCover"; parameters[] = {}; thresholds[] = {}; };
					};
				};
			};
			class Cover
			{
				name = "covering";
				class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
				class Links
				{
					// The prefix "1-" turns the condition round: the value 1 for combat becomes 0
					// and the other way about. With priority 4 it beats the three other links, so
					// a calm group does not first reload or pick a target.
					class Calm
					{
						priority = 4;
						to = "Formation";
						class condition { function = "1-behaviourCombat"; parameters[] = {}; threshold = 0; };
						class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
					};
					// Leads back to the same state. The action runs on the way, so reloading keeps
					// the unit in cover, and it comes before leaving (3 against 2).
					class Reload
					{
						priority = 3;
						to = "Cover";
						class condition { function = "reloadNeeded"; parameters[] = {}; threshold = 0; };
						class action { function = "reload"; parameters[] = {}; thresholds[] = {}; };
					};
					class Leave
					{
						priority = 2;
						to = "Advance";
						class condition { function = "formationCanLeaveCover"; parameters[] = {}; threshold = 0; };
						class action { function = "searchPath"; parameters[] = {2, 1}; thresholds[] = {}; };
					};
					// The lowest priority and a random delay: when nothing else applies, the unit
					// looks for another target now and then instead of standing still.
					class NextTarget
					{
						priority = 1;
						to = "Cover";
						class condition { function = "randomDelay"; parameters[] = {}; threshold = 0; };
						class action { function = "formationNextTarget"; parameters[] = {}; thresholds[] = {}; };
					};
				};
			};
			class Advance
			{
				name = "advancing";
				class Init { function = "formationCleanUp"; parameters[] = {}; thresholds[] = {}; };
				class Links
				{
					class Calm
					{
						priority = 3;
						to = "Formation";
						class condition { function = "1-behaviourCombat"; parameters[] = {}; threshold = 0; };
						class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
					};
					// Uses the opposite of the condition that led here. A unit told that it may no
					// longer leave cover goes back to covering, even before it reaches the next
					// place.
					class Settled
					{
						priority = 2;
						to = "Cover";
						class condition { function = "1-formationCanLeaveCover"; parameters[] = {}; threshold = 0; };
						class action { function = "formationProvideCover"; parameters[] = {}; thresholds[] = {}; };
					};
					class Reached
					{
						priority = 1;
						to = "Cover";
						class condition { function = "coverReached"; parameters[] = {}; threshold = 0; };
						class action { function = "formationProvideCover"; parameters[] = {}; thresholds[] = {}; };
					};
				};
			};
		};
	};
	// Two states that feed each other. The action of a link starts something, a wait or a flight,
	// and the condition in the next state watches for its end. Changing an action thus means
	// checking the condition on the other side.
	class SampleBirdFlight
	{
		initState = "Rest";
		finalStates[] = {};
		class States
		{
			class Rest
			{
				name = "resting";
				class Init { function = "stop"; parameters[] = {}; thresholds[] = {}; };
				class Links
				{
					class Rested
					{
						priority = 1;
						to = "Fly";
						class condition { function = "waitCompleted"; parameters[] = {}; threshold = 0; };
						class action { function = "randomMove"; parameters[] = {}; thresholds[] = {}; };
					};
				};
			};
			class Fly
			{
				name = "flying";
				class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
				class Links
				{
					class Arrived
					{
						priority = 1;
						to = "Rest";
						class condition { function = "moveCompleted"; parameters[] = {}; threshold = 0; };
						// The wait is started on the way into Rest, with 2 and 6 as its bounds.
						// Rest then leaves when waitCompleted reports the end.
						class action { function = "wait"; parameters[] = {2, 6}; thresholds[] = {}; };
					};
				};
			};
		};
	};
};

class CfgVoiceTypes
{
	class SampleVoice
	{
		// Where to look when a voice lacks a recording. The chain goes from this class to the
		// fallback and ends there, because its own entry is empty.
		alternative = "SampleVoiceFallback";
	};
	class SampleVoiceFallback
	{
		alternative = "";
	};
};
class CfgVoice
{
	default = "SampleVoiceA";
	voices[] = {"SampleVoiceA"};
	class SampleVoiceA
	{
		scope = 2;
		// Names the top-level class with the radio sentences and words. Both voices use the same
		// one, so they say the same phrases.
		protocol = "RadioProtocolSample";
		voiceType = "SampleVoice";
		identityTypes[] = {"Language_Sample"};
	};
	class SampleVoiceB
	{
		scope = 2;
		protocol = "RadioProtocolSample";
		voiceType = "SampleVoiceFallback";
		// Matches the tag in SampleSoldierEast. The west's men carry "Language_Sample" and get the
		// first voice.
		identityTypes[] = {"Language_Other"};
	};
};
class CfgTalkTopics
{
	class SampleCore
	{
		react = "";
	};
};

class CfgAmmo
{
	// The defaults of the ammunition, with scope 0. Damage, thrust, guidance and locks are off at
	// 0 and the sounds are empty, so a derived class states what it can do and leaves the rest
	// out.
	class Default
	{
		scope = 0;
		model = "";
		simulation = "";
		cartridge = "";
		proxyShape = "";
		cost = 0;
		hit = 0;
		indirectHit = 0;
		indirectHitRange = 1;
		maxControlRange = 0;
		maneuvrability = 0;
		trackOversteer = 1;
		trackLead = 0;
		thrust = 0;
		thrustTime = 0;
		initTime = 0;
		explosionTime = 0;
		fuseDistance = 0;
		maxSpeed = 0;
		sideAirFriction = 1;
		// The flight is worked out in steps of 0.05 s. A rifle bullet at 900 m/s moves 45 m in one
		// step, so a hit has to be looked for along the whole stretch and not at its end.
		simulationStep = 0.05;
		typicalSpeed = 900;
		visibleFire = 0;
		audibleFire = 0;
		visibleFireTime = 0;
		irLock = 0;
		laserLock = 0;
		nvLock = 0;
		artilleryLock = 0;
		airLock = 0;
		manualControl = 0;
		explosive = 0;
		caliber = 0;
		deflecting = 0;
		weaponLockSystem = 0;
		cmImmunity = 1;
		explosionEffects = "";
		craterEffects = "";
		class HitEffects
		{
		};
		effectsMissile = "";
		effectsSmoke = "";
		timeToLive = 10;
		hitGroundSoft[] = {};
		hitGroundHard[] = {};
		hitMan[] = {};
		hitArmor[] = {};
		hitIron[] = {};
		hitBuilding[] = {};
		hitFoliage[] = {};
		hitWood[] = {};
		hitGlass[] = {};
		hitGlassArmored[] = {};
		hitPlastic[] = {};
		hitConcrete[] = {};
		hitRubber[] = {};
		hitMetalplate[] = {};
		hitMetal[] = {};
		hitDefault[] = {};
		soundFly[] = {"", 1, 1};
		soundEngine[] = {"", 1, 1};
		supersonicCrackNear[] = {"", 1, 1};
		supersonicCrackFar[] = {"", 1, 1};
		tracerColor[] = {0.7, 0.7, 0.5, 0.04};
		tracerColorR[] = {0.7, 0.7, 0.5, 0.04};
		whistleDist = 0;
		whistleOnFire = 0;
	};
	class SampleRifleBullet : Default
	{
		simulation = "shotBullet";
		model = "\samples\tracer.t3d";
		hit = 8;
		indirectHit = 0;
		caliber = 0.5;
		deflecting = 20;
		typicalSpeed = 900;
		timeToLive = 3;
		// The glow begins 0.05 s after the shot and may last until 4 s. The bullet lives for 3 s,
		// so it stays visible to the end of its flight.
		tracerStartTime = 0.05;
		tracerEndTime = 4;
		tracerScale = 1;
		nvgOnly = 0;
		class HitEffects
		{
			// The member name is a surface class of CfgSurfaces and the value an effect class at
			// the top level. A hit on concrete therefore raises the small dust and smoke.
			SampleConcrete = "ImpactEffectsSmall";
		};
		visibleFire = 16;
		audibleFire = 16;
		visibleFireTime = 3;
		cost = 1;
		hitGroundSoft[] = {"soundHitSoft", 1};
		soundHitSoft[] = {"\samples\sound\hit_soft", 0.3, 1, 50};
		// Pairs of a sound array and its weight. The two sounds right below are equally likely
		// when a bullet passes.
		bulletFly[] = {"soundFly1", 0.5, "soundFly2", 0.5};
		soundFly1[] = {"\samples\sound\fly1", 0.2, 1, 50};
		soundFly2[] = {"\samples\sound\fly2", 0.2, 1, 50};
	};
	class SampleTankShell : Default
	{
		simulation = "shotShell";
		hit = 300;
		indirectHit = 100;
		indirectHitRange = 4;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		caliber = 6;
		typicalSpeed = 1200;
		timeToLive = 8;
		visibleFire = 40;
		audibleFire = 40;
		visibleFireTime = 5;
		cost = 300;
	};
	class SampleMortarShell : Default
	{
		simulation = "shotShell";
		hit = 80;
		indirectHit = 60;
		indirectHitRange = 8;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		caliber = 2;
		typicalSpeed = 200;
		// Long enough for high fire. At 200 m/s a shell shot straight up needs about 2 × 200 /
		// 9.81 = 41 s to come down, so it hits before its 60 s are over.
		timeToLive = 60;
		visibleFire = 20;
		audibleFire = 40;
		visibleFireTime = 3;
		cost = 100;
		artilleryLock = 1;
	};
	class SampleGrenade : Default
	{
		simulation = "shotShell";
		hit = 20;
		indirectHit = 14;
		indirectHitRange = 6;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		caliber = 1;
		deflecting = 30;
		typicalSpeed = 80;
		fuseDistance = 10;
		// The time has to be shorter than timeToLive, or the shell would be removed before it goes
		// off: 3 of 20 s here, 4 of 6 for the hand grenade, 20 of 30 for the satchel charge.
		explosionTime = 3;
		timeToLive = 20;
		visibleFire = 10;
		audibleFire = 20;
		cost = 10;
	};
	class SampleHandGrenadeAmmo : Default
	{
		simulation = "shotShell";
		hit = 12;
		indirectHit = 10;
		indirectHitRange = 7;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		// A caliber near zero keeps a thrown grenade from going through what it hits, so it
		// bounces instead. The smoke shell and the flare use the same value.
		caliber = 0.01;
		airFriction = -0.03;
		deflecting = 10;
		typicalSpeed = 25;
		explosionTime = 4;
		timeToLive = 6;
		visibleFire = 2;
		audibleFire = 2;
		cost = 20;
	};
	class SampleSatchelAmmo : Default
	{
		simulation = "shotTimeBomb";
		hit = 500;
		indirectHit = 100;
		indirectHitRange = 10;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		typicalSpeed = 0;
		explosionTime = 20;
		timeToLive = 30;
		cost = 200;
	};
	class SampleLaserAmmo : Default
	{
		simulation = "laserDesignate";
		hit = 0;
		typicalSpeed = 0;
		// About eleven and a half days, in practice without end: the laser spot lasts until it is
		// switched off.
		timeToLive = 1000000;
	};
	class SampleMissile : Default
	{
		simulation = "shotMissile";
		hit = 700;
		indirectHit = 200;
		indirectHitRange = 6;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		maxControlRange = 4000;
		maneuvrability = 16;
		irLock = 1;
		// The motor gives 300 for 2.5 s, which on its own would be 750, so maxSpeed cuts the speed
		// at 300 after about a second. The motor lights 0.2 s after the launch (initTime).
		thrust = 300;
		thrustTime = 2.5;
		initTime = 0.2;
		maxSpeed = 300;
		typicalSpeed = 300;
		timeToLive = 20;
		cost = 10000;
	};
	class SampleSmokeShell : Default
	{
		simulation = "shotSmoke";
		hit = 4;
		caliber = 0.01;
		explosionTime = 2;
		typicalSpeed = 25;
		timeToLive = 60;
		cost = 50;
		// Names an effect whose lifeTime is 60, equal to timeToLive here. Shortening one without
		// the other lets the smoke stop early or outlast its shell.
		effectsSmoke = "SampleSmokeShellEffects";
		smokeColor[] = {0.8, 0.8, 0.8, 1};
	};
	class SampleFlare : Default
	{
		simulation = "shotIlluminating";
		model = "\samples\flare.t3d";
		hit = 1;
		caliber = 0.01;
		typicalSpeed = 80;
		timeToLive = 25;
		cost = 20;
		lightColor[] = {1, 0.9, 0.6, 1};
		brightness = 8;
		size = 1;
	};
	class SampleCountermeasure : Default
	{
		simulation = "shotCM";
		hit = 0;
		typicalSpeed = 40;
		timeToLive = 4;
		thrustTime = 3;
		// The same number as weaponLockSystem of SampleGuidedMissile, which is how a decoy and a
		// missile fit together. A missile of another system would ignore it.
		weaponLockSystem = 2;
		effectsSmoke = "SampleCountermeasureEffects";
		cost = 5;
	};
	class SampleGuidedMissile : SampleMissile
	{
		manualControl = 1;
		maxControlRange = 3000;
		maneuvrability = 12;
		trackOversteer = 1;
		trackLead = 0.8;
		weaponLockSystem = 2;
		// Lower than the default of 1, so countermeasures have a chance to draw this missile away.
		cmImmunity = 0.7;
		sideAirFriction = 0.2;
	};
	class SampleRocket : Default
	{
		simulation = "shotRocket";
		hit = 300;
		indirectHit = 100;
		indirectHitRange = 5;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		// Compared with the missile there is no delay and no guidance. 400 for 1.5 s would reach
		// 600, and maxSpeed holds it at 500.
		thrust = 400;
		thrustTime = 1.5;
		initTime = 0;
		maxSpeed = 500;
		typicalSpeed = 400;
		timeToLive = 10;
		cost = 500;
	};
	class SamplePipeBomb : Default
	{
		simulation = "shotPipeBomb";
		hit = 500;
		indirectHit = 100;
		indirectHitRange = 10;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		typicalSpeed = 0;
		cost = 200;
	};
	class SampleShotgunPellets : Default
	{
		simulation = "shotSpread";
		hit = 4;
		caliber = 0.3;
		typicalSpeed = 400;
		timeToLive = 2;
		cost = 1;
	};
	class SampleNVGMarker : Default
	{
		simulation = "shotNVGMarker";
		hit = 1;
		typicalSpeed = 60;
		timeToLive = 15;
		cost = 10;
	};
	class SampleMine : Default
	{
		simulation = "shotMine";
		model = "\samples\mine.t3d";
		hit = 400;
		indirectHit = 400;
		indirectHitRange = 4;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
		cost = 200;
	};
	class FuelExplosion : Default
	{
		simulation = "shotShell";
		hit = 1000;
		indirectHit = 500;
		indirectHitRange = 10;
		explosive = 1;
		explosionEffects = "ExplosionEffects";
		craterEffects = "ImpactEffectsBig";
	};
};
class CfgCloudlets
{
	// The parent of most clouds here. A derived class changes what differs and inherits the rest,
	// so a change in this class alters the smoke, the splash and the flames too.
	class ImpactDust
	{
		particleShape = "samples\core\cloudletBasic";
		particleFSNtieth = 1;
		particleFSIndex = 0;
		particleFSFrameCount = 1;
		particleFSLoop = 0;
		animationName = "";
		particleType = "Billboard";
		onSurface = 1;
		onTimerScript = "";
		beforeDestroyScript = "";
		timerPeriod = 1;
		// Seconds between two particles. An interval of 0.05 and a life of 1.2 s keep about 24 of
		// them in the air at once, a number to watch when either value is changed.
		interval = 0.05;
		circleRadius = 0;
		circleVelocity[] = {0, 0, 0};
		lifeTime = 1.2;
		moveVelocity[] = {0, 1.5, 0};
		rotationVelocity = 0.5;
		// Weight and volume decide whether a particle rises. The lower the weight per volume, the
		// more it is lifted: 10 / 7.8 = 1.28 here, 10 / 7.9 = 1.27 for the smoke, 1 / 1.4 = 0.71
		// for the fire's smoke, and 20 for the water, which falls back.
		weight = 10;
		volume = 7.8;
		rubbing = 0.2;
		angle = 0;
		angleVar = 3.1416;
		// The entries are spread over the particle's life: it starts at 0.2, passes 0.8 and ends
		// at 1.2. The colours below work alike, and their last alpha is 0, so a particle fades out
		// instead of vanishing at once.
		size[] = {0.2, 0.8, 1.2};
		sizeVar = 0.2;
		color[] = {{0.45, 0.4, 0.3, 0.6}, {0.5, 0.45, 0.35, 0.3}, {0.5, 0.45, 0.35, 0}};
		colorVar[] = {0.05, 0.05, 0.05, 0};
		animationSpeed[] = {1};
		randomDirectionPeriod = 0.2;
		randomDirectionIntensity = 0.3;
		randomDirectionPeriodVar = 0;
		randomDirectionIntensityVar = 0;
		lifeTimeVar = 0.3;
		positionVar[] = {0.05, 0.05, 0.05};
		moveVelocityVar[] = {0.4, 0.4, 0.4};
		rotationVelocityVar = 0.2;
	};
	class ImpactSmoke : ImpactDust
	{
		interval = 0.1;
		lifeTime = 2.5;
		moveVelocity[] = {0, 0.8, 0};
		volume = 7.9;
		size[] = {0.3, 1.5, 2.5};
		color[] = {{0.4, 0.4, 0.4, 0.4}, {0.5, 0.5, 0.5, 0.2}, {0.5, 0.5, 0.5, 0}};
	};
	class SampleExhaust : ImpactSmoke
	{
		// An expression, so that a stronger engine smokes more. At intensity 0 the interval is
		// 0.05 / 0.05 = 1 s, at 1 it is about 0.048 s. The added 0.05 also keeps the divisor from
		// becoming zero.
		interval = "0.05 / (intensity + 0.05)";
		lifeTime = 1.5;
		// The start and the speed come from the vehicle: the exhaust point and its direction. The
		// 0.3 added to speedY lets the smoke drift upwards.
		position[] = {"positionX", "positionY", "positionZ"};
		moveVelocity[] = {"speedX", "speedY + 0.3", "speedZ"};
		size[] = {0.2, 0.7, 1.4};
		color[] = {{0.25, 0.25, 0.25, 0.5}, {0.35, 0.35, 0.35, 0.25}, {0.4, 0.4, 0.4, 0}};
	};
	class ExplosionSmoke : ImpactDust
	{
		interval = 0.04;
		lifeTime = 6;
		moveVelocity[] = {0, 3, 0};
		volume = 8;
		rubbing = 0.3;
		// Grows with the size of the blast. At intensity 1 the smoke swells from 2 over 6 to 9.
		size[] = {"1 + intensity", "3 + intensity * 3", "5 + intensity * 4"};
		color[] = {{0.15, 0.14, 0.12, 0.8}, {0.3, 0.3, 0.3, 0.5}, {0.4, 0.4, 0.4, 0}};
		positionVar[] = {0.5, 0.3, 0.5};
		moveVelocityVar[] = {1.5, 1, 1.5};
		lifeTimeVar = 1.5;
	};
	class SampleGrenadeSmoke : ImpactDust
	{
		interval = 0.08;
		// The thickest cloud of the list: a life of 12 s at an interval of 0.08 keeps about 150
		// particles alive for a single smoke shell.
		lifeTime = 12;
		moveVelocity[] = {0, 1, 0};
		volume = 8;
		rubbing = 0.4;
		size[] = {1, 4, 7};
		color[] = {{0.8, 0.8, 0.8, 0.8}, {0.8, 0.8, 0.8, 0.5}, {0.8, 0.8, 0.8, 0}};
		positionVar[] = {0.2, 0.1, 0.2};
		moveVelocityVar[] = {0.5, 0.3, 0.5};
		lifeTimeVar = 2;
	};
	class SampleCountermeasureSmoke : ImpactDust
	{
		interval = 0.05;
		lifeTime = 2;
		moveVelocity[] = {0, 0, 0};
		// Switched off because countermeasures burn in the air, where there is no ground to settle
		// on.
		onSurface = 0;
		size[] = {0.5, 1.5};
		color[] = {{0.9, 0.9, 0.9, 0.6}, {0.9, 0.9, 0.9, 0}};
	};
	class ExplosionDust : ImpactDust
	{
		interval = 0.05;
		lifeTime = 3;
		moveVelocity[] = {0, 4, 0};
		size[] = {"0.5 + intensity", "2 + intensity * 3"};
		moveVelocityVar[] = {3, 2, 3};
	};
	class WaterSplash : ImpactDust
	{
		particleShape = "samples\core\cloudletWater";
		interval = 0.02;
		lifeTime = 1;
		moveVelocity[] = {0, 5, 0};
		weight = 20;
		volume = 1;
		rubbing = 0.05;
		size[] = {0.3, 0.8};
		color[] = {{0.9, 0.95, 1, 0.7}, {0.9, 0.95, 1, 0}};
		colorVar[] = {0, 0, 0, 0};
		moveVelocityVar[] = {1, 1.5, 1};
		randomDirectionIntensity = 0;
	};
	class DestructedEngineSmoke
	{
		// An older form with fields of its own, where fading in, lasting and fading out are
		// separate times: 0.1, 2 and 1.5 s. Nothing is inherited from ImpactDust. Explosion is
		// written in this form as well.
		interval = 0.1;
		cloudletShape = "samples\core\cloudletBasic";
		cloudletDuration = 2;
		cloudletAnimPeriod = 1;
		cloudletSize = 1;
		cloudletAlpha = 1;
		cloudletGrowUp = 0.5;
		cloudletFadeIn = 0.1;
		cloudletFadeOut = 1.5;
		cloudletAccY = 3;
		cloudletMinYSpeed = 1;
		cloudletMaxYSpeed = 5;
		initT = 0;
		deltaT = 0;
		cloudletColor[] = {0.15, 0.15, 0.12, 1};
		density = 1;
		size = 1;
		timeToLive = 60;
		in = 1;
		out = 10;
		initYSpeed = 3;
		// Colours by temperature in rising order of maxT, here from dark grey to a lighter one.
		// The explosion's table goes from bright yellow to dull red.
		class Table
		{
			class T0 { maxT = 0; color[] = {0.2, 0.2, 0.18, 1}; };
			class T1 { maxT = 2; color[] = {0.5, 0.5, 0.48, 1}; };
		};
	};
	class DefaultSmoke : DestructedEngineSmoke
	{
		cloudletColor[] = {0.4, 0.4, 0.4, 1};
		timeToLive = 30;
	};
	class Explosion
	{
		interval = 0.05;
		cloudletShape = "samples\core\cloudletFire";
		cloudletDuration = 0.6;
		cloudletAnimPeriod = 1;
		cloudletSize = 1.5;
		cloudletAlpha = 1;
		cloudletGrowUp = 0.1;
		cloudletFadeIn = 0.01;
		cloudletFadeOut = 0.4;
		cloudletAccY = 1;
		cloudletMinYSpeed = 0.5;
		cloudletMaxYSpeed = 4;
		initT = 0;
		deltaT = 0;
		cloudletColor[] = {1, 0.7, 0.3, 1};
		size = 1;
		sourceSize = 1;
		class Table
		{
			class T0 { maxT = 0; color[] = {1, 0.8, 0.4, 1}; };
			class T1 { maxT = 0.6; color[] = {0.6, 0.2, 0.05, 1}; };
		};
	};
	class FireplaceFlames : ImpactDust
	{
		particleShape = "samples\core\cloudletFire";
		interval = 0.02;
		lifeTime = 1.2;
		moveVelocity[] = {0, 0.4, 0};
		weight = 1;
		volume = 1.05;
		rubbing = 0.5;
		// The start of the flame follows the fire's power, while the tip stays at 0.6. A fire with
		// power 1 narrows from 1.4 to 0.6 at the top.
		size[] = {"1.1 * power", "1.4 * power", 0.6};
		sizeVar = 0.2;
		color[] = {{1, 0.8, 0.35, 1}, {1, 0.5, 0.1, 0.9}, {0.8, 0.25, 0.05, 0}};
		colorVar[] = {0, 0, 0, 0};
		lifeTimeVar = 0.2;
		positionVar[] = {0.3, 0.05, 0.3};
		moveVelocityVar[] = {0.1, 0.2, 0.1};
		randomDirectionIntensity = 0.05;
	};
	class HouseCollapseSmoke : ImpactDust
	{
		interval = 0.1;
		lifeTime = 4;
		moveVelocity[] = {0, 1, 0};
		weight = 1;
		volume = 1.3;
		size[] = {2, 5, 8};
		color[] = {{0.45, 0.42, 0.38, 0.6}, {0.5, 0.48, 0.45, 0.3}, {0.55, 0.55, 0.55, 0}};
		positionVar[] = {3, 1, 3};
		moveVelocityVar[] = {0.5, 0.5, 0.5};
	};
	class FireplaceSmoke : ImpactDust
	{
		interval = 0.15;
		lifeTime = 5;
		moveVelocity[] = {0, 1.5, 0};
		weight = 1;
		volume = 1.4;
		size[] = {0.5, 2, 4};
		color[] = {{0.3, 0.3, 0.3, 0.4}, {0.45, 0.45, 0.45, 0.2}, {0.5, 0.5, 0.5, 0}};
		positionVar[] = {0.2, 0.1, 0.2};
		moveVelocityVar[] = {0.3, 0.3, 0.3};
	};
};
class CfgDestructPos
{
	class DelayedSinking
	{
		// Splits the time given by the effect. The house passes 0.25, so it stands for 0.1 and
		// sinks for 0.15; the two factors add up to 1 so that the whole time is used.
		timeBeforeHiding = "0.4 * lifeTime";
		hideDuration = "0.6 * lifeTime";
	};
};
class CfgDamageAround
{
	class DamageAroundHouse
	{
		radiusRatio = 1;
		indirectHit = "intensity * 2";
	};
};
class CfgDestroy
{
	class EngineHit
	{
		sound[] = {"", 1, 1};
	};
	class TreeHit
	{
		sound[] = {"", 1, 1};
	};
	class BuildingHit
	{
		sound[] = {"", 1, 1};
	};
};
class CfgLights
{
	class ExplosionLight
	{
		color[] = {1, 0.6, 0.3};
		ambient[] = {0.2, 0.12, 0.05, 1};
		// The intensity comes from the entry that uses the light: 1 in ExplosionEffects gives 4,
		// and 0.5 in SampleHouse gives 2.
		brightness = "intensity * 4";
	};
	class FireplaceLight
	{
		position[] = {0, 0.5, 0};
		diffuse[] = {1, 0.55, 0.2};
		ambient[] = {0.1, 0.05, 0.02, 1};
		// A product, so a fire that is out (burning 0) gives no light whatever its power is.
		brightness = "0.5 * burning * power";
	};
};
// The first of the effect lists, all built alike: simulation says what kind of thing is made, type
// names its class and lifeTime says for how long it is produced. Ammunition and vehicles refer to
// a list by its class name.
class ImpactEffectsSmall
{
	class Dust
	{
		simulation = "particles";
		type = "ImpactDust";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		// The time during which particles are made, not the time they stay. In 0.1 s ImpactDust
		// gives about two particles, and each then lives for its own 1.2 s.
		lifeTime = 0.1;
	};
	class Smoke
	{
		simulation = "particles";
		type = "ImpactSmoke";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.2;
	};
};
class ImpactEffectsBig
{
	class Dust
	{
		simulation = "particles";
		type = "ExplosionDust";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.3;
	};
	class Smoke
	{
		simulation = "particles";
		type = "ImpactSmoke";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 1;
	};
};
class ImpactEffectsWater
{
	class Splash
	{
		simulation = "particles";
		type = "WaterSplash";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.2;
	};
};
class SampleWheelDust
{
	class Dust
	{
		simulation = "particles";
		type = "ImpactDust";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.1;
	};
};
class SampleWheelSplash
{
	class Splash
	{
		simulation = "particles";
		type = "WaterSplash";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.2;
	};
};
class SampleExhaustSmoke
{
	class Smoke
	{
		simulation = "particles";
		// Shared with SampleScudEffect, which lets the same smoke run for 0.5 s instead of 0.2.
		type = "SampleExhaust";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.2;
	};
};
class SampleScudEffect
{
	class Smoke
	{
		simulation = "particles";
		type = "SampleExhaust";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.5;
	};
};
class ExplosionEffects
{
	class Smoke
	{
		simulation = "particles";
		type = "ExplosionSmoke";
		position[] = {0, 0.5, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.5;
	};
	class Light
	{
		simulation = "light";
		type = "ExplosionLight";
		position[] = {0, 1, 0};
		intensity = 1;
		interval = 1;
		lifeTime = 0.3;
	};
};
class SampleSmokeShellEffects
{
	class Smoke
	{
		simulation = "particles";
		type = "SampleGrenadeSmoke";
		position[] = {0, 0.2, 0};
		intensity = 1;
		interval = 1;
		// Lasts as long as the smoke shell itself. The last particles live another 12 s, so the
		// cloud thins out after the shell has gone.
		lifeTime = 60;
	};
};
class SampleCountermeasureEffects
{
	class Smoke
	{
		simulation = "particles";
		type = "SampleCountermeasureSmoke";
		position[] = {0, 0, 0};
		intensity = 1;
		interval = 1;
		// Equal to the timeToLive of SampleCountermeasure, so the trail ends with the burning
		// decoy.
		lifeTime = 4;
	};
};
class CfgCloth
{
	class flag
	{
		// The cloth is a net of 10 by 8 points, 80 in all, joined by springs. More points make
		// finer folds and more work for each step.
		colPoints = 10;
		rowPoints = 8;
		// 50 steps a second. Stiff springs (stretchCoef 300) need short steps, since a longer one
		// lets the points overshoot and the cloth begin to shake.
		stepSize = 0.02;
		stretchCoef = 300;
		fricCoef = 0.8;
		windCoef = 1.5;
		gravCoef = 0.6;
	};
};
class CfgSFX
{
	class Preview
	{
		speech[] = {"\sounds\preview_speech.wss", 1, 1};
		effect[] = {"\sounds\horn.wav", 1, 1};
		music[] = {"\sounds\music.ogg", 1, 1};
	};
	class SampleShore
	{
		// Lists the arrays to draw from. In each array the number after the distance is the
		// chance: 0.6 for the waves and 0.2 for the gulls. The remaining 0.2 goes to empty, a
		// pause without sound. The last three numbers are the shortest, usual and longest break
		// before the next draw.
		sounds[] = {"waves", "gulls"};
		waves[] = {"sound\shore_waves.wss", 0.3, 1, 80, 0.6, 2, 5, 9};
		gulls[] = {"sound\shore_gulls.wss", 0.2, 1, 120, 0.2, 5, 10, 20};
		empty[] = {"", 0, 0, 0, 0, 2, 5, 9};
	};
	class Church
	{
		smallBell[] = {"\sounds\bell_small.wav", 1, 1, 900};
		largeBell[] = {"\sounds\bell_large.wav", 1, 1, 1500};
	};
	class HouseCollapse
	{
		sounds[] = {"rumble"};
		// Chance 1 and no breaks, so the one entry is taken at once. Its file name is empty, as a
		// placeholder for a sound.
		rumble[] = {"", 1, 1, 300, 1, 0, 0, 0};
		empty[] = {"", 0, 0, 0, 0, 0, 0, 0};
	};
};
class CfgSounds
{
	class SampleFountainWater
	{
		sound[] = {"\sounds\fountain.wav", 0.2, 1, 40};
	};
	class SampleRadioCall
	{
		sound[] = {"sound\speech\radio_call.wss", 1, 1};
		// Shows the text even where subtitles are switched off. The titles alternate between a
		// time and the line spoken from then on.
		forceTitles = 1;
		titles[] = {{0, 20}, "Harbour patrol, report in.", 20, "All quiet on the quay."};
	};
};
class RscTitlesText
{
	fontBasic = "SampleSans";
	sizeExBasic = 0.04;
	fontDown = "SampleSans";
	sizeExDown = 0.04;
	// Moves titles of the "Down" kind towards the lower edge. The service titles in CfgCutScenes
	// are of that kind.
	offsetDown = 0.3;
};

class cfgGroupIcons
{
  // The lines from here on name an icon, its size in pixels and whether it casts a shadow; the
  // class name is what a script asks for.
  class SampleInfantry { icon = "\samples\data\group_inf_ca.tac"; size = 26; shadow = 1; };
};
// One class for each side with the same nine formations. The four copies are equal, so a change
// meant for everyone has to be made four times.
class cfgFormations
{
  class West
  {
    // An entry reads: the unit it refers to, steps to the right, steps forward and an angle. Fixed
    // places the first units, and Pattern is repeated for the rest. Here the leader stands at the
    // origin and each further unit refers to the one before it (-1) and stands one step behind.
    class Column { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 0, -1, 0}}; };
    class StaggeredColumn { Fixed[] = {{-1, 0, 0, 0}, {0, 1, -1, 0}}; Pattern[] = {{-2, 0, -2, 0}, {-2, 1, -2, 0}}; };
    // Units 1 and 2 stand one step behind the leader, to the left and right. The pattern then
    // refers two units back: unit 3 goes one step left and back from unit 1, so it is at -2, -2.
    // With the soldier's spacing of 5 m that is 10 m to the side and 10 m behind. The angle of 0.5
    // radians turns the men outwards by about 29 degrees.
    class Wedge { Fixed[] = {{-1, 0, 0, 0}, {0, -1, -1, -0.5}, {0, 1, -1, 0.5}}; Pattern[] = {{-2, -1, -1, -0.5}, {-2, 1, -1, 0.5}}; };
    class EcholonLeft { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, -1, -1, -0.5}}; };
    class EcholonRight { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 1, -1, 0.5}}; };
    // The wedge turned round: the steps forward are positive, so the wings run ahead of the
    // leader.
    class Vee { Fixed[] = {{-1, 0, 0, 0}, {0, -1, 1, -0.5}, {0, 1, 1, 0.5}}; Pattern[] = {{-2, -1, 1, -0.5}, {-2, 1, 1, 0.5}}; };
    class Line { Fixed[] = {{-1, 0, 0, 0}, {0, 1, 0, 0}}; Pattern[] = {{-2, -1, 0, 0}, {-1, 1, 0, 0}}; };
    // Four fixed places looking ahead, left, right and back (0, -1.57, 1.57 and 3.14 radians). The
    // pattern refers four units back and three steps behind, so unit 4 begins a new diamond just
    // after the last man of the first one at -2.
    class Diamond { Fixed[] = {{-1, 0, 0, 0}, {0, -1, -1, -1.57}, {0, 1, -1, 1.57}, {0, 0, -2, 3.14}}; Pattern[] = {{-4, 0, -3, 0}}; };
    // The column at half the distance: 0.5 instead of 1 step between the men.
    class File { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 0, -0.5, 0}}; };
  };
  class East
  {
    class Column { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 0, -1, 0}}; };
    class StaggeredColumn { Fixed[] = {{-1, 0, 0, 0}, {0, 1, -1, 0}}; Pattern[] = {{-2, 0, -2, 0}, {-2, 1, -2, 0}}; };
    class Wedge { Fixed[] = {{-1, 0, 0, 0}, {0, -1, -1, -0.5}, {0, 1, -1, 0.5}}; Pattern[] = {{-2, -1, -1, -0.5}, {-2, 1, -1, 0.5}}; };
    class EcholonLeft { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, -1, -1, -0.5}}; };
    class EcholonRight { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 1, -1, 0.5}}; };
    class Vee { Fixed[] = {{-1, 0, 0, 0}, {0, -1, 1, -0.5}, {0, 1, 1, 0.5}}; Pattern[] = {{-2, -1, 1, -0.5}, {-2, 1, 1, 0.5}}; };
    class Line { Fixed[] = {{-1, 0, 0, 0}, {0, 1, 0, 0}}; Pattern[] = {{-2, -1, 0, 0}, {-1, 1, 0, 0}}; };
    class Diamond { Fixed[] = {{-1, 0, 0, 0}, {0, -1, -1, -1.57}, {0, 1, -1, 1.57}, {0, 0, -2, 3.14}}; Pattern[] = {{-4, 0, -3, 0}}; };
    class File { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 0, -0.5, 0}}; };
  };
  class Guer
  {
    class Column { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 0, -1, 0}}; };
    class StaggeredColumn { Fixed[] = {{-1, 0, 0, 0}, {0, 1, -1, 0}}; Pattern[] = {{-2, 0, -2, 0}, {-2, 1, -2, 0}}; };
    class Wedge { Fixed[] = {{-1, 0, 0, 0}, {0, -1, -1, -0.5}, {0, 1, -1, 0.5}}; Pattern[] = {{-2, -1, -1, -0.5}, {-2, 1, -1, 0.5}}; };
    class EcholonLeft { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, -1, -1, -0.5}}; };
    class EcholonRight { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 1, -1, 0.5}}; };
    class Vee { Fixed[] = {{-1, 0, 0, 0}, {0, -1, 1, -0.5}, {0, 1, 1, 0.5}}; Pattern[] = {{-2, -1, 1, -0.5}, {-2, 1, 1, 0.5}}; };
    class Line { Fixed[] = {{-1, 0, 0, 0}, {0, 1, 0, 0}}; Pattern[] = {{-2, -1, 0, 0}, {-1, 1, 0, 0}}; };
    class Diamond { Fixed[] = {{-1, 0, 0, 0}, {0, -1, -1, -1.57}, {0, 1, -1, 1.57}, {0, 0, -2, 3.14}}; Pattern[] = {{-4, 0, -3, 0}}; };
    class File { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 0, -0.5, 0}}; };
  };
  class Civ
  {
    class Column { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 0, -1, 0}}; };
    class StaggeredColumn { Fixed[] = {{-1, 0, 0, 0}, {0, 1, -1, 0}}; Pattern[] = {{-2, 0, -2, 0}, {-2, 1, -2, 0}}; };
    class Wedge { Fixed[] = {{-1, 0, 0, 0}, {0, -1, -1, -0.5}, {0, 1, -1, 0.5}}; Pattern[] = {{-2, -1, -1, -0.5}, {-2, 1, -1, 0.5}}; };
    class EcholonLeft { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, -1, -1, -0.5}}; };
    class EcholonRight { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 1, -1, 0.5}}; };
    class Vee { Fixed[] = {{-1, 0, 0, 0}, {0, -1, 1, -0.5}, {0, 1, 1, 0.5}}; Pattern[] = {{-2, -1, 1, -0.5}, {-2, 1, 1, 0.5}}; };
    class Line { Fixed[] = {{-1, 0, 0, 0}, {0, 1, 0, 0}}; Pattern[] = {{-2, -1, 0, 0}, {-1, 1, 0, 0}}; };
    class Diamond { Fixed[] = {{-1, 0, 0, 0}, {0, -1, -1, -1.57}, {0, 1, -1, 1.57}, {0, 0, -2, 3.14}}; Pattern[] = {{-4, 0, -3, 0}}; };
    class File { Fixed[] = {{-1, 0, 0, 0}}; Pattern[] = {{-1, 0, -0.5, 0}}; };
  };
};

class RadioChannels
{
  // The channels differ in level, a number that is used once for each, from 0 for direct speech to
  // 5 for the global channel. The pauses are in seconds and separate words, digits and unit
  // numbers, so that joined recordings do not run together.
  class GlobalChannel { level = 5; noise = ""; micOuts = ""; pauseAfterWord = 0.05; pauseInNumber = 0.02; pauseAfterNumber = 0.1; pauseInUnitList = 0.05; pauseAfterUnitList = 0.1; };
  class SideChannel { level = 1; noise = ""; micOuts = ""; pauseAfterWord = 0.05; pauseInNumber = 0.02; pauseAfterNumber = 0.1; pauseInUnitList = 0.05; pauseAfterUnitList = 0.1; };
  class CommandChannel { level = 2; noise = ""; micOuts = ""; pauseAfterWord = 0.05; pauseInNumber = 0.02; pauseAfterNumber = 0.1; pauseInUnitList = 0.05; pauseAfterUnitList = 0.1; };
  class GroupChannel { level = 3; noise = ""; micOuts = ""; pauseAfterWord = 0.05; pauseInNumber = 0.02; pauseAfterNumber = 0.1; pauseInUnitList = 0.05; pauseAfterUnitList = 0.1; };
  class VehicleChannel { level = 4; noise = ""; micOuts = ""; pauseAfterWord = 0.05; pauseInNumber = 0.02; pauseAfterNumber = 0.1; pauseInUnitList = 0.05; pauseAfterUnitList = 0.1; };
  // The one channel with sound3D: speech comes from the place where the speaker stands instead of
  // from a radio.
  class DirectSpeakingChannel { level = 0; noise = ""; micOuts = ""; sound3D = 1; pauseAfterWord = 0.05; pauseInNumber = 0.02; pauseAfterNumber = 0.1; pauseInUnitList = 0.05; pauseAfterUnitList = 0.1; };
};
class CfgHQIdentities
{
	class Base
	{
		name = "Harbour command";
		// Has to name a voice of CfgVoice. pitch 1 leaves that voice unchanged.
		speaker = "SampleVoiceA";
		pitch = 1.0;
	};
};
class CfgRadio
{
	class PatrolCall
	{
		name = "Patrol call";
		title = "Harbour patrol, report in.";
		// No recording, so the call consists of its title alone.
		sound[] = {};
	};
};
// What the voices can say. A sentence class picks one of its versions, the version lists words in
// speech, and each word is looked up in the class of Words that wordsClass names. The text beside
// it is what is shown on the screen.
class RadioProtocolSample
{
	class NormalCommand
	{
		// Messages waiting to be sent are sorted by these classes. The more important ones have
		// the higher priority and the shorter timeout, after which the message is dropped as out
		// of date.
		priority = 1;
		timeout = 30;
	};
	class UrgentCommand
	{
		priority = 2;
		timeout = 20;
	};
	class Failure
	{
		priority = 3;
		timeout = 20;
	};
	class Words
	{
		class Normal
		{
			// The keys are the vocabulary: a word used in a speech list must appear here under the
			// same spelling. Digits with the ending 2 are recordings of their own beside the plain
			// ones. Each entry gives the file, the volume and the pitch.
			zero2[] = {"sound\radio\zero2.wss", 1, 1};
			one2[] = {"sound\radio\one2.wss", 1, 1};
			two2[] = {"sound\radio\two2.wss", 1, 1};
			three2[] = {"sound\radio\three2.wss", 1, 1};
			four2[] = {"sound\radio\four2.wss", 1, 1};
			five2[] = {"sound\radio\five2.wss", 1, 1};
			six2[] = {"sound\radio\six2.wss", 1, 1};
			seven2[] = {"sound\radio\seven2.wss", 1, 1};
			eight2[] = {"sound\radio\eight2.wss", 1, 1};
			nine2[] = {"sound\radio\nine2.wss", 1, 1};
			one[] = {"sound\radio\one.wss", 1, 1};
			two[] = {"sound\radio\two.wss", 1, 1};
			three[] = {"sound\radio\three.wss", 1, 1};
			four[] = {"sound\radio\four.wss", 1, 1};
			five[] = {"sound\radio\five.wss", 1, 1};
			six[] = {"sound\radio\six.wss", 1, 1};
			seven[] = {"sound\radio\seven.wss", 1, 1};
			eight[] = {"sound\radio\eight.wss", 1, 1};
			nine[] = {"sound\radio\nine.wss", 1, 1};
			ten[] = {"sound\radio\ten.wss", 1, 1};
			eleven[] = {"sound\radio\eleven.wss", 1, 1};
			twelve[] = {"sound\radio\twelve.wss", 1, 1};
			thirteen[] = {"sound\radio\thirteen.wss", 1, 1};
			fourteen[] = {"sound\radio\fourteen.wss", 1, 1};
			fifteen[] = {"sound\radio\fifteen.wss", 1, 1};
			sixteen[] = {"sound\radio\sixteen.wss", 1, 1};
			seventeen[] = {"sound\radio\seventeen.wss", 1, 1};
			eighteen[] = {"sound\radio\eighteen.wss", 1, 1};
			nineteen[] = {"sound\radio\nineteen.wss", 1, 1};
			twenty[] = {"sound\radio\twenty.wss", 1, 1};
			thirty[] = {"sound\radio\thirty.wss", 1, 1};
			forty[] = {"sound\radio\forty.wss", 1, 1};
			fifty[] = {"sound\radio\fifty.wss", 1, 1};
			sixty[] = {"sound\radio\sixty.wss", 1, 1};
			seventy[] = {"sound\radio\seventy.wss", 1, 1};
			eighty[] = {"sound\radio\eighty.wss", 1, 1};
			ninety[] = {"sound\radio\ninety.wss", 1, 1};
			hundred[] = {"sound\radio\hundred.wss", 1, 1};
			// The letter words match the names of GroupLetter in lower case, so the callsign of a
			// group can be spoken. A letter added there needs a recording here.
			alpha[] = {"sound\radio\alpha.wss", 1, 1};
			bravo[] = {"sound\radio\bravo.wss", 1, 1};
			charlie[] = {"sound\radio\charlie.wss", 1, 1};
			delta[] = {"sound\radio\delta.wss", 1, 1};
			echo[] = {"sound\radio\echo.wss", 1, 1};
			foxtrot[] = {"sound\radio\foxtrot.wss", 1, 1};
			golf[] = {"sound\radio\golf.wss", 1, 1};
			hotel[] = {"sound\radio\hotel.wss", 1, 1};
			india[] = {"sound\radio\india.wss", 1, 1};
			juliet[] = {"sound\radio\juliet.wss", 1, 1};
			kilo[] = {"sound\radio\kilo.wss", 1, 1};
			lima[] = {"sound\radio\lima.wss", 1, 1};
			mike[] = {"sound\radio\mike.wss", 1, 1};
			november[] = {"sound\radio\november.wss", 1, 1};
			oscar[] = {"sound\radio\oscar.wss", 1, 1};
			papa[] = {"sound\radio\papa.wss", 1, 1};
			quebec[] = {"sound\radio\quebec.wss", 1, 1};
			romeo[] = {"sound\radio\romeo.wss", 1, 1};
			sierra[] = {"sound\radio\sierra.wss", 1, 1};
			tango[] = {"sound\radio\tango.wss", 1, 1};
			uniform[] = {"sound\radio\uniform.wss", 1, 1};
			victor[] = {"sound\radio\victor.wss", 1, 1};
			whiskey[] = {"sound\radio\whiskey.wss", 1, 1};
			xray[] = {"sound\radio\xray.wss", 1, 1};
			yankee[] = {"sound\radio\yankee.wss", 1, 1};
			zulu[] = {"sound\radio\zulu.wss", 1, 1};
			xmit[] = {"sound\radio\xmit.wss", 1, 1};
			contact[] = {"sound\radio\contact.wss", 1, 1};
			enemy[] = {"sound\radio\enemy.wss", 1, 1};
			meters[] = {"sound\radio\meters.wss", 1, 1};
			target[] = {"sound\radio\target.wss", 1, 1};
			at[] = {"sound\radio\at.wss", 1, 1};
			grid[] = {"sound\radio\grid.wss", 1, 1};
			forward[] = {"sound\radio\forward.wss", 1, 1};
			stop[] = {"sound\radio\stop.wss", 1, 1};
			back[] = {"sound\radio\back.wss", 1, 1};
			faster[] = {"sound\radio\faster.wss", 1, 1};
			slower[] = {"sound\radio\slower.wss", 1, 1};
			left[] = {"sound\radio\left.wss", 1, 1};
			right[] = {"sound\radio\right.wss", 1, 1};
			fire[] = {"sound\radio\fire.wss", 1, 1};
			cease[] = {"sound\radio\cease.wss", 1, 1};
			manual[] = {"sound\radio\manual.wss", 1, 1};
			cancel[] = {"sound\radio\cancel.wss", 1, 1};
			join[] = {"sound\radio\join.wss", 1, 1};
			formation[] = {"sound\radio\formation.wss", 1, 1};
			turn[] = {"sound\radio\turn.wss", 1, 1};
			no[] = {"sound\radio\no.wss", 1, 1};
			watch[] = {"sound\radio\watch.wss", 1, 1};
			bearing[] = {"sound\radio\bearing.wss", 1, 1};
			range[] = {"sound\radio\range.wss", 1, 1};
			load[] = {"sound\radio\load.wss", 1, 1};
			move[] = {"sound\radio\move.wss", 1, 1};
			cannot[] = {"sound\radio\cannot.wss", 1, 1};
			unknown[] = {"sound\radio\unknown.wss", 1, 1};
			// These keys match the nameSound fields of the vehicles, for example "truck" in
			// SampleTruck. They fill the place of the target's name in a sentence.
			truck[] = {"sound\radio\truck.wss", 1, 1};
			car[] = {"sound\radio\car.wss", 1, 1};
			tank[] = {"sound\radio\tank.wss", 1, 1};
			mortar[] = {"sound\radio\mortar.wss", 1, 1};
			boat[] = {"sound\radio\boat.wss", 1, 1};
			motorbike[] = {"sound\radio\motorbike.wss", 1, 1};
			helicopter[] = {"sound\radio\helicopter.wss", 1, 1};
			plane[] = {"sound\radio\plane.wss", 1, 1};
			// The eight directions, for positions and bearings that are spoken as a direction.
			north[] = {"sound\radio\north.wss", 1, 1};
			northEast[] = {"sound\radio\northEast.wss", 1, 1};
			east[] = {"sound\radio\east.wss", 1, 1};
			southEast[] = {"sound\radio\southEast.wss", 1, 1};
			south[] = {"sound\radio\south.wss", 1, 1};
			southWest[] = {"sound\radio\southWest.wss", 1, 1};
			west[] = {"sound\radio\west.wss", 1, 1};
			northWest[] = {"sound\radio\northWest.wss", 1, 1};
		};
	};
	class Contact
	{
		// Names of versions alternate with expressions for their weight. At Danger 0 the calm
		// version has weight 1 and the alarmed one 0; at 0.3 they are chosen in the ratio 0.7 to
		// 0.3.
		versions[] = {"Calm", "1 - Danger", "Alarmed", "Danger"};
		// "%1" and "%2.2" are filled with the arguments of the message, while the other strings
		// are words of the vocabulary. The part after the point belongs to the way a number is
		// spoken.
		class Calm { speech[] = {"contact", "%1", "at", "%2.2", "meters", "xmit"}; wordsClass = "Normal"; };
		class Alarmed { speech[] = {"enemy", "%1", "%2.2", "meters"}; wordsClass = "Normal"; };
	};
	class Target
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"target", "grid", "%1.3", "%q"}; wordsClass = "Normal"; };
	};
	class Report
	{
		// Chooses between whole sentences by the same scheme: Contact with the weight Combat and
		// Target with the rest, so in full combat the contact report is the one heard.
		sentences[] = {"Contact", "Combat", "Target", "1 - Combat"};
	};
	class VehicleForward
	{
		// The common form of the vehicle orders: one version with the constant weight 1, so it is
		// always chosen. A second version would need a name and a weight after these two.
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"forward"}; text = "Forward."; wordsClass = "Normal"; };
	};
	class VehicleStop
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"stop"}; text = "Stop."; wordsClass = "Normal"; };
	};
	class VehicleBackward
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"back"}; text = "Back up."; wordsClass = "Normal"; };
	};
	class VehicleFaster
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"faster"}; text = "Faster."; wordsClass = "Normal"; };
	};
	class VehicleSlower
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"slower"}; text = "Slower."; wordsClass = "Normal"; };
	};
	class VehicleLeft
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"left"}; text = "Left."; wordsClass = "Normal"; };
	};
	class VehicleRight
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"right"}; text = "Right."; wordsClass = "Normal"; };
	};
	class VehicleDirectFire
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"fire"}; text = "Fire!"; wordsClass = "Normal"; };
	};
	class VehicleCeaseFire
	{
		versions[] = {"Plain", "1"};
		// Built from two recordings; "fire" is the same one that the order to fire uses. Orders
		// are put together from single words so that few files serve many sentences.
		class Plain { speech[] = {"cease", "fire"}; text = "Cease fire!"; wordsClass = "Normal"; };
	};
	class VehicleManualFire
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"manual", "fire"}; text = "Manual fire."; wordsClass = "Normal"; };
	};
	class VehicleCancelManualFire
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"cancel", "manual", "fire"}; text = "Cancel manual fire."; wordsClass = "Normal"; };
	};
	class VehicleJoin
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"join", "formation"}; text = "Join the formation."; wordsClass = "Normal"; };
	};
	class VehicleAzimut
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"turn", "%1"}; text = "Turn %1."; wordsClass = "Normal"; };
	};
	class VehicleMove
	{
		versions[] = {"Plain", "1"};
		// The spoken and the shown form take the same arguments in the same order: the bearing
		// first and the range second. Changing the order in one means changing it in the other.
		class Plain { speech[] = {"move", "bearing", "%1", "range", "%2.2"}; text = "Move to bearing %1, range %2."; wordsClass = "Normal"; };
	};
	class SelectVehicleMoveSentence
	{
		// A step in between: the caller asks for this name and gets the sentence picked from the
		// list. Further ways of giving a move order can be added here without touching the caller.
		sentences[] = {"VehicleMove", "1"};
	};
	class VehicleFire
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"fire", "%1"}; text = "Fire at %1!"; wordsClass = "Normal"; };
	};
	class VehicleNoTarget
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"no", "target"}; text = "No target."; wordsClass = "Normal"; };
	};
	class VehicleTarget
	{
		versions[] = {"Plain", "1"};
		// Three arguments: the target, the bearing and the range. The order to watch a target uses
		// the same three, while the one for a position has no name to give and starts with the
		// bearing.
		class Plain { speech[] = {"target", "%1", "bearing", "%2", "range", "%3.2"}; text = "Target %1, bearing %2, range %3."; wordsClass = "Normal"; };
	};
	class VehicleWatchTgt
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"watch", "%1", "bearing", "%2", "range", "%3.2"}; text = "Watch %1, bearing %2, range %3."; wordsClass = "Normal"; };
	};
	class VehicleWatchPos
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"watch", "bearing", "%1", "range", "%2.2"}; text = "Watch bearing %1, range %2."; wordsClass = "Normal"; };
	};
	class VehicleLoad
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"load", "%1"}; text = "Load %1."; wordsClass = "Normal"; };
	};
	class VehicleLoadMagazine
	{
		versions[] = {"Plain", "1"};
		// The same words as VehicleLoad, kept as a separate sentence so that the wording for a
		// magazine can change on its own.
		class Plain { speech[] = {"load", "%1"}; text = "Load %1."; wordsClass = "Normal"; };
	};
	class VehicleFireFailed
	{
		versions[] = {"Plain", "1"};
		class Plain { speech[] = {"cannot", "fire"}; text = "Cannot fire!"; wordsClass = "Normal"; };
	};
	class SentContact
	{
		versions[] = {"Plain", "1"};
		// The sender comes first, in speech and in text, so listeners know who has made contact.
		class Plain { speech[] = {"%1", "contact"}; text = "%1: Contact!"; wordsClass = "Normal"; };
	};
};
// Names the family in CfgFontFamilies, as fontPlate does for the number plates.
fontHelicopterHUD = "SampleSans";
