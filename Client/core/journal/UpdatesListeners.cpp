/*
 * Compares a watched object before and after an edit and writes the differences as journal
 * records. A listener keeps two parallel text lists, one slot per watched attribute, and members
 * that do the same for the elements of linked lists. SetObject has to run first, because it sizes
 * the lists and creates the members; Snapshot then fills the before side, and Finish reads the
 * after side, compares and clears both. Subclasses answer for their own slot numbers and pass the
 * rest to their base, so BuildWatchList, ValueText and ChangeText have to agree on the numbering.
 * UpdatesListenerClassFor picks the listener from the object's class.
 */
#include "Client/core/journal/UpdatesListeners.h"

#include "Client/base/Localization.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/core/journal/ObjectHashes.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/Designations.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QCoreApplication>
#include <QSet>

namespace {

// Elements of the watched lists are read from the database in blocks of this size.
constexpr int kFetchBlock = 250;

// A change text: the first "%1" is the old text, the second the new one.
QString Change(const char* pattern, const QString& before, const QString& after) {
    // Both texts go in through one arg call, so a "%2" inside the old text stays as it is; with
    // chained calls it would be replaced by the new text.
    return QString::fromUtf8(pattern).arg(before, after);
}

QString PathOf(TAbsTreeElement* element) {
    return element ? element->GetPathDisplayValue() : QString();
}

// The cast turns a null object into null, so callers can pass an unset link and get an empty text.
QString DisplayValueOf(osys::Object* object) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? root->GetDisplayValue() : QString();
}

// The evaluator belongs to the object's space. The result is null when the space has no evaluator
// of this kind, and element texts and keys then stay empty.
osys::ocl::Evaluator* EvaluatorOf(osys::Object* object) {
    return object ? dynamic_cast<osys::ocl::Evaluator*>(object->space().derivationEvaluator()) : nullptr;
}

// Walks from the class itself up through its bases, so a subclass matches the name of its
// ancestor; a null class matches nothing.
bool IsKindOf(const osys::ClassInfo* cls, const char* name) {
    const QString wanted = QString::fromUtf8(name);
    for (const osys::ClassInfo* c = cls; c; c = c->base)
        if (c->name.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Looks at the class's own name only; unlike IsKindOf, a subclass does not match.
bool IsClass(const osys::ClassInfo* cls, const char* name) {
    return cls && cls->name.compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- listener ----

TEventJournalUpdatesListener::TEventJournalUpdatesListener(TEventJournalManager& manager, bool active,
                                                           bool newObject)
    : Active(active), Tracked(!newObject), manager_(manager) {}

TEventJournalUpdatesListener::~TEventJournalUpdatesListener() = default;

// The order matters: BuildWatchList inspects the object, so the pointer is stored first, and After
// is copied from the sized Before so that both have the same number of slots. The build steps are
// virtual, so this cannot be called from the base constructor without missing the overrides.
void TEventJournalUpdatesListener::SetObject(osys::Object* object) {
    object_ = object;
    BuildWatchList();
    After = Before;
    BuildMembers();
}

void TEventJournalUpdatesListener::BuildWatchList() {
    Before.clear();
    After.clear();
}

void TEventJournalUpdatesListener::BuildMembers() {
    Members.clear();
}

// End of the chain for a slot that no subclass answers: the text is empty on both sides, so Finish
// sees no change there.
QString TEventJournalUpdatesListener::ValueText(int) {
    return {};
}

QString TEventJournalUpdatesListener::ChangeText(int) {
    return {};
}

// The object's text is read when the record is written, at the end of the edit, so a renamed
// object is recorded under its new name.
void TEventJournalUpdatesListener::WriteRecord(int code, const QString& details) {
    TEventRecord record;
    record.Kind = Kind;
    record.Code = code;
    record.Object = ObjectText(object_);
    record.Details = details;
    manager_.Write(record);
}

// Fills only the before side. The slots hold texts, not references into the object, so the edit
// that follows cannot alter them.
void TEventJournalUpdatesListener::Snapshot() {
    for (int i = 0; i < Before.size(); ++i)
        Before[i] = ValueText(i);
    for (const auto& member : Members)
        member->Collect(member->Before);
}

// A new object has nothing to compare with, so it gets a single record with code 2 and its
// details. For a tracked object the members write their records first, then all changed attributes
// share one record with code 4: a rename together with a move to another group gives one record of
// two lines.
void TEventJournalUpdatesListener::Finish() {
    if (!Tracked) {
        WriteRecord(2, DetailsText(object_));
        Forget();
        return;
    }
    // Each member has to collect its after side before it compares; Compare empties both lists
    // when it is done.
    for (const auto& member : Members) {
        member->Collect(member->After);
        member->Compare();
    }
    QString lines;
    for (int i = 0; i < After.size(); ++i) {
        After[i] = ValueText(i);
        // value(i) returns an empty text for a missing index instead of failing, should Before be
        // shorter than After.
        if (Before.value(i) != After[i])
            lines += ChangeText(i) + QLatin1Char('\n');
    }
    // An edit that left the attributes as they were writes no record here.
    if (!lines.isEmpty())
        WriteRecord(4, lines);
    Forget();
}

// Clears the texts but keeps the slots, so the lists retain the length SetObject gave them and can
// be filled again. The members drop their entries altogether, and with them the object pointers.
void TEventJournalUpdatesListener::Forget() {
    for (const auto& member : Members)
        member->Forget();
    for (QString& text : Before)
        text.clear();
    for (QString& text : After)
        text.clear();
}

// ---- member ----

TEventJournalUpdatesMember::TEventJournalUpdatesMember(TEventJournalUpdatesListener& listener,
                                                       QString valueExpression, QString keyExpression,
                                                       TUpdatesMemberTexts texts)
    : Listener(listener), ValueExpression(std::move(valueExpression)),
      KeyExpression(std::move(keyExpression)), Texts(std::move(texts)) {}

// The code still says what happened to the element: 2 added, 3 removed, 4 changed.
// WriteElementRecord replaces it later, so the choice of text has to be made here.
void TEventJournalUpdatesMember::DescribeElement(osys::Object*, const QString&, TEventRecord& record,
                                                 const QString& newText, const QString& oldText) {
    switch (record.Code) {
    case 2:
        record.Details = Texts.Added.arg(newText);
        break;
    case 3:
        record.Details = Texts.Removed.arg(oldText);
        break;
    case 4:
        // "%1" is the old text and "%2" the new one, wherever they stand in the pattern. With old
        // "10" and new "12" a pattern 'Было "%1" стало "%2"' gives 'Было "10" стало "12"'. An
        // empty pattern is caught first, because arg without a marker to replace logs a Qt
        // warning.
        record.Details = Texts.Changed.isEmpty() ? QString() : Texts.Changed.arg(oldText, newText);
        break;
    }
}

osys::ObjectList TEventJournalUpdatesMember::GetElements() {
    return osys::ObjectList();
}

// Evaluates the member's expression with the element as its context. Without an expression or
// evaluator the text is empty on both sides, and then only added and removed elements can be told
// apart.
QString TEventJournalUpdatesMember::ElementText(osys::Object* element) {
    osys::ocl::Evaluator* ocl = EvaluatorOf(element);
    if (ValueExpression.isEmpty() || !ocl)
        return {};
    const osys::ocl::Result result = ocl->evaluate(ValueExpression, element);
    return ocl->text(result.value());
}

QString TEventJournalUpdatesMember::KeyName(osys::Object* element) {
    osys::ocl::Evaluator* ocl = EvaluatorOf(element);
    if (KeyExpression.isEmpty() || !ocl)
        return {};
    // A single link gives the referenced object, an object itself; anything else has no key.
    osys::Object* key = ocl->evaluate(KeyExpression, element).object();
    // A named object gives its plain name; the display value serves only keys of other classes,
    // and is empty when there is no key.
    if (auto* named = dynamic_cast<TNameAbleObject*>(key))
        return named->GetName();
    return DisplayValueOf(key);
}

// Rebuilds the list from scratch, one entry per live element, in the order GetElements gives.
// Compare relies on the before and after lists having been filled in this same way.
void TEventJournalUpdatesMember::Collect(QList<TUpdatesMemberEntry>& list) {
    list.clear();
    const osys::ObjectList elements = GetElements();
    // The early return also guards at(0) below, which takes the space from the first element.
    if (elements.isEmpty())
        return;
    // Loads the elements before the loop evaluates them, so they need not be read one at a time.
    // With 600 elements and blocks of 250 that makes three blocks: 250, 250 and 100.
    if (auto* persistence =
            dynamic_cast<osys::persist::Persistence*>(elements.at(0)->space().persistenceHandler()))
        FetchInBlocks(*persistence, elements, kFetchBlock);
    for (osys::Object* element : elements) {
        // A deleted element is left out, so one deleted during the edit is missing from the after
        // list and counts as removed.
        if (!element || element->isDeleted())
            continue;
        // Text and key are stored along with the serial, because a removed element is later
        // described from this entry alone.
        list.append({element, element->sessionSerial(), ElementText(element), KeyName(element)});
        // Pending events are handled between elements, so the window stays responsive on a long
        // list. Event handlers can therefore run while the list is only partly filled.
        QCoreApplication::processEvents();
    }
}

// Must come after the description step, which still needs the element's own code. Kind and object
// are the listener's, so the record is filed under the watched object and not under its element.
void TEventJournalUpdatesMember::WriteElementRecord(TEventRecord& record) {
    record.Kind = Listener.Kind;
    record.Object = DisplayValueOf(Listener.Object());
    // Whatever happened to the element, the watched object changed.
    record.Code = 4;
    Listener.Manager().Write(record);
}

// Matches the two lists by session serial and not by position, so a reordering alone is no change.
// Before {1 "A", 2 "B"} and after {2 "C", 3 "D"} give 3 added with "D", 1 removed with "A", and 2
// changed from "B" to "C", written in that order.
void TEventJournalUpdatesMember::Compare() {
    // Maps a serial to its index in Before, so the last pass can reach the old entry directly. If
    // a serial occurs twice, the later index wins.
    QHash<qint32, int> before;
    for (int i = 0; i < Before.size(); ++i)
        before.insert(Before[i].Serial, i);
    QSet<qint32> after;
    for (const TUpdatesMemberEntry& e : After)
        after.insert(e.Serial);

    // Writes one summary record for a whole group. A member that reports its elements singly
    // leaves the counters at zero, so these calls then do nothing.
    const auto count = [this](int code, int n) {
        if (n <= 0)
            return;
        TEventRecord record;
        record.Code = code;
        DescribeCount(n, record);
        WriteElementRecord(record);
    };
    // The code is set before DescribeElement runs, since that method chooses its wording by it.
    const auto element = [this](int code, osys::Object* e, const QString& key, const QString& newText,
                                const QString& oldText) {
        TEventRecord record;
        record.Code = code;
        DescribeElement(e, key, record, newText, oldText);
        WriteElementRecord(record);
    };

    int added = 0;
    for (const TUpdatesMemberEntry& e : After)
        if (!before.contains(e.Serial)) {
            if (CountOnly)
                ++added;
            else
                element(2, e.Element, e.KeyName, e.Text, {});
        }
    count(2, added);

    // A removed element may no longer exist, so null is passed in its place, and the text and key
    // come from the snapshot.
    int removed = 0;
    for (const TUpdatesMemberEntry& e : Before)
        if (!after.contains(e.Serial)) {
            if (CountOnly)
                ++removed;
            else
                element(3, nullptr, e.KeyName, {}, e.Text);
        }
    count(3, removed);

    // Covers only elements present on both sides; new ones were reported above. The key is the one
    // from before the edit, so the record names the element as it was known then.
    int changed = 0;
    for (const TUpdatesMemberEntry& e : After) {
        const auto found = before.constFind(e.Serial);
        if (found == before.constEnd())
            continue;
        const TUpdatesMemberEntry& old = Before[*found];
        if (e.Text == old.Text)
            continue;
        if (CountOnly)
            ++changed;
        else
            element(4, e.Element, old.KeyName, e.Text, old.Text);
    }
    count(4, changed);

    // The entries hold object pointers, so they are dropped as soon as the records are written.
    Forget();
}

void TEventJournalUpdatesMember::Forget() {
    Before.clear();
    After.clear();
}

// ---- catalogue listeners ----

void TPropHavingObjectUpdatesListener::SetObject(osys::Object* object) {
    TEventJournalUpdatesListener::SetObject(object);
    // The kind follows from the object's class, so one listener class can serve several
    // catalogues. Member records copy it from the listener. With no object it keeps its earlier
    // value.
    if (object)
        Kind = GetRightsElementID(object->classInfo());
}

// The counts add up in slot order: name and description take 0 and 1, the parent group 2, and the
// class's own attributes follow. A named material in the tree gets 2 + 1 + 3 = 6 slots, so its own
// attributes are 3 to 5, as TMaterialUpdatesListener expects.
void TPropHavingObjectUpdatesListener::BuildWatchList() {
    TEventJournalUpdatesListener::BuildWatchList();
    osys::Object* o = Object();
    int count = 0;
    if (dynamic_cast<TNameAbleObject*>(o))
        count += 2; // name, description
    if (dynamic_cast<TAbsTreeElement*>(o))
        count += 1; // parent group
    // At most one branch of this chain applies. A new watched attribute needs its count raised
    // here and its index handled in both ValueText and ChangeText, or Finish will not reach it.
    if (dynamic_cast<TMaterial*>(o))
        count += 3; // code, document, applicability
    else if (dynamic_cast<TPropDef*>(o))
        count += 3; // code, property type, measured entity
    else if (dynamic_cast<TSortament*>(o))
        count += 4; // document, shape, processing, designation pattern
    else if (dynamic_cast<TSortamentEx*>(o))
        count += 2; // code, status
    else if (dynamic_cast<TGOST_Proxy*>(o))
        count += 4; // title, location, document types, designation pattern
    else if (dynamic_cast<TCoating*>(o))
        count += 1; // designation pattern
    for (int i = 0; i < count; ++i)
        Before.append(QString());
}

// Subclasses call this before adding their own members, so property value records are written
// ahead of the others.
void TPropHavingObjectUpdatesListener::BuildMembers() {
    TEventJournalUpdatesListener::BuildMembers();
    Members.push_back(std::make_unique<TPropValueUpdatesMember>(*this));
}

QString TPropHavingObjectUpdatesListener::ValueText(int index) {
    switch (index) {
    case 0:
        if (auto* named = dynamic_cast<TNameAbleObject*>(Object()))
            return named->GetName();
        return {};
    case 1:
        // Only a hash of the description is kept, which is enough to detect a change; the change
        // text therefore cannot quote the contents.
        return DescriptionHash(Object());
    }
    return TEventJournalUpdatesListener::ValueText(index);
}

QString TPropHavingObjectUpdatesListener::ChangeText(int index) {
    switch (index) {
    case 0:
        return Change("Наименование: было \"%1\" стало \"%2\".", Before[0], After[0]);
    case 1:
        return QStringLiteral("Изменено описание.");
    }
    return TEventJournalUpdatesListener::ChangeText(index);
}

QString TPropHavingObjectUpdatesListener::ObjectText(osys::Object* object) {
    return DisplayValueOf(object);
}

QString TAbsTreeElementUpdatesListener::ValueText(int index) {
    // When the object is not a tree element the index falls through to the base, which gives an
    // empty text.
    if (index == 2)
        if (auto* element = dynamic_cast<TAbsTreeElement*>(Object()))
            return element->GetPartOfPath();
    return TPropHavingObjectUpdatesListener::ValueText(index);
}

QString TAbsTreeElementUpdatesListener::ChangeText(int index) {
    if (index == 2)
        return Change("Родительская группа: была \"%1\" стала \"%2\".", Before[2], After[2]);
    return TPropHavingObjectUpdatesListener::ChangeText(index);
}

// Used for new objects, whose slots are not filled by Finish, so the group is read from the object
// itself.
QString TAbsTreeElementUpdatesListener::DetailsText(osys::Object* object) {
    auto* element = dynamic_cast<TAbsTreeElement*>(object);
    return QStringLiteral("Родительская группа \"%1\"").arg(element ? element->GetPartOfPath() : QString());
}

// The class's own slots start at 3, after the three inherited ones; other indices go to the base.
QString TMaterialUpdatesListener::ValueText(int index) {
    auto* m = dynamic_cast<TMaterial*>(Object());
    if (m)
        switch (index) {
        case 3:
            return m->GetCode();
        case 4:
            return PathOf(m->GetGost_Mat());
        case 5:
            return QString::number(m->GetAbility());
        }
    return TAbsTreeElementUpdatesListener::ValueText(index);
}

QString TMaterialUpdatesListener::ChangeText(int index) {
    switch (index) {
    case 3:
        return Change("Код: был \"%1\" стал \"%2\".", Before[3], After[3]);
    case 4:
        return Change("Документ: был \"%1\" стал \"%2\".", Before[4], After[4]);
    case 5:
        // Finish asks only about a slot that differs, so the old value alone decides the text: an
        // old "0" reads as "Нет" to "Да", another old value as "Да" to "Нет".
        return Before[5] == QLatin1String("0") ? QStringLiteral("Применяемость: была \"Нет\" стала \"Да\".")
                                               : QStringLiteral("Применяемость: была \"Да\" стала \"Нет\".");
    }
    return TAbsTreeElementUpdatesListener::ChangeText(index);
}

void TMaterialUpdatesListener::BuildMembers() {
    TAbsTreeElementUpdatesListener::BuildMembers();
    Members.push_back(std::make_unique<TSubstitutionUpdatesMember>(*this));
    Members.push_back(std::make_unique<TSupplierUpdatesMember>(*this));
}

QString TSortamentUpdatesListener::ValueText(int index) {
    auto* s = dynamic_cast<TSortament*>(Object());
    if (s)
        switch (index) {
        case 3:
            return PathOf(s->GetGost_SORT());
        case 4:
            return PathOf(s->GetShape());
        case 5:
            return PathOf(s->GetProcessing());
        case 6:
            // The pattern is watched by its hash, so its change text can say only that something
            // changed.
            return DesignationPatternHash(s->GetDesignationPattern());
        }
    return TAbsTreeElementUpdatesListener::ValueText(index);
}

QString TSortamentUpdatesListener::ChangeText(int index) {
    switch (index) {
    case 3:
        return Change("Документ: был \"%1\" стал \"%2\".", Before[3], After[3]);
    case 4:
        return Change("Форма: была \"%1\" стала \"%2\".", Before[4], After[4]);
    case 5:
        return Change("Обработка: была \"%1\" стала \"%2\".", Before[5], After[5]);
    case 6:
        return QStringLiteral("Есть изменения в шаблоне обозначения.");
    }
    return TAbsTreeElementUpdatesListener::ChangeText(index);
}

void TSortamentUpdatesListener::BuildMembers() {
    TAbsTreeElementUpdatesListener::BuildMembers();
    Members.push_back(std::make_unique<TTypoSizeValueUpdatesMember>(*this));
    Members.push_back(std::make_unique<TSortamentPropDefUpdatesMember>(*this));
    Members.push_back(std::make_unique<TSortamentMaterialUpdatesMember>(*this));
}

QString TSortamentExUpdatesListener::ValueText(int index) {
    auto* x = dynamic_cast<TSortamentEx*>(Object());
    // Own slots start at 2 here, not 3, because this listener derives from the one without a
    // parent group slot.
    if (x)
        switch (index) {
        case 2:
            return x->GetCode();
        case 3:
            // The slot holds the localized wording and not the number, since the change text
            // quotes it directly. A number outside 0 to 2 gives an empty status.
            switch (x->GetOptions()) {
            case 0:
                return LocalizeString(QStringLiteral("Разрешен к применению"));
            case 1:
                return LocalizeString(QStringLiteral("Ограниченно разрешен"));
            case 2:
                return LocalizeString(QStringLiteral("Запрещен к применению"));
            }
            return {};
        }
    return TPropHavingObjectUpdatesListener::ValueText(index);
}

QString TSortamentExUpdatesListener::ChangeText(int index) {
    switch (index) {
    case 2:
        return Change("Код: был \"%1\" стал \"%2\".", Before[2], After[2]);
    case 3:
        return Change("Статус: был \"%1\" стал \"%2\".", Before[3], After[3]);
    }
    return TPropHavingObjectUpdatesListener::ChangeText(index);
}

// Describes a new object by the three things it joins. A link that is not set leaves its quotation
// marks empty.
QString TSortamentExUpdatesListener::DetailsText(osys::Object* object) {
    auto* x = dynamic_cast<TSortamentEx*>(object);
    if (!x)
        return {};
    TTypoSizeValue* size = x->GetTypoSizeValue();
    return QStringLiteral("Материал \"%1\"\nСортамент \"%2\"\nТипоразмер \"%3\"")
        .arg(DisplayValueOf(x->GetMaterial()), DisplayValueOf(x->GetSortament()),
             size ? size->GetItemValue() : QString());
}

void TSortamentExUpdatesListener::BuildMembers() {
    TPropHavingObjectUpdatesListener::BuildMembers();
    Members.push_back(std::make_unique<TSupplierUpdatesMember>(*this));
}

// Most slots read through the proxy to its document, and are empty without one, so attaching a
// document shows as changes from empty texts. Slot 0 replaces the inherited name with the
// document's; the pattern in slot 6 is the proxy's own.
QString TGost_ProxyUpdatesListener::ValueText(int index) {
    auto* proxy = dynamic_cast<TGOST_Proxy*>(Object());
    TGOST* gost = proxy ? proxy->GetGost() : nullptr;
    switch (index) {
    case 0:
        return gost ? gost->GetName() : QString();
    case 3:
        return gost ? gost->GetTitle() : QString();
    case 4:
        return gost ? gost->GetUrl() : QString();
    case 5:
        return gost ? gost->GetTypes() : QString();
    case 6:
        return proxy ? DesignationPatternHash(proxy->GetDesignationPattern()) : QString();
    }
    return TAbsTreeElementUpdatesListener::ValueText(index);
}

QString TGost_ProxyUpdatesListener::ChangeText(int index) {
    switch (index) {
    // The labels differ from the inherited ones: for a document slot 0 is the "Обозначение", and
    // "Наименование" is its title in slot 3.
    case 0:
        return Change("Обозначение: было \"%1\" стало \"%2\".", Before[0], After[0]);
    case 3:
        return Change("Наименование: было \"%1\" стало \"%2\".", Before[3], After[3]);
    case 4:
        return Change("Местоположение: было \"%1\" стало \"%2\".", Before[4], After[4]);
    case 5:
        return Change("Тип документа: был \"%1\" стал \"%2\".", Before[5], After[5]);
    case 6:
        return QStringLiteral("Есть изменения в шаблоне обозначения.");
    }
    return TAbsTreeElementUpdatesListener::ChangeText(index);
}

QString TCoatingUpdatesListener::ValueText(int index) {
    // Slot 3 is the only one a coating adds to those of a tree element.
    if (index == 3)
        if (auto* coating = dynamic_cast<TCoating*>(Object()))
            return DesignationPatternHash(coating->GetDesignationPattern());
    return TAbsTreeElementUpdatesListener::ValueText(index);
}

QString TCoatingUpdatesListener::ChangeText(int index) {
    if (index == 3)
        return QStringLiteral("Есть изменения в шаблоне обозначения.");
    return TAbsTreeElementUpdatesListener::ChangeText(index);
}

QString TPropDefUpdatesListener::ValueText(int index) {
    auto* def = dynamic_cast<TPropDef*>(Object());
    if (def)
        switch (index) {
        case 3:
            return def->GetCode();
        case 4:
            return def->GetPropTypeStr();
        case 5:
            // A missing entity counts as an empty text, so setting or removing it is reported like
            // any other change.
            return def->GetMeasurementEntity() ? def->GetMeasurementEntity()->GetCaption() : QString();
        }
    return TAbsTreeElementUpdatesListener::ValueText(index);
}

QString TPropDefUpdatesListener::ChangeText(int index) {
    switch (index) {
    case 3:
        return Change("Код: был \"%1\" стал \"%2\".", Before[3], After[3]);
    case 4:
        return Change("Тип свойства: был \"%1\" стал \"%2\".", Before[4], After[4]);
    case 5:
        return Change("Измеряемая сущность: была \"%1\" стала \"%2\".", Before[5], After[5]);
    }
    return TAbsTreeElementUpdatesListener::ChangeText(index);
}

void TPropDefUpdatesListener::BuildMembers() {
    TAbsTreeElementUpdatesListener::BuildMembers();
    Members.push_back(std::make_unique<TPropDefEnumItemUpdatesMember>(*this));
}

// ---- catalogue members ----

TPropValueUpdatesMember::TPropValueUpdatesMember(TEventJournalUpdatesListener& listener)
    : TEventJournalUpdatesMember(listener, QStringLiteral("format"), QStringLiteral("propDef")) {}

// Gives an empty list when the watched object cannot hold property values, so the member then
// reports nothing.
osys::ObjectList TPropValueUpdatesMember::GetElements() {
    auto* owner = dynamic_cast<TPropHavingObject*>(Listener.Object());
    return owner ? owner->GetPropValue().items() : osys::ObjectList();
}

// The value alone would not say which property it belongs to, so the key name is put in front. For
// a property "Плотность" going from 7800 to 7850 the details are 'Изменено значение свойства
// "Плотность"' and, on the next line, 'Было "7800" стало "7850"'.
void TPropValueUpdatesMember::DescribeElement(osys::Object*, const QString& keyName, TEventRecord& record,
                                              const QString& newText, const QString& oldText) {
    switch (record.Code) {
    case 2:
        record.Details = QStringLiteral("Добавлено значение свойства \"%1\"\n%2").arg(keyName, newText);
        break;
    case 3:
        record.Details = QStringLiteral("Удалено значение свойства \"%1\"\n%2").arg(keyName, oldText);
        break;
    case 4:
        record.Details = QStringLiteral("Изменено значение свойства \"%1\"\nБыло \"%2\" стало \"%3\"")
                             .arg(keyName, oldText, newText);
        break;
    }
}

// The key expression "self" yields the element itself. The inherited DescribeElement builds its
// text without the key.
TSubstitutionUpdatesMember::TSubstitutionUpdatesMember(TEventJournalUpdatesListener& listener)
    : TEventJournalUpdatesMember(
          listener, QStringLiteral("displayValue"), QStringLiteral("self"),
          {QStringLiteral("Добавлен заменитель \"%1\""), QStringLiteral("Удален заменитель \"%1\""), {}}) {}

osys::ObjectList TSubstitutionUpdatesMember::GetElements() {
    auto* m = dynamic_cast<TMaterial*>(Listener.Object());
    return m ? m->GetSubstitutes().items() : osys::ObjectList();
}

TSupplierUpdatesMember::TSupplierUpdatesMember(TEventJournalUpdatesListener& listener)
    : TEventJournalUpdatesMember(listener, QStringLiteral("displayValue"), QStringLiteral("self"),
                                 {QStringLiteral("Добавлен производитель/поставщик \"%1\""),
                                  QStringLiteral("Удален производитель/поставщик \"%1\""),
                                  {}}) {}

osys::ObjectList TSupplierUpdatesMember::GetElements() {
    // Cast to the general named class, because both materials and TSortamentEx objects use this
    // member.
    auto* named = dynamic_cast<TNameAbleObject*>(Listener.Object());
    return named ? named->GetSupplier().items() : osys::ObjectList();
}

TTypoSizeValueUpdatesMember::TTypoSizeValueUpdatesMember(TEventJournalUpdatesListener& listener)
    : TEventJournalUpdatesMember(listener, QStringLiteral("itemValue"), {},
                                 {QStringLiteral("Добавлен типоразмер \"%1\""),
                                  QStringLiteral("Удален типоразмер \"%1\""),
                                  QStringLiteral("Изменен типоразмер \"%2\" (было \"%1\")")}) {
    // Makes Compare write one record per kind of change with a number in it: 40 added sizes give
    // one record, not 40. The item texts are still collected, since changed sizes are found by
    // comparing them.
    CountOnly = true;
}

osys::ObjectList TTypoSizeValueUpdatesMember::GetElements() {
    auto* s = dynamic_cast<TSortament*>(Listener.Object());
    return s ? s->GetTypoSizeValue().items() : osys::ObjectList();
}

// Called only with a count above zero. The code selects the wording, so 12 removed sizes give
// "Удалено типоразмеров: 12".
void TTypoSizeValueUpdatesMember::DescribeCount(int count, TEventRecord& record) {
    switch (record.Code) {
    case 2:
        record.Details = QStringLiteral("Добавлен типоразмеров: %1").arg(count);
        break;
    case 3:
        record.Details = QStringLiteral("Удалено типоразмеров: %1").arg(count);
        break;
    case 4:
        record.Details = QStringLiteral("Изменено типоразмеров: %1").arg(count);
        break;
    }
}

// The expression follows the link to the property definition, so a record shows the definition's
// display value and not that of the linking element.
TSortamentPropDefUpdatesMember::TSortamentPropDefUpdatesMember(TEventJournalUpdatesListener& listener)
    : TEventJournalUpdatesMember(listener, QStringLiteral("propDef.displayValue"), {},
                                 {QStringLiteral("Добавлен определяемый размер \"%1\""),
                                  QStringLiteral("Удален определяемый размер \"%1\""),
                                  {}}) {}

osys::ObjectList TSortamentPropDefUpdatesMember::GetElements() {
    auto* s = dynamic_cast<TSortament*>(Listener.Object());
    return s ? s->GetSortamentPropDef().items() : osys::ObjectList();
}

TSortamentMaterialUpdatesMember::TSortamentMaterialUpdatesMember(TEventJournalUpdatesListener& listener)
    : TEventJournalUpdatesMember(listener, QStringLiteral("material.displayValue"), {},
                                 {QStringLiteral("Изготавливается.Добавлено \"%1\""),
                                  QStringLiteral("Изготавливается.Удалено \"%1\""),
                                  QStringLiteral("Изготавливается.Было \"%1\" стало \"%2\"")}) {}

osys::ObjectList TSortamentMaterialUpdatesMember::GetElements() {
    auto* s = dynamic_cast<TSortament*>(Listener.Object());
    return s ? s->GetSortamentMaterial().items() : osys::ObjectList();
}

// Takes the place of the expression given to the constructor, which is not evaluated for this
// member. The document is part of the text, so a pair that keeps its material but gets another
// document is reported as changed.
QString TSortamentMaterialUpdatesMember::ElementText(osys::Object* element) {
    auto* pair = dynamic_cast<TSortamentMaterial*>(element);
    if (!pair)
        return {};
    const QString material = pair->GetMaterial() ? pair->GetMaterial()->GetName() : QString();
    TGOST_TU* tu = pair->GetGost_TU();
    if (!tu)
        return material;
    // The name of the linked document comes first; the object's own name stands in when there is
    // no link. Material "A" with document "B" gives "A (B)".
    const QString document = tu->GetGost() ? tu->GetGost()->GetName() : tu->GetName();
    return QStringLiteral("%1 (%2)").arg(material, document);
}

TPropDefEnumItemUpdatesMember::TPropDefEnumItemUpdatesMember(TEventJournalUpdatesListener& listener)
    : TEventJournalUpdatesMember(listener, QStringLiteral("itemValue"), {},
                                 {QStringLiteral("Добавлено значение \"%1\""),
                                  QStringLiteral("Удалено значение \"%1\""),
                                  QStringLiteral("Изменено значение. Было \"%1\" стало \"%2\"")}) {}

// Only a property definition has these items; for another object the list is empty.
osys::ObjectList TPropDefEnumItemUpdatesMember::GetElements() {
    auto* def = dynamic_cast<TPropDef*>(Listener.Object());
    return def ? def->GetItems().items() : osys::ObjectList();
}

// ---- listener classes ----

namespace {

// One type name yields three things: the constant's name, the text in its Name field and the Make
// instance that creates the listener. For TCoatingUpdatesListener the constant is
// kTCoatingUpdatesListener.
#define VD_LISTENER_CLASS(T)                                                                                 \
    const TUpdatesListenerClass k##T {                                                                       \
#T, &TEventJournalUpdatesListener::Make < T>                                                         \
    }
// These constants live as long as the program, so UpdatesListenerClassFor can hand out their
// addresses.
VD_LISTENER_CLASS(TAbsTreeElementUpdatesListener);
VD_LISTENER_CLASS(TMaterialUpdatesListener);
VD_LISTENER_CLASS(TSortamentUpdatesListener);
VD_LISTENER_CLASS(TSortamentExUpdatesListener);
VD_LISTENER_CLASS(TCoatingUpdatesListener);
VD_LISTENER_CLASS(TPropDefUpdatesListener);
VD_LISTENER_CLASS(TGost_ProxyUpdatesListener);
#undef VD_LISTENER_CLASS

} // namespace

// Exact class names are tried first, then ancestry, and the first match wins. Null means that no
// listener is kept for the class.
const TUpdatesListenerClass* UpdatesListenerClassFor(const osys::ClassInfo* cls) {
    if (!cls)
        return nullptr;
    // Rows match the class itself only. A subclass of a listed class passes them by and is judged
    // by the ancestry tests below.
    const struct {
        const char* name;
        const TUpdatesListenerClass* listener;
    } exact[] = {
        {"Material", &kTMaterialUpdatesListener},       {"Sortament", &kTSortamentUpdatesListener},
        {"SortamentEx", &kTSortamentExUpdatesListener}, {"Coating", &kTCoatingUpdatesListener},
        {"PropDef", &kTPropDefUpdatesListener},         {"Context", &kTAbsTreeElementUpdatesListener}};
    for (const auto& row : exact)
        if (IsClass(cls, row.name))
            return row.listener;
    if (IsKindOf(cls, "AbsTreeNode"))
        return &kTAbsTreeElementUpdatesListener;
    if (IsKindOf(cls, "SortamentMember"))
        return &kTAbsTreeElementUpdatesListener;
    // Reached only by classes that failed both tests above, so their order decides for a class
    // that descends from more than one of these names.
    if (IsKindOf(cls, "GOST_Proxy"))
        return &kTGost_ProxyUpdatesListener;
    return nullptr;
}
