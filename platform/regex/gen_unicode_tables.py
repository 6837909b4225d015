#!/usr/bin/env python3
"""Generates unicode_tables.cpp from the Unicode Character Database.

Usage: gen_unicode_tables.py [UCD_DIR] > unicode_tables.cpp
UCD_DIR defaults to /usr/share/unicode (Debian package unicode-data).

The build does not run this script; the generated file is committed. Every
set is a sorted list of disjoint, non-adjacent code point ranges with the
surrogates removed. Names are stored normalised the way property lookups
normalise them (see normalize()), so lookups are a binary search.
"""

import os
import re
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
MAX = 0x10FFFF


def path(*parts):
    return os.path.join(UCD, *parts)


def data_lines(name):
    with open(name, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def parse_cps(text):
    if ".." in text:
        lo, hi = text.split("..")
        return int(lo, 16), int(hi, 16)
    cp = int(text, 16)
    return cp, cp


def normalize(name):
    """Loose matching of property names and values: drop spaces, '_' and
    '-', fold ASCII case, drop non-ASCII, ignore a leading "is"."""
    start = 2 if name[:2].lower() == "is" else 0
    out = []
    for ch in name[start:]:
        if ch in " _-":
            continue
        if "A" <= ch <= "Z":
            out.append(ch.lower())
        elif ord(ch) <= 0x7F:
            out.append(ch)
    result = "".join(out)
    if start == 2 and result == "c":
        result = "isc"
    return result


def canon(ranges):
    """Sorted, merged, surrogate-free ranges."""
    cps = sorted(ranges)
    out = []
    for lo, hi in cps:
        if out and lo <= out[-1][1] + 1:
            if hi > out[-1][1]:
                out[-1] = (out[-1][0], hi)
        else:
            out.append((lo, hi))
    result = []
    for lo, hi in out:
        if hi < 0xD800 or lo > 0xDFFF:
            result.append((lo, hi))
            continue
        if lo < 0xD800:
            result.append((lo, 0xD7FF))
        if hi > 0xDFFF:
            result.append((0xE000, hi))
    return result


def complement(ranges):
    out = []
    nxt = 0
    for lo, hi in ranges:
        if lo > nxt:
            out.append((nxt, lo - 1))
        nxt = hi + 1
    if nxt <= MAX:
        out.append((nxt, MAX))
    return canon(out)


def grouped(name):
    """Ranges per value for a file of 'cps ; value' lines."""
    groups = {}
    for fields in data_lines(name):
        groups.setdefault(fields[1], []).append(parse_cps(fields[0]))
    return groups


# --- aliases ---------------------------------------------------------------

property_aliases = {}  # normalised alias -> canonical property name
for fields in data_lines(path("PropertyAliases.txt")):
    for alias in fields:
        property_aliases[normalize(alias)] = fields[1]

value_aliases = {}  # property short name -> {normalised alias -> canonical}
for fields in data_lines(path("PropertyValueAliases.txt")):
    prop = fields[0]
    if prop == "ccc":
        names = fields[2:]
        canonical = fields[3]
    else:
        names = fields[1:]
        canonical = fields[2]
    table = value_aliases.setdefault(prop, {})
    for alias in names:
        table[normalize(alias)] = canonical

# --- sets ------------------------------------------------------------------

gencat = {}
for value, ranges in grouped(path("extracted", "DerivedGeneralCategory.txt")).items():
    gencat[value] = ranges
gc_long = {}
for fields in data_lines(path("PropertyValueAliases.txt")):
    if fields[0] == "gc":
        gc_long[fields[1]] = fields[2]
gencat_sets = {}
for short, ranges in gencat.items():
    gencat_sets[gc_long[short]] = canon(ranges)
groups = {
    "C": ["Cc", "Cf", "Cn", "Co", "Cs"],
    "L": ["Lu", "Ll", "Lt", "Lm", "Lo"],
    "LC": ["Ll", "Lt", "Lu"],
    "M": ["Mn", "Mc", "Me"],
    "N": ["Nd", "Nl", "No"],
    "P": ["Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po"],
    "S": ["Sm", "Sc", "Sk", "So"],
    "Z": ["Zs", "Zl", "Zp"],
}
for group, members in groups.items():
    ranges = []
    for m in members:
        ranges += gencat.get(m, [])
    gencat_sets[gc_long[group]] = canon(ranges)
gencat_sets["Any"] = canon([(0, MAX)])
gencat_sets["Assigned"] = complement(gencat_sets["Unassigned"])
gencat_sets["ASCII"] = canon([(0, 0x7F)])

sc_long = {}
for fields in data_lines(path("PropertyValueAliases.txt")):
    if fields[0] == "sc":
        sc_long[fields[1]] = fields[2]
scripts = {}
for value, ranges in grouped(path("Scripts.txt")).items():
    scripts[value] = canon(ranges)

script_of = {}  # for script extensions: default is the script itself
scx_ranges = {name: list(r) for name, r in scripts.items()}
explicit = []
for fields in data_lines(path("ScriptExtensions.txt")):
    lo, hi = parse_cps(fields[0])
    explicit.append((lo, hi, fields[1].split()))
# Remove explicit ranges from the defaults, then add them to each listed script.
explicit_set = canon([(lo, hi) for lo, hi, _ in explicit])


def subtract(a, b):
    out = []
    bi = 0
    for lo, hi in a:
        cur = lo
        while bi < len(b) and b[bi][1] < cur:
            bi += 1
        j = bi
        while j < len(b) and b[j][0] <= hi:
            if b[j][0] > cur:
                out.append((cur, b[j][0] - 1))
            cur = max(cur, b[j][1] + 1)
            j += 1
        if cur <= hi:
            out.append((cur, hi))
    return out


for name in scx_ranges:
    scx_ranges[name] = subtract(canon(scx_ranges[name]), explicit_set)
for lo, hi, shorts in explicit:
    for short in shorts:
        scx_ranges.setdefault(sc_long[short], []).append((lo, hi))
scx_sets = {name: canon(r) for name, r in scx_ranges.items()}

binary = {}
for source in [path("PropList.txt"), path("DerivedCoreProperties.txt"),
               path("emoji", "emoji-data.txt")]:
    for fields in data_lines(source):
        if len(fields) != 2:
            continue  # enumerated properties in DerivedCoreProperties
        binary.setdefault(fields[1], []).append(parse_cps(fields[0]))
for fields in data_lines(path("extracted", "DerivedBinaryProperties.txt")):
    if fields[1] == "Bidi_Mirrored":
        binary.setdefault("Bidi_Mirrored", []).append(parse_cps(fields[0]))
binary_sets = {name: canon(r) for name, r in binary.items()}

ages = []
age_groups = grouped(path("DerivedAge.txt"))
age_alias = {}
for fields in data_lines(path("PropertyValueAliases.txt")):
    if fields[0] == "age" and fields[1] != "NA":
        age_alias[fields[1]] = fields[2]
ordered = sorted(age_groups, key=lambda v: tuple(int(x) for x in v.split(".")))
age_sets = {}
acc = []
for version in ordered:
    acc += age_groups[version]
    age_sets[age_alias[version]] = canon(acc)  # cumulative: assigned up to this version


def break_sets(filename, prop):
    long_names = {}
    for alias, canonical in value_aliases[prop].items():
        long_names[alias] = canonical
    out = {}
    for value, ranges in grouped(filename).items():
        out[long_names[normalize(value)]] = canon(ranges)
    return out


gcb_sets = break_sets(path("auxiliary", "GraphemeBreakProperty.txt"), "GCB")
wb_sets = break_sets(path("auxiliary", "WordBreakProperty.txt"), "WB")
sb_sets = break_sets(path("auxiliary", "SentenceBreakProperty.txt"), "SB")

perl_word = canon(binary["Alphabetic"] + gencat["Mn"] + gencat["Mc"] + gencat["Me"]
                  + gencat["Nd"] + gencat["Pc"] + binary["Join_Control"])
perl_space = binary_sets["White_Space"]
perl_digit = gencat_sets["Decimal_Number"]

# Simple case folding orbits: every member maps to the next larger member,
# the largest to the smallest.
fold_to = {}
for fields in data_lines(path("CaseFolding.txt")):
    if fields[1] in ("C", "S"):
        fold_to[int(fields[0], 16)] = int(fields[2], 16)
orbits = {}
for c, f in fold_to.items():
    orbits.setdefault(f, {f}).add(c)
orbit_next = {}
for members in orbits.values():
    ms = sorted(members)
    for i, m in enumerate(ms):
        orbit_next[m] = ms[(i + 1) % len(ms)]

# --- output ----------------------------------------------------------------

all_ranges = []


def emit_sets(sets):
    entries = []
    for name in sorted(sets):
        ranges = sets[name]
        begin = len(all_ranges)
        all_ranges.extend(ranges)
        entries.append((name, begin, len(all_ranges)))
    return entries


out = []
w = out.append
w("// Generated by platform/regex/gen_unicode_tables.py from the Unicode")
w("// Character Database; do not edit. Regenerate with:")
w("//   python3 platform/regex/gen_unicode_tables.py > platform/regex/unicode_tables.cpp")
w('#include "platform/regex/unicode_tables.hpp"')
w("")
w("namespace velmor::regex::unicode {")
w("")
w("// clang-format off")

set_groups = [
    ("kGeneralCategories", gencat_sets),
    ("kScripts", scripts_named := {sc_long[k] if k in sc_long else k: v for k, v in scripts.items()}),
    ("kScriptExtensions", scx_sets),
    ("kBinaryProperties", binary_sets),
    ("kAges", age_sets),
    ("kGraphemeClusterBreaks", gcb_sets),
    ("kWordBreaks", wb_sets),
    ("kSentenceBreaks", sb_sets),
]
entries = {}
for table, sets in set_groups:
    entries[table] = emit_sets(sets)
singles = {}
for name, ranges in [("kPerlWord", perl_word), ("kPerlSpace", perl_space),
                     ("kPerlDigit", perl_digit)]:
    begin = len(all_ranges)
    all_ranges.extend(ranges)
    singles[name] = (begin, len(all_ranges))

# The ranges as one string of bytes: a compiler reads a string literal many
# times faster than an initializer of tens of thousands of elements.
range_bytes = bytearray()
for lo, hi in all_ranges:
    range_bytes += lo.to_bytes(3, "little") + hi.to_bytes(3, "little")
w("const char kRangeBytes[] =")
for i in range(0, len(range_bytes), 48):
    # Every byte is an escape, so the shortest octal form is never followed
    # by a digit that would extend it.
    w('"' + "".join("\\%o" % b for b in range_bytes[i:i + 48]) + '"')
w(";")
w("const size_t kRangeCount = %d;" % len(all_ranges))
w("")
for table, _ in set_groups:
    w("const NamedSet %s[] = {" % table)
    for name, begin, end in entries[table]:
        w('{"%s",%d,%d},' % (name, begin, end))
    w("};")
    w("const size_t %sCount = sizeof(%s) / sizeof(%s[0]);" % (table, table, table))
    w("")
for name, (begin, end) in singles.items():
    w("const RangeSlice %s = {%d, %d};" % (name, begin, end))
w("")


def emit_aliases(table, mapping):
    w("const Alias %s[] = {" % table)
    for alias in sorted(mapping):
        w('{"%s","%s"},' % (alias, mapping[alias]))
    w("};")
    w("const size_t %sCount = sizeof(%s) / sizeof(%s[0]);" % (table, table, table))
    w("")


emit_aliases("kPropertyNames", property_aliases)
emit_aliases("kGeneralCategoryValues", value_aliases["gc"])
emit_aliases("kScriptValues", value_aliases["sc"])
emit_aliases("kAgeValues", {k: v for k, v in value_aliases["age"].items() if v != "Unassigned"})
emit_aliases("kGraphemeClusterBreakValues", value_aliases["GCB"])
emit_aliases("kWordBreakValues", value_aliases["WB"])
emit_aliases("kSentenceBreakValues", value_aliases["SB"])

w("const FoldLink kCaseOrbit[] = {")
line = []
for c in sorted(orbit_next):
    line.append("{0x%X,0x%X}," % (c, orbit_next[c]))
    if len(line) == 8:
        w("".join(line))
        line = []
if line:
    w("".join(line))
w("};")
w("const size_t kCaseOrbitCount = sizeof(kCaseOrbit) / sizeof(kCaseOrbit[0]);")
w("")
w("// clang-format on")
w("")
w("}  // namespace velmor::regex::unicode")
print("\n".join(out))
