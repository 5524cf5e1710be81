#include "mission/config_lookup.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "config/tree/param_class_source.hpp"
#include "config/tree/param_entry.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

TEST(ConfigLookup, OwnerNameComesFromTheClassSourceLoadedOrNot) {
  test_support::RecordingFrameFunctions log;
  Ref<IParamClassSource> source(new ParamClassOwnerNoUnload("OurTanks"));
  // A loaded class and one standing unloaded (a placeholder) answer the same owner.
  auto loaded = std::make_unique<ParamClass>("Tank");
  loaded->SetSource(source.GetRef(), false);
  auto unloaded = std::make_unique<ParamClassPlaceholder>("Tank", source.GetRef(), 0, 0);
  ASSERT_TRUE(unloaded->IsClass());
  EXPECT_STREQ(ConfigOwnerName(*loaded).CStr(), "ourtanks");
  EXPECT_STREQ(ConfigOwnerName(*unloaded).CStr(), "ourtanks");
  EXPECT_FALSE(log.AnyContains("No owner"));
  // Without a source there is no owner.
  auto ownerless = std::make_unique<ParamClass>("Car");
  EXPECT_STREQ(ConfigOwnerName(*ownerless).CStr(), "");
  EXPECT_TRUE(log.AnyContains("No owner"));
}

}  // namespace
