/*
 * Saves and loads a mission as up to four named templates in one archive. Both directions take
 * their names and order from ListSections and leave out sections whose pointer is null. The work
 * inside a section is done by ArcadeTemplate::Serialize, which is given its options through a
 * context set on the archive.
 */
#include "mission/mission_file.hpp"

#include "mission/arcade_template.hpp"
#include "mission/mission_file_reader.hpp"

namespace {

struct NamedSection {
  const char* name;
  ArcadeTemplate* section;
};

void ListSections(const MissionFileSections& s, NamedSection (&out)[4]) {
  out[0] = {"Mission", s.mission};
  out[1] = {"Intro", s.intro};
  out[2] = {"OutroWin", s.outroWin};
  out[3] = {"OutroLoose", s.outroLoose};
}

// Hands the archive a context for the length of one read and gives it back the one it had, so
// the caller's archive never keeps a pointer to the reader's local context.
class ScopedArchiveParams {
public:
  ScopedArchiveParams(ParamArchive& ar, void* params) : ar_(ar), previous_(ar.GetParams()) { ar.SetParams(params); }
  ~ScopedArchiveParams() { ar_.SetParams(previous_); }
  ScopedArchiveParams(const ScopedArchiveParams&) = delete;
  ScopedArchiveParams& operator=(const ScopedArchiveParams&) = delete;

private:
  ParamArchive& ar_;
  void* previous_;
};

}  // namespace

bool SaveMissionFile(const char* path, const MissionFileSections& sections) {
  TemplateArchiveContext context;
  ParamArchiveSave ar(kMissionFileVersion, &context);
  NamedSection list[4];
  ListSections(sections, list);
  for (const NamedSection& s : list) {
    // A failing section ends the function before Save is called on the path.
    if (s.section && ar.Serialize(s.name, *s.section, 1) != LSOK) return false;
  }
  return ar.Save(path);
}

LSError LoadMissionSections(ParamArchive& ar, const MissionFileSections& sections, bool quiet, bool noChecks) {
  TemplateArchiveContext context;
  context.quiet = quiet;
  context.noChecks = noChecks;
  // Declared after context and so destroyed before it: on each return the archive gets its old
  // params back while the context still exists.
  const ScopedArchiveParams params(ar, &context);
  NamedSection list[4];
  ListSections(sections, list);
  for (const NamedSection& s : list) {
    if (!s.section) continue;
    const LSError result = ar.Serialize(s.name, *s.section, 1);
    if (result != LSOK) return result;
  }
  // Version 0 (no "version") reads nothing at all.
  if (ar.GetArVersion() >= 1 && ar.GetArVersion() < 7) {
    // Versions 1 to 6 keep one Intel beside the sections, so it is read once and copied into each
    // requested section. This follows the loop because loading a section calls Clear on it.
    ArcadeIntel intel;
    const LSError result = ar.Serialize("Intel", intel, 1);
    if (result != LSOK) return result;
    for (const NamedSection& s : list) {
      if (s.section) s.section->intel = intel;
    }
  }
  return LSOK;
}

LSError LoadMissionFile(const char* path, const MissionFileSections& sections, bool quiet, bool noChecks) {
  MissionFileArchive file;
  if (!file.Open(path)) return LSStructure;
  return LoadMissionSections(file.Archive(), sections, quiet, noChecks);
}
