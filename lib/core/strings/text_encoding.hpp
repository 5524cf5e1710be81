#pragma once

// Text files that start with a byte-order mark.
//
// OpenTextStream looks at the first bytes of `in`:
// - EF BB BF (UTF-8): `in` is returned, positioned after the mark;
// - FF FE (UTF-16 little-endian) or FE FF (UTF-16 big-endian): the rest of `in` is read in
//   4 KiB blocks, converted to UTF-8 and `converted` is set up over the result (which it owns)
//   and returned. Surrogate pairs become one 4-byte sequence; a lone surrogate becomes U+FFFD;
//   an odd last byte is dropped;
// - anything else: `in` is returned, positioned at 0.

class QIStream;
class QIStrStream;

QIStream& OpenTextStream(QIStream& in, QIStrStream& converted);
