#pragma once

#include <cstdint>

class TEventJournalManager;
class TSortamentEx;

// The hash of an instance's designation values: each value of `designationPropValue`, in list order,
// as a value record (the definition's defaults, the value, its display text) in one data stream. A
// value whose text cannot be made is left out.
uint64_t SortamentExValuesHash(TSortamentEx* instance);

// Another instance of the instance's sortament-material pair with the same typo-size and the same
// values hash, the first in the pair's order; none when there is none. The program installs it as the
// clipboard's duplicate check (FindDuplicateSortamentEx).
TSortamentEx* FindSortamentExDuplicate(TSortamentEx* instance);

// Writes the deletion record of an instance into the journal: the instance class's rights element,
// kind 3, its display value and the details naming the pair's material and sortament and the
// typo-size.
void WriteSortamentExEvent(TSortamentEx* instance, TEventJournalManager* journalManager);

// Installs the duplicate check (start-up).
void InstallSortamentExServices();
