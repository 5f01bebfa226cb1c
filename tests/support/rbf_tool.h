// The RBF tool the tests check volumes against: ToolShed's `os9`, found at
// $RBF_TOOL or beside the project, at ../shared/tools/os9 (a user's clone
// has no ../shared). It reads and writes bare images in RBF order only.
#ifndef SKEWDISK_TESTS_RBF_TOOL_H
#define SKEWDISK_TESTS_RBF_TOOL_H

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

// The tool's path, or "" where there is none.
inline std::string rbf_tool()
{
    const char *named = std::getenv("RBF_TOOL");
    const std::string tool = named != nullptr ? named : std::string(SOURCE_DIR) + "/../shared/tools/os9";
    return access(tool.c_str(), X_OK) == 0 ? tool : "";
}

// Why a test that needs the tool is skipped.
inline std::string no_rbf_tool()
{
    return "no RBF tool to check against: set RBF_TOOL to ToolShed's os9, or put it at " + std::string(SOURCE_DIR) +
           "/../shared/tools/os9";
}

struct tool_run {
    int status = -1;
    std::string out; // standard output and standard error, as they came
};

// Runs the tool with arguments, words a shell takes as they are (the
// tests' own paths and names), its input empty, for what it prints.
inline tool_run run_rbf_tool(const std::string &arguments)
{
    tool_run run;
    const std::string command = "'" + rbf_tool() + "' " + arguments + " </dev/null 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.out.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A scratch directory for the tool's files, gone with the test.
struct tool_directory {
    std::filesystem::path path;
    tool_directory()
    {
        std::string name = (std::filesystem::temp_directory_path() / "skewdisk-rbf-XXXXXX").string();
        path = mkdtemp(name.data()) != nullptr ? name : "";
    }
    ~tool_directory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    tool_directory(const tool_directory &) = delete;
    tool_directory &operator=(const tool_directory &) = delete;
    std::string at(const std::string &name) const { return (path / name).string(); }
};

inline std::string read_whole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_whole(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

#endif
