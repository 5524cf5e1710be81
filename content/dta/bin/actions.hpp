// The action menu: per action type its priority (higher first), whether it shows, and its text
// ("%1" stands for the first argument the target gives, such as a script action's title).
class CfgActions
{
	class GetOut
	{
		// Just above Eject's 4.9, so this entry ranks first when both are offered.
		priority = 5.0;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Get out";
	};
	class Eject
	{
		priority = 4.9;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
		text = "Eject";
	};
	class EngineOn
	{
		// Same priority as EngineOff, so switching the engine does not move its entry relative to
		// other types.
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
		// The light entries have the lowest priority here, so they rank below everything else.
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
		// Four types share 1.5: the two manual fire entries, User and UserType. Priority alone
		// does not order them among themselves.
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
	class User
	{
		priority = 1.5;
		show = 1;
		showWindow = 0;
		hideOnUse = 1;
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
		// The three flag entries share the highest priority, ahead of ladders at 5.5 and getting
		// out at 5.0.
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
		// Fire entries fall between the engine at 3.0 and turning in or out at 2.0.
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
		// All three ladder entries rank above GetOut and below the flags; raising them past 6.0
		// would put them ahead of the flag actions.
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
};
