#pragma once

// The two fixed name tables of the compact strings: the common names (class names of frequent
// weapons, magazines, vehicles and equipment, and frequent item names) and the move names (the
// soldier animations). A string item compressed with NCTSmallSigned travels as its place in the
// common-name table + 1, one with NCTStringMove as its place in the move-name table + 1; both
// ends hold the same tables, built into the program, so their contents and order are wire data.
//
// Built once, on first use, and only read after that (any thread).

#include "core/strings/rstring.hpp"

class NetworkNameTable {
public:
  virtual ~NetworkNameTable() = default;
  // The place of the entry whose text equals `name` exactly (letter case included), or -1.
  virtual int Find(const char* name) const = 0;
  // The entry at `index`, which the caller keeps within 0..Size()-1.
  virtual const RStringCT& GetName(int index) const = 0;
  virtual int Size() const = 0;
};

// 443 names.
const NetworkNameTable& CommonNameTable();
// 218 names.
const NetworkNameTable& MoveNameTable();
