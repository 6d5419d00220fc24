/*
 * Connects the catalogue to plug-in classification libraries. Loading binds a library's exported
 * functions, sends it "Open" and marks it loaded by a nonzero handle; the later calls go to the
 * library of the active routine. Libraries report keys, routines and filters by filling a shared
 * record and calling a static callback, which finds the engine through one global pointer, so an
 * engine must exist before anything is collected. Keys carry the routine's code in the catalogue
 * and lose it again on the way to the library.
 */
#include "Client/model/classification/ClassificationEngine.h"

#include "Client/base/DialogTools.h"
#include "Client/base/PluginLoader.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ExternalStorage.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/sql/SqlEngine.h"
#include "platform/system/AnsiCodec.h"

#include <QDebug>
#include <QDir>
#include <cmath>
#include <cstring>

namespace {

// The callbacks take no arguments, so this pointer is their only way to the engine. The engine
// constructed last holds it.
TClassificationEngine* globalEngine = nullptr;

const char* const kLegacyFolder = "Legacy_data";
// Upper bounds on the routines of one library and the filters of one routine, so that a library
// that keeps reporting cannot fill the model without end.
constexpr int kMaxRoutines = 1000;
constexpr int kMaxFilters = 10000;

// The first loaded library with an active routine wins; an active routine of a library that is not
// loaded does not count.
TClassificationRoutine* activeRoutineOf(const TClassificationDispatcher* dispatcher) {
    if (!dispatcher)
        return nullptr;
    for (TClassificationLibrary* library : dispatcher->GetLibraries())
        if (library->GetDllHandle() != 0 && library->GetActiveRoutine())
            return library->GetActiveRoutine();
    return nullptr;
}

} // namespace

// ---- the engine ----

TClassificationEngine::TClassificationEngine(TClassificationDispatcher* dispatcher)
    : dispatcher_(dispatcher) {
    keyRec_.callback = &TClassificationEngine::KeyCallback;
    globalEngine = this;
}

// Only the engine that is still published clears the pointer, so destroying an older one leaves
// its successor in place.
TClassificationEngine::~TClassificationEngine() {
    if (globalEngine == this)
        globalEngine = nullptr;
}

TClassificationEngine* TClassificationEngine::Instance() {
    return globalEngine;
}

// Puts the routine's code before the library's key: code "ABC" and key "12" give "ABC12". Without
// an active routine the result is empty, and KeyCallback then drops the key.
QString TClassificationEngine::QualifiedKey(const QString& libraryKey) const {
    const TClassificationRoutine* routine = activeRoutineOf(dispatcher_);
    return routine ? routine->GetCode() + libraryKey : QString();
}

// Undoes QualifiedKey by cutting the first three characters, so "ABC12" gives "12". This relies on
// routine codes of exactly three characters; the rest is limited to 255.
QString TClassificationEngine::LibraryKey(const QString& qualifiedKey) {
    return qualifiedKey.mid(3, 255);
}

// Two keys give "EXTKEY IN (?, ?)". The keys are appended to binds in the order of their marks, so
// the condition must stand in the statement after the marks of the values already there.
QString TClassificationEngine::KeyCondition(const QStringList& qualifiedKeys, QVariantList& binds) {
    // An empty IN list is not valid in standard SQL, so no keys become a condition that no row
    // meets.
    if (qualifiedKeys.isEmpty())
        return QStringLiteral("1=0");
    QStringList marks;
    for (const QString& key : qualifiedKeys) {
        marks << QStringLiteral("?");
        binds << key;
    }
    return QStringLiteral("EXTKEY IN (%1)").arg(marks.join(QStringLiteral(", ")));
}

TClassificationLibrary* TClassificationEngine::ActiveLibrary() const {
    const TClassificationRoutine* routine = activeRoutineOf(dispatcher_);
    return routine ? routine->GetClassificationLibrary() : nullptr;
}

// Runs one library call and returns the keys it reported through KeyCallback meanwhile. The list,
// the flag and the record belong to the engine, so one collection must end before the next begins.
QStringList TClassificationEngine::CollectKeys(const std::function<void(TClassificationKeyRec*)>& call) {
    collected_.clear();
    keysCapped_ = false;
    std::memset(keyRec_.key, 0, sizeof keyRec_.key);
    call(&keyRec_);
    if (keysCapped_)
        qWarning().noquote() << QStringLiteral("Classification library reported more than %1 keys; the rest "
                                               "are ignored")
                                    .arg(MaxKeys);
    QStringList out;
    out.swap(collected_);
    return out;
}

void TClassificationEngine::KeyCallback() {
    TClassificationEngine* e = globalEngine;
    if (!e)
        return;
    // Past the limit only the flag is set, so CollectKeys warns once after the call and not for
    // each surplus key.
    if (e->collected_.size() >= MaxKeys) {
        e->keysCapped_ = true;
        return;
    }
    const QString key = e->QualifiedKey(ClassificationFieldText(e->keyRec_.key));
    if (!key.isEmpty())
        e->collected_ << key;
}

// Takes over the routine the library has just written into the record and remembers it as the
// owner of the filters that follow, so a library must report a routine before its filters.
void TClassificationEngine::RoutineCallback() {
    TClassificationEngine* e = globalEngine;
    if (!e || !e->infoLibrary_ || !e->routineRec_)
        return;
    if (e->infoLibrary_->GetRoutines().Count() >= kMaxRoutines) {
        // Without this the filters of the ignored routine would be added to the one reported
        // before it.
        e->currentRoutine_ = nullptr;
        return;
    }
    TClassificationRoutine* routine =
        e->infoLibrary_->EnsureRoutine(ClassificationFieldText(e->routineRec_->code));
    routine->SetName(ClassificationFieldText(e->routineRec_->name));
    routine->SetAbility(e->routineRec_->ability);
    e->currentRoutine_ = routine;
}

void TClassificationEngine::FilterCallback() {
    TClassificationEngine* e = globalEngine;
    if (!e || !e->currentRoutine_ || !e->filterRec_)
        return;
    if (e->currentRoutine_->GetFilters().Count() >= kMaxFilters)
        return;
    TClassificationFilter* filter =
        e->currentRoutine_->EnsureFilter(ClassificationFieldText(e->filterRec_->code));
    filter->SetName(ClassificationFieldText(e->filterRec_->name));
}

// ---- libraries ----

bool LoadClassificationLibrary(TClassificationLibrary* library) {
    if (!library)
        return false;
    if (library->GetDllHandle() != 0)
        return true;
    TClassificationDispatcher* dispatcher = library->GetDispatcher();
    // One library is loaded at a time within a dispatcher. The others go before the new one is
    // tried, so a failed load leaves none loaded.
    if (dispatcher)
        for (TClassificationLibrary* other : dispatcher->GetLibraries())
            UnloadClassificationLibrary(other);
    const QString folder =
        dispatcher ? dispatcher->GetPath() : PluginFolder(QString::fromLatin1(kLegacyFolder));
    const int handle = LoadPlugin(folder, library->GetFileName());
    if (handle == 0)
        return false;

    // The entry points are gathered in a local and stored only after "Open" succeeds, so a failed
    // load never leaves the library with pointers into an unloaded plug-in.
    TClassificationEntryPoints e;
    // The cast takes its type from the member, and nothing checks it against the export, so member
    // and name must be paired correctly by hand.
    auto bind = [handle](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(PluginSymbol(handle, name));
        return entry != nullptr;
    };
    QStringList missing;
    // Every required name is looked up before any is judged, so the warning can list all that are
    // missing at once.
    const std::pair<bool, const char*> required[] = {
        {bind(e.dllGetLibraryInfo, "GetLibraryInfo"), "GetLibraryInfo"},
        {bind(e.dllGetKeyList, "GetKeyList"), "GetKeyList"},
        {bind(e.dllExecuteCommand, "ExecuteCommand"), "ExecuteCommand"},
        {bind(e.dllExistsObject, "ExistsObject"), "ExistsObject"},
        {bind(e.dllReadMember, "ReadMember"), "ReadMember"},
        {bind(e.dllReadObject, "ReadObject"), "ReadObject"},
        {bind(e.dllGetDesignationAndClassID, "GetDesignationAndClassID"), "GetDesignationAndClassID"}};
    for (const auto& [bound, name] : required)
        if (!bound)
            missing << QString::fromLatin1(name);
    // These five may be absent and then stay null, so callers test them first: without Validate a
    // value is accepted, without CanCreateObject creation is denied.
    bind(e.dllSetValue, "SetValue");
    bind(e.dllCreateObject, "CreateObject");
    bind(e.dllCanCreateObject, "CanCreateObject");
    bind(e.dllDeleteObject, "DeleteObject");
    bind(e.dllValidate, "Validate");
    if (!missing.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Classification library \"%1\" lacks %2; not loaded")
                                    .arg(library->GetFileName(), missing.join(QStringLiteral(", ")));
        UnloadPlugin(handle);
        return false;
    }
    bool opened = false;
    try {
        opened = e.dllExecuteCommand("Open", "", 0) != 0;
    } catch (const platform::sql::SqlError&) {
        UnloadPlugin(handle);
        throw; // the library read the catalogue and was turned down: no library that does not open
    } catch (...) {
        // Any other exception counts as a refusal and takes the same path as a zero answer.
        opened = false;
    }
    if (!opened) {
        qWarning().noquote() << QStringLiteral("Classification library \"%1\" refused \"Open\"; not loaded")
                                    .arg(library->GetFileName());
        UnloadPlugin(handle);
        return false;
    }
    library->entryPoints = e;
    library->SetDllHandle(handle);
    return true;
}

void UnloadClassificationLibrary(TClassificationLibrary* library) {
    if (!library || library->GetDllHandle() == 0)
        return;
    // The handle and entry points are copied and the library is cleared before "Close" is sent, so
    // it already counts as unloaded during that call and stays so if the call throws.
    const int handle = library->GetDllHandle();
    const TClassificationEntryPoints e = library->entryPoints;
    library->entryPoints = {};
    library->SetDllHandle(0);
    // The destructor unloads the plug-in after "Close" has returned, and also when it throws.
    struct Unload {
        int handle;
        ~Unload() { UnloadPlugin(handle); }
    } unload{handle};
    if (e.dllExecuteCommand)
        e.dllExecuteCommand("Close", "", 0);
}

// Asks a library for its routines and filters. They arrive in RoutineCallback and FilterCallback
// while the call runs, and the two records live only that long.
void CallLibraryInfo(TClassificationLibrary* library) {
    TClassificationEngine* engine = TClassificationEngine::Instance();
    if (!engine || !library || library->GetDllHandle() == 0 || !library->entryPoints.dllGetLibraryInfo)
        return;
    auto routine = std::make_unique<TClassificationRoutineRec>();
    auto filter = std::make_unique<TClassificationFilterRec>();
    routine->callback = &TClassificationEngine::RoutineCallback;
    filter->callback = &TClassificationEngine::FilterCallback;
    engine->infoLibrary_ = library;
    engine->routineRec_ = routine.get();
    engine->filterRec_ = filter.get();
    // Declared after the records, so it is destroyed before them: the engine's pointers are
    // cleared while the records still exist, also on an exception, and a later callback finds null
    // and returns.
    struct Forget {
        TClassificationEngine* e;
        ~Forget() {
            e->infoLibrary_ = nullptr;
            e->routineRec_ = nullptr;
            e->filterRec_ = nullptr;
            e->currentRoutine_ = nullptr;
        }
    } forget{engine};
    library->entryPoints.dllGetLibraryInfo(routine.get(), filter.get());
}

// False means either that no library is active or that the library answered zero; callers cannot
// tell these apart.
bool ExecuteLibraryCommand(const QString& command, const QString& argument, qint32 number) {
    TClassificationEngine* engine = TClassificationEngine::Instance();
    TClassificationLibrary* library = engine ? engine->ActiveLibrary() : nullptr;
    if (!library || !library->entryPoints.dllExecuteCommand)
        return false;
    // The converted strings are temporaries that live until the call returns, so the library must
    // copy what it wants to keep.
    return library->entryPoints.dllExecuteCommand(ClassificationAnsi(command).constData(),
                                                  ClassificationAnsi(argument).constData(), number) != 0;
}

void ApplyClassifierFilter(TClassificationDispatcher* dispatcher) {
    TClassificationRoutine* routine = activeRoutineOf(dispatcher);
    if (!routine)
        return;
    // Filters that are off are sent too, so that the library drops those it had on. The commands
    // go to the engine's active library, so the dispatcher should be the one the engine was made
    // with.
    for (TClassificationFilter* filter : routine->GetFilters())
        ExecuteLibraryCommand(filter->GetActive() ? QStringLiteral("SetFilterOn")
                                                  : QStringLiteral("SetFilterOff"),
                              filter->GetCode(), 0);
}

bool ValidateExternalValue(const QString& className, const QString& key, const QString& value,
                           QString& message) {
    TClassificationEngine* engine = TClassificationEngine::Instance();
    TClassificationLibrary* library = engine ? engine->ActiveLibrary() : nullptr;
    // With nobody to ask, the value passes and message stays as it was.
    if (!library || !library->entryPoints.dllValidate)
        return true;
    Q_UNUSED(className); // the library is handed no class name here
    const char* text = nullptr;
    const bool ok = library->entryPoints.dllValidate(
                        nullptr, ClassificationAnsi(TClassificationEngine::LibraryKey(key)).constData(),
                        ClassificationAnsi(value).constData(), &text) != 0;
    // The text is read after the call, so it must outlive it. At most 4096 bytes are taken, which
    // bounds a text without a terminator, and the message is set even when the value is valid.
    if (text)
        message = platform::fromAnsi(QByteArray(text, int(strnlen(text, 4096))));
    return ok;
}

bool CanCreateExternalObject(const QString& className, const QString& key) {
    TClassificationEngine* engine = TClassificationEngine::Instance();
    TClassificationLibrary* library = engine ? engine->ActiveLibrary() : nullptr;
    // Unlike validation, the answer without a library is no.
    if (!library || !library->entryPoints.dllCanCreateObject)
        return false;
    return library->entryPoints.dllCanCreateObject(
               ClassificationAnsi(className).constData(),
               ClassificationAnsi(TClassificationEngine::LibraryKey(key)).constData()) != 0;
}

// ---- leaves ----

namespace {
bool leafClassIs(const TClassificationLeaf* leaf, const char* name) {
    return leaf && leaf->GetExtClassID().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}
} // namespace

bool ClassificationLeafIsMaterial(const TClassificationLeaf* leaf) {
    return leafClassIs(leaf, "MATERIAL");
}

bool ClassificationLeafIsSortamentEx(const TClassificationLeaf* leaf) {
    return leafClassIs(leaf, "SORTAMENTEX");
}

// A leaf with an empty class id counts as other; a null leaf is of no kind.
bool ClassificationLeafIsOther(const TClassificationLeaf* leaf) {
    return leaf && !ClassificationLeafIsMaterial(leaf) && !ClassificationLeafIsSortamentEx(leaf);
}

// Brings the leaf's link to a catalogue object into line with its class. A material leaf linked to
// a sortament instance is moved to that instance's material, an other leaf loses its link, and a
// sortament instance leaf is left alone.
void CheckClassificationLeafType(TClassificationLeaf* leaf, bool silent) {
    if (!leaf || !leaf->GetProtoType())
        return;
    QString message;
    if (ClassificationLeafIsMaterial(leaf)) {
        if (auto* instance = osys::codeCast<TSortamentEx>(leaf->GetProtoType())) {
            const TSortamentMaterial* link = instance->GetSortamentMaterial();
            // An instance without a sortament-material link leaves the leaf with no object at all.
            leaf->SetProtoType(link ? link->GetMaterial() : nullptr);
            message = QStringLiteral("Смена типа объекта.");
        }
    } else if (ClassificationLeafIsOther(leaf)) {
        leaf->SetProtoType(nullptr);
        message = QStringLiteral("Смена типа объекта.\nСвязь с объектом справочника удалена.");
    }
    // Silent suppresses only the warning; the link has been changed by now.
    if (!message.isEmpty() && !silent)
        ShowWarning(message);
}

// The size bounds the search for the terminator, so a field filled to its last byte is read whole
// and not beyond.
QString ClassificationFieldText(const char* field, size_t size) {
    return platform::fromAnsi(QByteArray(field, int(strnlen(field, size))));
}

QByteArray ClassificationAnsi(const QString& text) {
    return platform::toAnsi(text);
}

QString ExternalKeyName(const QString& key) {
    return QStringLiteral("EK_") + key;
}

// Counts the nodes that have no parent group. The expression starts from the class, so no context
// object is passed.
int EvaluateClassificationRoots(osys::ocl::Evaluator& evaluator) {
    const osys::ocl::Result roots =
        evaluator.evaluate(QStringLiteral("ClassificationNode.allInstances->select(partOfG=nil)"), nullptr);
    return roots.objects().count();
}
