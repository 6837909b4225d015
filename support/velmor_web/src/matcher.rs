//! Path matching. With the C++ router built (`velmor_router_ffi`), patterns
//! go through the real path-pattern compiler; otherwise a small Rust matcher
//! covers `{name}`, a final `{name}*` and constant text. Both sit behind
//! `PathMatcher`.

#[cfg(not(velmor_router_ffi))]
pub(crate) use fallback::PathMatcher;
#[cfg(velmor_router_ffi)]
pub(crate) use ffi::PathMatcher;

#[cfg(velmor_router_ffi)]
mod ffi {
    use std::os::raw::c_void;

    extern "C" {
        fn velmor_web_pattern_compile(
            pattern: *const u8,
            len: usize,
            error: *mut *mut u8,
            error_len: *mut usize,
        ) -> *mut c_void;
        fn velmor_web_pattern_free(pattern: *mut c_void);
        fn velmor_web_pattern_match(pattern: *const c_void, path: *const u8, len: usize) -> *mut c_void;
        fn velmor_web_match_count(m: *const c_void) -> usize;
        fn velmor_web_match_capture(
            m: *const c_void,
            index: usize,
            name: *mut *const u8,
            name_len: *mut usize,
            value: *mut *const u8,
            value_len: *mut usize,
        ) -> i32;
        fn velmor_web_match_free(m: *mut c_void);
        fn velmor_web_free(ptr: *mut u8);
    }

    /// A compiled `velmor::router::ResourceDef`.
    pub(crate) struct PathMatcher {
        handle: *mut c_void,
    }

    impl Drop for PathMatcher {
        fn drop(&mut self) {
            // SAFETY: the handle came from velmor_web_pattern_compile.
            unsafe { velmor_web_pattern_free(self.handle) }
        }
    }

    unsafe fn text(ptr: *const u8, len: usize) -> String {
        String::from_utf8_lossy(std::slice::from_raw_parts(ptr, len)).into_owned()
    }

    impl PathMatcher {
        pub(crate) fn compile(pattern: &str) -> Result<PathMatcher, String> {
            let mut error = std::ptr::null_mut();
            let mut error_len = 0usize;
            // SAFETY: valid slice and out pointers; an error text is ours to free.
            unsafe {
                let handle = velmor_web_pattern_compile(pattern.as_ptr(), pattern.len(), &mut error, &mut error_len);
                if handle.is_null() {
                    let message =
                        if error.is_null() { "cannot compile the pattern".to_string() } else { text(error, error_len) };
                    velmor_web_free(error);
                    return Err(message);
                }
                Ok(PathMatcher { handle })
            }
        }

        pub(crate) fn matches(&self, path: &str) -> Option<Vec<(String, String)>> {
            // SAFETY: live handle and slice; the match is freed before return,
            // after its texts were copied.
            unsafe {
                let m = velmor_web_pattern_match(self.handle, path.as_ptr(), path.len());
                if m.is_null() {
                    return None;
                }
                let mut out = Vec::new();
                for i in 0..velmor_web_match_count(m) {
                    let (mut name, mut name_len, mut value, mut value_len) = (std::ptr::null(), 0, std::ptr::null(), 0);
                    if velmor_web_match_capture(m, i, &mut name, &mut name_len, &mut value, &mut value_len) == 0 {
                        out.push((text(name, name_len), text(value, value_len)));
                    }
                }
                velmor_web_match_free(m);
                Some(out)
            }
        }
    }
}

#[cfg_attr(velmor_router_ffi, allow(dead_code))]
mod fallback {
    const MAX_DYNAMIC_SEGMENTS: usize = 16;

    #[derive(Debug, PartialEq)]
    enum Segment {
        Text(String),
        Param(String),
        Tail(String),
    }

    /// `{name}` takes one or more characters other than '/', a final
    /// `{name}*` takes the rest of the path; everything else is matched
    /// literally, from the start of the path to its end.
    pub(crate) struct PathMatcher {
        plain: Option<String>,
        segments: Vec<Segment>,
    }

    impl PathMatcher {
        pub(crate) fn compile(pattern: &str) -> Result<PathMatcher, String> {
            if !pattern.contains('{') && !pattern.ends_with('*') {
                return Ok(PathMatcher { plain: Some(pattern.to_string()), segments: Vec::new() });
            }
            let mut segments = Vec::new();
            let mut rest = pattern;
            let mut dynamic = 0;
            while let Some(open) = rest.find('{') {
                if open > 0 {
                    segments.push(Segment::Text(rest[..open].to_string()));
                }
                let from_brace = &rest[open..];
                let mut depth = 0usize;
                let mut close = None;
                for (i, c) in from_brace.char_indices() {
                    match c {
                        '{' => depth += 1,
                        '}' => {
                            depth -= 1;
                            if depth == 0 {
                                close = Some(i);
                                break;
                            }
                        }
                        _ => {}
                    }
                }
                let close = match close {
                    Some(close) => close,
                    None => return Err(format!("pattern \"{}\" contains malformed dynamic segment", from_brace)),
                };
                let inner = &from_brace[1..close];
                let following = &from_brace[close + 1..];
                let tail = following == "*";
                if inner.contains(':') {
                    return Err(format!(
                        "custom segment regexes (`{{{}}}`) need the C++ router, which is not built in",
                        inner
                    ));
                }
                if inner.is_empty() {
                    return Err(format!(
                        "Wrong path pattern: \"{}\" empty capture group names are not allowed",
                        pattern
                    ));
                }
                dynamic += 1;
                if tail {
                    segments.push(Segment::Tail(inner.to_string()));
                    rest = "";
                } else {
                    segments.push(Segment::Param(inner.to_string()));
                    rest = following;
                }
            }
            // A trailing unnamed "*" is dropped, with the text before it.
            if !rest.is_empty() && !rest.ends_with('*') {
                segments.push(Segment::Text(rest.to_string()));
            }
            if dynamic > MAX_DYNAMIC_SEGMENTS {
                return Err(format!(
                    "Only {} dynamic segments are allowed, provided: {}",
                    MAX_DYNAMIC_SEGMENTS, dynamic
                ));
            }
            Ok(PathMatcher { plain: None, segments })
        }

        pub(crate) fn matches(&self, path: &str) -> Option<Vec<(String, String)>> {
            if let Some(plain) = &self.plain {
                return if plain == path { Some(Vec::new()) } else { None };
            }
            let mut captures = Vec::new();
            if match_from(&self.segments, path, &mut captures) {
                Some(captures)
            } else {
                None
            }
        }
    }

    /// Greedy with backtracking, as the router's expression matches. The
    /// recursion depth is bounded by the segment count (at most 33).
    fn match_from(segments: &[Segment], path: &str, captures: &mut Vec<(String, String)>) -> bool {
        let (first, rest) = match segments.split_first() {
            Some(split) => split,
            None => return path.is_empty(),
        };
        match first {
            Segment::Text(text) => path.starts_with(text.as_str()) && match_from(rest, &path[text.len()..], captures),
            Segment::Tail(name) => {
                captures.push((name.clone(), path.to_string()));
                true
            }
            Segment::Param(name) => {
                let run = path.find('/').unwrap_or(path.len());
                let mut ends: Vec<usize> = path[..run].char_indices().map(|(i, c)| i + c.len_utf8()).collect();
                ends.reverse();
                for end in ends {
                    captures.push((name.clone(), path[..end].to_string()));
                    if match_from(rest, &path[end..], captures) {
                        return true;
                    }
                    captures.pop();
                }
                false
            }
        }
    }
}

#[cfg(test)]
mod tests {
    type Pairs = Option<Vec<(String, String)>>;

    const MATCHES: &[(&str, &str, Option<&[(&str, &str)]>)] = &[
        ("/about", "/about", Some(&[])),
        ("/about", "/about/", None),
        ("", "", Some(&[])),
        ("/users/{id}", "/users/42", Some(&[("id", "42")])),
        ("/users/{id}", "/users/", None),
        ("/users/{id}", "/users/4/2", None),
        ("/{a}-{b}", "/x-y-z", Some(&[("a", "x-y"), ("b", "z")])),
        ("/files/{path}*", "/files/a/b.txt", Some(&[("path", "a/b.txt")])),
        ("/files/{path}*", "/files/", Some(&[("path", "")])),
        ("/{id}/*", "/7", Some(&[("id", "7")])),
        ("/{id}*/x", "/7*/x", Some(&[("id", "7")])),
        ("/a.b/{n}", "/aXb/1", None),
    ];

    fn expected(pairs: Option<&[(&str, &str)]>) -> Pairs {
        pairs.map(|pairs| pairs.iter().map(|(n, v)| (n.to_string(), v.to_string())).collect())
    }

    #[test]
    fn matcher_in_use_matches_the_table() {
        for &(pattern, path, pairs) in MATCHES {
            let got = super::PathMatcher::compile(pattern).unwrap().matches(path);
            assert_eq!(got, expected(pairs), "{} against {}", pattern, path);
        }
    }

    #[test]
    fn fallback_matches_the_table() {
        for &(pattern, path, pairs) in MATCHES {
            let got = super::fallback::PathMatcher::compile(pattern).unwrap().matches(path);
            assert_eq!(got, expected(pairs), "{} against {}", pattern, path);
        }
    }

    #[test]
    fn malformed_patterns_fail_with_the_compiler_messages() {
        let seventeen: String = (0..17).map(|i| format!("/{{p{}}}", i)).collect();
        let cases = [
            ("/{id", "pattern \"{id\" contains malformed dynamic segment"),
            (seventeen.as_str(), "Only 16 dynamic segments are allowed, provided: 17"),
        ];
        for (pattern, message) in cases {
            assert_eq!(super::PathMatcher::compile(pattern).err().as_deref(), Some(message));
            assert_eq!(super::fallback::PathMatcher::compile(pattern).err().as_deref(), Some(message));
        }
    }

    #[cfg(velmor_router_ffi)]
    #[test]
    fn router_takes_custom_segments() {
        let matcher = super::PathMatcher::compile("/n/{n:\\d+}").unwrap();
        assert_eq!(matcher.matches("/n/12"), Some(vec![("n".to_string(), "12".to_string())]));
        assert_eq!(matcher.matches("/n/x"), None);
    }
}
