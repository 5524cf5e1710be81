#pragma once

// The entry point and the start-up and shut-down order. The entry point decides what this run
// becomes (dedicated server, host, client, viewer, shader generator, bank launcher), brings the
// global services up in a fixed order, hands over to the frame loop and owns the shut-down
// order. A service created in one step may be used from the next step on.
//
// What lies above the shell (engine, world, landscape, sound, network) is reached through
// ShellServices (shell_services.hpp), which the program installs before calling AppMain.
//
// Main thread only.

#include "app/startup_options.hpp"

// The process entry: never returns normally. The process ends through the quit message's exit
// code, or with 0 or 1 in the start-up branches.
[[noreturn]] void AppMain(int argc, char** argv);

// AppMain's start-up order, up to the main loop: on return the world runs (the dedicated
// server's loop, which never returns, is entered from here) and the frame loop's RunFrame draws
// the next frame. The start-up branches that end the process end it here as well. The
// benchmarks start the client in their own process through it.
void AppStartUp(int argc, char** argv);

// The shut-down order; does nothing before start-up began (AppStarted).
void Shutdown();

// Stops and joins every thread the program starts: the console thread, the worker pools, then
// the file server with its proxy and worker threads. Each stop does nothing when its thread
// is not running, so this may run more than once. The process must not reach exit (which
// destroys static objects those threads use) before this has run.
void StopProgramThreads();

// Publishes the start-up options to the queries other subsystems read (IsDedicatedServer,
// GetSessionPassword, ...); run after the main command-line pass.
void ApplyStartupOptions(const StartupOptions& options);

// The product's short name and version, as the network log's version line writes them.
constexpr const char* kProductShortName = "Vexa2Exp";
constexpr const char* kProductVersion = "1.60";
