#pragma once

// Saving an object as one class into configuration text, and loading it back from a text in
// both passes of a load, for the post-effect tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "tests/config/config_test_support.hpp"

namespace post_effect_testing {

// The text of an archive holding `object` as the class `name`.
inline std::string SaveAsClass(SerializeClass& object, const char* name = "State") {
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize(name, object, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// Loads `object` from the class `name` of `text`, pass 1 then pass 2; the first error.
inline LSError LoadFromClass(SerializeClass& object, const std::string& text, const char* name = "State") {
  ParamFile file;
  if (config_test::ParseText(file, text) != 0) return LSStructure;
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> name));
    ar.SetArVersion(1);
    ar.SetPass(pass);
    if (LSError e = object.Serialize(ar)) return e;
  }
  return LSOK;
}

}  // namespace post_effect_testing
