#pragma once

// The configuration-file implementation of the class database: ParamClassDb holds one
// ParamFile; ParamClassEntry and ParamClassArrayItem adapt its entries and array items to the
// save archive's interfaces. Each operation forwards to one operation of the wrapped entry,
// so misuse (a class operation on a value, say) is reported by the tree itself.
//
// Ownership: an entry wrapper copies its ParamEntryPtr, so the class it points into stays
// locked (cannot be unloaded) while the wrapper lives. The database must outlive its
// wrappers: they point into its file.
//
// Thread affinity: one thread at a time.

#include "config/archive/class_db.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"

class ParamClassArrayItem : public ClassArrayItem {
public:
  // Item `index` of the array entry `array`.
  ParamClassArrayItem(const ParamEntryPtr& array, int index) : array_(array), index_(index) {}

  int GetInt() const override;
  float GetFloat() const override;
  RStringCT GetString() const override;

private:
  ParamEntryPtr array_;
  int index_;
};

class ParamClassEntry : public ClassEntry {
public:
  explicit ParamClassEntry(const ParamEntryPtr& entry) : entry_(entry) {}

  int GetEntryCount() const override { return entry_->GetEntryCount(); }
  bool IsClass() const override { return entry_->IsClass(); }
  std::unique_ptr<ClassEntry> GetEntry(int index) const override;
  std::unique_ptr<ClassEntry> FindEntry(const char* name) const override;

  float GetFloat() const override { return entry_->GetFloat(); }
  int GetInt() const override { return entry_->GetInt(); }
  RStringPooled GetStringPooled() const override { return RStringPooled(entry_->GetValue()); }
  RStringCT GetString() const override { return entry_->GetValue(); }
  bool GetBool() const override { return entry_->GetBool(); }
  RStringCT GetContext(const char* name) const override { return entry_->GetContext(name); }

  void ArrayReserve(int n) override { entry_->ReserveArray(n); }
  void ArrayAddString(const char* value) override { entry_->AddValue(value); }
  void ArrayAddInt(int value) override { entry_->AddValue(value); }
  void ArrayAddFloat(float value) override { entry_->AddValue(value); }
  int GetArraySize() const override { return entry_->GetSize(); }
  std::unique_ptr<ClassArrayItem> GetArrayItem(int index) const override;

  std::unique_ptr<ClassEntry> AddArray(const char* name) override;
  std::unique_ptr<ClassEntry> AddClass(const char* name, bool guard = false) override;
  void AddInt(const char* name, int value) override { entry_->Add(name, value); }
  void AddFloat(const char* name, float value) override { entry_->Add(name, value); }
  void AddString(const char* name, const char* value) override { entry_->Add(name, value); }
  void Compact() override { entry_->Compact(); }

  const ParamEntryPtr& GetEntryPtr() const { return entry_; }

private:
  ParamEntryPtr entry_;
};

class ParamClassDb : public ClassDb {
public:
  ParamClassDb() = default;
  ParamClassDb(const ParamClassDb&) = delete;
  ParamClassDb& operator=(const ParamClassDb&) = delete;

  std::unique_ptr<ClassEntry> GetRoot() override;
  // Binarized: ParseBinStream answers 0. Text: the stream is parsed as configuration text and
  // the load is good when the stream reports no read error.
  bool LoadStream(QIStream& in, bool binarized, bool flag = false, void* parentVariables = nullptr,
                  void* nameSpace = nullptr) override;
  // Binarized: ParseBin answers 0. Text: Parse answers 0 (a missing file loads empty).
  bool LoadFile(const char* name, bool binarized, bool flag = false, void* parentVariables = nullptr,
                void* nameSpace = nullptr) override;
  // Text is written with "\r\n" line ends.
  bool SaveStream(QOStream& out, bool binarized) override;
  bool SaveFile(const char* name, bool binarized, bool flag = false) override;
  void Clear() override { file_.Clear(); }

  ParamFile& GetFile() { return file_; }

private:
  ParamFile file_;
};

// Creates ParamClassDb databases; missing members are LSNoEntry (10), broken structure
// LSStructure (3).
class ParamClassDbFunctions : public ClassDbFunctions {
public:
  ClassDb* CreateDb() override { return new ParamClassDb(); }
  LSError NoEntryError() const override { return LSNoEntry; }
  LSError StructureError() const override { return LSStructure; }
};
