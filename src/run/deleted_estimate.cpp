/*
 * Estimates deleted messages from the gaps in the ids passed to add, which have to come in
 * ascending order.
 */
#include "run/deleted_estimate.h"

#include <algorithm>

namespace orvex::run {

void DeletedEstimate::add(std::int64_t id, bool ids_per_account) {
    if (ids_per_account) {
        any_per_account_ = true;
        return;
    }
    if (!first_) {
        first_ = id;
    }
    last_ = id;
    ++seen_;
}

std::optional<DeletedEstimate::Deleted> DeletedEstimate::result() const {
    if (!first_) {
        return any_per_account_ ? std::nullopt : std::optional<Deleted>(Deleted{});
    }
    // Ids 10, 11 and 14 span 5 with 3 seen: 2 deleted, 40 percent. Repeated ids cannot push the
    // count below zero.
    const long expected = static_cast<long>(*last_ - *first_ + 1);
    const long deleted = std::max(0L, expected - seen_);
    return Deleted{deleted, expected > 0 ? static_cast<double>(deleted) / expected * 100.0 : 0.0};
}

} // namespace orvex::run
