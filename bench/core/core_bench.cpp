// The core alone: the `test` expansion from input tokens to output tokens, the whole C ABI call
// (decode, expand, encode), the lexer and the syntax parser, timed with Google Benchmark.
//
// The input is lexed once. Each iteration then hands the core a fresh item whose groups are
// unopened, as the compiler's are: their contents are built only when the core opens them, and
// the host counts the opens (`groups_opened` per expansion, against `groups_in_item`).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/lex.h"
#include "lib/abi.h"
#include "lib/macros.h"
#include "syntax/expr.h"
#include "syntax/parse.h"
#include "syntax/signature.h"
#include "syntax/type.h"

namespace {

using vantor::Delimiter;
using vantor::TokenStream;
using vantor::TokenTree;

// BM_Expand, BM_HostWork and BM_AbiCall share this one index, so their figures describe the same
// expansion and can be set against each other.
constexpr uint32_t test_macro = VANTOR_MACRO_TEST;

// The bodies of the rustc expansion benchmark: about three statements, and about 150
// statements whose tokens mostly sit inside nested groups.
std::string typical_fn() {
  return "async fn adds_one() {\n"
         "    let x = compute(1).await;\n"
         "    let y = x + 1;\n"
         "    assert_eq!(y, x + 1);\n"
         "}\n";
}

// The number k goes into the names of the block's own bindings and into several literals, so
// repeated blocks differ: k = 0 starts with `let v0 = vec![1u32, 2, 3, 0];`. The block adds to
// `total`, which large_fn must declare before the first one.
std::string large_block(int k) {
  const std::string n = std::to_string(k);
  return "    let v" + n + " = vec![1u32, 2, 3, " + n +
         "];\n"
         "    let s" +
         n + ": u32 = v" + n + ".iter().map(|x| x * 2).filter(|x| *x > " + n +
         ").sum();\n"
         "    let label" +
         n + " = match s" + n +
         " % 3 {\n"
         "        0 => \"zero\",\n"
         "        1 => {\n"
         "            let t = s" +
         n +
         " + 1;\n"
         "            if t > 10 { \"big\" } else { \"small\" }\n"
         "        }\n"
         "        _ => \"other\",\n"
         "    };\n"
         "    if label" +
         n +
         ".len() > 3 {\n"
         "        for i in 0.." +
         n +
         " {\n"
         "            total += i as u64;\n"
         "        }\n"
         "    } else {\n"
         "        total = total.wrapping_mul(3);\n"
         "    }\n"
         "    let f" +
         n +
         " = |a: u64, b: u64| -> u64 {\n"
         "        let c = a ^ b;\n"
         "        c.rotate_left(" +
         n +
         ")\n"
         "    };\n"
         "    total = f" +
         n + "(total, s" + n +
         " as u64);\n"
         "    assert!(total != u64::MAX, \"overflow at {}\", " +
         n +
         ");\n"
         "    let r" +
         n +
         " = async { total + 1 }.await;\n"
         "    let msg" +
         n + " = format!(\"{}-{}\", label" + n + ", r" + n +
         ");\n"
         "    total += msg" +
         n + ".len() as u64;\n";
}

std::string large_fn() {
  std::string s = "async fn large() {\n    let mut total: u64 = 0;\n";
  // Ten statements per block make 150, and the opening `let` and closing `assert_eq!` bring the
  // body to 152.
  for (int k = 0; k < 15; ++k) s += large_block(k);
  return s + "    assert_eq!(total % 2, total % 2);\n}\n";
}

// The caller passes the source map so that it can keep it beside the tokens. The inputs are fixed
// text, so a lex error means the benchmark itself is broken and there is nothing worth timing: the
// process aborts.
TokenStream lex_or_die(std::string_view text, vantor::SourceMap& map) {
  auto tokens = vantor::lex(text, map);
  if (!tokens) {
    std::fprintf(stderr, "lex error: %s\n", tokens.error().text().c_str());
    std::abort();
  }
  return std::move(*tokens);
}

// Token trees at every depth (a group counts as one).
size_t count_trees(const TokenStream& s) {
  // For `f(a, b)` this gives 5: `f`, the group, and the three trees inside it.
  size_t n = 0;
  for (const TokenTree& t : s) n += 1 + (t.is_group() ? count_trees(t.stream()) : 0);
  return n;
}

// Serves one lexed item the way the compiler does: every group unopened, opened on request
// into fresh trees whose own groups are again unopened. Every tree carries a host handle as
// its origin, as received trees do.
class HiddenGroups final : public vantor::GroupSource {
 public:
  explicit HiddenGroups(const TokenStream& item) { root_ = add(item); }
  // Goes straight to build(), not through open(), so handing over the top level does not count as
  // an opened group.
  TokenStream fresh_item() const { return build(root_); }
  TokenStream open(uint32_t handle) const override {
    ++opened;
    // Off by default, so BM_Expand does not pay for a growing vector inside its timed loop.
    if (record) opened_handles.push_back(handle);
    return build(handle);
  }
  // One node per group plus the root, which is no group, hence the minus one. The typical function
  // has 4: `()`, the body, `(1)` and the `assert_eq!` arguments.
  size_t groups() const { return nodes_.size() - 1; }
  // Mutable because GroupSource declares open() const, yet each open has to be counted.
  mutable uint64_t opened = 0;
  bool record = false;  // keep the handles opened in `opened_handles`
  mutable std::vector<uint32_t> opened_handles;

 private:
  // The two vectors run in parallel: `handles[i]` belongs to `trees[i]`. For a group it is the
  // index of the node that holds its contents, for any other tree a leaf number.
  struct Node {
    std::vector<TokenTree> trees;  // groups kept for their delimiter and spans
    std::vector<uint32_t> handles;
  };
  uint32_t add(const TokenStream& s) {
    const auto h = static_cast<uint32_t>(nodes_.size());
    // The slot is claimed before the children are added, so the root gets index 0 and a parent has
    // a lower index than its groups. The node is filled in a local and stored at the end, because
    // the recursion grows `nodes_` and would leave a reference into it dangling.
    nodes_.emplace_back();
    Node node;
    for (const TokenTree& t : s) {
      uint32_t handle = t.is_group() ? add(t.stream()) : next_leaf_++;
      TokenTree copy = t;
      copy.set_origin(handle);
      node.trees.push_back(copy);
      node.handles.push_back(handle);
    }
    nodes_[h] = std::move(node);
    return h;
  }
  // Builds one level only: the groups inside come out unopened again, each with the handle of its
  // own node. They carry `this` as their source, so the host must stay alive and in place while
  // such a group can still be opened.
  TokenStream build(uint32_t h) const {
    const Node& n = nodes_[h];
    TokenStream out;
    out.reserve(n.trees.size());
    for (size_t i = 0; i < n.trees.size(); ++i) {
      const TokenTree& t = n.trees[i];
      if (t.is_group())
        out.push(TokenTree::unopened_group(t.delimiter(), t.span(), t.span_open(), t.span_close(),
                                           n.handles[i], this));
      else
        out.push(t);
    }
    return out;
  }
  std::vector<Node> nodes_;
  uint32_t root_ = 0;
  // Leaf numbers start at 16777216, far above the node indices, which count up from 0, so a leaf
  // and a group do not share a handle.
  uint32_t next_leaf_ = 1u << 24;
};

struct Item {
  vantor::SourceMap map;
  TokenStream tokens;
};

Item lexed(const std::string& text) {
  Item item;
  item.tokens = lex_or_die(text, item.map);
  return item;
}

const std::string& item_text(int which) {
  static const std::string typical = typical_fn();
  static const std::string large = large_fn();
  // The two texts are built on first use and live until the process ends, so the returned
  // reference stays valid. Any argument other than 0 selects the large one.
  return which == 0 ? typical : large;
}

void BM_Expand(benchmark::State& state) {
  Item item = lexed(item_text(static_cast<int>(state.range(0))));
  HiddenGroups host(item.tokens);
  size_t out_trees = 0;
  for (auto _ : state) {
    // The fresh item is built inside the timed region, since groups must be unopened for every
    // expansion. BM_HostWork measures that part separately.
    vantor::MacroOutput out = vantor::run_macro(test_macro, TokenStream{}, host.fresh_item());
    if (out.panicked || out.tokens.empty()) {
      state.SkipWithError("the expansion failed");
      // SkipWithError only marks the run as failed; leaving the loop is up to the benchmark.
      break;
    }
    out_trees = out.tokens.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["groups_in_item"] = static_cast<double>(host.groups());
  // The host counts over the whole run, and kAvgIterations divides by the iterations: 3000 opens
  // in 1000 iterations show as 3.
  state.counters["groups_opened"] =
      benchmark::Counter(static_cast<double>(host.opened), benchmark::Counter::kAvgIterations);
  state.counters["output_top_trees"] = static_cast<double>(out_trees);
}

// The host's share of BM_Expand: the fresh item and the groups that one expansion opens, built
// but not expanded. BM_Expand minus this is the core's own time.
void BM_HostWork(benchmark::State& state) {
  Item item = lexed(item_text(static_cast<int>(state.range(0))));
  HiddenGroups host(item.tokens);
  // Set before the one untimed expansion below, whose opens give the list of handles that the
  // timed loop replays.
  host.record = true;
  {
    vantor::MacroOutput once = vantor::run_macro(test_macro, TokenStream{}, host.fresh_item());
    benchmark::DoNotOptimize(once);
  }
  // A copy, because open() goes on appending to `opened_handles` while `record` is set, which
  // could invalidate the iterators of a loop over the member itself.
  const std::vector<uint32_t> handles = host.opened_handles;
  for (auto _ : state) {
    TokenStream in = host.fresh_item();
    benchmark::DoNotOptimize(in);
    for (uint32_t h : handles) {
      TokenStream contents = host.open(h);
      benchmark::DoNotOptimize(contents);
    }
  }
}

// --- the whole C ABI call, with the item encoded as the bridge sends it -----------------------

void put_u32(std::vector<uint8_t>& b, uint32_t v) {
  // Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_text(std::vector<uint8_t>& b, std::string_view s) {
  // A length in bytes, then the bytes without a terminator: `x` becomes 01 00 00 00 78.
  put_u32(b, static_cast<uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// The input wire format: groups travel as handles, their contents in buffers of their own that
// the host hands out on `open_group`.
class WireHost {
 public:
  explicit WireHost(const TokenStream& item) { root_ = add(item); }
  // A view into `buffers_`, not a copy. It stays valid as long as this object, since the buffers
  // are filled in the constructor and not changed afterwards.
  vantor_bytes item() const { return bytes(root_); }
  // `this` travels as the context pointer and comes back in open_group(), so the WireHost must
  // outlive each call made with the result.
  vantor_host host() { return vantor_host{this, &WireHost::open_group, nullptr, nullptr}; }
  size_t groups() const { return buffers_.size() - 1; }
  uint64_t opened = 0;

 private:
  static vantor_bytes open_group(void* ctx, uint32_t handle) {
    auto* self = static_cast<WireHost*>(ctx);
    ++self->opened;
    if (handle >= self->buffers_.size()) return {nullptr, 0};
    return self->bytes(handle);
  }
  vantor_bytes bytes(uint32_t h) const { return {buffers_[h].data(), buffers_[h].size()}; }
  // Encodes one level as a tree count followed by the trees, and each nested group into a buffer
  // of its own. As in HiddenGroups, the index is claimed first and the bytes are gathered in a
  // local, because the recursion can reallocate `buffers_`.
  uint32_t add(const TokenStream& s) {
    const auto h = static_cast<uint32_t>(buffers_.size());
    buffers_.emplace_back();
    std::vector<uint8_t> b;
    put_u32(b, static_cast<uint32_t>(s.size()));
    for (const TokenTree& t : s) {
      switch (t.kind()) {
        case vantor::TreeKind::Group: {
          uint32_t child = add(t.stream());
          // The first byte names the kind of tree: 0 group, 1 identifier, 2 punctuation, 3
          // literal. A group takes 18 bytes however large its contents: kind, delimiter, three
          // spans and the handle of the child buffer.
          b.push_back(0);
          b.push_back(static_cast<uint8_t>(t.delimiter()));
          put_u32(b, t.span().handle);
          put_u32(b, t.span_open().handle);
          put_u32(b, t.span_close().handle);
          put_u32(b, child);
          break;
        }
        case vantor::TreeKind::Ident:
          b.push_back(1);
          put_u32(b, t.span().handle);
          put_u32(b, next_leaf_++);
          put_text(b, t.text());
          break;
        case vantor::TreeKind::Punct:
          b.push_back(2);
          b.push_back(static_cast<uint8_t>(t.punct_char()));
          b.push_back(t.spacing() == vantor::Spacing::Joint ? 1 : 0);
          put_u32(b, t.span().handle);
          put_u32(b, next_leaf_++);
          break;
        case vantor::TreeKind::Literal:
          b.push_back(3);
          put_u32(b, t.span().handle);
          put_u32(b, next_leaf_++);
          put_text(b, t.text());
          break;
      }
    }
    buffers_[h] = std::move(b);
    return h;
  }
  std::vector<std::vector<uint8_t>> buffers_;
  uint32_t root_ = 0;
  uint32_t next_leaf_ = 1u << 24;
};

void BM_AbiCall(benchmark::State& state) {
  Item item = lexed(item_text(static_cast<int>(state.range(0))));
  WireHost wire(item.tokens);
  vantor_host host = wire.host();
  // An empty argument stream is still a stream: a tree count of zero in four bytes, not a buffer
  // of length zero.
  const uint8_t no_args[4] = {0, 0, 0, 0};
  size_t out_bytes = 0;
  for (auto _ : state) {
    vantor_output out = vantor_call(test_macro, {no_args, 4}, wire.item(), &host);
    if (out.status != VANTOR_STATUS_TOKENS) {
      // On any other status the output bytes are read as the message, so they are copied into a
      // string before vantor_free releases them.
      state.SkipWithError(std::string(reinterpret_cast<const char*>(out.data), out.len).c_str());
      vantor_free(out);
      break;
    }
    out_bytes = out.len;
    vantor_free(out);
  }
  state.counters["groups_in_item"] = static_cast<double>(wire.groups());
  state.counters["groups_opened"] =
      benchmark::Counter(static_cast<double>(wire.opened), benchmark::Counter::kAvgIterations);
  state.counters["output_bytes"] = static_cast<double>(out_bytes);
}

// --- lexer and parser throughput --------------------------------------------------------------

void BM_Lex(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += large_fn();
  size_t trees = 0;
  for (auto _ : state) {
    // A new map for each iteration, so that no iteration starts with the entries of earlier ones.
    vantor::SourceMap map;
    TokenStream tokens = lex_or_die(text, map);
    trees = count_trees(tokens);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trees));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel("items = token trees");
}

// Lexes `text` once, outside the timing, then applies `rule` to the same tokens in each iteration.
// The rule takes a ParseStream and returns a result that tests false on failure and carries an
// error text.
template <class Rule>
void parse_many(benchmark::State& state, std::string_view text, Rule rule) {
  vantor::SourceMap map;
  TokenStream tokens = lex_or_die(text, map);
  const size_t trees = count_trees(tokens);
  for (auto _ : state) {
    vantor::syntax::ParseState ps;
    vantor::syntax::ParseStream in(ps, tokens);
    auto parsed = rule(in);
    if (!parsed) {
      state.SkipWithError(("the parse failed: " + parsed.error().text()).c_str());
      break;
    }
    // A rule may stop early and still succeed. The rate below credits each iteration with all the
    // trees of the text, so leftover tokens would inflate it and count as a failure.
    if (vantor::Status done = in.finish(); !done) {
      state.SkipWithError(("tokens left over: " + done.error().text()).c_str());
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trees));
  state.SetLabel("items = token trees");
}

void BM_ParseSignature(benchmark::State& state) {
  // One signature that mixes qualifiers, an ABI string, lifetime, type and const parameters, a
  // typed `self`, a tuple pattern, a qualified path and a `where` clause with `for<'b>`.
  parse_many(state,
             "const unsafe extern \"C\" fn handle<'a, T: Clone + Send + 'a, U, const N: "
             "usize>(self: &'a mut Self, (a, b): (u32, &'a [u8; N]), callback: impl Fn(&T) -> "
             "Option<Box<dyn std::error::Error + Send + Sync>>, map: &mut std::collections::"
             "HashMap<String, Vec<(U, [u64; 4])>>) -> Result<Vec<T>, <U as Iterator>::Item> where "
             "T: std::fmt::Debug, U: Iterator<Item = T> + 'a, for<'b> &'b T: PartialEq",
             [](vantor::syntax::ParseStream& in) { return vantor::syntax::parse_signature(in); });
}

void BM_ParseType(benchmark::State& state) {
  // The runs of `>` close several generic lists at once, while the `>` in `->` closes none.
  parse_many(state,
             "std::collections::HashMap<String, Vec<(u32, &'static [u8; 16], fn(i32) -> bool)>, "
             "Box<dyn Fn(&mut Vec<Option<Result<u8, std::io::Error>>>) -> impl Iterator<Item = "
             "<T as Trait>::Assoc> + Send + 'static>>",
             [](vantor::syntax::ParseStream& in) { return vantor::syntax::parse_type(in); });
}

void BM_ParseExpr(benchmark::State& state) {
  // Mixes operators of many precedence levels: by Rust's rules `||` binds loosest here, and `- -8
  // << 2` shifts the finished difference.
  parse_many(state,
             "v.iter().map(|x| x * 2).filter(|x| *x > 3).sum::<u32>() + compute(1, 2, [3, 4], "
             "(5, 6)).await? * table[i + 1].field as u64 - -8 << 2 | mask & !flags || a.b.c(d) "
             "== e.f::<g>(h, i..=j, &mut k) && !(l as i64 >= m.n)",
             [](vantor::syntax::ParseStream& in) { return vantor::syntax::parse_expr(in); });
}

}  // namespace

// Argument 0 is the typical function and 1 the large one. This benchmark and the next two take the
// same pair, so their rows can be compared size by size.
BENCHMARK(BM_Expand)->Arg(0)->Arg(1)->ArgName("large");
BENCHMARK(BM_HostWork)->Arg(0)->Arg(1)->ArgName("large");
BENCHMARK(BM_AbiCall)->Arg(0)->Arg(1)->ArgName("large");
// The argument is the number of copies of the large function, so 16 lexes 240 blocks. A steady
// rate from 1 to 16 shows that the cost grows in line with the input.
BENCHMARK(BM_Lex)->Arg(1)->Arg(4)->Arg(16)->ArgName("large_fns");
BENCHMARK(BM_ParseSignature);
BENCHMARK(BM_ParseType);
BENCHMARK(BM_ParseExpr);

// Defines `main`, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
