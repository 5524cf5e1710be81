/*
 * Both texts are built in a single pass: Make reserves the two strings and hands them to a Writer,
 * whose methods append each class, value and bracket to the configuration text and its JSON
 * counterpart together. One generator state decides shapes, names and values for both, so neither
 * can drift from the other. Tree repeats a list of top classes until the configuration text
 * reaches the target, and ClassBody recurses below them. Only then are the lengths evened out, so
 * both strings can end up longer than asked.
 */
#pragma once

// A varied configuration tree of the size a mod's configuration has (a few MiB), written as
// configuration text and as JSON of the same shape: top-level Cfg classes holding classes of
// many shapes (names of 2 to 40 characters, none to a dozen values, bases naming an earlier
// sibling, nested classes up to four deep, empty classes), values of every kind (integers,
// negative numbers, fractions, exponents, texts of several lengths, arrays of mixed elements
// nested up to three deep). A class becomes a JSON object whose base is a "base" member.
// Fixed seed: the same documents every run.

#include <cstdint>
#include <string>

namespace varied_tree {

struct Documents {
  std::string config;
  std::string json;
};

// Keeps a reference to the caller's Documents, which must outlive it and start out empty.
// Generator state, name counter and comma state run through a whole tree, so one Writer serves one
// Tree call.
class Writer {
public:
  explicit Writer(Documents& d) : d_(d) {}

  void Tree(size_t targetSize) {
    static const char* const kTop[] = {"CfgVehicles", "CfgWeapons", "CfgAmmo", "CfgMagazines", "CfgSounds",
                                       "CfgMovesBasic", "CfgFactionClasses", "CfgWorlds"};
    d_.json += "{";
    bool firstTop = true;
    // The round number keeps repeated top classes apart: CfgVehicles_0, then CfgVehicles_1.
    for (int round = 0; d_.config.size() < targetSize; round++) {
      for (const char* top : kTop) {
        if (d_.config.size() >= targetSize) break;
        Separator(firstTop);
        OpenClass(std::string(top) + "_" + std::to_string(round), "", 0);
        bool first = true;
        std::string previous;
        // Size is tested between classes, never inside one, so the text overshoots by up to one
        // whole class but every brace is closed.
        for (int k = 0; k < 200 && d_.config.size() < targetSize; k++) {
          const std::string name = Name();
          // For the first class previous is still empty, so it gets no base even when the draw is
          // 0.
          ClassBody(name, Next(3) == 0 ? previous : std::string(), 1, first);
          previous = name;
        }
        CloseClass(0);
      }
    }
    d_.json += "}";
    // Equal bytes: the shorter document is padded with whitespace, which both skip.
    if (d_.json.size() < d_.config.size()) d_.json.append(d_.config.size() - d_.json.size(), ' ');
    if (d_.config.size() < d_.json.size()) d_.config.append(d_.json.size() - d_.config.size(), '\n');
  }

private:
  // Returns 0 to n - 1; n must not be 0. The low eight bits are dropped because they repeat with
  // short periods in a generator modulo 2^32. Adding, removing or moving a call changes everything
  // generated after it.
  uint32_t Next(uint32_t n) {
    x_ = x_ * 1664525u + 1013904223u;
    return (x_ >> 8) % n;
  }
  std::string Name() {
    static const char* const kWords[] = {"a",     "tank",  "M",      "gun",    "Turret", "hit",   "engine", "x",
                                         "Optics", "rear", "left",   "wheel",  "sound",  "Main",  "crew",   "door",
                                         "smoke", "fire",  "reload", "armour", "light",  "track", "glass",  "hull"};
    std::string name;
    const int words = 1 + static_cast<int>(Next(4));
    for (int w = 0; w < words; w++) {
      if (w > 0 && Next(2) == 0) name += '_';
      name += kWords[Next(24)];
    }
    // No word contains a digit, so the counter alone makes each name unique, and a base can match
    // only one class.
    name += std::to_string(counter_++);
    return name;
  }
  static void Indent(std::string& s, int depth) { s.append(static_cast<size_t>(depth), '\t'); }
  // Commas go before a member, since JSON allows none after the last; the configuration text ends
  // its entries with semicolons instead.
  void Separator(bool& first) {
    if (!first) d_.json += ",";
    first = false;
  }
  void OpenClass(const std::string& name, const std::string& base, int depth) {
    Indent(d_.config, depth);
    d_.config += "class " + name + (base.empty() ? "" : " : " + base) + "\n";
    Indent(d_.config, depth);
    d_.config += "{\n";
    d_.json += "\n";
    Indent(d_.json, depth);
    d_.json += "\"" + name + "\" :\n";
    Indent(d_.json, depth);
    d_.json += "{";
    // Tells ClassBody whether the object is still empty; a base member already written means the
    // next member needs a comma.
    jsonFirst_ = true;
    if (!base.empty()) {
      jsonFirst_ = false;
      d_.json += "\n";
      Indent(d_.json, depth + 1);
      d_.json += "\"base\" : \"" + base + "\"";
    }
  }
  void CloseClass(int depth) {
    Indent(d_.config, depth);
    d_.config += "};\n";
    d_.json += "\n";
    Indent(d_.json, depth);
    d_.json += "}";
  }
  void ClassBody(const std::string& name, const std::string& base, int depth, bool& first) {
    Separator(first);
    OpenClass(name, base, depth);
    const int values = static_cast<int>(Next(13));
    // Copied at once, because nested OpenClass calls overwrite the shared flag.
    bool inner = jsonFirst_;
    for (int v = 0; v < values; v++) Value(Name(), depth + 1, inner);
    // Classes at depth 4 hold values only, which bounds the recursion.
    if (depth < 4) {
      const int classes = Next(4) == 0 ? 1 + static_cast<int>(Next(3)) : 0;
      std::string previous;
      for (int c = 0; c < classes; c++) {
        const std::string sub = Name();
        ClassBody(sub, Next(4) == 0 ? previous : std::string(), depth + 1, inner);
        previous = sub;
      }
    }
    CloseClass(depth);
  }
  // One scalar in both forms.
  void Scalar(std::string& config, std::string& json) {
    // Draws 4 and 5 both reach the default, so a third of the scalars are texts.
    switch (Next(6)) {
      case 0: {
        const std::string v = std::to_string(static_cast<int>(Next(2000)) - 1000);
        config += v;
        json += v;
        break;
      }
      case 1: {
        const std::string v = std::to_string(Next(100000));
        config += v;
        json += v;
        break;
      }
      case 2: {
        const std::string v = std::to_string(Next(1000)) + "." + std::to_string(Next(1000));
        config += v;
        json += v;
        break;
      }
      case 3: {
        const std::string v = std::to_string(1 + Next(9)) + "e-" + std::to_string(1 + Next(4));
        config += v;
        json += v;
        break;
      }
      default: {
        static const char* const kTexts[] = {"", "tank", "\\data\\vehicles\\tank\\body.p3d", "Main gun",
                                             "A text of a dozen words, as display names and descriptions are"};
        const std::string text = kTexts[Next(5)];
        config += "\"" + text + "\"";
        json += "\"";
        // JSON treats a backslash as an escape, so \data is written there as \\data, while the
        // configuration text keeps it single.
        for (const char c : text) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
        json += "\"";
        break;
      }
    }
  }
  void Array(std::string& config, std::string& json, int nesting) {
    config += "{";
    json += "[";
    const int n = static_cast<int>(Next(nesting == 0 ? 9 : 5));
    for (int i = 0; i < n; i++) {
      if (i > 0) {
        config += ", ";
        json += ", ";
      }
      // Nesting levels 0, 1 and 2 exist; at level 2 the test stops before drawing and every
      // element is a scalar.
      if (nesting < 2 && Next(5) == 0)
        Array(config, json, nesting + 1);
      else
        Scalar(config, json);
    }
    config += "}";
    json += "]";
  }
  void Value(const std::string& name, int depth, bool& first) {
    Separator(first);
    Indent(d_.config, depth);
    d_.json += "\n";
    Indent(d_.json, depth);
    d_.json += "\"" + name + "\" : ";
    if (Next(3) == 0) {
      d_.config += name + "[] = ";
      Array(d_.config, d_.json, 0);
    } else {
      d_.config += name + " = ";
      Scalar(d_.config, d_.json);
    }
    d_.config += ";\n";
  }

  Documents& d_;
  uint32_t x_ = 20240531u;
  int counter_ = 0;
  bool jsonFirst_ = true;
};

inline Documents Make(size_t targetSize) {
  Documents d;
  d.config.reserve(targetSize + 65536);
  d.json.reserve(targetSize * 2);
  Writer(d).Tree(targetSize);
  return d;
}

}  // namespace varied_tree
