#include "model/editable/model_config.hpp"

#include <memory>
#include <vector>

#include "config/main/main_config.hpp"
#include "core/files/file_bank.hpp"
#include "model/lod_shape.hpp"

namespace {

// A file of the chain read as preprocessed text; a missing file stays empty without a report
// (most folders have no configuration of their own).
std::unique_ptr<ParamFile> ParseChainFile(const std::string& name, void* nameSpace) {
  auto file = std::make_unique<ParamFile>();
  if (BankOrDiskFileExists(name.c_str())) file->Parse(name.c_str(), nullptr, nameSpace);
  return file;
}

// The class entry of that name, null when absent or not a class.
ParamEntryPtr FindClass(const ParamEntry& parent, const char* name) {
  ParamEntryPtr found = parent.FindEntry(name);
  return found.NotNull() && found->IsClass() ? found : ParamEntryPtr();
}

}  // namespace

ModelConfig::ModelConfig(const char* modelPath, void* nameSpace) { Init(modelPath, nameSpace); }

void ModelConfig::Init(const char* modelPath, void* nameSpace) {
  if (!modelPath || !*modelPath) return;
  LoadChain(modelPath, nameSpace);

  const RStringCT className = ModelClassName(modelPath);
  const ParamEntryPtr models = FindClass(*this, "CfgModels");
  if (models.NotNull()) {
    modelClass_ = FindClass(*models, className.CStr());
    if (modelClass_.NotNull()) modelsClass_ = models;
  }
  skeletonsClass_ = FindClass(*this, "CfgSkeletons");
  if (modelsClass_.NotNull()) return;
  const ParamEntryPtr mainModels = FindClass(MainConfig(), "CfgModels");
  if (mainModels.IsNull()) return;
  const ParamEntryPtr mainClass = FindClass(*mainModels, className.CStr());
  if (mainClass.NotNull()) {
    modelsClass_ = mainModels;
    modelClass_ = mainClass;
  } else if (models.NotNull()) {
    modelsClass_ = models;
    modelClass_ = FindClass(*models, "default");
  } else {
    modelsClass_ = mainModels;
    modelClass_ = FindClass(*mainModels, "default");
  }
}

void ModelConfig::LoadChain(const char* modelPath, void* nameSpace) {
  CreateEvaluator(nullptr, nameSpace);
  const std::string path(modelPath);
  const size_t slash = path.find_last_of('\\');
  const size_t titleStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  const std::string own = (dot == std::string::npos || dot < titleStart ? path : path.substr(0, dot)) + ".cfg";
  std::unique_ptr<ParamFile> ownFile = ParseChainFile(own, nameSpace);
  if (slash != std::string::npos) LoadFolder(*this, path.substr(0, slash + 1), nameSpace);
  Update(*ownFile, false, true);
  SetFile(this);
}

void ModelConfig::LoadFolder(ParamFile& destination, const std::string& folderPath, void* nameSpace) {
  // The folder's files from it up to the data root, deepest first, until one has an entry
  // "root"; merged highest first. The climb is a loop over the folder's backslashes (a path may
  // be thousands of folders deep), and a folder whose file names would be longer than any path
  // the file system takes is not asked for them (each check would cost the whole path).
  constexpr size_t kLongestPath = 4096;
  std::vector<std::unique_ptr<ParamFile>> files;
  std::string folder = folderPath;
  if (!folder.empty() && folder.find('\\') != std::string::npos && folder.back() != '\\') folder += '\\';
  for (;;) {
    if (folder.find('\\') == std::string::npos) {
      files.push_back(ParseChainFile("model.cfg", nameSpace));
      break;
    }
    // The folder's title: its last component (the path ends in a backslash), cut at its first
    // dot. A folder of one backslash ("\\" at the start of a path) has no parent but the root.
    const size_t last = folder.size() >= 2 ? folder.find_last_of('\\', folder.size() - 2) : std::string::npos;
    const size_t titleStart = last == std::string::npos ? 0 : last + 1;
    std::unique_ptr<ParamFile> file;
    if (folder.size() < kLongestPath) {
      std::string title = folder.substr(titleStart, folder.size() - 1 - titleStart);
      title = title.substr(0, title.find('.'));
      file = ParseChainFile(folder + title + ".cfg", nameSpace);
      if (file->GetEntryCount() == 0) file = ParseChainFile(folder + "model.cfg", nameSpace);
    } else {
      file = std::make_unique<ParamFile>();
    }
    const bool root = file->FindEntryNoInheritance("root").NotNull();
    files.push_back(std::move(file));
    if (root) break;
    folder.resize(last == std::string::npos ? 0 : last + 1);
  }
  for (size_t i = files.size(); i-- > 0;) destination.Update(*files[i], false, true);
}
