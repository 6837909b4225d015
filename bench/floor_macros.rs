//! The floor of what the route macros can cost: a dependency-free
//! proc-macro crate that `bench/expansion.py` builds beside the real one.
//!
//! For the programs that script generates it produces the very expansion of
//! `velmor_web_codegen` (the script checks that), with the fewest calls into
//! the compiler: it reads the top-level trees of the arguments and of the
//! item, the brackets of the item's attributes and, under `scope`, the items
//! of the module; it hands the function's trees back as it received them;
//! it checks no pattern, reads no function body and builds no error paths.
//! It accepts only what the script writes.
extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::str::FromStr;

const METHODS: [(&str, &str, &str); 9] = [
    ("get", "GET", "Get"),
    ("post", "POST", "Post"),
    ("put", "PUT", "Put"),
    ("delete", "DELETE", "Delete"),
    ("head", "HEAD", "Head"),
    ("connect", "CONNECT", "Connect"),
    ("options", "OPTIONS", "Options"),
    ("trace", "TRACE", "Trace"),
    ("patch", "PATCH", "Patch"),
];

#[proc_macro_attribute]
pub fn get(args: TokenStream, item: TokenStream) -> TokenStream {
    with_method(Some("Get"), args, item)
}
#[proc_macro_attribute]
pub fn post(args: TokenStream, item: TokenStream) -> TokenStream {
    with_method(Some("Post"), args, item)
}
#[proc_macro_attribute]
pub fn put(args: TokenStream, item: TokenStream) -> TokenStream {
    with_method(Some("Put"), args, item)
}
#[proc_macro_attribute]
pub fn delete(args: TokenStream, item: TokenStream) -> TokenStream {
    with_method(Some("Delete"), args, item)
}
#[proc_macro_attribute]
pub fn patch(args: TokenStream, item: TokenStream) -> TokenStream {
    with_method(Some("Patch"), args, item)
}
#[proc_macro_attribute]
pub fn route(args: TokenStream, item: TokenStream) -> TokenStream {
    with_method(None, args, item)
}

#[proc_macro_attribute]
pub fn routes(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut kept = Vec::new();
    let mut registrations = Vec::new();
    let mut docs = Vec::new();
    let mut name = None;
    let mut trees = item.into_iter();
    while let Some(tree) = trees.next() {
        if is_punct(&tree, '#') {
            let bracket = trees.next().unwrap();
            let inner: Vec<TokenTree> = group_of(&bracket).stream().into_iter().collect();
            if let Some(guard) = method_of(&inner[0]) {
                let args = group_of(&inner[1]).stream();
                registrations.push((Some(guard), args));
                continue;
            }
            if is_ident(&inner[0], "doc") {
                docs.push(tree.clone());
                docs.push(bracket.clone());
            }
            kept.push(tree);
            kept.push(bracket);
            continue;
        }
        if is_ident(&tree, "fn") {
            name = trees.next();
            kept.push(tree);
            kept.push(name.clone().unwrap());
            continue;
        }
        kept.push(tree);
    }
    let name = name.unwrap();
    let mut body: Vec<TokenTree> = kept;
    for (guard, args) in registrations {
        let args: Vec<TokenTree> = args.into_iter().collect();
        registration(&mut body, guard, args, &name);
    }
    let body: TokenStream = body.into_iter().collect();
    service(docs, &name, body)
}

#[proc_macro_attribute]
pub fn scope(args: TokenStream, item: TokenStream) -> TokenStream {
    let prefix = value(&args.into_iter().next().unwrap());
    let mut out = Vec::new();
    for tree in item {
        match tree {
            TokenTree::Group(g) if g.delimiter() == Delimiter::Brace => {
                let mut items = Vec::new();
                let mut trees = g.stream().into_iter();
                while let Some(t) = trees.next() {
                    if !is_punct(&t, '#') {
                        items.push(t);
                        continue;
                    }
                    let bracket = trees.next().unwrap();
                    items.push(t);
                    items.push(scoped_attribute(&prefix, bracket));
                }
                let mut body = Group::new(Delimiter::Brace, items.into_iter().collect());
                body.set_span(g.span());
                out.push(TokenTree::Group(body));
            }
            other => out.push(other),
        }
    }
    out.into_iter().collect()
}

/// `[get("/x", options)]` with the prefix joined to the path; anything else
/// as it came.
fn scoped_attribute(prefix: &str, bracket: TokenTree) -> TokenTree {
    let inner: Vec<TokenTree> = group_of(&bracket).stream().into_iter().collect();
    let routed = inner.len() == 2 && (method_of(&inner[0]).is_some() || is_ident(&inner[0], "route"));
    if !routed {
        return bracket;
    }
    let mut args = group_of(&inner[1]).stream().into_iter();
    let path = args.next().unwrap();
    let mut contents = vec![string(&format!("{}{}", prefix, value(&path)))];
    for tree in args {
        if is_punct(&tree, ',') {
            contents.push(punct(',', Spacing::Alone));
        } else {
            contents.push(tree);
        }
    }
    let mut list = Group::new(Delimiter::Parenthesis, contents.into_iter().collect());
    list.set_span(group_of(&inner[1]).span());
    let mut new_bracket =
        Group::new(Delimiter::Bracket, [inner[0].clone(), TokenTree::Group(list)].into_iter().collect());
    new_bracket.set_span(group_of(&bracket).span());
    TokenTree::Group(new_bracket)
}

fn with_method(method: Option<&'static str>, args: TokenStream, item: TokenStream) -> TokenStream {
    let args: Vec<TokenTree> = args.into_iter().collect();
    let mut kept = Vec::new();
    let mut docs = Vec::new();
    let mut name = None;
    let mut trees = item.into_iter();
    while let Some(tree) = trees.next() {
        if name.is_none() && is_punct(&tree, '#') {
            let bracket = trees.next().unwrap();
            let mut contents = group_of(&bracket).stream().into_iter();
            let first = contents.next().unwrap();
            // The rest of the attribute is never read: forgetting its
            // handles spares a call per group (the compiler frees them with
            // the expansion).
            std::mem::forget(contents);
            if is_ident(&first, "doc") {
                docs.push(tree.clone());
                docs.push(bracket.clone());
            }
            kept.push(tree);
            kept.push(bracket);
            continue;
        }
        if name.is_none() && is_ident(&tree, "fn") {
            kept.push(tree);
            let ident = trees.next().unwrap();
            name = Some(ident.clone());
            kept.push(ident);
            continue;
        }
        kept.push(tree);
    }
    let name = name.unwrap();
    registration(&mut kept, method, args, &name);
    service(docs, &name, kept.into_iter().collect())
}

/// The struct and its `HttpServiceFactory` impl around `register`'s body.
fn service(docs: Vec<TokenTree>, name: &TokenTree, body: TokenStream) -> TokenStream {
    let mut out = docs;
    out.push(punct('#', Spacing::Alone));
    let allow = vec![ident("non_camel_case_types"), punct(',', Spacing::Alone), ident("missing_docs")];
    out.push(group(Delimiter::Bracket, vec![ident("allow"), group(Delimiter::Parenthesis, allow)]));
    out.push(ident("pub"));
    out.push(ident("struct"));
    out.push(name.clone());
    out.push(punct(';', Spacing::Alone));
    out.push(ident("impl"));
    path(&mut out, true, &["velmor_web", "dev", "HttpServiceFactory"]);
    out.push(ident("for"));
    out.push(name.clone());
    let mut params = vec![ident("self"), punct(',', Spacing::Alone), ident("__config"), punct(':', Spacing::Alone)];
    params.push(punct('&', Spacing::Alone));
    params.push(ident("mut"));
    path(&mut params, false, &["velmor_web", "dev", "AppService"]);
    let register = vec![
        ident("fn"),
        ident("register"),
        group(Delimiter::Parenthesis, params),
        TokenTree::Group(Group::new(Delimiter::Brace, body)),
    ];
    out.push(group(Delimiter::Brace, register));
    out.into_iter().collect()
}

/// `let __resource = ...; ...::register(__resource, __config);`
fn registration(out: &mut Vec<TokenTree>, method: Option<&'static str>, args: Vec<TokenTree>, name: &TokenTree) {
    let mut resource_name = None;
    let mut methods: Vec<TokenTree> = Vec::new();
    let mut guards = Vec::new();
    let mut wraps = Vec::new();
    if let Some(m) = method {
        methods.push(ident(m));
    }
    let mut i = 2;
    while i + 2 < args.len() + 1 {
        let key = args[i].to_string();
        let lit = &args[i + 2];
        match key.as_str() {
            "name" => resource_name = Some(string(&value(lit))),
            "method" => {
                let text = value(lit);
                match METHODS.iter().find(|m| m.1 == text) {
                    Some(m) => methods.push(ident(m.2)),
                    None => methods.push(lit.clone()),
                }
            }
            "guard" => guards.push(respanned(&value(lit), lit.span())),
            _ => wraps.push(respanned(&value(lit), lit.span())),
        }
        i += 4;
    }
    out.push(ident("let"));
    out.push(ident("__resource"));
    out.push(punct('=', Spacing::Alone));
    path(out, true, &["velmor_web", "Resource", "new"]);
    out.push(group(Delimiter::Parenthesis, vec![args[0].clone()]));
    out.push(punct('.', Spacing::Alone));
    out.push(ident("name"));
    let name_literal = resource_name.unwrap_or_else(|| string(&name.to_string()));
    out.push(group(Delimiter::Parenthesis, vec![name_literal]));
    out.push(punct('.', Spacing::Alone));
    out.push(ident("guard"));
    let mut chain = Vec::new();
    if methods.len() == 1 {
        method_guard(&mut chain, &methods[0]);
    } else {
        path(&mut chain, true, &["velmor_web", "guard", "Any"]);
        let mut first = Vec::new();
        method_guard(&mut first, &methods[0]);
        chain.push(group(Delimiter::Parenthesis, first));
        for m in &methods[1..] {
            chain.push(punct('.', Spacing::Alone));
            chain.push(ident("or"));
            let mut next = Vec::new();
            method_guard(&mut next, m);
            chain.push(group(Delimiter::Parenthesis, next));
        }
    }
    out.push(group(Delimiter::Parenthesis, chain));
    for guard in guards {
        out.push(punct('.', Spacing::Alone));
        out.push(ident("guard"));
        let mut call = Vec::new();
        path(&mut call, true, &["velmor_web", "guard", "fn_guard"]);
        call.push(group(Delimiter::Parenthesis, guard));
        out.push(group(Delimiter::Parenthesis, call));
    }
    for wrap in wraps {
        out.push(punct('.', Spacing::Alone));
        out.push(ident("wrap"));
        out.push(group(Delimiter::Parenthesis, wrap));
    }
    out.push(punct('.', Spacing::Alone));
    out.push(ident("to"));
    out.push(group(Delimiter::Parenthesis, vec![name.clone()]));
    out.push(punct(';', Spacing::Alone));
    path(out, true, &["velmor_web", "dev", "HttpServiceFactory", "register"]);
    let args = vec![ident("__resource"), punct(',', Spacing::Alone), ident("__config")];
    out.push(group(Delimiter::Parenthesis, args));
    out.push(punct(';', Spacing::Alone));
}

/// `::velmor_web::guard::Get()`, or the guard of a custom method literal.
fn method_guard(out: &mut Vec<TokenTree>, method: &TokenTree) {
    if let TokenTree::Ident(_) = method {
        path(out, true, &["velmor_web", "guard"]);
        out.push(punct(':', Spacing::Joint));
        out.push(punct(':', Spacing::Alone));
        out.push(method.clone());
        out.push(TokenTree::Group(Group::new(Delimiter::Parenthesis, TokenStream::new())));
        return;
    }
    path(out, true, &["velmor_web", "guard", "Method"]);
    let mut inner = Vec::new();
    path(&mut inner, true, &["velmor_web", "http", "Method", "from_bytes"]);
    let bytes = vec![
        method.clone(),
        punct('.', Spacing::Alone),
        ident("as_bytes"),
        TokenTree::Group(Group::new(Delimiter::Parenthesis, TokenStream::new())),
    ];
    inner.push(group(Delimiter::Parenthesis, bytes));
    inner.push(punct('.', Spacing::Alone));
    inner.push(ident("unwrap"));
    inner.push(TokenTree::Group(Group::new(Delimiter::Parenthesis, TokenStream::new())));
    out.push(group(Delimiter::Parenthesis, inner));
}

/// The tokens of a guard or wrap string, each with the literal's span.
fn respanned(text: &str, span: Span) -> Vec<TokenTree> {
    respan(TokenStream::from_str(text).unwrap(), span)
}

fn respan(stream: TokenStream, span: Span) -> Vec<TokenTree> {
    let mut out = Vec::new();
    for mut tree in stream {
        if let TokenTree::Group(g) = &tree {
            let inner = respan(g.stream(), span);
            let mut copy = Group::new(g.delimiter(), inner.into_iter().collect());
            copy.set_span(span);
            out.push(TokenTree::Group(copy));
            continue;
        }
        tree.set_span(span);
        out.push(tree);
    }
    out
}

fn path(out: &mut Vec<TokenTree>, leading: bool, segments: &[&str]) {
    for (i, segment) in segments.iter().enumerate() {
        if leading || i > 0 {
            out.push(punct(':', Spacing::Joint));
            out.push(punct(':', Spacing::Alone));
        }
        out.push(ident(segment));
    }
}

fn method_of(tree: &TokenTree) -> Option<&'static str> {
    match tree {
        TokenTree::Ident(i) => {
            let text = i.to_string();
            METHODS.iter().find(|m| m.0 == text).map(|m| m.2)
        }
        _ => None,
    }
}

fn group_of(tree: &TokenTree) -> &Group {
    match tree {
        TokenTree::Group(g) => g,
        _ => panic!("expected a group"),
    }
}

fn is_punct(tree: &TokenTree, c: char) -> bool {
    matches!(tree, TokenTree::Punct(p) if p.as_char() == c)
}

fn is_ident(tree: &TokenTree, name: &str) -> bool {
    matches!(tree, TokenTree::Ident(i) if i.to_string() == name)
}

/// A plain string literal's value (the script writes no escapes).
fn value(tree: &TokenTree) -> String {
    let text = tree.to_string();
    text[1..text.len() - 1].to_string()
}

fn string(value: &str) -> TokenTree {
    TokenTree::Literal(Literal::string(value))
}

fn ident(name: &str) -> TokenTree {
    TokenTree::Ident(Ident::new(name, Span::call_site()))
}

fn punct(c: char, spacing: Spacing) -> TokenTree {
    TokenTree::Punct(Punct::new(c, spacing))
}

fn group(delimiter: Delimiter, trees: Vec<TokenTree>) -> TokenTree {
    TokenTree::Group(Group::new(delimiter, trees.into_iter().collect()))
}
