#!/usr/bin/env python3
"""Writes deep_nesting.rs next to this file: nesting about as deep as rustc
1.95 compiles it, through the macros, which every build of them takes. The
depths are 95% of where rustc itself stops at a crate's top level
(platform/syntax/cursor.hpp lists them): all of them in one file, some
inside a macro's expansion, take rustc more stack than each alone.

    python3 tests/ui/deep/deep_nesting.py
"""
import pathlib
import sys


def nest(n, o, i, c):
    return o * n + i + c * n


P = float(sys.argv[1]) if len(sys.argv) > 1 else 0.95


def d(x):
    return int(x * P)


src = f'''//! Nesting about as deep as rustc 1.95 compiles it (95% of where it stops),
//! through the macros: in a handler's signature, its `where` clause, its
//! `wrap` expression, and in the items of a `scope` module. Written by
//! deep_nesting.py.
#![allow(unused_parens, dead_code)]
use velmor_web::web::Path;
use velmor_web::{{get, scope, App}};

struct Logger;
impl Logger {{
    fn new() -> velmor_web::middleware::AddHeader {{
        velmor_web::middleware::AddHeader::new("x-deep", "1")
    }}
}}

// A parameter type in {d(10496)} parentheses (rustc's lexer stops near 10,550).
#[get("/parens/{{id}}")]
fn parens(Path(id): Path<{nest(d(10496), "(", "u32", ")")}>) -> String {{
    id.to_string()
}}

// A `where` clause naming a type {d(4096)} `Vec`s deep, and a `wrap`
// expression in {d(1184)} parentheses.
#[get("/bound", wrap = "{nest(d(1184), "(", "Logger::new()", ")")}")]
fn bound() -> &'static str
where
    {nest(d(4096), "Vec<", "u8", ">")}: Sized,
{{
    "bound"
}}

#[scope("/s")]
mod deep {{
    use velmor_web::get;

    pub type Deep = {nest(d(4096), "Vec<", "u8", ">")};
    pub const fn id(x: i64) -> i64 {{
        x
    }}
    pub const CALLS: i64 = {nest(d(5184), "id(", "1", ")")};
    pub const NEG: i64 = {"- " * (d(5440) // 2 * 2)}1;
    {nest(d(720), "pub mod m { ", "pub fn f() {}", " }")}

    #[get("/values")]
    pub fn values() -> String {{
        format!("{{}} {{}}", CALLS, NEG)
    }}
}}

fn app() -> App {{
    App::new().service(parens).service(bound).service(deep::values)
}}

#[test]
fn deep_handlers_answer() {{
    let app = app();
    assert_eq!(app.call("GET", "/parens/7").body, "7");
    let response = app.call("GET", "/bound");
    assert_eq!((response.body.as_str(), response.header_values("x-deep")), ("bound", vec!["1"]));
    assert_eq!(app.call("GET", "/s/values").body, "1 1");
}}
'''
pathlib.Path(__file__).with_suffix(".rs").write_text(src)
