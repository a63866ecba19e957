/*
 * Settles which chat of an export a run reads, or throws ChatChoiceError with the chats to choose
 * from. With a name or id given, each chat is scored by chat_match_rank and only those with the
 * best score are kept; one must remain. Without one, the choice is clear only if a single chat
 * holds messages. The index returned counts in the list as it was passed in.
 */
#include "run/exports/chat_choice.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>

namespace orvex::run {

namespace {

std::optional<std::int64_t> integer_of(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "12a" stops early and is refused, as is a value too
    // large for 64 bits. Such text can then only match as a name.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_channel_type(const std::string& type) {
    return type.find("channel") != std::string::npos ||
           type.find("supergroup") != std::string::npos;
}

std::string chat_list(const std::vector<ExportChat>& chats) {
    std::string out;
    for (const ExportChat& c : chats) {
        out += "\n  " + display_name(c) + "  (id " + std::to_string(c.id) + ", " +
               std::to_string(c.messages) + " messages)";
    }
    return out;
}

} // namespace

std::string display_name(const ExportChat& chat) {
    if (!chat.name.empty()) {
        return chat.name;
    }
    return chat.type == "saved_messages" ? "Saved Messages" : "(no name)";
}

namespace detail {

// Ranks a match: 3 for the id, 2 for the exact name, 1 for the name in another case, 0 for none.
// The id comes first, so "123" picks the chat with that id over one named "123".
int chat_match_rank(const ExportChat& chat, const std::string& wanted) {
    if (const auto id = integer_of(wanted)) {
        // The Group ID field writes channels and supergroups with -100 before the bare id.
        const std::string bare = std::to_string(chat.id);
        // A channel with id 1234567890 answers to that number and to "-1001234567890"; a chat of
        // another type answers only to its own id.
        if (*id == chat.id || (is_channel_type(chat.type) && wanted == "-100" + bare)) {
            return 3;
        }
    }
    if (chat.name == wanted) {
        return 2;
    }
    // Unicode case folding reaches beyond ASCII, so "ÉTÉ" finds "été".
    const auto name = icu::UnicodeString::fromUTF8(chat.name);
    return !chat.name.empty() &&
                   name.caseCompare(icu::UnicodeString::fromUTF8(wanted), U_FOLD_CASE_DEFAULT) == 0
               ? 1
               : 0;
}

} // namespace detail

std::size_t select_export_chat(const std::vector<ExportChat>& chats,
                               const std::optional<std::string>& wanted,
                               const std::filesystem::path& file) {
    const std::string where = file.string();
    if (!wanted) {
        std::vector<ExportChat> with_messages;
        std::copy_if(chats.begin(), chats.end(), std::back_inserter(with_messages),
                     [](const ExportChat& c) { return c.messages > 0; });
        if (with_messages.size() == 1) {
            // Searched again in the full list, because a position in the filtered copy would point
            // at the wrong chat whenever empty ones come before it.
            const auto at = std::find_if(chats.begin(), chats.end(),
                                         [](const ExportChat& c) { return c.messages > 0; });
            return static_cast<std::size_t>(at - chats.begin());
        }
        if (with_messages.empty()) {
            throw ChatChoiceError(where + ": no chat of this export holds messages", chats);
        }
        throw ChatChoiceError(where + ": " + std::to_string(with_messages.size()) +
                                  " chats of this export hold messages; choose one by name or "
                                  "id:" +
                                  chat_list(with_messages),
                              with_messages);
    }
    int best = 0;
    std::vector<std::size_t> found;
    for (std::size_t k = 0; k < chats.size(); ++k) {
        const int rank = detail::chat_match_rank(chats[k], *wanted);
        // A better match discards the weaker ones found so far. Looking for "Gold" among "gold",
        // "Gold" and "GOLD" gives ranks 1, 2, 1 and leaves only the second.
        if (rank > best) {
            best = rank;
            found.clear();
        }
        // Without the test for zero, chats that do not match would be collected while best is
        // still 0.
        if (rank > 0 && rank == best) {
            found.push_back(k);
        }
    }
    if (found.size() == 1) {
        return found.front();
    }
    if (found.empty()) {
        throw ChatChoiceError(where + ": no chat named \"" + *wanted +
                                  "\" in this export; its chats:" + chat_list(chats),
                              chats);
    }
    // Two or more chats tie at the best rank. Only these go into the message and the exception,
    // and since the name given cannot tell them apart, the user is asked for an id.
    std::vector<ExportChat> same;
    same.reserve(found.size());
    for (const std::size_t k : found) {
        same.push_back(chats[k]);
    }
    throw ChatChoiceError(where + ": " + std::to_string(same.size()) +
                              " chats of this export go by \"" + *wanted +
                              "\"; choose one by id:" + chat_list(same),
                          same);
}

} // namespace orvex::run
