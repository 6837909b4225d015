// The whole in-process path of one expansion: decode the request, expand
// `#[get("/users/{id}")]` on a handler with a 20-line body, encode the
// response.
#include <benchmark/benchmark.h>

#include <string>

#include "codegen/src/host/expand.hpp"
#include "codegen/src/host/wire.hpp"
#include "platform/tokens/lexer.hpp"

namespace {

using namespace velmor;

constexpr const char* handler = R"(
/// Looks a user up.
async fn user(path: web::Path<(u32,)>, data: web::Data<AppState>) -> impl Responder {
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

// Gives every tree an origin, as the host's table of input trees does.
void number_trees(tokens::TokenStream& stream, uint32_t& next) {
  for (auto& t : stream.tokens)
    if (t.kind != tokens::Kind::Close) t.origin = next++;
}

velmor::Vec<uint8_t> make_request() {
  host::Request request;
  request.args = tokens::lex("\"/users/{id}\"", tokens::Span{1}).value();
  request.item = tokens::lex(handler, tokens::Span{2}).value();
  uint32_t origins = 0;
  number_trees(request.args, origins);
  number_trees(request.item, origins);
  request.span_count = 3;
  request.origin_count = origins;
  return host::encode_request(request);
}

void BM_ExpandGetHandler(benchmark::State& state) {
  const velmor::Vec<uint8_t> request = make_request();
  const codegen::Entry get = codegen::entry::get;
  for (auto _ : state) {
    auto response = host::expand(get, request);
    benchmark::DoNotOptimize(response.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
}
BENCHMARK(BM_ExpandGetHandler);

}  // namespace

BENCHMARK_MAIN();
