//! Routes that one registered before them always answers, and routes that
//! look alike but are reached.
use velmor_web::{get, post, App};

// A static path after a segment that takes it.
#[get("/users/{id}")]
fn user() -> &'static str {
    "user"
}

#[get("/users/me")]
fn me() -> &'static str {
    "me"
}

// The same path, another method: reached.
#[post("/users/me")]
fn post_me() -> &'static str {
    "post_me"
}

// A segment that takes digits only does not take `latest`, nor letters.
#[get("/posts/{id:\\d+}")]
fn post_by_id() -> &'static str {
    "post_by_id"
}

#[get("/posts/latest")]
fn latest_post() -> &'static str {
    "latest_post"
}

#[get("/posts/{slug}")]
fn post_by_slug() -> &'static str {
    "post_by_slug"
}

// Any segment takes every value of a narrower one.
#[get("/tags/{name}")]
fn tag() -> &'static str {
    "tag"
}

#[get("/tags/{id:[0-9]{4}}")]
fn tag_by_year() -> &'static str {
    "tag_by_year"
}

// A tail takes everything below it, a longer path included.
#[get("/files/{rest}*")]
fn files() -> &'static str {
    "files"
}

#[get("/files/{dir}/{name}.txt")]
fn text_file() -> &'static str {
    "text_file"
}

// Lowercase names do not take digits: `/c/{any}` is reached.
#[get("/c/{code:[a-z]+}")]
fn code() -> &'static str {
    "code"
}

#[get("/c/{any}")]
fn any_code() -> &'static str {
    "any_code"
}

// A route with several methods shadows on the one they share.
#[velmor_web::route("/items/{id}", method = "GET", method = "DELETE")]
fn item() -> &'static str {
    "item"
}

#[velmor_web::delete("/items/all")]
fn delete_all() -> &'static str {
    "delete_all"
}

// One chain orders its registrations; this one is registered first.
#[get("/late/{x}")]
fn late_dynamic() -> &'static str {
    "late_dynamic"
}

#[get("/late/fixed")]
fn late_fixed() -> &'static str {
    "late_fixed"
}

fn app() -> App {
    App::new()
        .service(user)
        .service(me)
        .service(post_me)
        .service(post_by_id)
        .service(latest_post)
        .service(post_by_slug)
        .service(tag)
        .service(tag_by_year)
        .service(files)
        .service(text_file)
        .service(code)
        .service(any_code)
        .service(item)
        .service(delete_all)
        .service(late_fixed)
        .service(late_dynamic)
}

fn main() {
    let _ = app();
}
