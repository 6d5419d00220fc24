// Measurement units: the units XML from the provider, conversions through units, and the refresh that
// brings the stored entities and units in line with the XML.
#include "Client/base/DataStreams.h"
#include "Client/base/FileErrors.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/TracerIntf.h"
#include "Client/base/XMLElement.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/Calculator.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/system/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtDebug>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

// Compared with the file size before anything is read; a file of exactly 16777216 bytes still
// passes.
constexpr qint64 kMaxUnitsFileSize = 16 * 1024 * 1024;
// Bounds of what a units XML may hold: elements in all and nesting of sub-natures.
constexpr int kMaxUnitsElements = 100000;
// Limits two recursions: the walk through the XML and the check of stored entities before
// deletion. The top level counts as 0, so level 32 is still handled and level 33 is not.
constexpr int kMaxNatureDepth = 32;

// Held by both UnitsProvider and SetUnitsProvider while they touch the installed pointer.
std::mutex providerMutex;
// The pointer lives inside the function, so it is constructed at the first call and does not
// depend on the initialization order of other globals.
std::shared_ptr<IUnitsProvider>& installedProvider() {
    static std::shared_ptr<IUnitsProvider> provider;
    return provider;
}

// Counts the node, its following siblings and everything below them; text and comment nodes do not
// count. A root with two natures of one unit each gives 1 + 2 + 2 = 5.
int countElements(const xmlNode* node) {
    int n = 0;
    for (const xmlNode* c = node; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            n += 1 + countElements(c->children);
    return n;
}

// Why the units XML cannot be taken; empty when it can.
QString unitsXmlFault(const TXMLDocumentPtr& doc) {
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return QStringLiteral("Справочник единиц измерения не прочитан: XML пуст или повреждён.");
    if (QString::fromUtf8(reinterpret_cast<const char*>(root->name)) != QStringLiteral("MNatureCol"))
        return QStringLiteral("Справочник единиц измерения не прочитан: нет корневого элемента MNatureCol.");
    if (countElements(root) > kMaxUnitsElements)
        return QStringLiteral("Справочник единиц измерения не прочитан: слишком много элементов (больше %1).")
            .arg(kMaxUnitsElements);
    // A well-formed document without natures is a fault too: Refresh would find nothing to keep
    // and treat all stored elements as outdated.
    if (SelectXMLNodes(xmlDocGetRootElement(doc.get()), QStringLiteral("MNature")).isEmpty())
        return QStringLiteral("Справочник единиц измерения не прочитан: нет ни одной сущности MNature.");
    return {};
}

// A unit referred to by a field definition, an external property definition or a composite part
// must survive Refresh, even when the XML no longer has it.
bool unitInUse(TMeasurementUnit* u) {
    return u->GetFieldDef().Count() > 0 || u->GetExternalPropDef().Count() > 0 ||
           u->GetCompositePart().Count() > 0;
}

// Looks through the whole subtree: one property definition on an entity, or one unit in use at any
// level, keeps every entity above it. Nesting beyond the limit answers false, so a doubtful
// structure is kept, and a loop of parts cannot recurse forever.
bool entityDeletable(TMeasurementEntity* e, int depth = 0) {
    if (depth > kMaxNatureDepth || e->GetPropDef().Count() > 0)
        return false;
    for (TMeasurementElement* part : e->GetParts()) {
        if (auto* u = dynamic_cast<TMeasurementUnit*>(part)) {
            if (unitInUse(u))
                return false;
        } else if (auto* sub = dynamic_cast<TMeasurementEntity*>(part)) {
            if (!entityDeletable(sub, depth + 1))
                return false;
        }
    }
    return true;
}

// One run of Refresh.
class UnitsSync {
public:
    // Indexes the stored elements by id once, so the walk needs no search through the extent for
    // each node. Elements without an id are left out, and of several with the same id the first
    // one counts, as in GetMeasurementUnitByID.
    UnitsSync(TMeasurementManager& manager, bool readOnly, bool ignoreFactor)
        : manager_(manager), space_(manager.space()), readOnly_(readOnly), ignoreFactor_(ignoreFactor) {
        for (TMeasurementEntity* e : extentOf<TMeasurementEntity>(space_))
            if (!e->GetId().isEmpty() && !entities_.contains(e->GetId()))
                entities_.insert(e->GetId(), e);
        for (TMeasurementUnit* u : extentOf<TMeasurementUnit>(space_))
            if (!u->GetId().isEmpty() && !units_.contains(u->GetId()))
                units_.insert(u->GetId(), u);
    }

    // Set at each difference in both modes; Refresh reads it after the walk to decide whether the
    // catalogue matches the XML.
    bool changed = false;

    // Handles a nature before its units and sub-natures, because they need it as their parent. In
    // read-only mode a nature not stored yet leaves e null, yet the walk goes on below it so that
    // stored units and sub-natures still lose their deprecated mark.
    void entity(xmlNodePtr node, TMeasurementEntity* parent, int depth) {
        if (depth > kMaxNatureDepth)
            return;
        TMeasurementEntity* e = element(node, entities_);
        if (e) {
            e->SetDeprecated(false);
            text(e, TMeasurementElement::M_caption, node, QStringLiteral("Name"));
            if (!readOnly_)
                e->SetPartOf(parent);
        }
        const QList<xmlNodePtr> basic = SelectXMLNodes(node, QStringLiteral("MUnitCol/BasicUnit"));
        // Only the first BasicUnit of a nature is taken; further ones are not visited.
        if (!basic.isEmpty())
            unit(basic.first(), true, e);
        for (xmlNodePtr u : SelectXMLNodes(node, QStringLiteral("MUnitCol/DerivedUnit")))
            unit(u, false, e);
        for (xmlNodePtr sub : SelectXMLNodes(node, QStringLiteral("MSubNatureCol/MSubNature")))
            entity(sub, e, depth + 1);
    }

private:
    // The element of the node's ID; one not there yet is a change, and in write mode a new element.
    template <class T> T* element(xmlNodePtr node, QHash<QString, T*>& byId) {
        // A node without an ID matches no stored element and therefore counts as a difference.
        const QString id = GetXMLAttribute(node, QStringLiteral("ID"));
        T* e = id.isEmpty() ? nullptr : byId.value(id);
        if (!e) {
            changed = true;
            if (!readOnly_) {
                // The cast is unchecked and relies on create returning an object of the class
                // whose name it was given. The new element then enters the index, so a later node
                // with the same ID updates it instead of making a second one.
                e = static_cast<T*>(space_.create(QString::fromUtf8(T::ClassName)));
                e->SetId(id);
                if (!id.isEmpty())
                    byId.insert(id, e);
            }
        }
        return e;
    }

    // The unit is null only in read-only mode, when it is not stored yet; element has already
    // recorded that as a change, so there is nothing to compare.
    void unit(xmlNodePtr node, bool isBasic, TMeasurementEntity* entity) {
        TMeasurementUnit* u = element(node, units_);
        if (!u)
            return;
        u->SetDeprecated(false);
        text(u, TMeasurementElement::M_caption, node, QStringLiteral("Name"));
        text(u, TMeasurementUnit::M_designation, node, QStringLiteral("Designation"));
        text(u, TMeasurementUnit::M_fromBasicFormula, node, QStringLiteral("FromBasicFormula"));
        text(u, TMeasurementUnit::M_toBasicFormula, node, QStringLiteral("ToBasicFormula"));
        factor(u, node);
        if (!readOnly_) {
            u->SetPartOf(entity);
            u->SetIsBasic(isBasic);
        }
    }

    // Compares before writing, so an equal value neither touches the object nor counts as a
    // change.
    void text(osys::Object* o, int member, xmlNodePtr node, const QString& attribute) {
        const QString value = GetXMLAttribute(node, attribute);
        if (o->getString(member) == value)
            return;
        changed = true;
        if (!readOnly_)
            o->setString(member, value);
    }

    void factor(TMeasurementUnit* u, xmlNodePtr node) {
        // A factor the catalogue did not let be read is no factor of 0: the read's error goes up.
        const double current = u->GetFromBasicFactor();
        const QString text = GetXMLAttribute(node, QStringLiteral("FromBasicFactor"));
        double value = 0;
        // A missing attribute and the exact text "0" both stand for no factor, and then only a
        // stored factor other than 0 is a difference. Otherwise the numbers are compared as text:
        // 0.001 and 0.0010000000001 both print as 0.0010000000 and count as equal.
        if (HasXMLAttribute(node, QStringLiteral("FromBasicFactor")) && text != QStringLiteral("0")) {
            if (!TryTextToFloat(text, value))
                manager_.trace(QStringLiteral("Единица измерения %1: множитель \"%2\" не является числом")
                                   .arg(u->GetId(), text));
            // Ten decimals decide: what differs only after them is the same factor.
            if (QString::number(current, 'f', 10) == QString::number(value, 'f', 10))
                return;
        } else if (current == 0) {
            return;
        }
        // ignoreFactor_ only keeps the difference from being reported; in write mode the new
        // factor is stored all the same.
        if (!ignoreFactor_)
            changed = true;
        if (!readOnly_)
            u->SetFromBasicFactor(value);
    }

    TMeasurementManager& manager_;
    osys::ObjectSpace& space_;
    bool readOnly_;
    bool ignoreFactor_;
    QHash<QString, TMeasurementEntity*> entities_;
    QHash<QString, TMeasurementUnit*> units_;
};

} // namespace

// ---- units provider ----

const QString TFileUnitsProvider::UnitsFileSettingsKey =
    QStringLiteral("Software\\Vornik\\Vodudorud\\Measurement");

// The machine-wide registry value wins; without it the path is data/units.xml beside the
// executable, whatever the working directory is.
QString TFileUnitsProvider::UnitsFilePath() {
    const QString fallback =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/units.xml"));
    return platform::Registry::root(platform::RegistryRoot::LocalMachine)
        .readString(UnitsFileSettingsKey, QStringLiteral("UnitsFile"), fallback);
}

TFileUnitsProvider::TFileUnitsProvider(QString path) : path_(std::move(path)) {}

// Each failure leaves as a runtime_error with the path in its text; completeCreate catches it and
// traces it.
QString TFileUnitsProvider::UnitsXML() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path_, FileFailureReason(file)).toStdString());
    if (file.size() > kMaxUnitsFileSize)
        throw std::runtime_error(
            QStringLiteral("%1: the file is larger than 16 MiB").arg(path_).toStdString());
    const QByteArray bytes = file.readAll();
    // The text as its declaration says it is encoded (UTF-8 when it names none or an unknown one).
    static const QRegularExpression declared(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    // Latin-1 maps every byte to one character, so the declaration can be searched before the
    // encoding is known. Only the first 200 bytes are looked at; a declaration that does not match
    // there leads to UTF-8.
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(bytes.left(200)));
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// With nothing installed, each call makes a new file provider. The caller holds shared ownership,
// so a provider replaced meanwhile stays alive until the caller is done.
std::shared_ptr<IUnitsProvider> UnitsProvider() {
    std::lock_guard lock(providerMutex);
    if (!installedProvider())
        return std::make_shared<TFileUnitsProvider>();
    return installedProvider();
}

// Passing null removes the installed provider, and UnitsProvider goes back to the file.
void SetUnitsProvider(std::shared_ptr<IUnitsProvider> provider) {
    std::lock_guard lock(providerMutex);
    installedProvider() = std::move(provider);
}

// ---- manager ----

void TMeasurementManager::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    // Convert uses the calculator without a null check, so it must exist before the first
    // conversion by formula.
    calculator_ = std::make_shared<TCalculator>();
    SetSynchronized(true);
    // A provider that fails leaves the XML and its hash empty; the program goes on with the units it has.
    try {
        // The text goes into a local first: if the provider throws, neither xml_ nor hash_ has
        // been touched.
        QString xml = UnitsProvider()->UnitsXML();
        xml_ = std::move(xml);
        hash_ = Int64ToHex16(TextHash64(xml_));
    } catch (const std::exception& e) {
        trace(QStringLiteral("Справочник единиц измерения недоступен: %1")
                  .arg(QString::fromStdString(e.what())));
    }
}

void TMeasurementManager::trace(const QString& text) const {
    if (tracer_)
        tracer_->Trace(text);
    else
        qWarning().noquote() << text;
}

// A formula for the wanted direction takes precedence over the factor. The factor is the number of
// units in one basic unit: with 1000, 2 from basic gives 2000, and 2000 to basic gives 2. A factor
// of 0 is refused only where it would divide, and a result that is infinite or not a number raises
// an error instead of being returned.
double TMeasurementManager::Convert(bool FromBasic, double Value, double FromBasicFactor,
                                    const QString& FromBasicFormula, const QString& ToBasicFormula) {
    const QString& formula = FromBasic ? FromBasicFormula : ToBasicFormula;
    double result = 0;
    if (formula.isEmpty()) {
        if (!FromBasic && FromBasicFactor == 0)
            throw TCalculatorError("division by a zero factor");
        result = FromBasic ? Value * FromBasicFactor : Value / FromBasicFactor;
        if (!std::isfinite(result))
            throw TCalculatorError("the conversion by factor gives no number");
        return result;
    }
    QString error;
    // One calculator serves all conversions of the manager and keeps the last formula, so the
    // formula is set right before every calculation.
    if (!calculator_->SetFormula(formula, &error))
        throw TCalculatorError(error.toStdString());
    return calculator_->Calculate(Value);
}

namespace {

// One step through a unit: its factor (1 for the basic unit) and both its formulas.
double step(TMeasurementManager& m, bool fromBasic, double value, TMeasurementUnit* unit) {
    // For a basic unit the stored factor is ignored and 1 is used, so without a formula the value
    // passes through unchanged.
    return m.Convert(fromBasic, value, unit->GetIsBasic() ? 1.0 : unit->GetFromBasicFactor(),
                     unit->GetFromBasicFormula(), unit->GetToBasicFormula());
}

QString idOf(TMeasurementUnit* unit) {
    return unit ? unit->GetId() : QStringLiteral("(не задана)");
}

// The conversion, or the value unchanged and a trace line when it fails or a unit is missing. A unit the
// catalogue did not let be read raises the read's error: the value unconverted would be shown, or stored,
// as if in the other unit.
template <class F>
double orValue(TMeasurementManager& m, double value, bool unitsGiven, const char* from,
               const QString& fromUnit, const QString& toUnit, F convert) {
    try {
        // Thrown inside the try on purpose: a missing unit takes the same path as a failed
        // conversion, with a trace line and the value returned as it came.
        if (!unitsGiven)
            throw std::invalid_argument("единица измерения не задана");
        return convert();
    } catch (const std::exception& e) {
        if (IsReadFailure(e))
            throw;
        // FromBasicUnit passes an empty source name, which leaves two spaces in the message; the
        // replace closes that gap.
        m.trace(QStringLiteral("Перевод %1 %2 %3 в %4 не выполнен: %5")
                    .arg(value)
                    .arg(QString::fromUtf8(from), fromUnit, toUnit, QString::fromStdString(e.what()))
                    .replace(QStringLiteral("  "), QStringLiteral(" ")));
        return value;
    }
}

} // namespace

double TMeasurementManager::ToBasicUnit(double Value, TMeasurementUnit* MUnit) {
    return orValue(*this, Value, MUnit, "из единицы", idOf(MUnit), QStringLiteral("основную"),
                   [&] { return ToBasicUnitOrRaise(Value, MUnit); });
}

// For callers that must know about a failure: the error reaches them, while ToBasicUnit swallows
// all but read failures and returns the value unconverted.
double TMeasurementManager::ToBasicUnitOrRaise(double Value, TMeasurementUnit* MUnit) {
    if (!MUnit)
        throw std::invalid_argument("единица измерения не задана");
    return step(*this, false, Value, MUnit);
}

double TMeasurementManager::FromBasicUnit(double Value, TMeasurementUnit* MUnit) {
    return orValue(*this, Value, MUnit, "из основной единицы", QString(), idOf(MUnit),
                   [&] { return step(*this, true, Value, MUnit); });
}

double TMeasurementManager::ToUnit(double Value, TMeasurementUnit* Source, TMeasurementUnit* Target) {
    return orValue(*this, Value, Source && Target, "из единицы", idOf(Source), idOf(Target),
                   [&] { return ToUnitOrRaise(Value, Source, Target); });
}

double TMeasurementManager::ToUnitOrRaise(double Value, TMeasurementUnit* Source, TMeasurementUnit* Target) {
    if (!Source || !Target)
        throw std::invalid_argument("единица измерения не задана");
    // Goes through the basic unit: 2500 with source factor 1000 becomes 2.5, and target factor 100
    // makes it 250. Whether the two units measure the same thing is not checked here; compatible
    // answers that.
    return step(*this, true, step(*this, false, Value, Source), Target);
}

namespace {
// The first element of the class with that id (exact); none for an empty id.
template <class T> T* byId(osys::ObjectSpace& space, const QString& id) {
    if (id.isEmpty())
        return nullptr;
    // Searches the extent from the start at each call, so the cost grows with the number of
    // elements.
    for (T* e : extentOf<T>(space))
        if (e->GetId() == id)
            return e;
    return nullptr;
}
} // namespace

TMeasurementUnit* TMeasurementManager::GetMeasurementUnitByID(const QString& ID) {
    return byId<TMeasurementUnit>(space(), ID);
}

TMeasurementEntity* TMeasurementManager::GetMeasurementEntityByID(const QString& ID) {
    return byId<TMeasurementEntity>(space(), ID);
}

// Accepts the unit only when Quantity is its direct parent; a unit of a sub-entity of Quantity
// gives null.
TMeasurementUnit* TMeasurementManager::GetMeasurementUnitOf(const QString& ID, TMeasurementEntity* Quantity) {
    TMeasurementUnit* unit = Quantity ? GetMeasurementUnitByID(ID) : nullptr;
    return unit && unit->GetPartOf() == Quantity ? unit : nullptr;
}

// Works by mark and sweep: every stored element is marked deprecated, the walk through the XML
// clears the mark on those it finds, and in write mode what is still marked is deleted if nothing
// uses it. Read-only mode creates, edits and deletes nothing but does move the deprecated marks
// and the synchronized flag.
void TMeasurementManager::Refresh(bool AReadOnly, bool IgnoreFromBasicFactor) {
    TXMLDocumentPtr doc;
    QString fault;
    try {
        doc = LoadXMLDocument(xml_);
        fault = unitsXmlFault(doc);
    } catch (const std::exception& e) {
        fault = QStringLiteral("Справочник единиц измерения не прочитан: %1")
                    .arg(QString::fromStdString(e.what()));
    }
    // Checked before the marks are set, so in write mode a faulty XML leaves all elements and
    // their marks as they were. In read-only mode the fault is only traced further down.
    if (!fault.isEmpty() && !AReadOnly) {
        // Taking a broken XML at its word would delete every unit not in use.
        SetSynchronized(false);
        trace(fault);
        throw std::runtime_error(fault.toStdString());
    }
    const std::vector<TMeasurementElement*> elements = extentOf<TMeasurementElement>(space());
    for (TMeasurementElement* e : elements)
        e->SetDeprecated(true);

    UnitsSync sync(*this, AReadOnly, IgnoreFromBasicFactor);
    // With a fault no nature is visited and every mark stays, so any stored element makes the
    // outcome not synchronized.
    if (fault.isEmpty())
        for (xmlNodePtr nature : SelectXMLNodes(xmlDocGetRootElement(doc.get()), QStringLiteral("MNature")))
            sync.entity(nature, nullptr, 0);
    else
        trace(fault);

    if (!AReadOnly) {
        // The sweep runs over a copy of the extent, since deleting changes the extent itself.
        // Units go before entities.
        const std::vector<TMeasurementUnit*> units = extentOf<TMeasurementUnit>(space());
        for (auto it = units.rbegin(); it != units.rend(); ++it) {
            TMeasurementUnit* u = *it;
            // isDeleted comes first because an earlier deletion may have taken this unit along.
            // Deprecated basic units are passed over in this loop.
            if (u->isDeleted() || !u->GetDeprecated() || unitInUse(u) || u->GetIsBasic())
                continue;
            try {
                u->deleteObject();
            } catch (const std::exception& e) {
                // A unit a rule keeps stays, deprecated; a deletion the database turned down goes up.
                if (IsReadFailure(e))
                    throw;
                trace(QStringLiteral("Единица измерения %1 не удалена: %2")
                          .arg(u->GetId(), QString::fromStdString(e.what())));
            }
        }
        // Sub-entities go in the first pass and top-level ones in the second. The extent is read
        // anew for each pass, so the second does not start from a list that still holds what the
        // first removed.
        for (bool subEntities : {true, false}) {
            const std::vector<TMeasurementEntity*> entities = extentOf<TMeasurementEntity>(space());
            for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
                TMeasurementEntity* e = *it;
                // The comparison with subEntities skips entities of the other pass: in the first
                // pass one without a parent gives false != true and is left for later. The subtree
                // check is the costliest test and comes last.
                if (e->isDeleted() || !e->GetDeprecated() || (e->GetPartOf() != nullptr) != subEntities ||
                    !entityDeletable(e))
                    continue;
                try {
                    e->deleteObject();
                } catch (const std::exception& ex) {
                    if (IsReadFailure(ex))
                        throw;
                    trace(QStringLiteral("Сущность измерения %1 не удалена: %2")
                              .arg(e->GetId(), QString::fromStdString(ex.what())));
                }
            }
        }
    }

    // True takes both conditions: the walk met no difference, and no element is left deprecated.
    // The second catches stored elements the XML lacks, which the walk never visits, including
    // those kept because they are in use.
    bool synchronized = !sync.changed;
    if (synchronized)
        for (TMeasurementElement* e : extentOf<TMeasurementElement>(space()))
            if (e->GetDeprecated()) {
                synchronized = false;
                break;
            }
    SetSynchronized(synchronized);
}

// ---- unit ----

namespace {
// Returns null after a warning; the three conversions below then give the value back unconverted.
TMeasurementManager* managerOf(TMeasurementUnit* unit) {
    TMeasurementManager* m = unit->GetMeasurementManager();
    if (!m)
        qWarning().noquote()
            << QStringLiteral("Единица измерения %1: нет менеджера единиц измерения").arg(unit->GetId());
    return m;
}
} // namespace

double TMeasurementUnit::toBasic(double Value) {
    TMeasurementManager* m = managerOf(this);
    return m ? m->ToBasicUnit(Value, this) : Value;
}

double TMeasurementUnit::fromBasic(double Value) {
    TMeasurementManager* m = managerOf(this);
    return m ? m->FromBasicUnit(Value, this) : Value;
}

// This unit is the source and AUnit the target. A null AUnit is handled by ToUnit, which traces it
// and returns the value unchanged.
double TMeasurementUnit::toUnit(TMeasurementUnit* AUnit, double Value) {
    TMeasurementManager* m = managerOf(this);
    return m ? m->ToUnit(Value, this, AUnit) : Value;
}

// Two elements are compatible when their topmost entities are the same object, so units from
// different sub-entities of one entity still match. A unit without a parent entity, on either
// side, is compatible with nothing.
bool TMeasurementUnit::compatible(TMeasurementElement* value) {
    TMeasurementEntity* own = GetPartOf();
    if (!own || !value)
        return false;
    TMeasurementEntity* root = own->GetRootEntity();
    if (auto* entity = dynamic_cast<TMeasurementEntity*>(value))
        return root && root == entity->GetRootEntity();
    if (auto* unit = dynamic_cast<TMeasurementUnit*>(value))
        return root && unit->GetPartOf() && root == unit->GetPartOf()->GetRootEntity();
    return false;
}
