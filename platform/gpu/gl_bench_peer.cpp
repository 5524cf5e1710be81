/*
 * Renders frames straight through OpenGL in windowless EGL contexts and blocks until the GPU has
 * finished each one. One scene draws a caller's vertices with the caller's shader text, changing
 * one uniform register between draws. The other turns a list of passes into grids, targets and
 * full-target draws once, then replays that plan per frame. Each scene owns its context and makes
 * it current at creation, while drawing relies on that context still being current. A separate
 * helper wraps arbitrary drawing in GL queries and reports the primitives and samples it produced.
 */
#include "platform/gpu/gl_bench_peer.hpp"

// Must precede glcorearb.h, which declares the GL functions as callable prototypes only when this
// is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gpu/shader_compiler.hpp"

namespace platform::gpu {
namespace {

// A GL 4.5 core context without a surface on Mesa's surfaceless platform, made current.
bool MakeHeadlessContext(EGLDisplay& display, EGLContext& context) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return false;
  display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major, minor;
  // The order matters: the display has to be initialised before a context can be made, and without
  // eglBindAPI the context would be an OpenGL ES one, EGL's default.
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) return false;
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  // If making it current fails, context stays set, so the owning scene's destructor still destroys
  // it.
  return context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

// The compile status is not checked here. A shader that failed to compile makes the link fail, and
// LinkProgram reports that as 0.
GLuint CompileShader(GLenum kind, const std::string& text) {
  const GLuint s = glCreateShader(kind);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

// A linked program of the two stages (0 when it does not link).
GLuint LinkProgram(const std::string& vs, const std::string& fs) {
  const GLuint v = CompileShader(GL_VERTEX_SHADER, vs), f = CompileShader(GL_FRAGMENT_SHADER, fs);
  GLuint program = glCreateProgram();
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  // Deleting an attached shader only marks it; GL frees it together with the program, so the
  // caller has just the program to own.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(program);
    program = 0;
  }
  return program;
}

// Polls a fence placed after everything issued so far. The flush is needed because the polls pass
// no flush flag, and an unsubmitted fence might never signal. The zero timeout makes this a busy
// wait, and any result other than a timeout, including a failed wait, ends it.
void WaitForFrame() {
  const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  while (glClientWaitSync(fence, 0, 0) == GL_TIMEOUT_EXPIRED) {
  }
  glDeleteSync(fence);
}

class Scene final : public DirectGLScene {
public:
  // GL names mean something only within their own context, so they are deleted only while it is
  // current; otherwise the same numbers could belong to another scene. Names still 0 after a
  // failed Init are ignored by the glDelete calls. The display is not terminated, because EGL
  // hands the same display to other scenes.
  ~Scene() override {
    if (context_ != EGL_NO_CONTEXT) {
      if (eglGetCurrentContext() == context_) {
        GLuint b[2] = {vbo_, ubo_};
        glDeleteBuffers(2, b);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
        glDeleteFramebuffers(1, &fbo_);
        GLuint t[2] = {color_, depth_};
        glDeleteTextures(2, t);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display_, context_);
    }
  }

  bool Init(uint32_t w, uint32_t h, const std::string& vs, const std::string& ps, const void* vertices, uint32_t count) {
    if (!MakeHeadlessContext(display_, context_)) return false;
    width_ = w;
    height_ = h;
    // Direct3D conventions: clip depth runs from 0 to 1, and clip y = +1 lands on row 0, so
    // Pixel(x, 0) reads the top row.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glCreateTextures(GL_TEXTURE_2D, 1, &color_);
    // GL_FRAMEBUFFER_SRGB is not enabled, so shader output is stored without sRGB encoding.
    glTextureStorage2D(color_, 1, GL_SRGB8_ALPHA8, GLsizei(w), GLsizei(h));
    glCreateTextures(GL_TEXTURE_2D, 1, &depth_);
    glTextureStorage2D(depth_, 1, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h));
    glCreateFramebuffers(1, &fbo_);
    glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, color_, 0);
    glNamedFramebufferTexture(fbo_, GL_DEPTH_STENCIL_ATTACHMENT, depth_, 0);
    program_ = LinkProgram(vs, ps);
    if (!program_) return false;
    // Clip space spans 2 across the target, so 1/w is half a pixel: 0.00125 for a width of 800. A
    // program without this uniform yields location -1, which GL silently ignores.
    glProgramUniform4f(program_, glGetUniformLocation(program_, "sim_PixelOffset"), 1.0f / float(w), -1.0f / float(h), 0, 0);
    const GLint alpha = glGetUniformLocation(program_, "sim_AlphaFunc");
    if (alpha >= 0) glProgramUniform1i(program_, alpha, 8);
    glCreateBuffers(1, &vbo_);
    // A vertex is 24 bytes: 12 of position, 4 of colour and 8 of texture coordinate. GL copies the
    // data, so the caller's array need not outlive Init.
    glNamedBufferData(vbo_, GLsizeiptr(count) * 24, vertices, GL_STATIC_DRAW);
    glCreateBuffers(1, &ubo_);
    // A register is four floats, 16 bytes. Starting from zero gives the registers that DrawFrame
    // does not upload a defined value.
    std::vector<float> zero(size_t(kRegisterCount) * 4, 0.0f);
    glNamedBufferData(ubo_, GLsizeiptr(zero.size() * 4), zero.data(), GL_DYNAMIC_DRAW);
    glCreateVertexArrays(1, &vao_);
    // The locations come from VertexInputLocation and must match the inputs in the vertex shader
    // text. GL_BGRA in place of a component count swaps blue and red on fetch, and GL accepts it
    // here only with normalisation on.
    const struct {
      int location;
      GLint size;
      GLenum type;
      GLboolean norm;
      GLuint offset;
    } attributes2[] = {{VertexInputLocation(D3DDECLUSAGE_POSITION, 0), 3, GL_FLOAT, GL_FALSE, 0},
                       {VertexInputLocation(D3DDECLUSAGE_COLOR, 0), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12},
                       {VertexInputLocation(D3DDECLUSAGE_TEXCOORD, 0), 2, GL_FLOAT, GL_FALSE, 16}};
    for (const auto& a : attributes2) {
      glEnableVertexArrayAttrib(vao_, GLuint(a.location));
      glVertexArrayAttribFormat(vao_, GLuint(a.location), a.size, a.type, a.norm, a.offset);
      glVertexArrayAttribBinding(vao_, GLuint(a.location), 0);
    }
    glVertexArrayVertexBuffer(vao_, 0, vbo_, 0, 24);
    vertexCount_ = count;
    return true;
  }

  // registers holds registerCount groups of four floats and perDraw holds one such group per draw.
  // draws must be at least 1, and both register ranges must fit within kRegisterCount.
  void DrawFrame(const float* registers, uint32_t registerCount, uint32_t perDrawRegister, const float* perDraw,
                 uint32_t draws) override {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glViewport(0, 0, GLsizei(width_), GLsizei(height_));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // glClear honours the depth mask, so depth writes have to be on before the clear.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
    glNamedBufferSubData(ubo_, 0, GLsizeiptr(registerCount) * 16, registers);
    // 600 vertices in 4 draws give 150 each, or 50 triangles. The share should be a multiple of 3
    // to keep triangles whole, and a remainder of the division is not drawn.
    const uint32_t each = vertexCount_ / draws;
    for (uint32_t i = 0; i < draws; ++i) {
      // Overwrites one register after the bulk upload, so perDraw wins over registers there. GL
      // keeps command order, so earlier draws still see their own value.
      glNamedBufferSubData(ubo_, GLintptr(perDrawRegister) * 16, 16, perDraw + 4 * i);
      glDrawArrays(GL_TRIANGLES, GLint(i * each), GLsizei(each));
    }
    WaitForFrame();
  }

  // Reads through a temporary framebuffer, leaving the draw binding alone, and packs the result as
  // 0xAARRGGBB: bytes 80 60 40 FF become 0xFF406080.
  uint32_t Pixel(uint32_t x, uint32_t y) override {
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color_, 0);
    glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    uint8_t bgra[4] = {};
    glReadPixels(GLint(x), GLint(y), 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return uint32_t(bgra[3]) << 24 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
  }

private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  uint32_t width_ = 0, height_ = 0, vertexCount_ = 0;
  GLuint color_ = 0, depth_ = 0, fbo_ = 0, program_ = 0, vbo_ = 0, ubo_ = 0, vao_ = 0;
};

// The plain shaders of the same-pass reference.
const char* const kGridVertex = R"(#version 450 core
layout(location = 0) in vec3 position;
out vec2 uv;
out vec4 shadowPosition;
void main() {
  gl_Position = vec4(position.xy, position.z, 1.0);
  uv = position.xy * 4.0;
  shadowPosition = vec4(position.xy * 0.5 + 0.5, position.z - 0.002, 1.0);
}
)";
const char* const kDepthFragment = R"(#version 450 core
void main() {}
)";
// The light term is 0.8 / 0.99, about 0.81, so a lit texel is scaled by about 0.87 and a shadowed
// one by 0.3. The 0.002 taken off the depth in the vertex stage keeps a surface from shadowing
// itself.
const char* const kLitFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2D albedo;
layout(binding = 1) uniform sampler2DShadow shadowMap;
in vec2 uv;
in vec4 shadowPosition;
out vec4 colour;
void main() {
  const vec3 normal = vec3(0.0, 1.0, 0.0), light = normalize(vec3(0.3, 0.8, 0.5));
  float lit = textureProj(shadowMap, shadowPosition);
  colour = texture(albedo, uv) * (0.3 + 0.7 * lit * max(dot(normal, light), 0.0));
}
)";
// Needs no vertex data: ids 0, 1 and 2 give clip corners (-1,-1), (3,-1) and (-1,3), one triangle
// that covers the viewport, with uv running from 0 to 1 across the visible part.
const char* const kFullTargetVertex = R"(#version 450 core
out vec2 uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
// The mapping keeps values within 0 to 1 and has its fixed point at 0.5, so long chains of draws
// drift toward mid grey without clipping.
const char* const kPostFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2D source;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(source, uv) * 0.98 + 0.01; }
)";

// Init fixes the targets, the grids and the order of passes; DrawFrame then only replays planned_,
// so the GL objects are built once.
class PassScene final : public DirectGLPassScene {
public:
  ~PassScene() override {
    if (context_ == EGL_NO_CONTEXT) return;
    if (eglGetCurrentContext() == context_) {
      for (Target& t : targets_) {
        glDeleteFramebuffers(2, t.fbo);
        glDeleteTextures(2, t.colour);
        glDeleteTextures(1, &t.depth);
      }
      glDeleteBuffers(1, &vbo_);
      GLuint vaos[2] = {vao_, emptyVao_};
      glDeleteVertexArrays(2, vaos);
      glDeleteTextures(1, &albedo_);
      glDeleteQueries(1, &samplesQuery_);
      for (GLuint p : {depthProgram_, litProgram_, postProgram_}) glDeleteProgram(p);
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display_, context_);
  }

  bool Init(const std::vector<Pass>& passes) {
    if (!MakeHeadlessContext(display_, context_)) return false;
    // Keeps row 0 at clip y = -1, which the shadow lookup's xy * 0.5 + 0.5 relies on. The 0 to 1
    // depth range stores the grid's z unchanged, so it compares directly with the shadow position.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    depthProgram_ = LinkProgram(kGridVertex, kDepthFragment);
    litProgram_ = LinkProgram(kGridVertex, kLitFragment);
    postProgram_ = LinkProgram(kFullTargetVertex, kPostFragment);
    if (!depthProgram_ || !litProgram_ || !postProgram_) return false;
    // A 256 x 256 texture of a few colours, mipmapped.
    std::vector<uint32_t> texels(256 * 256);
    // The hash varies the colour bytes and leaves alpha at 0xFF: i = 1 gives 0x9E, and 0xFF406080
    // becomes 0xFF40601E.
    for (size_t i = 0; i < texels.size(); i++) texels[i] = 0xFF406080u ^ uint32_t((i * 2654435761u) >> 24);
    glCreateTextures(GL_TEXTURE_2D, 1, &albedo_);
    // Nine levels are the full chain from 256 down to 1.
    glTextureStorage2D(albedo_, 9, GL_SRGB8_ALPHA8, 256, 256);
    glTextureSubImage2D(albedo_, 0, 0, 0, 256, 256, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glGenerateTextureMipmap(albedo_);
    glTextureParameteri(albedo_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // One grid of each geometry pass's triangles over its whole target.
    std::vector<float> vertices;
    for (const Pass& p : passes) {
      Planned planned{p, TargetFor(p), 0};
      if (p.depthTest) {
        // Counted in vertices of three floats: after a first pass of 100 triangles, 900 floats,
        // the next grid starts at vertex 300.
        planned.firstVertex = GLint(vertices.size() / 3);
        AppendLayers(vertices, p);
      }
      planned_.push_back(planned);
    }
    glCreateBuffers(1, &vbo_);
    glNamedBufferData(vbo_, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vao_);
    glEnableVertexArrayAttrib(vao_, 0);
    glVertexArrayAttribFormat(vao_, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao_, 0, 0);
    glVertexArrayVertexBuffer(vao_, 0, vbo_, 0, 12);
    // The full-target triangle reads no attributes, but a core context refuses to draw without a
    // bound vertex array.
    glCreateVertexArrays(1, &emptyVao_);
    glGenQueries(1, &samplesQuery_);
    return true;
  }

  // Runs the passes in list order, since later ones read earlier results: lit passes sample the
  // latest depth-only target, and post passes sample their target's last written colour.
  void DrawFrame() override {
    for (Target& t : targets_) t.cleared = false;
    GLuint shadowMap = 0;
    for (const Planned& planned : planned_) {
      const Pass& p = planned.pass;
      Target& t = targets_[size_t(planned.target)];
      glViewport(0, 0, GLsizei(p.width), GLsizei(p.height));
      if (p.depthTest) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo[t.current]);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        // The first geometry pass on a target clears it; later ones in the same frame add to its
        // contents.
        if (!t.cleared) {
          glClearColor(0.5f, 0.6f, 0.8f, 1.0f);
          glClearDepthf(1.0f);
          glClear(GL_DEPTH_BUFFER_BIT | (t.colour[0] ? GL_COLOR_BUFFER_BIT : 0));
          t.cleared = true;
        }
        glBindVertexArray(vao_);
        if (t.colour[0]) {
          glUseProgram(litProgram_);
          glBindTextureUnit(0, albedo_);
          glBindTextureUnit(1, shadowMap);
        } else {
          glUseProgram(depthProgram_);
        }
        const uint32_t draws = std::max(p.draws, 1u);
        const GLsizei vertices = GLsizei(p.primitives * 3);
        for (uint32_t i = 0; i < draws; i++) {
          // Splits the triangles without gaps or overlaps: 10 in 3 draws become 3, 3 and 4. The
          // 64-bit product avoids overflow, and with more draws than triangles the empty shares
          // are skipped.
          const GLsizei from = GLsizei(uint64_t(vertices / 3) * i / draws) * 3;
          const GLsizei to = GLsizei(uint64_t(vertices / 3) * (i + 1) / draws) * 3;
          if (to > from) glDrawArrays(GL_TRIANGLES, planned.firstVertex + from, to - from);
        }
        if (!t.colour[0]) shadowMap = t.depth;
      } else if (t.colour[0]) {
        // Each draw reads what the last one wrote and writes the other colour texture, over the
        // share of the target that gives the pass's samples.
        const double area = double(p.draws) * double(p.width) * double(p.height);
        // The root spreads the ratio over both axes. Two draws on 1000 x 1000 with 500,000 samples
        // give a ratio of 0.25 and a side of 0.5, so each draw fills 500 x 500. A sample count of
        // 0 means the whole target.
        const double side = p.samples > 0 && area > 0 ? std::sqrt(std::min(1.0, double(p.samples) / area)) : 1.0;
        glViewport(0, 0, std::max(GLsizei(1), GLsizei(std::lround(side * p.width))),
                   std::max(GLsizei(1), GLsizei(std::lround(side * p.height))));
        // Disabling the test also stops depth writes, so the target's depth survives for later
        // passes.
        glDisable(GL_DEPTH_TEST);
        glUseProgram(postProgram_);
        glBindVertexArray(emptyVao_);
        for (uint32_t i = 0; i < p.draws; i++) {
          glBindTextureUnit(0, t.colour[t.current]);
          // Flipping between the bind and the draw keeps the texture being read apart from the one
          // being written. The index then names the newest image, and it carries over into the
          // next frame.
          t.current ^= 1;
          glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo[t.current]);
          glDrawArrays(GL_TRIANGLES, 0, 3);
        }
      }
    }
    WaitForFrame();
  }

  // Renders a whole frame, then blocks for the result. GL allows one active query of this kind, so
  // it must not run inside the callback of CountGLWork.
  uint64_t CountSamples() override {
    glBeginQuery(GL_SAMPLES_PASSED, samplesQuery_);
    DrawFrame();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    glGetQueryObjectui64v(samplesQuery_, GL_QUERY_RESULT, &samples);
    return samples;
  }

private:
  // A target of one size: depth alone, or two colour textures (read one, write the other) with
  // a depth texture.
  struct Target {
    uint32_t width = 0, height = 0;
    bool withColour = false;
    GLuint colour[2] = {0, 0};
    GLuint depth = 0;
    GLuint fbo[2] = {0, 0};
    int current = 0;
    bool cleared = false;
  };
  // Holds an index rather than a pointer, because targets_ can reallocate while Init is still
  // adding to it.
  struct Planned {
    Pass pass;
    int target = 0;
    GLint firstVertex = 0;
  };

  // Passes with equal size and colour flag share a target, which is how a post pass finds the
  // image of the geometry passes before it.
  int TargetFor(const Pass& p) {
    for (size_t i = 0; i < targets_.size(); i++) {
      if (targets_[i].width == p.width && targets_[i].height == p.height && targets_[i].withColour == p.colour) {
        return int(i);
      }
    }
    Target t;
    t.width = p.width;
    t.height = p.height;
    t.withColour = p.colour;
    glCreateTextures(GL_TEXTURE_2D, 1, &t.depth);
    glTextureStorage2D(t.depth, 1, GL_DEPTH_COMPONENT24, GLsizei(p.width), GLsizei(p.height));
    // The lit shader's sampler2DShadow needs comparison mode to return a lit fraction rather than
    // a depth.
    glTextureParameteri(t.depth, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTextureParameteri(t.depth, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(t.depth, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const int n = p.colour ? 2 : 1;
    glCreateFramebuffers(n, t.fbo);
    for (int i = 0; i < n; i++) {
      if (p.colour) {
        glCreateTextures(GL_TEXTURE_2D, 1, &t.colour[i]);
        glTextureStorage2D(t.colour[i], 1, GL_RGBA8, GLsizei(p.width), GLsizei(p.height));
        glTextureParameteri(t.colour[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glNamedFramebufferTexture(t.fbo[i], GL_COLOR_ATTACHMENT0, t.colour[i], 0);
      } else {
        glNamedFramebufferDrawBuffer(t.fbo[i], GL_NONE);
      }
      // Both framebuffers share one depth texture, so switching the current colour texture keeps
      // the depth.
      glNamedFramebufferTexture(t.fbo[i], GL_DEPTH_ATTACHMENT, t.depth, 0);
    }
    targets_.push_back(t);
    return int(targets_.size() - 1);
  }

  // The pass's triangles as layers of grids, each nearer than the one before, that together
  // pass its samples: as many layers as the samples cover the target, each over the share of
  // the target (a square from its corner) that the samples leave it.
  static void AppendLayers(std::vector<float>& out, const Pass& p) {
    const double area = double(p.width) * double(p.height);
    const double samples = p.samples > 0 ? double(p.samples) : area;
    // 2,500,000 samples on 1000 x 1000 give 3 layers with a side of about 0.91. Above 16 times the
    // area the count stays at 16 full layers, so fewer samples than requested pass.
    const uint64_t layers = std::clamp<uint64_t>(uint64_t(std::ceil(samples / area)), 1, 16);
    const float side = float(std::sqrt(std::min(1.0, samples / (double(layers) * area))));
    for (uint64_t l = 0; l < layers; l++) {
      // The shares add up to exactly p.primitives, the count DrawFrame assumes when it computes
      // vertex ranges.
      const uint64_t from = p.primitives * l / layers, to = p.primitives * (l + 1) / layers;
      // Three layers start at depths 0.9, 0.63 and 0.37. Drawn far to near, each passes the depth
      // test over the last, so all their samples count.
      AppendGrid(out, to - from, side, 0.9f - 0.8f * float(l) / float(layers));
    }
  }

  // `triangles` triangles in cells of two over [-1, -1 + 2 side]^2, the depth falling from
  // `depth` at the bottom by a tenth of the layer step toward the top, as a ground seen from
  // above it does.
  static void AppendGrid(std::vector<float>& out, uint64_t triangles, float side, float depth) {
    // Seven triangles need 4 cells in a 2 x 2 grid, the last cell half filled. Ten need 5 cells in
    // 3 columns and 2 rows, leaving one cell empty.
    const uint64_t cells = std::max<uint64_t>(1, (triangles + 1) / 2);
    const uint64_t columns = std::max<uint64_t>(1, uint64_t(std::ceil(std::sqrt(double(cells)))));
    const uint64_t rows = (cells + columns - 1) / columns;
    uint64_t left = triangles;
    auto vertex = [&](uint64_t c, uint64_t r) {
      const float u = float(c) / float(columns), v = float(r) / float(rows);
      out.insert(out.end(), {-1.0f + 2.0f * side * u, -1.0f + 2.0f * side * v, depth - 0.05f * v});
    };
    for (uint64_t r = 0; r < rows && left > 0; r++) {
      for (uint64_t c = 0; c < columns && left > 0; c++) {
        // The two triangles share the cell's diagonal with identical corners, so no sample along
        // it is missed or counted twice.
        vertex(c, r), vertex(c + 1, r), vertex(c, r + 1);
        if (--left == 0) break;
        vertex(c + 1, r), vertex(c + 1, r + 1), vertex(c, r + 1);
        left--;
      }
    }
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint depthProgram_ = 0, litProgram_ = 0, postProgram_ = 0;
  GLuint albedo_ = 0, vbo_ = 0, vao_ = 0, emptyVao_ = 0, samplesQuery_ = 0;
  std::vector<Target> targets_;
  std::vector<Planned> planned_;
};

}  // namespace

// Returns null when the context or a program cannot be made; the destructor then releases whatever
// was built. On success the new context replaces the calling thread's current one.
std::unique_ptr<DirectGLPassScene> DirectGLPassScene::Create(const std::vector<Pass>& passes) {
  auto s = std::make_unique<PassScene>();
  if (!s->Init(passes)) return nullptr;
  return s;
}

std::unique_ptr<DirectGLScene> DirectGLScene::Create(uint32_t width, uint32_t height, const std::string& vs,
                                                     const std::string& ps, const void* vertices, uint32_t count) {
  auto s = std::make_unique<Scene>();
  if (!s->Init(width, height, vs, ps, vertices, count)) return nullptr;
  return s;
}

// Calls draw exactly once either way; without a current context the counts keep their defaults.
// The queries belong to the current context, so draw must leave it current and start no query of
// these two kinds itself.
GLWorkCounts CountGLWork(const std::function<void()>& draw) {
  GLWorkCounts counts;
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
    draw();
    return counts;
  }
  GLuint queries[2] = {};
  glGenQueries(2, queries);
  glBeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
  glBeginQuery(GL_SAMPLES_PASSED, queries[1]);
  draw();
  glEndQuery(GL_SAMPLES_PASSED);
  glEndQuery(GL_PRIMITIVES_GENERATED);
  GLuint64 value = 0;
  // Waits until the GPU has finished the counted work.
  glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &value);
  counts.primitives = value;
  glGetQueryObjectui64v(queries[1], GL_QUERY_RESULT, &value);
  counts.samples = value;
  glDeleteQueries(2, queries);
  return counts;
}

}  // namespace platform::gpu
