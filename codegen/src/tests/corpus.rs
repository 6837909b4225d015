//! The glue's session, the code that ships, over the fuzz target's corpus
//! (`fuzz/seeds/expand`): on the tokens the core's lexer makes of each case
//! (a model of the compiler's, `model.rs`), it must send what the C++ host
//! of the fuzz target sends (the core's responses are the same, byte for
//! byte), build what the macro's entry gives on the whole streams, and
//! refuse every corruption of a response with the C++ host's words.
use std::panic::{self, AssertUnwindSafe};
use std::path::Path;

use super::glue::session::{Built, Session};
use super::hooks::Case;
use super::model::{self, Delimiter, Dump, Spacing, TokenStream, TokenTree};
use velmor_web_codegen_host::wire;

/// A case of the corpus, read as the fuzz target reads its input: the first
/// byte picks the macro, the rest is "ARGS\0ITEM" (no NUL: the item alone).
struct Seed {
    name: String,
    macro_index: u32,
    macro_name: String,
    args: &'static str,
    item: &'static str,
}

fn seeds() -> Vec<Seed> {
    let names = super::macro_names();
    let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("fuzz/seeds/expand");
    let mut files: Vec<_> = std::fs::read_dir(&dir).expect("the corpus").map(|e| e.expect("an entry").path()).collect();
    files.sort();
    let mut out = Vec::new();
    for file in files {
        let data = std::fs::read(&file).expect("a seed");
        let Some((&first, rest)) = data.split_first() else { continue };
        // Texts that are not UTF-8 do not lex: the target skips them too.
        let Ok(rest) = std::str::from_utf8(rest) else { continue };
        let (args, item) = rest.split_once('\0').unwrap_or(("", rest));
        out.push(Seed {
            name: file.file_name().unwrap().to_string_lossy().into_owned(),
            macro_index: first as u32 % names.len() as u32,
            macro_name: names[first as usize % names.len()].clone(),
            args: Box::leak(args.to_string().into_boxed_str()),
            item: Box::leak(item.to_string().into_boxed_str()),
        });
    }
    out
}

/// What the core made of a case (the info of corpus_case.cpp).
struct Core {
    args: TokenStream,
    item: TokenStream,
    parses: bool,
    direct: Result<TokenStream, String>,
    response: Vec<u8>,
}

fn core_of(seed: &Seed) -> Option<(Case, Core)> {
    let case = Case::new(seed.macro_index, seed.args, seed.item)?;
    let bytes = case.info.clone();
    let mut at = 1;
    let mut r = Dump { bytes: &bytes, at: &mut at };
    let count = r.u32() as usize;
    let mut texts = Vec::with_capacity(count + 1);
    texts.push(None);
    for _ in 0..count {
        let (text, begin, end) = (r.u32(), r.u32() as usize, r.u32() as usize);
        let source = if text == 0 { seed.args } else { seed.item };
        texts.push(source.get(begin..end));
    }
    let text_of = |id: u32| texts.get(id as usize).copied().flatten();
    let args = model::read_dump(&bytes, &mut at, &text_of);
    let item = model::read_dump(&bytes, &mut at, &text_of);
    let mut r = Dump { bytes: &bytes, at: &mut at };
    let parses = r.u8() == 1;
    let direct = if r.u8() == 0 {
        Ok(model::read_dump(&bytes, &mut at, &text_of))
    } else {
        Err(Dump { bytes: &bytes, at: &mut at }.text())
    };
    let response = Dump { bytes: &bytes, at: &mut at }.bytes();
    assert_eq!(at, bytes.len());
    Some((case, Core { args, item, parses, direct, response }))
}

/// Every token of a stream, groups opened and closed, as text with the
/// spans the fuzz target compares: a leaf's, and a group's whole span
/// (that of a delimiter the core made is not carried).
fn flat(stream: &TokenStream, out: &mut Vec<String>) {
    for tree in &stream.0 {
        match tree {
            TokenTree::Ident(i) => out.push(format!("{}@{}", i, i.span().id)),
            TokenTree::Punct(p) => {
                let joint = if p.spacing() == Spacing::Joint { "J" } else { "" };
                out.push(format!("{}{}@{}", p.as_char(), joint, p.span().id))
            }
            TokenTree::Literal(l) => out.push(format!("{}@{}", l, l.span().id)),
            TokenTree::Group(g) => {
                let (open, close) = match g.delimiter() {
                    Delimiter::Parenthesis => ("(", ")"),
                    Delimiter::Brace => ("{", "}"),
                    Delimiter::Bracket => ("[", "]"),
                    Delimiter::None => ("«", "»"),
                };
                out.push(format!("{}@{}", open, g.span().id));
                flat(&g.stream(), out);
                out.push(close.to_string());
            }
        }
    }
}

fn flattened(stream: &TokenStream) -> Vec<String> {
    let mut out = Vec::new();
    flat(stream, &mut out);
    out
}

/// The glue's response to a case and what it builds of it.
fn through_the_glue(seed: &Seed, core: &Core) -> (Vec<u8>, Result<Built, String>) {
    let (mut session, buffer) = Session::run(&seed.macro_name, core.args.clone(), core.item.clone());
    let response = buffer.expect("a response").bytes().to_vec();
    let built = session.build(&response);
    (response, built)
}

#[test]
fn the_glue_expands_the_corpus_as_the_entries_do() {
    let seeds = seeds();
    let mut checked = 0;
    for seed in &seeds {
        let Some((_case, core)) = core_of(seed) else { continue };
        let (response, built) = through_the_glue(seed, &core);
        assert!(response == core.response, "{}: the glue's response is not the C++ host's", seed.name);
        let built = match built {
            Ok(built) => built,
            Err(e) => panic!("{}: the glue refuses the core's response: {}", seed.name, e),
        };
        if let Built::Fatal(message) = &built {
            assert!(!message.starts_with("internal error"), "{}: {}", seed.name, message);
        }
        // The compiler calls a macro only on an item it parsed; only then
        // must reading lazily give what the entry gives on the whole.
        if !core.parses {
            continue;
        }
        match (&built, &core.direct) {
            (Built::Fatal(a), Err(b)) => assert_eq!(a, b, "{}", seed.name),
            (Built::Stream(a), Ok(b)) => assert_eq!(flattened(a), flattened(b), "{}", seed.name),
            (Built::Fatal(a), Ok(_)) => panic!("{}: fatal `{}`, the entry expands", seed.name, a),
            (Built::Stream(_), Err(b)) => panic!("{}: an expansion, the entry's is fatal `{}`", seed.name, b),
        }
        checked += 1;
    }
    eprintln!("compared {} of {}", checked, seeds.len());
    assert!(checked > seeds.len() / 4, "only {} of {} cases compared", checked, seeds.len());
}

/// Corruptions of an ok response: every header field, truncations, and
/// each field of the first records in turn.
fn corruptions(response: &[u8]) -> Vec<(String, Vec<u8>)> {
    let mut out = Vec::new();
    let changed = |at: usize, value: &[u8]| {
        let mut bytes = response.to_vec();
        bytes[at..at + value.len()].copy_from_slice(value);
        bytes
    };
    let count = u32::from_ne_bytes(response[4..8].try_into().unwrap()) as usize;
    out.push(("version".to_string(), changed(0, &[9])));
    out.push(("status".to_string(), changed(1, &[7])));
    out.push(("padding".to_string(), changed(3, &[1])));
    out.push(("one more record".to_string(), changed(4, &(count as u32 + 1).to_ne_bytes())));
    out.push(("all the records".to_string(), changed(4, &u32::MAX.to_ne_bytes())));
    let texts = 8 + 12 * count;
    for len in [0, 1, 5, 8, texts - 1, response.len() - 1] {
        if len < response.len() {
            out.push((format!("cut at {}", len), response[..len].to_vec()));
        }
    }
    out.push(("a byte after the texts".to_string(), [response, b"x"].concat()));
    if texts < response.len() {
        out.push(("a text not UTF-8".to_string(), changed(texts, &[0xFF])));
    }
    for k in 0..count.min(48) {
        let at = 8 + 12 * k;
        let tag = response[at];
        let mut fields = vec![
            ("an unknown tag", at, 12u32.to_ne_bytes()[..1].to_vec()),
            ("a", at + 1, vec![9]),
            ("b", at + 2, vec![7]),
            ("x", at + 4, 0x7FFF_FFFFu32.to_ne_bytes().to_vec()),
            ("len", at + 8, 0x7FFF_FFFFu32.to_ne_bytes().to_vec()),
        ];
        let len = u32::from_ne_bytes(response[at + 8..at + 12].try_into().unwrap());
        fields.push(("len + 1", at + 8, (len + 1).to_ne_bytes().to_vec()));
        let swapped = match tag {
            wire::TAG_REUSE => Some(wire::TAG_COPY),
            wire::TAG_COPY => Some(wire::TAG_REUSE),
            wire::TAG_CLOSE => Some(wire::TAG_OPEN),
            wire::TAG_OPEN => Some(wire::TAG_CLOSE),
            wire::TAG_IDENT => Some(wire::TAG_ITEM),
            _ => None,
        };
        if let Some(other) = swapped {
            fields.push(("the tag", at, vec![other]));
        }
        for (what, field, value) in fields {
            out.push((format!("{} of record {}", what, k), changed(field, &value)));
        }
    }
    out
}

#[test]
fn corrupted_responses_are_refused_as_the_cpp_host_refuses_them() {
    let seeds = seeds();
    let mut compared = 0;
    for seed in seeds.iter().step_by(12) {
        let Some((case, core)) = core_of(seed) else { continue };
        if core.response[1] != wire::STATUS_OK {
            continue;
        }
        for (what, bytes) in corruptions(&core.response) {
            let (mut session, _) = Session::run(&seed.macro_name, core.args.clone(), core.item.clone());
            let glue = match panic::catch_unwind(AssertUnwindSafe(|| session.build(&bytes))) {
                Ok(built) => built.map(|_| ()),
                Err(_) => panic!("{}, {}: the glue panicked", seed.name, what),
            };
            assert_eq!(glue, case.read(&bytes), "{}, {}", seed.name, what);
            compared += 1;
        }
    }
    assert!(compared > 1000, "only {} corruptions compared", compared);
}
