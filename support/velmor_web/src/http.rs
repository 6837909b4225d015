//! HTTP methods.

use std::fmt;

/// An HTTP method: one of the standard nine or an extension token.
#[derive(Clone, PartialEq, Eq, Hash)]
pub struct Method(Inner);

#[derive(Clone, PartialEq, Eq, Hash)]
enum Inner {
    Get,
    Post,
    Put,
    Delete,
    Head,
    Connect,
    Options,
    Trace,
    Patch,
    Extension(String),
}

/// The bytes given to `Method::from_bytes` are no method token.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct InvalidMethod {
    _private: (),
}

impl fmt::Display for InvalidMethod {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("invalid HTTP method")
    }
}

impl std::error::Error for InvalidMethod {}

impl Method {
    pub const GET: Method = Method(Inner::Get);
    pub const POST: Method = Method(Inner::Post);
    pub const PUT: Method = Method(Inner::Put);
    pub const DELETE: Method = Method(Inner::Delete);
    pub const HEAD: Method = Method(Inner::Head);
    pub const CONNECT: Method = Method(Inner::Connect);
    pub const OPTIONS: Method = Method(Inner::Options);
    pub const TRACE: Method = Method(Inner::Trace);
    pub const PATCH: Method = Method(Inner::Patch);

    /// Parses a method token. Names are case-sensitive: "GET" is the
    /// standard method, "get" an extension method. Any non-empty run of
    /// token characters (RFC 9110) is accepted.
    pub fn from_bytes(bytes: &[u8]) -> Result<Method, InvalidMethod> {
        let standard = match bytes {
            b"GET" => Some(Inner::Get),
            b"POST" => Some(Inner::Post),
            b"PUT" => Some(Inner::Put),
            b"DELETE" => Some(Inner::Delete),
            b"HEAD" => Some(Inner::Head),
            b"CONNECT" => Some(Inner::Connect),
            b"OPTIONS" => Some(Inner::Options),
            b"TRACE" => Some(Inner::Trace),
            b"PATCH" => Some(Inner::Patch),
            _ => None,
        };
        if let Some(inner) = standard {
            return Ok(Method(inner));
        }
        if bytes.is_empty() || !bytes.iter().all(|&b| is_token_byte(b)) {
            return Err(InvalidMethod { _private: () });
        }
        // Token bytes are ASCII.
        Ok(Method(Inner::Extension(String::from_utf8_lossy(bytes).into_owned())))
    }

    pub fn as_str(&self) -> &str {
        match &self.0 {
            Inner::Get => "GET",
            Inner::Post => "POST",
            Inner::Put => "PUT",
            Inner::Delete => "DELETE",
            Inner::Head => "HEAD",
            Inner::Connect => "CONNECT",
            Inner::Options => "OPTIONS",
            Inner::Trace => "TRACE",
            Inner::Patch => "PATCH",
            Inner::Extension(name) => name,
        }
    }
}

fn is_token_byte(b: u8) -> bool {
    b.is_ascii_alphanumeric() || b"!#$%&'*+-.^_`|~".contains(&b)
}

impl fmt::Display for Method {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.as_str())
    }
}

impl fmt::Debug for Method {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.as_str())
    }
}

#[cfg(test)]
mod tests {
    use super::Method;

    #[test]
    fn from_bytes_accepts_tokens_and_rejects_the_rest() {
        let cases: &[(&[u8], Option<&str>)] = &[
            (b"GET", Some("GET")),
            (b"PATCH", Some("PATCH")),
            (b"CUSTOM", Some("CUSTOM")),
            (b"get", Some("get")),
            (b"M-SEARCH", Some("M-SEARCH")),
            (b"", None),
            (b"GE T", None),
            (b"G\xc3\xa9T", None),
            (b"(GET)", None),
        ];
        for (bytes, expected) in cases {
            let got = Method::from_bytes(bytes).ok();
            assert_eq!(got.as_ref().map(Method::as_str), *expected, "{:?}", bytes);
        }
        assert_eq!(Method::from_bytes(b"GET").unwrap(), Method::GET);
        assert_ne!(Method::from_bytes(b"get").unwrap(), Method::GET);
    }
}
