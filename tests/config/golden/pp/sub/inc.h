/* Shows the name of an included file and a macro defined inside it. */
fromInclude = __FILE__;
#define INC_ONLY 5
inc = INC_ONLY;
