#pragma once

// SAXParser: the one XML reader of the system. It walks a document once, byte by byte, and calls
// the handler operations below for start tags, end tags and runs of character data; it builds
// no tree. Handlers derive from it, set the flags in their constructor and override what they
// need.
//
// Only the subset our files use is read: elements with attributes, character data and the five
// predefined entities plus decimal character references. Declarations, comments and processing
// instructions are skipped up to the next ">" (so a ">" inside a comment ends it early).
// Element and unquoted attribute names are runs of ASCII letters and digits; end tags are not
// matched against start tags. Malformed markup is not an error: it produces whatever events its
// characters give. The only failure is a stream whose failure flag is set.
//
// Thread affinity: one thread at a time per reader object; no shared state.

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

class QIStream;

struct XMLAttribute {
  RStringCT name;
  RStringCT value;
};

// Attributes of one start tag, in document order.
using XMLAttributes = AutoArray<XMLAttribute>;

// The first attribute whose name equals `name` byte for byte, or null.
const XMLAttribute* FindXMLAttribute(const XMLAttributes& attributes, const char* name);

class SAXParser {
public:
  SAXParser() = default;
  SAXParser(const SAXParser&) = delete;
  SAXParser& operator=(const SAXParser&) = delete;
  virtual ~SAXParser() = default;

  virtual void OnStartDocument() {}
  // Called when the data ends (not after `abort` stopped the reader).
  virtual void OnEndDocument() {}
  // An empty element ("<a/>") gives OnStartElement followed at once by OnEndElement.
  virtual void OnStartElement(const RStringCT& name, const XMLAttributes& attributes) {}
  virtual void OnEndElement(const RStringCT& name) {}
  // A non-empty run of character data, entities decoded, line breaks folded to one space.
  virtual void OnCharacters(const RStringCT& text) {}

  // Reads the whole stream. True when the document was read to its end or a handler set
  // `abort`; false (after logging) when the stream's failure flag is set.
  bool Parse(QIStream& in);

  // A handler sets this to stop the reader at the end of the current pass.
  bool abort = false;
  // Trim white space (codes 0 to 32) at both ends of character data.
  bool trimText = false;
  // Decode entity references inside quoted attribute values (character data is always decoded).
  bool decodeAttributeEntities = false;
};
