#pragma once

// The line reader of sequential script files and its trimming helper.

#include "core/strings/rstring.hpp"

class QIStream;

// Reads one line: skips leading spaces (the space only, not tabs), copies the characters up to
// the first CR or LF into `buffer`, at most size - 1 of them (the rest of a longer line is read
// and dropped), and ends the text with NUL. Then skips the run of CR and LF characters that
// follows, so blank lines are passed over, leaving the stream at the first character of the
// next line. At the end of the stream it stops there; the buffer holds what was read (an empty
// text when nothing was). `size` must be at least 1.
void ReadScriptLine(char* buffer, int size, QIStream& in);

// Replaces `text` by its part from the first to the last character that is not white space
// (space, tab, LF, vertical tab, form feed, CR); a text made only of white space is left as it
// is.
void TrimString(RStringCT& text);
