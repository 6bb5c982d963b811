// The C ABI between the Rust bridge and the C++ core. Only plain data crosses it.
//
// Wire format (all integers little-endian; `u8`, `u32`):
//   stream := u32 count, then `count` trees
//   tree   := u8 tag, then by tag:
//     0 GROUP      u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none), u32 span, u32 span_open,
//                  u32 span_close, u32 handle, then: if handle == 0xFFFFFFFF the contents follow
//                  inline as a stream; otherwise the contents stay with the host until the
//                  core asks for them through `open_group(handle)`, which answers with a stream.
//     1 IDENT      u32 span, u32 handle, u32 len, len bytes of UTF-8 text (`r#` kept if raw)
//     2 PUNCT      u8 char (ASCII), u8 spacing (0 alone, 1 joint), u32 span, u32 handle
//     3 LITERAL    u32 span, u32 handle, u32 len, len bytes of the literal's source text
//     4 ORIGINAL   u32 handle: the host's own tree with this handle, unchanged (output only)
//     5 BARE IDENT    u32 span, u32 handle: an identifier whose text the core asks for through
//                     `tree_text(handle)` if it reads it (input from `open_group_bare` only)
//     6 BARE LITERAL  u32 span, u32 handle: the same for a literal
//   A `handle` names a tree in the host's per-call table, or is 0xFFFFFFFF for none. A span is
//   a handle into the host's per-call span table; span 0 is the call site. In output, groups
//   are always inline (handle 0xFFFFFFFF, span_open and span_close ignored: the group gets
//   `span` as a whole), and a tree received unchanged is sent back as ORIGINAL.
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

enum { VANTOR_STATUS_TOKENS = 0, VANTOR_STATUS_PANIC = 1 };

typedef struct {
  uint32_t status;  // VANTOR_STATUS_TOKENS: `data` is a stream; VANTOR_STATUS_PANIC: UTF-8 text
  uint8_t* data;
  size_t len;
} vantor_output;

// Runs macro `index` of the table (0 main, 1 main_rt, 2 test, 3 test_rt, 4 main_fail,
// 5 test_fail, 6 select_priv_declare_output_enum, 7 select_priv_clean_pattern). `args` is
// empty for the function-like macros. Always returns (a fault of the core comes back as a
// panic status); free the result with vantor_free.
vantor_output vantor_call(uint32_t index, vantor_bytes args, vantor_bytes item,
                          const vantor_host* host);
void vantor_free(vantor_output output);

#ifdef __cplusplus
}
#endif
