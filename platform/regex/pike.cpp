/*
 * Simulates a compiled program on a text by stepping a prioritised list of threads through it one
 * character at a time. PikeVm::run seeds a thread at a start position, tests the current threads
 * against the decoded character and passes the survivors to add_thread, which fills the next list;
 * the two lists then swap. add_thread resolves jumps, splits, saves and look_holds assertions at
 * once, so a listed thread waits on a character or a match. Capture positions live in SlotPool
 * under reference counts, and a thread owns one reference that must be handed on or released.
 */
#include "platform/regex/pike.hpp"

#include <algorithm>
#include <utility>

#include "platform/base/utf8.hpp"
#include "platform/regex/unicode.hpp"

namespace velmor::regex {

bool look_holds(Look look, std::string_view text, size_t at) {
  size_t n = text.size();
  // The -1 for a missing neighbour fails ascii_word, so both ends of the text count as non-word:
  // in "ab" at 0 the test is false != true, a boundary.
  auto byte_before = [&]() -> int { return at > 0 ? static_cast<unsigned char>(text[at - 1]) : -1; };
  auto byte_after = [&]() -> int { return at < n ? static_cast<unsigned char>(text[at]) : -1; };
  auto ascii_word = [](int b) {
    return b >= 0 && ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_');
  };
  auto unicode_word_before = [&] { return at > 0 && unicode::is_word_char(utf8::decode_before(text, at)); };
  auto unicode_word_after = [&] {
    if (at >= n) return false;
    char32_t cp;
    utf8::decode_or_invalid(text, at, cp);
    return unicode::is_word_char(cp);
  };
  switch (look) {
    case Look::StartText:
      return at == 0;
    case Look::EndText:
      return at == n;
    case Look::StartLine:
      return at == 0 || byte_before() == '\n';
    case Look::EndLine:
      return at == n || byte_after() == '\n';
    // The CRLF pair counts as one terminator. In "\r\n" neither CRLF assertion holds at 1, between
    // the bytes; the line end holds at 0 and the line start at 2.
    case Look::StartLineCrlf:
      return at == 0 || byte_before() == '\n' || (byte_before() == '\r' && byte_after() != '\n');
    case Look::EndLineCrlf:
      return at == n || byte_after() == '\r' || (byte_after() == '\n' && byte_before() != '\r');
    case Look::WordUnicode:
      return unicode_word_before() != unicode_word_after();
    case Look::NotWordUnicode:
      return unicode_word_before() == unicode_word_after();
    case Look::WordAscii:
      return ascii_word(byte_before()) != ascii_word(byte_after());
    case Look::NotWordAscii:
      return ascii_word(byte_before()) == ascii_word(byte_after());
    case Look::WordStartUnicode:
      return !unicode_word_before() && unicode_word_after();
    case Look::WordEndUnicode:
      return unicode_word_before() && !unicode_word_after();
    // The half assertions test one side only, so this one also holds between two non-word
    // characters, where WordStartUnicode fails.
    case Look::WordStartHalfUnicode:
      return !unicode_word_before();
    case Look::WordEndHalfUnicode:
      return !unicode_word_after();
    case Look::WordStartAscii:
      return !ascii_word(byte_before()) && ascii_word(byte_after());
    case Look::WordEndAscii:
      return ascii_word(byte_before()) && !ascii_word(byte_after());
    case Look::WordStartHalfAscii:
      return !ascii_word(byte_before());
    case Look::WordEndHalfAscii:
      return !ascii_word(byte_after());
  }
  return false;
}

namespace {

// Capture slots shared between threads and copied on write.
class SlotPool {
 public:
  explicit SlotPool(size_t width) : width_(width) {}

  uint32_t fresh() {
    uint32_t id = allocate();
    std::fill(slots(id), slots(id) + width_, kNoPosition);
    return id;
  }
  void retain(uint32_t id) { ++refs_[id]; }
  void release(uint32_t id) {
    if (--refs_[id] == 0) free_.push_back(id);
  }
  // A set of slots the caller may write: `id` itself when it is the only
  // reference, else a copy (and `id` loses the caller's reference).
  uint32_t writable(uint32_t id) {
    if (refs_[id] == 1) return id;
    uint32_t copy = allocate();
    // Both pointers are taken after allocate(), whose resize can move storage_ and leave earlier
    // ones dangling.
    std::copy(slots(id), slots(id) + width_, slots(copy));
    release(id);
    return copy;
  }
  // Sets lie end to end: with width_ 4, id 2 covers elements 8 to 11. The pointer is good only
  // until the next allocation.
  size_t* slots(uint32_t id) { return storage_.data() + static_cast<size_t>(id) * width_; }

 private:
  // Hands out an id with one reference. A recycled set still holds its old positions, so fresh()
  // and writable() overwrite all of it.
  uint32_t allocate() {
    uint32_t id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
    } else {
      id = static_cast<uint32_t>(refs_.size());
      refs_.push_back(0);
      storage_.resize(storage_.size() + width_);
    }
    refs_[id] = 1;
    return id;
  }

  size_t width_;
  Vec<size_t> storage_;
  Vec<uint32_t> refs_;
  Vec<uint32_t> free_;
};

struct Thread {
  uint32_t pc;
  uint32_t slots;
};

// The threads of one step: each instruction at most once, in priority order.
class ThreadList {
 public:
  explicit ThreadList(size_t size) : seen_(size, 0) {}

  // A mark counts only if it equals the current generation, so clear() forgets them all by raising
  // one number instead of wiping seen_.
  bool visit(uint32_t pc) {
    if (seen_[pc] == generation_) return false;
    seen_[pc] = generation_;
    return true;
  }
  void push(Thread t) { threads_.push_back(t); }
  void clear() {
    threads_.clear();
    // On wrap-around to 0, old marks could equal a new generation, so they are wiped and counting
    // resumes at 1, as 0 means never visited.
    if (++generation_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      generation_ = 1;
    }
  }
  Vec<Thread>& threads() { return threads_; }

 private:
  Vec<uint32_t> seen_;
  uint32_t generation_ = 1;
  Vec<Thread> threads_;
};

class PikeVm {
 public:
  PikeVm(const Program& program, std::string_view text)
      : program_(program),
        text_(text),
        pool_(program.slot_count),
        current_(program.insts.size()),
        next_(program.insts.size()) {}

  Opt<Vec<size_t>> run() {
    Opt<Vec<size_t>> best;
    size_t n = text_.size();
    size_t at = 0;
    while (true) {
      // New starts stop once a match is known, which makes the result leftmost. The seed is added
      // after the surviving threads, so earlier starts keep priority and their visited marks also
      // apply to it.
      if (!best && (at == 0 || !program_.anchored_start)) add_thread(current_, program_.start, pool_.fresh(), at);
      char32_t c = utf8::kInvalid;
      size_t width = 1;
      if (at < n) width = utf8::decode_or_invalid(text_, at, c);
      if (current_.threads().empty()) {
        // Nothing alive: done once a match is known or no later start can match.
        if (best || program_.anchored_start || at >= n) break;
        // A failed attempt leaves visited marks even with no thread listed; without this clear,
        // the seed at the next position would be dropped.
        current_.clear();
        at += width;
        continue;
      }
      Vec<Thread>& threads = current_.threads();
      for (size_t i = 0; i < threads.size(); ++i) {
        Thread t = threads[i];
        const Inst& inst = program_.insts[t.pc];
        bool advance = false;
        switch (inst.op) {
          case Op::Match: {
            size_t* s = pool_.slots(t.slots);
            // Overwrites an earlier match on purpose: threads still alive after that one had
            // higher priority. With a+ on "aa", the match ending at 1 is replaced by the one
            // ending at 2.
            best.emplace(s, s + program_.slot_count);
            pool_.release(t.slots);
            // Threads of lower priority cannot win any more.
            for (size_t j = i + 1; j < threads.size(); ++j) pool_.release(threads[j].slots);
            threads.resize(i + 1);
            continue;
          }
          case Op::Char:
            advance = at < n && c == inst.arg;
            break;
          case Op::Class:
            advance = at < n && program_.classes[inst.arg].contains(c);
            break;
          default:
            break;
        }
        if (advance) {
          add_thread(next_, inst.out, t.slots, at + width);
        } else {
          pool_.release(t.slots);
        }
      }
      std::swap(current_, next_);
      next_.clear();
      // Checked after the threads ran, so a round also happens at the end of the text, where a
      // match that used the last character, or an empty one, is recorded.
      if (at >= n) break;
      at += width;
    }
    for (const Thread& t : current_.threads()) pool_.release(t.slots);
    return best;
  }

 private:
  // Follows the instructions that consume nothing from `pc` at position
  // `at`, adding every thread that ends on one that does (or on a match).
  void add_thread(ThreadList& list, uint32_t pc, uint32_t slots, size_t at) {
    stack_.push_back({pc, slots});
    while (!stack_.empty()) {
      Thread t = stack_.back();
      stack_.pop_back();
      // The first arrival has the highest priority, so later ones are dropped. This also ends
      // loops that consume nothing.
      if (!list.visit(t.pc)) {
        pool_.release(t.slots);
        continue;
      }
      const Inst& inst = program_.insts[t.pc];
      switch (inst.op) {
        case Op::Jump:
          stack_.push_back({inst.out, t.slots});
          break;
        case Op::Split:
          // Two entries now hold the slots. The stack pops last in, first out, so everything
          // reachable from out is listed before out1 is tried, which makes out the preferred
          // branch.
          pool_.retain(t.slots);
          stack_.push_back({inst.out1, t.slots});
          stack_.push_back({inst.out, t.slots});
          break;
        case Op::Save: {
          // After a split the other branch may share these slots, so the position goes into a
          // private copy.
          uint32_t s = pool_.writable(t.slots);
          if (inst.arg < program_.slot_count) pool_.slots(s)[inst.arg] = at;
          stack_.push_back({inst.out, s});
          break;
        }
        case Op::Look:
          if (look_holds(inst.look, text_, at)) {
            stack_.push_back({inst.out, t.slots});
          } else {
            pool_.release(t.slots);
          }
          break;
        default:
          list.push(t);
          break;
      }
    }
  }

  const Program& program_;
  std::string_view text_;
  SlotPool pool_;
  ThreadList current_;
  ThreadList next_;
  Vec<Thread> stack_;
};

}  // namespace

Opt<Vec<size_t>> pike_search(const Program& program, std::string_view text) {
  PikeVm vm(program, text);
  return vm.run();
}

}  // namespace velmor::regex
