//! Reads path patterns on stdin, one per line, and prints for each whether
//! the path-pattern compiler would accept it, with the expression compiled
//! by the Rust `regex` crate:
//!
//!   pattern<TAB>ok<TAB>expression<TAB>names      (names comma-joined)
//!   pattern<TAB>err<TAB><TAB>message
//!
//! The expression is built with the compiler's own rules; only the final
//! compile (and the capture names it reports) comes from the crate.

use std::io::{self, BufRead, Write};

const MAX_DYNAMIC_SEGMENTS: usize = 16;

struct Param<'a> {
    piece: String,
    following: &'a str,
    tail: bool,
}

fn parse_param(text: &str) -> Result<Param<'_>, String> {
    let malformed = || format!("pattern \"{}\" contains malformed dynamic segment", text);
    let mut depth = 0usize;
    let mut close = None;
    for (i, byte) in text.bytes().enumerate() {
        match byte {
            b'{' => depth += 1,
            b'}' => {
                depth = depth.checked_sub(1).ok_or_else(malformed)?;
                if depth == 0 {
                    close = Some(i);
                    break;
                }
            }
            _ => {}
        }
    }
    let close = close.ok_or_else(malformed)?;
    let inner = &text[1..close];
    let mut following = &text[close + 1..];
    let tail = following == "*";
    let (name, body) = match inner.find(':') {
        Some(colon) => {
            if tail {
                return Err("custom regex is not supported for tail match".to_string());
            }
            (&inner[..colon], &inner[colon + 1..])
        }
        None if tail => {
            following = "";
            (inner, ".*")
        }
        None => (inner, "[^/]+"),
    };
    Ok(Param { piece: format!("(?P<{}>{})", name, body), following, tail })
}

/// The expression for a pattern, or None for a plain pattern.
fn expression(pattern: &str) -> Result<Option<String>, String> {
    if !pattern.contains('{') && !pattern.ends_with('*') {
        return Ok(None);
    }
    let mut re = String::from("(?s-m)^");
    let mut count = 0usize;
    let mut has_tail = false;
    let mut rest = pattern;
    while let Some(open) = rest.find('{') {
        re.push_str(&regex::escape(&rest[..open]));
        let param = parse_param(&rest[open..])?;
        has_tail |= param.tail;
        re.push_str(&param.piece);
        rest = param.following;
        count += 1;
    }
    // An unnamed tail ("/files/*") leaves its trailing text out.
    if !rest.ends_with('*') {
        re.push_str(&regex::escape(rest));
    }
    if count > MAX_DYNAMIC_SEGMENTS {
        return Err(format!("Only {} dynamic segments are allowed, provided: {}", MAX_DYNAMIC_SEGMENTS, count));
    }
    let mut re = format!("({})", re);
    if !has_tail {
        re.push('$');
    }
    Ok(Some(re))
}

fn answer(pattern: &str) -> String {
    match expression(pattern) {
        Err(message) => format!("{}\terr\t\t{}", pattern, message),
        Ok(None) => format!("{}\tok\t\t", pattern),
        Ok(Some(re)) => match regex::Regex::new(&re) {
            Ok(compiled) => {
                let names: Vec<&str> = compiled.capture_names().flatten().collect();
                format!("{}\tok\t{}\t{}", pattern, re, names.join(","))
            }
            Err(error) => {
                let text = error.to_string();
                let last = text.lines().last().unwrap_or("").trim();
                let last = last.strip_prefix("error: ").unwrap_or(last);
                format!("{}\terr\t\tWrong path pattern: \"{}\" {}", pattern, pattern, last)
            }
        },
    }
}

fn main() {
    let stdin = io::stdin();
    let stdout = io::stdout();
    let mut out = io::BufWriter::new(stdout.lock());
    for line in stdin.lock().split(b'\n') {
        let line = line.expect("reading stdin");
        let result = match std::str::from_utf8(&line) {
            Ok(pattern) => answer(pattern),
            Err(_) => format!("{}\terr\t\tinput is not UTF-8", String::from_utf8_lossy(&line)),
        };
        writeln!(out, "{}", result).expect("writing stdout");
    }
}
