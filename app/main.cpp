#include <cstdio>

// The program's entry point lives in lib/app once the application shell exists; until then the
// executable only says what it is.
int main(int argc, char** argv) {
  std::printf("simgame: the application shell is not built yet; nothing to run.\n");
  return 0;
}
