#pragma once

// Cloudlet model names: a short name that "CfgCloudletShapes" lists stands for the model its
// entry names; any other name is a model name already.

#include "core/strings/rstring.hpp"

class ParamClass;

// The model name `name` stands for in the configuration's "CfgCloudletShapes" (the main
// configuration when `config` is null); `name` itself when that class lacks it.
RStringCT ResolveCloudletShapeName(const RStringCT& name, const ParamClass* config = nullptr);
