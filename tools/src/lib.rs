//! The `main`s of the command-line tools. Each tool is a C++ program
//! compiled by the build script; its entry function takes the arguments as
//! C strings and the version to print, and returns the exit status.

use std::ffi::{c_char, c_int, CString, OsString};

type Entry = unsafe extern "C" fn(argc: c_int, argv: *mut *mut c_char, version: *const c_char) -> c_int;

extern "C" {
    fn velmor_expand_main(argc: c_int, argv: *mut *mut c_char, version: *const c_char) -> c_int;
    fn velmor_pattern_main(argc: c_int, argv: *mut *mut c_char, version: *const c_char) -> c_int;
    fn velmor_syntax_main(argc: c_int, argv: *mut *mut c_char, version: *const c_char) -> c_int;
    fn velmor_routes_main(argc: c_int, argv: *mut *mut c_char, version: *const c_char) -> c_int;
}

/// `velmor-expand`: expands the velmor attributes of a Rust file.
pub fn expand() -> ! {
    run("velmor-expand", velmor_expand_main)
}

/// `velmor-pattern`: compiles a path pattern and matches paths against it.
pub fn pattern() -> ! {
    run("velmor-pattern", velmor_pattern_main)
}

/// `velmor-syntax`: parses Rust files and prints them back.
pub fn syntax() -> ! {
    run("velmor-syntax", velmor_syntax_main)
}

/// `velmor-routes`: lists the routes of a crate and checks their order.
pub fn routes() -> ! {
    run("velmor-routes", velmor_routes_main)
}

#[cfg(unix)]
fn bytes(arg: OsString) -> Vec<u8> {
    use std::os::unix::ffi::OsStringExt;
    arg.into_vec()
}

#[cfg(not(unix))]
fn bytes(arg: OsString) -> Vec<u8> {
    arg.to_string_lossy().into_owned().into_bytes()
}

fn run(name: &str, entry: Entry) -> ! {
    let mut args = Vec::new();
    for arg in std::env::args_os() {
        match CString::new(bytes(arg)) {
            Ok(arg) => args.push(arg),
            Err(_) => {
                eprintln!("{}: error: an argument holds a NUL byte", name);
                std::process::exit(2);
            }
        }
    }
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr() as *mut c_char).collect();
    argv.push(std::ptr::null_mut());
    let version = CString::new(env!("CARGO_PKG_VERSION")).expect("a version without NUL");
    // SAFETY: argv holds argc valid C strings and a final null, all alive
    // until the call returns; the entry does not keep them.
    let status = unsafe { entry(args.len() as c_int, argv.as_mut_ptr(), version.as_ptr()) };
    std::process::exit(status)
}
