#pragma once

// IDebugScript: the face a running script (a script VM, a sequential script) shows to the
// script debugger. The script's own reference count backs DebugAddRef/DebugRelease, so a
// debugger may hold the script while it runs. Without a debugger attached the program drives
// the same operations itself (DebugEngineFunctions' defaults).
//
// Included by debugger libraries: plain virtual interface, no other dependencies.
// Thread affinity: main thread only.

class IDebugScript {
public:
  virtual ~IDebugScript() = default;

  virtual int DebugAddRef() = 0;
  virtual int DebugRelease() = 0;

  // State queries.
  virtual bool IsAttached() const = 0;
  virtual bool IsEntered() const = 0;
  virtual bool IsRunning() const = 0;

  // Requests.
  virtual void AttachScript() = 0;
  virtual void EnterScript() = 0;
  virtual void RunScript(bool run) = 0;
};
