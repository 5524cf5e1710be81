#pragma once

// The named properties of one level while a reader sets many of them (a model file can hold
// thousands): each Set replaces the property of an equal name as Shape::SetProperty does, found
// through a hash table instead of a scan of the list. The index is the reader's, for the length
// of the read; the level's list must change through it alone meanwhile.

#include "core/containers/map_string_to_class.hpp"
#include "core/strings/rstring_pool.hpp"

class Shape;

class PropertyIndex {
public:
  // Indexes the properties the level holds already.
  explicit PropertyIndex(Shape& level);
  PropertyIndex(const PropertyIndex&) = delete;
  PropertyIndex& operator=(const PropertyIndex&) = delete;

  // As Shape::SetProperty (name and value stored in lower case; the name found as given).
  void Set(const char* name, const char* value);

private:
  // A stored name and the first property that has it.
  struct Item {
    RStringPooled name;
    int index = -1;
    const char* GetKey() const { return name.CStr(); }
  };
  Shape& level_;
  MapStringToClass<Item> names_;
};
