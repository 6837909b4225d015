use velmor_web::{get, head, routes};

#[get("/live")]
pub fn live() -> &'static str {
    "live"
}

#[routes]
#[get("/ready")]
#[head("/ready")]
pub fn ready() -> &'static str {
    "ready"
}
