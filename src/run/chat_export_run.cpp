#include "run/chat_export_run.h"

#include "run/memory_client.h"
#include "run/run_lines.h"

#include <memory>

namespace orvex::run {

std::string channel_name(const MessageFile& chat, const std::filesystem::path& file) {
    return chat.chat_name.value_or(file.stem().string());
}

ClientFactory memory_client_factory(std::string title, std::vector<Message> messages) {
    // The hub may make its client again after the last lease; each client gets its own copy.
    auto held = std::make_shared<const std::vector<Message>>(std::move(messages));
    return [title = std::move(title), held](const ClientSettings&) {
        return std::make_unique<MemoryClient>(title, *held);
    };
}

RunReport run_chat_export(RunServices& services, RunListener& ui, std::stop_token stop,
                          const RunInputs& in, const std::filesystem::path& file) {
    MessageFile chat;
    try {
        chat = read_message_file(file);
    } catch (const std::exception& e) {
        ui.log_line(lines::error(e.what()));
        return failed_run(in.settings, e.what());
    }
    RunInputs export_in = in;
    export_in.chat_export =
        ExportSource{file.filename().string(), channel_name(chat, file), chat.messages.size()};
    SessionHub hub(memory_client_factory(channel_name(chat, file), std::move(chat.messages)));
    RunContext ctx{hub, services, ui, std::move(stop)};
    return _run_backtest(ctx, export_in);
}

} // namespace orvex::run
