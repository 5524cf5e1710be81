#pragma once

// Filters of collision and visibility queries that leave out the querying objects themselves:
// an object, what is attached to it and what it is attached to (a rider on a vehicle, the
// vehicle under a rider).
//
// Main thread only.

class Object;

// True when the object is null (so is the other), or is neither the other object, nor the
// object the other is attached to, nor attached to the other.
bool CheckUnrelatedObject(const Object* object, const Object* other);

class FilterIgnoreOne {
public:
  // Accepts everything when no object is ignored.
  explicit FilterIgnoreOne(const Object* ignore) : ignore_(ignore) {}
  // False for the ignored object, an object attached to it and the object it is attached to.
  bool operator()(const Object& object) const;

private:
  const Object* ignore_;
};

class FilterIgnoreTwo {
public:
  FilterIgnoreTwo(const Object* ignore1, const Object* ignore2) : first_(ignore1), second_(ignore2) {}
  // Accepted only when both single filters accept it.
  bool operator()(const Object& object) const { return first_(object) && second_(object); }

private:
  FilterIgnoreOne first_;
  FilterIgnoreOne second_;
};
