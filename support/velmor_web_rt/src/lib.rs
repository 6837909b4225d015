//! Runtime entry attributes of the `velmor_web` stand-in.
//!
//! `#[main(system = "path::to::System")]` turns `async fn main() { body }`
//! into `fn main() { path::to::System::new().block_on(async move { body }) }`,
//! keeping the function's attributes, visibility and return type.
//! `#[test(system = "...")]` does the same for a test function and adds the
//! standard `#[test]` attribute. The system type is re-exported by
//! `velmor_web` as `velmor_web::rt::System` (a proc-macro crate can export
//! nothing but macros).

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    entry(args, item, false)
}

#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    entry(args, item, true)
}

const MISSING_ASYNC: &str = "the `async` keyword is missing from the function declaration";

fn entry(args: TokenStream, item: TokenStream, is_test: bool) -> TokenStream {
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    // A body passed through a `macro_rules!` `$body:block` arrives wrapped in
    // an invisible group.
    if let Some(TokenTree::Group(g)) = trees.last() {
        if g.delimiter() == Delimiter::None {
            let inner: Vec<TokenTree> = g.stream().into_iter().collect();
            if let [TokenTree::Group(block)] = inner.as_slice() {
                if block.delimiter() == Delimiter::Brace {
                    let block = TokenTree::Group(block.clone());
                    trees.pop();
                    trees.push(block);
                }
            }
        }
    }
    let fn_pos = trees.iter().position(|t| is_ident(t, "fn"));
    let body_is_block = matches!(trees.last(), Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Brace);
    let fn_pos = match fn_pos {
        Some(pos) if body_is_block => pos,
        _ => {
            let mut out = compile_error("the runtime attribute can only be applied to a function", Span::call_site());
            out.extend(trees);
            return out;
        }
    };
    let async_pos = trees[..fn_pos].iter().position(|t| is_ident(t, "async"));
    let async_pos = match async_pos {
        Some(pos) => pos,
        None => {
            // The function still compiles as written, so this is the only error.
            let mut out = compile_error(MISSING_ASYNC, trees[fn_pos].span());
            out.extend(trees);
            return out;
        }
    };
    let system = match system_path(args) {
        Ok(system) => system,
        Err((message, span)) => {
            // Keep a synchronous function of the same signature, so that
            // the missing argument is the only error reported.
            let mut out = compile_error(&message, span);
            let body = "{ ::core::unimplemented!() }".parse::<TokenStream>().expect("fixed tokens");
            out.extend(rebuild(trees, async_pos, body.into_iter().next().expect("one group")));
            return out;
        }
    };

    let body = match trees.last() {
        Some(TokenTree::Group(g)) => g.clone(),
        _ => unreachable!("checked above"),
    };
    // { <system>::new().block_on(async move <body>) }
    let mut call: Vec<TokenTree> = system.into_iter().collect();
    call.extend(path_sep(Span::call_site()));
    call.push(ident("new"));
    call.push(group(Delimiter::Parenthesis, TokenStream::new()));
    call.push(punct('.', Spacing::Alone));
    call.push(ident("block_on"));
    let mut future: Vec<TokenTree> = vec![ident("async"), ident("move")];
    future.push(TokenTree::Group(body));
    call.push(group(Delimiter::Parenthesis, future.into_iter().collect()));
    let mut new_body = Group::new(Delimiter::Brace, call.into_iter().collect());
    if let Some(TokenTree::Group(old)) = trees.last() {
        new_body.set_span(old.span());
    }

    let mut out = TokenStream::new();
    if is_test {
        // #[::core::prelude::v1::test], by absolute path so that a `test`
        // imported by the user cannot capture it.
        out.extend([punct('#', Spacing::Alone)]);
        let mut path: Vec<TokenTree> = Vec::new();
        for segment in ["core", "prelude", "v1", "test"] {
            path.extend(path_sep(Span::call_site()));
            path.push(ident(segment));
        }
        out.extend([group(Delimiter::Bracket, path.into_iter().collect())]);
    }
    out.extend(rebuild(trees, async_pos, TokenTree::Group(new_body)));
    out
}

/// The item without its `async` keyword and with `body` as its block.
fn rebuild(mut trees: Vec<TokenTree>, async_pos: usize, body: TokenTree) -> Vec<TokenTree> {
    trees.remove(async_pos);
    trees.pop();
    trees.push(body);
    trees
}

/// The path named by `system = "..."`, or a message and where to show it.
fn system_path(args: TokenStream) -> Result<TokenStream, (String, Span)> {
    let missing = "the `system = \"...\"` argument is required: name the runtime system type, \
                   as in `system = \"::velmor_web::rt::System\"`";
    let args: Vec<TokenTree> = args.into_iter().collect();
    let literal = match args.as_slice() {
        [TokenTree::Ident(key), TokenTree::Punct(eq), TokenTree::Literal(lit)]
            if key.to_string() == "system" && eq.as_char() == '=' =>
        {
            lit
        }
        [] => return Err((missing.to_string(), Span::call_site())),
        [first, ..] => return Err((missing.to_string(), first.span())),
    };
    let text = match string_value(&literal.to_string()) {
        Some(text) => text,
        None => return Err(("`system` expects a string literal holding a path".to_string(), literal.span())),
    };
    match text.parse::<TokenStream>() {
        Ok(path) if !path.is_empty() => Ok(path),
        _ => Err((format!("`system` is not a path: `{}`", text), literal.span())),
    }
}

/// The value of a plain or raw string literal without escapes.
fn string_value(literal: &str) -> Option<String> {
    if let Some(rest) = literal.strip_prefix('r') {
        let hashes = rest.len() - rest.trim_start_matches('#').len();
        let inner = rest[hashes..].strip_prefix('"')?;
        let inner = inner.strip_suffix(&"#".repeat(hashes))?.strip_suffix('"')?;
        return Some(inner.to_string());
    }
    let inner = literal.strip_prefix('"')?.strip_suffix('"')?;
    if inner.contains('\\') {
        return None;
    }
    Some(inner.to_string())
}

fn is_ident(tree: &TokenTree, name: &str) -> bool {
    matches!(tree, TokenTree::Ident(i) if i.to_string() == name)
}

fn ident(name: &str) -> TokenTree {
    TokenTree::Ident(Ident::new(name, Span::call_site()))
}

fn punct(ch: char, spacing: Spacing) -> TokenTree {
    TokenTree::Punct(Punct::new(ch, spacing))
}

fn group(delimiter: Delimiter, stream: TokenStream) -> TokenTree {
    TokenTree::Group(Group::new(delimiter, stream))
}

fn path_sep(span: Span) -> [TokenTree; 2] {
    let mut a = Punct::new(':', Spacing::Joint);
    a.set_span(span);
    let mut b = Punct::new(':', Spacing::Alone);
    b.set_span(span);
    [TokenTree::Punct(a), TokenTree::Punct(b)]
}

/// `::core::compile_error!("message");` with every token at `span`.
fn compile_error(message: &str, span: Span) -> TokenStream {
    let mut trees: Vec<TokenTree> = Vec::new();
    trees.extend(path_sep(span));
    trees.push(TokenTree::Ident(Ident::new("core", span)));
    trees.extend(path_sep(span));
    trees.push(TokenTree::Ident(Ident::new("compile_error", span)));
    let mut bang = Punct::new('!', Spacing::Alone);
    bang.set_span(span);
    trees.push(TokenTree::Punct(bang));
    let mut lit = Literal::string(message);
    lit.set_span(span);
    let mut args = Group::new(Delimiter::Parenthesis, TokenStream::from(TokenTree::Literal(lit)));
    args.set_span(span);
    trees.push(TokenTree::Group(args));
    let mut semi = Punct::new(';', Spacing::Alone);
    semi.set_span(span);
    trees.push(TokenTree::Punct(semi));
    trees.into_iter().collect()
}
