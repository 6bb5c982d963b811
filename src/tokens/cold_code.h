// Marks a region of a source file as cold code: compiled without optimisation whatever the
// build's level, because every user of the plug-in compiles the core, while the code in the
// region runs rarely (errors, the `select!` helpers) or on a few tokens per call (attribute
// arguments, literals, types and patterns of a signature, `crate` paths).
//
// Put `VANTOR_COLD_CODE_BEGIN` after a file's includes and `VANTOR_COLD_CODE_END` at its end,
// so that the inline and template code of the headers keeps the build's level. Defining
// `VANTOR_OPTIMIZE_COLD_CODE` compiles the regions at the build's level too (for comparison).
//
// Measured with g++ 12 at -O1 on the core as one unit (the -j1 build; mean user s of 3 runs,
// alternately, load about 2): 7.15 s with every region optimised, 5.74 s with the regions
// unoptimised; as two units on 2 jobs (the -j2 build, with the lighter headers of the same
// change) 4.91 -> 3.93 s wall. Instructions per macro call (bench/cold-build/run-cost/run.sh,
// optimised -> unoptimised regions): typical `test` 37.3k -> 38.4k; `test` with two options,
// two attributes and a return type 131.6k -> 145.0k; `main` with a `crate` path 104.1k ->
// 116.6k; the `select!` helpers 10.7k-31.2k -> 12.8k-37.2k. The compiler spends about 1.2M
// instructions per expanded function, so the dearest case costs about 1% more to expand.
// Keeping the parser core (tokens, parse cursor, attributes, signature, the entry folder)
// optimised matters: unoptimising every file but tokens/, parse, quote and lib/ saved only
// 0.3 s more.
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
