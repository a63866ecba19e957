/*
 * Serves a chat held in memory through the Telegram client interface. The chat is a list of parts
 * which, read one after another, give the messages by rising id; both ways of building one sort
 * first. Iteration hands the messages to a visitor, and a client over a read-once chat empties
 * each part behind it once it is the sole owner.
 */
#include "run/memory_client.h"

#include <algorithm>
#include <utility>

namespace orvex::run {

MemoryClient::MemoryClient(std::string title, std::vector<Message> messages,
                           std::vector<Dialog> dialogs)
    : title_(std::move(title)), dialogs_(std::move(dialogs)) {
    in_id_order(messages);
    chat_ = std::make_shared<Chat>();
    chat_->push_back(std::move(messages));
}

// The chat is taken as it stands, without sorting, so it must already be in id order.
MemoryClient::MemoryClient(std::string title, std::shared_ptr<Chat> chat)
    : title_(std::move(title)), chat_(std::move(chat)), read_once_(true) {}

void in_id_order(std::vector<Message>& messages) {
    const auto by_id = [](const Message& a, const Message& b) { return a.id < b.id; };
    if (!std::is_sorted(messages.begin(), messages.end(), by_id)) {
        std::stable_sort(messages.begin(), messages.end(), by_id);
    }
}

std::shared_ptr<MemoryClient::Chat> read_once_chat(std::vector<Message> messages) {
    // Parts large enough to be mapped on their own, so that one let go goes back to the system.
    constexpr std::size_t PART_MESSAGES = std::size_t{1} << 18;
    in_id_order(messages);
    auto chat = std::make_shared<MemoryClient::Chat>();
    if (messages.size() <= PART_MESSAGES) { // one part: kept as it is, not copied
        chat->push_back(std::move(messages));
        return chat;
    }
    // Cuts at multiples of the part size: 600000 messages give parts of 262144, 262144 and 75712.
    for (std::size_t first = 0; first < messages.size(); first += PART_MESSAGES) {
        const auto begin = messages.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = messages.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(first + PART_MESSAGES, messages.size()));
        // Moves the messages over, so their texts are not copied.
        chat->emplace_back(std::make_move_iterator(begin), std::make_move_iterator(end));
    }
    return chat;
}

// Accepts whatever id is asked for and gives it back with the one title held.
Entity MemoryClient::resolve_entity(std::int64_t group_id) { return Entity{group_id, title_}; }

std::optional<Message> MemoryClient::first_message(std::int64_t) {
    for (const std::vector<Message>& part : *chat_) {
        // Parts can be empty: a chat without messages has one empty part, and parts already let go
        // stay in the list.
        if (!part.empty()) {
            return part.front();
        }
    }
    return std::nullopt;
}

HistoryOutcome MemoryClient::iterate_messages(std::int64_t, std::optional<engine::Timestamp> start,
                                              const std::function<bool(const Message&)>& visit) {
    HistoryOutcome outcome;
    for (std::vector<Message>& part : *chat_) {
        for (const Message& m : part) {
            // Skips instead of starting at a found place, since id order need not be date order.
            if (start && m.date < *start) {
                continue;
            }
            // The message at which the visitor stops does not count towards last_date, and its
            // part is kept.
            if (!visit(m)) {
                return outcome;
            }
            outcome.last_date = m.date;
        }
        if (read_once_ && chat_.use_count() == 1) {
            // Swapping with an empty vector gives the memory back; clear() would keep the
            // capacity.
            std::vector<Message>().swap(part);
        }
    }
    return outcome;
}

} // namespace orvex::run
