//! Responses and what handlers may return.
#![allow(non_snake_case)] // status constructors are named like the statuses

use crate::request::HttpRequest;

#[derive(Debug, Clone, PartialEq, Eq)]
pub struct HttpResponse {
    status: u16,
    headers: Vec<(String, String)>,
    body: String,
}

impl HttpResponse {
    pub fn build(status: u16) -> HttpResponseBuilder {
        HttpResponseBuilder { status, headers: Vec::new() }
    }

    pub fn Ok() -> HttpResponseBuilder {
        HttpResponse::build(200)
    }
    pub fn Created() -> HttpResponseBuilder {
        HttpResponse::build(201)
    }
    pub fn NoContent() -> HttpResponseBuilder {
        HttpResponse::build(204)
    }
    pub fn BadRequest() -> HttpResponseBuilder {
        HttpResponse::build(400)
    }
    pub fn NotFound() -> HttpResponseBuilder {
        HttpResponse::build(404)
    }
    pub fn MethodNotAllowed() -> HttpResponseBuilder {
        HttpResponse::build(405)
    }
    pub fn InternalServerError() -> HttpResponseBuilder {
        HttpResponse::build(500)
    }

    pub fn status(&self) -> u16 {
        self.status
    }

    pub fn body(&self) -> &str {
        &self.body
    }

    pub fn headers(&self) -> &[(String, String)] {
        &self.headers
    }

    /// Adds a header (several of one name may coexist).
    pub fn append_header(&mut self, name: &str, value: &str) {
        self.headers.push((name.to_string(), value.to_string()));
    }

    pub(crate) fn into_parts(self) -> (u16, Vec<(String, String)>, String) {
        (self.status, self.headers, self.body)
    }
}

pub struct HttpResponseBuilder {
    status: u16,
    headers: Vec<(String, String)>,
}

impl HttpResponseBuilder {
    pub fn insert_header(mut self, (name, value): (&str, &str)) -> HttpResponseBuilder {
        self.headers.push((name.to_string(), value.to_string()));
        self
    }

    pub fn body(self, body: impl Into<String>) -> HttpResponse {
        HttpResponse { status: self.status, headers: self.headers, body: body.into() }
    }

    pub fn finish(self) -> HttpResponse {
        self.body(String::new())
    }
}

/// What a handler may return.
pub trait Responder {
    fn respond_to(self, req: &HttpRequest) -> HttpResponse;
}

impl Responder for HttpResponse {
    fn respond_to(self, _req: &HttpRequest) -> HttpResponse {
        self
    }
}

impl Responder for HttpResponseBuilder {
    fn respond_to(self, _req: &HttpRequest) -> HttpResponse {
        self.finish()
    }
}

impl Responder for &'static str {
    fn respond_to(self, _req: &HttpRequest) -> HttpResponse {
        HttpResponse::Ok().insert_header(("content-type", "text/plain; charset=utf-8")).body(self)
    }
}

impl Responder for String {
    fn respond_to(self, _req: &HttpRequest) -> HttpResponse {
        HttpResponse::Ok().insert_header(("content-type", "text/plain; charset=utf-8")).body(self)
    }
}

/// `()`: an empty 200 response.
impl Responder for () {
    fn respond_to(self, _req: &HttpRequest) -> HttpResponse {
        HttpResponse::Ok().finish()
    }
}
