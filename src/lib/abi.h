// The C ABI between the Rust bridge and the C++ core. Only plain data crosses it.
//
// Wire format (all integers little-endian; `u8`, `u32`). The tags and record sizes are the
// `VANTOR_TAG_*` and `VANTOR_*_SIZE` constants below; `bridge/bridge.rs` mirrors them.
//   stream := u32 count, then `count` trees
//   tree   := u8 tag, then by tag:
//     0 GROUP      u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none), u32 span, u32 span_open,
//                  u32 span_close, u32 handle, then: if handle == 0xFFFFFFFF the contents follow
//                  inline as a stream; otherwise the contents stay with the host until the
//                  core asks for them through `open_group(handle)`, which answers with a stream.
//     1 IDENT      u32 span, u32 handle, u32 len, len bytes of UTF-8 text (`r#` kept if raw)
//     2 PUNCT      u8 char (ASCII), u8 spacing (0 alone, 1 joint), u32 span, u32 handle
//     3 LITERAL    u32 span, u32 handle, u32 len, len bytes of the literal's source text
//     4 ORIGINAL   u32 handle: the host's own tree with this handle, unchanged, which the
//                  answer names only here (output only: the host may hand over the tree itself)
//     5 BARE IDENT    u32 span, u32 handle: an identifier whose text the core asks for through
//                     `tree_text(handle)` if it reads it (input only)
//     6 BARE LITERAL  u32 span, u32 handle: the same for a literal
//     7 OPENED GROUP  the fields of GROUP with the host's handle, then the contents inline as a
//                     stream: a group of the host's sent already opened (input only)
//     8 SHARED ORIGINAL  u32 handle: as ORIGINAL, for a tree that the answer may name more
//                        than once (output only: the host hands over a copy each time)
//   A `handle` names a tree in the host's per-call table, or is 0xFFFFFFFF for none. A span is
//   a handle into the host's per-call span table; span 0 is the call site. In output, groups
//   are always inline (handle 0xFFFFFFFF, span_open and span_close ignored: the group gets
//   `span` as a whole), and a tree received unchanged is sent back as ORIGINAL (SHARED ORIGINAL
//   if the answer names it more than once).
//   Bare identifiers and literals may come in any stream of a host that gives texts. The
//   core reads every attribute of the item it is given, so the host sends the item's top
//   level with the bracket group after each `#` as an OPENED GROUP, whose identifiers come with
//   their text and whose literals come bare: reading an attribute then costs no round trip.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  const uint8_t* data;
  size_t len;
} vantor_bytes;

typedef struct {
  void* ctx;
  // The encoded contents (a stream) of the host's group `handle`, valid until the next call.
  // `data` is null if the host cannot open it.
  vantor_bytes (*open_group)(void* ctx, uint32_t handle);
  // Optional (both or neither may be null). `open_group_bare` answers like `open_group` but may
  // send identifiers and literals bare, without their text; `tree_text` gives the UTF-8 text
  // of the host's identifier or literal `handle` (null `data` if it cannot), valid until the
  // next call. A body that the core only splits into statements then never costs the host the
  // formatting of its words.
  vantor_bytes (*open_group_bare)(void* ctx, uint32_t handle);
  vantor_bytes (*tree_text)(void* ctx, uint32_t handle);
} vantor_host;

enum {
  VANTOR_TAG_GROUP = 0,
  VANTOR_TAG_IDENT = 1,
  VANTOR_TAG_PUNCT = 2,
  VANTOR_TAG_LITERAL = 3,
  VANTOR_TAG_ORIGINAL = 4,
  VANTOR_TAG_BARE_IDENT = 5,
  VANTOR_TAG_BARE_LITERAL = 6,
  VANTOR_TAG_OPENED_GROUP = 7,
  VANTOR_TAG_SHARED_ORIGINAL = 8,
};

// The size in bytes of each record, its tag included; an IDENT or LITERAL record's text follows
// its fixed part. ORIGINAL is the smallest tree, so a count larger than the bytes left over
// `VANTOR_ORIGINAL_SIZE` is malformed.
enum {
  VANTOR_COUNT_SIZE = 4,
  VANTOR_GROUP_SIZE = 18,
  VANTOR_TEXT_TOKEN_SIZE = 13,
  VANTOR_PUNCT_SIZE = 11,
  VANTOR_ORIGINAL_SIZE = 5,
  VANTOR_BARE_SIZE = 9,
};

#define VANTOR_NO_HANDLE 0xFFFFFFFFu

enum { VANTOR_STATUS_TOKENS = 0, VANTOR_STATUS_PANIC = 1 };

// The macro table, in the order the plug-in declares its macros (`bridge/lib.rs`). The
// function-like macros take no `args`. The hooks from 100 up exist only in test builds
// (`VANTOR_TEST_HOOKS`): they rebuild every tree by value, hand the input back as received,
// describe the wire format and this table, force an internal error, and answer `[t, t]` for an
// input whose last tree is `t` (so that the host must give one received tree twice).
typedef enum {
  VANTOR_MACRO_MAIN = 0,
  VANTOR_MACRO_MAIN_RT = 1,
  VANTOR_MACRO_TEST = 2,
  VANTOR_MACRO_TEST_RT = 3,
  VANTOR_MACRO_MAIN_FAIL = 4,
  VANTOR_MACRO_TEST_FAIL = 5,
  VANTOR_MACRO_SELECT_PRIV_DECLARE_OUTPUT_ENUM = 6,
  VANTOR_MACRO_SELECT_PRIV_CLEAN_PATTERN = 7,
  VANTOR_HOOK_REBUILD = 100,
  VANTOR_HOOK_KEEP = 101,
  VANTOR_HOOK_DESCRIBE = 102,
  VANTOR_HOOK_INTERNAL_ERROR = 103,
  VANTOR_HOOK_TWICE = 104,
} vantor_macro;

typedef struct {
  uint32_t status;  // VANTOR_STATUS_TOKENS: `data` is a stream; VANTOR_STATUS_PANIC: UTF-8 text
  uint8_t* data;
  size_t len;
} vantor_output;

// Runs macro `index` of the table (a `vantor_macro`). Always returns (a fault of the core comes
// back as a panic status); free the result with vantor_free.
vantor_output vantor_call(uint32_t index, vantor_bytes args, vantor_bytes item,
                          const vantor_host* host);
void vantor_free(vantor_output output);

#ifdef __cplusplus
}
#endif
