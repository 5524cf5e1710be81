#pragma once

// TexMaterial: how a surface is shaded. The pixel and vertex shader that draw it, the textures
// of its 15 stages and the 8 generators that give those stages their texture coordinates, its
// lighting colours, the light it is lit by, its fog mode, render flags, a material drawn as a
// further pass, the surface description of hits and sounds, and a slot for data that other
// code hangs on it.
//
// Materials are shared through the material bank (tex_material_bank.hpp), one per key {name,
// kind}. A material is defined by a material file (".kvmat", configuration text or binarized),
// by a class of CfgMaterials (names beginning with "#"), or by a binary record inside a model
// file (SerializeBin). A file-defined material only asks the file server for its file when it
// is made; the file is parsed when the data arrives or at the first query that needs the
// content, whichever comes first (Load).
//
// Load state: 0 defined by a file not read yet, 1 being built from a class or a record,
// 2 complete. Every content query below loads first when the state is below 2.
//
// Thread affinity: a material may be loaded and queried from any thread that prepares drawing.
// Load runs under one global lock and re-checks the state inside it; the state becomes 2 only
// after every field is written. Setting fields (SetStageTexture, the Set* of the least form)
// is for the thread that owns the material, before it is shared.

#include <atomic>
#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/files/read_handle_cache.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/memory/frame_store_list.hpp"
#include "core/strings/rstring_pool.hpp"
#include "model/materials/material_enums.hpp"
#include "render_base/material_lighting.hpp"
#include "render_base/texture.hpp"

class ParamClass;
class ParamEntry;
class SerializeBinStream;
class TexMaterial;
class TexMaterialBank;
class TexMaterialType;

// The bank key: the interned lower-case name (empty: no material) and the kind (the normal
// kind when none is given). Names compare by their interned buffer, kinds by IsEqual. The
// constructors also keep the string hash of the name's text, which chooses the bank's bucket;
// assign whole keys, never the name alone.
struct TexMaterialKey {
  RStringPooled name;
  Ref<TexMaterialType> type;
  uint32_t hash = 0;

  TexMaterialKey();
  // The name is folded to lower case; a null type is the normal kind.
  explicit TexMaterialKey(const char* name, TexMaterialType* type = nullptr);
  TexMaterialKey(const RStringPooled& name, TexMaterialType* type);
  ~TexMaterialKey();
  TexMaterialKey(const TexMaterialKey&);
  TexMaterialKey& operator=(const TexMaterialKey&);

  bool operator==(const TexMaterialKey& other) const;
  bool operator!=(const TexMaterialKey& other) const { return !(*this == other); }
};

// One texture stage. The archive's context value (an int*) is the stage index while a stage
// is read or set to its defaults.
class TexStageInfo : public SerializeClass {
public:
  static constexpr int kMaxTexGen = 7;

  Ref<Texture> tex;               // null: the stage is empty
  TexFilter filter = TFAnizotropic;
  int texGen = 0;                 // the generator (0 to 7) that gives the coordinates

  // The empty stage of index `index`: no texture, Anizotropic, texGen = index capped at 7.
  void SetEmpty(int index);
  bool IsEmptyAt(int index) const;

  bool IsDefaultValue(ParamArchive& ar) const override;
  LSError Serialize(ParamArchive& ar) override;
  void LoadDefaultValues(ParamArchive& ar) override;
};

// One texture-coordinate generator: the source and a 4x3 transform of it.
class TexGenInfo : public SerializeClass {
public:
  UVSource uvSource = UVTex;
  Matrix4P uvTransform = M4Identity;

  // {Tex, identity}.
  void SetTexIdentity() {
    uvSource = UVTex;
    uvTransform = M4Identity;
  }

  // uvSource None and the transform within 1e-10 (sum of squared differences) of the identity.
  bool IsDefaultValue(ParamArchive& ar) const override;
  LSError Serialize(ParamArchive& ar) override;
  // {None, identity}: the generator of a missing class.
  void LoadDefaultValues(ParamArchive& ar) override;
};

class TexMaterial : public RemoveLLinks, public LinkBidirWithFrameStore {
public:
  static constexpr int kNStages = 15;
  static constexpr int kNTexGens = 8;
  // The load states.
  static constexpr int kNotLoaded = 0;
  static constexpr int kLoading = 1;
  static constexpr int kLoaded = 2;
  // The source time of a material that ReloadIfChanged never reloads.
  static constexpr int kNeverReload = 0x7FFFFFFF;
  // The requirement word of the default vertex shader (Basic: positions, normals and one set
  // of texture coordinates).
  static constexpr int kDefaultVertexDataNeeds = 7;
  // The binary record version written (and the newest read).
  static constexpr int kBinVersion = 10;

  // Data that other code attaches to a material (ground clutter keeps its maps here).
  class CustomData : public RefCount {};

  // Default content, complete, no name.
  TexMaterial();
  // A complete material of that name with the default content, defined by nothing (the
  // engine's fixed materials, tests of the code that uses materials).
  explicit TexMaterial(const char* name);
  // Defined by the key: a file request, or a class of CfgMaterials for "#" names.
  explicit TexMaterial(const TexMaterialKey& key);
  // From a binary record (the stream is at its start); a refused record falls back to the key.
  TexMaterial(const TexMaterialKey& key, SerializeBinStream& stream);
  // A copy of the loaded source for another key (the derived kinds); nextPass is not copied.
  TexMaterial(const TexMaterialKey& key, TexMaterial& source);
  ~TexMaterial() override;
  TexMaterial(const TexMaterial&) = delete;
  TexMaterial& operator=(const TexMaterial&) = delete;

  // Last release: a named material (not beginning with "$") goes into the bank's cache, others
  // are deleted.
  void OnUnused() const override;

  // ---- definition and loading ----
  const TexMaterialKey& GetKey() const { return key_; }
  const RStringPooled& GetName() const { return key_.name; }
  TexMaterialType* GetType() const { return key_.type; }
  int LoadState() const { return state_.load(std::memory_order_acquire); }
  bool IsLoaded() const { return LoadState() >= kLoaded; }
  int SourceTime() const { return sourceTime_; }
  void SetSourceTime(int time) { sourceTime_ = time; }

  // Stores the key and defines the material from it (file request or CfgMaterials class).
  void Init(const TexMaterialKey& key);
  // Asks the file server for the material file; an unopenable file gives the default content.
  void RequestFile();
  // Parses the material file when it is not read yet (under the global material lock).
  void Load();
  // Reads the fields from a class of material keys; any error gives the default content.
  void LoadFromClass(const ParamEntry& cls);
  // Reads the file again when it is newer than the source time (or always when forced).
  void ReloadIfChanged(bool force);
  // Reads the fields from a material text (the external editor's); false when refused.
  bool ReloadFromText(const char* text, int length);
  // The default content (after load failures too); textures, render flags, nextPass and the
  // surface are left as they are.
  void SetDefaults();

  // The material keys of a configuration class (loading runs the fix-ups below).
  LSError Serialize(ParamArchive& ar);
  // The binary record: reads from an input stream, writes version 10 to an output stream.
  // False for a refused version.
  bool SerializeBin(SerializeBinStream& stream);

  // ---- content (each loads first) ----
  PixelShaderID GetPixelShaderID(int pass = 0);
  VertexShaderID GetVertexShaderID(int pass = 0);
  void SetPixelShaderID(PixelShaderID ps) { pixelShaderID_ = ps; }
  void SetVertexShaderID(VertexShaderID vs) { vertexShaderID_ = vs; }
  EMainLight GetMainLight();
  EFogMode GetFogMode();
  bool HasRenderFlag(RenderFlag flag);
  uint32_t GetRenderFlags();
  TexMaterial* GetNextPass();
  // The most next passes a chain has: class materials stop nesting their loads there, and a
  // walk of file materials (each loaded on the way) stops there too.
  static constexpr int kMaxNextPassDepth = 16;
  // This material and its next passes in order into `chain` (cleared first): a pass already in
  // the chain ends it (a ring); past kMaxNextPassDepth next passes the chain is cut (logged).
  void GetPassChain(AutoArray<TexMaterial*>& chain);
  int GetTerrainLayerMask();
  void SetTerrainLayerMask(int mask) { terrainLayerMask_ = mask; }

  const Color& GetEmissive();
  const Color& GetAmbient();
  const Color& GetDiffuse();
  const Color& GetForcedDiffuse();
  const Color& GetSpecular();
  float GetSpecularPower();

  // Stages 0 to 14 (index clamped into range) and the thermal-imaging stage.
  const TexStageInfo& GetStage(int index);
  const TexStageInfo& GetStageTI();
  // The stage whose texture request the extra (thermal-imaging) texture follows, by shader.
  int ExtraTextureStage();
  Texture* GetStageTexture(int index) { return GetStage(index).tex; }
  // Generators 0 to 7 (index clamped into range).
  const TexGenInfo& GetTexGen(int index);
  // The generator that gives stage `index` its coordinates.
  const TexGenInfo& GetStageTexGen(int index) { return GetTexGen(GetStage(index).texGen); }
  // The last stage in use (0 to 14) and the number of generators in use (1 to 8).
  int LastStage();
  int NTexGens();
  bool FiltersChosen() const { return filtersChosen_; }

  // Replaces a stage's texture, raises the last stage to the index, clears the chosen filters.
  void SetStageTexture(int index, Texture* texture);

  SurfaceInfo* GetSurfaceInfo();
  void SetSurfaceInfo(SurfaceInfo* surface) { surfaceInfo_ = surface; }
  CustomData* GetCustomData() const { return customData_; }
  void SetCustomData(CustomData* data) { customData_ = data; }

  // The lighting record for drawing an object lit by `objectLighting` with this material.
  void GetLighting(MaterialLighting& out, const MaterialLighting& objectLighting);

  // ---- textures and shader tables ----
  // Asks every stage texture for the mipmap level it needs; true when all are ready. uvScales
  // are the caller's scales of coordinate sets 0 and 1; `out`, when given, is set to 0 when
  // something is not ready.
  bool PrepareTextures(float distanceFactor, const float uvScales[2], int* out);
  // Chooses the filters of the stages left at Anizotropic (once, until a texture changes).
  void ChooseFilters();
  void ReloadModifiedTextures();
  // The vertex components the vertex shader needs (plus 8 when a generator in use is Tex1).
  int VertexDataNeeds();
  // The vertex components a vertex shader reads (0 for the unused shaders).
  static int VertexShaderDataNeeds(int vertexShader);
  // True for the alpha-through and tree pixel shaders.
  bool IsThroughShader();

  // The fix-ups after the fields are read.
  void CheckUVSources();
  void CompactTerrainStages();

  // Direct access for the material kinds (tex_material_type.cpp) and the readers: the caller
  // has loaded the material and owns it.
  TexStageInfo& StageRef(int index) { return stages_[ClampStage(index)]; }
  TexGenInfo& TexGenRef(int index) { return texGens_[ClampTexGen(index)]; }
  TexStageInfo& StageTIRef() { return stageTI_; }
  void SetLastStage(int last) { lastStage_ = ClampStage(last); }
  void SetNTexGens(int n) { nTexGens_ = n < 1 ? 1 : (n > kNTexGens ? kNTexGens : n); }
  void SetColors(const Color& emissive, const Color& ambient, const Color& diffuse, const Color& forcedDiffuse,
                 const Color& specular, float specularPower);
  void SetRenderFlag(RenderFlag flag, bool on);
  void SetMainLight(EMainLight light) { mainLight_ = light; }
  void SetFogMode(EFogMode mode) { fogMode_ = mode; }
  void SetNextPass(TexMaterial* next) { nextPass_ = next; }

  static int ClampStage(int index) { return index < 0 ? 0 : (index >= kNStages ? kNStages - 1 : index); }
  static int ClampTexGen(int index) { return index < 0 ? 0 : (index >= kNTexGens ? kNTexGens - 1 : index); }

private:
  class FileRequestor;
  friend class FileRequestor;
  friend class TexMaterialBank;

  void EnsureLoaded() {
    if (LoadState() < kLoaded) Load();
  }
  void SetState(int state) { state_.store(state, std::memory_order_release); }
  // Copies the content fields of `source` (not key, state, nextPass, custom data).
  void CopyContent(const TexMaterial& source);
  // Fix-ups of the text reader: last stage, texGen count, filters, nextPass, UV checks, terrain.
  void AfterTextLoad(const RStringCT& nextPass);
  // The modification time of the material file (0 when unknown), and a parse of it.
  int FileTime() const;
  bool ReadFromFile(bool reload);
  // Reads the fields from a parsed root class; false (reported) on an archive error.
  bool ReadFields(const ParamEntry& cls, const char* what);
  // ReadFields again on a complete material; on an error its earlier content is put back.
  bool RereadFields(const ParamEntry& cls);
  bool SerializeBinLoad(SerializeBinStream& stream);
  void SerializeBinSave(SerializeBinStream& stream);

  TexMaterialKey key_;
  std::atomic<int> state_{kLoaded};
  int sourceTime_ = 0;
  EMainLight mainLight_ = MLSun;
  EFogMode fogMode_ = FMFog;
  int terrainLayerMask_ = 0;
  Ref<TexMaterial> nextPass_;
  PixelShaderID pixelShaderID_ = PSNormal;
  VertexShaderID vertexShaderID_ = VSBasic;
  TexStageInfo stages_[kNStages];
  TexGenInfo texGens_[kNTexGens];
  int lastStage_ = 0;
  int nTexGens_ = 1;
  TexStageInfo stageTI_;
  bool filtersChosen_ = true;
  Color emissive_{0, 0, 0, 1};
  Color ambient_{1, 1, 1, 1};
  Color diffuse_{1, 1, 1, 1};
  Color forcedDiffuse_{0, 0, 0, 0};
  Color specular_{0, 0, 0, 1};
  float specularPower_ = 0;
  uint32_t renderFlags_ = 0;
  Ref<SurfaceInfo> surfaceInfo_;
  Ref<CustomData> customData_;
  Ref<RequestableObject> requestor_;  // the file server's handle on this material's request
  TexMaterialBank* bank_ = nullptr;   // the bank whose table holds it (guarded by its lock)
  // Guarded by the bank's lock: how often the count rose from 0 while the bank held it (the
  // holder that entered it counts as the first) and how many of the releases to 0 that follow
  // have reached the bank. While they differ, a releaser is still on its way to the bank and the
  // material must not be deleted.
  uint32_t bankRises_ = 0;
  uint32_t bankUnusedSeen_ = 0;
  bool NoReleaseOnItsWay() const { return bankUnusedSeen_ == bankRises_; }
};

// The global lock around every material file load.
class OptionalCriticalSection;
OptionalCriticalSection& GTexMaterialLock();

// One of the fixed materials the render front makes at start (0: the material of shadow
// volumes); null for an index outside 0..5.
TexMaterial* GetFixedMaterial(int index);
// The material a level's hit marks are drawn with (its second draw); kept for the program's life.
TexMaterial* HitMarkMaterial();
