#pragma once

#include <vector>

// The index of the program's automation requests: every request name with its topic class, the unit
// that holds it and the error codes it answers. The start-up registration follows it: each unit's
// registration function runs once, in the order its first request appears here.
struct TComRequestCatalogueEntry {
    const char* Name;
    const char* TopicClass;
    const char* Unit;
    std::vector<int> Codes;
    void (*RegisterUnit)();
};

const std::vector<TComRequestCatalogueEntry>& ComRequestCatalogue();
