//! Handlers: sync or async functions of zero or more extractors.

use std::future::Future;
use std::ops::{Deref, DerefMut};
use std::str::FromStr;

use crate::request::{HttpRequest, Params};
use crate::response::{HttpResponse, Responder};

/// Something a handler can take as an argument.
pub trait FromRequest: Sized {
    /// The value, or the response to send instead of calling the handler.
    fn from_request(req: &HttpRequest) -> Result<Self, HttpResponse>;
}

impl FromRequest for HttpRequest {
    fn from_request(req: &HttpRequest) -> Result<Self, HttpResponse> {
        Ok(req.clone())
    }
}

impl FromRequest for crate::http::Method {
    fn from_request(req: &HttpRequest) -> Result<Self, HttpResponse> {
        Ok(req.method().clone())
    }
}

/// The path's captures, converted: `Path<String>` or `Path<u32>` for one
/// capture, `Path<(A, B)>` for several, in pattern order. A capture that does
/// not convert gives 404 Not Found.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Path<T>(pub T);

impl<T> Path<T> {
    pub fn into_inner(self) -> T {
        self.0
    }
}

impl<T> Deref for Path<T> {
    type Target = T;
    fn deref(&self) -> &T {
        &self.0
    }
}

impl<T> DerefMut for Path<T> {
    fn deref_mut(&mut self) -> &mut T {
        &mut self.0
    }
}

/// A value made from the captures of a path.
pub trait FromPath: Sized {
    fn from_params(params: &Params) -> Result<Self, String>;
}

fn capture<T: FromStr>(params: &Params, index: usize) -> Result<T, String> {
    let (name, value) = params
        .iter()
        .nth(index)
        .ok_or_else(|| format!("the path has {} captures, wanted {}", params.len(), index + 1))?;
    value.parse().map_err(|_| format!("cannot convert capture `{}` = `{}`", name, value))
}

macro_rules! from_path_single {
    ($($t:ty),*) => {$(
        impl FromPath for $t {
            fn from_params(params: &Params) -> Result<Self, String> {
                capture(params, 0)
            }
        }
    )*};
}
from_path_single!(String, u8, u16, u32, u64, usize, i8, i16, i32, i64, isize);

macro_rules! from_path_tuple {
    ($($t:ident $i:tt),*) => {
        impl<$($t: FromStr),*> FromPath for ($($t,)*) {
            fn from_params(params: &Params) -> Result<Self, String> {
                Ok(($(capture::<$t>(params, $i)?,)*))
            }
        }
    };
}
from_path_tuple!(A 0);
from_path_tuple!(A 0, B 1);
from_path_tuple!(A 0, B 1, C 2);
from_path_tuple!(A 0, B 1, C 2, D 3);

impl<T: FromPath> FromRequest for Path<T> {
    fn from_request(req: &HttpRequest) -> Result<Self, HttpResponse> {
        T::from_params(req.match_info()).map(Path).map_err(|message| HttpResponse::NotFound().body(message))
    }
}

/// Marks handlers that return a responder directly.
pub struct Sync;
/// Marks handlers that return a future of a responder.
pub struct Async;

/// A function that handles requests. `Args` is the tuple of its argument
/// types and `Marker` tells a sync function from an async one; both are
/// inferred.
pub trait Handler<Args, Marker>: 'static {
    fn call(&self, req: &HttpRequest) -> HttpResponse;
}

macro_rules! handler {
    ($($arg:ident),*) => {
        #[allow(non_snake_case, unused_variables)]
        impl<F, R, $($arg,)*> Handler<($($arg,)*), Sync> for F
        where
            F: Fn($($arg),*) -> R + 'static,
            R: Responder,
            $($arg: FromRequest,)*
        {
            fn call(&self, req: &HttpRequest) -> HttpResponse {
                $(let $arg = match $arg::from_request(req) {
                    Ok(value) => value,
                    Err(response) => return response,
                };)*
                (self)($($arg),*).respond_to(req)
            }
        }

        #[allow(non_snake_case, unused_variables)]
        impl<F, Fut, $($arg,)*> Handler<($($arg,)*), Async> for F
        where
            F: Fn($($arg),*) -> Fut + 'static,
            Fut: Future,
            Fut::Output: Responder,
            $($arg: FromRequest,)*
        {
            fn call(&self, req: &HttpRequest) -> HttpResponse {
                $(let $arg = match $arg::from_request(req) {
                    Ok(value) => value,
                    Err(response) => return response,
                };)*
                crate::rt::block_on((self)($($arg),*)).respond_to(req)
            }
        }
    };
}
handler!();
handler!(A1);
handler!(A1, A2);
handler!(A1, A2, A3);
handler!(A1, A2, A3, A4);
