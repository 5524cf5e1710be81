/*
 * Turns a parameter tree back into configuration text, written straight to the output stream. Each
 * container writes its own framing and has its entries write themselves through the same Save
 * call, passing down the indent depth and the line ending. Statements end their own line, while an
 * array's list leaves its last line open for the caller to finish.
 */
#include "config/files/param_text_writer.hpp"

#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/io/qo_stream.hpp"

void WriteParamTabs(QOStream& out, int indent) {
  for (int i = 0; i < indent; i++) out.Put('\t');
}

// Doubles inner quotes and splits the text at each line feed into separately quoted pieces, so
// a"b, line feed, c comes out as "a""b" \n "c", with the \n outside the quotes. The text must be
// null-terminated.
void WriteParamQuoted(QOStream& out, const char* text) {
  out.Put('"');
  for (const char* p = text; *p; p++) {
    if (*p == '"') {
      out.WriteText("\"\"");
    } else if (*p == '\r') {
      // Dropped so that a CR LF pair yields a single \n mark.
      continue;
    } else if (*p == '\n') {
      out.WriteText("\" \\n \"");
    } else {
      out.Put(*p);
    }
  }
  out.Put('"');
}

void SaveParamText(const ParamClass& cls, QOStream& out) { cls.Save(out, 0, "\r\n"); }

void ParamClass::Save(QOStream& out, int indent, const char* eol) const {
  WriteParamTabs(out, indent);
  out.WriteText("class ");
  out.WriteText(GetName().CStr());
  if (base_.NotNull()) {
    out.WriteText(": ");
    out.WriteText(base_->GetName().CStr());
  }
  out.WriteText(eol);
  WriteParamTabs(out, indent);
  out.Put('{');
  out.WriteText(eol);
  for (int i = 0; i < entries_.Size(); i++) RestoreEntry(i)->Save(out, indent + 1, eol);
  WriteParamTabs(out, indent);
  out.WriteText("};");
  out.WriteText(eol);
}

// The root has no header or braces, so its entries stay at the caller's indent instead of one
// deeper.
void ParamFile::Save(QOStream& out, int indent, const char* eol) const {
  for (int i = 0; i < entries_.Size(); i++) RestoreEntry(i)->Save(out, indent, eol);
}

void ParamClassDecl::Save(QOStream& out, int indent, const char* eol) const {
  WriteParamTabs(out, indent);
  out.WriteText("class ");
  out.WriteText(GetName().CStr());
  out.Put(';');
  out.WriteText(eol);
}

void ParamClassDelete::Save(QOStream& out, int indent, const char* eol) const {
  WriteParamTabs(out, indent);
  out.WriteText("delete ");
  out.WriteText(GetName().CStr());
  out.Put(';');
  out.WriteText(eol);
}

template <class T>
void ParamValueSpec<T>::Save(QOStream& out, int indent, const char* eol) const {
  WriteParamTabs(out, indent);
  out.WriteText(GetName().CStr());
  out.Put('=');
  T::SaveRaw(out);
  out.Put(';');
  out.WriteText(eol);
}

// The template body is defined only here, so a further value type needs its own instantiation or
// linking fails.
template class ParamValueSpec<ParamRawValue>;
template class ParamValueSpec<ParamRawValueInt>;
template class ParamValueSpec<ParamRawValueFloat>;
template class ParamValueSpec<ParamRawValueExpression>;

void ParamArray::Save(QOStream& out, int indent, const char* eol) const {
  WriteParamTabs(out, indent);
  out.WriteText(GetName().CStr());
  out.WriteText("[]=");
  SaveList(out, indent, eol);
  out.Put(';');
  out.WriteText(eol);
}

// An empty list passes the test and gives {}; 1 and 2.5 give {1,2.5}; one nested list or
// non-numeric item puts every item on its own line.
void ParamRawArray::SaveList(QOStream& out, int indent, const char* eol) const {
  bool oneLine = true;
  for (const auto& item : items_) {
    if (item->IsArrayValue()) {
      oneLine = false;
      break;
    }
    // The test reads the evaluated / localised text, as a reader of the file would.
    const RStringCT text = item->GetValue();
    // Receives the scanned number, which is discarded: only success counts.
    float f;
    if (text.IsEmpty() || !ScanParamFloatDecimal(text.CStr(), f)) {
      oneLine = false;
      break;
    }
  }
  if (oneLine) {
    out.Put('{');
    for (int i = 0; i < items_.Size(); i++) {
      if (i > 0) out.Put(',');
      items_[i]->Save(out, indent + 1, eol);
    }
    out.Put('}');
    return;
  }
  out.WriteText(eol);
  WriteParamTabs(out, indent);
  out.Put('{');
  out.WriteText(eol);
  for (int i = 0; i < items_.Size(); i++) {
    WriteParamTabs(out, indent + 1);
    items_[i]->Save(out, indent + 1, eol);
    if (i + 1 < items_.Size()) out.Put(',');
    out.WriteText(eol);
  }
  WriteParamTabs(out, indent);
  out.Put('}');
}
