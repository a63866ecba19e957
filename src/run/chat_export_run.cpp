/*
 * Turns a chat export on disk into a backtest: the file is read into messages, these go behind an
 * in-memory client, and a hub with that client is handed to _run_backtest. Notes about the file
 * are worked out while it is read and travel in the run's inputs to its summary. A file that
 * cannot be read ends the run before any hub is made. first_line_day stands apart from this path
 * and looks at no more than the first line.
 */
#include "run/chat_export_run.h"

#include "run/backtest_run.h"
#include "run/exports/telegram_json.h"
#include "run/memory_client.h"
#include "run/run_lines.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

namespace orvex::run {

namespace {

// A whole-account export keeps only the user's own messages of public channels; a chat with
// fewer posts is most likely such a channel's.
constexpr std::size_t FEW_POSTS = 20;

std::string offset_text(int minutes) {
    char out[16];
    // The sign is written separately because division drops it for offsets under an hour: -30 / 60
    // is 0. With it apart, -90 gives "UTC-01:30" and -30 gives "UTC-00:30".
    std::snprintf(out, sizeof out, "UTC%c%02d:%02d", minutes < 0 ? '-' : '+',
                  std::abs(minutes) / 60, std::abs(minutes) % 60);
    return out;
}

// How the user gives the zone, in the command line and in the window.
constexpr const char* GIVE_ZONE = "--export-tz ZONE or the Group tab's Export zone";

} // namespace

std::string channel_name(const MessageFile& chat, const std::filesystem::path& file) {
    return chat.chat_name.value_or(file.stem().string());
}

ClientFactory memory_client_factory(std::string title, std::vector<Message> messages) {
    // A run reads the chat once, through one client, and the messages go with that client: a
    // large chat would otherwise stay held through the run's summary and workbook. A client the
    // hub makes while an earlier one is alive shares them.
    auto first = read_once_chat(std::move(messages));
    // Taken before first is moved into the lambda. Being weak, it does not keep the messages alive
    // once the last client holding them is gone.
    std::weak_ptr<MemoryClient::Chat> shared = first;
    return [title = std::move(title), first = std::move(first),
            shared](const ClientSettings&) mutable {
        // The first call hands over the strong reference and leaves null behind, which is why the
        // lambda is mutable. Later calls try the weak one: they get the same chat while a client
        // still holds it, otherwise null and so the empty chat below.
        auto held = first ? std::exchange(first, nullptr) : shared.lock();
        return std::make_unique<MemoryClient>(title, held ? std::move(held)
                                                          : std::make_shared<MemoryClient::Chat>());
    };
}

std::optional<std::chrono::year_month_day> first_line_day(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    // Covers a file that cannot be opened as well as an empty one.
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    try {
        const MessageFile first = detail::read_json_messages(file, line, {});
        // A line can be read without error and still hold no message; that also falls through to
        // nullopt.
        if (!first.messages.empty()) {
            return _safe_date(first.messages.front().date);
        }
    } catch (const std::exception&) {
        // Not a line of JSON lines: no day to tell.
    }
    return std::nullopt;
}

ChatExport read_chat_export(const std::filesystem::path& file,
                            const settings::RunSettings& settings) {
    ReadOptions options;
    // An empty setting means that no chat was chosen, so it is not passed on as a chat with an
    // empty name.
    if (!settings.sources.export_chat.empty()) {
        options.chat = settings.sources.export_chat;
    }
    options.zone = settings.export_zone;
    MessageFile chat = read_message_file(file, options);
    ChatExport out;
    // The title and the notes must be made before the messages are moved out: export_notes counts
    // them, and after the move it would find none and could wrongly warn of a channel with few
    // posts.
    out.title = channel_name(chat, file);
    out.notes = lines::export_notes(chat, settings.export_zone);
    out.messages = std::move(chat.messages);
    return out;
}

RunReport run_chat_export(RunServices& services, RunListener& ui, std::stop_token stop,
                          const RunInputs& in, const std::filesystem::path& file) {
    ChatExport chat;
    // Only the read needs the guard, since _run_backtest is noexcept and reports its own failures.
    try {
        chat = read_chat_export(file, in.settings);
    } catch (const std::exception& e) {
        ui.log_line(lines::error(e.what()));
        return failed_run(in.settings, e.what());
    }
    // A copy, because the caller's inputs are const and a comparison passes the same ones for each
    // file.
    RunInputs export_in = in;
    export_in.source_notes = std::move(chat.notes);
    // Reads the title and the message count before the hub's factory takes both by move.
    export_in.chat_export =
        ExportSource{file.filename().string(), chat.title, chat.messages.size()};
    // The context refers to this local hub, which therefore has to live until _run_backtest
    // returns.
    SessionHub hub(memory_client_factory(std::move(chat.title), std::move(chat.messages)));
    RunContext ctx{hub, services, ui, std::move(stop)};
    return _run_backtest(ctx, export_in);
}

} // namespace orvex::run

namespace orvex::run::lines {

std::vector<LogLine> export_notes(const MessageFile& file,
                                  const std::optional<settings::ExportZone>& zone) {
    std::vector<LogLine> out;
    for (const std::string& warning : file.warnings) {
        out.push_back({"  " + warning, Tag::Warn});
    }
    if (file.undated > 0) {
        out.push_back({"  " + std::to_string(file.undated) +
                           " message(s) without a readable date cannot be placed in time: counted "
                           "as messages without text at the time of the message before them.",
                       Tag::Warn});
    }
    // With a zone given the line is mere information; without one the times were taken as UTC and
    // may be off, so the next branch warns and says how to give the zone.
    if (file.local_times > 0 && zone) {
        out.push_back({"  The export has no UTC times: its " + std::to_string(file.local_times) +
                           " local time(s) were read in " + zone->name() + ".",
                       Tag::Dim});
    } else if (file.local_times > 0) {
        out.push_back({"  The export has no UTC times (Telegram Desktop before 3.7.6 wrote the "
                       "local time of the machine that made it): " +
                           std::to_string(file.local_times) +
                           " time(s) were read as UTC. Give that machine's zone with " + GIVE_ZONE +
                           ".",
                       Tag::Warn});
    }
    if (file.format == MessageFileFormat::TelegramHtml && zone) {
        out.push_back(
            {"  HTML exports do not record edits; their times were read in " + zone->name() + ".",
             Tag::Dim});
    } else if (file.format == MessageFileFormat::TelegramHtml) {
        // An export whose offset is not known is described as UTC.
        const std::string offset =
            file.html_offset_minutes ? offset_text(*file.html_offset_minutes) : "UTC";
        out.push_back({"  HTML exports do not record edits; their times carry the standard offset "
                       "of the machine that made them (" +
                           offset +
                           "), so in a zone with summer time its summer posts are an "
                           "hour late. Give that zone with " +
                           GIVE_ZONE + ".",
                       Tag::Warn});
    }
    // A substring test, so it accepts every type with "channel" in it. An export without a chat
    // type is not taken for a channel.
    const bool channel = file.chat_type && file.chat_type->find("channel") != std::string::npos;
    // All three conditions are needed, as a small chat exported by itself is nothing unusual. The
    // limit is exclusive: 19 posts bring the warning, 20 do not.
    if (file.whole_account && channel && file.messages.size() < FEW_POSTS) {
        out.push_back(
            {"  \"" + file.chat_name.value_or("") + "\" holds " +
                 std::to_string(file.messages.size()) +
                 " post(s): a whole-account export keeps only your own messages of public "
                 "channels. Export the channel with \"Export chat history\" in its menu in "
                 "Telegram Desktop.",
             Tag::Warn});
    }
    return out;
}

} // namespace orvex::run::lines
