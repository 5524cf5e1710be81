#include "d3d9/shader_source_compiler.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

namespace gpu = platform::gpu;

namespace {

bool ReadWhole(const std::string& path, std::string* text) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  text->clear();
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) text->append(block, n);
  return true;
}

}  // namespace

class FolderShaderCompiler::Include final : public gpu::ShaderInclude {
public:
  explicit Include(const std::string& folder) : folder_(folder) {}
  gpu::Result Open(uint32_t, const char* fileName, const void*, const void** data, uint32_t* bytes) override {
    auto* text = new std::string;
    if (!ReadWhole(folder_ + fileName, text)) {
      delete text;
      return gpu::D3DXERR_INVALIDDATA;
    }
    // The block handed out is the string's own buffer; Close finds the string again by it.
    *data = text->data();
    *bytes = static_cast<uint32_t>(text->size());
    open_[text->data()] = text;
    return gpu::S_OK;
  }
  gpu::Result Close(const void* data) override {
    auto it = open_.find(data);
    if (it != open_.end()) {
      delete it->second;
      open_.erase(it);
    }
    return gpu::S_OK;
  }

private:
  const std::string& folder_;
  std::map<const void*, std::string*> open_;
};

FolderShaderCompiler::FolderShaderCompiler(std::string folder) : folder_(std::move(folder)) {}

const std::string& FolderShaderCompiler::Text(const std::string& fileName) {
  auto it = texts_.find(fileName);
  if (it != texts_.end()) return it->second;
  // The compiler reports against the real path; a missing file is a source of that line only.
  const std::string path = folder_ + fileName;
  std::string text = "#line 1 \"" + path + "\"\r\n";
  std::string body;
  if (ReadWhole(path, &body)) text += body;
  return texts_.emplace(fileName, std::move(text)).first->second;
}

gpu::Result FolderShaderCompiler::Compile(const char* fileName, const gpu::D3DXMACRO* defines, const char* entry,
                                          const char* profile, uint32_t flags, gpu::ComRef<gpu::Buffer>& code,
                                          gpu::ComRef<gpu::Buffer>& errors) {
  code.Reset();
  errors.Reset();
  ++compiles_;
  const std::string& text = Text(fileName);
  Include include(folder_);
  return gpu::D3DXCompileShader(text.data(), static_cast<uint32_t>(text.size()), defines, &include, entry, profile,
                                flags, code.Out(), errors.Out(), nullptr);
}
