#pragma once

// Where the classes of a configuration tree come from.
//
// Every class holds a counted reference to its source. A source answers whether its classes
// may be unloaded (CanUnload) and, when they may, reads a class body again from the file it
// was first read from (Load), reads the base name of an unloaded class without loading it
// (LoadBaseName) and queues preloads of byte ranges so that a class can be made ready without
// blocking (RequestData).
//
// - ParamClassOwnerFilename: classes of a binarized file, unloadable; holds a data source open
//   on the file for its whole life.
// - ParamClassOwnerNoUnload: classes of text files and banks; never unloaded.
// - ParamClassOwnerIndirectNoUnload: wraps another source so that its classes keep their owner
//   name but are never unloaded (text reads of an unloadable owner, classes mixed from several
//   files by a merge, binarized files too old to be streamed).
//
// Owner names are interned strings kept in lower case; the visibility test of the world
// compares them.
//
// Failures: bad files are reported with the fatal ErrorMessage ("Bad format while loading %s",
// "Error while loading %s"); the class then stays empty. Misuse is logged.
//
// Thread affinity: the main thread. RequestData only queues requests with the file server,
// whose workers fill the data; readiness is polled by asking again.

#include <cstdint>

#include "core/containers/list_links.hpp"
#include "core/io/qi_stream.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

class ParamClass;
class ParamClassPlaceholder;
class ParamFile;
class SerializeBinStream;
struct ParamFileContext;

class IParamClassSource : public RefCount {
public:
  // Asks for the bytes [offset, offset + size) of the source file to be made ready; true
  // when they are already.
  virtual bool RequestData(int offset, int size) { return true; }
  // Reads the body of `cls` (which knows its offset and size) again. The base logs
  // "Not implemented".
  virtual void Load(ParamClass& cls);
  // Reads into `name` the base class name of the unloaded class `placeholder` stands for
  // (empty when unknown). The base logs "Not implemented". Always true.
  virtual bool LoadBaseName(RStringCT& name, const ParamClassPlaceholder& placeholder);
  // The file whose unload list holds the classes of this source; null when there is none.
  virtual ParamFile* GetFile() const { return nullptr; }
  virtual RStringCT GetName() const = 0;
  // GetName, ":", GetDebugName.
  virtual RStringCT GetContextName() const;
  virtual RStringCT GetDebugName() const = 0;
  virtual void SetName(const char* name) = 0;
  // True when classes of this source may be replaced by placeholders on memory demand.
  virtual bool CanUnload() const = 0;
  // Fills `context` with the header facts of a file seen before (itself as source, the
  // streaming flag, version and enum table offset) so that a reload need not read the header
  // again; false when they are not known.
  virtual bool GetStreamInfo(ParamFileContext& context) { return false; }
  // Keeps the header facts of `context` (streaming flag, version, enum table offset) after
  // the file's header was read.
  virtual void SetStreamInfo(const ParamFileContext& context) {}
};

// Base of the sources that keep an owner name of their own.
class ParamClassOwner : public IParamClassSource {
public:
  explicit ParamClassOwner(const char* owner = nullptr) { ParamClassOwner::SetName(owner); }
  RStringCT GetName() const override { return owner_.GetRString(); }
  // Stores the name in lower case.
  void SetName(const char* name) override;

private:
  RStringPooled owner_;
};

// The source of text-read classes: never unloads.
class ParamClassOwnerNoUnload : public ParamClassOwner {
public:
  // The second name is accepted for the callers' convenience and not kept.
  explicit ParamClassOwnerNoUnload(const char* owner = nullptr, const char* unused = nullptr)
      : ParamClassOwner(owner) {}
  RStringCT GetDebugName() const override { return RStringCT("(no unload)"); }
  bool CanUnload() const override { return false; }
};

// The source of the classes of one binarized file, from which they can be read again.
//
// The file pointer is the tree whose unload list holds these classes. The file lists its
// sources and nulls this pointer when it is destroyed, so a source that outlives its file (it
// is shared by counted reference, merged classes of other trees may hold it) never points at
// freed memory; GetFile then answers null.
class ParamClassOwnerFilename : public ParamClassOwner, public TLinkBidir<1> {
public:
  // Opens a data source on `fileName` (a mounted bank first, else the disk).
  ParamClassOwnerFilename(const char* owner, ParamFile* file, const char* fileName);
  ~ParamClassOwnerFilename() override;

  // Size below 1: true. Else a preload of the range (request priority 100); true when the
  // data is there already.
  bool RequestData(int offset, int size) override;
  void Load(ParamClass& cls) override;
  bool LoadBaseName(RStringCT& name, const ParamClassPlaceholder& placeholder) override;
  ParamFile* GetFile() const override { return file_; }
  RStringCT GetDebugName() const override { return fileName_; }
  bool CanUnload() const override { return true; }
  bool GetStreamInfo(ParamFileContext& context) override;
  void SetStreamInfo(const ParamFileContext& context) override;

  // Called by the file when it is destroyed.
  void ForgetFile() { file_ = nullptr; }
  const RStringCT& GetFileName() const { return fileName_; }

private:
  // Opens `in` over the data source and prepares `context` for a read at a class offset:
  // the cached header facts, or the header read again. False (reported with `what` as the
  // class's context path) when the file is not a readable binarized file.
  bool PrepareRead(QIStreamDataSource& in, SerializeBinStream& stream, ParamFileContext& context,
                   const RStringCT& what);

  ParamFile* file_;
  QIFStream data_;
  RStringCT fileName_;
  // Header facts: version (-1 until known), streaming disabled (until known) and the offset
  // of the enum table.
  int32_t version_ = -1;
  bool streamingDisabled_ = true;
  int32_t enumOffset_ = 0;
};

// Forwards the owner name of another source while never unloading.
class ParamClassOwnerIndirectNoUnload : public IParamClassSource {
public:
  explicit ParamClassOwnerIndirectNoUnload(IParamClassSource* wrapped) : wrapped_(wrapped) {}
  RStringCT GetName() const override;
  // "(", the wrapped source's debug name, " - no unload)".
  RStringCT GetDebugName() const override;
  // Refused: the owner belongs to the wrapped source.
  void SetName(const char* name) override;
  bool CanUnload() const override { return false; }

  IParamClassSource* GetWrapped() const { return wrapped_.GetRef(); }

private:
  Ref<IParamClassSource> wrapped_;
};
