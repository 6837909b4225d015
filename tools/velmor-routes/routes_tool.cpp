// velmor-routes [OPTIONS] [PATH]
//
// Lists the routes of a crate as the route macros register them, and with
// --check reports the mistakes no compiler sees: a route that one
// registered before it always takes, a handler that is never registered,
// and a route registered twice.
//
//   crate.hpp     the module tree, from the targets of a package (manifest.hpp)
//   table.hpp     the routes, through the macros' own code
//   services.hpp  the `.service(..)` calls and their order
//   check.hpp     the findings (sample.hpp: the paths a pattern takes)
//   output.hpp    the table and its JSON
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tools/cli/args.hpp"
#include "tools/cli/entry.hpp"
#include "tools/cli/input.hpp"
#include "tools/velmor-routes/check.hpp"
#include "tools/velmor-routes/crate.hpp"
#include "tools/velmor-routes/manifest.hpp"
#include "tools/velmor-routes/output.hpp"
#include "tools/velmor-routes/services.hpp"
#include "tools/velmor-routes/table.hpp"

namespace velmor::routes_tool {
namespace {

// The long names are also the keys that run() passes to args.has(), as in args.has("json"), so a
// rename here has to be made there too.
constexpr cli::Option options[] = {
    {"check", 'c', "", "also report shadowed, unregistered and duplicate routes (exit status 1 when some)"},
    {"json", 'j', "", "print the table as a JSON array of objects, one per route"},
};

// Built from the version that the caller passes in, so the same description serves the help text,
// usage errors and the name put before messages on standard error.
constexpr cli::Program program_of(const char* version) {
  // Adjacent literals join into one string and only the commas part the fields, so a comma lost or
  // added inside the long texts moves text into another field. Backslashes are doubled for the
  // same reason as in any literal: `\\d+` is shown as `\d+`.
  return cli::Program{
      "velmor-routes",
      version,
      "[OPTIONS] [PATH]",
      "Lists the routes of a crate as the velmor route macros register them: the methods, the\n"
      "full path (a #[scope] prefix joined), the resource name, the guards and wraps, the\n"
      "handler and the attribute's place. With --check it also reports what no compiler sees:\n"
      "a route that one registered before it always answers, a handler that no `.service(..)`\n"
      "call registers, and a method and pattern registered twice.",
      options,
      "PATH is a package directory (its Cargo.toml's library and binary targets; default: the\n"
      "current directory) or a crate's root file (src/main.rs, src/lib.rs; `-` reads standard\n"
      "input). Modules are followed as the compiler follows them (`mod x;` to x.rs or\n"
      "x/mod.rs, #[path = \"..\"]); a file that does not parse is reported and left out.\n"
      "\n"
      "The table, sorted by path, then method (examples/hello, in part):\n"
      "\n"
      "  METHOD         PATH                  NAME         HANDLER             GUARD     LOCATION\n"
      "  GET            /                     index        crate::index        -         src/main.rs:11:1\n"
      "  POST           /api/v1/words/{word}  shout        crate::api::shout   -         src/main.rs:98:5\n"
      "  GET,PUT,PURGE  /items                items        crate::items        -         src/main.rs:73:1\n"
      "  GET            /users/{id}           user         crate::user         -         src/main.rs:18:1\n"
      "  DELETE         /users/{id}           delete_user  crate::delete_user  is_admin  src/main.rs:45:1\n"
      "\n"
      "The GUARD, NOTE and WRAP columns are there when some route has one; NOTE says \"not\n"
      "registered\", or why the macro refuses the route. --json prints the rows as objects with\n"
      "the keys methods, path, name, handler, guards, wraps, file, line, column, registered and\n"
      "registered_by (\"path\" when the `use` items lead to the handler, \"name\" when only its\n"
      "name does, null when nothing registers it), and error for a route the macro refuses.\n"
      "\n"
      "Registrations are the `.service(PATH)` calls. Resources are tried in the order of one\n"
      "method chain (`App::new().service(a).service(b)`) or of one receiver in one function\n"
      "body (`cfg.service(a); cfg.service(b);`). --check writes each finding as a warning on\n"
      "standard error, FILE:LINE:COL at the attribute it is about, naming the other route:\n"
      "\n"
      "  shadowed route: GET /users/me (crate::me) is never reached: GET /users/{id}\n"
      "    (crate::user, src/main.rs:18:1), registered before it, takes its path \"/users/me\"\n"
      "  duplicate route: ... has the method and the pattern of ..., registered before it\n"
      "  handler crate::old (GET /old) is never registered: no `.service(..)` call names it\n"
      "\n"
      "A route with a guard of its own shadows nothing. A dynamic route is shadowed when the\n"
      "earlier pattern takes every kind of value its segments take: `{id}` shadows a later\n"
      "`{id:\\d+}`, but `{id:\\d+}` no later `{name}` or `me`.\n"
      "\n"
      "Exit status: 0 when the routes are listed (and --check finds nothing), 1 for a finding\n"
      "of --check, a file that cannot be read or parsed, or a route the macro refuses, 2 for\n"
      "wrong usage.",
  };
}

// The targets that PATH names: a package's, or one root file.
bool targets_of(const cli::Program& program, const std::string& path, std::vector<Target>& targets) {
  // `-` is tested first, so it is never looked up as a directory. Whatever is not a directory
  // becomes a target unopened, and a wrong file name therefore comes to light in crate.load(), not
  // here. The target is a binary called "main" even when the file is src/lib.rs.
  if (path == "-" || !is_directory(path)) {
    targets.push_back(Target{Target::Kind::Bin, "main", path});
    return true;
  }
  cli::Input manifest;
  std::string error;
  if (!cli::read_input(join_path(path, "Cargo.toml"), manifest, error)) {
    // The hint helps when PATH is a directory inside a package: given `src`, the tool looks for
    // src/Cargo.toml.
    cli::report_error(program, error + " (PATH is a package directory or a crate's root file)");
    return false;
  }
  Manifest read;
  if (!read_manifest(path, manifest.text, read, error)) {
    cli::report_error(program, error);
    return false;
  }
  // Reached only once the manifest has been read, so a failure leaves the caller's list as it was.
  targets = std::move(read.targets);
  return true;
}

// Runs the phases in a fixed order: arguments, targets, module tree, routes, registrations,
// diagnostics, table, findings. The returned value is the exit status.
int run(int argc, char** argv, const char* version) {
  const cli::Program program = program_of(version);
  cli::Args args;
  // A value here means the run ends now with that status, before any source is read.
  if (auto done = cli::parse(program, argc, argv, args)) return *done;
  const std::vector<std::string>& operands = args.operands();
  if (operands.size() > 1)
    return cli::usage_error(program, "one PATH at a time (given " + std::to_string(operands.size()) + ")");
  const std::string path = operands.empty() ? "." : operands.front();

  std::vector<Target> targets;
  if (!targets_of(program, path, targets)) return 1;
  // Has to outlive the table, since each handler keeps a pointer to its module in the crate.
  Crate crate;
  // The result is kept rather than acted on at once, so that the diagnostics explaining a failed
  // load are printed before the exit.
  const bool loaded = crate.load(targets);
  Table table = collect_routes(crate);
  // Needs the handler indexes that collect_routes filled, and marks the handlers in the table as
  // registered, so it comes before printing. It runs without --check too, because the table itself
  // tells which routes are not registered.
  const std::vector<Group> groups = find_registrations(crate, table);

  // What could not be read or what the macros refuse, as the compiler would
  // say it, once each.
  std::set<std::string> said;
  bool errors = !loaded;
  // Comes after collect_routes because that adds the macros' errors and warnings to the crate's
  // diagnostics.
  for (const Diagnostic& diagnostic : crate.diagnostics()) {
    // A diagnostic that is only a warning is printed but leaves the exit status alone.
    errors = errors || diagnostic.error;
    const std::string text = diagnostic.text();
    if (!said.insert(text).second) continue;
    // A diagnostic with no file has no place to begin with, so the program's name stands in front
    // of it.
    std::cerr << (diagnostic.at.file.empty() ? std::string(program.name) + ": " : std::string()) << text << "\n";
  }
  if (!loaded) return 1;

  // Printed even when there were errors: a refused route has its own row with the error, and the
  // status still becomes 1.
  std::cout << (args.has("json") ? table_json(table) : table_text(table));
  bool found = false;
  if (args.has("check")) {
    // Pushes the table out before the first finding, so the two keep their order when both streams
    // go to one terminal.
    std::cout.flush();
    const Findings checked = check_routes(table, groups);
    for (const Finding& finding : checked.findings) {
      std::cerr << finding.at.text() << ": warning: " << finding.message << "\n";
      found = true;
    }
    // A note on what the check could not cover is no finding: it does not set `found`, so alone it
    // leaves the status at 0.
    if (!checked.incomplete.empty()) std::cerr << program.name << ": warning: " << checked.incomplete << "\n";
  }
  // `||` binds tighter than `?:`, so either flag gives 1.
  return errors || found ? 1 : 0;
}

}  // namespace
}  // namespace velmor::routes_tool

int velmor_routes_main(int argc, char** argv, const char* version) {
  velmor::cli::start_program();
  // run() has returned, with its crate and table destroyed, before finish_program receives the
  // status.
  return velmor::cli::finish_program(velmor::routes_tool::run(argc, argv, version));
}
