/*
 * Runs the search conditions that compare one property's stored values, one class for each way of
 * comparing. Execute asks the subclass for an SQL condition, opens one statement over the
 * property's values, lets CollectFound pick the matching rows and then, unless the condition is
 * native only, widens the holders to related objects of the kind searched. Numbers, enumeration
 * items, Booleans and colours are compared by the database; texts and enumeration sets are
 * compared in memory on the rows read. The rows stay open in the search's shared SQL object, so
 * everything needed from them must be read before another statement runs there. When loading, the
 * base class goes first, because the subclasses read their values against the definition it sets.
 */
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/base/Localization.h"
#include "Client/base/MessageCatalogue.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SqlDialect.h"
#include "Client/base/StringSets.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/Calculator.h"
#include "Client/model/values/EnumSetUtils.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/ocl/TextComparer.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QLocale>
#include <QSet>
#include <cmath>
#include <stdexcept>

namespace {

// Looks a class up in the system's model by its UTF-8 name. Callers here compare the result by
// pointer or pass it on as the class to load.
const osys::ClassInfo* FindClass(osys::persist::Persistence& system, const char* name) {
    return system.space().model().findClass(QString::fromUtf8(name));
}

// The named parameters of a condition, numbered in the order of their values.
QList<TADOParamDesc> ParamsFor(const QVariantList& values) {
    // Numbering starts at V1, because Execute keeps V0 for the property definition's id. A
    // condition's text must therefore name its first value :V1, its second :V2 and so on.
    QList<TADOParamDesc> params;
    for (int i = 0; i < values.size(); ++i) {
        const QMetaType::Type type = QMetaType::Type(values.at(i).typeId());
        // Doubles go as floats, both integer widths as integers, and whatever else the list holds
        // goes as a string.
        const int dataType = type == QMetaType::Double                                 ? ftFloat
                             : (type == QMetaType::Int || type == QMetaType::LongLong) ? ftInteger
                                                                                       : ftString;
        params << TADOParamDesc{QStringLiteral("V%1").arg(i + 1), dataType, 0};
    }
    return params;
}

} // namespace

// ---- numbers ----

TTenDigits::TTenDigits(double value) : Low(value), High(value) {
    // Zero has no logarithm and an infinity or NaN has no tenth digit, so for these both bounds
    // stay the value itself and the comparison is exact.
    if (value == 0 || !std::isfinite(value))
        return;
    // The value at ten significant digits, and half a unit of its tenth digit either side.
    const double rounded = QString::number(value, 'e', 9).toDouble();
    // For 25.4 the logarithm's floor is 1, so half is 5 * 10^-9 and the bounds are 25.399999995
    // and 25.400000005. A sum stored as 0.30000000000000004 rounds to 0.3 with half 5 * 10^-11,
    // and so still equals 0.3. The absolute value lets negative numbers through the logarithm;
    // half stays positive, so Low is below High for them too.
    const double half = 5 * std::pow(10.0, std::floor(std::log10(std::fabs(rounded))) - 10);
    Low = rounded - half;
    High = rounded + half;
}

// Operations 1 to 6 are equal, not equal, greater, less, at most and at least. They form
// complementary pairs over the same bounds (1 with 2, 3 with 5, 4 with 6), so a number is never
// both equal and greater. The numeric condition's SQL uses these bounds in the same way; a change
// here has to be made there too. Any other operation matches nothing.
bool TTenDigits::Compare(double stored, int operation) const {
    switch (operation) {
    case 1:
        return stored >= Low && stored <= High;
    case 2:
        return stored < Low || stored > High;
    case 3:
        return stored > High;
    case 4:
        return stored < Low;
    case 5:
        return stored <= High;
    case 6:
        return stored >= Low;
    default:
        return false;
    }
}

// Reads a number from a saved search. A text that does not parse is raised as a bad structure, so
// a damaged file does not quietly turn into a search for zero.
double SavedNumber(const QString& text) {
    double value = 0;
    if (!TryTextToFloat(text, value))
        TCustomSearch::RaiseBadStructure();
    return value;
}

// Prefers the program's usual number format, but only when reading it back gives exactly the same
// double. Otherwise it writes the shortest text that identifies the double, with the exponent
// letter in upper case, such as 1E+20. Saving and loading thus do not shift the number.
QString SavedNumberText(double value) {
    const QString text = FormatFloatValue(value);
    double back = 0;
    if (TryTextToFloat(text, back) && back == value)
        return text;
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toUpper();
}

// Checks a saved set against the definition's items before anything is assigned, so a refused text
// leaves the working value as it was. The text is a list of groups, and each group is itself a
// list of item codes; both levels are parsed with TStringSet.
void AssignSavedSet(TPropValue& working, TPropDef& def, const QString& text) {
    // Puts the property's name in front of each reason, so the user can tell which condition of
    // the file is at fault.
    const auto refuse = [&](const QString& detail) {
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("Свойство \"%1\": %2")).arg(def.GetName(), detail));
    };
    // The codes are compared ignoring case, as the items are found by them.
    QSet<QString> codes;
    for (TPropDefEnumItem* item : def.GetItems())
        codes.insert(item->GetCode().toCaseFolded());
    // Codes that differ only in case count once. This number caps both the count of groups and the
    // size of one group: with three distinct codes, a fourth group is refused, and so is a group
    // of four codes.
    const int items = int(codes.size());
    QStringList groups;
    TStringSet().ParseList(text, groups);
    if (groups.isEmpty())
        refuse(LocalizeString(QStringLiteral("набор значений не задан")));
    if (groups.size() > items)
        refuse(LocalizeString(QStringLiteral("наборов значений больше, чем значений в перечислении (%1)"))
                   .arg(items));
    for (const QString& group : groups) {
        TStringSet set;
        set.SetText(group);
        // A group with no codes would name no value at all, so it is refused instead of being
        // dropped from the list.
        if (set.GetList().isEmpty())
            refuse(LocalizeString(QStringLiteral("пустой набор значений")));
        if (set.GetList().size() > items)
            refuse(LocalizeString(QStringLiteral("в наборе значений больше, чем в перечислении (%1)"))
                       .arg(items));
        for (const QString& code : set.GetList())
            if (!codes.contains(code.toCaseFolded()))
                RaiseUnknownSavedItem(def.GetName(), code);
    }
    working.AssignFromString(text, &def, false);
}

// ---- TCustomSearchPropValueItem ----

namespace {

// "значению свойства" before a definition is chosen: the condition dialog makes it for the base entry,
// and choosing a definition replaces it by the class that suits the definition. It is never defined,
// so it neither runs nor survives loading or editing.
class TPropValuePlaceholder final : public TCustomSearchPropValueItem {
public:
    using TCustomSearchPropValueItem::TCustomSearchPropValueItem;
    // Reports the base entry as its class, since the placeholder has no entry of its own in the
    // register.
    const TSearchItemClass* ItemClass() const override { return TCustomSearchPropValueItem::StaticClass(); }
    quint16 GetOperations() const override { return 1; }
    bool IsDefined() const override { return false; }
};

} // namespace

const TSearchItemClass* TCustomSearchPropValueItem::StaticClass() {
    // The entry is registered on the first call and the same pointer is returned afterwards.
    // Asking for the parent's StaticClass as an argument registers the parent before the child;
    // the derived classes below rely on the same order. The factory makes the placeholder, which
    // stands in for the base class.
    static const TSearchItemClass* entry =
        RegisterSearchItemClass(QStringLiteral("TCustomSearchPropValueItem"),
                                TCustomSearchItem::StaticClass(), SearchItemFactory<TPropValuePlaceholder>());
    return entry;
}

TCustomSearchPropValueItem::TCustomSearchPropValueItem(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchItem(search, tag, isNew),
      propDef_(search, QStringLiteral("PropDef"), [this] { SetInvalid(true); }) {
    // The caption is built from the definition's name, so it has to be kept before the definition
    // goes; afterwards PropDefName would give an empty text.
    propDef_.SetBeforeLost([this] { KeepCaption(); });
}

TCustomSearchPropValueItem::~TCustomSearchPropValueItem() = default;

// Null when no definition is chosen, and also when the referenced object is not a property
// definition. Callers have to test it.
TPropDef* TCustomSearchPropValueItem::GetPropDef() const {
    return dynamic_cast<TPropDef*>(propDef_.Get());
}

// Loading and AssignTo both set the definition through this method, and the enumeration set
// replaces it in order to keep its working value in step. Assigning the reference directly would
// bypass that.
void TCustomSearchPropValueItem::SetPropDef(TPropDef* propDef) {
    propDef_.Set(propDef);
    Changed();
}

void TCustomSearchPropValueItem::SetNativeOnly(bool value) {
    nativeOnly_ = value;
    Changed();
}

// Gives an empty text without a definition, so captions can be built for a condition that is not
// complete yet.
QString TCustomSearchPropValueItem::PropDefName() const {
    TPropDef* def = GetPropDef();
    return def ? def->GetName() : QString();
}

// The base adds no condition of its own. Execute then selects every stored value of the property
// and leaves the choice of rows to CollectFound.
void TCustomSearchPropValueItem::GetSQLCondition(QString& text, QVariantList& values) const {
    text.clear();
    values.clear();
}

void TCustomSearchPropValueItem::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("значению свойства"));
}

// A condition needs its definition, must not have been marked invalid by the loss of an object it
// refers to, and does not apply to a search for skClassified.
bool TCustomSearchPropValueItem::IsValid() const {
    return !Invalid() && GetPropDef() && SearchObjectKind(GetSearch()) != skClassified;
}

// The definition goes over only when the target is a property condition too; any other item takes
// just what the common base copies. It is set through SetPropDef so that the target can prepare
// what depends on it.
void TCustomSearchPropValueItem::AssignTo(TCustomSearchItem& item) const {
    TCustomSearchItem::AssignTo(item);
    if (auto* other = dynamic_cast<TCustomSearchPropValueItem*>(&item))
        other->SetPropDef(GetPropDef());
}

// The ids are cleared before the definition is tested, so a condition without one ends with an
// empty answer and not with that of the previous run. GetSQLCondition may throw, for instance when
// a unit cannot be converted, and it does so before any statement is opened.
void TCustomSearchPropValueItem::Execute(bool /*restricted*/) {
    Ids().Clear();
    TPropDef* def = GetPropDef();
    if (!def)
        return;
    QString condition;
    QVariantList values;
    GetSQLCondition(condition, values);
    // The columns are read by position elsewhere: 0 is the holder's id, 1 its type code, 2 the
    // value's id and 3 the value's text. Changing their order means changing CollectFound in each
    // class, HolderClasses and Widen.
    QString statement = QStringLiteral("SELECT PROPVALUE.PROPHAVINGOBJECT, BOLD_OBJECT.BOLD_TYPE, "
                                       "PROPVALUE.BOLD_ID, PROPVALUE.TEXTVALUE FROM "
                                       "PROPVALUE INNER JOIN BOLD_OBJECT ON "
                                       "PROPVALUE.PROPHAVINGOBJECT=BOLD_OBJECT.BOLD_ID WHERE (PROPDEF=:V0)");
    // The parentheses around the condition matter because some conditions contain OR. Without them
    // "PROPDEF=:V0 AND BU_MIN>:V1 OR BU_MAX<:V2" would also return values of other properties.
    if (!condition.isEmpty())
        statement = QStringLiteral(" %1 AND (%2)").arg(statement, condition);
    QList<TADOParamDesc> params{TADOParamDesc{QStringLiteral("V0"), ftInteger, 0}};
    params += ParamsFor(values);
    // The definition's id is put in front only after ParamsFor has numbered the condition's own
    // values, so those keep V1 and up while V0 takes the first place in both lists.
    values.prepend(def->id());
    GetSQLDirect().OpenWithParams(statement, params, values);

    TObjectIdList found;
    CollectFound(found);
    // Native only answers with the holders of the value themselves. Their classes are then known
    // exactly from the rows and are passed on with the answer.
    if (nativeOnly_) {
        AddMissingIds(found, Ids());
        SetAnswerClasses(HolderClasses(found));
    } else
        Widen(found, Ids());
    ProjectResult();
}

// Takes the holder of each row, for conditions the database has fully decided. One holder can come
// in several rows when it has several values of the property, hence AddUnique. Subclasses that
// compare in memory filter the rows here.
void TCustomSearchPropValueItem::CollectFound(TObjectIdList& found) {
    TBoldADOSQLDirect& sql = GetSQLDirect();
    for (int row = 0, n = sql.RecordCount(); row < n; ++row)
        found.AddUnique(sql.GetInt(row, 0));
}

// Collects the distinct classes of the holders from the type codes in the open rows, without
// loading an object. Rows whose holder is not in found are passed over, because CollectFound may
// have rejected them after the statement ran.
std::vector<const osys::ClassInfo*> TCustomSearchPropValueItem::HolderClasses(const TObjectIdList& found) {
    const osys::persist::Mapping& mapping = GetSystem().mapping();
    TBoldADOSQLDirect& sql = GetSQLDirect();
    QSet<const osys::ClassInfo*> classes;
    for (int row = 0, n = sql.RecordCount(); row < n; ++row)
        if (found.Contains(sql.GetInt(row, 0)))
            classes.insert(mapping.classOfCode(sql.GetInt(row, 1)));
    return {classes.begin(), classes.end()};
}

// Adds to the holders the objects that the search's kind derives from them: the contents of found
// groups, or objects that refer to found ones. The holders themselves go in first and stay
// whatever their class is. With nothing found, or for the kinds skNone and skClassified, nothing
// more is added.
void TCustomSearchPropValueItem::Widen(const TObjectIdList& found, TObjectIdList& answer) {
    AddMissingIds(found, answer);
    const quint8 kind = SearchObjectKind(GetSearch());
    if (found.IsEmpty() || kind == skNone || kind == skClassified)
        return;
    osys::persist::Persistence& system = GetSystem();
    const osys::persist::Mapping& mapping = system.mapping();
    // The holders' classes come with the rows (their type codes), so only the holders that must be
    // expanded as objects are loaded, in blocks.
    // Read before the widening's own statements run.
    const std::vector<const osys::ClassInfo*> holderClasses = HolderClasses(found);
    // Maps each holder to its class so that the filters below work on ids alone. Several rows of
    // one holder just write the same entry again.
    QHash<qint32, const osys::ClassInfo*> classes;
    TBoldADOSQLDirect& sql = GetSQLDirect();
    for (int row = 0, n = sql.RecordCount(); row < n; ++row)
        classes.insert(sql.GetInt(row, 0), mapping.classOfCode(sql.GetInt(row, 1)));
    // The found holders of a class (or below), as ids.
    const auto idsOfClass = [&](const char* name, bool exact = false) {
        TObjectIdList ids;
        const osys::ClassInfo* cls = FindClass(system, name);
        // By default a subclass counts as well; exact asks for the very class. An id without a
        // known class, or a class name the model does not have, selects nothing.
        for (qint32 id : found.Ids())
            if (const osys::ClassInfo* c = classes.value(id); c && cls && (exact ? c == cls : c->isA(cls)))
                ids.AddUnique(id);
        return ids;
    };
    const auto objectsOfClass = [&](const char* name, bool exact = false) {
        return system.fetchIds(FindClass(system, name), idsOfClass(name, exact).Ids());
    };
    TAbsTreeManager tree(system);
    // The flags for whole trees: the groups below, their elements and the starting groups
    // themselves. The members helper passes tsElements alone, as it needs only the members' ids.
    const int everything = tsGroups | tsElements | tsStartGroups;
    // The groups found with all groups and members below them.
    const auto expand = [&](const char* group, const char* element, TObjectIdList& target) {
        const osys::ObjectList groups = objectsOfClass(group);
        if (!groups.isEmpty())
            tree.SelectInGroups(FindClass(system, group), FindClass(system, element), everything, true,
                                groups, target);
    };
    // The members found directly and those under the groups found, at any depth.
    const auto members = [&](const char* group, const char* element) {
        TObjectIdList ids = idsOfClass(element);
        const osys::ObjectList groups = objectsOfClass(group);
        if (!groups.isEmpty())
            tree.SelectInGroups(FindClass(system, group), FindClass(system, element), tsElements, true,
                                groups, ids);
        return ids;
    };
    TBoldIdListFetcher& fetcher = GetSearch().IdFetcher();
    // The classes of the answer, where the widening adds objects of named classes only: the holders'
    // and those of the kind's tree.
    const auto answerIsOf = [&](std::initializer_list<const char*> names) {
        // Starts from a copy of the holders' classes because the holders stay in the answer even
        // when they lie outside the kind's tree. In a search for shapes, a material that holds the
        // value is still answered, so its class must be listed.
        std::vector<const osys::ClassInfo*> all = holderClasses;
        for (const char* name : names)
            all.push_back(FindClass(system, name));
        SetAnswerClasses(std::move(all));
    };
    switch (kind) {
    // Materials that hold the value themselves are already in the answer, so only the groups need
    // expanding. Shapes and processings below work the same way.
    case skMaterial:
        expand("MaterialGroup", "Material", answer);
        answerIsOf({"MaterialGroup", "Material"});
        break;
    case skSortament: {
        expand("SortamentGroup", "Sortament", answer);
        // A sortament also answers through its shape or processing. If the value is held by a
        // shape group, members gives the shapes below it at any depth, and the sortaments whose
        // SHAPE column holds one of those ids are added. The same goes for PROCESSING.
        fetcher.FetchByColumn(QStringLiteral("SORTAMENT"), QStringLiteral("SHAPE"), answer,
                              members("ShapeGroup", "Shape"));
        fetcher.FetchByColumn(QStringLiteral("SORTAMENT"), QStringLiteral("PROCESSING"), answer,
                              members("ProcessingGroup", "Processing"));
        answerIsOf({"SortamentGroup", "Sortament"});
        break;
    }
    // Documents come from three separate group trees, and from the GOST_PROXY rows whose GOST
    // column refers to a Gost that holds the value. Unlike the other tree kinds, this one does not
    // set the answer's classes here.
    case skDocument: {
        expand("GostMatGroup", "GOST_Mat", answer);
        expand("GostSortGroup", "GOST_SORT", answer);
        expand("GostTUGroup", "GOST_TU", answer);
        fetcher.FetchByColumn(QStringLiteral("GOST_PROXY"), QStringLiteral("GOST"), answer,
                              idsOfClass("Gost"));
        break;
    }
    case skShape:
        expand("ShapeGroup", "Shape", answer);
        answerIsOf({"ShapeGroup", "Shape"});
        break;
    case skProcessing:
        expand("ProcessingGroup", "Processing", answer);
        answerIsOf({"ProcessingGroup", "Processing"});
        break;
    case skSortamentEx: {
        TFastSortamentEx instances(system, GetSearch().Connection());
        // Results are gathered apart from the answer and merged at the end, since the same object
        // may be reached from several of the sources below.
        TObjectIdList projected;
        // Each pair gives the class to pick among the holders and the member class passed to
        // FillIds. A group and its members share the member class but are handled in separate
        // passes.
        static const std::pair<const char*, const char*> kinds[] = {
            {"MaterialGroup", "Material"},     {"Material", "Material"},    {"SortamentGroup", "Sortament"},
            {"Sortament", "Sortament"},        {"ShapeGroup", "Shape"},     {"Shape", "Shape"},
            {"ProcessingGroup", "Processing"}, {"Processing", "Processing"}};
        for (const auto& [source, member] : kinds) {
            // The exact class: a class test that takes subclasses would count a group twice.
            const osys::ObjectList list = objectsOfClass(source, true);
            if (!list.isEmpty())
                instances.FillIds(list, projected, {}, FindClass(system, member));
        }
        AddMissingIds(projected, answer);
        break;
    }
    // For any other kind the answer is the holders alone.
    default:
        break;
    }
}

// Without a definition no propDef attribute is written, which LoadFromXML reads as a condition
// that is not defined.
void TCustomSearchPropValueItem::SaveToXML(TXMLElement& element) const {
    TCustomSearchItem::SaveToXML(element);
    if (TPropDef* def = GetPropDef())
        element.WriteAttribute(QStringLiteral("propDef"), def->GetObjectID());
    element.WriteAttribute(QStringLiteral("nativeOnly"), XMLBoolStr(nativeOnly_));
}

void TCustomSearchPropValueItem::LoadFromXML(TXMLElement& element) {
    // Asked while the condition is as made (the subclasses read their values after this).
    const QString key = GetXMLAttribute(element.Node(), QStringLiteral("propDef"));
    // Asked only when the key is missing: then it matters whether the condition carries a value,
    // since an empty one is skipped and a filled one refused.
    valueGiven_ = key.isEmpty() && SavedValueGiven(element);
    TCustomSearchItem::LoadFromXML(element);
    SetNativeOnly(XMLStrToBool(GetXMLAttribute(element.Node(), QStringLiteral("nativeOnly"))));
    // A kind of condition that compares no property type (a colour, the editor's placeholder) would
    // show as a blank row and find everything, or nothing: such a file is refused.
    const int type = SearchedPropType();
    if (type < 0)
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("Условие \"%1\" не применяется для поиска"))
                .arg(ItemClass()->Name));
    // A key that names nothing or an object of another class, or a definition of another property type
    // than the condition compares, fails the load; a condition without a key is not defined: skipped
    // when it carries nothing, refused when it carries a value (TCustomSearchItem::UnusableReason).
    TPropDef* def = SavedPropDef(GetSearch(), key);
    if (def && def->GetPropType() != type)
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("Свойство \"%1\": условие \"%2\" не подходит к типу свойства"))
                .arg(def->GetName(), ItemClass()->Name));
    // Set last, once the definition is known to fit the condition. The subclasses depend on it
    // directly after this call: the number for its unit, the enumeration for its items and the set
    // for its working value.
    SetPropDef(def);
}

// ---- number ----

const TSearchItemClass* TqorSearchPropValueNumber::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueNumber"), TCustomSearchPropValueItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueNumber>());
    return entry;
}

TqorSearchPropValueNumber::TqorSearchPropValueNumber(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueItem(search, tag, isNew), unit_(search, QStringLiteral("MeasurementUnit"), {}) {
    SetOperation(1);
}

// The number is kept as it was given, in the chosen unit. Conversion waits until the condition
// runs, so the caption and the saved file show what the user entered.
void TqorSearchPropValueNumber::SetNumberValue(double value) {
    number_ = value;
    Changed();
}

// Stored numbers are ranges from BU_MIN to BU_MAX. A strong comparison tests the range as a whole
// or by both ends, a partial one is content when some part of the range fits.
void TqorSearchPropValueNumber::SetRangeStrong(bool value) {
    rangeStrong_ = value;
    Changed();
}

TMeasurementUnit* TqorSearchPropValueNumber::Unit() const {
    return static_cast<TMeasurementUnit*>(unit_.Get());
}

void TqorSearchPropValueNumber::SetUnit(TMeasurementUnit* unit) {
    unit_.Set(unit);
    Changed();
}

// Gives the number in the property's basic unit, in which it is compared with the stored columns.
// If that unit is the millimetre, 2.54 given in centimetres becomes 25.4. Without a unit, or with
// the basic one, the number is returned unchanged. Failures come out as ESearchError carrying the
// condition's caption, so the user sees which condition stopped the search.
double TqorSearchPropValueNumber::BasicValue() const {
    TMeasurementUnit* unit = Unit();
    TPropDef* def = GetPropDef();
    if (unit && def && unit->GetPartOf() != def->GetMeasurementEntity()) {
        // A unit of another quantity converts the number into nothing the stored values are in.
        QString text;
        GetText(text);
        throw ESearchError(
            LocalizeString(QStringLiteral("Условие \"%1\": единица измерения \"%2\" не относится "
                                          "к величине свойства"))
                .arg(text, unit->GetDesignation()));
    }
    if (!unit || unit->GetIsBasic())
        return number_;
    // A number compared in another unit than the one it was given in would find the wrong values:
    // the condition fails instead.
    try {
        TMeasurementManager* manager = unit->GetMeasurementManager();
        // Thrown into the handler just below, so a missing manager is reported in the same way as
        // a conversion that fails.
        if (!manager)
            throw std::invalid_argument("нет менеджера единиц измерения");
        return manager->ToBasicUnitOrRaise(number_, unit);
    } catch (const std::exception& e) {
        QString text;
        GetText(text);
        // The calculator's own words are for the trace; the user reads what failed in the program's.
        const QString reason =
            dynamic_cast<const TCalculatorError*>(&e)
                ? LocalizeString(QStringLiteral("единица \"%1\" не переводит это значение"))
                      .arg(unit->GetDesignation())
                : QString::fromUtf8(e.what());
        throw ESearchError(LocalizeString(QStringLiteral("Условие \"%1\": значение не переведено в основную "
                                                         "единицу измерения (%2)"))
                               .arg(text, reason));
    }
}

void TqorSearchPropValueNumber::GetSQLCondition(QString& text, QVariantList& values) const {
    text.clear();
    values.clear();
    const int op = Operation();
    // The operation indexes the tables below, whose entry 0 is null, so values outside 1 to 6 must
    // not get past this point.
    if (op < 1 || op > 6)
        return;
    // The numbers are bound, never written into the statement, and compared at ten significant digits:
    // a stored value "equals" the condition's when both read the same at those digits, so a number
    // converted between units (inexact in binary) still finds its value. LO is the lowest number of
    // those digits, HI the highest.
    const TTenDigits digits(BasicValue());
    // Indexed by operation. Take a stored range of 10 to 30 and the number 20: strong "equal"
    // fails, as both ends would have to be 20, while partial "equal" holds, as the range contains
    // it. Strong "not equal" looks only at the two ends and accepts this range; partial "not
    // equal" rejects it. For the ordered operations, strong tests the end hardest to satisfy, such
    // as BU_MIN for "greater", and partial tests the other end.
    static const char* const strong[] = {nullptr,
                                         "(BU_MIN>=:LO)AND(BU_MIN<=:HI)AND(BU_MAX>=:LO)AND(BU_MAX<=:HI)",
                                         "((BU_MIN<:LO)OR(BU_MIN>:HI))AND((BU_MAX<:LO)OR(BU_MAX>:HI))",
                                         "BU_MIN>:HI",
                                         "BU_MAX<:LO",
                                         "BU_MAX<=:HI",
                                         "BU_MIN>=:LO"};
    // A partial "not equal" is the complement of a partial "equal": the range does not hold the value.
    static const char* const partial[] = {nullptr,
                                          "(BU_MIN<=:HI)AND(BU_MAX>=:LO)",
                                          "(BU_MIN>:HI)OR(BU_MAX<:LO)",
                                          "BU_MAX>:HI",
                                          "BU_MIN<:LO",
                                          "BU_MIN<=:HI",
                                          "BU_MAX>=:LO"};
    text = QString::fromLatin1((rangeStrong_ ? strong : partial)[op]);
    // The parameters are numbered in the order of their values.
    for (const auto& [name, value] :
         {std::pair{QStringLiteral(":LO"), digits.Low}, std::pair{QStringLiteral(":HI"), digits.High}})
        if (text.contains(name)) {
            // Only a bound that the text uses is added, so the numbers have no gaps: "BU_MIN>:HI"
            // becomes "BU_MIN>:V1" with one value. In "equal" LO becomes V1 and HI becomes V2, and
            // replace changes each place where the name stands.
            values << value;
            text.replace(name, QStringLiteral(":V%1").arg(values.size()));
        }
}

// The caption the user reads: the number as numbers are shown; the saved search keeps FormatFloatValue.
void TqorSearchPropValueNumber::GetText(QString& text) const {
    text = QStringLiteral("%1 %2 %3")
               .arg(PropDefName(), SearchConditionText(Operation()), DisplayNumberText(number_));
    if (TMeasurementUnit* unit = Unit())
        text += QLatin1Char(' ') + unit->GetDesignation();
    // Only the partial comparison is marked in the caption; a strong one is shown without a note.
    if (!rangeStrong_)
        text += QLatin1Char(' ') + LocalizeString(QStringLiteral("(частичное вхождение)"));
}

void TqorSearchPropValueNumber::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueItem::SaveToXML(element);
    element.WriteAttribute(QStringLiteral("rangeStrong"), XMLBoolStr(rangeStrong_));
    // A number without a unit of its own is in the basic unit, which a missing attribute says; writing
    // the basic unit's id would read back as that unit chosen, shown with the number.
    if (TMeasurementUnit* unit = Unit())
        element.WriteAttribute(QStringLiteral("measurementUnit"), unit->GetId());
    // The number is written in its own unit, next to that unit's id, and not converted to the
    // basic one.
    element.SetText(SavedNumberText(number_));
}

// The definition must already be set by the base, because the unit is looked up for the
// definition's measured quantity. Without a definition there is no quantity to check a unit
// against, and none is set.
void TqorSearchPropValueNumber::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueItem::LoadFromXML(element);
    SetRangeStrong(XMLStrToBool(GetXMLAttribute(element.Node(), QStringLiteral("rangeStrong"))));
    SetNumberValue(SavedNumber(element.GetText()));
    TPropDef* def = GetPropDef();
    SetUnit(def ? SavedUnit(GetSearch(), GetXMLAttribute(element.Node(), QStringLiteral("measurementUnit")),
                            def->GetMeasurementEntity(), def->GetName())
                : nullptr);
}

// ---- enumeration ----

const TSearchItemClass* TqorSearchPropValueEnum::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueEnum"), TCustomSearchPropValueItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueEnum>());
    return entry;
}

TqorSearchPropValueEnum::TqorSearchPropValueEnum(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueItem(search, tag, isNew),
      item_(search, QStringLiteral("PropDefEnumItem"), [this] { SetInvalid(true); }) {
    // The caption shows the item's value as well as the property's name, so it has to be kept
    // before the item is lost too, just as for the definition.
    item_.SetBeforeLost([this] { KeepCaption(); });
    SetOperation(1);
}

TPropDefEnumItem* TqorSearchPropValueEnum::GetEnumItem() const {
    return dynamic_cast<TPropDefEnumItem*>(item_.Get());
}

void TqorSearchPropValueEnum::SetEnumItem(TPropDefEnumItem* item) {
    item_.Set(item);
    Changed();
}

// Compares by the item's id, bound as V1, and not by its text. With no item chosen, or with an
// operation other than 1 and 2, the condition stays empty.
void TqorSearchPropValueEnum::GetSQLCondition(QString& text, QVariantList& values) const {
    text.clear();
    values.clear();
    TPropDefEnumItem* item = GetEnumItem();
    if (!item)
        return;
    if (Operation() == 1)
        text = QStringLiteral("ENUMITEM=:V1");
    else if (Operation() == 2)
        // -1 marks a value without an item: it is no "other item".
        text = QStringLiteral("(ENUMITEM<>-1) AND (ENUMITEM<>:V1)");
    else
        return;
    values << item->id();
}

void TqorSearchPropValueEnum::GetText(QString& text) const {
    TPropDefEnumItem* item = GetEnumItem();
    text = QStringLiteral("%1 %2 %3")
               .arg(PropDefName(), SearchConditionText(Operation()), item ? item->GetItemValue() : QString());
}

void TqorSearchPropValueEnum::AssignTo(TCustomSearchItem& item) const {
    TCustomSearchPropValueItem::AssignTo(item);
}

void TqorSearchPropValueEnum::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueItem::SaveToXML(element);
    // The item is saved by its value text and not by its id; on loading, that text is looked up
    // again for the definition.
    if (TPropDefEnumItem* item = GetEnumItem())
        element.SetText(item->GetItemValue());
}

void TqorSearchPropValueEnum::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueItem::LoadFromXML(element);
    // The text means something only within a definition, so without one no item is looked for.
    if (TPropDef* def = GetPropDef())
        SetEnumItem(SavedItem(*def, element.GetText()));
}

// ---- enumeration set ----

const TSearchItemClass* TqorSearchPropValueEnumSet::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueEnumSet"), TCustomSearchPropValueItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueEnumSet>());
    return entry;
}

TqorSearchPropValueEnumSet::TqorSearchPropValueEnumSet(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueItem(search, tag, isNew), value_(search, QStringLiteral("PropValue"), {}) {
    SetOperation(1);
}

// The working value belongs to this condition alone and has to be deleted with it.
TqorSearchPropValueEnumSet::~TqorSearchPropValueEnumSet() {
    DropWorkingValue();
}

TPropValue* TqorSearchPropValueEnumSet::GetSetValue() const {
    return dynamic_cast<TPropValue*>(value_.Get());
}

// Lets go of the reference before deleting the object, so that value_ never points to an object
// being deleted. Does nothing when there is no working value.
void TqorSearchPropValueEnumSet::DropWorkingValue() {
    if (TPropValue* value = GetSetValue()) {
        value_.Set(nullptr);
        value->deleteObject();
    }
}

// Keeps a property value in memory that holds the set the condition looks for. Setting the same
// definition again keeps that value and its set; another definition drops it, because its set was
// made of the old definition's items. A null definition leaves the condition without a working
// value.
void TqorSearchPropValueEnumSet::SetPropDef(TPropDef* propDef) {
    if (propDef != GetPropDef())
        DropWorkingValue();
    if (!GetSetValue() && propDef) {
        // In memory only: a stored one would be written, without holder, by the next save.
        auto* value = static_cast<TPropValue*>(
            osys::StoreAccess::createTransient(propDef->space(), QString::fromUtf8(TPropValue::ClassName)));
        value->SetPropDef(propDef);
        value->SetFormatType(7);
        value_.Set(value);
    }
    // The base is called last, so by the time it reports the change the working value already
    // suits the new definition.
    TCustomSearchPropValueItem::SetPropDef(propDef);
}

// Despite its name this only reads: it returns the working value as text, or an empty text when
// there is none. The caption, the saved file and the comparison all use it.
QString TqorSearchPropValueEnumSet::SetText() const {
    TPropValue* value = GetSetValue();
    return value ? value->GetFormat() : QString();
}

void TqorSearchPropValueEnumSet::GetText(QString& text) const {
    text = QStringLiteral("%1 %2 %3").arg(PropDefName(), SearchConditionText(Operation()), SetText());
}

// Decides the rows in memory, by comparing the text of each stored set with that of the working
// value. The values, their sub-values and the items of those are loaded first, in three bulk
// reads, so that building the texts does not fetch them one by one.
void TqorSearchPropValueEnumSet::CollectFound(TObjectIdList& found) {
    TBoldADOSQLDirect& sql = GetSQLDirect();
    osys::persist::Persistence& system = GetSystem();
    TObjectIdList valueIds;
    for (int row = 0, n = sql.RecordCount(); row < n; ++row)
        valueIds.AddUnique(sql.GetInt(row, 2));
    // The values and their sub-values are read for all rows together, not one value per row.
    const osys::ObjectList values = system.fetchIds(FindClass(system, "PropValue"), valueIds.Ids());
    if (!values.isEmpty()) {
        std::vector<osys::Object*> objects = values.items();
        system.fetchLink(objects, TPropValue::M_propSubValue);
        std::vector<osys::Object*> subs;
        for (osys::Object* o : objects)
            for (TPropSubValue* sub : static_cast<TPropValue*>(o)->GetPropSubValue())
                subs.push_back(sub);
        if (!subs.empty())
            system.fetchLink(subs, TPropSubValue::M_item);
    }
    // Taken once before the loop, as it is the same for each row.
    const QString own = SetText();
    for (int row = 0, n = sql.RecordCount(); row < n; ++row) {
        // The value should be in memory from the bulk read above; a row whose value is not found
        // there, or is of another class, is skipped.
        auto* value = dynamic_cast<TPropValue*>(system.space().findById(sql.GetInt(row, 2)));
        if (value && CompareEnumSetTexts(Operation(), own, value->GetFormat()))
            found.AddUnique(sql.GetInt(row, 0));
    }
}

void TqorSearchPropValueEnumSet::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueItem::SaveToXML(element);
    if (GetSetValue())
        element.SetText(SetText());
}

// The base load sets the definition, and with it this class's SetPropDef creates the working value
// that is filled here. Without a definition there is no working value and the text is not read.
void TqorSearchPropValueEnumSet::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueItem::LoadFromXML(element);
    if (TPropValue* value = GetSetValue(); value && GetPropDef())
        AssignSavedSet(*value, *GetPropDef(), element.GetText());
}

// ---- text ----

const TSearchItemClass* TqorSearchPropValueText::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueText"), TCustomSearchPropValueItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueText>());
    return entry;
}

TqorSearchPropValueText::TqorSearchPropValueText(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueItem(search, tag, isNew) {
    // Operation 10 lies outside the numeric comparisons 1 to 6; it is handed as it stands to the
    // text comparer in CollectFound.
    SetOperation(10);
}

void TqorSearchPropValueText::SetTextValue(const QString& text) {
    text_ = text;
    Changed();
}

void TqorSearchPropValueText::GetText(QString& text) const {
    text = QStringLiteral("%1 %2 %3").arg(PropDefName(), SearchConditionText(Operation()), text_);
}

// Matches the TEXTVALUE column, number 3, through the search's own comparer, so the comparer's
// rules for text apply and not those of the database. A holder counts as found when any one of its
// values matches.
void TqorSearchPropValueText::CollectFound(TObjectIdList& found) {
    TBoldADOSQLDirect& sql = GetSQLDirect();
    const osys::ocl::TextComparer& comparer = GetSearch().Comparer();
    for (int row = 0, n = sql.RecordCount(); row < n; ++row)
        if (comparer.match(sql.GetString(row, 3), text_, Operation()))
            found.AddUnique(sql.GetInt(row, 0));
}

void TqorSearchPropValueText::AssignTo(TCustomSearchItem& item) const {
    TCustomSearchPropValueItem::AssignTo(item);
}

void TqorSearchPropValueText::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueItem::SaveToXML(element);
    element.SetText(text_);
}

void TqorSearchPropValueText::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueItem::LoadFromXML(element);
    // The text goes through SavedPattern and not straight into the condition, as it is used as a
    // pattern for matching.
    SetTextValue(TCustomSearch::SavedPattern(element.GetText()));
}

// ---- Boolean ----

const TSearchItemClass* TqorSearchPropValueBoolean::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueBoolean"), TCustomSearchPropValueItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueBoolean>());
    return entry;
}

TqorSearchPropValueBoolean::TqorSearchPropValueBoolean(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueItem(search, tag, isNew) {
    SetOperation(1);
}

// The sought value has no field of its own: operation 1 stands for true and 2 for false. Setting
// the operation directly therefore changes the value as well.
void TqorSearchPropValueBoolean::SetBoolValue(bool value) {
    SetOperation(value ? 1 : 2);
    Changed();
}

// Any stored number other than zero counts as true. Nothing is bound here, so V0 is the
// statement's only parameter.
void TqorSearchPropValueBoolean::GetSQLCondition(QString& text, QVariantList& values) const {
    values.clear();
    text = Operation() == 1   ? QStringLiteral("BU_ORIGIN<>0")
           : Operation() == 2 ? QStringLiteral("BU_ORIGIN=0")
                              : QString();
}

void TqorSearchPropValueBoolean::GetText(QString& text) const {
    text = QStringLiteral("%1 = %2").arg(PropDefName(), Localizer().BoolToText(GetBoolValue()));
}

void TqorSearchPropValueBoolean::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueItem::SaveToXML(element);
    // Written from the operation, which holds the value; SetBoolValue turns it back into operation
    // 1 or 2 on loading.
    element.SetText(XMLBoolStr(Operation() == 1));
}

void TqorSearchPropValueBoolean::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueItem::LoadFromXML(element);
    SetBoolValue(XMLStrToBool(element.GetText()));
}

// ---- colour ----

const TSearchItemClass* TqorSearchPropValueColor::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueColor"), TCustomSearchPropValueItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueColor>());
    return entry;
}

TqorSearchPropValueColor::TqorSearchPropValueColor(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueItem(search, tag, isNew) {
    SetOperation(1);
}

void TqorSearchPropValueColor::SetColorText(const QString& text) {
    text_ = text;
    Changed();
}

// Compares the stored text exactly as it is, through the bound V1. An operation other than 1 and 2
// leaves both the text and the values empty.
void TqorSearchPropValueColor::GetSQLCondition(QString& text, QVariantList& values) const {
    text.clear();
    values.clear();
    if (Operation() == 1)
        text = QStringLiteral("TEXTVALUE=:V1");
    else if (Operation() == 2)
        text = QStringLiteral("TEXTVALUE<>:V1");
    else
        return;
    values << text_;
}

void TqorSearchPropValueColor::AssignTo(TCustomSearchItem& item) const {
    TCustomSearchPropValueItem::AssignTo(item);
}

void TqorSearchPropValueColor::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueItem::SaveToXML(element);
    element.SetText(text_);
}

void TqorSearchPropValueColor::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueItem::LoadFromXML(element);
    SetColorText(element.GetText());
}

// ---- defining sizes ----

template <class Base> void TqorSearchSortamentExByDSV<Base>::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("определяемому размеру"));
}

template <class Base> bool TqorSearchSortamentExByDSV<Base>::IsValid() const {
    // Replaces the base test: this condition applies only to a search for skSortamentEx. The
    // members are reached through this-> because the base class depends on the template parameter,
    // and the compiler would not find the plain names there.
    return this->GetPropDef() && SearchObjectKind(this->GetSearch()) == skSortamentEx;
}

// The template's members are defined in this source file, so each base it is used with has to be
// instantiated here. Using it with a new base without adding a line would fail at link time.
template class TqorSearchSortamentExByDSV<TqorSearchPropValueNumber>;
template class TqorSearchSortamentExByDSV<TqorSearchPropValueEnum>;
template class TqorSearchSortamentExByDSV<TqorSearchPropValueText>;

TqorSearchSortamentExByDSV_Custom::TqorSearchSortamentExByDSV_Custom(TCustomSearch& search, int tag,
                                                                     quint8 isNew)
    : TCustomSearchPropValueItem(search, tag, isNew) {
    // Starts as native only, so Execute answers with the holders themselves and does not widen
    // them.
    SetNativeOnly(true);
    SetOperation(1);
}

void TqorSearchSortamentExByDSV_Custom::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("определяемому размеру"));
}

const TSearchItemClass* TqorSearchSortamentExByDSV_Custom::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchSortamentExByDSV_Custom"), TCustomSearchPropValueItem::StaticClass(),
        SearchItemFactory<TqorSearchSortamentExByDSV_Custom>());
    return entry;
}

// Registered below the plain number condition, whose comparison, saving and loading it reuses. The
// enumeration and text variants are tied to their plain classes in the same way.
const TSearchItemClass* TqorSearchSortamentExByDSV_Number::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchSortamentExByDSV_Number"), TqorSearchPropValueNumber::StaticClass(),
        SearchItemFactory<TqorSearchSortamentExByDSV_Number>());
    return entry;
}

const TSearchItemClass* TqorSearchSortamentExByDSV_Enum::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchSortamentExByDSV_Enum"), TqorSearchPropValueEnum::StaticClass(),
        SearchItemFactory<TqorSearchSortamentExByDSV_Enum>());
    return entry;
}

const TSearchItemClass* TqorSearchSortamentExByDSV_Text::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchSortamentExByDSV_Text"), TqorSearchPropValueText::StaticClass(),
        SearchItemFactory<TqorSearchSortamentExByDSV_Text>());
    return entry;
}

// Chooses the condition class for a property definition; this is what replaces the placeholder
// once a definition is picked. Returns null without a definition or for a property type with no
// condition, so the caller has to test the result.
const TSearchItemClass* GetPropValueItemClass(TPropDef* propDef) {
    if (!propDef)
        return nullptr;
    const TPropDefDomain* domain = propDef->GetPropDefDomain();
    // A definition without a domain counts as an ordinary property. The flag matters only for
    // numbers, enumerations and texts; Booleans and enumeration sets get the same class either
    // way.
    const bool sizes = domain && domain->GetIsSortament();
    // Types 0 to 4 are number, enumeration, text, Boolean and enumeration set. They have to agree
    // with the type each class compares, because LoadFromXML refuses a definition whose type
    // differs from it. No type leads to the colour condition.
    switch (propDef->GetPropType()) {
    case 0:
        return sizes ? TqorSearchSortamentExByDSV_Number::StaticClass()
                     : TqorSearchPropValueNumber::StaticClass();
    case 1:
        return sizes ? TqorSearchSortamentExByDSV_Enum::StaticClass()
                     : TqorSearchPropValueEnum::StaticClass();
    case 2:
        return sizes ? TqorSearchSortamentExByDSV_Text::StaticClass()
                     : TqorSearchPropValueText::StaticClass();
    case 3:
        return TqorSearchPropValueBoolean::StaticClass();
    case 4:
        return TqorSearchPropValueEnumSet::StaticClass();
    default:
        return nullptr;
    }
}
