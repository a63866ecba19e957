#include "cli/run_options.h"

#include "pricedata/download/auto_fetch.h"
#include "settings/config.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <unistd.h>

namespace orvex::cli {

StdoutListener::StdoutListener() : colour_(::isatty(STDOUT_FILENO) == 1) {}

void StdoutListener::log(const std::string& text, const std::string& tag) {
    static const std::map<std::string, const char*> COLOURS = {
        {"win", "\033[32m"},  {"loss", "\033[31m"}, {"header", "\033[1;33m"}, {"dim", "\033[90m"},
        {"info", "\033[36m"}, {"warn", "\033[33m"}, {"ambi", "\033[35m"},
    };
    const auto colour = COLOURS.find(tag);
    if (colour_ && colour != COLOURS.end()) {
        std::cout << colour->second << text << "\033[0m\n";
    } else {
        std::cout << text << "\n";
    }
}

void StdoutListener::log_batch(const std::vector<run::LogLine>& lines) {
    for (const auto& l : lines) {
        log(l.text, l.tag);
    }
}

run::RunInputs run_inputs(const Args& args, const settings::Paths& paths) {
    const std::string tp = args.value("--tp").value_or("10");
    if (std::find(settings::TP_TARGET_OPTIONS.begin(), settings::TP_TARGET_OPTIONS.end(), tp) ==
        settings::TP_TARGET_OPTIONS.end()) {
        throw UsageError("--tp expects a level from 1 to 10, got \"" + tp + "\"");
    }
    run::RunInputs in;
    in.settings.date_from = args.date("--from");
    in.settings.date_to = args.date("--to");
    in.settings.tp_target = std::stoi(tp);
    in.paths = paths;
    return in;
}

run::PriceFetcher price_fetcher(const Args& args, const std::filesystem::path& prices) {
    if (!args.flag("--download")) {
        if (args.value("--service-url")) {
            throw UsageError("--service-url needs --download");
        }
        return [prices](auto, auto) { return prices; };
    }
    pricedata::DownloadOptions options;
    if (const auto url = args.value("--service-url")) {
        options.service_url = *url;
    }
    return [prices, options](auto from, auto to) {
        return pricedata::_auto_fetch_csv(from, to, prices, options);
    };
}

} // namespace orvex::cli
