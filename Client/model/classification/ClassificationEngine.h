#pragma once

#include "Client/model/classification/ClassificationLibraryAbi.h"

#include <QStringList>
#include <QVariantList>
#include <cstring>
#include <functional>

class TClassificationDispatcher;
class TClassificationLibrary;
class TClassificationLeaf;
namespace osys {
namespace ocl {
class Evaluator;
}
class ExternalStorage;
class Object;
class ObjectSpace;
} // namespace osys

// The engine between the catalogue and a classification library (a plug-in of the program's
// "Legacy_data" folder, Client/base/PluginLoader.h): loads and unloads libraries, reads their routines
// and filters, sends commands, and answers the outside storage of the six classification classes.
// One per process: made for a dispatcher, which owns it; the last one made is the global engine
// until it is freed. Main thread only; the library calls back synchronously.
class TClassificationEngine {
public:
    explicit TClassificationEngine(TClassificationDispatcher* dispatcher);
    ~TClassificationEngine();
    TClassificationEngine(const TClassificationEngine&) = delete;
    TClassificationEngine& operator=(const TClassificationEngine&) = delete;

    static TClassificationEngine* Instance();
    TClassificationDispatcher* Dispatcher() const { return dispatcher_; }

    // The active routine's code followed by the library key; empty when no routine is active.
    QString QualifiedKey(const QString& libraryKey) const;
    // The qualified key without its routine code, at most 255 characters.
    static QString LibraryKey(const QString& qualifiedKey);

    // The condition over stored elements for a set of qualified keys, "EXTKEY IN (?, ?)", with the
    // keys as its bound values ("1=0" for none).
    static QString KeyCondition(const QStringList& qualifiedKeys, QVariantList& binds);

    // The loaded library of the active routine; null when none.
    TClassificationLibrary* ActiveLibrary() const;

    // Runs a library call that reports keys through the engine's key record; answers them qualified,
    // empty ones left out, at most MaxKeys.
    QStringList CollectKeys(const std::function<void(TClassificationKeyRec*)>& call);
    static constexpr int MaxKeys = 100000;

    // The keys whose ids the internal-key statement asks for now.
    const QStringList& PendingKeys() const { return pendingKeys_; }
    void SetPendingKeys(const QStringList& keys) { pendingKeys_ = keys; }

private:
    static void KeyCallback();
    static void RoutineCallback();
    static void FilterCallback();
    friend void CallLibraryInfo(TClassificationLibrary* library);

    TClassificationDispatcher* dispatcher_;
    TClassificationKeyRec keyRec_{};
    QStringList collected_;
    bool keysCapped_ = false;
    QStringList pendingKeys_;
    // While GetLibraryInfo runs.
    TClassificationLibrary* infoLibrary_ = nullptr;
    TClassificationRoutineRec* routineRec_ = nullptr;
    TClassificationFilterRec* filterRec_ = nullptr;
    class TClassificationRoutine* currentRoutine_ = nullptr;
};

// The dispatcher's path (the program's folder + "Legacy_data/") and enabled flag, and the handlers
// of the six classes in the dispatcher's outside storage (`bephed`, which must be set).
void SetupClassificationPersistence(TClassificationDispatcher* dispatcher);

// Loads the library (closing the others of its dispatcher), binds its exports and opens it; false,
// traced, with nothing loaded, when the file name is not a bare name, the file cannot be loaded, a
// required export is missing or "Open" answers false or raises. True at once when loaded already.
bool LoadClassificationLibrary(TClassificationLibrary* library);
// "Close", then unloads; nothing for a library not loaded.
void UnloadClassificationLibrary(TClassificationLibrary* library);
// Reads the routines and filters of a loaded library into the model.
void CallLibraryInfo(TClassificationLibrary* library);
// "SetFilterOn"/"SetFilterOff" for every filter of the dispatcher's active routine.
void ApplyClassifierFilter(TClassificationDispatcher* dispatcher);
// The command through the active library; false when no routine is active.
bool ExecuteLibraryCommand(const QString& command, const QString& argument, qint32 number);
// The library's verdict on a value and its message; true, message untouched, without an active
// routine or without the export.
bool ValidateExternalValue(const QString& className, const QString& key, const QString& value,
                           QString& message);
// False without an active routine or without the export.
bool CanCreateExternalObject(const QString& className, const QString& key);
// Every node of the tree is read again from the library on its next use.
void ReloadClassificationTree(osys::ObjectSpace& space);
// The stored element is read again: its row, and at once what the library holds of it; nothing for one
// never stored. Raises the object system's error when it has unsaved changes.
void ReloadClassificationElement(osys::Object* element);

bool ClassificationLeafIsMaterial(const TClassificationLeaf* leaf);
bool ClassificationLeafIsSortamentEx(const TClassificationLeaf* leaf);
bool ClassificationLeafIsOther(const TClassificationLeaf* leaf);
// After the leaf's outside class changed: a sortament instance behind a "MATERIAL" leaf gives way
// to its material; a class that is neither removes the link. The message is a warning unless silent.
void CheckClassificationLeafType(TClassificationLeaf* leaf, bool silent);

// A text field of a library record, read up to its size: a library may fill it without the
// terminating zero. Windows-1251.
QString ClassificationFieldText(const char* field, size_t size);
template <size_t N> QString ClassificationFieldText(const char (&field)[N]) {
    return ClassificationFieldText(field, N);
}
// A text as handed to the library.
QByteArray ClassificationAnsi(const QString& text);

// "EK_" followed by the key.
QString ExternalKeyName(const QString& key);

// The root nodes of the classification evaluated anew, after the library's filters or an element's
// values changed what it answers ("ClassificationNode.allInstances->select(partOfG=nil)"); how many.
int EvaluateClassificationRoots(osys::ocl::Evaluator& evaluator);
