//! Tests of the glue on its own: its table of the protocol's numbers
//! against the core's definition of them.

use std::fmt::Write as _;

/// `(macro, first argument, second argument)` of each entry line of a
/// `.def` text (`VELMOR_X(a, b)`, `VELMOR_X(a)`), comments and preprocessor
/// lines skipped.
fn entries(text: &str) -> Vec<(String, String, String)> {
    let mut out = Vec::new();
    for line in text.lines() {
        let line = line.split("//").next().unwrap_or("").trim();
        let Some((name, rest)) = line.split_once('(') else { continue };
        if !name.starts_with("VELMOR_") || line.starts_with('#') {
            continue;
        }
        let inner = rest.strip_suffix(')').unwrap_or_else(|| panic!("malformed entry `{}`", line));
        let (a, b) = match inner.rsplit_once(", ") {
            Some((a, b)) if !inner.starts_with('\'') => (a.to_string(), b.to_string()),
            _ => (inner.to_string(), String::new()),
        };
        out.push((name.to_string(), a, b));
    }
    out
}

/// `CallSite` as `CALL_SITE`.
fn screaming(name: &str) -> String {
    let mut out = String::new();
    for (i, c) in name.chars().enumerate() {
        if c.is_ascii_uppercase() && i > 0 {
            out.push('_');
        }
        out.push(c.to_ascii_uppercase());
    }
    out
}

/// The text of `wire_table.rs` that the two definitions give.
fn table(records: &str, wire: &str) -> String {
    let mut out = String::from(
        "// The numbers of the bridge's protocol, generated from\n\
         // platform/tokens/record.def and codegen/src/host/wire.def by the test\n\
         // `the_wire_table_is_the_cores_definition` (`VELMOR_BLESS=1 cargo test -p\n\
         // velmor_web_codegen_host` writes it anew): do not edit.\n\n",
    );
    let mut punct = String::new();
    for (kind, a, b) in entries(records).into_iter().chain(entries(wire)) {
        let _ = match kind.as_str() {
            "VELMOR_RECORD" | "VELMOR_WIRE_TAG" => writeln!(out, "pub const TAG_{}: u8 = {};", screaming(&a), b),
            "VELMOR_DELIMITER" => writeln!(out, "pub const {}: u8 = {};", screaming(&a), b),
            "VELMOR_WIRE_VERSION" => writeln!(out, "pub const VERSION: u8 = {};", a),
            "VELMOR_WIRE_PART" => writeln!(out, "pub const PART_{}: u32 = {};", screaming(&a), b),
            "VELMOR_WIRE_STATUS" => writeln!(out, "pub const STATUS_{}: u8 = {};", screaming(&a), b),
            "VELMOR_WIRE_HEAD" => writeln!(out, "pub const HEAD_{}: u8 = {};", screaming(&a), b),
            "VELMOR_WIRE_SPAN" => writeln!(out, "pub const SPAN_{}: u32 = {};", screaming(&a), b),
            "VELMOR_WIRE_SPAN_BITS" => writeln!(out, "pub const SPAN_BITS: u32 = {};", a),
            "VELMOR_PUNCT" => {
                // 'c' or '\'': a character that needs no escape in a byte string.
                let c = a.strip_prefix('\'').and_then(|a| a.strip_suffix('\'')).expect(&a);
                let c = c.strip_prefix('\\').unwrap_or(c);
                assert!(c.len() == 1 && c != "\\" && c != "\"", "punct {}", a);
                punct.push_str(c);
                Ok(())
            }
            other => panic!("unknown entry {}", other),
        };
    }
    let _ = writeln!(out, "/// The characters a Punct may have.");
    let _ = writeln!(out, "pub const PUNCT_CHARS: &[u8] = b\"{}\";", punct);
    out
}

#[test]
fn the_wire_table_is_the_cores_definition() {
    let expected = table(include_str!("../../../platform/tokens/record.def"), include_str!("../../src/host/wire.def"));
    let path = concat!(env!("CARGO_MANIFEST_DIR"), "/src/wire_table.rs");
    if std::env::var_os("VELMOR_BLESS").is_some() {
        std::fs::write(path, &expected).expect("wire_table.rs written");
    }
    let actual = std::fs::read_to_string(path).unwrap_or_default();
    assert!(
        actual == expected,
        "codegen/host/src/wire_table.rs is not what the core's .def files give; VELMOR_BLESS=1 \
         cargo test -p velmor_web_codegen_host writes it anew. Expected:\n{}",
        expected
    );
}
