#pragma once

// A group's save as archive text, and that text loaded back into a group through both passes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/group/ai_group.hpp"

inline std::string GroupSaveText(AIGroup& group) {
  ParamArchiveSave save(6);
  EXPECT_EQ(group.Serialize(save), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

inline void LoadGroupSaveText(AIGroup& group, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(group.Serialize(load), LSOK);
  }
}
