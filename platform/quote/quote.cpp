#include "platform/quote/quote.hpp"

#include <string>
#include <utility>

#include "platform/base/concat.hpp"
#include "platform/base/fatal.hpp"
#include "platform/tokens/lexer.hpp"
#include "platform/tokens/record.hpp"

namespace velmor::quote {

using tokens::Kind;

void Piece::append_to(TokenStream& out) const {
  if (write_) {
    write_(context_, out);
    return;
  }
  if (token_) {
    out.tokens.push_back(*token_);
    return;
  }
  if (stream_) out.append(*stream_, begin_, end_);
}

Template::Template(std::string_view text) {
  auto lexed = tokens::lex(text, tokens::Span::call_site());
  if (!lexed.ok()) fatal(concat({"internal error: template does not lex: ", text}));
  tokens_ = std::move(lexed).value();
  const size_t size = tokens_.size();
  // Per token: its index in names_, -1 for a fixed token, -2 for a skipped `#`.
  Vec<int32_t> hole(size, -1);
  for (size_t i = 0; i + 1 < size; ++i) {
    const Token& next = tokens_[i + 1];
    if (!tokens_[i].is_punct('#') || next.kind != Kind::Ident || next.raw) continue;
    size_t index = 0;
    while (index < names_.size() && names_[index] != next.text) ++index;
    if (index == names_.size()) {
      if (names_.size() == kMaxHoles) fatal(concat({"internal error: template has too many hole names: ", text}));
      names_.push_back(next.text.str());
    }
    hole[i] = -2;
    hole[i + 1] = static_cast<int32_t>(index);
    // The hole marker is no real punctuation: what stands before it is
    // written as if followed by an identifier.
    if (i > 0 && tokens_[i - 1].kind == Kind::Punct) tokens_[i - 1].spacing = tokens::Spacing::Alone;
    ++i;
  }
  // holes_before[i]: holes among the tokens before i.
  Vec<uint32_t> holes_before(size + 1, 0);
  for (size_t i = 0; i < size; ++i) holes_before[i + 1] = holes_before[i] + (hole[i] >= 0 ? 1 : 0);
  auto holds_hole = [&](size_t open) {
    const size_t close = open + tokens_[open].partner;
    return holes_before[close] != holes_before[open];
  };
  size_t run = 0;  // start of the run being gathered
  // Per run: where its records and their texts begin (the pointers are set
  // once both are complete).
  Vec<std::pair<size_t, size_t>> record_starts;
  auto end_run = [&](size_t i) {
    if (run >= i) return;
    tokens::FixedRun fixed;
    fixed.tokens = tokens_.tokens.data() + run;
    fixed.count = static_cast<uint32_t>(i - run);
    record_starts.push_back({records_.size(), record_texts_.size()});
    for (size_t k = run; k < i; ++k) {
      std::string_view text;
      records_.push_back(tokens::record_of(tokens_[k], text));
      record_texts_ += text;
    }
    fixed.text_bytes = static_cast<uint32_t>(record_texts_.size() - record_starts.back().second);
    steps_.push_back({Step::Kind::Run, static_cast<uint32_t>(runs_.size())});
    runs_.push_back(fixed);
  };
  size_t open_depth = 0;  // groups that hold a hole around the token
  for (size_t i = 0; i < size; ++i) {
    const Token& t = tokens_[i];
    const int32_t h = hole[i];
    if (h == -2) {
      end_run(i);
      run = i + 1;
    } else if (h >= 0) {
      end_run(i);
      steps_.push_back({Step::Kind::Hole, static_cast<uint32_t>(h)});
      run = i + 1;
    } else if (t.kind == Kind::Open && holds_hole(i)) {
      end_run(i);
      if (++open_depth > kMaxOpenHoleGroups)
        fatal(concat({"internal error: template nests too many groups that hold a hole: ", text}));
      steps_.push_back({Step::Kind::Open, static_cast<uint32_t>(i)});
      run = i + 1;
    } else if (t.kind == Kind::Close && holds_hole(i - t.partner)) {
      --open_depth;
      end_run(i);
      steps_.push_back({Step::Kind::Close, static_cast<uint32_t>(i)});
      run = i + 1;
    }
  }
  end_run(size);
  for (size_t k = 0; k < runs_.size(); ++k) {
    runs_[k].records = records_.data() + record_starts[k].first;
    runs_[k].record_texts = record_texts_.data() + record_starts[k].second;
  }
}

void Template::expand_into(TokenStream& out, std::initializer_list<Arg> args) const {
  if (args.size() != names_.size())
    fatal(concat({"internal error: template with ", Decimal(names_.size()), " hole names given ", Decimal(args.size()),
                  " values"}));
  const Arg* given = args.begin();
#if defined(VELMOR_DCHECKS) && VELMOR_DCHECKS
  // The names are the caller's own text: checked where the checks are on,
  // so that the expansion itself costs what a numbered hole cost.
  for (size_t i = 0; i < names_.size(); ++i)
    if (given[i].name != names_[i])
      fatal(concat({"internal error: template hole #", names_[i], " given the value of #", given[i].name}));
#endif
  size_t open[kMaxOpenHoleGroups];  // Open indices in `out` of the groups that hold a hole, innermost last
  size_t depth = 0;
  for (const Step& step : steps_) {
    switch (step.kind) {
      case Step::Kind::Run:
        out.push_run(runs_[step.index]);
        break;
      case Step::Kind::Hole:
        given[step.index].piece.append_to(out);
        break;
      case Step::Kind::Open: {
        const Token& t = tokens_[step.index];
        open[depth++] = out.open_group(t.delimiter, t.span);
        break;
      }
      case Step::Kind::Close:
        out.close_group(open[--depth], tokens_[step.index].span);
        break;
    }
  }
}

}  // namespace velmor::quote
