#pragma once

// MainDisplayFactory: creates the main display of the running game. The base factory makes a
// plain display (one that covers nothing); the menus and session displays install the factory of
// the real mission display.
//
// Main thread only.

class Display;

class MainDisplayFactory {
public:
  virtual ~MainDisplayFactory() = default;
  // A new main display, owned by the caller.
  virtual Display* CreateMainDisplay();
};

// The installed factory: the base one until another is installed. Never null.
MainDisplayFactory* GetMainDisplayFactory();
// Installs a factory (null puts the base one back); the previous one.
MainDisplayFactory* SetMainDisplayFactory(MainDisplayFactory* factory);
