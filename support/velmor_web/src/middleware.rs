//! Wrappers around a resource's handler.

use crate::request::HttpRequest;
use crate::response::HttpResponse;

/// A wrapper: gets the request and the rest of the chain, `next`, and
/// returns the response. Each `.wrap` of a resource wraps what was
/// registered before it, so the first `.wrap` is the innermost.
pub trait Transform: 'static {
    fn call(&self, req: &HttpRequest, next: &dyn Fn(&HttpRequest) -> HttpResponse) -> HttpResponse;
}

/// Writes "METHOD path -> status" to standard error.
#[derive(Debug, Default, Clone)]
pub struct Logger {
    _private: (),
}

impl Transform for Logger {
    fn call(&self, req: &HttpRequest, next: &dyn Fn(&HttpRequest) -> HttpResponse) -> HttpResponse {
        let response = next(req);
        eprintln!("{} {} -> {}", req.method(), req.path(), response.status());
        response
    }
}

/// Adds one header to every response.
#[derive(Debug, Clone)]
pub struct AddHeader {
    name: String,
    value: String,
}

impl AddHeader {
    pub fn new(name: &str, value: &str) -> AddHeader {
        AddHeader { name: name.to_string(), value: value.to_string() }
    }
}

impl Transform for AddHeader {
    fn call(&self, req: &HttpRequest, next: &dyn Fn(&HttpRequest) -> HttpResponse) -> HttpResponse {
        let mut response = next(req);
        response.append_header(&self.name, &self.value);
        response
    }
}

/// A wrapper made of a function.
pub struct FnWrapper<F>(F);

pub fn from_fn<F>(f: F) -> FnWrapper<F>
where
    F: Fn(&HttpRequest, &dyn Fn(&HttpRequest) -> HttpResponse) -> HttpResponse + 'static,
{
    FnWrapper(f)
}

impl<F> Transform for FnWrapper<F>
where
    F: Fn(&HttpRequest, &dyn Fn(&HttpRequest) -> HttpResponse) -> HttpResponse + 'static,
{
    fn call(&self, req: &HttpRequest, next: &dyn Fn(&HttpRequest) -> HttpResponse) -> HttpResponse {
        (self.0)(req, next)
    }
}
