#pragma once

// CListBoxContainer: the rows of a list box, each a text with an integer value and a data text
// that the display reading the choice acts on. The drawing and the selection belong to the
// control that holds the container.
//
// Main thread only.

#include <string>
#include <vector>

#include "core/strings/rstring.hpp"

class CListBoxContainer {
public:
  virtual ~CListBoxContainer() = default;

  // Appends a row; its index (rows are never refused here, -1 is kept for controls that are full).
  virtual int AddString(const RStringCT& text) {
    rows_.push_back(Row{text, 0, RStringCT()});
    return static_cast<int>(rows_.size()) - 1;
  }
  int Size() const { return static_cast<int>(rows_.size()); }
  // Row accessors; an index outside the rows reads empty and writes nothing.
  RStringCT GetText(int row) const { return Valid(row) ? rows_[static_cast<size_t>(row)].text : RStringCT(); }
  int GetValue(int row) const { return Valid(row) ? rows_[static_cast<size_t>(row)].value : 0; }
  RStringCT GetData(int row) const { return Valid(row) ? rows_[static_cast<size_t>(row)].data : RStringCT(); }
  void SetValue(int row, int value) {
    if (Valid(row)) rows_[static_cast<size_t>(row)].value = value;
  }
  void SetData(int row, const RStringCT& data) {
    if (Valid(row)) rows_[static_cast<size_t>(row)].data = data;
  }
  void Clear() { rows_.clear(); }

private:
  struct Row {
    RStringCT text;
    int value;
    RStringCT data;
  };
  bool Valid(int row) const { return row >= 0 && row < Size(); }
  std::vector<Row> rows_;
};
