//! Guards: predicates a request must pass to reach a resource's handler.
#![allow(non_snake_case)] // guard constructors are named like the methods

use crate::http;
use crate::request::HttpRequest;

/// What a guard sees of a request.
pub struct GuardContext<'a> {
    req: &'a HttpRequest,
}

impl<'a> GuardContext<'a> {
    pub(crate) fn new(req: &'a HttpRequest) -> GuardContext<'a> {
        GuardContext { req }
    }

    pub fn method(&self) -> &http::Method {
        self.req.method()
    }

    pub fn path(&self) -> &str {
        self.req.path()
    }

    pub fn header(&self, name: &str) -> Option<&str> {
        self.req.header(name)
    }
}

pub trait Guard {
    fn check(&self, ctx: &GuardContext<'_>) -> bool;
}

/// Passes requests of one method.
pub struct MethodGuard(http::Method);

impl Guard for MethodGuard {
    fn check(&self, ctx: &GuardContext<'_>) -> bool {
        *ctx.method() == self.0
    }
}

/// The guard for any method, standard or not.
pub fn Method(method: http::Method) -> MethodGuard {
    MethodGuard(method)
}

pub fn Get() -> MethodGuard {
    MethodGuard(http::Method::GET)
}
pub fn Post() -> MethodGuard {
    MethodGuard(http::Method::POST)
}
pub fn Put() -> MethodGuard {
    MethodGuard(http::Method::PUT)
}
pub fn Delete() -> MethodGuard {
    MethodGuard(http::Method::DELETE)
}
pub fn Head() -> MethodGuard {
    MethodGuard(http::Method::HEAD)
}
pub fn Connect() -> MethodGuard {
    MethodGuard(http::Method::CONNECT)
}
pub fn Options() -> MethodGuard {
    MethodGuard(http::Method::OPTIONS)
}
pub fn Trace() -> MethodGuard {
    MethodGuard(http::Method::TRACE)
}
pub fn Patch() -> MethodGuard {
    MethodGuard(http::Method::PATCH)
}

/// Passes when any of its guards passes: `Any(a).or(b).or(c)`.
pub struct AnyGuard {
    guards: Vec<Box<dyn Guard>>,
}

pub fn Any<G: Guard + 'static>(guard: G) -> AnyGuard {
    AnyGuard { guards: vec![Box::new(guard)] }
}

impl AnyGuard {
    pub fn or<G: Guard + 'static>(mut self, guard: G) -> AnyGuard {
        self.guards.push(Box::new(guard));
        self
    }
}

impl Guard for AnyGuard {
    fn check(&self, ctx: &GuardContext<'_>) -> bool {
        self.guards.iter().any(|g| g.check(ctx))
    }
}

/// A guard made of a function.
pub struct FnGuard<F>(F);

pub fn fn_guard<F>(f: F) -> FnGuard<F>
where
    F: Fn(&GuardContext<'_>) -> bool,
{
    FnGuard(f)
}

impl<F> Guard for FnGuard<F>
where
    F: Fn(&GuardContext<'_>) -> bool,
{
    fn check(&self, ctx: &GuardContext<'_>) -> bool {
        (self.0)(ctx)
    }
}
