#include "script/sequential/script_line_reader.hpp"

#include "core/io/qi_stream.hpp"

namespace {
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

void ReadScriptLine(char* buffer, int size, QIStream& in) {
  int c = in.GetByte();
  while (c == ' ') c = in.GetByte();
  int length = 0;
  while (c >= 0 && c != '\r' && c != '\n') {
    if (length < size - 1) buffer[length++] = static_cast<char>(c);
    c = in.GetByte();
  }
  buffer[length] = 0;
  while (c == '\r' || c == '\n') c = in.GetByte();
  // The first character of the next line goes back; at the end there is nothing to give back.
  if (c >= 0) in.StepBack();
}

void TrimString(RStringCT& text) {
  const char* s = text.CStr();
  const int length = text.GetLength();
  int begin = 0;
  while (begin < length && IsWhite(s[begin])) begin++;
  if (begin == length) return;
  int end = length;
  while (end > begin && IsWhite(s[end - 1])) end--;
  if (begin == 0 && end == length) return;
  text = RStringCT(s + begin, end - begin);
}
