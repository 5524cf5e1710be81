// bankpack <folder> <bank>: packs every file below <folder> into the bank file <bank> (give
// the full name, ".tbo" included). Exit code 0 when the bank was written or already up to
// date, 1 otherwise.

#include <cstdio>

#include "core/files/bank_writer.hpp"
#include "core/io/lserror.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bankpack <folder> <bank>\n");
    return 2;
  }
  const LSError result = WriteBank(argv[2], argv[1]);
  if (result != LSOK) {
    std::fprintf(stderr, "bankpack: %s -> %s failed: %s (%d)\n", argv[1], argv[2],
                 LSErrorText(result), static_cast<int>(result));
    return 1;
  }
  return 0;
}
