//! The least `velmor_web` the route macros' expansions compile against:
//! resources record their path, name, guards and wrappers; sync handlers
//! without arguments are called directly.
#![allow(non_snake_case)]

pub use velmor_web_codegen::{connect, delete, get, head, options, patch, post, put, route, routes, scope, trace};

pub mod http {
    pub struct Method(pub String);
    impl Method {
        pub fn from_bytes(bytes: &[u8]) -> Result<Method, ()> {
            Ok(Method(String::from_utf8_lossy(bytes).into_owned()))
        }
    }
}

pub mod guard {
    pub struct GuardContext<'a> {
        pub method: &'a str,
    }
    pub trait Guard {
        fn check(&self, ctx: &GuardContext) -> bool;
        fn describe(&self) -> String;
    }
    pub struct MethodGuard(String);
    impl Guard for MethodGuard {
        fn check(&self, ctx: &GuardContext) -> bool {
            ctx.method == self.0
        }
        fn describe(&self) -> String {
            self.0.clone()
        }
    }
    macro_rules! methods {
        ($($name:ident = $text:literal),*) => {
            $(pub fn $name() -> MethodGuard { MethodGuard($text.to_string()) })*
        };
    }
    methods!(
        Get = "GET",
        Post = "POST",
        Put = "PUT",
        Delete = "DELETE",
        Head = "HEAD",
        Connect = "CONNECT",
        Options = "OPTIONS",
        Trace = "TRACE",
        Patch = "PATCH"
    );
    pub fn Method(method: crate::http::Method) -> MethodGuard {
        MethodGuard(method.0)
    }
    pub struct AnyGuard(Vec<Box<dyn Guard>>);
    pub fn Any(first: impl Guard + 'static) -> AnyGuard {
        AnyGuard(vec![Box::new(first)])
    }
    impl AnyGuard {
        pub fn or(mut self, next: impl Guard + 'static) -> AnyGuard {
            self.0.push(Box::new(next));
            self
        }
    }
    impl Guard for AnyGuard {
        fn check(&self, ctx: &GuardContext) -> bool {
            self.0.iter().any(|g| g.check(ctx))
        }
        fn describe(&self) -> String {
            self.0.iter().map(|g| g.describe()).collect::<Vec<_>>().join("|")
        }
    }
    pub struct FnGuard(fn(&GuardContext) -> bool);
    pub fn fn_guard(f: fn(&GuardContext) -> bool) -> FnGuard {
        FnGuard(f)
    }
    impl Guard for FnGuard {
        fn check(&self, ctx: &GuardContext) -> bool {
            (self.0)(ctx)
        }
        fn describe(&self) -> String {
            "fn".to_string()
        }
    }
}

pub mod dev {
    pub trait HttpServiceFactory {
        fn register(self, config: &mut AppService);
    }
    #[derive(Default)]
    pub struct AppService {
        pub resources: Vec<crate::Resource>,
    }
}

pub struct Resource {
    pub path: String,
    pub name: String,
    guards: Vec<Box<dyn guard::Guard>>,
    pub wrappers: usize,
    handler: Option<Box<dyn Fn() -> String>>,
}

impl Resource {
    pub fn new(path: &str) -> Resource {
        Resource { path: path.to_string(), name: String::new(), guards: Vec::new(), wrappers: 0, handler: None }
    }
    pub fn name(mut self, name: &str) -> Resource {
        self.name = name.to_string();
        self
    }
    pub fn guard(mut self, guard: impl guard::Guard + 'static) -> Resource {
        self.guards.push(Box::new(guard));
        self
    }
    pub fn wrap<W>(mut self, _wrapper: W) -> Resource {
        self.wrappers += 1;
        self
    }
    pub fn to<F: Fn() -> R + 'static, R: ToString>(mut self, handler: F) -> Resource {
        self.handler = Some(Box::new(move || handler().to_string()));
        self
    }
    pub fn describe(&self) -> String {
        let guards: Vec<String> = self.guards.iter().map(|g| g.describe()).collect();
        format!("{} {} [{}] wrappers={}", self.name, self.path, guards.join(", "), self.wrappers)
    }
}

impl dev::HttpServiceFactory for Resource {
    fn register(self, config: &mut dev::AppService) {
        config.resources.push(self);
    }
}

#[derive(Default)]
pub struct App {
    pub service: dev::AppService,
}

impl App {
    pub fn new() -> App {
        App::default()
    }
    pub fn service(mut self, factory: impl dev::HttpServiceFactory) -> App {
        factory.register(&mut self.service);
        self
    }
    /// The body of the first resource with this path whose guards pass.
    pub fn call(&self, method: &str, path: &str) -> Option<String> {
        let ctx = guard::GuardContext { method };
        let resource =
            self.service.resources.iter().find(|r| r.path == path && r.guards.iter().all(|g| g.check(&ctx)))?;
        resource.handler.as_ref().map(|h| h())
    }
}
