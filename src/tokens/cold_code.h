// Marks a region of a source file as cold code: compiled without optimisation whatever the
// build's level, because every user of the plug-in compiles the core, while the code in the
// region runs rarely (errors, the `select!` helpers) or on a few tokens per call (attribute
// arguments, literals, types and patterns, `crate` paths).
//
// Put `VANTOR_COLD_CODE_BEGIN` after a file's includes and `VANTOR_COLD_CODE_END` at its end,
// so that the inline and template code of the headers keeps the build's level. Defining
// `VANTOR_OPTIMIZE_COLD_CODE` compiles the regions at the build's level too (for comparison).
//
// The plug-in's build script compiles the cold sources in a unit of their own at -O0 (and the
// hot ones at -O1, see `HOT` in build.rs), so there their regions change nothing; they keep the
// same code unoptimised where every source is compiled at one level: the tests', tools' and
// benchmarks' builds, and a build of the core as one unit. A region in a hot source (the faults
// of quoting, of the wire codec and of the host) keeps code that runs only on a fault
// unoptimised in the plug-in's build too: there the quoting's saved clang 14 29M of the 1862M
// instructions of its optimised unit, the codec's and the host's 50M of 1833M. Measured with g++ 12 on
// the core as one unit at -O1 (user s, mean of 3, load about 2): 7.15 s with every region
// optimised, 5.74 s with the regions unoptimised.
#pragma once

#if defined(VANTOR_OPTIMIZE_COLD_CODE)
#define VANTOR_COLD_CODE_BEGIN
#define VANTOR_COLD_CODE_END
#elif defined(__clang__)
#define VANTOR_COLD_CODE_BEGIN _Pragma("clang optimize off")
#define VANTOR_COLD_CODE_END _Pragma("clang optimize on")
#elif defined(__GNUC__)
#define VANTOR_COLD_CODE_BEGIN _Pragma("GCC push_options") _Pragma("GCC optimize(\"O0\")")
#define VANTOR_COLD_CODE_END _Pragma("GCC pop_options")
#elif defined(_MSC_VER)
// `on` returns to the optimisation that the command line asked for.
#define VANTOR_COLD_CODE_BEGIN __pragma(optimize("", off))
#define VANTOR_COLD_CODE_END __pragma(optimize("", on))
#else
#define VANTOR_COLD_CODE_BEGIN
#define VANTOR_COLD_CODE_END
#endif
