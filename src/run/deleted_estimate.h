#pragma once

#include <cstdint>
#include <optional>

namespace orvex::run {

// The deleted-messages estimate from the ids of a period's messages. Channels and supergroups
// number their messages one by one, so ids missing between the first and the last one were
// deleted. Basic groups take their ids from a counter over all of the account's such chats: their
// gaps say nothing, so their messages are left out; an upgraded group's estimate is its
// supergroup part's.
class DeletedEstimate {
public:
    struct Deleted {
        long count = 0;
        double pct = 0.0; // of the ids the range spans; 0.0 without a message
    };

    // The messages in the order read; ids_per_account for those of basic groups.
    void add(std::int64_t id, bool ids_per_account);
    // Absent ("n/a") when every message added has ids counted per account.
    std::optional<Deleted> result() const;

private:
    std::optional<std::int64_t> first_, last_;
    long seen_ = 0;
    bool any_per_account_ = false;
};

} // namespace orvex::run
