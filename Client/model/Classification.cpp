// The outside classification: the dispatcher, its libraries, routines and filters, and the elements'
// own operations. The library work itself is the engine's (Client/tools/ClassificationEngine.h).
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "platform/sql/SqlEngine.h"

#include <QDebug>

// The Ensure look-ups compare in code: a file name or a code is a value, never part of a query text.
namespace {
// The first item of the list whose key (read by `key`) is the text; made by `make` when none is.
template <class List, class Key, class Make>
auto ensureIn(List list, Key key, const QString& text, Make make) {
    for (auto* item : list)
        if ((item->*key)() == text)
            return item;
    auto* item = list.AddNew();
    make(item);
    return item;
}
} // namespace

TClassificationLibrary* TClassificationDispatcher::EnsureLibrary(const QString& AFileName) {
    return ensureIn(GetLibraries(), &TClassificationLibrary::GetFileName, AFileName,
                    [&](TClassificationLibrary* library) {
                        library->SetFileName(AFileName);
                        library->SetDllHandle(0);
                    });
}

bool TClassificationDispatcher::CanCreateObject(const QString& Expression, const QString& ExternalKey) {
    return CanCreateExternalObject(Expression, ExternalKey);
}

bool TClassificationDispatcher::ValidateValue(const QString& Expression, const QString& ExternalKey,
                                              const QString& Data, QString& Constraints) {
    return ValidateExternalValue(Expression, ExternalKey, Data, Constraints);
}

void TClassificationDispatcher::ApplyFilters() {
    ApplyClassifierFilter(this);
}

bool TClassificationLibrary::Open() {
    return LoadClassificationLibrary(this);
}

void TClassificationLibrary::Close() {
    UnloadClassificationLibrary(this);
}

void TClassificationLibrary::Refresh() {
    CallLibraryInfo(this);
}

TClassificationRoutine* TClassificationLibrary::EnsureRoutine(const QString& ACode) {
    return ensureIn(GetRoutines(), &TClassificationRoutine::GetCode, ACode,
                    [&](TClassificationRoutine* routine) {
                        routine->SetCode(ACode);
                        routine->SetName(QStringLiteral("[unknown]"));
                    });
}

TClassificationFilter* TClassificationRoutine::EnsureFilter(const QString& ACode) {
    return ensureIn(GetFilters(), &TClassificationFilter::GetCode, ACode, [&](TClassificationFilter* filter) {
        filter->SetCode(ACode);
        filter->SetName(QStringLiteral("[unknown]"));
        filter->SetActive(false);
    });
}

// In use when its library is loaded and has chosen it.
void TClassificationRoutine::DeriveActive(osys::DeriveContext& ctx) {
    ctx.subscribePath(QStringLiteral("classificationLibrary.activeRoutine"));
    ctx.subscribePath(QStringLiteral("classificationLibrary.active"));
    const TClassificationLibrary* library = GetClassificationLibrary();
    ctx.setValue(
        osys::Value::boolean(library && library->GetActive() && library->GetActiveRoutine() == this));
}

// Switching a routine on closes every library of the dispatcher and opens this one, so at most one
// library is loaded and one routine active; a library that fails to open leaves it inactive.
void TClassificationRoutine::ReverseDeriveActive(const osys::Value& value) {
    TClassificationLibrary* library = GetClassificationLibrary();
    if (!library)
        return;
    if (!value.asBoolean()) {
        library->Close();
        library->SetActiveRoutine(nullptr);
        return;
    }
    if (TClassificationDispatcher* dispatcher = library->GetDispatcher())
        for (TClassificationLibrary* other : dispatcher->GetLibraries()) {
            try {
                other->Close();
                other->SetActiveRoutine(nullptr);
            } catch (const platform::sql::SqlError&) {
                throw;
            } catch (const std::exception& e) {
                qWarning().noquote() << QStringLiteral("Closing classification library \"%1\" failed: %2")
                                            .arg(other->GetFileName(), QString::fromUtf8(e.what()));
            } catch (...) {
                qWarning().noquote() << QStringLiteral("Closing classification library \"%1\" failed")
                                            .arg(other->GetFileName());
            }
        }
    library->Open();
    library->SetActiveRoutine(this);
}

void TClassificationLeaf::ValidateClassID(bool Silent) {
    CheckClassificationLeafType(this, Silent);
}

TExternalEnum* TExternalPropDef::GetItemByValue(const QString& AItemValue) {
    const QString wanted = AItemValue.toLower();
    for (TExternalEnum* item : GetExternalEnum())
        if (item->GetValue().toLower().localeAwareCompare(wanted) == 0)
            return item;
    return nullptr;
}

void TClassificationElement::completeCreate() {}
