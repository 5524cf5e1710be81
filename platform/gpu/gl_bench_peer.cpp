#include "platform/gpu/gl_bench_peer.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <vector>

#include "platform/gpu/shader_compiler.hpp"

namespace platform::gpu {
namespace {

class Scene final : public DirectGLScene {
public:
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
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return false;
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major, minor;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return false;
    width_ = w;
    height_ = h;
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glCreateTextures(GL_TEXTURE_2D, 1, &color_);
    glTextureStorage2D(color_, 1, GL_SRGB8_ALPHA8, GLsizei(w), GLsizei(h));
    glCreateTextures(GL_TEXTURE_2D, 1, &depth_);
    glTextureStorage2D(depth_, 1, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h));
    glCreateFramebuffers(1, &fbo_);
    glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, color_, 0);
    glNamedFramebufferTexture(fbo_, GL_DEPTH_STENCIL_ATTACHMENT, depth_, 0);
    auto compile = [](GLenum kind, const std::string& text) {
      const GLuint s = glCreateShader(kind);
      const char* src = text.c_str();
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      return s;
    };
    const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, ps);
    program_ = glCreateProgram();
    glAttachShader(program_, v);
    glAttachShader(program_, f);
    glLinkProgram(program_);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) return false;
    glProgramUniform4f(program_, glGetUniformLocation(program_, "sim_PixelOffset"), 1.0f / float(w), -1.0f / float(h), 0, 0);
    const GLint alpha = glGetUniformLocation(program_, "sim_AlphaFunc");
    if (alpha >= 0) glProgramUniform1i(program_, alpha, 8);
    glCreateBuffers(1, &vbo_);
    glNamedBufferData(vbo_, GLsizeiptr(count) * 24, vertices, GL_STATIC_DRAW);
    glCreateBuffers(1, &ubo_);
    std::vector<float> zero(size_t(kRegisterCount) * 4, 0.0f);
    glNamedBufferData(ubo_, GLsizeiptr(zero.size() * 4), zero.data(), GL_DYNAMIC_DRAW);
    glCreateVertexArrays(1, &vao_);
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

  void DrawFrame(const float* registers, uint32_t registerCount, uint32_t perDrawRegister, const float* perDraw,
                 uint32_t draws) override {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glViewport(0, 0, GLsizei(width_), GLsizei(height_));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
    glNamedBufferSubData(ubo_, 0, GLsizeiptr(registerCount) * 16, registers);
    const uint32_t each = vertexCount_ / draws;
    for (uint32_t i = 0; i < draws; ++i) {
      glNamedBufferSubData(ubo_, GLintptr(perDrawRegister) * 16, 16, perDraw + 4 * i);
      glDrawArrays(GL_TRIANGLES, GLint(i * each), GLsizei(each));
    }
    const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    while (glClientWaitSync(fence, 0, 0) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(fence);
  }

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

}  // namespace

std::unique_ptr<DirectGLScene> DirectGLScene::Create(uint32_t width, uint32_t height, const std::string& vs,
                                                     const std::string& ps, const void* vertices, uint32_t count) {
  auto s = std::make_unique<Scene>();
  if (!s->Init(width, height, vs, ps, vertices, count)) return nullptr;
  return s;
}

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
  glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &value);
  counts.primitives = value;
  glGetQueryObjectui64v(queries[1], GL_QUERY_RESULT, &value);
  counts.samples = value;
  glDeleteQueries(2, queries);
  return counts;
}

}  // namespace platform::gpu
