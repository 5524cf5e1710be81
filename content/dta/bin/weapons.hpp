// The sample weapons and their magazines: a rifle with a grenade launcher and a sight model, a
// machine gun, a tank gun with two kinds of shell, a rocket launcher, a flare launcher and a
// laser designator and the motorbike's horn. "Default" holds every key the weapon,
// muzzle and fire-mode types read, so that the classes below only say what differs. (No
// comments below this one: tests read the classes as plain class text.)
class CfgWeapons
{
	// Base of the weapons, of the rifle's fire modes and of its second muzzle alike, so one flat
	// class carries the keys of all three kinds. A value changed here reaches every descendant
	// that doesn't override it. Its scope of 0 keeps it a pure base, and the weapons raise it to
	// 2.
	class Default
	{
		scope = 0;
		displayName = "";
		nameSound = "";
		type = 1;
		picture = "";
		class Library
		{
			libTextDesc = "";
		};
		model = "";
		simulation = "Weapon";
		fireLightDuration = 0.05;
		fireLightIntensity = 0.2;
		weaponLockDelay = 0;
		weaponLockSystem = 0;
		cmImmunity = 1;
		lockingTargetSound[] = {"", 1, 1};
		lockedTargetSound[] = {"", 1, 1};
		// The word "this" makes the weapon class its own muzzle. A derived class that lists others
		// replaces the whole array, so it must repeat "this" to keep firing by itself.
		muzzles[] = {"this"};
		magazineReloadTime = 0;
		drySound[] = {"", 1, 1};
		soundContinuous = 0;
		reloadSound[] = {"", 1, 1};
		reloadMagazineSound[] = {"", 1, 1};
		soundBullet[] = {};
		aiDispersionCoefX = 1;
		aiDispersionCoefY = 1;
		canLock = 0;
		ballisticsComputer = 0;
		enableAttack = 1;
		optics = 0;
		primary = 10;
		showSwitchAction = 0;
		showEmpty = 1;
		autoReload = 1;
		backgroundReload = 0;
		autoAimEnabled = 0;
		showAimCursorInternal = 1;
		irDistance = 0;
		fireSpreadAngle = 3;
		// Equal minimum, maximum and initial values leave nothing to zoom through, so a weapon
		// with adjustable optics has to override all three.
		opticsZoomMin = 0.35;
		opticsZoomMax = 0.35;
		opticsZoomInit = 0.35;
		distanceZoomMin = 100;
		distanceZoomMax = 100;
		opticsDisablePeripherialVision = 0;
		opticsFlare = 0;
		opticsID = 0;
		opticsPPEffects[] = {};
		forceOptics = 0;
		useAsBinocular = 0;
		magazines[] = {};
		// With "this" the fire keys are read from the weapon or muzzle class itself, which is why
		// the single-mode weapons below set reloadTime and the ranges directly.
		modes[] = {"this"};
		multiplier = 1;
		burst = 1;
		soundBegin[] = {};
		reloadTime = 1;
		dispersion = 0.002;
		recoil = "";
		recoilProne = "";
		autoFire = 0;
		aiRateOfFire = 5;
		aiRateOfFireDistance = 500;
		soundBurst = 0;
		useAction = 0;
		useActionTitle = "";
		showToPlayer = 1;
		// The three ranges, each paired with a probability, should rise from min to max. A class
		// that overrides only some of them keeps the rest from here, so check the merged result: a
		// maxRange below 150 needs its own midRange too.
		minRange = 1;
		minRangeProbab = 0.3;
		midRange = 150;
		midRangeProbab = 0.58;
		maxRange = 500;
		maxRangeProbab = 0.04;
		artilleryDispersion = 1;
		artilleryCharge = 1;
		modelOptics = "";
		cursor = "";
		cursorAim = "";
		cursorSize = 1;
		muzzlePos = "";
		muzzleEnd = "";
		memoryPointCamera = "";
		cartridgePos = "";
		cartridgeVel = "";
		selectionFireAnim = "";
	};
	class SampleRifle : Default
	{
		scope = 2;
		displayName = "Sample rifle";
		model = "\samples\rifle.t3d";
		handAnim[] = {"SampleSoldierSkeleton", "\moves\anim\rifle_hands.rtm"};
		muzzlePos = "muzzle";
		muzzleEnd = "chamber";
		cartridgePos = "eject_start";
		cartridgeVel = "eject_end";
		drySound[] = {"\sounds\dry_rifle.wav", 0.5, 1, 20};
		// Pairs of a sound name and its share of the picks. Each name must match an array in this
		// class, and the shares add up to 1 (0.33333 + 0.33333 + 0.33334).
		soundBullet[] = {"caseMetal", 0.33333, "caseHard", 0.33333, "caseSoft", 0.33334};
		caseMetal[] = {"\samples\sound\case_metal", 0.01, 1, 15};
		caseHard[] = {"\samples\sound\case_hard", 0.01, 1, 12};
		caseSoft[] = {"\samples\sound\case_soft", 0.006, 1, 8};
		selectionFireAnim = "muzzle_flash";
		modelOptics = "\samples\optics.t3d";
		memoryPointCamera = "eye";
		cursor = "SampleRifleCursor";
		cursorAim = "SampleRifleCursor";
		// The second name refers to the class nested below, so the two must be renamed together.
		muzzles[] = {"this", "SampleGrenadeLauncher"};
		magazines[] = {"SampleRifleMag"};
		magazineReloadTime = 2;
		autoReload = 0;
		optics = 1;
		// These are fields of view, so the smaller number is the stronger magnification. The sight
		// starts at 0.5, its widest view.
		opticsZoomMin = 0.25;
		opticsZoomMax = 0.5;
		opticsZoomInit = 0.5;
		discreteDistance[] = {100, 200, 300, 400, 500};
		// The index counts from zero, so 1 selects 200 from the list above.
		discreteDistanceInitIndex = 1;
		visionMode[] = {"Normal", "NVG", "Ti"};
		thermalMode[] = {0, 1};
		modes[] = {"Single", "Burst", "FullAuto"};
		// Derives from Default and not from the enclosing rifle, so keys set on the rifle don't
		// flow into the mode. Its ranges, for instance, are Default's 1, 150 and 500.
		class Single : Default
		{
			displayName = "Single";
			reloadTime = 0.1;
			recoil = "rifleRecoil";
			recoilProne = "rifleRecoilProne";
			soundBegin[] = {"begin1", 1};
			begin1[] = {"\sounds\shot_rifle.wav", 1, 1, 900};
		};
		// Takes its sound, recoil and 0.1 s reload time from Single, which must therefore be
		// declared first. The three rounds of a burst leave 0.1 s apart. The midRange stays at the
		// inherited 150, inside the new limits of 0 and 200.
		class Burst : Single
		{
			displayName = "Burst";
			burst = 3;
			aiRateOfFire = 2;
			minRange = 0;
			maxRange = 200;
		};
		class FullAuto : Single
		{
			displayName = "Auto";
			autoFire = 1;
			// One round each 0.08 s is 60 / 0.08 = 750 rounds a minute.
			reloadTime = 0.08;
			minRange = 0;
			// Needed because the inherited 150 would lie beyond this mode's maxRange of 100.
			midRange = 30;
			maxRange = 100;
		};
		// Built on Default, so it has its own magazines and is its own single fire mode, and it
		// keeps autoReload at 1 although the rifle turns that off. Its magazine holds one round,
		// so every shot is followed by the 3 s magazine change.
		class SampleGrenadeLauncher : Default
		{
			displayName = "Grenade launcher";
			magazines[] = {"SampleFlareGrenade"};
			primary = 0;
			magazineReloadTime = 3;
			reloadTime = 1;
			minRange = 30;
			midRange = 150;
			maxRange = 300;
		};
	};
	// Changes only the sight; muzzles, modes, magazines and the distance list come from the rifle.
	class SampleRifleScoped : SampleRifle
	{
		displayName = "Sample rifle (scope)";
		opticsZoomMin = 0.0625;
		opticsZoomMax = 0.25;
		opticsZoomInit = 0.25;
		// Keep these steps in line with the zoom keys above: the first, picked by index 0, equals
		// opticsZoomInit, and the last equals opticsZoomMin. From 0.25 to 0.0625 the view narrows
		// fourfold.
		discretefov[] = {0.25, 0.125, 0.0625};
		discreteInitIndex = 0;
		// Names a class in CfgOpticsEffect.
		opticsPPEffects[] = {"SampleScopeBlur"};
	};
	// With no modes list of its own, the weapon class is the one fire mode. A full belt of 200
	// rounds at 0.08 s lasts about 16 s, then comes an 8 s change.
	class SampleMachineGun : Default
	{
		scope = 2;
		displayName = "Sample machine gun";
		magazines[] = {"SampleMGBelt"};
		magazineReloadTime = 8;
		autoFire = 1;
		reloadTime = 0.08;
		dispersion = 0.004;
		maxRange = 800;
	};
	class SampleTankGun : Default
	{
		scope = 2;
		displayName = "Sample tank gun";
		magazines[] = {"SampleTankShells", "SampleTankSmokeShells"};
		magazineReloadTime = 6;
		reloadTime = 6;
		dispersion = 0.001;
		// Names an array in CfgRecoils.
		recoil = "cannonRecoil";
		soundBegin[] = {"begin1", 1};
		begin1[] = {"\sounds\shot_cannon.wav", 1, 1, 2500};
		optics = 1;
		minRange = 20;
		midRange = 1000;
		maxRange = 2500;
	};
	class SampleMortarTube : Default
	{
		scope = 2;
		displayName = "Sample mortar";
		magazines[] = {"SampleMortarShells"};
		magazineReloadTime = 8;
		reloadTime = 4;
		dispersion = 0.004;
		soundBegin[] = {"begin1", 1};
		begin1[] = {"\sounds\shot_cannon.wav", 1, 1, 1500};
		minRange = 100;
		midRange = 1000;
		maxRange = 3500;
	};
	class SampleRocketLauncher : Default
	{
		scope = 2;
		displayName = "Sample rocket launcher";
		type = 4;
		magazines[] = {"SampleRockets"};
		magazineReloadTime = 10;
		canLock = 2;
		reloadTime = 2;
		minRange = 50;
		midRange = 400;
		maxRange = 1200;
	};
	// Both magazines hold a single grenade, so each throw empties one; the zero times let the next
	// follow without a reload delay.
	class Throw : Default
	{
		scope = 2;
		displayName = "Throw";
		type = 0;
		magazines[] = {"SampleHandGrenade", "SampleSmokeGrenade"};
		reloadTime = 0;
		magazineReloadTime = 0;
		autoReload = 1;
		minRange = 10;
		midRange = 25;
		maxRange = 35;
	};
	// Places a charge instead of firing: its magazine has an initSpeed of 0, and enableAttack of 0
	// with zero ranges keeps it out of attacks.
	class Put : Default
	{
		scope = 2;
		displayName = "Put";
		type = 0;
		magazines[] = {"SampleSatchelCharge"};
		reloadTime = 0;
		magazineReloadTime = 0;
		autoReload = 1;
		enableAttack = 0;
		minRange = 0;
		midRange = 0;
		maxRange = 0;
	};
	class SampleLaserDesignator : Default
	{
		scope = 2;
		displayName = "Laser designator";
		type = 4096;
		magazines[] = {"SampleLaserBatteries"};
		optics = 1;
		opticsZoomMin = 0.05;
		opticsZoomMax = 0.25;
		opticsZoomInit = 0.25;
		enableAttack = 0;
		showToPlayer = 1;
	};
	class SampleRocketPod : Default
	{
		scope = 2;
		displayName = "Sample rocket pod";
		type = 4;
		magazines[] = {"SampleRocketPodRockets"};
		magazineReloadTime = 10;
		reloadTime = 0.5;
		dispersion = 0.01;
		minRange = 50;
		midRange = 500;
		maxRange = 1500;
	};
	class SampleFlareLauncher : Default
	{
		scope = 2;
		displayName = "Flare launcher";
		simulation = "CMLauncher";
		magazines[] = {"SampleFlares"};
		reloadTime = 0.3;
		// Two flares go out per trigger pull, 0.3 s apart, so the 60 in the magazine make 30
		// pulls.
		burst = 2;
		enableAttack = 0;
		showToPlayer = 0;
		minRange = 0;
		midRange = 0;
		maxRange = 0;
	};
	class SampleHorn : Default
	{
		scope = 2;
		displayName = "Horn";
		// The horn has no ammunition at all; its firing sound is the whole effect.
		magazines[] = {};
		reloadTime = 0.2;
		enableAttack = 0;
		soundBegin[] = {"begin1", 1};
		begin1[] = {"\sounds\horn.wav", 1, 1, 300};
		minRange = 0;
		midRange = 0;
		maxRange = 0;
	};
	class SampleShotgun : Default
	{
		scope = 2;
		displayName = "Sample shotgun";
		// Shares the rifle's model, so the two point names below must exist in that model.
		model = "\samples\rifle.t3d";
		muzzlePos = "muzzle";
		muzzleEnd = "chamber";
		magazines[] = {"SampleShotgunShells"};
		fireSpreadAngle = 4;
		reloadTime = 0.8;
		dispersion = 0.004;
		maxRange = 60;
		// Default's 150 would exceed the maxRange of 60.
		midRange = 25;
	};
};
class CfgOpticsEffect
{
	class SampleScopeBlur
	{
		type = "DynamicBlur";
		priority = 400;
		params[] = {0.2};
	};
};
class CfgRecoils
{
	rifleRecoil[] = {0.02, 0.006, 0.012, 0.06, 0.002, 0.004, 0.12, 0, 0};
	// Halves the second, third, fifth and sixth numbers of rifleRecoil and keeps the others, so a
	// prone shooter gets a weaker kick over the same course.
	rifleRecoilProne[] = {0.02, 0.003, 0.006, 0.06, 0.001, 0.002, 0.12, 0, 0};
	cannonRecoil[] = {0.05, 0.08, 0.03, 0.25, 0.02, 0.01, 0.5, 0, 0};
	impulse[] = {0.05, 0.01, 0.03, 0.15, 0.004, 0.01, 0.3, 0, 0};
};
class CfgMagazines
{
	// A separate base from the Default in CfgWeapons, despite the shared name. Its count of 1 is
	// what the single-use magazines below rely on.
	class Default
	{
		scope = 0;
		picture = "";
		displayName = "";
		displayNameShort = "";
		nameSound = "";
		class Library
		{
			libTextDesc = "";
		};
		type = 256;
		count = 1;
		maxLeadSpeed = 0;
		initSpeed = 900;
		reloadAction = "";
		modelSpecial = "";
		model = "";
		selectionFireAnim = "";
		ammo = "";
	};
	class SampleRifleMag : Default
	{
		scope = 2;
		displayName = "Rifle magazine";
		count = 30;
		maxLeadSpeed = 300;
		initSpeed = 900;
		reloadAction = "ManActReloadMagazine";
		ammo = "SampleRifleBullet";
		// Every fifth round is a tracer, which gives six in a full magazine of 30.
		tracersEvery = 5;
	};
	class SampleFlareGrenade : Default
	{
		scope = 2;
		displayName = "Flare grenade";
		initSpeed = 80;
		ammo = "SampleFlare";
	};
	// Inherits the bullet, speed and reload action of the rifle magazine, so changing those there
	// changes the machine gun as well.
	class SampleMGBelt : SampleRifleMag
	{
		displayName = "Machine gun belt";
		count = 200;
		tracersEvery = 4;
		lastRoundsTracer = 10;
	};
	class SampleTankShells : Default
	{
		scope = 2;
		displayName = "Tank shells";
		count = 20;
		maxLeadSpeed = 60;
		initSpeed = 1200;
		ammo = "SampleTankShell";
	};
	class SampleTankSmokeShells : SampleTankShells
	{
		displayName = "Tank smoke shells";
		count = 5;
		ammo = "SampleSmokeShell";
	};
	class SampleMortarShells : Default
	{
		scope = 2;
		displayName = "Mortar shells";
		count = 8;
		initSpeed = 200;
		ammo = "SampleMortarShell";
	};
	class SampleRockets : Default
	{
		scope = 2;
		displayName = "Rockets";
		count = 2;
		maxLeadSpeed = 100;
		initSpeed = 30;
		ammo = "SampleMissile";
	};
	class SampleRocketPodRockets : Default
	{
		scope = 2;
		displayName = "Unguided rockets";
		count = 16;
		maxLeadSpeed = 100;
		initSpeed = 40;
		ammo = "SampleRocket";
	};
	class SampleFlares : Default
	{
		scope = 2;
		displayName = "Flares";
		count = 60;
		initSpeed = 40;
		ammo = "SampleCountermeasure";
	};
	class SampleHandGrenade : Default
	{
		scope = 2;
		displayName = "Hand grenade";
		initSpeed = 25;
		reloadAction = "";
		ammo = "SampleHandGrenadeAmmo";
	};
	class SampleSmokeGrenade : Default
	{
		scope = 2;
		displayName = "Smoke grenade";
		initSpeed = 15;
		reloadAction = "";
		ammo = "SampleSmokeShell";
	};
	class SampleSatchelCharge : Default
	{
		scope = 2;
		displayName = "Satchel charge";
		// Has to be set, since Default's 900 would otherwise launch the charge.
		initSpeed = 0;
		ammo = "SampleSatchelAmmo";
	};
	class SampleLaserBatteries : Default
	{
		scope = 2;
		displayName = "Laser batteries";
		initSpeed = 0;
		ammo = "SampleLaserAmmo";
	};
	class SampleShotgunShells : Default
	{
		scope = 2;
		displayName = "Shotgun shells";
		count = 8;
		initSpeed = 400;
		ammo = "SampleShotgunPellets";
	};
	class SamplePipeBombCharge : Default
	{
		scope = 2;
		displayName = "Pipe bomb";
		initSpeed = 0;
		ammo = "SamplePipeBomb";
	};
	class SampleNVGMarkerShell : Default
	{
		scope = 2;
		displayName = "Infrared marker shell";
		initSpeed = 60;
		ammo = "SampleNVGMarker";
	};
};
