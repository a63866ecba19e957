/*
 * Turns message lines from stdin into one JSON line each, block by block. A block is copied out of
 * the reader and split into tasks for the worker pool, and each task fills its own output string.
 * The calling thread then writes those strings in task order, so the output order matches the
 * input whichever task ends first. A bad line ends the command, after the results of the lines
 * before it have been written.
 */
#include "base/worker_pool.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/message_lines.h"
#include "cli/run_options.h"
#include "signal/recognition.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orvex::cli {

namespace {

// Lines are read in blocks, parsed on every core in tasks of a few lines each, and written in
// their order.
constexpr std::size_t BLOCK_LINES = 8192;
constexpr std::size_t TASK_LINES = 64;

// The next lines of the input, copied out of the reader.
class Block {
public:
    // false at the end of the input.
    bool read(LineReader& lines) {
        // Clearing keeps the strings' and vector's usual capacity for the next block. The bytes
        // must be copied, because a view from the reader lasts just until its next call.
        bytes_.clear();
        ends_.clear();
        std::string_view line;
        // The size test comes first: the other way round, a full block would take one more line
        // from the reader and lose it.
        while (ends_.size() < BLOCK_LINES && lines.next(line)) {
            bytes_ += line;
            ends_.push_back(bytes_.size());
        }
        return !ends_.empty();
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view line(std::size_t k) const {
        const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(bytes_).substr(begin, ends_[k] - begin);
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

} // namespace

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
    base::WorkerPool pool(base::usable_cores());
    Block block;
    for (std::size_t before = 0; block.read(lines); before += block.size()) {
        const std::size_t tasks = (block.size() + TASK_LINES - 1) / TASK_LINES;
        std::vector<std::string> out(tasks);
        std::vector<std::optional<std::size_t>> bad(tasks); // the task's first bad line
        // Tasks share the block for reading and write to out[t] and bad[t] alone, so they need no
        // lock.
        pool.for_each_index(tasks, [&](std::size_t t) {
            for (std::size_t k = t * TASK_LINES; k < std::min(block.size(), (t + 1) * TASK_LINES);
                 ++k) {
                const auto text = message_text(block.line(k));
                if (!text) {
                    bad[t] = k;
                    return;
                }
                append_signal_json(out[t], signal::recognise_signal(*text, recognition.recognition,
                                                                    recognition.pip_size));
                out[t] += '\n';
            }
        });
        // Results before the first bad line are written and flushed before the throw; output of
        // later tasks is dropped. The reported number counts from 1 over the whole input: index 5
        // in the second block is 8192 + 5 + 1 = 8198.
        for (std::size_t t = 0; t < tasks; ++t) {
            std::cout.write(out[t].data(), static_cast<std::streamsize>(out[t].size()));
            if (bad[t]) {
                std::cout.flush();
                throw UsageError("line " + std::to_string(before + *bad[t] + 1) +
                                 ": not a JSON string or an object with a string member \"text\"");
            }
        }
        std::cout.flush();
    }
    return 0;
}

} // namespace orvex::cli
