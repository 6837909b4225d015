//! The C ABI of the test hooks (`codegen/test_hooks/cpp`), which the
//! dev-dependency velmor_web_codegen_test_hooks builds into an archive on
//! this test binary's search path.
use std::os::raw::c_void;

use velmor_web_codegen_host::ffi::velmor_free;

use super::model::{self, TokenStream};

#[link(name = "velmor_test_hooks", kind = "static")]
extern "C" {
    /// Expands with an entry that throws: 0 a velmor::Fatal, 1 a
    /// std::runtime_error, 2 an int.
    pub fn velmor_test_expand_throwing(
        kind: u32,
        req: *const u8,
        req_len: usize,
        resp: *mut *mut u8,
        resp_len: *mut usize,
    ) -> i32;
    fn velmor_test_case_new(
        macro_index: u32,
        args: *const u8,
        args_len: usize,
        item: *const u8,
        item_len: usize,
        info: *mut *const u8,
        info_len: *mut usize,
    ) -> *mut c_void;
    fn velmor_test_case_read(
        case: *mut c_void,
        response: *const u8,
        len: usize,
        message: *mut *const u8,
        message_len: *mut usize,
    ) -> i32;
    fn velmor_test_case_free(case: *mut c_void);
    fn velmor_test_lex(text: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize) -> i32;
}

/// `text` as the compiler's `str::parse::<TokenStream>` gives it, by the
/// core's lexer.
pub fn lex(text: &str) -> Option<TokenStream> {
    let mut ptr = std::ptr::null_mut();
    let mut len = 0usize;
    // SAFETY: a live slice and valid out pointers.
    if unsafe { velmor_test_lex(text.as_ptr(), text.len(), &mut ptr, &mut len) } != 0 {
        return None;
    }
    // SAFETY: the hook handed out `len` bytes at `ptr`, freed once below.
    let bytes = unsafe { std::slice::from_raw_parts(ptr, len) }.to_vec();
    unsafe { velmor_free(ptr, len) };
    Some(model::read_dump(&bytes, &mut 0, &|_| None))
}

/// A case of the corpus as the core sees it (corpus_case.cpp).
pub struct Case {
    handle: *mut c_void,
    pub info: Vec<u8>,
}

impl Case {
    /// None when a text does not lex.
    pub fn new(macro_index: u32, args: &str, item: &str) -> Option<Case> {
        let mut info = std::ptr::null();
        let mut len = 0usize;
        // SAFETY: live slices and valid out pointers; the info stays valid
        // while the case does, and is copied here.
        let handle = unsafe {
            velmor_test_case_new(macro_index, args.as_ptr(), args.len(), item.as_ptr(), item.len(), &mut info, &mut len)
        };
        assert!(!handle.is_null(), "the hook failed on {:?} {:?}", args, item);
        let info = unsafe { std::slice::from_raw_parts(info, len) }.to_vec();
        if info[0] == 0 {
            unsafe { velmor_test_case_free(handle) };
            return None;
        }
        Some(Case { handle, info })
    }

    /// The C++ host's reading of a response: Err with its message.
    pub fn read(&self, response: &[u8]) -> Result<(), String> {
        let mut message = std::ptr::null();
        let mut len = 0usize;
        // SAFETY: a live case and slice, valid out pointers.
        let rc =
            unsafe { velmor_test_case_read(self.handle, response.as_ptr(), response.len(), &mut message, &mut len) };
        if rc == 0 {
            return Ok(());
        }
        // SAFETY: the hook's message, valid until its next call.
        Err(String::from_utf8_lossy(unsafe { std::slice::from_raw_parts(message, len) }).into_owned())
    }
}

impl Drop for Case {
    fn drop(&mut self) {
        // SAFETY: the handle came from velmor_test_case_new, freed once.
        unsafe { velmor_test_case_free(self.handle) }
    }
}
