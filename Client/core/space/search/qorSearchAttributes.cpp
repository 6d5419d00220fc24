/*
 * Implements the search conditions on an object's own columns (name, code, designation, status)
 * and on its description. The column conditions share one path: a subclass supplies a statement
 * giving an id and a value, Execute opens it, and TakeRows compares the values in memory and
 * collects the matching ids. The search's object kind selects the tables and decides which
 * conditions are valid. The description condition has an Execute of its own, because its text is
 * read from loaded objects and not from a column. In a restricted run both keep only ids already
 * in the search's Result().
 */
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/base/Localization.h"
#include "Client/base/MessageCatalogue.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SqlDialect.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/TextComparer.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <algorithm>

// Gives the contents of an SQL IN list: classes with type codes 12 and 15 yield "12,15". Names
// that the model or the mapping does not know are skipped, and the "-1" fallback also keeps the
// statement well formed, since an empty IN () is not valid SQL.
QString ClassTypeCodes(const TCustomSearchItem& item, std::initializer_list<const char*> classes) {
    const osys::persist::Mapping& mapping = item.GetSystem().mapping();
    QStringList codes;
    for (const char* name : classes)
        if (const osys::ClassInfo* cls = mapping.model().findClass(QString::fromLatin1(name)))
            if (const osys::persist::ClassMap* map = mapping.of(cls))
                codes << QString::number(map->typeCode);
    // No class of the name: no row.
    return codes.isEmpty() ? QStringLiteral("-1") : codes.join(QLatin1Char(','));
}

// The caption is translated here, so callers pass the source text. All three parts go into one
// arg() call, which keeps a "%1" typed by the user in the value from being taken for a
// placeholder.
QString SearchTextConditionText(const QString& caption, int operation, const QString& value) {
    return QStringLiteral("(%1)->%2 \"%3\"")
        .arg(Localizer().Translate(caption), SearchConditionText(operation), value);
}

// ---- TBoldSearchAttributeItem ----

const TSearchItemClass* TBoldSearchAttributeItem::StaticClass() {
    // The local static registers the class once, on the first call, and the parent's StaticClass()
    // in the arguments makes sure the parent is registered before it. Unlike the concrete classes
    // below, this one is given no factory.
    static const TSearchItemClass* entry = RegisterSearchItemClass(QStringLiteral("TBoldSearchAttributeItem"),
                                                                   TCustomSearchItem::StaticClass(), {});
    return entry;
}

TBoldSearchAttributeItem::TBoldSearchAttributeItem(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchItem(search, tag, isNew) {}

quint8 TBoldSearchAttributeItem::ObjectKind() const {
    return SearchObjectKind(GetSearch());
}

// A mask with bit n standing for operation n: 0x007F covers 0 to 6, the numbers ValueMatches
// compares, 0x0007 covers 0 to 2 for booleans, and 0x0F81 covers 0 and 7 to 11 for texts. A new
// case in ValueMatches needs its bit here as well.
quint16 TBoldSearchAttributeItem::GetOperations() const {
    switch (valueType_) {
    case avtText:
    case avtTransientText:
        return 0x0F81;
    case avtInteger:
    case avtFloat:
        return 0x007F;
    case avtBoolean:
        return 0x0007;
    default:
        return 0x0001;
    }
}

// The id must be the first column of a subclass's statement and the compared value the second;
// GetRowValue relies on the same order.
qint32 TBoldSearchAttributeItem::GetRowId(int row) const {
    return GetSQLDirect().GetInt(row, 0);
}

QString TBoldSearchAttributeItem::GetRowValue(int row) const {
    return GetSQLDirect().GetString(row, 1);
}

// Operation 0 accepts a row without looking at its value. Otherwise the value type picks the
// comparison, and an operation the type does not handle matches nothing.
bool TBoldSearchAttributeItem::ValueMatches(const QString& rowValue) const {
    const int op = Operation();
    if (op == 0)
        return true;
    switch (valueType_) {
    case avtText:
    case avtTransientText:
        return GetSearch().Comparer().match(rowValue, value_.toString(), op);
    case avtInteger:
    case avtFloat: {
        // A row value that is not a number compares as 0, as a NULL does.
        bool ok = false;
        // With the condition "less than 5", a NULL row therefore matches, as 0 < 5.
        double row = rowValue.toDouble(&ok);
        if (!ok)
            row = 0;
        const double value = value_.toDouble();
        switch (op) {
        case 1:
            return row == value;
        case 2:
            return row != value;
        case 3:
            return row > value;
        case 4:
            return row < value;
        case 5:
            return row <= value;
        case 6:
            return row >= value;
        default:
            return false;
        }
    }
    case avtBoolean: {
        // A database column may deliver a boolean as "1", so that spelling is accepted besides
        // what XMLStrToBool reads.
        const bool row = XMLStrToBool(rowValue) || rowValue == QLatin1String("1");
        if (op == 1)
            return row == value_.toBool();
        if (op == 2)
            return row != value_.toBool();
        return false;
    }
    default:
        return false;
    }
}

// Ids are cleared here and not in TakeRows, which only adds, so TakeRows can work through more
// than one opened result. An unrestricted run, or one with more candidates than
// CandidateRowLimit(), reads the whole statement, and TakeRows then drops the ids outside the
// candidates; a smaller set is passed to OpenForIds.
void TBoldSearchAttributeItem::Execute(bool restricted) {
    Ids().Clear();
    const TObjectIdList& candidates = GetSearch().Result();
    if (!restricted || candidates.Count() > CandidateRowLimit()) {
        // Repeated ids are dropped below, so the statement's UNIONs need not sort out repeated rows;
        // a condition that takes every row keeps them.
        GetSQLDirect().Open(allowDuplicates_ ? GetSQL() : UnionAll(GetSQL()));
        TakeRows(restricted);
    } else // a few candidates: only their rows
        OpenForIds(GetSQL(), GetSQLColumnCount(), 0, candidates.Ids(), [this] { TakeRows(true); });
    // Tells the search which classes the ids can belong to. The list stays empty when
    // GetSQLClasses names none, as for the object kinds that share tables.
    std::vector<const osys::ClassInfo*> classes;
    for (const QString& name : GetSQLClasses())
        classes.push_back(GetSystem().space().model().findClass(name));
    SetAnswerClasses(std::move(classes));
}

void TBoldSearchAttributeItem::TakeRows(bool restricted) {
    TBoldADOSQLDirect& sql = GetSQLDirect();
    const TObjectIdList& candidates = GetSearch().Result();
    for (int row = 0, n = sql.RecordCount(); row < n; ++row) {
        const qint32 id = GetRowId(row);
        // GetInt reads a NULL as 0, so rows without an id go out here together with those outside
        // the candidates.
        if (id <= 0 || (restricted && !candidates.Contains(id)))
            continue;
        if (!ValueMatches(GetRowValue(row)))
            continue;
        // Tested after the match, so an id whose first row fails can still be taken by a later
        // row.
        if (!allowDuplicates_ && Ids().Contains(id))
            continue;
        Ids().Add(id);
        // Called right after the id is added, once for each accepted row, so anything a subclass
        // records per match stays in step with Ids().
        RowMatched(row);
    }
}

void TBoldSearchAttributeItem::GetText(QString& text) const {
    text = ItemClass()->Name;
}

void TBoldSearchAttributeItem::SetValue(const QVariant& value) {
    value_ = value;
    Changed();
}

// The type governs how the value is compared, saved and loaded. Changing it does not convert a
// value already set, and LoadFromXML relies on it being set beforehand, which the subclasses here
// do in their constructors.
void TBoldSearchAttributeItem::SetValueType(quint8 type) {
    valueType_ = type;
    Changed();
}

// The base part is copied in any case; the value, its type and the duplicates flag only when the
// target is an attribute condition too.
void TBoldSearchAttributeItem::AssignTo(TCustomSearchItem& item) const {
    TCustomSearchItem::AssignTo(item);
    if (auto* other = dynamic_cast<TBoldSearchAttributeItem*>(&item)) {
        other->valueType_ = valueType_;
        other->value_ = value_;
        other->allowDuplicates_ = allowDuplicates_;
    }
}

// Must mirror LoadFromXML type by type. A value of a type outside these four, such as
// avtTransientText, is not written, and loading leaves it alone as well.
void TBoldSearchAttributeItem::SaveToXML(TXMLElement& element) const {
    TCustomSearchItem::SaveToXML(element);
    switch (valueType_) {
    case avtText:
        element.SetText(value_.toString());
        break;
    case avtInteger:
        element.SetText(QString::number(value_.toLongLong()));
        break;
    case avtFloat:
        element.SetText(SavedNumberText(value_.toDouble()));
        break;
    case avtBoolean:
        element.SetText(XMLBoolStr(value_.toBool()));
        break;
    default:
        break;
    }
}

// The value is stored directly, without the Changed() call that SetValue makes.
void TBoldSearchAttributeItem::LoadFromXML(TXMLElement& element) {
    TCustomSearchItem::LoadFromXML(element);
    const QString text = element.GetText();
    switch (valueType_) {
    case avtText:
        value_ = TCustomSearch::SavedPattern(text);
        break;
    case avtInteger: {
        // A number that does not read fails the load, as it does for the number conditions.
        bool ok = false;
        // Surrounding spaces are tolerated, but blank text, "1.5" or a number beyond the int
        // range, such as 3000000000, leaves ok false.
        const int number = text.trimmed().toInt(&ok);
        if (!ok)
            TCustomSearch::RaiseBadStructure();
        value_ = number;
        break;
    }
    case avtFloat:
        value_ = SavedNumber(text);
        break;
    case avtBoolean:
        value_ = XMLStrToBool(text);
        break;
    default:
        break;
    }
}

// ---- the text conditions ----

const TSearchItemClass* TqorSearchTextAttribute::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchTextAttribute"), TBoldSearchAttributeItem::StaticClass(),
        SearchItemFactory<TqorSearchTextAttribute>());
    return entry;
}

// The conditions by code and by designation derive from this class and take over its value type
// and starting operation. Operation 10 is among those the text mask 0x0F81 allows.
TqorSearchTextAttribute::TqorSearchTextAttribute(TCustomSearch& search, int tag, quint8 isNew)
    : TBoldSearchAttributeItem(search, tag, isNew) {
    SetValueType(avtText);
    SetOperation(10);
}

// Returned untranslated, as in the derived classes, because SearchTextConditionText translates it.
QString TqorSearchTextAttribute::GetCaption() const {
    return QStringLiteral("Наименование");
}

// For kinds 1, 2, 4 and 5 the groups are searched along with the objects. ABSTREENODE holds nodes
// of several classes, so the type codes pick out the groups of the kind. Kinds 4 and 5 run the
// same statement, which does not tell shapes from processings. For documents the id comes from
// GOST_PROXY while the text is the TITLE of the joined GOST row.
QString TqorSearchTextAttribute::GetSQL() const {
    // The name is the one column compared: the statement reads no more (the standard a material or a
    // sortament follows has no say in its name).
    switch (ObjectKind()) {
    case 1:
        return QStringLiteral(
                   "SELECT MATERIAL.BOLD_ID,MATERIAL.NAME FROM MATERIAL UNION SELECT ABSTREENODE.BOLD_ID "
                   "AS BOLD_ID, ABSTREENODE.NAME FROM ABSTREENODE WHERE BOLD_TYPE IN (%1)")
            .arg(ClassTypeCodes(*this, {"MaterialGroup"}));
    case 2:
        return QStringLiteral(
                   "SELECT SORTAMENT.BOLD_ID,SORTAMENT.NAME FROM SORTAMENT UNION SELECT "
                   "ABSTREENODE.BOLD_ID AS BOLD_ID, ABSTREENODE.NAME FROM ABSTREENODE WHERE BOLD_TYPE IN "
                   "(%1)")
            .arg(ClassTypeCodes(*this, {"SortamentGroup"}));
    case 3:
        return QStringLiteral("SELECT GOST_PROXY.BOLD_ID,GOST.TITLE FROM GOST_PROXY INNER JOIN GOST ON "
                              "GOST_PROXY.GOST=GOST.BOLD_ID");
    case 4:
    case 5:
        return QStringLiteral(
                   "SELECT SORTAMENTMEMBER.BOLD_ID,SORTAMENTMEMBER.NAME FROM SORTAMENTMEMBER UNION "
                   "SELECT ABSTREENODE.BOLD_ID AS BOLD_ID, ABSTREENODE.NAME FROM ABSTREENODE WHERE "
                   "BOLD_TYPE IN (%1)")
            .arg(ClassTypeCodes(*this, {"ShapeGroup", "ProcessingGroup"}));
    case 6:
        return QStringLiteral("SELECT BOLD_ID,NAME FROM SORTAMENTEX");
    default:
        return {};
    }
}

// Must cover every class that GetSQL can return for the kind. The conditions by code inherit it;
// for materials the list is then wider than their rows, which hold no groups.
QStringList TqorSearchTextAttribute::GetSQLClasses() const {
    switch (ObjectKind()) {
    case 1:
        return {QStringLiteral("Material"), QStringLiteral("MaterialGroup")};
    case 2:
        return {QStringLiteral("Sortament"), QStringLiteral("SortamentGroup")};
    case 6:
        return {QStringLiteral("SortamentEx")};
    default: // documents; shapes and processings share their tables
        return {};
    }
}

void TqorSearchTextAttribute::GetText(QString& text) const {
    text = SearchTextConditionText(GetCaption(), Operation(), Value().toString());
}

void TqorSearchTextAttribute::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("наименованию объекта"));
}

// Kind 7 has no statement in GetSQL, so the condition is not offered for it.
bool TqorSearchTextAttribute::IsValid() const {
    return ObjectKind() != 7;
}

// An empty text leaves the condition undefined, whatever its operation.
bool TqorSearchTextAttribute::IsDefined() const {
    return !Value().toString().isEmpty();
}

const TSearchItemClass* TqorSearchMaterialByCode::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchMaterialByCode"), TqorSearchTextAttribute::StaticClass(),
        SearchItemFactory<TqorSearchMaterialByCode>());
    return entry;
}

QString TqorSearchMaterialByCode::GetCaption() const {
    return QStringLiteral("Код");
}

// The id and value columns keep their places, so the inherited row reading and text matching work
// unchanged. The object kind is not consulted here; IsValid limits the condition to materials.
QString TqorSearchMaterialByCode::GetSQL() const {
    return QStringLiteral("SELECT BOLD_ID,CODE FROM MATERIAL");
}

void TqorSearchMaterialByCode::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("коду материала"));
}

bool TqorSearchMaterialByCode::IsValid() const {
    return ObjectKind() == 1;
}

const TSearchItemClass* TqorSearchSortamentExByCode::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchSortamentExByCode"), TqorSearchTextAttribute::StaticClass(),
        SearchItemFactory<TqorSearchSortamentExByCode>());
    return entry;
}

QString TqorSearchSortamentExByCode::GetCaption() const {
    return QStringLiteral("Код");
}

QString TqorSearchSortamentExByCode::GetSQL() const {
    return QStringLiteral("SELECT BOLD_ID,CODE FROM SORTAMENTEX");
}

void TqorSearchSortamentExByCode::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("коду экземпляра сортамента"));
}

// The statement reads SORTAMENTEX alone, so the condition makes sense only for kind 6.
bool TqorSearchSortamentExByCode::IsValid() const {
    return ObjectKind() == 6;
}

const TSearchItemClass* TqorSearchGost_ProxyByDesignation::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchGost_ProxyByDesignation"), TqorSearchTextAttribute::StaticClass(),
        SearchItemFactory<TqorSearchGost_ProxyByDesignation>());
    return entry;
}

QString TqorSearchGost_ProxyByDesignation::GetCaption() const {
    return QStringLiteral("Обозначение");
}

// Compares GOST.NAME, which holds the designation; the condition by name reads GOST.TITLE for the
// same documents. The ids are again those of the proxies, the objects the search answers with.
QString TqorSearchGost_ProxyByDesignation::GetSQL() const {
    return QStringLiteral("SELECT GOST_PROXY.BOLD_ID,GOST.NAME FROM GOST_PROXY INNER JOIN GOST ON "
                          "GOST_PROXY.GOST=GOST.BOLD_ID");
}

void TqorSearchGost_ProxyByDesignation::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("обозначению"));
}

bool TqorSearchGost_ProxyByDesignation::IsValid() const {
    return ObjectKind() == 3;
}

// ---- status ----

const TSearchItemClass* TqorSearchSortamentExByStatus::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchSortamentExByStatus"), TBoldSearchAttributeItem::StaticClass(),
        SearchItemFactory<TqorSearchSortamentExByStatus>());
    return entry;
}

// Operation 1 is equality for numbers in ValueMatches, so a new condition looks for exactly the
// chosen status.
TqorSearchSortamentExByStatus::TqorSearchSortamentExByStatus(TCustomSearch& search, int tag, quint8 isNew)
    : TBoldSearchAttributeItem(search, tag, isNew) {
    SetValueType(avtInteger);
    SetOperation(1);
}

// A number outside 0 to 2 gives an empty text, which GetText relies on for a condition with no
// status chosen.
QString TqorSearchSortamentExByStatus::StatusText(int status) {
    switch (status) {
    case 0:
        return LocalizeString(QStringLiteral("Разрешен к применению"));
    case 1:
        return LocalizeString(QStringLiteral("Ограниченно разрешен"));
    case 2:
        return LocalizeString(QStringLiteral("Запрещен к применению"));
    default:
        return {};
    }
}

// The whole OPTIONS number is compared as the status; no part of it is masked out.
QString TqorSearchSortamentExByStatus::GetSQL() const {
    return QStringLiteral("SELECT BOLD_ID,OPTIONS FROM SORTAMENTEX");
}

// ValueMatches turns the text back into a number, so status 2 travels as "2" and is compared as
// 2.0.
QString TqorSearchSortamentExByStatus::GetRowValue(int row) const {
    // The column as a number: a NULL is status 0.
    return QString::number(GetSQLDirect().GetInt(row, 1));
}

void TqorSearchSortamentExByStatus::GetText(QString& text) const {
    // An unset value becomes -1, which has no status text, so the quotes stay empty; toInt() alone
    // would give 0 and show the text of status 0.
    const int status = Value().isValid() && !Value().toString().isEmpty() ? Value().toInt() : -1;
    text = QStringLiteral("%1 %2 \"%3\"")
               .arg(LocalizeString(QStringLiteral("Статус")), SearchConditionText(Operation()),
                    StatusText(status));
}

void TqorSearchSortamentExByStatus::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("статусу"));
}

bool TqorSearchSortamentExByStatus::IsValid() const {
    return ObjectKind() == 6;
}

// ---- description ----

const TSearchItemClass* TqorSearchDescriptionItem::StaticClass() {
    static const TSearchItemClass* entry =
        RegisterSearchItemClass(QStringLiteral("TqorSearchDescriptionItem"), TCustomSearchItem::StaticClass(),
                                SearchItemFactory<TqorSearchDescriptionItem>());
    return entry;
}

TqorSearchDescriptionItem::TqorSearchDescriptionItem(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchItem(search, tag, isNew) {
    SetOperation(10);
}

// Reads pairs of a description and its object, then tests the texts of the loaded descriptions.
// Only objects with at least one description row can be answered, even when every text is
// accepted.
void TqorSearchDescriptionItem::Execute(bool restricted) {
    Ids().Clear();
    // With no operation or no text, having a description is enough, so the descriptions need not
    // be loaded at all.
    const bool testAll = Operation() == 0 || text_.isEmpty();
    TBoldADOSQLDirect& sql = GetSQLDirect();
    // Under tag 0 a description belongs to a GOST row, and the join leads from there to the proxy
    // that is the candidate. Under other tags the description's owner is itself the candidate.
    sql.Open(Tag() == 0
                 ? QStringLiteral("SELECT DESCRIPTION.BOLD_ID, GOST_PROXY.BOLD_ID FROM GOST_PROXY INNER "
                                  "JOIN (DESCRIPTION INNER JOIN GOST ON DESCRIPTION.OWNER=GOST.BOLD_ID) ON "
                                  "GOST_PROXY.GOST = GOST.BOLD_ID")
                 : QStringLiteral("SELECT BOLD_ID,OWNER FROM DESCRIPTION"));
    const TObjectIdList& candidates = GetSearch().Result();
    // The rows of the candidates only; their descriptions are loaded together, in blocks, before the
    // loop reads them one by one.
    std::vector<std::pair<qint32, qint32>> rows; // description, candidate
    TObjectIdList descriptions;
    for (int row = 0, n = sql.RecordCount(); row < n; ++row) {
        const qint32 id = sql.GetInt(row, 1);
        if (id <= 0 || (restricted && !candidates.Contains(id)))
            continue;
        rows.emplace_back(sql.GetInt(row, 0), id);
        // Several proxies may refer to one GOST row and so repeat its description; each
        // description is listed once for loading.
        if (!testAll)
            descriptions.AddUnique(rows.back().first);
    }
    if (!descriptions.IsEmpty())
        LoadObjectsWithProgress(GetSystem(), descriptions);
    const osys::ocl::TextComparer& comparer = GetSearch().Comparer();
    for (const auto& [descriptionId, id] : rows) {
        // An object with several descriptions needs only one that matches; once it is in the
        // answer, its other rows are skipped.
        if (Ids().Contains(id))
            continue;
        if (!testAll) {
            auto* description =
                dynamic_cast<TBusinessClassesRoot*>(GetObjectByIntID(GetSystem(), descriptionId));
            // A description that cannot be had as an object is compared as an empty text.
            QString plain = description ? description->GetDescriptionAsText() : QString();
            // The pair must be replaced before the single characters: "a\r\nb" becomes "a b",
            // while the other order would leave two spaces and a pattern with one space would miss
            // it.
            plain.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            plain.replace(QLatin1Char('\r'), QLatin1Char(' '));
            plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (!comparer.match(plain, text_, Operation()))
                continue;
        }
        Ids().Add(id);
    }
}

void TqorSearchDescriptionItem::GetText(QString& text) const {
    text = SearchTextConditionText(QStringLiteral("Описание"), Operation(), text_);
}

void TqorSearchDescriptionItem::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("назначению (описанию) объекта"));
}

// Kind 6 is the one kind this condition does not take.
bool TqorSearchDescriptionItem::IsValid() const {
    return SearchObjectKind(GetSearch()) != 6;
}

void TqorSearchDescriptionItem::SetTextValue(const QString& text) {
    text_ = text;
    Changed();
}

// The text passes through SavedPattern, as the text attributes do, and is set without Changed().
void TqorSearchDescriptionItem::LoadFromXML(TXMLElement& element) {
    TCustomSearchItem::LoadFromXML(element);
    text_ = TCustomSearch::SavedPattern(element.GetText());
}

void TqorSearchDescriptionItem::SaveToXML(TXMLElement& element) const {
    TCustomSearchItem::SaveToXML(element);
    element.SetText(text_);
}

// A target of another class receives only the common part copied by the base.
void TqorSearchDescriptionItem::AssignTo(TCustomSearchItem& item) const {
    TCustomSearchItem::AssignTo(item);
    if (auto* other = dynamic_cast<TqorSearchDescriptionItem*>(&item))
        other->text_ = text_;
}
