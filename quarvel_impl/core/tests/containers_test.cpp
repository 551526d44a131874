/*
 * Exercises the project's own string view, string, vector and optional against the behavior of
 * their standard counterparts. The harder cases pass a container its own bytes or elements while
 * it grows, and ask for sizes whose computation would overflow. Element lifetimes are checked
 * through instance counters in Counted and FailingCopy; these are static, so the tests that use
 * them reset them first and expect zero again after the inner scope has closed.
 */
#include "containers.h"

#include <cstdint>
#include <new>
#include <string>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(StringView, EmptyViewsWithoutDataBehaveAsEmpty) {
  const StringView none;
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.substr(0).empty());
  EXPECT_EQ(none.find('x'), StringView::npos);
  // An empty needle matches at the start position, here 0, even in a view with a null data
  // pointer.
  EXPECT_EQ(none.find(StringView("")), 0u);
  EXPECT_EQ(none.find(StringView("x")), StringView::npos);
  EXPECT_TRUE(none.starts_with(""));
  EXPECT_EQ(none, "");
  EXPECT_EQ(none.compare(""), 0);
  EXPECT_LT(none, "a");
}

TEST(StringView, SubstrFindAndAffixes) {
  const StringView text = "a::b::c";
  EXPECT_EQ(text.substr(3), "b::c");
  EXPECT_EQ(text.substr(1, 2), "::");
  // A count beyond the end is clamped: from offset 5 two bytes are left. The offset may equal the
  // size, 7, and then gives an empty view, but it may not exceed it.
  EXPECT_EQ(text.substr(5, 100), ":c");
  EXPECT_EQ(text.substr(7), "");
  EXPECT_ANY_THROW((void)text.substr(8));  // as the standard view throws
  EXPECT_ANY_THROW(String("ab").insert(3, "c"));
  EXPECT_EQ(text.find(':'), 1u);
  EXPECT_EQ(text.find(':', 3), 4u);
  EXPECT_EQ(text.find("::", 2), 4u);
  EXPECT_EQ(text.find("::c"), 4u);
  EXPECT_EQ(text.find("c", 7), StringView::npos);
  EXPECT_EQ(text.find("a::b::c::"), StringView::npos);
  // Even an empty needle is not found from a start past the end, here 8 in a text of 7 bytes.
  EXPECT_EQ(text.find("", 8), StringView::npos);
  EXPECT_TRUE(text.starts_with("a::"));
  EXPECT_FALSE(text.starts_with("a::b::c::"));
}

TEST(StringView, OrdersLikeTheStandardView) {
  // Bytes compare unsigned, a prefix sorts first.
  const char* const texts[] = {"", "a", "ab", "b", "\xff", "a\xff", "A", "ab\0c"};
  // The views are built from bare pointers, so the last text stops at its zero byte and acts as a
  // second "ab". Views that contain zero bytes need the constructor with a size, used after the
  // loops.
  for (const char* x : texts) {
    for (const char* y : texts) {
      const std::string_view sx(x);
      const std::string_view sy(y);
      const StringView vx(x);
      const StringView vy(y);
      EXPECT_EQ(vx == vy, sx == sy) << x << " " << y;
      EXPECT_EQ(vx < vy, sx < sy) << x << " " << y;
      EXPECT_EQ(vx.compare(vy) > 0, sx.compare(sy) > 0) << x << " " << y;
    }
  }
  // Embedded zero bytes count (a view is a size, not a terminator).
  EXPECT_NE(StringView("ab\0c", 4), StringView("ab\0d", 4));
  EXPECT_LT(StringView("ab", 2), StringView("ab\0", 3));
}

TEST(String, AppendsOfItsOwnBytesSurviveGrowth) {
  String s = "abc";
  // The size doubles six times, 3, 6, 12 and on to 192, which is 3u << 6. The old bytes must stay
  // readable until they have been copied.
  for (int i = 0; i < 6; ++i) s.append(s);  // each append grows from its own bytes
  EXPECT_EQ(s.size(), 3u << 6);
  for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], "abc"[i % 3]) << i;

  String t = "0123456789";
  // The view here and the raw pointer below both refer to the buffer of t. The first append adds
  // "234", the second "12" from the front of the text.
  t.append(t.substr(2, 3));
  t.append(t.data() + 1, 2);
  EXPECT_EQ(t, "012345678923412");
}

TEST(String, AssignAndInsertFromItself) {
  String s = "hello world";
  s = s.substr(6);
  EXPECT_EQ(s, "world");
  // The source overlaps the bytes that have to make room for it, so a plain shift followed by a
  // copy could read bytes already moved.
  s.insert(0, s);
  EXPECT_EQ(s, "worldworld");
  s.insert(5, s.substr(0, 1));
  EXPECT_EQ(s, "worldwworld");
  s.insert(s.size(), "!");
  EXPECT_EQ(s, "worldwworld!");
}

TEST(String, EditsAndMovedFromState) {
  String s;
  EXPECT_TRUE(s.empty());
  s.push_back('x');
  s += "yz";
  s += '!';
  s.append(2, '-');
  EXPECT_EQ(s, "xyz!--");
  s.pop_back();
  s.pop_back();
  EXPECT_EQ(s.back(), '!');
  EXPECT_EQ(StringView("<") + s + StringView(">"), "<xyz!>");

  String taken = move(s);
  EXPECT_EQ(taken, "xyz!");
  EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  s = "again";
  EXPECT_EQ(s, "again");
  s = taken;
  taken.clear();
  EXPECT_EQ(s, "xyz!");
  EXPECT_TRUE(taken.empty());
}

TEST(String, MovesOfShortAndLongTexts) {
  // Texts up to the inline capacity live in the object, longer ones on the
  // heap: moves, copies and growth must carry both.
  for (size_t n :
       {size_t{0}, String::kInlineCapacity - 1, String::kInlineCapacity, String::kInlineCapacity + 1, size_t{200}}) {
    const String expected(n, 'x');
    String a = expected;
    String b = move(a);
    EXPECT_EQ(b, expected) << n;
    EXPECT_TRUE(a.empty()) << n;  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    a = "reused";
    a = move(b);
    EXPECT_EQ(a, expected) << n;
    b = a;
    // With n equal to kInlineCapacity this push takes b from inline storage to the heap, while a,
    // which b was copied from, must not change.
    b.push_back('y');
    EXPECT_EQ(b.size(), n + 1) << n;
    EXPECT_EQ(a, expected) << n;
    Vector<String> texts;
    for (int i = 0; i < 20; ++i) texts.push_back(b);  // grown by moves
    for (const String& s : texts) ASSERT_EQ(s, b) << n;
  }
}

TEST(String, ConvertsToAndFromStandardStrings) {
  const std::string standard = "std";
  const String ours = standard;
  EXPECT_EQ(ours, "std");
  const std::string back = ours;
  EXPECT_EQ(back, standard);
  const std::string_view view = StringView(ours);
  EXPECT_EQ(view, "std");
}

TEST(Buffers, SizesBeyondMemoryThrowBadAlloc) {
  String s = "x";
  // The new size, 1 + SIZE_MAX, wraps to 0, so it has to be checked for overflow before it is
  // compared with the capacity.
  EXPECT_THROW(s.append(SIZE_MAX, 'y'), std::bad_alloc);
  EXPECT_THROW(s.append(s.data(), SIZE_MAX), std::bad_alloc);
  EXPECT_EQ(s, "x");  // unchanged by the failed appends
  Vector<uint64_t> v;
  EXPECT_THROW(v.reserve(SIZE_MAX / 4), std::bad_alloc);
  // With a 64-bit size_t the product is 2^64 + 2, which wraps to 2. Unchecked, the request would
  // succeed with a tiny block.
  EXPECT_THROW(buffer::allocate(SIZE_MAX / 2 + 2, 2), std::bad_alloc);
  EXPECT_TRUE(v.empty());
}

// Counts its live instances, to show that a vector builds and destroys each
// element once, whatever moves and growth it goes through.
struct Counted {
  static int live;
  String text;
  Counted() { ++live; }
  explicit Counted(const char* t) : text(t) { ++live; }
  Counted(const Counted& other) : text(other.text) { ++live; }
  Counted(Counted&& other) noexcept : text(move(other.text)) { ++live; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --live; }
};
int Counted::live = 0;

TEST(Vector, PushOfItsOwnElementSurvivesGrowth) {
  Vector<uint32_t> plain = {7};
  Vector<String> texts = {String("first")};
  for (int i = 0; i < 40; ++i) {
    plain.push_back(plain[0]);
    plain.push_back(plain.back());
    texts.push_back(texts[0]);
    // After each round the odd index holds a moved-from string and the even index after it
    // "first", which is why the final loop steps by two. The size is 1 + 40 * 2 = 81.
    texts.push_back(move(texts.back()));  // the moved-from last one stays an element
  }
  EXPECT_EQ(plain.size(), 81u);
  for (uint32_t x : plain) ASSERT_EQ(x, 7u);
  EXPECT_EQ(texts.size(), 81u);
  for (size_t i = 0; i < texts.size(); i += 2) ASSERT_EQ(texts[i], "first") << i;
}

TEST(Vector, InsertKeepsOrder) {
  Vector<uint32_t> v;
  for (uint32_t x : {5u, 1u, 3u, 2u, 4u}) {
    uint32_t* at = v.begin();
    while (at != v.end() && *at < x) ++at;
    v.insert(at, x);
  }
  EXPECT_EQ(v, (Vector<uint32_t>{1, 2, 3, 4, 5}));
  const char bytes[] = {'a', 'b'};
  Vector<String> words = {String("x"), String("y")};
  words.insert(words.begin() + 1, String("middle"));
  words.insert(words.end(), String("last"));
  EXPECT_EQ(words, (Vector<String>{String("x"), String("middle"), String("y"), String("last")}));
  Vector<uint8_t> b = {1, 2};
  b.insert(b.begin() + 1, bytes, bytes + 2);
  EXPECT_EQ(b, (Vector<uint8_t>{1, 'a', 'b', 2}));
}

TEST(Vector, CopiesMovesAndDestroysEachElementOnce) {
  Counted::live = 0;
  {
    Vector<Counted> v;
    for (int i = 0; i < 20; ++i) v.push_back(Counted("item"));
    v.emplace_back().text = "made";
    v.emplace_back("in place");
    v.pop_back();
    v.insert(v.begin(), Counted("front"));
    // 20 pushed, 2 emplaced, 1 popped and 1 inserted leave 22. The temporaries passed to push_back
    // and insert are gone by now, so they do not count.
    EXPECT_EQ(Counted::live, 22);
    Vector<Counted> copy = v;
    EXPECT_EQ(Counted::live, 44);
    copy.pop_back();
    EXPECT_EQ(copy.size(), 21u);
    EXPECT_EQ(copy.front().text, "front");
    EXPECT_EQ(v.back().text, "made");
    Vector<Counted> taken = move(v);
    EXPECT_TRUE(v.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(Counted::live, 43);
    v = taken;
    copy = move(taken);
    // Before these two assignments 43 were live: 22 in taken and 21 in copy. Copying to v adds 22,
    // and the move into copy releases its former 21, giving 44.
    EXPECT_EQ(Counted::live, 44);  // both hold the 22
    copy.pop_back();
    v.swap(copy);
    EXPECT_EQ(v.size(), 21u);
    EXPECT_EQ(copy.size(), 22u);
    copy.clear();
    EXPECT_EQ(Counted::live, 21);
    const Vector<Counted>& same = v;
    v = same;  // self-assignment keeps the elements
    EXPECT_EQ(v.size(), 21u);
    EXPECT_EQ(Vector<Counted>(3).size(), 3u);
  }
  EXPECT_EQ(Counted::live, 0);
}

// Throws from its copy once a given number of copies have been made.
struct FailingCopy {
  static int live;
  static int copies_left;
  FailingCopy() { ++live; }
  FailingCopy(const FailingCopy&) {
    // Throws before the instance is counted, since no destructor runs for an object whose
    // constructor threw. With copies_left at 2, two copies succeed and the third throws.
    if (copies_left-- == 0) throw 1;
    ++live;
  }
  FailingCopy(FailingCopy&&) noexcept { ++live; }
  FailingCopy& operator=(const FailingCopy&) = default;
  ~FailingCopy() { --live; }
};
int FailingCopy::live = 0;
int FailingCopy::copies_left = 0;

TEST(Vector, CopiesThatThrowPartwayLeaveNothingBehind) {
  FailingCopy::live = 0;
  {
    const Vector<FailingCopy> source(5);
    FailingCopy::copies_left = 2;
    EXPECT_ANY_THROW(Vector<FailingCopy>{source});
    FailingCopy::copies_left = 1;
    EXPECT_ANY_THROW(Vector<FailingCopy>(source.begin(), source.end()));
    // The five are those of source. The copies finished before each throw, two and then one, must
    // have been destroyed.
    EXPECT_EQ(FailingCopy::live, 5);
  }
  EXPECT_EQ(FailingCopy::live, 0);
}

TEST(Vector, AtThrowsPastTheEnd) {
  const Vector<int> v = {1, 2};
  EXPECT_EQ(v.at(1), 2);
  EXPECT_ANY_THROW((void)v.at(2));
}

TEST(Optional, HoldsAValueOrNone) {
  Optional<String> none;
  EXPECT_FALSE(none.has_value());
  EXPECT_ANY_THROW((void)none.value());
  EXPECT_EQ(none.value_or("fallback"), "fallback");

  Optional<String> some = "text";
  ASSERT_TRUE(some);
  EXPECT_EQ(*some, "text");
  EXPECT_EQ(some->size(), 4u);
  EXPECT_EQ(some, std::string("text"));
  // No value differs from an empty value.
  EXPECT_FALSE(none == std::string(""));
  EXPECT_FALSE(some == none);
  some = nullopt;
  EXPECT_TRUE(some == none);
  EXPECT_TRUE(some->empty());  // reset to the default value, not left holding the old one
  some.emplace() = "again";
  EXPECT_EQ(some.value(), "again");
  // An optional plain value stays plain, so vectors of records holding one grow as bytes.
  static_assert(std::is_trivially_copyable_v<Optional<uint32_t>>);
}

}  // namespace
}  // namespace quarvel
