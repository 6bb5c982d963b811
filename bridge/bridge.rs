//! The crossing between `proc_macro` and the C++ core (buffer format in `src/lib/abi.h`).
//!
//! Spans go over as indices into a per-call span table (0 is `Span::call_site()`). Every tree
//! sent gets a handle into a per-call tree table; groups go over unopened and the core asks for
//! their contents through `open_group` only when it reads inside. Inside opened groups,
//! identifiers and literals go over bare and their text is formatted only if the core asks for
//! it (`tree_text`). The item's attributes, which the core reads all of, come with the item: the
//! bracket group after each top-level `#` goes over opened, its identifiers with their text and
//! its literals bare. A tree that comes back as ORIGINAL (named once in the answer) is the
//! stored tree itself, moved out of the table, and one that comes back as SHARED ORIGINAL a
//! clone of it, so untouched input is never rebuilt. An answer that starts with every top-level
//! tree of the item, in order, starts with the received stream itself: the compiler then keeps
//! the item as it holds it (a `macro_rules!` fragment stays that fragment, a doc comment stays a
//! comment), which a stream rebuilt from its trees does not.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::sync::atomic::{AtomicPtr, Ordering};

// The C ABI of `src/lib/abi.h`, declared once for the bridge and the tests.

#[repr(C)]
pub(crate) struct Bytes {
    pub(crate) data: *const u8,
    pub(crate) len: usize,
}

#[repr(C)]
pub(crate) struct Host {
    ctx: *mut c_void,
    open_group: extern "C" fn(*mut c_void, u32) -> Bytes,
    open_group_bare: extern "C" fn(*mut c_void, u32) -> Bytes,
    tree_text: extern "C" fn(*mut c_void, u32) -> Bytes,
}

#[repr(C)]
pub(crate) struct Output {
    pub(crate) status: u32,
    pub(crate) data: *mut u8,
    pub(crate) len: usize,
}

extern "C" {
    pub(crate) fn vantor_call(index: u32, args: Bytes, item: Bytes, host: *const Host) -> Output;
    pub(crate) fn vantor_free(output: Output);
}

pub(crate) const STATUS_TOKENS: u32 = 0;
pub(crate) const STATUS_PANIC: u32 = 1;
pub(crate) const NO_HANDLE: u32 = u32::MAX;

// The records' tags and sizes in bytes (tag included; an IDENT or LITERAL record's text follows
// its fixed part). ORIGINAL is the smallest tree.
pub(crate) const TAG_GROUP: u8 = 0;
pub(crate) const TAG_IDENT: u8 = 1;
pub(crate) const TAG_PUNCT: u8 = 2;
pub(crate) const TAG_LITERAL: u8 = 3;
pub(crate) const TAG_ORIGINAL: u8 = 4;
pub(crate) const TAG_BARE_IDENT: u8 = 5;
pub(crate) const TAG_BARE_LITERAL: u8 = 6;
pub(crate) const TAG_OPENED_GROUP: u8 = 7;
pub(crate) const TAG_SHARED_ORIGINAL: u8 = 8;
pub(crate) const COUNT_SIZE: usize = 4;
pub(crate) const GROUP_SIZE: usize = 18;
pub(crate) const TEXT_TOKEN_SIZE: usize = 13;
pub(crate) const PUNCT_SIZE: usize = 11;
pub(crate) const ORIGINAL_SIZE: usize = 5;
pub(crate) const BARE_SIZE: usize = 9;

/// The macro table (`vantor_macro`): the plug-in's eight macros in the order `lib.rs` declares
/// them, then the hooks that only a core built with `VANTOR_TEST_HOOKS` answers.
#[allow(dead_code)]
#[repr(u32)]
pub(crate) enum Macro {
    Main = 0,
    MainRt = 1,
    Test = 2,
    TestRt = 3,
    MainFail = 4,
    TestFail = 5,
    SelectPrivDeclareOutputEnum = 6,
    SelectPrivCleanPattern = 7,
    HookRebuild = 100,
    HookKeep = 101,
    HookDescribe = 102,
    HookInternalError = 103,
    HookTwice = 104,
}

/// An encoding buffer written by plain indexing: `bytes` is zero-filled storage that only
/// grows, `len` the part written. It is kept from call to call, so it soon stops growing.
struct Out {
    bytes: Vec<u8>,
    len: usize,
}

impl Out {
    /// A buffer with no storage yet.
    const EMPTY: Out = Out {
        bytes: Vec::new(),
        len: 0,
    };

    /// The address of `len`, with room for `n` bytes from there. Records are written through it
    /// by plain stores, one check of the room per record (an unoptimised build would otherwise
    /// check and call per byte).
    #[inline(always)]
    fn room(&mut self, n: usize) -> *mut u8 {
        if self.bytes.len() - self.len < n {
            self.grow(n);
        }
        // SAFETY: `len + n <= bytes.len()`, so the pointer and the `n` bytes after it are in the
        // storage.
        unsafe { self.bytes.as_mut_ptr().add(self.len) }
    }

    /// Writes `v` over the four bytes written at `at` (a count reserved before its stream).
    fn patch_u32(&mut self, at: usize, v: u32) {
        assert!(at <= self.len && self.len - at >= 4);
        // SAFETY: the four bytes from `at` are in the written part, checked above.
        unsafe { put_u32(self.bytes.as_mut_ptr().add(at), v) };
    }

    #[cold]
    fn grow(&mut self, n: usize) {
        let mut bigger = vec![0; (self.len + n).max(2 * self.bytes.len()).max(1024)];
        bigger[..self.len].copy_from_slice(&self.bytes[..self.len]);
        self.bytes = bigger;
    }

    fn as_bytes(&self) -> Bytes {
        Bytes {
            data: self.bytes.as_ptr(),
            len: self.len,
        }
    }
}

impl std::fmt::Write for Out {
    fn write_str(&mut self, s: &str) -> std::fmt::Result {
        let (at, n) = (self.len, s.len());
        self.room(n);
        self.bytes[at..at + n].copy_from_slice(s.as_bytes());
        self.len = at + n;
        Ok(())
    }
}

/// Writes `v` little-endian at `p`.
///
/// SAFETY: `p` has room for four bytes (no alignment needed).
#[inline(always)]
unsafe fn put_u32(p: *mut u8, v: u32) {
    *(p as *mut [u8; 4]) = v.to_le_bytes();
}

/// Appends a record of `tag`, `span` and `handle` (a bare word, or the head of a word's record).
#[inline(always)]
fn put_leaf(out: &mut Out, tag: u8, span: u32, handle: u32) {
    let p = out.room(BARE_SIZE);
    // SAFETY: `room` gave BARE_SIZE bytes at `p`.
    unsafe {
        *p = tag;
        put_u32(p.add(1), span);
        put_u32(p.add(5), handle);
    }
    out.len += BARE_SIZE;
}

/// Appends the text of `value` with its length before it.
fn put_text(out: &mut Out, value: &dyn std::fmt::Display) {
    let len_at = out.len;
    out.room(COUNT_SIZE);
    out.len += COUNT_SIZE;
    write_display(out, value);
    let n = (out.len - len_at - COUNT_SIZE) as u32;
    out.patch_u32(len_at, n);
}

/// Appends the text of `value` to `out`, formatted in place (no `String`).
fn write_display(out: &mut Out, value: &dyn std::fmt::Display) {
    // Writing to the buffer cannot fail; a failing `Display` would leave an empty text, which
    // the core refuses as a malformed buffer.
    let _ = std::fmt::write(out, format_args!("{value}"));
}

/// Puts `span` in the call's span table and returns its handle.
#[inline(always)]
fn push_span(spans: &mut Vec<Span>, span: Span) -> u32 {
    let handle = spans.len() as u32;
    spans.push(span);
    handle
}

/// How the identifiers and literals of one level go over.
enum Words {
    /// With their text.
    Text,
    /// Bare: the core asks for a text when it reads it.
    Bare,
    /// The item's top level: with their text, and the bracket group of each `#` sent opened.
    Item,
    /// Inside an attribute's brackets: identifiers with their text (the core reads every
    /// attribute's path), literals bare.
    Attribute,
}

/// Appends the record of `tree`, whose handle is `handle`. In the item's top level, a bracket
/// group right after a `#` goes opened: its record is written, and true returned for its
/// contents to be encoded next. (Kept to matches and plain values: proc macros are built
/// unoptimised, where a derived comparison or a dropped `Option` is a call per tree.)
fn put_tree(
    spans: &mut Vec<Span>,
    out: &mut Out,
    tree: &TokenTree,
    handle: u32,
    words: &Words,
    after_pound: bool,
) -> bool {
    match tree {
        TokenTree::Group(g) => {
            let delimiter = g.delimiter();
            let attribute = after_pound
                && matches!(words, Words::Item)
                && matches!(delimiter, Delimiter::Bracket);
            let span = push_span(spans, g.span());
            let open = push_span(spans, g.span_open());
            let close = push_span(spans, g.span_close());
            let tag = if attribute {
                TAG_OPENED_GROUP
            } else {
                TAG_GROUP
            };
            let delimiter = match delimiter {
                Delimiter::Parenthesis => 0,
                Delimiter::Brace => 1,
                Delimiter::Bracket => 2,
                Delimiter::None => 3,
            };
            let p = out.room(GROUP_SIZE);
            // SAFETY: `room` gave GROUP_SIZE bytes at `p`.
            unsafe {
                *p = tag;
                *p.add(1) = delimiter;
                put_u32(p.add(2), span);
                put_u32(p.add(6), open);
                put_u32(p.add(10), close);
                put_u32(p.add(14), handle);
            }
            out.len += GROUP_SIZE;
            return attribute;
        }
        TokenTree::Punct(p) => {
            let span = push_span(spans, p.span());
            let ch = p.as_char() as u8;
            let spacing = match p.spacing() {
                Spacing::Alone => 0,
                Spacing::Joint => 1,
            };
            let b = out.room(PUNCT_SIZE);
            // SAFETY: `room` gave PUNCT_SIZE bytes at `b`.
            unsafe {
                *b = TAG_PUNCT;
                *b.add(1) = ch;
                *b.add(2) = spacing;
                put_u32(b.add(3), span);
                put_u32(b.add(7), handle);
            }
            out.len += PUNCT_SIZE;
        }
        TokenTree::Ident(i) if matches!(words, Words::Bare) => {
            put_leaf(out, TAG_BARE_IDENT, push_span(spans, i.span()), handle);
        }
        TokenTree::Literal(l) if matches!(words, Words::Bare | Words::Attribute) => {
            put_leaf(out, TAG_BARE_LITERAL, push_span(spans, l.span()), handle);
        }
        TokenTree::Ident(i) => {
            put_leaf(out, TAG_IDENT, push_span(spans, i.span()), handle);
            put_text(out, i);
        }
        TokenTree::Literal(l) => {
            put_leaf(out, TAG_LITERAL, push_span(spans, l.span()), handle);
            put_text(out, l);
        }
    }
    false
}

/// The tables of one call: every span and every tree sent, each under its handle.
struct Tables {
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

impl Tables {
    /// Encodes one level of `stream` into `out`, keeping each tree under its handle; `words`
    /// says how identifiers and literals go over. Returns the level's count.
    fn encode(&mut self, stream: TokenStream, out: &mut Out, words: Words) -> u32 {
        if matches!(words, Words::Item) {
            return self.encode_item(stream, out);
        }
        let count_at = out.len;
        out.room(COUNT_SIZE);
        out.len += COUNT_SIZE;
        let first = self.trees.len();
        for tree in stream {
            let handle = self.trees.len() as u32;
            put_tree(&mut self.spans, out, &tree, handle, &words, false);
            self.trees.push(tree);
        }
        let count = (self.trees.len() - first) as u32;
        out.patch_u32(count_at, count);
        count
    }

    /// The item's top level: its trees take consecutive handles, and the contents of each
    /// attribute's bracket group, sent opened, take handles after them.
    fn encode_item(&mut self, stream: TokenStream, out: &mut Out) -> u32 {
        let first = self.trees.len();
        self.trees.extend(stream);
        let end = self.trees.len();
        let p = out.room(COUNT_SIZE);
        // SAFETY: `room` gave COUNT_SIZE bytes at `p`.
        unsafe { put_u32(p, (end - first) as u32) };
        out.len += COUNT_SIZE;
        let mut after_pound = false;
        // A `while` loop: a range's iterator is a call per step in an unoptimised build.
        let mut handle = first;
        while handle < end {
            let tree = &self.trees[handle];
            let spans = &mut self.spans;
            let opened = put_tree(spans, out, tree, handle as u32, &Words::Item, after_pound);
            after_pound = matches!(tree, TokenTree::Punct(p) if p.as_char() == '#');
            if let (true, TokenTree::Group(g)) = (opened, tree) {
                let contents = g.stream();
                self.encode(contents, out, Words::Attribute);
            }
            handle += 1;
        }
        (end - first) as u32
    }
}

/// A call's tables and buffers. One is kept in `SPARE` and reused from call to call (a crate
/// expands many macros). Its tables are empty between calls: a call empties them before it
/// gives the state back, and a call that unwinds instead never gives it back (the next call
/// makes a new one), so what they hold belongs to one call alone.
struct CallState {
    tables: Tables,
    /// The arguments' stream, then the item's.
    sent: Out,
    open_buf: Out,
    text_buf: Out,
}

impl CallState {
    // Both answers index the table after a plain check: `get` and `?` are calls, and code to
    // compile, in an unoptimised build.
    fn open(&mut self, handle: u32, words: Words) -> Option<Bytes> {
        let (trees, h) = (&self.tables.trees, handle as usize);
        if h >= trees.len() {
            return None;
        }
        let stream = match &trees[h] {
            TokenTree::Group(g) => g.stream(),
            _ => return None,
        };
        self.open_buf.len = 0;
        self.tables.encode(stream, &mut self.open_buf, words);
        Some(self.open_buf.as_bytes())
    }

    fn text(&mut self, handle: u32) -> Option<Bytes> {
        let (trees, h) = (&self.tables.trees, handle as usize);
        if h >= trees.len() {
            return None;
        }
        self.text_buf.len = 0;
        match &trees[h] {
            TokenTree::Ident(i) => write_display(&mut self.text_buf, i),
            TokenTree::Literal(l) => write_display(&mut self.text_buf, l),
            _ => return None,
        }
        Some(self.text_buf.as_bytes())
    }
}

/// Answers a callback of the core on the call's state: the contents of group `handle` with
/// their words sent as `open` says, or (`None`) the text of word `handle`. A panic must not
/// unwind into C++: it becomes a null answer ("cannot"), which the core reports.
fn answer_core(ctx: *mut c_void, handle: u32, open: Option<Words>) -> Bytes {
    let answer = catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `ctx` is the `CallState` that `call` owns for the length of the C call, and
        // nothing else touches it while the core runs.
        let state = unsafe { &mut *(ctx as *mut CallState) };
        match open {
            Some(words) => state.open(handle, words),
            None => state.text(handle),
        }
    }));
    match answer {
        Ok(Some(bytes)) => bytes,
        _ => Bytes {
            data: std::ptr::null(),
            len: 0,
        },
    }
}

extern "C" fn open_group(ctx: *mut c_void, handle: u32) -> Bytes {
    answer_core(ctx, handle, Some(Words::Text))
}

extern "C" fn open_group_bare(ctx: *mut c_void, handle: u32) -> Bytes {
    answer_core(ctx, handle, Some(Words::Bare))
}

extern "C" fn tree_text(ctx: *mut c_void, handle: u32) -> Bytes {
    answer_core(ctx, handle, None)
}

/// The state a finished call left for the next one, on any thread; null while calls hold
/// every state made. One slot, so at most one state outlives its call however many threads
/// expand (an editor's macro server may run each expansion on a thread of its own).
static SPARE: AtomicPtr<CallState> = AtomicPtr::new(std::ptr::null_mut());

/// Why a call hands back no tokens: the core's own panic message, an unknown status, or a
/// fault in its answer.
enum Failure {
    Panic(String),
    Status(u32),
    Fault(Fault),
}

/// The first fault in the core's answer: what, and at which byte.
struct Fault {
    what: &'static str,
    at: usize,
}

impl std::fmt::Display for Fault {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        write!(
            f,
            "vantor-macros internal error: undecodable output from the core: {} at byte {}",
            self.what, self.at
        )
    }
}

/// Runs macro `index` of the core on `args` and `item` and returns its output.
pub(crate) fn call(index: Macro, args: TokenStream, item: TokenStream) -> TokenStream {
    let spare = SPARE.swap(std::ptr::null_mut(), Ordering::Acquire);
    // SAFETY: a state in the slot was left there by a finished call and is no one else's.
    let state = match unsafe { spare.as_mut() } {
        Some(state) => state,
        None => Box::leak(Box::new(CallState {
            tables: Tables {
                spans: Vec::new(),
                trees: Vec::new(),
            },
            sent: Out::EMPTY,
            open_buf: Out::EMPTY,
            text_buf: Out::EMPTY,
        })),
    };
    state.sent.len = 0;
    state.tables.spans.push(Span::call_site());
    state.tables.encode(args, &mut state.sent, Words::Text);
    let item_at = state.sent.len;
    // The item's top-level trees take the handles `item_first..item_end`; a clone of the
    // stream (a handle, not a copy of its trees) is kept to be handed back.
    let item_first = state.tables.trees.len() as u32;
    let tables = &mut state.tables;
    let item_end = item_first + tables.encode(item.clone(), &mut state.sent, Words::Item);
    let sent = state.sent.bytes.as_ptr();
    let args_bytes = Bytes {
        data: sent,
        len: item_at,
    };
    let item_bytes = Bytes {
        data: sent.wrapping_add(item_at),
        len: state.sent.len - item_at,
    };
    let host = Host {
        ctx: state as *mut CallState as *mut c_void,
        open_group,
        open_group_bare,
        tree_text,
    };
    // SAFETY: the buffers and `host` outlive the call; the core copies what it keeps.
    let output = unsafe { vantor_call(index as u32, args_bytes, item_bytes, &host) };
    let bytes: &[u8] = if output.data.is_null() {
        &[]
    } else {
        // SAFETY: the core hands back `len` bytes at `data`, valid until `vantor_free`.
        unsafe { std::slice::from_raw_parts(output.data, output.len) }
    };
    let result = match output.status {
        STATUS_TOKENS => match decode(bytes, &mut state.tables, item, item_first, item_end) {
            Ok(stream) => Ok(stream),
            Err(fault) => Err(Failure::Fault(fault)),
        },
        STATUS_PANIC => Err(Failure::Panic(String::from_utf8_lossy(bytes).into_owned())),
        other => Err(Failure::Status(other)),
    };
    // SAFETY: `output` came from `vantor_call` and is freed once.
    unsafe { vantor_free(output) };
    state.tables.spans.clear();
    // The trees left in the table are forgotten, not dropped: dropping a group is a request to
    // the compiler, which frees every tree of a call when the call ends anyway.
    // SAFETY: with a length of 0 the trees are never read or dropped again.
    unsafe { state.tables.trees.set_len(0) };
    // Its tables now hold no handle, so the state may serve a call on another thread. If
    // another call left one meanwhile, that one is freed.
    let other = SPARE.swap(state, Ordering::AcqRel);
    if !other.is_null() {
        // SAFETY: the slot's state was made by `Box::leak` above and is no one else's.
        drop(unsafe { Box::from_raw(other) });
    }
    match result {
        Ok(stream) => stream,
        Err(Failure::Panic(message)) => panic!("{}", message),
        Err(Failure::Status(status)) => panic!(
            "vantor-macros internal error: unknown status {} from the core",
            status
        ),
        Err(Failure::Fault(fault)) => panic!("{}", fault),
    }
}

/// Decodes the core's answer in a call whose tables are `tables`; `item` is the stream whose
/// top-level trees have the handles `first..end`.
fn decode(
    bytes: &[u8],
    tables: &mut Tables,
    item: TokenStream,
    first: u32,
    end: u32,
) -> Result<TokenStream, Fault> {
    let decoder = Decoder {
        bytes,
        pos: 0,
        spans: &tables.spans,
        trees: &mut tables.trees,
        stand_in: Punct::new('.', Spacing::Alone),
        stop: false,
        fault: Fault { what: "", at: 0 },
    };
    decoder.answer(item, first, end)
}

/// Decodes `bytes` as the answer of a call that sent no trees (span 0 alone): how the tests
/// show that a malformed answer ends as a clear panic message.
#[allow(dead_code)]
pub(crate) fn decode_answer(bytes: &[u8]) -> Result<TokenStream, String> {
    let mut tables = Tables {
        spans: vec![Span::call_site()],
        trees: Vec::new(),
    };
    decode(bytes, &mut tables, TokenStream::new(), 0, 0).map_err(|fault| fault.to_string())
}

/// The trees of one level, read one by one until the count or the first fault.
struct Trees<'d, 'a> {
    decoder: &'d mut Decoder<'a>,
    left: usize,
}

impl Iterator for Trees<'_, '_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        if self.left == 0 || self.decoder.stop {
            return None;
        }
        self.left -= 1;
        Some(self.decoder.tree())
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.left, Some(self.left))
    }

    // `TokenStream::extend` takes the trees through `for_each`: one loop here, rather than the
    // default's `fold` over a call of `next` per tree, each a call in a debug build.
    fn for_each<F: FnMut(TokenTree)>(self, mut f: F) {
        let (decoder, mut left) = (self.decoder, self.left);
        while left > 0 && !decoder.stop {
            left -= 1;
            f(decoder.tree());
        }
    }
}

/// Reads the core's output buffer back into a `proc_macro` stream. Each record's length is
/// checked once against the buffer before its fields are read by plain indexing; the first
/// fault stops the decoding and is reported (the stream read so far is dropped).
struct Decoder<'a> {
    bytes: &'a [u8],
    pos: usize,
    spans: &'a [Span],
    trees: &'a mut [TokenTree],
    // What a tree moved out of the table leaves there.
    stand_in: Punct,
    stop: bool,
    fault: Fault,
}

/// The little-endian word at `at`: one check and one load (per byte, an unoptimised build
/// checks each index and each addition).
#[inline(always)]
fn u32_at(b: &[u8], at: usize) -> u32 {
    assert!(at <= b.len() && b.len() - at >= 4);
    // SAFETY: the four bytes from `at` are in `b`, checked above; `[u8; 4]` needs no alignment.
    u32::from_le_bytes(unsafe { *(b.as_ptr().add(at) as *const [u8; 4]) })
}

/// Whether the tree at byte `at` of `b` is received tree `handle`; the caller has checked that
/// the record's bytes are there.
fn names_received(b: &[u8], at: usize, handle: u32) -> bool {
    (b[at] == TAG_ORIGINAL || b[at] == TAG_SHARED_ORIGINAL) && u32_at(b, at + 1) == handle
}

impl Decoder<'_> {
    /// Records the first fault, at byte `at`, and stops the decoding. The tree it returns
    /// stands in for the one that could not be read, in a stream that is then dropped.
    #[cold]
    fn fail(&mut self, what: &'static str, at: usize) -> TokenTree {
        if !self.stop {
            self.stop = true;
            self.fault = Fault { what, at };
        }
        TokenTree::Punct(self.stand_in.clone())
    }

    /// The span whose handle is at byte `at`; an unknown handle is a fault (read as span 0).
    #[inline(always)]
    fn span(&mut self, at: usize) -> Span {
        let h = u32_at(self.bytes, at) as usize;
        if h < self.spans.len() {
            return self.spans[h];
        }
        self.fail("unknown span", at);
        self.spans[0]
    }

    /// The tree count of a stream, which the rest of the buffer must be able to hold (a tree
    /// takes five bytes or more).
    fn count(&mut self) -> usize {
        let at = self.pos;
        if self.bytes.len() - at < COUNT_SIZE {
            self.fail("unexpected end of buffer", at);
            return 0;
        }
        let count = u32_at(self.bytes, at) as usize;
        self.pos = at + COUNT_SIZE;
        if count > (self.bytes.len() - self.pos) / ORIGINAL_SIZE {
            self.fail("tree count larger than the buffer", at);
            return 0;
        }
        count
    }

    /// The whole answer. If its first trees are ORIGINAL with the handles `first..end` (the
    /// item's top level, in order), `item` itself stands for them and the rest is appended.
    fn answer(mut self, item: TokenStream, first: u32, end: u32) -> Result<TokenStream, Fault> {
        let count = self.count();
        let kept = (end - first) as usize;
        let stream = if kept > 0 && count >= kept && self.starts_with_originals(first, end) {
            self.pos += ORIGINAL_SIZE * kept;
            self.trees(count - kept, item)
        } else {
            self.trees(count, TokenStream::new())
        };
        if !self.stop && self.pos != self.bytes.len() {
            self.fail("trailing bytes", self.pos);
        }
        if self.stop {
            return Err(self.fault);
        }
        Ok(stream)
    }

    /// Whether the trees at the read position are received trees `first`, `first + 1`, ...,
    /// `end - 1`; the count read before them guarantees their bytes. The last is looked at
    /// first: an answer that keeps the item's attributes and rebuilds the rest fails there.
    fn starts_with_originals(&self, first: u32, end: u32) -> bool {
        let b = self.bytes;
        let last = self.pos + ORIGINAL_SIZE * (end - first - 1) as usize;
        if !names_received(b, last, end - 1) {
            return false;
        }
        let (mut at, mut handle) = (self.pos, first);
        while handle < end {
            if !names_received(b, at, handle) {
                return false;
            }
            at += ORIGINAL_SIZE;
            handle += 1;
        }
        true
    }

    /// Reads `count` trees onto the end of `stream`.
    fn trees(&mut self, count: usize, mut stream: TokenStream) -> TokenStream {
        // The trees go straight into the stream in one step, sized once from the count.
        stream.extend(Trees {
            decoder: self,
            left: count,
        });
        stream
    }

    fn tree(&mut self) -> TokenTree {
        let b = self.bytes;
        let at = self.pos;
        let left = b.len() - at;
        if left < ORIGINAL_SIZE {
            return self.fail("unexpected end of buffer", at);
        }
        match b[at] {
            TAG_PUNCT => {
                if left < PUNCT_SIZE {
                    return self.fail("unexpected end of buffer", at);
                }
                let spacing = match b[at + 2] {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    _ => return self.fail("bad spacing", at + 2),
                };
                let span = self.span(at + 3);
                self.pos = at + PUNCT_SIZE;
                let mut p = Punct::new(b[at + 1] as char, spacing);
                p.set_span(span);
                TokenTree::Punct(p)
            }
            TAG_IDENT | TAG_LITERAL => {
                if left < TEXT_TOKEN_SIZE {
                    return self.fail("unexpected end of buffer", at);
                }
                let span = self.span(at + 1);
                let n = u32_at(b, at + 9) as usize;
                if left - TEXT_TOKEN_SIZE < n {
                    return self.fail("text runs past the buffer", at + 9);
                }
                let start = at + TEXT_TOKEN_SIZE;
                self.pos = start + n;
                let text = match std::str::from_utf8(&b[start..start + n]) {
                    Ok(text) => text,
                    Err(_) => return self.fail("invalid UTF-8 text", start),
                };
                if b[at] == TAG_LITERAL {
                    let mut l: Literal = match text.parse() {
                        Ok(l) => l,
                        Err(_) => return self.fail("not a literal", start),
                    };
                    l.set_span(span);
                    TokenTree::Literal(l)
                } else if n > 2 && b[start] == b'r' && b[start + 1] == b'#' {
                    // The name after `r#`, cut from the bytes as the whole text was.
                    match std::str::from_utf8(&b[start + 2..start + n]) {
                        Ok(name) => TokenTree::Ident(Ident::new_raw(name, span)),
                        Err(_) => return self.fail("invalid UTF-8 text", start),
                    }
                } else {
                    TokenTree::Ident(Ident::new(text, span))
                }
            }
            TAG_GROUP => {
                // The group's fixed fields and the count of its stream.
                if left < GROUP_SIZE + COUNT_SIZE {
                    return self.fail("unexpected end of buffer", at);
                }
                let delimiter = match b[at + 1] {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => return self.fail("bad delimiter", at + 1),
                };
                let span = self.span(at + 2);
                if u32_at(b, at + 14) != NO_HANDLE {
                    return self.fail("unopened group in output", at + 14);
                }
                self.pos = at + GROUP_SIZE;
                let count = self.count();
                let mut g = Group::new(delimiter, self.trees(count, TokenStream::new()));
                g.set_span(span);
                TokenTree::Group(g)
            }
            TAG_ORIGINAL | TAG_SHARED_ORIGINAL => {
                let h = u32_at(b, at + 1) as usize;
                if h >= self.trees.len() {
                    return self.fail("unknown tree", at + 1);
                }
                self.pos = at + ORIGINAL_SIZE;
                if b[at] == TAG_ORIGINAL {
                    // Named once: the table's tree is not needed again (a group's clone and its
                    // drop would each be a request to the compiler).
                    let stand_in = TokenTree::Punct(self.stand_in.clone());
                    std::mem::replace(&mut self.trees[h], stand_in)
                } else {
                    self.trees[h].clone()
                }
            }
            _ => self.fail("bad tag", at),
        }
    }
}
