#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace orvex::run::telegram {

using nlohmann::json;

// The library, its one receive loop and the routing of answers and updates. TDLib allows
// only one thread in td_receive per process, so all clients share this object.
class TdJson {
public:
    // Called on the receive thread with each update of one client.
    using UpdateHandler = std::function<void(const json&)>;

    static TdJson& instance();

    TdJson(const TdJson&) = delete;
    TdJson& operator=(const TdJson&) = delete;
    ~TdJson();

    void stop_receiving();

    // Loads the library once per process (a later path is not looked at) and starts the receive
    // loop; throws TelegramError naming the file when it cannot.
    void load(const std::filesystem::path& file);

    void execute(const json& request);

    int create_client(UpdateHandler on_update);
    void forget_client(int id);

    // Sends a request whose answer nobody waits for.
    void send(int client, const json& query);

    // Sends a request and waits for its answer, calling tick between slices of the wait (tick
    // may throw to give up); throws TdError for an error answer and TelegramError when no answer
    // comes in time.
    json request(int client, json query, const std::function<void()>& tick);

private:
    struct Slot {
        std::mutex mu;
        std::condition_variable done;
        std::optional<json> answer;
    };

    TdJson() = default;

    // Answers go to the request waiting for them (those of abandoned requests are dropped),
    // updates to their client's handler.
    void receive_loop();

    std::mutex load_mu_;
    std::once_flag exit_hook_;
    void* handle_ = nullptr;
    int (*create_)() = nullptr;
    void (*send_)(int, const char*) = nullptr;
    const char* (*receive_)(double) = nullptr;
    const char* (*execute_)(const char*) = nullptr;

    std::mutex route_mu_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> slots_;
    std::map<int, UpdateHandler> handlers_;
    std::atomic<std::uint64_t> next_extra_{0};
    std::atomic<bool> stop_{false};
    std::thread receiver_;
};

} // namespace orvex::run::telegram
