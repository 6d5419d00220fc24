#include "testsupport/main/TestSelection.h"

#include <algorithm>
#include <map>
#include <set>

namespace vdtest {

namespace {

bool MatchesPattern(const char* name, const char* pattern) {
    // Iterative glob with one backtrack point: linear enough for test names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '?' || (*pattern && *pattern != '*' && *pattern == *name)) {
            ++name;
            ++pattern;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool MatchesAny(const std::string& name, const std::string& patterns) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(':', start);
        if (end == std::string::npos)
            end = patterns.size();
        if (MatchesPattern(name.c_str(), patterns.substr(start, end - start).c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

// The compiler spells a file as the build named it: relative to the source root where the build maps the
// root away, otherwise in full or relative to the build folder ("../tests/..."), which then ends in the
// relative path at a folder boundary.
bool IsProgramFile(const std::string& file, const std::vector<std::string>& files) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& own) {
        if (file == own)
            return true;
        return file.size() > own.size() && file.compare(file.size() - own.size(), own.size(), own) == 0 &&
               file[file.size() - own.size() - 1] == '/';
    });
}

} // namespace

bool MatchesTestFilter(const std::string& fullName, const std::string& filter) {
    const size_t dash = filter.find('-');
    const std::string positive = filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    if (!positive.empty() && !MatchesAny(fullName, positive))
        return false;
    return negative.empty() || !MatchesAny(fullName, negative);
}

TestSelection SelectProgramTests(const std::vector<RegisteredTest>& tests,
                                 const std::vector<std::string>& files, const std::string& userFilter) {
    struct Entry {
        const RegisteredTest* test;
        std::string fullName;
        bool own;    // defined in FILES
        bool chosen; // and passes the user's filter
    };
    std::vector<Entry> entries;
    std::map<std::string, std::string> own; // full name -> its file in FILES
    for (const RegisteredTest& test : tests) {
        Entry entry{&test, test.suite + "." + test.name, IsProgramFile(test.file, files), false};
        entry.chosen = entry.own && MatchesTestFilter(entry.fullName, userFilter);
        if (entry.own)
            own.emplace(entry.fullName, test.file);
        entries.push_back(std::move(entry));
    }
    TestSelection selection;
    if (own.empty()) {
        selection.error = "no test is defined in the given files";
        return selection;
    }
    // The filter names tests: one name in two programs would run in both.
    for (const Entry& entry : entries) {
        auto mine = own.find(entry.fullName);
        if (mine != own.end() && !entry.own) {
            selection.error =
                entry.fullName + " is defined in " + mine->second + " and in " + entry.test->file +
                ", which belongs to another program of the group: give one of them another name";
            return selection;
        }
    }
    // A suite whose every test is chosen is named as a whole: the filter GoogleTest prints stays short.
    std::map<std::string, std::pair<int, int>> suites; // suite -> (chosen tests, all tests)
    for (const Entry& entry : entries) {
        auto& [chosen, all] = suites[entry.test->suite];
        ++all;
        chosen += entry.chosen;
    }
    std::set<std::string> named;
    for (const Entry& entry : entries) {
        const auto& [chosen, all] = suites[entry.test->suite];
        const std::string pattern = chosen == all  ? entry.test->suite + ".*"
                                    : entry.chosen ? entry.fullName
                                                   : std::string();
        if (!pattern.empty() && named.insert(pattern).second)
            selection.filter += (selection.filter.empty() ? "" : ":") + pattern;
    }
    if (selection.filter.empty())
        selection.filter = "-*"; // nothing passes, as a filter that matches no test of a program
    return selection;
}

} // namespace vdtest
