// The whole in-process path of one expansion as the compiler runs it:
// decode the request, expand `#[get("/users/{id}")]` on a handler, fetch
// what the parser enters (through the C++ host, local_host.hpp, which
// answers as the glue does), encode the response. The handler has a 20-line
// body, or the same body with a statement repeated to about 100 and 1,000
// lines: the body never crosses, so the three cost the same. The 20-line
// one is measured without its doc comment too.
#include <benchmark/benchmark.h>

#include <string>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/local_host.hpp"
#include "codegen/src/lib.hpp"
#include "platform/tokens/lexer.hpp"

namespace {

using namespace velmor;

constexpr const char* head = R"(
/// Looks a user up.
async fn user(path: web::Path<(u32,)>, data: web::Data<AppState>) -> impl Responder {
)";

constexpr const char* body = R"(
    let (id,) = path.into_inner();
    let users = data.users.lock().unwrap();
    let found = users.iter().find(|u| u.id == id);
    match found {
        Some(user) if user.active => {
            let body = format!("{} <{}>", user.name, user.email);
            HttpResponse::Ok().content_type("text/plain").body(body)
        }
        Some(user) => {
            log::info!("inactive user {}", user.id);
            HttpResponse::Gone().finish()
        }
        None => {
            let mut message = String::from("no user ");
            message.push_str(&id.to_string());
            for _ in 0..3 {
                message.push('.');
            }
            HttpResponse::NotFound().body(message)
        }
    }
}
)";

// The handler with `extra` more lines of statements in its body, with its
// doc comment or without it.
std::string handler(int extra, bool documented = true) {
  std::string text = head;
  if (!documented) {
    const size_t doc = text.find("///");
    text.erase(doc, text.find('\n', doc) + 1 - doc);
  }
  for (int i = 0; i < extra; ++i) text += "    log::debug!(\"user {} line {}\", id, 1);\n";
  return text + body;
}

void expand_get(benchmark::State& state, const std::string& handler_text) {
  const tokens::TokenStream args = tokens::lex("\"/users/{id}\"", tokens::Span{1}).value();
  const tokens::TokenStream item = tokens::lex(handler_text, tokens::Span{2}).value();
  host::LocalHost local(args, item);
  const codegen::MacroDeclaration& get = *codegen::find_macro("get");
  for (auto _ : state) {
    local.rewind();
    auto response = host::expand(get, local.request(), local.callbacks());
    benchmark::DoNotOptimize(response.data());
  }
}

void BM_ExpandGetHandler(benchmark::State& state) {
  expand_get(state, handler(static_cast<int>(state.range(0))));
  state.counters["body_lines"] = static_cast<double>(20 + state.range(0));
}
BENCHMARK(BM_ExpandGetHandler)->Arg(0)->Arg(80)->Arg(980);

// The 20-line handler without its doc comment: an attribute on the
// function is a fetch, a parse and two copies in the output.
void BM_ExpandUndocumentedGetHandler(benchmark::State& state) { expand_get(state, handler(0, false)); }
BENCHMARK(BM_ExpandUndocumentedGetHandler);

}  // namespace

BENCHMARK_MAIN();
