//! One expansion as the glue runs it: the request, the answers to the
//! core's fetches and the stream its response describes.
//!
//! Written against `super::compiler`, which is `proc_macro` in the glue
//! and, in the tests of `velmor_web_codegen`, a model of it in plain data
//! (`codegen/src/tests/model.rs`) that includes this file too: so the code
//! that ships is the code the corpus of the fuzz target drives.

use super::compiler::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use super::{ffi, wire};
use std::any::Any;
use std::os::raw::c_void;
use std::panic::{self, AssertUnwindSafe};

/// Runs the core's macro `name` (`"get"`, `"scope"`, ...: the names of
/// `codegen/src/macros.def`).
pub fn expand(name: &str, args: TokenStream, item: TokenStream) -> TokenStream {
    let (mut session, response) = Session::run(name, args, item);
    let response = match response {
        Some(response) => response,
        None => panic!("out of memory while expanding `#[{}]`", name),
    };
    match session.build(response.bytes()) {
        Ok(Built::Stream(stream)) => stream,
        Ok(Built::Fatal(message)) => panic!("{}", message),
        Err(e) => panic!("internal error: malformed response: {}", e),
    }
}

/// What the glue holds of one expansion: every tree it sent, by origin (the
/// core's "reuse" answers name them), the spans of what it sent, by handle
/// (handle 0 is the call site), the item's stream as the compiler gave it,
/// and the buffer of the last answer to a fetch.
pub struct Session {
    held: Vec<Held>,
    spans: Vec<Span>,
    answer: Vec<u8>,
    item: Option<TokenStream>,
    panic: Option<Box<dyn Any + Send>>,
}

impl Drop for Session {
    /// The groups still held are let go without a word to the compiler:
    /// dropping one would be a call each, and the compiler frees every
    /// handle of an expansion once the expansion returns.
    fn drop(&mut self) {
        for held in self.held.drain(..) {
            match held {
                Held::Tree(TokenTree::Group(group)) => std::mem::forget(group),
                Held::Rest(trees) => {
                    for tree in trees {
                        if let TokenTree::Group(group) = tree {
                            std::mem::forget(group);
                        }
                    }
                }
                _ => {}
            }
        }
        if let Some(item) = self.item.take() {
            std::mem::forget(item);
        }
    }
}

pub enum Held {
    Tree(TokenTree),
    /// The trees after the head of a group that was read only at its head.
    Rest(Vec<TokenTree>),
    /// All the trees of the group with this origin, whose head was empty.
    RestOf(usize),
    /// Moved into the output by its last reuse.
    Taken,
}

pub enum Built {
    Stream(TokenStream),
    Fatal(String),
}

impl Session {
    /// Sends the request and runs the core on it, the session answering its
    /// fetches; None when the core ran out of memory. A panic of ours while
    /// the core asked for a group is raised again here, once the core has
    /// returned: the first failure is the one to report.
    pub fn run(name: &str, args: TokenStream, item: TokenStream) -> (Session, Option<ffi::Buffer>) {
        let mut session =
            Session { held: Vec::new(), spans: vec![Span::call_site()], answer: Vec::new(), item: None, panic: None };
        let mut request = Vec::with_capacity(256);
        request.push(wire::VERSION);
        session.level(&mut request, args.into_iter());
        // The item goes back whole when the core leaves it as it is (wire.hpp's
        // Item), which spares sending its trees again.
        session.item = Some(item.clone());
        session.level(&mut request, item.into_iter());
        let context = &mut session as *mut Session as *mut c_void;
        let response = ffi::call_with(name, &request, Some(fetch), context);
        if let Some(payload) = session.panic.take() {
            panic::resume_unwind(payload);
        }
        (session, response)
    }

    /// Writes the trees as a level; each takes the next origin and span
    /// handles. Invisible groups go along with their contents, walked with
    /// an explicit stack of iterators.
    fn level(&mut self, w: &mut Vec<u8>, trees: super::compiler::token_stream::IntoIter) {
        let mut outer: Vec<(super::compiler::token_stream::IntoIter, usize, u32)> = Vec::new();
        let mut iter = trees;
        let mut count_at = wire::placeholder(w);
        let mut count = 0u32;
        loop {
            let tree = match iter.next() {
                Some(tree) => tree,
                None => {
                    wire::patch(w, count_at, count);
                    match outer.pop() {
                        Some((up, at, n)) => {
                            iter = up;
                            count_at = at;
                            count = n;
                            continue;
                        }
                        None => return,
                    }
                }
            };
            count += 1;
            if let TokenTree::Group(group) = &tree {
                if group.delimiter() == Delimiter::None {
                    self.spans.push(group.span());
                    self.spans.push(group.span_open());
                    self.spans.push(group.span_close());
                    w.push(wire::TAG_INVISIBLE);
                    let inner = group.stream().into_iter();
                    self.held.push(Held::Tree(tree));
                    outer.push((std::mem::replace(&mut iter, inner), count_at, count));
                    count_at = wire::placeholder(w);
                    count = 0;
                    continue;
                }
            }
            self.send(w, tree);
        }
    }

    /// Writes one tree that is not an invisible group.
    fn send(&mut self, w: &mut Vec<u8>, tree: TokenTree) {
        match &tree {
            TokenTree::Ident(ident) => {
                self.spans.push(ident.span());
                w.push(wire::TAG_IDENT);
                wire::display(w, ident);
            }
            TokenTree::Punct(punct) => {
                self.spans.push(punct.span());
                w.push(wire::TAG_PUNCT);
                w.push(punct.as_char() as u8);
                w.push((punct.spacing() == Spacing::Joint) as u8);
            }
            TokenTree::Literal(literal) => {
                self.spans.push(literal.span());
                w.push(wire::TAG_LITERAL);
                wire::display(w, literal);
            }
            TokenTree::Group(group) => {
                self.spans.push(group.span());
                self.spans.push(group.span_open());
                self.spans.push(group.span_close());
                w.push(wire::TAG_GROUP);
                w.push(match group.delimiter() {
                    Delimiter::Parenthesis => wire::PARENTHESIS,
                    Delimiter::Brace => wire::BRACE,
                    _ => wire::BRACKET,
                });
            }
        }
        self.held.push(Held::Tree(tree));
    }

    /// Answers the core's question about the tree with `origin` into
    /// `self.answer`: part 0 all of a group's contents (or the trees a rest
    /// stands for), 1 the head of a group's contents, 2 where the macro was
    /// called. False when there is no such group.
    fn fetch(&mut self, origin: u32, part: u32) -> bool {
        let mut w = std::mem::take(&mut self.answer);
        w.clear();
        let found = self.answer_into(&mut w, origin as usize, part);
        self.answer = w;
        found
    }

    fn answer_into(&mut self, w: &mut Vec<u8>, origin: usize, part: u32) -> bool {
        if part == wire::PART_CALL_SITE {
            let site = Span::call_site();
            wire::display(w, &site.file());
            wire::u32(w, site.line() as u32);
            wire::u32(w, site.column() as u32);
            return true;
        }
        let stream = match self.held.get(origin) {
            Some(Held::Tree(TokenTree::Group(group))) if group.delimiter() != Delimiter::None => {
                if part == wire::PART_HEAD && group.delimiter() == Delimiter::Brace {
                    match empty_head(group) {
                        Some(empty) => {
                            // No tree crosses: an empty head, and the rest is
                            // the whole of the group.
                            wire::u32(w, 0);
                            if empty {
                                w.push(0);
                            } else {
                                w.push(1);
                                self.spans.push(group.span());
                                self.held.push(Held::RestOf(origin));
                            }
                            return true;
                        }
                        None => group.stream(),
                    }
                } else {
                    group.stream()
                }
            }
            Some(Held::Rest(_)) | Some(Held::RestOf(_)) if part == wire::PART_ALL => {
                match std::mem::replace(&mut self.held[origin], Held::Taken) {
                    Held::Rest(trees) => trees.into_iter().collect::<TokenStream>(),
                    Held::RestOf(group) => match self.group_stream(group) {
                        Some(stream) => stream,
                        None => return false,
                    },
                    _ => return false,
                }
            }
            _ => return false,
        };
        if part == wire::PART_ALL {
            self.level(w, stream.into_iter());
            w.push(0);
            return true;
        }
        // The head: the leading `#`, `!`, `[..]`, as often as they repeat.
        let mut trees: Vec<TokenTree> = stream.into_iter().collect();
        let mut head = 0;
        while head + 3 <= trees.len()
            && is_punct(&trees[head], '#')
            && is_punct(&trees[head + 1], '!')
            && matches!(&trees[head + 2], TokenTree::Group(g) if g.delimiter() == Delimiter::Bracket)
        {
            head += 3;
        }
        if matches!(trees.get(head), Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::None) {
            // The parser looks through invisible groups, so it sees past
            // this one: it gets everything.
            let stream: TokenStream = trees.into_iter().collect();
            self.level(w, stream.into_iter());
            w.push(0);
            return true;
        }
        wire::u32(w, head as u32);
        let rest = trees.split_off(head);
        for tree in trees {
            self.send(w, tree);
        }
        if rest.is_empty() {
            w.push(0);
        } else {
            w.push(1);
            self.spans.push(rest[0].span());
            self.held.push(Held::Rest(rest));
        }
        true
    }

    /// The contents of the group held under `origin`, if it still is.
    fn group_stream(&self, origin: usize) -> Option<TokenStream> {
        match self.held.get(origin) {
            Some(Held::Tree(TokenTree::Group(group))) => Some(group.stream()),
            _ => None,
        }
    }

    /// The stream an ok response describes. Open groups wait on an explicit
    /// stack until their Close. Written for opt-level 0: the records are
    /// read where they lie, a field a load; the only call per tree is the
    /// one that makes it.
    pub fn build(&mut self, bytes: &[u8]) -> Result<Built, String> {
        // A group being read: its delimiter and span, and the level around
        // it, which waits here until the group's Close.
        struct Open {
            delimiter: Delimiter,
            span: Span,
            outer_base: Option<TokenStream>,
            outer_trees: Vec<TokenTree>,
        }

        if bytes.len() < 2 {
            return Err("truncated response at byte 0".to_string());
        }
        if bytes[0] != wire::VERSION {
            return Err(format!("wire version {}, expected {}", bytes[0], wire::VERSION));
        }
        match bytes[1] {
            wire::STATUS_OK => {}
            wire::STATUS_FATAL => {
                let mut r = wire::Reader { bytes, pos: 2 };
                let message = r.text()?.to_string();
                r.end()?;
                return Ok(Built::Fatal(message));
            }
            other => return Err(format!("unknown status {}", other)),
        }
        let (records, texts) = wire::records(bytes)?;
        let spans = &self.spans[..];
        // The level being read: the item's stream, if it came first, then
        // these trees.
        let mut base: Option<TokenStream> = None;
        let mut trees: Vec<TokenTree> = Vec::with_capacity(64);
        let mut stack: Vec<Open> = Vec::new();
        let mut texts = wire::Texts::new(texts);
        // The span of handle `$handle`, checked.
        macro_rules! span_of {
            ($handle:expr, $k:expr) => {{
                let handle = $handle as usize;
                if handle >= spans.len() {
                    return Err(format!("span {} out of range ({} spans) in record {}", handle, spans.len(), $k));
                }
                spans[handle]
            }};
        }
        // The text of record `$r`, checked.
        macro_rules! text_of {
            ($r:expr, $k:expr) => {{
                match texts.next($r.len as usize) {
                    Ok(text) => text,
                    Err(wire::TextError::Truncated) => return Err(format!("truncated text of record {}", $k)),
                    Err(wire::TextError::NotUtf8) => return Err(format!("text of record {} is not valid UTF-8", $k)),
                }
            }};
        }
        let mut k = 0;
        while k < records.len() {
            let at = k;
            let r = &records[at];
            k += 1;
            let tag = r.tag;
            let tree = match tag {
                wire::TAG_IDENT => {
                    let span = span_of!(r.x, at);
                    let raw = match r.a {
                        0 => false,
                        1 => true,
                        flag => return Err(format!("raw flag {} in record {}", flag, at)),
                    };
                    let text = text_of!(r, at);
                    if text.is_empty() {
                        return Err(format!("empty identifier in record {}", at));
                    }
                    TokenTree::Ident(if raw { Ident::new_raw(text, span) } else { Ident::new(text, span) })
                }
                wire::TAG_PUNCT => {
                    let span = span_of!(r.x, at);
                    let ch = r.a;
                    let spacing = match r.b {
                        0 => Spacing::Alone,
                        1 => Spacing::Joint,
                        flag => return Err(format!("spacing {} in record {}", flag, at)),
                    };
                    if !wire::is_punct(ch) {
                        return Err(format!("punct character {} is not punctuation in record {}", ch, at));
                    }
                    let mut punct = Punct::new(ch as char, spacing);
                    punct.set_span(span);
                    TokenTree::Punct(punct)
                }
                wire::TAG_STRING => {
                    let span = span_of!(r.x, at);
                    let mut literal = Literal::string(text_of!(r, at));
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                }
                wire::TAG_LITERAL => {
                    let span = span_of!(r.x, at);
                    let text = text_of!(r, at);
                    match literal(text, span) {
                        Some(tree) => tree,
                        None => return Err(format!("the core produced an invalid literal `{}`", text)),
                    }
                }
                wire::TAG_OPEN => {
                    let delimiter = match r.a {
                        wire::PARENTHESIS => Delimiter::Parenthesis,
                        wire::BRACE => Delimiter::Brace,
                        wire::BRACKET => Delimiter::Bracket,
                        wire::NONE => Delimiter::None,
                        other => return Err(format!("delimiter {} in record {}", other, at)),
                    };
                    let span = span_of!(r.x, at);
                    let outer_trees = std::mem::replace(&mut trees, Vec::with_capacity(16));
                    stack.push(Open { delimiter, span, outer_base: base.take(), outer_trees });
                    continue;
                }
                wire::TAG_ITEM => {
                    let item = match self.item.take() {
                        Some(item) => item,
                        None => return Err(format!("the item twice in record {}", at)),
                    };
                    push_stream(&mut base, &mut trees, item);
                    continue;
                }
                wire::TAG_CLOSE => {
                    let open = match stack.pop() {
                        Some(open) => open,
                        None => return Err(format!("close without a group in record {}", at)),
                    };
                    let inner = std::mem::replace(&mut trees, open.outer_trees);
                    let mut group =
                        Group::new(open.delimiter, finish(std::mem::replace(&mut base, open.outer_base), inner));
                    group.set_span(open.span);
                    TokenTree::Group(group)
                }
                wire::TAG_REUSE | wire::TAG_COPY => {
                    let origin = r.x as usize;
                    if let Some(Held::RestOf(group)) = self.held.get(origin) {
                        let group = *group;
                        match self.group_stream(group) {
                            Some(stream) => push_stream(&mut base, &mut trees, stream),
                            None => return Err(format!("the rest of group {} after the group", group)),
                        }
                        if tag == wire::TAG_REUSE {
                            self.held[origin] = Held::Taken;
                        }
                        continue;
                    }
                    let held = match self.held.get_mut(origin) {
                        Some(held) => held,
                        None => return Err(format!("origin {} out of range ({} trees)", origin, self.held.len())),
                    };
                    if tag == wire::TAG_COPY {
                        match held {
                            Held::Tree(tree) => trees.push(tree.clone()),
                            Held::Rest(rest) => trees.extend(rest.iter().cloned()),
                            _ => return Err(format!("copy of origin {} after its last reuse", origin)),
                        }
                        continue;
                    }
                    match std::mem::replace(held, Held::Taken) {
                        Held::Tree(tree) => trees.push(tree),
                        Held::Rest(rest) => trees.extend(rest),
                        _ => return Err(format!("reuse of origin {} after its last reuse", origin)),
                    }
                    continue;
                }
                other => return Err(format!("unknown tag {} in record {}", other, at)),
            };
            trees.push(tree);
        }
        if !stack.is_empty() {
            return Err("group without its close".to_string());
        }
        if texts.left() != 0 {
            return Err(format!("{} bytes after the texts", texts.left()));
        }
        Ok(Built::Stream(finish(base, trees)))
    }
}

/// A literal from its text as the core wrote it, with `span`. Parsed as a
/// token stream, the way the compiler lexes its own source, and not with
/// `Literal::from_str`: that lexes the text as a file of its own, where
/// lints such as `text_direction_codepoint_in_literal` fire at
/// `<proc-macro source code>:1:1` instead of staying with the expansion.
fn literal(text: &str, span: Span) -> Option<TokenTree> {
    let stream = text.parse::<TokenStream>().ok()?;
    let mut trees = stream.into_iter();
    let mut tree = match trees.next() {
        Some(tree @ TokenTree::Literal(_)) => tree,
        _ => return None,
    };
    if trees.next().is_some() {
        return None;
    }
    tree.set_span(span);
    Some(tree)
}

/// The stream of a level: `base` (a stream given back whole), then `trees`.
fn finish(base: Option<TokenStream>, trees: Vec<TokenTree>) -> TokenStream {
    match base {
        Some(mut stream) => {
            if !trees.is_empty() {
                stream.extend(trees);
            }
            stream
        }
        None => trees.into_iter().collect(),
    }
}

/// Adds a whole stream to a level after what it holds.
fn push_stream(base: &mut Option<TokenStream>, trees: &mut Vec<TokenTree>, stream: TokenStream) {
    if base.is_none() && trees.is_empty() {
        *base = Some(stream);
        return;
    }
    let mut before = finish(base.take(), std::mem::take(trees));
    before.extend([stream]);
    *base = Some(before);
}

/// Whether the contents of a brace group surely begin with no inner
/// attribute, as the source text the compiler has for it shows: Some(true)
/// when they are empty, Some(false) when their first token is no `#`, None
/// when the text does not tell (then the trees are read).
///
/// The text tells only of a group whose delimiters carry the compiler's own
/// spans: a group a macro makes gets one span for its opening, its closing
/// and the whole (`Group::set_span`), and its opening delimiter's text is
/// then that of the whole, not `{`. A group the compiler parsed holds the
/// tokens of its text; one a `macro_rules!` wrote holds those of its
/// template, with a `$` where a fragment goes in. Comments might be doc
/// comments, which are attributes: they go the long way too. (The IDE's
/// server gives no text.)
fn empty_head(group: &Group) -> Option<bool> {
    if group.span_open().source_text()? != "{" {
        return None;
    }
    let text = group.span().source_text()?;
    let bytes = text.as_bytes();
    let last = bytes.len().checked_sub(1)?;
    if last == 0 || bytes[0] != b'{' || bytes[last] != b'}' {
        return None;
    }
    let mut i = 1;
    while i < last && matches!(bytes[i], b' ' | b'\t' | b'\n' | b'\r' | 0x0B | 0x0C) {
        i += 1;
    }
    match bytes[i] {
        b'}' if i == last => Some(true),
        b'}' | b'#' | b'/' | b'$' => None,
        c if c >= 0x80 => None,
        _ => Some(false),
    }
}

fn is_punct(tree: &TokenTree, c: char) -> bool {
    matches!(tree, TokenTree::Punct(p) if p.as_char() == c)
}

/// The core's question for a group's contents (`velmor_fetch` of
/// `codegen/src/host/bridge.hpp`). It runs on the thread the compiler called
/// the macro on, inside `velmor_expand`; a panic stops here and is raised
/// again once the core has returned.
extern "C" fn fetch(context: *mut c_void, origin: u32, part: u32, trees: *mut *const u8, len: *mut usize) -> i32 {
    // SAFETY: `context` is the `&mut Session` that `ffi::call` passed to
    // velmor_expand, which calls back only while that call runs, and nothing
    // else uses the session meanwhile.
    let session = unsafe { &mut *(context as *mut Session) };
    if session.panic.is_some() {
        return 1;
    }
    match panic::catch_unwind(AssertUnwindSafe(|| session.fetch(origin, part))) {
        Ok(true) => {
            // SAFETY: the core passes valid out pointers.
            unsafe {
                *trees = session.answer.as_ptr();
                *len = session.answer.len();
            }
            0
        }
        Ok(false) => 1,
        Err(payload) => {
            session.panic = Some(payload);
            1
        }
    }
}
