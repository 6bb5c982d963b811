//! The crossing between `proc_macro` and the C++ core (buffer format in `src/lib/abi.h`).
//!
//! Spans go over as indices into a per-call span table (0 is `Span::call_site()`). Every tree
//! sent gets a handle into a per-call tree table; groups go over unopened and the core asks for
//! their contents through `open_group` only when it reads inside. Inside opened groups,
//! identifiers and literals go over bare and their text is formatted only if the core asks for
//! it (`tree_text`). A tree that comes back as ORIGINAL is a clone of the stored tree, so
//! untouched input is never rebuilt. An answer that starts with every top-level tree of the
//! item, in order, starts with the received stream itself: the compiler then keeps the item as
//! it holds it (a `macro_rules!` fragment stays that fragment, a doc comment stays a comment),
//! which a stream rebuilt from its trees does not.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::panic::{catch_unwind, AssertUnwindSafe};

#[repr(C)]
struct Bytes {
    data: *const u8,
    len: usize,
}

#[repr(C)]
struct Host {
    ctx: *mut c_void,
    open_group: extern "C" fn(*mut c_void, u32) -> Bytes,
    open_group_bare: extern "C" fn(*mut c_void, u32) -> Bytes,
    tree_text: extern "C" fn(*mut c_void, u32) -> Bytes,
}

#[repr(C)]
struct Output {
    status: u32,
    data: *mut u8,
    len: usize,
}

const STATUS_TOKENS: u32 = 0;
const STATUS_PANIC: u32 = 1;
const NO_HANDLE: u32 = u32::MAX;

const TAG_GROUP: u8 = 0;
const TAG_IDENT: u8 = 1;
const TAG_PUNCT: u8 = 2;
const TAG_LITERAL: u8 = 3;
const TAG_ORIGINAL: u8 = 4;
const TAG_BARE_IDENT: u8 = 5;
const TAG_BARE_LITERAL: u8 = 6;

extern "C" {
    fn vantor_call(index: u32, args: Bytes, item: Bytes, host: *const Host) -> Output;
    fn vantor_free(output: Output);
}

/// The tables of one call.
struct CallState {
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
    open_buf: Vec<u8>,
    text_buf: Vec<u8>,
}

impl CallState {
    fn span(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        (self.spans.len() - 1) as u32
    }

    /// Encodes one level of `stream` into `out`, keeping each tree under its handle; `bare`
    /// sends identifiers and literals without their text, which the core asks for if it reads it.
    fn encode(&mut self, stream: TokenStream, out: &mut Vec<u8>, bare: bool) {
        let count_at = out.len();
        out.extend_from_slice(&0u32.to_le_bytes());
        let mut count: u32 = 0;
        for tree in stream {
            count += 1;
            let handle = self.trees.len() as u32;
            match &tree {
                TokenTree::Group(g) => {
                    out.push(TAG_GROUP);
                    out.push(match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    });
                    let spans = [
                        self.span(g.span()),
                        self.span(g.span_open()),
                        self.span(g.span_close()),
                    ];
                    for s in spans {
                        out.extend_from_slice(&s.to_le_bytes());
                    }
                    out.extend_from_slice(&handle.to_le_bytes());
                }
                TokenTree::Ident(i) if bare => {
                    out.push(TAG_BARE_IDENT);
                    out.extend_from_slice(&self.span(i.span()).to_le_bytes());
                    out.extend_from_slice(&handle.to_le_bytes());
                }
                TokenTree::Literal(l) if bare => {
                    out.push(TAG_BARE_LITERAL);
                    out.extend_from_slice(&self.span(l.span()).to_le_bytes());
                    out.extend_from_slice(&handle.to_le_bytes());
                }
                TokenTree::Ident(i) => {
                    out.push(TAG_IDENT);
                    out.extend_from_slice(&self.span(i.span()).to_le_bytes());
                    out.extend_from_slice(&handle.to_le_bytes());
                    put_display(out, i);
                }
                TokenTree::Punct(p) => {
                    out.push(TAG_PUNCT);
                    out.push(p.as_char() as u8);
                    out.push(match p.spacing() {
                        Spacing::Alone => 0,
                        Spacing::Joint => 1,
                    });
                    out.extend_from_slice(&self.span(p.span()).to_le_bytes());
                    out.extend_from_slice(&handle.to_le_bytes());
                }
                TokenTree::Literal(l) => {
                    out.push(TAG_LITERAL);
                    out.extend_from_slice(&self.span(l.span()).to_le_bytes());
                    out.extend_from_slice(&handle.to_le_bytes());
                    put_display(out, l);
                }
            }
            self.trees.push(tree);
        }
        out[count_at..count_at + 4].copy_from_slice(&count.to_le_bytes());
    }

    fn open(&mut self, handle: u32, bare: bool) -> Option<Bytes> {
        let stream = match self.trees.get(handle as usize)? {
            TokenTree::Group(g) => g.stream(),
            _ => return None,
        };
        let mut buf = std::mem::take(&mut self.open_buf);
        buf.clear();
        self.encode(stream, &mut buf, bare);
        self.open_buf = buf;
        Some(Bytes {
            data: self.open_buf.as_ptr(),
            len: self.open_buf.len(),
        })
    }

    fn text(&mut self, handle: u32) -> Option<Bytes> {
        self.text_buf.clear();
        match self.trees.get(handle as usize)? {
            TokenTree::Ident(i) => write_display(&mut self.text_buf, i),
            TokenTree::Literal(l) => write_display(&mut self.text_buf, l),
            _ => return None,
        }
        Some(Bytes {
            data: self.text_buf.as_ptr(),
            len: self.text_buf.len(),
        })
    }
}

/// Appends the text of `value` to `out`, formatted in place (no `String`).
fn write_display(out: &mut Vec<u8>, value: &dyn std::fmt::Display) {
    struct Sink<'a>(&'a mut Vec<u8>);
    impl std::fmt::Write for Sink<'_> {
        fn write_str(&mut self, s: &str) -> std::fmt::Result {
            self.0.extend_from_slice(s.as_bytes());
            Ok(())
        }
    }
    // Writing to a vector cannot fail; a failing `Display` would leave an empty text, which
    // the core refuses as a malformed buffer.
    let _ = std::fmt::write(&mut Sink(out), format_args!("{value}"));
}

/// Appends the text of `value` with its length before it.
fn put_display(out: &mut Vec<u8>, value: &dyn std::fmt::Display) {
    let len_at = out.len();
    out.extend_from_slice(&[0; 4]);
    write_display(out, value);
    let len = (out.len() - len_at - 4) as u32;
    out[len_at..len_at + 4].copy_from_slice(&len.to_le_bytes());
}

/// Runs `answer` on the call's state for a callback of the core. A panic must not unwind into
/// C++: it becomes a null answer ("cannot"), which the core reports.
fn answer_core(ctx: *mut c_void, answer: impl FnOnce(&mut CallState) -> Option<Bytes>) -> Bytes {
    let none = Bytes {
        data: std::ptr::null(),
        len: 0,
    };
    catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `ctx` is the `CallState` that `call` owns for the length of the C call, and
        // nothing else touches it while the core runs.
        let state = unsafe { &mut *(ctx as *mut CallState) };
        answer(state)
    }))
    .ok()
    .flatten()
    .unwrap_or(none)
}

extern "C" fn open_group(ctx: *mut c_void, handle: u32) -> Bytes {
    answer_core(ctx, |state| state.open(handle, false))
}

extern "C" fn open_group_bare(ctx: *mut c_void, handle: u32) -> Bytes {
    answer_core(ctx, |state| state.open(handle, true))
}

extern "C" fn tree_text(ctx: *mut c_void, handle: u32) -> Bytes {
    answer_core(ctx, |state| state.text(handle))
}

#[derive(Default)]
struct Buffers {
    args: Vec<u8>,
    item: Vec<u8>,
    open: Vec<u8>,
    text: Vec<u8>,
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

thread_local! {
    static BUFFERS: std::cell::Cell<Option<Buffers>> = const { std::cell::Cell::new(None) };
}

/// Runs macro `index` of the core on `args` and `item` and returns its output.
pub fn call(index: u32, args: TokenStream, item: TokenStream) -> TokenStream {
    // The buffers of the previous call on this thread are reused (a crate expands many
    // macros); the tables of spans and trees are emptied before and after each call, so what
    // they hold belongs to this call alone.
    let mut buffers = BUFFERS.with(|b| b.take()).unwrap_or_default();
    buffers.args.clear();
    buffers.item.clear();
    let mut spans = std::mem::take(&mut buffers.spans);
    spans.clear();
    spans.push(Span::call_site());
    let mut trees = std::mem::take(&mut buffers.trees);
    trees.clear();
    let mut state = CallState {
        spans,
        trees,
        open_buf: std::mem::take(&mut buffers.open),
        text_buf: std::mem::take(&mut buffers.text),
    };
    let (args_buf, item_buf) = (&mut buffers.args, &mut buffers.item);
    state.encode(args, args_buf, false);
    // The item's top-level trees take the handles `item_first..item_end`; a clone of the
    // stream (a handle, not a copy of its trees) is kept to be handed back.
    let item_first = state.trees.len() as u32;
    state.encode(item.clone(), item_buf, false);
    let item_end = state.trees.len() as u32;

    let state_ptr: *mut CallState = &mut state;
    let host = Host {
        ctx: state_ptr as *mut c_void,
        open_group,
        open_group_bare,
        tree_text,
    };
    // SAFETY: the buffers and `host` outlive the call; the core copies what it keeps.
    let output = unsafe {
        vantor_call(
            index,
            Bytes {
                data: args_buf.as_ptr(),
                len: args_buf.len(),
            },
            Bytes {
                data: item_buf.as_ptr(),
                len: item_buf.len(),
            },
            &host,
        )
    };
    let bytes: &[u8] = if output.data.is_null() {
        &[]
    } else {
        // SAFETY: the core hands back `len` bytes at `data`, valid until `vantor_free`.
        unsafe { std::slice::from_raw_parts(output.data, output.len) }
    };
    let result = match output.status {
        STATUS_TOKENS => Ok(Decoder {
            bytes,
            pos: 0,
            state: &state,
        }
        .answer(item, item_first, item_end)),
        STATUS_PANIC => Err(String::from_utf8_lossy(bytes).into_owned()),
        other => Err(format!(
            "vantor-macros internal error: unknown status {other} from the core"
        )),
    };
    // SAFETY: `output` came from `vantor_call` and is freed once.
    unsafe { vantor_free(output) };
    buffers.open = std::mem::take(&mut state.open_buf);
    buffers.text = std::mem::take(&mut state.text_buf);
    state.spans.clear();
    state.trees.clear();
    buffers.spans = std::mem::take(&mut state.spans);
    buffers.trees = std::mem::take(&mut state.trees);
    BUFFERS.with(|b| b.set(Some(buffers)));
    match result {
        Ok(Ok(stream)) => stream,
        Ok(Err(fault)) => {
            panic!("vantor-macros internal error: undecodable output from the core: {fault}")
        }
        Err(message) => panic!("{}", message),
    }
}

/// The trees of one level, read one by one; the first fault ends the level and is kept.
struct Trees<'d, 'a> {
    decoder: &'d mut Decoder<'a>,
    left: usize,
    fault: Option<String>,
}

impl Iterator for Trees<'_, '_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        if self.left == 0 || self.fault.is_some() {
            return None;
        }
        self.left -= 1;
        match self.decoder.tree() {
            Ok(tree) => Some(tree),
            Err(fault) => {
                self.fault = Some(fault);
                None
            }
        }
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.left, Some(self.left))
    }
}

/// Reads the core's output buffer back into a `proc_macro` stream.
struct Decoder<'a> {
    bytes: &'a [u8],
    pos: usize,
    state: &'a CallState,
}

impl Decoder<'_> {
    fn u8(&mut self) -> Result<u8, String> {
        let b = *self.bytes.get(self.pos).ok_or("unexpected end of buffer")?;
        self.pos += 1;
        Ok(b)
    }

    fn u32(&mut self) -> Result<u32, String> {
        let b = self
            .bytes
            .get(self.pos..self.pos + 4)
            .ok_or("unexpected end of buffer")?;
        self.pos += 4;
        Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
    }

    fn span(&mut self) -> Result<Span, String> {
        let h = self.u32()?;
        self.state
            .spans
            .get(h as usize)
            .copied()
            .ok_or_else(|| format!("unknown span {h}"))
    }

    fn text(&mut self) -> Result<&str, String> {
        let n = self.u32()? as usize;
        let b = self
            .bytes
            .get(self.pos..self.pos + n)
            .ok_or("text runs past the buffer")?;
        self.pos += n;
        if b.is_ascii() {
            // SAFETY: ASCII bytes are UTF-8.
            return Ok(unsafe { std::str::from_utf8_unchecked(b) });
        }
        std::str::from_utf8(b).map_err(|_| "invalid UTF-8 text".to_string())
    }

    /// The whole answer. If its first trees are ORIGINAL with the handles `first..end` (the
    /// item's top level, in order), `item` itself stands for them and the rest is appended.
    fn answer(mut self, item: TokenStream, first: u32, end: u32) -> Result<TokenStream, String> {
        let count = self.u32()?;
        let kept = end - first;
        let stream = if kept > 0 && count >= kept && self.starts_with_originals(first, end) {
            self.pos += 5 * kept as usize;
            self.trees(count - kept, item)?
        } else {
            self.trees(count, TokenStream::new())?
        };
        if self.pos != self.bytes.len() {
            return Err(format!("trailing bytes at {}", self.pos));
        }
        Ok(stream)
    }

    /// Whether the trees at the read position are ORIGINAL trees `first`, `first + 1`, ...,
    /// `end - 1`.
    fn starts_with_originals(&self, first: u32, end: u32) -> bool {
        let mut at = self.pos;
        (first..end).all(|handle| {
            let tree = self.bytes.get(at..at + 5);
            at += 5;
            matches!(tree, Some(t) if t[0] == TAG_ORIGINAL && t[1..] == handle.to_le_bytes())
        })
    }

    fn level(&mut self) -> Result<TokenStream, String> {
        let count = self.u32()?;
        self.trees(count, TokenStream::new())
    }

    /// Reads `count` trees onto the end of `stream`.
    fn trees(&mut self, count: u32, mut stream: TokenStream) -> Result<TokenStream, String> {
        // Every tree takes at least five bytes, which bounds the size announced up front.
        let left = (count as usize).min((self.bytes.len() - self.pos) / 5);
        if left != count as usize {
            return Err(format!("tree count {count} larger than the buffer"));
        }
        // The trees go straight into the stream in one step, sized once from the count.
        let mut trees = Trees {
            decoder: self,
            left,
            fault: None,
        };
        stream.extend(&mut trees);
        match trees.fault {
            Some(fault) => Err(fault),
            None => Ok(stream),
        }
    }

    fn tree(&mut self) -> Result<TokenTree, String> {
        Ok(match self.u8()? {
            TAG_GROUP => {
                let delimiter = match self.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    d => return Err(format!("bad delimiter {d}")),
                };
                let span = self.span()?;
                let _open = self.u32()?;
                let _close = self.u32()?;
                if self.u32()? != NO_HANDLE {
                    return Err("unopened group in output".to_string());
                }
                let mut g = Group::new(delimiter, self.level()?);
                g.set_span(span);
                TokenTree::Group(g)
            }
            TAG_IDENT => {
                let span = self.span()?;
                let _handle = self.u32()?;
                let text = self.text()?;
                TokenTree::Ident(match text.strip_prefix("r#") {
                    Some(raw) => Ident::new_raw(raw, span),
                    None => Ident::new(text, span),
                })
            }
            TAG_PUNCT => {
                let ch = self.u8()? as char;
                let spacing = match self.u8()? {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    s => return Err(format!("bad spacing {s}")),
                };
                let span = self.span()?;
                let _handle = self.u32()?;
                let mut p = Punct::new(ch, spacing);
                p.set_span(span);
                TokenTree::Punct(p)
            }
            TAG_LITERAL => {
                let span = self.span()?;
                let _handle = self.u32()?;
                let text = self.text()?;
                let mut l: Literal = text.parse().map_err(|_| format!("not a literal: {text}"))?;
                l.set_span(span);
                TokenTree::Literal(l)
            }
            TAG_ORIGINAL => {
                let h = self.u32()?;
                self.state
                    .trees
                    .get(h as usize)
                    .cloned()
                    .ok_or_else(|| format!("unknown tree {h}"))?
            }
            t => return Err(format!("bad tag {t}")),
        })
    }
}
