// Runs the lexer and the derive over real Rust code: every `.rs` file of a
// set of crate sources must lex, and every struct, enum and union declared
// in them must parse and get a sound answer from the derive.
//
// The crates are looked for in QUARVEL_CORPUS_DIRS (directories separated by
// `:`), else in the Debian cargo registry (/usr/share/cargo/registry), where
// scripts/corpus.sh installs them; without any the test is skipped. The run
// stops once QUARVEL_CORPUS_SECONDS (default 120) have passed and says so.
// QUARVEL_CORPUS_VERBOSE=1 lists what was not counted as plain Rust: the
// declarations in macro invocations that do not parse, and rejections.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../fuzz/output_check.h"
#include "../tools/item_scan.h"
#include "lib.h"
#include "syntax/parser.h"
#include "test_util.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// The crates of the corpus, by their registry directory name without version.
const char* const kCrates[] = {"syn", "serde_json", "tokio", "clap", "regex", "rand", "nom", "chrono"};

std::vector<fs::path> crate_dirs() {
  std::vector<fs::path> dirs;
  if (const char* list = std::getenv("QUARVEL_CORPUS_DIRS"); list && *list) {
    std::string s = list;
    size_t begin = 0;
    while (begin <= s.size()) {
      size_t end = s.find(':', begin);
      if (end == std::string::npos) end = s.size();
      if (end > begin) dirs.emplace_back(s.substr(begin, end - begin));
      begin = end + 1;
    }
    return dirs;
  }
  const fs::path registry = "/usr/share/cargo/registry";
  std::error_code ec;
  if (!fs::is_directory(registry, ec)) return dirs;
  for (const fs::directory_entry& e : fs::directory_iterator(registry, ec)) {
    const std::string name = e.path().filename().string();
    for (const char* crate : kCrates) {
      const std::string prefix = std::string(crate) + "-";
      if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name[prefix.size()] >= '0' &&
          name[prefix.size()] <= '9') {
        dirs.push_back(e.path());
      }
    }
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

std::vector<fs::path> rust_files(const std::vector<fs::path>& dirs) {
  std::vector<fs::path> files;
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && it->path().extension() == ".rs") files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A struct, enum or union item found in a file, with its outer attributes
// and visibility. `in_macro` when it sits in a macro invocation, whose
// input need not be Rust at all (`bitflags! { struct F: u32 { ... } }`).
struct Decl {
  TokenRange range;
  bool in_macro = false;
  const char* kind = "";
};

bool is_attribute(const TokenStream& ts, uint32_t i, uint32_t end) {
  return ts[i].is_punct('#') && i + 1 < end && ts[i + 1].is_group(Delimiter::Bracket);
}

bool is_inner_attribute(const TokenStream& ts, uint32_t i, uint32_t end) {
  return ts[i].is_punct('#') && i + 2 < end && ts[i + 1].is_punct('!') && ts[i + 2].is_group(Delimiter::Bracket);
}

// The keyword of a declaration starting at `i`, or null. `union` is only a
// keyword in front of the type's name.
const char* decl_keyword(const TokenStream& ts, uint32_t i, uint32_t end) {
  if (ts[i].is_ident("struct")) return "struct";
  if (ts[i].is_ident("enum")) return "enum";
  if (ts[i].is_ident("union") && i + 1 < end && ts[i + 1].is_ident()) return "union";
  return nullptr;
}

// Finds the declarations at every depth (modules, functions, impl blocks,
// macro invocations), skipping the rules of macro_rules definitions, which
// are templates rather than code. A worklist keeps the stack flat.
std::vector<Decl> find_decls(const TokenStream& ts) {
  std::vector<Decl> found;
  struct Level {
    TokenRange range;
    bool in_macro;
  };
  std::vector<Level> work{{ts.whole(), false}};
  while (!work.empty()) {
    const Level level = work.back();
    work.pop_back();
    const uint32_t end = level.range.end;
    Optional<uint32_t> item_start;
    for (uint32_t i = level.range.begin; i < end;) {
      if (is_inner_attribute(ts, i, end)) {
        i = next_tree(ts, i + 2);
        continue;
      }
      if (is_attribute(ts, i, end)) {
        if (!item_start) item_start = i;
        i = next_tree(ts, i + 1);
        continue;
      }
      if (ts[i].is_ident("pub")) {
        if (!item_start) item_start = i;
        i = next_tree(ts, i);
        if (i < end && ts[i].is_group(Delimiter::Parenthesis)) i = next_tree(ts, i);
        continue;
      }
      if (const char* kind = decl_keyword(ts, i, end)) {
        const uint32_t after = item_end(ts, i, end);
        found.push_back(Decl{{item_start.value_or(i), after}, level.in_macro, kind});
        item_start.reset();
        i = after;
        continue;
      }
      item_start.reset();
      if (ts[i].is_group()) {
        const bool macro_rules =
            i >= 3 && ts[i - 1].is_ident() && ts[i - 2].is_punct('!') && ts[i - 3].is_ident("macro_rules");
        const bool macro_call = i >= 1 && ts[i - 1].is_punct('!');
        if (!macro_rules) work.push_back({group_contents(ts, i), level.in_macro || macro_call});
      }
      i = next_tree(ts, i);
    }
  }
  std::sort(found.begin(), found.end(), [](const Decl& a, const Decl& b) { return a.range.begin < b.range.begin; });
  return found;
}

struct Counts {
  size_t files = 0;
  size_t bytes = 0;
  size_t tokens = 0;
  size_t structs = 0;
  size_t enums = 0;
  size_t unions = 0;
  size_t accepted = 0;
  size_t rejected = 0;
  size_t in_macros = 0;
  size_t in_macros_unparsed = 0;
};

class Corpus {
 public:
  explicit Corpus(Counts& counts) : counts_(counts) {}

  void file(const fs::path& path) {
    const std::string text = read_file(path);
    ++counts_.files;
    counts_.bytes += text.size();
    LexResult lexed = lex(text);
    ASSERT_TRUE(lexed.ok) << path << ":" << lexed.error.pos.line << ":" << lexed.error.pos.column << ": "
                          << lexed.error.message;
    counts_.tokens += lexed.source.tokens.size();
    for (const Decl& d : find_decls(lexed.source.tokens)) declaration(path, lexed.source, d);
  }

 private:
  void declaration(const fs::path& path, const LexedSource& src, const Decl& d) {
    const TokenStream input = check::as_fresh_input(src.tokens, d.range);
    const uint32_t line = src.locations[d.range.begin].whole.begin.line;
    Result<ParsedDecl> parsed = parse_derive_input(input);
    if (d.in_macro) {
      ++counts_.in_macros;
      if (!parsed) {
        ++counts_.in_macros_unparsed;
        if (verbose())
          std::printf("in macro, not parsed: %s:%u: %s\n", path.c_str(), line,
                      std::string(parsed.error().message()).c_str());
        return;
      }
    } else {
      ASSERT_TRUE(parsed.ok()) << path << ":" << line << ": " << parsed.error().message() << "\n" << to_text(input);
      tally(d.kind);
    }
    const TokenStream out = derive_error(input);
    EXPECT_EQ(check::derive_output(input, out, true), "") << path << ":" << line << "\n" << to_text(input);
    const size_t errors = check::count_compile_errors(out);
    if (std::string(d.kind) == "union") {
      EXPECT_EQ(errors, 1u) << path << ":" << line;
    } else if (!d.in_macro) {
      // Plain code carries none of the derive's attributes, so nothing is
      // wrong with it: a rejection is a false alarm of the derive.
      EXPECT_EQ(errors, 0u) << path << ":" << line << "\n" << to_text(input) << "\n" << to_text(out);
    }
    ++(errors == 0 ? counts_.accepted : counts_.rejected);
    if (errors != 0 && verbose())
      std::printf("rejected: %s:%u: %s\n", path.c_str(), line, std::string(to_text(out).substr(0, 200)).c_str());
  }

  static bool verbose() {
    const char* v = std::getenv("QUARVEL_CORPUS_VERBOSE");
    return v && *v == '1';
  }

  void tally(const std::string& kind) {
    if (kind == "struct")
      ++counts_.structs;
    else if (kind == "enum")
      ++counts_.enums;
    else
      ++counts_.unions;
  }

  Counts& counts_;
};

double budget_seconds() {
  const char* s = std::getenv("QUARVEL_CORPUS_SECONDS");
  const double v = s ? std::atof(s) : 0.0;
  return v > 0 ? v : 120.0;
}

TEST(Corpus, RealCrateSourcesLexParseAndDerive) {
  const std::vector<fs::path> dirs = crate_dirs();
  if (dirs.empty()) GTEST_SKIP() << "no crate sources (scripts/corpus.sh installs them)";
  const std::vector<fs::path> files = rust_files(dirs);
  ASSERT_FALSE(files.empty());

  const auto start = std::chrono::steady_clock::now();
  const double budget = budget_seconds();
  Counts counts;
  Corpus corpus(counts);
  for (const fs::path& f : files) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > budget) {
      std::printf("corpus: time budget of %.0f s used up after %zu of %zu files\n", budget, counts.files, files.size());
      break;
    }
    corpus.file(f);
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "corpus: %zu crates, %zu of %zu files, %zu bytes, %zu tokens in %.1f s\n"
      "corpus: %zu declarations parsed (%zu structs, %zu enums, %zu unions); derive accepted %zu, rejected %zu\n"
      "corpus: %zu more inside macro invocations, %zu of them not Rust declarations\n",
      dirs.size(), counts.files, files.size(), counts.bytes, counts.tokens, elapsed,
      counts.structs + counts.enums + counts.unions, counts.structs, counts.enums, counts.unions, counts.accepted,
      counts.rejected, counts.in_macros, counts.in_macros_unparsed);
  EXPECT_GT(counts.structs + counts.enums, 0u);
}

// The declaration finder itself, on a file that has every kind of place.
TEST(Corpus, FindsDeclarationsAtEveryDepthButNotInMacroRules) {
  const TokenStream ts = testing::tokens(R"(
    #[derive(Debug)] pub(crate) struct A<T: Into<{ 3 }>> where T: Fn() -> u8 { t: T }
    mod m { enum B { X } fn f() { struct C(u8); } }
    impl D { fn g() { union U { a: u8 } } }
    macro_rules! make { ($n:ident) => { struct $n; } }
    bitflags! { struct F: u32 { const X = 1; } }
    let union = 1; fn union() {}
  )");
  std::vector<std::string> texts;
  std::vector<bool> in_macro;
  for (const Decl& d : find_decls(ts)) {
    TokenStream one;
    one.append(ts, d.range);
    texts.push_back(to_text(one));
    in_macro.push_back(d.in_macro);
  }
  const std::vector<std::string> expected = {
      testing::canon("#[derive(Debug)] pub(crate) struct A<T: Into<{ 3 }>> where T: Fn() -> u8 { t: T }"),
      testing::canon("enum B { X }"),
      testing::canon("struct C(u8);"),
      testing::canon("union U { a: u8 }"),
      testing::canon("struct F: u32 { const X = 1; }"),
  };
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(in_macro, (std::vector<bool>{false, false, false, false, true}));
}

}  // namespace
}  // namespace quarvel
