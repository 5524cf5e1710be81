// Macros with and without arguments, stringizing, pasting, an include and nested conditionals,
// with entries that show what they give.
#define SCALE 2
#define MUL(a, b) ((a) * (b) * SCALE)
#define STR(x) #x
#define CAT(a, b) a##b
   indented = MUL(3, g(1, 2));
name = STR(abc); CAT(my,Var) = __LINE__;
#include "sub\inc.h"
after = SCALE; /* a block
comment */ next = 1; // trailing
#ifdef SCALE
  scaled = 1;
#else
  scaled = 0;
#endif
#ifndef SCALE
#ifdef OTHER
  hidden = 1;
#endif
  shown = "the inner endif ended the skipped block";
joined = 1 + \
2;
