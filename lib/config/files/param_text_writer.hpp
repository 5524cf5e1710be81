#pragma once

// The text writer of configuration trees: every entry and array item writes itself through
// its Save method (defined with the helpers here). Files are written at indent 0 with "\r\n"
// line ends. Texts are quoted with doubled quotes and line feeds as  " \n " , which the text
// parser reads back to the same text; enum constants and "__EXEC" statements are not written.

class QOStream;
class ParamClass;

// `indent` tab characters.
void WriteParamTabs(QOStream& out, int indent);
// A double-quoted text: quotes doubled, carriage returns dropped, line feeds as  " \n " .
void WriteParamQuoted(QOStream& out, const char* text);
// The text form of a whole tree into a memory stream (a convenience for tools and tests).
void SaveParamText(const ParamClass& cls, QOStream& out);
