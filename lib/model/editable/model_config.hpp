#pragma once

// ModelConfig: the configuration a model file gets from the data tree around it. The model's
// own ".cfg" file (same path, extension ".cfg") and the "model.cfg" files of its folder and its
// parents are merged into one configuration file, the data root's first and the model's own
// last, so deeper files override higher ones. A folder's file is its title-named ".cfg" (the
// folder "veh" holds "veh.cfg") when that has entries, else its "model.cfg"; a file with an
// entry "root" ends the climb. Missing files are no error: they contribute nothing.
//
// After the merge three classes are picked out: the model's class (named after the model file,
// see ModelClassName; "default" when the model has none), the `CfgModels` class it was found
// in (of the chain or of the main configuration, the chain's first), and the chain's
// `CfgSkeletons`.
//
// Paths use backslashes and may be of any length. Main thread only.

#include <string>

#include "config/files/param_file.hpp"

class ModelConfig : public ParamFile {
public:
  ModelConfig() = default;
  // An empty file, then Init.
  ModelConfig(const char* modelPath, void* nameSpace);

  // Nothing for an empty path; else the chain and the class lookup.
  void Init(const char* modelPath, void* nameSpace);
  // The model's own file over the folder chain, every entry owned by this file.
  void LoadChain(const char* modelPath, void* nameSpace);
  // One folder's file merged over the chain of its parents into the destination (folder path
  // ending in a backslash; a path without one is the data root, whose "model.cfg" is read).
  static void LoadFolder(ParamFile& destination, const std::string& folderPath, void* nameSpace);

  // The `CfgModels` class holding the model's class, the chain's `CfgSkeletons` and the
  // model's class; null when absent.
  const ParamEntryPtr& ModelsClass() const { return modelsClass_; }
  const ParamEntryPtr& SkeletonsClass() const { return skeletonsClass_; }
  const ParamEntryPtr& ModelClass() const { return modelClass_; }

private:
  ParamEntryPtr modelsClass_;
  ParamEntryPtr skeletonsClass_;
  ParamEntryPtr modelClass_;
};
