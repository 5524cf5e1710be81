// The sample soldier's move graph and its gesture graph (included by config.cpp). Their
// animations live in the bank "moves" (folder anim/): tools/animbuild writes them at build time
// from content/moves/animations.txt on the sample soldier's skeleton.
class CfgSkeletons
{
	class SampleSoldierSkeleton
	{
		isDiscrete = 1;
		skeletonBones[] = {"pelvis", "", "spine", "pelvis", "head", "spine", "leftarm", "spine", "leftforearm", "leftarm",
			"lefthand", "leftforearm", "rightarm", "spine", "rightforearm", "rightarm", "righthand", "rightforearm",
			"leftleg", "pelvis", "leftfoot", "leftleg", "rightleg", "pelvis", "rightfoot", "rightleg",
			"l_eye", "head", "r_eye", "head", "eyelidup_l", "head", "eyelidup_r", "head", "eyeliddn_l", "head",
			"eyeliddn_r", "head", "l_pupil", "head", "r_pupil", "head", "jaw", "head", "leftfingers", "lefthand", "rightfingers", "righthand"};
	};
	class SampleBirdSkeleton
	{
		isDiscrete = 1;
		skeletonBones[] = {"body", "", "wing_l", "body", "wing_r", "body"};
	};
};
// Every key the move loaders read, for the sample moves to inherit.
class SampleMoveDefaults
{
	file = "";
	looped = 1;
	reversed = 0;
	preload = 0;
	actions = "NoActions";
	speed = 1;
	skillSpeedCoef = 1;
	relSpeedMin = 1;
	relSpeedMax = 1;
	soundEnabled = 0;
	soundOverride = "";
	soundEdge[] = {};
	equivalentTo = "";
	interpolationSpeed = 6;
	interpolationRestart = 0;
	walkcycles = 1;
	terminal = 0;
	disableWeapons = 0;
	enableOptics = 1;
	showWeaponAim = 1;
	forceAim = 0;
	enableMissile = 0;
	enableBinocular = 1;
	showItemInHand = 0;
	showItemInRightHand = 0;
	showHandGun = 0;
	leftHandIKCurve[] = {};
	rightHandIKCurve[] = {};
	canPullTrigger = 1;
	headBobStrength = 0;
	headBobMode = 0;
	disableWeaponsLong = 0;
	onLandBeg = 0;
	onLandEnd = 0;
	enableAutoActions = 0;
	onLadder = 0;
	enableDirectControl = 0;
	// What a move does to the soldier's tiredness: the stills and the seats rest him (negative),
	// the walks rest him a little and only the run tires him, so a player who walks about does
	// not get the tired look of his view.
	duty = 0;
	visibleSize = 1;
	aimPrecision = 1;
	camShakeFire = 1;
	aiming = "SdrUpperBody";
	aimingBody = "SdrEmpty";
	leaning = "SdrUpperBody";
	legs = "SdrLegs";
	head = "SdrHead";
	leaningFactorBeg = 1;
	leaningFactorEnd = 1;
	leaningFactorZeroPoint = -1;
	limitGunMovement = 1;
	variantsPlayer[] = {};
	variantsAI[] = {""};
	variantAfter[] = {5, 10, 20};
	collisionShape = "samples\collision\stand.t3d";
	hasCollShapeSafe = 0;
	collisionShapeSafe = "";
	boundingSphere = 1.5;
	weaponIK = 0;
	mask = "SdrEmpty";
};
class CfgMovesSampleMan
{
	skeletonName = "SampleSoldierSkeleton";
	gestures = "CfgGesturesSampleMan";
	primaryActionMaps[] = {"SdrStandActions", "SdrCrouchActions", "SdrProneActions"};
	class ManActions
	{
		Stop = "";
		StopRelaxed = "";
		TurnL = "";
		TurnR = "";
		WalkF = "";
		WalkLF = "";
		WalkRF = "";
		WalkL = "";
		WalkR = "";
		WalkLB = "";
		WalkRB = "";
		WalkB = "";
		FastF = "";
		FastLF = "";
		FastRF = "";
		SlowF = "";
		SlowLF = "";
		SlowRF = "";
		Down = "";
		Up = "";
		Stand = "";
		Combat = "";
		Crouch = "";
		Lying = "";
		Die = "";
		Default = "";
		Salute = "";
		Surrender = "";
		PlayerStand = "";
		PlayerCrouch = "";
		PlayerProne = "";
		LadderOnDown = "";
		LadderOnUp = "";
		LadderOff = "";
		LadderOffTop = "";
		LadderOffBottom = "";
		GetInLow = "";
		GetOutLow = "";
		GetInHigh = "";
		GetOutHigh = "";
		Driver = "";
		Cargo = "";
		TankGunner = "";
		TankGunnerIn = "";
		TankCommander = "";
		TankCommanderIn = "";
		ThrowGrenade = "";
		StrokeGun = "";
		StrokeFist = "";
		WeaponOn = "";
		WeaponOff = "";
		CanNotMove = "";
		PutDown = "";
		PutDownEnd = "";
		ReloadMagazine = "";
		BinocOn = "";
		BinocOff = "";
		HandGunOn = "";
		Civil = "";
		CivilLying = "";
		StartSwim = "";
		StopSwim = "";
	};
	class Actions
	{
		class NoActions
		{
			upDegree = -1;
			turnSpeed = 0;
			limitFast = 1;
			useFastMove = 0;
			Stop = "";
			StopRelaxed = "";
			TurnL = "";
			TurnR = "";
			WalkF = "";
			WalkLF = "";
			WalkRF = "";
			WalkL = "";
			WalkR = "";
			WalkLB = "";
			WalkRB = "";
			WalkB = "";
			FastF = "";
			FastLF = "";
			FastRF = "";
			SlowF = "";
			SlowLF = "";
			SlowRF = "";
			Down = "";
			Up = "";
			Stand = "";
			Combat = "";
			Crouch = "";
			Lying = "";
			Die = "";
			Default = "";
			Salute = "";
			Surrender = "";
			PlayerStand = "";
			PlayerCrouch = "";
			PlayerProne = "";
			LadderOnDown = "";
			LadderOnUp = "";
			LadderOff = "";
			LadderOffTop = "";
			LadderOffBottom = "";
			GetInLow = "";
			GetOutLow = "";
			GetInHigh = "";
			GetOutHigh = "";
			Driver = "";
			Cargo = "";
			TankGunner = "";
			TankGunnerIn = "";
			TankCommander = "";
			TankCommanderIn = "";
			ThrowGrenade = "";
			StrokeGun = "";
			StrokeFist = "";
			WeaponOn = "";
			WeaponOff = "";
			CanNotMove = "";
			PutDown = "";
			PutDownEnd = "";
			ReloadMagazine = "";
			BinocOn = "";
			BinocOff = "";
			HandGunOn = "";
			Civil = "";
			CivilLying = "";
			StartSwim = "";
			StopSwim = "";
		};
		class SdrStandActions : NoActions
		{
			upDegree = 10;
			turnSpeed = 3;
			limitFast = 5;
			Stop = "SdrStand";
			StopRelaxed = "SdrStand";
			TurnL = "SdrStand";
			TurnR = "SdrStand";
			Default = "SdrStand";
			Stand = "SdrStand";
			Combat = "SdrCombat";
			Crouch = "SdrCrouch";
			Down = "SdrCrouch";
			Lying = "SdrProne";
			Civil = "SdrCivil";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			// The one run stands for the forward moves of the slow and fast families: the slow
			// family is what the forward key at full and an AI soldier asked for 3 to 5 m/s play
			// (the walk is the walk family, the walk toggle's); a soldier asked to run a little
			// aside would otherwise keep the move he has.
			FastF = "SdrRunF";
			FastLF = "SdrRunF";
			FastRF = "SdrRunF";
			SlowF = "SdrRunF";
			SlowLF = "SdrRunF";
			SlowRF = "SdrRunF";
			Die = "SdrDie";
			ThrowGrenade = "SdrThrow";
			StrokeGun = "SdrStrokeGun";
			StrokeFist = "SdrStrokeFist";
			WeaponOn = "SdrWeapon";
			CanNotMove = "SdrStand";
			BinocOn = "SdrBinoc";
			HandGunOn = "SdrHandGun";
			PutDown = "SdrPutDown";
			PutDownEnd = "SdrStand";
			ReloadMagazine = "SdrReload";
			Salute[] = {"GestWave", "Gesture"};
			Surrender[] = {"GestPoint", "Gesture"};
			WalkF = "SdrWalkF";
			WalkB = "SdrWalkB";
			WalkL = "SdrWalkL";
			WalkR = "SdrWalkR";
			WalkLF = "SdrWalkLF";
			WalkRF = "SdrWalkRF";
			WalkLB = "SdrWalkLB";
			WalkRB = "SdrWalkRB";
			PlayerStand = "SdrStand";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrProne";
			LadderOnUp = "SdrLadderOnUp";
			LadderOnDown = "SdrLadderOnDown";
			GetInLow = "SdrGetInLow";
			GetOutLow = "SdrGetOutLow";
			GetInHigh = "SdrGetInHigh";
			GetOutHigh = "SdrGetOutHigh";
			Driver = "SdrDriver";
			Cargo = "SdrCargo";
			TankGunner = "SdrTankGunner";
			TankGunnerIn = "SdrTankGunnerIn";
			TankCommander = "SdrTankCommander";
			TankCommanderIn = "SdrTankCommanderIn";
		};
		// Standing with the rifle ready (the posture an alert AI soldier walks in): standing's
		// moves played with the weapon up, and the ways to the other postures.
		class SdrCombatActions : NoActions
		{
			upDegree = 8;
			turnSpeed = 3;
			limitFast = 5;
			Stop = "SdrCombat";
			StopRelaxed = "SdrCombat";
			TurnL = "SdrCombat";
			TurnR = "SdrCombat";
			Default = "SdrCombat";
			Combat = "SdrCombat";
			Stand = "SdrStand";
			Crouch = "SdrCrouch";
			Down = "SdrCrouch";
			Lying = "SdrProne";
			Civil = "SdrCivil";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			FastF = "SdrCombatRunF";
			FastLF = "SdrCombatRunF";
			FastRF = "SdrCombatRunF";
			SlowF = "SdrCombatRunF";
			SlowLF = "SdrCombatRunF";
			SlowRF = "SdrCombatRunF";
			Die = "SdrDie";
			ThrowGrenade = "SdrCombatThrow";
			StrokeGun = "SdrCombatStrokeGun";
			StrokeFist = "SdrCombatStrokeFist";
			WeaponOn = "SdrWeapon";
			CanNotMove = "SdrCombat";
			BinocOn = "SdrBinoc";
			HandGunOn = "SdrHandGun";
			PutDown = "SdrCombatPutDown";
			PutDownEnd = "SdrCombat";
			ReloadMagazine = "SdrCombatReload";
			Salute[] = {"GestWave", "Gesture"};
			Surrender[] = {"GestPoint", "Gesture"};
			WalkF = "SdrCombatWalkF";
			WalkB = "SdrCombatWalkB";
			WalkL = "SdrCombatWalkL";
			WalkR = "SdrCombatWalkR";
			WalkLF = "SdrCombatWalkLF";
			WalkRF = "SdrCombatWalkRF";
			WalkLB = "SdrCombatWalkLB";
			WalkRB = "SdrCombatWalkRB";
			PlayerStand = "SdrStand";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrProne";
			LadderOnUp = "SdrLadderOnUp";
			LadderOnDown = "SdrLadderOnDown";
			GetInLow = "SdrGetInLow";
			GetOutLow = "SdrGetOutLow";
			GetInHigh = "SdrGetInHigh";
			GetOutHigh = "SdrGetOutHigh";
			Driver = "SdrDriver";
			Cargo = "SdrCargo";
			TankGunner = "SdrTankGunner";
			TankGunnerIn = "SdrTankGunnerIn";
			TankCommander = "SdrTankCommander";
			TankCommanderIn = "SdrTankCommanderIn";
		};
		// The launcher on the shoulder: he stands still with it; any other posture, and a move,
		// takes it down first.
		class SdrWeaponActions : NoActions
		{
			upDegree = 1;
			turnSpeed = 2;
			limitFast = 5;
			Stop = "SdrWeapon";
			StopRelaxed = "SdrWeapon";
			TurnL = "SdrWeapon";
			TurnR = "SdrWeapon";
			Default = "SdrWeapon";
			WeaponOn = "SdrWeapon";
			CanNotMove = "SdrWeapon";
			BinocOn = "SdrBinoc";
			WeaponOff = "SdrCombat";
			Combat = "SdrCombat";
			Stand = "SdrStand";
			Crouch = "SdrCrouch";
			Down = "SdrCrouch";
			Lying = "SdrProne";
			Civil = "SdrCivil";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			PlayerStand = "SdrStand";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrProne";
			Die = "SdrDie";
		};
		// Binoculars (and the designator) at the eyes, standing: he stands still with them; any
		// other posture takes them down first.
		class SdrBinocActions : NoActions
		{
			upDegree = 13;
			turnSpeed = 2;
			limitFast = 5;
			Stop = "SdrBinoc";
			StopRelaxed = "SdrBinoc";
			TurnL = "SdrBinoc";
			TurnR = "SdrBinoc";
			Default = "SdrBinoc";
			BinocOn = "SdrBinoc";
			CanNotMove = "SdrBinoc";
			BinocOff = "SdrCombat";
			Combat = "SdrCombat";
			Stand = "SdrStand";
			Crouch = "SdrCrouch";
			Down = "SdrCrouch";
			Lying = "SdrProne";
			Civil = "SdrCivil";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			PlayerStand = "SdrStand";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrProne";
			WeaponOn = "SdrWeapon";
			Die = "SdrDie";
		};
		// The pistol drawn, standing: he stands still with it; the rifle (Combat) or another
		// posture puts it away first.
		class SdrHandGunActions : NoActions
		{
			upDegree = 9;
			turnSpeed = 3;
			limitFast = 5;
			Stop = "SdrHandGun";
			StopRelaxed = "SdrHandGun";
			TurnL = "SdrHandGun";
			TurnR = "SdrHandGun";
			Default = "SdrHandGun";
			HandGunOn = "SdrHandGun";
			CanNotMove = "SdrHandGun";
			Combat = "SdrCombat";
			Stand = "SdrStand";
			Crouch = "SdrCrouch";
			Down = "SdrCrouch";
			Lying = "SdrProne";
			Civil = "SdrCivil";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			PlayerStand = "SdrStand";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrProne";
			BinocOn = "SdrBinoc";
			Die = "SdrDie";
		};
		// On a ladder: the climb step asks for Up, Down or Stop by the climb's direction and
		// for the way off at either end.
		class SdrLadderActions : NoActions
		{
			upDegree = 10;
			Stop = "SdrLadderStill";
			StopRelaxed = "SdrLadderStill";
			Default = "SdrLadderStill";
			Up = "SdrLadderUp";
			Down = "SdrLadderDown";
			LadderOff = "SdrLadderOffBottom";
			LadderOffTop = "SdrLadderOffTop";
			LadderOffBottom = "SdrLadderOffBottom";
			Die = "SdrDie";
		};
		class SdrCrouchActions : NoActions
		{
			upDegree = 6;
			turnSpeed = 2;
			limitFast = 5;
			Stop = "SdrCrouch";
			StopRelaxed = "SdrCrouch";
			TurnL = "SdrCrouch";
			TurnR = "SdrCrouch";
			Default = "SdrCrouch";
			Crouch = "SdrCrouch";
			Stand = "SdrStand";
			Combat = "SdrCombat";
			Up = "SdrStand";
			Down = "SdrProne";
			Lying = "SdrProne";
			Civil = "SdrCivil";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			WalkF = "SdrCrouchWalkF";
			FastF = "SdrCrouchWalkF";
			Die = "SdrDie";
			ThrowGrenade = "SdrCrouchThrow";
			WeaponOn = "SdrWeapon";
			CanNotMove = "SdrCrouch";
			BinocOn = "SdrBinoc";
			PutDown = "SdrCrouchPutDown";
			PutDownEnd = "SdrCrouch";
			ReloadMagazine = "SdrCrouchReload";
			Salute[] = {"GestWave", "Gesture"};
			PlayerStand = "SdrStand";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrProne";
			GetInLow = "SdrGetInLow";
			GetOutLow = "SdrGetOutLow";
			GetInHigh = "SdrGetInHigh";
			GetOutHigh = "SdrGetOutHigh";
			Driver = "SdrDriver";
			Cargo = "SdrCargo";
			TankGunner = "SdrTankGunner";
			TankGunnerIn = "SdrTankGunnerIn";
			TankCommander = "SdrTankCommander";
			TankCommanderIn = "SdrTankCommanderIn";
			WalkB = "SdrCrouchWalkB";
			WalkL = "SdrCrouchWalkL";
			WalkR = "SdrCrouchWalkR";
			WalkLF = "SdrCrouchWalkLF";
			WalkRF = "SdrCrouchWalkRF";
			WalkLB = "SdrCrouchWalkLB";
			WalkRB = "SdrCrouchWalkRB";
			SlowF = "SdrCrouchWalkF";
			SlowLF = "SdrCrouchWalkLF";
			SlowRF = "SdrCrouchWalkRF";
			SlowL = "SdrCrouchWalkL";
			SlowR = "SdrCrouchWalkR";
			SlowB = "SdrCrouchWalkB";
			SlowLB = "SdrCrouchWalkLB";
			SlowRB = "SdrCrouchWalkRB";
		};
		class SdrProneActions : NoActions
		{
			upDegree = 4;
			turnSpeed = 1;
			limitFast = 5;
			Stop = "SdrProne";
			StopRelaxed = "SdrProne";
			TurnL = "SdrProne";
			TurnR = "SdrProne";
			Default = "SdrProne";
			Lying = "SdrProne";
			Crouch = "SdrCrouch";
			Up = "SdrCrouch";
			Stand = "SdrStand";
			Combat = "SdrCombat";
			Civil = "SdrCivil";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			WalkF = "SdrProneWalkF";
			FastF = "SdrProneWalkF";
			Die = "SdrDie";
			ThrowGrenade = "SdrProneThrow";
			WeaponOn = "SdrWeapon";
			CanNotMove = "SdrProne";
			BinocOn = "SdrBinoc";
			PutDown = "SdrPronePutDown";
			PutDownEnd = "SdrProne";
			ReloadMagazine = "SdrProneReload";
			PlayerStand = "SdrStand";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrProne";
			GetInLow = "SdrGetInLow";
			GetOutLow = "SdrGetOutLow";
			GetInHigh = "SdrGetInHigh";
			GetOutHigh = "SdrGetOutHigh";
			Driver = "SdrDriver";
			Cargo = "SdrCargo";
			TankGunner = "SdrTankGunner";
			TankGunnerIn = "SdrTankGunnerIn";
			TankCommander = "SdrTankCommander";
			TankCommanderIn = "SdrTankCommanderIn";
			WalkB = "SdrProneWalkB";
			WalkL = "SdrProneWalkL";
			WalkR = "SdrProneWalkR";
			WalkLF = "SdrProneWalkLF";
			WalkRF = "SdrProneWalkRF";
			WalkLB = "SdrProneWalkLB";
			WalkRB = "SdrProneWalkRB";
			SlowF = "SdrProneWalkF";
			SlowLF = "SdrProneWalkLF";
			SlowRF = "SdrProneWalkRF";
			SlowL = "SdrProneWalkL";
			SlowR = "SdrProneWalkR";
			SlowB = "SdrProneWalkB";
			SlowLB = "SdrProneWalkLB";
			SlowRB = "SdrProneWalkRB";
		};
		// Without a weapon, standing (the posture a soldier whose rifle is gone walks and runs in)
		// and lying: their own stills, walks and run; the rifle's posture actions lead back to the
		// rifle's postures, for a soldier who has one again.
		class SdrCivilActions : NoActions
		{
			upDegree = 12;
			turnSpeed = 3;
			limitFast = 5;
			Stop = "SdrCivil";
			StopRelaxed = "SdrCivil";
			TurnL = "SdrCivil";
			TurnR = "SdrCivil";
			Default = "SdrCivil";
			Civil = "SdrCivil";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			Stand = "SdrStand";
			Combat = "SdrCombat";
			Crouch = "SdrCrouch";
			Down = "SdrCrouch";
			Lying = "SdrProne";
			FastF = "SdrCivilRunF";
			FastLF = "SdrCivilRunF";
			FastRF = "SdrCivilRunF";
			SlowF = "SdrCivilRunF";
			SlowLF = "SdrCivilRunF";
			SlowRF = "SdrCivilRunF";
			WalkF = "SdrCivilWalkF";
			WalkB = "SdrCivilWalkB";
			WalkL = "SdrCivilWalkL";
			WalkR = "SdrCivilWalkR";
			WalkLF = "SdrCivilWalkLF";
			WalkRF = "SdrCivilWalkRF";
			WalkLB = "SdrCivilWalkLB";
			WalkRB = "SdrCivilWalkRB";
			Die = "SdrDie";
			ThrowGrenade = "SdrThrow";
			StrokeFist = "SdrStrokeFist";
			WeaponOn = "SdrWeapon";
			CanNotMove = "SdrCivil";
			BinocOn = "SdrBinoc";
			HandGunOn = "SdrHandGun";
			PutDown = "SdrPutDown";
			PutDownEnd = "SdrCivil";
			Salute[] = {"GestWave", "Gesture"};
			Surrender[] = {"GestPoint", "Gesture"};
			PlayerStand = "SdrCivil";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrCivilProne";
			LadderOnUp = "SdrLadderOnUp";
			LadderOnDown = "SdrLadderOnDown";
			GetInLow = "SdrGetInLow";
			GetOutLow = "SdrGetOutLow";
			GetInHigh = "SdrGetInHigh";
			GetOutHigh = "SdrGetOutHigh";
			Driver = "SdrDriver";
			Cargo = "SdrCargo";
			TankGunner = "SdrTankGunner";
			TankGunnerIn = "SdrTankGunnerIn";
			TankCommander = "SdrTankCommander";
			TankCommanderIn = "SdrTankCommanderIn";
		};
		class SdrCivilProneActions : NoActions
		{
			upDegree = 3;
			turnSpeed = 1;
			limitFast = 5;
			Stop = "SdrCivilProne";
			StopRelaxed = "SdrCivilProne";
			TurnL = "SdrCivilProne";
			TurnR = "SdrCivilProne";
			Default = "SdrCivilProne";
			CivilLying = "SdrCivilProne";
			StartSwim = "SdrSwim";
			Civil = "SdrCivil";
			Lying = "SdrProne";
			Crouch = "SdrCrouch";
			Up = "SdrCrouch";
			Stand = "SdrStand";
			Combat = "SdrCombat";
			WalkF = "SdrCivilProneWalkF";
			FastF = "SdrCivilProneWalkF";
			SlowF = "SdrCivilProneWalkF";
			SlowLF = "SdrCivilProneWalkLF";
			SlowRF = "SdrCivilProneWalkRF";
			WalkB = "SdrCivilProneWalkB";
			WalkL = "SdrCivilProneWalkL";
			WalkR = "SdrCivilProneWalkR";
			WalkLF = "SdrCivilProneWalkLF";
			WalkRF = "SdrCivilProneWalkRF";
			WalkLB = "SdrCivilProneWalkLB";
			WalkRB = "SdrCivilProneWalkRB";
			Die = "SdrDie";
			ThrowGrenade = "SdrProneThrow";
			WeaponOn = "SdrWeapon";
			CanNotMove = "SdrCivilProne";
			BinocOn = "SdrBinoc";
			PutDown = "SdrPronePutDown";
			PutDownEnd = "SdrCivilProne";
			PlayerStand = "SdrCivil";
			PlayerCrouch = "SdrCrouch";
			PlayerProne = "SdrCivilProne";
			GetInLow = "SdrGetInLow";
			GetOutLow = "SdrGetOutLow";
			GetInHigh = "SdrGetInHigh";
			GetOutHigh = "SdrGetOutHigh";
			Driver = "SdrDriver";
			Cargo = "SdrCargo";
			TankGunner = "SdrTankGunner";
			TankGunnerIn = "SdrTankGunnerIn";
			TankCommander = "SdrTankCommander";
			TankCommanderIn = "SdrTankCommanderIn";
		};
		// In deep water: he treads water or swims forward (the walk, slow and fast families ahead
		// and a little aside); out of it StopSwim stands him up. Nothing else is done swimming.
		class SdrSwimActions : NoActions
		{
			upDegree = 11;
			turnSpeed = 1;
			limitFast = 2;
			Stop = "SdrSwim";
			StopRelaxed = "SdrSwim";
			TurnL = "SdrSwim";
			TurnR = "SdrSwim";
			Default = "SdrSwim";
			StartSwim = "SdrSwim";
			StopSwim = "SdrStand";
			WalkF = "SdrSwimF";
			WalkLF = "SdrSwimF";
			WalkRF = "SdrSwimF";
			SlowF = "SdrSwimF";
			SlowLF = "SdrSwimF";
			SlowRF = "SdrSwimF";
			FastF = "SdrSwimF";
			FastLF = "SdrSwimF";
			FastRF = "SdrSwimF";
			Die = "SdrDie";
		};
		class SdrDeadActions : NoActions
		{
			upDegree = 0;
			Default = "SdrDie";
			Die = "SdrDie";
		};
		// In a seat: the seats' moves (a swap, turning in or out) and the ways out; nothing else
		// moves a seated soldier, so a walk or a posture asked of him finds no move.
		class SdrSeatedActions : NoActions
		{
			upDegree = 10;
			Die = "SdrDie";
			GetOutLow = "SdrGetOutLow";
			GetOutHigh = "SdrGetOutHigh";
			Driver = "SdrDriver";
			Cargo = "SdrCargo";
			TankGunner = "SdrTankGunner";
			TankGunnerIn = "SdrTankGunnerIn";
			TankCommander = "SdrTankCommander";
			TankCommanderIn = "SdrTankCommanderIn";
		};
		// Stepping off a ladder: standing's actions, and the move after the step, which the
		// climb step asks for as it lets the soldier go.
		class SdrLadderOffActions : SdrStandActions
		{
			LadderOffTop = "SdrStand";
			LadderOffBottom = "SdrStand";
		};
	};
	class BlendAnims
	{
		SdrEmpty[] = {};
		SdrUpperBody[] = {"spine", 1, "head", 1, "leftarm", 1, "leftforearm", 1, "lefthand", 1, "rightarm", 1, "rightforearm", 1, "righthand", 1};
		SdrLegs[] = {"pelvis", 1, "leftleg", 1, "leftfoot", 1, "rightleg", 1, "rightfoot", 1};
		SdrHead[] = {"head", 1};
	};
	class Interpolations
	{
		SdrStanding[] = {0.1, "SdrStand", "SdrStandIdleA", "SdrStandIdleB", "SdrWalkF", "SdrWalkB", "SdrWalkL", "SdrWalkR", "SdrWalkLF", "SdrWalkRF", "SdrWalkLB", "SdrWalkRB", "SdrRunF", "SdrCombat", "SdrCombatWalkF", "SdrCombatWalkB", "SdrCombatWalkL", "SdrCombatWalkR", "SdrCombatWalkLF", "SdrCombatWalkRF", "SdrCombatWalkLB", "SdrCombatWalkRB", "SdrCombatRunF"};
		SdrCrouched[] = {0.1, "SdrCrouch", "SdrCrouchWalkF"};
		SdrProned[] = {0.15, "SdrProne", "SdrProneWalkF"};
		SdrLaddering[] = {0.1, "SdrLadderStill", "SdrLadderUp", "SdrLadderDown"};
		SdrCrouchedAside[] = {0.1, "SdrCrouch", "SdrCrouchWalkF", "SdrCrouchWalkB", "SdrCrouchWalkL", "SdrCrouchWalkR", "SdrCrouchWalkLF", "SdrCrouchWalkRF", "SdrCrouchWalkLB", "SdrCrouchWalkRB"};
		SdrPronedAside[] = {0.15, "SdrProne", "SdrProneWalkF", "SdrProneWalkB", "SdrProneWalkL", "SdrProneWalkR", "SdrProneWalkLF", "SdrProneWalkRF", "SdrProneWalkLB", "SdrProneWalkRB"};
		SdrUnarmed[] = {0.1, "SdrCivil", "SdrCivilWalkF", "SdrCivilWalkB", "SdrCivilWalkL", "SdrCivilWalkR", "SdrCivilWalkLF", "SdrCivilWalkRF", "SdrCivilWalkLB", "SdrCivilWalkRB", "SdrCivilRunF"};
		SdrUnarmedProned[] = {0.15, "SdrCivilProne", "SdrCivilProneWalkF", "SdrCivilProneWalkB", "SdrCivilProneWalkL", "SdrCivilProneWalkR", "SdrCivilProneWalkLF", "SdrCivilProneWalkRF", "SdrCivilProneWalkLB", "SdrCivilProneWalkRB"};
		SdrSwimming[] = {0.2, "SdrSwim", "SdrSwimF"};
	};
	class States
	{
		class SdrStand : SampleMoveDefaults
		{
			duty = -0.5;
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\stand.rtm";
			actions = "SdrStandActions";
			speed = -4;
			variantsPlayer[] = {"SdrStandIdleA", 0.5, "SdrStandIdleB"};
			hasCollShapeSafe = 1;
			collisionShapeSafe = "samples\collision\standsafe.t3d";
		};
		class SdrStandIdleA : SampleMoveDefaults
		{
			duty = -0.5;
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\stand_idle_a.rtm";
			actions = "SdrStandActions";
			speed = -6;
			equivalentTo = "SdrStand";
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrStandIdleB : SampleMoveDefaults
		{
			duty = -0.5;
			file = "\moves\anim\stand_idle_b.rtm";
			actions = "SdrStandActions";
			speed = -5;
			equivalentTo = "SdrStand";
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrWalkF : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\walk_f.rtm";
			actions = "SdrStandActions";
			speed = -1.2;
			relSpeedMin = 0.5;
			relSpeedMax = 2;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			duty = -0.2;
		};
		class SdrWalkB : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\walk_b.rtm";
			actions = "SdrStandActions";
			speed = -1.2;
			relSpeedMin = 0.5;
			relSpeedMax = 2;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			duty = -0.2;
		};
		class SdrWalkL : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\walk_l.rtm";
			actions = "SdrStandActions";
			speed = -1.2;
			relSpeedMin = 0.5;
			relSpeedMax = 2;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			duty = -0.2;
		};
		class SdrWalkR : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\walk_r.rtm";
			actions = "SdrStandActions";
			speed = -1.2;
			relSpeedMin = 0.5;
			relSpeedMax = 2;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			duty = -0.2;
		};
		class SdrWalkLF : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\walk_lf.rtm";
			actions = "SdrStandActions";
			speed = -1.2;
			relSpeedMin = 0.5;
			relSpeedMax = 2;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			duty = -0.2;
		};
		class SdrWalkRF : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\walk_rf.rtm";
			actions = "SdrStandActions";
			speed = -1.2;
			relSpeedMin = 0.5;
			relSpeedMax = 2;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			duty = -0.2;
		};
		class SdrWalkLB : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\walk_lb.rtm";
			actions = "SdrStandActions";
			speed = -1.2;
			relSpeedMin = 0.5;
			relSpeedMax = 2;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			duty = -0.2;
		};
		class SdrWalkRB : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\walk_rb.rtm";
			actions = "SdrStandActions";
			speed = -1.2;
			relSpeedMin = 0.5;
			relSpeedMax = 2;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			duty = -0.2;
		};
		class SdrRunF : SampleMoveDefaults
		{
			leftHandIKCurve[] = {1};
			rightHandIKCurve[] = {1};
			weaponIK = 1;
			file = "\moves\anim\run_f.rtm";
			actions = "SdrStandActions";
			speed = -0.8;
			relSpeedMin = 0.75;
			relSpeedMax = 1.8;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "run";
			duty = 0.6;
			headBobStrength = 0.3;
			headBobMode = 2;
		};
		// The combat stand and its walks and run: standing's animations in the combat map.
		class SdrCombat : SdrStand
		{
			actions = "SdrCombatActions";
			variantsPlayer[] = {};
		};
		class SdrCombatWalkF : SdrWalkF
		{
			actions = "SdrCombatActions";
		};
		class SdrCombatWalkB : SdrWalkB
		{
			actions = "SdrCombatActions";
		};
		class SdrCombatWalkL : SdrWalkL
		{
			actions = "SdrCombatActions";
		};
		class SdrCombatWalkR : SdrWalkR
		{
			actions = "SdrCombatActions";
		};
		class SdrCombatWalkLF : SdrWalkLF
		{
			actions = "SdrCombatActions";
		};
		class SdrCombatWalkRF : SdrWalkRF
		{
			actions = "SdrCombatActions";
		};
		class SdrCombatWalkLB : SdrWalkLB
		{
			actions = "SdrCombatActions";
		};
		class SdrCombatWalkRB : SdrWalkRB
		{
			actions = "SdrCombatActions";
		};
		class SdrCombatRunF : SdrRunF
		{
			actions = "SdrCombatActions";
		};
		// Without a weapon: the arms hang at rest and swing free on the walk forward; the walks
		// aside and back, the run and the crawls are the rifle postures' animations. The still
		// blends with the rifle's stills, the walks only with each other.
		class SdrCivil : SampleMoveDefaults
		{
			duty = -0.5;
			file = "\moves\anim\civil_stand.rtm";
			actions = "SdrCivilActions";
			speed = -4;
			interpolateWith[] = {"SdrStand", 0.1, "SdrCombat", 0.1};
		};
		class SdrCivilWalkF : SdrWalkF
		{
			file = "\moves\anim\civil_walk_f.rtm";
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		class SdrCivilWalkB : SdrWalkB
		{
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		class SdrCivilWalkL : SdrWalkL
		{
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		class SdrCivilWalkR : SdrWalkR
		{
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		class SdrCivilWalkLF : SdrWalkLF
		{
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		class SdrCivilWalkRF : SdrWalkRF
		{
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		class SdrCivilWalkLB : SdrWalkLB
		{
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		class SdrCivilWalkRB : SdrWalkRB
		{
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		class SdrCivilRunF : SdrRunF
		{
			actions = "SdrCivilActions";
			leftHandIKCurve[] = {};
			rightHandIKCurve[] = {};
			weaponIK = 0;
		};
		// Swimming: treading water upright to the shoulders, and the crawl stroke lying in the
		// water. Both take the weapons out of his hands. The stills ashore blend into the still
		// and it blends back into standing, at a cost no way between two postures ashore would
		// take (a soldier lying down on land never passes through the swim).
		class SdrSwim : SampleMoveDefaults
		{
			file = "\moves\anim\swim.rtm";
			actions = "SdrSwimActions";
			speed = -3;
			disableWeapons = 1;
			canPullTrigger = 0;
			collisionShape = "samples\collision\prone.t3d";
			interpolateFrom[] = {"SdrStand", 5, "SdrCombat", 5, "SdrCivil", 5, "SdrCrouch", 5, "SdrProne", 5, "SdrCivilProne", 5};
			interpolateTo[] = {"SdrStand", 5};
		};
		class SdrSwimF : SdrSwim
		{
			file = "\moves\anim\swim_f.rtm";
			speed = -1.5;
			relSpeedMin = 0.5;
			relSpeedMax = 1.5;
			interpolateFrom[] = {};
			interpolateTo[] = {};
		};
		class SdrCrouch : SampleMoveDefaults
		{
			duty = -0.5;
			file = "\moves\anim\crouch.rtm";
			actions = "SdrCrouchActions";
			speed = -4;
			visibleSize = 0.6;
			collisionShape = "samples\collision\crouch.t3d";
		};
		class SdrCrouchWalkF : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_walk_f.rtm";
			actions = "SdrCrouchActions";
			speed = -1;
			visibleSize = 0.6;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
			collisionShape = "samples\collision\crouch.t3d";
		};
		class SdrProne : SampleMoveDefaults
		{
			duty = -0.5;
			file = "\moves\anim\prone.rtm";
			actions = "SdrProneActions";
			speed = -4;
			visibleSize = 0.3;
			collisionShape = "samples\collision\prone.t3d";
		};
		class SdrProneWalkF : SampleMoveDefaults
		{
			file = "\moves\anim\prone_walk_f.rtm";
			actions = "SdrProneActions";
			speed = -2;
			visibleSize = 0.3;
			collisionShape = "samples\collision\prone.t3d";
		};
		// The posture changes: each blends in from the still it leaves at once, wherever the still's
		// cycle is, from its own start, so a posture key is answered at once.
		class SdrStandToCrouch : SampleMoveDefaults
		{
			file = "\moves\anim\stand_to_crouch.rtm";
			actions = "SdrCrouchActions";
			looped = 0;
			speed = -0.6;
			disableWeapons = 1;
			interpolationRestart = 1;
			interpolateFrom[] = {"SdrStand", 0.1};
			connectTo[] = {"SdrCrouch", 0.1};
			collisionShape = "samples\collision\crouch.t3d";
		};
		class SdrCrouchToStand : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_to_stand.rtm";
			actions = "SdrStandActions";
			looped = 0;
			speed = -0.6;
			disableWeapons = 1;
			interpolationRestart = 1;
			interpolateFrom[] = {"SdrCrouch", 0.1};
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrCrouchToProne : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_to_prone.rtm";
			actions = "SdrProneActions";
			looped = 0;
			speed = -0.8;
			disableWeapons = 1;
			interpolationRestart = 1;
			interpolateFrom[] = {"SdrCrouch", 0.1};
			connectTo[] = {"SdrProne", 0.1};
			collisionShape = "samples\collision\prone.t3d";
		};
		class SdrProneToCrouch : SampleMoveDefaults
		{
			file = "\moves\anim\prone_to_crouch.rtm";
			actions = "SdrCrouchActions";
			looped = 0;
			speed = -0.8;
			disableWeapons = 1;
			interpolationRestart = 1;
			interpolateFrom[] = {"SdrProne", 0.1};
			connectTo[] = {"SdrCrouch", 0.1};
			collisionShape = "samples\collision\crouch.t3d";
		};
		// Up from lying in one go: the way a prone soldier stands (not through the crouch).
		class SdrProneToStand : SampleMoveDefaults
		{
			file = "\moves\anim\prone_to_stand.rtm";
			actions = "SdrStandActions";
			looped = 0;
			speed = -1.2;
			disableWeapons = 1;
			interpolationRestart = 1;
			interpolateFrom[] = {"SdrProne", 0.1};
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrLadderOnUp : SampleMoveDefaults
		{
			file = "\moves\anim\ladder_on.rtm";
			actions = "SdrLadderActions";
			looped = 0;
			speed = -0.6;
			onLadder = 1;
			disableWeapons = 1;
			connectFrom[] = {"SdrStand", 0.1};
			connectTo[] = {"SdrLadderStill", 0.1};
		};
		class SdrLadderOnDown : SdrLadderOnUp
		{
		};
		class SdrLadderStill : SampleMoveDefaults
		{
			file = "\moves\anim\ladder_still.rtm";
			actions = "SdrLadderActions";
			speed = -4;
			onLadder = 1;
			disableWeapons = 1;
		};
		class SdrLadderUp : SdrLadderStill
		{
			file = "\moves\anim\ladder_climb.rtm";
			speed = -1;
		};
		class SdrLadderDown : SdrLadderUp
		{
		};
		// Getting off is no ladder move: the climb ends as soon as it dominates, and the step
		// off the top carries the soldier from the ladder's top end back onto the roof.
		class SdrLadderOffTop : SampleMoveDefaults
		{
			file = "\moves\anim\ladder_off_top.rtm";
			actions = "SdrLadderOffActions";
			looped = 0;
			speed = -0.8;
			onLadder = 0;
			disableWeapons = 1;
			connectFrom[] = {"SdrLadderStill", 0.1, "SdrLadderUp", 0.1};
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrLadderOffBottom : SdrLadderOffTop
		{
			file = "\moves\anim\ladder_on.rtm";
			speed = -0.6;
			connectFrom[] = {"SdrLadderStill", 0.1, "SdrLadderDown", 0.1};
		};
		// Getting into a seat and out of it: a step up to a low door (a car's, a truck's cab) or a
		// climb to a high hatch (a tank's turret). Each plays once; the get-in ends in the seat. The
		// get-in switches to its move from any posture, so the moves are joined to standing only:
		// no way up from crouching or lying leads through them.
		class SdrGetInLow : SampleMoveDefaults
		{
			file = "\moves\anim\getin_low.rtm";
			actions = "SdrStandActions";
			looped = 0;
			speed = -1;
			disableWeapons = 1;
			connectFrom[] = {"SdrStand", 0.1};
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrGetOutLow : SdrGetInLow
		{
			file = "\moves\anim\getout_low.rtm";
			connectFrom[] = {"SdrStand", 0.1};
		};
		class SdrGetInHigh : SdrGetInLow
		{
			file = "\moves\anim\getin_high.rtm";
			speed = -1.5;
		};
		class SdrGetOutHigh : SdrGetInHigh
		{
			file = "\moves\anim\getout_high.rtm";
			connectFrom[] = {"SdrStand", 0.1};
		};
		// Seated: the driver and the cargo sit; a tank's gunner and commander sit turned in and
		// stand in their hatch turned out (the commander as he stands outside, rifle and all).
		class SdrDriver : SampleMoveDefaults
		{
			duty = -0.5;
			file = "\moves\anim\seated.rtm";
			actions = "SdrSeatedActions";
			speed = -4;
			disableWeapons = 1;
			showWeaponAim = 0;
			visibleSize = 0.6;
		};
		class SdrCargo : SdrDriver
		{
			file = "\moves\anim\seated_cargo.rtm";
		};
		class SdrTankGunnerIn : SdrDriver
		{
		};
		class SdrTankCommanderIn : SdrDriver
		{
		};
		class SdrTankGunner : SdrDriver
		{
			file = "\moves\anim\hatch.rtm";
		};
		class SdrTankCommander : SdrStand
		{
			actions = "SdrSeatedActions";
			variantsPlayer[] = {};
		};
		class SdrDie : SampleMoveDefaults
		{
			file = "\moves\anim\die.rtm";
			actions = "SdrDeadActions";
			looped = 0;
			speed = -1;
			terminal = 1;
			disableWeapons = 1;
			connectFrom[] = {"SdrStand", 0.1, "SdrCrouch", 0.1, "SdrProne", 0.1};
			collisionShape = "samples\collision\prone.t3d";
		};
		class SdrCrouchWalkB : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_walk_b.rtm";
			actions = "SdrCrouchActions";
			speed = -1.4;
			visibleSize = 0.6;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
		};
		class SdrCrouchWalkL : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_walk_l.rtm";
			actions = "SdrCrouchActions";
			speed = -1.4;
			visibleSize = 0.6;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
		};
		class SdrCrouchWalkR : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_walk_r.rtm";
			actions = "SdrCrouchActions";
			speed = -1.4;
			visibleSize = 0.6;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
		};
		class SdrCrouchWalkLF : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_walk_lf.rtm";
			actions = "SdrCrouchActions";
			speed = -1.4;
			visibleSize = 0.6;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
		};
		class SdrCrouchWalkRF : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_walk_rf.rtm";
			actions = "SdrCrouchActions";
			speed = -1.4;
			visibleSize = 0.6;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
		};
		class SdrCrouchWalkLB : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_walk_lb.rtm";
			actions = "SdrCrouchActions";
			speed = -1.4;
			visibleSize = 0.6;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
		};
		class SdrCrouchWalkRB : SampleMoveDefaults
		{
			file = "\moves\anim\crouch_walk_rb.rtm";
			actions = "SdrCrouchActions";
			speed = -1.4;
			visibleSize = 0.6;
			soundEnabled = 1;
			soundEdge[] = {0.25, 0.75};
			soundOverride = "walk";
		};
		class SdrProneWalkB : SampleMoveDefaults
		{
			file = "\moves\anim\prone_walk_b.rtm";
			actions = "SdrProneActions";
			speed = -1.6;
			visibleSize = 0.3;
		};
		class SdrProneWalkL : SampleMoveDefaults
		{
			file = "\moves\anim\prone_walk_l.rtm";
			actions = "SdrProneActions";
			speed = -1.6;
			visibleSize = 0.3;
		};
		class SdrProneWalkR : SampleMoveDefaults
		{
			file = "\moves\anim\prone_walk_r.rtm";
			actions = "SdrProneActions";
			speed = -1.6;
			visibleSize = 0.3;
		};
		class SdrProneWalkLF : SampleMoveDefaults
		{
			file = "\moves\anim\prone_walk_lf.rtm";
			actions = "SdrProneActions";
			speed = -1.6;
			visibleSize = 0.3;
		};
		class SdrProneWalkRF : SampleMoveDefaults
		{
			file = "\moves\anim\prone_walk_rf.rtm";
			actions = "SdrProneActions";
			speed = -1.6;
			visibleSize = 0.3;
		};
		class SdrProneWalkLB : SampleMoveDefaults
		{
			file = "\moves\anim\prone_walk_lb.rtm";
			actions = "SdrProneActions";
			speed = -1.6;
			visibleSize = 0.3;
		};
		class SdrProneWalkRB : SampleMoveDefaults
		{
			file = "\moves\anim\prone_walk_rb.rtm";
			actions = "SdrProneActions";
			speed = -1.6;
			visibleSize = 0.3;
		};
		// Lying without a weapon: the prone still and crawls in the unarmed map.
		class SdrCivilProne : SdrProne
		{
			actions = "SdrCivilProneActions";
			interpolateWith[] = {"SdrProne", 0.15};
		};
		class SdrCivilProneWalkF : SdrProneWalkF
		{
			actions = "SdrCivilProneActions";
		};
		class SdrCivilProneWalkB : SdrProneWalkB
		{
			actions = "SdrCivilProneActions";
		};
		class SdrCivilProneWalkL : SdrProneWalkL
		{
			actions = "SdrCivilProneActions";
		};
		class SdrCivilProneWalkR : SdrProneWalkR
		{
			actions = "SdrCivilProneActions";
		};
		class SdrCivilProneWalkLF : SdrProneWalkLF
		{
			actions = "SdrCivilProneActions";
		};
		class SdrCivilProneWalkRF : SdrProneWalkRF
		{
			actions = "SdrCivilProneActions";
		};
		class SdrCivilProneWalkLB : SdrProneWalkLB
		{
			actions = "SdrCivilProneActions";
		};
		class SdrCivilProneWalkRB : SdrProneWalkRB
		{
			actions = "SdrCivilProneActions";
		};
		// Throwing a grenade: the arm swings over from behind the head; the grenade leaves the
		// hand as the move ends (its action point), and he is back where he began.
		class SdrThrow : SampleMoveDefaults
		{
			file = "\moves\anim\throw.rtm";
			actions = "SdrStandActions";
			looped = 0;
			speed = -1.2;
			connectFrom[] = {"SdrStand", 0.1};
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrCombatThrow : SdrThrow
		{
			actions = "SdrCombatActions";
			connectFrom[] = {"SdrCombat", 0.1};
			connectTo[] = {"SdrCombat", 0.1};
		};
		class SdrCrouchThrow : SdrThrow
		{
			file = "\moves\anim\crouch_throw.rtm";
			actions = "SdrCrouchActions";
			visibleSize = 0.6;
			collisionShape = "samples\collision\crouch.t3d";
			connectFrom[] = {"SdrCrouch", 0.1};
			connectTo[] = {"SdrCrouch", 0.1};
		};
		class SdrProneThrow : SdrThrow
		{
			file = "\moves\anim\prone_throw.rtm";
			actions = "SdrProneActions";
			speed = -1.5;
			visibleSize = 0.3;
			collisionShape = "samples\collision\prone.t3d";
			connectFrom[] = {"SdrProne", 0.1};
			connectTo[] = {"SdrProne", 0.1};
		};
		// Strokes, standing: the rifle's butt or the fist; the blow lands as the move ends.
		class SdrStrokeGun : SampleMoveDefaults
		{
			file = "\moves\anim\stroke_gun.rtm";
			actions = "SdrStandActions";
			looped = 0;
			speed = -0.8;
			connectFrom[] = {"SdrStand", 0.1};
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrCombatStrokeGun : SdrStrokeGun
		{
			actions = "SdrCombatActions";
			connectFrom[] = {"SdrCombat", 0.1};
			connectTo[] = {"SdrCombat", 0.1};
		};
		class SdrStrokeFist : SdrStrokeGun
		{
			file = "\moves\anim\stroke_fist.rtm";
			speed = -0.6;
		};
		class SdrCombatStrokeFist : SdrStrokeFist
		{
			actions = "SdrCombatActions";
			connectFrom[] = {"SdrCombat", 0.1};
			connectTo[] = {"SdrCombat", 0.1};
		};
		// The launcher: raised onto the shoulder from standing, held there (the only move a
		// missile leaves from) and taken down into the combat stand.
		class SdrWeaponOn : SampleMoveDefaults
		{
			file = "\moves\anim\launcher_on.rtm";
			actions = "SdrWeaponActions";
			looped = 0;
			speed = -1;
			disableWeapons = 1;
			connectFrom[] = {"SdrStand", 0.1, "SdrCombat", 0.1};
			connectTo[] = {"SdrWeapon", 0.1};
		};
		class SdrWeapon : SampleMoveDefaults
		{
			file = "\moves\anim\launcher.rtm";
			actions = "SdrWeaponActions";
			speed = -4;
			enableMissile = 1;
		};
		class SdrWeaponOff : SdrWeaponOn
		{
			file = "\moves\anim\launcher_off.rtm";
			actions = "SdrCombatActions";
			connectFrom[] = {"SdrWeapon", 0.1};
			connectTo[] = {"SdrCombat", 0.1};
		};
		// Putting something down (or taking it up) before him; the deed is done as the move ends.
		class SdrPutDown : SampleMoveDefaults
		{
			file = "\moves\anim\put_down.rtm";
			actions = "SdrStandActions";
			looped = 0;
			speed = -1;
			connectFrom[] = {"SdrStand", 0.1};
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrCombatPutDown : SdrPutDown
		{
			actions = "SdrCombatActions";
			connectFrom[] = {"SdrCombat", 0.1};
			connectTo[] = {"SdrCombat", 0.1};
		};
		class SdrCrouchPutDown : SdrPutDown
		{
			file = "\moves\anim\put_down_crouch.rtm";
			actions = "SdrCrouchActions";
			visibleSize = 0.6;
			collisionShape = "samples\collision\crouch.t3d";
			connectFrom[] = {"SdrCrouch", 0.1};
			connectTo[] = {"SdrCrouch", 0.1};
		};
		class SdrPronePutDown : SdrPutDown
		{
			file = "\moves\anim\put_down_prone.rtm";
			actions = "SdrProneActions";
			visibleSize = 0.3;
			collisionShape = "samples\collision\prone.t3d";
			connectFrom[] = {"SdrProne", 0.1};
			connectTo[] = {"SdrProne", 0.1};
		};
		// Changing the rifle's magazine: the left hand goes to the pouch and back; the magazine
		// is in as the move ends. It blends in from the still (or its idle variants) at once and
		// from its start, so the change takes the move's time and no more.
		class SdrReload : SampleMoveDefaults
		{
			file = "\moves\anim\reload.rtm";
			actions = "SdrStandActions";
			looped = 0;
			speed = -2;
			interpolationRestart = 1;
			interpolateFrom[] = {"SdrStand", 0.1, "SdrStandIdleA", 0.1, "SdrStandIdleB", 0.1};
			connectTo[] = {"SdrStand", 0.1};
		};
		class SdrCombatReload : SdrReload
		{
			actions = "SdrCombatActions";
			interpolateFrom[] = {"SdrCombat", 0.1};
			connectTo[] = {"SdrCombat", 0.1};
		};
		class SdrCrouchReload : SdrReload
		{
			file = "\moves\anim\reload_crouch.rtm";
			actions = "SdrCrouchActions";
			visibleSize = 0.6;
			collisionShape = "samples\collision\crouch.t3d";
			interpolateFrom[] = {"SdrCrouch", 0.1};
			connectTo[] = {"SdrCrouch", 0.1};
		};
		class SdrProneReload : SdrReload
		{
			file = "\moves\anim\reload_prone.rtm";
			actions = "SdrProneActions";
			visibleSize = 0.3;
			collisionShape = "samples\collision\prone.t3d";
			interpolateFrom[] = {"SdrProne", 0.1};
			connectTo[] = {"SdrProne", 0.1};
		};
		// Binoculars: raised to the eyes from standing, held there and taken down into the
		// combat stand.
		class SdrBinocOn : SampleMoveDefaults
		{
			file = "\moves\anim\binoc_on.rtm";
			actions = "SdrBinocActions";
			looped = 0;
			speed = -0.8;
			disableWeapons = 1;
			connectFrom[] = {"SdrStand", 0.1, "SdrCombat", 0.1};
			connectTo[] = {"SdrBinoc", 0.1};
		};
		class SdrBinoc : SampleMoveDefaults
		{
			file = "\moves\anim\binoc.rtm";
			actions = "SdrBinocActions";
			speed = -4;
			disableWeapons = 1;
		};
		class SdrBinocOff : SdrBinocOn
		{
			file = "\moves\anim\binoc_off.rtm";
			actions = "SdrCombatActions";
			connectFrom[] = {"SdrBinoc", 0.1};
			connectTo[] = {"SdrCombat", 0.1};
		};
		// The pistol: drawn from standing, held before him in the right hand and put away into
		// the combat stand.
		class SdrHandGunOn : SampleMoveDefaults
		{
			file = "\moves\anim\handgun_on.rtm";
			actions = "SdrHandGunActions";
			looped = 0;
			speed = -0.8;
			disableWeapons = 1;
			showHandGun = 1;
			connectFrom[] = {"SdrStand", 0.1, "SdrCombat", 0.1};
			connectTo[] = {"SdrHandGun", 0.1};
		};
		class SdrHandGun : SampleMoveDefaults
		{
			file = "\moves\anim\handgun.rtm";
			actions = "SdrHandGunActions";
			speed = -4;
			showHandGun = 1;
		};
		class SdrHandGunOff : SdrHandGunOn
		{
			file = "\moves\anim\handgun_off.rtm";
			actions = "SdrCombatActions";
			connectFrom[] = {"SdrHandGun", 0.1};
			connectTo[] = {"SdrCombat", 0.1};
		};
	};
	// The corners of the soldier model's geometry boxes and the boxes themselves that the moves'
	// collision shapes set (samples\collision\*.t3d): corner K of box NN is "cornerNN_K".
	collisionVertexPattern[] = {"corner01_0", "corner01_1", "corner01_2", "corner01_3", "corner01_4", "corner01_5", "corner01_6", "corner01_7",
		"corner02_0", "corner02_1", "corner02_2", "corner02_3", "corner02_4", "corner02_5", "corner02_6", "corner02_7",
		"corner03_0", "corner03_1", "corner03_2", "corner03_3", "corner03_4", "corner03_5", "corner03_6", "corner03_7",
		"corner04_0", "corner04_1", "corner04_2", "corner04_3", "corner04_4", "corner04_5", "corner04_6", "corner04_7"};
	collisionGeomCompPattern[] = {1, 2, 3, 4};
};
class CfgGesturesSampleMan
{
	skeletonName = "SampleSoldierSkeleton";
	class ManActions
	{
	};
	class Actions
	{
		class NoActions
		{
			upDegree = -1;
			turnSpeed = 0;
			limitFast = 1;
			useFastMove = 0;
		};
	};
	class BlendAnims
	{
		SdrEmpty[] = {};
		SdrUpperBody[] = {"spine", 1, "head", 1, "leftarm", 1, "leftforearm", 1, "lefthand", 1, "rightarm", 1, "rightforearm", 1, "righthand", 1};
		SdrLegs[] = {"pelvis", 1, "leftleg", 1, "leftfoot", 1, "rightleg", 1, "rightfoot", 1};
		SdrHead[] = {"head", 1};
	};
	class Interpolations
	{
		GestAll[] = {0.2, "GestNeutral", "GestWave", "GestPoint"};
	};
	class States
	{
		class GestNeutral : SampleMoveDefaults
		{
			file = "\moves\anim\gesture_neutral.rtm";
			speed = -4;
			mask = "SdrUpperBody";
		};
		class GestWave : SampleMoveDefaults
		{
			file = "\moves\anim\gesture_wave.rtm";
			speed = -1.5;
			mask = "SdrUpperBody";
			looped = 0;
		};
		class GestPoint : SampleMoveDefaults
		{
			file = "\moves\anim\gesture_point.rtm";
			speed = -1;
			mask = "SdrUpperBody";
			looped = 0;
		};
	};
};
// The sample bird's move set (the type's "Moves"): it starts gliding ("default"); action 0
// ("Glide") keeps it gliding, action 1 ("Flap") beats the wings. Animations from
// content/moves/animations.txt on the sample bird's skeleton.
class CfgMovesSampleBird
{
	skeletonName = "SampleBirdSkeleton";
	primaryActionMaps[] = {"BirdActions"};
	class ManActions
	{
		Glide = "";
		Flap = "";
	};
	class Actions
	{
		class BirdActions
		{
			upDegree = 0;
			turnSpeed = 0;
			limitFast = 1;
			useFastMove = 0;
			Glide = "default";
			Flap = "BirdFlap";
		};
	};
	class States
	{
		class default : SampleMoveDefaults
		{
			file = "\moves\anim\bird_glide.rtm";
			actions = "BirdActions";
			speed = 0.5;
			interpolateTo[] = {"BirdFlap", 0.2};
		};
		class BirdFlap : SampleMoveDefaults
		{
			file = "\moves\anim\bird_flap.rtm";
			actions = "BirdActions";
			speed = 2;
			interpolateTo[] = {"default", 0.2};
		};
	};
};
