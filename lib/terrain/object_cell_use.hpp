#pragma once

// Holders of use counts on the object lists of the landscape's grid cells. While a streamed
// landscape holds a use of a cell's list, the cell's static objects stay loaded; the last use
// unloads them, and a list left with neither uses nor objects is freed.
//
// - ObjectListSlot: one cell of the object grid, addressed by its landscape and coordinates (the
//   grid stores the list pointers by value, so the slot reads the pointer afresh each time).
// - ObjectListCellUse: one optional use of a cell's list.
// - ObjectListRectUse: one use of every cell list of a rectangle; copying or assigning takes the
//   new uses before the old ones are dropped, so a cell shared by both rectangles never reaches
//   zero in between.
//
// Without streaming no uses are counted (the lists are the world's only copy of their objects).
// Main thread only.

class Landscape;
class ObjectListFull;

class ObjectListSlot {
public:
  ObjectListSlot() = default;
  ObjectListSlot(Landscape* landscape, int x, int z) : landscape_(landscape), x_(x), z_(z) {}

  // The cell's list or null (also for a slot of no landscape or a cell outside the grid).
  ObjectListFull* Get() const;
  // One more use of the list, when there is one.
  void AddUse() const;
  // Drops one use; at zero the list's static objects are unloaded and a list left unused and
  // empty is freed (the slot then reads null). Always 0.
  int ReleaseUse() const;
  // Frees the list when its use count is not above zero, clearing it first.
  void DestroyIfUnused() const;

  int X() const { return x_; }
  int Z() const { return z_; }

private:
  Landscape* landscape_ = nullptr;
  int x_ = 0, z_ = 0;
};

class ObjectListCellUse {
public:
  ObjectListCellUse() = default;
  // Takes a use of the slot's list.
  explicit ObjectListCellUse(const ObjectListSlot& slot);
  ~ObjectListCellUse() { Release(); }
  ObjectListCellUse(const ObjectListCellUse&) = delete;
  ObjectListCellUse& operator=(const ObjectListCellUse&) = delete;

  bool IsActive() const { return active_; }
  // Drops the use when active; the holder becomes inactive.
  void Release();

private:
  bool active_ = false;
  ObjectListSlot slot_;
};

class ObjectListRectUse {
public:
  ObjectListRectUse() = default;
  // One use of every cell list in [x0, x1) x [z0, z1).
  ObjectListRectUse(Landscape* landscape, int x0, int z0, int x1, int z1);
  ObjectListRectUse(const ObjectListRectUse& other) { Assign(other); }
  ObjectListRectUse& operator=(const ObjectListRectUse& other) {
    Assign(other);
    return *this;
  }
  ~ObjectListRectUse() { Release(); }

  // Uses of the other's rectangle first, then the own rectangle's dropped, then the fields copied.
  void Assign(const ObjectListRectUse& other);
  // Drops the use of every cell list of the rectangle (x outer, z inner) and zeroes the record.
  void Release();

  Landscape* GetLandscape() const { return landscape_; }
  int X0() const { return x0_; }
  int Z0() const { return z0_; }
  int X1() const { return x1_; }
  int Z1() const { return z1_; }

private:
  void AddUses() const;

  Landscape* landscape_ = nullptr;
  int x0_ = 0, z0_ = 0, x1_ = 0, z1_ = 0;
};
