#pragma once

// Wildcard matching of names: '?' stands for any one character, '*' for any run of characters
// (also an empty one); letters A to Z match their lower-case forms (no other folding). A '*'
// in the pattern that faces a '*' in the text is taken as that literal character and not as a
// wildcard, so the pattern "*b" does not match the text "*ab".
//
// The work is bounded by (text length + 1) x (pattern length + 1) steps, whatever the pattern.
// Callers that treat a leading '~' as negation strip it themselves.

// True when text matches pattern; both are NUL-terminated 8-bit texts.
bool WildcardMatch(const char* text, const char* pattern);
