// Checks the include rules between the layers of the code base:
//   platform/ never includes src/ or host/; host/ never includes src/;
//   src/core/ and src/widgets/ never include src/features/ or src/app/;
//   a feature never includes src/app/, and reaches another feature only through its facade headers;
//   project headers are named from the repository root ("src/…", "platform/…", "host/…").
// Every `#include "…"` of every source and header under platform/, src/ and host/ is checked.
//
//   layer_check <root>                     lists each offence as file:line: rule: include, exits 1 if any
//   layer_check <root> --expect <file>     passes only when the offences are exactly those listed
//                                          (one "file:line: rule" a line), so the check itself is tested
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The headers through which other features may reach a feature. Everything else in a feature's
// folder is private to it.
const std::map<std::string, std::vector<std::string>> kFacades = {
    {"auth", {"src/features/auth/account_action_menu.h"}},
    {"calendar", {"src/features/calendar/duty/duty_roster_actions.h"}},
    {"call", {"src/features/call/providers/call_state.h"}},
    {"leaves", {"src/features/leaves/leave_actions.h", "src/features/leaves/providers/leave_form_pickers.h"}},
    {"notifications", {"src/features/notifications/providers/system_notifs.h"}},
    {"tasks", {"src/features/tasks/providers/task_actions.h", "src/features/tasks/widgets/extension_request_sheet.h"}},
};

struct Offence {
    std::string file;
    int line;
    std::string rule;
    std::string include;
};

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// "src/features/<name>/…" -> "<name>", else "".
std::string featureOf(const std::string& path)
{
    const std::string prefix = "src/features/";
    if (!startsWith(path, prefix))
        return {};
    const auto slash = path.find('/', prefix.size());
    return slash == std::string::npos ? std::string() : path.substr(prefix.size(), slash - prefix.size());
}

// The rule that `file` breaks by including `inc`, or "" when the include is allowed.
std::string brokenRule(const std::string& file, const std::string& inc)
{
    // Root-relative paths keep every include's layer visible to this check (and to readers).
    const bool generated = inc.size() > 4 && inc.compare(inc.size() - 4, 4, ".moc") == 0;
    if (!generated && !startsWith(inc, "platform/") && !startsWith(inc, "src/") && !startsWith(inc, "host/"))
        return "include-not-root-relative";
    if (startsWith(file, "platform/")) {
        if (startsWith(inc, "src/") || startsWith(inc, "host/"))
            return "platform-includes-app";
        return {};
    }
    if (startsWith(file, "host/")) {
        if (startsWith(inc, "src/"))
            return "host-includes-module";
        return {};
    }
    if (startsWith(file, "src/core/") || startsWith(file, "src/widgets/")) {
        if (startsWith(inc, "src/features/"))
            return "core-includes-feature";
        if (startsWith(inc, "src/app/"))
            return "core-includes-app";
        return {};
    }
    const std::string feature = featureOf(file);
    if (!feature.empty()) {
        if (startsWith(inc, "src/app/"))
            return "feature-includes-app";
        const std::string other = featureOf(inc);
        if (!other.empty() && other != feature) {
            const auto facades = kFacades.find(other);
            if (facades == kFacades.end()
                || std::find(facades->second.begin(), facades->second.end(), inc) == facades->second.end())
                return "feature-includes-other-feature-internals";
        }
    }
    return {};
}

std::vector<Offence> scan(const fs::path& root)
{
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Offence> offences;
    for (const char* top : {"platform", "src", "host"}) {
        const fs::path dir = root / top;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".cc"))
                continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            int line = 0;
            while (std::getline(in, text)) {
                ++line;
                std::smatch m;
                if (!std::regex_search(text, m, includeLine))
                    continue;
                const std::string rule = brokenRule(file, m[1].str());
                if (!rule.empty())
                    offences.push_back({file, line, rule, m[1].str()});
            }
        }
    }
    std::sort(offences.begin(), offences.end(),
        [](const Offence& a, const Offence& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
    return offences;
}

// A facade that names no file would let a stale list pass unnoticed.
std::vector<std::string> missingFacades(const fs::path& root)
{
    std::vector<std::string> missing;
    for (const auto& [feature, headers] : kFacades)
        for (const auto& h : headers)
            if (!fs::is_regular_file(root / h))
                missing.push_back(h);
    return missing;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--expect")) {
        std::cerr << "usage: layer_check <root> [--expect <file>]\n";
        return 2;
    }
    const fs::path root = argv[1];
    const auto offences = scan(root);

    if (argc == 4) {
        std::set<std::string> expected, found;
        std::ifstream in(argv[3]);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                expected.insert(line);
        for (const auto& o : offences)
            found.insert(o.file + ":" + std::to_string(o.line) + ": " + o.rule);
        if (expected.empty()) {
            std::cerr << "no expected offences in " << argv[3] << "\n";
            return 1;
        }
        bool ok = true;
        for (const auto& e : expected)
            if (!found.count(e)) {
                std::cerr << "not reported: " << e << "\n";
                ok = false;
            }
        for (const auto& f : found)
            if (!expected.count(f)) {
                std::cerr << "reported wrongly: " << f << "\n";
                ok = false;
            }
        std::cout << (ok ? "the check rejects exactly the expected includes\n" : "");
        return ok ? 0 : 1;
    }

    int status = 0;
    for (const auto& h : missingFacades(root)) {
        std::cerr << "declared facade does not exist: " << h << "\n";
        status = 1;
    }
    for (const auto& o : offences)
        std::cerr << o.file << ":" << o.line << ": " << o.rule << ": #include \"" << o.include << "\"\n";
    if (!offences.empty()) {
        std::cerr << offences.size() << " include(s) break the layer rules (see ARCHITECTURE.md, Shape)\n";
        status = 1;
    }
    return status;
}
