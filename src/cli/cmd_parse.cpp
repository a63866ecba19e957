#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/message_lines.h"
#include "cli/run_options.h"
#include "signal/recognition.h"

#include <iostream>
#include <string>

namespace orvex::cli {

int cmd_parse(const std::vector<std::string>& args, const settings::Paths&) {
    Args parsed(args, {"--recognition", "--pip-size"}, {});
    if (parsed.help()) {
        std::cout << "Usage: orvex-cli parse [--recognition standard|extended] [--pip-size P]\n"
                     "                       < messages.jsonl\n\n"
                     "Reads one message per line from stdin, each a JSON string or a JSON object\n"
                     "with a string member \"text\", and writes one line per message: the gold\n"
                     "trade signal read from it as a JSON object, or null.\n\n"
                     "  --recognition   standard (default) or extended, as for 'orvex-cli "
                     "backtest'\n"
                     "  --pip-size P    price units per pip in extended recognition (default "
                     "1.0)\n";
        return 0;
    }
    parsed.expect_positionals(0, 0);
    const RecognitionOptions recognition = recognition_options(parsed);
    std::ios::sync_with_stdio(false);
    LineReader lines(std::cin);
    std::string out;
    auto flush = [&] {
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
        std::cout.flush();
        out.clear();
    };
    std::string_view line;
    for (std::size_t number = 1; lines.next(line); ++number) {
        const auto text = message_text(line);
        if (!text) {
            flush();
            throw UsageError("line " + std::to_string(number) +
                             ": not a JSON string or an object with a string member \"text\"");
        }
        append_signal_json(
            out, signal::recognise_signal(*text, recognition.recognition, recognition.pip_size));
        out += '\n';
        if (out.size() >= (1u << 16)) {
            flush();
        }
    }
    flush();
    return 0;
}

} // namespace orvex::cli
