#pragma once

// Making a file on demand: the process-wide hook that asks an external converter to produce a
// file (a texture in the program's own format from its source picture), and the texture-name
// resolution that decides when a texture must be made.
//
// The base hook makes nothing: it reports "Make not available (requested by '%s')" at severity
// 3 and fails. The viewer mode installs the converter-running one.
//
// Textures and models are loaded on several threads: a hook and the services serialise what
// they share. The hooks are installed at start-up, before anything is loaded.

#include <string>

namespace platform {
class ChildProcess;
}

class FileMakeFunctions {
public:
  virtual ~FileMakeFunctions() = default;
  // Makes `destination` from `source` by `rule`: 0 made (or, with `process`, started: the
  // running maker is handed over there), -1 failed.
  virtual int Make(const char* source, const char* destination, const char* rule, platform::ChildProcess* process);
};

// The installed hook; never null.
FileMakeFunctions* GetFileMakeFunctions();
// Installs a hook (null: the base one again); returns the previous one.
FileMakeFunctions* SetFileMakeFunctions(FileMakeFunctions* functions);

// What the texture-name resolution needs of the layers above the core: the engine, the texture
// bank, the shell's child-process list and its freeze watchdog. The base answers as a program
// without any of them: a device (so a conversion is waited for), nothing pending, nothing to
// keep unloaded, no watchdog.
//
// Called on the threads that load textures: an implementation serialises what it shares, and
// never makes IsConversionPending wait for a conversion.
class TextureMakeServices {
public:
  virtual ~TextureMakeServices() = default;
  // The engine draws nothing (the no-device engine): conversions run in the background.
  virtual bool EngineHasNoDevice() { return false; }
  // A background conversion to `converted` is still running.
  virtual bool IsConversionPending(const std::string& /*converted*/) { return false; }
  // Keeps a running background conversion to `converted`; once the converter has ended, the
  // texture of that name is reloaded (ReloadTexture). The base waits for it here.
  virtual void AddPendingConversion(const std::string& converted, platform::ChildProcess&& process);
  // The texture of this name stays unloaded in the texture bank while its file is made...
  virtual void KeepTextureUnloaded(const std::string& /*converted*/) {}
  // ...until the making has ended (or did not start): then it loads from the file again. Each
  // KeepTextureUnloaded is followed by one ReloadTexture.
  virtual void ReloadTexture(const std::string& /*converted*/) {}
  // Turns the freeze watchdog off for a long step and on again.
  virtual void SetFreezeCheck(bool /*enabled*/) {}
};

TextureMakeServices* GetTextureMakeServices();
TextureMakeServices* SetTextureMakeServices(TextureMakeServices* services);

// The name to load for a texture name read from a material, model or landscape: names ending
// ".tga" or ".png" (exactly, case-sensitive) become the same name ending ".taa", made first
// from the source when the made file is older than it (file times of the banks or the disk, 0
// for a missing file: a missing made file of an existing source is made; with both missing
// nothing is made). Any other name is returned unchanged.
std::string ResolveTextureName(const std::string& name);
