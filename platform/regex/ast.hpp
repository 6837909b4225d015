// The abstract syntax of a pattern, as the parser reads it.
//
// Nodes live in value stores owned by the Ast and refer to each other by
// typed ids (platform/base/value_store.hpp), so that no destructor recurses
// however deeply a pattern nests. The tree keeps the shape of the concrete
// syntax: a concatenation or an alternation of a single item is that item,
// a flag group `(?i)` is an item of its concatenation. That shape is what
// the nesting limit counts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/value_store.hpp"
#include "platform/base/vec.hpp"

namespace velmor::regex {

struct AstNode;
struct ClassSetNode;
struct UnicodeClass;
struct Flags;
using AstNodeId = Id<AstNode>;
using ClassSetNodeId = Id<ClassSetNode>;
using UnicodeClassId = Id<UnicodeClass>;
using FlagsId = Id<Flags>;

enum class AstKind : uint8_t {
  Empty,
  Flags,  // (?flags)
  Literal,
  Dot,
  Assertion,
  ClassUnicode,    // \pL, \p{...}
  ClassPerl,       // \d \s \w and negations
  ClassBracketed,  // [...]
  Repetition,
  Group,
  Alternation,
  Concat,
};

enum class AssertionKind : uint8_t {
  StartLine,  // ^
  EndLine,    // $
  StartText,  // \A
  EndText,    // \z
  WordBoundary,
  NotWordBoundary,
  WordStart,      // \b{start}, \<
  WordEnd,        // \b{end}, \>
  WordStartHalf,  // \b{start-half}
  WordEndHalf,    // \b{end-half}
};

enum class PerlKind : uint8_t { Digit, Space, Word };

enum class AsciiKind : uint8_t {
  Alnum,
  Alpha,
  Ascii,
  Blank,
  Cntrl,
  Digit,
  Graph,
  Lower,
  Print,
  Punct,
  Space,
  Upper,
  Word,
  Xdigit,
};

enum class RepetitionKind : uint8_t { ZeroOrOne, ZeroOrMore, OneOrMore, Exactly, AtLeast, Bounded };

enum class GroupKind : uint8_t { Capture, NonCapturing };

// One flag setting: a flag letter, or a '-' that negates the following ones.
struct FlagItem {
  char flag;  // 'i' 'm' 's' 'U' 'u' 'x' 'R', or '-'
};

struct Flags {
  Vec<FlagItem> items;
  // The state a flag is set to by these items, or -1 when they leave it.
  int state(char flag) const {
    bool negated = false;
    for (const FlagItem& item : items) {
      if (item.flag == '-') {
        negated = true;
      } else if (item.flag == flag) {
        return negated ? 0 : 1;
      }
    }
    return -1;
  }
};

struct Literal {
  uint32_t c = 0;
  bool byte_escape = false;  // written \xNN: a byte when Unicode is off
};

// \p{...}: one letter, a name, or name=value / name:value / name!=value.
struct UnicodeClass {
  bool negated = false;  // \P, or != (and both cancel)
  bool by_value = false;
  std::string name;
  std::string value;
};

enum class ClassSetKind : uint8_t {
  Empty,
  Literal,
  Range,
  Ascii,
  Unicode,
  Perl,
  Bracketed,
  Union,
  Intersection,
  Difference,
  SymmetricDifference,
};

struct ClassSetNode {
  ClassSetKind kind = ClassSetKind::Empty;
  Literal lo;            // Literal, and the first end of a Range
  Literal hi;            // the last end of a Range
  bool negated = false;  // Ascii, Perl, Bracketed
  AsciiKind ascii = AsciiKind::Alnum;
  PerlKind perl = PerlKind::Digit;
  UnicodeClassId unicode;  // Unicode
  ClassSetNodeId lhs;      // Bracketed: its set; binary operations: both sides
  ClassSetNodeId rhs;
  Vec<ClassSetNodeId> items;  // Union
};

struct AstNode {
  AstKind kind = AstKind::Empty;
  Literal literal;
  AssertionKind assertion = AssertionKind::StartLine;
  PerlKind perl = PerlKind::Digit;
  bool negated = false;      // ClassPerl, ClassBracketed
  UnicodeClassId unicode;    // ClassUnicode
  ClassSetNodeId class_set;  // ClassBracketed: its set
  RepetitionKind repetition = RepetitionKind::ZeroOrOne;
  uint32_t min = 0, max = 0;
  bool greedy = true;
  GroupKind group = GroupKind::Capture;
  uint32_t capture_index = 0;  // from 1; the name is in Ast::capture_names
  FlagsId flags;               // Flags, and a non-capturing group's flags
  AstNodeId child;             // Repetition, Group
  Vec<AstNodeId> children;     // Alternation, Concat
};

// The payloads few nodes have are kept beside the nodes, which stay small: a
// long pattern makes a node per character.
struct Ast {
  ValueStore<AstNode> nodes;
  ValueStore<ClassSetNode> class_nodes;
  ValueStore<UnicodeClass> unicode_classes;
  ValueStore<Flags> flags;
  AstNodeId root;
  Vec<std::string> capture_names;  // per capture index - 1; empty when unnamed
  Vec<bool> capture_named;
};

}  // namespace velmor::regex
