/*
 * Reads an optional `pub` and its restriction off the front of a stream. The group after `pub` is
 * classified through a stream of its own, and the main stream steps over it only once it proves to
 * be a restriction.
 */
#include "syntax/visibility.h"

#include "syntax/path.h"

namespace vantor::syntax {

Visibility::Visibility() = default;
Visibility::Visibility(Visibility&& other) noexcept = default;
Visibility& Visibility::operator=(Visibility&& other) noexcept = default;
Visibility::~Visibility() = default;

namespace visibility_detail {

// The restriction inside `pub(...)`, or Inherited when the group has another shape.
VisibilityKind restriction_kind(ParseStream inner) {
  // The keyword must be the group's only tree: `(crate)` matches, but `(crate::A)`, a
  // parenthesised type, falls through to Inherited.
  if (inner.peek_keyword("crate") && inner.peek_tree(1) == nullptr) return VisibilityKind::Crate;
  if (inner.peek_keyword("self") && inner.peek_tree(1) == nullptr) return VisibilityKind::Self;
  if (inner.peek_keyword("super") && inner.peek_tree(1) == nullptr) return VisibilityKind::Super;
  if (inner.peek_keyword("in")) {
    inner.next_tree();
    auto path = parse_path(inner, PathStyle::Mod);
    if (path && inner.is_empty()) return VisibilityKind::In;
  }
  return VisibilityKind::Inherited;
}

}  // namespace visibility_detail

Result<Visibility> parse_visibility(ParseStream& in) {
  Visibility vis;
  if (!in.peek_keyword("pub")) return vis;
  ParseStream begin = in.fork();
  in.next_tree();
  vis.kind = VisibilityKind::Public;
  if (in.peek_group(Delimiter::Parenthesis)) {
    VisibilityKind kind = visibility_detail::restriction_kind(in.enter(*in.peek_tree()));
    // Inherited here means "not a restriction": in `pub (A, B)` the kind stays Public and the
    // group is left for the caller.
    if (kind != VisibilityKind::Inherited) {
      vis.kind = kind;
      in.next_tree();
    }
  }
  in.append_tokens_since(begin, vis.tokens);
  return vis;
}

}  // namespace vantor::syntax
