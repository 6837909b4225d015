// The deep check of items, and the nesting limit: 100,000 levels of any
// nesting construct fail with a message (on a small stack too), while
// flat chains of the same length parse.
#include <algorithm>
#include <string>
#include <string_view>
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
// what the limit's message names. Blocks in control flow nest statements in
// expressions: the one whose level the budget runs out in is named, which
// depends on the build's frames.
constexpr const char* statements_or_expressions = "statements|expressions";
struct DeepBody {
  std::string text;
  const char* what;  // one, or `a|b`
};
std::vector<DeepBody> deep_bodies(size_t n) {
  return {
      {nested(n, "(", "x", ")"), "expressions"},             // parentheses
      {nested(n, "{", "", "}"), statements_or_expressions},  // blocks
      {chain(n, "", "|x| ") + "x", "expressions|patterns"},  // closures (each with a parameter pattern)
      {chain(n, "a", " = a"), "expressions"},                // right-associative assignment
      {chain(n, "a", " += a"), "expressions"},
      {chain(n, "", "return ") + "x", "expressions"},  // jumps with values
      {chain(n, "", "break ") + "x", "expressions"},
      {nested(n, "if a { ", "", " }"), statements_or_expressions},  // control flow
      {nested(n, "if ", "a", " {}"), "expressions"},                // ... in conditions
      {nested(n, "match x { _ => ", "1", " }"), statements_or_expressions},
      {nested(n, "loop { ", "", " }"), statements_or_expressions},
      {nested(n, "'a: { ", "", " }"), statements_or_expressions},
      {nested(n, "[", "x", "]"), "expressions"},  // arrays, calls, indexing
      {nested(n, "f(", "x", ")"), "expressions"},
      {nested(n, "a[", "0", "]"), "expressions"},
      {nested(n, "S { a: ", "1", " }"), "expressions"},           // struct literals
      {nested(n, "|| { ", "", " }"), statements_or_expressions},  // closures with blocks
      {nested(n, "unsafe { ", "", " }"), statements_or_expressions},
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
  // On a thread with the stack the budget needs: what the limit guarantees
  // is that the parse stays within it.
  const std::string prefix = "nesting too deep: ";
  for (const DeepBody& body : deep_bodies(100000)) {
    const std::string result =
        outcome_on_stack("fn f() { " + body.text + " }", testing::budget_stack, parse_items_deep);
    bool named = false;
    std::string_view what = body.what;
    while (!what.empty()) {
      const std::string_view one = what.substr(0, what.find('|'));
      named = named || result.compare(0, prefix.size() + one.size(), prefix + std::string(one)) == 0;
      what.remove_prefix(std::min(what.size(), one.size() + 1));
    }
    EXPECT_TRUE(named) << body.text.substr(0, 40) << ": " << result;
  }
  // Items nested in bodies.
  for (const std::string& items :
       {nested(100000, "fn a() { ", "", " }"), nested(100000, "fn a() { impl S { ", "", " } }"),
        nested(100000, "mod m { fn a() { ", "", " } }")}) {
    const std::string result = outcome_on_stack(items, testing::budget_stack, parse_items_deep);
    EXPECT_NE(result.find(prefix), std::string::npos) << items.substr(0, 40) << ": " << result;
  }
}

TEST(Deep, AsDeepAsTheCompilerGoes) {
  // Each construct at the deepest nesting rustc 1.95 compiles (see the
  // figures at the nesting limit, platform/syntax/cursor.hpp), where the
  // macros parse it: signatures, where clauses, module items; and in
  // function bodies, which the tools check. All within the budget, in every
  // build.
  struct Case {
    std::string text;
    bool bodies;  // with the deep check of function bodies
  };
  const auto in_const = [](const std::string& e) { return "const C: u8 = " + e + ";"; };
  const std::vector<Case> cases = {
      {"fn f(x: " + nested(10496, "(", "u8", ")") + ") {}", false},
      {"fn f(x: " + chain(4864, "", "*const ") + "u8, y: " + chain(3456, "", "&") + "u8) {}", false},
      {"fn f(x: " + chain(2176, "", "fn() -> ") + "u8) {}", false},
      {"fn f<T>() where T: From<" + nested(4096, "Vec<", "u8", ">") + "> {}", false},
      {"type T = " + nested(4096, "Vec<", "u8", ">") + ";", false},
      {"type T = " + nested(4096, "<", "T", " as Tr>::A") + ";", false},
      {"fn f(" + nested(2400, "(", "x", ")") + ": u8, " + chain(3456, "", "&") + "y: u8) {}", false},
      {in_const(chain(5440, "", "- ") + "1"), false},
      {in_const(nested(5184, "f(", "1", ")")), false},
      {in_const(chain(2944, "", "& ") + "1"), false},
      {in_const(nested(1728, "S { a: ", "1", " }")), false},
      {in_const(nested(1184, "(", "1", ")")), false},
      {in_const(chain(1184, "", "|| ") + "1"), false},
      {in_const(nested(848, "match x { _ => ", "1", " }")), false},
      {in_const(nested(776, "{", "1", "}")), false},
      {in_const(nested(728, "if a { ", "1", " } else { 0 }")), false},
      {"use " + nested(5952, "{", "a", "}") + ";", false},
      {"#[cfg(any())] " + nested(2375, "mod m { ", "", " }"), false},
      {"fn f() { " + nested(1184, "(", "1", ")") + "; " + nested(776, "{", "", "}") + " }", true},
      {"fn f() { let " + nested(2400, "(", "x", ")") + " = 1; " + nested(5184, "f(", "1", ")") + "; }", true},
  };
  for (const Case& k : cases) {
    const std::string result =
        outcome_on_stack(k.text, testing::budget_stack, k.bodies ? parse_items_deep : testing::parse_items);
    EXPECT_EQ(result, "ok") << k.text.substr(0, 40);
  }
}

TEST(Deep, FragmentsInFragments) {
  // Invisible groups that are not the whole of their parent's contents
  // nest like any other construct: 2,000 deep they parse, 100,000 deep they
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
    for (const size_t n : {size_t{2000}, size_t{100000}}) {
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
