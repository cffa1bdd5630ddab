/*
 * Turns the program's arguments into a filled CommandLine, or into an exit status when no command
 * is to run. parseCommandLine declares the subcommands and their options with CLI11, parses once,
 * then fills the request of the one subcommand that was given. Flags write straight into the
 * caller's structure, while values that need converting wait in a Texts and are converted only
 * after the parse has succeeded. The validators run during the parse, and several later
 * conversions ignore a result or dereference it because a validator has already accepted the same
 * text.
 */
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

// Nine digits at most keeps the largest accepted value, 999999999, inside a 32-bit int, so a text
// that passes can be converted without overflow. Signs, blanks and the empty text are refused.
bool digitsOnly(std::string_view text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "MIN-MAX", both whole numbers.
bool splitRange(std::string_view text, std::string& min, std::string& max) {
    // The cut is at the first dash: "3-5" gives "3" and "5", while "1-2-3" leaves "2-3" as the
    // maximum and fails the digit test, as does the empty half of "3-". Without a dash the outputs
    // stay untouched.
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    min = std::string(text.substr(0, dash));
    max = std::string(text.substr(dash + 1));
    return digitsOnly(min) && digitsOnly(max);
}

// CLI11 takes an empty string from a validator as acceptance and any other text as the error to
// report. The second argument is what the help shows for the value.
CLI::Validator scopeValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return parseSiteScope(text) ? std::string() : "expected ticked, all or a row number from 1, not " + text;
        },
        "ticked|all|N");
}

// Looks at the text before CLI11 converts it to int, so a negative or a ten-digit id is refused
// here with this message.
CLI::Validator idValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return digitsOnly(text) ? std::string() : "expected a whole number from 0, not " + text;
        },
        "ID");
}

// Only the verdict of splitRange is used here; the halves are thrown away and split again once the
// parse is over.
CLI::Validator rangeValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::string min, max;
            return splitRange(text, min, max) ? std::string() : "expected MIN-MAX (two whole numbers), not " + text;
        },
        "MIN-MAX");
}

// Accepts exactly what parseTimeOfDay accepts, which lets the later conversion of --clock-from
// ignore its result.
CLI::Validator timeOfDayValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int h, m, s;
            return parseTimeOfDay(text, h, m, s) ? std::string() : "expected HH:MM:SS, not " + text;
        },
        "HH:MM:SS");
}

// Landing place for option values as typed. Several subcommands bind the same field, such as
// config or scope, which cannot clash because one parse accepts a single subcommand. CLI11 keeps
// references to these fields, so the object has to live until the parse is over. A field whose
// option was not given keeps its default.
struct Texts {
    std::string config, scope = "ticked", names, perSite, clockFrom;
    int from = 0, to = 0, column = 0, parent = 0;
    // sites
    std::vector<std::string> rows, lines;
    std::string file, linesFile, passwordFile;
};

// Help text with Chinese in it: u8 literals stay UTF-8 whatever the narrow ones are.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Sees one value at a time, so "all" mixed with numbers passes here; parseSiteRows judges the
// whole list afterwards. The description is empty because the options using this validator set
// their own type name.
CLI::Validator rowValidator(bool allowAll) {
    return CLI::Validator(
        [allowAll](std::string& text) -> std::string {
            if (allowAll && text == "all") return {};
            return parseRowNumber(text) ? std::string() : "expected a row number from 1, not " + text;
        },
        "");
}

// Added to each subcommand that needs it rather than to the app, so --config is written after the
// subcommand's name and is demanded only of the subcommand in use.
void addConfig(CLI::App& sub, Texts& t) {
    sub.add_option("--config", t.config, "the program's configuration file; its folder is the program directory")
        ->required();
}

// Optional: without it the scope stays at the "ticked" default of Texts, which parseSiteScope must
// go on accepting.
void addScope(CLI::App& sub, Texts& t) { sub.add_option("--scope", t.scope, kScopeHelp)->check(scopeValidator()); }

// Both ends are required, and their order is not checked because a --to below --from asks for a
// downward run.
void addRange(CLI::App& sub, Texts& t) {
    sub.add_option("--from", t.from, "the first id")->required()->check(idValidator());
    sub.add_option("--to", t.to, "the last id (downwards when below --from)")->required()->check(idValidator());
}

} // namespace

std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line) {
    // The help is printed as UTF-8 while narrow literals here are GBK: the name is spelt in bytes.
    CLI::App app("Vesk\xC2\xB7" "Tessivane without a window: update runs, scheduled runs, the batch tools and "
                 "the site list of a configuration file.",
                 "vesk-tessivane-cli");
    app.set_version_flag("--version", std::string(VESK_VERSION));
    // Exactly one subcommand must be given. The chain of parsed() tests at the end depends on it,
    // since its last branch takes whatever is left.
    app.require_subcommand(1);
    app.footer("Exit status: 0 done (sites may have failed); 1 sites add: some lines were not added; 2 bad "
               "arguments, or a configuration that cannot be opened; 3 done, but the configuration, the run log, "
               "the export or the output could not be written. SIGINT, SIGTERM and SIGHUP stop a command "
               "through its summary.");
    Texts t;
    // An alias into the caller's structure: the batch flags below are stored there during the
    // parse itself, so after a failed parse the structure may be partly filled and only the
    // returned status counts.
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
    // One text shared by the three commands that offer --refresh. The two deletions store the flag
    // in batch.deletion, the creation in batch.creation.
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
    // The option is kept in a variable because --article-model names it as a requirement: giving
    // --article-model without --terminal is a parse error.
    CLI::Option* terminal = createColumns->add_flag("--terminal", batch.creation.terminal, "terminal columns");
    createColumns->add_flag("--article-model", batch.creation.articleModel, "the article model instead of news")
        ->needs(terminal);
    createColumns->add_flag("--navigation", batch.creation.showInNavigation, "show the columns in the navigation");
    createColumns->add_flag("--static", batch.creation.staticPages, "static pages");
    createColumns->add_option("--per-site", t.perSite, "a different MIN to MAX names for each site, in turn")
        ->check(rangeValidator());
    createColumns->add_flag("--refresh", batch.creation.refreshAfter, refreshHelp);
    addScope(*createColumns, t);

    CLI::App* init = app.add_subcommand(
        "init", "make a new configuration file with the window's first-start settings and no site "
                "(an existing file is refused and left alone)");
    addConfig(*init, t);

    CLI::App* sites = app.add_subcommand("sites", "the site list without the window: list, add, remove, tick, "
                                                  "untick, export, import");
    // The same rule one level down: "sites" alone is an error, and exactly one of its own
    // subcommands is accepted.
    sites->require_subcommand(1);
    HeadlessSitesRequest& request = line.sites;
    CLI::App* sitesList = sites->add_subcommand(
        "list", "a row per site: row TAB ticked (1 or 0) TAB label TAB domain TAB user TAB encoding TAB "
                "back-end folder TAB target columns TAB article folder; never the password");
    addConfig(*sitesList, t);

    CLI::App* sitesAdd = sites->add_subcommand(
        "add", "add sites from lines in the batch import's format, one site a line, as the window's batch import "
               "does; the lines that cannot be added are listed with why (exit status 1)");
    addConfig(*sitesAdd, t);
    // This --from names a file and is bound to linesFile; the --from of the delete commands is a
    // number. The pointer is kept so that --line can exclude it.
    CLI::Option* from =
        sitesAdd->add_option("--from", t.linesFile, "a file of site lines (UTF-8 or GBK), - for standard input")
            ->type_name("FILE");
    sitesAdd->add_option("--line", t.lines, "a site line; may be given more than once")
        ->type_name("LINE")
        ->excludes(from);
    // The check refuses "all" here, since a single site has to serve as the model.
    sitesAdd->add_option("--like", request.like,
                         "take empty fields, and every setting a line has no field for, from site N (its column "
                         "tree too unless --read-columns) instead of the window's first-start values")
        ->type_name("N")
        ->check(rowValidator(false));
    sitesAdd->add_flag("--read-columns", request.readColumns,
                       "read each new site's column tree and tick every terminal column");
    // Kept so that --password-stdin can exclude it: the password comes from one source or the
    // other, and giving both is a parse error.
    CLI::Option* passwordFile = sitesAdd->add_option(
        "--password-file", t.passwordFile,
        "the password of every line whose password field is empty: the file's first line")->type_name("FILE");
    sitesAdd->add_flag("--password-stdin", request.passwordFromStandardInput,
                       "the same from the first line of standard input")
        ->excludes(passwordFile);
    // The example fills all 18 fields. Its third, the password, is empty, which is why
    // --password-file follows the line; its fourth, 1, selects GBK; the four empty ones after
    // e/admin keep the first-start values.
    sitesAdd->footer(
        utf8(u8"Without --from or --line the lines come from standard input. Each line holds up to 18 fields "
             u8"separated by \"|\":\n"
             u8"  域名|用户|密码|编码|目录|提问|安全答案|认证码|文章目录|文件编码|文件过滤|更新数量|删除已更新文章|"
             u8"每篇间隔秒1|每篇间隔秒2|文章首行当标题|加网页段落标签|使用HTTPS发布\n"
             u8"An empty field keeps the value of the window's first-start settings (or of --like N); a flag is "
             u8"true exactly for \"真\"; a choice is its 0-based index (编码 0 UTF-8, 1 GBK). A site needs a "
             u8"domain, a user and a password, and its domain(user) must be new to the list.\n"
             u8"Example: www.example.com|admin||1|e/admin|||||0|*.txt|0|假|0.01|0.03|真|假|假 "
             u8"--password-file pass.txt"));

    // Builds the three commands that work on row numbers. They all collect into t.rows and differ
    // only in whether "all" is accepted, which the help text, the type name and the validator must
    // agree on.
    const auto rowsCommand = [&](const char* name, const char* description, bool allowAll) {
        CLI::App* sub = sites->add_subcommand(name, description);
        addConfig(*sub, t);
        sub->add_option("rows", t.rows, allowAll ? "row numbers from 1 (as sites list shows them), or all"
                                                 : "row numbers from 1 (as sites list shows them)")
            ->type_name(allowAll ? "N...|all" : "N...")
            ->required()
            ->check(rowValidator(allowAll));
        return sub;
    };
    CLI::App* sitesRemove = rowsCommand("remove", "remove sites", false);
    CLI::App* sitesTick = rowsCommand("tick", "tick sites: only ticked sites take part in a run", true);
    CLI::App* sitesUntick = rowsCommand("untick", "untick sites", true);
    // The target may be a new file, so no existence check is made here, whereas import refuses a
    // missing file during the parse.
    CLI::App* sitesExport = sites->add_subcommand(
        "export", "write every site into a site file (the format of the window's export: a configuration file, "
                  "column trees beside it); an existing file keeps its other content");
    addConfig(*sitesExport, t);
    sitesExport->add_option("file", t.file, "the site file")->type_name("FILE")->required();
    CLI::App* sitesImport = sites->add_subcommand(
        "import", "append the sites of a site file (the window's export, or another configuration), with their "
                  "ticks and column trees; no duplicate check, as in the window");
    addConfig(*sitesImport, t);
    sitesImport->add_option("file", t.file, "the site file")->type_name("FILE")->required()->check(CLI::ExistingFile);

    if (argc <= 1) {
        // Nothing asked for: the whole usage is the clearest answer.
        std::cerr << app.help();
        return headless::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version also arrive as exceptions, with code 0, and exit() prints whatever
        // belongs to the exception. CLI11's own error numbers are folded into kExitUsage so that
        // callers see only the documented statuses.
        const int code = app.exit(e, std::cout, std::cerr);
        return code == 0 ? 0 : headless::kExitUsage;
    }

    // Arguments arrive in the file system's encoding; the engine keeps GBK text.
    line.configPath = fs::fromNative(t.config);
    if (run->parsed()) {
        line.command = Command::Run;
    } else if (schedule->parsed()) {
        line.command = Command::Schedule;
        // Empty means the option was not given, and line.clockFrom then stays unset. Otherwise
        // 08:30:15 becomes 8 * 3600 + 30 * 60 + 15 = 30615.
        if (!t.clockFrom.empty()) {
            int h = 0, m = 0, s = 0;
            parseTimeOfDay(t.clockFrom, h, m, s);
            line.clockFrom = h * 3600 + m * 60 + s;
        }
    } else if (init->parsed()) {
        line.command = Command::Init;
    } else if (sites->parsed()) {
        line.command = Command::Sites;
        // The final else can only be import, because one nested subcommand is required. A new
        // sites subcommand needs its own test before it, or it would run as an import.
        if (sitesList->parsed()) request.command = SitesCommand::List;
        else if (sitesAdd->parsed()) request.command = SitesCommand::Add;
        else if (sitesRemove->parsed()) request.command = SitesCommand::Remove;
        else if (sitesTick->parsed()) request.command = SitesCommand::Tick;
        else if (sitesUntick->parsed()) request.command = SitesCommand::Untick;
        else if (sitesExport->parsed()) request.command = SitesCommand::Export;
        else request.command = SitesCommand::Import;
        // Rows are bound, and required, only for remove, tick and untick; for the other sites
        // commands the list is empty and request.rows is left as it was.
        if (!t.rows.empty()) {
            const std::optional<SiteRows> rows = parseSiteRows(t.rows);
            if (!rows) {
                std::cerr << "rows: expected row numbers from 1, or all on its own\n";
                return headless::kExitUsage;
            }
            request.rows = *rows;
        }
        for (const std::string& text : t.lines) request.lines.push_back(fs::fromNative(text));
        request.file = fs::fromNative(t.file);
        // A lone "-" stands for standard input and is passed on as it is; anything else is a path
        // and is converted.
        request.linesFile = t.linesFile == "-" ? t.linesFile : fs::fromNative(t.linesFile);
        request.passwordFile = fs::fromNative(t.passwordFile);
    } else {
        // The fields of all four batch commands are filled whichever was given. Those without an
        // option on that command get the defaults of Texts, so delete-columns carries the column
        // id "0".
        line.command = Command::Batch;
        // Dereferenced without a test because the text is either the default or has passed
        // scopeValidator.
        batch.scope = *parseSiteScope(t.scope);
        batch.deletion.startId = IntToText(t.from);
        batch.deletion.endId = IntToText(t.to);
        batch.deletion.columnId = IntToText(t.column);
        batch.creation.parentId = IntToText(t.parent);
        batch.namesFile = fs::fromNative(t.names);
        // Mode changes only when --per-site was given; "3-5" then sets countMin to "3" and
        // countMax to "5". The result of splitRange is ignored because rangeValidator ran the same
        // function.
        if (!t.perSite.empty()) {
            batch.creation.mode = 1;
            splitRange(t.perSite, batch.creation.countMin, batch.creation.countMax);
        }
        if (columns->parsed()) batch.command = BatchCommand::ReadColumns;
        else if (deleteArticles->parsed()) batch.command = BatchCommand::DeleteArticles;
        else if (deleteColumns->parsed()) batch.command = BatchCommand::DeleteColumns;
        else batch.command = BatchCommand::CreateColumns;
    }
    // An empty result tells main to carry on with the command in line; a value would end the
    // program.
    return std::nullopt;
}

} // namespace vesk::cli
