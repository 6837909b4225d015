//! Resources: a path pattern with guards, wrappers and a handler.

use crate::app::AppService;
use crate::guard::{Guard, GuardContext};
use crate::handler::Handler;
use crate::matcher::PathMatcher;
use crate::middleware::Transform;
use crate::request::{HttpRequest, Params};
use crate::response::HttpResponse;

/// Something that registers services with an application.
pub trait HttpServiceFactory {
    fn register(self, config: &mut AppService);
}

type BoxedHandler = Box<dyn Fn(&HttpRequest) -> HttpResponse>;

pub struct Resource {
    pattern: String,
    matcher: PathMatcher,
    name: Option<String>,
    guards: Vec<Box<dyn Guard>>,
    wrappers: Vec<Box<dyn Transform>>,
    handler: Option<BoxedHandler>,
}

impl Resource {
    /// A resource for a path pattern. Panics with the pattern compiler's
    /// message when the pattern is malformed.
    pub fn new(pattern: &str) -> Resource {
        let matcher = match PathMatcher::compile(pattern) {
            Ok(matcher) => matcher,
            Err(message) => panic!("{}", message),
        };
        Resource {
            pattern: pattern.to_string(),
            matcher,
            name: None,
            guards: Vec::new(),
            wrappers: Vec::new(),
            handler: None,
        }
    }

    pub fn name(mut self, name: &str) -> Resource {
        self.name = Some(name.to_string());
        self
    }

    /// Adds a guard; all guards of a resource must pass.
    pub fn guard<G: Guard + 'static>(mut self, guard: G) -> Resource {
        self.guards.push(Box::new(guard));
        self
    }

    /// Wraps the handler and the wrappers added before this one.
    pub fn wrap<T: Transform>(mut self, wrapper: T) -> Resource {
        self.wrappers.push(Box::new(wrapper));
        self
    }

    pub fn to<H, Args, Marker>(mut self, handler: H) -> Resource
    where
        H: Handler<Args, Marker>,
    {
        self.handler = Some(Box::new(move |req: &HttpRequest| handler.call(req)));
        self
    }

    pub fn pattern(&self) -> &str {
        &self.pattern
    }

    pub fn resource_name(&self) -> Option<&str> {
        self.name.as_deref()
    }

    pub(crate) fn match_path(&self, path: &str) -> Option<Params> {
        self.matcher.matches(path).map(Params::new)
    }

    pub(crate) fn guards_pass(&self, req: &HttpRequest) -> bool {
        let ctx = GuardContext::new(req);
        self.guards.iter().all(|g| g.check(&ctx))
    }

    pub(crate) fn handle(&self, req: &HttpRequest) -> HttpResponse {
        match &self.handler {
            Some(handler) => run(&self.wrappers, handler.as_ref(), req),
            None => HttpResponse::NotFound().body("no handler"),
        }
    }
}

/// The last wrapper is the outermost: it runs the ones before it as `next`.
fn run(
    wrappers: &[Box<dyn Transform>],
    handler: &dyn Fn(&HttpRequest) -> HttpResponse,
    req: &HttpRequest,
) -> HttpResponse {
    match wrappers.split_last() {
        None => handler(req),
        Some((outer, inner)) => outer.call(req, &|r: &HttpRequest| run(inner, handler, r)),
    }
}

impl HttpServiceFactory for Resource {
    fn register(self, config: &mut AppService) {
        config.add(self);
    }
}
