#include "core/files/file_make_functions.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_server.hpp"
#include "platform/os/process.hpp"

namespace {

FileMakeFunctions gBaseFileMake;
FileMakeFunctions* gFileMake = &gBaseFileMake;

TextureMakeServices gBaseTextureMake;
TextureMakeServices* gTextureMake = &gBaseTextureMake;

}  // namespace

int FileMakeFunctions::Make(const char* source, const char*, const char*, platform::ChildProcess*) {
  SeverityMessage(3, "Make not available (requested by '%s')", source ? source : "");
  return -1;
}

FileMakeFunctions* GetFileMakeFunctions() { return gFileMake; }

FileMakeFunctions* SetFileMakeFunctions(FileMakeFunctions* functions) {
  FileMakeFunctions* previous = gFileMake;
  gFileMake = functions ? functions : &gBaseFileMake;
  return previous;
}

void TextureMakeServices::AddPendingConversion(const std::string& converted, platform::ChildProcess&& process) {
  // Nobody keeps it: wait here so that the made file is complete before it is read.
  process.Wait(-1);
  ReloadTexture(converted);
}

TextureMakeServices* GetTextureMakeServices() { return gTextureMake; }

TextureMakeServices* SetTextureMakeServices(TextureMakeServices* services) {
  TextureMakeServices* previous = gTextureMake;
  gTextureMake = services ? services : &gBaseTextureMake;
  return previous;
}

std::string ResolveTextureName(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  const std::string extension = name.substr(dot);
  if (extension != ".tga" && extension != ".png") return name;
  const std::string converted = name.substr(0, dot) + ".taa";

  TextureMakeServices& services = *GetTextureMakeServices();
  services.SetFreezeCheck(false);
  const bool noDevice = services.EngineHasNoDevice();
  if (noDevice && services.IsConversionPending(converted)) {
    services.SetFreezeCheck(true);
    return converted;
  }
  // A made file not older than its source is used as it is (a missing file has the time 0).
  const uint32_t sourceTime = BankFileTime(name.c_str());
  const uint32_t convertedTime = BankFileTime(converted.c_str());
  if (convertedTime >= sourceTime) {
    services.SetFreezeCheck(true);
    return converted;
  }
  services.KeepTextureUnloaded(converted);
  bool handedOver = false;
  // The file server lets go of the old made file before the converter replaces it.
  if (GetFileServerFunctions()->FlushReadHandle(converted.c_str())) {
    if (noDevice) {
      platform::ChildProcess process;
      if (GetFileMakeFunctions()->Make(name.c_str(), converted.c_str(), "binarize", &process) == 0 &&
          process.Id() >= 0) {
        // The pending list reloads the texture once the converter has ended.
        services.AddPendingConversion(converted, std::move(process));
        handedOver = true;
      }
    } else {
      GetFileMakeFunctions()->Make(name.c_str(), converted.c_str(), "binarize", nullptr);
    }
  }
  if (!handedOver) services.ReloadTexture(converted);
  services.SetFreezeCheck(true);
  // A failed conversion leaves the texture loader to report the missing file.
  return converted;
}
