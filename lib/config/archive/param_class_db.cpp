/*
 * Adapts the param file tree to the class entry interface that archives work through. The database
 * hands out a root entry, and lookups or additions on an entry wrap the tree's nodes in new small
 * objects owned by the caller. Loading and saving choose between the binary and text formats of
 * the same tree.
 */
#include "config/archive/param_class_db.hpp"

#include "config/tree/param_value.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

int ParamClassArrayItem::GetInt() const { return (*array_)[index_].GetInt(); }
float ParamClassArrayItem::GetFloat() const { return (*array_)[index_].GetFloat(); }
RStringCT ParamClassArrayItem::GetString() const { return (*array_)[index_].GetValue(); }

// Every call makes a new wrapper, so two calls for one index give different objects over the same
// node.
std::unique_ptr<ClassEntry> ParamClassEntry::GetEntry(int index) const {
  ParamEntryPtr entry = entry_->GetEntry(index);
  if (entry.IsNull()) return nullptr;
  return std::make_unique<ParamClassEntry>(entry);
}

std::unique_ptr<ClassEntry> ParamClassEntry::FindEntry(const char* name) const {
  ParamEntryPtr entry = entry_->FindEntry(name);
  // An error entry counts as not found, so callers need to test only for null.
  if (entry.IsNull() || entry->IsError()) return nullptr;
  return std::make_unique<ParamClassEntry>(entry);
}

std::unique_ptr<ClassArrayItem> ParamClassEntry::GetArrayItem(int index) const {
  // The item reads its array by index later without a check of its own, so the range is settled
  // here. An index equal to the size is already outside.
  if (index < 0 || index >= entry_->GetSize()) return nullptr;
  return std::make_unique<ParamClassArrayItem>(entry_, index);
}

std::unique_ptr<ClassEntry> ParamClassEntry::AddArray(const char* name) {
  ParamEntryPtr array = entry_->AddArray(name);
  if (array.IsNull()) return nullptr;
  return std::make_unique<ParamClassEntry>(array);
}

std::unique_ptr<ClassEntry> ParamClassEntry::AddClass(const char* name, bool guard) {
  ParamClass* cls = entry_->AddClass(name, guard);
  if (!cls) return nullptr;
  return std::make_unique<ParamClassEntry>(ParamEntryPtr(cls));
}

std::unique_ptr<ClassEntry> ParamClassDb::GetRoot() {
  // The root refers to the database's own tree, so entries added through it are what the save
  // methods write.
  return std::make_unique<ParamClassEntry>(ParamEntryPtr(&file_, &file_));
}

bool ParamClassDb::LoadStream(QIStream& in, bool binarized, bool flag, void* parentVariables, void* nameSpace) {
  // The parser reports success as 0, which the comparison turns into true.
  if (binarized) return file_.ParseBinStream(in, nullptr, parentVariables, nameSpace) == 0;
  // The text comes straight from a save, not from the preprocessor; the wrapper only keeps
  // the line count for the parser's messages.
  QIPreprocessedStream text(&in);
  text.SetSourceLocation(file_.GetName().GetRString(), 1);
  file_.ParseStream(text, parentVariables, nameSpace);
  return in.GetError() == LSOK && text.GetError() == LSOK;
}

bool ParamClassDb::LoadFile(const char* name, bool binarized, bool flag, void* parentVariables, void* nameSpace) {
  if (binarized) return file_.ParseBin(name, nullptr, parentVariables, nameSpace) == 0;
  return file_.Parse(name, parentVariables, nameSpace) == 0;
}

bool ParamClassDb::SaveStream(QOStream& out, bool binarized) {
  if (binarized) return file_.SaveBinStream(out);
  file_.Save(out, 0, "\r\n");
  return true;
}

bool ParamClassDb::SaveFile(const char* name, bool binarized, bool flag) {
  // The binary writer's result is returned as it is, while the text writer answers 0 for success
  // and needs the comparison.
  if (binarized) return file_.SaveBin(name);
  return file_.SaveToFile(name) == 0;
}
