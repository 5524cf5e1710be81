// The interface: the sounds every dialog plays unless its class names its own, the frame
// colours and cursors of the dialogs, the base classes of our controls and a sample dialog.
class DefaultSounds
{
	soundOK[] = {"\sounds\ui_ok.wav", 0.5, 1};
	soundFail[] = {"\sounds\ui_fail.wav", 0.5, 1};
	soundCancel[] = {"\sounds\ui_cancel.wav", 0.5, 1};
	soundChangeFocus[] = {"\sounds\ui_focus.wav", 0.3, 1};
	soundOpen[] = {"\sounds\ui_open.wav", 0.4, 1};
};
class CfgWrapperUI
{
	// The five shades of the frame styles, darkest first.
	class Colors
	{
		color1[] = {0.10, 0.12, 0.10, 1};
		color2[] = {0.25, 0.29, 0.24, 1};
		color3[] = {0.36, 0.41, 0.34, 1};
		color4[] = {0.55, 0.61, 0.52, 1};
		color5[] = {0.80, 0.85, 0.76, 1};
	};
	class TitleBar { alpha = 1; };
	class Background { alpha = 0.9; texture = "#(argb,8,8,3)color(1,1,1,1)"; };
	class GroupBox { alpha = 0.9; };
	class GroupBox2 { alpha = 0.9; texture = "#(argb,8,8,3)color(1,1,1,1)"; };
	// The mouse cursor of the dialogs: a small light square with its hot spot at the top left.
	class Cursors
	{
		class Arrow
		{
			texture = "#(argb,8,8,3)color(1,1,1,1)";
			hotspotX = 0; hotspotY = 0;
			width = 10; height = 10;
			color[] = {0.95, 0.95, 0.85, 1};
			shadow = 0;
		};
	};
};

// Base controls: a line of text, a multi-line text, a picture, a frame with a title, a flat
// background and a title bar.
class SampleText
{
	type = 0;
	idc = -1;
	style = 0;
	x = 0; y = 0; w = 0.3; h = 0.04;
	font = "SampleSans";
	sizeEx = 0.04;
	colorText[] = {0.92, 0.94, 0.88, 1};
	colorBackground[] = {0, 0, 0, 0};
	text = "";
	shadow = 1;
};
class SampleMultiText: SampleText
{
	style = 16;
	lineSpacing = 1;
	shadow = 0;
};
class SamplePicture: SampleText
{
	style = 0x30;
	colorText[] = {1, 1, 1, 1};
};
class SampleFrame: SampleText
{
	style = 0x40;
	shadow = 0;
};
class SampleBackground: SampleText
{
	style = 0;
	colorBackground[] = {0.08, 0.10, 0.08, 0.85};
	shadow = 0;
};
class SampleTitleBar: SampleText
{
	style = 0x20;
	shadow = 0;
};

// A push button: a flat face that brightens under the mouse and takes a steady focus colour.
class SampleButton
{
	type = 1;
	idc = -1;
	style = 2;
	x = 0; y = 0; w = 0.12; h = 0.05;
	font = "SampleSans";
	sizeEx = 0.035;
	text = "";
	colorText[] = {0.92, 0.94, 0.88, 1};
	colorDisabled[] = {0.5, 0.5, 0.5, 1};
	colorBackground[] = {0.25, 0.29, 0.24, 1};
	colorBackgroundActive[] = {0.36, 0.41, 0.34, 1};
	colorBackgroundDisabled[] = {0.15, 0.15, 0.15, 1};
	colorFocused[] = {0.55, 0.61, 0.52, 1};
	colorFocused2[] = {0.55, 0.61, 0.52, 1};
	period = 0;
	colorShadow[] = {0, 0, 0, 0.5};
	colorBorder[] = {0, 0, 0, 1};
	borderSize = 0;
	offsetX = 0.004; offsetY = 0.005;
	offsetPressedX = 0.002; offsetPressedY = 0.002;
	soundEnter[] = {"", 0, 1};
	soundPush[] = {"\sounds\ui_focus.wav", 0.3, 1};
	soundClick[] = {"\sounds\ui_ok.wav", 0.5, 1};
	soundEscape[] = {"\sounds\ui_cancel.wav", 0.5, 1};
	action = "";
	shadow = 0;
};
// A clickable line of text.
class SampleActiveText
{
	type = 11;
	idc = -1;
	style = 0;
	x = 0; y = 0; w = 0.2; h = 0.04;
	font = "SampleSans";
	sizeEx = 0.035;
	text = "";
	color[] = {0.80, 0.85, 0.76, 1};
	colorActive[] = {1, 1, 1, 1};
	soundEnter[] = {"", 0, 1};
	soundPush[] = {"\sounds\ui_focus.wav", 0.3, 1};
	soundClick[] = {"\sounds\ui_ok.wav", 0.5, 1};
	soundEscape[] = {"\sounds\ui_cancel.wav", 0.5, 1};
	action = "";
	shadow = 0;
};

// A dialog of statics: its background and title, a multi-line text, a picture and a frame, with
// an OK button (Enter or the controller's Start), a button that counts its clicks in the mission
// variable "sampleCount" (B or the controller's X) and shows the count below the picture, and a
// text that closes the dialog.
class RscSampleDialog
{
	idd = 1900;
	enableSimulation = 1;
	class controlsBackground
	{
		class Background: SampleBackground
		{
			x = 0.2; y = 0.2; w = 0.6; h = 0.6;
		};
	};
	class controls
	{
		class Title: SampleTitleBar
		{
			idc = 1901;
			x = 0.2; y = 0.2; w = 0.6; h = 0.06;
			text = "Sample dialog";
		};
		class Body: SampleMultiText
		{
			idc = 1902;
			x = 0.23; y = 0.3; w = 0.32; h = 0.3;
			sizeEx = 0.035;
			text = "A dialog made of statics over the running mission.\nIts text breaks into lines where a word does not fit.";
		};
		class Picture: SamplePicture
		{
			idc = 1903;
			x = 0.6; y = 0.32; w = 0.16; h = 0.2;
			text = "#(argb,8,8,3)color(0.25,0.55,0.85,1)";
		};
		class Counted: SampleText
		{
			idc = 1906;
			style = 2;
			x = 0.6; y = 0.54; w = 0.16; h = 0.05;
			text = "0";
		};
		class Frame: SampleFrame
		{
			idc = 1904;
			x = 0.23; y = 0.63; w = 0.54; h = 0.13;
			sizeEx = 0.03;
			text = "Frame";
		};
		class OK: SampleButton
		{
			idc = 1;
			x = 0.26; y = 0.68; w = 0.12; h = 0.05;
			text = "OK";
			shortcuts[] = {28, 0x50008};
		};
		class Count: SampleButton
		{
			idc = 1905;
			x = 0.40; y = 0.68; w = 0.14; h = 0.05;
			text = "Count";
			shortcuts[] = {48, 0x50002};
			action = "sampleCount = sampleCount + 1";
			onButtonClick = "ctrlSetText [1906, str sampleCount]";
		};
		class Close: SampleActiveText
		{
			idc = 2;
			x = 0.58; y = 0.685; w = 0.16; h = 0.04;
			text = "Close";
		};
	};
};
