#pragma once

// A local stand-in for the chart-data service on 127.0.0.1: it answers "time_direction N"
// requests with the rows at or after last_update, at most limit of them, wrapped in the
// request's JSONP callback, and can be told to fail, hang or hold requests back.

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvex::testing {

class FakeChartService {
public:
    struct Row {
        std::int64_t time_ms;
        std::vector<double> values;
    };
    struct SeenRequest {
        std::string target;
        std::int64_t last_update;
        httplib::Headers headers;
        std::string jsonp;
    };
    // Returns a body to send instead of the service's answer, or nothing to answer normally.
    using Override = std::function<std::optional<std::string>(const SeenRequest&)>;

    FakeChartService() {
        // Enough workers for a download's twelve parallel streams.
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server_.Get("/2.0/index.php", [this](const httplib::Request& req, httplib::Response& res) {
            handle(req, res);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~FakeChartService() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    void set_rows(std::vector<Row> rows) {
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a.time_ms < b.time_ms; });
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
    }
    void set_override(Override override_fn) {
        std::lock_guard lock(mutex_);
        override_ = std::move(override_fn);
    }
    // Answers the next n requests with body (status 500).
    void fail_next(int n, std::string body) {
        std::lock_guard lock(mutex_);
        failures_left_ = n;
        failure_body_ = std::move(body);
    }
    void set_plain_json(bool plain) {
        std::lock_guard lock(mutex_);
        plain_json_ = plain;
    }
    // Requests wait without answer until the service is destroyed.
    void set_hang(bool hang) {
        std::lock_guard lock(mutex_);
        hang_ = hang;
    }
    // The first requests wait until n are in flight at once (or a few seconds have passed).
    void hold_until_in_flight(int n) {
        std::lock_guard lock(mutex_);
        gate_ = n;
    }

    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int max_in_flight() const {
        std::lock_guard lock(mutex_);
        return max_in_flight_;
    }

private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        SeenRequest seen{req.target, std::stoll(req.get_param_value("last_update")), req.headers,
                         req.get_param_value("jsonp")};
        std::unique_lock lock(mutex_);
        requests_.push_back(seen);
        ++in_flight_;
        max_in_flight_ = std::max(max_in_flight_, in_flight_);
        if (gate_ > 0) {
            if (in_flight_ >= gate_) {
                gate_ = 0;
                cv_.notify_all();
            } else {
                cv_.wait_for(lock, std::chrono::seconds(5),
                             [&] { return gate_ == 0 || released_; });
                gate_ = 0;
            }
        }
        if (hang_) {
            cv_.wait(lock, [&] { return released_; });
        }
        --in_flight_;
        if (override_) {
            if (auto body = override_(seen)) {
                res.status = 500;
                res.set_content(*body, "text/html");
                return;
            }
        }
        if (failures_left_ > 0) {
            --failures_left_;
            res.status = 500;
            res.set_content(failure_body_, "text/html");
            return;
        }
        const std::int64_t limit =
            req.has_param("limit") ? std::stoll(req.get_param_value("limit")) : INT64_MAX;
        auto it = std::lower_bound(rows_.begin(), rows_.end(), seen.last_update,
                                   [](const Row& row, std::int64_t t) { return row.time_ms < t; });
        std::string json = "[";
        for (std::int64_t n = 0; it != rows_.end() && n < limit; ++it, ++n) {
            json += n == 0 ? "[" : ",[";
            json += std::to_string(it->time_ms);
            for (double v : it->values) {
                char text[32];
                json += ',';
                json.append(text, std::to_chars(text, text + sizeof text, v).ptr);
            }
            json += ']';
        }
        json += "]";
        // A content type the server does not compress: brotli would cost more than the test.
        res.set_content(plain_json_ ? json : seen.jsonp + "(" + json + ");", "application/x-jsonp");
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Row> rows_;
    Override override_;
    int failures_left_ = 0;
    std::string failure_body_;
    bool plain_json_ = false;
    bool hang_ = false;
    bool released_ = false;
    int gate_ = 0;
    int in_flight_ = 0;
    int max_in_flight_ = 0;
    std::vector<SeenRequest> requests_;
};

} // namespace orvex::testing
