// Finds lambdas written inside an awaited expression ("co_await f([x] { ... })"). GCC 12 destroys
// such a closure twice, so the values it captured are released twice: a QString captured this
// way corrupts the heap long after. Name the lambda first and pass the name.
// Usage: coroutine_check ROOT [--expect COUNT]; exit 0 when the count of offences matches
// (0 without --expect).

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The text with comments blanked out (newlines kept, so line numbers stay).
std::string withoutComments(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '"') {
            for (++i; i < out.size() && out[i] != '"'; ++i)
                if (out[i] == '\\')
                    ++i;
        } else if (out[i] == '/' && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        } else if (out[i] == '/' && out[i + 1] == '*') {
            while (i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/')) {
                if (out[i] != '\n')
                    out[i] = ' ';
                ++i;
            }
        }
    }
    return out;
}

int scan(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = withoutComments(buffer.str());
    static const std::regex lambda(R"(\[[^\[\]]*\]\s*(\([^()]*\))?\s*(mutable\s*)?(->\s*[\w:<>\*, ]+\s*)?\{)");
    int found = 0;
    for (size_t at = text.find("co_await"); at != std::string::npos; at = text.find("co_await", at + 8)) {
        int depth = 0;
        size_t end = at + 8;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (c == '(' || c == '{' || c == '[')
                ++depth;
            else if (c == ')' || c == '}' || c == ']')
                --depth;
            else if (c == ';' && depth <= 0)
                break;
            if (depth < 0)
                break;
        }
        const std::string statement = text.substr(at, end - at);
        if (std::regex_search(statement, lambda)) {
            const auto line = std::count(text.begin(), text.begin() + long(at), '\n') + 1;
            std::cout << file.string() << ":" << line << ": lambda inside an awaited expression\n";
            ++found;
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const fs::path root = argv[1];
    const int expected = argc == 4 && std::string(argv[2]) == "--expect" ? std::stoi(argv[3]) : 0;
    // The project's source folders; a tree without any of them (the fixture) is scanned whole.
    std::vector<fs::path> dirs;
    for (const char* part : {"src", "platform", "host", "tests", "bench", "backend"}) {
        if (fs::is_directory(root / part))
            dirs.push_back(root / part);
    }
    const bool wholeTree = dirs.empty();
    if (wholeTree)
        dirs.push_back(root);
    int found = 0;
    for (const fs::path& dir : dirs) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")
                && (wholeTree || entry.path().string().find("coroutine_fixture") == std::string::npos))
                found += scan(entry.path());
        }
    }
    if (found != expected) {
        std::cout << found << " found, " << expected << " expected\n";
        return 1;
    }
    return 0;
}
