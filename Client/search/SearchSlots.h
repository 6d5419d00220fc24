#pragma once
// The search window as others open it without reaching into its folder.

#include <functional>

class TqorSearch;
namespace osys {
class ObjectList;
}

// The search window over a search its caller built, ran and keeps, shown modally: the objects the
// user chose with "Выбрать" are put into chosen. Empty until the search windows are registered.
using TSearchPicker = std::function<void(TqorSearch& search, osys::ObjectList& chosen)>;
TSearchPicker& SearchPicker();
