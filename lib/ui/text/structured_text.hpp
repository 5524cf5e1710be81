#pragma once

// Structured text: a tree of text nodes that titles, hints and dialogs show. A structured node
// holds children in order; a plain-text node holds a text; an image node names its picture by
// the attribute "image"; a line break holds nothing. Every node may carry attributes (name and
// value, names without case). Trees are shared by counted references.
//
// Main thread only.

#include <string>
#include <utility>
#include <vector>

#include "core/containers/ref_count.hpp"

class INode : public RefCount {
public:
  // The node's class name ("NodeStructured", "TextASCII", "TextImage", "TextBreak").
  virtual const char* GetClassName() const = 0;
  // The same node class with equal attributes (an attribute set on one side only makes them
  // differ); structured nodes also need equal children pair by pair, plain-text nodes the same
  // text, letter case included.
  virtual bool IsEqualTo(const INode& other) const;
  // Appends the node's text without its formatting.
  virtual void AppendPlainText(std::string& out) const = 0;
  // Appends a child; false (and nothing kept) for a node that holds none, and for a child whose
  // tree is kMaxTextDepth deep already (logged), so that walking a tree stays shallow.
  virtual bool AddChild(INode* child) { return false; }
  // The levels of nodes below this one (0 for a node without children).
  virtual int Height() const { return 0; }

  void SetAttribute(const char* name, const char* value);
  // The attribute's value; null when it is not set.
  const char* GetAttribute(const char* name) const;

private:
  std::vector<std::pair<std::string, std::string>> attributes_;
};

class NodeStructured : public INode {
public:
  const char* GetClassName() const override { return "NodeStructured"; }
  bool IsEqualTo(const INode& other) const override;
  void AppendPlainText(std::string& out) const override;
  bool AddChild(INode* child) override;
  int Height() const override { return height_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  INode* GetChild(int i) const { return children_[i].GetRef(); }

private:
  std::vector<Ref<INode>> children_;
  int height_ = 0;
};

class TextASCII : public INode {
public:
  explicit TextASCII(std::string text) : text_(std::move(text)) {}
  const char* GetClassName() const override { return "TextASCII"; }
  bool IsEqualTo(const INode& other) const override;
  void AppendPlainText(std::string& out) const override { out += text_; }
  const std::string& GetText() const { return text_; }

private:
  std::string text_;
};

class TextImage : public INode {
public:
  const char* GetClassName() const override { return "TextImage"; }
  void AppendPlainText(std::string&) const override {}
};

class TextBreak : public INode {
public:
  const char* GetClassName() const override { return "TextBreak"; }
  void AppendPlainText(std::string& out) const override { out += '\n'; }
};

// The deepest tree a node accepts as a child.
constexpr int kMaxTextDepth = 256;

// Node makers; each appends the new node to `parent` when one is given.
// A root (or a structured child); with `markup`, its content parsed from the text: "<br/>" a
// line break, "<img image='name'/>" an image, "<t attr='v'>...</t>" (any tag name) a structured
// child with those attributes, "&lt;", "&gt;", "&amp;", "&quot;", "&apos;" the characters, all
// else plain text. Tags nest at most kMaxMarkupDepth deep (deeper ones are read as plain text);
// a tag that never closes keeps its content; a stray end tag is dropped.
constexpr int kMaxMarkupDepth = 32;
Ref<INode> CreateTextStructured(INode* parent, const char* markup = nullptr);
Ref<INode> CreateTextASCII(INode* parent, const char* text);
Ref<INode> CreateTextImage(INode* parent, const char* image);
Ref<INode> CreateTextBreak(INode* parent);
void SetTextAttribute(INode* node, const char* name, const char* value);

// The plain text of a tree ("" for none).
std::string GetPlainText(const INode* root);
