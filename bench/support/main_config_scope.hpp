#pragma once

// Puts the main configuration back as it was found when a benchmark's fixture goes: on
// construction the entries present are kept as text; on destruction the configuration is
// emptied and, when it held anything, that text is read back.
//
// Emptying the configuration frees every entry of it, and whatever still points into one is
// left holding a dead entry; the program lets its types go before its configuration for that
// reason. A fixture therefore destroys what it built from the configuration (types, soldiers)
// before the scope goes and before Parse. The game's type banks keep the types they made (the
// magazine bank its magazine types with their ammunition types, the entity-type bank its idle
// ones) and hand them out again, class pointers and all: a fixture that makes types through
// the banks gives the scope their release (`[] { VehicleTypes().Clear(); }`), which runs
// before every emptying.

#include <cstdint>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

class MainConfigScope {
public:
  using Release = void (*)();

  // `releaseTypes` lets go of what was made from the configuration; none by default.
  explicit MainConfigScope(Release releaseTypes = nullptr) : outer_(release_) {
    release_ = releaseTypes;
    if (MainConfig().GetEntryCount() == 0) return;
    QOStrStream out;
    MainConfig().Save(out, 0, "\n");
    saved_.assign(out.str(), out.pcount());
  }
  ~MainConfigScope() {
    if (release_) release_();
    MainConfig().Clear();
    release_ = outer_;
    if (saved_.empty()) return;
    QIStrStream source(saved_.data(), static_cast<uint32_t>(saved_.size()));
    QIPreprocessedStream in(&source);
    MainConfig().ParseStream(in);
  }
  MainConfigScope(const MainConfigScope&) = delete;
  MainConfigScope& operator=(const MainConfigScope&) = delete;

  // Empties the main configuration (after the release of the innermost scope, if it has one)
  // and reads `text` into it: the configuration holds the fixture's classes alone, none of
  // what was there before.
  static void Parse(const char* text, size_t size) {
    if (release_) release_();
    QIStrStream source(text, static_cast<uint32_t>(size));
    QIPreprocessedStream in(&source);
    MainConfig().ParseStream(in);
  }

private:
  // The release of the innermost live scope.
  static inline Release release_ = nullptr;
  Release outer_;
  std::string saved_;
};
