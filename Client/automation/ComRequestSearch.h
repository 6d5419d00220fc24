#pragma once

// "Search": the catalogue's search for an automation client, from a saved search ("xml") or from
// numbered codes (the kind of object, the tree node to search under, a list of conditions); it
// answers the objects found, or those the user picks in the search window, each with the extra
// values the client named ("RequiredAttributes"). The request stops at its first parameter error;
// conditions that cannot be read are skipped.

namespace comsearch {
// More names in "RequiredAttributes", or more conditions, are refused (error 4).
inline constexpr int MaxRequiredAttributes = 64;
inline constexpr int MaxConditions = 200;
} // namespace comsearch

// The search type of a numbered "SearchType" and the context type of "SearchContext".
int SearchTypeOfCode(int code);
int SearchContextOfCode(int code);

// Registers the topic (called from RegisterComRequestTopics).
void RegisterComRequestSearch();
