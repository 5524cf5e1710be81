// A tree with a base class, a declaration, a deletion, arrays, joined texts, an expression and a
// hexadecimal number.
class CfgWeapons
{
	class Default { reload = 2.5; scope = 0; displayName = "Default"; };
	class Rifle : Default
	{
		scope = 2;
		magazines[] = {"M16", "M16Tracer"};
		dispersion[] = {0.002, 0.004};
		modes[] = {{1, 2}, {3}};
		text = "line one" \n "line ""two""";
		expr = @"1 + 2";
	};
	class Pistol;
	delete Old;
};
class CfgVehicles { class Car { speed = 0x40; }; };
