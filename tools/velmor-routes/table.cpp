#include "tools/velmor-routes/table.hpp"

#include <optional>

#include "codegen/src/lib.hpp"
#include "codegen/src/route/route.hpp"
#include "codegen/src/scope.hpp"
#include "platform/log/log.hpp"
#include "platform/syntax/grammar.hpp"
#include "platform/tokens/literal.hpp"

namespace velmor::routes_tool {
namespace {

using tokens::TokenStream;

using codegen::route::MethodType;
using syntax::Attribute;

// What the compiler says when an attribute macro panics, before the message.
constexpr std::string_view panicked = "custom attribute panicked: ";

Opt<MethodType> method_of_macro(std::string_view name) {
  for (uint8_t v = 0; v < MethodType::count; ++v) {
    const MethodType method(static_cast<MethodType::Variant>(v));
    if (method.attribute_name() == name) return method;
  }
  return none;
}

bool is_route_macro(std::string_view name) {
  return name == "route" || name == "routes" || method_of_macro(name).has_value();
}

// The attribute's path, or nothing when it has generic arguments (no macro
// path has).
bool name_path(const syntax::Path& path, names::NamePath& out) {
  out.global = path.leading_colon;
  for (const syntax::PathSegment& segment : path.segments) {
    if (segment.has_arguments) return false;
    out.segments.push_back(segment.ident.text.str());
  }
  return !out.segments.empty();
}

// The velmor macro the attribute names in `scope`, or nullptr. A name that
// cannot be told from the crate (a glob import of another crate's) counts
// by its last segment: in a crate that registers routes, `get` is most
// likely ours.
const codegen::MacroDeclaration* macro_of(const Crate& crate, const names::Scope* scope, const Attribute& attr) {
  names::NamePath path;
  if (attr.style != syntax::AttrStyle::Outer || attr.meta == syntax::MetaKind::NameValue || !name_path(attr.path, path))
    return nullptr;
  const names::Resolution resolution = crate.names().resolve(scope, path);
  if (resolution.kind == names::Resolution::Kind::Ours) return resolution.macro;
  if (resolution.kind == names::Resolution::Kind::Unknown) return codegen::find_macro(path.segments.back());
  return nullptr;
}

// What the attribute macro receives as its arguments: the list's contents.
TokenStream arguments_of(const Attribute& attr) {
  TokenStream args;
  if (attr.meta != syntax::MetaKind::List) return args;
  auto cursor = attr.args();
  if (cursor.ok()) args.append(*cursor->buffer(), cursor->position(), cursor->limit());
  return args;
}

// The path literal an attribute starts with, for a route the macro refuses.
std::string written_path(const Attribute& attr) {
  const TokenStream args = arguments_of(attr);
  if (args.empty() || args[0].kind != tokens::Kind::Literal) return {};
  auto literal = tokens::read_str_literal(args[0].text);
  return literal ? literal->value : std::string();
}

// The `guard` and `wrap` values of a route attribute, as written: read
// from the arguments the macro has judged already (without the path's
// check, which compiling an expression makes dear).
void options_as_written(const Attribute& attr, Resource& out) {
  auto args = attr.args();
  if (!args.ok()) return;
  syntax::Cursor c = args.value();
  if (!syntax::parse_lit_str(c).ok()) return;
  while (c.peek_punct(',')) {
    c.next_token();
    if (c.at_end()) break;
    auto option = syntax::parse_meta_name_value(c);
    if (!option.ok()) return;
    auto literal = option->value.lit_str();
    if (!literal) continue;
    if (option->path.is_ident("guard")) out.guards.push_back(std::move(literal->value));
    if (option->path.is_ident("wrap")) out.wraps.push_back(std::move(literal->value));
  }
}

// What a `#[scope("..")]` on the module makes of its functions' routes.
struct ScopeRewrite {
  bool active = false;
  std::string prefix;
  std::string error;  // the scope macro refuses the module
  Location at;        // the scope attribute
  // The attributes of each function of the module (by its index among the
  // module's items) as the scope macro leaves them.
  std::map<size_t, Vec<Attribute>> attributes;
};

// Also hears the path compiler's warnings (a tail without a name), which
// the compiler shows at the attribute being expanded.
class Collector final : public log::Subscriber {
 public:
  Collector(Crate& crate, Table& table) : crate_(crate), table_(table) {}

  void event(const log::Event& e) override {
    if (e.level == log::Level::Warn) crate_.warning(expanding_, std::string(e.message));
  }

  void module(const Module& module) {
    if (module.repeated || !module.items || !module.scope) return;
    const ScopeRewrite rewrite = scope_of(module);
    for (size_t i = 0; i < module.items->size(); ++i) {
      const syntax::Item& item = (*module.items)[i];
      if (item.kind != syntax::ItemKind::Fn || !item.fn) continue;
      auto rewritten = rewrite.attributes.find(i);
      function(module, *item.fn, rewritten == rewrite.attributes.end() ? item.fn->attrs : rewritten->second, rewrite);
    }
  }

 private:
  // The scope attribute of the module, when its first velmor attribute is
  // one, and the attributes of its functions as the macro rewrites them.
  ScopeRewrite scope_of(const Module& module) {
    ScopeRewrite rewrite;
    if (!module.item || !module.parent || !module.parent->scope) return rewrite;
    const syntax::ItemMod& item = *module.item;
    const Attribute* scope = nullptr;
    for (const Attribute& attr : item.attrs) {
      const codegen::MacroDeclaration* macro = macro_of(crate_, module.parent->scope, attr);
      if (!macro) continue;
      if (macro->name == "scope") scope = &attr;
      break;
    }
    if (!scope) return rewrite;
    rewrite.active = true;
    rewrite.at = crate_.locate(scope->tokens.first_span());
    auto prefix = codegen::scope::scope_prefix(arguments_of(*scope));
    if (!prefix.ok()) {
      rewrite.error = report(prefix.error(), rewrite.at);
      return rewrite;
    }
    if (!item.has_body) {
      rewrite.error = "non-inline modules in proc macro input are unstable";
      crate_.error(rewrite.at, rewrite.error);
      return rewrite;
    }
    rewrite.prefix = std::move(prefix).value();
    expanding_ = rewrite.at;
    auto attributes = rewritten_attributes(module, rewrite.prefix);
    if (attributes.ok()) {
      rewrite.attributes = std::move(attributes).value();
    } else {
      rewrite.error = std::string(panicked) + attributes.error().message;
      crate_.error(rewrite.at, rewrite.error);
    }
    return rewrite;
  }

  // The attributes of the module's functions as the scope macro rewrites
  // them, or the pattern that makes it panic.
  static Result<std::map<size_t, Vec<Attribute>>, router::PatternError> rewritten_attributes(const Module& module,
                                                                                             std::string_view prefix) {
    std::map<size_t, Vec<Attribute>> out;
    for (size_t i = 0; i < module.items->size(); ++i) {
      const syntax::Item& entry = (*module.items)[i];
      if (entry.kind != syntax::ItemKind::Fn || !entry.fn) continue;
      Vec<Attribute> attrs;
      for (const Attribute& attr : entry.fn->attrs) {
        VELMOR_ASSIGN_OR_RETURN(auto&& rewritten, codegen::scope::modify_attribute_with_scope(attr, prefix));
        attrs.push_back(std::move(rewritten));
      }
      out.emplace(i, std::move(attrs));
    }
    return out;
  }

  // Each message of `error` as a diagnostic (at the attribute when it has
  // no place of its own); the messages joined for the table.
  std::string report(const tokens::Error& error, const Location& attribute) {
    std::string joined;
    for (const tokens::Message& message : error.messages()) {
      const Location at = message.start.id != 0 ? crate_.locate(message.start) : attribute;
      crate_.error(at.file.empty() ? attribute : at, message.text);
      if (!joined.empty()) joined += "; ";
      joined += message.text;
    }
    return joined;
  }

  void function(const Module& module, const syntax::ItemFn& fn, const Vec<Attribute>& attrs,
                const ScopeRewrite& rewrite) {
    size_t index = attrs.size();
    const codegen::MacroDeclaration* macro = nullptr;
    for (size_t a = 0; a < attrs.size(); ++a) {
      macro = macro_of(crate_, module.scope, attrs[a]);
      if (macro) {
        index = a;
        break;
      }
    }
    if (!macro || !is_route_macro(macro->name)) return;
    const Attribute& attr = attrs[index];

    Handler handler;
    handler.path = module.path + "::" + tokens::token_text(fn.ident);
    handler.name = fn.ident.text.str();
    handler.module = &module;
    handler.at = crate_.locate(attr.tokens.first_span());
    const size_t handler_index = table_.handlers.size();
    const bool routes = macro->name == "routes";

    // The method attributes `routes` reads, each a resource of its own.
    std::vector<const Attribute*> method_attrs;
    if (routes) {
      for (size_t a = 0; a < attrs.size(); ++a)
        if (a != index && MethodType::from_path(attrs[a].path)) method_attrs.push_back(&attrs[a]);
    }

    std::string error = rewrite.error;
    if (error.empty()) error = second_route_attribute(module, attrs, index, routes, handler.at);
    std::optional<codegen::route::Route> route;
    if (error.empty()) {
      // The function as the macro receives it: without its attribute.
      syntax::ItemFn item = fn;
      item.attrs.clear();
      for (size_t a = 0; a < attrs.size(); ++a)
        if (a != index) item.attrs.push_back(attrs[a]);
      TokenStream rest;
      item.print(rest);
      const syntax::Buffer buffer = share<const TokenStream>(std::move(rest));
      expanding_ = handler.at;
      auto made = routes ? codegen::route::routes_of(buffer)
                         : codegen::route::route_of(method_of_macro(macro->name), arguments_of(attr), buffer);
      if (made.ok()) {
        route = std::move(made).value();
      } else if (made.error().panic) {
        error = std::string(panicked) + made.error().panic->message;
        crate_.error(handler.at, error);
      } else {
        error = report(made.error().error, handler.at);
      }
    }

    if (route) {
      for (size_t k = 0; k < route->arg_sets.size(); ++k) {
        const codegen::route::Args& args = route->arg_sets[k];
        const Attribute& from = routes && k < method_attrs.size() ? *method_attrs[k] : attr;
        Resource resource;
        for (const auto& method : args.methods.members()) resource.methods.push_back(method.value());
        resource.path = args.path.value;
        resource.name = args.resource_name ? args.resource_name->value : tokens::token_text(route->handler_ident);
        options_as_written(from, resource);
        resource.at = crate_.locate(from.tokens.first_span());
        add(handler, handler_index, std::move(resource));
      }
    } else {
      // Listed with the error, one row per method attribute as written.
      handler.failed = true;
      std::vector<const Attribute*> rows = method_attrs;
      if (rows.empty()) rows.push_back(&attr);
      for (const Attribute* row : rows) {
        Resource resource;
        const auto method = routes ? MethodType::from_path(row->path) : method_of_macro(macro->name);
        if (method) resource.methods.emplace_back(method->method_name());
        resource.path = written_path(*row);
        resource.name = tokens::token_text(fn.ident);
        resource.error = error;
        resource.at = crate_.locate(row->tokens.first_span());
        add(handler, handler_index, std::move(resource));
      }
    }
    table_.by_function.emplace(std::make_pair(module.scope, handler.name), handler_index);
    table_.by_name.emplace(handler.name, handler_index);
    table_.handlers.push_back(std::move(handler));
  }

  // A route attribute after the one that expands the function is left on
  // it, and expanded inside that one's output, where the function is no
  // longer a handler: the crate does not compile. (Under `routes`, its
  // method attributes are its own.)
  std::string second_route_attribute(const Module& module, const Vec<Attribute>& attrs, size_t index, bool routes,
                                     const Location& first) {
    for (size_t a = index + 1; a < attrs.size(); ++a) {
      if (routes && MethodType::from_path(attrs[a].path)) continue;
      const codegen::MacroDeclaration* macro = macro_of(crate_, module.scope, attrs[a]);
      if (!macro || !is_route_macro(macro->name)) continue;
      const std::string message = "a second route attribute: `#[" + attrs[a].path.display() +
                                  "]` is expanded inside the output of the one at " + first.text() +
                                  ", where the function is no handler; list the methods under `#[routes]`";
      crate_.error(crate_.locate(attrs[a].tokens.first_span()), message);
      return message;
    }
    return {};
  }

  void add(Handler& handler, size_t handler_index, Resource resource) {
    resource.handler = handler_index;
    handler.resources.push_back(table_.resources.size());
    table_.resources.push_back(std::move(resource));
  }

  Crate& crate_;
  Table& table_;
  Location expanding_;  // the attribute being read
};

}  // namespace

Table collect_routes(Crate& crate) {
  Table table;
  Collector collector(crate, table);
  log::set_subscriber(&collector);
  for (const Module& module : crate.modules()) collector.module(module);
  log::set_subscriber(nullptr);
  return table;
}

}  // namespace velmor::routes_tool
