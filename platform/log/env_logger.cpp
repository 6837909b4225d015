/*
 * Turns filter text into a list of directives plus an optional message substring, and writes the
 * events that pass both to a stream. Parsing keeps the directives in the order they were written,
 * because the lookup settles ties by position. The level and target test can run before a record
 * is formatted; the message test runs only when a record is logged.
 */
#include "platform/log/env_logger.hpp"

#include "platform/base/opt.hpp"

namespace velmor::log {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  size_t begin = text.find_first_not_of(space);
  // Blank text has to leave here, since substr would throw with begin at npos.
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(space);
  return text.substr(begin, end - begin + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

Opt<LevelFilter> parse_level(std::string_view text) {
  struct Name {
    std::string_view name;
    LevelFilter level;
  };
  static constexpr Name names[] = {
      {"off", LevelFilter::Off},   {"error", LevelFilter::Error}, {"warn", LevelFilter::Warn},
      {"info", LevelFilter::Info}, {"debug", LevelFilter::Debug}, {"trace", LevelFilter::Trace},
  };
  for (const Name& entry : names) {
    if (equals_ignoring_case(text, entry.name)) return entry.level;
  }
  return none;
}

// `target` lies at or below `name` on `::` boundaries.
bool covers(std::string_view name, std::string_view target) {
  if (name.empty()) return true;
  // A target shorter than the name fails this comparison, so the substr below never starts past
  // the end.
  if (target.substr(0, name.size()) != name) return false;
  std::string_view below = target.substr(name.size());
  return below.empty() || below.substr(0, 2) == "::";
}

void note_problem(Vec<std::string>* problems, std::string_view directive) {
  if (problems == nullptr) return;
  std::string line = "invalid RUST_LOG directive '";
  line += directive;
  line += "', ignoring it";
  problems->push_back(std::move(line));
}

}  // namespace

EnvFilter EnvFilter::parse(std::string_view filter_text, Vec<std::string>* problems) {
  EnvFilter filter;
  std::string_view list = filter_text;
  // Only the first slash splits: "warn/a/b" gives the list "warn" and the message text "a/b",
  // which is not trimmed.
  if (size_t slash = filter_text.find('/'); slash != std::string_view::npos) {
    list = filter_text.substr(0, slash);
    filter.message_filter_ = std::string(filter_text.substr(slash + 1));
  }

  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view raw = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);

    std::string_view directive = trim(raw);
    if (directive.empty()) continue;

    size_t equals = directive.find('=');
    if (equals == std::string_view::npos) {
      // A bare word that names a level applies to every target, so a target called "info" has to
      // be written "info=".
      if (Opt<LevelFilter> level = parse_level(directive)) {
        filter.directives_.push_back({"", *level});
      } else {
        filter.directives_.push_back({std::string(directive), LevelFilter::Trace});
      }
      continue;
    }
    std::string_view name = trim(directive.substr(0, equals));
    std::string_view level_text = trim(directive.substr(equals + 1));
    if (level_text.find('=') != std::string_view::npos) {
      note_problem(problems, directive);
      continue;
    }
    // "app=" opens the target fully, like a bare "app".
    if (level_text.empty()) {
      filter.directives_.push_back({std::string(name), LevelFilter::Trace});
      continue;
    }
    Opt<LevelFilter> level = parse_level(level_text);
    if (!level) {
      note_problem(problems, directive);
      continue;
    }
    filter.directives_.push_back({std::string(name), *level});
  }

  // The message text still applies here: "/disk" accepts only errors that contain "disk".
  if (filter.directives_.empty()) filter.directives_.push_back({"", LevelFilter::Error});
  return filter;
}

bool EnvFilter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& directive : directives_) {
    if (!covers(directive.target, target)) continue;
    // The >= lets the later of two equal targets win: "app=debug,app=info" gives Info. An empty
    // target has length 0, so it loses to any longer match wherever it stands.
    if (best == nullptr || directive.target.size() >= best->target.size()) best = &directive;
  }
  // With "app=info" alone, even errors from a target "net" are refused.
  if (best == nullptr) return false;
  // Both enums number their levels alike from Error = 1, so Warn (2) passes Info (3), and Off (0)
  // passes nothing.
  return static_cast<unsigned>(level) <= static_cast<unsigned>(best->level);
}

bool EnvFilter::accepts_message(std::string_view message) const {
  return message_filter_.empty() || message.find(message_filter_) != std::string_view::npos;
}

std::string format_record(const Event& event) {
  std::string line = "[";
  std::string_view name = level_name(event.level);
  line += name;
  for (size_t i = name.size(); i < 5; ++i) line += ' ';
  line += ' ';
  line += event.target;
  line += "] ";
  if (event.location != nullptr) {
    const std::string where = event.location->describe();
    if (!where.empty()) {
      line += where;
      line += ": ";
    }
  }
  line += event.message;
  line += '\n';
  return line;
}

bool StreamLogger::enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }

void StreamLogger::log(const Event& event) {
  // The level is tested again here, so a direct call without enabled() is filtered too.
  if (stream_ == nullptr || !filter_.enabled(event.level, event.target) || !filter_.accepts_message(event.message)) {
    return;
  }
  std::string line = format_record(event);
  std::fwrite(line.data(), 1, line.size(), stream_);
  // Flushing after each record keeps it from waiting in the stdio buffer.
  std::fflush(stream_);
}

}  // namespace velmor::log
