#include "run/memory_client.h"

#include <algorithm>
#include <utility>

namespace orvex::run {

MemoryClient::MemoryClient(std::string title, std::vector<Message> messages,
                           std::vector<Dialog> dialogs)
    : title_(std::move(title)), dialogs_(std::move(dialogs)) {
    in_id_order(messages);
    messages_ = std::make_shared<const std::vector<Message>>(std::move(messages));
}

MemoryClient::MemoryClient(std::string title, std::shared_ptr<const std::vector<Message>> messages)
    : title_(std::move(title)), messages_(std::move(messages)) {}

void in_id_order(std::vector<Message>& messages) {
    const auto by_id = [](const Message& a, const Message& b) { return a.id < b.id; };
    if (!std::is_sorted(messages.begin(), messages.end(), by_id)) {
        std::stable_sort(messages.begin(), messages.end(), by_id);
    }
}

Entity MemoryClient::resolve_entity(std::int64_t group_id) { return Entity{group_id, title_}; }

std::optional<Message> MemoryClient::first_message(std::int64_t) {
    if (messages_->empty()) {
        return std::nullopt;
    }
    return messages_->front();
}

HistoryOutcome MemoryClient::iterate_messages(std::int64_t, std::optional<engine::Timestamp> start,
                                              const std::function<bool(const Message&)>& visit) {
    HistoryOutcome outcome;
    for (const Message& m : *messages_) {
        if (start && m.date < *start) {
            continue;
        }
        if (!visit(m)) {
            break;
        }
        outcome.last_date = m.date;
    }
    return outcome;
}

} // namespace orvex::run
