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
/// core's "reuse" answers name them, and its span handles), the item's
/// stream as the compiler gave it, and the buffer of the last answer to a
/// fetch.
pub struct Session {
    held: Vec<Held>,
    answer: Vec<u8>,
    item: Option<TokenStream>,
    /// Whether a Rest holds a list of trees (whose memory Drop frees).
    rests: bool,
    panic: Option<Box<dyn Any + Send>>,
}

impl Drop for Session {
    /// Nothing held is dropped tree by tree: that would be a call to the
    /// compiler for every group, and the compiler frees every handle of an
    /// expansion once the expansion returns. Only the memory of the lists
    /// goes.
    fn drop(&mut self) {
        if self.rests {
            for held in self.held.iter_mut() {
                if let Held::Rest(trees, _) = held {
                    let mut trees = std::mem::take(trees);
                    // SAFETY: the trees are let go as `forget` would let
                    // them go; only the list's memory is freed.
                    unsafe { trees.set_len(0) };
                }
            }
        }
        // SAFETY: the same, for every tree held.
        unsafe { self.held.set_len(0) };
        if let Some(item) = self.item.take() {
            std::mem::forget(item);
        }
    }
}

/// What an origin stands for. A tree moved into the output keeps its spans,
/// which the core's span handles may still name.
pub enum Held {
    Tree(TokenTree),
    /// The trees after the head of a brace group's contents, and the span
    /// of the first of them.
    Rest(Vec<TokenTree>, Span),
    /// All the trees of the brace group with this origin (its head not
    /// asked for, or empty), and that group's span.
    RestOf(usize, Span),
    /// A leaf or a rest, moved into the output (or sent anew): its span.
    TakenLeaf(Span),
    /// A group moved into the output: its spans (whole, opening, closing).
    TakenGroup(Span, Span, Span),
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
            Session { held: Vec::with_capacity(64), answer: Vec::new(), item: None, rests: false, panic: None };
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

    /// Writes the trees as a level; each takes the next origin (a brace
    /// group two). Invisible groups go along with their contents, walked
    /// with an explicit stack of iterators.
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
                    let at = w.len();
                    wire::put(w, &[wire::TAG_INVISIBLE, 0, 0, 0, 0]);
                    let inner = group.stream().into_iter();
                    self.held.push(Held::Tree(tree));
                    outer.push((std::mem::replace(&mut iter, inner), count_at, count));
                    count_at = at + 1;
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
            TokenTree::Ident(ident) => wire::tagged_text(w, wire::TAG_IDENT, ident),
            TokenTree::Punct(punct) => {
                let joint = (punct.spacing() == Spacing::Joint) as u8;
                wire::put(w, &[wire::TAG_PUNCT, punct.as_char() as u8, joint]);
            }
            TokenTree::Literal(literal) => wire::tagged_text(w, wire::TAG_LITERAL, literal),
            TokenTree::Group(group) => {
                match group.delimiter() {
                    Delimiter::Brace => {
                        // What the source text shows of the head, which spares
                        // the core a question for it.
                        let head = match empty_head(group) {
                            Some(true) => wire::HEAD_EMPTY,
                            Some(false) => wire::HEAD_BARE,
                            None => wire::HEAD_ASK,
                        };
                        wire::put(w, &[wire::TAG_GROUP, wire::BRACE, head]);
                        let span = group.span();
                        let origin = self.held.len();
                        self.held.push(Held::Tree(tree));
                        self.held.push(Held::RestOf(origin, span));
                        return;
                    }
                    Delimiter::Parenthesis => wire::put(w, &[wire::TAG_GROUP, wire::PARENTHESIS]),
                    _ => wire::put(w, &[wire::TAG_GROUP, wire::BRACKET]),
                }
            }
        }
        self.held.push(Held::Tree(tree));
    }

    /// The span with `handle` (not 0, the call site's), if it names one.
    fn span_of(&self, handle: u32) -> Option<Span> {
        let part = handle & ((1 << wire::SPAN_BITS) - 1);
        match self.held.get((handle >> wire::SPAN_BITS) as usize)? {
            Held::Tree(TokenTree::Group(group)) => match part {
                wire::SPAN_TREE => Some(group.span()),
                wire::SPAN_OPEN => Some(group.span_open()),
                wire::SPAN_CLOSE => Some(group.span_close()),
                _ => None,
            },
            Held::TakenGroup(whole, open, close) => match part {
                wire::SPAN_TREE => Some(*whole),
                wire::SPAN_OPEN => Some(*open),
                wire::SPAN_CLOSE => Some(*close),
                _ => None,
            },
            _ if part != wire::SPAN_TREE => None,
            Held::Tree(tree) => Some(tree.span()),
            Held::Rest(_, span) | Held::RestOf(_, span) | Held::TakenLeaf(span) => Some(*span),
        }
    }

    /// Answers the core's question about the tree with `origin` into
    /// `self.answer`: part 0 all of a group's contents (or the trees a rest
    /// stands for), 1 the head of a brace group's contents, 2 where the
    /// macro was called. False when there is no such group.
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
                if part == wire::PART_HEAD && group.delimiter() != Delimiter::Brace {
                    return false;
                }
                group.stream()
            }
            Some(Held::Rest(_, span)) | Some(Held::RestOf(_, span)) if part == wire::PART_ALL => {
                let span = *span;
                match std::mem::replace(&mut self.held[origin], Held::TakenLeaf(span)) {
                    Held::Rest(trees, _) => trees.into_iter().collect::<TokenStream>(),
                    Held::RestOf(group, _) => match self.group_stream(group) {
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
            return true;
        }
        // The group's rest, the origin after its own, stands for them now.
        match self.held.get_mut(origin + 1) {
            Some(held @ Held::RestOf(..)) => {
                let span = rest[0].span();
                *held = Held::Rest(rest, span);
                self.rests = true;
                w.push(1);
                true
            }
            _ => false,
        }
    }

    /// The contents of the group held under `origin`, if it still is.
    fn group_stream(&self, origin: usize) -> Option<TokenStream> {
        match self.held.get(origin) {
            Some(Held::Tree(TokenTree::Group(group))) => Some(group.stream()),
            _ => None,
        }
    }

    /// The stream an ok response describes. Written for opt-level 0: the
    /// records are read where they lie, a field a load, and each level's
    /// trees go into its stream as they are made, without a list in
    /// between; a group is read by a call for its level, as deep as
    /// `RECURSION` levels, and below that on an explicit stack.
    pub fn build(&mut self, bytes: &[u8]) -> Result<Built, String> {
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
        let (all, texts) = wire::records(bytes)?;
        let mut records =
            Records { all, at: 0, texts: wire::Texts::new(texts), call_site: Span::call_site(), error: None };
        let stream = match self.read_level(&mut records, 0) {
            Some((stream, false)) => stream,
            Some((_, true)) => return Err(format!("close without a group in record {}", records.at - 1)),
            None => return Err(records.error.take().unwrap_or_default()),
        };
        if records.texts.left() != 0 {
            return Err(format!("{} bytes after the texts", records.texts.left()));
        }
        Ok(Built::Stream(stream))
    }

    /// The trees of a level as one stream, up to its Close (then true) or
    /// the end of the records; None when a record is wrong.
    fn read_level(&mut self, records: &mut Records, depth: u32) -> Option<(TokenStream, bool)> {
        let all = records.all;
        let mut before: Option<TokenStream> = None;
        loop {
            let mut stop = Stop::End;
            let mut yielded = false;
            let level = Level {
                session: &mut *self,
                records: &mut *records,
                all,
                depth,
                stop: &mut stop,
                yielded: &mut yielded,
            };
            let part = match before.take() {
                None => level.collect::<TokenStream>(),
                Some(mut stream) => {
                    stream.extend(level);
                    stream
                }
            };
            if records.error.is_some() {
                return None;
            }
            let stream = match stop {
                Stop::Close => return Some((part, true)),
                Stop::End => return Some((part, false)),
                Stop::Stream(stream) if yielded => {
                    let mut joined = part;
                    joined.extend([stream]);
                    joined
                }
                Stop::Stream(stream) => stream,
            };
            // A level that ends after the stream asks the compiler nothing
            // more.
            if records.at == all.len() {
                return Some((stream, false));
            }
            if all[records.at].tag == wire::TAG_CLOSE {
                records.at += 1;
                return Some((stream, true));
            }
            before = Some(stream);
        }
    }

    /// A leaf of the records: an Ident, Punct, String or Literal.
    #[inline(always)]
    fn leaf(&self, r: &wire::Record, k: usize, records: &mut Records) -> Option<TokenTree> {
        let span = if r.x == 0 {
            records.call_site
        } else {
            match self.span_of(r.x) {
                Some(span) => span,
                None => return records.fail(format!("span {} names no tree in record {}", r.x, k)),
            }
        };
        match r.tag {
            wire::TAG_IDENT => {
                let raw = match r.a {
                    0 => false,
                    1 => true,
                    flag => return records.fail(format!("raw flag {} in record {}", flag, k)),
                };
                let text = match records.text(r, k) {
                    Some(text) => text,
                    None => return None,
                };
                if text.is_empty() {
                    return records.fail(format!("empty identifier in record {}", k));
                }
                Some(TokenTree::Ident(if raw { Ident::new_raw(text, span) } else { Ident::new(text, span) }))
            }
            wire::TAG_PUNCT => {
                let spacing = match r.b {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    flag => return records.fail(format!("spacing {} in record {}", flag, k)),
                };
                if !wire::is_punct(r.a) {
                    return records.fail(format!("punct character {} is not punctuation in record {}", r.a, k));
                }
                let mut punct = Punct::new(r.a as char, spacing);
                punct.set_span(span);
                Some(TokenTree::Punct(punct))
            }
            wire::TAG_STRING => {
                let text = match records.text(r, k) {
                    Some(text) => text,
                    None => return None,
                };
                let mut literal = Literal::string(text);
                literal.set_span(span);
                Some(TokenTree::Literal(literal))
            }
            _ => {
                let text = match records.text(r, k) {
                    Some(text) => text,
                    None => return None,
                };
                match literal(text, span) {
                    Some(tree) => Some(tree),
                    None => records.fail(format!("the core produced an invalid literal `{}`", text)),
                }
            }
        }
    }

    /// The delimiter and span of an Open record.
    fn open(&self, r: &wire::Record, k: usize, records: &mut Records) -> Option<(Delimiter, Span)> {
        let delimiter = match r.a {
            wire::PARENTHESIS => Delimiter::Parenthesis,
            wire::BRACE => Delimiter::Brace,
            wire::BRACKET => Delimiter::Bracket,
            wire::NONE => Delimiter::None,
            other => return records.fail(format!("delimiter {} in record {}", other, k)),
        };
        if r.x == 0 {
            return Some((delimiter, records.call_site));
        }
        match self.span_of(r.x) {
            Some(span) => Some((delimiter, span)),
            None => records.fail(format!("span {} names no tree in record {}", r.x, k)),
        }
    }

    /// What a Reuse (`copy` false) or Copy record of `origin` stands for:
    /// a tree, the trees of a rest, or a whole stream.
    fn reused(&mut self, origin: usize, copy: bool, records: &mut Records) -> Option<Reused> {
        let count = self.held.len();
        let held = match self.held.get_mut(origin) {
            Some(held) => held,
            None => return records.fail(format!("origin {} out of range ({} trees)", origin, count)),
        };
        match held {
            Held::Tree(tree) if copy => Some(Reused::Tree(tree.clone())),
            Held::Tree(tree) => {
                let taken = match tree {
                    TokenTree::Group(g) => Held::TakenGroup(g.span(), g.span_open(), g.span_close()),
                    leaf => Held::TakenLeaf(leaf.span()),
                };
                match std::mem::replace(held, taken) {
                    Held::Tree(tree) => Some(Reused::Tree(tree)),
                    _ => None,
                }
            }
            Held::Rest(rest, _) if copy => Some(Reused::Trees(rest.clone())),
            Held::Rest(_, span) => {
                let taken = Held::TakenLeaf(*span);
                match std::mem::replace(held, taken) {
                    Held::Rest(rest, _) => Some(Reused::Trees(rest)),
                    _ => None,
                }
            }
            Held::RestOf(group, span) => {
                let (group, span) = (*group, *span);
                if !copy {
                    *held = Held::TakenLeaf(span);
                }
                match self.group_stream(group) {
                    Some(stream) => Some(Reused::Stream(stream)),
                    None => records.fail(format!("the rest of group {} after the group", group)),
                }
            }
            Held::TakenLeaf(_) | Held::TakenGroup(..) => {
                let what = if copy { "copy" } else { "reuse" };
                records.fail(format!("{} of origin {} after its last reuse", what, origin))
            }
        }
    }

    /// The contents of a group whose Open was just read, up to its Close,
    /// with its groups on an explicit stack (below the levels read by a
    /// call each).
    fn deep_group(&mut self, records: &mut Records) -> Option<TokenStream> {
        // A group being read: its delimiter and span, and the level around
        // it, which waits here until the group's Close.
        struct Open {
            delimiter: Delimiter,
            span: Span,
            outer_base: Option<TokenStream>,
            outer_trees: Vec<TokenTree>,
        }
        // The level being read: a stream given back whole, if one came
        // first, then these trees.
        let mut base: Option<TokenStream> = None;
        let mut trees: Vec<TokenTree> = Vec::with_capacity(16);
        let mut stack: Vec<Open> = Vec::new();
        let all = records.all;
        while records.at < all.len() {
            let k = records.at;
            let r = &all[k];
            records.at += 1;
            match r.tag {
                wire::TAG_IDENT | wire::TAG_PUNCT | wire::TAG_STRING | wire::TAG_LITERAL => {
                    trees.push(self.leaf(r, k, records)?)
                }
                wire::TAG_OPEN => {
                    let (delimiter, span) = self.open(r, k, records)?;
                    let outer_trees = std::mem::replace(&mut trees, Vec::with_capacity(16));
                    stack.push(Open { delimiter, span, outer_base: base.take(), outer_trees });
                }
                wire::TAG_CLOSE => {
                    let inner = finish(base.take(), std::mem::take(&mut trees));
                    let open = match stack.pop() {
                        Some(open) => open,
                        None => return Some(inner),
                    };
                    base = open.outer_base;
                    trees = open.outer_trees;
                    let mut group = Group::new(open.delimiter, inner);
                    group.set_span(open.span);
                    trees.push(TokenTree::Group(group));
                }
                wire::TAG_ITEM => match self.item.take() {
                    Some(item) => push_stream(&mut base, &mut trees, item),
                    None => return records.fail(format!("the item twice in record {}", k)),
                },
                wire::TAG_REUSE | wire::TAG_COPY => {
                    match self.reused(r.x as usize, r.tag == wire::TAG_COPY, records)? {
                        Reused::Tree(tree) => trees.push(tree),
                        Reused::Trees(rest) => trees.extend(rest),
                        Reused::Stream(stream) => push_stream(&mut base, &mut trees, stream),
                    }
                }
                other => return records.fail(format!("unknown tag {} in record {}", other, k)),
            }
        }
        records.fail("group without its close".to_string())
    }
}

/// How deep `Session::read_level` reads groups by a call each: the frames
/// of so many levels at opt-level 0 fit well in what a macro has of the
/// stack.
pub const RECURSION: u32 = 32;

/// The records of a response being read, their texts, and the first thing
/// found wrong with them.
struct Records<'r> {
    all: &'r [wire::Record],
    at: usize,
    texts: wire::Texts<'r>,
    call_site: Span,
    error: Option<String>,
}

impl<'r> Records<'r> {
    /// The text of record `k`, checked.
    #[inline(always)]
    fn text(&mut self, r: &wire::Record, k: usize) -> Option<&'r str> {
        match self.texts.next(r.len as usize) {
            Ok(text) => Some(text),
            Err(wire::TextError::Truncated) => self.fail(format!("truncated text of record {}", k)),
            Err(wire::TextError::NotUtf8) => self.fail(format!("text of record {} is not valid UTF-8", k)),
        }
    }

    /// Keeps `e`, the first thing found wrong (reading stops there).
    #[cold]
    fn fail<T>(&mut self, e: String) -> Option<T> {
        if self.error.is_none() {
            self.error = Some(e);
        }
        None
    }
}

/// What a Reuse or Copy record gives.
enum Reused {
    Tree(TokenTree),
    Trees(Vec<TokenTree>),
    Stream(TokenStream),
}

/// Why a level's trees stopped coming (but for a wrong record, which
/// `Records` keeps).
enum Stop {
    /// Its Close was read.
    Close,
    /// The records ended.
    End,
    /// A whole stream comes next: the item, a rest that stands for a
    /// group's contents, or the trees of a rest.
    Stream(TokenStream),
}

/// The trees of one level, made from its records as its stream takes them.
struct Level<'a, 'r> {
    session: &'a mut Session,
    records: &'a mut Records<'r>,
    all: &'r [wire::Record],
    depth: u32,
    stop: &'a mut Stop,
    /// Whether a tree came (before a stream, which then joins them).
    yielded: &'a mut bool,
}

impl Iterator for Level<'_, '_> {
    type Item = TokenTree;

    /// A guess at the level's trees, for the room its stream's list takes:
    /// most levels are short, and the list grows for a long one.
    fn size_hint(&self) -> (usize, Option<usize>) {
        (8, None)
    }

    fn next(&mut self) -> Option<TokenTree> {
        let k = self.records.at;
        if k == self.all.len() {
            return None;
        }
        let r = &self.all[k];
        self.records.at = k + 1;
        let tree = match r.tag {
            wire::TAG_IDENT | wire::TAG_PUNCT | wire::TAG_STRING | wire::TAG_LITERAL => {
                self.session.leaf(r, k, self.records)
            }
            wire::TAG_OPEN => {
                let (delimiter, span) = self.session.open(r, k, self.records)?;
                let inner = if self.depth < RECURSION {
                    match self.session.read_level(self.records, self.depth + 1)? {
                        (stream, true) => stream,
                        (_, false) => return self.records.fail("group without its close".to_string()),
                    }
                } else {
                    self.session.deep_group(self.records)?
                };
                let mut group = Group::new(delimiter, inner);
                group.set_span(span);
                Some(TokenTree::Group(group))
            }
            wire::TAG_CLOSE => {
                *self.stop = Stop::Close;
                return None;
            }
            wire::TAG_ITEM => {
                match self.session.item.take() {
                    Some(item) => *self.stop = Stop::Stream(item),
                    None => return self.records.fail(format!("the item twice in record {}", k)),
                }
                return None;
            }
            wire::TAG_REUSE | wire::TAG_COPY => {
                match self.session.reused(r.x as usize, r.tag == wire::TAG_COPY, self.records)? {
                    Reused::Tree(tree) => Some(tree),
                    // The trees of a rest: rare (a body read at its head, given
                    // back tree by tree), as a stream of their own.
                    Reused::Trees(trees) => {
                        *self.stop = Stop::Stream(trees.into_iter().collect());
                        return None;
                    }
                    Reused::Stream(stream) => {
                        *self.stop = Stop::Stream(stream);
                        return None;
                    }
                }
            }
            other => return self.records.fail(format!("unknown tag {} in record {}", other, k)),
        };
        *self.yielded = true;
        tree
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
