/*
 * Helpers that turn sizes into sortable text keys, find catalogue objects by code, by member value
 * or by their ends, and maintain category, filter and coating property links. Searches go to the
 * database where persistence is available; FindObjectByMember falls back on objects in memory when
 * the space has none. Coating properties are looked up by a fixed object id before they are
 * created, and that lookup also enters the id in the process-wide set of reserved ids. Deletions
 * and additions change the object space only; saving is left to the caller.
 */
#include "Client/model/CatalogueObjectUtils.h"

#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/ReadWait.h"
#include "platform/sql/SqlEngine.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr qsizetype MaxKeyLength = 255;

EConvertError NotANumber(const QString& piece) {
    return EConvertError(QStringLiteral("\"%1\" не является числом").arg(piece));
}

// A run of digits with at most one decimal mark ("," or "."), and at least one digit: "5", "5,",
// ",5" and "5,25" read; "," and "1,2,3" do not.
double ReadNumber(const QString& piece) {
    std::string ascii;
    ascii.reserve(size_t(piece.size()) + 1);
    bool mark = false;
    bool digit = false;
    for (QChar c : piece) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (mark)
                throw NotANumber(piece);
            mark = true;
            ascii += '.';
        } else {
            digit = true;
            // The narrowing cast loses nothing, because NormalizeNumberText passes only runs
            // accepted by IsNumberChar: ASCII digits and the two marks.
            ascii += char(c.unicode());
        }
    }
    if (!digit)
        throw NotANumber(piece);
    // A bare mark at either end is put into plain form before parsing: ",5" becomes "0.5" and "5,"
    // becomes "5".
    if (ascii.front() == '.')
        ascii.insert(ascii.begin(), '0');
    if (ascii.back() == '.')
        ascii.pop_back();
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // A run of digits too long for a double is reported by from_chars as out of range and ends
    // here as not a number.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        throw NotANumber(piece);
    return value;
}

// Only ASCII digits count. QChar::isDigit would also accept digits of other scripts, which
// ReadNumber could not turn into char.
bool IsNumberChar(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(',') || c == QLatin1Char('.');
}

} // namespace

// Builds a key of 14 digits whose text order is the numeric order for values from zero up: four
// digits of exponent plus 1000, the leading digit, then nine decimals. 12.5 is 1.250000000e+01 and
// gives "10011250000000"; 0.5 gives "09995000000000", which sorts before it. A negative value gets
// "-" in front of the key of its magnitude.
QString FormatSizeValue(double value) {
    // Zero needs its own key: by the general rule its exponent 0 would give "10000000000000",
    // which sorts after the key of 0.5.
    if (value == 0)
        return QString(14, QLatin1Char('0'));
    if (!std::isfinite(value))
        throw EConvertError(QStringLiteral("Число вне допустимого диапазона"));
    // Ten significant digits in exponent form: "d.ddddddddde+XX" whatever the process locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 9);
    const std::string text(buffer, result.ptr);
    const size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    // Exponents of a double run from -324 to 308, so the sum stays between 676 and 1308 and fits
    // four digits with zero padding.
    QString key = QStringLiteral("%1").arg(exponent + 1000, 4, 10, QLatin1Char('0'));
    key += QLatin1Char(text[0]);
    // Position 1 of the text is the decimal point, so the nine decimals start at position 2.
    key += QString::fromLatin1(text.substr(2, 9));
    if (value < 0)
        key.prepend(QLatin1Char('-'));
    return key;
}

// Puts the keys of all numbers in the text in front of the text itself, so that sorting by the
// result compares the numbers first. "M12x1,5" gives "10011200000000", then "10001500000000", then
// "M12x1,5". A run such as "1,2,3" raises EConvertError, while a text without digits or marks gets
// no prefix.
QString NormalizeNumberText(const QString& text) {
    QString key;
    qsizetype start = -1;
    // The loop goes one step past the end so that a number standing last in the text is closed
    // too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool inNumber = i < text.size() && IsNumberChar(text[i]);
        if (inNumber && start < 0)
            start = i;
        if (!inNumber && start >= 0) {
            key += FormatSizeValue(ReadNumber(text.mid(start, i - start)));
            start = -1;
        }
    }
    // The original text keeps apart entries whose numbers are equal.
    key += text;
    if (key.size() > MaxKeyLength) {
        // Never leave half of a surrogate pair at the end.
        const qsizetype cut = key[MaxKeyLength - 1].isHighSurrogate() ? MaxKeyLength - 1 : MaxKeyLength;
        key.truncate(cut);
    }
    return key;
}

namespace {

// The size the code is bound with, as the column holds it.
constexpr int kMaxCodeSize = 255;

// The first stored id of the table with this code; 0 for none. Table names are fixed here.
qint64 StoredIdOfCode(QSqlDatabase& db, const QString& table, const QString& code) {
    // Another program's lock is waited for as every read waits for it.
    return platform::sql::readWaiting(db, [&](bool) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // A statement the database did not answer is the database's error, so that it is told as a
        // failed read (another program's lock, a lost connection) and never as the driver's text.
        const auto failed = [&query] {
            return platform::sql::SqlError(platform::sql::SqlError::Reason::Statement,
                                           query.lastError().text(), query.lastQuery(),
                                           query.lastError().nativeErrorCode());
        };
        if (!query.prepare(QStringLiteral("SELECT BOLD_ID FROM %1 WHERE CODE=:CODE").arg(table)))
            throw failed();
        query.bindValue(QStringLiteral(":CODE"), code);
        if (!query.exec())
            throw failed();
        // An empty result gives 0, which FindObjectByCode takes as no match; only ids above 0 are
        // turned into objects.
        return query.next() ? query.value(0).toLongLong() : qint64(0);
    });
}

} // namespace

// Looks the code up among both materials and sortament instances. The preference decides only when
// both are found; otherwise the one that exists is returned, or null.
osys::Object* FindObjectByCode(QSqlDatabase db, osys::persist::Persistence& persistence, bool preferMaterial,
                               const QString& code) {
    // Trimming serves the blank test alone; the search uses the code as given, spaces included. A
    // code longer than the bound size is answered without asking the database.
    if (code.trimmed().isEmpty() || code.size() > kMaxCodeSize)
        return nullptr;
    const qint64 materialId = StoredIdOfCode(db, QStringLiteral("MATERIAL"), code);
    const qint64 instanceId = StoredIdOfCode(db, QStringLiteral("SORTAMENTEX"), code);
    // An id whose object is missing or of another class becomes null through the cast and counts
    // as not found.
    osys::Object* material =
        materialId > 0 ? dynamic_cast<TMaterial*>(GetObjectByIntID(persistence, materialId)) : nullptr;
    osys::Object* instance =
        instanceId > 0 ? dynamic_cast<TSortamentEx*>(GetObjectByIntID(persistence, instanceId)) : nullptr;
    if (material && instance)
        return preferMaterial ? material : instance;
    return material ? material : instance;
}

// Follows a single link from proxy to document. A proxy without a document, any other object and
// null come back unchanged.
osys::Object* ResolveGostProxy(osys::Object* object) {
    if (auto* proxy = dynamic_cast<TGOST_Proxy*>(object); proxy && proxy->GetGost())
        return proxy->GetGost();
    return object;
}

namespace {

QSet<QString>& ReservedPropDefIDs() {
    // A static inside a function is made on first use, so ids can be registered even during static
    // initialisation elsewhere.
    static QSet<QString> ids;
    return ids;
}

} // namespace

// Knows only the ids registered so far in this process; the coating id is among them once
// FindCoatingPropDef has run.
bool IsReservedPropDefID(const QString& objectID) {
    return ReservedPropDefIDs().contains(objectID);
}

void RegisterReservedPropDefID(const QString& objectID) {
    if (!objectID.isEmpty())
        ReservedPropDefIDs().insert(objectID);
}

// For a sortament and material pair seen from one of its ends, shows the other end: with a
// material as leaf, the sortament's text. Without a leaf, or when the other end is empty, the
// pair's own text is used.
QString GetPairDisplayName(osys::Object* pair, TAbsTreeLeaf* leaf) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(pair);
    if (!root)
        return {};
    if (auto* sm = dynamic_cast<TSortamentMaterial*>(pair); sm && leaf) {
        TBusinessClassesRoot* other = nullptr;
        if (dynamic_cast<TMaterial*>(leaf))
            other = sm->GetSortament();
        else if (dynamic_cast<TSortament*>(leaf))
            other = sm->GetMaterial();
        if (other)
            return other->GetDisplayValue();
    }
    return root->GetDisplayValue();
}

bool HasAdmCategory(TSelectedAbleObject* object, TAdmCategory* category) {
    return object && category && object->GetAdmCategory().IndexOf(category) >= 0;
}

void AddAdmCategory(TSelectedAbleObject* object, TAdmCategory* category) {
    if (object && category)
        object->GetAdmCategory().Add(category);
}

void RemoveAdmCategory(TSelectedAbleObject* object, TAdmCategory* category) {
    if (!object || !category)
        return;
    const int index = object->GetAdmCategory().IndexOf(category);
    if (index < 0)
        return;
    // The category's position is used as the position of its link, so both lists must run in the
    // same order. Only the link object is deleted; the category itself stays.
    THavingCategoryList links = object->GetHavingCategory();
    if (index < links.Count())
        links[index]->deleteObject();
}

// The id is reserved before the search, so it counts as reserved even when the catalogue does not
// hold the definition yet.
TPropDef* FindCoatingPropDef(osys::ObjectSpace& system) {
    const QString objectID = QString::fromLatin1(kCoatingConditionsPropDefID);
    RegisterReservedPropDefID(objectID);
    return dynamic_cast<TPropDef*>(
        FindObjectByMember(system, system.model().findClass(QString::fromUtf8(TPropDef::ClassName)),
                           QStringLiteral("objectID"), objectID));
}

TPropDef* EnsureCoatingPropDefs(osys::ObjectSpace& system, TPropDefDomain* coatings) {
    // An existing definition is returned untouched, which keeps a repeated call from making a
    // second group, definition and set of values.
    if (TPropDef* found = FindCoatingPropDef(system))
        return found;
    const QString objectID = QString::fromLatin1(kCoatingConditionsPropDefID);
    auto* group = static_cast<TPropDefGroup*>(system.create(QString::fromUtf8(TPropDefGroup::ClassName)));
    group->SetPropDefDomainNative(coatings);
    group->SetName(LocalizeString(QStringLiteral("Свойства покрытий")));
    auto* def = static_cast<TPropDef*>(system.create(QString::fromUtf8(TPropDef::ClassName)));
    def->SetPartOf(group);
    const QString name = LocalizeString(QStringLiteral("Условия эксплуатации"));
    def->SetName(name);
    def->setString(TPropDef::M_code, name);
    def->SetOptions(0);
    def->SetPropType(1);
    // This fixed id is what FindCoatingPropDef searches for; without it the next call would not
    // recognise the definition.
    def->SetObjectID(objectID);
    // Makes eight values, "УЭ1" to "УЭ8", each with the same text as code and as value.
    for (int i = 1; i <= 8; ++i) {
        auto* item =
            static_cast<TPropDefEnumItem*>(system.create(QString::fromUtf8(TPropDefEnumItem::ClassName)));
        item->SetPropDef(def);
        const QString text = QStringLiteral("УЭ%1").arg(i);
        item->SetCode(text);
        item->SetItemValue(text);
    }
    auto* filter = static_cast<TCoatingFilter*>(system.create(QString::fromUtf8(TCoatingFilter::ClassName)));
    filter->SetPropDef(def);
    return def;
}

// Returns nothing: its effect is that the documents related to the list are fetched through the
// persistence. The list may mix classes, since each expression first filters it down to the type
// it starts from.
void CollectRelatedDocuments(osys::ocl::Evaluator& ocl, osys::persist::Persistence& persistence,
                             const osys::ObjectList& list) {
    static const char* const kExpressions[] = {
        "self->filterOnType(Gost_Proxy).gost->asSet",
        "self->filterOnType(Material).gost_Mat.gost->asSet",
        "self->filterOnType(Material).gost_Mat",
        "self->filterOnType(Sortament).gost_Sort",
        "self->filterOnType(Sortament).gost_Sort.gost->asSet",
        "self->filterOnType(SortamentMaterial).material.gost_Mat",
        "self->filterOnType(SortamentMaterial).sortament.gost_Sort",
    };
    if (list.isEmpty())
        return;
    for (const char* expression : kExpressions) {
        const osys::ObjectList found = ocl.evaluate(QString::fromLatin1(expression), list).objects();
        if (!found.isEmpty())
            persistence.fetchObjects(found.items());
    }
}

// Links the filter to every group of the domain that lacks it and unchecks the new links only, so
// a link that already exists keeps its state. A filter that covers all is not linked.
void AttachPropDefFilter(TPropDefDomain* domain, TPropDefFilter* filter) {
    if (!domain || !filter || filter->GetIsAll())
        return;
    const TPropDefGroupList groups = domain->GetPropDefGroup();
    // Fetches the groups in one call before the loop visits them; a space without persistence
    // skips this.
    if (auto* persistence = dynamic_cast<osys::persist::Persistence*>(domain->space().persistenceHandler()))
        persistence->fetchObjects(groups.items().items());
    for (TPropDefGroup* group : groups) {
        TPropDefFilterList filters = group->GetPropDefFilter();
        if (filters.Includes(filter))
            continue;
        filters.Add(filter);
        // The new link is found by the filter's position, which relies on both lists having the
        // same order; the range test covers a link list that is shorter.
        const int index = filters.IndexOf(filter);
        const TPropDefFilterItemList links = group->GetPropDefFilterItem();
        if (index >= 0 && index < links.Count())
            links[index]->SetChecked(false);
    }
}

// A gluing has no direction here: the two elements match in either order, but the material must be
// the same object. A null argument gives null.
TGluing* FindGluing(osys::ObjectSpace* system, TAbsTreeElement* first, TAbsTreeElement* second,
                    TMaterial* material) {
    if (!system || !first || !second || !material)
        return nullptr;
    const osys::ClassInfo* cls = system->model().findClass(QString::fromUtf8(TGluing::ClassName));
    if (!cls)
        return nullptr;
    for (osys::Object* o : system->extent(cls).items()) {
        auto* gluing = dynamic_cast<TGluing*>(o);
        if (!gluing || gluing->isDeleted() || gluing->GetMaterial() != material)
            continue;
        TAbsTreeElement* left = gluing->GetLeftMember();
        TAbsTreeElement* right = gluing->GetRightMember();
        if ((left == first && right == second) || (left == second && right == first))
            return gluing;
    }
    return nullptr;
}

// Returns the first object not deleted whose member has the value. An unknown class or member
// gives null, and so does a failure during the search other than a database error, which is passed
// on.
osys::Object* FindObjectByMember(osys::ObjectSpace& system, const osys::ClassInfo* cls, const QString& member,
                                 const QString& value) {
    if (!cls || !cls->findMember(member))
        return nullptr;
    try {
        if (osys::persist::Persistence* p =
                dynamic_cast<osys::persist::Persistence*>(system.persistenceHandler())) {
            const osys::ObjectList found = p->findByMember(cls, member, osys::Value::string(value));
            for (osys::Object* o : found.items())
                if (!o->isDeleted())
                    return o;
            // With persistence its answer is final; the search in memory below is only for spaces
            // without it.
            return nullptr;
        }
        // The member number is looked up once, outside the loop over the objects in memory.
        const int number = cls->memberIndex(member);
        for (osys::Object* o : system.knownExtent(cls).items())
            if (!o->isDeleted() && o->getString(number) == value)
                return o;
    } catch (const platform::sql::SqlError&) {
        // The database did not answer: that is no answer about the object.
        throw;
    } catch (...) {
    }
    return nullptr;
}
