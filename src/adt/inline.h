// How the containers ask for a member to be inlined.
//
// `VANTOR_INLINE` marks the accessors and one-line forwarders that every element type would
// otherwise compile as a function of its own: inlined even unoptimised, they are never emitted
// and cost their callers no call. Only for bodies about as small as the call they replace, and
// calling nothing else inlined: unoptimised, each level of inlining copies its arguments to the
// stack. Members of classes that are not templates are not forced inline, and those that both
// units of the plug-in call are defined in their class's .cpp: an inline one is compiled once in
// each unit that calls it.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#define VANTOR_INLINE __forceinline
#else
#define VANTOR_INLINE __attribute__((always_inline)) inline
#endif
