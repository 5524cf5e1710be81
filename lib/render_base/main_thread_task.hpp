#pragma once

// A piece of work that any thread hands to the engine for the main thread
// (Engine::QueueMainThreadTask): the engine runs it once, on the main thread, and deletes it.

class Engine;

class MainThreadTask {
public:
  virtual void Run(Engine& engine) = 0;
  virtual ~MainThreadTask() = default;
};
