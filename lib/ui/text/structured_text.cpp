/*
 * Builds trees of counted text nodes, from markup or node by node, and edits, compares and
 * flattens them. CreateTextStructured makes a node and lets MarkupReader walk the text once, with
 * a stack of open nodes and a run of pending plain text. The reader adds children through the same
 * Create functions that callers use, and these go through Attach to the parent's AddChild.
 * IsEqualTo and AppendPlainText then recurse down the finished tree.
 */
#include "ui/text/structured_text.hpp"

#include <cstring>
#include <strings.h>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The reference is taken before AddChild, so a node the parent refuses still reaches the caller
// alive.
Ref<INode> Attach(INode* parent, INode* node) {
  Ref<INode> held(node);
  if (parent) parent->AddChild(node);
  return held;
}

// The markup reader: a cursor over the text, appending to the node on top.
class MarkupReader {
public:
  explicit MarkupReader(const char* text) : c_(text) {}

  void Read(INode* root) {
    // Raw pointers suffice here: the caller holds the root and each open node is held by its
    // parent.
    std::vector<INode*> open = {root};
    std::string run;
    // Must run before a node is added, or the text in front of a tag would land behind it.
    auto flush = [&] {
      if (!run.empty()) CreateTextASCII(open.back(), run.c_str());
      run.clear();
    };
    while (*c_) {
      if (*c_ == '&') {
        run += Entity();
        continue;
      }
      if (*c_ != '<') {
        run += *c_++;
        continue;
      }
      const char* start = c_;
      Tag tag;
      if (!ReadTag(tag)) {
        // No tag after all: go back and take only the "<" as text, so the rest is read afresh. In
        // "a < b" the name is empty and the "<" stays.
        c_ = start;
        run += *c_++;
        continue;
      }
      flush();
      if (tag.closing) {
        // Closes the innermost open tag of that name; a stray end tag is dropped.
        for (size_t i = open.size(); i-- > 1;) {
          // The root has no name, so names_[i - 1] belongs to open[i]. Closing also drops the
          // unclosed tags inside: at "</a>" in "<a><b>x</a>" the match is i = 1 and only the root
          // stays open.
          if (strcasecmp(names_[i - 1].c_str(), tag.name.c_str()) == 0) {
            open.resize(i);
            names_.resize(i - 1);
            break;
          }
        }
        continue;
      }
      if (strcasecmp(tag.name.c_str(), "br") == 0) {
        CreateTextBreak(open.back());
        continue;
      }
      if (strcasecmp(tag.name.c_str(), "img") == 0) {
        Ref<INode> image = CreateTextImage(open.back(), "");
        // The empty "image" set by CreateTextImage is replaced when the tag brings its own.
        for (const auto& [name, value] : tag.attributes) image->SetAttribute(name.c_str(), value.c_str());
        continue;
      }
      // The root counts in open, so 32 open tags make a size of 33 and the next tag is kept as its
      // raw text. Breaks and images were handled above and work at any depth.
      if (open.size() > static_cast<size_t>(kMaxMarkupDepth)) {
        run.append(start, c_);
        continue;
      }
      Ref<INode> node = CreateTextStructured(open.back());
      for (const auto& [name, value] : tag.attributes) node->SetAttribute(name.c_str(), value.c_str());
      if (!tag.empty) {
        open.push_back(node.GetRef());
        names_.push_back(tag.name);
      }
    }
    flush();
  }

private:
  struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    bool closing = false;
    bool empty = false;
  };

  static bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }
  void Spaces() {
    while (*c_ == ' ' || *c_ == '\t' || *c_ == '\r' || *c_ == '\n') c_++;
  }
  std::string Name() {
    std::string name;
    while (NameChar(*c_)) name += *c_++;
    return name;
  }

  // "<name a='v' b="v"/>" or "</name>"; false (cursor anywhere) when the text is no tag.
  bool ReadTag(Tag& tag) {
    c_++;
    if (*c_ == '/') {
      tag.closing = true;
      c_++;
    }
    tag.name = Name();
    if (tag.name.empty()) return false;
    for (;;) {
      Spaces();
      if (*c_ == '>') {
        c_++;
        return true;
      }
      // c_[1] is read only after a "/", so the look-ahead cannot pass the terminator.
      if (c_[0] == '/' && c_[1] == '>' && !tag.closing) {
        tag.empty = true;
        c_ += 2;
        return true;
      }
      std::string name = Name();
      // An end tag may hold nothing but its name and spaces; "</t a='v'>" is read as text.
      if (name.empty() || tag.closing) return false;
      Spaces();
      if (*c_ != '=') return false;
      c_++;
      Spaces();
      const char quote = *c_;
      if (quote != '\'' && quote != '"') return false;
      c_++;
      std::string value;
      while (*c_ && *c_ != quote) {
        if (*c_ == '&') {
          value += Entity();
        } else {
          value += *c_++;
        }
      }
      // The text ended inside the quotes, so this is no tag.
      if (!*c_) return false;
      c_++;
      tag.attributes.emplace_back(std::move(name), std::move(value));
    }
  }

  // An entity at the cursor, or the "&" alone.
  std::string Entity() {
    static const struct {
      const char* text;
      char c;
    } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& e : kEntities) {
      const size_t n = std::strlen(e.text);
      // Letter case is ignored. The result is not read again, so "&amp;lt;" gives the text "&lt;",
      // and an unknown "&nbsp;" stays as written.
      if (strncasecmp(c_, e.text, n) == 0) {
        c_ += n;
        return std::string(1, e.c);
      }
    }
    c_++;
    return "&";
  }

  const char* c_;
  std::vector<std::string> names_;
};

}  // namespace

// Replacing an existing value keeps names unique without regard to case, which IsEqualTo relies
// on; the spelling first used stays.
void INode::SetAttribute(const char* name, const char* value) {
  for (auto& attribute : attributes_) {
    if (SameName(attribute.first, name)) {
      attribute.second = value;
      return;
    }
  }
  attributes_.emplace_back(name, value);
}

const char* INode::GetAttribute(const char* name) const {
  for (const auto& attribute : attributes_) {
    if (SameName(attribute.first, name)) return attribute.second.c_str();
  }
  return nullptr;
}

bool INode::IsEqualTo(const INode& other) const {
  if (std::strcmp(GetClassName(), other.GetClassName()) != 0) return false;
  // With unique names and equal counts, finding each attribute of this node in the other proves
  // both sets equal, whatever their order. Values compare with case.
  if (attributes_.size() != other.attributes_.size()) return false;
  for (const auto& attribute : attributes_) {
    const char* value = other.GetAttribute(attribute.first.c_str());
    if (!value || attribute.second != value) return false;
  }
  return true;
}

bool NodeStructured::IsEqualTo(const INode& other) const {
  if (!INode::IsEqualTo(other)) return false;
  // The base comparison has already matched the class names, which makes this cast valid.
  const NodeStructured& o = static_cast<const NodeStructured&>(other);
  if (o.children_.size() != children_.size()) return false;
  for (size_t i = 0; i < children_.size(); i++) {
    if (!children_[i]->IsEqualTo(*o.children_[i])) return false;
  }
  return true;
}

void NodeStructured::AppendPlainText(std::string& out) const {
  for (const Ref<INode>& child : children_) child->AppendPlainText(out);
}

bool NodeStructured::AddChild(INode* child) {
  if (!child || child == this) return false;
  // Height is 0 for a leaf, so a child with 255 levels below it is still taken and one with 256 is
  // not.
  if (child->Height() >= kMaxTextDepth) {
    LogMessage("Structured text nested deeper than %d levels: part left out", kMaxTextDepth);
    return false;
  }
  children_.emplace_back(child);
  if (child->Height() + 1 > height_) height_ = child->Height() + 1;
  return true;
}

bool TextASCII::IsEqualTo(const INode& other) const {
  return INode::IsEqualTo(other) && static_cast<const TextASCII&>(other).text_ == text_;
}

Ref<INode> CreateTextStructured(INode* parent, const char* markup) {
  Ref<INode> node = Attach(parent, new NodeStructured());
  if (markup) MarkupReader(markup).Read(node.GetRef());
  return node;
}

Ref<INode> CreateTextASCII(INode* parent, const char* text) { return Attach(parent, new TextASCII(text ? text : "")); }

Ref<INode> CreateTextImage(INode* parent, const char* image) {
  Ref<INode> node = Attach(parent, new TextImage());
  node->SetAttribute("image", image ? image : "");
  return node;
}

Ref<INode> CreateTextBreak(INode* parent) { return Attach(parent, new TextBreak()); }

void SetTextAttribute(INode* node, const char* name, const char* value) {
  if (node) node->SetAttribute(name, value);
}

std::string GetPlainText(const INode* root) {
  std::string text;
  if (root) root->AppendPlainText(text);
  return text;
}
