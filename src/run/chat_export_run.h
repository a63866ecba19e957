#pragma once

#include "run/backtest_run.h"
#include "run/message_file.h"

#include <filesystem>
#include <stop_token>
#include <string>

namespace orvex::run {

// The name a chat export's channel goes by: the export's chat name, else the file name's stem.
std::string channel_name(const MessageFile& chat, const std::filesystem::path& file);

// Makes a client that serves the messages as its only chat, without a network.
ClientFactory memory_client_factory(std::string title, std::vector<Message> messages);

// Backtests the chat export in file as the run's group; a file that cannot be read ends the run
// with its "Error: " line.
RunReport run_chat_export(RunServices& services, RunListener& ui, std::stop_token stop,
                          const RunInputs& in, const std::filesystem::path& file);

} // namespace orvex::run
