//! Routing and runtime attribute macros for `velmor_web`.
//!
//! The route macros turn a handler function into a value that registers
//! itself with an application:
//!
//! ```
//! use velmor_web::web::Path;
//! use velmor_web::{get, App};
//!
//! #[get("/hello/{name}")]
//! async fn hello(name: Path<String>) -> String {
//!     format!("hello {}", name.into_inner())
//! }
//!
//! let app = App::new().service(hello);
//! assert_eq!(app.call("GET", "/hello/ann").body, "hello ann");
//! assert_eq!(app.call("POST", "/hello/ann").status, 405);
//! ```
//!
//! | Macro | Written on | What it does |
//! |---|---|---|
//! | [`get`](macro@get), [`post`](macro@post), [`put`](macro@put), [`delete`](macro@delete), [`head`](macro@head), [`connect`](macro@connect), [`options`](macro@options), [`trace`](macro@trace), [`patch`](macro@patch) | a function | one path, one HTTP method |
//! | [`route`](macro@route) | a function | one path, the methods of its `method = "..."` options, custom methods included |
//! | [`routes`](macro@routes) | a function | one registration per method attribute written below it |
//! | [`scope`](macro@scope) | an inline module | prefixes the paths of the route attributes of the functions directly inside it |
//! | [`main`](macro@main) | `async fn main` | runs it on the framework's runtime |
//! | [`test`](macro@test) | an `async fn` test | the same, as a `#[test]` |
//!
//! # What a route attribute generates
//!
//! The function becomes a unit struct of the same name (always `pub`) that
//! implements `velmor_web::dev::HttpServiceFactory`, so `App::service`
//! registers it. Its `register` method holds the function, unchanged, as a
//! local item and registers one `velmor_web::Resource` per path. For
//! `#[get("/users/{id}")]` on `async fn user(..) -> String { .. }`:
//!
//! ```text
//! #[allow(non_camel_case_types, missing_docs)]
//! pub struct user;
//! impl ::velmor_web::dev::HttpServiceFactory for user {
//!     fn register(self, __config: &mut velmor_web::dev::AppService) {
//!         async fn user(..) -> String { .. }
//!         let __resource = ::velmor_web::Resource::new("/users/{id}")
//!             .name("user")
//!             .guard(::velmor_web::guard::Get())
//!             .to(user);
//!         ::velmor_web::dev::HttpServiceFactory::register(__resource, __config);
//!     }
//! }
//! ```
//!
//! At module level the name therefore denotes the struct, not the function.
//! Doc comments stay on the function and are copied onto the struct. The
//! handler may be sync or async and take any extractors the framework
//! provides, but it must have a return type (`-> ...`).
//!
//! # Route options
//!
//! `#[get("/path", key = "value", ...)]`: the path string literal first,
//! then comma-separated options (a trailing comma is fine). Every value is a
//! string literal:
//!
//! | Option | Value | Generated call |
//! |---|---|---|
//! | `name = "..."` | the resource name; default: the function's name; the last `name` wins | `.name("...")` |
//! | `guard = "path::to::check"` | a path to a guard function `fn(&GuardContext) -> bool` | `.guard(::velmor_web::guard::fn_guard(path::to::check))` |
//! | `wrap = "Middleware::new()"` | an expression: a wrapper around the handler | `.wrap(Middleware::new())` |
//! | `method = "GET"` | a method, [`route`](macro@route) only | part of the method guard |
//!
//! `guard` and `wrap` may be repeated: all guards must pass, and the first
//! `wrap` is the innermost wrapper. The chain is always built in this order:
//! path, name, method guard, the guards as written, the wrappers as
//! written, the handler.
//!
//! ## Guards and wrappers
//!
//! A `guard` names a function (a path, as it would be written in the
//! handler's module) that decides whether a request reaches the handler.
//! It receives the request as a
//! [`&GuardContext`](https://docs.rs/velmor_web/latest/velmor_web/guard/struct.GuardContext.html), which
//! gives its `method()`, `path()` and `header(name)`, and returns `bool`;
//! anything callable as `Fn(&GuardContext<'_>) -> bool` will do. When a
//! guard refuses a request whose path matches, the answer is 405 Method Not
//! Allowed.
//!
//! A `wrap` is an expression whose value wraps the handler: it must
//! implement the framework's
//! [`middleware::Transform`](https://docs.rs/velmor_web/latest/velmor_web/middleware/trait.Transform.html)
//! (and be `'static`), whose `call` gets the request and `next`, the rest
//! of the chain, and returns the response. The expression is evaluated each
//! time the service is registered. A value that is written with string
//! literals inside is easiest to give as a raw string (`wrap =
//! r#"AddHeader::new("x-a", "1")"#`).
//!
//! ```
//! use velmor_web::guard::GuardContext;
//! use velmor_web::middleware::Transform;
//! use velmor_web::{get, App, HttpRequest, HttpResponse, Request};
//!
//! /// Lets through requests that carry a token.
//! fn has_token(ctx: &GuardContext) -> bool {
//!     ctx.header("x-token").is_some()
//! }
//!
//! /// Marks every response it passes on.
//! struct Stamp(&'static str);
//!
//! impl Transform for Stamp {
//!     fn call(&self, req: &HttpRequest, next: &dyn Fn(&HttpRequest) -> HttpResponse) -> HttpResponse {
//!         let mut response = next(req);
//!         response.append_header("x-stamp", self.0);
//!         response
//!     }
//! }
//!
//! #[get("/reports/{id}", guard = "has_token", wrap = r#"Stamp("inner")"#, wrap = r#"Stamp("outer")"#)]
//! async fn report() -> &'static str {
//!     "report"
//! }
//!
//! let app = App::new().service(report);
//! let response = app.send(Request::new("GET", "/reports/7").header("x-token", "t"));
//! assert_eq!(response.body, "report");
//! assert_eq!(response.header_values("x-stamp"), ["inner", "outer"]);
//! assert_eq!(app.call("GET", "/reports/7").status, 405); // no token: the guard refused it
//! ```
//!
//! # Path patterns
//!
//! The path is checked while the macro expands, by the framework's own
//! pattern compiler:
//!
//! - `/about`: constant text, matched exactly (no leading `/` is added or
//!   required);
//! - `/users/{id}`: a segment of one or more characters other than `/`,
//!   captured as `id`;
//! - `/posts/{n:\d+}`: a capture matching a regular expression (syntax of
//!   the `regex` crate; braces inside it must balance); a raw string such as
//!   `r"/posts/{n:\d+}"` saves doubling the backslashes. The expression is
//!   taken as written: unlike `{id}` it may match across `/` and may match
//!   the empty string (`/files/{rest:.*}` matches `/files/a/b`, with `rest`
//!   `a/b`, and `/files/`, with `rest` empty); write `[^/]+` to keep it to
//!   one segment;
//! - `/static/{tail}*`: a capture of the rest of the path, `/` included,
//!   only at the very end and without a regular expression;
//! - at most 16 captures per path; a name starts with a letter or `_`,
//!   continues with letters, digits, `_`, `.`, `[` or `]`, and is used once.
//!
//! A path that ends in `*` without a named tail (`/files/*`) is accepted
//! with a warning, "Tail segments must have names. Consider
//! `.../{tail}*`. This may become a panic in the future.", and the text
//! after its last capture is dropped (so `/files/*` matches only the empty
//! path). The warning is printed to standard error when `RUST_LOG` is set
//! while compiling, e.g. `RUST_LOG=warn` or
//! `RUST_LOG=velmor_router::resource=warn`.
//!
//! # Errors
//!
//! A route or scope attribute with bad arguments does not break the rest of
//! the program: the item is kept exactly as written and a `compile_error!`
//! follows it for each problem, pointing at the offending tokens. The
//! messages of the route attributes:
//!
//! | Problem | Message |
//! |---|---|
//! | no path (`#[get]`, `#[get()]`, `#[get(name = "x")]`) | `expected string literal` (or `unexpected end of input, expected string literal`), then `invalid service definition, expected #[<method>("<path>")]` |
//! | a second path | `Multiple paths specified! There should be only one.` |
//! | an unknown option (any but `name`, `guard`, `wrap` and `method`) | `Unknown attribute key is specified; allowed: guard, method and wrap` |
//! | a value that is no string literal | `Attribute name expects literal string`, `Attribute guard expects literal string`, `Attribute wrap expects type`, `Attribute method expects literal string` |
//! | `method` on another macro than `route` | ``HTTP method forbidden here; to handle multiple methods, use `route` instead`` |
//! | a bad method name | `` HTTP method must be uppercase: `get` `` |
//! | a method named twice | `` HTTP method defined more than once: `GET` `` |
//! | `route` without `method` | ``The #[route(..)] macro requires at least one `method` attribute`` |
//! | a function without a return type | `Function has no return type. Cannot be used as handler` |
//! | `routes` without method attributes | ``The #[routes] macro requires at least one `#[<method>(..)]` attribute.`` |
//!
//! A malformed path pattern stops the expansion of that attribute instead:
//! the compiler reports "custom attribute panicked" with the pattern
//! compiler's message, such as `pattern "{id" contains malformed dynamic
//! segment`, `Wrong path pattern: "/{a}/{a}" duplicate capture group name`,
//! `Only 16 dynamic segments are allowed, provided: 17` or `custom regex is
//! not supported for tail match`. The messages of [`scope`](macro@scope)
//! are listed there.
//!
//! # Seeing the expansion
//!
//! `velmor-expand FILE.rs`, one of the command-line tools of this crate's
//! repository (`cargo install --path tools`), prints a file with its velmor
//! attributes expanded, formatted by rustfmt, and the errors they report.

extern crate proc_macro;

use proc_macro::TokenStream;
use velmor_web_codegen_host::expand;

/// Registers the function for one path and one or more HTTP methods:
/// `#[route("path", method = "GET", method = "POST", ...)]`.
///
/// Each `method = "..."` option adds a method: one of the nine standard
/// names in upper case (`"GET"`, `"POST"`, `"PUT"`, `"DELETE"`, `"HEAD"`,
/// `"CONNECT"`, `"OPTIONS"`, `"TRACE"`, `"PATCH"`), or a custom method made
/// of the capital letters `A` to `Z` only (`"PURGE"`, `"LOCK"`). At least
/// one is required and each may be named once. A request passes the method
/// guard when its method is any of them: with several methods the guard is
/// `::velmor_web::guard::Any(first).or(second)...`, in the order written.
///
/// The path is a [path pattern](crate#path-patterns). The other
/// [route options](crate#route-options) work as for the single-method
/// macros: `name = "..."` sets the resource name (default: the function's
/// name), `guard = "path::to::check"` adds
/// `.guard(::velmor_web::guard::fn_guard(path::to::check))` and
/// `wrap = "expression"` adds `.wrap(expression)` (the first `wrap` is the
/// innermost; see [guards and wrappers](crate#guards-and-wrappers)). The
/// function becomes a unit struct of the same name for `App::service`; it
/// may be sync or async and must have a return type.
///
/// # Errors
///
/// Bad arguments keep the function as written and add compile errors at
/// the offending tokens (see [errors](crate#errors)):
///
/// - ``The #[route(..)] macro requires at least one `method` attribute``
///   without a `method` option;
/// - `` HTTP method must be uppercase: `get` `` for a name that is neither
///   standard nor made of capital letters;
/// - `` HTTP method defined more than once: `GET` `` for a repeated one.
///
/// A malformed path pattern stops the expansion with the pattern compiler's
/// message.
///
/// # Examples
///
/// ```
/// use velmor_web::{route, App, HttpRequest};
///
/// #[route("/items", method = "GET", method = "PUT", method = "PURGE")]
/// async fn items(req: HttpRequest) -> String {
///     format!("{} items", req.method())
/// }
///
/// let app = App::new().service(items);
/// for method in ["GET", "PUT", "PURGE"] {
///     assert_eq!(app.call(method, "/items").body, format!("{} items", method));
/// }
/// assert_eq!(app.call("POST", "/items").status, 405);
/// ```
///
/// Method names are upper case:
///
/// ```compile_fail
/// use velmor_web::route;
///
/// #[route("/items", method = "get")] // HTTP method must be uppercase: `get`
/// fn items() -> &'static str {
///     "items"
/// }
/// ```
#[proc_macro_attribute]
pub fn route(args: TokenStream, item: TokenStream) -> TokenStream {
    expand("route", args, item)
}

/// Registers the function for several paths and methods, one registration
/// per method attribute written below it:
///
/// ```text
/// #[routes]
/// #[get("/")]
/// #[get("/index.html")]
/// #[post("/", name = "submit")]
/// fn index() -> ... { ... }
/// ```
///
/// A method attribute is one of the nine single-method macros written by
/// its bare name (`get`, `post`, `put`, `delete`, `head`, `connect`,
/// `options`, `trace`, `patch`), with its own [path
/// pattern](crate#path-patterns) and its own options (`name`, `guard =
/// "path::to::check"`, `wrap = "expression"`, as for [`get`](macro@get);
/// no `method`). `routes` consumes these attributes, so they need not be
/// imported. Other attributes stay on the function; `#[velmor_web::get(..)]`
/// and `#[route(..)]` are no method attributes here. The resources are
/// registered in the order of the attributes, each named after the function
/// unless it has a `name` option. Whatever is written in the parentheses of
/// `routes` itself is ignored.
///
/// # Errors
///
/// The function is kept as written, with compile errors (see
/// [errors](crate#errors)):
///
/// - ``The #[routes] macro requires at least one `#[<method>(..)]`
///   attribute.`` when there is none;
/// - `expected attribute arguments in parentheses: #[get(...)]` for a bare
///   `#[get]`;
/// - the messages of the route options.
///
/// Of several faulty method attributes only the first is reported. A
/// malformed path pattern stops the expansion with the pattern compiler's
/// message.
///
/// # Examples
///
/// ```
/// use velmor_web::{routes, App};
///
/// #[routes]
/// #[get("/")]
/// #[get("/index.html")]
/// #[delete("/", name = "reset")]
/// fn index() -> &'static str {
///     "index"
/// }
///
/// let app = App::new().service(index);
/// assert_eq!(app.call("GET", "/index.html").body, "index");
/// assert_eq!(app.call("DELETE", "/").body, "index");
/// assert_eq!(app.call("DELETE", "/index.html").status, 405);
/// assert_eq!(app.resource_names(), ["index", "index", "reset"]);
/// ```
///
/// ```compile_fail
/// use velmor_web::routes;
///
/// #[routes] // The #[routes] macro requires at least one `#[<method>(..)]` attribute.
/// fn index() -> &'static str {
///     "index"
/// }
/// ```
#[proc_macro_attribute]
pub fn routes(args: TokenStream, item: TokenStream) -> TokenStream {
    expand("routes", args, item)
}

/// The nine single-method attributes, from one text: their names and methods
/// are those of `codegen/src/route/methods.def` (a test compares the two),
/// and each brings its own examples.
macro_rules! method_attribute {
    ($(#[$example:meta])* $name:ident, $method:literal) => {
        #[doc = concat!("Registers the function as the handler of `", $method, "` requests to one path:")]
        #[doc = concat!("`#[", stringify!($name), "(\"path\")]` or `#[", stringify!($name), "(\"path\", option = \"...\", ...)]`.")]
        ///
        /// The path is a [path pattern](crate#path-patterns). The options, all
        /// string literals (see [route options](crate#route-options)):
        ///
        /// - `name = "..."`: the resource name (default: the function's name);
        /// - `guard = "path::to::check"`: adds
        ///   `.guard(::velmor_web::guard::fn_guard(path::to::check))`, a function
        ///   `fn(&GuardContext) -> bool` that must pass;
        /// - `wrap = "expression"`: adds `.wrap(expression)`, a wrapper around the
        ///   handler that implements the framework's `Transform` (the first `wrap`
        ///   is the innermost); see [guards and wrappers](crate#guards-and-wrappers).
        ///
        /// `method` is refused here; [`route`](macro@route) serves several methods
        /// with one handler. The function becomes a unit struct of the same name
        /// for `App::service` (see [what a route attribute
        /// generates](crate#what-a-route-attribute-generates)); it may be sync or
        /// async and must have a return type.
        ///
        /// # Errors
        ///
        /// Bad arguments keep the function as written and add compile errors at
        /// the offending tokens (see [errors](crate#errors)), for instance:
        ///
        /// - ``HTTP method forbidden here; to handle multiple methods, use `route`
        ///   instead`` for a `method` option;
        /// - `Function has no return type. Cannot be used as handler`.
        ///
        /// A malformed path pattern stops the expansion with the pattern compiler's
        /// message.
        ///
        /// # Examples
        ///
        $(#[$example])*
        #[proc_macro_attribute]
        pub fn $name(args: TokenStream, item: TokenStream) -> TokenStream {
            expand(stringify!($name), args, item)
        }
    };
}

method_attribute! {
    /// ```
    /// use velmor_web::web::Path;
    /// use velmor_web::{get, App};
    ///
    /// /// One user.
    /// #[get("/users/{id}", name = "user")]
    /// async fn user(Path(id): Path<u32>) -> String {
    ///     format!("user {}", id)
    /// }
    ///
    /// let app = App::new().service(user);
    /// assert_eq!(app.call("GET", "/users/7").body, "user 7");
    /// assert_eq!(app.call("GET", "/users/seven").status, 404); // not a u32
    /// assert_eq!(app.call("DELETE", "/users/7").status, 405);
    /// assert_eq!(app.resource_names(), ["user"]);
    /// ```
    ///
    /// A malformed pattern is refused while compiling:
    ///
    /// ```compile_fail
    /// use velmor_web::get;
    ///
    /// #[get("/users/{id")] // pattern "{id" contains malformed dynamic segment
    /// async fn user() -> &'static str {
    ///     "user"
    /// }
    /// ```
    get, "GET"
}

method_attribute! {
    /// ```
    /// use velmor_web::{post, App, HttpResponse};
    ///
    /// #[post("/users")]
    /// fn create_user() -> HttpResponse {
    ///     HttpResponse::Created().body("created")
    /// }
    ///
    /// let app = App::new().service(create_user);
    /// let response = app.call("POST", "/users");
    /// assert_eq!((response.status, response.body.as_str()), (201, "created"));
    /// assert_eq!(app.call("GET", "/users").status, 405);
    /// ```
    ///
    /// A handler needs a return type:
    ///
    /// ```compile_fail
    /// use velmor_web::post;
    ///
    /// #[post("/users")] // Function has no return type. Cannot be used as handler
    /// fn create_user() {}
    /// ```
    post, "POST"
}

method_attribute! {
    /// A guard function decides which requests reach the handler:
    ///
    /// ```
    /// use velmor_web::guard::GuardContext;
    /// use velmor_web::web::Path;
    /// use velmor_web::{put, App, Request};
    ///
    /// fn is_admin(ctx: &GuardContext) -> bool {
    ///     ctx.header("x-admin") == Some("yes")
    /// }
    ///
    /// #[put("/users/{id}", guard = "is_admin")]
    /// fn replace_user(Path(id): Path<u32>) -> String {
    ///     format!("replaced {}", id)
    /// }
    ///
    /// let app = App::new().service(replace_user);
    /// let response = app.send(Request::new("PUT", "/users/3").header("x-admin", "yes"));
    /// assert_eq!(response.body, "replaced 3");
    /// assert_eq!(app.call("PUT", "/users/3").status, 405); // the guard refused it
    /// ```
    ///
    /// Only [`route`](macro@route) takes `method` options:
    ///
    /// ```compile_fail
    /// use velmor_web::put;
    ///
    /// #[put("/users", method = "POST")] // HTTP method forbidden here; ...
    /// fn users() -> &'static str {
    ///     "users"
    /// }
    /// ```
    put, "PUT"
}

method_attribute! {
    /// Wrappers run around the handler, the first one innermost:
    ///
    /// ```
    /// use velmor_web::web::Path;
    /// use velmor_web::{delete, App, HttpResponse};
    ///
    /// #[delete(
    ///     "/users/{id}",
    ///     wrap = r#"velmor_web::middleware::AddHeader::new("x-step", "inner")"#,
    ///     wrap = r#"velmor_web::middleware::AddHeader::new("x-step", "outer")"#
    /// )]
    /// async fn delete_user(Path(_id): Path<u32>) -> HttpResponse {
    ///     HttpResponse::NoContent().finish()
    /// }
    ///
    /// let response = App::new().service(delete_user).call("DELETE", "/users/3");
    /// assert_eq!(response.status, 204);
    /// assert_eq!(response.header_values("x-step"), ["inner", "outer"]);
    /// ```
    delete, "DELETE"
}

method_attribute! {
    /// ```
    /// use velmor_web::{head, App, HttpResponse};
    ///
    /// #[head("/health")]
    /// fn health() -> HttpResponse {
    ///     HttpResponse::Ok().insert_header(("x-health", "ok")).finish()
    /// }
    ///
    /// let app = App::new().service(health);
    /// assert_eq!(app.call("HEAD", "/health").header("x-health"), Some("ok"));
    /// assert_eq!(app.call("GET", "/health").status, 405);
    /// ```
    head, "HEAD"
}

method_attribute! {
    /// ```
    /// use velmor_web::web::Path;
    /// use velmor_web::{connect, App};
    ///
    /// #[connect("/tunnel/{host}")]
    /// async fn tunnel(host: Path<String>) -> String {
    ///     format!("tunnel to {}", host.into_inner())
    /// }
    ///
    /// let app = App::new().service(tunnel);
    /// assert_eq!(app.call("CONNECT", "/tunnel/example.org").body, "tunnel to example.org");
    /// ```
    connect, "CONNECT"
}

method_attribute! {
    /// ```
    /// use velmor_web::{options, App, HttpResponse};
    ///
    /// #[options("/users", name = "users_options")]
    /// fn allowed() -> HttpResponse {
    ///     HttpResponse::NoContent().insert_header(("allow", "GET, POST")).finish()
    /// }
    ///
    /// let app = App::new().service(allowed);
    /// assert_eq!(app.call("OPTIONS", "/users").header("allow"), Some("GET, POST"));
    /// assert_eq!(app.resource_names(), ["users_options"]);
    /// ```
    options, "OPTIONS"
}

method_attribute! {
    /// ```
    /// use velmor_web::{trace, App, HttpRequest};
    ///
    /// #[trace("/echo/{rest}*")]
    /// fn echo(req: HttpRequest) -> String {
    ///     format!("{} {}", req.method(), req.path())
    /// }
    ///
    /// let app = App::new().service(echo);
    /// assert_eq!(app.call("TRACE", "/echo/a/b").body, "TRACE /echo/a/b");
    /// ```
    trace, "TRACE"
}

method_attribute! {
    /// Several captures arrive as a tuple, in pattern order:
    ///
    /// ```
    /// use velmor_web::web::Path;
    /// use velmor_web::{patch, App};
    ///
    /// #[patch("/users/{id}/name/{name}")]
    /// async fn rename(Path((id, name)): Path<(u32, String)>) -> String {
    ///     format!("user {} is now {}", id, name)
    /// }
    ///
    /// let app = App::new().service(rename);
    /// assert_eq!(app.call("PATCH", "/users/3/name/ann").body, "user 3 is now ann");
    /// ```
    patch, "PATCH"
}

/// Prefixes the paths of the route attributes of the functions in an inline
/// module: `#[scope("/prefix")]` on `mod name { ... }`.
///
/// The prefix is a string literal, joined to each path as written (`"/api"`
/// and `"/users"` give `"/api/users"`; `"/api"` and `"users"` give
/// `"/apiusers"`). It may be empty, but it must not end with `/` (`"/"`
/// alone included). The attributes rewritten are `get` … `patch` and `route`
/// written by their bare names on functions directly inside the module,
/// also below `#[routes]`; their options are kept. Not rewritten: functions
/// of nested modules, methods of impl blocks, and paths such as
/// `#[velmor_web::get(..)]`. Prefixes of nested scopes do not add up: an
/// inner `#[scope]` module gets only its own prefix. `scope` only rewrites
/// the attributes, so the module must bring the route macros into scope
/// itself (`use velmor_web::get;` inside it), and the handlers are
/// registered by their paths in the module (`api::users`). The path of each
/// attribute is checked as a [path pattern](crate#path-patterns) before and
/// after the prefix is added.
///
/// # Errors
///
/// The module is kept as written, with one compile error:
///
/// - `missing arguments for scope macro, expected: #[scope("/prefix")]`
///   for `#[scope]` and `#[scope()]`;
/// - `argument to scope macro is not a string literal, expected:
///   #[scope("/prefix")]` for anything but one string literal;
/// - `scopes should not have trailing slashes; see
///   https://docs.rs/velmor-web/4/velmor_web/struct.Scope.html#avoid-trailing-slashes`;
/// - `#[scope] macro must be attached to a module` on any other item.
///
/// A route attribute inside the module whose arguments do not parse is left
/// alone and reports its own error when it expands.
///
/// # Examples
///
/// ```
/// use velmor_web::{scope, App};
///
/// #[scope("/api")]
/// mod api {
///     use velmor_web::{get, route};
///
///     #[get("/users")]
///     pub fn users() -> &'static str {
///         "users"
///     }
///
///     #[route("/items", method = "GET", method = "PUT")]
///     pub fn items() -> &'static str {
///         "items"
///     }
/// }
///
/// let app = App::new().service(api::users).service(api::items);
/// assert_eq!(app.call("GET", "/api/users").body, "users");
/// assert_eq!(app.call("PUT", "/api/items").body, "items");
/// assert_eq!(app.call("GET", "/users").status, 404);
/// ```
///
/// ```compile_fail
/// use velmor_web::scope;
///
/// #[scope("/api/")] // scopes should not have trailing slashes; ...
/// mod api {}
/// ```
#[proc_macro_attribute]
pub fn scope(args: TokenStream, item: TokenStream) -> TokenStream {
    expand("scope", args, item)
}

/// Runs an `async fn main` on the framework's runtime: `#[velmor_web::main]`.
///
/// The attribute rewrites itself into the framework's runtime attribute,
/// `#[::velmor_web::rt::main(system = "::velmor_web::rt::System")]`, and
/// leaves the function to it unchanged; that attribute turns it into a
/// synchronous `main` that blocks on the body. Anything written in the
/// parentheses is ignored. The function must be `async` and may return a
/// value such as a `Result`; the runtime attribute reports its own errors,
/// for instance "the `async` keyword is missing from the function
/// declaration".
///
/// # Examples
///
/// ```
/// use velmor_web::{get, App};
///
/// #[get("/")]
/// async fn index() -> &'static str {
///     "index"
/// }
///
/// #[velmor_web::main]
/// async fn main() {
///     let ready = async { App::new().service(index) }.await;
///     assert_eq!(ready.call("GET", "/").body, "index");
/// }
/// ```
#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    expand("main", args, item)
}

/// Runs an `async fn` test on the framework's runtime: `#[velmor_web::test]`.
///
/// Like [`main`](macro@main), it rewrites itself into the framework's
/// runtime attribute,
/// `#[::velmor_web::rt::test(system = "::velmor_web::rt::System")]`, which
/// makes a synchronous `#[test]` function that blocks on the body. Anything
/// written in the parentheses is ignored. The function must be `async` and
/// may return a `Result`.
///
/// # Examples
///
/// ```
/// use velmor_web::{get, App};
///
/// #[get("/")]
/// async fn index() -> &'static str {
///     "index"
/// }
///
/// #[velmor_web::test]
/// async fn index_answers() {
///     let app = App::new().service(index);
///     assert_eq!(app.call("GET", "/").body, "index");
/// }
/// # fn main() {}
/// ```
#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    expand("test", args, item)
}

#[cfg(test)]
mod tests;
