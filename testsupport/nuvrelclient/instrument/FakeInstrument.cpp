// A stand-in for the CAD system's instrument library. Its tester answers each insertion by the next
// word of the environment variable NV_FAKE_TESTER_ANSWERS (taken in turn, the last one repeating):
// "ok", "error:<number>" (inserted, with an error) or "refuse" (not insertable); and appends each
// method file it was given as a line to the file NV_FAKE_TESTER_LOG.
#include "nuvrelclient/ui/InstrumentTester.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FakeTester : NvTester {
    std::vector<std::string> answers;
    size_t next = 0;
};

void insertReply(NvTester* self, const char*, const char* methodFile, NvTesterResult* result) {
    auto* t = static_cast<FakeTester*>(self);
    if (const char* log = std::getenv("NV_FAKE_TESTER_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", methodFile);
            std::fclose(f);
        }
    }
    const std::string answer =
        t->answers.empty() ? "ok" : t->answers[std::min(t->next, t->answers.size() - 1)];
    ++t->next;
    result->status = 0;
    result->errorNumber = 0;
    result->errorText[0] = 0;
    if (answer == "refuse") {
        result->status = 1;
    } else if (answer.rfind("error:", 0) == 0) {
        result->errorNumber = std::atoi(answer.c_str() + 6);
        std::snprintf(result->errorText, sizeof result->errorText, "fault %d", result->errorNumber);
    }
}

void release(NvTester* self) {
    delete static_cast<FakeTester*>(self);
}

} // namespace

extern "C" __attribute__((visibility("default"))) NvTester* GetITester() {
    auto* t = new FakeTester;
    t->InsertReply = insertReply;
    t->Release = release;
    if (const char* words = std::getenv("NV_FAKE_TESTER_ANSWERS")) {
        std::string all = words;
        size_t start = 0;
        while (start <= all.size()) {
            const size_t comma = all.find(',', start);
            t->answers.push_back(
                all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return t;
}
