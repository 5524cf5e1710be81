// modelbuild <description>... <folder>: writes one binary model file (".t3d", the "ODOL" form of
// version 52) per description into <folder>, named after the description ("truck.txt" writes
// "truck.t3d"; a description in a subfolder of the descriptions' folder keeps that subfolder when
// it is named as "sub/name.txt" relative to the current folder). Exit code 0 when every file was
// written, 1 on a bad description or a failed write (one line on standard error names the file
// and line), 2 on bad arguments.
//
// A description is line based; "#" starts a comment (but "#(" a procedural texture's name). Keys:
//   class NAME             the model class ("house", "man", "car", "tree", ...; empty by default)
//   damage NAME            the destruction type ("tree", "building", ...; empty by default)
//   mass KG                the model's mass (1000 by default)
//   animated               the model's vertices are moved on the processor every time it is
//                          drawn (a cloth's, say): its levels are drawn from a copy the draw
//                          fills, not from a vertex buffer made once (not with a skeleton,
//                          whose bones the graphics card moves)
//   material FILE          the material (".kvmat") of every textured section (none by default)
//   lods R...              the resolutions of the visual levels, finest first; level i takes every
//                          part with fewer details dropped: round parts get segments / 2^i (at
//                          least 3) and parts marked "detail i" and above are left out
//   skeleton NAME          the skeleton's name; "bone NAME [PARENT]" lines give its bones, and
//                          every vertex is bound to its part's bone with full weight
//   texture KEY FILE       a texture file the parts name by KEY; a ".kvmat" file is a material
//                          instead, which brings its own textures (the section names no texture)
//   part KIND KEY ARGS...  a part of the visual levels, with the texture KEY ("-" for none):
//       box: size X Y Z         cylinder: radius R height H segments N
//       cone: radius R [top R2] height H segments N      sphere: radius R segments N
//       lathe: profile R Y R Y ... segments N   (a profile turned about the y axis, bottom up)
//       extrude: outline X Y X Y ... depth D    (a convex outline in the x-y plane along z)
//       ring: profile R Y R Y ... segments N    (a lathe left open at both ends: a band)
//       sprite: size X Y Z                      (a flat square of X by Z facing up, UVs 0 to 1:
//                                               what effects draw as camera-facing sprites)
//     and for every kind: at X Y Z, rot YAW PITCH ROLL (degrees), bone NAME, sel NAME[,NAME],
//     uv METRES (the texture's repeat, 1 by default), detail LEVEL, geo (one convex component of
//     the geometry levels: its box), component N (with geo: its box's number in the geometry
//     level, "ComponentNN"; its place among the geo parts by default; the fire and view
//     geometry keep that place), smooth (one normal per vertex over the whole part), walk
//     (its faces form the roadway level, the surface units stand on), inside (the part is
//     seen from within: its faces turned round, as a sky dome's are; its normals still point
//     outward, so that light falls on the side it comes from), quads (its flat four-sided
//     sides stay one face each instead of two triangles: what a selection whose faces carry
//     text, a number plate's, needs, since every face of it gets the text), pointlight (its
//     vertices take the point-light lighting of small light sources, bits 0x80000 of their clip
//     flags: brighter the nearer the camera, whatever the scene's light; a level lit so
//     throughout is drawn by the processor, as the landscape's point flare is)
//   point NAME X Y Z [bone NAME]
//                          a memory point (memory level; a selection of that name), bound with
//                          full weight to the bone (the skeleton's first bone without one)
//   contact X Y Z [bone NAME]
//                          a land contact point (land contact level), bound like a memory point
//   pathpoint NAME X Y Z   a point of the path level (4e15) that the AI walks inside a building,
//                          a selection of that name ("In1", "Pos1", "ActionBegin1", ...)
//   pathface A B C         a triangle of three path points by name: each edge joins two nodes
//                          of the building's path graph
//   proxy NAME X Y Z [YAW] [bone NAME] [index N]
//                          a proxy of the model NAME in every visual level (numbered from 1 in
//                          the order given, or N; a selection "proxy:NAME.NN" each), moving
//                          with the bone when one is named (else with none)
//   seatproxy NAME X Y Z [YAW] [bone NAME]
//                          where the proxy NAME (a proxy line before) sits in the views from the
//                          seats (1000-1200) instead: a soldier's own view holds his weapon
//                          before his eye, not at his hip where others see it
//   dot X Y Z VALUE        a point of every visual level drawn as a dot a few pixels wide
//                          (a sky's stars, the landscape's point flare), whose brightness
//                          VALUE (1 to 255) is the point's colour: it goes into the vertex's
//                          user value (bits 20 to 27 of its clip flags). A level of dots alone
//                          gets one section over no faces; beside faces the reader drops the
//                          value, so a model's dots stand on their own
//   property NAME VALUE    a named property of the geometry level
//   sections NAME...       selections whose faces get sections of their own in the visual
//                          levels (split from the rest of a texture's faces), listed with the
//                          selection: what a type's hidden selections and wound sets change
//   geometry / fire / view / shadow / roadway   write the geometry (1e13), fire geometry (7e15),
//                          view geometry (6e15), shadow volume (10000) or roadway (3e15) level;
//                          the fire geometry's boxes keep their parts' textures
//   geometry corners       the geometry level with boxes of 8 shared corners, corner K (bit 0:
//                          +x, bit 1: +y, bit 2: +z) of component NN a selection "cornerNN_K"
//                          of that one vertex: what a move's collision shape moves
//   turned                 every level turned by 180 degrees about the up axis (x and z
//                          negated): what a model the program loads turned round (a move's
//                          collision shape) needs to come out as described (not its proxies)
//   shadowmap              write the level drawn into the shadow map (11000): the coarsest visual
//                          level as it stands
//   pilotview POINT...     write the driver's view (1100): the finest visual level's parts, with
//                          the interior ones and the named memory points as points of its
//                          own (a selection each; a vehicle's damage point "poskozeni" is looked
//                          up there)
//   cargoview              write the passengers' view (1200): the finest visual level's parts
//                          with the interior ones
//   gunnerview             write the gunners' view (1000): the same parts as the passengers'
//   (part key) interior    the part is drawn only in the views from the seats (1000-1200), in
//                          full detail; "exterior": never in them
//
// UV mapping: boxes take box mapping (each side planar), cylinders, cones, spheres and lathes
// cylindrical, extrusions planar on their outline. Faces are triangles (the four-sided sides of
// a "quads" part excepted; the shadow volume splits those), clockwise seen from outside, sorted
// into one section per texture.
//
// The file layout (little-endian): "ODOL", version, level count, resolutions, the model header
// (bounds, mass, skeleton, class and damage names), no animations, the level table (start and
// end offsets, every level loaded with the model), then the level blocks: proxies, bone maps,
// vertex count, face area, hints, bounds, textures, no materials, point maps, faces, sections,
// named selections, properties, colours and the vertex data (clip flags, packed UVs, positions,
// packed normals, bone weights). Arrays of 1,024 bytes or more are LZO1X-compressed.

#include <lzo/lzo1x.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;
constexpr int kVersion = 52;
constexpr size_t kCompressFrom = 1024;

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Normalized(V3 a) {
  const double l = Length(a);
  return l > 1e-12 ? a * (1.0 / l) : V3{0, 1, 0};
}

// ---------------------------------------------------------------------------------------------
// The description.

struct Part {
  std::string kind, texture, bone;
  std::vector<std::string> selections;
  V3 size{1, 1, 1}, at;
  double yaw = 0, pitch = 0, roll = 0;  // degrees
  double radius = 0.5, top = -1, height = 1, depth = 1, uv = 1;
  int segments = 8, detail = 1 << 20;
  int component = 0;  // its box's number in the geometry level (0: its place among the geo parts)
  bool geo = false, smooth = false, walk = false, inside = false, interior = false, exterior = false, quads = false,
       pointLight = false;
  std::vector<double> profile, outline;
};
struct Point {
  std::string name, bone;
  V3 at;
};
struct DotPoint {
  V3 at;
  int value = 255;
};
struct Proxy {
  std::string name;
  V3 at;
  double yaw = 0;
  int index = 0;  // 0: its place in the model's proxy list
  std::string bone;  // empty: on no bone
  // Its placement in the views from the seats ("seatproxy"), when it has one of its own there.
  bool seatPlaced = false;
  V3 seatAt;
  double seatYaw = 0;
  std::string seatBone;
};
struct Description {
  std::string modelClass, damage, skeleton, material;
  double mass = 1000;
  std::vector<double> lods;
  std::vector<std::pair<std::string, std::string>> bones, properties;
  std::vector<std::pair<std::string, std::string>> textures;
  std::vector<Part> parts;
  std::vector<Point> points, contacts, pathPoints;
  std::vector<std::array<std::string, 3>> pathFaces;
  std::vector<Proxy> proxies;
  std::vector<DotPoint> dots;
  std::vector<std::string> sectionSelections;
  bool pilotView = false, cargoView = false, gunnerView = false, animated = false;
  std::vector<std::string> pilotPoints;
  bool geometry = false, fire = false, view = false, shadow = false, roadway = false, shadowMap = false;
  // "geometry corners": the geometry level's boxes share their corners (8 vertices a box, each a
  // one-vertex selection "cornerNN_K"), so that moving a corner moves the box's faces with it.
  bool geometryCorners = false;
  // "turned": every level turned by 180 degrees about the up axis (x and z negated).
  bool turned = false;
};

class Parser {
public:
  explicit Parser(std::string file) : file_(std::move(file)) {}

  bool Parse(Description& d) {
    std::ifstream in(file_);
    if (!in) return Fail("cannot be read");
    std::string text;
    while (std::getline(in, text)) {
      line_++;
      // "#(" begins a procedural texture's name, not a comment.
      for (size_t hash = text.find('#'); hash != std::string::npos; hash = text.find('#', hash + 1))
        if (hash + 1 >= text.size() || text[hash + 1] != '(') {
          text.resize(hash);
          break;
        }
      std::istringstream words(text);
      std::vector<std::string> w;
      for (std::string s; words >> s;) w.push_back(s);
      if (!w.empty() && !Line(d, w)) return false;
    }
    line_ = 0;
    if (d.lods.empty()) return Fail("no lods line");
    if (d.parts.empty() && d.dots.empty()) return Fail("no part");
    if (d.parts.empty() && (d.geometry || d.fire || d.view || d.shadow || d.roadway)) return Fail("a model of dots alone has no geometry");
    if (d.skeleton.empty() != d.bones.empty()) return Fail("a skeleton needs bones, bones need a skeleton");
    if (d.animated && !d.skeleton.empty()) return Fail("a model with a skeleton cannot be animated on the processor");
    for (const Part& p : d.parts) {
      if (!p.bone.empty() && BoneIndex(d, p.bone) < 0) return Fail("unknown bone " + p.bone);
      if (p.texture != "-" && TextureIndex(d, p.texture) < 0) return Fail("unknown texture " + p.texture);
    }
    for (const auto& [bone, parent] : d.bones)
      if (!parent.empty() && BoneIndex(d, parent) < 0) return Fail("unknown parent bone " + parent);
    for (size_t i = 0; i < d.bones.size(); i++) {
      // A bone whose parents lead back to it hangs from no root: the skeleton would drop it.
      int up = static_cast<int>(i);
      for (size_t steps = 0; up >= 0 && steps <= d.bones.size(); steps++) {
        up = d.bones[up].second.empty() ? -1 : BoneIndex(d, d.bones[up].second);
      }
      if (up >= 0) return Fail("bone " + d.bones[i].first + " is its own ancestor");
    }
    for (const Point& p : d.points)
      if (!p.bone.empty() && BoneIndex(d, p.bone) < 0) return Fail("unknown bone " + p.bone + " of point " + p.name);
    for (const Point& p : d.contacts)
      if (!p.bone.empty() && BoneIndex(d, p.bone) < 0) return Fail("unknown bone " + p.bone + " of a contact point");
    for (const std::string& name : d.pilotPoints)
      if (!FindPoint(d, name)) return Fail("unknown point " + name + " of the driver's view");
    for (const auto& face : d.pathFaces)
      for (const std::string& name : face)
        if (PathPointIndex(d, name) < 0) return Fail("unknown path point " + name);
    return true;
  }

  static const Point* FindPoint(const Description& d, const std::string& name) {
    for (const Point& p : d.points)
      if (p.name == name) return &p;
    return nullptr;
  }
  static int PathPointIndex(const Description& d, const std::string& name) {
    for (size_t i = 0; i < d.pathPoints.size(); i++)
      if (d.pathPoints[i].name == name) return static_cast<int>(i);
    return -1;
  }
  static int BoneIndex(const Description& d, const std::string& name) {
    for (size_t i = 0; i < d.bones.size(); i++)
      if (d.bones[i].first == name) return static_cast<int>(i);
    return -1;
  }
  static int TextureIndex(const Description& d, const std::string& key) {
    for (size_t i = 0; i < d.textures.size(); i++)
      if (d.textures[i].first == key) return static_cast<int>(i);
    return -1;
  }

private:
  bool Fail(const std::string& why) const {
    if (line_ > 0)
      std::fprintf(stderr, "modelbuild: %s:%d: %s\n", file_.c_str(), line_, why.c_str());
    else
      std::fprintf(stderr, "modelbuild: %s: %s\n", file_.c_str(), why.c_str());
    return false;
  }
  bool Number(const std::string& s, double& v) const {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != 0 || !std::isfinite(v)) return Fail("number expected, not \"" + s + "\"");
    return true;
  }
  static bool IsNumber(const std::string& s) {
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return !s.empty() && *end == 0;
  }
  bool Vector(const std::vector<std::string>& w, size_t at, V3& v) const {
    if (at + 3 > w.size()) return Fail("three numbers expected");
    return Number(w[at], v.x) && Number(w[at + 1], v.y) && Number(w[at + 2], v.z);
  }

  bool PartLine(Description& d, const std::vector<std::string>& w) {
    if (w.size() < 3) return Fail("part needs a kind and a texture");
    Part p;
    p.kind = w[1];
    p.texture = w[2];
    static const char* const kinds[] = {"box", "cylinder", "cone", "sphere", "lathe", "extrude", "ring", "sprite"};
    if (std::find_if(std::begin(kinds), std::end(kinds), [&](const char* k) { return p.kind == k; }) == std::end(kinds))
      return Fail("unknown part kind " + p.kind);
    for (size_t i = 3; i < w.size();) {
      const std::string& key = w[i++];
      auto one = [&](double& v) {
        if (i >= w.size()) return Fail(key + " needs a value");
        return Number(w[i++], v);
      };
      auto list = [&](std::vector<double>& out) {
        while (i < w.size() && IsNumber(w[i])) out.push_back(std::strtod(w[i++].c_str(), nullptr));
        if (out.size() < 4 || out.size() % 2 != 0) return Fail(key + " needs at least two pairs of numbers");
        return true;
      };
      double v = 0;
      if (key == "size") {
        if (!Vector(w, i, p.size)) return false;
        i += 3;
      } else if (key == "at") {
        if (!Vector(w, i, p.at)) return false;
        i += 3;
      } else if (key == "rot") {
        V3 r;
        if (!Vector(w, i, r)) return false;
        i += 3;
        p.yaw = r.x;
        p.pitch = r.y;
        p.roll = r.z;
      } else if (key == "radius") {
        if (!one(p.radius)) return false;
      } else if (key == "top") {
        if (!one(p.top)) return false;
      } else if (key == "height") {
        if (!one(p.height)) return false;
      } else if (key == "depth") {
        if (!one(p.depth)) return false;
      } else if (key == "uv") {
        if (!one(p.uv) ) return false;
        if (p.uv <= 0) return Fail("uv needs a positive repeat");
      } else if (key == "segments") {
        if (!one(v)) return false;
        p.segments = static_cast<int>(v);
        if (p.segments < 3 || p.segments > 64) return Fail("segments from 3 to 64");
      } else if (key == "detail") {
        if (!one(v)) return false;
        p.detail = static_cast<int>(v);
      } else if (key == "bone") {
        if (i >= w.size()) return Fail("bone needs a name");
        p.bone = w[i++];
      } else if (key == "sel") {
        if (i >= w.size()) return Fail("sel needs a name");
        std::stringstream names(w[i++]);
        for (std::string s; std::getline(names, s, ',');)
          if (!s.empty()) p.selections.push_back(s);
      } else if (key == "geo") {
        p.geo = true;
      } else if (key == "component") {
        if (!one(v)) return false;
        p.component = static_cast<int>(v);
        if (p.component < 1 || p.component > 99) return Fail("component from 1 to 99");
      } else if (key == "smooth") {
        p.smooth = true;
      } else if (key == "walk") {
        p.walk = true;
      } else if (key == "inside") {
        p.inside = true;
      } else if (key == "quads") {
        p.quads = true;
      } else if (key == "pointlight") {
        p.pointLight = true;
      } else if (key == "interior") {
        p.interior = true;
      } else if (key == "exterior") {
        p.exterior = true;
      } else if (key == "profile") {
        if (!list(p.profile)) return false;
      } else if (key == "outline") {
        if (!list(p.outline)) return false;
      } else {
        return Fail("unknown part key " + key);
      }
    }
    if ((p.kind == "lathe" || p.kind == "ring") && p.profile.empty()) return Fail("a " + p.kind + " needs a profile");
    if (p.kind == "extrude" && p.outline.empty()) return Fail("an extrusion needs an outline");
    d.parts.push_back(p);
    return true;
  }

  bool Line(Description& d, const std::vector<std::string>& w) {
    const std::string& key = w[0];
    if (key == "part") return PartLine(d, w);
    if (key == "class" || key == "damage" || key == "skeleton" || key == "material") {
      if (w.size() != 2) return Fail(key + " takes one name");
      (key == "class" ? d.modelClass : key == "damage" ? d.damage : key == "skeleton" ? d.skeleton : d.material) = w[1];
      return true;
    }
    if (key == "mass") return w.size() == 2 ? Number(w[1], d.mass) : Fail("mass takes one number");
    if (key == "lods") {
      if (w.size() < 2 || w.size() > 9) return Fail("lods takes 1 to 8 resolutions");
      for (size_t i = 1; i < w.size(); i++) {
        double r = 0;
        if (!Number(w[i], r)) return false;
        if (r <= 0 || r >= 900 || (!d.lods.empty() && r <= d.lods.back()))
          return Fail("resolutions rise from above 0 to below 900");
        d.lods.push_back(r);
      }
      return true;
    }
    if (key == "bone") {
      if (w.size() < 2 || w.size() > 3) return Fail("bone takes a name and a parent");
      if (BoneIndex(d, w[1]) >= 0) return Fail("bone " + w[1] + " given twice");
      d.bones.push_back({w[1], w.size() > 2 ? w[2] : ""});
      return true;
    }
    if (key == "texture") {
      if (w.size() != 3) return Fail("texture takes a key and a file");
      d.textures.push_back({w[1], w[2]});
      return true;
    }
    if (key == "property") {
      if (w.size() != 3) return Fail("property takes a name and a value");
      d.properties.push_back({w[1], w[2]});
      return true;
    }
    if (key == "pathpoint") {
      if (w.size() != 5) return Fail("pathpoint takes a name and three numbers");
      Point p;
      p.name = w[1];
      if (!Vector(w, 2, p.at)) return false;
      d.pathPoints.push_back(p);
      return true;
    }
    if (key == "pathface") {
      if (w.size() != 4) return Fail("pathface takes three path points");
      d.pathFaces.push_back({w[1], w[2], w[3]});
      return true;
    }
    if (key == "point" || key == "contact") {
      Point p;
      size_t at = 1;
      if (key == "point") {
        if (w.size() != 5 && !(w.size() == 7 && w[5] == "bone")) {
          return Fail("point takes a name, three numbers and perhaps a bone");
        }
        p.name = w[1];
        if (w.size() == 7) p.bone = w[6];
        at = 2;
      } else if (w.size() != 4 && !(w.size() == 6 && w[4] == "bone")) {
        return Fail("contact takes three numbers and perhaps a bone");
      } else if (w.size() == 6) {
        p.bone = w[5];
      }
      if (!Vector(w, at, p.at)) return false;
      (key == "point" ? d.points : d.contacts).push_back(p);
      return true;
    }
    if (key == "dot") {
      DotPoint dot;
      double value = 0;
      if (w.size() != 5) return Fail("dot takes three numbers and a value");
      if (!Vector(w, 1, dot.at) || !Number(w[4], value)) return false;
      if (!(value >= 1 && value <= 255) || value != std::floor(value)) return Fail("a dot's value is a whole number from 1 to 255");
      dot.value = static_cast<int>(value);
      d.dots.push_back(dot);
      return true;
    }
    if (key == "proxy") {
      std::vector<std::string> v = w;
      Proxy p;
      if (v.size() >= 7 && v[v.size() - 2] == "index") {
        double index = 0;
        if (!Number(v.back(), index) || index < 1 || index > 999 || index != std::floor(index)) {
          return Fail("a proxy's index is a whole number from 1");
        }
        p.index = static_cast<int>(index);
        v.resize(v.size() - 2);
      }
      if (v.size() >= 7 && v[v.size() - 2] == "bone") {
        p.bone = v.back();
        if (Parser::BoneIndex(d, p.bone) < 0) return Fail("a proxy's bone is one the skeleton names before it");
        v.resize(v.size() - 2);
      }
      if (v.size() != 5 && v.size() != 6) return Fail("proxy takes a name, three numbers, a heading, a bone and an index");
      p.name = v[1];
      if (!Vector(v, 2, p.at)) return false;
      if (v.size() == 6 && !Number(v[5], p.yaw)) return false;
      d.proxies.push_back(p);
      return true;
    }
    if (key == "seatproxy") {
      std::vector<std::string> v = w;
      std::string bone;
      if (v.size() >= 7 && v[v.size() - 2] == "bone") {
        bone = v.back();
        if (Parser::BoneIndex(d, bone) < 0) return Fail("a proxy's bone is one the skeleton names before it");
        v.resize(v.size() - 2);
      }
      if (v.size() != 5 && v.size() != 6) return Fail("seatproxy takes a name, three numbers, a heading and a bone");
      Proxy* proxy = nullptr;
      for (Proxy& p : d.proxies)
        if (p.name == v[1]) proxy = &p;
      if (!proxy) return Fail("seatproxy names no proxy given before: " + v[1]);
      if (proxy->seatPlaced) return Fail("seatproxy given twice for " + v[1]);
      double yaw = 0;
      if (!Vector(v, 2, proxy->seatAt)) return false;
      if (v.size() == 6 && !Number(v[5], yaw)) return false;
      proxy->seatYaw = yaw;
      proxy->seatBone = bone;
      proxy->seatPlaced = true;
      return true;
    }
    if (key == "sections") {
      if (w.size() < 2) return Fail("sections takes selection names");
      d.sectionSelections.insert(d.sectionSelections.end(), w.begin() + 1, w.end());
      return true;
    }
    if (key == "pilotview") {
      if (d.pilotView) return Fail("pilotview given twice");
      d.pilotView = true;
      d.pilotPoints.assign(w.begin() + 1, w.end());
      return true;
    }
    if (key == "cargoview") {
      if (w.size() != 1) return Fail("cargoview takes no value");
      d.cargoView = true;
      return true;
    }
    if (key == "gunnerview") {
      if (w.size() != 1) return Fail("gunnerview takes no value");
      d.gunnerView = true;
      return true;
    }
    if (key == "animated") {
      if (w.size() != 1) return Fail("animated takes no value");
      d.animated = true;
      return true;
    }
    if (key == "turned") {
      if (w.size() != 1) return Fail("turned takes no value");
      d.turned = true;
      return true;
    }
    if (key == "shadowmap") {
      if (w.size() != 1) return Fail("shadowmap takes no value");
      d.shadowMap = true;
      return true;
    }
    if (key == "geometry" && w.size() == 2 && w[1] == "corners") {
      d.geometry = d.geometryCorners = true;
      return true;
    }
    if (key == "geometry" || key == "fire" || key == "view" || key == "shadow" || key == "roadway") {
      if (w.size() != 1) return Fail(key == "geometry" ? "geometry takes nothing or \"corners\"" : key + " takes nothing");
      (key == "geometry" ? d.geometry : key == "fire" ? d.fire : key == "view" ? d.view : key == "shadow" ? d.shadow : d.roadway) = true;
      return true;
    }
    return Fail("unknown key " + key);
  }

  std::string file_;
  int line_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Meshes.

struct Vertex {
  V3 p, n;
  double u = 0, v = 0;
  int bone = -1;
  uint32_t clip = 0;  // the clip flags: the user value (bits 20 to 27) and the lighting mode
};
// A face: a triangle, or with n = 4 a flat quad, its vertices clockwise from outside.
struct Triangle {
  int v[4] = {0, 0, 0, 0};
  int n = 3;
  int texture = -1;
  std::vector<int> selections;
  // The face record's bytes in a level (a count word and a word per vertex).
  size_t Bytes() const { return 2 + 2 * static_cast<size_t>(n); }
};

// Twice the face's area (a fan from its first vertex) in space and in texture space.
double FaceArea2(const std::vector<Vertex>& vertices, const Triangle& f) {
  double area = 0;
  for (int k = 1; k + 1 < f.n; k++) {
    const V3& a = vertices[static_cast<size_t>(f.v[0])].p;
    area += Length(Cross(vertices[static_cast<size_t>(f.v[k])].p - a, vertices[static_cast<size_t>(f.v[k + 1])].p - a));
  }
  return area;
}
double FaceUVArea2(const std::vector<Vertex>& vertices, const Triangle& f) {
  double area = 0;
  for (int k = 1; k + 1 < f.n; k++) {
    const Vertex& a = vertices[static_cast<size_t>(f.v[0])];
    const Vertex& b = vertices[static_cast<size_t>(f.v[k])];
    const Vertex& c = vertices[static_cast<size_t>(f.v[k + 1])];
    area += std::abs((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v));
  }
  return area;
}

struct Level {
  double resolution = 1;
  std::vector<Vertex> vertices;
  std::vector<Triangle> faces;
  std::vector<std::string> selectionNames;
  std::vector<std::vector<int>> selectionVertices;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<Proxy> proxies;
  std::vector<int> proxySelections;
  bool skinned = false;

  int Selection(const std::string& name) {
    for (size_t i = 0; i < selectionNames.size(); i++)
      if (selectionNames[i] == name) return static_cast<int>(i);
    selectionNames.push_back(name);
    selectionVertices.emplace_back();
    return static_cast<int>(selectionNames.size()) - 1;
  }
};

// Builds a part's faces in its own frame; Place moves them into the model. With `keepQuads` a
// quad is one face of four vertices (index 3 is -1 for a triangle).
class PartMesh {
public:
  std::vector<Vertex> vertices;
  std::vector<std::array<int, 4>> triangles;
  bool keepQuads = false;

  int Add(V3 p, V3 n, double u, double v) {
    vertices.push_back(Vertex{p, n, u, v, -1});
    return static_cast<int>(vertices.size()) - 1;
  }
  // A triangle facing away from `outward` is turned round, so every face is clockwise from outside.
  void Triangle(int a, int b, int c, V3 outward) {
    // Degenerate against its own edges, so that a part of a few micrometres (a point flare's)
    // keeps its faces.
    const V3 e1 = vertices[b].p - vertices[a].p, e2 = vertices[c].p - vertices[a].p;
    const V3 n = Cross(e1, e2);
    if (!(Length(n) > 1e-9 * Length(e1) * Length(e2))) return;
    if (Dot(n, outward) < 0) std::swap(b, c);
    triangles.push_back({a, b, c, -1});
  }
  void Quad(int a, int b, int c, int d, V3 outward) {
    if (keepQuads) {
      const V3 n = Cross(vertices[b].p - vertices[a].p, vertices[c].p - vertices[a].p);
      if (Length(n) >= 1e-12) {
        if (Dot(n, outward) < 0) std::swap(b, d);
        triangles.push_back({a, b, c, d});
        return;
      }
    }
    Triangle(a, b, c, outward);
    Triangle(a, c, d, outward);
  }
};

void Box(PartMesh& m, V3 size, double uv) {
  const V3 h = size * 0.5;
  // Each side: its outward axis and its two in-plane axes.
  const V3 axes[6][3] = {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}};
  for (const auto& a : axes) {
    const V3 n = a[0], s = a[1], t = a[2];
    auto scaled = [&](V3 v) { return V3{v.x * h.x, v.y * h.y, v.z * h.z}; };
    int idx[4];
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; k++) {
      const V3 p = scaled(n + s * corners[k][0] + t * corners[k][1]);
      idx[k] = m.Add(p, n, Dot(p, s) / uv, -Dot(p, t) / uv);
    }
    m.Quad(idx[0], idx[1], idx[2], idx[3], n);
  }
}

// A box of the given size about the origin made of its 8 corners alone: corner K lies on the
// positive side of x for bit 0 of K, of y for bit 1, of z for bit 2; its six sides share them.
void CornerBox(PartMesh& m, V3 size) {
  const V3 h = size * 0.5;
  for (int k = 0; k < 8; k++) {
    const V3 p{(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z};
    m.Add(p, p * (1.0 / std::max(Length(p), 1e-9)), 0, 0);
  }
  // Per axis, the side's four corners in turn round it, for both signs.
  for (int axis = 0; axis < 3; axis++) {
    const int bit = 1 << axis, a = 1 << ((axis + 1) % 3), b = 1 << ((axis + 2) % 3);
    for (int side = 0; side < 2; side++) {
      const int base = side ? bit : 0;
      V3 outward{0, 0, 0};
      (axis == 0 ? outward.x : axis == 1 ? outward.y : outward.z) = side ? 1 : -1;
      m.Quad(base, base + a, base + a + b, base + b, outward);
    }
  }
}

// A profile of (radius, height) pairs turned about the y axis: rings of `segments` quads with
// cylindrical UVs, caps where the profile ends off the axis.
void Lathe(PartMesh& m, const std::vector<double>& profile, int segments, double uv, bool smooth, bool caps = true) {
  const size_t rings = profile.size() / 2;
  double circumference = 0;
  for (size_t r = 0; r < rings; r++) circumference = std::max(circumference, 2 * kPi * profile[2 * r]);
  const double uRepeat = std::max(1.0, std::round(circumference / uv));
  auto ring = [&](size_t r, int s) {
    const double a = 2 * kPi * s / segments;
    return V3{profile[2 * r] * std::sin(a), profile[2 * r + 1], profile[2 * r] * std::cos(a)};
  };
  double along = 0;
  for (size_t r = 0; r + 1 < rings; r++) {
    const double r0 = profile[2 * r], y0 = profile[2 * r + 1], r1 = profile[2 * r + 2], y1 = profile[2 * r + 3];
    const double slant = std::hypot(r1 - r0, y1 - y0);
    // The segment's normal in the profile plane: outward and up or down with the slope.
    const double nr = (y1 - y0) / (slant > 0 ? slant : 1), ny = -(r1 - r0) / (slant > 0 ? slant : 1);
    std::vector<int> lower, upper;
    for (int s = 0; s <= segments; s++) {
      const double a = 2 * kPi * s / segments;
      const V3 radial{std::sin(a), 0, std::cos(a)};
      V3 n0 = Normalized(radial * nr + V3{0, ny, 0}), n1 = n0;
      if (smooth) {
        n0 = Normalized(ring(r, s) - V3{0, 0.5 * (profile[1] + profile[2 * rings - 1]), 0});
        n1 = Normalized(ring(r + 1, s) - V3{0, 0.5 * (profile[1] + profile[2 * rings - 1]), 0});
      }
      const double u = uRepeat * s / segments;
      lower.push_back(m.Add(ring(r, s), n0, u, -along / uv));
      upper.push_back(m.Add(ring(r + 1, s), n1, u, -(along + slant) / uv));
    }
    for (int s = 0; s < segments; s++) {
      const double a = 2 * kPi * (s + 0.5) / segments;
      const V3 outward = V3{std::sin(a), 0, std::cos(a)} * nr + V3{0, ny, 0};
      m.Quad(lower[s], lower[s + 1], upper[s + 1], upper[s], outward);
    }
    along += slant;
  }
  // Caps: a fan at each end that lies off the axis, facing down at the bottom and up at the top.
  for (int end = 0; caps && end < 2; end++) {
    const size_t r = end == 0 ? 0 : rings - 1;
    if (profile[2 * r] <= 1e-9) continue;
    const V3 n{0, end == 0 ? -1.0 : 1.0, 0};
    const int centre = m.Add(V3{0, profile[2 * r + 1], 0}, n, 0.5, 0.5);
    std::vector<int> rim;
    for (int s = 0; s <= segments; s++) {
      const V3 p = ring(r, s);
      rim.push_back(m.Add(p, n, 0.5 + p.x / uv, 0.5 - p.z / uv));
    }
    for (int s = 0; s < segments; s++) m.Triangle(centre, rim[s], rim[s + 1], n);
  }
}

// A convex outline in the x-y plane extruded from z = -depth/2 to depth/2, planar UVs.
void Extrude(PartMesh& m, const std::vector<double>& outline, double depth, double uv) {
  const size_t n = outline.size() / 2;
  V3 centre;
  for (size_t i = 0; i < n; i++) centre = centre + V3{outline[2 * i], outline[2 * i + 1], 0} * (1.0 / static_cast<double>(n));
  for (int side = 0; side < 2; side++) {
    const double z = side == 0 ? -depth / 2 : depth / 2;
    const V3 normal{0, 0, side == 0 ? -1.0 : 1.0};
    const int c = m.Add(V3{centre.x, centre.y, z}, normal, centre.x / uv, -centre.y / uv);
    std::vector<int> rim;
    for (size_t i = 0; i < n; i++) rim.push_back(m.Add(V3{outline[2 * i], outline[2 * i + 1], z}, normal, outline[2 * i] / uv, -outline[2 * i + 1] / uv));
    for (size_t i = 0; i < n; i++) m.Triangle(c, rim[i], rim[(i + 1) % n], normal);
  }
  double along = 0;
  for (size_t i = 0; i < n; i++) {
    const V3 a{outline[2 * i], outline[2 * i + 1], 0}, b{outline[2 * ((i + 1) % n)], outline[2 * ((i + 1) % n) + 1], 0};
    const V3 edge = b - a;
    V3 outward = Normalized(V3{edge.y, -edge.x, 0});
    if (Dot(outward, (a + b) * 0.5 - centre) < 0) outward = outward * -1.0;
    const double l = Length(edge);
    const int v0 = m.Add(V3{a.x, a.y, -depth / 2}, outward, along / uv, depth / 2 / uv);
    const int v1 = m.Add(V3{b.x, b.y, -depth / 2}, outward, (along + l) / uv, depth / 2 / uv);
    const int v2 = m.Add(V3{b.x, b.y, depth / 2}, outward, (along + l) / uv, -depth / 2 / uv);
    const int v3 = m.Add(V3{a.x, a.y, depth / 2}, outward, along / uv, -depth / 2 / uv);
    m.Quad(v0, v1, v2, v3, outward);
    along += l;
  }
}

PartMesh BuildPart(const Part& p, int segments) {
  PartMesh m;
  m.keepQuads = p.quads;
  if (p.kind == "box") {
    Box(m, p.size, p.uv);
  } else if (p.kind == "cylinder") {
    Lathe(m, {p.radius, -p.height / 2, p.radius, p.height / 2}, segments, p.uv, false);
  } else if (p.kind == "cone") {
    Lathe(m, {p.radius, -p.height / 2, std::max(0.0, p.top), p.height / 2}, segments, p.uv, false);
  } else if (p.kind == "sphere") {
    std::vector<double> profile;
    const int rings = std::max(2, segments / 2);
    for (int i = 0; i <= rings; i++) {
      const double a = kPi * i / rings;
      profile.push_back(i == 0 || i == rings ? 0.0 : p.radius * std::sin(a));
      profile.push_back(-p.radius * std::cos(a));
    }
    Lathe(m, profile, segments, p.uv, true);
  } else if (p.kind == "lathe" || p.kind == "ring") {
    Lathe(m, p.profile, segments, p.uv, p.smooth, p.kind == "lathe");
  } else if (p.kind == "sprite") {
    const double hx = p.size.x / 2, hz = p.size.z / 2;
    const V3 up{0, 1, 0};
    const int a = m.Add(V3{-hx, 0, -hz}, up, 0, 0), b = m.Add(V3{hx, 0, -hz}, up, 1, 0);
    const int c = m.Add(V3{-hx, 0, hz}, up, 0, 1), e = m.Add(V3{hx, 0, hz}, up, 1, 1);
    m.Quad(a, c, e, b, up);
  } else {
    Extrude(m, p.outline, p.depth, p.uv);
  }
  // Seen from inside: the faces turn round so that they face the centre, but the normals keep
  // pointing away from it, so that a dome lit by the sun is brightest on the sun's side.
  if (p.inside)
    for (auto& t : m.triangles) std::swap(t[1], t[t[3] < 0 ? 2 : 3]);
  // Turn (roll about z, pitch about x, yaw about y) and move into the model.
  const double y = p.yaw * kPi / 180, x = p.pitch * kPi / 180, z = p.roll * kPi / 180;
  auto turn = [&](V3 v) {
    v = {v.x * std::cos(z) - v.y * std::sin(z), v.x * std::sin(z) + v.y * std::cos(z), v.z};
    v = {v.x, v.y * std::cos(x) - v.z * std::sin(x), v.y * std::sin(x) + v.z * std::cos(x)};
    return V3{v.x * std::cos(y) + v.z * std::sin(y), v.y, -v.x * std::sin(y) + v.z * std::cos(y)};
  };
  for (Vertex& v : m.vertices) {
    v.p = turn(v.p) + p.at;
    v.n = Normalized(turn(v.n));
  }
  return m;
}

// The part's box in the model: its eight corners' bounds.
void Bounds(const Part& p, V3& low, V3& high) {
  const PartMesh m = BuildPart(p, std::min(p.segments, 8));
  low = {1e30, 1e30, 1e30};
  high = {-1e30, -1e30, -1e30};
  for (const Vertex& v : m.vertices) {
    low = {std::min(low.x, v.p.x), std::min(low.y, v.p.y), std::min(low.z, v.p.z)};
    high = {std::max(high.x, v.p.x), std::max(high.y, v.p.y), std::max(high.z, v.p.z)};
  }
}

constexpr uint32_t kPointLightClip = 0x80000;

void AddMesh(Level& level, const PartMesh& m, int texture, int bone, const std::vector<std::string>& selections,
             uint32_t clip = 0) {
  const int base = static_cast<int>(level.vertices.size());
  std::vector<int> sel;
  for (const std::string& s : selections) {
    const int index = level.Selection(s);
    if (std::find(sel.begin(), sel.end(), index) == sel.end()) sel.push_back(index);
  }
  for (const Vertex& v : m.vertices) {
    Vertex c = v;
    c.bone = bone;
    c.clip = clip;
    level.vertices.push_back(c);
    for (int s : sel) level.selectionVertices[static_cast<size_t>(s)].push_back(static_cast<int>(level.vertices.size()) - 1);
  }
  for (const auto& t : m.triangles) {
    Triangle f;
    f.v[0] = base + t[0];
    f.v[1] = base + t[1];
    f.v[2] = base + t[2];
    if (t[3] >= 0) {
      f.v[3] = base + t[3];
      f.n = 4;
    }
    f.texture = texture;
    f.selections = sel;
    level.faces.push_back(f);
  }
}

std::vector<Level> BuildLevels(const Description& d) {
  std::vector<Level> levels;
  const bool skinned = !d.bones.empty();
  // Visual level i; a view from the seats (level 0's detail) takes the interior parts and
  // leaves out the exterior ones.
  auto visualLevel = [&](size_t i, bool seatView) {
    Level level;
    level.resolution = d.lods[i];
    level.skinned = skinned;
    for (const Part& p : d.parts) {
      if (p.detail <= static_cast<int>(i) || (seatView ? p.exterior : p.interior)) continue;
      const int segments = std::max(3, p.segments >> i);
      std::vector<std::string> selections = p.selections;
      if (!p.bone.empty()) selections.push_back(p.bone);
      AddMesh(level, BuildPart(p, segments), p.texture == "-" ? -1 : Parser::TextureIndex(d, p.texture),
              skinned ? std::max(0, Parser::BoneIndex(d, p.bone)) : -1, selections, p.pointLight ? kPointLightClip : 0u);
    }
    for (const DotPoint& dot : d.dots) {
      Vertex v;
      v.p = dot.at;
      v.n = {0, 1, 0};
      v.bone = skinned ? 0 : -1;
      v.clip = static_cast<uint32_t>(dot.value) << 20;
      level.vertices.push_back(v);
    }
    for (size_t k = 0; k < d.proxies.size(); k++) {
      const size_t number = d.proxies[k].index > 0 ? static_cast<size_t>(d.proxies[k].index) : k + 1;
      const std::string name = "proxy:" + d.proxies[k].name + "." + (number < 10 ? "0" : "") + std::to_string(number);
      Proxy proxy = d.proxies[k];
      if (seatView && proxy.seatPlaced) {
        proxy.at = proxy.seatAt;
        proxy.yaw = proxy.seatYaw;
        proxy.bone = proxy.seatBone;
      }
      level.proxies.push_back(proxy);
      level.proxySelections.push_back(level.Selection(name));
    }
    return level;
  };
  for (size_t i = 0; i < d.lods.size(); i++) levels.push_back(visualLevel(i, false));
  // The geometry levels: one box per "geo" part (or the whole model's box), each a convex
  // component of its own.
  // In the fire geometry each "geo" box keeps its part's texture, so that its surface tells
  // shots how they pass it.
  auto boxes = [&](double resolution, bool withProperties, bool textured = false, bool corners = false,
                   bool numbered = false) {
    Level level;
    level.resolution = resolution;
    level.skinned = skinned;
    std::vector<const Part*> parts;
    for (const Part& p : d.parts)
      if (p.geo) parts.push_back(&p);
    std::vector<std::pair<V3, V3>> spans;
    std::vector<int> spanBones, spanTextures, spanNumbers;
    if (parts.empty()) {
      V3 low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
      for (const Part& p : d.parts) {
        V3 l, h;
        Bounds(p, l, h);
        low = {std::min(low.x, l.x), std::min(low.y, l.y), std::min(low.z, l.z)};
        high = {std::max(high.x, h.x), std::max(high.y, h.y), std::max(high.z, h.z)};
      }
      spans.push_back({low, high});
      spanBones.push_back(skinned ? 0 : -1);
      spanTextures.push_back(-1);
      spanNumbers.push_back(1);
    }
    for (const Part* p : parts) {
      V3 l, h;
      Bounds(*p, l, h);
      spans.push_back({l, h});
      spanBones.push_back(skinned ? std::max(0, Parser::BoneIndex(d, p->bone)) : -1);
      spanTextures.push_back(textured && p->texture != "-" ? Parser::TextureIndex(d, p->texture) : -1);
      spanNumbers.push_back(numbered && p->component > 0 ? p->component : static_cast<int>(spans.size()));
    }
    for (size_t k = 0; k < spans.size(); k++) {
      PartMesh m;
      const V3 size = spans[k].second - spans[k].first;
      if (corners) CornerBox(m, size);
      else Box(m, size, 1.0);
      for (Vertex& v : m.vertices) v.p = v.p + (spans[k].first + spans[k].second) * 0.5;
      char name[32];
      std::snprintf(name, sizeof(name), "Component%02d", spanNumbers[k]);
      const int first = static_cast<int>(level.vertices.size());
      AddMesh(level, m, spanTextures[k], spanBones[k], {name});
      for (int c = 0; corners && c < 8; c++) {
        std::snprintf(name, sizeof(name), "corner%02d_%d", spanNumbers[k], c);
        level.selectionVertices[static_cast<size_t>(level.Selection(name))].push_back(first + c);
      }
    }
    if (withProperties) level.properties = d.properties;
    return level;
  };
  if (d.shadowMap) {
    Level map = levels[d.lods.size() - 1];
    map.resolution = 11000;
    levels.push_back(map);
  }
  if (d.geometry) levels.push_back(boxes(1e13, true, false, d.geometryCorners, true));
  if (d.fire) levels.push_back(boxes(7e15, false, true));
  if (d.view) levels.push_back(boxes(6e15, false));
  if (d.roadway) {
    // The surfaces people and vehicles stand on: the "walk" parts' own faces, each with its
    // part's texture, whose surface tells the wheels and feet on it what they meet.
    Level roadway;
    roadway.resolution = 3e15;
    roadway.skinned = skinned;
    for (const Part& p : d.parts)
      if (p.walk) {
        AddMesh(roadway, BuildPart(p, std::min(p.segments, 8)), p.texture == "-" ? -1 : Parser::TextureIndex(d, p.texture),
                skinned ? 0 : -1, {});
      }
    levels.push_back(roadway);
  }
  if (d.shadow) {
    // The shadow volume: the coarsest visual level's shape without textures.
    Level shadow = levels[d.lods.size() - 1];
    shadow.resolution = 10000;
    // Its faces are triangles: the volume's edges are made from them.
    std::vector<Triangle> split;
    for (Triangle f : shadow.faces) {
      f.texture = -1;
      if (f.n == 4) {
        Triangle second = f;
        second.n = 3;
        second.v[1] = f.v[2];
        second.v[2] = f.v[3];
        f.n = 3;
        split.push_back(f);
        split.push_back(second);
      } else {
        split.push_back(f);
      }
    }
    shadow.faces = split;
    shadow.proxies.clear();
    shadow.proxySelections.clear();
    levels.push_back(shadow);
  }
  // A point: one vertex, a selection of its name when it has one.
  auto addPoint = [&](Level& level, const Point& p) {
    level.vertices.push_back(Vertex{p.at, {0, 1, 0}, 0, 0, skinned ? std::max(0, Parser::BoneIndex(d, p.bone)) : -1});
    if (!p.name.empty()) level.selectionVertices[static_cast<size_t>(level.Selection(p.name))].push_back(static_cast<int>(level.vertices.size()) - 1);
  };
  // Point levels: one vertex per point, a selection per named point.
  auto points = [&](double resolution, const std::vector<Point>& list) {
    Level level;
    level.resolution = resolution;
    level.skinned = skinned;
    for (const Point& p : list) addPoint(level, p);
    return level;
  };
  if (d.pilotView) {
    Level pilot = visualLevel(0, true);
    pilot.resolution = 1100;
    for (const std::string& name : d.pilotPoints) addPoint(pilot, *Parser::FindPoint(d, name));
    levels.push_back(pilot);
  }
  if (d.cargoView) {
    Level cargo = visualLevel(0, true);
    cargo.resolution = 1200;
    levels.push_back(cargo);
  }
  if (d.gunnerView) {
    Level gunner = visualLevel(0, true);
    gunner.resolution = 1000;
    levels.push_back(gunner);
  }
  if (!d.points.empty()) levels.push_back(points(1e15, d.points));
  if (!d.pathPoints.empty()) {
    // The path level: its points, and the triangles whose edges join them.
    Level paths = points(4e15, d.pathPoints);
    for (const auto& face : d.pathFaces) {
      Triangle t;
      for (int k = 0; k < 3; k++) t.v[k] = Parser::PathPointIndex(d, face[static_cast<size_t>(k)]);
      paths.faces.push_back(t);
    }
    levels.push_back(paths);
  }
  if (!d.contacts.empty()) levels.push_back(points(2e15, d.contacts));
  std::stable_sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) { return a.resolution < b.resolution; });
  return levels;
}

// ---------------------------------------------------------------------------------------------
// Writing.

class Out {
public:
  std::vector<uint8_t> data;
  void U8(uint8_t v) { data.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(double d) {
    const float v = static_cast<float>(d);
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Vec(V3 v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Str(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    U8(0);
  }
  void Raw(const std::vector<uint8_t>& b) { data.insert(data.end(), b.begin(), b.end()); }
  // An array's bytes: as they are below 1,024 bytes, else one LZO1X stream.
  bool Block(const std::vector<uint8_t>& b) {
    if (b.size() < kCompressFrom) {
      Raw(b);
      return true;
    }
    std::vector<uint8_t> packed(b.size() + b.size() / 16 + 67);
    std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
    lzo_uint size = packed.size();
    if (lzo1x_999_compress(b.data(), b.size(), packed.data(), &size, work.data()) != LZO_E_OK) return false;
    packed.resize(size);
    Raw(packed);
    return true;
  }
  bool Compressed(int32_t count, const std::vector<uint8_t>& b) {
    I32(count);
    return Block(b);
  }
  // One element when all are equal, else the whole array.
  bool Condensed(const std::vector<std::vector<uint8_t>>& elements) {
    I32(static_cast<int32_t>(elements.size()));
    if (!elements.empty() && std::all_of(elements.begin(), elements.end(), [&](const auto& e) { return e == elements[0]; })) {
      U8(1);
      Raw(elements[0]);
      return true;
    }
    U8(0);
    std::vector<uint8_t> all;
    for (const auto& e : elements) all.insert(all.end(), e.begin(), e.end());
    return Block(all);
  }
};

std::vector<uint8_t> Bytes32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

uint32_t PackNormal(V3 n) {
  // The stored fields are the negated vector in 10-bit fields.
  auto field = [](double c) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(-511.0 * c)), -511, 511)) & 0x3FFu; };
  return field(n.x) | (field(n.y) << 10) | (field(n.z) << 20);
}

int16_t PackUV(double c, double low, double high) {
  const long s = std::lround((c - low) / (high - low) * 65534.0 - 32767.0);
  return static_cast<int16_t>(std::clamp(s, -32767L, 32767L));
}

// Where each described bone stands in the skeleton the program builds from the bone list: the
// list walked in pre-order (roots and each bone's children in the order they are listed), so a
// bone listed after its parent's later siblings (a face bone under the head listed after the
// arms) comes right after its parent's earlier children. The level's bones keep the list's order.
std::vector<int> SkeletonOrderOfBones(const Description& d) {
  const int n = static_cast<int>(d.bones.size());
  std::vector<int> parent(n, -1);
  for (int i = 0; i < n; i++) {
    if (!d.bones[i].second.empty()) parent[i] = Parser::BoneIndex(d, d.bones[i].second);
  }
  std::vector<int> order(n, -1);
  int next = 0;
  std::vector<int> stack;
  for (int root = n - 1; root >= 0; root--) {
    if (parent[root] < 0) stack.push_back(root);
  }
  while (!stack.empty()) {
    const int bone = stack.back();
    stack.pop_back();
    order[bone] = next++;
    for (int child = n - 1; child >= 0; child--) {
      if (parent[child] == bone) stack.push_back(child);
    }
  }
  return order;
}

bool WriteLevel(Out& out, Level& level, const Description& d) {
  // The selections with sections of their own, and each face's membership of them.
  std::vector<int> sectioned;
  for (const std::string& name : d.sectionSelections) {
    for (size_t s = 0; s < level.selectionNames.size(); s++)
      if (level.selectionNames[s] == name) sectioned.push_back(static_cast<int>(s));
  }
  auto membership = [&](const Triangle& f) {
    uint32_t bits = 0;
    for (size_t k = 0; k < sectioned.size() && k < 32; k++)
      if (std::find(f.selections.begin(), f.selections.end(), sectioned[k]) != f.selections.end()) bits |= 1u << k;
    return bits;
  };
  // Faces sorted by texture, then by membership: one section per texture and membership.
  std::vector<size_t> order(level.faces.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Triangle& x = level.faces[a];
    const Triangle& y = level.faces[b];
    if (x.texture != y.texture) return x.texture < y.texture;
    return membership(x) < membership(y);
  });
  std::vector<Triangle> faces;
  for (size_t i : order) faces.push_back(level.faces[i]);
  std::vector<int> textures;  // the level's textures: indices into the description's
  auto isMaterial = [&](int t) {
    const std::string& file = d.textures[static_cast<size_t>(t)].second;
    return file.size() > 6 && file.compare(file.size() - 6, 6, ".kvmat") == 0;
  };
  for (const Triangle& f : faces)
    if (f.texture >= 0 && !isMaterial(f.texture) && std::find(textures.begin(), textures.end(), f.texture) == textures.end())
      textures.push_back(f.texture);
  const size_t n = level.vertices.size();
  if (n > 32767) return false;

  // Proxies.
  const std::vector<int> skeletonOrder = SkeletonOrderOfBones(d);
  out.I32(static_cast<int32_t>(level.proxies.size()));
  for (size_t k = 0; k < level.proxies.size(); k++) {
    const Proxy& p = level.proxies[k];
    out.Str(p.name);
    const double a = p.yaw * kPi / 180;
    const double m[12] = {std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a), p.at.x, p.at.y, p.at.z};
    for (double v : m) out.F32(v);
    out.I32(static_cast<int32_t>(p.index > 0 ? p.index : static_cast<int>(k) + 1));
    out.I32(level.proxySelections[k]);
    // The proxy's bone by its place in the skeleton's order.
    const int bone = level.skinned && !p.bone.empty() ? Parser::BoneIndex(d, p.bone) : -1;
    out.I32(bone >= 0 ? skeletonOrder[static_cast<size_t>(bone)] : -1);
    out.I32(-1);
  }
  // Bone maps: each described bone is its own sub-skeleton bone, mapped to its place in the
  // skeleton's order.
  const int bones = level.skinned ? static_cast<int>(d.bones.size()) : 0;
  std::vector<int> levelBoneOf(bones, 0);
  out.I32(bones);
  for (int b = 0; b < bones; b++) {
    out.I32(skeletonOrder[b]);
    levelBoneOf[skeletonOrder[b]] = b;
  }
  out.I32(bones);
  for (int b = 0; b < bones; b++) {
    out.I32(1);
    out.I32(levelBoneOf[b]);
  }
  out.I32(static_cast<int32_t>(n));
  double area = 0;
  for (const Triangle& f : faces) area += 0.5 * FaceArea2(level.vertices, f);
  out.F32(area);
  // The hints: every vertex's clip flags ORed and ANDed.
  std::vector<uint32_t> clipFlags;
  for (const Vertex& x : level.vertices) clipFlags.push_back(x.clip);
  uint32_t orHint = 0, andHint = clipFlags.empty() ? 0u : ~0u;
  for (uint32_t c : clipFlags) {
    orHint |= c;
    andHint &= c;
  }
  out.U32(orHint);
  out.U32(andHint);
  V3 low{0, 0, 0}, high{0, 0, 0}, centre;
  double radius = 0;
  if (n > 0) {
    low = high = level.vertices[0].p;
    for (const Vertex& v : level.vertices) {
      low = {std::min(low.x, v.p.x), std::min(low.y, v.p.y), std::min(low.z, v.p.z)};
      high = {std::max(high.x, v.p.x), std::max(high.y, v.p.y), std::max(high.z, v.p.z)};
    }
    centre = (low + high) * 0.5;
    for (const Vertex& v : level.vertices) radius = std::max(radius, Length(v.p - centre));
  }
  out.Vec(low);
  out.Vec(high);
  out.Vec(centre);
  out.F32(radius);
  out.I32(static_cast<int32_t>(textures.size()));
  for (int t : textures) out.Str(d.textures[static_cast<size_t>(t)].second);
  out.I32(0);  // no materials
  out.Compressed(0, {});  // point maps
  out.Compressed(0, {});
  // Faces.
  // Each face's byte offset in the level's face list (one past the last at the end).
  std::vector<size_t> faceOffset(faces.size() + 1, 0);
  for (size_t i = 0; i < faces.size(); i++) faceOffset[i + 1] = faceOffset[i] + faces[i].Bytes();
  out.I32(static_cast<int32_t>(faces.size()));
  out.I32(static_cast<int32_t>(faceOffset.back()));
  out.U16(0);
  for (const Triangle& f : faces) {
    out.U8(static_cast<uint8_t>(f.n));
    for (int k = 0; k < f.n; k++) out.U16(static_cast<uint16_t>(f.v[k]));
  }
  // Sections.
  std::vector<std::pair<size_t, size_t>> sections;
  for (size_t i = 0; i < faces.size();) {
    size_t j = i;
    while (j < faces.size() && faces[j].texture == faces[i].texture && membership(faces[j]) == membership(faces[i])) j++;
    sections.push_back({i, j});
    i = j;
  }
  // A level of dots alone: one untextured section over no faces, which draws every point.
  const bool dotsOnly = faces.empty() && n > 0;
  if (dotsOnly) sections.push_back({0, 0});
  out.I32(static_cast<int32_t>(sections.size()));
  for (const auto& [beg, end] : sections) {
    out.I32(static_cast<int32_t>(faceOffset[beg]));
    out.I32(static_cast<int32_t>(faceOffset[end]));
    out.I32(0);
    out.I32(0);
    out.I32(0);
    const int texture = dotsOnly ? -1 : faces[beg].texture;
    const bool material = texture >= 0 && isMaterial(texture);
    const int16_t index = texture < 0 || material ? int16_t(-1) : static_cast<int16_t>(std::find(textures.begin(), textures.end(), texture) - textures.begin());
    out.U16(static_cast<uint16_t>(index));
    out.U32(0);   // special flags
    out.I32(-1);  // no material record
    // The material file, by name: the part's own, or the model's for a textured section.
    out.Str(material ? d.textures[static_cast<size_t>(texture)].second : texture < 0 ? std::string() : d.material);
    // The section's world area over its texture area (square metres a whole texture covers),
    // which sets the texture detail the section asks for at a distance.
    double area = 0, uvArea = 0;
    for (size_t i = beg; i < end; i++) {
      area += 0.5 * FaceArea2(level.vertices, faces[i]);
      uvArea += 0.5 * FaceUVArea2(level.vertices, faces[i]);
    }
    out.I32(1);
    out.F32(uvArea > 1e-12 ? area / uvArea : 1.0);
  }
  // Named selections.
  out.I32(static_cast<int32_t>(level.selectionNames.size()));
  for (size_t s = 0; s < level.selectionNames.size(); s++) {
    out.Str(level.selectionNames[s]);
    std::vector<uint8_t> faceBytes, pointBytes;
    int32_t faceCount = 0;
    for (size_t i = 0; i < faces.size(); i++)
      if (std::find(faces[i].selections.begin(), faces[i].selections.end(), static_cast<int>(s)) != faces[i].selections.end()) {
        faceBytes.push_back(static_cast<uint8_t>(i));
        faceBytes.push_back(static_cast<uint8_t>(i >> 8));
        faceCount++;
      }
    for (int v : level.selectionVertices[s]) {
      pointBytes.push_back(static_cast<uint8_t>(v));
      pointBytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    if (!out.Compressed(faceCount, faceBytes)) return false;
    out.Compressed(0, {});  // face weights
    // A selection with sections of its own lists them; the others leave them to the reader.
    const bool ownSections = std::find(sectioned.begin(), sectioned.end(), static_cast<int>(s)) != sectioned.end();
    std::vector<uint8_t> sectionBytes;
    int32_t sectionCount = 0;
    if (ownSections) {
      for (size_t k = 0; k < sections.size(); k++) {
        if (dotsOnly) continue;
        const Triangle& first = faces[sections[k].first];
        if (std::find(first.selections.begin(), first.selections.end(), static_cast<int>(s)) == first.selections.end()) continue;
        for (int b = 0; b < 4; b++) sectionBytes.push_back(static_cast<uint8_t>(k >> (8 * b)));
        sectionCount++;
      }
    }
    out.U8(ownSections ? 1 : 0);
    if (!out.Compressed(sectionCount, sectionBytes)) return false;
    if (!out.Compressed(static_cast<int32_t>(level.selectionVertices[s].size()), pointBytes)) return false;
    out.Compressed(0, {});  // point weights
  }
  out.I32(static_cast<int32_t>(level.properties.size()));
  for (const auto& [name, value] : level.properties) {
    out.Str(name);
    out.Str(value);
  }
  out.I32(0);  // keyframes
  out.U32(0xFF808080u);
  out.U32(0xFF909090u);
  out.U32(0);  // special flags
  out.U8(level.skinned && bones == 1 ? 1 : 0);

  // Vertex data.
  Out v;
  std::vector<std::vector<uint8_t>> clipBytes;
  for (uint32_t c : clipFlags) clipBytes.push_back(Bytes32(c));
  if (!v.Condensed(clipBytes)) return false;
  double minU = 0, minV = 0, maxU = 1, maxV = 1;
  if (n > 0) {
    minU = maxU = level.vertices[0].u;
    minV = maxV = level.vertices[0].v;
    for (const Vertex& x : level.vertices) {
      minU = std::min(minU, x.u);
      maxU = std::max(maxU, x.u);
      minV = std::min(minV, x.v);
      maxV = std::max(maxV, x.v);
    }
    maxU = std::max(maxU, minU + 1.0);
    maxV = std::max(maxV, minV + 1.0);
  }
  v.F32(minU);
  v.F32(minV);
  v.F32(maxU);
  v.F32(maxV);
  std::vector<std::vector<uint8_t>> uvs;
  for (const Vertex& x : level.vertices) {
    const int16_t pu = PackUV(x.u, minU, maxU), pv = PackUV(x.v, minV, maxV);
    uvs.push_back({uint8_t(pu), uint8_t(uint16_t(pu) >> 8), uint8_t(pv), uint8_t(uint16_t(pv) >> 8)});
  }
  if (!v.Condensed(uvs)) return false;
  v.I32(1);  // one UV set
  std::vector<uint8_t> positions;
  Out p;
  for (const Vertex& x : level.vertices) p.Vec(x.p);
  if (!v.Compressed(static_cast<int32_t>(n), p.data)) return false;
  std::vector<std::vector<uint8_t>> normals;
  for (const Vertex& x : level.vertices) normals.push_back(Bytes32(PackNormal(x.n)));
  if (!v.Condensed(normals)) return false;
  v.Compressed(0, {});  // no tangents
  if (level.skinned) {
    Out w;
    for (const Vertex& x : level.vertices) {
      w.I32(1);
      w.U8(static_cast<uint8_t>(std::max(0, x.bone)));
      w.U8(255);
      for (int k = 0; k < 3; k++) {
        w.U8(255);
        w.U8(0);
      }
    }
    if (!v.Compressed(static_cast<int32_t>(n), w.data)) return false;
  } else {
    v.Compressed(0, {});
  }
  v.Compressed(0, {});  // no neighbours
  out.I32(static_cast<int32_t>(4 + v.data.size()));
  out.Raw(v.data);
  return true;
}

// The inverse of the inertia tensor about the centre of mass, in kg m^2: the mass shared evenly
// by the geometry level's points (the program spreads mass over those points too), or a solid
// box of the model's bounds when there is no geometry level or its points lie in a plane.
std::array<double, 9> InverseInertia(const std::vector<Level>& levels, double mass, V3 center, V3 low, V3 high) {
  double t[3][3] = {};
  const Level* geometry = nullptr;
  for (const Level& l : levels) {
    if (l.resolution == 1e13 && !l.vertices.empty()) geometry = &l;
  }
  if (geometry) {
    const double share = mass / static_cast<double>(geometry->vertices.size());
    for (const Vertex& v : geometry->vertices) {
      const V3 r = v.p - center;
      const double c[3] = {r.x, r.y, r.z};
      const double r2 = Dot(r, r);
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) t[i][j] += share * ((i == j ? r2 : 0.0) - c[i] * c[j]);
    }
  }
  double det = t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
               t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
  const double scale = mass * mass * mass * 1e-9;
  if (!(std::fabs(det) > scale)) {
    const V3 s = high - low;
    const double x2 = std::max(s.x * s.x, 0.01), y2 = std::max(s.y * s.y, 0.01), z2 = std::max(s.z * s.z, 0.01);
    const double k = (mass > 0 ? mass : 1.0) / 12.0;
    for (auto& row : t) row[0] = row[1] = row[2] = 0;
    t[0][0] = k * (y2 + z2);
    t[1][1] = k * (x2 + z2);
    t[2][2] = k * (x2 + y2);
    det = t[0][0] * t[1][1] * t[2][2];
  }
  std::array<double, 9> inv{};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      // The cofactor of (j, i) over the determinant; the tensor is symmetric, so the order of
      // the nine values does not matter.
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      inv[static_cast<size_t>(i * 3 + j)] = (t[r0][c0] * t[r1][c1] - t[r0][c1] * t[r1][c0]) / det;
    }
  }
  return inv;
}

bool WriteModel(const Description& d, const fs::path& path) {
  std::vector<Level> levels = BuildLevels(d);
  if (d.turned) {
    for (Level& l : levels)
      for (Vertex& v : l.vertices) {
        v.p = V3{-v.p.x, v.p.y, -v.p.z};
        v.n = V3{-v.n.x, v.n.y, -v.n.z};
      }
  }
  const int n = static_cast<int>(levels.size());
  Out out;
  for (char c : std::string("ODOL")) out.U8(static_cast<uint8_t>(c));
  out.I32(kVersion);
  out.I32(n);
  for (const Level& l : levels) out.F32(l.resolution);
  // Bounds of every level and of the visual ones.
  V3 low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30}, visualLow = low, visualHigh = high;
  double radius = 0;
  for (const Level& l : levels)
    for (const Vertex& v : l.vertices) {
      low = {std::min(low.x, v.p.x), std::min(low.y, v.p.y), std::min(low.z, v.p.z)};
      high = {std::max(high.x, v.p.x), std::max(high.y, v.p.y), std::max(high.z, v.p.z)};
      radius = std::max(radius, Length(v.p));
      if (l.resolution < 900) {
        visualLow = {std::min(visualLow.x, v.p.x), std::min(visualLow.y, v.p.y), std::min(visualLow.z, v.p.z)};
        visualHigh = {std::max(visualHigh.x, v.p.x), std::max(visualHigh.y, v.p.y), std::max(visualHigh.z, v.p.z)};
      }
    }
  out.I32(0);           // special
  out.F32(radius);      // bounding sphere about the origin
  out.F32(radius);      // geometry sphere
  out.I32(0);           // remarks
  out.U32(0);           // and hints
  out.U32(0x100);       // or hints
  out.Vec((low + high) * 0.5);  // aiming centre
  out.U32(0xFF808080u);
  out.U32(0xFF909090u);
  out.F32(0.0);  // view density
  out.Vec(low);
  out.Vec(high);
  out.Vec(visualLow);
  out.Vec(visualHigh);
  out.Vec({0, 0, 0});  // bounding centre
  out.Vec({0, 0, 0});  // geometry centre
  const V3 centerOfMass{0, (low.y + high.y) * 0.5, 0};
  out.Vec(centerOfMass);
  for (double m : InverseInertia(levels, d.mass, centerOfMass, low, high)) out.F32(m);
  out.U8(0);  // auto centre
  out.U8(0);  // lock centre
  out.U8(1);  // can occlude
  out.U8(1);  // can be occluded
  out.F32(-40.0);  // thermal: half-time minimum and maximum, ...
  out.F32(60.0);
  out.F32(0.0);
  out.F32(0.0);
  out.F32(0.0);
  out.F32(0.0);
  out.U8(0);       // force non-alpha
  out.I32(0);      // shadow buffer source
  out.U8(0);       // prefer shadow volume
  out.F32(3.4028235e38);  // shadow offset unset
  out.U8(d.animated ? 1 : 0);  // animated on the processor
  if (!d.bones.empty()) {
    out.Str(d.skeleton);
    out.U8(0);  // not discrete
    out.I32(static_cast<int32_t>(d.bones.size()));
    for (const auto& [bone, parent] : d.bones) {
      out.Str(bone);
      out.Str(parent);
    }
    out.Str("");
  } else {
    out.Str("");
  }
  out.U8(4);  // map type
  out.Compressed(0, {});  // mass points
  out.F32(d.mass);
  out.F32(d.mass > 0 ? 1.0 / d.mass : 0.0);
  out.F32(200.0);  // armour
  out.F32(1.0 / 200.0);
  for (int i = 0; i < 12; i++) out.U8(0xFF);  // special level indices (recomputed)
  out.I32(n);  // no visual level is the shadow volume's source
  out.U8(0);
  out.Str(d.modelClass);
  out.Str(d.damage);
  out.U8(0);  // not frequent
  out.I32(0);  // obsolete names
  out.U8(0);   // no animations
  std::vector<Out> blocks(static_cast<size_t>(n));
  for (int i = 0; i < n; i++)
    if (!WriteLevel(blocks[static_cast<size_t>(i)], levels[static_cast<size_t>(i)], d)) return false;
  size_t at = out.data.size() + 9 * static_cast<size_t>(n);
  std::vector<int32_t> starts, ends;
  for (const Out& b : blocks) {
    starts.push_back(static_cast<int32_t>(at));
    at += b.data.size();
    ends.push_back(static_cast<int32_t>(at));
  }
  for (int32_t s : starts) out.I32(s);
  for (int32_t e : ends) out.I32(e);
  for (int i = 0; i < n; i++) out.U8(1);  // every level loaded with the model
  for (const Out& b : blocks) out.Raw(b.data);
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data.data()), static_cast<std::streamsize>(out.data.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: modelbuild <description>... <folder>\n");
    return 2;
  }
  if (lzo_init() != LZO_E_OK) {
    std::fprintf(stderr, "modelbuild: LZO does not start\n");
    return 1;
  }
  const fs::path folder = argv[argc - 1];
  for (int i = 1; i < argc - 1; i++) {
    Description d;
    if (!Parser(argv[i]).Parse(d)) return 1;
    fs::path name = fs::path(argv[i]);
    name = name.is_relative() ? name : name.filename();
    name.replace_extension(".t3d");
    if (!WriteModel(d, folder / name)) {
      std::fprintf(stderr, "modelbuild: %s: cannot be written\n", (folder / name).string().c_str());
      return 1;
    }
  }
  return 0;
}
