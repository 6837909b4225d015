// The numbers of the bridge's protocol, generated from
// platform/tokens/record.def and codegen/src/host/wire.def by the test
// `the_wire_table_is_the_cores_definition` (`VELMOR_BLESS=1 cargo test -p
// velmor_web_codegen_host` writes it anew): do not edit.

pub const TAG_IDENT: u8 = 0;
pub const TAG_PUNCT: u8 = 1;
pub const TAG_LITERAL: u8 = 2;
pub const TAG_STRING: u8 = 5;
pub const TAG_OPEN: u8 = 6;
pub const TAG_CLOSE: u8 = 7;
pub const PARENTHESIS: u8 = 0;
pub const BRACE: u8 = 1;
pub const BRACKET: u8 = 2;
pub const NONE: u8 = 3;
pub const VERSION: u8 = 4;
pub const TAG_GROUP: u8 = 3;
pub const TAG_INVISIBLE: u8 = 4;
pub const TAG_REUSE: u8 = 8;
pub const TAG_COPY: u8 = 9;
pub const TAG_ITEM: u8 = 10;
pub const PART_ALL: u32 = 0;
pub const PART_HEAD: u32 = 1;
pub const PART_CALL_SITE: u32 = 2;
pub const STATUS_OK: u8 = 0;
pub const STATUS_FATAL: u8 = 1;
pub const HEAD_ASK: u8 = 0;
pub const HEAD_BARE: u8 = 1;
pub const HEAD_EMPTY: u8 = 2;
pub const SPAN_TREE: u32 = 1;
pub const SPAN_OPEN: u32 = 2;
pub const SPAN_CLOSE: u32 = 3;
pub const SPAN_BITS: u32 = 2;
/// The characters a Punct may have.
pub const PUNCT_CHARS: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";
