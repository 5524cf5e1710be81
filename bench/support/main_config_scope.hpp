#pragma once

// Puts the main configuration back as it was found when a benchmark's fixture goes: on
// construction the entries present are kept as text; on destruction the configuration is
// emptied and, when it held anything, that text is read back. A fixture makes one of these
// before it parses its own classes into the main configuration and destroys what it built
// from them (types, soldiers) before the scope goes.

#include <cstdint>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

class MainConfigScope {
public:
  MainConfigScope() {
    if (MainConfig().GetEntryCount() == 0) return;
    QOStrStream out;
    MainConfig().Save(out, 0, "\n");
    saved_.assign(out.str(), out.pcount());
  }
  ~MainConfigScope() {
    MainConfig().Clear();
    if (saved_.empty()) return;
    QIStrStream source(saved_.data(), static_cast<uint32_t>(saved_.size()));
    QIPreprocessedStream in(&source);
    MainConfig().ParseStream(in);
  }
  MainConfigScope(const MainConfigScope&) = delete;
  MainConfigScope& operator=(const MainConfigScope&) = delete;

  // Reads `text` into the main configuration, on top of what is there.
  static void Parse(const char* text, size_t size) {
    QIStrStream source(text, static_cast<uint32_t>(size));
    QIPreprocessedStream in(&source);
    MainConfig().ParseStream(in);
  }

private:
  std::string saved_;
};
