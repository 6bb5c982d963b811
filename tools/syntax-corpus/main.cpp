// syntax-corpus: finds every `fn` item signature in Rust source files, parses it with the
// syntax library, checks that it prints back exactly as it was read, and reads the parts it
// keeps as received (parameters, generics, return type, where clause) with the full rules.
//
//   syntax-corpus [-v] [--repeat N] PATH...   files or directories (searched for *.rs)
//   syntax-corpus --stack                    stack bytes per nesting level of deep types
//   syntax-corpus --every-position PATH...   runs the rules at every token of the sources, to
//                                            catch crashes and stuck loops on arbitrary input
//
// Prints the number of signatures tried and accepted, the failures (with -v), and the
// parser's speed in tokens per second over the accepted signatures.
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/lex.h"
#include "syntax/visibility.h"
#include "tools/lib/printer.h"
#include "tools/lib/rules.h"
#include "tools/lib/signature_parts.h"

namespace fs = std::filesystem;
using namespace vantor;

namespace {

// Declared ahead because the two comparisons call each other, once per level of nested groups.
bool same_trees(const TokenStream& a, const TokenStream& b);

// Equal here means equal spans as well as equal text, so a signature that prints the right words
// at other source positions counts as different. For a group the spans of both delimiters must
// match too, then its contents, tree by tree.
bool same_tree(const TokenTree& a, const TokenTree& b) {
  if (a.kind() != b.kind() || a.span() != b.span()) return false;
  switch (a.kind()) {
    case TreeKind::Ident:
    case TreeKind::Literal:
      return a.text() == b.text();
    case TreeKind::Punct:
      // Spacing tells a joint `>>` from two separate `>` characters, which have the same
      // characters otherwise.
      return a.punct_char() == b.punct_char() && a.spacing() == b.spacing();
    case TreeKind::Group:
      return a.delimiter() == b.delimiter() && a.span_open() == b.span_open() &&
             a.span_close() == b.span_close() && same_trees(a.stream(), b.stream());
  }
  return false;
}

bool same_trees(const TokenStream& a, const TokenStream& b) {
  // Checked first, so that the index below stays within both streams.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_tree(a[i], b[i])) return false;
  return true;
}

// Counts a group as its two delimiters plus its contents: `f(a, b)` is 1 + 2 + 3 = 6 tokens.
size_t count_tokens(const TokenStream& s) {
  size_t n = 0;
  for (const TokenTree& t : s) n += t.is_group() ? 2 + count_tokens(t.stream()) : 1;
  return n;
}

// One signature to try, with its place in the source for the failure report. The tokens include
// the body group or `;` that ends the search, because check_signature looks for it after parsing.
struct Candidate {
  TokenStream tokens;  // from the first qualifier to the end of the level
  std::string where;   // file:line:column
};

// The ABI string of `extern "C"` is not matched here; find_signatures steps over it together with
// its `extern`.
bool is_qualifier(const TokenTree& t) {
  return t.is_ident("const") || t.is_ident("async") || t.is_ident("unsafe") || t.is_ident("extern");
}

// Every `fn NAME` at any depth, with the qualifiers before it.
void find_signatures(const TokenStream& level, const SourceMap& map, const std::string& file,
                     std::vector<Candidate>& out) {
  for (size_t i = 0; i < level.size(); ++i) {
    const TokenTree& t = level[i];
    // The bodies of `macro_rules!` are templates with `$` fragments, not Rust syntax.
    if (t.is_ident("macro_rules") && i + 3 < level.size() && level[i + 1].is_punct('!')) {
      // With the loop's own increment this passes four trees: `macro_rules`, `!`, the macro's name
      // and its body. The bound above makes sure that the body is there.
      i += 3;
      continue;
    }
    // A function's body is a later tree of the same level, so this also finds functions nested in
    // bodies, modules and impl blocks.
    if (t.is_group()) {
      find_signatures(t.stream(), map, file, out);
      continue;
    }
    // A function pointer type such as `fn(u8)` has a group after `fn` instead of a name, and is
    // passed over.
    if (!t.is_ident("fn") || i + 1 >= level.size() || !level[i + 1].is_ident()) continue;
    // Walks back over the qualifiers. In `const unsafe extern "C" fn f`, `fn` is tree 4: the
    // literal with `extern` before it moves start to 2, `unsafe` to 1 and `const` to 0. A literal
    // without `extern` before it ends the walk.
    size_t start = i;
    while (start > 0) {
      const TokenTree& prev = level[start - 1];
      if (is_qualifier(prev)) {
        --start;
      } else if (prev.is_literal() && start >= 2 && level[start - 2].is_ident("extern")) {
        start -= 2;
      } else {
        break;
      }
    }
    Candidate c;
    // Up to the body or the `;` of a declaration, and that tree.
    for (size_t k = start; k < level.size(); ++k) {
      c.tokens.push(level[k]);
      if (level[k].is_group(Delimiter::Brace) || level[k].is_punct(';')) break;
    }
    // The position is that of the first qualifier, not of `fn`; a span the map does not know
    // prints as `?`.
    const SourceRange* r = map.find(level[start].span());
    c.where = file + ":" +
              (r ? std::to_string(r->start.line) + ":" + std::to_string(r->start.column) : "?");
    out.push_back(std::move(c));
  }
}

// `reason` is set when the check fails, `tokens` when it succeeds.
struct Outcome {
  bool ok = false;
  std::string reason;
  size_t tokens = 0;
};

// Runs the checks in order and reports the first that fails: the signature parses, its kept parts
// parse, the print-back equals what was consumed, and the parser stopped right before a body or
// `;`. The last one catches a parse that succeeds but ends too early.
Outcome check_signature(const Candidate& c, const SourceMap& map) {
  syntax::ParseState state;
  syntax::ParseStream in(state, c.tokens);
  syntax::ParseStream begin = in.fork();
  auto sig = syntax::parse_signature(in);
  Outcome o;
  if (!sig) {
    const SourceRange* r = map.find(sig.error().start());
    o.reason = "error at " +
               (r ? std::to_string(r->start.line) + ":" + std::to_string(r->start.column)
                  : std::string("end")) +
               ": " + sig.error().text();
    return o;
  }
  // Takes `in` as const and reads the parts from streams of its own, so `in` still stands just
  // after the signature for the two checks that follow.
  if (auto parts = syntax::parse_signature_parts(in, *sig); !parts) {
    const SourceRange* r = map.find(parts.error().start());
    o.reason = "error in the signature's parts at " +
               (r ? std::to_string(r->start.line) + ":" + std::to_string(r->start.column)
                  : std::string("end")) +
               ": " + parts.error().text();
    return o;
  }
  TokenStream consumed = in.tokens_since(begin);
  TokenStream printed;
  sig->to_tokens(printed);
  if (!same_trees(consumed, printed)) {
    o.reason = "print-back differs: " + print(printed) + "  vs  " + print(consumed);
    return o;
  }
  // A signature ends at the body or the `;` of a declaration.
  if (!in.peek_group(Delimiter::Brace) && !in.peek_punct(";")) {
    o.reason = "stopped before " +
               (in.peek_tree() ? print(TokenStream({*in.peek_tree()})) : std::string("the end"));
    return o;
  }
  o.ok = true;
  o.tokens = count_tokens(consumed);
  return o;
}

// A directory gives its regular `.rs` files at any depth; a path that is not a directory is taken
// whatever its extension.
void collect_files(const fs::path& p, std::vector<fs::path>& out) {
  if (fs::is_directory(p)) {
    for (const auto& e : fs::recursive_directory_iterator(p))
      if (e.is_regular_file() && e.path().extension() == ".rs") out.push_back(e.path());
  } else {
    out.push_back(p);
  }
}

// --- stack measurement -------------------------------------------------------------------

struct StackJob {
  // Set before the thread starts; `ok` and `error` are read only after it is joined.
  std::string source;
  bool ok = false;
  std::string error;
};

// Thread entry point, with the signature pthread_create asks for. Lexing runs on the painted stack
// as well, so the mark that stack_used reads is the deepest point of the whole job, not of the
// parser alone.
void* run_stack_job(void* arg) {
  auto* job = static_cast<StackJob*>(arg);
  auto tokens = lex(job->source, Span{1});
  if (!tokens) {
    job->error = "lex: " + tokens.error().text();
    return nullptr;
  }
  auto ty =
      syntax::parse_all(*tokens, [](syntax::ParseStream& in) { return syntax::parse_type(in); });
  job->ok = ty.ok();
  if (!ty) job->error = ty.error().text();
  return nullptr;
}

// Bytes of stack that parsing `source` touched, by painting a thread's stack beforehand.
size_t stack_used(const std::string& source, StackJob& job) {
  // 256 MiB, filled with one byte value so that bytes the thread wrote can be told from untouched
  // ones.
  constexpr size_t size = 256u << 20;
  std::vector<unsigned char> stack(size, 0xA5);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack.data(), size);
  job.source = source;
  pthread_t thread;
  pthread_create(&thread, &attr, run_stack_job, &job);
  // The stack and the job belong to the thread until it ends, so both are read only after this.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // The stack grows towards lower addresses, so the untouched part lies at the low end. The first
  // byte that lost its paint marks the deepest point, and everything from there to the top counts
  // as used.
  size_t low = 0;
  while (low < size && stack[low] == 0xA5) ++low;
  return size - low;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

int measure_stack() {
  // A type nested n levels deep is `open` n times, `leaf` once and `close` n times: `Vec<Vec<u8>>`
  // for the first shape and n = 2.
  struct Shape {
    const char* name;
    std::string open, leaf, close;
  };
  const Shape shapes[] = {{"Vec<...>", "Vec<", "u8", ">"},
                          {"&...", "&", "T", ""},
                          {"(...)", "(", "T", ")"},
                          {"[...]", "[", "T", "]"},
                          {"fn() -> ...", "fn() -> ", "T", ""}};
  for (const Shape& s : shapes) {
    // The deepest nesting the bound accepts, found by trying, then the bytes per level between
    // a shallow and that deep input.
    size_t deepest = 0;
    // Goes up one level at a time and stops at the first input refused, so `deepest` is the last
    // one accepted. The limit ends the search even if nothing is refused.
    for (size_t n = 1; n < 2 * syntax::max_depth; ++n) {
      StackJob job;
      std::string src = repeat(s.open, n) + s.leaf + repeat(s.close, n);
      auto tokens = lex(src, Span{1});
      if (!tokens) break;
      auto ty = syntax::parse_all(*tokens,
                                  [](syntax::ParseStream& in) { return syntax::parse_type(in); });
      if (!ty) break;
      deepest = n;
    }
    // Subtracting two measurements cancels the stack that every job uses whatever its depth. If
    // 100 levels were the deepest, the shallow input would have 25, and the difference in bytes
    // would be divided by 75.
    size_t shallow = deepest / 4;
    // `c` is one level past the deepest accepted: it shows the error given there and the stack
    // used up to the refusal.
    StackJob a, b, c;
    size_t used_a = stack_used(repeat(s.open, shallow) + s.leaf + repeat(s.close, shallow), a);
    size_t used_b = stack_used(repeat(s.open, deepest) + s.leaf + repeat(s.close, deepest), b);
    size_t used_c =
        stack_used(repeat(s.open, deepest + 1) + s.leaf + repeat(s.close, deepest + 1), c);
    std::printf(
        "%-12s deepest accepted %4zu levels, %6zu bytes/level, %8zu bytes at the bound; "
        "one more level: %s (%zu bytes)\n",
        s.name, deepest, (used_b - used_a) / (deepest - shallow), used_b,
        c.ok ? "accepted" : c.error.c_str(), used_c);
  }
  return 0;
}

// Starts every rule at every token of every level: none may crash or stop advancing.
size_t run_everywhere(const TokenStream& level, size_t& runs) {
  // Counts the rule runs that got stuck. Ordinary parse errors are ignored, since most starting
  // points are not valid for most rules.
  size_t internal_errors = 0;
  for (size_t i = 0; i < level.size(); ++i) {
    if (level[i].is_group()) internal_errors += run_everywhere(level[i].stream(), runs);
    // A window of at most 64 trees keeps the copying and parsing at each position bounded, where
    // taking the rest of the level would grow with the square of its length.
    size_t end = std::min(level.size(), i + 64);
    TokenStream rest;
    for (size_t k = i; k < end; ++k) rest.push(level[k]);
    auto attempt = [&](auto rule) {
      ++runs;
      // A new state for each run, so that a `stuck` flag seen below was raised by this rule at
      // this position.
      syntax::ParseState state;
      syntax::ParseStream in(state, rest);
      (void)rule(in);
      if (state.stuck) {
        ++internal_errors;
        std::printf("internal error: the syntax parser stopped advancing at: %s\n",
                    print(rest).c_str());
      }
    };
    attempt([](syntax::ParseStream& in) { return syntax::parse_type(in); });
    attempt(
        [](syntax::ParseStream& in) { return syntax::parse_path(in, syntax::PathStyle::Type); });
    attempt(
        [](syntax::ParseStream& in) { return syntax::parse_path(in, syntax::PathStyle::Expr); });
    attempt([](syntax::ParseStream& in) { return syntax::parse_signature(in); });
    attempt([](syntax::ParseStream& in) { return syntax::parse_fn_args(in); });
    attempt([](syntax::ParseStream& in) { return syntax::parse_generic_params(in); });
    attempt([](syntax::ParseStream& in) { return syntax::parse_where_clause(in); });
    attempt([](syntax::ParseStream& in) { return syntax::parse_outer_attributes(in); });
    attempt([](syntax::ParseStream& in) { return syntax::parse_visibility(in); });
    attempt([](syntax::ParseStream& in) { return syntax::parse_bounds(in); });
    // This rule takes the tokens themselves, so the stream that `attempt` made is left unused.
    attempt([&](syntax::ParseStream&) { return syntax::parse_meta_list(rest); });
  }
  return internal_errors;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  bool everywhere = false;
  int repeat_count = 5;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Acts at once: arguments after it are not read, and files named before it are not parsed.
    if (arg == "--stack") return measure_stack();
    if (arg == "--every-position") {
      everywhere = true;
    } else if (arg == "-v") {
      verbose = true;
    } else if (arg == "--repeat" && i + 1 < argc) {
      // At least one round, also for text that is not a number, which atoi reads as 0.
      repeat_count = std::max(1, std::atoi(argv[++i]));
    } else {
      collect_files(arg, files);
    }
  }
  // Also reached when the directories given hold no `.rs` file.
  if (files.empty()) {
    std::fprintf(stderr, "usage: syntax-corpus [-v] [--repeat N] PATH... | --stack\n");
    return 2;
  }
  size_t tried = 0, accepted = 0, lex_failures = 0, total_tokens = 0;
  size_t everywhere_runs = 0, everywhere_failures = 0;
  // The map stays with the candidates of its file because their spans are looked up in it when
  // errors are reported; a span means nothing in another file's map.
  struct Loaded {
    SourceMap map;
    std::vector<Candidate> candidates;
  };
  std::vector<Loaded> loaded;
  for (const fs::path& file : files) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    Loaded l;
    auto tokens = lex(text.str(), l.map);
    if (!tokens) {
      // Counted and reported, but the exit status does not depend on it.
      ++lex_failures;
      if (verbose)
        std::printf("lex error in %s: %s\n", file.c_str(), tokens.error().text().c_str());
      continue;
    }
    if (everywhere) {
      size_t failures = run_everywhere(*tokens, everywhere_runs);
      everywhere_failures += failures;
      if (failures) std::printf("%s: %zu internal errors\n", file.c_str(), failures);
      // Nothing is kept in this mode: signatures are neither collected nor timed.
      continue;
    }
    find_signatures(*tokens, l.map, file.string(), l.candidates);
    loaded.push_back(std::move(l));
  }
  if (everywhere) {
    std::printf("files: %zu (%zu not lexed)\nrule runs: %zu, internal errors: %zu\n", files.size(),
                lex_failures, everywhere_runs, everywhere_failures);
    return everywhere_failures == 0 ? 0 : 1;
  }
  for (const Loaded& l : loaded) {
    for (const Candidate& c : l.candidates) {
      ++tried;
      Outcome o = check_signature(c, l.map);
      if (o.ok) {
        ++accepted;
        total_tokens += o.tokens;
      } else if (verbose) {
        std::printf("%s: %s\n", c.where.c_str(), o.reason.c_str());
      }
    }
  }
  // Speed: parse every accepted signature again, several times, and time only the parsing.
  auto start = std::chrono::steady_clock::now();
  // Each round repeats both steps, the signature and its parts, with a new state per candidate,
  // but not the comparison or the token count.
  size_t parsed = 0;
  for (int r = 0; r < repeat_count; ++r) {
    for (const Loaded& l : loaded) {
      for (const Candidate& c : l.candidates) {
        syntax::ParseState state;
        syntax::ParseStream in(state, c.tokens);
        auto sig = syntax::parse_signature(in);
        if (sig && syntax::parse_signature_parts(in, *sig)) ++parsed;
      }
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("files: %zu (%zu not lexed)\nsignatures tried: %zu, accepted: %zu\n", files.size(),
              lex_failures, tried, accepted);
  // Speed is tokens times rounds over seconds: 10000 tokens parsed 5 times in 0.1 s give 500000
  // tokens/s. A clock reading of zero prints 0 instead of dividing by it.
  std::printf("parsed %zu signatures (%zu tokens) %d times in %.3f s: %.0f tokens/s\n", accepted,
              total_tokens, repeat_count, seconds,
              seconds > 0 ? double(total_tokens) * repeat_count / seconds : 0.0);
  (void)parsed;
  // One rejected signature is enough for status 1; finding no signatures at all gives 0.
  return accepted == tried ? 0 : 1;
}
