#!/usr/bin/env python3
"""Checks that the messages the docs quote are messages the macros report.

usage: tests/codegen/doc_messages.py [ROOT]

The macros' messages are declared in codegen/src/messages.hpp. The docs
(README.md, the rustdoc of codegen/src/lib.rs, docs/*.md) quote a message,
and so claim that the macros report it, in exactly these forms:

  1. a code span in the `Message` column of a table (a table whose header
     row has a column titled `Message`);
  2. a line `error: TEXT` in a fenced code block (the compiler's output);
  3. a comment after an attribute on one line of a fenced code block,
     `#[get("/a", method = "GET")] // TEXT`;
  4. in an `# Errors` section (any heading level), a list item that starts
     with a code span: `- `TEXT` for ...`.

A code span may wrap lines (a line break reads as a space). A quote that
ends in `...` quotes the start of a message. A `{}` in a message stands
for any text (messages::fill), so `HTTP method must be uppercase: `get``
quotes "HTTP method must be uppercase: `{}`".

Besides the macros' own messages, a quote may be one of PASSED_ON: the
messages of the layers below that the macros hand on unchanged, each with
the source that makes it (checked too, so that a stale entry fails).
Every other code span, comment or line is prose and is not checked.
"""
import ast
import re
import sys
from pathlib import Path

# (message with `{}` holes, source that makes it, text that must be in it)
PASSED_ON = [
    ("expected string literal", "platform/syntax/path.cpp", '"expected string literal"'),
    ("unexpected end of input, {}", "platform/syntax/cursor.cpp", '"unexpected end of input, "'),
    ("expected attribute arguments in parentheses: #[{}(...)]", "platform/syntax/attr.cpp",
     '"expected attribute arguments in parentheses: "'),
    ('pattern "{}" contains malformed dynamic segment', "router/src/resource.cpp",
     '"\\" contains malformed dynamic segment"'),
    # The compiler's own words for a macro that panicked (on a malformed path pattern).
    ("custom attribute panicked", None, None),
]


def declared_messages(header_text):
    """The string constants of messages.hpp, adjacent literals joined."""
    found = {}
    for m in re.finditer(r'\b(k\w+)\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)\s*;', header_text):
        pieces = re.findall(r'"(?:[^"\\]|\\.)*"', m.group(2))
        found[m.group(1)] = "".join(ast.literal_eval(p) for p in pieces)
    return found


def code_spans(text):
    """The code spans of one paragraph of Markdown: (start, end, content)."""
    spans = []
    i = 0
    while i < len(text):
        if text[i] != "`":
            i += 1
            continue
        n = len(re.match(r"`+", text[i:]).group(0))
        close = re.compile(r"(?<!`)`{%d}(?!`)" % n).search(text, i + n)
        if not close:
            i += n
            continue
        content = text[i + n:close.start()]
        if len(content) >= 2 and content[0] == " " and content[-1] == " " and content.strip():
            content = content[1:-1]
        spans.append((i, close.end(), content))
        i = close.end()
    return spans


def split_row(line):
    """The cells of a table row; a `|` inside a code span does not split."""
    inner = line.strip()
    if inner.startswith("|"):
        inner = inner[1:]
    if inner.endswith("|"):
        inner = inner[:-1]
    cells, start, i = [], 0, 0
    spans = code_spans(inner)
    while i < len(inner):
        inside = next((s for s in spans if s[0] <= i < s[1]), None)
        if inside:
            i = inside[1]
            continue
        if inner[i] == "|":
            cells.append(inner[start:i])
            start = i + 1
        i += 1
    cells.append(inner[start:])
    return cells


def attribute_comment(line):
    """TEXT of `#[...] // TEXT` (the attribute matched bracket by bracket)."""
    m = re.match(r"\s*#!?\[", line)
    if not m:
        return None
    depth, i, quote = 0, m.end() - 1, None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c == '"':
            quote = c
        elif c == "[":
            depth += 1
        elif c == "]":
            depth -= 1
            if depth == 0:
                rest = re.match(r"\s*//\s?(.*\S)\s*$", line[i + 1:])
                return rest.group(1) if rest else None
        i += 1
    return None


def quotes(lines):
    """The quoted messages of a Markdown text: (line number, text)."""
    found = []
    fence = False
    errors_section = False
    table_column = None  # index of the Message column of the table being read
    item = None  # (line number, text) of the `# Errors` list item being read

    def end_item():
        nonlocal item
        if item:
            spans = code_spans(item[1])
            if spans and spans[0][0] == 0:
                found.append((item[0], spans[0][2]))
        item = None

    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            end_item()
            fence = not fence
            continue
        if fence:
            m = re.match(r"error: (.+)$", stripped)
            if m:
                found.append((number, m.group(1)))
            comment = attribute_comment(line)
            if comment:
                found.append((number, comment))
            continue
        if stripped.startswith("#") and re.match(r"#+ ", stripped):
            end_item()
            errors_section = re.match(r"#+ Errors$", stripped) is not None
            table_column = None
            continue
        if stripped.startswith("|"):
            cells = [c.strip() for c in split_row(stripped)]
            if table_column is None and "Message" in cells:
                table_column = cells.index("Message")
            elif table_column is not None and not re.fullmatch(r"[-:| ]+", stripped):
                if table_column < len(cells):
                    found.extend((number, s[2]) for s in code_spans(cells[table_column]))
            continue
        table_column = None
        if errors_section:
            if stripped.startswith("- "):
                end_item()
                item = (number, stripped[2:])
            elif item and stripped:
                item = (item[0], item[1] + " " + stripped)
            else:
                end_item()
    end_item()
    return found


def pattern(message):
    return "".join(".*" if p == "{}" else re.escape(p) for p in re.split(r"(\{\})", message))


def matches(quote, message):
    if quote.endswith("..."):
        start = quote[:-3].rstrip()
        # Some start of the message, holes filled, reads `start`.
        return any(re.fullmatch(pattern(message[:k].rstrip("{")), start) for k in range(1, len(message) + 1))
    return re.fullmatch(pattern(message), quote) is not None


def doc_texts(root):
    """(name, lines) of every doc: Markdown files, and the rustdoc of lib.rs."""
    docs = [("README.md", (root / "README.md").read_text().splitlines())]
    docs += [(str(p.relative_to(root)), p.read_text().splitlines()) for p in sorted((root / "docs").glob("*.md"))]
    rustdoc = []
    for line in (root / "codegen/src/lib.rs").read_text().splitlines():
        m = re.match(r"\s*//[/!] ?(.*)$", line)
        rustdoc.append(m.group(1) if m else "")  # a code line ends the paragraph
    docs.append(("codegen/src/lib.rs", rustdoc))
    return docs


def check(docs, messages, passed_on):
    """The problems: quotes that are no message, as `doc:line: text`."""
    known = list(messages) + [m for m, _, _ in passed_on]
    return [f"{name}:{number}: {text}" for name, lines in docs for number, text in quotes(lines)
            if not any(matches(text, m) for m in known)]


SELF_TEST = [
    # (doc lines, problems expected)
    (["| Problem | Message |", "|---|---|", "| x | `Attribute wrap expects type` (`name` too) |"],
     ["t:3: name"]),
    (["| Option | Meaning |", "|---|---|", "| `wrap` | `not a message` |"], []),
    (["```", "error: HTTP method must be uppercase: `get`", "error: no such message", "```"], ["t:3: no such message"]),
    (["```rust", '#[get("/a", method = "GET")] // HTTP method forbidden here; ...', "```"], []),
    (["```rust", '#[get("[")] // HTTP method forbidden everywhere ...', "```"], ["t:2: HTTP method forbidden everywhere ..."]),
    (["# Errors", "", "- `Attribute method expects", "  literal string` for a number;", "- `nope` for x", "",
      "Prose with `a code span` is not a quote."], ["t:5: nope"]),
    (["## Other", "- `nope` is prose outside an Errors section"], []),
]


SELF_TEST_MESSAGES = [
    "Attribute wrap expects type",
    "Attribute method expects literal string",
    "HTTP method must be uppercase: `{}`",
    "HTTP method forbidden here; to handle multiple methods, use `route` instead",
]


def self_test():
    failures = []
    for lines, expected in SELF_TEST:
        got = check([("t", lines)], SELF_TEST_MESSAGES, [])
        if got != expected:
            failures.append(f"self-test on {lines!r}: got {got!r}, expected {expected!r}")
    return failures


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    messages = declared_messages((root / "codegen/src/messages.hpp").read_text()).values()
    problems = self_test()
    for message, source, text in PASSED_ON:
        if source and text not in (root / source).read_text():
            problems.append(f"PASSED_ON: {source} no longer makes {message!r} (no {text})")
    docs = doc_texts(root)
    if not any(quotes(lines) for _, lines in docs):
        problems.append("no quoted message found in the docs: the quoting forms or this script changed")
    problems += [p + "  <- not a message of codegen/src/messages.hpp" for p in check(docs, messages, PASSED_ON)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
