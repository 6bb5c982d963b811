#include "syntax/expr.h"

#include "adt/text.h"
#include "syntax/attr.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/type.h"

namespace vantor::syntax {

namespace expr_detail {

// Binding strength, loosest first.
enum class Prec : uint8_t {
  Lowest,
  Assign,   // `=` `+=` ... (right to left)
  Range,    // `..` `..=` (not associative)
  Or,       // `||`
  And,      // `&&`
  Compare,  // `==` `!=` `<` `>` `<=` `>=` (not associative)
  BitOr,    // `|`
  BitXor,   // `^`
  BitAnd,   // `&`
  Shift,    // `<<` `>>`
  Sum,      // `+` `-`
  Product,  // `*` `/` `%`
  Cast,     // `as`
};

Prec tighter(Prec p) { return static_cast<Prec>(static_cast<uint8_t>(p) + 1); }

struct BinaryOp {
  const char* text;
  Prec prec;
  ExprKind kind;
};

// Every infix operator, longest spelling first so that `<<=` is not read as `<` and `<=`.
constexpr BinaryOp binary_ops[] = {
    {"<<=", Prec::Assign, ExprKind::Assign}, {">>=", Prec::Assign, ExprKind::Assign},
    {"..=", Prec::Range, ExprKind::Range},   {"&&", Prec::And, ExprKind::Binary},
    {"||", Prec::Or, ExprKind::Binary},      {"==", Prec::Compare, ExprKind::Binary},
    {"!=", Prec::Compare, ExprKind::Binary}, {"<=", Prec::Compare, ExprKind::Binary},
    {">=", Prec::Compare, ExprKind::Binary}, {"<<", Prec::Shift, ExprKind::Binary},
    {">>", Prec::Shift, ExprKind::Binary},   {"+=", Prec::Assign, ExprKind::Assign},
    {"-=", Prec::Assign, ExprKind::Assign},  {"*=", Prec::Assign, ExprKind::Assign},
    {"/=", Prec::Assign, ExprKind::Assign},  {"%=", Prec::Assign, ExprKind::Assign},
    {"^=", Prec::Assign, ExprKind::Assign},  {"&=", Prec::Assign, ExprKind::Assign},
    {"|=", Prec::Assign, ExprKind::Assign},  {"..", Prec::Range, ExprKind::Range},
    {"=", Prec::Assign, ExprKind::Assign},   {"<", Prec::Compare, ExprKind::Binary},
    {">", Prec::Compare, ExprKind::Binary},  {"+", Prec::Sum, ExprKind::Binary},
    {"-", Prec::Sum, ExprKind::Binary},      {"*", Prec::Product, ExprKind::Binary},
    {"/", Prec::Product, ExprKind::Binary},  {"%", Prec::Product, ExprKind::Binary},
    {"^", Prec::BitXor, ExprKind::Binary},   {"&", Prec::BitAnd, ExprKind::Binary},
    {"|", Prec::BitOr, ExprKind::Binary},
};

// The infix operator at the cursor, or null. `=>`, `->` and `...` are none.
const BinaryOp* peek_binary_op(const ParseStream& in) {
  if (in.peek_punct("=>") || in.peek_punct("...")) return nullptr;
  for (const BinaryOp& op : binary_ops) {
    if (in.peek_punct(op.text)) return &op;
  }
  return nullptr;
}

bool is_expr_keyword(StrView word) {
  constexpr StrView words[] = {
      "true", "false",  "self",  "Self",  "super", "crate",  "if",    "match",    "while", "loop",
      "for",  "unsafe", "async", "const", "move",  "return", "break", "continue", "let",   "_",
  };
  for (StrView w : words) {
    if (w == word) return true;
  }
  return false;
}

// Whether an expression may start at the cursor (for the optional operands of `return`,
// `break` and ranges).
bool can_begin_expr(const ParseStream& in, Restrictions r) {
  const TokenTree* t = in.peek_tree();
  if (t == nullptr) return false;
  switch (t->kind()) {
    case TreeKind::Literal:
      return true;
    case TreeKind::Ident:
      return !is_keyword(t->text()) || is_expr_keyword(t->text());
    case TreeKind::Group:
      return !(t->is_group(Delimiter::Brace) && r.no_struct);
    case TreeKind::Punct:
      break;
  }
  switch (t->punct_char()) {
    case '-':
    case '!':
    case '*':
    case '&':
    case '|':
    case '<':
    case '#':
    case '\'':
      return true;
    case '.':
      return in.peek_punct("..");
    case ':':
      return in.peek_punct("::");
    default:
      return false;
  }
}

void skip(ParseStream& in, size_t count) {
  for (size_t i = 0; i < count; ++i) in.next_tree();
}

Result<ExprKind> parse_bp(ParseStream& in, Prec min, Restrictions r);
Result<ExprKind> parse_unary(ParseStream& in, Restrictions r);

Result<ExprKind> parse_full(ParseStream& in, Restrictions r) {
  return parse_bp(in, Prec::Lowest, r);
}

// An operand binding at least as tightly as `min`, which ends an expression of `kind`.
Result<ExprKind> parse_operand(ParseStream& in, Prec min, Restrictions r, ExprKind kind) {
  if (auto operand = parse_bp(in, min, r); !operand) return operand.take_error();
  return kind;
}

// A brace group taken whole (its statements are not parsed): the end of an expression of `kind`.
Result<ExprKind> parse_block(ParseStream& in, ExprKind kind) {
  if (!in.peek_group(Delimiter::Brace)) return in.expected("curly braces");
  in.next_tree();
  return kind;
}

// A condition or scrutinee (no struct literal), then its block: the end of `while`, `for` and
// `match`.
Result<ExprKind> parse_head_and_block(ParseStream& in, ExprKind kind) {
  auto head = parse_full(in, {true});
  if (!head) return head.take_error();
  return parse_block(in, kind);
}

// Comma-separated expressions up to the end of a group's contents, trailing comma allowed.
Status parse_expr_list(ParseStream& inner) {
  while (!inner.is_empty()) {
    inner.step();
    auto e = parse_full(inner, {});
    if (!e) return e.take_error();
    if (inner.is_empty()) break;
    if (!inner.peek_punct(",")) return inner.expected("`,`");
    inner.next_tree();
  }
  return {};
}

// Parses the contents of the group that is next (the caller has seen it) with `rule`, which
// must use them up.
Status parse_inside(ParseStream& in, Status (*rule)(ParseStream&)) {
  ParseStream inner = in.enter(*in.next_tree());
  if (Status s = rule(inner); !s) return s;
  return inner.finish();
}

// One expression that ends a group's contents: an index, an array's length.
Status parse_only_expr(ParseStream& inner) {
  auto e = parse_full(inner, {});
  if (!e) return e.take_error();
  return inner.finish();
}

// `( )`, `(e)`, `(e,)`, `(a, b)`; the caller has seen the group.
Result<ExprKind> parse_paren_or_tuple(ParseStream& in) {
  ParseStream inner = in.enter(*in.next_tree());
  if (inner.is_empty()) return ExprKind::Tuple;
  auto first = parse_full(inner, {});
  if (!first) return first.take_error();
  if (inner.is_empty()) return ExprKind::Paren;
  if (!inner.peek_punct(",")) return inner.expected("`,`");
  inner.next_tree();
  if (Status s = parse_expr_list(inner); !s) return s.take_error();
  return ExprKind::Tuple;
}

// `[a, b]` or `[x; n]`; the caller has seen the group.
Result<ExprKind> parse_array(ParseStream& in) {
  ParseStream inner = in.enter(*in.next_tree());
  if (inner.is_empty()) return ExprKind::Array;
  auto first = parse_full(inner, {});
  if (!first) return first.take_error();
  if (inner.peek_punct(";")) {
    inner.next_tree();
    if (Status s = parse_only_expr(inner); !s) return s.take_error();
    return ExprKind::Array;
  }
  if (inner.is_empty()) return ExprKind::Array;
  if (!inner.peek_punct(",")) return inner.expected("`,` or `;`");
  inner.next_tree();
  if (Status s = parse_expr_list(inner); !s) return s.take_error();
  return ExprKind::Array;
}

// The fields of a struct literal: `a`, `a: e`, `0: e`, attributes, and a final `..base`.
Status parse_struct_fields(ParseStream& inner) {
  while (!inner.is_empty()) {
    inner.step();
    auto attrs = parse_outer_attributes(inner);
    if (!attrs) return attrs.take_error();
    if (inner.peek_punct("..")) {
      skip(inner, 2);
      if (!inner.is_empty()) {
        auto base = parse_full(inner, {});
        if (!base) return base.take_error();
      }
      return inner.finish();
    }
    bool named = (inner.peek_literal() || inner.peek_ident()) && peek_single_colon(inner, 1);
    if (named) {
      skip(inner, 2);  // the member and its `:`
      auto value = parse_full(inner, {});
      if (!value) return value.take_error();
    } else {
      if (!inner.peek_ident()) return inner.expected("identifier");  // shorthand `a`
      inner.next_tree();
    }
    if (inner.is_empty()) break;
    if (!inner.peek_punct(",")) return inner.expected("`,`");
    inner.next_tree();
  }
  return {};
}

// A path, then a macro call `m!(..)`, a struct literal `S { .. }`, or the path itself.
Result<ExprKind> parse_path_expr(ParseStream& in, Restrictions r) {
  auto path = parse_path(in, PathStyle::Expr);
  if (!path) return path.take_error();
  if (peek_macro_bang(in)) {
    skip(in, 2);
    return ExprKind::Macro;
  }
  if (!r.no_struct && in.peek_group(Delimiter::Brace)) {
    if (Status s = parse_inside(in, parse_struct_fields); !s) return s.take_error();
    return ExprKind::Struct;
  }
  return ExprKind::Path;
}

// `if c {} else if d {} else {}`: the chain is read in a loop, not by recursion.
Result<ExprKind> parse_if(ParseStream& in) {
  while (true) {
    in.step();
    in.next_tree();  // `if`
    if (auto block = parse_head_and_block(in, ExprKind::If); !block) return block.take_error();
    if (!in.peek_keyword("else")) return ExprKind::If;
    in.next_tree();
    if (!in.peek_keyword("if")) return parse_block(in, ExprKind::If);
  }
}

Status skip_pattern(ParseStream& in, bool alternatives) {
  Pat pat;
  return pat_detail::parse_pat_into(in, alternatives, pat);
}

// `#[attr] pat: Type` of a closure (attributes and type optional).
Status parse_closure_param(ParseStream& in) {
  auto attrs = parse_outer_attributes(in);
  if (!attrs) return attrs.take_error();
  if (Status s = skip_pattern(in, false); !s) return s;
  if (peek_single_colon(in)) {
    in.next_tree();
    return type_detail::pass_type(in);
  }
  return {};
}

// `|a, b: u8| body`, `|| -> T { .. }`, after any `async` / `move`.
Result<ExprKind> parse_closure_params_and_body(ParseStream& in, Restrictions r) {
  if (in.peek_punct("||")) {
    skip(in, 2);
  } else {
    if (!in.peek_punct("|")) return in.expected("`|`");
    in.next_tree();
    while (!in.peek_punct("|")) {
      in.step();
      if (Status s = parse_closure_param(in); !s) return s.take_error();
      if (in.peek_punct("|")) break;
      if (!in.peek_punct(",")) return in.expected("`,` or `|`");
      in.next_tree();
    }
    in.next_tree();  // the closing `|`
  }
  if (in.peek_punct("->")) {
    skip(in, 2);
    if (Status s = type_detail::pass_type(in, false); !s) return s.take_error();
    return parse_block(in, ExprKind::Closure);
  }
  return parse_operand(in, Prec::Lowest, r, ExprKind::Closure);
}

bool peek_closure_start(const ParseStream& in, size_t n = 0) { return in.peek_punct("|", n); }

// `break 'l value`, `continue 'l`, `return value`.
Result<ExprKind> parse_jump(ParseStream& in, Restrictions r) {
  bool is_continue = in.peek_keyword("continue");
  bool is_return = in.peek_keyword("return");
  in.next_tree();
  if (!is_return && in.peek_lifetime()) skip(in, 2);
  if (is_continue) return ExprKind::Continue;
  const ExprKind kind = is_return ? ExprKind::Return : ExprKind::Break;
  if (!can_begin_expr(in, r)) return kind;
  return parse_operand(in, Prec::Lowest, r, kind);
}

// `'a: loop {}`, `'a: while ..`, `'a: for ..`, `'a: {}`: the label, then the loop or block.
Result<ExprKind> parse_loop_like(ParseStream& in) {
  if (in.peek_keyword("loop")) {
    in.next_tree();
    return parse_block(in, ExprKind::Loop);
  }
  if (in.peek_keyword("while")) {
    in.next_tree();
    return parse_head_and_block(in, ExprKind::While);
  }
  if (in.peek_keyword("for")) {
    in.next_tree();
    if (Status s = skip_pattern(in, true); !s) return s.take_error();
    if (!in.peek_keyword("in")) return in.expected("`in`");
    in.next_tree();
    return parse_head_and_block(in, ExprKind::ForLoop);
  }
  return parse_block(in, ExprKind::Block);
}

// `let pat = scrutinee`: the scrutinee binds tighter than `&&` and `||`.
Result<ExprKind> parse_let(ParseStream& in, Restrictions r) {
  in.next_tree();
  if (Status s = skip_pattern(in, true); !s) return s.take_error();
  if (!peek_single_eq(in)) return in.expected("`=`");
  in.next_tree();
  return parse_operand(in, Prec::Compare, r, ExprKind::Let);
}

// An expression that is the whole of an invisible group keeps the group; otherwise the group
// is read through like any other. A path in a group that the input goes on extending (`::`,
// a macro's `!`, a struct literal's brace) is read through too, as the start of a longer one.
// Where `group` is or belongs in the sorted `known` (a plain binary search: the one use of
// a standard algorithm here is not worth its header in every build of the core).
size_t place_of(const Vec<const TokenTree*>& known, const TokenTree* group) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(group);
  size_t lo = 0;
  size_t hi = known.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (reinterpret_cast<uintptr_t>(known[mid]) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool try_invisible_group(ParseStream& in, Restrictions r) {
  const TokenTree* group = in.peek_invisible();
  if (group == nullptr) return false;
  Vec<const TokenTree*>& known = in.state().not_whole_expression;
  size_t at = place_of(known, group);
  if (at < known.size() && known[at] == group) return false;
  ParseStream inner = in.enter(*group);
  auto e = parse_full(inner, {});
  if (!e || !inner.is_empty()) {
    // The inner parse may have recorded groups nested in this one: look for the place anew.
    known.insert_at(place_of(known, group), group);
    return false;
  }
  ParseStream after = in.fork();
  after.skip_invisible();
  if (*e == ExprKind::Path && (after.peek_punct("::") || after.peek_punct("!") ||
                               (!r.no_struct && after.peek_group(Delimiter::Brace))))
    return false;
  in.advance_to(after);
  return true;
}

// `'a: loop {}` and the other labelled forms.
Result<ExprKind> parse_labelled(ParseStream& in) {
  skip(in, 2);
  if (!peek_single_colon(in)) return in.expected("`:`");
  in.next_tree();
  if (!(in.peek_keyword("loop") || in.peek_keyword("while") || in.peek_keyword("for") ||
        in.peek_group(Delimiter::Brace)))
    return in.expected("`loop`, `while`, `for` or a block after a label");
  return parse_loop_like(in);
}

Result<ExprKind> parse_match(ParseStream& in) {
  in.next_tree();
  return parse_head_and_block(in, ExprKind::Match);
}

// `unsafe {}`, `const {}`, `async {}`, `async move {}`, and the closures that start with
// `async` or `move`.
Result<ExprKind> parse_keyword_block(ParseStream& in, Restrictions r) {
  if (in.peek_keyword("const")) {
    skip(in, 2);
    return ExprKind::Const;
  }
  ExprKind kind = in.peek_keyword("unsafe") ? ExprKind::Unsafe : ExprKind::Async;
  bool is_move = in.peek_keyword("move");
  in.next_tree();
  if (kind == ExprKind::Async && in.peek_keyword("move")) in.next_tree();
  if (is_move || (kind == ExprKind::Async && peek_closure_start(in)))
    return parse_closure_params_and_body(in, r);
  return parse_block(in, kind);
}

Result<ExprKind> take_one(ParseStream& in, ExprKind kind) {
  in.next_tree();
  return kind;
}

// Literals, paths, groups, blocks and every keyword-led expression. Each form with locals of
// its own has a function of its own, which keeps this frame (on the path of every nesting
// level) small.
Result<ExprKind> parse_primary(ParseStream& in, Restrictions r) {
  if (in.peek_literal() || in.peek_keyword("true") || in.peek_keyword("false"))
    return take_one(in, ExprKind::Lit);
  if (in.peek_group(Delimiter::Parenthesis)) return parse_paren_or_tuple(in);
  if (in.peek_group(Delimiter::Bracket)) return parse_array(in);
  if (in.peek_group(Delimiter::Brace)) return take_one(in, ExprKind::Block);
  if (in.peek_lifetime()) return parse_labelled(in);
  if (in.peek_keyword("if")) return parse_if(in);
  if (in.peek_keyword("match")) return parse_match(in);
  if (in.peek_keyword("loop") || in.peek_keyword("while") || in.peek_keyword("for"))
    return parse_loop_like(in);
  if (in.peek_keyword("unsafe") || in.peek_keyword("async") || in.peek_keyword("move") ||
      (in.peek_keyword("const") && in.peek_group(Delimiter::Brace, 1)))
    return parse_keyword_block(in, r);
  if (peek_closure_start(in)) return parse_closure_params_and_body(in, r);
  if (in.peek_keyword("break") || in.peek_keyword("continue") || in.peek_keyword("return"))
    return parse_jump(in, r);
  if (in.peek_keyword("let")) return parse_let(in, r);
  if (in.peek_keyword("_")) return take_one(in, ExprKind::Infer);
  if (peek_path(in)) return parse_path_expr(in, r);
  return in.expected("an expression");
}

// `.await`, `?`, field access, method calls (with turbofish), calls and indexing.
Result<ExprKind> parse_postfix(ParseStream& in, ExprKind kind) {
  // Whether the last operator read a method's name, whose call the arguments next make.
  bool method = false;
  while (true) {
    in.step();
    const bool after_name = method;
    method = false;
    if (in.peek_punct("?")) {
      in.next_tree();
      kind = ExprKind::Try;
    } else if (in.peek_punct(".") && !in.peek_punct("..")) {
      in.next_tree();
      if (in.peek_keyword("await")) {
        in.next_tree();
        kind = ExprKind::Await;
      } else if (in.peek_literal()) {
        in.next_tree();  // tuple index, `x.0`, or `x.0.1` read as one literal
        kind = ExprKind::Field;
      } else {
        if (!in.peek_ident()) return in.expected("identifier");
        if (in.peek_punct("::", 1)) {
          auto name = parse_path(in, PathStyle::Expr);
          if (!name) return name.take_error();
          if (name->segments.size() != 1)
            return MacroError::spanning(name->tokens, "unexpected token");
        } else {
          in.next_tree();
        }
        kind = ExprKind::Field;
        method = true;
      }
    } else if (in.peek_group(Delimiter::Parenthesis)) {
      if (Status s = parse_inside(in, parse_expr_list); !s) return s.take_error();
      kind = after_name ? ExprKind::MethodCall : ExprKind::Call;
    } else if (in.peek_group(Delimiter::Bracket)) {
      ParseStream inner = in.enter(*in.next_tree());
      if (Status s = parse_only_expr(inner); !s) return s.take_error();
      kind = ExprKind::Index;
    } else {
      return kind;
    }
  }
}

Result<ExprKind> parse_unary(ParseStream& in, Restrictions r);

// `-x`, `!x`, `*x`, `&x`, `&mut x`, `&raw const x`, `&raw mut x`: nesting is counted here, as
// the operand recurses.
Result<ExprKind> parse_prefix(ParseStream& in, Restrictions r) {
  DepthGuard guard = in.descend();
  if (!guard.ok()) return in.too_deep();
  ExprKind kind = ExprKind::Unary;
  if (in.peek_punct("&")) {
    // `&&x` arrives as two `&` tokens: each makes a reference of its own.
    in.next_tree();
    kind = ExprKind::Reference;
    if (in.peek_keyword("raw") && (in.peek_keyword("const", 1) || in.peek_keyword("mut", 1))) {
      skip(in, 2);
      kind = ExprKind::RawAddr;
    } else if (in.peek_keyword("mut")) {
      in.next_tree();
    }
  } else {
    in.next_tree();
  }
  auto operand = parse_unary(in, r);
  if (!operand) return operand.take_error();
  return kind;
}

Status skip_outer_attributes(ParseStream& in) {
  auto attrs = parse_outer_attributes(in);
  if (!attrs) return attrs.take_error();
  return {};
}

// Outer attributes, prefix operators, then an operand with its postfix operators. The operand
// of `parse_bp` is counted by `parse_bp` itself, so one level of parentheses costs one level
// of depth.
Result<ExprKind> parse_unary(ParseStream& in, Restrictions r) {
  if (try_invisible_group(in, r)) return parse_postfix(in, ExprKind::Group);
  if (in.peek_punct("#") && in.peek_group(Delimiter::Bracket, 1)) {
    if (Status s = skip_outer_attributes(in); !s) return s.take_error();
  }
  if (in.peek_punct("-") || in.peek_punct("!") || in.peek_punct("*") || in.peek_punct("&"))
    return parse_prefix(in, r);
  auto primary = parse_primary(in, r);
  if (!primary) return primary.take_error();
  return parse_postfix(in, *primary);
}

// `..`, `..=` and their optional right operand, once the left one (if any) is read.
Result<ExprKind> parse_range_rest(ParseStream& in, Restrictions r) {
  bool closed = in.peek_punct("..=");
  skip(in, closed ? 3 : 2);
  if (!closed && !can_begin_expr(in, r)) return ExprKind::Range;
  return parse_operand(in, tighter(Prec::Range), r, ExprKind::Range);
}

// `as` and the type after it (no `+` bounds there).
Status parse_cast_type(ParseStream& in) {
  in.next_tree();
  return type_detail::pass_type(in, false);
}

// Operators binding at least as tightly as `min`, by precedence climbing. One level of
// parentheses recurses through this rule once, and counts one level of `max_depth`.
Result<ExprKind> parse_bp(ParseStream& in, Prec min, Restrictions r) {
  DepthGuard guard = in.descend();
  if (!guard.ok()) return in.too_deep();
  bool prefix_range = in.peek_invisible() == nullptr && in.peek_punct("..");
  Result<ExprKind> lhs = prefix_range ? parse_range_rest(in, r) : parse_unary(in, r);
  if (!lhs) return lhs.take_error();
  ExprKind kind = *lhs;
  bool after_range = kind == ExprKind::Range && in.peek_punct("..");
  while (!after_range) {
    in.step();
    if (in.peek_keyword("as")) {
      if (Prec::Cast < min) break;
      if (Status s = parse_cast_type(in); !s) return s.take_error();
      kind = ExprKind::Cast;
      continue;
    }
    const BinaryOp* op = peek_binary_op(in);
    if (op == nullptr || op->prec < min) break;
    if (op->prec == Prec::Range) return parse_range_rest(in, r);  // ranges do not chain
    skip(in, StrView(op->text).size());
    Prec rhs_min = op->prec == Prec::Assign ? Prec::Assign : tighter(op->prec);
    auto rhs = parse_bp(in, rhs_min, r);
    if (!rhs) return rhs.take_error();
    kind = op->kind;
    if (op->prec == Prec::Compare) {
      const BinaryOp* next = peek_binary_op(in);
      if (next != nullptr && next->prec == Prec::Compare)
        return in.error("comparison operators cannot be chained");
    }
  }
  return kind;
}

}  // namespace expr_detail

}  // namespace vantor::syntax
