//! The compiler side of `velmor_web_codegen`'s bridge to its C++ core.
//!
//! **Internal to `velmor_web_codegen`, not for direct use:** its interface
//! changes with every release of the macro crate, which depends on it at
//! exactly its own version. Depend on `velmor_web` (or
//! `velmor_web_codegen`) instead.
//!
//! [`expand`] runs one macro of the core in the wire format of
//! `codegen/src/host/wire.hpp`. It sends the top-level trees of the
//! attribute's arguments and of the item; the core asks for the contents of
//! a group (through a callback, on this thread) only when it parses inside
//! that group, and for a function body only for the inner attributes at its
//! head, when the compiler's source text does not show that there are none.
//! The answer is built back into a `TokenStream` in which every tree
//! the core left alone is the very tree the compiler gave, so a function
//! body never crosses the bridge in either direction; a fatal error of the
//! core becomes a panic with its message.
//!
//! Everything here runs at the opt-level of a user's build of proc macros
//! (0, unless they say otherwise), once per token that crosses: plain loops
//! over byte buffers, few generic instantiations, no allocation per token.
//! Neither direction recurses deeper than a fixed number of levels, however
//! deep the tokens nest.
//!
//! The core itself is compiled and linked by `velmor_web_codegen`'s build
//! script; this crate only declares its C functions, so it builds while that
//! script is still being compiled.

extern crate proc_macro;

mod session;

/// `proc_macro`, under the name the session's code uses for the compiler's
/// tokens.
mod compiler {
    pub use proc_macro::*;
}

/// Runs the core's macro `name` (`"get"`, `"scope"`, ...: the names of
/// `codegen/src/macros.def`).
pub fn expand(name: &str, args: proc_macro::TokenStream, item: proc_macro::TokenStream) -> proc_macro::TokenStream {
    session::expand(name, args, item)
}

/// The C ABI of the core (`codegen/src/host/bridge.hpp`). Public for the
/// tests of `velmor_web_codegen`, which link the core.
#[doc(hidden)]
pub mod ffi {
    use std::os::raw::c_void;

    pub type Fetch = extern "C" fn(*mut c_void, u32, u32, *mut *const u8, *mut usize) -> i32;

    extern "C" {
        #[allow(clippy::too_many_arguments)]
        pub fn velmor_expand(
            name: *const u8,
            name_len: usize,
            req: *const u8,
            req_len: usize,
            fetch: Option<Fetch>,
            context: *mut c_void,
            resp: *mut *mut u8,
            resp_len: *mut usize,
        ) -> i32;
        pub fn velmor_free(ptr: *mut u8, len: usize);
    }

    /// A response buffer owned by the core, released on drop.
    pub struct Buffer {
        ptr: *mut u8,
        len: usize,
    }

    impl Buffer {
        /// Takes over a buffer the core handed out (`rc` is the return code
        /// of the call that produced it); None when there is none, which
        /// means that the core ran out of memory.
        pub fn take(rc: i32, ptr: *mut u8, len: usize) -> Option<Buffer> {
            if rc != 0 || ptr.is_null() {
                return None;
            }
            Some(Buffer { ptr, len })
        }

        pub fn bytes(&self) -> &[u8] {
            // SAFETY: the core handed out `len` initialised bytes at `ptr`,
            // which stay valid until velmor_free in drop.
            unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
        }
    }

    impl Drop for Buffer {
        fn drop(&mut self) {
            // SAFETY: `ptr` came from the core and is released only here.
            unsafe { velmor_free(self.ptr, self.len) }
        }
    }

    /// Runs macro `name` on the request, with `fetch` and `context`
    /// answering the core's fetches.
    pub fn call_with(name: &str, request: &[u8], fetch: Option<Fetch>, context: *mut c_void) -> Option<Buffer> {
        let mut ptr: *mut u8 = std::ptr::null_mut();
        let mut len: usize = 0;
        // SAFETY: the name and the request are live slices; the out
        // pointers are valid; `fetch` and `context` are what the caller
        // vouches for.
        let rc = unsafe {
            velmor_expand(
                name.as_ptr(),
                name.len(),
                request.as_ptr(),
                request.len(),
                fetch,
                context,
                &mut ptr,
                &mut len,
            )
        };
        Buffer::take(rc, ptr, len)
    }
}

/// The byte encoding of `codegen/src/host/wire.hpp`, without any compiler
/// types, so that it can be tested outside a macro invocation.
#[doc(hidden)]
pub mod wire {
    use std::fmt;

    include!("wire_table.rs");

    /// Whether `c` may be the character of a Punct: a load, inlined even at
    /// opt-level 0 (the glue asks it of every Punct it makes).
    #[inline(always)]
    pub fn is_punct(c: u8) -> bool {
        IS_PUNCT[c as usize]
    }

    const IS_PUNCT: [bool; 256] = {
        let mut table = [false; 256];
        let mut i = 0;
        while i < PUNCT_CHARS.len() {
            table[PUNCT_CHARS[i] as usize] = true;
            i += 1;
        }
        table
    };

    /// One tree of an ok response (`Record` of wire.hpp), in the machine's
    /// byte order: read where it lies, a field a load even at opt-level 0.
    #[repr(C)]
    #[derive(Clone, Copy)]
    pub struct Record {
        pub tag: u8,
        pub a: u8,
        pub b: u8,
        pub unused: u8,
        pub x: u32,
        pub len: u32,
    }

    /// Where an ok response's records begin.
    pub const RECORDS_OFFSET: usize = 8;

    /// The records of an ok response, and the bytes after them (the texts).
    pub fn records(bytes: &[u8]) -> Result<(&[Record], &[u8]), String> {
        if bytes.len() < RECORDS_OFFSET {
            return Err("truncated response at byte 2".to_string());
        }
        if bytes[2] != 0 || bytes[3] != 0 {
            return Err("bad padding at byte 2".to_string());
        }
        let count = u32::from_ne_bytes([bytes[4], bytes[5], bytes[6], bytes[7]]) as usize;
        let size = std::mem::size_of::<Record>();
        if count > (bytes.len() - RECORDS_OFFSET) / size {
            return Err(format!("{} records do not fit in {} bytes", count, bytes.len()));
        }
        let start = bytes[RECORDS_OFFSET..].as_ptr();
        if start as usize % std::mem::align_of::<Record>() != 0 {
            return Err("misaligned records".to_string());
        }
        // SAFETY: the records lie within `bytes` (checked above), aligned
        // (checked), and any bytes are a valid `Record` (integers only).
        let records = unsafe { std::slice::from_raw_parts(start as *const Record, count) };
        Ok((records, &bytes[RECORDS_OFFSET + count * size..]))
    }

    /// Why the next text of a response cannot be read.
    #[derive(Debug, PartialEq, Eq)]
    pub enum TextError {
        Truncated,
        NotUtf8,
    }

    /// The texts of an ok response, which follow its records and are read
    /// in their order. They are checked as UTF-8 once, all together: a
    /// check per text would cost a call more than the check itself at
    /// opt-level 0. A text is then valid when it ends on a character
    /// boundary, since it begins where the one before it ended, or at 0.
    /// (`str::get` on the checked whole would need no unsafe code, but at
    /// opt-level 0 it costs more than a `from_utf8` per text.)
    pub struct Texts<'a> {
        bytes: &'a [u8],
        at: usize,
        all_valid: bool,
    }

    impl<'a> Texts<'a> {
        pub fn new(bytes: &'a [u8]) -> Self {
            Texts { bytes, at: 0, all_valid: std::str::from_utf8(bytes).is_ok() }
        }

        /// The next text, `len` bytes long (inlined: the glue reads one per
        /// record that has a text).
        #[inline(always)]
        pub fn next(&mut self, len: usize) -> Result<&'a str, TextError> {
            if self.bytes.len() - self.at < len {
                return Err(TextError::Truncated);
            }
            let from = self.at;
            self.at += len;
            let text = &self.bytes[from..self.at];
            // A byte of 0x80..=0xBF continues a character: the end falls
            // inside one.
            if self.all_valid && (self.at == self.bytes.len() || (self.bytes[self.at] as i8) >= -0x40) {
                // SAFETY: `bytes` is valid UTF-8, and `text` begins and
                // ends on character boundaries of it: it begins at 0 or
                // where the text before it ended, which this test passed
                // (`all_valid` is cleared the first time it fails).
                return Ok(unsafe { std::str::from_utf8_unchecked(text) });
            }
            // Not valid as a whole, or cut inside a character: from here on
            // each text is checked alone, since the next one would begin
            // inside that character.
            self.all_valid = false;
            std::str::from_utf8(text).map_err(|_| TextError::NotUtf8)
        }

        /// The bytes after the texts read so far.
        pub fn left(&self) -> usize {
            self.bytes.len() - self.at
        }
    }

    /// Appends `bytes`, a copy into reserved room: `extend_from_slice`'s
    /// layers of generic calls cost more than the copy at opt-level 0, and
    /// `ptr::copy_nonoverlapping` checks its arguments there at about the
    /// cost of the copy (every tree of a request is written here).
    #[inline(always)]
    pub fn put(w: &mut Vec<u8>, bytes: &[u8]) {
        let len = w.len();
        let n = bytes.len();
        if w.capacity() - len < n {
            w.reserve(n);
        }
        // SAFETY: there is room for `n` bytes after `len`, which the copy
        // initialises before `set_len` counts them; `bytes` is another
        // object's memory.
        unsafe {
            memcpy(w.as_mut_ptr().wrapping_add(len), bytes.as_ptr(), n);
            w.set_len(len + n);
        }
    }

    pub fn u32(w: &mut Vec<u8>, v: u32) {
        put(w, &v.to_le_bytes());
    }

    /// Reserves a u32 to be filled in by patch(); returns its position.
    pub fn placeholder(w: &mut Vec<u8>) -> usize {
        let at = w.len();
        put(w, &[0; 4]);
        at
    }

    pub fn patch(w: &mut [u8], at: usize, v: u32) {
        w[at] = v as u8;
        w[at + 1] = (v >> 8) as u8;
        w[at + 2] = (v >> 16) as u8;
        w[at + 3] = (v >> 24) as u8;
    }

    /// A text: what `value` displays, with its length in front, written
    /// straight into the buffer (through `fmt::write`, not `write!`, whose
    /// generic layers would be compiled into this crate).
    pub fn display(w: &mut Vec<u8>, value: &dyn fmt::Display) {
        let at = placeholder(w);
        let _ = fmt::write(&mut Sink(w), format_args!("{}", value));
        let len = (w.len() - at - 4) as u32;
        patch(w, at, len);
    }

    /// A tree of a tag and a text (an Ident, a Literal): the tag, then what
    /// `value` displays, as `display` writes it.
    pub fn tagged_text(w: &mut Vec<u8>, tag: u8, value: &dyn fmt::Display) {
        let at = w.len() + 1;
        put(w, &[tag, 0, 0, 0, 0]);
        let _ = fmt::write(&mut Sink(w), format_args!("{}", value));
        let len = (w.len() - at - 4) as u32;
        patch(w, at, len);
    }

    extern "C" {
        /// The C library's, which every program that runs a macro links.
        fn memcpy(dest: *mut u8, src: *const u8, n: usize) -> *mut u8;
    }

    struct Sink<'a>(&'a mut Vec<u8>);

    impl fmt::Write for Sink<'_> {
        fn write_str(&mut self, s: &str) -> fmt::Result {
            put(self.0, s.as_bytes());
            Ok(())
        }
    }

    /// Reads a response; every read checks that the bytes are there.
    pub struct Reader<'a> {
        pub bytes: &'a [u8],
        pub pos: usize,
    }

    impl<'a> Reader<'a> {
        pub fn fail<T>(&self, what: String) -> Result<T, String> {
            Err(format!("{} at byte {}", what, self.pos))
        }

        pub fn at_end(&self) -> bool {
            self.pos >= self.bytes.len()
        }

        fn take(&mut self, n: usize) -> Result<&'a [u8], String> {
            if self.bytes.len() - self.pos < n {
                return self.fail("truncated response".to_string());
            }
            let out = &self.bytes[self.pos..self.pos + n];
            self.pos += n;
            Ok(out)
        }

        pub fn u8(&mut self) -> Result<u8, String> {
            Ok(self.take(1)?[0])
        }

        pub fn u32(&mut self) -> Result<u32, String> {
            let b = self.take(4)?;
            Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
        }

        pub fn text(&mut self) -> Result<&'a str, String> {
            let len = self.u32()? as usize;
            let b = self.take(len)?;
            match std::str::from_utf8(b) {
                Ok(s) => Ok(s),
                Err(_) => self.fail("text is not valid UTF-8".to_string()),
            }
        }

        pub fn end(&self) -> Result<(), String> {
            if self.pos != self.bytes.len() {
                return self.fail(format!("{} bytes after the response", self.bytes.len() - self.pos));
            }
            Ok(())
        }
    }
}

#[cfg(test)]
mod tests;
