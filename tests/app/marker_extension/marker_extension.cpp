// A script extension for the program tests: the function text is a file path, and the
// extension writes "called" into that file and answers "marked". A test that finds the file
// knows the program found the library in a mod folder and called it.

#include <cstdio>

extern "C" __attribute__((visibility("default"))) void KVExtension(char* output, int outputSize, const char* function) {
  if (outputSize <= 0) return;
  output[0] = 0;
  if (std::FILE* file = std::fopen(function, "w")) {
    std::fputs("called", file);
    std::fclose(file);
    std::snprintf(output, static_cast<size_t>(outputSize), "marked");
  }
}
