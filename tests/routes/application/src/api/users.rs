use velmor_web::{get, routes};

#[get("/users/{id}")]
pub fn show() -> &'static str {
    "show"
}

// Never reached: `show` takes `/users/me`.
#[get("/users/me")]
pub fn me() -> &'static str {
    "me"
}

#[routes]
#[get("/users/by-name/{name:[a-z]+}")]
#[get("/people/{name:[a-z]+}")]
pub fn by_name() -> &'static str {
    "by_name"
}

// Nothing registers it.
#[get("/users/{id}/avatar")]
pub fn avatar() -> &'static str {
    "avatar"
}
