// A function-like proc macro that lexes texts with the compiler's own
// `str::parse::<TokenStream>` and writes what it gets, one case per record.
// Input: the file named by PROBE_IN, cases separated by U+001E.
// Output: the file named by PROBE_OUT, per case "===" and one line: tokens as
// I<len>:<ident>, P:<char><J|A>, L<len>:<literal>, delimiters; or ERR.
extern crate proc_macro;
use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};
use std::fmt::Write;

fn dump(ts: TokenStream, out: &mut String) {
    for tt in ts {
        match tt {
            TokenTree::Ident(i) => {
                let t = i.to_string();
                write!(out, "I{}:{} ", t.len(), t).unwrap();
            }
            TokenTree::Punct(p) => {
                let s = if p.spacing() == Spacing::Joint { "J" } else { "A" };
                write!(out, "P:{}{} ", p.as_char(), s).unwrap();
            }
            TokenTree::Literal(l) => {
                let t = l.to_string();
                write!(out, "L{}:{} ", t.len(), t).unwrap();
            }
            TokenTree::Group(g) => {
                let (o, c) = match g.delimiter() {
                    Delimiter::Parenthesis => ("(", ")"),
                    Delimiter::Brace => ("{", "}"),
                    Delimiter::Bracket => ("[", "]"),
                    Delimiter::None => ("<<", ">>"),
                };
                write!(out, "{} ", o).unwrap();
                dump(g.stream(), out);
                write!(out, "{} ", c).unwrap();
            }
        }
    }
}

#[proc_macro]
pub fn probe(_input: TokenStream) -> TokenStream {
    let data = std::fs::read_to_string(std::env::var("PROBE_IN").unwrap()).unwrap();
    let mut out = String::new();
    for case in data.split('\u{1e}') {
        out.push_str("===\n");
        match std::panic::catch_unwind(|| case.parse::<TokenStream>()) {
            Ok(Ok(ts)) => {
                let mut s = String::new();
                dump(ts, &mut s);
                out.push_str(&s);
                out.push('\n');
            }
            _ => out.push_str("ERR\n"),
        }
    }
    std::fs::write(std::env::var("PROBE_OUT").unwrap(), out).unwrap();
    TokenStream::new()
}
