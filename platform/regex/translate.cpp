/*
 * Turns a pattern's syntax tree into the flat HIR that the program is compiled from, with the
 * inline flags already worked into the nodes. One recursive walk visits the tree in pattern order
 * and carries the flags in force, so the order of visits decides what a literal, class, dot or
 * anchor becomes. Nodes are appended after their children and refer to them by index; classes sit
 * in a side list where equal ones share an entry. The first step that fails stores its message and
 * returns false, and its callers pass that up until the message becomes the result.
 */
#include "platform/regex/translate.hpp"

#include <utility>

#include "platform/base/hash.hpp"
#include "platform/base/u64_map.hpp"
#include "platform/regex/unicode.hpp"

namespace velmor::regex {
namespace {

struct FlagState {
  bool case_insensitive = false;
  bool multi_line = false;
  bool dot_matches_new_line = false;
  bool swap_greed = false;
  bool unicode = true;
  bool crlf = false;

  // Items apply from left to right: those after '-' switch off, and a flag that is not named keeps
  // its value. `i-s` makes case_insensitive true and dot_matches_new_line false, and leaves the
  // other four alone.
  void apply(const Flags& flags) {
    bool negated = false;
    for (const FlagItem& item : flags.items) {
      bool on = !negated;
      switch (item.flag) {
        case '-':
          negated = true;
          break;
        case 'i':
          case_insensitive = on;
          break;
        case 'm':
          multi_line = on;
          break;
        case 's':
          dot_matches_new_line = on;
          break;
        case 'U':
          swap_greed = on;
          break;
        case 'u':
          unicode = on;
          break;
        case 'R':
          crlf = on;
          break;
        default:
          break;  // 'x' only concerns the parser
      }
    }
  }
};

CharClass ascii_class(AsciiKind kind) {
  CharClass c;
  switch (kind) {
    case AsciiKind::Alnum:
      c.add('0', '9');
      c.add('A', 'Z');
      c.add('a', 'z');
      break;
    case AsciiKind::Alpha:
      c.add('A', 'Z');
      c.add('a', 'z');
      break;
    case AsciiKind::Ascii:
      c.add(0x00, 0x7F);
      break;
    case AsciiKind::Blank:
      c.add('\t', '\t');
      c.add(' ', ' ');
      break;
    case AsciiKind::Cntrl:
      c.add(0x00, 0x1F);
      c.add(0x7F, 0x7F);
      break;
    case AsciiKind::Digit:
      c.add('0', '9');
      break;
    case AsciiKind::Graph:
      c.add('!', '~');
      break;
    case AsciiKind::Lower:
      c.add('a', 'z');
      break;
    case AsciiKind::Print:
      c.add(' ', '~');
      break;
    case AsciiKind::Punct:
      // The four runs of printable ASCII that lie before, between and after the digits, the
      // capitals and the small letters.
      c.add('!', '/');
      c.add(':', '@');
      c.add('[', '`');
      c.add('{', '~');
      break;
    case AsciiKind::Space:
      // Tab to carriage return is 0x09 to 0x0D, so line feed, vertical tab and form feed are
      // included.
      c.add('\t', '\r');
      c.add(' ', ' ');
      break;
    case AsciiKind::Upper:
      c.add('A', 'Z');
      break;
    case AsciiKind::Word:
      c.add('0', '9');
      c.add('A', 'Z');
      c.add('_', '_');
      c.add('a', 'z');
      break;
    case AsciiKind::Xdigit:
      c.add('0', '9');
      c.add('A', 'F');
      c.add('a', 'f');
      break;
  }
  return c;
}

CharClass ascii_perl_class(PerlKind kind) {
  switch (kind) {
    case PerlKind::Digit:
      return ascii_class(AsciiKind::Digit);
    case PerlKind::Space:
      return ascii_class(AsciiKind::Space);
    case PerlKind::Word:
      return ascii_class(AsciiKind::Word);
  }
  return CharClass{};
}

// Good for one run: run() moves the HIR or the error out of the object. It keeps a reference to
// the Ast, which must outlive it.
class Translator {
 public:
  explicit Translator(const Ast& ast) : ast_(ast) {}

  Result<Hir, std::string> run() {
    uint32_t root;
    if (!node(ast_.root, root)) return std::move(error_);
    hir_.root = root;
    // Unnamed groups count too, but the whole match does not: `(a)(b)` gives 2, while
    // Regex::groups lists 3.
    hir_.capture_count = static_cast<uint32_t>(ast_.capture_names.size());
    return std::move(hir_);
  }

 private:
  // Returns false so that a failing step can store its message and leave in one statement.
  bool error(const char* message) {
    error_ = message;
    return false;
  }

  // The index is the node's lasting handle, since nodes are only appended. A reference into the
  // list would not survive the next push_back.
  uint32_t add(HirNode n) {
    hir_.nodes.push_back(std::move(n));
    return static_cast<uint32_t>(hir_.nodes.size() - 1);
  }

  // Takes the class after folding and negation. An empty class has no range to look at, so it
  // fails the size test and is stored as a Class node.
  uint32_t add_class(CharClass cls) {
    // A class of one code point is a literal.
    const auto& ranges = cls.ranges();
    if (ranges.size() == 1 && ranges[0].lo == ranges[0].hi) {
      HirNode n;
      n.kind = HirKind::Literal;
      n.c = ranges[0].lo;
      return add(std::move(n));
    }
    // Equal classes are stored once: `\pL` written a thousand times is
    // one set of ranges.
    uint64_t hash = hash_seed;
    // Both ends of a range go into one 64-bit word, lo in the upper half and hi in the lower.
    for (const ClassRange& r : ranges) hash = hash_mix(hash, uint64_t{r.lo} << 32 | r.hi);
    HirNode n;
    n.kind = HirKind::Class;
    auto& same = class_index_[hash];
    // Different classes may share a hash, so the ranges themselves are compared before an entry is
    // reused.
    for (uint32_t index : same) {
      const auto& other = hir_.classes[index].ranges();
      if (other == ranges) {
        n.class_index = index;
        return add(std::move(n));
      }
    }
    // `ranges` refers into `cls` and must not be read after this move.
    hir_.classes.push_back(std::move(cls));
    n.class_index = static_cast<uint32_t>(hir_.classes.size() - 1);
    same.push_back(n.class_index);
    return add(std::move(n));
  }

  uint32_t add_look(Look look) {
    HirNode n;
    n.kind = HirKind::Look;
    n.look = look;
    return add(std::move(n));
  }

  uint32_t add_empty() { return add(HirNode{}); }

  // --- classes ------------------------------------------------------------

  bool unicode_fold_and_negate(bool negated, CharClass& cls) {
    // Folding has to come before negation. For `(?i)[^k]`, k first grows to K, k and the Kelvin
    // sign, and negation then drops all three; the other way round, the K left in the negated set
    // would fold k back in.
    if (flags_.case_insensitive) cls.case_fold_unicode();
    if (negated) cls.negate_unicode();
    return true;
  }

  bool bytes_fold_and_negate(bool negated, CharClass& cls) {
    if (flags_.case_insensitive) cls.case_fold_ascii();
    if (negated) cls.negate_bytes();
    // Checked last because negation can go either way: `a` negated takes in 0x80 to 0xFF and is
    // refused, while the bytes 0x80 to 0xFF negated leave 0x00 to 0x7F and pass.
    if (!cls.is_ascii()) return error(messages::kInvalidUtf8);
    return true;
  }

  bool fold_and_negate(bool negated, CharClass& cls) {
    return flags_.unicode ? unicode_fold_and_negate(negated, cls) : bytes_fold_and_negate(negated, cls);
  }

  // A set of the Unicode tables, folded and negated as asked. Each is made
  // once per pattern: `\pL` written a thousand times (in whatever spelling)
  // is read from the tables and folded once.
  CharClass table_class(unicode::RangeSlice set, bool fold, bool negated) {
    // The key packs begin into bits 0 to 23, end into bits 24 to 47, then fold and negated. It
    // stays unique only while both table positions are below 2^24.
    uint64_t key = uint64_t{set.begin} | uint64_t{set.end} << 24 | uint64_t{fold} << 48 | uint64_t{negated} << 49;
    uint32_t& index = table_classes_[key];  // 1 + index into table_class_list_
    // Zero marks a set not made yet, hence the stored position plus one: the first set made gets 1
    // and is read back from element 0.
    if (index == 0) {
      CharClass cls = unicode::class_of(set);
      if (fold) cls.case_fold_unicode();
      if (negated) cls.negate_unicode();
      table_class_list_.push_back(std::move(cls));
      index = static_cast<uint32_t>(table_class_list_.size());
    }
    // Hands out a copy, so callers may move or change the class without touching the stored one.
    return table_class_list_[index - 1];
  }

  bool unicode_class(const UnicodeClass& property, CharClass& out) {
    if (!flags_.unicode) return error(messages::kUnicodeNotAllowed);
    Result<unicode::RangeSlice, unicode::LookupError> found =
        property.by_value ? unicode::property_value_set(property.name, property.value)
                          : unicode::named_set(property.name);
    if (!found) {
      return error(found.error() == unicode::LookupError::PropertyNotFound ? messages::kUnicodePropertyNotFound
                                                                           : messages::kUnicodePropertyValueNotFound);
    }
    out = table_class(*found, flags_.case_insensitive, property.negated);
    return true;
  }

  bool perl_class(PerlKind kind, bool negated, CharClass& out) {
    if (flags_.unicode) {
      unicode::RangeSlice set = kind == PerlKind::Digit   ? unicode::kPerlDigit
                                : kind == PerlKind::Space ? unicode::kPerlSpace
                                                          : unicode::kPerlWord;
      // No folding even under `i`: the digit, space and word sets are already closed under simple
      // case folding.
      out = table_class(set, false, negated);
      return true;
    }
    out = ascii_perl_class(kind);
    if (negated) out.negate_bytes();
    // A negated ASCII class takes in bytes that are not UTF-8 on their own.
    if (!out.is_ascii()) return error(messages::kInvalidUtf8);
    return true;
  }

  // A literal of a class or a range end, as a code point or (ASCII mode) a byte.
  bool class_literal(const Literal& lit, uint32_t& out) {
    // A byte escape above 0x7F is let through here, since a later negation may still bring the
    // class back into ASCII; the test after negation decides.
    if (flags_.unicode || lit.byte_escape || lit.c <= 0x7F) {
      out = lit.c;
      return true;
    }
    return error(messages::kUnicodeNotAllowed);
  }

  // Adds the set of node `id` to what `out` already holds. Items that carry their own negation are
  // built in a fresh class first, so that it cannot reach their neighbours in `out`.
  bool class_set(ClassSetNodeId id, CharClass& out) {
    const ClassSetNode& n = ast_.class_nodes[id];
    switch (n.kind) {
      case ClassSetKind::Empty:
        return true;
      case ClassSetKind::Literal: {
        uint32_t c;
        if (!class_literal(n.lo, c)) return false;
        out.add(c, c);
        return true;
      }
      case ClassSetKind::Range: {
        uint32_t lo, hi;
        if (!class_literal(n.lo, lo) || !class_literal(n.hi, hi)) return false;
        out.add(lo, hi);
        return true;
      }
      case ClassSetKind::Ascii: {
        CharClass c = ascii_class(n.ascii);
        // Folds at this level, before its own negation: in Unicode mode `(?i)[[:lower:]]` gains A
        // to Z, the long s and the Kelvin sign.
        if (!fold_and_negate(n.negated, c)) return false;
        out.add_all(std::move(c));
        return true;
      }
      case ClassSetKind::Unicode: {
        CharClass c;
        if (!unicode_class(ast_.unicode_classes[n.unicode], c)) return false;
        out.add_all(std::move(c));
        return true;
      }
      case ClassSetKind::Perl: {
        CharClass c;
        if (!perl_class(n.perl, n.negated, c)) return false;
        out.add_all(std::move(c));
        return true;
      }
      case ClassSetKind::Bracketed: {
        bool negated = n.negated;
        ClassSetNodeId inner = n.lhs;
        if (flags_.unicode) {
          // Brackets that hold only a bracket: negations cancel in pairs and
          // one folding is enough, so deep nesting costs nothing per level.
          // (Over bytes each level must stay within ASCII on its own.)
          while (ast_.class_nodes[inner].kind == ClassSetKind::Bracketed) {
            // Works as an exclusive or: `[^[^a]]` has two negations, which leave false and so
            // plain `a`.
            negated = negated != ast_.class_nodes[inner].negated;
            inner = ast_.class_nodes[inner].lhs;
          }
        }
        CharClass c;
        if (!class_set(inner, c) || !fold_and_negate(negated, c)) return false;
        out.add_all(std::move(c));
        return true;
      }
      case ClassSetKind::Union:
        for (ClassSetNodeId item : n.items) {
          if (!class_set(item, out)) return false;
        }
        return true;
      case ClassSetKind::Intersection:
      case ClassSetKind::Difference:
      case ClassSetKind::SymmetricDifference: {
        CharClass lhs, rhs;
        if (!class_set(n.lhs, lhs) || !class_set(n.rhs, rhs)) return false;
        // Operands are folded before they are combined, since folding the result would be too
        // late: `(?i)[a-z&&K]` would intersect to nothing, but folded first it keeps K and k, plus
        // the Kelvin sign in Unicode mode.
        if (flags_.case_insensitive) {
          if (flags_.unicode) {
            lhs.case_fold_unicode();
            rhs.case_fold_unicode();
          } else {
            lhs.case_fold_ascii();
            rhs.case_fold_ascii();
          }
        }
        if (n.kind == ClassSetKind::Intersection) {
          lhs.intersect(rhs);
        } else if (n.kind == ClassSetKind::Difference) {
          lhs.subtract(rhs);
        } else {
          lhs.symmetric_difference(rhs);
        }
        out.add_all(std::move(lhs));
        return true;
      }
    }
    return true;
  }

  // --- expressions ------------------------------------------------------------

  bool literal(const Literal& lit, uint32_t& out) {
    uint32_t c = lit.c;
    if (!flags_.unicode) {
      // Both tests refuse a value above 0x7F; the order only picks the message, one for a byte
      // escape and another for a character.
      if (lit.byte_escape && c > 0x7F) return error(messages::kInvalidUtf8);
      if (c > 0x7F) return error(messages::kUnicodeNotAllowed);
    }
    if (flags_.case_insensitive) {
      CharClass cls;
      cls.add(c, c);
      if (flags_.unicode) {
        cls.case_fold_unicode();
      } else {
        cls.case_fold_ascii();
      }
      // A character without case variants comes back from add_class as a literal: `(?i)1` is still
      // the literal 1, while `(?i)a` is a class of A and a.
      out = add_class(std::move(cls));
      return true;
    }
    HirNode n;
    n.kind = HirKind::Literal;
    n.c = c;
    out = add(std::move(n));
    return true;
  }

  bool dot(uint32_t& out) {
    if (!flags_.unicode) return error(messages::kInvalidUtf8);
    CharClass cls;
    // Tested before crlf, so with `s` on, `R` makes no difference to the dot.
    if (flags_.dot_matches_new_line) {
      cls.add(0, kMaxCodePoint);
    } else if (flags_.crlf) {
      // Leaves out 0x0A and 0x0D, which gives the ranges 0x00 to 0x09, 0x0B to 0x0C and 0x0E
      // upwards.
      cls.add(0, '\n' - 1);
      cls.add('\n' + 1, '\r' - 1);
      cls.add('\r' + 1, kMaxCodePoint);
    } else {
      cls.add(0, '\n' - 1);
      cls.add('\n' + 1, kMaxCodePoint);
    }
    cls.negate_unicode();  // twice: drops the surrogates
    cls.negate_unicode();
    out = add_class(std::move(cls));
    return true;
  }

  bool assertion(AssertionKind kind, uint32_t& out) {
    bool u = flags_.unicode;
    Look look = Look::StartText;
    switch (kind) {
      case AssertionKind::StartLine:
        // Without `m` the line anchors are text anchors, and crlf has a say only once `m` is on.
        look = !flags_.multi_line ? Look::StartText : flags_.crlf ? Look::StartLineCrlf : Look::StartLine;
        break;
      case AssertionKind::EndLine:
        look = !flags_.multi_line ? Look::EndText : flags_.crlf ? Look::EndLineCrlf : Look::EndLine;
        break;
      case AssertionKind::StartText:
        look = Look::StartText;
        break;
      case AssertionKind::EndText:
        look = Look::EndText;
        break;
      case AssertionKind::WordBoundary:
        look = u ? Look::WordUnicode : Look::WordAscii;
        break;
      case AssertionKind::NotWordBoundary:
        // An ASCII non-boundary also holds inside a multi-byte character.
        if (!u) return error(messages::kInvalidUtf8);
        look = Look::NotWordUnicode;
        break;
      case AssertionKind::WordStart:
        look = u ? Look::WordStartUnicode : Look::WordStartAscii;
        break;
      case AssertionKind::WordEnd:
        look = u ? Look::WordEndUnicode : Look::WordEndAscii;
        break;
      case AssertionKind::WordStartHalf:
        look = u ? Look::WordStartHalfUnicode : Look::WordStartHalfAscii;
        break;
      case AssertionKind::WordEndHalf:
        look = u ? Look::WordEndHalfUnicode : Look::WordEndHalfAscii;
        break;
    }
    out = add_look(look);
    return true;
  }

  // Sets `out` only when it returns true. The recursion goes as deep as the tree is nested, which
  // the parser's nesting limit bounds.
  bool node(AstNodeId id, uint32_t& out) {
    const AstNode& n = ast_.nodes[id];
    switch (n.kind) {
      case AstKind::Empty:
        out = add_empty();
        return true;
      case AstKind::Flags:
        // The change outlives this node and holds for the siblings that follow, up to the end of
        // the enclosing group. In `a(?i)b` the children are the literal a, an empty node and the
        // class of B and b.
        flags_.apply(ast_.flags[n.flags]);
        out = add_empty();
        return true;
      case AstKind::Literal:
        return literal(n.literal, out);
      case AstKind::Dot:
        return dot(out);
      case AstKind::Assertion:
        return assertion(n.assertion, out);
      case AstKind::ClassUnicode: {
        CharClass cls;
        if (!unicode_class(ast_.unicode_classes[n.unicode], cls)) return false;
        out = add_class(std::move(cls));
        return true;
      }
      case AstKind::ClassPerl: {
        CharClass cls;
        if (!perl_class(n.perl, n.negated, cls)) return false;
        out = add_class(std::move(cls));
        return true;
      }
      case AstKind::ClassBracketed: {
        CharClass cls;
        const ClassSetNode& bracket = ast_.class_nodes[n.class_set];
        if (!class_set(bracket.lhs, cls) || !fold_and_negate(bracket.negated, cls)) return false;
        out = add_class(std::move(cls));
        return true;
      }
      case AstKind::Repetition: {
        uint32_t child;
        if (!node(n.child, child)) return false;
        HirNode r;
        r.kind = HirKind::Repetition;
        r.min = n.min;
        r.max = n.max;
        // swap_greed inverts the written form: under `(?U)`, `a*` becomes lazy and `a*?` greedy.
        r.greedy = n.greedy != flags_.swap_greed;
        r.child = child;
        out = add(std::move(r));
        return true;
      }
      case AstKind::Group: {
        // Saved for capturing groups too, because a flag item inside one must end with it: in
        // `(a(?i)b)c` only b is folded.
        FlagState saved = flags_;
        if (n.group == GroupKind::NonCapturing) flags_.apply(ast_.flags[n.flags]);
        uint32_t child;
        bool ok = node(n.child, child);
        flags_ = saved;
        if (!ok) return false;
        if (n.group == GroupKind::NonCapturing) {
          // A non-capturing group needs no node of its own; its work is done once the flags have
          // shaped the child.
          out = child;
          return true;
        }
        HirNode c;
        c.kind = HirKind::Capture;
        c.capture_index = n.capture_index;
        c.child = child;
        out = add(std::move(c));
        return true;
      }
      case AstKind::Concat:
      case AstKind::Alternation: {
        Vec<uint32_t> children;
        children.reserve(n.children.size());
        // Flags are not reset between children, nor between the branches of an alternation: in
        // `a(?i)b|c`, c is folded as well.
        for (AstNodeId child : n.children) {
          uint32_t c;
          if (!node(child, c)) return false;
          children.push_back(c);
        }
        HirNode out_node;
        out_node.kind = n.kind == AstKind::Concat ? HirKind::Concat : HirKind::Alternation;
        out_node.children = std::move(children);
        out = add(std::move(out_node));
        return true;
      }
    }
    return error("internal error: unknown syntax node");
  }

  const Ast& ast_;
  Hir hir_;
  // From the hash of a class's ranges to the indices in hir_.classes that have this hash.
  U64Map<Vec<uint32_t>> class_index_;
  U64Map<uint32_t> table_classes_;
  Vec<CharClass> table_class_list_;
  // The flags in force at the current point of the walk; correct only while children are visited
  // in pattern order.
  FlagState flags_;
  std::string error_;
};

}  // namespace

// Each call starts from the default flags and empty caches, so nothing carries over from one
// pattern to the next.
Result<Hir, std::string> translate(const Ast& ast) {
  Translator t(ast);
  return t.run();
}

}  // namespace velmor::regex
