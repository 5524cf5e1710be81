/*
 * Carries a test object to archive text and back, at a chosen archive version, reporting failures
 * through gtest.
 */
#pragma once

// An entity saved as archive text, and that text loaded back through both passes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace armed_test {

template <class T>
std::string SavedText(T& object, int version) {
  ParamArchiveSave save(version);
  EXPECT_EQ(object.Serialize(save), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

template <class T>
void LoadText(T& object, const std::string& text, int version) {
  // Each pass parses the text again into a new archive but serializes the same object, so the
  // second pass builds on what the first one left in it.
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    ASSERT_TRUE(load.LoadStream(in));
    load.SetArVersion(version);
    load.SetPass(pass);
    ASSERT_EQ(load.GetArVersion(), version);
    ASSERT_EQ(object.Serialize(load), LSOK) << text;
  }
}

}  // namespace armed_test
