//! The bridge as the glue drives it, against the core this crate links:
//! malformed requests and responses, failures inside an entry, deep nesting
//! and reuse of untouched trees.
use velmor_web_codegen_host::ffi::{self, velmor_expand, velmor_free};
use velmor_web_codegen_host::wire::{self, Event, Reply, Writer, NO_ORIGIN};

/// Runs `f` on the response of the core to `request` for macro `name`.
fn with_response<R>(name: &str, request: &[u8], f: impl FnOnce(&[u8]) -> R) -> R {
    let response = ffi::call(name, request);
    f(response.bytes())
}

fn fatal_message(bytes: &[u8]) -> String {
    match wire::read_response(bytes, 1, 0) {
        Ok(Reply::Fatal(message)) => message,
        Ok(Reply::Ok(_)) => panic!("expected a fatal response, got ok"),
        Err(e) => panic!("unreadable response: {}", e),
    }
}

/// Events of an ok response, flattened (GroupEnd included).
fn events(bytes: &[u8], spans: usize, origins: usize) -> Vec<String> {
    let mut out = Vec::new();
    match wire::read_response(bytes, spans, origins).expect("readable response") {
        Reply::Fatal(message) => panic!("fatal response: {}", message),
        Reply::Ok(mut events) => {
            while let Some(event) = events.next().expect("well-formed stream") {
                out.push(format!("{:?}", event));
            }
        }
    }
    out
}

#[test]
fn malformed_requests_become_fatal_messages() {
    let mut valid = Writer::request();
    valid.count(0);
    valid.count(1);
    valid.ident(0, NO_ORIGIN, false, "x");
    let valid = valid.finish_request(1, 0);
    let mut bad_utf8 = valid.clone();
    let last = bad_utf8.len() - 1;
    bad_utf8[last] = 0xFF;
    let mut trailing = valid.clone();
    trailing.push(0);
    let mut bad_span = Writer::request();
    bad_span.count(0);
    bad_span.count(1);
    bad_span.ident(7, NO_ORIGIN, false, "x");
    let bad_span = bad_span.finish_request(1, 0);
    let mut reuse = Writer::request();
    reuse.count(0);
    reuse.count(1);
    reuse.raw_bytes().extend_from_slice(&[wire::TAG_REUSE, 0, 0, 0, 0]);
    let reuse = reuse.finish_request(1, 1);

    let cases: Vec<(&str, Vec<u8>, &str)> = vec![
        ("empty buffer", vec![], "truncated version"),
        ("wrong version", vec![9, 1, 0, 0, 0, 0, 0, 0, 0], "wire version 9"),
        ("truncated header", vec![1, 1, 0], "truncated span count"),
        ("cut in the middle", valid[..valid.len() - 1].to_vec(), "truncated identifier"),
        ("invalid UTF-8", bad_utf8, "not valid UTF-8"),
        ("trailing bytes", trailing, "1 bytes after the item"),
        ("span out of range", bad_span, "span 7 out of range"),
        ("reuse in a request", reuse, "reuse tag in a request"),
        ("huge tree count", vec![1, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF], "tree count 4294967295"),
    ];
    for (what, request, expected) in cases {
        let message = with_response("main", &request, fatal_message);
        assert!(message.starts_with("internal error: malformed request: "), "{}: {}", what, message);
        assert!(message.contains(expected), "{}: `{}` lacks `{}`", what, message, expected);
    }
}

#[test]
fn unknown_macro_name_is_fatal() {
    let mut w = Writer::request();
    w.count(0);
    w.count(0);
    let request = w.finish_request(1, 0);
    for name in ["Get", "", "rt::main", "get "] {
        let message = with_response(name, &request, fatal_message);
        assert_eq!(message, format!("internal error: no macro named `{}`", name));
    }
}

// Built by the dev-dependency velmor_web_codegen_test_hooks, whose build
// script puts the archive on the search path of this test binary.
#[link(name = "velmor_test_hooks", kind = "static")]
extern "C" {
    /// Expands with an entry that throws: 0 a velmor::Fatal, 1 a
    /// std::runtime_error, 2 an int.
    fn velmor_test_expand_throwing(kind: u32, req: *const u8, req_len: usize, resp: *mut *mut u8, resp_len: *mut usize) -> i32;
}

#[test]
fn exceptions_in_an_entry_become_fatal_messages() {
    let mut w = Writer::request();
    w.count(0);
    w.count(0);
    let request = w.finish_request(1, 0);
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
        let buffer = ffi::Buffer::take(rc, ptr, len);
        assert_eq!(fatal_message(buffer.bytes()), expected);
    }
}

#[test]
fn deeply_nested_groups_round_trip_through_main() {
    const DEPTH: usize = 100_000;
    let mut w = Writer::request();
    w.count(0);
    w.count(1);
    for _ in 0..DEPTH {
        w.group(0, NO_ORIGIN, wire::PARENTHESIS, 0, 0, 1);
    }
    w.ident(0, NO_ORIGIN, false, "innermost");
    let request = w.finish_request(1, 0);

    let mut depth = 0usize;
    let mut max_depth = 0usize;
    let mut innermost = None;
    let mut trees_at_top = 0usize;
    with_response("main", &request, |bytes| match wire::read_response(bytes, 1, 0).unwrap() {
        Reply::Fatal(message) => panic!("fatal: {}", message),
        Reply::Ok(mut events) => {
            while let Some(event) = events.next().unwrap() {
                if depth == 0 && event != Event::GroupEnd {
                    trees_at_top += 1;
                }
                match event {
                    Event::GroupStart { .. } => {
                        depth += 1;
                        max_depth = max_depth.max(depth);
                    }
                    Event::GroupEnd => depth -= 1,
                    Event::Ident { text, .. } if text == "innermost" => innermost = Some(depth),
                    _ => {}
                }
            }
        }
    });
    // `#`, the attribute's brackets, then the item.
    assert_eq!(trees_at_top, 3);
    assert_eq!(depth, 0);
    assert_eq!(max_depth, DEPTH);
    assert_eq!(innermost, Some(DEPTH));
}

#[test]
fn untouched_input_trees_come_back_as_reuse() {
    // item: `fn f() {}` with origins 0..=3 and spans 1..=7.
    let mut w = Writer::request();
    w.count(0);
    w.count(4);
    w.ident(1, 0, false, "fn");
    w.ident(2, 1, false, "f");
    w.group(3, 2, wire::PARENTHESIS, 4, 5, 0);
    w.group(6, 3, wire::BRACE, 7, 7, 0);
    let request = w.finish_request(8, 4);
    let got = with_response("test", &request, |bytes| events(bytes, 8, 4));
    assert_eq!(got[0], "Punct { span: 0, ch: '#', joint: false }");
    let tail: Vec<&str> = got[got.len() - 4..].iter().map(String::as_str).collect();
    assert_eq!(tail, ["Reuse { origin: 0 }", "Reuse { origin: 1 }", "Reuse { origin: 2 }", "Reuse { origin: 3 }"]);
    assert!(got.iter().any(|e| e == "Ident { span: 0, raw: false, text: \"test\" }"), "{:?}", got);
}

#[test]
fn response_reader_rejects_what_the_builder_cannot_use() {
    fn response(body: &[u8]) -> Vec<u8> {
        let mut out = vec![wire::VERSION, 0];
        out.extend_from_slice(body);
        out
    }
    let le = |v: u32| v.to_le_bytes();
    let mut span_out_of_range = le(1).to_vec();
    span_out_of_range.push(wire::TAG_PUNCT);
    span_out_of_range.extend_from_slice(&le(5));
    span_out_of_range.extend_from_slice(&le(NO_ORIGIN));
    span_out_of_range.extend_from_slice(&[b'#', 0]);
    let mut origin_out_of_range = le(1).to_vec();
    origin_out_of_range.push(wire::TAG_REUSE);
    origin_out_of_range.extend_from_slice(&le(3));
    let mut bad_punct = le(1).to_vec();
    bad_punct.push(wire::TAG_PUNCT);
    bad_punct.extend_from_slice(&le(0));
    bad_punct.extend_from_slice(&le(NO_ORIGIN));
    bad_punct.extend_from_slice(&[b'a', 0]);
    let mut short_group = le(1).to_vec();
    short_group.push(wire::TAG_GROUP);
    for v in [0, NO_ORIGIN] {
        short_group.extend_from_slice(&le(v));
    }
    short_group.push(wire::BRACE);
    for v in [0, 0, 2] {
        short_group.extend_from_slice(&le(v));
    }
    short_group.push(wire::TAG_REUSE);
    short_group.extend_from_slice(&le(0));
    let cases: Vec<(Vec<u8>, &str)> = vec![
        (vec![], "truncated version"),
        (vec![wire::VERSION, 7], "unknown status 7"),
        (response(&span_out_of_range), "span 5 out of range"),
        (response(&origin_out_of_range), "origin 3 out of range"),
        (response(&bad_punct), "punct character 97"),
        (response(&short_group), "tree count 2 exceeds"),
    ];
    for (bytes, expected) in cases {
        let error = match wire::read_response(&bytes, 2, 1) {
            Err(e) => e,
            Ok(Reply::Fatal(m)) => panic!("fatal {}", m),
            Ok(Reply::Ok(mut events)) => loop {
                match events.next() {
                    Err(e) => break e,
                    Ok(None) => panic!("accepted a malformed response (expected `{}`)", expected),
                    Ok(Some(_)) => {}
                }
            },
        };
        assert!(error.contains(expected), "`{}` lacks `{}`", error, expected);
    }
}

#[test]
fn null_request_is_a_malformed_request() {
    let mut ptr = std::ptr::null_mut();
    let mut len = 0usize;
    // SAFETY: a null request of length 0; valid out pointers.
    let rc = unsafe { velmor_expand(b"route".as_ptr(), 5, std::ptr::null(), 0, &mut ptr, &mut len) };
    assert_eq!(rc, 0);
    assert!(!ptr.is_null());
    // SAFETY: the buffer was handed out by the core; read, then freed once.
    let message = fatal_message(unsafe { std::slice::from_raw_parts(ptr, len) });
    unsafe { velmor_free(ptr, len) };
    assert_eq!(message, "internal error: malformed request: truncated version at byte 0");
}
