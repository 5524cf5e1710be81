/*
 * Loads the C maths library, looks up and calls one function, asks which file it came from and
 * frees it. Failing calls are followed at once by LibraryErrorText, whose message must contain the
 * name that was asked for.
 */
#include "platform/os/dynlib.hpp"

#include <gtest/gtest.h>

#include "platform/os/folders.hpp"

namespace {

TEST(DynamicLibrary, LoadsFindsAndCallsAFunction) {
  platform::LibraryHandle library = platform::LoadLibrary("libm.so.6");
  ASSERT_NE(library, nullptr) << platform::LibraryErrorText();
  using CosFunction = double (*)(double);
  auto cosine = reinterpret_cast<CosFunction>(platform::FindSymbol(library, "cos"));
  // Stops the test here, as the next step calls through the pointer.
  ASSERT_NE(cosine, nullptr);
  EXPECT_NEAR(cosine(0.0), 1.0, 1e-12);
  EXPECT_NEAR(cosine(3.141592653589793), -1.0, 1e-12);
  const std::string file = platform::LibraryFileName(library);
  EXPECT_EQ(file.front(), '/');
  EXPECT_NE(file.find("libm"), std::string::npos) << file;

  EXPECT_EQ(platform::FindSymbol(library, "no_such_symbol_h1"), nullptr);
  EXPECT_NE(platform::LibraryErrorText().find("no_such_symbol_h1"), std::string::npos);
  platform::FreeLibrary(library);
}

TEST(DynamicLibrary, MissingLibrariesGiveNullWithTheLoaderMessage) {
  EXPECT_EQ(platform::LoadLibrary("libno-such-library-h1.so"), nullptr);
  EXPECT_NE(platform::LibraryErrorText().find("libno-such-library-h1.so"), std::string::npos);
  EXPECT_EQ(platform::LoadLibrary("dll\\NoSuch.so"), nullptr);  // a Windows-style path is mapped
  EXPECT_NE(platform::LibraryErrorText().find("dll/NoSuch.so"), std::string::npos);
  EXPECT_EQ(platform::LoadLibrary(""), nullptr);
  EXPECT_EQ(platform::LoadLibrary(nullptr), nullptr);
  // For glibc's own dlsym a null handle means the default search scope, where "cos" may be found;
  // here null must give null.
  EXPECT_EQ(platform::FindSymbol(nullptr, "cos"), nullptr);
  // Passes by returning at all.
  platform::FreeLibrary(nullptr);
}

TEST(DynamicLibrary, NullHandleNamesTheExecutable) {
  EXPECT_EQ(platform::LibraryFileName(nullptr), platform::ExecutablePath());
}

}  // namespace
