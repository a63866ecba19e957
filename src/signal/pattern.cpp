/*
 * Compiles regular expressions with PCRE2 and runs them over UTF-8 text, giving back byte offsets
 * instead of copied text. The constructor does the compiling, to machine code where it can, and a
 * search afterwards only reads the result. What a search writes goes into a scratch state that
 * each thread creates on its first search and reuses for every pattern, so the offsets are copied
 * out before the next search overwrites them.
 */
#include "signal/pattern.h"

// Must stand before pcre2.h, which uses it to map generic names such as pcre2_compile to their
// 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <string>

namespace orvex::signal {

namespace {

// Match data and JIT stack are written during a match, so every thread has its own.
class ThreadMatchState {
public:
    ThreadMatchState()
        : data_(pcre2_match_data_create(Match::MAX_GROUPS, nullptr)),
          context_(pcre2_match_context_create(nullptr)),
          jit_stack_(
              pcre2_jit_stack_create(32 * std::size_t{1024}, 1024 * std::size_t{1024}, nullptr)) {
        if (context_ && jit_stack_) {
            pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
        }
    }
    ~ThreadMatchState() {
        pcre2_jit_stack_free(jit_stack_);
        pcre2_match_context_free(context_);
        pcre2_match_data_free(data_);
    }
    ThreadMatchState(const ThreadMatchState&) = delete;
    ThreadMatchState& operator=(const ThreadMatchState&) = delete;

    pcre2_match_data* data() const { return data_; }
    pcre2_match_context* context() const { return context_; }

private:
    pcre2_match_data* data_;
    pcre2_match_context* context_;
    pcre2_jit_stack* jit_stack_;
};

} // namespace

std::string_view Match::group(std::size_t i) const {
    const std::size_t begin = offsets_[2 * i];
    const std::size_t end = offsets_[2 * i + 1];
    // An unset start would make substr throw, and an end before the start would wrap to a huge
    // length and run on to the end of the subject.
    if (begin == PCRE2_UNSET || end < begin) {
        return {};
    }
    return subject_.substr(begin, end - begin);
}

void Pattern::Free::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

Pattern::Pattern(std::string_view source) {
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                              PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &error_offset,
                              nullptr));
    if (!code_) {
        std::array<PCRE2_UCHAR, 256> message{};
        pcre2_get_error_message(error, message.data(), message.size());
        throw std::logic_error("bad pattern at offset " + std::to_string(error_offset) + ": " +
                               reinterpret_cast<const char*>(message.data()));
    }
    std::uint32_t groups = 0;
    pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    // The count leaves out group 0: two capture groups give 3 and pass, three give 4 and throw.
    if (groups + 1 > Match::MAX_GROUPS) {
        throw std::logic_error("pattern has too many groups: " + std::string(source));
    }
    // Without JIT support the interpreter runs the same pattern, only slower.
    jit_ = pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
}

std::optional<Match> Pattern::search(std::string_view subject, std::size_t offset) const {
    thread_local const ThreadMatchState state;
    if (!state.data() || offset > subject.size()) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    // Neither call checks the UTF-8, so a malformed subject, or an offset inside a character, is
    // undefined behaviour.
    const int rc = jit_ ? pcre2_jit_match(code_.get(), bytes, subject.size(), offset, 0,
                                          state.data(), state.context())
                        : pcre2_match(code_.get(), bytes, subject.size(), offset,
                                      PCRE2_NO_UTF_CHECK, state.data(), state.context());
    if (rc < 0) {
        // No match, or a resource limit on a pathological subject: both count as no match.
        return std::nullopt;
    }
    std::array<std::size_t, 2 * Match::MAX_GROUPS> offsets;
    // rc is the highest group that matched plus one. If only group 1 of two took part, rc is 2 and
    // the slots of group 2 keep this unset mark.
    offsets.fill(PCRE2_UNSET);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data());
    const std::size_t pairs =
        std::min<std::size_t>(static_cast<std::size_t>(rc), Match::MAX_GROUPS);
    for (std::size_t i = 0; i < 2 * pairs; ++i) {
        offsets[i] = ovector[i];
    }
    // The match keeps a view of the subject, so the text must outlive it.
    return Match(subject, offsets);
}

} // namespace orvex::signal
