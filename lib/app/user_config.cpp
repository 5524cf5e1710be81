/*
 * Loads the user's settings into GUserConfig at start and writes a few of them back.
 * ReadUserConfig resets the values to their defaults, then either overlays what the file holds or,
 * when there is no file, measures the processor, asks the system for the language and saves a
 * first file. Both the read and the later SaveWindowedSetting go through ParseUserConfig and
 * SaveUserConfig, which share the path in GStartupOptions. The Windowed flag lives in
 * GStartupOptions rather than in GUserConfig, and a given window option outranks the file in both
 * directions.
 */
#include "app/user_config.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/matrix4p.hpp"
#include "platform/os/account.hpp"
#include "platform/os/file.hpp"
#include "platform/os/thread.hpp"
#include "platform/os/time.hpp"

UserConfigValues GUserConfig;

namespace {

// Gives a null pointer for a missing name and for a class or array of that name, so the readers
// below leave their target at its default instead of converting something that is not a single
// value.
ParamEntryPtr Value(const ParamFile& file, const char* name) {
  ParamEntryPtr entry = file.FindEntryNoInheritance(name);
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return ParamEntryPtr();
  return entry;
}

void ReadInt(const ParamFile& file, const char* name, int32_t* out) {
  if (ParamEntryPtr entry = Value(file, name)) *out = entry->GetInt();
}
void ReadFloat(const ParamFile& file, const char* name, float* out) {
  if (ParamEntryPtr entry = Value(file, name)) *out = entry->GetFloat();
}
void ReadBool(const ParamFile& file, const char* name, bool* out) {
  if (ParamEntryPtr entry = Value(file, name)) *out = entry->GetBool();
}

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Cuts a longer name to 63 characters plus the terminator. The text may come from the user's file,
// so it is passed as an argument and a percent sign in it stays plain text.
void SetLanguage(const char* language) {
  std::snprintf(GUserConfig.language, sizeof(GUserConfig.language), "%s", language);
}

}  // namespace

// False covers an empty path, a missing file and a broken one alike; a caller that must tell them
// apart also asks FileExists, as SaveWindowedSetting does.
bool ParseUserConfig(ParamFile& file) {
  const std::string& path = GStartupOptions.UserConfigPath;
  if (path.empty() || !platform::FileExists(path)) return false;
  // The user's own file: a broken one is reported and read as empty, never fatal.
  return file.ParseReportingErrors(path.c_str()) == 0;
}

bool SaveUserConfig(const ParamFile& file) {
  const std::string& path = GStartupOptions.UserConfigPath;
  if (path.empty()) return false;
  const std::string folder = ParentFolder(path);
  if (!folder.empty() && !platform::CreateFolders(folder)) return false;
  return file.SaveToFile(path.c_str()) == 0;
}

void ReadUserConfig() {
  // Starting from fresh defaults means a second call keeps nothing from the first.
  GUserConfig = UserConfigValues();
  UserConfigValues& c = GUserConfig;
  ParamFile file;
  if (platform::FileExists(GStartupOptions.UserConfigPath)) {
    if (ParseUserConfig(file)) {
      ReadFloat(file, "3D_Performance", &c.performanceClass);
      ReadInt(file, "adapter", &c.adapter);
      // The two sizes count only as a pair: a file with a width of 1920 and no height keeps 800 by
      // 600 rather than mixing the two.
      if (Value(file, "Resolution_W") && Value(file, "Resolution_H")) {
        ReadInt(file, "Resolution_W", &c.width);
        ReadInt(file, "Resolution_H", &c.height);
      }
      ReadInt(file, "Resolution_Bpp", &c.bpp);
      // One entry sets both limits, although their defaults differ (64 and 128): MaxMsgSend = 100
      // makes both 100. MinBandwidth below works the same way.
      if (ParamEntryPtr entry = Value(file, "MaxMsgSend")) c.maxMsgSend = c.maxMsgSendGuaranteed = entry->GetInt();
      ReadInt(file, "MaxSizeGuaranteed", &c.maxSizeGuaranteed);
      ReadInt(file, "MaxSizeNonguaranteed", &c.maxSizeNonguaranteed);
      if (ParamEntryPtr entry = Value(file, "MinBandwidth")) c.minBandwidth = c.minBandwidthGuaranteed = entry->GetInt();
      ReadInt(file, "MaxBandwidth", &c.maxBandwidth);
      ReadFloat(file, "MinErrorToSend", &c.minErrorToSend);
      ReadFloat(file, "MinErrorToSendNear", &c.minErrorToSendNear);
      ReadInt(file, "MaxCustomFileSize", &c.maxCustomFileSize);
      ReadBool(file, "demo", &c.demo);
      if (ParamEntryPtr entry = Value(file, "language")) SetLanguage(entry->GetValue().CStr());
      ReadBool(file, "DisableMouseExclusive", &c.disableMouseExclusive);
      ReadFloat(file, "mouseSpeed", &c.mouseSpeed);
      ReadFloat(file, "plotvaneMouseSpeed", &c.viewerMouseSpeed);
      if (!GStartupOptions.WindowOption) ReadBool(file, "Windowed", &GStartupOptions.Windowed);
      // Written as a negated comparison so that a NaN, which fails every comparison, becomes 0
      // along with the negative values.
      if (!(c.minErrorToSend > 0)) c.minErrorToSend = 0;
      if (!(c.minErrorToSendNear > 0)) c.minErrorToSendNear = 0;
    }
    // Also reached when the file exists but cannot be parsed: the defaults stay in force and the
    // user's file is not overwritten.
    return;
  }
  SetLanguage(GetWindowsLanguage());
  c.performanceClass = static_cast<float>(MeasurePerformanceClass());
  file.Add("language", c.language);
  file.Add("adapter", -1);
  file.Add("3D_Performance", static_cast<int>(c.performanceClass));
  file.Add("Resolution_Bpp", 32);
  SaveUserConfig(file);
}

void SaveWindowedSetting() {
  if (GStartupOptions.WindowOption) return;
  ParamFile file;
  // A missing file is no obstacle: the empty ParamFile then goes on to be saved with the Windowed
  // entry alone.
  if (!ParseUserConfig(file) && platform::FileExists(GStartupOptions.UserConfigPath)) {
    // Rewriting a file we could not read would drop every other setting the user keeps in it.
    ReportMessage("User configuration %s not updated: it cannot be read", GStartupOptions.UserConfigPath.c_str());
    return;
  }
  file.Add("Windowed", GStartupOptions.Windowed ? 1 : 0);
  SaveUserConfig(file);
}

int MeasurePerformanceClass() {
  // The process-wide real-time class has no unprivileged equivalent here: only the thread is
  // raised, as far as the system allows.
  platform::SetCurrentThreadPriority(platform::ThreadPriority::Highest);
  constexpr size_t kPoints = 100000;
  std::vector<Vector3> source(kPoints);
  std::vector<Vector3> target(kPoints);
  uint32_t start = 0;
  for (int pass = 0; pass < 20; ++pass) {
    // Passes 0 and 1 run untimed, so first-touch costs stay out of the result; passes 2 to 19 are
    // the 18 that count.
    if (pass == 2) start = platform::TickCountMs();
    for (Vector3& point : source) point = Vector3(0.2f, 0.6f, -0.5f);
    Matrix4P translation;
    translation.SetTranslation(Vector3(pass * 56.23f, 253.2f, -569.3f));
    Matrix4P rotationA;
    rotationA.SetRotationY(pass * 1.25f);
    Matrix4P rotationB;
    rotationB.SetRotationX(pass * -0.66f);
    const Matrix4P transform = translation * rotationA * rotationB;
    for (size_t i = 0; i < kPoints; ++i) target[i] = transform.TransformPoint(source[i]);
  }
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  uint32_t elapsed = platform::TickCountMs() - start;
  platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
  // Guards the division below. 1500 ms gives 1000, the same as the default class; 1200 ms gives
  // 1250.
  if (elapsed < 1) elapsed = 1;
  // Keep the optimiser from dropping the work.
  volatile float sink = target[kPoints - 1][0];
  (void)sink;
  return static_cast<int>(std::lrint(1500000.0 / elapsed));
}

// Takes the primary id alone, the low ten bits of a Windows language id: 0x0407 must come in as 7
// to give German. The result is a string literal, so nobody frees it.
const char* LanguageForPrimaryLanguageId(int primaryLanguageId) {
  switch (primaryLanguageId) {
    case 5: return "Czech";
    case 7: return "German";
    case 10: return "Spanish";
    case 12: return "French";
    case 14: return "Hungarian";
    case 16: return "Italian";
    case 21: return "Polish";
    case 22: return "Portuguese";
    case 25: return "Russian";
    default: return "English";
  }
}

const char* GetWindowsLanguage() {
  struct Code {
    const char* iso;
    int primary;
  };
  static const Code kCodes[] = {{"cs", 5},  {"de", 7},  {"es", 10}, {"fr", 12}, {"hu", 14},
                                {"it", 16}, {"pl", 21}, {"pt", 22}, {"ru", 25}};
  // The comparison is exact and lower case: "de" maps to 7 and so to "German". A code outside the
  // table falls through to id 0, which gives "English".
  const std::string code = platform::UserLanguageCode();
  for (const Code& entry : kCodes) {
    if (code == entry.iso) return LanguageForPrimaryLanguageId(entry.primary);
  }
  return LanguageForPrimaryLanguageId(0);
}
