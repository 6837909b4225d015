#!/usr/bin/env python3
"""Checks the lexer's Unicode data against the rustc on PATH.

Usage: unicode_probe.py [--dump PATH]

  1. The Unicode version: rustc's `char::UNICODE_VERSION` against the version
     in the head of platform/tokens/unicode_tables.cpp.
  2. Identifier classes: every character at the edge of a range of our
     XID_Start and XID_Continue tables (first, last, and the neighbours
     outside), and the characters named below, as an identifier of its own
     and after `a`, in one file that rustc compiles, against our lexer.
  3. NFC of identifiers, doc comments (which characters the compiler
     escapes), whitespace and text direction controls: the texts below
     lexed by the compiler's `str::parse::<TokenStream>` (compare.py) and
     by ours.

Needs rustc and, unless --dump gives our lexer's dump program (dump.cpp,
built), g++. Works in a temporary folder, no network. Prints every
difference; exits 1 on any.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
TABLES = os.path.join(ROOT, "platform", "tokens", "unicode_tables.cpp")
sys.path.insert(0, HERE)
import compare  # noqa: E402

# Identifier characters worth naming, beyond the edges of the tables.
NAMED = [
    0x2EBF0,  # CJK Extension I, 15.1
    0x11380,  # Tulu-Tigalari, 16.0
    0x1C89,   # Cyrillic TJE, 16.0
    0x323B0,  # CJK Extension J, 17.0
    0x11DB0,  # Tolong Siki, 17.0
    0x1ACF,   # a combining mark, 17.0
    0x200C, 0x200D, 0x30FB, 0xFF65,  # continue identifiers since 15.1
    0x00B7, 0x0E33,  # continue only
    0x037A, 0x309B, 0xFE7E,  # ID_Start or ID_Continue, but not XID (their NFKC)
    0x2E2F,   # a modifier letter, but Pattern_Syntax
    0x1F600, 0x00A0, 0x200B, 0x3000, 0xFEFF,  # never in identifiers
]

# Texts whose tokens depend on the Unicode data: compared token by token.
TEXTS = [
    # NFC: compositions and combining classes of 16.0 and 17.0
    "e\u0301", "a\U00011382\U000113C9", "a\U000113C2\U000113C2", "a\U00016D67\U00016D67", "\U000105D2\u0307",
    "a\u0897\u0316", "a\u0316\u0897", "a\u1ADD\u0301", "a\u0301\u1ADD", "a\u1AEB\u0301", "a\U00010EFA\u0301",
    "a\U0001E6E3\u0316", "a\u0301\u0316\u1ACF", "x\u0958", "\u1100\u1161\u11A8", "\u212B", "'a\u0301",
    "r#e\u0301", "a\u200Db",
    # doc comments: printable or escaped, grapheme extenders escaped
    "/// \u1C89 \U000323B0 \U00011DB0 \u2FFF \U0001FAE9", "/// \u1ACF \U00010EFA \U00011B60 \U0001E6E3",
    "/// \U0001171E", "/// a\u0301 \u0897", "//! \u0378 \U000E0001 \u061C", "/** \U0002EBF0 */",
    # whitespace and what only looks like it
    "a\u0085b\u200Ec\u200Fd\u2028e\u2029f", "a\u00A0b", "a\u3000b", "a\u200Bb", "a\u180Eb",
    # text direction controls in literals and comments
    "\"\u202E\"", "'\u2066'", "r\"\u2069\"", "// \u202E\nx", "/// \u2067", "/* \u202A */ x",
]


def rustc_unicode_version(work):
    src = os.path.join(work, "version.rs")
    with open(src, "w") as f:
        f.write('fn main() { let (a, b, c) = char::UNICODE_VERSION; println!("{a}.{b}.{c}"); }\n')
    exe = os.path.join(work, "version")
    subprocess.run(["rustc", "-o", exe, src], check=True, capture_output=True)
    return subprocess.run([exe], check=True, capture_output=True, text=True).stdout.strip()


def our_tables():
    """The version in the tables' head and the XID ranges."""
    with open(TABLES, encoding="utf-8") as f:
        text = f.read()
    version = re.search(r"Unicode ([0-9.]+)", text.split("\n", 1)[0]).group(1)
    ranges = {}
    for name in ("xid_start", "xid_continue"):
        # Rows of two code points, 3 bytes each, little-endian, packed into
        # string literals of octal escapes (unicode_tables.hpp).
        body = re.search(r"const char " + name + r"_rows\[\] =(.*?);", text, re.S).group(1)
        data = bytes(int(d, 8) for piece in re.findall(r'"([^"]*)"', body) for d in re.findall(r"\\([0-7]{1,3})", piece))
        points = [data[i] | data[i + 1] << 8 | data[i + 2] << 16 for i in range(0, len(data), 3)]
        ranges[name] = list(zip(points[0::2], points[1::2]))
    return version, ranges


def candidates(ranges):
    out = set(NAMED)
    for table in ranges.values():
        for a, b in table:
            out.update((a - 1, a, b, b + 1))
    return sorted(c for c in out if 0x80 <= c <= 0x10FFFF and not 0xD800 <= c <= 0xDFFF)


def compiler_identifiers(work, texts):
    """Which texts rustc reads as exactly one identifier: each in its own
    invocation of a macro that takes one."""
    lines = ["#![allow(uncommon_codepoints, mixed_script_confusables, confusable_idents)]",
             "macro_rules! one { ($i:ident) => {}; }"]
    first = len(lines) + 1
    lines += [f"one!({t});" for t in texts]
    lines.append("fn main() {}")
    src = os.path.join(work, "idents.rs")
    with open(src, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    p = subprocess.run(["rustc", "--edition", "2021", "--emit=metadata", "-o", os.path.join(work, "idents.rmeta"),
                        src], capture_output=True, text=True)
    bad = {int(m) - first for m in re.findall(r"^error[^\n]*\n\s*--> [^\n]*idents\.rs:(\d+):", p.stderr, re.M)}
    return [i not in bad for i in range(len(texts))]


def our_answers(dump, work, texts):
    joined = os.path.join(work, "ours.txt")
    with open(joined, "w", encoding="utf-8", newline="") as f:
        f.write("\x1e".join(texts))
    out = subprocess.run([dump, joined], capture_output=True, check=True).stdout.decode("utf-8")
    return [x.rstrip("\n") for x in out.split("===\n")[1:]]


def one_identifier(answer):
    m = re.match(r"I(\d+):", answer)
    return bool(m) and len(answer.encode("utf-8")) == m.end() + int(m.group(1)) + 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--dump", help="our lexer's dump program (built from dump.cpp)")
    args = parser.parse_args()
    bad = 0
    with tempfile.TemporaryDirectory() as work:
        compare.build(work, args.dump)
        dump = args.dump or os.path.join(work, "dump")

        theirs = rustc_unicode_version(work)
        ours, ranges = our_tables()
        print(f"rustc char::UNICODE_VERSION {theirs}, our tables {ours}")
        if theirs != ours:
            bad += 1

        chars = candidates(ranges)
        texts = [chr(c) for c in chars] + ["a" + chr(c) for c in chars]
        want = compiler_identifiers(work, texts)
        got = [one_identifier(a) for a in our_answers(dump, work, texts)]
        differ = [i for i in range(len(texts)) if want[i] != got[i]]
        # A character the compiler mistakes for a delimiter can upset the
        # lines around it: each difference is checked again on its own.
        differ = [i for i in differ if compiler_identifiers(work, [texts[i]])[0] != got[i]]
        for i in differ:
            print(f"MISMATCH U+{ord(texts[i][-1]):04X} {'after a' if len(texts[i]) > 1 else 'alone'}: "
                  f"compiler {'accepts' if want[i] else 'rejects'}, we {'accept' if got[i] else 'reject'}")
        print(f"{len(chars)} characters at the edges of the identifier tables, {len(differ)} mismatches")
        bad += len(differ)

        with ThreadPoolExecutor(4) as ex:
            want = [w for w, _ in ex.map(lambda a: compare.compiler(work, *a), enumerate(TEXTS))]
        got = our_answers(dump, work, TEXTS)
        for text, w, g in zip(TEXTS, want, got):
            if w != g:
                bad += 1
                print("MISMATCH", ascii(text))
                print("  compiler:", w)
                print("  ours    :", g)
        print(f"{len(TEXTS)} texts, {sum(w != g for w, g in zip(want, got))} mismatches")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
