/*
 * Splits a subcommand's arguments once, in the constructor, and answers later questions from the
 * stored result. The typed readers stand on each other: period() calls date(), and date() and
 * number() parse what value() returns, so a repeated option counts with its last text. An option
 * that was not given gives an empty result, while text that cannot be read throws UsageError.
 */
#include "cli/cli_common.h"

#include "settings/date_text.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace orvex::cli {

std::string folders_help(const settings::Paths& paths) {
    return "\nFolders:\n  data folder     " + paths.program.string() +
           " (settings, Telegram sessions)\n  price cache     " + paths.price_cache.string() +
           "\n  reports folder  " + paths.reports.string() + "\n";
}

Args::Args(const std::vector<std::string>& argv, const std::set<std::string>& value_options,
           const std::set<std::string>& flags) {
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Help is only noted and the loop goes on, so a later unknown option still throws
            // before the caller can ask help().
            help_ = true;
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            // For "--from=2024-01-01" eq is 6 and name is "--from"; without "=" eq is npos and
            // name is the whole argument.
            auto eq = arg.find('=');
            std::string name = arg.substr(0, eq);
            if (value_options.count(name)) {
                if (eq != std::string::npos) {
                    values_[name].push_back(arg.substr(eq + 1));
                } else if (i + 1 < argv.size()) {
                    // The next argument is taken whatever it looks like, so "--tz -5" works, and
                    // ++i keeps the loop from reading it again.
                    values_[name].push_back(argv[++i]);
                } else {
                    throw UsageError("option " + name + " needs a value");
                }
            } else if (flags.count(name) && eq == std::string::npos) {
                flags_.insert(name);
            } else {
                throw UsageError("unknown option: " + arg);
            }
        } else {
            // Single-dash text such as "-5" and a bare "--" also end up here.
            positionals_.push_back(arg);
        }
    }
}

std::optional<std::string> Args::value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second.back();
}

std::vector<std::string> Args::values(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

void Args::expect_positionals(std::size_t min, std::size_t max) const {
    if (positionals_.size() < min) {
        throw UsageError("missing argument");
    }
    if (positionals_.size() > max) {
        // Counting from zero, index max is the first argument too many.
        throw UsageError("unexpected argument: " + positionals_[max]);
    }
}

std::optional<std::chrono::year_month_day> Args::date(const std::string& name) const {
    const auto text = value(name);
    if (!text) {
        return std::nullopt;
    }
    if (const auto date = settings::read_date(*text)) {
        return date;
    }
    throw UsageError(name + " expects a date as YYYY-MM-DD, got \"" + *text + "\"");
}

std::pair<std::optional<std::chrono::year_month_day>, std::optional<std::chrono::year_month_day>>
Args::period() const {
    const auto from = date("--from");
    const auto to = date("--to");
    if (from && to && *from > *to) {
        throw UsageError("--from must not be after --to");
    }
    return {from, to};
}

std::optional<double> Args::number(const std::string& name, const std::string& what) const {
    const auto text = value(name);
    if (!text) {
        return std::nullopt;
    }
    double v = 0.0;
    const char* end = text->data() + text->size();
    // from_chars takes no leading "+", so it is stepped over. It does accept "inf", and stops
    // quietly at the "x" of "5x"; the checks on isfinite and on r.ptr refuse these.
    const auto r = std::from_chars(text->data() + (text->starts_with('+') ? 1 : 0), end, v);
    if (text->empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) {
        throw UsageError(name + " expects " + what + ", got \"" + *text + "\"");
    }
    return v;
}

std::set<std::string> with(std::set<std::string> names, const std::set<std::string>& more) {
    names.insert(more.begin(), more.end());
    return names;
}

} // namespace orvex::cli
