/*
 * Compiles HLSL with D3DXCompileShader, feeds the result to devices and checks the D3DX helpers
 * for half floats, matrices and PNG files. Tests that judge pixels use the GLDeviceTest fixture:
 * they set shaders and constants, draw a quad and compare what ReadBackBuffer returns. Tests that
 * need only byte code or lockable surfaces use a recording device or none. Failure paths check the
 * result code and often the error text too, since many different faults share E_FAIL. PNG files
 * written to the temporary folder carry the process id in their name and are removed once read.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "gl_fixture.hpp"
#include "platform/gpu/recording_device.hpp"
#include "support/png_writer.hpp"

namespace platform::gpu::testing {
namespace {

// Includes served from memory; counts opens and closes.
class MemoryInclude final : public ShaderInclude {
public:
  // Keyed by the name exactly as the #include directive spells it. Open hands out pointers into
  // these strings, so the entries must stay unchanged while a compile runs.
  std::map<std::string, std::string> files;
  // Includes opened and not yet closed; 0 after a compile means that opens and closes were
  // balanced.
  int open = 0;
  // An unknown name fails without being counted and without touching the outputs, so no Close is
  // expected for it.
  Result Open(uint32_t, const char* name, const void*, const void** data, uint32_t* bytes) override {
    auto it = files.find(name);
    if (it == files.end()) return D3DXERR_INVALIDDATA;
    ++open;
    *data = it->second.data();
    *bytes = uint32_t(it->second.size());
    return S_OK;
  }
  // Nothing is freed, because the map owns the text.
  Result Close(const void*) override {
    --open;
    return S_OK;
  }
};

TEST_F(GLDeviceTest, ConstantsOfEveryRegisterKindReachTheShader) {
  // Float, integer and boolean registers, an include and a define: the pixel is
  // c5 * i1.x / 4 when b2 is set, else c6.
  MemoryInclude include;
  // The registers are fixed in the source, so the numbers 5, 6, 1 and 2 passed to the Set calls
  // below must match them.
  include.files["consts.h"] = "float4 scaled : register(c5);\nfloat4 other : register(c6);\n"
                              "int4 divisor : register(i1);\nbool useScaled : register(b2);\n";
  const char* src = R"(
#include "consts.h"
float4 PSRegs(float4 color : COLOR0) : COLOR0 {
  return useScaled ? scaled * (divisor.x / DIVIDE) : other;
})";
  // The list ends with a pair of nulls. DIVIDE is a float literal, so 2 / 4.0 gives 0.5; an
  // integer division would give 0 and a black pixel.
  const D3DXMACRO defines[] = {{"DIVIDE", "4.0"}, {nullptr, nullptr}};
  ComRef<Buffer> code, errors;
  ASSERT_EQ(D3DXCompileShader(src, uint32_t(std::strlen(src)), defines, &include, "PSRegs", "ps_3_0", 0, code.Out(),
                              errors.Out(), nullptr),
            S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  // The compiler must have closed the include it opened.
  EXPECT_EQ(include.open, 0);
  ComRef<PixelShader> ps;
  ASSERT_EQ(device_->CreatePixelShader(static_cast<const uint32_t*>(code->GetBufferPointer()), code->GetBufferSize(), ps.Out()),
            D3D_OK);
  device_->SetPixelShader(ps.Get());
  const float scaled[4] = {0.5f, 0.25f, 1.0f, 1.0f}, other[4] = {0, 1, 0, 1};
  // Boolean registers are set from 32-bit integers, one per register, whereas integer registers
  // take four values each.
  const int32_t divisor[4] = {2, 0, 0, 0}, yes = 1, no = 0;
  device_->SetPixelShaderConstantF(5, scaled, 1);
  device_->SetPixelShaderConstantF(6, other, 1);
  device_->SetPixelShaderConstantI(1, divisor, 1);
  device_->SetPixelShaderConstantB(2, &yes, 1);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  DrawStrip(Quad(0, 0, 4, 4, 0xFFFFFFFFu));
  // 0.5 x 2 / 4 = 0.25 -> 64; 0.25 x 0.5 = 0.125 -> 32; 0.5 -> 128.
  EXPECT_EQ(ReadBackBuffer()[0], 0xFF402080u);
  // Only b2 changes. The other constants keep their values between draws, so the pixel switches to
  // c6, plain green.
  device_->SetPixelShaderConstantB(2, &no, 1);
  DrawStrip(Quad(0, 0, 4, 4, 0xFFFFFFFFu));
  EXPECT_EQ(ReadBackBuffer()[0], 0xFF00FF00u);
}

TEST_F(GLDeviceTest, PackedVertexComponentsOfTheModelFormats) {
  // A D3DCOLOR normal (x in red, bytes in B, G, R, A order) and SHORT2 coordinates read as
  // they are stored.
  const char* src = R"(
float4 size : register(c0);
struct VIn { float3 pos : POSITION0; float4 n : NORMAL0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 color : COLOR0; };
VOut VSPacked(VIn i) {
  VOut o;
  o.pos = float4(i.pos.x / size.x * 2 - 1, 1 - i.pos.y / size.y * 2, 0.5, 1);
  o.color = float4(i.n.x, i.n.y, i.uv.x / 1000.0, i.uv.y / 1000.0);
  return o;
})";
  const auto vs = Compile(src, "VSPacked", "vs_3_0");
  ASSERT_FALSE(vs.empty());
  ComRef<VertexShader> shader;
  ASSERT_EQ(device_->CreateVertexShader(vs.data(), uint32_t(vs.size() * 4), shader.Out()), D3D_OK);
  // The offsets must match struct V: 12 bytes of position, 4 of normal and 4 of coordinates, 20 in
  // all.
  const VertexElement elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_NORMAL, 0},
                                    {0, 16, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                    D3DDECL_END};
  ComRef<VertexDeclaration> decl;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, decl.Out()), D3D_OK);
  struct V {
    float x, y, z;
    uint8_t b, g, r, a;
    int16_t u, v;
  };
  // Direct3D 9 puts pixel centres at whole coordinates, so a quad from -0.5 to 3.5 covers pixels 0
  // to 3 exactly. The three colour bytes differ, so reading them in the wrong order would put 0x10
  // into red.
  const V quad[4] = {{-0.5f, -0.5f, 0, 0x10, 0x80, 0xFF, 0, 500, 250}, {3.5f, -0.5f, 0, 0x10, 0x80, 0xFF, 0, 500, 250},
                     {-0.5f, 3.5f, 0, 0x10, 0x80, 0xFF, 0, 500, 250}, {3.5f, 3.5f, 0, 0x10, 0x80, 0xFF, 0, 500, 250}};
  // c0 is not set in this test: the shader relies on the frame size already being in that
  // register.
  device_->SetVertexDeclaration(decl.Get());
  device_->SetVertexShader(shader.Get());
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
  // Pixel (1, 1), well inside the quad.
  const uint32_t p = ReadBackBuffer()[kWidth + 1];
  EXPECT_EQ(p >> 16 & 255, 0xFFu);  // red channel of the colour = normal x
  EXPECT_EQ(p >> 8 & 255, 0x80u);
  // 0.5 x 255 is 127.5, which may round either way, hence the tolerance of 1.
  EXPECT_NEAR(int(p & 255), 128, 1);  // 500 / 1000
}

TEST_F(GLDeviceTest, ByteCodeThatIsNotAShaderOfTheStageIsRefused) {
  auto vs = Compile(kPixelShaders, "VSPixels", "vs_3_0");
  // Keeps the edits below in range: word 5 must exist and there must be two words to cut off.
  ASSERT_GT(vs.size(), 20u);
  ComRef<PixelShader> ps;
  // Valid byte code, but for the vertex stage.
  EXPECT_EQ(device_->CreatePixelShader(vs.data(), uint32_t(vs.size() * 4), ps.Out()), D3DERR_INVALIDCALL);
  ComRef<VertexShader> shader;
  // Eight bytes short: the last two words are missing.
  EXPECT_EQ(device_->CreateVertexShader(vs.data(), uint32_t(vs.size() * 4 - 8), shader.Out()), D3DERR_INVALIDCALL);
  auto broken = vs;
  // The upper half of an instruction's first word is its length in words, here 0x00FF = 255; the
  // lower half is the operation.
  broken[5] = 0x00FF0011u;  // an instruction longer than the module
  EXPECT_EQ(device_->CreateVertexShader(broken.data(), uint32_t(broken.size() * 4), shader.Out()), D3DERR_INVALIDCALL);
  EXPECT_FALSE(shader);
  // Byte code whose instructions are whole but whose entry point names no function is only
  // translated when it is first drawn with: then the draw is refused, not the creation.
  auto code = Compile(kPixelShaders, "PSColor", "ps_3_0");
  // Instructions start after a header of five words, and each one's length leads to the next. This
  // works only on well-formed code: a length of 0 would never advance.
  for (size_t i = 5; i < code.size(); i += code[i] >> 16)
    if ((code[i] & 0xFFFFu) == 15) {  // the entry point: model, function id
      // Only the id changes. The lengths stay valid, so the check made at creation still passes.
      code[i + 2] = 0x7FFFFFu;
      break;
    }
  ComRef<PixelShader> damaged;
  ASSERT_EQ(device_->CreatePixelShader(code.data(), uint32_t(code.size() * 4), damaged.Out()), D3D_OK);
  device_->SetPixelShader(damaged.Get());
  const auto quad = Quad(0, 0, 4, 4, 0xFFFFFFFFu);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(PixelVertex)), D3DERR_INVALIDCALL);
  // The refused draw must not harm the device: the same quad is accepted again with a working
  // shader.
  device_->SetPixelShader(psColor_.Get());
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(PixelVertex)), D3D_OK);
  // Reference and null-reference devices are not the GL device's.
  PresentParameters pp;
  ComRef<Device> other;
  // The recording device accepts this device type, as a later test shows.
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_NULLREF, 0, 0, &pp, other.Out()), D3DERR_NOTAVAILABLE);
}

TEST(ShaderCompile, FailuresComeBackWithTheCompilersText) {
  const char* bad = "float4 PSMain() : COLOR0 { return undefinedThing; }";
  ComRef<Buffer> code, errors;
  EXPECT_EQ(D3DXCompileShader(bad, uint32_t(std::strlen(bad)), nullptr, nullptr, "PSMain", "ps_3_0", 0, code.Out(),
                              errors.Out(), nullptr),
            E_FAIL);
  // A failed compile hands back no code, only the error text.
  EXPECT_FALSE(code);
  ASSERT_TRUE(errors);
  EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("undefinedThing"), std::string::npos);
  // An unknown profile, a missing include, and a constant table asked for.
  const char* good = "#include \"missing.h\"\nfloat4 PSMain() : COLOR0 { return 1; }";
  // This handler has no files, so its Open fails and the compile fails with it.
  MemoryInclude include;
  EXPECT_EQ(D3DXCompileShader(good, uint32_t(std::strlen(good)), nullptr, &include, "PSMain", "ps_3_0", 0, code.Out(),
                              errors.Out(), nullptr),
            E_FAIL);
  EXPECT_EQ(D3DXCompileShader(good, uint32_t(std::strlen(good)), nullptr, nullptr, "PSMain", "gs_4_0", 0, code.Out(),
                              errors.Out(), nullptr),
            E_FAIL);
  // Semantic indices beyond any register (byte code may carry any text there) have no place:
  // neither an exception nor an index wrapped round to a small one.
  for (const char* semantic : {"TEXCOORD99999999999999999999", "TEXCOORD4294967296", "COLOR4294967297"}) {
    // The first index is too large even for 64 bits, where a throwing conversion would raise an
    // exception. The other two are 2^32 and 2^32 + 1: cut to 32 bits they would become TEXCOORD0
    // and COLOR1, which are valid.
    const std::string text = std::string("float4 PSMain(float4 c : ") + semantic + ") : COLOR0 { return c; }";
    EXPECT_EQ(D3DXCompileShader(text.c_str(), uint32_t(text.size()), nullptr, nullptr, "PSMain", "ps_3_0", 0,
                                code.Out(), errors.Out(), nullptr),
              E_FAIL)
        << semantic;
    ASSERT_TRUE(errors);
    // E_FAIL alone could come from any compile error; the text shows that the index was the
    // reason.
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("has no place"), std::string::npos)
        << semantic;
  }
  void* table = nullptr;
  // The constant table is refused as a bad argument. The first 10 characters of the source are an
  // unfinished include line that could not compile either, so getting this code instead of E_FAIL
  // shows that the pointer was judged first. The error output may be null.
  EXPECT_EQ(D3DXCompileShader(good, 10, nullptr, nullptr, "PSMain", "ps_3_0", 0, code.Out(), nullptr, &table),
            D3DERR_INVALIDCALL);
}

// A bracket or parenthesis that never closes is refused before the compiler reads past the end
// of its declaration (a parameter "float4 p[ : POSITION" took the parser out of its memory);
// brackets in comments, strings and directives, and the ones that close, are left alone.
TEST(ShaderCompile, AnUnclosedBracketIsRefusedWithItsText) {
  ComRef<Buffer> code, errors;
  // The first two leave a "[" open; the third has a "]" that nothing opened.
  for (const char* bad : {"float4 VSMain(float4 p[ : POSITION0) : POSITION { return 1; }",
                          "float4 VSMain(float4 p[ ) : POSITION { return 1; }",
                          "float4 VSMain(float4 p : POSITION0] : POSITION { return p; }"}) {
    EXPECT_EQ(D3DXCompileShader(bad, uint32_t(std::strlen(bad)), nullptr, nullptr, "VSMain", "vs_3_0", 0, code.Out(),
                                errors.Out(), nullptr),
              E_FAIL)
        << bad;
    ASSERT_TRUE(errors) << bad;
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("do not close"), std::string::npos)
        << bad;
  }
  // The comments and the macro hold unmatched brackets that a plain count over the text would trip
  // on, while those in the code itself all close.
  const char* good =
      "// a comment with a [ and a (\n#define IDX(a) (a[0]\nfloat4 VSMain(float4 p[2] : POSITION0) : POSITION\n"
      "{ /* ] */ return p[min(0, 1)]; }";
  EXPECT_EQ(D3DXCompileShader(good, uint32_t(std::strlen(good)), nullptr, nullptr, "VSMain", "vs_3_0", 0, code.Out(),
                              errors.Out(), nullptr),
            S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
}

TEST(ShaderCompile, IncludesNestUpToTheirDepthAndACycleIsRefused) {
  // A chain of 32 files, each including the next, compiles; a file including itself is refused
  // with the compiler's text instead of being read until memory runs out.
  MemoryInclude include;
  // f0.h includes f1.h and so on to f31.h, which defines DEEP. That is exactly 32 levels, and the
  // shader returns DEEP, so it compiles only if the innermost file was really read.
  for (int i = 0; i < 32; ++i)
    include.files["f" + std::to_string(i) + ".h"] =
        i < 31 ? "#include \"f" + std::to_string(i + 1) + ".h\"\n" : "#define DEEP 1\n";
  include.files["self.h"] = "#include \"self.h\"\n";
  ComRef<Buffer> code, errors;
  const std::string chain = "#include \"f0.h\"\nfloat4 PSMain() : COLOR0 { return DEEP; }";
  EXPECT_EQ(D3DXCompileShader(chain.c_str(), uint32_t(chain.size()), nullptr, &include, "PSMain", "ps_3_0", 0,
                              code.Out(), errors.Out(), nullptr),
            S_OK);
  EXPECT_TRUE(code);
  const std::string cycle = "#include \"self.h\"\nfloat4 PSMain() : COLOR0 { return 1; }";
  EXPECT_EQ(D3DXCompileShader(cycle.c_str(), uint32_t(cycle.size()), nullptr, &include, "PSMain", "ps_3_0", 0,
                              code.Out(), errors.Out(), nullptr),
            E_FAIL);
  ASSERT_TRUE(errors);
  EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("includes nested deeper than 32"),
            std::string::npos);
  // Holds for both compiles together: the includes open when the depth limit stopped the cycle
  // were closed as well.
  EXPECT_EQ(include.open, 0);
}

TEST(ShaderCompile, RecordingDeviceTakesTheSameByteCode) {
  ComRef<RecordingDirect3D> d3d = ComRef<RecordingDirect3D>::Adopt(CreateRecordingDirect3D());
  PresentParameters pp;
  ComRef<Device> device;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, 0, 0, &pp, device.Out()), D3D_OK);
  const auto ps = Compile(kPixelShaders, "PSColor", "ps_3_0");
  ComRef<PixelShader> shader;
  // The size is passed in bytes, and Compile returns 32-bit words.
  EXPECT_EQ(device->CreatePixelShader(ps.data(), uint32_t(ps.size() * 4), shader.Out()), D3D_OK);
  // Long enough to be read as words, but not a shader module, so this device does inspect what it
  // is given.
  const uint32_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(device->CreatePixelShader(junk, sizeof junk, shader.Out()), D3DERR_INVALIDCALL);
}

TEST(HalfFloat, ConvertsWithRoundingToNearestEven) {
  // The edges of the format: 65504 is the largest finite half, and 65520 lies halfway to the next
  // step and becomes infinity. 2^-24 is the smallest subnormal (0x0001), 1e-8 is less than half of
  // it and becomes 0, and 2^-14 is the smallest normal value. Ties go to the even neighbour: 1 +
  // 2^-11 lies between 0x3C00 and 0x3C01 and goes down, 1 + 3 x 2^-11 lies between 0x3C01 and
  // 0x3C02 and goes up.
  const struct {
    float in;
    uint16_t out;
  } cases[] = {{0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.5f, 0x3800},
               {65504.0f, 0x7BFF}, {65520.0f, 0x7C00}, {1e-8f, 0x0000}, {5.9604645e-8f, 0x0001},
               {6.1035156e-5f, 0x0400}, {1.0009765625f, 0x3C01}, {1.00048828125f, 0x3C00}, {1.00146484375f, 0x3C02},
               {INFINITY, 0x7C00}, {-INFINITY, 0xFC00}};
  for (const auto& c : cases) {
    // Preset to a value that no case expects, so an output left unwritten fails.
    uint16_t h = 0xFFFF;
    D3DXFloat32To16Array(&h, &c.in, 1);
    EXPECT_EQ(h, c.out) << c.in;
  }
  const float nan = NAN;
  uint16_t h = 0;
  D3DXFloat32To16Array(&h, &nan, 1);
  // A NaN has all exponent bits set and a mantissa other than 0; its sign and exact mantissa are
  // left open.
  EXPECT_EQ(h & 0x7C00, 0x7C00);
  EXPECT_NE(h & 0x03FF, 0);
}

TEST(MatrixMultiply, RowVectorProductAndAliasing) {
  D3DXMATRIX a{}, b{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a.m[i][j] = float(i * 4 + j);
      // b doubles each column and also adds a's column 0 to column 3. The product a x b therefore
      // has 4 x 2 = 8 at [1][0] and 4 x 1 + 7 x 2 = 18 at [1][3]; with the factors swapped, [1][3]
      // would be 14.
      b.m[i][j] = i == j ? 2.0f : (j == 3 && i == 0 ? 1.0f : 0.0f);
    }
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, &a, &b);
  EXPECT_EQ(r.m[1][0], 8.0f);
  EXPECT_EQ(r.m[1][3], 4.0f + 14.0f);
  // The output is also the first input: writing results before all inputs are read would spoil
  // later elements.
  D3DXMatrixMultiply(&a, &a, &b);
  EXPECT_EQ(std::memcmp(&a, &r, sizeof r), 0);
}

TEST(SurfaceFiles, LoadsAPngBuiltFromTheFormatAndSavesItBack) {
  ComRef<RecordingDirect3D> d3d = ComRef<RecordingDirect3D>::Adopt(CreateRecordingDirect3D());
  PresentParameters pp;
  ComRef<Device> device;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, &pp, device.Out()), D3D_OK);
  // Six pixels in R, G, B, A order, with differing alpha values so that lost or premultiplied
  // alpha shows.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  const auto png = test_support::MakeRgbaPng(3, 2, rgba);
  ComRef<Surface> s;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(3, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, s.Out(), nullptr), D3D_OK);
  ImageInfo info;
  ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s.Get(), nullptr, nullptr, png.data(), uint32_t(png.size()), nullptr,
                                            D3DTEXF_POINT, 0, &info),
            S_OK);
  EXPECT_EQ(info.Width, 3u);
  EXPECT_EQ(info.Height, 2u);
  LockedRect lr;
  ASSERT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t first, last;
  std::memcpy(&first, lr.pBits, 4);
  // The third pixel of the second row: one pitch down and 2 x 4 bytes along. The pitch comes from
  // the lock, since rows may be padded.
  std::memcpy(&last, static_cast<uint8_t*>(lr.pBits) + lr.Pitch + 8, 4);
  s->UnlockRect();
  EXPECT_EQ(first, 0xFFFF0000u);
  // The source bytes 90, 100, 110, 120 are 5A, 64, 6E, 78; with alpha moved to the top they read
  // 78 5A 64 6E.
  EXPECT_EQ(last, 0x785A646Eu);

  const std::string path = (std::filesystem::temp_directory_path() / ("gpu_surface_" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, s.Get(), nullptr, nullptr), S_OK);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  std::vector<uint8_t> saved(4096);
  // Shrinks the buffer to the bytes actually read, because the loader is given its size as the
  // length of the file.
  saved.resize(std::fread(saved.data(), 1, saved.size(), f));
  std::fclose(f);
  std::filesystem::remove(path);
  ComRef<Surface> again;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(3, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, again.Out(), nullptr), D3D_OK);
  ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(again.Get(), nullptr, nullptr, saved.data(), uint32_t(saved.size()), nullptr,
                                            D3DTEXF_POINT, 0, nullptr),
            S_OK);
  again->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  std::memcpy(&last, static_cast<uint8_t*>(lr.pBits) + lr.Pitch + 8, 4);
  again->UnlockRect();
  EXPECT_EQ(last, 0x785A646Eu);

  // Truncated and corrupted files are refused and leave the surface as it was.
  for (size_t cut : {size_t(0), size_t(7), png.size() / 2, png.size() - 13}) {
    // The cuts give an empty file, one that ends inside the 8-byte signature, one cut in the
    // middle, and one without the 12-byte end chunk and the byte before it.
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(again.Get(), nullptr, nullptr, png.data(), uint32_t(cut), nullptr,
                                              D3DTEXF_POINT, 0, nullptr),
              D3DXERR_INVALIDDATA)
        << cut;
  }
  auto broken = png;
  broken[45] ^= 0xFF;  // inside the image data: its CRC fails
  EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(again.Get(), nullptr, nullptr, broken.data(), uint32_t(broken.size()),
                                            nullptr, D3DTEXF_POINT, 0, nullptr),
            D3DXERR_INVALIDDATA);
  // The picture loaded before the refused files must still be there.
  again->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  std::memcpy(&last, static_cast<uint8_t*>(lr.pBits) + lr.Pitch + 8, 4);
  again->UnlockRect();
  EXPECT_EQ(last, 0x785A646Eu);
}

TEST_F(GLDeviceTest, ScreenshotOfTheBackBufferLoadsIntoADefaultPoolTexture) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  // Two blocks whose red and blue differ, placed off centre, so swapped channels or a flipped
  // image would fail the comparison at the end.
  DrawStrip(Quad(0, 0, 16, 8, 0xFFFF8000u));
  DrawStrip(Quad(16, 8, 32, 16, 0xFF0080FFu));
  const auto frame = ReadBackBuffer();
  ComRef<Surface> back;
  device_->GetBackBuffer(0, 0, back.Out());
  const std::string path =
      (std::filesystem::temp_directory_path() / ("gpu_shot_" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, back.Get(), nullptr, nullptr), S_OK);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  // 64 KiB is the most that is read; a larger file would be cut short and the load below would
  // refuse it.
  std::vector<uint8_t> png(1 << 16);
  png.resize(std::fread(png.data(), 1, png.size(), f));
  std::fclose(f);
  std::filesystem::remove(path);

  // Into level 0 of a default-pool texture, which cannot be locked; drawn back 1:1.
  ComRef<Texture> tex;
  ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
  // The loader writes to a surface, so the texture is filled through its level 0.
  ComRef<Surface> level;
  tex->GetSurfaceLevel(0, level.Out());
  ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(level.Get(), nullptr, nullptr, png.data(), uint32_t(png.size()), nullptr,
                                            D3DTEXF_POINT, 0, nullptr),
            S_OK);
  // White, unlike the black background of the frame, so a draw that does nothing cannot pass.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0);
  device_->SetPixelShader(psTexture_.Get());
  device_->SetTexture(0, tex.Get());
  DrawStrip(Quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu));
  EXPECT_EQ(ReadBackBuffer(), frame);
}

}  // namespace
}  // namespace platform::gpu::testing
