#pragma once

#include <functional>

namespace osys {
class Object;
} // namespace osys

// The object-information report "Информация, включаемая в отчет". The reports part installs the
// window that shows it; until one is installed the request opens nothing and is traced.
using TObjectReportOpener = std::function<void(osys::Object* object)>;
// An empty opener removes the installed one.
void SetObjectReportOpener(TObjectReportOpener opener);
void ShowObjectReport(osys::Object* object);
