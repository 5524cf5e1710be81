#include "model/materials/tex_material.hpp"

#include <cstring>

#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/io/qi_stream.hpp"
#include "core/threads/optional_critical_section.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/materials/tex_material_type.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// The priority of material file requests.
constexpr int kFileRequestPriority = 100;

bool BeginsWith(const RStringPooled& name, char c) { return !name.IsEmpty() && name.CStr()[0] == c; }

}  // namespace

OptionalCriticalSection& GTexMaterialLock() {
  static OptionalCriticalSection* lock = new OptionalCriticalSection(true);
  return *lock;
}

// ---- TexMaterialKey ----

TexMaterialKey::TexMaterialKey() : type(GTexMaterialTypeNormal()) {}
TexMaterialKey::TexMaterialKey(const char* n, TexMaterialType* t)
    : name(RStringPooled::FromLowerCase(n)),
      type(t ? t : GTexMaterialTypeNormal()),
      hash(HashStringCase(name.CStr())) {}
TexMaterialKey::TexMaterialKey(const RStringPooled& n, TexMaterialType* t)
    : name(n), type(t ? t : GTexMaterialTypeNormal()), hash(HashStringCase(name.CStr())) {}
TexMaterialKey::~TexMaterialKey() = default;
TexMaterialKey::TexMaterialKey(const TexMaterialKey&) = default;
TexMaterialKey& TexMaterialKey::operator=(const TexMaterialKey&) = default;

bool TexMaterialKey::operator==(const TexMaterialKey& other) const {
  if (!(name == other.name)) return false;
  if (type == other.type) return true;
  if (!type || !other.type) return false;
  return type->IsEqual(*other.type);
}

// ---- TexMaterial: the file server's requestor ----

// The file server keeps its requestor beyond the material's life. The requestor's pointer to
// the material is cleared under its lock when the material is destroyed, and a completion takes
// a reference only under that lock and only while the material still has a holder (TryAddRef):
// a material whose last holder went is never taken back here, so its deletion cannot race a
// completion.
//
// Completions run on the main thread: a load takes the global material lock, and a thread that
// holds it may be reading a material file through the file server itself, which would wait
// forever on a server thread stuck behind that lock.
class TexMaterial::FileRequestor : public RequestableObject {
public:
  explicit FileRequestor(TexMaterial* material) : material_(material) {}
  int GetCompletionThread() const override { return 0; }
  void RequestDone(void*, int) override {
    // Hold the material while it loads; it may be released on another thread meanwhile.
    Ref<TexMaterial> material = Revive();
    if (material && material->LoadState() < kLoaded) material->Load();
  }
  // The material is being destroyed: no completion reaches it any more.
  void Detach() {
    platform::ScopedCriticalSection hold(lock_);
    material_ = nullptr;
  }

private:
  Ref<TexMaterial> Revive() {
    platform::ScopedCriticalSection hold(lock_);
    TexMaterial* m = material_;
    // Unused materials load at their next use.
    if (!m || !m->TryAddRef()) return nullptr;
    Ref<TexMaterial> held(m);
    m->Release();  // the count TryAddRef took; `held` keeps its own
    return held;
  }
  platform::CriticalSection lock_;
  TexMaterial* material_;  // guarded by lock_
};

// ---- construction ----

TexMaterial::TexMaterial() { SetDefaults(); }

TexMaterial::TexMaterial(const char* name) : key_(name) { SetDefaults(); }

TexMaterial::TexMaterial(const TexMaterialKey& key) {
  SetDefaults();
  Init(key);
}

TexMaterial::TexMaterial(const TexMaterialKey& key, SerializeBinStream& stream) {
  SetDefaults();
  key_ = key;
  SetState(kLoading);
  if (!SerializeBin(stream)) Init(key);
}

TexMaterial::TexMaterial(const TexMaterialKey& key, TexMaterial& source) : key_(key) {
  source.EnsureLoaded();
  CopyContent(source);
  SetState(kLoaded);
  if (key_.type && source.key_.type && !key_.type->IsEqual(*source.key_.type)) key_.type->ApplyTo(*this);
}

TexMaterial::~TexMaterial() {
  if (requestor_) static_cast<FileRequestor*>(requestor_.GetRef())->Detach();
  if (TexMaterialBank* bank = bank_) bank->OnMaterialDestroyed(this);
}

void TexMaterial::CopyContent(const TexMaterial& source) {
  sourceTime_ = source.sourceTime_;
  pixelShaderID_ = source.pixelShaderID_;
  vertexShaderID_ = source.vertexShaderID_;
  mainLight_ = source.mainLight_;
  fogMode_ = source.fogMode_;
  for (int i = 0; i < kNStages; i++) {
    stages_[i].tex = source.stages_[i].tex;
    stages_[i].filter = source.stages_[i].filter;
    stages_[i].texGen = source.stages_[i].texGen;
  }
  lastStage_ = source.lastStage_;
  stageTI_.tex = source.stageTI_.tex;
  stageTI_.filter = source.stageTI_.filter;
  stageTI_.texGen = source.stageTI_.texGen;
  filtersChosen_ = source.filtersChosen_;
  for (int i = 0; i < kNTexGens; i++) {
    texGens_[i].uvSource = source.texGens_[i].uvSource;
    texGens_[i].uvTransform = source.texGens_[i].uvTransform;
  }
  nTexGens_ = source.nTexGens_;
  emissive_ = source.emissive_;
  ambient_ = source.ambient_;
  diffuse_ = source.diffuse_;
  forcedDiffuse_ = source.forcedDiffuse_;
  specular_ = source.specular_;
  specularPower_ = source.specularPower_;
  renderFlags_ = source.renderFlags_;
  surfaceInfo_ = source.surfaceInfo_;
  terrainLayerMask_ = source.terrainLayerMask_;
}

void TexMaterial::OnUnused() const {
  // Materials of the bank go through it (cache or deletion under its lock); others go now.
  if (TexMaterialBank* bank = bank_) {
    bank->OnMaterialUnused(const_cast<TexMaterial*>(this));
    return;
  }
  delete this;
}

void TexMaterial::SetDefaults() {
  emissive_ = Color(0, 0, 0, 1);
  ambient_ = Color(1, 1, 1, 1);
  diffuse_ = Color(1, 1, 1, 1);
  forcedDiffuse_ = Color(0, 0, 0, 0);
  specular_ = Color(0, 0, 0, 1);
  specularPower_ = 0;
  pixelShaderID_ = PSNormal;
  vertexShaderID_ = VSBasic;
  mainLight_ = MLSun;
  fogMode_ = FMFog;
  terrainLayerMask_ = 0;
  lastStage_ = 0;
  stages_[0].texGen = 0;
  nTexGens_ = 1;
  texGens_[0].SetTexIdentity();
  filtersChosen_ = true;
}

void TexMaterial::SetColors(const Color& emissive, const Color& ambient, const Color& diffuse,
                            const Color& forcedDiffuse, const Color& specular, float specularPower) {
  emissive_ = emissive;
  ambient_ = ambient;
  diffuse_ = diffuse;
  forcedDiffuse_ = forcedDiffuse;
  specular_ = specular;
  specularPower_ = specularPower;
}

void TexMaterial::SetRenderFlag(RenderFlag flag, bool on) {
  if (flag < 0 || flag >= 32) return;
  if (on) {
    renderFlags_ |= 1u << flag;
  } else {
    renderFlags_ &= ~(1u << flag);
  }
}

// ---- definition and loading ----

void TexMaterial::Init(const TexMaterialKey& key) {
  key_ = key;
  // The empty name is no material: nothing to read, the content stays the default.
  if (key_.name.IsEmpty()) {
    sourceTime_ = 0;
    SetState(kLoaded);
    return;
  }
  if (!BeginsWith(key_.name, '#')) {
    SetState(kNotLoaded);
    RequestFile();
    return;
  }
  sourceTime_ = 0;
  SetState(kLoading);
  ParamEntryPtr materials = MainConfig().FindEntry("CfgMaterials");
  ParamEntryPtr cls;
  if (materials && materials->IsClass()) cls = materials->FindEntry(key_.name.CStr() + 1);
  if (cls && cls->IsClass()) {
    LoadFromClass(*cls);
  } else {
    LogMessage("Material %s not found in CfgMaterials", key_.name.CStr());
    SetDefaults();
  }
  SetState(kLoaded);
}

void TexMaterial::RequestFile() {
  QIFStreamB in;
  in.OpenBankOrFile(key_.name.CStr());
  if (!in.GetSource() || in.GetSource()->IsError()) {
    SeverityMessage(1, "Cannot load material file %s.", key_.name.CStr());
    LogMessage("Cannot load material file %s", key_.name.CStr());
    // Under the load lock: another thread may be reading the file's earlier request meanwhile;
    // a material it completed keeps that content.
    OptionalCriticalSection& lock = GTexMaterialLock();
    lock.Lock();
    if (LoadState() <= kNotLoaded) {
      SetDefaults();
      sourceTime_ = 0;
      SetState(kLoaded);
    }
    lock.Unlock();
    return;
  }
  if (!requestor_) requestor_ = new FileRequestor(this);
  FileRequestArgs args;
  args.priority = kFileRequestPriority;
  args.object = requestor_;
  in.PreloadBuffer(args, 0, QIStreamDataSource::kToEnd);
}

void TexMaterial::Load() {
  OptionalCriticalSection& lock = GTexMaterialLock();
  lock.Lock();
  if (LoadState() <= kNotLoaded) {
    if (!ReadFromFile(false)) {
      sourceTime_ = 0;
      LogMessage("Material %s load failed", key_.name.CStr());
      SetDefaults();
    } else if (key_.type) {
      key_.type->ApplyTo(*this);
    }
    SetState(kLoaded);
  }
  lock.Unlock();
}

int TexMaterial::FileTime() const {
  uint32_t time = BankFileTime(key_.name.CStr());
  if (time == 0) time = GetDiskFileTime(key_.name.CStr());
  return static_cast<int>(time & 0x7FFFFFFFu);
}

bool TexMaterial::ReadFromFile(bool reload) {
  ParamFile file;
  if (!file.ParseBinOrTxt(key_.name.CStr())) return false;
  if (file.GetEntryCount() == 0) return false;
  const int time = FileTime();
  if (reload) {
    if (!RereadFields(file)) return false;
  } else if (!ReadFields(file, key_.name.CStr())) {
    SetDefaults();
  }
  sourceTime_ = time;
  return true;
}

bool TexMaterial::RereadFields(const ParamEntry& cls) {
  // The fields are written as they are read, so a read that stops at an error would leave
  // them half new and without their fix-ups: the content before it is put back instead.
  TexMaterial before;
  before.CopyContent(*this);
  const Ref<TexMaterial> nextPass = nextPass_;
  if (ReadFields(cls, key_.name.CStr())) return true;
  CopyContent(before);
  nextPass_ = nextPass;
  return false;
}

bool TexMaterial::ReadFields(const ParamEntry& cls, const char* what) {
  const int previous = LoadState();
  if (previous < kLoaded) SetState(kLoading);
  ParamClass* asClass = const_cast<ParamClass*>(cls.GetClassInterface());
  if (!asClass) {
    LogMessage("Error while loading material %s", what);
    return false;
  }
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(ParamEntryPtr(asClass)));
  ar.SetArVersion(0);
  ar.SetPass(ParamArchive::PassFirst);
  const LSError error = Serialize(ar);
  if (error != LSOK) {
    LogMessage("Error while loading material %s", what);
    return false;
  }
  return true;
}

void TexMaterial::LoadFromClass(const ParamEntry& cls) {
  SetState(kLoading);
  if (!ReadFields(cls, cls.GetName().CStr())) SetDefaults();
}

void TexMaterial::ReloadIfChanged(bool force) {
  if (key_.name.IsEmpty() || BeginsWith(key_.name, '#')) return;
  EnsureLoaded();
  if (sourceTime_ == 0) return;
  if (!force && sourceTime_ >= FileTime()) return;
  OptionalCriticalSection& lock = GTexMaterialLock();
  lock.Lock();
  if (!ReadFromFile(true)) LogMessage("Material %s reload failed", key_.name.CStr());
  lock.Unlock();
}

bool TexMaterial::ReloadFromText(const char* text, int length) {
  if (key_.name.IsEmpty() || BeginsWith(key_.name, '#')) return false;
  if (!text || length < 0) return false;
  ParamFile file;
  QIStrStream in(text, static_cast<uint32_t>(length));
  file.ParseStream(in);
  if (file.GetEntryCount() == 0) {
    LogMessage("Material %s reload failed", key_.name.CStr());
    return false;
  }
  OptionalCriticalSection& lock = GTexMaterialLock();
  lock.Lock();
  const bool loaded = LoadState() >= kLoaded;
  // A complete material keeps its content when the text fails part way.
  const bool ok = loaded ? RereadFields(file) : ReadFields(file, key_.name.CStr());
  // Text sent for a material whose file was not read yet is its content from now on: the
  // material counts as loaded (a later file completion must not replace it, and a material left
  // half-loaded would never be read).
  if (!loaded) {
    if (!ok) SetDefaults();
    if (key_.type) key_.type->ApplyTo(*this);
    SetState(kLoaded);
  }
  lock.Unlock();
  return ok;
}

// ---- content ----

PixelShaderID TexMaterial::GetPixelShaderID(int) {
  EnsureLoaded();
  return pixelShaderID_;
}
VertexShaderID TexMaterial::GetVertexShaderID(int) {
  EnsureLoaded();
  return vertexShaderID_;
}
EMainLight TexMaterial::GetMainLight() {
  EnsureLoaded();
  return mainLight_;
}
EFogMode TexMaterial::GetFogMode() {
  EnsureLoaded();
  return fogMode_;
}
bool TexMaterial::HasRenderFlag(RenderFlag flag) {
  EnsureLoaded();
  return flag >= 0 && flag < 32 && (renderFlags_ >> flag & 1u) != 0;
}
uint32_t TexMaterial::GetRenderFlags() {
  EnsureLoaded();
  return renderFlags_;
}
TexMaterial* TexMaterial::GetNextPass() {
  EnsureLoaded();
  return nextPass_;
}
void TexMaterial::GetPassChain(AutoArray<TexMaterial*>& chain) {
  chain.Resize(0);
  chain.Add(this);
  for (TexMaterial* next = GetNextPass(); next && chain.Find(next) < 0; next = next->GetNextPass()) {
    if (chain.Size() > kMaxNextPassDepth) {
      LogMessage("Material %s: next pass %s nested too deep", chain[chain.Size() - 1]->GetName().CStr(),
                 next->GetName().CStr());
      break;
    }
    chain.Add(next);
  }
}
int TexMaterial::GetTerrainLayerMask() {
  EnsureLoaded();
  return terrainLayerMask_;
}
const Color& TexMaterial::GetEmissive() {
  EnsureLoaded();
  return emissive_;
}
const Color& TexMaterial::GetAmbient() {
  EnsureLoaded();
  return ambient_;
}
const Color& TexMaterial::GetDiffuse() {
  EnsureLoaded();
  return diffuse_;
}
const Color& TexMaterial::GetForcedDiffuse() {
  EnsureLoaded();
  return forcedDiffuse_;
}
const Color& TexMaterial::GetSpecular() {
  EnsureLoaded();
  return specular_;
}
float TexMaterial::GetSpecularPower() {
  EnsureLoaded();
  return specularPower_;
}
const TexStageInfo& TexMaterial::GetStage(int index) {
  EnsureLoaded();
  return stages_[ClampStage(index)];
}
const TexStageInfo& TexMaterial::GetStageTI() {
  EnsureLoaded();
  return stageTI_;
}
const TexGenInfo& TexMaterial::GetTexGen(int index) {
  EnsureLoaded();
  return texGens_[ClampTexGen(index)];
}
int TexMaterial::LastStage() {
  EnsureLoaded();
  return lastStage_;
}
int TexMaterial::NTexGens() {
  EnsureLoaded();
  return nTexGens_;
}
SurfaceInfo* TexMaterial::GetSurfaceInfo() {
  EnsureLoaded();
  return surfaceInfo_;
}

void TexMaterial::SetStageTexture(int index, Texture* texture) {
  if (index < 0 || index >= kNStages) return;
  stages_[index].tex = texture;
  if (index > lastStage_) lastStage_ = index;
  filtersChosen_ = false;
}

void TexMaterial::GetLighting(MaterialLighting& out, const MaterialLighting& object) {
  EnsureLoaded();
  if (emissive_.Brightness() <= 1e-8f) {
    auto withAlpha = [](Color c, float a) {
      c.a = a;
      return c;
    };
    out.ambient = withAlpha(object.ambient * ambient_, ambient_.a);
    out.diffuse = withAlpha(object.diffuse * diffuse_, diffuse_.a);
    out.emissive = withAlpha(object.emissive + emissive_, emissive_.a);
    out.specular = withAlpha(object.specular + specular_, specular_.a);
    out.forcedDiffuse = withAlpha(object.forcedDiffuse + forcedDiffuse_, forcedDiffuse_.a);
    out.specularPower = static_cast<int>(static_cast<float>(object.specularPower) + specularPower_);
    out.value = object.value;
    return;
  }
  out.emissive = emissive_;
  out.ambient = ambient_;
  out.diffuse = diffuse_;
  out.specular = specular_;
  out.forcedDiffuse = forcedDiffuse_;
  out.specularPower = static_cast<int>(specularPower_);
  out.value = 0;
}
