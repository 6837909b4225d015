//! The compiler side of `velmor_web_codegen`'s bridge to its C++ core.
//!
//! **Internal to `velmor_web_codegen`, not for direct use:** its interface
//! changes with every release of the macro crate, which depends on it at
//! exactly its own version. Depend on `velmor_web` (or
//! `velmor_web_codegen`) instead.
//!
//! [`expand`] runs one macro of the core: it encodes the attribute's
//! arguments and item in the wire format of `codegen/src/host/wire.hpp`,
//! calls the core's C ABI (`velmor_expand`), and builds the answer back into
//! a `TokenStream`, or panics with the core's message when the core reports
//! a fatal error. Neither direction recurses over the nesting depth of the
//! tokens.
//!
//! The core itself is compiled and linked by `velmor_web_codegen`'s build
//! script; this crate only declares its C functions, so it builds while that
//! script is still being compiled.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// Runs macro `index` of the core's declaration table.
pub fn expand(index: usize, args: TokenStream, item: TokenStream) -> TokenStream {
    let mut input = Input::new();
    let request = input.encode(args, item);
    let response = ffi::call(index, &request);
    let reply = match wire::read_response(response.bytes(), input.spans.len(), input.origins.len()) {
        Ok(reply) => reply,
        Err(e) => panic!("internal error: malformed response: {}", e),
    };
    match reply {
        wire::Reply::Fatal(message) => panic!("{}", message),
        wire::Reply::Ok(events) => match input.build(events) {
            Ok(stream) => stream,
            Err(e) => panic!("internal error: malformed response: {}", e),
        },
    }
}

/// What the glue keeps of the input while the core runs: the table of real
/// spans (handle 0 is the call site) and the table of input trees, every
/// tree at every level in pre-order, for the core's "reuse" answers.
struct Input {
    spans: Vec<Span>,
    origins: Vec<TokenTree>,
}

impl Input {
    fn new() -> Input {
        Input { spans: vec![Span::call_site()], origins: Vec::new() }
    }

    fn span(&mut self, span: Span) -> u32 {
        let handle = to_u32(self.spans.len());
        self.spans.push(span);
        handle
    }

    /// The request for (args, item). Groups are walked with an explicit
    /// stack of child iterators.
    fn encode(&mut self, args: TokenStream, item: TokenStream) -> Vec<u8> {
        let mut w = wire::Writer::request();
        for stream in [args, item] {
            let trees: Vec<TokenTree> = stream.into_iter().collect();
            w.count(to_u32(trees.len()));
            let mut stack = vec![trees.into_iter()];
            while let Some(level) = stack.last_mut() {
                let tree = match level.next() {
                    Some(tree) => tree,
                    None => {
                        stack.pop();
                        continue;
                    }
                };
                let origin = to_u32(self.origins.len());
                self.origins.push(tree.clone());
                match tree {
                    TokenTree::Ident(ident) => {
                        let text = ident.to_string();
                        let span = self.span(ident.span());
                        match text.strip_prefix("r#") {
                            Some(name) => w.ident(span, origin, true, name),
                            None => w.ident(span, origin, false, &text),
                        }
                    }
                    TokenTree::Punct(punct) => {
                        let span = self.span(punct.span());
                        w.punct(span, origin, punct.as_char(), punct.spacing() == Spacing::Joint);
                    }
                    TokenTree::Literal(literal) => {
                        let span = self.span(literal.span());
                        w.literal(span, origin, &literal.to_string());
                    }
                    TokenTree::Group(group) => {
                        let whole = self.span(group.span());
                        let open = self.span(group.span_open());
                        let close = self.span(group.span_close());
                        let children: Vec<TokenTree> = group.stream().into_iter().collect();
                        let delimiter = match group.delimiter() {
                            Delimiter::Parenthesis => wire::PARENTHESIS,
                            Delimiter::Brace => wire::BRACE,
                            Delimiter::Bracket => wire::BRACKET,
                            Delimiter::None => wire::NONE,
                        };
                        w.group(whole, origin, delimiter, open, close, to_u32(children.len()));
                        stack.push(children.into_iter());
                    }
                }
            }
        }
        w.finish_request(to_u32(self.spans.len()), to_u32(self.origins.len()))
    }

    /// The stream the events describe. Open groups wait on an explicit stack
    /// until their end event.
    fn build(&self, mut events: wire::Events) -> Result<TokenStream, String> {
        struct Open {
            delimiter: Delimiter,
            span: Span,
            trees: Vec<TokenTree>,
        }
        let mut top: Vec<TokenTree> = Vec::new();
        let mut stack: Vec<Open> = Vec::new();
        while let Some(event) = events.next()? {
            let tree = match event {
                wire::Event::Ident { span, raw, text } => {
                    let span = self.spans[span as usize];
                    TokenTree::Ident(if raw { Ident::new_raw(text, span) } else { Ident::new(text, span) })
                }
                wire::Event::Punct { span, ch, joint } => {
                    let mut punct = Punct::new(ch, if joint { Spacing::Joint } else { Spacing::Alone });
                    punct.set_span(self.spans[span as usize]);
                    TokenTree::Punct(punct)
                }
                wire::Event::Literal { span, text } => {
                    let mut literal = match text.parse::<Literal>() {
                        Ok(literal) => literal,
                        Err(_) => panic!("internal error: the core produced an invalid literal `{}`", text),
                    };
                    literal.set_span(self.spans[span as usize]);
                    TokenTree::Literal(literal)
                }
                wire::Event::Reuse { origin } => self.origins[origin as usize].clone(),
                wire::Event::GroupStart { span, delimiter, .. } => {
                    let delimiter = match delimiter {
                        wire::PARENTHESIS => Delimiter::Parenthesis,
                        wire::BRACE => Delimiter::Brace,
                        wire::BRACKET => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    stack.push(Open { delimiter, span: self.spans[span as usize], trees: Vec::new() });
                    continue;
                }
                wire::Event::GroupEnd => {
                    let open = match stack.pop() {
                        Some(open) => open,
                        None => return Err("group end without a group".to_string()),
                    };
                    let mut group = Group::new(open.delimiter, open.trees.into_iter().collect());
                    group.set_span(open.span);
                    TokenTree::Group(group)
                }
            };
            match stack.last_mut() {
                Some(open) => open.trees.push(tree),
                None => top.push(tree),
            }
        }
        Ok(top.into_iter().collect())
    }
}

fn to_u32(n: usize) -> u32 {
    match u32::try_from(n) {
        Ok(n) => n,
        Err(_) => panic!("internal error: token stream too large for the core ({} entries)", n),
    }
}

/// The C ABI of the core (`codegen/src/host/bridge.hpp`). Public for the
/// tests of `velmor_web_codegen`, which links the core.
#[doc(hidden)]
pub mod ffi {
    extern "C" {
        pub fn velmor_macro_count() -> usize;
        pub fn velmor_macro_name(index: usize, ptr: *mut *const u8, len: *mut usize) -> i32;
        pub fn velmor_expand(index: usize, req: *const u8, req_len: usize, resp: *mut *mut u8, resp_len: *mut usize) -> i32;
        pub fn velmor_free(ptr: *mut u8, len: usize);
    }

    /// A response buffer owned by the core, released on drop.
    pub struct Buffer {
        ptr: *mut u8,
        len: usize,
    }

    impl Buffer {
        /// Takes over a buffer the core handed out (`rc` is the return code
        /// of the call that produced it).
        pub fn take(rc: i32, ptr: *mut u8, len: usize) -> Buffer {
            if rc != 0 || ptr.is_null() {
                panic!("internal error: the core could not allocate its response");
            }
            Buffer { ptr, len }
        }

        pub fn bytes(&self) -> &[u8] {
            // SAFETY: the core handed out `len` initialised bytes at `ptr`,
            // which stay valid until velmor_free in drop.
            unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
        }
    }

    impl Drop for Buffer {
        fn drop(&mut self) {
            // SAFETY: `ptr` came from the core and is released only here.
            unsafe { velmor_free(self.ptr, self.len) }
        }
    }

    pub fn call(index: usize, request: &[u8]) -> Buffer {
        let mut ptr: *mut u8 = std::ptr::null_mut();
        let mut len: usize = 0;
        // SAFETY: the request is a live slice; the out pointers are valid.
        let rc = unsafe { velmor_expand(index, request.as_ptr(), request.len(), &mut ptr, &mut len) };
        Buffer::take(rc, ptr, len)
    }

    /// The names of the core's declaration table, in order.
    pub fn macro_names() -> Vec<String> {
        // SAFETY: plain calls; the names live in the core's static storage.
        unsafe {
            (0..velmor_macro_count())
                .map(|i| {
                    let mut ptr: *const u8 = std::ptr::null();
                    let mut len = 0usize;
                    if velmor_macro_name(i, &mut ptr, &mut len) != 0 {
                        panic!("internal error: no name for macro {}", i);
                    }
                    String::from_utf8_lossy(std::slice::from_raw_parts(ptr, len)).into_owned()
                })
                .collect()
        }
    }
}

/// The byte encoding of `codegen/src/host/wire.hpp`, without any compiler
/// types, so that it can be tested outside a macro invocation.
#[doc(hidden)]
pub mod wire {
    pub const VERSION: u8 = 1;
    pub const NO_ORIGIN: u32 = u32::MAX;

    pub const TAG_IDENT: u8 = 0;
    pub const TAG_PUNCT: u8 = 1;
    pub const TAG_LITERAL: u8 = 2;
    pub const TAG_GROUP: u8 = 3;
    pub const TAG_REUSE: u8 = 4;

    pub const PARENTHESIS: u8 = 0;
    pub const BRACE: u8 = 1;
    pub const BRACKET: u8 = 2;
    pub const NONE: u8 = 3;

    const STATUS_OK: u8 = 0;
    const STATUS_FATAL: u8 = 1;

    /// The smallest encoded tree (a reuse: tag and origin).
    const MIN_TREE_BYTES: usize = 5;

    const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

    /// Writes a request: the header, then the trees of both streams in
    /// pre-order, each group announcing how many trees it holds.
    pub struct Writer {
        bytes: Vec<u8>,
    }

    impl Writer {
        pub fn request() -> Writer {
            let mut w = Writer { bytes: Vec::new() };
            w.u8(VERSION);
            w.u32(0); // span count, filled in by finish_request
            w.u32(0); // origin count
            w
        }

        pub fn finish_request(mut self, span_count: u32, origin_count: u32) -> Vec<u8> {
            self.bytes[1..5].copy_from_slice(&span_count.to_le_bytes());
            self.bytes[5..9].copy_from_slice(&origin_count.to_le_bytes());
            self.bytes
        }

        fn u8(&mut self, v: u8) {
            self.bytes.push(v);
        }

        fn u32(&mut self, v: u32) {
            self.bytes.extend_from_slice(&v.to_le_bytes());
        }

        fn text(&mut self, s: &str) {
            self.u32(super::to_u32(s.len()));
            self.bytes.extend_from_slice(s.as_bytes());
        }

        /// The tree count of a stream (before its trees).
        pub fn count(&mut self, n: u32) {
            self.u32(n);
        }

        pub fn ident(&mut self, span: u32, origin: u32, raw: bool, name: &str) {
            self.u8(TAG_IDENT);
            self.u32(span);
            self.u32(origin);
            self.u8(raw as u8);
            self.text(name);
        }

        pub fn punct(&mut self, span: u32, origin: u32, ch: char, joint: bool) {
            self.u8(TAG_PUNCT);
            self.u32(span);
            self.u32(origin);
            self.u8(if ch.is_ascii() { ch as u8 } else { 0 });
            self.u8(joint as u8);
        }

        pub fn literal(&mut self, span: u32, origin: u32, text: &str) {
            self.u8(TAG_LITERAL);
            self.u32(span);
            self.u32(origin);
            self.text(text);
        }

        /// A group header; its `count` trees follow.
        pub fn group(&mut self, span: u32, origin: u32, delimiter: u8, open: u32, close: u32, count: u32) {
            self.u8(TAG_GROUP);
            self.u32(span);
            self.u32(origin);
            self.u8(delimiter);
            self.u32(open);
            self.u32(close);
            self.u32(count);
        }

        pub fn raw_bytes(&mut self) -> &mut Vec<u8> {
            &mut self.bytes
        }
    }

    /// One step of a decoded response stream.
    #[derive(Debug, PartialEq)]
    pub enum Event<'a> {
        Ident { span: u32, raw: bool, text: &'a str },
        Punct { span: u32, ch: char, joint: bool },
        Literal { span: u32, text: &'a str },
        Reuse { origin: u32 },
        GroupStart { span: u32, delimiter: u8, open: u32, close: u32 },
        GroupEnd,
    }

    pub enum Reply<'a> {
        Ok(Events<'a>),
        Fatal(String),
    }

    /// Reads the response header; an ok stream is then read event by event.
    /// Span handles must be below `span_count`, origins below
    /// `origin_count`.
    pub fn read_response(bytes: &[u8], span_count: usize, origin_count: usize) -> Result<Reply<'_>, String> {
        let mut r = Reader { bytes, pos: 0 };
        let version = r.u8("version")?;
        if version != VERSION {
            return Err(format!("wire version {}, expected {}", version, VERSION));
        }
        match r.u8("status")? {
            STATUS_OK => {
                let count = r.count()?;
                Ok(Reply::Ok(Events { r, span_count, origin_count, stack: vec![count], done: false }))
            }
            STATUS_FATAL => {
                let message = r.text("message")?.to_string();
                r.end()?;
                Ok(Reply::Fatal(message))
            }
            other => Err(format!("unknown status {}", other)),
        }
    }

    struct Reader<'a> {
        bytes: &'a [u8],
        pos: usize,
    }

    impl<'a> Reader<'a> {
        fn fail<T>(&self, what: String) -> Result<T, String> {
            Err(format!("{} at byte {}", what, self.pos))
        }

        fn take(&mut self, n: usize, what: &str) -> Result<&'a [u8], String> {
            if self.bytes.len() - self.pos < n {
                return self.fail(format!("truncated {}", what));
            }
            let out = &self.bytes[self.pos..self.pos + n];
            self.pos += n;
            Ok(out)
        }

        fn u8(&mut self, what: &str) -> Result<u8, String> {
            Ok(self.take(1, what)?[0])
        }

        fn u32(&mut self, what: &str) -> Result<u32, String> {
            let b = self.take(4, what)?;
            Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
        }

        fn text(&mut self, what: &str) -> Result<&'a str, String> {
            let len = self.u32(what)? as usize;
            let b = self.take(len, what)?;
            match std::str::from_utf8(b) {
                Ok(s) => Ok(s),
                Err(_) => self.fail(format!("{} is not valid UTF-8", what)),
            }
        }

        fn count(&mut self) -> Result<u32, String> {
            let n = self.u32("tree count")?;
            if n as usize > (self.bytes.len() - self.pos) / MIN_TREE_BYTES {
                return self.fail(format!("tree count {} exceeds the bytes left", n));
            }
            Ok(n)
        }

        fn end(&self) -> Result<(), String> {
            if self.pos != self.bytes.len() {
                return self.fail(format!("{} bytes after the response", self.bytes.len() - self.pos));
            }
            Ok(())
        }
    }

    /// The trees of an ok response, as events. `stack` holds, per open
    /// level, how many trees it still expects.
    pub struct Events<'a> {
        r: Reader<'a>,
        span_count: usize,
        origin_count: usize,
        stack: Vec<u32>,
        done: bool,
    }

    impl<'a> Events<'a> {
        fn span(&mut self, what: &str) -> Result<u32, String> {
            let span = self.r.u32(what)?;
            if span as usize >= self.span_count {
                return self.r.fail(format!("{} {} out of range ({} spans)", what, span, self.span_count));
            }
            Ok(span)
        }

        /// The next event, or None after the last tree (and a check that no
        /// bytes follow).
        #[allow(clippy::should_implement_trait)]
        pub fn next(&mut self) -> Result<Option<Event<'a>>, String> {
            if self.done {
                return Ok(None);
            }
            let depth = self.stack.len();
            if self.stack[depth - 1] == 0 {
                if depth == 1 {
                    self.done = true;
                    self.r.end()?;
                    return Ok(None);
                }
                self.stack.pop();
                return Ok(Some(Event::GroupEnd));
            }
            self.stack[depth - 1] -= 1;
            let event = match self.r.u8("tag")? {
                TAG_IDENT => {
                    let span = self.span("span")?;
                    self.r.u32("origin")?;
                    let raw = match self.r.u8("raw flag")? {
                        0 => false,
                        1 => true,
                        other => return self.r.fail(format!("raw flag {} is neither 0 nor 1", other)),
                    };
                    let text = self.r.text("identifier")?;
                    if text.is_empty() {
                        return self.r.fail("empty identifier".to_string());
                    }
                    Event::Ident { span, raw, text }
                }
                TAG_PUNCT => {
                    let span = self.span("span")?;
                    self.r.u32("origin")?;
                    let ch = self.r.u8("punct character")? as char;
                    if !PUNCT_CHARS.contains(ch) {
                        return self.r.fail(format!("punct character {} is not punctuation", ch as u32));
                    }
                    let joint = match self.r.u8("spacing")? {
                        0 => false,
                        1 => true,
                        other => return self.r.fail(format!("spacing {} is neither 0 nor 1", other)),
                    };
                    Event::Punct { span, ch, joint }
                }
                TAG_LITERAL => {
                    let span = self.span("span")?;
                    self.r.u32("origin")?;
                    let text = self.r.text("literal")?;
                    if text.is_empty() {
                        return self.r.fail("empty literal".to_string());
                    }
                    Event::Literal { span, text }
                }
                TAG_GROUP => {
                    let span = self.span("group span")?;
                    self.r.u32("origin")?;
                    let delimiter = self.r.u8("delimiter")?;
                    if delimiter > NONE {
                        return self.r.fail(format!("delimiter {} out of range", delimiter));
                    }
                    let open = self.span("open span")?;
                    let close = self.span("close span")?;
                    let count = self.r.count()?;
                    self.stack.push(count);
                    Event::GroupStart { span, delimiter, open, close }
                }
                TAG_REUSE => {
                    let origin = self.r.u32("origin")?;
                    if origin as usize >= self.origin_count {
                        return self.r.fail(format!("origin {} out of range ({} input trees)", origin, self.origin_count));
                    }
                    Event::Reuse { origin }
                }
                other => return self.r.fail(format!("unknown tag {}", other)),
            };
            Ok(Some(event))
        }
    }
}
