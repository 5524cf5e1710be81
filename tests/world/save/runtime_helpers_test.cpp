/*
 * Checks three small helpers apart from any world: the range test for a car state value, the box
 * midpoints of a contact record, and the archive's record of which entry failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/archive/param_archive.hpp"
#include "world/save/runtime_helpers.hpp"

namespace {

// The lower bound belongs to the range and the upper does not. NaN fails every comparison, so it
// must come out as outside.
TEST(CarStateValue, RangeIsOneInclusiveToFourExclusive) {
  struct Case {
    float value;
    bool inRange;
  } cases[] = {{0.999f, false}, {1.0f, true}, {2.5f, true}, {3.999f, true}, {4.0f, false},
               {-1.0f, false},  {std::numeric_limits<float>::quiet_NaN(), false},
               {std::numeric_limits<float>::infinity(), false}};
  for (const Case& c : cases) EXPECT_EQ(IsCarStateValueInRange(c.value), c.inRange) << c.value;
}

TEST(ContactRecord, PartCentresAreTheirBoxMidpoints) {
  ContactRecord record;
  // Parts count from zero, so index 1 is the second part. Its midpoint is (-2 + 2) / 2 = 0, (0 +
  // 1) / 2 = 0.5 and (4 + 6) / 2 = 5.
  record.parts[1] = {Vector3(-2.0f, 0.0f, 4.0f), Vector3(2.0f, 1.0f, 6.0f)};
  record.parts[2] = {Vector3(3.0f, 3.0f, 3.0f), Vector3(3.0f, 3.0f, 3.0f)};  // a point
  record.parts[3] = {Vector3(1.0f, -5.0f, 0.0f), Vector3(2.0f, -1.0f, 0.5f)};
  Vector3 out;
  EXPECT_EQ(&record.SecondPartCentre(out), &out);
  EXPECT_FLOAT_EQ(out.x, 0.0f);
  EXPECT_FLOAT_EQ(out.y, 0.5f);
  EXPECT_FLOAT_EQ(out.z, 5.0f);
  record.ThirdPartCentre(out);
  EXPECT_FLOAT_EQ(out.x, 3.0f);
  EXPECT_FLOAT_EQ(out.y, 3.0f);
  EXPECT_FLOAT_EQ(out.z, 3.0f);
  record.FourthPartCentre(out);
  EXPECT_FLOAT_EQ(out.x, 1.5f);
  EXPECT_FLOAT_EQ(out.y, -3.0f);
  EXPECT_FLOAT_EQ(out.z, 0.25f);
}

TEST(ArchiveErrorContext, IsEmptyWhenClearedAndNamesTheFailedEntry) {
  // The context is static, shared by all archives, so it is cleared before the check and again
  // afterwards.
  ParamArchive::ClearErrorContext();
  EXPECT_EQ(ParamArchive::GetErrorContext().GetLength(), 0);
  ParamArchiveLoad ar;
  ar.SetArVersion(1);
  int value = 0;
  EXPECT_NE(ar.Serialize("missingKey", value, 0), LSOK);
  EXPECT_NE(std::string(ParamArchive::GetErrorContext().CStr()).find("missingKey"), std::string::npos);
  ParamArchive::ClearErrorContext();
  EXPECT_EQ(ParamArchive::GetErrorContext().GetLength(), 0);
}

}  // namespace
