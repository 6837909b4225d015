//! Which patterns take which: each pair is registered in order, the first
//! before the second.
use velmor_web::{get, App};

// An alternative takes the static path it names.
#[get("/alt/{v:one|two}")]
fn pair0_a() -> &'static str {
    "pair0_a"
}

#[get("/alt/two")]
fn pair0_b() -> &'static str {
    "pair0_b"
}

// One alternative of the later route is left to it.
#[get("/alt2/{v:one}")]
fn pair1_a() -> &'static str {
    "pair1_a"
}

#[get("/alt2/{w:one|two}")]
fn pair1_b() -> &'static str {
    "pair1_b"
}

// Case-insensitive letters take the capitals.
#[get("/ci/{v:(?i)abc}")]
fn pair2_a() -> &'static str {
    "pair2_a"
}

#[get("/ci/ABC")]
fn pair2_b() -> &'static str {
    "pair2_b"
}

// Two or three letters take exactly two.
#[get("/rep/{v:[a-z]{2,3}}")]
fn pair3_a() -> &'static str {
    "pair3_a"
}

#[get("/rep/{w:[a-z]{2}}")]
fn pair3_b() -> &'static str {
    "pair3_b"
}

// Exactly two letters leave three to the later route.
#[get("/rep2/{v:[a-z]{2}}")]
fn pair4_a() -> &'static str {
    "pair4_a"
}

#[get("/rep2/{w:[a-z]{2,3}}")]
fn pair4_b() -> &'static str {
    "pair4_b"
}

// Word characters leave `-` to any segment.
#[get("/w/{v:\\w+}")]
fn pair5_a() -> &'static str {
    "pair5_a"
}

#[get("/w/{x}")]
fn pair5_b() -> &'static str {
    "pair5_b"
}

// ASCII digits take the digits of `\\d` that paths hold.
#[get("/d/{v:[0-9]+}")]
fn pair6_a() -> &'static str {
    "pair6_a"
}

#[get("/d/{x:\\d+}")]
fn pair6_b() -> &'static str {
    "pair6_b"
}

// A tail takes deeper paths.
#[get("/any/{rest}*")]
fn pair7_a() -> &'static str {
    "pair7_a"
}

#[get("/any/{x}/edit")]
fn pair7_b() -> &'static str {
    "pair7_b"
}

// Two segments around a dot take a dot and an extension.
#[get("/p/{x}.{ext}")]
fn pair8_a() -> &'static str {
    "pair8_a"
}

#[get("/p/{name}.json")]
fn pair8_b() -> &'static str {
    "pair8_b"
}

// One extension leaves the others.
#[get("/q/{x}.json")]
fn pair9_a() -> &'static str {
    "pair9_a"
}

#[get("/q/{name}.{ext}")]
fn pair9_b() -> &'static str {
    "pair9_b"
}

// Lowercase names leave the digits.
#[get("/u/{v:[a-z]+}")]
fn pair10_a() -> &'static str {
    "pair10_a"
}

#[get("/u/{x:[a-z0-9]+}")]
fn pair10_b() -> &'static str {
    "pair10_b"
}

// A longer constant is no shadow of a shorter path.
#[get("/long/{x}/more")]
fn pair11_a() -> &'static str {
    "pair11_a"
}

#[get("/long/{y}")]
fn pair11_b() -> &'static str {
    "pair11_b"
}

fn app() -> App {
    App::new()
        .service(pair0_a)
        .service(pair0_b)
        .service(pair1_a)
        .service(pair1_b)
        .service(pair2_a)
        .service(pair2_b)
        .service(pair3_a)
        .service(pair3_b)
        .service(pair4_a)
        .service(pair4_b)
        .service(pair5_a)
        .service(pair5_b)
        .service(pair6_a)
        .service(pair6_b)
        .service(pair7_a)
        .service(pair7_b)
        .service(pair8_a)
        .service(pair8_b)
        .service(pair9_a)
        .service(pair9_b)
        .service(pair10_a)
        .service(pair10_b)
        .service(pair11_a)
        .service(pair11_b)
}

fn main() {
    let _ = app();
}
