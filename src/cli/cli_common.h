#pragma once

#include "settings/program_folder.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvex::cli {

// The end of a command's help: where this installation keeps its settings and sessions, the
// downloaded candles and the workbooks (beside the program, or the user's folders when it is
// installed), which the options' texts name as "the data folder", "the price cache" and "the
// reports folder".
std::string folders_help(const settings::Paths& paths);

// Bad command-line use: one line on stderr, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments of one subcommand, split into options and positionals.
class Args {
public:
    // value_options take a value ("--from 2024-01-01" or "--from=2024-01-01"); flags do not.
    Args(const std::vector<std::string>& argv, const std::set<std::string>& value_options,
         const std::set<std::string>& flags);

    bool help() const { return help_; }
    bool flag(const std::string& name) const { return flags_.count(name) > 0; }
    // The option's last value.
    std::optional<std::string> value(const std::string& name) const;
    // Every value of an option that may be repeated, in the order given.
    std::vector<std::string> values(const std::string& name) const;
    const std::vector<std::string>& positionals() const { return positionals_; }
    // Throws UsageError unless there are between min and max positionals.
    void expect_positionals(std::size_t min, std::size_t max) const;
    // The option's value read as a real calendar date "YYYY-MM-DD"; absent when not given.
    // Throws UsageError naming the option for any other text.
    std::optional<std::chrono::year_month_day> date(const std::string& name) const;
    // The option's value read as a finite decimal number (a leading "+" allowed); absent when not
    // given. Throws UsageError "NAME expects WHAT, got ..." for any other text.
    std::optional<double> number(const std::string& name, const std::string& what) const;
    // --from and --to read with date(); throws UsageError "--from must not be after --to" as the
    // window's check does.
    std::pair<std::optional<std::chrono::year_month_day>,
              std::optional<std::chrono::year_month_day>>
    period() const;

private:
    bool help_ = false;
    std::set<std::string> flags_;
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> positionals_;
};

// The names and the more, for the Args of a command that also takes options shared by several.
std::set<std::string> with(std::set<std::string> names, const std::set<std::string>& more);

} // namespace orvex::cli
