#include "cli/cli_common.h"
#include "cli/commands.h"
#include "signal/parse_signal.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

namespace orvex::cli {

namespace {

// The message text of one input line, or nothing when the line is not a JSON string or an
// object with a string member "text".
std::optional<std::string> message_text(const std::string& line) {
    const auto value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object()) {
        const auto text = value.find("text");
        if (text != value.end() && text->is_string()) {
            return text->get<std::string>();
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json to_json(const std::optional<signal::Signal>& s) {
    if (!s) {
        return nullptr;
    }
    nlohmann::ordered_json out;
    out["direction"] = signal::to_text(s->direction);
    if (s->entry) {
        out["entry"] = *s->entry;
    }
    out["tp_list"] = s->tp_list;
    out["sl"] = s->sl;
    out["is_market"] = s->is_market;
    out["is_limit"] = s->is_limit;
    return out;
}

} // namespace

int cmd_parse(const std::vector<std::string>& args, const settings::Paths&) {
    Args parsed(args, {}, {});
    if (parsed.help()) {
        std::cout << "Usage: orvex-cli parse < messages.jsonl\n\n"
                     "Reads one message per line from stdin, each a JSON string or a JSON object\n"
                     "with a string member \"text\", and writes one line per message: the gold\n"
                     "trade signal read from it as a JSON object, or null.\n";
        return 0;
    }
    parsed.expect_positionals(0, 0);
    std::ios::sync_with_stdio(false);
    std::string line;
    for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
        const auto text = message_text(line);
        if (!text) {
            std::cout.flush();
            throw UsageError("line " + std::to_string(number) +
                             ": not a JSON string or an object with a string member \"text\"");
        }
        std::cout << to_json(signal::parse_signal(*text)).dump() << '\n';
    }
    return 0;
}

} // namespace orvex::cli
