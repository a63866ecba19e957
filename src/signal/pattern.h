#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

struct pcre2_real_code_8;

namespace orvex::signal {

// One match of a Pattern: the whole match (group 0) and up to two capture groups.
class Match {
public:
    static constexpr std::size_t MAX_GROUPS = 3;

    Match(std::string_view subject, const std::array<std::size_t, 2 * MAX_GROUPS>& offsets)
        : subject_(subject), offsets_(offsets) {}

    // The text of group `i`; empty when that group took no part in the match.
    std::string_view group(std::size_t i = 0) const;
    // Byte offset just past the whole match.
    std::size_t end() const { return offsets_[1]; }

private:
    std::string_view subject_;
    std::array<std::size_t, 2 * MAX_GROUPS> offsets_;
};

// A regular expression matched with Unicode semantics (UTF-8, Unicode classes and word
// boundaries) and without regard to case; JIT-compiled once, then shared read-only by any
// number of threads.
class Pattern {
public:
    // Throws std::logic_error when `source` is not a valid expression with at most two groups.
    explicit Pattern(std::string_view source);

    // The leftmost match starting at or after byte `offset` of well-formed UTF-8 `subject`.
    std::optional<Match> search(std::string_view subject, std::size_t offset = 0) const;

private:
    struct Free {
        void operator()(pcre2_real_code_8* code) const;
    };
    std::unique_ptr<pcre2_real_code_8, Free> code_;
    bool jit_ = false; // compiled to machine code, which is then called without the checks
};

} // namespace orvex::signal
