/*
 * Turns HLSL into SPIR-V with glslang and SPIR-V into GLSL with SPIRV-Cross. Source text and each
 * opened include go through MapRegisters and then BracketsNest before glslang sees them, and the
 * finished SPIR-V gets a trial translation, so a compile succeeds only for what can also be drawn
 * with. The translation validates the words, gives inputs, outputs, samplers and the constant
 * block fixed places by semantic or register, and then edits the generated GLSL as text.
 * ReadSpirvShaderStage stands apart and only walks the instruction headers. The sole state shared
 * between calls is the flag that starts glslang once.
 */
#include "platform/gpu/shader_compiler.hpp"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace platform::gpu {

namespace {

// glslang needs its process-wide start before the first parse; the flag lets several threads reach
// their first compile together.
std::once_flag glslangStarted;

// Integer and boolean registers become places of the one constant block (glslang places only
// float registers by number).
std::string MapRegisters(const std::string& text) {
  // "register(i3)" becomes "register(c259)", from 256 + 3, and "register( B2 )" becomes
  // "register(c274)", from 272 + 2. Float and sampler registers such as c5 or s0 pass through
  // unchanged. `i` marks the start of the text not copied yet, and each pass moves it beyond the
  // word just found, so the loop ends.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = text.find("register", i);
    if (at == std::string::npos) break;
    size_t p = at + 8;
    auto skip = [&] {
      while (p < text.size() && std::isspace(uint8_t(text[p]))) ++p;
    };
    skip();
    // A letter or digit right before the word makes it the tail of a longer name, which must stay
    // as it is.
    bool match = p < text.size() && text[p] == '(' && (at == 0 || !std::isalnum(uint8_t(text[at - 1])));
    char kind = 0;
    uint32_t n = 0;
    if (match) {
      ++p;
      skip();
      kind = p < text.size() ? char(std::tolower(uint8_t(text[p]))) : 0;
      match = kind == 'i' || kind == 'b';
      ++p;
      skip();
      const size_t digits = p;
      while (match && p < text.size() && std::isdigit(uint8_t(text[p]))) n = n * 10 + uint32_t(text[p++] - '0');
      // One to three digits count as a number. A longer run is left as written, so it does not
      // matter that `n` may have wrapped while reading it.
      match = match && p > digits && p - digits < 4;
      skip();
      match = match && p < text.size() && text[p] == ')';
    }
    if (!match) {
      // Copies up to the end of the word itself and not up to `p`, so that the search resumes
      // directly after it and skips no later register.
      out.append(text, i, at + 8 - i);
      i = at + 8;
      continue;
    }
    // Each kind has 16 slots. The cap keeps a number that is too large inside its own range: i20
    // lands on c271, the last integer slot, and not among the boolean ones.
    const uint32_t slot = (kind == 'i' ? kIntRegisterBase : kBoolRegisterBase) + std::min(n, 15u);
    out.append(text, i, at - i);
    out += "register(c" + std::to_string(slot) + ")";
    i = p + 1;
  }
  // `i` is at most the text's length here, even when the text ends in a replaced register, so the
  // append cannot throw for its position.
  out.append(text, i, std::string::npos);
  return out;
}

// Whether the parentheses and brackets of a source nest, comments, strings and preprocessor lines
// aside. The HLSL parser reads past the end of a declaration whose bracket is never closed (a
// parameter "float4 p[ : POSITION"): such a source is refused before it gets there.
bool BracketsNest(const std::string& text) {
  // Stack of the brackets still open, innermost last. Braces are not tracked.
  std::string open;
  size_t i = 0;
  bool lineStart = true;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      lineStart = true;
      i++;
      continue;
    }
    if (lineStart && (c == ' ' || c == '\t' || c == '\r')) {
      i++;
      continue;
    }
    // `lineStart` survives leading blanks, so an indented directive counts too, while a '#' later
    // in a line does not. Directives are left out because a macro body may hold half of a pair. A
    // backslash steps over two characters, which carries the scan past the line end it escapes.
    if (lineStart && c == '#') {
      // The directive to the end of its line, continued lines too.
      while (i < text.size() && text[i] != '\n') i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
      continue;
    }
    lineStart = false;
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') i++;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return true;  // the parser reports the open comment
      i = end + 2;
      continue;
    }
    // A backslash hides the quote after it, and a line end closes an unfinished string, so one
    // stray quote does not swallow the rest of the source. `i` may end up beyond the text; the
    // loop conditions allow for that.
    if (c == '"') {
      i++;
      while (i < text.size() && text[i] != '"' && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      i++;
      continue;
    }
    if (c == '(' || c == '[') open.push_back(c);
    if (c == ')' || c == ']') {
      // The closing bracket must fit the innermost open one: "(a[0)]" fails at ')' because '[' is
      // on top.
      if (open.empty() || open.back() != (c == ')' ? '(' : '[')) return false;
      open.pop_back();
    }
    i++;
  }
  return open.empty();
}

// How deep includes nest: a file that includes itself, directly or through others, is refused
// there instead of being read until memory runs out.
constexpr size_t kMaxIncludeDepth = 32;

// Lends the caller's ShaderInclude to glslang for one compile. It does not own that object;
// without one every include fails.
class Includer final : public glslang::TShader::Includer {
public:
  explicit Includer(ShaderInclude* include) : include_(include) {}
  IncludeResult* includeLocal(const char* name, const char* includer, size_t depth) override {
    return Open(name, 0, depth);
  }
  IncludeResult* includeSystem(const char* name, const char* includer, size_t depth) override {
    return Open(name, 1, depth);
  }
  // `userData` is the string whose bytes the result points into, so both have to live until
  // glslang hands the result back. Every result Open makes, error texts included, carries such a
  // heap string, which is why one cast fits them all.
  void releaseInclude(IncludeResult* r) override {
    if (!r) return;
    delete static_cast<std::string*>(r->userData);
    delete r;
  }

private:
  IncludeResult* Open(const char* name, uint32_t type, size_t depth) {
    if (!include_) return nullptr;
    if (depth > kMaxIncludeDepth) {
      // A result without a header name is an error whose text the compiler reports.
      auto* message = new std::string("includes nested deeper than " + std::to_string(kMaxIncludeDepth) +
                                      " (does a file include itself?)");
      return new IncludeResult("", message->data(), message->size(), message);
    }
    const void* data = nullptr;
    uint32_t bytes = 0;
    if (include_->Open(type, name, nullptr, &data, &bytes) < 0) return nullptr;
    // The bytes are copied before Close, after which the caller's buffer may be gone. Close
    // follows only a successful Open.
    auto* text = new std::string(MapRegisters(std::string(static_cast<const char*>(data), bytes)));
    include_->Close(data);
    if (!BracketsNest(*text)) {
      delete text;
      auto* message = new std::string(std::string(name) + ": parentheses or brackets that do not close");
      return new IncludeResult("", message->data(), message->size(), message);
    }
    return new IncludeResult(name, text->data(), text->size(), text);
  }
  ShaderInclude* include_;
};

struct Semantic {
  std::string name;
  uint32_t index = 0;
};

// Splits the digits off the end and ignores case: "TEXCOORD3" gives TEXCOORD and 3, "SV_Target1"
// gives TARGET and 1, and a text without digits has index 0. Null gives an empty name, for which
// the location functions return -1.
Semantic ParseSemantic(const char* text) {
  Semantic s;
  if (!text) return s;
  std::string t = text;
  for (char& c : t) c = char(std::toupper(uint8_t(c)));
  size_t end = t.size();
  while (end > 0 && std::isdigit(uint8_t(t[end - 1]))) --end;
  s.name = t.substr(0, end);
  // The text comes from byte code (shader cache files too): an index too long for a register
  // number saturates, so that it has no place, rather than throwing or wrapping to a small one.
  for (size_t i = end; i < t.size(); ++i) s.index = s.index > 9999 ? 99999 : s.index * 10 + uint32_t(t[i] - '0');
  if (s.name.rfind("SV_", 0) == 0) s.name = s.name.substr(3);
  return s;
}

// Vertex outputs and pixel inputs both use this table, so the two stages meet by number whatever
// order each declares its variables in. Colours take 0 and 1, texture coordinates 2 to 11 and fog
// 12: TEXCOORD9 gets 11, while TEXCOORD10 gets -1 and the shader is refused.
int VaryingLocation(const Semantic& s) {
  if (s.name == "COLOR" && s.index < 2) return int(s.index);
  if (s.name == "TEXCOORD" && s.index < 10) return 2 + int(s.index);
  if (s.name == "FOG" && s.index == 0) return 12;
  return -1;
}

// Goes from name to usage and leaves the number to VertexInputLocation, so that shader inputs and
// other callers of that function agree on one table.
int InputLocation(const Semantic& s) {
  static const struct {
    const char* name;
    uint8_t usage;
  } names[] = {{"POSITION", D3DDECLUSAGE_POSITION}, {"POSITIONT", D3DDECLUSAGE_POSITIONT},
               {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT}, {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES},
               {"NORMAL", D3DDECLUSAGE_NORMAL}, {"TANGENT", D3DDECLUSAGE_TANGENT},
               {"BINORMAL", D3DDECLUSAGE_BINORMAL}, {"COLOR", D3DDECLUSAGE_COLOR},
               {"TEXCOORD", D3DDECLUSAGE_TEXCOORD}, {"PSIZE", D3DDECLUSAGE_PSIZE}};
  // The range test comes before the narrowing cast; without it index 256 would turn into 0 and
  // take the place of a valid input.
  for (const auto& n : names)
    if (s.name == n.name) return s.index < 16 ? VertexInputLocation(n.usage, uint8_t(s.index)) : -1;
  return -1;
}

// SPIRV-Cross writes every member of the constant block in declaration order with explicit
// offsets. GLSL wants them ascending and without overlaps, while one HLSL file may give the
// same register to a vertex and a pixel constant: the members this stage never reads are
// dropped and the rest sorted by offset.
void SortBlockMembers(std::string& glsl, const std::string& blockName) {
  // Relies on the block name that TranslateSpirvToGlsl sets before compiling. A shader without
  // constants has no such block, and its text stays as it is.
  const size_t at = glsl.find("uniform " + blockName);
  if (at == std::string::npos) return;
  const size_t open = glsl.find('{', at);
  const size_t close = glsl.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return;
  const size_t semi = glsl.find(';', close);
  // The text between the closing brace and the semicolon is the instance name: "} _19;" gives
  // "_19", and the code below the block then reads a member as "_19.name". `rest` starts after the
  // block, so a member's own declaration does not count as a use.
  std::string instance = glsl.substr(close + 1, semi - close - 1);
  instance.erase(0, instance.find_first_not_of(" \t"));
  const std::string rest = glsl.substr(semi);
  std::vector<std::pair<long, std::string>> lines;
  size_t p = glsl.find('\n', open) + 1;
  while (p < close) {
    size_t e = glsl.find('\n', p);
    if (e == std::string::npos || e > close) e = close;
    std::string line = glsl.substr(p, e - p);
    p = e + 1;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // The member's name is the last word before the array bracket or semicolon: "layout(offset =
    // 64) vec4 m[4];" gives "m".
    size_t nameEnd = line.find_first_of("[;");
    size_t nameBegin = line.find_last_of(" \t", nameEnd) + 1;
    const std::string member = line.substr(nameBegin, nameEnd - nameBegin);
    if (rest.find(instance + "." + member) == std::string::npos) continue;
    const size_t o = line.find("offset = ");
    lines.emplace_back(o == std::string::npos ? -1 : std::stol(line.substr(o + 9)), line);
  }
  // Offsets 64, 0, 32 come out as 0, 32, 64. Equal offsets keep their declared order, and a line
  // without an offset carries -1 and goes first.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string body;
  for (const auto& l : lines) body += l.second + "\n";
  // A block without members is not GLSL: keep a place holder at the end of the registers.
  if (lines.empty()) body = "    layout(offset = " + std::to_string((kRegisterCount - 1) * 16) + ") vec4 sim_unused;\n";
  // Replaces the whole lines between the one with the opening brace and the one with the closing
  // brace. The positions found above still hold because the text has not been changed until now.
  const size_t first = glsl.find('\n', open) + 1;
  const size_t lineStart = glsl.rfind('\n', close) + 1;
  glsl.replace(first, lineStart - first, body);
}

}  // namespace

// The places run from 0 to 15, as many vertex attributes as OpenGL guarantees at least, so a new
// semantic has to take over an existing place. BLENDINDICES 2 gets 8 and TEXCOORD 1 gets 15.
// POSITION 0 and POSITIONT 0 share place 0, TANGENT 1 and BINORMAL 0 share 11. Point size has
// none, so a vertex shader that reads it is refused.
int VertexInputLocation(uint8_t usage, uint8_t index) {
  switch (usage) {
    case D3DDECLUSAGE_POSITION: return index < 3 ? index : -1;
    case D3DDECLUSAGE_POSITIONT: return index == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return index < 3 ? 3 + index : -1;
    case D3DDECLUSAGE_BLENDINDICES: return index < 3 ? 6 + index : -1;
    case D3DDECLUSAGE_NORMAL: return index == 0 ? 9 : -1;
    case D3DDECLUSAGE_TANGENT: return index < 2 ? 10 + index : -1;
    case D3DDECLUSAGE_BINORMAL: return index == 0 ? 11 : -1;
    case D3DDECLUSAGE_COLOR: return index < 2 ? 12 + index : -1;
    case D3DDECLUSAGE_TEXCOORD: return index < 2 ? 14 + index : -1;
    default: return -1;
  }
}

// `messages` must not be null, as it is cleared before the arguments are checked; a missing
// argument returns D3DERR_INVALIDCALL and leaves it empty.
Result CompileHlslToSpirv(const char* source, size_t length, const ShaderMacro* defines, ShaderInclude* include,
                          const char* entry, const char* profile, uint32_t flags, std::vector<uint32_t>* spirv,
                          std::string* messages) {
  std::call_once(glslangStarted, [] { glslang::InitializeProcess(); });
  messages->clear();
  if (!source || !entry || !profile || !spirv) return D3DERR_INVALIDCALL;
  EShLanguage stage;
  // Only the first three characters decide: "ps_2_0" and "ps_3_0" compile alike.
  if (std::strncmp(profile, "vs_", 3) == 0) stage = EShLangVertex;
  else if (std::strncmp(profile, "ps_", 3) == 0) stage = EShLangFragment;
  else {
    *messages = std::string("unknown profile ") + profile;
    return E_FAIL;
  }
  // The copy is null-ended even if `source` is not. The rewrite happens before macros are
  // expanded, so an integer or boolean register has to stand literally in the text to be moved.
  const std::string text = MapRegisters(std::string(source, length));
  if (!BracketsNest(text)) {
    *messages = "parentheses or brackets that do not close";
    return E_FAIL;
  }
  std::string preamble;
  for (const ShaderMacro* d = defines; d && d->Name; ++d)
    preamble += std::string("#define ") + d->Name + " " + (d->Definition ? d->Definition : "") + "\n";

  glslang::TShader shader(stage);
  // glslang keeps these pointers and does not copy the text, so `text`, `strings` and `preamble`
  // have to outlive the parse.
  const char* strings[] = {text.c_str()};
  shader.setStrings(strings, 1);
  shader.setPreamble(preamble.c_str());
  shader.setEntryPoint(entry);
  shader.setSourceEntryPoint(entry);
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1();  // keeps the semantics on the SPIR-V variables
  // Gives numbers to variables that have none. The locations are provisional, since the
  // translation sets its own by semantic; a sampler's binding is kept and becomes its texture
  // unit.
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  const auto msg = EShMessages(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslOffsets);
  Includer includer(include);
  if (!shader.parse(GetDefaultResources(), 100, false, msg, includer)) {
    *messages = shader.getInfoLog();
    return E_FAIL;
  }
  // Declared after the shader so that it is destroyed first, as glslang requires of a program and
  // the shaders linked into it.
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO carries out the automatic numbering and needs a linked program, hence the order.
  if (!program.link(msg) || !program.mapIO()) {
    *messages = program.getInfoLog();
    return E_FAIL;
  }
  glslang::SpvOptions options;
  options.disableOptimizer = (flags & D3DXSHADER_SKIPOPTIMIZATION) != 0;
  options.generateDebugInfo = (flags & D3DXSHADER_DEBUG) != 0;
  spv::SpvBuildLogger logger;
  std::vector<uint32_t> words;
  glslang::GlslangToSpv(*program.getIntermediate(stage), words, &logger, &options);
  if (words.empty()) {
    *messages = logger.getAllMessages();
    return E_FAIL;
  }
  // What the GL device cannot translate is refused here, where the messages reach the caller.
  std::string glsl, why;
  ShaderStage st;
  // Only the verdict and the message of this translation are used. `spirv` is written after it, so
  // a failed compile leaves the caller's vector untouched.
  if (!TranslateSpirvToGlsl(words.data(), words.size(), &st, &glsl, &why)) {
    *messages = why;
    return E_FAIL;
  }
  *spirv = std::move(words);
  return S_OK;
}

// Walks the instructions after the five header words. The first word of each holds its length in
// the upper half and its opcode in the lower: 0x00010038 is one word long with opcode 56, a
// function end. `stage` may already be written when a later instruction makes the result false, so
// it counts only on true.
bool ReadSpirvShaderStage(const uint32_t* words, size_t count, ShaderStage* stage) {
  constexpr uint32_t kOpEntryPoint = 15, kOpFunctionEnd = 56;
  if (!words || count < 5 || words[0] != 0x07230203u) return false;
  bool found = false;
  uint32_t last = 0;
  for (size_t i = 5; i < count;) {
    const uint32_t length = words[i] >> 16, op = words[i] & 0xFFFFu;
    // A zero length would keep the loop in place forever. Comparing with what is left, and not
    // adding to `i`, rules out an overflow and a step past the end.
    if (length == 0 || length > count - i) return false;
    if (op == kOpEntryPoint && !found) {
      if (length < 2) return false;
      if (words[i + 1] == SpvExecutionModelVertex) *stage = ShaderStage::Vertex;
      else if (words[i + 1] == SpvExecutionModelFragment) *stage = ShaderStage::Pixel;
      else return false;
      found = true;
    }
    last = op;
    i += length;
  }
  // The last instruction has to end a function, so a module cut off inside a body is refused even
  // if the cut falls between two instructions.
  return found && last == kOpFunctionEnd;
}

// `glsl` is written only on success, but `stageOut` is set as soon as the stage is known and may
// have changed on a false result.
bool TranslateSpirvToGlsl(const uint32_t* words, size_t count, ShaderStage* stageOut, std::string* glsl,
                          std::string* messages) {
  // Byte code comes from shader cache files too: it is validated before the translator, which
  // trusts its input, reads it.
  if (!words || count < 5 || words[0] != 0x07230203u) {
    *messages = "not SPIR-V";
    return false;
  }
  {
    spv_context validator = spvContextCreate(SPV_ENV_OPENGL_4_5);
    spv_const_binary_t binary{words, count};
    spv_diagnostic diagnostic = nullptr;
    const spv_result_t valid = spvValidate(validator, &binary, &diagnostic);
    // The diagnostic owns its text, so the message is copied before the diagnostic is destroyed.
    if (valid != SPV_SUCCESS) *messages = std::string("invalid SPIR-V: ") + (diagnostic ? diagnostic->error : "");
    spvDiagnosticDestroy(diagnostic);
    spvContextDestroy(validator);
    if (valid != SPV_SUCCESS) return false;
  }
  spvc_context ctx = nullptr;
  if (spvc_context_create(&ctx) != SPVC_SUCCESS) return false;
  // The context owns what SPIRV-Cross hands out below: the parsed module, the compiler, the
  // resource lists and the generated text. Destroying it on scope exit covers every return.
  struct Destroy {
    spvc_context c;
    ~Destroy() { spvc_context_destroy(c); }
  } destroy{ctx};
  std::string errors;
  spvc_context_set_error_callback(
      ctx, [](void* user, const char* e) { *static_cast<std::string*>(user) += e; }, &errors);
  // The compiler takes the parsed module over, so `ir` must not be used once the compiler exists.
  spvc_parsed_ir ir = nullptr;
  spvc_compiler comp = nullptr;
  if (!words || count < 5 || words[0] != 0x07230203u ||
      spvc_context_parse_spirv(ctx, words, count, &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp) != SPVC_SUCCESS) {
    *messages = "not SPIR-V of a shader: " + errors;
    return false;
  }
  const SpvExecutionModel model = spvc_compiler_get_execution_model(comp);
  if (model != SpvExecutionModelVertex && model != SpvExecutionModelFragment) {
    *messages = "not a vertex or pixel shader";
    return false;
  }
  const bool vertex = model == SpvExecutionModelVertex;
  *stageOut = vertex ? ShaderStage::Vertex : ShaderStage::Pixel;

  spvc_resources res = nullptr;
  spvc_compiler_create_shader_resources(comp, &res);
  const spvc_reflected_resource* list = nullptr;
  size_t n = 0;
  // The semantics are in the module because CompileHlslToSpirv asks glslang to keep them. An input
  // without one gets an empty name and is refused below.
  auto semanticOf = [&](spvc_variable_id id) {
    return ParseSemantic(spvc_compiler_get_decoration_string(comp, id, SpvDecorationHlslSemanticGOOGLE));
  };

  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &n);
  for (size_t i = 0; i < n; ++i) {
    const Semantic s = semanticOf(list[i].id);
    const int loc = vertex ? InputLocation(s) : VaryingLocation(s);
    if (loc < 0) {
      *messages = "input semantic " + s.name + std::to_string(s.index) + " has no place";
      return false;
    }
    spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationLocation, uint32_t(loc));
  }
  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &n);
  // Stays 0, which is no valid SPIR-V id, when a pixel shader writes no colour 0; such a shader
  // gets no alpha test code.
  spvc_variable_id target0 = 0;
  for (size_t i = 0; i < n; ++i) {
    const Semantic s = semanticOf(list[i].id);
    if (vertex && s.name == "POSITION" && s.index == 0) {
      // A built-in variable may not carry a location as well, so the automatic one goes first. A
      // POSITION with another index falls through to VaryingLocation and is refused.
      spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
      spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBuiltIn, SpvBuiltInPosition);
      continue;
    }
    if (!vertex && s.name == "DEPTH" && s.index == 0) {
      spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
      spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBuiltIn, SpvBuiltInFragDepth);
      continue;
    }
    // COLOR2 and SV_Target2 both mean target 2; index 4 and above has no place.
    int loc = -1;
    if (vertex) loc = VaryingLocation(s);
    else if ((s.name == "COLOR" || s.name == "TARGET") && s.index < 4) loc = int(s.index);
    if (!vertex && loc == 0) target0 = list[i].id;
    if (loc < 0) {
      *messages = "output semantic " + s.name + std::to_string(s.index) + " has no place";
      return false;
    }
    spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationLocation, uint32_t(loc));
  }
  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &n);
  for (size_t i = 0; i < n; ++i) {
    // Both stages draw on one set of texture units in OpenGL, so vertex samplers start after the
    // sixteen of the pixel shader: s2 becomes unit 18 there.
    const uint32_t binding = spvc_compiler_get_decoration(comp, list[i].id, SpvDecorationBinding);
    spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
    spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBinding, vertex ? 16 + binding : binding);
  }
  const char* blockName = vertex ? "VSConstants" : "PSConstants";
  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &n);
  // Each stage has a single binding for constants, so a second block would have nowhere to go.
  if (n > 1) {
    *messages = "more than one constant block";
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    // In GLSL the block takes its name from the type and not from the variable, and
    // SortBlockMembers searches for exactly this name.
    spvc_compiler_set_name(comp, list[i].base_type_id, blockName);
    spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBinding, vertex ? 0 : 1);
    spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationDescriptorSet, 0);
  }

  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(comp, &options);
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  spvc_compiler_install_compiler_options(comp, options);
  const char* out = nullptr;
  if (spvc_compiler_compile(comp, &out) != SPVC_SUCCESS || !out) {
    *messages = "translation failed: " + errors;
    return false;
  }
  // The generated text belongs to the context, and the edits below need a copy of their own.
  std::string text = out;
  SortBlockMembers(text, blockName);
  if (vertex) {
    // The version line has to stay first in GLSL, so declarations go in behind the first line end.
    const size_t afterVersion = text.find('\n') + 1;
    text.insert(afterVersion, "uniform vec4 sim_PixelOffset;\n");
    const size_t mainAt = text.find("void main()");
    // SPIRV-Cross writes the entry function last, so the last brace of the text closes main, and a
    // line put before it runs after the position is written.
    const size_t end = text.rfind('}');
    if (mainAt == std::string::npos || end == std::string::npos || end < mainAt) {
      *messages = "no main function";
      return false;
    }
    // The later division by w cancels the factor: with an offset of 0.001 and w = 4 this adds
    // 0.004, which is 0.001 again after the division, so the shift is the same at any depth.
    text.insert(end, "    gl_Position.xy += sim_PixelOffset.xy * gl_Position.w;\n");
  }
  if (!vertex && target0) {
    // The alpha test of the device states runs at the end of the pixel shader; its uniforms
    // hold the comparison (the device's compare values, 8 = always) and the reference.
    const std::string out0 = spvc_compiler_get_name(comp, target0);
    const size_t afterVersion = text.find('\n') + 1;
    text.insert(afterVersion,
                "uniform int sim_AlphaFunc;\nuniform float sim_AlphaRef;\n"
                "bool sim_AlphaPass(float a) {\n"
                "    switch (sim_AlphaFunc) {\n"
                "    case 1: return false;\n    case 2: return a < sim_AlphaRef;\n"
                "    case 3: return a == sim_AlphaRef;\n    case 4: return a <= sim_AlphaRef;\n"
                "    case 5: return a > sim_AlphaRef;\n    case 6: return a != sim_AlphaRef;\n"
                "    case 7: return a >= sim_AlphaRef;\n    default: return true;\n    }\n}\n");
    // Only the variant compiled with SIM_ALPHA_TEST defined may discard: a shader that can
    // discard loses the early depth test, which a software rasteriser pays for on every
    // hidden fragment.
    const size_t end = text.rfind('}');
    // `end` is searched after the insertion above, which moved everything behind it. Here the
    // colour has its final value, so the test sees what would be written.
    text.insert(end, "#ifdef SIM_ALPHA_TEST\n    if (!sim_AlphaPass(" + out0 + ".a)) discard;\n#endif\n");
  }
  *glsl = std::move(text);
  return true;
}

}  // namespace platform::gpu
