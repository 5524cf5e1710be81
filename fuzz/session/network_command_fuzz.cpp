// The contents of network commands 12 (the mission list) and 27 (its display names) as the
// server writes them: the input's first byte picks the command order, the rest is split in two
// at the second byte; the first part is read as a list, the second as its update. Nothing may be
// read past a part, and the update never grows the list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "session/network_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool updateFirst = (data[0] & 1) != 0;
  const size_t split = 2 + (size - 2) * data[1] / 256;
  const uint8_t* first = data + 2;
  const int firstSize = static_cast<int>(split - 2);
  const uint8_t* second = data + split;
  const int secondSize = static_cast<int>(size - split);
  std::vector<NetworkMissionListRecord> list;
  if (updateFirst) {
    if (ReadMissionListUpdateCommand(second, secondSize, list) != (secondSize >= 4 && data[split] == 0 &&
                                                                   data[split + 1] == 0 && data[split + 2] == 0 &&
                                                                   data[split + 3] == 0)) {
      std::abort();
    }
  }
  ReadMissionListCommand(first, firstSize, list);
  const size_t count = list.size();
  ReadMissionListUpdateCommand(second, secondSize, list);
  if (list.size() != count) std::abort();
  return 0;
}
