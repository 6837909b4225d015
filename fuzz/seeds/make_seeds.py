#!/usr/bin/env python3
"""Rebuilds the seed corpora in fuzz/seeds/<target>/ from the unit tests.

Run from anywhere: python3 fuzz/seeds/make_seeds.py. Each seed is named by the
SHA-1 of its bytes, as libFuzzer names the inputs it keeps, so rerunning the
script only adds what is new. Files already there are left alone.
"""
import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
SEEDS = ROOT / "fuzz" / "seeds"


def macro_names():
    """The macros in the order of the core's table (codegen/src/macros.def,
    the methods' lines from codegen/src/route/methods.def): the first byte
    of an expand seed is an index into it."""
    names = []
    for line in (ROOT / "codegen/src/macros.def").read_text().splitlines():
        if line.startswith("VELMOR_MACRO("):
            names.append(line[len("VELMOR_MACRO("):].split(",")[0])
        elif line.startswith("#include") and "methods.def" in line:
            for row in (ROOT / "codegen/src/route/methods.def").read_text().splitlines():
                if row.startswith("VELMOR_METHOD("):
                    names.append(row.rstrip(")").split(",")[2].strip())
    return names


MACROS = macro_names()
MAX_SEED = 4096

SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"',
                  "'": "'", "?": "?", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def cpp_literals(source: str):
    """Yields the values of the string literals of a C++ source, with adjacent
    literals joined as the compiler joins them."""
    i, n = 0, len(source)
    pending = None
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
            continue
        if source.startswith("/*", i):
            j = source.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        if c == "'" and not (i > 0 and (source[i - 1].isalnum())):
            # a character literal: skip it
            j = i + 1
            while j < n and source[j] != "'":
                j += 2 if source[j] == "\\" else 1
            i = j + 1
            continue
        raw = re.match(r'(?:u8)?R"([^()\\ ]{0,16})\(', source[i:i + 24])
        if raw and (i == 0 or not (source[i - 1].isalnum() or source[i - 1] == "_")):
            end = ')' + raw.group(1) + '"'
            start = i + raw.end()
            j = source.find(end, start)
            if j < 0:
                break
            value = source[start:j]
            pending = value if pending is None else pending + value
            i = j + len(end)
            continue
        if c == '"' or (source.startswith('u8"', i) and (i == 0 or not source[i - 1].isalnum())):
            j = i + (3 if c != '"' else 1)
            out = []
            while j < n and source[j] != '"':
                if source[j] == "\\" and j + 1 < n:
                    e = source[j + 1]
                    if e == "x":
                        m = re.match(r"[0-9a-fA-F]+", source[j + 2:])
                        out.append(chr(int(m.group(0), 16)) if m else "x")
                        j += 2 + (len(m.group(0)) if m else 0)
                        continue
                    if e in "uU":
                        width = 4 if e == "u" else 8
                        try:
                            out.append(chr(int(source[j + 2:j + 2 + width], 16)))
                        except ValueError:
                            pass
                        j += 2 + width
                        continue
                    m = re.match(r"[0-7]{1,3}", source[j + 1:])
                    if m:
                        out.append(chr(int(m.group(0), 8)))
                        j += 1 + len(m.group(0))
                        continue
                    out.append(SIMPLE_ESCAPES.get(e, e))
                    j += 2
                    continue
                out.append(source[j])
                j += 1
            value = "".join(out)
            pending = value if pending is None else pending + value
            i = j + 1
            continue
        if not c.isspace() and pending is not None:
            yield pending
            pending = None
        i += 1
    if pending is not None:
        yield pending


def encode(text: str) -> bytes:
    # \x80..\xff written as \xNN in a test stands for that byte, not a code point.
    out = bytearray()
    for ch in text:
        out += bytes([ord(ch)]) if 0x80 <= ord(ch) <= 0xFF else ch.encode("utf-8", "surrogatepass")
    return bytes(out)


def literals_of(*globs):
    found = []
    for pattern in globs:
        for path in sorted(ROOT.glob(pattern)):
            found.extend(cpp_literals(path.read_text(encoding="utf-8", errors="replace")))
    return found


def looks_like_rust(text: str) -> bool:
    return bool(re.search(r"\b(fn|mod|struct|impl|let|use|enum|trait|match|if|loop)\b|#\[", text))


def looks_like_item(text: str) -> bool:
    return bool(re.match(r"\s*(#\[|#!\[|///|pub|async|fn|const|unsafe|mod|extern|struct)", text))


def write(target: str, seeds):
    folder = SEEDS / target
    folder.mkdir(parents=True, exist_ok=True)
    added = 0
    for seed in seeds:
        if not seed or len(seed) > MAX_SEED:
            continue
        path = folder / hashlib.sha1(seed).hexdigest()
        if not path.exists():
            path.write_bytes(seed)
            added += 1
    print(f"{target}: {added} new, {len(list(folder.iterdir()))} in all")


def with_runs(text: str) -> bytes:
    """A resource input that stands for `text` (fuzz/resource.cpp): 0xFF,
    then each run of one character written once, then 0xFF and how many
    times more (two bytes, little-endian, at most 65535 a time)."""
    out = bytearray(b"\xff")
    i = 0
    while i < len(text):
        j = i
        while j < len(text) and text[j] == text[i]:
            j += 1
        out += encode(text[i])
        more = j - i - 1
        while more > 3:
            n = min(more, 0xFFFF)
            out += b"\xff" + n.to_bytes(2, "little")
            more -= n
        out += encode(text[i]) * more
        i = j
    return bytes(out)


def long_patterns():
    """Static texts around the regex engine's size limit (10 MiB of program,
    32 bytes a byte of literal text), beside segments of each kind, and as
    long a pattern as check_pattern leaves uncompiled (1 MiB less)."""
    segments = "".join("/{p%d}" % i for i in range(16))
    edge = 10 * 2**20 // 32
    shapes = ["/" + "a" * n + "/{id}" for n in (edge - 90, edge - 80, edge)]
    shapes += ["/" + "\u65e5" * (edge // 3) + "/{id}", segments + "a" * (edge - 2**15 - len(segments)),
               "/" + "a" * edge + "/{rest}*", "/{id}/" + "a" * edge + "*", "/{id:\\d+}/" + "a" * edge]
    return [with_runs(s) for s in shapes]


def hostile_shapes():
    """Deep nesting and long lists of the shapes the syntax layer must take in
    linear time and within its stack budget, cut to fit a seed."""
    def nest(n, o, i, c):
        return o * n + i + c * n
    shapes = [
        "type T = " + nest(600, "(", "u8", ")") + ";",
        "type T = " + nest(300, "Vec<", "u8", ">") + ";",
        "fn f<T: " + nest(200, "Iterator<Item: ", "Copy", ">") + ">() {}",
        "type T = " + nest(150, "<", "T", " as X>::Y") + ";",
        "type T = " + nest(100, "Box<dyn Fn(", "u8", ")>") + ";",
        nest(300, "mod m { ", "fn f() {}", " }"),
        "const C: u8 = " + nest(600, "f(", "1", ")") + ";",
        "const C: u8 = " + "- " * 1500 + "1;",
        "fn f() { " + "|x| " * 800 + "x }",
        "fn f() { " + nest(600, "{", "", "}") + " }",
        "fn f(" + nest(600, "(", "x", ")") + ": u8) {}",
        "use " + nest(600, "{", "a", "}") + ";",
        "#[a" + nest(600, "(", "", ")") + "] fn f() {}",
        "fn f() { if a {}" + " else if a {}" * 250 + " }",
        "mod m { " + "fn f() {} " * 350 + "}",
        "fn f() { a" + " + a" * 900 + "; }",
        "fn f<" + "T: Copy, " * 350 + ">() where " + "T: Copy, " * 100 + "{}",
    ]
    return [s.encode() for s in shapes]


def main():
    rust_files = [p.read_bytes() for p in sorted(ROOT.glob("tests/ui/**/*.rs"))]
    rust_files += [p.read_bytes() for p in sorted(ROOT.glob("examples/**/*.rs"))]
    rust_files += [p.read_bytes() for p in sorted(ROOT.glob("support/velmor_web/src/*.rs"))]

    syntax_snippets = [encode(t) for t in literals_of("tests/syntax/*.cpp") if looks_like_rust(t)]
    lexer_snippets = [encode(t) for t in literals_of("tests/tokens/*.cpp")]
    codegen = [t for t in literals_of("tests/codegen/*.cpp", "tests/host/*.cpp")]
    write("lexer", rust_files + lexer_snippets + syntax_snippets[:100])
    write("syntax", rust_files + syntax_snippets + hostile_shapes())

    # Path patterns: the differential list, the pattern literals of the router tests.
    listed = []
    for line in (ROOT / "tests/regex_oracle/patterns.txt").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("## "):
            listed.append(line)
    router = [t for t in literals_of("tests/router/*.cpp") if t and len(t) <= 256 and "\n" not in t]
    write("resource", [encode(t) for t in listed + router] + long_patterns())
    regexes = [t for t in literals_of("tests/regex/*.cpp") if t and len(t) <= 256]
    write("regex_parse", [encode(t) for t in regexes] + [encode("^" + t + "$") for t in listed[:200]])

    # Expansions: every argument text of the codegen tests with a handler, and
    # every item with arguments that suit its macro.
    items = [t for t in codegen if looks_like_item(t)]
    args = [t for t in codegen if not looks_like_item(t) and len(t) < 200 and ("\"" in t or "=" in t)]
    handler = "async fn index() -> String { String::new() }"
    expand = []
    for a in sorted(set(args)):
        for index in (MACROS.index("route"), MACROS.index("get"), MACROS.index("scope")):
            expand.append(bytes([index]) + encode(a) + b"\0" + encode(handler))
    for item in sorted(set(items)):
        if item.lstrip().startswith(("mod", "pub mod", "#[scope")) or " mod " in item:
            expand.append(bytes([MACROS.index("scope")]) + b'"/api"\0' + encode(item))
        for name, a in (("route", '"/a", method = "GET", method = "CUSTOM"'), ("routes", ""),
                        ("get", '"/users/{id}"'), ("main", ""), ("test", "")):
            expand.append(bytes([MACROS.index(name)]) + encode(a) + b"\0" + encode(item))
    for index in range(len(MACROS)):
        expand.append(bytes([index]) + b'"/{a}/{b:\\d+}", name = "n", guard = "g", wrap = "W"\0' + encode(handler))
    write("expand", expand)


if __name__ == "__main__":
    main()
