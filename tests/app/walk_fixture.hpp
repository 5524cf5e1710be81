#pragma once

// The client's report on the player on foot and the sample soldier's walking speed, for the
// tests that walk him with the shipped keys.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace walk_fixture {

inline std::string ReadSource(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One of the report's lines on the player on foot.
struct FootLine {
  double time = 0.0;  // game time, seconds
  float x = 0.0f, y = 0.0f, z = 0.0f;
  std::string move;
};

// The report's lines "Player on foot at game time T s: X, Y, Z, move M", in order.
inline std::vector<FootLine> FootLines(const std::string& report) {
  std::vector<FootLine> lines;
  const std::string key = "Player on foot at game time ";
  for (size_t at = report.find(key); at != std::string::npos; at = report.find(key, at + key.size())) {
    FootLine line;
    char move[64] = "";
    if (std::sscanf(report.c_str() + at + key.size(), "%lf s: %f, %f, %f, move %63s", &line.time, &line.x, &line.y,
                    &line.z, move) == 5) {
      line.move = move;
      lines.push_back(line);
    }
  }
  return lines;
}

// A number after `key` in `text` from `from` on; 0 when there is none.
inline float NumberAfter(const std::string& text, size_t from, const std::string& key) {
  const size_t at = from == std::string::npos ? from : text.find(key, from);
  return at == std::string::npos ? 0.0f : std::strtof(text.c_str() + at + key.size(), nullptr);
}

// The speed (m/s) the player walks at in `move` of the sample soldier with the forward key held,
// from the sample content. The move's natural speed is the forward step of its animation
// (content/moves/animations.txt) over its cycle, the negative "speed" of its class
// (content/dta/bin/moves.hpp). The player's walking wish is a quarter of the soldier's
// "maxSpeed" (km/h, content/dta/bin/config.cpp; walking halves the forward key and his speed
// cap), at most 0.6 x "limitFast" of the move's actions, which the move meets by playing at a
// relative speed within "relSpeedMin".."relSpeedMax". 0 when the content lacks one of them.
inline float WalkingSpeed(const std::string& move) {
  const std::string moves = ReadSource(std::filesystem::path(SIM_SOURCE_DIR) / "content/dta/bin/moves.hpp");
  const size_t cls = moves.find("class " + move + " ");
  const std::string fileKey = "file = \"\\moves\\";
  const size_t file = cls == std::string::npos ? cls : moves.find(fileKey, cls);
  const size_t actionsAt = cls == std::string::npos ? cls : moves.find("actions = \"", cls);
  if (file == std::string::npos || actionsAt == std::string::npos) return 0.0f;
  std::string anim = moves.substr(file + fileKey.size(), moves.find('"', file + fileKey.size()) - file - fileKey.size());
  for (char& c : anim)
    if (c == '\\') c = '/';
  const size_t actionsName = actionsAt + 11;
  const std::string actions = moves.substr(actionsName, moves.find('"', actionsName) - actionsName);
  const float cycle = -NumberAfter(moves, cls, "speed = ");
  const float relMin = NumberAfter(moves, cls, "relSpeedMin = ");
  const float relMax = NumberAfter(moves, cls, "relSpeedMax = ");
  const float limitFast = NumberAfter(moves, moves.find("class " + actions), "limitFast = ");
  const std::string config = ReadSource(std::filesystem::path(SIM_SOURCE_DIR) / "content/dta/bin/config.cpp");
  const float maxSpeed = NumberAfter(config, config.find("class SampleSoldier : "), "maxSpeed = ") / 3.6f;
  float step = 0.0f;
  std::istringstream anims(ReadSource(std::filesystem::path(SIM_SOURCE_DIR) / "content/moves/animations.txt"));
  for (std::string line; std::getline(anims, line);) {
    std::istringstream words(line);
    std::string word, name;
    float value = 0.0f;
    if (words >> word >> name >> value && word == "anim" && name == anim) step = value;
  }
  if (step <= 0.0f || cycle <= 0.0f || relMax <= 0.0f || limitFast <= 0.0f || maxSpeed <= 0.0f) return 0.0f;
  const float natural = step / cycle;
  const float wish = std::fmin(0.6f * limitFast, 0.25f * maxSpeed);
  return natural * std::fmin(std::fmax(wish / natural, relMin), relMax);
}

}  // namespace walk_fixture
