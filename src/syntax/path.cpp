#include "syntax/path.h"

#include "syntax/type.h"

namespace vantor::syntax {

Path::Path() = default;
Path::Path(Path&& other) noexcept = default;
Path& Path::operator=(Path&& other) noexcept = default;
Path::~Path() = default;

namespace path_detail {

bool is_segment_keyword(const TokenTree* t) {
  return t && (t->is_ident("super") || t->is_ident("self") || t->is_ident("Self") ||
               t->is_ident("crate"));
}

bool peek_segment(const ParseStream& in, size_t n = 0) {
  return in.peek_ident(n) || is_segment_keyword(in.peek_tree(n));
}

// A `::` followed by `<`: a turbofish.
bool peek_turbofish(const ParseStream& in) { return in.peek_punct("::") && peek_open_angle(in, 2); }

bool peek_const_arg(const ParseStream& in) {
  return in.peek_literal() || in.peek_keyword("true") || in.peek_keyword("false") ||
         in.peek_punct("-") || in.peek_group(Delimiter::Brace);
}

Status skip_const_arg(ParseStream& in) {
  if (in.peek_group(Delimiter::Brace) || in.peek_literal() || in.peek_keyword("true") ||
      in.peek_keyword("false")) {
    in.next_tree();
    return {};
  }
  in.next_tree();  // the `-`
  if (!in.peek_literal()) return in.expected("literal");
  in.next_tree();
  return {};
}

// `Item = T`, `Item: Bound`, `Item<'a> = T`, `N = 3` after the identifier (and its arguments).
Status skip_assoc_rest(ParseStream& in) {
  if (peek_single_colon(in)) {
    in.next_tree();
    return type_detail::pass_bounds(in);
  }
  in.next_tree();  // `=`
  if (peek_const_arg(in)) return skip_const_arg(in);
  return type_detail::pass_type(in);
}

// One argument of `<...>`. Nesting is counted by `read_type` (and here), through which every
// recursion of a path passes.
Status skip_generic_arg(ParseStream& in) {
  if (in.peek_lifetime()) {
    in.next_tree();
    in.next_tree();
    return {};
  }
  if (peek_const_arg(in)) return skip_const_arg(in);
  if (in.peek_ident()) {
    if (peek_single_eq(in, 1) || peek_single_colon(in, 1)) {
      in.next_tree();
      return skip_assoc_rest(in);
    }
    if (peek_open_angle(in, 1)) {
      // `Item<'a> = T`, `Item<'a>: Bound` or just a type `Item<'a>...`: the path is read once
      // and what follows decides, so nested arguments are never read twice.
      DepthGuard guard = in.descend();  // this recursion bypasses `read_type`
      if (!guard.ok()) return in.too_deep();
      auto path = parse_path(in, PathStyle::Type);
      if (!path) return path.take_error();
      if (path->segments.size() == 1 && (peek_single_eq(in) || peek_single_colon(in)))
        return skip_assoc_rest(in);
      // The rest of a type that starts with a path: a macro call or `+` bounds.
      if (peek_macro_bang(in)) {
        in.next_tree();
        in.next_tree();
      } else if (peek_single_plus(in)) {
        in.next_tree();
        if (!in.peek_punct(">") && !in.peek_punct(",")) return type_detail::pass_bounds(in);
      }
      return {};
    }
  }
  return type_detail::pass_type(in);
}

// `(A, B) -> C` of `Fn` traits; the caller has seen the group.
Status skip_parenthesized_args(ParseStream& in) {
  ParseStream inner = in.enter(*in.next_tree());
  while (!inner.is_empty()) {
    inner.step();
    if (auto ty = type_detail::read_type(inner); !ty) return ty.take_error();
    if (inner.is_empty()) break;
    if (Status comma = inner.expect_punct(","); !comma) return comma.take_error();
  }
  if (in.peek_punct("->")) {
    in.next_tree();
    in.next_tree();
    return type_detail::pass_type(in, false);
  }
  return {};
}

// `<T as Trait>` or `<T>` of a qualified path.
Status skip_qself(ParseStream& in) {
  in.next_tree();  // `<`
  if (auto ty = type_detail::read_type(in); !ty) return ty.take_error();
  if (in.peek_keyword("as")) {
    in.next_tree();
    auto trait = parse_path(in, PathStyle::Type);
    if (!trait) return trait.take_error();
  }
  return in.expect_punct(">");
}

// One segment into `segment`, which is empty.
Status parse_segment(ParseStream& in, PathStyle style, PathSegment& segment) {
  if (!peek_segment(in)) return in.expected("identifier");
  segment.ident = *in.next_tree();
  ParseStream args_begin = in.fork();
  if (style == PathStyle::Expr || style == PathStyle::Type) {
    if (peek_turbofish(in)) {
      in.next_tree();
      in.next_tree();
      if (Status args = skip_angle_list(in, skip_generic_arg); !args) return args.take_error();
    } else if (style == PathStyle::Type && peek_open_angle(in)) {
      if (Status args = skip_angle_list(in, skip_generic_arg); !args) return args.take_error();
    } else if (style == PathStyle::Type && in.peek_group(Delimiter::Parenthesis)) {
      if (Status args = skip_parenthesized_args(in); !args) return args.take_error();
    }
  }
  in.append_tokens_since(args_begin, segment.arguments);
  return {};
}

}  // namespace path_detail

bool Path::is_ident() const {
  return qself.empty() && leading_colon.empty() && segments.size() == 1 &&
         segments[0].arguments.empty();
}

bool peek_path(const ParseStream& in) {
  if (in.peek_punct("::")) return path_detail::peek_segment(in, 2);
  return path_detail::peek_segment(in) || peek_open_angle(in);
}

Result<Path> parse_path(ParseStream& in, PathStyle style) {
  ParseStream begin = in.fork();
  Path path;
  if (style != PathStyle::Mod && peek_open_angle(in)) {
    if (Status qself = path_detail::skip_qself(in); !qself) return qself.take_error();
    in.append_tokens_since(begin, path.qself);
    if (Status colons = in.expect_punct("::"); !colons) return colons.take_error();
  } else if (in.peek_punct("::")) {
    ParseStream colon_begin = in.fork();
    in.next_tree();
    in.next_tree();
    in.append_tokens_since(colon_begin, path.leading_colon);
  }
  while (true) {
    in.step();
    PathSegment& segment = path.segments.push_default();
    if (Status s = path_detail::parse_segment(in, style, segment); !s) return s.take_error();
    if (!in.peek_punct("::") || !path_detail::peek_segment(in, 2)) break;
    in.next_tree();
    in.next_tree();
  }
  in.append_tokens_since(begin, path.tokens);
  return path;
}

}  // namespace vantor::syntax

namespace vantor {
template void Vec<syntax::PathSegment>::drop_all();
template void Vec<syntax::PathSegment>::drop_from(size_t);
template Result<syntax::Path>::Result(MacroError&&);
template void Result<syntax::Path>::destroy();
}  // namespace vantor
