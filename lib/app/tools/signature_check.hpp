#pragma once

// The start-up check of every mounted bank against every signature file beside it (the
// `checkSignatures` option), and the cache of which keys signed a bank.
//
// The check writes a block to the report:
//   *** ALL SIGNATURES CHECK START ***
//   ... one line per failure, e.g. "Signature <file> is wrong. Err 0x20. Test FAILED!"
//   *** ALL SIGNATURES CHECK END ***
// Keys are read from every "*.qxkey" in "Keys\" and then "Radidirez\Keys\" of the working
// folder; a bank's signatures are the files of its folder named "<bank file>.<key>.qxsign".
// Failures go to the report and are shown as warnings, written as they stand (never used as
// a format). The check changes nothing.
//
// Main thread.

#include <string>
#include <vector>

#include "app/tools/data_signature.hpp"

// The start-up check's working record.
struct SignatureCheckContext {
  std::vector<uint8_t> checksum;    // last 20 bytes of the current bank file
  std::vector<uint8_t> level0Hash;
  std::vector<uint8_t> level2Hash;
  std::vector<DataKey> keys;        // no two equal
  void (*errorCallback)(const char* text) = nullptr;
};

// Writes the text to the report and shows it as a warning.
void ReportSignatureError(const char* text);

// Appends the key unless an equal one is listed; true when it was appended.
bool AddDataKey(std::vector<DataKey>& keys, const DataKey& key);
// Reads every "*.qxkey" of `folder` (with its trailing "\", or empty for the working folder)
// into `keys` by AddDataKey. A key file that cannot be read whole keeps what was read.
void LoadDataKeys(const std::string& folder, std::vector<DataKey>& keys);

// Checks one signature file (`path`) against the context's current bank values.
void CheckSignatureFile(SignatureCheckContext& context, const std::string& path);
// The start-up check over every mounted bank, in mount order. Always true.
bool CheckAllSignatures();

// True when one of the signature files beside the bank at `bankPath` carries a key whose name
// equals (without ASCII case) one of `keyNames`. The folder is searched once per bank path;
// later calls answer from the cache, which lives for the process.
bool IsBankSignedByKeys(const std::string& bankPath, const std::vector<std::string>& keyNames);
// Forgets the cache (tests).
void ClearSignatureKeyCache();
