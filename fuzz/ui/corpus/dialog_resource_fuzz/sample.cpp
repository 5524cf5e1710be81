// Lists a dialog's controls both as nested classes and as an array of class names.
class RscSample { idd = 3; onLoad = "x = 1";
 class controls {
  class Title { type = 0; idc = 1; style = 0x40; x = 0.1; y = 0.1; w = 0.5; h = 0.5; text = "Title"; colorText[] = {1,1,1,1}; };
  class Text { type = 0; idc = 2; style = 16; x = 0.1; y = 0.2; w = 0.3; h = 0.2; text = "One\\nTwo three four"; };
  // Lacks a type, yet still counts towards the harness's listed total.
  class NoType { idc = 5; };
 };
 controlsBackground[] = {"Back"};
 class Back { type = 0; idc = -1; style = 0x60; x = 0; y = 0; w = 1; h = 1; };
};
