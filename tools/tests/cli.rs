//! The tools as programs: arguments, inputs and exit statuses, the
//! velmor-pattern carets, and which attributes velmor-expand expands
//! (velmor-routes' tables and findings are tests/routes/run.py's).

use std::io::Write;
use std::path::PathBuf;
use std::process::{Command, Stdio};

struct Output {
    status: i32,
    stdout: String,
    stderr: String,
}

fn exe(tool: &str) -> &'static str {
    match tool {
        "velmor-expand" => env!("CARGO_BIN_EXE_velmor-expand"),
        "velmor-pattern" => env!("CARGO_BIN_EXE_velmor-pattern"),
        "velmor-syntax" => env!("CARGO_BIN_EXE_velmor-syntax"),
        "velmor-routes" => env!("CARGO_BIN_EXE_velmor-routes"),
        _ => panic!("no tool {}", tool),
    }
}

fn run_with(tool: &str, args: &[&str], stdin: &str, env: &[(&str, &str)]) -> Output {
    let mut command = Command::new(exe(tool));
    command.args(args).stdin(Stdio::piped()).stdout(Stdio::piped()).stderr(Stdio::piped());
    for (name, value) in env {
        command.env(name, value);
    }
    let mut child = command.spawn().expect("the tool runs");
    // A tool that does not read its input may be gone before it is written.
    let _ = child.stdin.take().unwrap().write_all(stdin.as_bytes());
    let out = child.wait_with_output().expect("the tool ends");
    Output {
        status: out.status.code().unwrap_or(-1),
        stdout: String::from_utf8_lossy(&out.stdout).into_owned(),
        stderr: String::from_utf8_lossy(&out.stderr).into_owned(),
    }
}

fn run(tool: &str, args: &[&str], stdin: &str) -> Output {
    run_with(tool, args, stdin, &[])
}

/// A directory of its own for the files a test writes.
fn scratch(name: &str) -> PathBuf {
    let dir = std::env::temp_dir().join(format!("velmor-tools-{}-{}", name, std::process::id()));
    std::fs::create_dir_all(&dir).unwrap();
    dir
}

#[test]
fn arguments_inputs_and_exit_statuses() {
    let dir = scratch("args");
    let good = dir.join("good.rs");
    std::fs::write(&good, "fn f() {}\n").unwrap();
    let patterns = dir.join("patterns.txt");
    std::fs::write(&patterns, "/a/{x}\n/b").unwrap();
    let workspace = dir.join("workspace");
    std::fs::create_dir_all(&workspace).unwrap();
    std::fs::write(workspace.join("Cargo.toml"), "[workspace]\nmembers = []\n").unwrap();
    let (good, patterns, dir) = (good.to_str().unwrap(), patterns.to_str().unwrap(), dir.to_str().unwrap());
    let workspace = workspace.to_str().unwrap();
    let missing = "/nonexistent/velmor.rs";
    let handler = "use velmor_web::get;\n#[get(\"/\")]\nfn f() -> &'static str { \"\" }\n";
    let version = env!("CARGO_PKG_VERSION");

    // (tool, arguments, standard input, exit status, on stdout, on stderr);
    // an empty expectation means that stream stays empty.
    let cases: &[(&str, &[&str], &str, i32, &str, &str)] = &[
        ("velmor-expand", &["--version"], "", 0, version, ""),
        ("velmor-expand", &["-V"], "", 0, version, ""),
        ("velmor-expand", &["--help"], "", 0, "usage: velmor-expand [OPTIONS] FILE", ""),
        (
            "velmor-expand",
            &["--bogus", "x.rs"],
            "",
            2,
            "",
            "velmor-expand: error: unknown option `--bogus`\nTry `velmor-expand --help`",
        ),
        ("velmor-expand", &["-rx", "x.rs"], "", 2, "", "unknown option `-x` in `-rx`"),
        ("velmor-expand", &["--raw=yes", "x.rs"], "", 2, "", "option `--raw` takes no value"),
        ("velmor-expand", &["x.rs", "--edition"], "", 2, "", "option `--edition` needs a value (EDITION)"),
        ("velmor-expand", &["--edition=2019", "-"], "", 2, "", "unknown edition `2019`"),
        ("velmor-expand", &[], "", 2, "", "no FILE given"),
        ("velmor-expand", &[good, good], "", 2, "", "one FILE at a time (given 2)"),
        ("velmor-expand", &["--raw", "-"], handler, 0, "HttpServiceFactory for f", ""),
        ("velmor-expand", &["--", "-", "--raw"], "", 2, "", "one FILE at a time"),
        (
            "velmor-expand",
            &["-r", missing],
            "",
            1,
            "",
            "velmor-expand: error: cannot read /nonexistent/velmor.rs: No such file or directory",
        ),
        ("velmor-expand", &["-r", dir], "", 1, "", "Is a directory"),
        ("velmor-expand", &["-r", "--", "-x.rs"], "", 1, "", "cannot read -x.rs: No such file or directory"),
        ("velmor-pattern", &["--version"], "", 0, version, ""),
        ("velmor-pattern", &["--bogus"], "", 2, "", "velmor-pattern: error: unknown option `--bogus`"),
        ("velmor-pattern", &[], "", 2, "", "no PATTERN given"),
        ("velmor-pattern", &["-"], "/a/{id}\n", 0, "names:      id", ""),
        (
            "velmor-pattern",
            &["--", "-a", "-a"],
            "",
            0,
            "pattern:    \"-a\"\nkind:       plain\nsegments:   text \"-a\"\n\"-a\": match",
            "",
        ),
        ("velmor-pattern", &["/u/{id}", "/u/7", "/v"], "", 0, "\"/u/7\": match id=\"7\"\n\"/v\": no match", ""),
        (
            "velmor-pattern",
            &["--tsv"],
            "/a\n/{x\n",
            0,
            "/a\tok\t\t\n/{x\terr\t\tpattern \"{x\" contains malformed dynamic segment",
            "",
        ),
        // Blank lines are no patterns; a warning says where its pattern is.
        (
            "velmor-pattern",
            &["--tsv"],
            "\n/a\n \t\r\n\n/t/{id}/x*\n",
            0,
            "/a\tok\t\t\n/t/{id}/x*\tok\t",
            "<stdin>:5: warning: /t/{id}/x*: Tail segments must have names.",
        ),
        (
            "velmor-pattern",
            &["--tsv", patterns, "-"],
            "/c",
            0,
            "/a/{x}\tok\t((?s-m)^/a/(?P<x>[^/]+))$\tx\n/b\tok\t\t\n/c\tok",
            "",
        ),
        (
            "velmor-pattern",
            &["--tsv", missing, patterns],
            "",
            1,
            "/b\tok",
            "cannot read /nonexistent/velmor.rs: No such file or directory",
        ),
        ("velmor-pattern", &["--tsv", dir], "", 1, "", "Is a directory"),
        ("velmor-syntax", &["--version"], "", 0, version, ""),
        ("velmor-syntax", &["--bogus", good], "", 2, "", "velmor-syntax: error: unknown option `--bogus`"),
        ("velmor-syntax", &[], "", 2, "", "no FILE given"),
        ("velmor-syntax", &["-"], "fn f() {}\nfn g() {}\n", 0, "<stdin>: ok 2 items", ""),
        ("velmor-syntax", &["-qd", good], "", 0, "", ""),
        (
            "velmor-syntax",
            &[good, missing, dir],
            "",
            1,
            "ok 1 item\nfiles: 3, items: 1, rejected: 2",
            "No such file or directory",
        ),
        ("velmor-syntax", &[dir], "", 1, "", "velmor-syntax: error: cannot read"),
        ("velmor-routes", &["--version"], "", 0, version, ""),
        ("velmor-routes", &["--help"], "", 0, "usage: velmor-routes [OPTIONS] [PATH]", ""),
        ("velmor-routes", &["--bogus"], "", 2, "", "velmor-routes: error: unknown option `--bogus`"),
        ("velmor-routes", &["-jx", "-"], "", 2, "", "unknown option `-x` in `-jx`"),
        ("velmor-routes", &[good, good], "", 2, "", "one PATH at a time (given 2)"),
        (
            "velmor-routes",
            &[missing],
            "",
            1,
            "",
            "velmor-routes: error: cannot read /nonexistent/velmor.rs: No such file or directory",
        ),
        ("velmor-routes", &[dir], "", 1, "", "Cargo.toml: No such file or directory"),
        ("velmor-routes", &[workspace], "", 1, "", "has no [package]"),
        ("velmor-routes", &["-"], handler, 0, "GET     /     f     crate::f", ""),
        ("velmor-routes", &["--json", "-"], "", 0, "[]", ""),
        (
            "velmor-routes",
            &["-c", "-"],
            handler,
            1,
            "not registered",
            "<stdin>:2:1: warning: handler crate::f (GET /) is never registered",
        ),
        ("velmor-routes", &["-"], "fn f(", 1, "no routes", "<stdin>:1:5: error: the file does not lex here"),
    ];
    let mut failures = Vec::new();
    for &(tool, args, stdin, status, stdout, stderr) in cases {
        let out = run(tool, args, stdin);
        let stream_ok = |text: &str, want: &str| if want.is_empty() { text.is_empty() } else { text.contains(want) };
        if out.status != status || !stream_ok(&out.stdout, stdout) || !stream_ok(&out.stderr, stderr) {
            failures.push(format!(
                "{} {:?}: status {} (want {}), stdout {:?} (want {:?}), stderr {:?} (want {:?})",
                tool, args, out.status, status, out.stdout, stdout, out.stderr, stderr
            ));
        }
    }
    assert!(failures.is_empty(), "\n{}", failures.join("\n"));
    // Not a row for a blank line, wherever it is.
    let table = run("velmor-pattern", &["--tsv"], "\n/a\n \t\r\n/b\n\n").stdout;
    assert_eq!(table, "/a\tok\t\t\n/b\tok\t\t\n");
}

#[test]
fn help_lists_every_option_and_the_tool_accepts_each() {
    let cases: &[(&str, &[&str])] = &[
        ("velmor-expand", &["--raw", "--edition EDITION", "--help", "--version"]),
        ("velmor-pattern", &["--tsv", "--help", "--version"]),
        ("velmor-syntax", &["--deep", "--quiet", "--help", "--version"]),
        ("velmor-routes", &["--check", "--json", "--help", "--version"]),
    ];
    for &(tool, options) in cases {
        let help = run(tool, &["--help"], "").stdout;
        let listed: Vec<&str> = help.lines().filter(|l| l.trim_start().starts_with('-')).collect();
        assert_eq!(listed.len(), options.len(), "{}: options in --help:\n{}", tool, help);
        for option in options {
            assert!(listed.iter().any(|l| l.contains(option)), "{}: {} not in --help:\n{}", tool, option, help);
            let name = option.split(' ').next().unwrap();
            let out = run(tool, &[name, "2021", "-"], "");
            assert!(!out.stderr.contains("unknown option"), "{} {}: {}", tool, name, out.stderr);
        }
    }
}

#[test]
fn pattern_errors_and_warnings_point_into_the_pattern() {
    // (pattern, exit status, stderr)
    let cases: &[(&str, i32, &str)] = &[
        ("/a/{id", 1, "error: pattern \"{id\" contains malformed dynamic segment\n  /a/{id\n     ^^^\n"),
        (
            "/a/{n:\\d+(}/b",
            1,
            "error: Wrong path pattern: \"/a/{n:\\d+(}/b\" unclosed group\n  /a/{n:\\d+(}/b\n     ^^^^^^^^\n",
        ),
        // The second use of a name, also when a regex names its own group.
        ("/{x}/{x}", 1, "error: Wrong path pattern: \"/{x}/{x}\" duplicate capture group name\n  /{x}/{x}\n       ^^^\n"),
        (
            "/{x}/{y:(?P<x>a)}",
            1,
            "error: Wrong path pattern: \"/{x}/{y:(?P<x>a)}\" duplicate capture group name\n  /{x}/{y:(?P<x>a)}\n       ^^^^^^^^^^^^\n",
        ),
        ("/{a-b}", 1, "error: Wrong path pattern: \"/{a-b}\" invalid group name\n  /{a-b}\n   ^^^^^\n"),
        ("/t/{tail:.*}*", 1, "error: custom regex is not supported for tail match\n  /t/{tail:.*}*\n     ^^^^^^^^^^\n"),
        (
            "{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}{k}{l}{m}{n}{o}{p}{q}{r}",
            1,
            "error: Only 16 dynamic segments are allowed, provided: 18\n  {a}{b}{c}{d}{e}{f}{g}{h}{i}{j}{k}{l}{m}{n}{o}{p}{q}{r}\n                                                  ^^^^^^\n",
        ),
        // Control characters are escaped and multi-byte characters take one
        // column, so the carets stay under their place.
        ("/\u{e9}\t/{x:[}", 1, "error: Wrong path pattern: \"/\u{e9}\t/{x:[}\" unclosed character class\n  /\u{e9}\\t/{x:[}\n       ^^^^^\n"),
        (
            "/files/{id}/x*",
            0,
            "warning: Tail segments must have names. Consider `.../{tail}*`. This may become a panic in the future.\n  /files/{id}/x*\n             ^^^ not part of the definition\n",
        ),
        ("/files/{tail}*", 0, ""),
    ];
    for &(pattern, status, stderr) in cases {
        let out = run("velmor-pattern", &["--", pattern], "");
        assert_eq!((out.status, out.stderr.as_str()), (status, stderr), "{:?}", pattern);
    }
}

#[test]
fn expand_lays_the_output_out_itself_when_rustfmt_is_missing_or_fails() {
    let source = "use velmor_web::get;\nmod elsewhere;\n#[get(\"/\")]\nfn f() -> &'static str { \"\" }\n";
    let raw = run("velmor-expand", &["--raw", "-"], source).stdout;
    let no_space = |text: &str| text.split_whitespace().collect::<String>();
    // (RUSTFMT, what stderr says)
    let cases: &[(&str, &str)] =
        &[("/nonexistent/rustfmt", "`/nonexistent/rustfmt` not found"), ("false", "`false` failed")];
    for &(rustfmt, why) in cases {
        let out = run_with("velmor-expand", &["-"], source, &[("RUSTFMT", rustfmt)]);
        assert_eq!(out.status, 0, "{}", out.stderr);
        assert_eq!(out.stderr, format!("velmor-expand: warning: {}; the output is laid out without it\n", why));
        // The tokens of --raw, an item or statement per line, indented by
        // the braces around it.
        assert_eq!(no_space(&out.stdout), no_space(&raw));
        let lines: Vec<&str> = out.stdout.lines().collect();
        for line in ["use velmor_web::get;", "mod elsewhere;", "        fn f() -> &'static str {", "            \"\""] {
            assert!(lines.contains(&line), "no line {:?} in\n{}", line, out.stdout);
        }
    }
    // With rustfmt, a file with `mod name;` lines comes out formatted: the
    // module's file is not looked for.
    if Command::new("rustfmt").arg("--version").output().map_or(false, |o| o.status.success()) {
        let out = run("velmor-expand", &["--edition", "2018", "-"], source);
        assert_eq!((out.status, out.stderr.as_str()), (0, ""));
        assert!(out.stdout.contains("\nmod elsewhere;\n") && out.stdout.lines().count() > 10, "{}", out.stdout);
    }
}

/// What an expansion made, in order: the names of the generated
/// `HttpServiceFactory` impls, and `#main`/`#test` for each rewrite into the
/// runtime's attribute.
fn registered(expansion: &str) -> Vec<String> {
    let marker = "HttpServiceFactory for ";
    let mut found: Vec<(usize, String)> = expansion
        .match_indices(marker)
        .map(|(at, _)| {
            let rest = &expansion[at + marker.len()..];
            (at, rest.split(|c: char| !c.is_alphanumeric() && c != '_').next().unwrap().to_string())
        })
        .collect();
    for runtime in ["main", "test"] {
        let marker = format!("rt :: {} ( system", runtime);
        found.extend(expansion.match_indices(&marker).map(|(at, _)| (at, format!("#{}", runtime))));
    }
    found.sort();
    found.into_iter().map(|(_, name)| name).collect()
}

#[test]
fn expand_follows_the_use_declarations_of_each_scope() {
    // (source, the handlers expanded, the warnings as LINE:COL and a part
    // of the message)
    let cases: &[(&str, &[&str], &[(&str, &str)])] = &[
        (
            "use velmor_web::get as fetch;\nuse velmor_web::{post as create, put};\nuse velmor_web as web;\n\
             #[fetch(\"/a\")] fn a() -> u8 { 0 }\n#[create(\"/b\")] fn b() -> u8 { 0 }\n#[put(\"/c\")] fn c() -> u8 { 0 }\n\
             #[web::patch(\"/d\")] fn d() -> u8 { 0 }\n#[::velmor_web::delete(\"/e\")] fn e() -> u8 { 0 }\n",
            &["a", "b", "c", "d", "e"],
            &[],
        ),
        // An alias is no longer the original name; the names of another
        // crate, and the framework's own runtime attribute, are not ours,
        // but what another crate's glob import brings cannot be told.
        (
            "use velmor_web::get as fetch;\nuse other::post;\n#[get(\"/a\")] fn a() -> u8 { 0 }\n\
             #[post(\"/b\")] fn b() -> u8 { 0 }\n#[velmor_web::rt::main] fn main() {}\n#[velmor_web::main] async fn m() {}\n\
             #[tokio::main] async fn n() {}\nmod g { use other::*; #[put(\"/c\")] fn c() -> u8 { 0 } }\n",
            &["#main"],
            &[("3:1", "`get` is not imported in this scope"), ("8:23", "`put` may come from `use other::*` (another crate)")],
        ),
        // A module sees its own imports, and its parent's through `use super::*`.
        (
            "use velmor_web::get;\nmod a { #[get(\"/a\")] fn a() -> u8 { 0 } }\n\
             mod b { use super::*; #[get(\"/b\")] fn b() -> u8 { 0 } }\n\
             mod c { use crate::b::*; #[get(\"/c\")] fn c() -> u8 { 0 } }\n\
             mod d { use velmor_web::*; mod e { use super::*; #[put(\"/e\")] fn e() -> u8 { 0 } } }\n",
            &["b", "c", "e"],
            &[("2:9", "`get` is not imported in this scope")],
        ),
        // What lies in other files cannot be told; a glob import from there
        // does not hide the crate (it would be ambiguous if it did).
        (
            "use super::*;\nmod elsewhere;\nuse elsewhere::get;\n#[get(\"/a\")] fn a() -> u8 { 0 }\n\
             mod m { use super::super::*; #[post(\"/b\")] fn b() -> u8 { 0 } }\n\
             use velmor_web::put as store;\n#[store(\"/c\")] fn c() -> u8 { 0 }\n",
            &["c"],
            &[("4:1", "the body of `mod elsewhere;` is in another file"), ("5:30", "in another file")],
        ),
        // The built-in #[test] stays, unless velmor's is imported by name; a
        // glob import of it would be ambiguous. An import from another file
        // (a module named `test`, most likely) leaves the built-in.
        (
            "#[test] fn t() {}\nmod a { use velmor_web::test; #[test] async fn t() {} }\n\
             mod b { use velmor_web::*; #[test] fn t() {} #[main] async fn main() {} }\n\
             mod c { use crate::{test, elsewhere::*}; #[test] fn t() {} }\n",
            &["#test", "#main"],
            &[("3:28", "`test` is ambiguous")],
        ),
        // Items in function bodies and other blocks, with the block's own
        // imports, which stay inside it.
        (
            "use velmor_web::get;\nfn main() {\n    use velmor_web::post;\n    #[post(\"/a\")] fn a() -> u8 { 0 }\n\
             \x20   let _ = || { #[get(\"/b\")] fn b() -> u8 { 0 } };\n    if true { #[get(\"/c\")] fn c() -> u8 { 0 } }\n    #[get(\"/f\")] fn f() -> u8 { 0 }\n}\n\
             fn other() { #[post(\"/d\")] fn d() -> u8 { 0 } }\nimpl S { fn m() { #[get(\"/e\")] fn e() -> u8 { 0 } } }\n",
            &["a", "b", "c", "f", "e"],
            &[("9:14", "`post` is not imported in this scope")],
        ),
        // Inside macros the compiler expands them later, where they land.
        (
            "use velmor_web::get;\nmacro_rules! m { () => { #[get(\"/a\")] fn a() -> u8 { 0 } }; }\n\
             fn main() { thread_local! { #[velmor_web::post(\"/b\")] static X: u8 = 0; } }\n",
            &[],
            &[("2:26", "inside a macro is not expanded"), ("3:29", "inside a macro is not expanded")],
        ),
    ];
    for &(source, handlers, warnings) in cases {
        let out = run("velmor-expand", &["--raw", "-"], source);
        assert_eq!(out.status, 0, "{}\n{}", source, out.stderr);
        assert_eq!(registered(&out.stdout), handlers, "{}", source);
        let said: Vec<&str> = out.stderr.lines().collect();
        assert_eq!(said.len(), warnings.len(), "{}\n{}", source, out.stderr);
        for (line, (at, part)) in said.iter().zip(warnings) {
            let prefix = format!("<stdin>:{}: warning: ", at);
            assert!(
                line.starts_with(&prefix) && line.contains(part),
                "{}\nwant {}..{}\ngot {}",
                source,
                prefix,
                part,
                line
            );
        }
    }
}

#[test]
fn expand_reports_a_route_on_a_method_at_its_attribute() {
    // (source, exit status, the handlers expanded, stderr)
    let cases: &[(&str, i32, &[&str], &str)] = &[
        (
            "use velmor_web::get;\nstruct S;\nimpl S {\n    #[get(\"/m\")]\n    fn m(&self) -> u8 { 0 }\n}\n\
             #[get(\"/f\")] fn f() -> u8 { 0 }\n",
            1,
            &["f"],
            "<stdin>:4:5: error: `#[get]` only works on free functions, not on methods in an `impl` block; \
             move `m` out of the impl block\n",
        ),
        (
            "trait Api {\n    #[velmor_web::post(\"/\")]\n    fn create();\n}\n",
            1,
            &[],
            "<stdin>:2:5: error: `#[velmor_web::post]` only works on free functions, not on functions in a trait; \
             move `create` out of the trait\n",
        ),
        // Inside a function body, under another name, among other attributes.
        (
            "fn main() {\n    use velmor_web::route as any;\n    impl<T> W<T> where T: Copy { #[inline] #[any(\"/\", method = \"GET\")] \
             fn r#get() {} }\n}\n",
            1,
            &[],
            "<stdin>:3:44: error: `#[any]` only works on free functions, not on methods in an `impl` block; \
             move `r#get` out of the impl block\n",
        ),
        // What is not a route: the runtime's attributes, another crate's
        // `get`, a handler inside a method's body.
        (
            "use velmor_web::main;\nimpl S {\n    #[main] async fn run() {}\n    #[other::get(\"/\")] fn o() {}\n\
             \x20   fn m() { #[velmor_web::get(\"/b\")] fn b() -> u8 { 0 } }\n}\n",
            0,
            &["#main", "b"],
            "",
        ),
    ];
    for &(source, status, handlers, stderr) in cases {
        let out = run("velmor-expand", &["--raw", "-"], source);
        assert_eq!((out.status, out.stderr.as_str()), (status, stderr), "{}", source);
        assert_eq!(registered(&out.stdout), handlers, "{}", source);
    }
    // The method is left as written, so that the rest of the file still
    // comes out formatted.
    let out = run("velmor-expand", &["-"], cases[0].0);
    assert!(!out.stderr.contains("warning"), "{}", out.stderr);
    assert!(out.stdout.contains("impl S {\n    #[get(\"/m\")]\n    fn m(&self) -> u8 {\n"), "{}", out.stdout);
}
