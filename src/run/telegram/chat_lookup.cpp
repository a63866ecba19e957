/*
 * Finds the TDLib chats behind group ids and lists the account's dialogs. TDLib answers getChat
 * only for chats the session already knows, so resolve_entity goes from cheap to costly: ask
 * directly, make the chat known from its id, then load all chats and ask again. history_chats
 * works out which chats hold a group's messages, because an upgrade from basic group to supergroup
 * leaves the older ones in a separate chat. list_dialogs loads both chat lists first and then
 * turns each chat into a Dialog. Where a refusal is an expected outcome, answer_or_none turns it
 * into an empty result.
 */
#include "run/telegram/chat_lookup.h"

#include <optional>
#include <set>
#include <string>

namespace orvex::run::telegram {

namespace {

// Supergroup and channel chat ids are this number minus the supergroup id: the "-100…" form.
constexpr std::int64_t SUPERGROUP_CHAT_BASE = -1000000000000;

// 12345 becomes -12345, while -12345 and -1001234567890 are already chat ids and stay as they are.
std::int64_t chat_id_for(std::int64_t group_id) {
    // A bare positive number is a basic group as the group listing shows it.
    return group_id > 0 ? -group_id : group_id;
}

// The answer, or none when TDLib answered with an error (its text then goes to why, if given).
// Other failures (an ended session, a flood wait, a stop) are thrown on.
std::optional<json> answer_or_none(TdSession& session, const json& query,
                                   std::string* why = nullptr) {
    try {
        return session.request(query);
    } catch (const TdError& e) {
        // Only a refusal writes to why; after an answer the string keeps what it held.
        if (why != nullptr) {
            *why = e.what();
        }
        return std::nullopt;
    }
}

// A chat this session has not met yet, made known from the group's own id.
std::optional<json> made_known(TdSession& session, std::int64_t chat_id) {
    // The range tells the kinds apart: -1001234567890 lies below the base and gives supergroup
    // 1234567890, while -12345 lies above it and gives basic group 12345.
    if (chat_id < SUPERGROUP_CHAT_BASE) {
        const std::int64_t supergroup_id = SUPERGROUP_CHAT_BASE - chat_id;
        // The group is asked for first, so an id that TDLib refuses ends the attempt before any
        // chat is created.
        if (!answer_or_none(session,
                            {{"@type", "getSupergroup"}, {"supergroup_id", supergroup_id}})) {
            return std::nullopt;
        }
        // With force off TDLib may ask the server, so the chat's details are not just guessed from
        // what is stored locally.
        return answer_or_none(session, {{"@type", "createSupergroupChat"},
                                        {"supergroup_id", supergroup_id},
                                        {"force", false}});
    }
    const std::int64_t basic_id = -chat_id;
    if (!answer_or_none(session, {{"@type", "getBasicGroup"}, {"basic_group_id", basic_id}})) {
        return std::nullopt;
    }
    return answer_or_none(
        session,
        {{"@type", "createBasicGroupChat"}, {"basic_group_id", basic_id}, {"force", false}});
}

// Loads both chat lists until TDLib answers that all are loaded (404).
void load_all_chats(TdSession& session) {
    for (const char* list : {"chatListMain", "chatListArchive"}) {
        // The bound keeps the loop finite should the 404 never come; at 100 chats a page it allows
        // up to 1,000,000 a list.
        for (int page = 0; page < 10000; ++page) {
            try {
                session.request(
                    {{"@type", "loadChats"}, {"chat_list", {{"@type", list}}}, {"limit", 100}});
            } catch (const TdError& e) {
                if (e.code() == 404) {
                    // Leaves only the page loop, so the archive list is still loaded after the
                    // main one.
                    break;
                }
                throw;
            }
        }
    }
}

// entity_id is the bare id, so chat -1001234567890 is listed as 1234567890. Chats that are neither
// supergroup nor basic group, such as private ones, keep the Dialog defaults for kind and id.
Dialog dialog_of(const json& chat) {
    const json type = chat.value("type", json::object());
    Dialog d;
    d.name = chat.value("title", "");
    const std::string kind = type.value("@type", "");
    if (kind == "chatTypeSupergroup") {
        d.kind =
            type.value("is_channel", false) ? EntityKind::BroadcastChannel : EntityKind::Supergroup;
        d.entity_id = type.value("supergroup_id", std::int64_t{0});
    } else if (kind == "chatTypeBasicGroup") {
        d.kind = EntityKind::BasicGroup;
        d.entity_id = type.value("basic_group_id", std::int64_t{0});
    }
    return d;
}

} // namespace

Entity resolve_entity(TdSession& session, std::int64_t group_id) {
    const std::int64_t chat_id = chat_id_for(group_id);
    const json get_chat = {{"@type", "getChat"}, {"chat_id", chat_id}};
    // Keeps the text of the first refusal, which is the one shown if the later attempts fail too.
    std::string not_known;
    std::optional<json> chat = answer_or_none(session, get_chat, &not_known);
    if (!chat) {
        chat = made_known(session, chat_id);
    }
    if (!chat) {
        // The slowest attempt, since it pages through both lists, and so made only when the id
        // alone was not enough.
        load_all_chats(session);
        chat = answer_or_none(session, get_chat);
    }
    if (!chat) {
        throw TelegramError(not_known + " (Group ID " + std::to_string(group_id) + ")");
    }
    return Entity{chat->value("id", chat_id), chat->value("title", "")};
}

// Returns one chat, or two with the older basic group first. The first flag is set for supergroups
// and channels, the second for a basic group that a supergroup has replaced.
std::vector<HistoryChat> history_chats(TdSession& session, std::int64_t chat_id) {
    const json type =
        session.request({{"@type", "getChat"}, {"chat_id", chat_id}}).value("type", json::object());
    const std::string kind = type.value("@type", "");
    if (kind == "chatTypeBasicGroup") {
        const std::int64_t moved =
            session
                .request({{"@type", "getBasicGroup"},
                          {"basic_group_id", type.value("basic_group_id", std::int64_t{0})}})
                .value("upgraded_to_supergroup_id", std::int64_t{0});
        // Zero means the basic group was never upgraded, so it holds the whole history itself.
        if (moved == 0) {
            return {HistoryChat{chat_id, false, false, 0}};
        }
        // Uses request, so a refusal is thrown: without the successor the newer messages would be
        // missing. If the answer has no id it is computed, 1234567890 giving -1001234567890.
        const std::int64_t super =
            session
                .request(
                    {{"@type", "createSupergroupChat"}, {"supergroup_id", moved}, {"force", false}})
                .value("id", SUPERGROUP_CHAT_BASE - moved);
        return {HistoryChat{chat_id, false, true, 0}, HistoryChat{super, true, false, moved}};
    }
    if (kind != "chatTypeSupergroup") {
        return {HistoryChat{chat_id, false, false, 0}};
    }
    const std::int64_t supergroup_id = type.value("supergroup_id", std::int64_t{0});
    // A broadcast channel does not come from a basic group, so there is no older chat to look for.
    if (type.value("is_channel", false)) {
        return {HistoryChat{chat_id, true, false, 0}};
    }
    const HistoryChat super{chat_id, true, false, supergroup_id};
    // A refusal counts like an answer without an older group, and the supergroup is read alone.
    const std::optional<json> full = answer_or_none(
        session, {{"@type", "getSupergroupFullInfo"}, {"supergroup_id", supergroup_id}});
    const std::int64_t basic_id =
        full ? full->value("upgraded_from_basic_group_id", std::int64_t{0}) : 0;
    if (basic_id == 0) {
        return {super};
    }
    // A member who joined after the upgrade may not be able to open the old group.
    const std::optional<json> basic = answer_or_none(
        session,
        {{"@type", "createBasicGroupChat"}, {"basic_group_id", basic_id}, {"force", false}});
    if (!basic) {
        return {super};
    }
    return {HistoryChat{basic->value("id", -basic_id), false, true, 0}, super};
}

std::vector<Dialog> list_dialogs(TdSession& session) {
    load_all_chats(session);
    std::vector<std::int64_t> ids;
    // A chat that appears in both lists is kept once, at its first place. The vector preserves
    // TDLib's order, which the set alone would replace by order of id.
    std::set<std::int64_t> seen;
    for (const char* list : {"chatListMain", "chatListArchive"}) {
        // Returns ids only, at most 100000 a list, so each chat's details are fetched one by one
        // below.
        const json chats = session.request(
            {{"@type", "getChats"}, {"chat_list", {{"@type", list}}}, {"limit", 100000}});
        for (const json& id : chats.value("chat_ids", json::array())) {
            if (seen.insert(id.get<std::int64_t>()).second) {
                ids.push_back(id.get<std::int64_t>());
            }
        }
    }
    std::vector<Dialog> dialogs;
    dialogs.reserve(ids.size());
    for (const std::int64_t id : ids) {
        dialogs.push_back(dialog_of(session.request({{"@type", "getChat"}, {"chat_id", id}})));
    }
    return dialogs;
}

} // namespace orvex::run::telegram
