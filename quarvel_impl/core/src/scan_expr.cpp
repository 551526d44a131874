#include "scan_expr.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "syntax/parser.h"

namespace quarvel {

namespace {

// What a rule looks for at the cursor. Each test either succeeds, possibly
// consuming tokens, or fails without consuming anything; the `Require...`
// tests and `OptionalTurbofish` instead fail the whole scan when their piece
// is malformed.
enum class Test : uint8_t {
  Word,               // an identifier with exactly the rule's text
  Symbol,             // punctuation spelling the rule's text, all but the last joint
  AnyTree,            // any one token tree
  InfixOperator,      // a binary or compound-assignment operator
  BraceGroup,         // a `{...}` group
  InnerBraceGroup,    // a `{...}` group while a construct awaits its block
  AnyGroup,           // a `(...)`, `[...]` or `{...}` group
  PlainIdent,         // an identifier that is neither `_` nor a keyword
  LifetimeToken,      // `'` joined to an identifier
  LiteralToken,       // a literal, `true`, `false`, or `-` before a number
  RequirePath,        // an expression path, parsed by the parser
  OptionalTurbofish,  // `::<...>` when `::` follows; always succeeds otherwise
  RequireType,        // a type without `+` bounds, parsed by the parser
  ExprStart,          // a token that can begin an expression; consumes nothing
  Always,             // consumes nothing
  ArgumentEnd,        // the end of the tokens or a `,`; consumes nothing
};

enum class Action : uint8_t {
  Goto,    // continue with the rule's table
  Enter,   // one more construct awaits its block; continue at INIT
  Leave,   // a construct got its block; continue at POSTFIX
  Accept,  // the expression ends here
};

// The state tables, by name.
enum class Table : uint8_t {
  INIT,
  POSTFIX,
  PATH,
  DOT,
  METHOD,
  RANGE,
  REFERENCE,
  RAW,
  BLOCK,
  ASYNC,
  CONST,
  CLOSURE,
  CLOSURE_ARGS,
  CLOSURE_RET,
  FOR,
  PATTERN,
  IF_THEN,
  IF_ELSE,
  BREAK_LABEL,
  BREAK_VALUE,
  CONTINUE,
  RETURN,
  RET_TYPE,
  ATTRIBUTE,
  LABEL,
  CAST,
};

struct ScanRule {
  Test test;
  std::string_view text;  // Word and Symbol only
  Action action;
  Table next = Table::INIT;  // Goto only
};

// Each table lists its rules in priority order: the first test that
// succeeds fires its action. One rule a line: the layout is the table.
// clang-format off
namespace tables {

using enum Test;
using enum Action;
using T = Table;

// The start of an operand.
constexpr ScanRule INIT[] = {
    {AnyGroup, {}, Goto, T::POSTFIX},
    {Word, "async", Goto, T::ASYNC},
    {Word, "break", Goto, T::BREAK_LABEL},
    {Word, "const", Goto, T::CONST},
    {Word, "continue", Goto, T::CONTINUE},
    {Word, "for", Goto, T::FOR},
    {Word, "if", Enter},
    {Word, "let", Goto, T::PATTERN},
    {Word, "loop", Goto, T::BLOCK},
    {Word, "match", Enter},
    {Word, "move", Goto, T::CLOSURE},
    {Word, "return", Goto, T::RETURN},
    {Word, "static", Goto, T::CLOSURE},
    {Word, "unsafe", Goto, T::BLOCK},
    {Word, "while", Enter},
    {Word, "yield", Goto, T::RETURN},
    {Word, "_", Goto, T::POSTFIX},
    {Symbol, "!", Goto, T::INIT},
    {Symbol, "#", Goto, T::ATTRIBUTE},
    {Symbol, "&", Goto, T::REFERENCE},
    {Symbol, "*", Goto, T::INIT},
    {Symbol, "-", Goto, T::INIT},
    {Symbol, "..=", Goto, T::INIT},
    {Symbol, "..", Goto, T::RANGE},
    {Symbol, "|", Goto, T::CLOSURE_ARGS},
    {LifetimeToken, {}, Goto, T::LABEL},
    {LiteralToken, {}, Goto, T::POSTFIX},
    {RequirePath, {}, Goto, T::PATH},
};

// After a complete operand.
constexpr ScanRule POSTFIX[] = {
    {Word, "as", Goto, T::CAST},
    {Symbol, "..=", Goto, T::INIT},
    {Symbol, "..", Goto, T::RANGE},
    {Symbol, ".", Goto, T::DOT},
    {Symbol, "?", Goto, T::POSTFIX},
    {InfixOperator, {}, Goto, T::INIT},
    {Symbol, "=", Goto, T::INIT},
    {InnerBraceGroup, {}, Goto, T::IF_THEN},
    {AnyGroup, {}, Goto, T::POSTFIX},
    {ArgumentEnd, {}, Accept},
};

// After a path.
constexpr ScanRule PATH[] = {
    {Symbol, "!=", Goto, T::INIT},
    {Symbol, "!", Goto, T::INIT},
    {InnerBraceGroup, {}, Goto, T::IF_THEN},
    {Always, {}, Goto, T::POSTFIX},
};

// After a `.`.
constexpr ScanRule DOT[] = {
    {Word, "await", Goto, T::POSTFIX},
    {PlainIdent, {}, Goto, T::METHOD},
    {LiteralToken, {}, Goto, T::POSTFIX},
};

// After a field or method name.
constexpr ScanRule METHOD[] = {
    {OptionalTurbofish, {}, Goto, T::POSTFIX},
};

// After `..`.
constexpr ScanRule RANGE[] = {
    {Symbol, "..=", Goto, T::INIT},
    {Symbol, "..", Goto, T::RANGE},
    {Symbol, ".", Goto, T::DOT},
    {InnerBraceGroup, {}, Goto, T::IF_THEN},
    {ArgumentEnd, {}, Accept},
    {Always, {}, Goto, T::INIT},
};

// After `&`.
constexpr ScanRule REFERENCE[] = {
    {Word, "mut", Goto, T::INIT},
    {Word, "raw", Goto, T::RAW},
    {Always, {}, Goto, T::INIT},
};

// After `&raw`.
constexpr ScanRule RAW[] = {
    {Word, "const", Goto, T::INIT},
    {Word, "mut", Goto, T::INIT},
    {Always, {}, Goto, T::POSTFIX},
};

// A block must follow.
constexpr ScanRule BLOCK[] = {
    {BraceGroup, {}, Goto, T::POSTFIX},
};

// After `async`.
constexpr ScanRule ASYNC[] = {
    {Word, "move", Goto, T::ASYNC},
    {Symbol, "|", Goto, T::CLOSURE_ARGS},
    {BraceGroup, {}, Goto, T::POSTFIX},
};

// After `const`.
constexpr ScanRule CONST[] = {
    {Symbol, "|", Goto, T::CLOSURE_ARGS},
    {BraceGroup, {}, Goto, T::POSTFIX},
};

// Closure qualifiers and `for<...>` lifetimes before the argument list.
constexpr ScanRule CLOSURE[] = {
    {Word, "async", Goto, T::CLOSURE},
    {Word, "move", Goto, T::CLOSURE},
    {Symbol, ",", Goto, T::CLOSURE},
    {Symbol, ">", Goto, T::CLOSURE},
    {Symbol, "|", Goto, T::CLOSURE_ARGS},
    {LifetimeToken, {}, Goto, T::CLOSURE},
};

// Inside a closure's argument list.
constexpr ScanRule CLOSURE_ARGS[] = {
    {Symbol, "|", Goto, T::CLOSURE_RET},
    {AnyTree, {}, Goto, T::CLOSURE_ARGS},
};

// After the closing `|`.
constexpr ScanRule CLOSURE_RET[] = {
    {Symbol, "->", Goto, T::RET_TYPE},
    {Always, {}, Goto, T::INIT},
};

// After `->`.
constexpr ScanRule RET_TYPE[] = {
    {RequireType, {}, Goto, T::BLOCK},
};

// After `for`.
constexpr ScanRule FOR[] = {
    {Symbol, "<", Goto, T::CLOSURE},
    {Always, {}, Goto, T::PATTERN},
};

// Inside a pattern, after `let` or `for`.
constexpr ScanRule PATTERN[] = {
    {AnyGroup, {}, Goto, T::PATTERN},
    {Word, "box", Goto, T::PATTERN},
    {Word, "in", Enter},
    {Word, "mut", Goto, T::PATTERN},
    {Word, "ref", Goto, T::PATTERN},
    {Word, "_", Goto, T::PATTERN},
    {Symbol, "!", Goto, T::PATTERN},
    {Symbol, "&", Goto, T::PATTERN},
    {Symbol, "..=", Goto, T::PATTERN},
    {Symbol, "..", Goto, T::PATTERN},
    {Symbol, "=", Goto, T::INIT},
    {Symbol, "@", Goto, T::PATTERN},
    {Symbol, "|", Goto, T::PATTERN},
    {LiteralToken, {}, Goto, T::PATTERN},
    {RequirePath, {}, Goto, T::PATTERN},
};

// After the block of an `if`, `while`, `match` or `for` construct.
constexpr ScanRule IF_THEN[] = {
    {Word, "else", Goto, T::IF_ELSE},
    {Always, {}, Leave},
};

// After `else`.
constexpr ScanRule IF_ELSE[] = {
    {Word, "if", Goto, T::INIT},
    {BraceGroup, {}, Leave},
};

// After `break`.
constexpr ScanRule BREAK_LABEL[] = {
    {LifetimeToken, {}, Goto, T::BREAK_VALUE},
    {Always, {}, Goto, T::BREAK_VALUE},
};

// After `break` and its optional label.
constexpr ScanRule BREAK_VALUE[] = {
    {InnerBraceGroup, {}, Goto, T::IF_THEN},
    {ExprStart, {}, Goto, T::INIT},
    {Always, {}, Goto, T::POSTFIX},
};

// After `continue`.
constexpr ScanRule CONTINUE[] = {
    {LifetimeToken, {}, Goto, T::POSTFIX},
    {Always, {}, Goto, T::POSTFIX},
};

// After `return` or `yield`.
constexpr ScanRule RETURN[] = {
    {ExprStart, {}, Goto, T::INIT},
    {Always, {}, Goto, T::POSTFIX},
};

// After `#`.
constexpr ScanRule ATTRIBUTE[] = {
    {AnyGroup, {}, Goto, T::INIT},
};

// After a lifetime at the start of an operand.
constexpr ScanRule LABEL[] = {
    {Symbol, ":", Goto, T::INIT},
};

// After `as`.
constexpr ScanRule CAST[] = {
    {RequireType, {}, Goto, T::POSTFIX},
};

}  // namespace tables
// clang-format on

// The rules of one table, as a range for a range-based for.
struct Rules {
  const ScanRule* first;
  const ScanRule* last;
  const ScanRule* begin() const { return first; }
  const ScanRule* end() const { return last; }
};

template <size_t N>
constexpr Rules rules_in(const ScanRule (&table)[N]) {
  return {table, table + N};
}

constexpr Rules rules_of(Table table) {
  switch (table) {
    case Table::INIT: return rules_in(tables::INIT);
    case Table::POSTFIX: return rules_in(tables::POSTFIX);
    case Table::PATH: return rules_in(tables::PATH);
    case Table::DOT: return rules_in(tables::DOT);
    case Table::METHOD: return rules_in(tables::METHOD);
    case Table::RANGE: return rules_in(tables::RANGE);
    case Table::REFERENCE: return rules_in(tables::REFERENCE);
    case Table::RAW: return rules_in(tables::RAW);
    case Table::BLOCK: return rules_in(tables::BLOCK);
    case Table::ASYNC: return rules_in(tables::ASYNC);
    case Table::CONST: return rules_in(tables::CONST);
    case Table::CLOSURE: return rules_in(tables::CLOSURE);
    case Table::CLOSURE_ARGS: return rules_in(tables::CLOSURE_ARGS);
    case Table::CLOSURE_RET: return rules_in(tables::CLOSURE_RET);
    case Table::FOR: return rules_in(tables::FOR);
    case Table::PATTERN: return rules_in(tables::PATTERN);
    case Table::IF_THEN: return rules_in(tables::IF_THEN);
    case Table::IF_ELSE: return rules_in(tables::IF_ELSE);
    case Table::BREAK_LABEL: return rules_in(tables::BREAK_LABEL);
    case Table::BREAK_VALUE: return rules_in(tables::BREAK_VALUE);
    case Table::CONTINUE: return rules_in(tables::CONTINUE);
    case Table::RETURN: return rules_in(tables::RETURN);
    case Table::RET_TYPE: return rules_in(tables::RET_TYPE);
    case Table::ATTRIBUTE: return rules_in(tables::ATTRIBUTE);
    case Table::LABEL: return rules_in(tables::LABEL);
    case Table::CAST: return rules_in(tables::CAST);
  }
  return rules_in(tables::INIT);
}

// Longest first, so that a prefix never hides the operator it starts.
constexpr std::string_view kInfixOperators[] = {
    "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=", "&&", "||", "<<", ">>",
    "==", "<=", "!=", ">=", "+",  "-",  "*",  "/",  "%",   "^",   "&",  "|",  "<",  ">",
};

// The outcome of one test: it matched, it did not (nothing consumed), or a
// required piece was malformed and the scan fails with the parser's error.
enum class Outcome : uint8_t { Matched, Missed, Failed };

Outcome matched_if(bool hit) { return hit ? Outcome::Matched : Outcome::Missed; }

bool is_number_literal(const Token* t) {
  return t && t->is_literal() && !t->text.empty() && t->text[0] >= '0' && t->text[0] <= '9';
}

// Number of tokens of the literal at the cursor, as the parser reads one:
// a literal token, `true`, `false`, or `-` before a number; 0 when none.
unsigned literal_length(const Cursor& c) {
  const Token* t = c.peek(0);
  if (!t) return 0;
  if (t->is_literal() || t->is_ident("true") || t->is_ident("false")) return 1;
  if (t->is_punct('-') && is_number_literal(c.peek(1))) return 2;
  return 0;
}

// `op` at the cursor, not starting any of the longer operators `longer`.
bool peek_op_alone(const Cursor& c, std::string_view op, std::initializer_list<std::string_view> longer) {
  if (!c.peek_op(op)) return false;
  for (std::string_view l : longer) {
    if (c.peek_op(l)) return false;
  }
  return true;
}

bool can_begin_expression(const Cursor& c) {
  const Token* t = c.peek(0);
  if (!t) return false;
  if (t->is_ident()) return !t->is_ident("as");
  if (is_delimited_group(t) || literal_length(c) > 0 || c.peek_lifetime()) return true;
  return peek_op_alone(c, "!", {"!="}) || peek_op_alone(c, "-", {"-=", "->"}) || peek_op_alone(c, "*", {"*="}) ||
         peek_op_alone(c, "|", {"|="}) || peek_op_alone(c, "&", {"&="}) || c.peek_op("..") ||
         peek_op_alone(c, "<", {"<=", "<<="}) || c.peek_op("::") || c.peek_punct('#');
}

// Consumes `count` trees when `hit`.
Outcome take_if(Cursor& c, bool hit, unsigned count = 1) {
  if (!hit) return Outcome::Missed;
  for (unsigned i = 0; i < count; ++i) c.advance();
  return Outcome::Matched;
}

Outcome take_infix_operator(Cursor& c) {
  for (std::string_view op : kInfixOperators) {
    if (c.eat_op(op)) return Outcome::Matched;
  }
  return Outcome::Missed;
}

// Runs a parser function for a required piece. A success that consumed
// nothing counts as a failure, so that no table can spin in place.
template <class Parse>
Outcome require(Cursor& c, std::optional<CompileError>& error, Parse parse) {
  uint32_t before = c.pos();
  auto parsed = parse(c);
  if (!parsed.ok()) {
    error = std::move(parsed).error();
    return Outcome::Failed;
  }
  if (c.pos() == before) {
    error = CompileError::at(c.error_span(), "unsupported expression");
    return Outcome::Failed;
  }
  return Outcome::Matched;
}

Outcome run_test(const ScanRule& rule, Cursor& c, unsigned depth, std::optional<CompileError>& error) {
  const Token* next = c.peek(0);
  switch (rule.test) {
    case Test::Word: return take_if(c, next && next->is_ident(rule.text));
    case Test::Symbol: return matched_if(c.eat_op(rule.text));
    case Test::AnyTree: return take_if(c, next != nullptr);
    case Test::InfixOperator: return take_infix_operator(c);
    case Test::BraceGroup: return take_if(c, next && next->is_group(Delimiter::Brace));
    case Test::InnerBraceGroup: return take_if(c, depth > 0 && next && next->is_group(Delimiter::Brace));
    case Test::AnyGroup: return take_if(c, is_delimited_group(next));
    case Test::PlainIdent: return take_if(c, next && next->is_ident() && next->text != "_" && !is_keyword(next->text));
    case Test::LifetimeToken: return take_if(c, c.peek_lifetime(), 2);
    case Test::LiteralToken: {
      unsigned length = literal_length(c);
      return take_if(c, length > 0, length);
    }
    case Test::RequirePath: return require(c, error, [](Cursor& cursor) { return parse_expr_path(cursor); });
    case Test::OptionalTurbofish:
      if (!c.peek_op("::")) return Outcome::Matched;
      return require(c, error, [](Cursor& cursor) { return parse_angle_arguments(cursor, true); });
    case Test::RequireType: return require(c, error, [](Cursor& cursor) { return parse_type(cursor, false); });
    case Test::ExprStart: return matched_if(can_begin_expression(c));
    case Test::Always: return Outcome::Matched;
    case Test::ArgumentEnd: return matched_if(!next || next->is_punct(','));
  }
  return Outcome::Missed;
}

CompileError unsupported(const Cursor& c) { return CompileError::at(c.error_span(), "unsupported expression"); }

}  // namespace

Status scan_expr(Cursor& input) {
  Table table = Table::INIT;
  unsigned depth = 0;
  for (;;) {
    const ScanRule* fired = nullptr;
    std::optional<CompileError> error;
    for (const ScanRule& rule : rules_of(table)) {
      Outcome outcome = run_test(rule, input, depth, error);
      if (outcome == Outcome::Failed) return std::move(*error);
      if (outcome == Outcome::Matched) {
        fired = &rule;
        break;
      }
    }
    if (!fired) return unsupported(input);
    switch (fired->action) {
      case Action::Goto: table = fired->next; break;
      case Action::Enter:
        ++depth;
        table = Table::INIT;
        break;
      case Action::Leave:
        if (depth > 0) --depth;
        table = Table::POSTFIX;
        break;
      case Action::Accept:
        if (depth == 0) return Status::success();
        return unsupported(input);
    }
  }
}

}  // namespace quarvel
