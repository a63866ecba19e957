#pragma once

// Running orvex-cli as a program from a test: its output, exit status and files.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

// A new program folder in the temporary folder, named prefix and the process id, holding copies
// of orvex-cli (cli) and of a Telegram library (tdjson): copies, not links, since the program
// folder is the one of the file that runs.
inline std::filesystem::path program_folder(const std::string& prefix, const char* cli,
                                            const char* tdjson) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(cli, dir / "orvex-cli");
    fs::copy_file(tdjson, dir / "libtdjson.so");
    return dir;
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
