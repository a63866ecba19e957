#pragma once

// Running orvex-cli as a program from a test: its output, exit status and files.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvex::testing {

struct Output {
    std::string text;
    int status; // as waitpid reports it
};

// Runs command with /bin/sh and reads its stdout.
inline Output run(const std::string& command) {
    Output out{"", -1};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) {
        out.text.append(buf.data(), n);
    }
    out.status = ::pclose(pipe);
    return out;
}

inline std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The path as one word of a shell command.
inline std::string quoted(const std::filesystem::path& p) {
    std::string out(1, '\'');
    out += p.string();
    out += '\'';
    return out;
}

} // namespace orvex::testing
