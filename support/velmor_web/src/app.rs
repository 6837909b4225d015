//! The application and its in-process test dispatch.

use crate::http::Method;
use crate::request::HttpRequest;
use crate::resource::{HttpServiceFactory, Resource};
use crate::response::HttpResponse;

/// Where services register their resources.
#[derive(Default)]
pub struct AppService {
    resources: Vec<Resource>,
}

impl AppService {
    pub fn add(&mut self, resource: Resource) {
        self.resources.push(resource);
    }
}

#[derive(Default)]
pub struct App {
    service: AppService,
}

/// A request for `App::send`.
#[derive(Debug, Clone)]
pub struct Request {
    method: String,
    path: String,
    headers: Vec<(String, String)>,
}

impl Request {
    pub fn new(method: &str, path: &str) -> Request {
        Request { method: method.to_string(), path: path.to_string(), headers: Vec::new() }
    }

    pub fn header(mut self, name: &str, value: &str) -> Request {
        self.headers.push((name.to_string(), value.to_string()));
        self
    }
}

/// What `App::call` returns.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Response {
    pub status: u16,
    pub body: String,
    pub headers: Vec<(String, String)>,
}

impl Response {
    /// Values of the headers of that name, in order.
    pub fn header_values(&self, name: &str) -> Vec<&str> {
        self.headers.iter().filter(|(n, _)| n.eq_ignore_ascii_case(name)).map(|(_, v)| v.as_str()).collect()
    }

    pub fn header(&self, name: &str) -> Option<&str> {
        self.header_values(name).first().copied()
    }
}

impl From<HttpResponse> for Response {
    fn from(response: HttpResponse) -> Response {
        let (status, headers, body) = response.into_parts();
        Response { status, body, headers }
    }
}

impl App {
    pub fn new() -> App {
        App::default()
    }

    pub fn service<F: HttpServiceFactory>(mut self, factory: F) -> App {
        factory.register(&mut self.service);
        self
    }

    /// Dispatches a request with no headers (see the crate's dispatch rules).
    pub fn call(&self, method: &str, path: &str) -> Response {
        self.send(Request::new(method, path))
    }

    pub fn send(&self, request: Request) -> Response {
        let method = match Method::from_bytes(request.method.as_bytes()) {
            Ok(method) => method,
            Err(_) => return HttpResponse::BadRequest().body(format!("invalid method `{}`", request.method)).into(),
        };
        let req = HttpRequest::new(method, request.path, request.headers);
        let mut path_matched = false;
        for resource in &self.service.resources {
            let params = match resource.match_path(req.path()) {
                Some(params) => params,
                None => continue,
            };
            path_matched = true;
            let req = req.with_params(params);
            if resource.guards_pass(&req) {
                return resource.handle(&req).into();
            }
        }
        if path_matched {
            HttpResponse::MethodNotAllowed().finish().into()
        } else {
            HttpResponse::NotFound().finish().into()
        }
    }

    /// The names of the named resources, in registration order.
    pub fn resource_names(&self) -> Vec<String> {
        self.service.resources.iter().filter_map(|r| r.resource_name().map(str::to_string)).collect()
    }
}
