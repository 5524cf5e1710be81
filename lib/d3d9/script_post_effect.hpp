#pragma once

// What every script-controlled post effect shares, whatever its passes: the on/off flag, the
// interpolated parameter record of its kind, the parameter list and commit operations, and its
// saved class. An effect class derives from ScriptPostEffect<its framework base, its record>
// and adds its resources and passes:
//
//   class EngineDD9::PPRadialBlur : public ScriptPostEffect<EngineDD9::PPSimpleExt, RadBlurPar> { ... };
//
// Its passes draw interp.GetCurrentPars() (which completes a finished commit); a disabled effect
// is not drawn, so a commit made while it is off stays pending until it is drawn again.
//
// Custom instances (script handles) are made through the factory of their effect type
// (SetPostEffectFactory, post_effect_handles.hpp) and attached to the device resources of the
// built-in instance of their kind with AttachResourcesOf, which each class overrides.
//
// Saved class: the on/off flag (RecordT::kEnabledKey, left out when off), the interpolator
// (RecordT::kInterpKey), then "prior" (the priority; left out when -1, -1 when absent).

#include "d3d9/post_effect_params.hpp"
#include "d3d9/post_process.hpp"

template <class Base, class RecordT>
class ScriptPostEffect : public Base {
public:
  using Base::Base;
  using Record = RecordT;

  bool IsEnabled() override { return enabled; }
  void SetEnabled(bool on) override { enabled = on; }
  void Commit(float time) override { interp.Commit(time); }
  bool IsCommitted() override { return interp.commitDone; }
  int SetParams(const float* values, int count) override { return interp.pars.SetFromList(values, count); }
  int SetParamsArray(const AutoArray<float>& values) override { return SetParams(values.Data(), values.Size()); }

  // Default target and last records, switched off: initialisation with the create flag and
  // attaching with reset.
  void ResetParams() {
    interp.ResetPars();
    enabled = false;
  }
  // Every target parameter 0.
  void ClearParams() { interp.pars.Clear(); }

  LSError Serialize(ParamArchive& ar) override {
    if (LSError e = ar.SerializeBoolDef(Record::kEnabledKey, enabled, 1, false)) return e;
    if (LSError e = ar.Serialize(Record::kInterpKey, interp, 1)) return e;
    int prior = this->priority;
    if (LSError e = ar.SerializeIntDef("prior", prior, 1, -1)) return e;
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) this->priority = prior;
    return LSOK;
  }
  // A saved effect class that is missing loads the default target record.
  void LoadDefaultValues(ParamArchive&) override { interp.pars = Record(); }

  bool enabled = false;
  PPEParsInterpolator<Record> interp;
};
