#pragma once

// The abstract class database behind the save archive: a tree of named classes, values and
// arrays that can be loaded from and saved to a file or a stream, text or binarized.
//
// ClassDb owns a tree; ClassEntry and ClassArrayItem are wrappers over one of its nodes. The
// base classes hold nothing: every query answers a neutral value (0, false, the empty text,
// null) and every edit is ignored, so an archive built over them reads and writes nothing.
// The configuration-file implementation is ParamClassDb (param_class_db.hpp).
//
// Ownership: wrappers are made per call and owned by the caller (std::unique_ptr); a wrapper
// keeps its part of the tree alive while it lives. A null wrapper means "none".
//
// Which implementation an archive gets is decided by the process-wide factory
// (GClassDbFunctions). It starts as the configuration subsystem's ParamClassDbFunctions, so
// saves are configuration files unless a caller installs another factory.
//
// Thread affinity: one thread at a time (the thread that saves or loads).

#include <memory>

#include "core/io/lserror.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

class QIStream;
class QOStream;

// One item of an array member.
class ClassArrayItem {
public:
  virtual ~ClassArrayItem() = default;
  virtual int GetInt() const { return 0; }
  virtual float GetFloat() const { return 0.0f; }
  virtual RStringCT GetString() const { return RStringCT(); }
};

// A class, value or array of the tree. Class operations on a value (and the reverse) answer
// what the wrapped node answers to misuse.
class ClassEntry {
public:
  virtual ~ClassEntry() = default;

  // Members of a class, in order.
  virtual int GetEntryCount() const { return 0; }
  // Whether the entry is a class (a value or an array holds no members).
  virtual bool IsClass() const { return true; }
  virtual std::unique_ptr<ClassEntry> GetEntry(int index) const { return nullptr; }
  // The member of that name (inherited members included), or null.
  virtual std::unique_ptr<ClassEntry> FindEntry(const char* name) const { return nullptr; }

  // Values.
  virtual float GetFloat() const { return 0.0f; }
  virtual int GetInt() const { return 0; }
  virtual RStringPooled GetStringPooled() const { return RStringPooled(); }
  virtual RStringCT GetString() const { return RStringCT(); }
  virtual bool GetBool() const { return false; }
  // The full name of a member for messages ("file/A/B.member"; the class itself for an empty
  // name).
  virtual RStringCT GetContext(const char* name) const { return RStringCT(name); }

  // Arrays.
  virtual void ArrayReserve(int n) {}
  virtual void ArrayAddString(const char* value) {}
  virtual void ArrayAddInt(int value) {}
  virtual void ArrayAddFloat(float value) {}
  virtual int GetArraySize() const { return 0; }
  // The item at index, or null outside [0, GetArraySize()).
  virtual std::unique_ptr<ClassArrayItem> GetArrayItem(int index) const { return nullptr; }

  // Editing a class. AddArray and AddClass answer null when the class refuses the member.
  virtual std::unique_ptr<ClassEntry> AddArray(const char* name) { return nullptr; }
  // With `guard` set a new class is always appended; otherwise an existing class of that name
  // is reused.
  virtual std::unique_ptr<ClassEntry> AddClass(const char* name, bool guard = false) { return nullptr; }
  virtual void AddInt(const char* name, int value) {}
  virtual void AddFloat(const char* name, float value) {}
  virtual void AddString(const char* name, const char* value) {}
  // Gives back the spare capacity of a finished class or array.
  virtual void Compact() {}
};

// The database: one tree with its load and save paths. The `flag` arguments are accepted for
// the callers' sake and have no effect. `parentVariables` and `nameSpace` go to the evaluator
// of a text read (opaque here).
class ClassDb : public RefCount {
public:
  // A new wrapper over the root class.
  virtual std::unique_ptr<ClassEntry> GetRoot() { return std::make_unique<ClassEntry>(); }
  virtual bool LoadStream(QIStream& in, bool binarized, bool flag = false, void* parentVariables = nullptr,
                          void* nameSpace = nullptr) {
    return true;
  }
  virtual bool LoadFile(const char* name, bool binarized, bool flag = false, void* parentVariables = nullptr,
                        void* nameSpace = nullptr) {
    return true;
  }
  virtual bool SaveStream(QOStream& out, bool binarized) { return true; }
  virtual bool SaveFile(const char* name, bool binarized, bool flag = false) { return true; }
  // Empties the tree.
  virtual void Clear() {}
};

// The factory of databases and the codes their archives report.
class ClassDbFunctions {
public:
  virtual ~ClassDbFunctions() = default;
  virtual ClassDb* CreateDb() { return new ClassDb(); }
  // The code of a missing member or class.
  virtual LSError NoEntryError() const { return LSOK; }
  // The code of a tree whose structure is not what the reader expects.
  virtual LSError StructureError() const { return LSOK; }
};

// The process-wide factory; never null. Not owned.
extern ClassDbFunctions* GClassDbFunctions;
// Installs `functions` (null restores the configuration-file factory); the previous factory.
ClassDbFunctions* SetClassDbFunctions(ClassDbFunctions* functions);
// The base factory, whose databases hold nothing.
ClassDbFunctions& BaseClassDbFunctions();
