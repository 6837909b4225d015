// The parser of parse.hpp, shaped as RE2's: one Parser per pattern, a loop
// over its code points, and the groups and classes open around the position
// on explicit stacks (stack_, class_stack_), so that nesting costs heap and
// never C++ stack.
//
// Its failures are a sticky error rather than a Result per step. The steps
// work on the parser's state (the stacks, the tree in ast_) instead of
// returning values, so each answers only whether to go on: false means a
// syntax error, whose message error() has put in error_, and every caller
// returns false at once. The first error ends the parse, so one slot holds
// it; run() gives it back as the Result of parse(). (bump() and its kin
// answer another question with their bool: whether input is left.)
#include "platform/regex/parse.hpp"

#include <utility>

#include "platform/base/compiler.hpp"
#include "platform/base/concat.hpp"
#include "platform/base/hash.hpp"
#include "platform/base/opt.hpp"
#include "platform/base/order.hpp"
#include "platform/base/u64_map.hpp"
#include "platform/base/utf8.hpp"
#include "platform/regex/unicode.hpp"

namespace velmor::regex {

std::string messages::nest_limit_exceeded(uint32_t limit) {
  return concat({"exceed the maximum number of nested parentheses/brackets (", Decimal(limit), ")"});
}

namespace {

// No code point has this value, so ch() and peek() can return it past the end and comparisons with
// ordinary characters simply fail. Reading at the end therefore needs no separate check unless the
// error to report depends on it.
constexpr uint32_t kEof = UINT32_MAX;

// The last four matter only in some contexts: '#' opens a comment in verbose mode, while '&', '-'
// and '~' are doubled into class operators. They are listed so that a backslash before them gives
// the plain character wherever they stand.
bool is_meta_character(uint32_t c) {
  switch (c) {
    case '\\':
    case '.':
    case '+':
    case '*':
    case '?':
    case '(':
    case ')':
    case '|':
    case '[':
    case ']':
    case '{':
    case '}':
    case '^':
    case '$':
    case '#':
    case '&':
    case '-':
    case '~':
      return true;
    default:
      return false;
  }
}

// Beyond the meta characters, any ASCII character that is not a letter or a
// digit may be escaped; '<' and '>' are word boundaries when escaped.
bool is_escapeable_character(uint32_t c) {
  if (is_meta_character(c)) return true;
  if (c > 0x7F) return false;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
  return c != '<' && c != '>';
}

bool is_hex(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Needs a character that is_hex() accepted: whatever is neither a digit nor a lower-case letter is
// taken for 'A' to 'F'.
uint32_t hex_value(uint32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The first character is held to a stricter rule than the rest: "a.b[0]" is a valid name, but "0a"
// and ".a" are not. '_' is accepted in either position.
bool is_capture_char(uint32_t c, bool first) {
  if (c == '_') return true;
  if (first) return unicode::is_alphabetic(c);
  return c == '.' || c == '[' || c == ']' || unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

// What one escape or one ordinary character stands for.
struct Primitive {
  // `kind` decides which of the fields below carry meaning. `negated` goes with Perl only: a
  // Unicode class keeps its own negation inside `unicode`.
  enum Kind { Literal, Assertion, Dot, Perl, Unicode } kind = Literal;
  regex::Literal literal;
  AssertionKind assertion = AssertionKind::StartLine;
  PerlKind perl = PerlKind::Digit;
  bool negated = false;
  UnicodeClass unicode;
};

// Serves for one run(): the tree and the error are moved out at the end, and neither the position
// nor the stacks are reset.
class Parser {
 public:
  // The pattern is decoded up front, so positions are indexes of code points and not of bytes, and
  // looking ahead or stepping back is plain arithmetic. Input that is not UTF-8 leaves
  // utf8::kInvalid in chars_, for valid_utf8() to find.
  Parser(std::string_view pattern, const ParseOptions& options) : options_(options) {
    size_t at = 0;
    while (at < pattern.size()) {
      char32_t cp;
      size_t len = utf8::decode_or_invalid(pattern, at, cp);
      chars_.push_back(cp);
      at += len;
    }
  }

  bool valid_utf8() const {
    for (uint32_t c : chars_) {
      if (c == utf8::kInvalid) return false;
    }
    return true;
  }

  // The order matters. Bad UTF-8 is refused before a step can take the kInvalid marker for a
  // character, and the nesting check needs ast_.root, which parse_all() sets last.
  Result<Ast, std::string> run() {
    if (!valid_utf8()) return std::string(messages::kInvalidPatternUtf8);
    if (!parse_all() || !check_nesting()) return std::move(error_);
    return std::move(ast_);
  }

 private:
  using Concat = Vec<AstNodeId>;

  // An entry of stack_ is one of two things. For an open group, `concat`, `group` and
  // `ignore_whitespace` keep what closing it must restore. For an alternation, only `alternates`
  // is used, holding the branches finished so far. An alternation sits directly on the group it
  // belongs to, or at the bottom for the top level, and there is never a second one on top of it.
  struct GroupState {
    bool alternation = false;
    Concat concat;    // the concatenation the group sits in
    AstNodeId group;  // the group node
    bool ignore_whitespace = false;
    Vec<AstNodeId> alternates;
  };

  // Out of line and cold, as the error paths are: each of the many callers
  // passes a pointer, not a std::string made and dropped in its own code.
  VELMOR_COLD bool error(const char* message) {
    // Returns false without exception, so that a step can report and stop in a single `return
    // error(...)`.
    error_ = message;
    return false;
  }
  VELMOR_COLD bool error(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // --- reading ------------------------------------------------------------

  bool eof() const { return pos_ >= chars_.size(); }
  // Gives kEof instead of reading beyond chars_, which lets the loops below test a character
  // without asking eof() first.
  uint32_t ch() const { return eof() ? kEof : chars_[pos_]; }
  uint32_t peek() const { return pos_ + 1 < chars_.size() ? chars_[pos_ + 1] : kEof; }

  // The result tells whether a character is left to read, not whether the position moved: stepping
  // over the last character moves and still returns false.
  bool bump() {
    if (eof()) return false;
    ++pos_;
    return !eof();
  }

  // All or nothing: on a mismatch the position stays where it was, so alternatives can be tried
  // one after another. The comparison is by single char, so the prefix must be ASCII, and white
  // space is not skipped even in verbose mode.
  bool bump_if(std::string_view prefix) {
    if (pos_ + prefix.size() > chars_.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (chars_[pos_ + i] != static_cast<unsigned char>(prefix[i])) return false;
    }
    pos_ += prefix.size();
    return true;
  }

  // In verbose mode, skips white space and comments.
  void bump_space() {
    if (!ignore_whitespace_) return;
    while (!eof()) {
      if (unicode::is_white_space(ch())) {
        bump();
      } else if (ch() == '#') {
        bump();
        // The newline ends the comment and is consumed with it. The outer loop then goes on,
        // because more space or another comment may follow.
        while (!eof()) {
          uint32_t c = ch();
          bump();
          if (c == '\n') break;
        }
      } else {
        break;
      }
    }
  }

  bool bump_and_bump_space() {
    if (!bump()) return false;
    bump_space();
    return !eof();
  }

  // The next character after the current one, past space and comments in
  // verbose mode.
  uint32_t peek_space() const {
    // Outside verbose mode space and '#' are ordinary characters, so the very next one is the
    // answer. The position never moves here, which lets parse_set_class_range() decide what a '-'
    // means before consuming it.
    if (!ignore_whitespace_) return peek();
    size_t i = pos_ + 1;
    bool in_comment = false;
    while (i < chars_.size()) {
      uint32_t c = chars_[i];
      if (in_comment) {
        if (c == '\n') in_comment = false;
      } else if (c == '#') {
        in_comment = true;
      } else if (!unicode::is_white_space(c)) {
        return c;
      }
      ++i;
    }
    return kEof;
  }

  // --- building -------------------------------------------------------------

  AstNodeId add_node(AstNode node) { return ast_.nodes.add(std::move(node)); }
  ClassSetNodeId add_class_node(ClassSetNode node) { return ast_.class_nodes.add(std::move(node)); }
  UnicodeClassId add_unicode_class(UnicodeClass cls) { return ast_.unicode_classes.add(std::move(cls)); }
  FlagsId add_flags(Flags flags) { return ast_.flags.add(std::move(flags)); }

  // A single item is returned as it is, without a Concat around it. In "(a)" the literal is
  // directly the child of the group, which also keeps the wrapper from costing a level in
  // check_nesting(). An empty list still yields a node, so "()" and the right side of "a|" have
  // something to point to.
  AstNodeId concat_into_ast(Concat concat) {
    if (concat.empty()) return add_node(AstNode{});
    if (concat.size() == 1) return concat[0];
    AstNode node;
    node.kind = AstKind::Concat;
    node.children = std::move(concat);
    return add_node(std::move(node));
  }

  AstNodeId alternation_into_ast(Vec<AstNodeId> alternates) {
    if (alternates.empty()) return add_node(AstNode{});
    if (alternates.size() == 1) return alternates[0];
    AstNode node;
    node.kind = AstKind::Alternation;
    node.children = std::move(alternates);
    return add_node(std::move(node));
  }

  AstNodeId primitive_into_ast(const Primitive& p) {
    AstNode node;
    switch (p.kind) {
      case Primitive::Literal:
        node.kind = AstKind::Literal;
        node.literal = p.literal;
        break;
      case Primitive::Assertion:
        node.kind = AstKind::Assertion;
        node.assertion = p.assertion;
        break;
      case Primitive::Dot:
        node.kind = AstKind::Dot;
        break;
      case Primitive::Perl:
        node.kind = AstKind::ClassPerl;
        node.perl = p.perl;
        node.negated = p.negated;
        break;
      case Primitive::Unicode:
        node.kind = AstKind::ClassUnicode;
        node.unicode = add_unicode_class(p.unicode);
        break;
    }
    return add_node(std::move(node));
  }

  // --- the main loop --------------------------------------------------------

  bool parse_all() {
    // Holds the items of the innermost open concatenation. Those of the enclosing groups wait in
    // stack_, and the helpers below swap them in and out through the reference they are given.
    Concat concat;
    while (true) {
      bump_space();
      if (eof()) break;
      switch (ch()) {
        case '(':
          if (!push_group(concat)) return false;
          break;
        case ')':
          if (!pop_group(concat)) return false;
          break;
        case '|':
          push_alternate(concat);
          break;
        case '[': {
          AstNodeId cls;
          if (!parse_set_class(cls)) return false;
          concat.push_back(cls);
          break;
        }
        // The repetition operators act on what is already parsed: they take the last item off
        // `concat` and put it back wrapped. An operator thus binds to one item only: in "ab*" just
        // the 'b' is repeated.
        case '?':
          if (!parse_uncounted_repetition(concat, RepetitionKind::ZeroOrOne)) return false;
          break;
        case '*':
          if (!parse_uncounted_repetition(concat, RepetitionKind::ZeroOrMore)) return false;
          break;
        case '+':
          if (!parse_uncounted_repetition(concat, RepetitionKind::OneOrMore)) return false;
          break;
        case '{':
          if (!parse_counted_repetition(concat)) return false;
          break;
        // Also takes a ']' or '}' that closes nothing, which becomes a plain literal.
        default: {
          Primitive p;
          if (!parse_primitive(p)) return false;
          concat.push_back(primitive_into_ast(p));
          break;
        }
      }
    }
    return pop_group_end(std::move(concat));
  }

  // --- groups ---------------------------------------------------------------

  bool push_group(Concat& concat) {
    AstNodeId node;
    bool set_flags = false;
    if (!parse_group(node, set_flags)) return false;
    if (set_flags) {
      // Of the flags, only 'x' changes how the parser itself reads, so it is the only one looked
      // at here; the others are just recorded in the tree. A negative state means the group does
      // not mention it, and the current mode stays.
      int x = ast_.flags[ast_.nodes[node].flags].state('x');
      // Lasts until the enclosing group closes, where pop_group() restores the mode saved at its
      // opening. Alternation entries save no mode, so a "(?x)" in one branch stays in force after
      // the next '|'.
      if (x >= 0) ignore_whitespace_ = x == 1;
      concat.push_back(node);
      return true;
    }
    bool old = ignore_whitespace_;
    // A reference into ast_.nodes, which a later add_node() may invalidate. Nothing is added
    // between here and its last use.
    const AstNode& group = ast_.nodes[node];
    bool next = old;
    if (group.group == GroupKind::NonCapturing) {
      int x = ast_.flags[group.flags].state('x');
      if (x >= 0) next = x == 1;
    }
    GroupState state;
    state.concat = std::move(concat);
    state.group = node;
    // The mode from before the group is saved, not the one its own flags ask for: after "(?x: a )"
    // the text is read as it was before the parenthesis.
    state.ignore_whitespace = old;
    stack_.push_back(std::move(state));
    ignore_whitespace_ = next;
    concat = Concat{};
    return true;
  }

  // Closes the branch to the left of '|'. For "a|b|c" the first '|' pushes an entry holding a, the
  // second adds b to the same entry, and c stays in `concat` until the group or the pattern ends.
  // Reusing the entry gives one flat node with three children rather than nested pairs.
  void push_alternate(Concat& concat) {
    AstNodeId ast = concat_into_ast(std::move(concat));
    if (!stack_.empty() && stack_.back().alternation) {
      stack_.back().alternates.push_back(ast);
    } else {
      GroupState state;
      state.alternation = true;
      state.alternates.push_back(ast);
      stack_.push_back(std::move(state));
    }
    bump();
    concat = Concat{};
  }

  bool pop_group(Concat& concat) {
    Opt<Vec<AstNodeId>> alternates;
    // The stack may hold nothing, as for "a)", or only a top-level alternation, as for "a|b)".
    // Both mean that no group is open, hence the second check after the alternation is taken off.
    if (stack_.empty()) return error(messages::kGroupUnopened);
    GroupState top = std::move(stack_.back());
    stack_.pop_back();
    if (top.alternation) {
      alternates = std::move(top.alternates);
      if (stack_.empty()) return error(messages::kGroupUnopened);
      top = std::move(stack_.back());
      stack_.pop_back();
    }
    // Must happen before the main loop goes on, since its next bump_space() has to follow the
    // rules of the text outside the group.
    ignore_whitespace_ = top.ignore_whitespace;
    bump();
    AstNodeId body = concat_into_ast(std::move(concat));
    if (alternates) {
      // The branch after the last '|' was still in `concat`. With it there are at least two, so an
      // Alternation node always results here.
      alternates->push_back(body);
      body = alternation_into_ast(std::move(*alternates));
    }
    // The group node was added when the group opened, before its content was known. It is filled
    // in through its id, because adding the body may have moved the nodes.
    ast_.nodes[top.group].child = body;
    concat = std::move(top.concat);
    concat.push_back(top.group);
    return true;
  }

  // At the end of the pattern the stack may hold at most the top-level alternation. A group on top
  // means a missing ')', as in "(a".
  bool pop_group_end(Concat concat) {
    AstNodeId root;
    if (stack_.empty()) {
      root = concat_into_ast(std::move(concat));
    } else if (stack_.back().alternation) {
      Vec<AstNodeId> alternates = std::move(stack_.back().alternates);
      stack_.pop_back();
      alternates.push_back(concat_into_ast(std::move(concat)));
      AstNode node;
      node.kind = AstKind::Alternation;
      node.children = std::move(alternates);
      root = add_node(std::move(node));
    } else {
      return error(messages::kGroupUnclosed);
    }
    // Catches "(a|b": the alternation has been taken off, but the group beneath it is still open.
    if (!stack_.empty()) return error(messages::kGroupUnclosed);
    ast_.root = root;
    return true;
  }

  // After "(": a flag group (set_flags) or the start of a group.
  bool parse_group(AstNodeId& node, bool& set_flags) {
    bump();
    bump_space();
    // Has to come before the named groups: "?<" is also the start of "?<=" and "?<!", which would
    // otherwise be read as a capture name beginning with '=' or '!'.
    if (is_lookaround_prefix()) return error(messages::kUnsupportedLookAround);
    set_flags = false;
    if (bump_if("?P<") || bump_if("?<")) {
      // Captures are numbered by their opening parenthesis: in "((a)b)" the outer group is 1 and
      // the inner one 2. The index follows from the size of capture_names, so add_capture() must
      // run before another group takes its number.
      uint32_t index = next_capture_index();
      std::string name;
      if (!parse_capture_name(name)) return false;
      AstNode group;
      group.kind = AstKind::Group;
      group.group = GroupKind::Capture;
      group.capture_index = index;
      add_capture(std::move(name), true);
      node = add_node(std::move(group));
      return true;
    }
    if (bump_if("?")) {
      if (eof()) return error(messages::kGroupUnclosed);
      Flags flags;
      if (!parse_flags(flags)) return false;
      // parse_flags() stops at ':' or ')' without consuming it. This character tells "(?i:" from
      // "(?i)", so it is kept before stepping over it.
      uint32_t end = ch();
      bump();
      AstNode out;
      if (end == ')') {
        // "(?)" reads as a repetition operator without an expression.
        if (flags.items.empty()) return error(messages::kRepetitionMissing);
        out.kind = AstKind::Flags;
        out.flags = add_flags(std::move(flags));
        set_flags = true;
      } else {
        out.kind = AstKind::Group;
        out.group = GroupKind::NonCapturing;
        out.flags = add_flags(std::move(flags));
      }
      node = add_node(std::move(out));
      return true;
    }
    AstNode group;
    group.kind = AstKind::Group;
    group.group = GroupKind::Capture;
    group.capture_index = next_capture_index();
    add_capture(std::string(), false);
    node = add_node(std::move(group));
    return true;
  }

  // Only looks: bump_if() moves the position when it matches, so it is put back in either case.
  bool is_lookaround_prefix() {
    size_t save = pos_;
    bool found = bump_if("?=") || bump_if("?!") || bump_if("?<=") || bump_if("?<!");
    pos_ = save;
    return found;
  }

  uint32_t next_capture_index() { return static_cast<uint32_t>(ast_.capture_names.size() + 1); }

  // Whether an earlier group has this name: a look at the few groups whose
  // names share its hash, not at every earlier name.
  bool name_taken(const std::string& name) {
    // The map gives the newest group with this hash, and earlier_with_hash_ leads from there to
    // older ones. If groups 1 and 3 share a hash, the map holds 3, earlier_with_hash_[2] holds 1
    // and earlier_with_hash_[0] holds 0, which ends the walk. The names are still compared, as
    // different names can share a hash.
    const uint32_t* last = last_with_hash_.find(hash_bytes(name));
    for (uint32_t i = last ? *last : 0; i != 0; i = earlier_with_hash_[i - 1]) {
      if (ast_.capture_names[i - 1] == name) return true;
    }
    return false;
  }

  // Keeps three lists parallel, one entry per group, so unnamed groups add an empty name and a
  // link of 0. The new index is worked out before capture_names grows, hence the + 1.
  void add_capture(std::string name, bool named) {
    uint32_t link = 0;
    if (named) {
      uint32_t& last = last_with_hash_[hash_bytes(name)];
      link = last;
      last = static_cast<uint32_t>(ast_.capture_names.size() + 1);
    }
    earlier_with_hash_.push_back(link);
    ast_.capture_names.push_back(std::move(name));
    ast_.capture_named.push_back(named);
  }

  bool parse_capture_name(std::string& name) {
    if (eof()) return error(messages::kGroupNameUnexpectedEof);
    size_t start = pos_;
    while (true) {
      if (ch() == '>') break;
      // The position decides which rule applies, since the first character of a name may not be a
      // digit, dot or bracket.
      if (!is_capture_char(ch(), pos_ == start)) return error(messages::kGroupNameInvalid);
      if (!bump()) break;
    }
    size_t end = pos_;
    if (eof()) return error(messages::kGroupNameUnexpectedEof);
    bump();
    // "(?<>a)" comes here: the loop stops at '>' at once, leaving start and end equal.
    if (end == start) return error(messages::kGroupNameEmpty);
    name.clear();
    for (size_t i = start; i < end; ++i) utf8::append(name, chars_[i]);
    // Checked before the caller adds this group, so a name is compared with those of earlier
    // groups only and never with itself.
    if (name_taken(name)) return error(messages::kGroupNameDuplicate);
    return true;
  }

  // Leaves the items in the order written, with '-' as an item of its own: "i-s" gives i, -, s.
  // Only one '-' may appear and it may not come last. A flag may appear once in the whole list, so
  // "i-i" is a duplicate and not a change of mind. The caller has made sure that input is left.
  bool parse_flags(Flags& flags) {
    bool last_was_negation = false;
    while (ch() != ':' && ch() != ')') {
      if (ch() == '-') {
        last_was_negation = true;
        for (const FlagItem& item : flags.items) {
          if (item.flag == '-') return error(messages::kFlagRepeatedNegation);
        }
        flags.items.push_back({'-'});
      } else {
        last_was_negation = false;
        uint32_t c = ch();
        if (c != 'i' && c != 'm' && c != 's' && c != 'U' && c != 'u' && c != 'x' && c != 'R') {
          return error(messages::kFlagUnrecognized);
        }
        for (const FlagItem& item : flags.items) {
          if (static_cast<uint32_t>(item.flag) == c) return error(messages::kFlagDuplicate);
        }
        flags.items.push_back({static_cast<char>(c)});
      }
      // Running out of input must end the loop here: ch() would return kEof, which is neither ':'
      // nor ')'.
      if (!bump()) return error(messages::kFlagUnexpectedEof);
    }
    if (last_was_negation) return error(messages::kFlagDanglingNegation);
    return true;
  }

  // --- repetitions ------------------------------------------------------------

  static bool repeatable(const AstNode& node) { return node.kind != AstKind::Empty && node.kind != AstKind::Flags; }

  bool parse_uncounted_repetition(Concat& concat, RepetitionKind kind) {
    // Fails at the start of a pattern, group or branch, and after a flag group such as "(?i)". A
    // repetition is itself repeatable, so "a**" nests one in another, and each operator costs a
    // level in check_nesting().
    if (concat.empty() || !repeatable(ast_.nodes[concat.back()])) return error(messages::kRepetitionMissing);
    AstNodeId child = concat.back();
    concat.pop_back();
    bool greedy = true;
    // Only a '?' that follows immediately makes the operator lazy. In verbose mode "a* ?" is
    // instead a second operator applied to the first, whereas parse_counted_repetition() skips the
    // space and takes the '?' as its own.
    if (bump() && ch() == '?') {
      greedy = false;
      bump();
    }
    AstNode node;
    node.kind = AstKind::Repetition;
    node.repetition = kind;
    node.min = kind == RepetitionKind::OneOrMore ? 1 : 0;
    // UINT32_MAX stands for no upper bound, as it does for "{n,}" below.
    node.max = kind == RepetitionKind::ZeroOrOne ? 1 : UINT32_MAX;
    node.greedy = greedy;
    node.child = child;
    concat.push_back(add_node(std::move(node)));
    return true;
  }

  // White space around the number is skipped in either mode, so "a{ 2 , 5 }" is accepted. Between
  // digits it is skipped only in verbose mode, where "1 0" reads as 10.
  bool parse_decimal(uint32_t& value, const char* empty_message) {
    while (!eof() && unicode::is_white_space(ch())) bump();
    std::string digits;
    while (!eof() && ch() >= '0' && ch() <= '9') {
      digits.push_back(static_cast<char>(ch()));
      bump_and_bump_space();
    }
    while (!eof() && unicode::is_white_space(ch())) bump_and_bump_space();
    if (digits.empty()) return error(empty_message);
    uint64_t v = 0;
    for (char d : digits) {
      v = v * 10 + static_cast<uint64_t>(d - '0');
      // Tested after each digit, so v never exceeds ten times UINT32_MAX plus 9 and cannot
      // overflow 64 bits however long the number. 4294967295 passes and 4294967296 is refused.
      if (v > UINT32_MAX) return error(messages::kDecimalInvalid);
    }
    value = static_cast<uint32_t>(v);
    return true;
  }

  bool parse_counted_repetition(Concat& concat) {
    if (concat.empty() || !repeatable(ast_.nodes[concat.back()])) return error(messages::kRepetitionMissing);
    AstNodeId child = concat.back();
    concat.pop_back();
    if (!bump_and_bump_space()) return error(messages::kRepetitionCountUnclosed);
    uint32_t start;
    if (!parse_decimal(start, messages::kRepetitionCountDecimalEmpty)) return false;
    RepetitionKind kind = RepetitionKind::Exactly;
    // With no comma the upper bound stays equal to the lower one: "{3}" gives 3 and 3, "{2,5}"
    // gives 2 and 5, "{2,}" gives 2 and UINT32_MAX. The lower bound cannot be left out: "{,5}"
    // fails in parse_decimal() for want of digits.
    uint32_t end = start;
    if (eof()) return error(messages::kRepetitionCountUnclosed);
    if (ch() == ',') {
      if (!bump_and_bump_space()) return error(messages::kRepetitionCountUnclosed);
      if (ch() != '}') {
        if (!parse_decimal(end, messages::kRepetitionCountDecimalEmpty)) return false;
        kind = RepetitionKind::Bounded;
      } else {
        kind = RepetitionKind::AtLeast;
        end = UINT32_MAX;
      }
    }
    if (eof() || ch() != '}') return error(messages::kRepetitionCountUnclosed);
    bool greedy = true;
    if (bump_and_bump_space() && ch() == '?') {
      greedy = false;
      bump();
    }
    if (kind == RepetitionKind::Bounded && start > end) return error(messages::kRepetitionCountInvalid);
    AstNode node;
    node.kind = AstKind::Repetition;
    node.repetition = kind;
    node.min = start;
    node.max = end;
    node.greedy = greedy;
    node.child = child;
    concat.push_back(add_node(std::move(node)));
    return true;
  }

  // --- primitives and escapes --------------------------------------------------

  bool parse_primitive(Primitive& p) {
    switch (ch()) {
      case '\\':
        return parse_escape(p);
      case '.':
        p.kind = Primitive::Dot;
        bump();
        return true;
      case '^':
        p.kind = Primitive::Assertion;
        p.assertion = AssertionKind::StartLine;
        bump();
        return true;
      case '$':
        p.kind = Primitive::Assertion;
        p.assertion = AssertionKind::EndLine;
        bump();
        return true;
      default:
        p.kind = Primitive::Literal;
        p.literal.c = ch();
        bump();
        return true;
    }
  }

  bool parse_escape(Primitive& p) {
    if (!bump()) return error(messages::kEscapeUnexpectedEof);
    uint32_t c = ch();
    // Without the octal option a digit after a backslash is reported as a backreference. With it,
    // '8' and '9' are no octal digits and end up as an unrecognized escape.
    if (c >= '0' && c <= '7') {
      if (!options_.octal) return error(messages::kUnsupportedBackreference);
      parse_octal(p);
      return true;
    }
    if ((c == '8' || c == '9') && !options_.octal) return error(messages::kUnsupportedBackreference);
    if (c == 'x' || c == 'u' || c == 'U') return parse_hex(p);
    if (c == 'p' || c == 'P') return parse_unicode_class(p);
    if (c == 'd' || c == 's' || c == 'w' || c == 'D' || c == 'S' || c == 'W') {
      bump();
      p.kind = Primitive::Perl;
      p.negated = c == 'D' || c == 'S' || c == 'W';
      p.perl = (c == 'd' || c == 'D') ? PerlKind::Digit : (c == 's' || c == 'S') ? PerlKind::Space : PerlKind::Word;
      return true;
    }
    bump();
    // Letters, digits, '<' and '>' are not escapeable in this sense, so they fall through to the
    // switch, where they have a meaning of their own or are an error.
    if (is_escapeable_character(c)) {
      p.kind = Primitive::Literal;
      p.literal.c = c;
      return true;
    }
    auto special = [&](uint32_t value) {
      p.kind = Primitive::Literal;
      p.literal.c = value;
      return true;
    };
    auto assertion = [&](AssertionKind kind) {
      p.kind = Primitive::Assertion;
      p.assertion = kind;
      return true;
    };
    switch (c) {
      case 'a':
        return special(0x07);
      case 'f':
        return special(0x0C);
      case 't':
        return special('\t');
      case 'n':
        return special('\n');
      case 'r':
        return special('\r');
      case 'v':
        return special(0x0B);
      case 'A':
        return assertion(AssertionKind::StartText);
      case 'z':
        return assertion(AssertionKind::EndText);
      case 'B':
        return assertion(AssertionKind::NotWordBoundary);
      case '<':
        return assertion(AssertionKind::WordStart);
      case '>':
        return assertion(AssertionKind::WordEnd);
      case 'b': {
        // Set before looking at the brace, so that maybe_parse_special_word_boundary() can leave
        // it standing when the brace turns out to be a repetition.
        assertion(AssertionKind::WordBoundary);
        if (!eof() && ch() == '{') return maybe_parse_special_word_boundary(p);
        return true;
      }
      default:
        return error(messages::kEscapeUnrecognized);
    }
  }

  // After "\b" at "{": \b{start}, \b{end}, \b{start-half}, \b{end-half}; or
  // leaves the brace to a counted repetition.
  bool maybe_parse_special_word_boundary(Primitive& p) {
    auto valid = [](uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; };
    size_t start = pos_;
    if (!bump_and_bump_space()) return error(messages::kSpecialWordOrRepetitionUnexpectedEof);
    // The first character in the brace decides. In "\b{3}" the '3' cannot begin a name, so the
    // position goes back to '{' and the main loop reads a repetition of a plain boundary. Once a
    // letter or '-' is seen there is no way back, and "\b{foo}" is an error.
    if (!valid(ch())) {
      pos_ = start;
      return true;
    }
    std::string word;
    while (!eof() && valid(ch())) {
      word.push_back(static_cast<char>(ch()));
      bump_and_bump_space();
    }
    if (eof() || ch() != '}') return error(messages::kSpecialWordBoundaryUnclosed);
    bump();
    if (word == "start") {
      p.assertion = AssertionKind::WordStart;
    } else if (word == "end") {
      p.assertion = AssertionKind::WordEnd;
    } else if (word == "start-half") {
      p.assertion = AssertionKind::WordStartHalf;
    } else if (word == "end-half") {
      p.assertion = AssertionKind::WordEndHalf;
    } else {
      return error(messages::kSpecialWordBoundaryUnrecognized);
    }
    return true;
  }

  // Reads at most three digits, the current one included. "\1234" takes 1, 2 and 3, for ((1 * 8) +
  // 2) * 8 + 3 = 83, and leaves the 4 as the next character. The largest value is "\777", which is
  // 511.
  void parse_octal(Primitive& p) {
    size_t start = pos_;
    uint32_t value = ch() - '0';
    while (bump() && ch() >= '0' && ch() <= '7' && pos_ - start <= 2) value = value * 8 + (ch() - '0');
    p.kind = Primitive::Literal;
    p.literal.c = value;
  }

  bool parse_hex(Primitive& p) {
    uint32_t kind = ch();
    // The fixed forms need exactly this many digits: "\x41" is 4 * 16 + 1 = 65, and a third digit
    // would be a literal of its own.
    size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
    if (!bump_and_bump_space()) return error(messages::kEscapeUnexpectedEof);
    p.kind = Primitive::Literal;
    if (ch() == '{') return parse_hex_brace(p);
    uint64_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
      // The first digit is already the current character, so the position moves only from the
      // second one on.
      if (i > 0 && !bump_and_bump_space()) return error(messages::kEscapeUnexpectedEof);
      if (!is_hex(ch())) return error(messages::kEscapeHexInvalidDigit);
      value = value * 16 + hex_value(ch());
    }
    bump_and_bump_space();
    if (!utf8::is_scalar_value(value)) return error(messages::kEscapeHexInvalid);
    p.literal.c = static_cast<uint32_t>(value);
    // Records that the value was written as "\x" with two digits. The braced form returns earlier
    // and does not set this.
    p.literal.byte_escape = kind == 'x';
    return true;
  }

  bool parse_hex_brace(Primitive& p) {
    uint64_t value = 0;
    bool overflow = false;
    size_t count = 0;
    while (bump_and_bump_space() && ch() != '}') {
      if (!is_hex(ch())) return error(messages::kEscapeHexInvalidDigit);
      value = value * 16 + hex_value(ch());
      if (value > UINT32_MAX) {
        overflow = true;
        // Holds the value just above the range, so that further digits cannot wrap 64 bits round
        // to something that looks valid. `overflow` remembers the failure, and the digits are
        // still read up to the '}' so that a bad one is reported as such.
        value = UINT32_MAX + 1ull;
      }
      ++count;
    }
    if (eof()) return error(messages::kEscapeUnexpectedEof);
    bump_and_bump_space();
    // Tells "\x{}" from "\x{0}", since both leave the value at 0.
    if (count == 0) return error(messages::kEscapeHexEmpty);
    if (overflow || !utf8::is_scalar_value(value)) return error(messages::kEscapeHexInvalid);
    p.literal.c = static_cast<uint32_t>(value);
    return true;
  }

  // Takes the one-letter form "\pL" and the braced one. Names and values are stored as written,
  // without checking that such a property exists.
  bool parse_unicode_class(Primitive& p) {
    p.kind = Primitive::Unicode;
    bool negated = ch() == 'P';
    if (!bump_and_bump_space()) return error(messages::kEscapeUnexpectedEof);
    UnicodeClass cls;
    if (ch() == '{') {
      std::string text;
      while (bump_and_bump_space() && ch() != '}') utf8::append(text, ch());
      if (eof()) return error(messages::kEscapeUnexpectedEof);
      bump();
      size_t i;
      // Must be tried before '=', which would match as well and leave the '!' at the end of the
      // name.
      if ((i = text.find("!=")) != std::string::npos) {
        cls.by_value = true;
        cls.name = text.substr(0, i);
        cls.value = text.substr(i + 2);
        // Flips rather than sets, so the two negations of "\P{a!=b}" cancel out.
        negated = !negated;
      } else if ((i = text.find(':')) != std::string::npos) {
        cls.by_value = true;
        cls.name = text.substr(0, i);
        cls.value = text.substr(i + 1);
      } else if ((i = text.find('=')) != std::string::npos) {
        cls.by_value = true;
        cls.name = text.substr(0, i);
        cls.value = text.substr(i + 1);
      } else {
        cls.name = std::move(text);
      }
    } else {
      if (ch() == '\\') return error(messages::kUnicodeClassInvalid);
      utf8::append(cls.name, ch());
      bump_and_bump_space();
    }
    cls.negated = negated;
    p.unicode = std::move(cls);
    return true;
  }

  // --- bracketed classes ----------------------------------------------------------

  struct ClassState {
    // Tells the two kinds of entry apart, as in GroupState. An operator entry lies directly on the
    // open bracket it belongs to, and never on another operator.
    bool op = false;
    // Open: the union the bracket sits in and the bracket node.
    Vec<ClassSetNodeId> union_items;
    ClassSetNodeId bracket;
    // Op: the operator and its left side.
    ClassSetKind kind = ClassSetKind::Intersection;
    ClassSetNodeId lhs;
  };

  ClassSetNodeId union_into_item(Vec<ClassSetNodeId> items) {
    if (items.empty()) return add_class_node(ClassSetNode{});
    if (items.size() == 1) return items[0];
    ClassSetNode node;
    node.kind = ClassSetKind::Union;
    node.items = std::move(items);
    return add_class_node(std::move(node));
  }

  // Joins the waiting operator with its right side, or hands the item back when none is waiting.
  // Both the next operator and the closing bracket go through here.
  ClassSetNodeId pop_class_op(ClassSetNodeId rhs) {
    if (class_stack_.empty() || !class_stack_.back().op) return rhs;
    ClassState state = std::move(class_stack_.back());
    class_stack_.pop_back();
    ClassSetNode node;
    node.kind = state.kind;
    node.lhs = state.lhs;
    node.rhs = rhs;
    return add_class_node(std::move(node));
  }

  void push_class_op(ClassSetKind kind, Vec<ClassSetNodeId>& current) {
    ClassSetNodeId item = union_into_item(std::move(current));
    // Completes the previous operator before the new one is pushed, so operators have equal
    // precedence and group to the left: "[a&&b--c]" is (a&&b)--c. What stands between two
    // operators is first joined into one union.
    ClassSetNodeId lhs = pop_class_op(item);
    ClassState state;
    state.op = true;
    state.kind = kind;
    state.lhs = lhs;
    class_stack_.push_back(std::move(state));
    current.clear();
  }

  bool push_class_open(Vec<ClassSetNodeId>& current) {
    bool negated = false;
    if (!bump_and_bump_space()) return error(messages::kClassUnclosed);
    if (ch() == '^') {
      negated = true;
      if (!bump_and_bump_space()) return error(messages::kClassUnclosed);
    }
    Vec<ClassSetNodeId> inner;
    // Dashes at the start, also after '^', are literals: no character precedes them to begin a
    // range, and "--" has no left side yet to subtract from.
    while (ch() == '-') {
      ClassSetNode dash;
      dash.kind = ClassSetKind::Literal;
      dash.lo.c = '-';
      inner.push_back(add_class_node(std::move(dash)));
      if (!bump_and_bump_space()) return error(messages::kClassUnclosed);
    }
    // A ']' first in the class is a literal: an empty class cannot be written.
    if (inner.empty() && ch() == ']') {
      ClassSetNode bracket;
      bracket.kind = ClassSetKind::Literal;
      bracket.lo.c = ']';
      inner.push_back(add_class_node(std::move(bracket)));
      if (!bump_and_bump_space()) return error(messages::kClassUnclosed);
    }
    ClassSetNode bracket;
    bracket.kind = ClassSetKind::Bracketed;
    bracket.negated = negated;
    ClassState state;
    // Puts the items of the enclosing class aside; pop_class() brings them back and adds this
    // bracket to them. For the outermost bracket the list is empty.
    state.union_items = std::move(current);
    state.bracket = add_class_node(std::move(bracket));
    class_stack_.push_back(std::move(state));
    current = std::move(inner);
    return true;
  }

  // At "]": closes the innermost bracket. Sets `done` when that was the
  // outermost one, with `node` the finished class.
  bool pop_class(Vec<ClassSetNodeId>& current, bool& done, ClassSetNodeId& bracket) {
    ClassSetNodeId item = union_into_item(std::move(current));
    ClassSetNodeId set = pop_class_op(item);
    // With the pending operator folded in, the top is the open bracket itself. There is one,
    // because parse_set_class() starts at '[' and returns as soon as the stack is empty.
    ClassState state = std::move(class_stack_.back());
    class_stack_.pop_back();
    bump();
    ast_.class_nodes[state.bracket].lhs = set;
    if (class_stack_.empty()) {
      done = true;
      bracket = state.bracket;
      current.clear();
      return true;
    }
    current = std::move(state.union_items);
    current.push_back(state.bracket);
    done = false;
    return true;
  }

  // Entered at the '[' of the outermost class and left just after its ']'. Nested brackets go
  // through this same loop by way of class_stack_, not by recursion. `current` collects the items
  // since the last '[' or operator.
  bool parse_set_class(AstNodeId& out) {
    class_stack_.clear();
    Vec<ClassSetNodeId> current;
    while (true) {
      bump_space();
      if (eof()) return error(messages::kClassUnclosed);
      uint32_t c = ch();
      if (c == '[') {
        // Names such as "[:alpha:]" count only inside a bracket. Written alone, that text opens an
        // ordinary class holding ':' and the letters.
        if (!class_stack_.empty()) {
          ClassSetNode ascii;
          if (maybe_parse_ascii_class(ascii)) {
            current.push_back(add_class_node(std::move(ascii)));
            continue;
          }
        }
        if (!push_class_open(current)) return false;
      } else if (c == ']') {
        bool done;
        ClassSetNodeId bracket;
        if (!pop_class(current, done, bracket)) return false;
        if (done) {
          AstNode node;
          node.kind = AstKind::ClassBracketed;
          node.class_set = bracket;
          node.negated = ast_.class_nodes[bracket].negated;
          out = add_node(std::move(node));
          return true;
        }
      } else if (c == '&' && peek() == '&') {
        bump_if("&&");
        push_class_op(ClassSetKind::Intersection, current);
      } else if (c == '-' && peek() == '-') {
        bump_if("--");
        push_class_op(ClassSetKind::Difference, current);
      } else if (c == '~' && peek() == '~') {
        bump_if("~~");
        push_class_op(ClassSetKind::SymmetricDifference, current);
      } else {
        ClassSetNodeId item;
        if (!parse_set_class_range(item)) return false;
        current.push_back(item);
      }
    }
  }

  // An attempt that reports no error: on a mismatch the position returns to '[' and the caller
  // opens a nested class instead. So "[[:foo:]]" is a class of ':', 'f' and 'o' rather than a
  // failure. Space is not skipped, even in verbose mode.
  bool maybe_parse_ascii_class(ClassSetNode& out) {
    size_t start = pos_;
    auto back = [&] {
      pos_ = start;
      return false;
    };
    if (!bump() || ch() != ':') return back();
    if (!bump()) return back();
    bool negated = false;
    if (ch() == '^') {
      negated = true;
      if (!bump()) return back();
    }
    size_t name_start = pos_;
    // Stops at ':' or at the end of the input, where bump() returns false; the eof() check below
    // tells the two apart.
    while (ch() != ':' && bump()) {
    }
    if (eof()) return back();
    size_t name_end = pos_;
    if (!bump_if(":]")) return back();
    std::string name;
    for (size_t i = name_start; i < name_end; ++i) utf8::append(name, chars_[i]);
    static constexpr std::pair<const char*, AsciiKind> kNames[] = {
        {"alnum", AsciiKind::Alnum}, {"alpha", AsciiKind::Alpha},   {"ascii", AsciiKind::Ascii},
        {"blank", AsciiKind::Blank}, {"cntrl", AsciiKind::Cntrl},   {"digit", AsciiKind::Digit},
        {"graph", AsciiKind::Graph}, {"lower", AsciiKind::Lower},   {"print", AsciiKind::Print},
        {"punct", AsciiKind::Punct}, {"space", AsciiKind::Space},   {"upper", AsciiKind::Upper},
        {"word", AsciiKind::Word},   {"xdigit", AsciiKind::Xdigit},
    };
    for (const auto& [n, kind] : kNames) {
      if (name == n) {
        out.kind = ClassSetKind::Ascii;
        out.ascii = kind;
        out.negated = negated;
        return true;
      }
    }
    return back();
  }

  bool parse_set_class_item(Primitive& p) {
    // Inside a class only the backslash is special at this point, so '.', '^' and '$' are taken as
    // literals.
    if (ch() == '\\') return parse_escape(p);
    p.kind = Primitive::Literal;
    p.literal.c = ch();
    bump();
    return true;
  }

  bool primitive_into_class_item(const Primitive& p, ClassSetNodeId& out) {
    ClassSetNode node;
    switch (p.kind) {
      case Primitive::Literal:
        node.kind = ClassSetKind::Literal;
        node.lo = p.literal;
        break;
      case Primitive::Perl:
        node.kind = ClassSetKind::Perl;
        node.perl = p.perl;
        node.negated = p.negated;
        break;
      case Primitive::Unicode:
        node.kind = ClassSetKind::Unicode;
        node.unicode = add_unicode_class(p.unicode);
        break;
      default:
        // Reached by assertions such as "\b" or "\A", which match a position and so cannot be a
        // member of a set.
        return error(messages::kClassEscapeInvalid);
    }
    out = add_class_node(std::move(node));
    return true;
  }

  bool parse_set_class_range(ClassSetNodeId& out) {
    Primitive first;
    if (!parse_set_class_item(first)) return false;
    bump_space();
    if (eof()) return error(messages::kClassUnclosed);
    // A '-' makes a range only if something other than ']' or '-' follows. In "[a-]" it is left to
    // become a literal, and in "[a--b]" it is left to the loop above, which reads a difference.
    if (ch() != '-' || peek_space() == ']' || peek_space() == '-') return primitive_into_class_item(first, out);
    if (!bump_and_bump_space()) return error(messages::kClassUnclosed);
    Primitive second;
    if (!parse_set_class_item(second)) return false;
    // Both ends must be single characters, so "[\d-z]" is refused. Equal ends are fine: "[a-a]"
    // holds one character.
    if (first.kind != Primitive::Literal || second.kind != Primitive::Literal) {
      return error(messages::kClassRangeLiteral);
    }
    if (first.literal.c > second.literal.c) return error(messages::kClassRangeInvalid);
    ClassSetNode node;
    node.kind = ClassSetKind::Range;
    node.lo = first.literal;
    node.hi = second.literal;
    out = add_class_node(std::move(node));
    return true;
  }

  // --- the nesting limit ---------------------------------------------------------

  bool check_nesting() {
    // The cap applies even if the caller asks for more, and the error message names the limit in
    // force, not the one asked for.
    uint32_t limit = velmor::min(options_.nest_limit, kMaxNestLimit);
    return check_node(ast_.root, 0, limit);
  }

  // Depth counts the nodes with children on the way down; recursion stops
  // at the limit, so it stays shallow.
  bool check_node(AstNodeId id, uint32_t depth, uint32_t limit) {
    const AstNode& node = ast_.nodes[id];
    switch (node.kind) {
      case AstKind::Empty:
      case AstKind::Flags:
      case AstKind::Literal:
      case AstKind::Dot:
      case AstKind::Assertion:
      case AstKind::ClassUnicode:
      case AstKind::ClassPerl:
        return true;
      default:
        break;
    }
    // Leaves have returned above, so they never exceed the limit. "(ab)" needs two levels, one for
    // the group and one for the concatenation, while "(a)" needs one.
    if (depth + 1 > limit) return error(messages::nest_limit_exceeded(limit));
    switch (node.kind) {
      case AstKind::ClassBracketed:
        // Starts at the content of the outermost bracket, which this node has already counted;
        // "[a]" thus costs one level and not two.
        return check_class_set(ast_.class_nodes[node.class_set].lhs, depth + 1, limit);
      case AstKind::Repetition:
      case AstKind::Group:
        return check_node(node.child, depth + 1, limit);
      default:
        for (AstNodeId child : node.children) {
          if (!check_node(child, depth + 1, limit)) return false;
        }
        return true;
    }
  }

  bool check_class_set(ClassSetNodeId id, uint32_t depth, uint32_t limit) {
    const ClassSetNode& node = ast_.class_nodes[id];
    switch (node.kind) {
      case ClassSetKind::Empty:
      case ClassSetKind::Literal:
      case ClassSetKind::Range:
      case ClassSetKind::Ascii:
      case ClassSetKind::Unicode:
      case ClassSetKind::Perl:
        return true;
      default:
        break;
    }
    if (depth + 1 > limit) return error(messages::nest_limit_exceeded(limit));
    switch (node.kind) {
      case ClassSetKind::Bracketed:
        return check_class_set(node.lhs, depth + 1, limit);
      case ClassSetKind::Union:
        for (ClassSetNodeId item : node.items) {
          if (!check_class_set(item, depth + 1, limit)) return false;
        }
        return true;
      default:
        // The binary operators. As they group to the left, a chain deepens with its length:
        // "[a&&b&&c]" has one intersection inside the left side of another, and both count against
        // the limit.
        return check_class_set(node.lhs, depth + 1, limit) && check_class_set(node.rhs, depth + 1, limit);
    }
  }

  ParseOptions options_;
  Vec<uint32_t> chars_;
  // Index into chars_ of the current character; equal to its size at the end, and never beyond.
  size_t pos_ = 0;
  // The verbose mode in force at the position. push_group() and pop_group() change it as groups
  // open and close.
  bool ignore_whitespace_ = false;
  Vec<GroupState> stack_;
  // Empty outside a bracketed class. Within one it holds an entry per open bracket, each with at
  // most one operator entry directly above it.
  Vec<ClassState> class_stack_;
  Ast ast_;
  // Named groups by the hash of their name: 1 + the index in
  // ast_.capture_names of the last group with that hash, and per group the
  // same for the one before it with the hash (0: none).
  U64Map<uint32_t> last_with_hash_;
  // Indexed by capture index minus one, and must grow together with ast_.capture_names, unnamed
  // groups included.
  Vec<uint32_t> earlier_with_hash_;
  std::string error_;
};

}  // namespace

Result<Ast, std::string> parse(std::string_view pattern, const ParseOptions& options) {
  Parser parser(pattern, options);
  return parser.run();
}

}  // namespace velmor::regex
