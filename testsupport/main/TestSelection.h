#pragma once

#include <string>
#include <vector>

// Several test programs' units are linked into one executable (a test group) to compile them in shared
// batches; ctest still runs each program on its own, naming the program's source files. The tests of
// those files are picked here from everything the executable registered.
namespace vdtest {

struct RegisteredTest {
    std::string suite;
    std::string name;
    std::string file; // as the compiler spelled the test's file (relative to the source root)
};

struct TestSelection {
    std::string filter; // a GoogleTest filter naming exactly the chosen tests
    std::string error;  // why the program's tests cannot be told apart; empty when they can
};

// True when FULL_NAME ("Suite.Name") passes the GoogleTest filter FILTER ("positive[-negative]",
// patterns separated by ':', '*' and '?' wildcards; an empty positive part passes every name).
bool MatchesTestFilter(const std::string& fullName, const std::string& filter);

// The tests defined in FILES (paths relative to the source root) that also pass USER_FILTER. A test
// name defined both in FILES and elsewhere is an error: the filter could not tell the two apart. (Two
// programs' suites of one name with different fixtures fail on their own: GoogleTest requires one
// fixture class per suite.)
TestSelection SelectProgramTests(const std::vector<RegisteredTest>& tests,
                                 const std::vector<std::string>& files, const std::string& userFilter);

} // namespace vdtest
