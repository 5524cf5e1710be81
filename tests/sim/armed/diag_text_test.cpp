// The diagnostic text buffer: pieces cut at 79 characters, the whole at 4096.

#include <gtest/gtest.h>

#include <string>

#include "sim/armed/diag_text.hpp"

TEST(DiagText, PiecesAndTheWholeAreCut) {
  DiagText text;
  text.Append("speed ");
  text.Format("%d km/h", 72);
  EXPECT_STREQ(text.Text(), "speed 72 km/h");
  // A formatted piece keeps its first 79 characters.
  DiagText piece;
  piece.Format("%s", std::string(200, 'x').c_str());
  EXPECT_EQ(piece.Length(), 79u);
  // The buffer holds 4095 characters and its terminator; more is cut, nothing overruns.
  DiagText full;
  const std::string block(1000, 'y');
  for (int i = 0; i < 5; i++) full.Append(block.c_str());
  EXPECT_EQ(full.Length(), 4095u);
  EXPECT_EQ(std::string(full.Text()).size(), 4095u);
  full.Append("more");
  full.Format("%d", 1);
  EXPECT_EQ(full.Length(), 4095u);
  full.Append(nullptr);
  EXPECT_EQ(full.Length(), 4095u);
}
