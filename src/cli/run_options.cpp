/*
 * Turns parsed command-line options into the settings a run takes, and reports a bad value as a
 * UsageError that names the option or carries the check's own text. run_inputs gathers the trade,
 * zone and recognition options through the smaller readers, which can also be called alone, as the
 * parse command does for recognition. Options not given leave the defaults of the result types in
 * place, except the target level, whose default is set here.
 */
#include "cli/run_options.h"

#include "engine/trade_options.h"
#include "settings/config.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace orvex::cli {

namespace {

// The trade options of the command line; a bad value is a usage error with the check's line.
engine::TradeOptions trade_options(const Args& args) {
    const auto text = [&](const char* name) { return args.value(name).value_or(""); };
    // The values are matched by position, so their order must follow the fields of the type
    // read_trade_options takes.
    const engine::TradeOptionsReading reading = engine::read_trade_options(
        {text("--spread"), text("--commission"), text("--be-after"), text("--be-offset"),
         text("--partials"), text("--risk-pct"), text("--balance"), args.flag("--trail")});
    if (!reading.errors.empty()) {
        // One error is enough to stop the command, so the first is shown and the others wait for
        // the next try.
        throw UsageError(reading.errors.front());
    }
    return reading.options;
}

} // namespace

base::TimeZone price_zone_option(const Args& args) {
    const auto text = args.value("--tz");
    if (!text) {
        return {};
    }
    if (const auto zone = base::TimeZone::parse(*text)) {
        return *zone;
    }
    // Throws for a text that is no number; a number refused lies more than a day from UTC.
    args.number("--tz", "hours such as +2 or a zone name such as Europe/Athens");
    throw UsageError("--tz expects a number of hours from -24 to 24, got \"" + *text + "\"");
}

RecognitionOptions recognition_options(const Args& args) {
    RecognitionOptions out;
    if (const auto text = args.value("--recognition")) {
        const auto recognition = signal::recognition_from_text(*text);
        if (!recognition) {
            throw UsageError("--recognition expects standard or extended, got \"" + *text + "\"");
        }
        out.recognition = *recognition;
    }
    if (const auto text = args.value("--pip-size")) {
        const auto pip_size = engine::read_number(*text);
        // Refuses text that is no number, zero and negative sizes alike; without the option the
        // default stays.
        if (!pip_size || *pip_size <= 0.0) {
            throw UsageError("--pip-size expects a number above 0, got \"" + *text + "\"");
        }
        out.pip_size = *pip_size;
    }
    return out;
}

run::RunInputs run_inputs(const Args& args, const settings::Paths& paths) {
    const std::string tp = args.value("--tp").value_or("10");
    // The exact match against the list comes before std::stoi, which on its own would read "7abc"
    // as 7.
    if (std::find(settings::TP_TARGET_OPTIONS.begin(), settings::TP_TARGET_OPTIONS.end(), tp) ==
        settings::TP_TARGET_OPTIONS.end()) {
        throw UsageError("--tp expects a level from 1 to 10, got \"" + tp + "\"");
    }
    run::RunInputs in;
    std::tie(in.settings.date_from, in.settings.date_to) = args.period();
    in.settings.tp_target = std::stoi(tp);
    in.settings.trade = trade_options(args);
    const base::TimeZone tz = price_zone_option(args);
    // Both the offset and the identifier are taken from the same zone, so the two settings agree.
    in.settings.tz_offset = tz.hours();
    in.settings.tz_name = tz.id();
    const RecognitionOptions recognition = recognition_options(args);
    in.settings.recognition = recognition.recognition;
    in.settings.pip_size = recognition.pip_size;
    if (const auto zone = args.value("--export-tz")) {
        in.settings.export_zone = settings::ExportZone::parse(*zone);
        // parse leaves the setting empty for text it cannot read, and an empty setting would look
        // the same as no option, hence the check.
        if (!in.settings.export_zone) {
            throw UsageError("--export-tz expects hours from UTC, like -5 or +5.5, or a zone name, "
                             "like Europe/Berlin; got \"" +
                             *zone + "\"");
        }
    }
    in.settings.skip_forwarded = args.flag("--skip-forwarded");
    in.settings.follow_ups = args.flag("--follow-ups");
    in.paths = paths;
    return in;
}

std::optional<std::filesystem::path> report_file(const Args& args) {
    const auto report = args.value("--report");
    if (!report) {
        return std::nullopt;
    }
    std::string extension = std::filesystem::path(*report).extension().string();
    // Compares without regard to case, so "Report.XLSX" passes, while the returned path keeps its
    // spelling. tolower needs a non-negative value, hence the unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".xlsx") {
        throw UsageError("--report must name an .xlsx file (the workbook), got \"" + *report +
                         "\"");
    }
    // Made absolute first, because a bare "out.xlsx" has an empty parent path and there would be
    // no folder to create. The extension check above comes earlier, so a refused name creates
    // nothing.
    std::filesystem::path file = std::filesystem::absolute(*report);
    std::filesystem::create_directories(file.parent_path());
    return file;
}

run::PriceDownload price_source(const Args& args, const std::optional<std::string>& prices,
                                settings::Sources& sources) {
    run::PriceDownload download;
    // A path without --download is read as it stands. A path with it becomes the download's
    // target, and no path at all means a download even without the flag, so --service-url is
    // accepted in both of those cases.
    if (prices && !args.flag("--download")) {
        if (args.value("--service-url")) {
            throw UsageError("--service-url needs --download");
        }
        sources.prices = settings::PriceSource::Folder;
        sources.price_folder = *prices;
        return download;
    }
    sources.prices = settings::PriceSource::Download;
    if (prices) {
        download.folder = *prices;
    }
    if (const auto url = args.value("--service-url")) {
        download.options.service_url = *url;
    }
    return download;
}

} // namespace orvex::cli
