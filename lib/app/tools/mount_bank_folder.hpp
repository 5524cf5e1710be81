#pragma once

// Mounting the banks of one folder, with the hash bookkeeping of the signature checks: every
// mounted bank leaves its hash text in LoadedBankHashes, and on a dedicated server its hash
// values in ServerBankHashTable, which the session compares with its clients' answers.
//
// Main thread, during start-up; the tables live for the process.

#include <string>
#include <vector>

struct DataFolderRequest;

struct LoadedBankHash {
  std::string prefix;
  std::string hash;  // the bank's "hash" property, else its stored checksum in hex
};
std::vector<LoadedBankHash>& LoadedBankHashes();

struct ServerBankHash {
  std::string prefix;
  std::vector<uint8_t> checksum;
  std::vector<uint8_t> level0Hash;
  std::vector<uint8_t> level2Hash;
};
std::vector<ServerBankHash>& ServerBankHashTable();

// Mounts every "*.tbo" of `folder` through the bank list with the add-on bank filter (and the
// add-on collection when the descriptor asks), then does what the descriptor asks of each
// mounted bank and records its hashes.
void MountBankFolder(const DataFolderRequest& descriptor, const std::string& folder);
