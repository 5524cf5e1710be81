/*
 * Drives the recording Direct3D implementation, which writes device calls to a text log, answers
 * capability questions from a table that can be edited, and can be told to fail a call or lose its
 * device. The tests call device_ as an application would, while d3d_ steers it and is inspected:
 * Config, InjectFailure, LoseDevice and AllowReset change what later device calls return, and
 * Calls and LiveDefaultPoolResources show what happened. Log, table, memory budget and loss state
 * are reached through the factory, so it has to outlive the device. The fixture empties the log
 * after creating the device.
 */
#include "platform/gpu/recording_device.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform::gpu {
namespace {

// A factory and one device of 640 x 360 with a depth buffer.
class RecordingDeviceTest : public ::testing::Test {
protected:
  // The ASSERT at the end is fatal: if the device cannot be created, googletest skips the test
  // body, so tests may use device_ without checking it.
  void SetUp() override {
    d3d_ = ComRef<RecordingDirect3D>::Adopt(CreateRecordingDirect3D());
    PresentParameters pp;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 360;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device_.Out()), D3D_OK);
    // Drops what the creation logged, so that entry 0 is the first call a test makes; the
    // whole-list comparison and the use of Calls()[0] below depend on it.
    d3d_->ClearCalls();
  }
  std::vector<std::string> Calls() const { return d3d_->Calls(); }

  ComRef<RecordingDirect3D> d3d_;
  ComRef<Device> device_;
};

TEST_F(RecordingDeviceTest, LogsEveryCallWithItsArguments) {
  ComRef<Texture> texture;
  ASSERT_EQ(device_->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
  // Zero levels asks for the full chain: 64, 32, 16, 8, 4, 2 and 1 pixels wide make 7.
  EXPECT_EQ(texture->GetLevelCount(), 7u);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetTexture(3, texture.Get());
  const float c[8] = {1, 0.5f, 0, -2, 0, 0, 0, 1};
  device_->SetVertexShaderConstantF(10, c, 2);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // nothing bound
  // Enums and flags are logged as decimal numbers (Clear's 3 is target 1 | depth 2), colours and
  // failure codes in hex. A resource gets its number at creation and later calls name it by that.
  // A failed call carries its result after "=", while a successful setter shows none. The constant
  // count is in registers of four floats, so 2 registers log 8 values. GetLevelCount leaves no
  // entry.
  const std::vector<std::string> expected = {
      "CreateTexture(64, 32, 0, 0, 21, 1) -> #4",
      "SetRenderState(22, 1)",
      "SetTexture(3, #4)",
      "SetVertexShaderConstantF(10, 2, [1, 0.5, 0, -2, 0, 0, 0, 1])",
      "Clear(0, 3, 0xff203040, 1, 0)",
      "DrawPrimitive(4, 0, 1) = 8876086c",
  };
  EXPECT_EQ(Calls(), expected);
  uint32_t v = 0;
  ASSERT_EQ(device_->GetRenderState(D3DRS_CULLMODE, &v), D3D_OK);
  EXPECT_EQ(v, D3DCULL_NONE);
  ASSERT_EQ(device_->GetRenderState(D3DRS_ZENABLE, &v), D3D_OK);
  EXPECT_EQ(v, D3DZB_TRUE);  // with an automatic depth buffer
}

TEST_F(RecordingDeviceTest, AnswersCapsModesAndFormatsFromItsTable) {
  Caps caps;
  ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  // The low 16 bits hold major and minor version, a byte each: 0x0300 is shader model 3.0.
  EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0x0300u);
  EXPECT_EQ(caps.MaxTextureWidth, 8192u);
  EXPECT_EQ(d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 6u);
  DisplayMode m;
  // Mode indices start at 0, so with 6 modes index 5 is the last and 6 is refused.
  ASSERT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 5, &m), D3D_OK);
  EXPECT_EQ(m.Width, 1920u);
  EXPECT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 6, &m), D3DERR_INVALIDCALL);

  struct Case {
    FormatId format;
    ResourceTypeId type;
    uint32_t usage;
    Result expected;
  };
  // The answer depends on format and usage together: DXT1 can be sampled with sRGB reading but
  // cannot be a render target.
  const Case cases[] = {
      {D3DFMT_DXT5, D3DRTYPE_TEXTURE, 0, D3D_OK},
      {D3DFMT_DXT1, D3DRTYPE_TEXTURE, D3DUSAGE_QUERY_SRGBREAD, D3D_OK},
      {D3DFMT_DXT1, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET, D3DERR_NOTAVAILABLE},
      {D3DFMT_A16B16G16R16F, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3D_OK},
      {FOURCC_INTZ, D3DRTYPE_TEXTURE, D3DUSAGE_DEPTHSTENCIL, D3D_OK},
      {D3DFMT_P8, D3DRTYPE_TEXTURE, 0, D3DERR_NOTAVAILABLE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
        << c.format;

  // A changed table changes the answers.
  d3d_->Config().formats.clear();
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5),
            D3DERR_NOTAVAILABLE);
  // The device made before the change follows the edited table too. The query answers "not
  // available", but creating the texture answers "invalid call".
  ComRef<Texture> t;
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, t.Out(), nullptr), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, InjectedFailuresAnswerInPlaceOfTheCall) {
  // The count is the number of calls that fail: the first two creations get the injected code and
  // leave vb null, the third goes through.
  d3d_->InjectFailure("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 2);
  ComRef<VertexBuffer> vb;
  EXPECT_EQ(device_->CreateVertexBuffer(1024, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, vb.Out(), nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(vb);
  EXPECT_EQ(device_->CreateVertexBuffer(1024, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, vb.Out(), nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateVertexBuffer(1024, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, vb.Out(), nullptr), D3D_OK);
  // An injected failure is logged like any other call, with its arguments and its result.
  EXPECT_EQ(Calls()[0], "CreateVertexBuffer(1024, 8, 0, 0) = 8876017c");

  // Video memory runs out by itself too, and comes back when resources go.
  d3d_->Config().availableTextureMem = 1u << 20;
  // At 4 bytes a pixel this texture needs 4 MiB against a budget of 1 MiB. The 1024-byte vertex
  // buffer created before the budget was lowered still counts, which leaves 1048576 - 1024 bytes;
  // the refused texture takes nothing.
  ComRef<Texture> big;
  EXPECT_EQ(device_->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, big.Out(), nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->GetAvailableTextureMem(), (1u << 20) - 1024);
  vb.Reset();
  EXPECT_EQ(device_->GetAvailableTextureMem(), 1u << 20);
}

// Walks through the whole cycle in order: working, lost, ready to be reset, reset. Each state is
// seen through the results of Present, TestCooperativeLevel and Reset.
TEST_F(RecordingDeviceTest, DeviceLossCycleAndResetRules) {
  ComRef<Texture> target;
  ASSERT_EQ(device_->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.Out(),
                                   nullptr),
            D3D_OK);
  ComRef<Texture> managed;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed.Out(), nullptr), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3D_OK);

  d3d_->LoseDevice();
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  PresentParameters pp;
  pp.BackBufferWidth = 800;
  pp.BackBufferHeight = 600;
  // Reset is refused with the same code as long as the device is lost; only AllowReset moves it on
  // to "not reset".
  EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST);
  d3d_->AllowReset();
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // A default-pool resource still alive makes the reset fail; managed ones survive it.
  EXPECT_EQ(d3d_->LiveDefaultPoolResources(), 1u);
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  // The refused reset left the device waiting, so the same call succeeds once the last
  // default-pool reference is gone.
  target.Reset();
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
  // The reset also sets the viewport to the new back buffer, 800 wide instead of 640.
  Viewport v;
  device_->GetViewport(&v);
  EXPECT_EQ(v.Width, 800u);
  LockedRect lr;
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(managed->UnlockRect(0), D3D_OK);
}

TEST_F(RecordingDeviceTest, LocksFollowTheDeviceRules) {
  ComRef<Texture> plain;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_DEFAULT, plain.Out(), nullptr), D3D_OK);
  LockedRect lr;
  EXPECT_EQ(plain->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // default pool, not dynamic
  ComRef<Texture> staging;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, staging.Out(), nullptr), D3D_OK);
  ASSERT_EQ(staging->LockRect(0, &lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(lr.Pitch, 16);  // two DXT1 blocks per block row
  EXPECT_EQ(staging->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  EXPECT_EQ(staging->UnlockRect(0), D3D_OK);
  // A default-pool texture that cannot be locked is filled this way: the source is in system
  // memory, the destination in the default pool, and the reverse is refused.
  EXPECT_EQ(device_->UpdateTexture(staging.Get(), plain.Get()), D3D_OK);
  EXPECT_EQ(device_->UpdateTexture(plain.Get(), staging.Get()), D3DERR_INVALIDCALL);

  ComRef<VertexBuffer> vb;
  ASSERT_EQ(device_->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, vb.Out(), nullptr), D3D_OK);
  void* p = nullptr;
  // Offset 60 plus 8 bytes ends at 68 in a buffer of 64.
  EXPECT_EQ(vb->Lock(60, 8, &p, 0), D3DERR_INVALIDCALL);  // past the end
  ASSERT_EQ(vb->Lock(16, 16, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
  // Writes the whole locked range, bytes 16 to 31, so the pointer must lead to real memory of that
  // size.
  std::memset(p, 0xAB, 16);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  // An unlock needs a lock of its own; the second one has none left to end.
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, OcclusionQueryIsNotReadyFirst) {
  ComRef<Query> q;
  ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_OCCLUSION, q.Out()), D3D_OK);
  // Starts at a value other than 0, so the 0 checked below must have been written by GetData.
  uint32_t pixels = 7;
  EXPECT_EQ(q->GetData(&pixels, 4, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);  // never issued
  q->Issue(D3DISSUE_BEGIN);
  q->Issue(D3DISSUE_END);
  // The first poll after the end is answered "not yet" and the second one delivers, so code that
  // polls has to go round its waiting loop at least once.
  EXPECT_EQ(q->GetData(&pixels, 4, D3DGETDATA_FLUSH), S_FALSE);
  EXPECT_EQ(q->GetData(&pixels, 4, D3DGETDATA_FLUSH), S_OK);
  EXPECT_EQ(pixels, 0u);
  d3d_->LoseDevice();
  // A lost device overrides a result that was already available.
  EXPECT_EQ(q->GetData(&pixels, 4, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
  // A null output pointer only asks whether the query type is supported; type 99 is not.
  EXPECT_EQ(device_->CreateQuery(99, nullptr), D3DERR_NOTAVAILABLE);
}

TEST_F(RecordingDeviceTest, ObjectsKeepTheirDeviceAndBindingsHoldObjects) {
  ComRef<Texture> t;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t.Out(), nullptr), D3D_OK);
  ComRef<Surface> level;
  ASSERT_EQ(t->GetSurfaceLevel(0, level.Out()), D3D_OK);
  device_->SetTexture(0, t.Get());
  t.Reset();  // the binding and the level keep it
  SurfaceDesc d;
  ASSERT_EQ(level->GetDesc(&d), D3D_OK);
  EXPECT_EQ(d.Width, 4u);
  LockedRect lr;
  ASSERT_EQ(level->LockRect(&lr, nullptr, 0), D3D_OK);
  // Writes through the level after the texture's own reference is gone: had the texture been
  // freed, a memory checker would report it here.
  static_cast<uint8_t*>(lr.pBits)[0] = 1;
  EXPECT_EQ(level->UnlockRect(), D3D_OK);
  // The binding goes first and the level second, so the texture's last holder is released while
  // the device still exists.
  device_->SetTexture(0, nullptr);
  level.Reset();
  device_.Reset();  // the factory outlives the device; nothing leaks (the sanitizer checks)
  EXPECT_EQ(d3d_->LiveDefaultPoolResources(), 0u);
}

}  // namespace
}  // namespace platform::gpu
