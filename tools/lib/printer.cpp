// The printer: token trees back to source text, walking nested groups with an explicit stack.
//
// Both forms lex back to the same trees. Two punctuation characters are only written side by
// side when the first was Joint, and a space always separates words and literals, so no two
// tokens can merge into one (`> =` stays apart from `>=`, `r "x"` from `r"x"`).
#include "tools/lib/printer.h"

#include <string_view>
#include <utility>
#include <vector>

#include "adt/vec.h"

namespace vantor {

namespace printer_detail {

constexpr char open_char(Delimiter d) {
  return d == Delimiter::Parenthesis ? '(' : d == Delimiter::Brace ? '{' : '[';
}
constexpr char close_char(Delimiter d) {
  return d == Delimiter::Parenthesis ? ')' : d == Delimiter::Brace ? '}' : ']';
}

struct Level {
  const TokenStream* stream;
  size_t next;
  Delimiter delimiter;
};

// Calls `visit.token(tree)` for each leaf, `visit.open(group)` and `visit.close(group)` around
// each delimited group's contents; invisible groups are transparent.
template <class Visitor>
void walk(const TokenStream& stream, Visitor& visit) {
  Vec<Level> stack;
  stack.reserve(16);
  stack.push_back(Level{&stream, 0, Delimiter::None});
  const TokenTree* group_of_level = nullptr;
  Vec<const TokenTree*> groups;
  groups.reserve(16);
  groups.push_back(group_of_level);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.stream->size()) {
      const TokenTree* g = groups.back();
      stack.pop_back();
      groups.pop_back();
      if (g != nullptr && g->delimiter() != Delimiter::None) visit.close(*g);
      continue;
    }
    const TokenTree& tree = (*level.stream)[level.next++];
    if (tree.is_group()) {
      if (tree.delimiter() != Delimiter::None) visit.open(tree);
      stack.push_back(Level{&tree.stream(), 0, tree.delimiter()});
      groups.push_back(&tree);
    } else {
      visit.token(tree);
    }
  }
}

// `/` written right before `/` or `*` would start a comment.
inline bool starts_comment(char prev, char next) {
  return prev == '/' && (next == '/' || next == '*');
}

struct CompactPrinter {
  std::string out;
  bool space = false;   // a separator is due before the next token
  char joint_char = 0;  // the Joint punctuation just written, if any

  void separate(char next_first) {
    if (joint_char != 0 && starts_comment(joint_char, next_first))
      out.push_back(' ');
    else if (space)
      out.push_back(' ');
  }
  void token(const TokenTree& t) {
    if (t.is_punct()) {
      separate(t.punct_char());
      out.push_back(t.punct_char());
      bool joint = t.spacing() == Spacing::Joint;
      joint_char = joint ? t.punct_char() : 0;
      space = !joint;
      return;
    }
    separate(t.text().empty() ? ' ' : t.text().front());
    out += t.text();
    joint_char = 0;
    space = true;
  }
  // Braces hold their contents between spaces, `{ a }`; other groups hug them, `(a)`.
  void open(const TokenTree& g) {
    separate(open_char(g.delimiter()));
    out.push_back(open_char(g.delimiter()));
    joint_char = 0;
    space = g.delimiter() == Delimiter::Brace;
  }
  void close(const TokenTree& g) {
    if (g.delimiter() == Delimiter::Brace && out.back() != '{') out.push_back(' ');
    out.push_back(close_char(g.delimiter()));
    joint_char = 0;
    space = true;
  }
};

// Text that begins with `#!` not followed by `[` reads back as a shebang line and is lost: a
// leading space keeps it tokens.
void keep_off_shebang(std::string& out) {
  if (out.size() < 2 || out[0] != '#' || out[1] != '!') return;
  size_t i = 2;
  while (i < out.size() && (out[i] == ' ' || out[i] == '\t')) ++i;
  if (i == out.size() || out[i] != '[') out.insert(out.begin(), ' ');
}

}  // namespace printer_detail

std::string print(const TokenStream& stream) {
  printer_detail::CompactPrinter p;
  p.out.reserve(stream.size() * 4);
  printer_detail::walk(stream, p);
  printer_detail::keep_off_shebang(p.out);
  return vantor::move(p.out);
}

// The readable form is made in three steps: the trees become atoms (words, literals, lifetimes,
// operators of one or more characters, delimiters); the atoms become a document of text, line
// breaks and groups, with the spacing of Rust source; the document is laid out in lines of at
// most `max_width` columns where it can be, a group on one line when it fits and broken at all
// of its breaks when it does not.
namespace printer_detail {

enum class AtomKind : uint8_t { Word, Lifetime, Literal, Op, Open, Close };

struct Atom {
  AtomKind kind;
  Delimiter delimiter;  // Open, Close
  bool joint;           // Op: its last character was Joint, so the next atom is written against it
  std::string text;     // Word, Lifetime, Literal, Op
};

struct Flattener {
  std::vector<Atom> atoms;
  void token(const TokenTree& t) {
    if (t.is_punct()) {
      atoms.push_back(Atom{AtomKind::Op, Delimiter::None, t.spacing() == Spacing::Joint,
                           std::string(1, t.punct_char())});
    } else {
      atoms.push_back(Atom{t.is_literal() ? AtomKind::Literal : AtomKind::Word, Delimiter::None,
                           false, std_string(t.text())});
    }
  }
  void open(const TokenTree& g) { atoms.push_back(Atom{AtomKind::Open, g.delimiter(), false, {}}); }
  void close(const TokenTree& g) {
    atoms.push_back(Atom{AtomKind::Close, g.delimiter(), false, {}});
  }
};

// Rust's operators of more than one character, longest first.
constexpr std::string_view compound_operators[] = {
    "<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=", ">=", "&&",
    "||",  "+=",  "-=",  "*=",  "/=", "%=", "^=", "&=", "|=", "<<", ">>", ".."};

size_t operator_length(std::string_view chars) {
  for (std::string_view op : compound_operators) {
    if (chars.starts_with(op)) return op.size();
  }
  return 1;
}

// Joins a lifetime's quote to its name, and each run of Joint punctuation into the operators it
// spells (`!=`, `::`, `>>`); the pieces of one run stay Joint to each other.
std::vector<Atom> join_atoms(std::vector<Atom> singles) {
  std::vector<Atom> atoms;
  atoms.reserve(singles.size());
  size_t i = 0;
  while (i < singles.size()) {
    Atom& a = singles[i];
    bool next_is_op = i + 1 < singles.size() && singles[i + 1].kind == AtomKind::Op;
    if (a.kind == AtomKind::Op && a.text == "'" && a.joint && i + 1 < singles.size() &&
        singles[i + 1].kind == AtomKind::Word) {
      atoms.push_back(Atom{AtomKind::Lifetime, Delimiter::None, false, "'" + singles[i + 1].text});
      i += 2;
      continue;
    }
    if (a.kind != AtomKind::Op || !a.joint || !next_is_op) {
      atoms.push_back(std::move(a));
      ++i;
      continue;
    }
    std::string chars;
    size_t end = i;
    while (true) {
      chars += singles[end].text;
      if (!singles[end].joint || end + 1 == singles.size() ||
          singles[end + 1].kind != AtomKind::Op) {
        break;
      }
      ++end;
    }
    bool last_joint = singles[end].joint;
    for (size_t at = 0; at < chars.size();) {
      size_t n = operator_length(std::string_view(chars).substr(at));
      bool last = at + n == chars.size();
      atoms.push_back(
          Atom{AtomKind::Op, Delimiter::None, last ? last_joint : true, chars.substr(at, n)});
      at += n;
    }
    i = end + 1;
  }
  return atoms;
}

// --- the document ---

enum class DocKind : uint8_t {
  Text,
  Soft,   // a space or nothing while its group is on one line, else a line break
  Hard,   // always a line break
  Begin,  // a group
  End,
};
enum class GroupKind : uint8_t {
  Block,      // a brace group: always broken
  List,       // a parenthesis or bracket group: breaks after the opening delimiter, after each
              // of its commas and before the closing one
  Statement,  // a line of a block: breaks before each `.` that follows a call, and after its
              // first `=` if what follows then fits on the next line
};

struct DocOp {
  DocKind kind;
  GroupKind group;    // Begin
  bool closing;       // Soft, Hard: the break puts the next line at the group's own indentation
  bool space;         // Soft: a space when the group is on one line
  bool if_rest_fits;  // Soft: breaks only if the group that follows then fits on the new line
  std::string text;
};

// How an operator stands between its neighbours.
enum class Role : uint8_t {
  Binary,        // spaced on both sides: `a + b`, `x = 1`, `=>`
  Prefix,        // against what follows: `-x`, `&mut`, `!c`, the `|` opening closure parameters
  Glue,          // against both sides: `::`, `.`, a macro's `!`, `<` opening generic arguments
  Postfix,       // against what precedes, ending an operand: `?`, `>` closing generic arguments
  Separator,     // against what precedes, spaced from what follows: `,`, `;`, `:`
  ClosureClose,  // the `|` (or the `||`) ending closure parameters: spaced from the body
};

// The keywords after which an operand starts: an operator after them is a prefix one, and a
// parenthesis after them is not a call.
bool is_prefix_keyword(std::string_view w) {
  static constexpr std::string_view words[] = {
      "as",     "async",  "break", "const", "continue", "dyn",    "else",   "enum",
      "extern", "for",    "if",    "impl",  "in",       "let",    "loop",   "match",
      "mod",    "move",   "mut",   "ref",   "return",   "static", "struct", "trait",
      "type",   "unsafe", "use",   "where", "while",    "yield"};
  for (std::string_view k : words) {
    if (w == k) return true;
  }
  return false;
}

bool names_item_next(std::string_view w) {
  return w == "fn" || w == "struct" || w == "enum" || w == "trait" || w == "type" || w == "union";
}

bool is_digits(std::string_view text) {
  for (char c : text) {
    if (!(c >= '0' && c <= '9') && c != '_') return false;
  }
  return !text.empty();
}

// Turns atoms into a document: decides the space between each two atoms, where lines must
// break (after `;` and around blocks, after attributes, after the commas of a brace group) and
// where they may (the groups above).
struct DocBuilder {
  enum class Prev : uint8_t { LineStart, Open, Word, Keyword, Literal, Close, Op };
  enum class Gap : uint8_t { None, Space, ChainBreak };

  // One open delimited group, and the top level (delimiter None).
  struct Context {
    Delimiter delimiter;
    bool attribute;       // the brackets of `#[...]` / `#![...]`
    bool list;            // a List group was begun for it
    int statement;        // Statement groups open at this level: the line's, and the part
                          // after its `=`
    bool closure_params;  // between the `|` of closure parameters
    int generics;         // open generic argument lists `<`
  };

  std::vector<DocOp> ops;
  std::vector<Context> contexts{Context{Delimiter::None, false, false, 0, false, 0}};
  Prev prev = Prev::LineStart;
  Role prev_role = Role::Binary;  // Op
  bool prev_joint = false;        // Op
  char prev_last = 0;             // Op: its last character; Close: the delimiter
  bool prev_digits = false;       // Literal: only digits, so `..` may follow it directly
  bool item_name_next = false;    // the word just written was `fn`, `struct`, ...
  bool prev_item_name = false;    // the word just written names an item
  bool prev_upper = false;        // the word just written starts with a capital letter
  bool newline_due = false;       // a line break is due before the next atom
  bool after_brace = false;       // ... after a `}`: `else`, `;`, `,`, `.`, `?` stay on its line
  bool soft_comma = false;        // the space due is a comma's break of a List group
  bool soft_assign = false;       // the space due follows a statement's first `=`
  int pound = 0;                  // 1 after `#`, 2 after `#!`

  Context& ctx() { return contexts.back(); }
  bool block_context() {
    return ctx().delimiter == Delimiter::Brace || ctx().delimiter == Delimiter::None;
  }
  bool ends_operand() const {
    return prev == Prev::Word || prev == Prev::Literal || prev == Prev::Close ||
           (prev == Prev::Op && prev_role == Role::Postfix);
  }
  bool prev_binds_next() const {
    return prev == Prev::Op && (prev_role == Role::Prefix || prev_role == Role::Glue);
  }

  void text(std::string_view t) {
    if (!ops.empty() && ops.back().kind == DocKind::Text) {
      ops.back().text += t;
    } else {
      ops.push_back(DocOp{DocKind::Text, GroupKind::Block, false, false, false, std::string(t)});
    }
  }
  void push(DocKind kind, GroupKind group = GroupKind::Block, bool closing = false,
            bool space = false, bool if_rest_fits = false) {
    ops.push_back(DocOp{kind, group, closing, space, if_rest_fits, {}});
  }
  void end_statement() {
    for (; ctx().statement > 0; --ctx().statement) push(DocKind::End);
  }
  void break_line() {
    end_statement();
    push(DocKind::Hard);
    prev = Prev::LineStart;
  }

  // The spacing that correctness demands, else `style`: Joint punctuation is written against
  // the next atom, Alone punctuation apart from the next punctuation, words and literals apart,
  // and a literal apart from a `.` that would continue it.
  Gap required_or(Gap style, const Atom& b) const {
    char first = b.kind == AtomKind::Open ? open_char(b.delimiter)
                 : b.text.empty()         ? ' '
                                          : b.text.front();
    if (prev == Prev::Op && prev_joint)
      return starts_comment(prev_last, first) ? Gap::Space : Gap::None;
    if (prev == Prev::Op && b.kind == AtomKind::Op) return Gap::Space;
    bool b_word =
        b.kind == AtomKind::Word || b.kind == AtomKind::Lifetime || b.kind == AtomKind::Literal;
    if ((prev == Prev::Word || prev == Prev::Keyword || prev == Prev::Literal) && b_word)
      return Gap::Space;
    if (prev == Prev::Literal && b.kind == AtomKind::Op && first == '.' &&
        !(prev_digits && b.text.starts_with(".."))) {
      return Gap::Space;
    }
    return style;
  }

  // Writes what goes before the next atom: the line break that is due, else `gap`; a line of
  // a block starts a Statement group.
  void separate(Gap gap, bool stays_on_line, bool starts_statement) {
    if (newline_due && !(after_brace && stays_on_line)) {
      newline_due = after_brace = soft_comma = soft_assign = false;
      break_line();
    }
    newline_due = after_brace = false;
    if (prev == Prev::LineStart) {
      if (starts_statement && block_context()) {
        push(DocKind::Begin, GroupKind::Statement);
        ctx().statement = 1;
      }
    } else if (prev != Prev::Open) {
      if (gap == Gap::Space && soft_comma) {
        push(DocKind::Soft, GroupKind::Block, false, true);
      } else if (gap == Gap::Space && soft_assign) {
        push(DocKind::Soft, GroupKind::Block, false, true, true);
        push(DocKind::Begin, GroupKind::Statement);
        ++ctx().statement;
      } else if (gap == Gap::Space) {
        text(" ");
      } else if (gap == Gap::ChainBreak) {
        push(DocKind::Soft);
      }
    }
    soft_comma = soft_assign = false;
  }

  // The gap before a word, a literal or a lifetime.
  Gap gap_before_word() const {
    if (prev == Prev::Op && prev_last == '!' && prev_role == Role::Glue) return Gap::Space;
    if (prev == Prev::Op) return prev_binds_next() ? Gap::None : Gap::Space;
    return Gap::Space;
  }

  void word(const Atom& b) {
    bool keyword = b.kind == AtomKind::Word && is_prefix_keyword(b.text);
    separate(required_or(gap_before_word(), b), b.kind == AtomKind::Word && b.text == "else", true);
    text(b.text);
    prev_item_name = item_name_next && b.kind == AtomKind::Word;
    item_name_next = b.kind == AtomKind::Word && names_item_next(b.text);
    prev = b.kind == AtomKind::Literal ? Prev::Literal : keyword ? Prev::Keyword : Prev::Word;
    prev_digits = b.kind == AtomKind::Literal && is_digits(b.text);
    prev_upper =
        b.kind == AtomKind::Word && !b.text.empty() && b.text[0] >= 'A' && b.text[0] <= 'Z';
    pound = 0;
  }

  // Whether a `<` here opens generic arguments: after a type's name (capitalised, or the name
  // of the item being declared), or where no operand precedes (`impl<`, `::<`, `<T as Trait>`).
  bool opens_generics() const {
    if (prev == Prev::Word) return prev_item_name || prev_upper;
    return !ends_operand();
  }

  void op(const Atom& b) {
    std::string_view s = b.text;
    Context& c = ctx();
    Role role = Role::Binary;
    Gap gap = Gap::Space;
    if (s == "," || s == ";" || s == ":") {
      role = Role::Separator;
      gap = Gap::None;
    } else if (s == "::") {
      role = Role::Glue;
      gap = ends_operand() || prev_binds_next() ? Gap::None : Gap::Space;
    } else if (s == ".") {
      role = Role::Glue;
      bool after_call = (prev == Prev::Close && prev_last != '}') ||
                        (prev == Prev::Op && prev_role == Role::Postfix && prev_last == '?');
      gap = after_call && c.statement > 0 && c.generics == 0 && !c.closure_params ? Gap::ChainBreak
                                                                                  : Gap::None;
    } else if (s.starts_with("..")) {
      role = ends_operand() ? Role::Glue : Role::Prefix;
      gap = ends_operand() ? Gap::None : Gap::Space;
    } else if (s == "?") {
      role = ends_operand() ? Role::Postfix : Role::Prefix;
      gap = ends_operand() ? Gap::None : Gap::Space;
    } else if (s == "!") {
      role = prev == Prev::Word ? Role::Glue : Role::Prefix;  // a macro's `!`, or a negation
      gap = prev == Prev::Word ? Gap::None : Gap::Space;
    } else if (s == "#" || s == "$") {
      role = Role::Glue;
    } else if (s == "-" || s == "*" || s == "&" || s == "&&") {
      role = ends_operand() ? Role::Binary : Role::Prefix;
    } else if (s == "|") {
      if (c.closure_params) {
        role = Role::ClosureClose;
        gap = Gap::None;
      } else if (!ends_operand()) {
        role = Role::Prefix;
      }
    } else if (s == "||") {
      if (!ends_operand()) role = Role::ClosureClose;
    } else if (s == "<") {
      if (opens_generics()) {
        role = Role::Glue;
        gap = Gap::None;
      }
    } else if ((s == ">" || s == ">>") && c.generics > 0) {
      role = Role::Postfix;
      gap = Gap::None;
    }
    bool stays = s == "," || s == ";" || s == "." || s == "?";
    separate(required_or(gap, b), stays, true);
    text(s);

    Context& here = ctx();
    if (s == "|" && role == Role::Prefix) here.closure_params = true;
    if (role == Role::ClosureClose) here.closure_params = false;
    if (s == "<" && role == Role::Glue) ++here.generics;
    if (role == Role::Postfix && s[0] == '>') {
      here.generics -=
          here.generics >= static_cast<int>(s.size()) ? static_cast<int>(s.size()) : here.generics;
    }
    pound = s == "#" ? 1 : (s == "!" && pound == 1) ? 2 : 0;
    prev = Prev::Op;
    prev_role = role;
    prev_joint = b.joint;
    prev_last = s.back();
    item_name_next = prev_item_name = false;
    // A line break after a Joint punctuation would make it Alone: only Alone ones end a line.
    if (b.joint) return;
    if (s == ";") {
      here.generics = 0;
      if (block_context()) {
        end_statement();
        newline_due = true;
      }
    } else if (s == "=" && here.statement == 1 && here.generics == 0 && !here.closure_params) {
      soft_assign = true;
    } else if (s == "," && here.generics == 0 && !here.closure_params) {
      if (here.delimiter == Delimiter::Brace) {
        newline_due = true;
      } else if (here.list) {
        soft_comma = true;
      }
    }
  }

  void open(const Atom& b, bool empty) {
    Delimiter d = b.delimiter;
    bool attribute = d == Delimiter::Bracket && pound != 0;
    // `{` after `::` or `<` is written against it (`use a::{b, c}`, `N<{ 1 }>`); after a
    // macro's `!` and elsewhere it is spaced.
    Gap gap =
        prev == Prev::Op && prev_role == Role::Glue && prev_last != '!' ? Gap::None : Gap::Space;
    if (d != Delimiter::Brace) {
      bool call = prev == Prev::Word || prev == Prev::Literal || prev == Prev::Close ||
                  (prev == Prev::Op && (prev_binds_next() || prev_role == Role::Postfix));
      if (attribute || call) gap = Gap::None;
    }
    separate(required_or(gap, b), false, d != Delimiter::Brace);
    Context& parent = ctx();
    if (d == Delimiter::Brace) {
      end_statement();
      parent.generics = 0;
    }
    bool breakable_parent =
        parent.delimiter == Delimiter::Brace || parent.delimiter == Delimiter::None || parent.list;
    bool list = d != Delimiter::Brace && !attribute && !empty && breakable_parent &&
                parent.generics == 0 && !parent.closure_params;
    char delimiter = open_char(d);
    text(std::string_view(&delimiter, 1));
    contexts.push_back(Context{d, attribute, list, 0, false, 0});
    if (d == Delimiter::Brace) {
      push(DocKind::Begin, GroupKind::Block);
      if (!empty) newline_due = true;
    } else if (list) {
      push(DocKind::Begin, GroupKind::List);
      push(DocKind::Soft);
    }
    prev = Prev::Open;
    pound = 0;
    item_name_next = prev_item_name = false;
  }

  void close(const Atom& b) {
    Delimiter d = b.delimiter;
    end_statement();
    Context closed = ctx();
    if (d == Delimiter::Brace) {
      if (prev != Prev::Open) push(DocKind::Hard, GroupKind::Block, true);
      push(DocKind::End);
    } else if (closed.list) {
      push(DocKind::Soft, GroupKind::Block, true);
      push(DocKind::End);
    }
    newline_due = after_brace = soft_comma = soft_assign = false;
    contexts.pop_back();
    char delimiter = close_char(d);
    text(std::string_view(&delimiter, 1));
    prev = Prev::Close;
    prev_last = delimiter;
    pound = 0;
    item_name_next = prev_item_name = false;
    if (d == Delimiter::Brace && block_context()) newline_due = after_brace = true;
    if (closed.attribute && block_context()) newline_due = true;
  }

  void build(const std::vector<Atom>& atoms) {
    for (size_t i = 0; i < atoms.size(); ++i) {
      const Atom& a = atoms[i];
      switch (a.kind) {
        case AtomKind::Open:
          open(a, i + 1 < atoms.size() && atoms[i + 1].kind == AtomKind::Close);
          break;
        case AtomKind::Close:
          close(a);
          break;
        case AtomKind::Op:
          op(a);
          break;
        case AtomKind::Word:
        case AtomKind::Lifetime:
        case AtomKind::Literal:
          word(a);
          break;
      }
    }
  }
};

size_t columns(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Lays the document out in lines. A broken group indents its lines one level deeper than the
// line it started on, and its closing break returns to that line's indentation.
struct Layout {
  struct Group {
    bool broken;
    size_t inner;    // indentation of its lines
    size_t closing;  // indentation of the line after its closing break
  };

  size_t max_width;
  std::string out;
  size_t column = 0;
  size_t line_indent = 0;
  std::vector<Group> groups{Group{true, 0, 0}};

  void newline(size_t indent) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty()) out.push_back('\n');
    out.append(indent * 4, ' ');
    column = indent * 4;
    line_indent = indent;
  }

  // Whether the group that starts at `ops[from]` fits on the rest of the line, with the text
  // that follows it up to the next place where the line may break.
  bool fits(const std::vector<DocOp>& ops, size_t from, size_t start_column) const {
    if (start_column >= max_width) return false;
    size_t room = max_width - start_column;
    size_t width = 0;
    int depth = 0;  // below 0: in the groups around it
    int begun = 0;  // groups begun after it ended
    for (size_t i = from; i < ops.size(); ++i) {
      const DocOp& op = ops[i];
      switch (op.kind) {
        case DocKind::Text:
          width += columns(op.text);
          if (width > room) return false;
          break;
        case DocKind::Hard:
          return true;
        case DocKind::Soft:
          if (depth < 0) {
            if (begun > 0 || groups[groups.size() + static_cast<size_t>(depth)].broken) return true;
          }
          if (op.space && ++width > room) return false;
          break;
        case DocKind::Begin:
          if (depth < 0) {
            ++begun;
          } else {
            ++depth;
          }
          break;
        case DocKind::End:
          if (begun > 0) {
            --begun;
          } else if (--depth < -static_cast<int>(groups.size())) {
            return true;
          }
          break;
      }
    }
    return true;
  }

  void run(const std::vector<DocOp>& ops) {
    for (size_t i = 0; i < ops.size(); ++i) {
      const DocOp& op = ops[i];
      switch (op.kind) {
        case DocKind::Text:
          out += op.text;
          column += columns(op.text);
          break;
        case DocKind::Soft:
          // After `=`: a break that leaves this line too long, or what follows (the group the
          // next op begins) too long for the next, does not help.
          if (op.if_rest_fits && groups.back().broken &&
              (column > max_width || !fits(ops, i + 2, groups.back().inner * 4))) {
            out.push_back(' ');
            ++column;
            break;
          }
          if (!groups.back().broken) {
            if (op.space) {
              out.push_back(' ');
              ++column;
            }
            break;
          }
          [[fallthrough]];
        case DocKind::Hard:
          newline(op.closing ? groups.back().closing : groups.back().inner);
          break;
        case DocKind::Begin:
          groups.push_back(Group{op.group == GroupKind::Block || !fits(ops, i + 1, column),
                                 line_indent + 1, line_indent});
          break;
        case DocKind::End:
          groups.pop_back();
          break;
      }
    }
  }
};

}  // namespace printer_detail

std::string format(const TokenStream& stream, size_t max_width) {
  printer_detail::Flattener flat;
  flat.atoms.reserve(stream.size() * 2);
  printer_detail::walk(stream, flat);
  printer_detail::DocBuilder doc;
  doc.build(printer_detail::join_atoms(std::move(flat.atoms)));
  printer_detail::Layout layout{max_width, {}, 0, 0, {{true, 0, 0}}};
  layout.out.reserve(stream.size() * 6);
  layout.run(doc.ops);
  std::string& out = layout.out;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out.push_back('\n');
  printer_detail::keep_off_shebang(out);
  return std::move(out);
}

}  // namespace vantor
