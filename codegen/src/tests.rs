//! The bridge as the glue drives it, against the core this crate links:
//! malformed requests, failures inside an entry, the core's questions for
//! the contents of groups, deep nesting and reuse of untouched trees.
use std::os::raw::c_void;

mod corpus;
mod glue;
mod hooks;
mod model;
mod responses;

use hooks::velmor_test_expand_throwing;

use velmor_web_codegen_host::ffi::{self, velmor_expand, velmor_free};
use velmor_web_codegen_host::wire::{self, Reader};

/// A request: the version, then the args and the item as levels.
fn request(args: &[u8], item: &[u8]) -> Vec<u8> {
    let mut out = vec![wire::VERSION];
    out.extend_from_slice(args);
    out.extend_from_slice(item);
    out
}

/// A level of `count` trees already encoded in `trees`.
fn level(count: u32, trees: &[u8]) -> Vec<u8> {
    let mut out = count.to_le_bytes().to_vec();
    out.extend_from_slice(trees);
    out
}

fn ident(name: &str) -> Vec<u8> {
    let mut out = vec![wire::TAG_IDENT];
    out.extend_from_slice(&(name.len() as u32).to_le_bytes());
    out.extend_from_slice(name.as_bytes());
    out
}

fn group(delimiter: u8) -> Vec<u8> {
    vec![wire::TAG_GROUP, delimiter]
}

/// A brace group, with what the host says of its head.
fn brace(head: u8) -> Vec<u8> {
    vec![wire::TAG_GROUP, wire::BRACE, head]
}

/// Runs macro `name` without a host to ask (every fetch fails).
fn run(name: &str, request: &[u8]) -> Vec<u8> {
    match ffi::call_with(name, request, None, std::ptr::null_mut()) {
        Some(buffer) => buffer.bytes().to_vec(),
        None => panic!("no response"),
    }
}

fn fatal_message(bytes: &[u8]) -> String {
    let mut r = Reader { bytes, pos: 0 };
    assert_eq!(r.u8(), Ok(wire::VERSION));
    assert_eq!(r.u8(), Ok(wire::STATUS_FATAL), "expected a fatal response");
    r.text().expect("a message").to_string()
}

/// The trees of an ok response, one string each: `reuse N`, `copy N`,
/// `open D`, `close`, `str TEXT`, or the token's text.
fn events(bytes: &[u8]) -> Vec<String> {
    assert_eq!(bytes[0], wire::VERSION);
    assert_eq!(bytes[1], wire::STATUS_OK, "fatal: {}", String::from_utf8_lossy(&bytes[6..]));
    let (records, texts) = wire::records(bytes).unwrap();
    let mut text_at = 0;
    let mut out = Vec::new();
    for r in records {
        let (tag, a, x, len) = (r.tag, r.a, r.x, r.len as usize);
        let text = std::str::from_utf8(&texts[text_at..text_at + len]).unwrap().to_string();
        text_at += len;
        let event = match tag {
            wire::TAG_IDENT => format!("{}{}", if a == 1 { "r#" } else { "" }, text),
            wire::TAG_PUNCT => (a as char).to_string(),
            wire::TAG_LITERAL => text,
            wire::TAG_STRING => format!("str {}", text),
            wire::TAG_OPEN => format!("open {}", a),
            wire::TAG_CLOSE => "close".to_string(),
            wire::TAG_REUSE => format!("reuse {}", x),
            wire::TAG_COPY => format!("copy {}", x),
            wire::TAG_ITEM => "item".to_string(),
            other => panic!("unknown tag {}", other),
        };
        out.push(event);
    }
    assert_eq!(text_at, texts.len());
    out
}

#[test]
fn malformed_requests_become_fatal_messages() {
    let valid = request(&level(0, &[]), &level(1, &ident("x")));
    let mut bad_utf8 = valid.clone();
    let last = bad_utf8.len() - 1;
    bad_utf8[last] = 0xFF;
    let mut trailing = valid.clone();
    trailing.push(0);
    let reuse = request(&level(0, &[]), &level(1, &[wire::TAG_REUSE, 0, 0, 0, 0]));
    let cases: Vec<(&str, Vec<u8>, &str)> = vec![
        ("empty buffer", vec![], "truncated version"),
        ("wrong version", vec![1, 0, 0, 0, 0], "wire version 1, expected 4"),
        ("cut in the middle", valid[..valid.len() - 1].to_vec(), "truncated identifier"),
        ("invalid UTF-8", bad_utf8, "not valid UTF-8"),
        ("trailing bytes", trailing, "1 bytes after the item"),
        ("a response tag", reuse, "unknown tag 8"),
        ("huge tree count", vec![wire::VERSION, 0xFF, 0xFF, 0xFF, 0xFF], "tree count 4294967295"),
    ];
    for (what, request, expected) in cases {
        let message = fatal_message(&run("main", &request));
        assert!(message.starts_with("internal error: malformed request: "), "{}: {}", what, message);
        assert!(message.contains(expected), "{}: `{}` lacks `{}`", what, message, expected);
    }
}

#[test]
fn unknown_macro_name_is_fatal() {
    let request = request(&level(0, &[]), &level(0, &[]));
    for name in ["Get", "", "rt::main", "get "] {
        assert_eq!(fatal_message(&run(name, &request)), format!("internal error: no macro named `{}`", name));
    }
}

#[test]
fn exceptions_in_an_entry_become_fatal_messages() {
    let request = request(&level(0, &[]), &level(0, &[]));
    let cases = [
        (0, "fatal from an entry"),
        (1, "internal error: std exception from an entry"),
        (2, "internal error: unknown exception"),
    ];
    for (kind, expected) in cases {
        let mut ptr = std::ptr::null_mut();
        let mut len = 0usize;
        // SAFETY: valid request slice and out pointers.
        let rc = unsafe { velmor_test_expand_throwing(kind, request.as_ptr(), request.len(), &mut ptr, &mut len) };
        let buffer = ffi::Buffer::take(rc, ptr, len).expect("a response");
        assert_eq!(fatal_message(buffer.bytes()), expected);
    }
}

/// A host that answers fetches from a table and records what was asked.
struct Answers {
    table: Vec<((u32, u32), Vec<u8>)>,
    asked: Vec<(u32, u32)>,
}

extern "C" fn answer(context: *mut c_void, origin: u32, part: u32, trees: *mut *const u8, len: *mut usize) -> i32 {
    // SAFETY: the tests pass a live `Answers` as the context.
    let answers = unsafe { &mut *(context as *mut Answers) };
    answers.asked.push((origin, part));
    match answers.table.iter().find(|(key, _)| *key == (origin, part)) {
        Some((_, bytes)) => {
            // SAFETY: valid out pointers from the core; the bytes outlive the call.
            unsafe {
                *trees = bytes.as_ptr();
                *len = bytes.len();
            }
            0
        }
        None => 1,
    }
}

#[test]
fn the_core_asks_for_the_groups_it_parses_and_nothing_else() {
    // `#[get("/")] fn f() -> u8 { 1 }`: args origin 0, item origins 1..=8
    // (`fn` 1, `f` 2, `()` 3, `-` 4, `>` 5, `u8` 6, `{}` 7 and its rest 8).
    let mut path = vec![wire::TAG_LITERAL];
    path.extend_from_slice(&3u32.to_le_bytes());
    path.extend_from_slice(b"\"/\"");
    let request_with = |head: u8| {
        let mut item = Vec::new();
        item.extend(ident("fn"));
        item.extend(ident("f"));
        item.extend(group(wire::PARENTHESIS));
        item.extend([wire::TAG_PUNCT, b'-', 1, wire::TAG_PUNCT, b'>', 0]);
        item.extend(ident("u8"));
        item.extend(brace(head));
        request(&level(1, &path), &level(7, &item))
    };
    // The body's head, asked when the request does not say it: nothing,
    // and the rest kept. The parameters are not asked for: the compiler
    // parsed them.
    let body_head = [level(0, &[]), vec![1]].concat();
    let mut responses = Vec::new();
    for (head, asked) in [(wire::HEAD_ASK, vec![(7, wire::PART_HEAD)]), (wire::HEAD_BARE, vec![])] {
        let mut answers = Answers { table: vec![((7, wire::PART_HEAD), body_head.clone())], asked: Vec::new() };
        let context = &mut answers as *mut Answers as *mut c_void;
        let response = ffi::call_with("get", &request_with(head), Some(answer), context).expect("a response");
        assert_eq!(answers.asked, asked);
        responses.push(response.bytes().to_vec());
    }
    assert!(responses[0] == responses[1], "the head known or asked, the same expansion");
    let got = events(&responses[0]);
    // The function goes back as it came, as the compiler's stream; its name
    // is used three times more, the last time moved.
    assert_eq!(got.iter().filter(|e| *e == "item").count(), 1, "{:?}", got);
    let name: Vec<&str> = got.iter().map(String::as_str).filter(|e| *e == "copy 2" || *e == "reuse 2").collect();
    assert_eq!(name, ["copy 2", "copy 2", "reuse 2"]);
    assert!(got.contains(&"str f".to_string()), "{:?}", got);
    assert!(!got.iter().any(|e| e.contains(" 8")), "the body's rest is not reused when the body is: {:?}", got);

    // A host that cannot answer ends the expansion with an internal error.
    let mut refusing = Answers { table: Vec::new(), asked: Vec::new() };
    let context = &mut refusing as *mut Answers as *mut c_void;
    let response = ffi::call_with("get", &request_with(wire::HEAD_ASK), Some(answer), context).expect("a response");
    assert_eq!(fatal_message(response.bytes()), "internal error: the host could not give the contents of input tree 7");
}

#[test]
fn deeply_nested_invisible_groups_round_trip_through_main() {
    const DEPTH: usize = 100_000;
    let mut item = Vec::new();
    for _ in 0..DEPTH {
        item.extend_from_slice(&1u32.to_le_bytes());
        item.push(wire::TAG_INVISIBLE);
    }
    item.extend(level(1, &ident("innermost")));
    let request = request(&level(0, &[]), &item);
    let got = events(&run("main", &request));
    // `#`, the attribute's brackets, then the item as it came.
    assert_eq!(got.last().map(String::as_str), Some("item"));
    assert_eq!(got.iter().filter(|e| e.starts_with("reuse")).count(), 0);
}

#[test]
fn untouched_input_trees_come_back_as_reuse() {
    // `fn f() {}` (origins 0..=3, and 4 the body's rest) comes back as the
    // compiler's stream; `#[inline] fn f() {}` (0..=5, and 6) tree by tree,
    // since the compiler would take a doc comment given back in the stream
    // as the comment but one given back as trees as an attribute, and the
    // core cannot tell which it was.
    let mut plain = Vec::new();
    plain.extend(ident("fn"));
    plain.extend(ident("f"));
    plain.extend(group(wire::PARENTHESIS));
    plain.extend(brace(wire::HEAD_EMPTY));
    let mut attributed = vec![wire::TAG_PUNCT, b'#', 0];
    attributed.extend(group(wire::BRACKET));
    attributed.extend(&plain);
    let cases: Vec<(Vec<u8>, Vec<&str>)> = vec![
        (level(4, &plain), vec!["item"]),
        (level(6, &attributed), vec!["reuse 0", "reuse 1", "reuse 2", "reuse 3", "reuse 4", "reuse 5"]),
    ];
    for (item, tail) in cases {
        let got = events(&run("test", &request(&level(0, &[]), &item)));
        assert_eq!(got[0], "#");
        assert_eq!(&got[got.len() - tail.len()..], &tail[..]);
        assert!(got.contains(&"test".to_string()), "{:?}", got);
        assert!(got.contains(&"str ::velmor_web::rt::System".to_string()), "{:?}", got);
    }
}

#[test]
fn response_reader_checks_every_read() {
    let cases: Vec<(Vec<u8>, &str)> = vec![
        (vec![], "truncated response at byte 0"),
        (vec![1, 2], "truncated response at byte 0"),
        (vec![9, 0, 0, 0, b'a'], "truncated response at byte 4"),
        (vec![1, 0, 0, 0, 0xFF], "text is not valid UTF-8 at byte 5"),
    ];
    for (bytes, expected) in cases {
        let mut r = Reader { bytes: &bytes, pos: 0 };
        assert_eq!(r.text().unwrap_err(), expected);
    }
    let mut r = Reader { bytes: &[7, 1, 2], pos: 0 };
    assert_eq!(r.u8(), Ok(7));
    assert_eq!(r.end().unwrap_err(), "2 bytes after the response at byte 1");
}

#[test]
fn response_records_are_checked_before_they_are_read() {
    // A u64 buffer, so that the records after the 8-byte head are aligned
    // as they are in the core's answers.
    let head = |pad: u8, count: u32, records: usize| -> Vec<u64> {
        let mut bytes = vec![wire::VERSION, wire::STATUS_OK, pad, 0];
        bytes.extend(count.to_ne_bytes());
        bytes.resize(8 + records * 12, 0);
        bytes.chunks(8).map(|c| u64::from_ne_bytes(c.try_into().unwrap())).collect()
    };
    let as_bytes = |words: &[u64]| -> Vec<u8> { words.iter().flat_map(|w| w.to_ne_bytes()).collect() };
    let cases: Vec<(Vec<u8>, &str)> = vec![
        (vec![wire::VERSION, wire::STATUS_OK, 0, 0], "truncated response at byte 2"),
        (as_bytes(&head(1, 0, 0)), "bad padding at byte 2"),
        (as_bytes(&head(0, 3, 2))[..32].to_vec(), "3 records do not fit in 32 bytes"),
        (as_bytes(&head(0, u32::MAX, 0)), "4294967295 records do not fit in 8 bytes"),
    ];
    for (bytes, expected) in cases {
        assert_eq!(wire::records(&bytes).map(|(r, _)| r.len()).unwrap_err(), expected);
    }
    let words = head(0, 2, 2);
    // SAFETY: the bytes of a live Vec<u64>, read as u8.
    let bytes = unsafe { std::slice::from_raw_parts(words.as_ptr() as *const u8, words.len() * 8) };
    let (records, texts) = wire::records(bytes).unwrap();
    assert_eq!((records.len(), texts.len()), (2, 0));
}

#[test]
fn response_texts_are_read_whole_or_refused() {
    use wire::TextError::{NotUtf8, Truncated};
    // (the texts, the lengths read one after another, what each read gives)
    let e = "é".as_bytes(); // 0xC3 0xA9
    let cases: Vec<(Vec<u8>, Vec<usize>, Vec<Result<&str, wire::TextError>>)> = vec![
        (b"fnmain".to_vec(), vec![2, 4, 0], vec![Ok("fn"), Ok("main"), Ok("")]),
        ([b"a", e, b"b"].concat(), vec![1, 2, 1], vec![Ok("a"), Ok("é"), Ok("b")]),
        // Valid as a whole, but cut inside the character: neither half is a text.
        ([b"a", e].concat(), vec![2], vec![Err(NotUtf8)]),
        (e.to_vec(), vec![0, 1], vec![Ok(""), Err(NotUtf8)]),
        // Not valid as a whole: the texts before the bad one still read.
        ([b"ok".as_slice(), &[0xFF], b"x"].concat(), vec![2, 1], vec![Ok("ok"), Err(NotUtf8)]),
        ([b"ok".as_slice(), &[0xC3]].concat(), vec![2, 1], vec![Ok("ok"), Err(NotUtf8)]),
        (b"abc".to_vec(), vec![2, 2], vec![Ok("ab"), Err(Truncated)]),
        (b"abc".to_vec(), vec![usize::MAX], vec![Err(Truncated)]),
    ];
    for (bytes, lens, expected) in cases {
        let mut texts = wire::Texts::new(&bytes);
        let got: Vec<_> = lens.iter().map(|&len| texts.next(len)).collect();
        assert_eq!(got, expected, "{:?} read as {:?}", bytes, lens);
    }
    let mut texts = wire::Texts::new(b"abc");
    assert_eq!((texts.next(1), texts.left()), (Ok("a"), 2));
    // Read on past a cut character, the texts are checked one by one: the
    // rest of the character is no text, the ASCII after it is.
    let bytes = [e, b"z"].concat();
    let mut texts = wire::Texts::new(&bytes);
    let got: Vec<_> = [1, 1, 1].iter().map(|&len| texts.next(len)).collect();
    assert_eq!(got, [Err(NotUtf8), Err(NotUtf8), Ok("z")]);
}

#[test]
fn null_request_is_a_malformed_request() {
    let mut ptr = std::ptr::null_mut();
    let mut len = 0usize;
    // SAFETY: a null request of length 0; valid out pointers.
    let rc = unsafe {
        velmor_expand(b"route".as_ptr(), 5, std::ptr::null(), 0, None, std::ptr::null_mut(), &mut ptr, &mut len)
    };
    assert_eq!(rc, 0);
    assert!(!ptr.is_null());
    // SAFETY: the buffer was handed out by the core; read, then freed once.
    let message = fatal_message(unsafe { std::slice::from_raw_parts(ptr, len) });
    unsafe { velmor_free(ptr, len) };
    assert_eq!(message, "internal error: malformed request: truncated version at byte 0");
}

/// The `(name, method)` of every `VELMOR_MACRO(name, ...)` and
/// `VELMOR_METHOD(Variant, "METHOD", name)` line of a `.def` text, the
/// method `None` for the former.
fn def_rows(text: &str) -> Vec<(String, Option<String>)> {
    let mut rows = Vec::new();
    for line in text.lines() {
        let fields = |prefix: &str| -> Option<Vec<String>> {
            let inner = line.strip_prefix(prefix)?.strip_suffix(')')?;
            Some(inner.split(',').map(|f| f.trim().trim_matches('"').to_string()).collect())
        };
        if let Some(f) = fields("VELMOR_MACRO(") {
            rows.push((f[0].clone(), None));
        } else if let Some(f) = fields("VELMOR_METHOD(") {
            rows.push((f[2].clone(), Some(f[1].clone())));
        }
    }
    rows
}

#[test]
fn the_attributes_are_the_macros_of_the_declaration_table() {
    let mut declared = def_rows(include_str!("macros.def"));
    declared.extend(def_rows(include_str!("route/methods.def")));
    declared.sort();
    // lib.rs: `pub fn name(` after `#[proc_macro_attribute]`, and the
    // `name, "METHOD"` line that ends each `method_attribute!`.
    let source = include_str!("lib.rs");
    let lines: Vec<&str> = source.lines().collect();
    let mut defined = Vec::new();
    for (i, line) in lines.iter().enumerate() {
        if i > 0 && lines[i - 1] == "#[proc_macro_attribute]" {
            let name = line.strip_prefix("pub fn ").and_then(|rest| rest.split('(').next()).expect(line);
            defined.push((name.to_string(), None));
        }
        if *line == "}"
            && i > 0
            && lines[..i].iter().rev().find(|l| !l.starts_with("    ")) == Some(&"method_attribute! {")
        {
            let (name, method) = lines[i - 1].trim().split_once(", ").expect(lines[i - 1]);
            defined.push((name.to_string(), Some(method.trim_matches('"').to_string())));
        }
    }
    defined.sort();
    assert_eq!(defined, declared);
    assert!(declared.iter().any(|(_, method)| method.is_some()) && declared.iter().any(|(_, method)| method.is_none()));
}

/// The macros in the order of the core's table: macros.def, the methods'
/// rows where it includes methods.def.
fn macro_names() -> Vec<String> {
    let mut names = def_rows(include_str!("macros.def"));
    let at = names.iter().position(|(n, _)| n == "scope").expect("scope in macros.def");
    names.splice(at..at, def_rows(include_str!("route/methods.def")));
    names.into_iter().map(|(name, _)| name).collect()
}
