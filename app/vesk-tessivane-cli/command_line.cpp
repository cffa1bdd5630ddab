#include "command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "headless/headless_session.h"
#include "platform/file_system.h"
#include "text/date_time.h"
#include "text/text_helpers.h"

namespace vesk::cli {
namespace {

constexpr const char* kScopeHelp = "the sites: ticked (the default), all, or N for row N (1-based) as the current site";

bool digitsOnly(std::string_view text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "MIN-MAX", both whole numbers.
bool splitRange(std::string_view text, std::string& min, std::string& max) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    min = std::string(text.substr(0, dash));
    max = std::string(text.substr(dash + 1));
    return digitsOnly(min) && digitsOnly(max);
}

CLI::Validator scopeValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return parseSiteScope(text) ? std::string() : "expected ticked, all or a row number from 1, not " + text;
        },
        "ticked|all|N");
}

CLI::Validator idValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return digitsOnly(text) ? std::string() : "expected a whole number from 0, not " + text;
        },
        "ID");
}

CLI::Validator rangeValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::string min, max;
            return splitRange(text, min, max) ? std::string() : "expected MIN-MAX (two whole numbers), not " + text;
        },
        "MIN-MAX");
}

CLI::Validator timeOfDayValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int h, m, s;
            return parseTimeOfDay(text, h, m, s) ? std::string() : "expected HH:MM:SS, not " + text;
        },
        "HH:MM:SS");
}

struct Texts {
    std::string config, scope = "ticked", names, perSite, clockFrom;
    int from = 0, to = 0, column = 0, parent = 0;
};

void addConfig(CLI::App& sub, Texts& t) {
    sub.add_option("--config", t.config, "the program's configuration file; its folder is the program directory")
        ->required();
}

void addScope(CLI::App& sub, Texts& t) { sub.add_option("--scope", t.scope, kScopeHelp)->check(scopeValidator()); }

void addRange(CLI::App& sub, Texts& t) {
    sub.add_option("--from", t.from, "the first id")->required()->check(idValidator());
    sub.add_option("--to", t.to, "the last id (downwards when below --from)")->required()->check(idValidator());
}

} // namespace

std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line) {
    // The help is printed as UTF-8 while narrow literals here are GBK: the name is spelt in bytes.
    CLI::App app("Vesk\xC2\xB7" "Tessivane without a window: update runs, scheduled runs and the batch tools "
                 "on the sites of a configuration file.",
                 "vesk-tessivane-cli");
    app.set_version_flag("--version", std::string(VESK_VERSION));
    app.require_subcommand(1);
    app.footer("Exit status: 0 done (sites may have failed); 2 bad arguments, or a configuration that "
               "cannot be opened; 3 done, but the configuration or the run log could not be written.");
    Texts t;
    HeadlessBatchRequest& batch = line.batch;

    CLI::App* run = app.add_subcommand("run", "one update run over the ticked sites, printing every log row");
    addConfig(*run, t);
    run->add_flag("--wildcard", line.wildcard, "list the article folders as a right click on the start button does");
    run->add_flag("--allow-shutdown", line.allowShutdown, "follow the configuration's shutdown option");

    CLI::App* schedule = app.add_subcommand(
        "schedule", "an unattended run at every ticked time point of the program directory, every day, until "
                    "SIGINT or SIGTERM");
    addConfig(*schedule, t);
    schedule->add_flag("--allow-shutdown", line.allowShutdown,
                       "follow the configuration's shutdown option after a run (the machine, and the task, end)");
    // For tests only: the clock starts at this time of day and runs on in real time.
    schedule->add_option("--clock-from", t.clockFrom)->check(timeOfDayValidator())->group("");

    CLI::App* columns = app.add_subcommand(
        "columns", "read each site's column tree and store it; prints site TAB id TAB parent id TAB terminal TAB name, "
                   "a control character in a field (a tab, a line break) printed as a blank; a site whose column "
                   "list cannot be read keeps its tree");
    addConfig(*columns, t);
    addScope(*columns, t);
    columns->add_flag("--tick-all", batch.columnRead.tickAll, "tick every terminal column of the trees read");
    columns->add_flag("--skip-read", batch.columnRead.skipRead, "leave alone the sites whose tree is not empty");

    CLI::App* deleteArticles =
        app.add_subcommand("delete-articles", "delete the articles whose ids lie in a range, under one column");
    addConfig(*deleteArticles, t);
    addRange(*deleteArticles, t);
    deleteArticles->add_option("--column", t.column, "the top-level column the articles are under")
        ->required()
        ->check(idValidator());
    const std::string refreshHelp =
        "refresh every column and the home page after (a stop lets it run, a second SIGINT or SIGTERM ends it)";
    deleteArticles->add_flag("--refresh", batch.deletion.refreshAfter, refreshHelp);
    addScope(*deleteArticles, t);

    CLI::App* deleteColumns = app.add_subcommand("delete-columns", "delete the columns whose ids lie in a range");
    addConfig(*deleteColumns, t);
    addRange(*deleteColumns, t);
    deleteColumns->add_flag("--refresh", batch.deletion.refreshAfter, refreshHelp);
    addScope(*deleteColumns, t);

    CLI::App* createColumns = app.add_subcommand("create-columns", "create columns from a list of names");
    addConfig(*createColumns, t);
    createColumns->add_option("--names", t.names, "a text file of names, one a line (UTF-8 or GBK)")->required();
    createColumns->add_option("--parent", t.parent, "the parent column's id, 0 for top-level columns")
        ->required()
        ->check(idValidator());
    CLI::Option* terminal = createColumns->add_flag("--terminal", batch.creation.terminal, "terminal columns");
    createColumns->add_flag("--article-model", batch.creation.articleModel, "the article model instead of news")
        ->needs(terminal);
    createColumns->add_flag("--navigation", batch.creation.showInNavigation, "show the columns in the navigation");
    createColumns->add_flag("--static", batch.creation.staticPages, "static pages");
    createColumns->add_option("--per-site", t.perSite, "a different MIN to MAX names for each site, in turn")
        ->check(rangeValidator());
    createColumns->add_flag("--refresh", batch.creation.refreshAfter, refreshHelp);
    addScope(*createColumns, t);

    if (argc <= 1) {
        // Nothing asked for: the whole usage is the clearest answer.
        std::cerr << app.help();
        return headless::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, std::cout, std::cerr);
        return code == 0 ? 0 : headless::kExitUsage;
    }

    // Arguments arrive in the file system's encoding; the engine keeps GBK text.
    line.configPath = fs::fromNative(t.config);
    if (run->parsed()) {
        line.command = Command::Run;
    } else if (schedule->parsed()) {
        line.command = Command::Schedule;
        if (!t.clockFrom.empty()) {
            int h = 0, m = 0, s = 0;
            parseTimeOfDay(t.clockFrom, h, m, s);
            line.clockFrom = h * 3600 + m * 60 + s;
        }
    } else {
        line.command = Command::Batch;
        batch.scope = *parseSiteScope(t.scope);
        batch.deletion.startId = IntToText(t.from);
        batch.deletion.endId = IntToText(t.to);
        batch.deletion.columnId = IntToText(t.column);
        batch.creation.parentId = IntToText(t.parent);
        batch.namesFile = fs::fromNative(t.names);
        if (!t.perSite.empty()) {
            batch.creation.mode = 1;
            splitRange(t.perSite, batch.creation.countMin, batch.creation.countMax);
        }
        if (columns->parsed()) batch.command = BatchCommand::ReadColumns;
        else if (deleteArticles->parsed()) batch.command = BatchCommand::DeleteArticles;
        else if (deleteColumns->parsed()) batch.command = BatchCommand::DeleteColumns;
        else batch.command = BatchCommand::CreateColumns;
    }
    return std::nullopt;
}

} // namespace vesk::cli
