#pragma once

#include "pricedata/coverage.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvex::pricedata {

// One stretch of the period, fetched by one worker.
using DownloadChunk = TimeSpan;

// A chunk that gave nothing, and why.
struct FailedChunk {
    DownloadChunk chunk;
    std::string reason;       // the feed client's failure text
    bool unreachable = false; // the request never got an answer from the service
};

// What a download left in its folder.
struct DownloadResult {
    std::filesystem::path folder;
    std::vector<FailedChunk> failed; // in chunk order
    std::size_t chunks = 0;          // the chunks requested: the period's missing stretches
    // Every chunk failed and the folder's earlier cache file, left as it was, covers the period.
    bool cached_only = false;
};

// Nothing could be downloaded for the period; what() is the text the user sees. cause is the
// network failure behind it, when the service could not be reached; failed holds the chunks
// that failed, in chunk order.
class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const std::string& text, std::optional<std::string> why = std::nullopt,
                           std::vector<FailedChunk> failed_chunks = {})
        : std::runtime_error(text), cause(std::move(why)), failed(std::move(failed_chunks)) {}

    std::optional<std::string> cause;
    std::vector<FailedChunk> failed;
};

} // namespace orvex::pricedata
