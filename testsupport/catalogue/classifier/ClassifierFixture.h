#pragma once

// What the tests ask of a loaded test library (ClassifierFixture.cpp) beyond the library exports.

#include "Client/base/PluginLoader.h"
#include "Client/model/BusinessClasses.h"

#include <QStringList>

namespace testsupport {

// A fixture export of the library, null when it is not loaded.
template <class Fn> Fn classifierExport(const TClassificationLibrary* library, const char* name) {
    return reinterpret_cast<Fn>(PluginSymbol(library->GetDllHandle(), name));
}

// The calls the library recorded, one per line ("SetValue ClassificationNode 2 Renamed").
inline QStringList classifierCalls(const TClassificationLibrary* library) {
    auto calls = classifierExport<const char* (*)()>(library, "FixtureCalls");
    return calls ? QString::fromUtf8(calls()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

inline void resetClassifierCalls(const TClassificationLibrary* library) {
    if (auto reset = classifierExport<void (*)()>(library, "FixtureReset"))
        reset();
}

} // namespace testsupport
