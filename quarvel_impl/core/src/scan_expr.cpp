#include "scan_expr.h"

#include <cstdint>

#include "containers.h"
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
  End,                // closes a table; never tested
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
  const char* text = nullptr;  // Word and Symbol only
  Action action = Action::Accept;
  Table next = Table::INIT;  // Goto only
};

// Each table lists its rules in priority order: the first test that
// succeeds fires its action. One rule a line: the layout is the table; the
// `{End}` line closes it.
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
    {End},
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
    {End},
};

// After a path.
constexpr ScanRule PATH[] = {
    {Symbol, "!=", Goto, T::INIT},
    {Symbol, "!", Goto, T::INIT},
    {InnerBraceGroup, {}, Goto, T::IF_THEN},
    {Always, {}, Goto, T::POSTFIX},
    {End},
};

// After a `.`.
constexpr ScanRule DOT[] = {
    {Word, "await", Goto, T::POSTFIX},
    {PlainIdent, {}, Goto, T::METHOD},
    {LiteralToken, {}, Goto, T::POSTFIX},
    {End},
};

// After a field or method name.
constexpr ScanRule METHOD[] = {
    {OptionalTurbofish, {}, Goto, T::POSTFIX},
    {End},
};

// After `..`.
constexpr ScanRule RANGE[] = {
    {Symbol, "..=", Goto, T::INIT},
    {Symbol, "..", Goto, T::RANGE},
    {Symbol, ".", Goto, T::DOT},
    {InnerBraceGroup, {}, Goto, T::IF_THEN},
    {ArgumentEnd, {}, Accept},
    {Always, {}, Goto, T::INIT},
    {End},
};

// After `&`.
constexpr ScanRule REFERENCE[] = {
    {Word, "mut", Goto, T::INIT},
    {Word, "raw", Goto, T::RAW},
    {Always, {}, Goto, T::INIT},
    {End},
};

// After `&raw`.
constexpr ScanRule RAW[] = {
    {Word, "const", Goto, T::INIT},
    {Word, "mut", Goto, T::INIT},
    {Always, {}, Goto, T::POSTFIX},
    {End},
};

// A block must follow.
constexpr ScanRule BLOCK[] = {
    {BraceGroup, {}, Goto, T::POSTFIX},
    {End},
};

// After `async`.
constexpr ScanRule ASYNC[] = {
    {Word, "move", Goto, T::ASYNC},
    {Symbol, "|", Goto, T::CLOSURE_ARGS},
    {BraceGroup, {}, Goto, T::POSTFIX},
    {End},
};

// After `const`.
constexpr ScanRule CONST[] = {
    {Symbol, "|", Goto, T::CLOSURE_ARGS},
    {BraceGroup, {}, Goto, T::POSTFIX},
    {End},
};

// Closure qualifiers and `for<...>` lifetimes before the argument list.
constexpr ScanRule CLOSURE[] = {
    {Word, "async", Goto, T::CLOSURE},
    {Word, "move", Goto, T::CLOSURE},
    {Symbol, ",", Goto, T::CLOSURE},
    {Symbol, ">", Goto, T::CLOSURE},
    {Symbol, "|", Goto, T::CLOSURE_ARGS},
    {LifetimeToken, {}, Goto, T::CLOSURE},
    {End},
};

// Inside a closure's argument list.
constexpr ScanRule CLOSURE_ARGS[] = {
    {Symbol, "|", Goto, T::CLOSURE_RET},
    {AnyTree, {}, Goto, T::CLOSURE_ARGS},
    {End},
};

// After the closing `|`.
constexpr ScanRule CLOSURE_RET[] = {
    {Symbol, "->", Goto, T::RET_TYPE},
    {Always, {}, Goto, T::INIT},
    {End},
};

// After `->`.
constexpr ScanRule RET_TYPE[] = {
    {RequireType, {}, Goto, T::BLOCK},
    {End},
};

// After `for`.
constexpr ScanRule FOR[] = {
    {Symbol, "<", Goto, T::CLOSURE},
    {Always, {}, Goto, T::PATTERN},
    {End},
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
    {End},
};

// After the block of an `if`, `while`, `match` or `for` construct.
constexpr ScanRule IF_THEN[] = {
    {Word, "else", Goto, T::IF_ELSE},
    {Always, {}, Leave},
    {End},
};

// After `else`.
constexpr ScanRule IF_ELSE[] = {
    {Word, "if", Goto, T::INIT},
    {BraceGroup, {}, Leave},
    {End},
};

// After `break`.
constexpr ScanRule BREAK_LABEL[] = {
    {LifetimeToken, {}, Goto, T::BREAK_VALUE},
    {Always, {}, Goto, T::BREAK_VALUE},
    {End},
};

// After `break` and its optional label.
constexpr ScanRule BREAK_VALUE[] = {
    {InnerBraceGroup, {}, Goto, T::IF_THEN},
    {ExprStart, {}, Goto, T::INIT},
    {Always, {}, Goto, T::POSTFIX},
    {End},
};

// After `continue`.
constexpr ScanRule CONTINUE[] = {
    {LifetimeToken, {}, Goto, T::POSTFIX},
    {Always, {}, Goto, T::POSTFIX},
    {End},
};

// After `return` or `yield`.
constexpr ScanRule RETURN[] = {
    {ExprStart, {}, Goto, T::INIT},
    {Always, {}, Goto, T::POSTFIX},
    {End},
};

// After `#`.
constexpr ScanRule ATTRIBUTE[] = {
    {AnyGroup, {}, Goto, T::INIT},
    {End},
};

// After a lifetime at the start of an operand.
constexpr ScanRule LABEL[] = {
    {Symbol, ":", Goto, T::INIT},
    {End},
};

// After `as`.
constexpr ScanRule CAST[] = {
    {RequireType, {}, Goto, T::POSTFIX},
    {End},
};

}  // namespace tables
// clang-format on

// The first rule of each table, in the order of `Table`.
constexpr const ScanRule* kTables[] = {
    tables::INIT,         tables::POSTFIX,     tables::PATH,     tables::DOT,     tables::METHOD,   tables::RANGE,
    tables::REFERENCE,    tables::RAW,         tables::BLOCK,    tables::ASYNC,   tables::CONST,    tables::CLOSURE,
    tables::CLOSURE_ARGS, tables::CLOSURE_RET, tables::FOR,      tables::PATTERN, tables::IF_THEN,  tables::IF_ELSE,
    tables::BREAK_LABEL,  tables::BREAK_VALUE, tables::CONTINUE, tables::RETURN,  tables::RET_TYPE, tables::ATTRIBUTE,
    tables::LABEL,        tables::CAST,
};

static_assert(sizeof(kTables) / sizeof(kTables[0]) == static_cast<size_t>(Table::CAST) + 1, "one entry a table");

const ScanRule* rules_of(Table table) { return kTables[static_cast<size_t>(table)]; }

// Longest first, so that a prefix never hides the operator it starts.
constexpr const char* kInfixOperators[] = {
    "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=", "&&", "||", "<<", ">>",
    "==", "<=", "!=", ">=", "+",  "-",  "*",  "/",  "%",   "^",   "&",  "|",  "<",  ">",
};

// The outcome of one test: it matched, it did not (nothing consumed), or a
// required piece was malformed and the scan fails with the parser's error.
enum class Outcome : uint8_t { Matched, Missed, Failed };

// Number of tokens of the literal at the cursor, as the parser reads one:
// a literal token, `true`, `false`, or `-` before a number; 0 when none.
unsigned literal_length(const Cursor& c) {
  const Token* t = c.peek(0);
  if (!t) return 0;
  if (t->is_literal() || t->is_ident("true") || t->is_ident("false")) return 1;
  const Token* number = c.peek(1);
  if (!t->is_punct('-') || !number || !number->is_literal() || number->text.empty()) return 0;
  return number->text[0] >= '0' && number->text[0] <= '9' ? 2 : 0;
}

// The operators that begin an expression (`!x`, `-x`, `*p`, `|x| x`, `&v`,
// `<T>::f`), each with the longer operators it must not start.
struct PrefixOperator {
  const char* op;
  const char* longer[2];
};

constexpr PrefixOperator kPrefixOperators[] = {
    {"!", {"!=", nullptr}}, {"-", {"-=", "->"}},    {"*", {"*=", nullptr}},
    {"|", {"|=", nullptr}}, {"&", {"&=", nullptr}}, {"<", {"<=", "<<="}},
};

// A prefix operator, a group, a literal, a lifetime, a path start or an
// identifier other than `as`.
bool can_begin_expression(const Cursor& c) {
  const Token* t = c.peek(0);
  if (!t) return false;
  if (t->is_ident()) return !t->is_ident("as");
  if (is_delimited_group(t) || literal_length(c) > 0 || c.peek_lifetime()) return true;
  for (const PrefixOperator& prefix : kPrefixOperators) {
    if (!c.peek_op(prefix.op)) continue;
    for (const char* longer : prefix.longer) {
      if (longer && c.peek_op(longer)) return false;
    }
    return true;
  }
  return c.peek_op("..") || c.peek_op("::") || c.peek_punct('#');
}

// Consumes `count` trees when `hit` (none for a test that only looks).
Outcome take_if(Cursor& c, bool hit, unsigned count = 1) {
  if (!hit) return Outcome::Missed;
  for (unsigned i = 0; i < count; ++i) c.advance();
  return Outcome::Matched;
}

// Checks the run of a parser function for a required piece, started at
// `before`: its error fails the scan, and so does a success that consumed
// nothing, so that no table can spin in place.
Outcome required(const Cursor& c, uint32_t before, ErrorSlot&& failed, Status& error) {
  if (!failed.empty()) {
    error = Status(move(failed));
    return Outcome::Failed;
  }
  if (c.pos() == before) {
    error = CompileError::at(c.error_span(), "unsupported expression");
    return Outcome::Failed;
  }
  return Outcome::Matched;
}

Outcome run_test(const ScanRule& rule, Cursor& c, unsigned depth, Status& error) {
  const Token* next = c.peek(0);
  const uint32_t before = c.pos();
  switch (rule.test) {
    case Test::Word: return take_if(c, next && next->is_ident(rule.text));
    case Test::Symbol: return take_if(c, c.eat_op(rule.text), 0);
    case Test::AnyTree: return take_if(c, next != nullptr);
    case Test::InfixOperator:
      for (const char* op : kInfixOperators) {
        if (c.eat_op(op)) return Outcome::Matched;
      }
      return Outcome::Missed;
    case Test::BraceGroup: return take_if(c, next && next->is_group(Delimiter::Brace));
    case Test::InnerBraceGroup: return take_if(c, depth > 0 && next && next->is_group(Delimiter::Brace));
    case Test::AnyGroup: return take_if(c, is_delimited_group(next));
    case Test::PlainIdent: return take_if(c, next && next->is_ident() && next->text != "_" && !is_keyword(next->text));
    case Test::LifetimeToken: return take_if(c, c.peek_lifetime(), 2);
    case Test::LiteralToken: {
      unsigned length = literal_length(c);
      return take_if(c, length > 0, length);
    }
    case Test::RequirePath: return required(c, before, parse_expr_path(c).take_error(), error);
    case Test::OptionalTurbofish:
      if (!c.peek_op("::")) return Outcome::Matched;
      return required(c, before, parse_angle_arguments(c, true).take_error(), error);
    case Test::RequireType: return required(c, before, parse_type(c, false).take_error(), error);
    case Test::ExprStart: return take_if(c, can_begin_expression(c), 0);
    case Test::Always: return Outcome::Matched;
    case Test::ArgumentEnd: return take_if(c, !next || next->is_punct(','), 0);
    case Test::End: return Outcome::Missed;
  }
  return Outcome::Missed;
}

}  // namespace

Status scan_expr(Cursor& input) {
  Table table = Table::INIT;
  unsigned depth = 0;
  for (;;) {
    const ScanRule* fired = nullptr;
    Status error;
    for (const ScanRule* rule = rules_of(table); rule->test != Test::End; ++rule) {
      Outcome outcome = run_test(*rule, input, depth, error);
      if (outcome == Outcome::Failed) return error;
      if (outcome == Outcome::Matched) {
        fired = rule;
        break;
      }
    }
    if (!fired) return CompileError::at(input.error_span(), "unsupported expression");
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
        return CompileError::at(input.error_span(), "unsupported expression");
    }
  }
}

}  // namespace quarvel
