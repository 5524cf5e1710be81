/*
 * Keeps one replaceable factory pointer that starts at a static base factory;
 * SetMainDisplayFactory swaps it without taking ownership, so an installed factory must live until
 * it is replaced.
 */
#include "ui/multiplayer/main_display_factory.hpp"

#include "ui/framework/display.hpp"

Display* MainDisplayFactory::CreateMainDisplay() { return new Display(); }

namespace {
MainDisplayFactory GBaseMainDisplayFactory;
MainDisplayFactory* GMainDisplayFactory = &GBaseMainDisplayFactory;
}  // namespace

MainDisplayFactory* GetMainDisplayFactory() { return GMainDisplayFactory; }

MainDisplayFactory* SetMainDisplayFactory(MainDisplayFactory* factory) {
  MainDisplayFactory* old = GMainDisplayFactory;
  GMainDisplayFactory = factory ? factory : &GBaseMainDisplayFactory;
  return old;
}
