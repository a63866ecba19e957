/*
 * Sorts by a two-level key: ranked channels before unranked ones, then expectancy.
 */
#include "report/channel_ranking.h"

#include <algorithm>

namespace orvex::report {

void rank_channels(std::vector<ChannelFigures>& channels) {
    std::stable_sort(channels.begin(), channels.end(),
                     [](const ChannelFigures& a, const ChannelFigures& b) {
                         if (a.ranked() != b.ranked()) {
                             return a.ranked();
                         }
                         // A channel without stats has 0 decided trades and so is unranked; its
                         // 0.0 places it before unranked channels that lost points.
                         const double ea = a.stats ? a.stats->expectancy_pts : 0.0;
                         const double eb = b.stats ? b.stats->expectancy_pts : 0.0;
                         return ea > eb;
                     });
}

} // namespace orvex::report
