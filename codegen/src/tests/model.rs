//! A model of the compiler's tokens, `proc_macro`'s API in plain data, so
//! that the glue's session (`codegen/host/src/session.rs`) runs outside a
//! macro call: `glue.rs` compiles it against this module.
//!
//! Only what the session uses is here. Spans are the numbers the core's
//! lexer gave the tokens (`Span::id`, 0 the call site), each with the text
//! it covers, which `source_text` gives as the compiler does.

use std::fmt;
use std::str::FromStr;

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Delimiter {
    Parenthesis,
    Brace,
    Bracket,
    None,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Spacing {
    Alone,
    Joint,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Span {
    pub id: u32,
    pub text: Option<&'static str>,
}

impl Span {
    pub fn call_site() -> Span {
        Span { id: 0, text: None }
    }
    pub fn source_text(&self) -> Option<String> {
        self.text.map(str::to_string)
    }
    pub fn file(&self) -> String {
        String::new()
    }
    pub fn line(&self) -> usize {
        0
    }
    pub fn column(&self) -> usize {
        0
    }
}

#[derive(Clone, Debug)]
pub struct Ident {
    pub text: String,
    pub raw: bool,
    span: Span,
}

impl Ident {
    pub fn new(text: &str, span: Span) -> Ident {
        Ident { text: text.to_string(), raw: false, span }
    }
    pub fn new_raw(text: &str, span: Span) -> Ident {
        Ident { text: text.to_string(), raw: true, span }
    }
    pub fn span(&self) -> Span {
        self.span
    }
}

impl fmt::Display for Ident {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}{}", if self.raw { "r#" } else { "" }, self.text)
    }
}

#[derive(Clone, Debug)]
pub struct Punct {
    ch: char,
    spacing: Spacing,
    span: Span,
}

impl Punct {
    pub fn new(ch: char, spacing: Spacing) -> Punct {
        Punct { ch, spacing, span: Span::call_site() }
    }
    pub fn as_char(&self) -> char {
        self.ch
    }
    pub fn spacing(&self) -> Spacing {
        self.spacing
    }
    pub fn span(&self) -> Span {
        self.span
    }
    pub fn set_span(&mut self, span: Span) {
        self.span = span;
    }
}

#[derive(Clone, Debug)]
pub struct Literal {
    pub text: String,
    span: Span,
}

impl Literal {
    /// As the compiler writes it, but for a value that needs no escape, the
    /// only kind the core sends this way.
    pub fn string(value: &str) -> Literal {
        Literal { text: format!("\"{}\"", value), span: Span::call_site() }
    }
    pub fn span(&self) -> Span {
        self.span
    }
    pub fn set_span(&mut self, span: Span) {
        self.span = span;
    }
}

impl fmt::Display for Literal {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.text)
    }
}

#[derive(Clone, Debug)]
pub struct Group {
    delimiter: Delimiter,
    stream: TokenStream,
    span: Span,
    open: Span,
    close: Span,
}

impl Group {
    pub fn new(delimiter: Delimiter, stream: TokenStream) -> Group {
        let site = Span::call_site();
        Group { delimiter, stream, span: site, open: site, close: site }
    }
    pub fn with_spans(delimiter: Delimiter, stream: TokenStream, span: Span, open: Span, close: Span) -> Group {
        Group { delimiter, stream, span, open, close }
    }
    pub fn delimiter(&self) -> Delimiter {
        self.delimiter
    }
    pub fn stream(&self) -> TokenStream {
        self.stream.clone()
    }
    /// The contents without a copy (for the tests' own walks).
    pub fn contents(&self) -> &TokenStream {
        &self.stream
    }
    pub fn span(&self) -> Span {
        self.span
    }
    pub fn span_open(&self) -> Span {
        self.open
    }
    pub fn span_close(&self) -> Span {
        self.close
    }
    /// As the compiler does: one span for the whole and both delimiters.
    pub fn set_span(&mut self, span: Span) {
        self.span = span;
        self.open = span;
        self.close = span;
    }
}

#[derive(Clone, Debug)]
pub enum TokenTree {
    Group(Group),
    Ident(Ident),
    Punct(Punct),
    Literal(Literal),
}

impl TokenTree {
    pub fn span(&self) -> Span {
        match self {
            TokenTree::Group(g) => g.span(),
            TokenTree::Ident(i) => i.span(),
            TokenTree::Punct(p) => p.span(),
            TokenTree::Literal(l) => l.span(),
        }
    }
    pub fn set_span(&mut self, span: Span) {
        match self {
            TokenTree::Group(g) => g.set_span(span),
            TokenTree::Ident(i) => i.span = span,
            TokenTree::Punct(p) => p.set_span(span),
            TokenTree::Literal(l) => l.set_span(span),
        }
    }
}

#[derive(Clone, Debug, Default)]
pub struct TokenStream(pub Vec<TokenTree>);

pub mod token_stream {
    pub type IntoIter = std::vec::IntoIter<super::TokenTree>;
}

impl IntoIterator for TokenStream {
    type Item = TokenTree;
    type IntoIter = token_stream::IntoIter;
    fn into_iter(self) -> Self::IntoIter {
        self.0.into_iter()
    }
}

impl FromIterator<TokenTree> for TokenStream {
    fn from_iter<I: IntoIterator<Item = TokenTree>>(trees: I) -> Self {
        TokenStream(trees.into_iter().collect())
    }
}

impl Extend<TokenTree> for TokenStream {
    fn extend<I: IntoIterator<Item = TokenTree>>(&mut self, trees: I) {
        self.0.extend(trees)
    }
}

impl Extend<TokenStream> for TokenStream {
    fn extend<I: IntoIterator<Item = TokenStream>>(&mut self, streams: I) {
        for stream in streams {
            self.0.extend(stream.0)
        }
    }
}

/// Lexed by the core's lexer (`velmor_test_lex`), every token at the call
/// site, as the compiler gives them.
impl FromStr for TokenStream {
    type Err = ();
    fn from_str(text: &str) -> Result<TokenStream, ()> {
        super::hooks::lex(text).ok_or(())
    }
}

/// Reads a dump of `codegen/test_hooks/cpp/corpus_case.cpp` at `*at`, each
/// span number `id` given the text `text_of(id)`.
pub fn read_dump(bytes: &[u8], at: &mut usize, text_of: &dyn Fn(u32) -> Option<&'static str>) -> TokenStream {
    let mut r = Dump { bytes, at };
    let count = r.u32();
    let mut levels: Vec<(Vec<TokenTree>, Delimiter, [u32; 3])> = vec![(Vec::new(), Delimiter::None, [0; 3])];
    let span = |id: u32| Span { id, text: text_of(id) };
    for _ in 0..count {
        let tree = match r.u8() {
            0 => {
                let raw = r.u8() == 1;
                let id = r.u32();
                TokenTree::Ident(Ident { text: r.text(), raw, span: span(id) })
            }
            1 => {
                let ch = r.u8() as char;
                let spacing = if r.u8() == 1 { Spacing::Joint } else { Spacing::Alone };
                TokenTree::Punct(Punct { ch, spacing, span: span(r.u32()) })
            }
            2 => {
                let id = r.u32();
                TokenTree::Literal(Literal { text: r.text(), span: span(id) })
            }
            3 => {
                let delimiter =
                    [Delimiter::Parenthesis, Delimiter::Brace, Delimiter::Bracket, Delimiter::None][r.u8() as usize];
                levels.push((Vec::new(), delimiter, [r.u32(), r.u32(), r.u32()]));
                continue;
            }
            4 => {
                let (trees, delimiter, [whole, open, close]) = levels.pop().expect("a close in a dump");
                let stream = TokenStream(trees);
                TokenTree::Group(Group::with_spans(delimiter, stream, span(whole), span(open), span(close)))
            }
            kind => panic!("kind {} in a dump", kind),
        };
        levels.last_mut().expect("a level").0.push(tree);
    }
    assert_eq!(levels.len(), 1, "a dump with a group open");
    TokenStream(levels.pop().unwrap().0)
}

/// The little-endian reader of the hooks' buffers.
pub struct Dump<'a, 'b> {
    pub bytes: &'a [u8],
    pub at: &'b mut usize,
}

impl Dump<'_, '_> {
    pub fn u8(&mut self) -> u8 {
        *self.at += 1;
        self.bytes[*self.at - 1]
    }
    pub fn u32(&mut self) -> u32 {
        *self.at += 4;
        u32::from_le_bytes(self.bytes[*self.at - 4..*self.at].try_into().unwrap())
    }
    pub fn bytes(&mut self) -> Vec<u8> {
        let len = self.u32() as usize;
        *self.at += len;
        self.bytes[*self.at - len..*self.at].to_vec()
    }
    pub fn text(&mut self) -> String {
        String::from_utf8(self.bytes()).expect("a text of a dump")
    }
}
