// The deep check of items, and the nesting limit: the compiler's own
// depths parse, one level past our limit and 100,000 levels of any nesting
// construct fail with the same message in every build, while flat chains
// of the same length parse.
#include <functional>
#include <string>
#include <vector>

#include "tests/syntax/expr_test_support.hpp"

namespace velmor::syntax {
namespace {

using testing::chain;
using testing::nested;
using testing::outcome;
using testing::outcome_on_stack;
using testing::parse_items_deep;
using testing::Source;

TEST(Deep, ChecksEveryBodyAndReportsTheFirstError) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"fn f() { let x = 1; x }", "ok"},
      {"fn f() { let x = ; }", "expected an expression @ 1:18"},
      {"fn f() { a b } fn g() { c d }", "expected `;` @ 1:12"},
      {"pub async fn f(x: u8) -> u8 where u8: Copy { x + }", "unexpected end of input, expected an expression @ 1:50"},
      {"#[get(\"/\")] async fn index() -> impl Responder { HttpResponse::Ok().body(\"x\") }", "ok"},
      // associated functions of impls and traits
      {"impl S { fn f(&self) { a b } }", "expected `;` @ 1:26"},
      {"impl<T> Tr for S<T> where T: Copy { const C: u8 = 1; type A = u8; m!(); fn f() {} }", "ok"},
      {"trait T { fn f(); fn g() { a b } }", "expected `;` @ 1:30"},
      {"trait T { fn f(); const C: u8; type A: Copy; }", "ok"},
      {"unsafe impl Send for S { unsafe fn f() { a b } }", "expected `;` @ 1:44"},
      // nested modules, and items inside bodies
      {"mod m { fn f() { a b } }", "expected `;` @ 1:20"},
      {"mod m { mod n { impl S { fn f() { a b } } } }", "expected `;` @ 1:37"},
      {"fn f() { fn g() { a b } }", "expected `;` @ 1:21"},
      {"fn f() { impl S { fn g() { a b } } }", "expected `;` @ 1:30"},
      {"fn f() { mod m { fn g() { a b } } }", "expected `;` @ 1:29"},
      {"fn f() { let c = || { a b }; }", "expected `;` @ 1:25"},
      {"fn f() { let c = async { a b }; }", "expected `;` @ 1:28"},
      {"fn f() { const X: u8 = { fn g() { a b } 1 }; }", "expected `;` @ 1:37"},
      // initializers and discriminants are read when the item is parsed
      {"const X: u8 = { a b };", "expected `;` @ 1:19"},
      {"static Y: u8 = { let = 1; 1 };", "expected pattern @ 1:22"},
      {"enum E { A = 1 + , B }", "expected an expression @ 1:18"},
      {"struct S { a: [u8; 1 + ] }", "unexpected end of input, expected an expression @ 1:24"},
      // bodies without a grammar of their own are left alone
      {"fn f() { m! { a b } }", "ok"},
      {"macro_rules! m { () => { a b } }", "ok"},
      {"extern \"C\" { fn f(x: u8); static X: u8; }", "ok"},
      {"fn f();", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text, parse_items_deep), c.expected) << c.text;
}

TEST(Deep, ATypicalHandlerFile) {
  const std::string file = R"rust(
use velmor_web::{get, post, web, HttpResponse, Responder};

#[derive(Debug, serde::Deserialize)]
pub struct Query { page: Option<u32>, #[serde(default)] tags: Vec<String> }

/// Lists users.
#[get("/users/{id}")]
async fn user(path: web::Path<(u32,)>, q: web::Query<Query>, data: web::Data<AppState>) -> impl Responder {
    let (id,) = path.into_inner();
    let Some(user) = data.users.lock().unwrap().get(&id).cloned() else {
        return HttpResponse::NotFound().finish();
    };
    let page = q.page.unwrap_or(1).max(1) as usize;
    let tags: Vec<&str> = q.tags.iter().map(String::as_str).filter(|t| !t.is_empty()).collect();
    if let Some(limit) = data.limit && page > limit {
        return HttpResponse::BadRequest().body(format!("page {page} > {limit}"));
    }
    match user.role {
        Role::Admin | Role::Owner if tags.contains(&"all") => HttpResponse::Ok().json(&user),
        Role::Guest => {
            log::info!(target: "users", "guest {}", id);
            HttpResponse::Forbidden().finish()
        }
        _ => HttpResponse::Ok().json(serde_json::json!({ "id": id, "tags": tags })),
    }
}

#[post("/users")]
async fn create(body: web::Json<NewUser>, data: web::Data<AppState>) -> Result<HttpResponse, Error> {
    let mut users = data.users.lock().map_err(|_| Error::Poisoned)?;
    let id = users.keys().copied().max().map_or(0, |m| m + 1);
    users.insert(id, User { id, name: body.name.clone(), ..Default::default() });
    for (i, (k, v)) in users.iter().enumerate().skip(1) {
        if i % 2 == 0 { continue; }
        let _ = (k, v);
    }
    'outer: loop {
        while let Some(x) = queue.pop() {
            if x.done() { break 'outer; }
        }
        break;
    }
    let handler = async move |req: Request| -> Result<(), Error> { req.body().await?; Ok(()) };
    let bits = (flags & MASK) >> 2 | (other as u32) << 8;
    let range = &buf[start..=end.min(buf.len() - 1)];
    Ok(HttpResponse::Created().json(web::Json(id)))
}

impl Responder for User {
    type Body = BoxBody;
    fn respond_to(self, _req: &HttpRequest) -> HttpResponse<Self::Body> {
        let body = serde_json::to_string(&self).unwrap();
        HttpResponse::Ok().content_type(ContentType::json()).body(body)
    }
}
)rust";
  EXPECT_EQ(outcome(file, parse_items_deep), "ok");
}

// Each nesting construct, 100,000 levels deep, inside a function body, and
// the class the limit's message names: counted, the same in every build.
struct DeepBody {
  std::string text;
  const char* what;
};
std::vector<DeepBody> deep_bodies(size_t n) {
  return {
      {nested(n, "(", "x", ")"), "expressions"},  // parentheses
      {nested(n, "{", "", "}"), "statements"},    // blocks
      {chain(n, "", "|x| ") + "x", "patterns"},   // closures (each with a parameter pattern)
      {chain(n, "a", " = a"), "expressions"},     // right-associative assignment
      {chain(n, "a", " += a"), "expressions"},
      {chain(n, "", "return ") + "x", "expressions"},  // jumps with values
      {chain(n, "", "break ") + "x", "expressions"},
      {nested(n, "if a { ", "", " }"), "statements"},  // control flow
      {nested(n, "if ", "a", " {}"), "expressions"},   // ... in conditions
      {nested(n, "match x { _ => ", "1", " }"), "expressions"},
      {nested(n, "loop { ", "", " }"), "statements"},
      {nested(n, "'a: { ", "", " }"), "statements"},
      {nested(n, "[", "x", "]"), "expressions"},  // arrays, calls, indexing
      {nested(n, "f(", "x", ")"), "expressions"},
      {nested(n, "a[", "0", "]"), "expressions"},
      {nested(n, "S { a: ", "1", " }"), "expressions"},  // struct literals
      {nested(n, "|| { ", "", " }"), "statements"},      // closures with blocks
      {nested(n, "unsafe { ", "", " }"), "statements"},
      {"let " + nested(n, "(", "x", ")") + " = y;", "patterns"},  // patterns
      {"let " + nested(n, "[", "x", "]") + " = y;", "patterns"},
      {"let " + nested(n, "S(", "x", ")") + " = y;", "patterns"},
      {"let " + nested(n, "S { a: ", "x", " }") + " = y;", "patterns"},
      {"let " + chain(n, "x", " @ x") + " = y;", "patterns"},
      {"match x { " + nested(n, "Some(", "x", ")") + " => 1 }", "patterns"},
      {"let x: " + nested(n, "Vec<", "u8", ">") + ";", "types"},  // types
  };
}

TEST(Deep, HundredThousandLevelsFailWithAMessage) {
  // On a thread with the stack the guard allows: the counted limit stops
  // the parse long before it.
  for (const DeepBody& body : deep_bodies(100000)) {
    const std::string result =
        outcome_on_stack("fn f() { " + body.text + " }", testing::budget_stack, parse_items_deep);
    const std::string expected = std::string("nesting too deep: ") + body.what + " nested past the parser's limit @ ";
    EXPECT_EQ(result.substr(0, expected.size()), expected) << body.text.substr(0, 40);
  }
  // Items nested in bodies.
  for (const std::string& items :
       {nested(100000, "fn a() { ", "", " }"), nested(100000, "fn a() { impl S { ", "", " } }"),
        nested(100000, "mod m { fn a() { ", "", " } }")}) {
    const std::string result = outcome_on_stack(items, testing::budget_stack, parse_items_deep);
    EXPECT_EQ(result.substr(0, 18), "nesting too deep: ") << items.substr(0, 40) << ": " << result;
    EXPECT_EQ(result.find("stack limit"), std::string::npos) << result;
  }
}

TEST(Deep, AsDeepAsTheCompilerGoesAndOneLevelPastOurLimit) {
  // Each construct at the deepest nesting rustc 1.95 compiles (see the
  // limits, platform/syntax/cursor.hpp), where the macros parse it:
  // signatures, where clauses, module items, initializers; and in function
  // bodies, which the tools check. Then at the deepest nesting our limit
  // takes, and one level deeper, where it fails: the same depths and the
  // same message in every build. (0: read in a loop, no limit.)
  struct Case {
    const char* name;
    std::function<std::string(size_t)> text;
    size_t rustc;
    size_t ours;
    const char* what;
  };
  const auto in_const = [](std::string e) { return "const C: u8 = " + e + ";"; };
  const std::vector<Case> cases = {
      {"type parens", [](size_t n) { return "fn f(x: " + nested(n, "(", "u8", ")") + ") {}"; }, 10496, 0, ""},
      {"pointers", [](size_t n) { return "fn f(x: " + chain(n, "", "*const ") + "u8) {}"; }, 4864, 0, ""},
      {"references", [](size_t n) { return "fn f(x: " + chain(n, "", "&") + "u8) {}"; }, 3456, 0, ""},
      {"fn pointers", [](size_t n) { return "fn f(x: " + chain(n, "", "fn() -> ") + "u8) {}"; }, 2176, 4297, "types"},
      {"where clause", [](size_t n) { return "fn f<T>() where T: From<" + nested(n, "Vec<", "u8", ">") + "> {}"; },
       4096, 4296, "types"},
      {"type alias", [](size_t n) { return "type T = " + nested(n, "Vec<", "u8", ">") + ";"; }, 4096, 4297, "types"},
      {"qualified paths", [](size_t n) { return "type T = " + nested(n, "<", "T", " as Tr>::A") + ";"; }, 4096, 4297,
       "types"},
      {"param patterns", [](size_t n) { return "fn f(" + nested(n, "(", "x", ")") + ": u8) {}"; }, 2400, 2498,
       "patterns"},
      {"reference patterns", [](size_t n) { return "fn f(" + chain(n, "", "&") + "y: u8) {}"; }, 3456, 0, ""},
      {"unary", [&](size_t n) { return in_const(chain(n, "", "- ") + "1"); }, 5440, 0, ""},
      {"calls", [&](size_t n) { return in_const(nested(n, "f(", "1", ")")); }, 5184, 5396, "expressions"},
      {"references", [&](size_t n) { return in_const(chain(n, "", "& ") + "1"); }, 2944, 0, ""},
      {"struct literals", [&](size_t n) { return in_const(nested(n, "S { a: ", "1", " }")); }, 1728, 2698,
       "expressions"},
      {"parentheses", [&](size_t n) { return in_const(nested(n, "(", "1", ")")); }, 1184, 2698, "expressions"},
      {"closures", [&](size_t n) { return in_const(chain(n, "", "|| ") + "1"); }, 1184, 2698, "expressions"},
      {"match", [&](size_t n) { return in_const(nested(n, "match x { _ => ", "1", " }")); }, 848, 2697, "patterns"},
      {"blocks", [&](size_t n) { return in_const(nested(n, "{", "1", "}")); }, 776, 913, "statements"},
      {"if", [&](size_t n) { return in_const(nested(n, "if a { ", "1", " } else { 0 }")); }, 728, 781, "expressions"},
      {"use trees", [](size_t n) { return "use " + nested(n, "{", "a", "}") + ";"; }, 5952, 5996, "use trees"},
      {"modules", [](size_t n) { return "#[cfg(any())] " + nested(n, "mod m { ", "", " }"); }, 2375, 2500, "items"},
      {"body parentheses", [](size_t n) { return "fn f() { " + nested(n, "(", "1", ")") + "; }"; }, 1184, 2695,
       "expressions"},
      {"body blocks", [](size_t n) { return "fn f() { " + nested(n, "{", "", "}") + " }"; }, 776, 912, "statements"},
      {"body let patterns", [](size_t n) { return "fn f() { let " + nested(n, "(", "x", ")") + " = 1; }"; }, 2400, 2495,
       "patterns"},
      {"body calls", [](size_t n) { return "fn f() { " + nested(n, "f(", "1", ")") + "; }"; }, 5184, 5391,
       "expressions"},
  };
  for (const Case& k : cases) {
    const auto parse = [&](size_t n) { return outcome_on_stack(k.text(n), testing::budget_stack, parse_items_deep); };
    EXPECT_EQ(parse(k.rustc), "ok") << k.name << " at rustc's depth";
    if (k.ours == 0) continue;
    EXPECT_EQ(parse(k.ours), "ok") << k.name << " at our limit";
    const std::string past = parse(k.ours + 1);
    const std::string expected = std::string("nesting too deep: ") + k.what + " nested past the parser's limit @ ";
    EXPECT_EQ(past.substr(0, expected.size()), expected) << k.name << " past our limit: " << past;
  }
}

TEST(Deep, FragmentsInFragments) {
  // Invisible groups that are not the whole of their parent's contents
  // nest like any other construct: 1,000 deep they parse, 100,000 deep they
  // fail with the limit's message (each level read once, not once per
  // level above it).
  struct Case {
    const char* inner;
    const char* tail;
    bool valid;
  };
  const std::vector<Case> cases = {{"x", "; x", true},
                                   {"x", "+ x", true},
                                   {"let a = 1", "; x", true},
                                   {"x", "+ x x", false}};
  for (const Case& k : cases) {
    for (const size_t n : {size_t{1000}, size_t{100000}}) {
      std::string result;
      testing::on_stack(testing::budget_stack, [&] {
        Cursor c(testing::alternating_groups(n, k.inner, k.tail));
        auto r = parse_all(c, parse_items_deep);
        result = r.ok() ? "ok" : r.error().first().text;
      });
      if (n == 100000) {
        EXPECT_EQ(result.substr(0, 18), "nesting too deep: ") << k.inner << " / " << k.tail << ": " << result;
      } else {
        EXPECT_EQ(result == "ok", k.valid) << k.inner << " / " << k.tail << ": " << result;
      }
    }
  }
}

// Prefix operators and types made of prefixes and groups nest in a loop:
// any depth parses (the compiler's own lexer stops at about 10,500 nested
// groups).
TEST(Deep, PrefixesAndGroupTypesAreReadInALoop) {
  const std::vector<std::string> bodies = {
      chain(100000, "", "- ") + "x",
      chain(100000, "", "!") + "x",
      chain(100000, "", "*") + "x",
      chain(100000, "", "&") + "x",  // `&&` pairs
      chain(100000, "", "&mut ") + "x",
      "let " + chain(100000, "", "&") + "x = y;",
      "let x: " + nested(100000, "(", "u8", ")") + ";",
      "let x: " + nested(100000, "(", "u8", ",)") + ";",
      "let x: " + nested(100000, "[", "u8", "; 1]") + ";",
      "let x: " + nested(100000, "&[", "u8", "]") + ";",
      "let x: " + chain(100000, "", "*const &'a mut ") + "u8;",
      "let x: " + nested(100000, "[", "u8", "; { 1 }]") + ";",  // each length after its element type
  };
  for (const std::string& body : bodies) {
    EXPECT_EQ(outcome_on_stack("fn f() { " + body + " }", testing::budget_stack, parse_items_deep), "ok")
        << body.substr(0, 40);
  }
}

TEST(Deep, RealNestingIsWellWithinTheLimit) {
  // Forty levels of everyday nesting: blocks, closures, calls and matches.
  const std::string body =
      nested(10, "match x { Some(v) => v.iter().map(|y| { if y > 0 { f(", "y", ") } else { 0 } }), _ => 0 }");
  EXPECT_EQ(outcome("fn f() { " + body + " }", parse_items_deep), "ok");
}

TEST(Deep, LongFlatChainsParse) {
  const size_t n = 100000;
  const std::vector<std::string> bodies = {
      chain(n, "a", " + a"),  // left-associative operators
      chain(n, "a", " && a"),
      chain(n, "x", ".f()"),  // postfix chains
      chain(n, "x", ".a"),
      chain(n, "x", ".0"),
      chain(n, "x", "?"),
      chain(n, "x", "[0]"),
      chain(n, "f", "()"),
      chain(n, "x", " as u8"),
      chain(n, "if a {}", " else if a {}") + " else {}",  // else-if ladders
      chain(n, "", "x; "),                                // statements
      "match x { " + chain(n, "", "_ => 1, ") + "}",      // arms
  };
  for (const std::string& body : bodies) {
    EXPECT_EQ(outcome("fn f() { " + body + " }", parse_items_deep), "ok") << body.substr(0, 40);
  }
}

TEST(Deep, DeepTreesCopyAndTearDownOnASmallStack) {
  // A 100,000-term chain is a tree 100,000 deep; copying it and tearing it
  // down must not recurse.
  const std::string text = "(" + chain(100000, "a", " + a") + ")" + chain(1000, "", ".f()");
  bool ok = false;
  size_t depth = 0;
  testing::on_stack(testing::frame_scale * 256 * 1024, [&] {
    Source src(text);
    Cursor c = src.cursor();
    auto e = parse_expr(c);
    if (!e.ok()) return;
    Expr copy = *e;
    Expr assigned;
    assigned = copy;
    const Expr* node = &assigned;
    while (!node->children.empty()) {
      node = &node->children.front();
      ++depth;
    }
    ok = c.at_end();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(depth, 1000u + 1u + 100000u);  // calls, the parentheses, the sums
}

}  // namespace
}  // namespace velmor::syntax
