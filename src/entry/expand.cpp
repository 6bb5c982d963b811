#include "entry/expand.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::entry {
namespace expand_detail {

constexpr bool is_word_char(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr bool is_punct_char(char c) {
  return c != ' ' && c != '"' && c != '$' && c != '(' && c != ')' && c != '[' && c != ']' &&
         c != '{' && c != '}' && !is_word_char(c);
}

constexpr Delimiter delimiter_of(char c) {
  return c == '(' || c == ')'   ? Delimiter::Parenthesis
         : c == '[' || c == ']' ? Delimiter::Bracket
                                : Delimiter::Brace;
}

// One token of a template, read at compile time.
enum class PieceKind : uint8_t { Ident, Literal, Punct, Open, Close, Hole };
struct Piece {
  PieceKind kind = PieceKind::Punct;
  Spacing spacing = Spacing::Alone;
  char ch = 0;
  uint16_t begin = 0, length = 0;  // Ident and Literal: their text in the template
};

// Reads the piece at `i` (after any spaces) into `piece`; returns the index after it, or
// `text.size()` when only spaces are left. Called at compile time only, where the throw
// turns a malformed template into a build error.
constexpr size_t read_piece(std::string_view text, size_t i, Piece& piece) {
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return i;
  const char c = text[i];
  piece = Piece{};
  piece.ch = c;
  piece.begin = static_cast<uint16_t>(i);
  size_t end = i + 1;
  if (is_word_char(c)) {
    while (end < text.size() && is_word_char(text[end])) ++end;
    piece.kind = PieceKind::Ident;
  } else if (c == '"') {
    while (end < text.size() && text[end] != '"') ++end;
    if (end == text.size()) throw "unterminated string in a template";
    ++end;
    piece.kind = PieceKind::Literal;
  } else if (c == '$') {
    piece.kind = PieceKind::Hole;
  } else if (c == '(' || c == '[' || c == '{') {
    piece.kind = PieceKind::Open;
  } else if (c == ')' || c == ']' || c == '}') {
    piece.kind = PieceKind::Close;
  } else {
    piece.kind = PieceKind::Punct;
    piece.spacing = end < text.size() && is_punct_char(text[end]) ? Spacing::Joint : Spacing::Alone;
  }
  piece.length = static_cast<uint16_t>(end - i);
  return end;
}

constexpr size_t count_pieces(std::string_view text) {
  size_t count = 0;
  int depth = 0;
  for (size_t i = 0;;) {
    Piece piece;
    i = read_piece(text, i, piece);
    if (piece.length == 0) break;
    depth += piece.kind == PieceKind::Open ? 1 : piece.kind == PieceKind::Close ? -1 : 0;
    if (depth < 0) throw "unbalanced template";
    ++count;
  }
  if (depth != 0) throw "unbalanced template";
  return count;
}

template <size_t N>
struct TemplateText {
  char chars[N]{};
  consteval TemplateText(const char (&text)[N]) {  // NOLINT: implicit by design
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// The pieces of template `T`, read once by the compiler.
template <TemplateText T>
struct Compiled {
  static constexpr size_t count = count_pieces(T.view());
  static constexpr std::array<Piece, count> pieces = [] {
    std::array<Piece, count> out{};
    size_t i = 0;
    for (Piece& piece : out) i = read_piece(T.view(), i, piece);
    return out;
  }();
};

// Generated code from a template written as Rust source text: identifiers, plain string
// literals, delimiters and punctuation, separated by spaces. A punctuation character directly
// followed by another is joint to it (`::`, `>>`); every other is alone. Each `$` takes the
// next of `holes`, moved in with its own spans; every other token and group carries `span`.
template <TemplateText T>
TokenStream build_template(Span span, std::initializer_list<TokenStream*> holes = {}) {
  using C = Compiled<T>;
  const std::string_view text = T.view();
  struct Frame {
    TokenStream stream;
    Delimiter delimiter;
  };
  std::vector<Frame> frames;
  frames.reserve(4);
  frames.push_back({TokenStream{}, Delimiter::None});
  frames.back().stream.reserve(C::count);
  auto next_hole = holes.begin();
  for (const Piece& piece : C::pieces) {
    TokenStream& out = frames.back().stream;
    switch (piece.kind) {
      case PieceKind::Ident:
        out.push(TokenTree::ident(text.substr(piece.begin, piece.length), span));
        break;
      case PieceKind::Literal:
        out.push(TokenTree::literal(text.substr(piece.begin, piece.length), span));
        break;
      case PieceKind::Punct:
        out.push(TokenTree::punct(piece.ch, piece.spacing, span));
        break;
      case PieceKind::Hole:
        if (next_hole == holes.end()) throw InternalError{"a template has more holes than values"};
        out.append(std::move(**next_hole++));
        break;
      case PieceKind::Open:
        frames.push_back({TokenStream{}, delimiter_of(piece.ch)});
        frames.back().stream.reserve(8);
        break;
      case PieceKind::Close: {
        Frame inner = std::move(frames.back());
        frames.pop_back();
        frames.back().stream.push(TokenTree::group(inner.delimiter, std::move(inner.stream), span));
        break;
      }
    }
  }
  if (next_hole != holes.end()) throw InternalError{"a template has fewer holes than values"};
  return std::move(frames.back().stream);
}

TokenStream one(TokenTree tree) {
  TokenStream out;
  out.push(std::move(tree));
  return out;
}

struct TailSpans {
  Span first = call_site;
  Span last = call_site;
};

// The spans of the first tree and of the last tree after it in the body's last chunk.
TailSpans tail_spans(const ItemFn& input) {
  if (input.statements.empty()) return {};
  std::span<const TokenTree> chunk = input.statement(input.statements.size() - 1);
  TailSpans spans;
  spans.first = chunk.front().span();
  spans.last = chunk.size() > 1 ? chunk.back().span() : spans.first;
  return spans;
}

TokenStream runtime_path_of(const FinalConfig& config, Span tail_first) {
  if (config.crate_name) return config.crate_name->tokens;
  return one(TokenTree::ident("vantor", tail_first));
}

// `runtime_path :: runtime :: Builder :: new_..._thread ( )` and the option calls that are set.
TokenStream builder_chain(const FinalConfig& config, const TokenStream& runtime_path,
                          Span tail_first) {
  TokenStream chain = runtime_path;
  chain.append(config.flavor == RuntimeFlavor::CurrentThread
                   ? build_template<":: runtime :: Builder :: new_current_thread ( )">(tail_first)
                   : build_template<":: runtime :: Builder :: new_multi_thread ( )">(tail_first));
  if (config.worker_threads) {
    TokenStream count =
        one(TokenTree::literal(std::to_string(*config.worker_threads) + "usize", call_site));
    chain.append(build_template<". worker_threads ( $ )">(tail_first, {&count}));
  }
  if (config.start_paused) {
    TokenStream value = one(TokenTree::ident(*config.start_paused ? "true" : "false", call_site));
    chain.append(build_template<". start_paused ( $ )">(tail_first, {&value}));
  }
  if (config.unhandled_panic) {
    TokenStream value = unhandled_panic_into_tokens(*config.unhandled_panic, runtime_path);
    chain.append(build_template<". unhandled_panic ( $ )">(tail_first, {&value}));
  }
  return chain;
}

TokenStream runner_block(TokenStream chain, Span tail_last) {
  TokenStream body = one(TokenTree::ident("body", call_site));
  return build_template<
      "# [ allow ( clippy :: expect_used , clippy :: diverging_sub_expression ) ] "
      "{ return $ . enable_all ( ) . build ( ) . expect ( \"Failed building the Runtime\" ) "
      ". block_on ( $ ) ; }">(tail_last, {&chain, &body});
}

TokenStream body_tokens(const ItemFn& input, bool is_test, TokenStream runtime_path) {
  TokenStream body;
  input.body().to_tokens(body);
  if (!is_test) return build_template<"let body = async $ ;">(call_site, {&body});
  TokenStream output;
  if (!input.signature.arrow.empty()) {
    input.signature.output.to_tokens(output);
  } else {
    output.push(TokenTree::group(Delimiter::Parenthesis, TokenStream{}, call_site));
  }
  return build_template<
      "let body = async $ ; $ :: pin ! ( body ) ; "
      "let body : :: core :: pin :: Pin < & mut dyn :: core :: future :: Future < Output = $ >> "
      "= body ;">(call_site, {&body, &runtime_path, &output});
}

}  // namespace expand_detail

TokenStream unhandled_panic_into_tokens(UnhandledPanic value, const TokenStream& runtime_path) {
  TokenStream path = runtime_path;
  namespace d = expand_detail;
  return value == UnhandledPanic::Ignore
             ? d::build_template<"$ :: runtime :: UnhandledPanic :: Ignore">(call_site, {&path})
             : d::build_template<"$ :: runtime :: UnhandledPanic :: ShutdownRuntime">(call_site,
                                                                                      {&path});
}

TokenStream parse_knobs(ItemFn input, bool is_test, FinalConfig config) {
  namespace d = expand_detail;
  input.signature.asyncness.clear();
  const d::TailSpans tail = d::tail_spans(input);
  TokenStream runtime_path = d::runtime_path_of(config, tail.first);
  TokenStream added_attribute =
      is_test ? d::build_template<"# [ :: core :: prelude :: v1 :: test ]">(call_site)
              : TokenStream{};
  TokenStream runner =
      d::runner_block(d::builder_chain(config, runtime_path, tail.first), tail.last);
  TokenStream body = d::body_tokens(input, is_test, std::move(runtime_path));
  return std::move(input).into_tokens(std::move(added_attribute), std::move(body),
                                      std::move(runner));
}

}  // namespace vantor::entry
