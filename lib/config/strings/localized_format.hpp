#pragma once

// LocalizedFormat: a player-visible message carried as string-table keys and literal texts and
// formatted only where it is shown, so that every receiver (another machine, a later session)
// shows it in its own language.
//
// Element 0 is the format, the others are its arguments. Formatting goes through
// FormatLocalizedText, a counted formatter: the format is never handed to printf, only "%s"
// (the next argument) and "%%" are understood, and arguments are taken from a counted list, so
// a string-table text with stray or hostile "%" sequences cannot read past what it was given.
//
// Thread affinity: formatting looks texts up in the string tables, so main thread only.

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

struct LocalizedString {
  // Kinds of `kind`.
  static constexpr int kLiteral = 0;
  static constexpr int kKey = 1;  // `text` is a string-table key

  RStringCT text;
  int kind = kLiteral;

  // LocalizeString(text) for a key, else the text itself.
  RStringCT GetLocalizedValue() const;
};

class LocalizedFormat : public AutoArray<LocalizedString> {
public:
  using AutoArray<LocalizedString>::Add;
  // Appends one element (the first one added is the format).
  void Add(const RStringCT& text, int kind);
  // The format with its arguments put in; an empty list logs "No localization format string"
  // and gives the empty text.
  RStringCT Format() const;
};

// Copies `format`, replacing each "%s" by the next of the `count` arguments (nothing once all
// are used) and "%%" by "%". A "%" before any other character gives nothing (that character is
// copied as text); a "%" at the very end gives nothing.
RStringCT FormatLocalizedText(const char* format, const RStringCT* arguments, int count);

// The counted formatter for a text that carries one number (a count-down, a distance): the
// first numeric conversion ("d", "i", "f", "F", "e", "E", "g", "G", with flags "-+ 0#", a width
// and a precision of at most two digits each) shows `value`, "%s" shows it in the shortest
// form ("%g"), "%%" gives "%". Every further conversion gives nothing, and anything else after
// a "%" is copied as text, so the format can never read more than the one number.
RStringCT FormatLocalizedNumber(const char* format, double value);
