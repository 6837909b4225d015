//! The glue's reading of responses the corpus does not make: groups nested
//! past the depth it reads by a call a level (below which an explicit stack
//! holds them), whole or cut short, with trees it holds at the bottom.
use super::glue::session::{Built, Session, RECURSION};
use super::model::{TokenStream, TokenTree};
use velmor_web_codegen_host::wire;

/// An ok response of `records` (tag, a, x, len) and `texts`, in words so
/// that its records are aligned as the core's are, and its size in bytes.
fn response(records: &[(u8, u8, u32, u32)], texts: &[u8]) -> (Vec<u32>, usize) {
    let mut bytes = vec![wire::VERSION, wire::STATUS_OK, 0, 0];
    bytes.extend((records.len() as u32).to_ne_bytes());
    for &(tag, a, x, len) in records {
        bytes.extend([tag, a, 0, 0]);
        bytes.extend(x.to_ne_bytes());
        bytes.extend(len.to_ne_bytes());
    }
    bytes.extend(texts);
    let size = bytes.len();
    bytes.resize(size.div_ceil(4) * 4, 0);
    (bytes.chunks(4).map(|word| u32::from_ne_bytes(word.try_into().unwrap())).collect(), size)
}

/// How deep the stream nests (one group in each level), and what its
/// innermost level holds, as text.
fn shape(stream: &TokenStream) -> (usize, Vec<String>) {
    let mut depth = 0;
    let mut level = stream;
    loop {
        match level.0.as_slice() {
            [TokenTree::Group(group)] => {
                depth += 1;
                level = group.contents();
            }
            trees => {
                let texts = trees
                    .iter()
                    .map(|tree| match tree {
                        TokenTree::Ident(ident) => ident.to_string(),
                        TokenTree::Group(_) => "group".to_string(),
                        _ => "other".to_string(),
                    })
                    .collect();
                return (depth, texts);
            }
        }
    }
}

#[test]
fn nested_groups_are_read_at_every_depth() {
    // The request of `main` on `fn f() {}`: origin 1 is `f`; the responses
    // below are made by hand, groups around `x` (a text), `f` (copied) and
    // the item given back whole, then as many closes as asked.
    let item: TokenStream = "fn f() {}".parse().unwrap();
    for depth in [1, RECURSION as usize - 1, RECURSION as usize, RECURSION as usize + 1, 100_000] {
        // (A group cut short is dropped with what it holds: as many nested
        // calls in the model, so only the shallower ones are.)
        let closes = if depth > 1000 { vec![depth] } else { vec![depth, depth - 1, depth + 1] };
        for closes in closes {
            let mut records = vec![(wire::TAG_OPEN, wire::PARENTHESIS, 0, 0); depth];
            records.push((wire::TAG_IDENT, 0, 0, 1));
            records.push((wire::TAG_COPY, 0, 1, 0));
            records.push((wire::TAG_ITEM, 0, 0, 0));
            records.extend(vec![(wire::TAG_CLOSE, 0, 0, 0); closes]);
            let (words, size) = response(&records, b"x");
            // SAFETY: `size` bytes of a live Vec<u32>.
            let bytes = unsafe { std::slice::from_raw_parts(words.as_ptr() as *const u8, size) };
            let (mut session, _) = Session::run("main", TokenStream::default(), item.clone());
            let built = session.build(bytes);
            let what = format!("{} groups, {} closes", depth, closes);
            match (closes.cmp(&depth), built) {
                (std::cmp::Ordering::Equal, Ok(Built::Stream(stream))) => {
                    let got = shape(&stream);
                    assert_eq!(
                        got,
                        (depth, vec!["x".into(), "f".into(), "fn".into(), "f".into(), "group".into(), "group".into()]),
                        "{}",
                        what
                    );
                    // As many nested calls would drop it.
                    std::mem::forget(stream);
                }
                (std::cmp::Ordering::Less, Err(e)) => assert_eq!(e, "group without its close", "{}", what),
                (std::cmp::Ordering::Greater, Err(e)) => {
                    assert_eq!(e, format!("close without a group in record {}", records.len() - 1), "{}", what)
                }
                (_, Ok(_)) => panic!("{}: read", what),
                (_, Err(e)) => panic!("{}: {}", what, e),
            }
        }
    }
}
