#pragma once

#include "run/backtest_run.h"
#include "run/message_file.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace orvex::run {

// The name a chat export's channel goes by: the export's chat name, else the file name's stem.
std::string channel_name(const MessageFile& chat, const std::filesystem::path& file);

// Makes a client that serves the messages as its only chat, without a network. The messages go
// with the first client made: one made after it is gone finds the chat empty.
ClientFactory memory_client_factory(std::string title, std::vector<Message> messages);

// A chat export read for a run: the name its channel goes by, its messages, and the lines the
// run's summary adds about the file.
struct ChatExport {
    std::string title;
    std::vector<Message> messages;
    std::vector<LogLine> notes;
};

// Reads file (or export folder) with the chat and the zone of the settings; throws
// MessageFileError, ChatChoiceError for a whole-account export whose chat is not settled.
ChatExport read_chat_export(const std::filesystem::path& file,
                            const settings::RunSettings& settings);

// The UTC day of the message on the first line of a JSON-lines file, nullopt for any other file:
// the day a run without a start date starts on when the file begins with its first message,
// known before the file is read whole.
std::optional<std::chrono::year_month_day> first_line_day(const std::filesystem::path& file);

// Backtests the chat export in file as the run's group; a file that cannot be read ends the run
// with its "Error: " line.
RunReport run_chat_export(RunServices& services, RunListener& ui, std::stop_token stop,
                          const RunInputs& in, const std::filesystem::path& file);

} // namespace orvex::run

namespace orvex::run::lines {

// What the summary says about an export that was read: the faults found in it, the messages
// without a date, local times, the edits and summer hours that HTML lacks, and a channel of a
// whole-account export with few posts.
std::vector<LogLine> export_notes(const MessageFile& file,
                                  const std::optional<settings::ExportZone>& zone);

} // namespace orvex::run::lines
