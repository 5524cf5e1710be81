#pragma once

// Sound parameters as configuration writes them: an array {name, volume, frequency[, distance]}
// read into a SoundPars record, and the record's save form.
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "core/strings/rstring.hpp"

class ParamEntry;
class IParamArrayValue;

class SoundPars : public SerializeClass {
public:
  RStringCT name;        // sound file name, normalised (lower case, ".wss" by default)
  float vol = 0.0f;      // volume factor
  float freq = 0.0f;     // frequency factor
  float distance = 0.0f; // audible distance in metres; not saved
  float volRnd = 0.0f;   // random spread of the volume
  float freqRnd = 0.0f;  // random spread of the frequency

  // "name", "vol", "freq", "volRnd" and "freqRnd", each from archive version 1; the first
  // failing code.
  LSError Serialize(ParamArchive& ar) override;
};

// Reads {name, vol, freq} or {name, vol, freq, distance}. With a distance the volume is
// distance * 0.001 (the second item is ignored); without one the distance is vol * 1000.
// volRnd becomes 0.05 and freqRnd 0. Fewer than 3 items give the default parameters (empty
// name, every number 0) and false.
bool ReadSoundPars(const IParamArrayValue& item, SoundPars& pars);
// The same for an array entry.
bool ReadSoundPars(const ParamEntry& entry, SoundPars& pars);
