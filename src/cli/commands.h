#pragma once

#include "settings/program_folder.h"

#include <string>
#include <vector>

namespace orvex::cli {

// Each subcommand takes its arguments (without the program and subcommand names) and the
// program folder's paths, and returns the exit status. It may throw UsageError (status 2) or
// std::exception (status 1).
using CommandFn = int (*)(const std::vector<std::string>& args, const settings::Paths& paths);

struct Command {
    const char* name;
    const char* summary;
    CommandFn run;
};

int cmd_version(const std::vector<std::string>& args, const settings::Paths& paths);
int cmd_parse(const std::vector<std::string>& args, const settings::Paths& paths);
int cmd_download(const std::vector<std::string>& args, const settings::Paths& paths);
int cmd_detect(const std::vector<std::string>& args, const settings::Paths& paths);
int cmd_load(const std::vector<std::string>& args, const settings::Paths& paths);
int cmd_backtest(const std::vector<std::string>& args, const settings::Paths& paths);
int cmd_login(const std::vector<std::string>& args, const settings::Paths& paths);
int cmd_groups(const std::vector<std::string>& args, const settings::Paths& paths);

} // namespace orvex::cli
