/*
 * Loads TDLib's JSON library at run time and turns its one stream of events into blocking requests
 * and per-client callbacks. A single receive thread reads the stream: an event with "@extra" goes
 * to the slot of the request waiting for it, others to the handler of their client. load must
 * succeed before anything else is called, as the calls go through the function pointers it fills
 * in. route_mu_ guards both the slots and the handlers.
 */
#include "run/telegram/td_json.h"

#include "run/telegram/scope_wait.h"
#include "run/telegram/td_errors.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace orvex::run::telegram {

namespace {

// TDLib itself has no time-outs; this only keeps a forgotten run from waiting for ever.
constexpr std::chrono::seconds REQUEST_TIMEOUT{180};

} // namespace

TdJson& TdJson::instance() {
    static TdJson lib;
    return lib;
}

TdJson::~TdJson() { stop_receiving(); }

void TdJson::stop_receiving() {
    // Once joined, the thread is no longer joinable, so the exit handler and the destructor can
    // both come here. The join may take the rest of a 0.5 s receive; the receive thread must not
    // call this itself.
    if (receiver_.joinable()) {
        stop_ = true;
        receiver_.join();
    }
}

void TdJson::load(const std::filesystem::path& file) {
    std::lock_guard lock(load_mu_);
    // The first library loaded stays: a later call returns at once, even with another path.
    if (handle_ != nullptr) {
        return;
    }
    const std::string path = file.string();
    if (path.empty()) {
        throw TelegramError("Cannot load the Telegram library: no file given.");
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw TelegramError("Cannot load the Telegram library " + path + ": " +
                            (why != nullptr ? why : "unknown error"));
    }
    create_ = reinterpret_cast<int (*)()>(dlsym(handle, "td_create_client_id"));
    send_ = reinterpret_cast<void (*)(int, const char*)>(dlsym(handle, "td_send"));
    receive_ = reinterpret_cast<const char* (*)(double)>(dlsym(handle, "td_receive"));
    execute_ = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "td_execute"));
    if (create_ == nullptr || send_ == nullptr || receive_ == nullptr || execute_ == nullptr) {
        dlclose(handle);
        throw TelegramError("The Telegram library " + path + " lacks the JSON interface.");
    }
    // Set only when all four functions were found, so a failed load can be tried again.
    handle_ = handle;
    // TDLib logs verbosely to stderr until told otherwise.
    execute({{"@type", "setLogVerbosityLevel"}, {"new_verbosity_level", 1}});
    receiver_ = std::thread([this] { receive_loop(); });
}

void TdJson::execute(const json& request) { execute_(request.dump().c_str()); }

int TdJson::create_client(UpdateHandler on_update) {
    const int id = create_();
    // The receive loop has to end before the library's own statics, created with the first
    // client, are destroyed at exit; exit handlers registered later run earlier.
    std::call_once(exit_hook_, [] { std::atexit([] { instance().stop_receiving(); }); });
    std::lock_guard lock(route_mu_);
    handlers_[id] = std::move(on_update);
    return id;
}

void TdJson::forget_client(int id) {
    // Handlers run under this same lock, so once this returns the client's handler is neither
    // running nor called again.
    std::lock_guard lock(route_mu_);
    handlers_.erase(id);
}

// Without an "@extra" in the query, its answer reaches the client's handler just as updates do.
void TdJson::send(int client, const json& query) { send_(client, query.dump().c_str()); }

json TdJson::request(int client, json query, const std::function<void()>& tick) {
    // Shared with the receive thread, which may still be filling the slot when this call leaves by
    // an exception.
    auto slot = std::make_shared<Slot>();
    const std::uint64_t extra = ++next_extra_;
    {
        // Registered before sending, or a quick answer would find no slot and be dropped.
        std::lock_guard lock(route_mu_);
        slots_[extra] = slot;
    }
    query["@extra"] = extra;
    send_(client, query.dump().c_str());
    const auto deadline = Clock::now() + REQUEST_TIMEOUT;
    std::unique_lock lock(slot->mu);
    while (!slot->done.wait_for(lock, WAIT_SLICE, [&] { return slot->answer.has_value(); })) {
        // The receive thread takes the route lock before a slot's lock: never the reverse.
        lock.unlock();
        // tick may throw, for instance to stop the wait. The slot is then taken out of the map, so
        // a late answer is discarded.
        try {
            tick();
            if (Clock::now() >= deadline) {
                throw TelegramError("Telegram did not answer in time.");
            }
        } catch (...) {
            std::lock_guard route_lock(route_mu_);
            slots_.erase(extra);
            throw;
        }
        lock.lock();
    }
    json answer = std::move(*slot->answer);
    if (answer.value("@type", "") == "error") {
        throw TdError(answer.value("code", 0), answer.value("message", "Telegram error"));
    }
    return answer;
}

void TdJson::receive_loop() {
    while (!stop_) {
        const char* text = receive_(0.5);
        if (text == nullptr) {
            continue;
        }
        // Parsed without exceptions, as one escaping this thread would end the process.
        json event = json::parse(text, nullptr, false);
        if (event.is_discarded()) {
            continue;
        }
        std::lock_guard lock(route_mu_);
        if (const auto extra = event.find("@extra"); extra != event.end()) {
            if (!extra->is_number_unsigned()) {
                continue;
            }
            const auto slot = slots_.find(extra->get<std::uint64_t>());
            if (slot != slots_.end()) {
                const std::shared_ptr<Slot> waiting = slot->second;
                slots_.erase(slot);
                std::lock_guard slot_lock(waiting->mu);
                waiting->answer = std::move(event);
                waiting->done.notify_all();
            }
            continue;
        }
        const auto handler = handlers_.find(event.value("@client_id", 0));
        if (handler != handlers_.end()) {
            // A handler must not call request: it would wait for an answer that only this thread
            // can deliver.
            handler->second(event);
        }
    }
}

} // namespace orvex::run::telegram
