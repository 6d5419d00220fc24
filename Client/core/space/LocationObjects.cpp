/*
 * Turns places in the application's trees into text and back, and into bookmarks that select them.
 * A location is a kind number plus a chain of objects: CreateForObject builds the chain from an
 * object, CreateFromText from a plain text of Class:key items or from a context text of database
 * ids. The formatters, GetPathText and SelectInTree then work from that same chain, so its order
 * matters to all of them. Plain keys go through FindObjectByKey, which knows how the key of a
 * class is composed. TBOLocationParser merely cuts text and looks up no object. Look-up, reading
 * and formatting let SqlError through and turn other exceptions into an empty or invalid result.
 */
#include "Client/core/space/LocationObjects.h"

#include "Client/base/ShellUtils.h"
#include "Client/core/settings/SettingsSections.h"
#include "Client/core/space/LocationTail.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/Integrator1C.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <algorithm>

namespace {

// Fixed width of one part of a composite key: an objectID ("V" and 32 hexadecimal digits).
constexpr int kKeyPart = 33;
// Longest value text taken from the end of a composite key; mid() drops what goes beyond it.
constexpr int kMaxValueKey = 255;

// Control characters that delimit the outer parts of a location text. Character 1 starts a tail
// that runs to the end; 2, 3 and 4 stand in pairs around a side section.
const QChar kMark1(1), kMark2(2), kMark3(3), kMark4(4);

// Falls back to the current object space when the caller gives none. The result may still be null,
// so callers test it before use.
osys::ObjectSpace* SystemOr(osys::ObjectSpace* system) {
    if (system)
        return system;
    TObjectSpace* space = FindObjectSpace();
    return space ? space->GetSystem() : nullptr;
}

// Null also when the handler is of another type; ObjectOfDatabaseId then searches the object space
// itself.
osys::persist::Persistence* PersistenceOf(osys::ObjectSpace* system) {
    return system ? dynamic_cast<osys::persist::Persistence*>(system->persistenceHandler()) : nullptr;
}

template <class T> T* As(osys::Object* o) {
    return dynamic_cast<T*>(o);
}

// Uses the persistence layer when there is one, else reads the number and asks the object space.
// In that second path a class index of 0 accepts an object of any class.
osys::Object* ObjectOfDatabaseId(osys::ObjectSpace& system, const QString& idText, int classIndex) {
    if (osys::persist::Persistence* p = PersistenceOf(&system))
        return GetObjectByID(*p, idText, classIndex);
    bool ok = false;
    const qint64 id = idText.trimmed().toLongLong(&ok, 10);
    // The range is tested before the cast to 32 bits: 4294967297 would otherwise wrap to 1 and
    // name a different object.
    if (!ok || id <= 0 || id > std::numeric_limits<qint32>::max())
        return nullptr;
    osys::Object* o = system.findById(qint32(id));
    if (!o || o->isDeleted())
        return nullptr;
    // Compares the exact class index, so an object of a descendant class is refused here.
    // FindObjectByKey passes 0 and makes its own isA test for that reason.
    if (classIndex != 0 && o->classInfo()->index != classIndex)
        return nullptr;
    return o;
}

// A member of a gluing, pair or coating instance: a material group, else a material.
TAbsTreeElement* MemberOfKey(osys::ObjectSpace* system, const QString& key) {
    if (osys::Object* group = FindObjectByKey(system, QStringLiteral("MaterialGroup"), key))
        return As<TAbsTreeElement>(group);
    return As<TAbsTreeElement>(FindObjectByKey(system, QStringLiteral("Material"), key));
}

// Finds the object that joins this sortament and this material by walking the sortament's pairs.
// Null if either argument is null or no pair joins them.
TSortamentMaterial* PairOf(TSortament* sortament, TMaterial* material) {
    if (!sortament || !material)
        return nullptr;
    for (TSortamentMaterial* pair : sortament->GetSortamentMaterial())
        if (pair->GetMaterial() == material)
            return pair;
    return nullptr;
}

// Reads a member by its name in the model, so one call serves objects of different classes. A
// class without that member gives an empty text, not an error.
QString ReadText(osys::Object* o, const char* member) {
    if (!o)
        return {};
    const int number = o->classInfo()->memberIndex(QString::fromLatin1(member));
    if (number < 0)
        return {};
    try {
        return o->getString(number);
    } catch (const platform::sql::SqlError&) {
        throw; // the database did not answer: no answer about the location
    } catch (...) {
        return {};
    }
}

// The delimited-text rule of the context form: comma-delimited, fields in double quotes ("" for a
// quote) where they hold a delimiter; outside quotes, blanks and control characters also separate.
QStringList SplitDelimited(const QString& text) {
    // Example: the text "x""y" z, gives three fields: x"y, then z, then an empty one for the comma
    // at the end.
    QStringList fields;
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i] <= QChar(' '))
        ++i;
    while (i < n) {
        QString field;
        if (text[i] == QChar('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QChar('"')) {
                    if (i + 1 < n && text[i + 1] == QChar('"')) {
                        field += QChar('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // Text that follows a closing quote without a blank or comma joins the same field:
            // "a"b reads as ab.
            while (i < n && text[i] > QChar(' ') && text[i] != QChar(','))
                field += text[i++];
        } else {
            // Nothing is consumed when the field starts at a comma, which is how a,,b yields an
            // empty middle field.
            while (i < n && text[i] > QChar(' ') && text[i] != QChar(','))
                field += text[i++];
        }
        fields << field;
        // Blanks before a comma are skipped together with it, so "a , b" is two fields and not
        // three.
        while (i < n && text[i] <= QChar(' '))
            ++i;
        if (i < n && text[i] == QChar(',')) {
            ++i;
            while (i < n && text[i] <= QChar(' '))
                ++i;
            // The outer loop ends with the text, so the empty field after a final comma has to be
            // added here.
            if (i == n)
                fields << QString();
        }
        // Stops one field beyond the permitted count (the ctx field and kMaxLocationItems items).
        // That surplus field is what lets ReadContext see that the text is too long and refuse it.
        if (fields.size() > kMaxLocationItems + 1)
            break;
    }
    return fields;
}

// Cuts at the first equals sign: "12=7" has the name 12 and the value 7. A field without the sign
// is all name.
QString NameOf(const QString& field) {
    const int eq = int(field.indexOf(QChar('=')));
    return eq < 0 ? field : field.left(eq);
}

QString ValueOf(const QString& field) {
    const int eq = int(field.indexOf(QChar('=')));
    return eq < 0 ? QString() : field.mid(eq + 1);
}

// The writer puts "ctx" first; only such a text is read in the context form.
bool IsContextText(const QString& text) {
    // The first field decides, so splitting the first 64 characters is enough and a long plain
    // text is not scanned in full.
    const QStringList fields = SplitDelimited(text.left(64));
    return !fields.isEmpty() && NameOf(fields.first()) == QLatin1String("ctx");
}

// Takes the side sections marked by the characters 2, 3 and 4 out of the text (marks included); a
// mark that occurs once leaves the text as it is.
void TakeSections(QString& text, QString (&sections)[3]) {
    // Index i belongs to mark i + 2, the mapping that Section() and SplitLocationText rely on. A
    // later mark is searched for in the text as the earlier removals left it.
    const QChar marks[3] = {kMark2, kMark3, kMark4};
    for (int i = 0; i < 3; ++i) {
        const int from = int(text.indexOf(marks[i]));
        const int to = from < 0 ? -1 : int(text.indexOf(marks[i], from + 1));
        if (to < 0)
            continue;
        // With marks at 4 and 9 the section is the 4 characters from 5 to 8, and 6 characters are
        // removed from position 4, both marks included.
        sections[i] = text.mid(from + 1, to - from - 1);
        text.remove(from, to - from + 1);
    }
}

QList<osys::ObjectIdentity> Levels(const TAbsTreeElementList& list) {
    QList<osys::ObjectIdentity> levels;
    for (TAbsTreeElement* e : list)
        levels << osys::ObjectIdentity::of(e);
    return levels;
}

} // namespace

// --- free operations ---

osys::Object* FindObjectByKey(osys::ObjectSpace* system, const QString& className, const QString& key) {
    // The class decides how the key is read. The branches run in a fixed order and a matching one
    // gives the final answer, even if that is null; the exception is the exact id of a measurement
    // element, which falls through when it is not found. Composite keys are cut into parts, which
    // are resolved by calling this function again with the class of the part.
    system = SystemOr(system);
    if (!system || className.isEmpty() || key.isEmpty() || key.size() > kMaxLocationText)
        return nullptr;
    try {
        const osys::ClassInfo* cls = system->model().findClass(className);
        // A class the model does not know names nothing; no look-up is made.
        if (!cls)
            return nullptr;
        // A measurement element's id may itself start with "P" or "M" ("PA", "MM", "MASS"): the exact
        // id is looked up before the key is read as a database id.
        const osys::ClassInfo* measurement = system->model().findClass(QStringLiteral("MeasurementElement"));
        const bool isMeasurement = measurement && cls->isA(measurement);
        if (isMeasurement)
            if (osys::Object* found = FindObjectByMember(*system, cls, QStringLiteral("id"), key))
                return found;
        // A database id names an object of any class: only one of the asked class (or a descendant)
        // is the key's object.
        if (key.startsWith(QChar('P'))) {
            // Class index 0 switches off the exact class test, because the isA test on the next
            // line must also accept descendants.
            osys::Object* o = ObjectOfDatabaseId(*system, key.mid(1), 0);
            return o && o->isA(cls) ? o : nullptr;
        }
        // An in-process address as text: nothing writes it, and outside text must not become a pointer.
        if (key.startsWith(QChar('M')))
            return nullptr;
        // Compares the name of the class itself, so a descendant of one of the classes below is
        // not caught by these branches and goes on to the look-ups at the end.
        const QString name = cls->name;
        if (name.compare(QLatin1String("TypoSizeValue"), Qt::CaseInsensitive) == 0) {
            // Key layout: 33 characters for the sortament, then the value text. The value is
            // compared without regard to case and the first match wins.
            auto* sortament =
                As<TSortament>(FindObjectByKey(system, QStringLiteral("Sortament"), key.left(kKeyPart)));
            if (!sortament)
                return nullptr;
            const QString value = key.mid(kKeyPart, kMaxValueKey);
            for (TTypoSizeValue* size : sortament->GetTypoSizeValue())
                if (size->GetItemValue().compare(value, Qt::CaseInsensitive) == 0)
                    return size;
            return nullptr;
        }
        if (name.compare(QLatin1String("Gluing"), Qt::CaseInsensitive) == 0) {
            // Key layout: first member at 0, second at 33, material at 66. A key of just 66
            // characters has an empty third part, for which the look-up gives null, so FindGluing
            // is called with a null material. Members are not tested here either.
            TAbsTreeElement* first = MemberOfKey(system, key.left(kKeyPart));
            TAbsTreeElement* second = MemberOfKey(system, key.mid(kKeyPart, kKeyPart));
            auto* material = As<TMaterial>(
                FindObjectByKey(system, QStringLiteral("Material"), key.mid(2 * kKeyPart, kKeyPart)));
            return FindGluing(system, first, second, material);
        }
        if (name.compare(QLatin1String("Couple"), Qt::CaseInsensitive) == 0) {
            TAbsTreeElement* first = MemberOfKey(system, key.left(kKeyPart));
            TAbsTreeElement* second = MemberOfKey(system, key.mid(kKeyPart, kKeyPart));
            // Unlike the gluing branch, both members must be found before the search is made.
            TObjectSpace* space = FindObjectSpace(system);
            return space && first && second ? space->FindCouple(first, second, false) : nullptr;
        }
        if (name.compare(QLatin1String("CoatingEx"), Qt::CaseInsensitive) == 0) {
            // Key layout: member at 0, coating at 33, property definition at 66, value text from
            // 99 on. The value leads to the definition's enumeration item, and the instance is
            // then sought among that item's coatings by member and coating.
            TAbsTreeElement* member = MemberOfKey(system, key.left(kKeyPart));
            auto* coating =
                As<TCoating>(FindObjectByKey(system, QStringLiteral("Coating"), key.mid(kKeyPart, kKeyPart)));
            auto* def = As<TPropDef>(
                FindObjectByKey(system, QStringLiteral("PropDef"), key.mid(2 * kKeyPart, kKeyPart)));
            if (!member || !coating || !def)
                return nullptr;
            const QString value = key.mid(3 * kKeyPart, kMaxValueKey);
            TPropDefEnumItem* item = def->GetItemByValue(value);
            if (!item)
                return nullptr;
            for (TCoatingEx* instance : item->GetCoatingEx())
                if (instance->GetLeftMember() == member && instance->GetCoating() == coating)
                    return instance;
            return nullptr;
        }
        if (name.compare(QLatin1String("Binding1C"), Qt::CaseInsensitive) == 0) {
            TUserConfig* config = nullptr;
            // The whole key is a code within the library that the first UserConfig found has
            // checked. Without a configuration or a checked library there is nothing to search in.
            for (osys::Object* o :
                 system->knownExtent(system->model().findClass(QStringLiteral("UserConfig"))).items())
                if ((config = As<TUserConfig>(o)))
                    break;
            TLibrary1C* library = config ? config->GetCheckedLibrary1C() : nullptr;
            return library ? FindBinding1CByCode(library, key) : nullptr;
        }
        // The exact id was tried above, so a measurement element is not looked up again by extKey
        // or objectID.
        if (isMeasurement)
            return nullptr;
        // The text after the prefix is completed by the classification engine before it is
        // compared with extKey. An empty result stops here, so that no search for an empty extKey
        // is made.
        if (key.startsWith(QLatin1String("EK_"))) {
            TClassificationEngine* engine = TClassificationEngine::Instance();
            const QString qualified = engine ? engine->QualifiedKey(key.mid(3)) : QString();
            if (qualified.isEmpty())
                return nullptr;
            return FindObjectByMember(*system, cls, QStringLiteral("extKey"), qualified);
        }
        return FindObjectByMember(*system, cls, QStringLiteral("objectID"), key);
    } catch (const platform::sql::SqlError&) {
        // The database did not answer: that is no answer about the object (a caller told "not found"
        // may make it again).
        throw;
    } catch (...) {
        return nullptr;
    }
}

osys::Object* FindPropDefByKey(const QString& key, osys::ObjectSpace* system) {
    return FindObjectByKey(system, QStringLiteral("PropDef"), key);
}

osys::Object* FindMaterialByKey(const QString& key, osys::ObjectSpace* system) {
    return FindObjectByKey(system, QStringLiteral("Material"), key);
}

// Compares two answers: the object named by the tail's class and key, and the target reached by
// reading the whole chain. The text is an in-out argument and is rewritten in one case, when the
// two differ and the keyed object can be selected.
osys::Object* ResolveLocationText(osys::ObjectSpace* system, QString& text) {
    QString className, key;
    SplitLocationTail(text, className, key);
    // For these two classes the chain alone decides: no look-up by key is made and the text stays
    // as it is.
    if (className.compare(QLatin1String("ClassificationNode"), Qt::CaseInsensitive) == 0 ||
        className.compare(QLatin1String("ClassificationLeaf"), Qt::CaseInsensitive) == 0)
        return TLocationObject::CreateFromText(text, system)->GetTarget();
    osys::Object* found = FindObjectByKey(system, className, key);
    // If the keyed object cannot be found, the chain is not read at all, and the text is left
    // untouched.
    if (!found)
        return nullptr;
    osys::Object* target = TLocationObject::CreateFromText(text, system)->GetTarget();
    if (target == found)
        return target;
    if (As<TSelectedAbleObject>(found)) {
        // The object moved since the text was written: the text follows it.
        text = GetObjectLocationText(found);
        return found;
    }
    // The keyed object differs but cannot be selected in a tree, so the chain's own target is the
    // answer, which may be null.
    return target;
}

// Both functions keep the raw pointer, so the object space must live as long as they are
// installed. With a null pointer the current object space is looked up afresh at each call.
void InstallLocationServices(osys::ObjectSpace* system) {
    TFavoritesLocations locations;
    locations.contextText = [system](const QString& plainText) {
        auto location = TLocationObject::CreateFromText(plainText, system);
        // A text that names nothing now is kept as it is: the reference is not lost.
        if (location->Kind() == lkInvalid || location->GetCount() == 0)
            return plainText;
        // The form has to be set before GetText, which picks the formatter by it.
        location->SetForm(TLocationObject::tfContext);
        return location->GetText();
    };
    locations.parse = [system](const QString& text) {
        auto location = TLocationObject::CreateFromText(text, system);
        TFavoriteLocation result;
        result.parsed = location->Kind() != lkInvalid;
        location->SetForm(TLocationObject::tfPlain);
        // Whichever form came in, the plain form goes out. GetText gives an empty string for an
        // empty chain, so the received text is handed back in that case.
        result.plainText = location->GetCount() ? location->GetText() : text;
        result.target = As<TSelectedAbleObject>(location->GetTarget());
        return result;
    };
    SetFavoritesLocations(std::move(locations));
}

// --- TLocationObject ---

TLocationObject::TLocationObject(int kind, osys::ObjectSpace* system)
    : kind_(kind), system_(SystemOr(system)) {}

osys::Object* TLocationObject::GetObject(int index) const {
    return index >= 0 && index < GetCount() ? chain_[size_t(index)] : nullptr;
}

// Builds the chain from the top object of the tab given by the kind down to the object asked for.
// The result is never null; an object that has no place under that kind leaves the chain empty,
// which callers see from GetCount.
std::unique_ptr<TLocationObject> TLocationObject::CreateForObject(osys::Object* object, osys::Object* related,
                                                                  int kind, osys::ObjectSpace* system) {
    // Replaces the general documents kind by the tab of one document type. The TU test comes
    // first: a sortament with a TGOST_TU as related would otherwise match the sortament test and
    // land in lkGostSort.
    if (kind == lkDocuments) {
        if (As<TGOST_TU>(object) || As<TGOST_TU>(related))
            kind = lkGostTU;
        else if (As<TGOST_SORT>(related) || As<TSortament>(object))
            kind = lkGostSort;
        else if (As<TGOST_Mat>(related) || As<TMaterial>(object))
            kind = lkGostMat;
    }
    // The space is the one given, else the object's own; with neither, the constructor falls back
    // to the current one.
    auto location = std::make_unique<TLocationObject>(kind, system   ? system
                                                            : object ? &object->space()
                                                                     : nullptr);
    if (!object)
        return location;
    std::vector<osys::Object*> chain;
    try {
        // A node stands alone in the chain whatever the kind, because SelectInTree works out its
        // parents from the node itself.
        if (As<TAbsTreeNode>(object)) {
            chain = {object};
        } else {
            // An instance leads to its pair, and a pair to its sortament and material. The cases
            // below can therefore test the pair alone to cover both a pair and an instance.
            auto* instance = As<TSortamentEx>(object);
            TSortamentMaterial* pair =
                instance ? instance->GetSortamentMaterial() : As<TSortamentMaterial>(object);
            TSortament* sortament = pair ? pair->GetSortament() : As<TSortament>(object);
            TMaterial* material = pair ? pair->GetMaterial() : As<TMaterial>(object);
            // The objects of a pair or an instance behind its tab's top object.
            const auto tail = [&](osys::Object* first, osys::Object* second) {
                // The pair itself is not stored, its two ends are. Under lkMaterials an instance
                // gives material, sortament, instance, and its pair gives material, sortament.
                std::vector<osys::Object*> list{first, second};
                if (instance)
                    list.push_back(instance);
                return list;
            };
            // The top object may be null; it is inserted all the same, and the test for holes
            // after the switch then empties the chain.
            const auto prepend = [](osys::Object* top, std::vector<osys::Object*> list) {
                list.insert(list.begin(), top);
                return list;
            };
            switch (kind) {
            case lkMaterials:
                if (pair)
                    chain = tail(material, sortament);
                else if (As<TMaterial>(object))
                    chain = {object};
                break;
            case lkProcessings:
            case lkShapes: {
                const auto member = [&]() -> osys::Object* {
                    if (!sortament)
                        return nullptr;
                    return kind == lkProcessings ? static_cast<osys::Object*>(sortament->GetProcessing())
                                                 : static_cast<osys::Object*>(sortament->GetShape());
                };
                if ((kind == lkProcessings && As<TProcessing>(object)) ||
                    (kind == lkShapes && As<TShape>(object)))
                    chain = {object};
                else if (pair)
                    chain = prepend(member(), tail(sortament, material));
                else if (As<TSortament>(object))
                    chain = {member(), sortament};
                break;
            }
            // The material stands above the sortament here, the reverse of lkGostSort and
            // lkGostTU. Normalize and SelectInTree follow the same order.
            case lkGostMat:
                if (As<TGOST_Mat>(object))
                    chain = {object};
                else if (pair)
                    chain = prepend(material->GetGost_Mat(), tail(material, sortament));
                else if (material)
                    chain = {material->GetGost_Mat(), material};
                break;
            case lkGostSort:
                if (As<TGOST_SORT>(object))
                    chain = {object};
                else if (pair)
                    chain = prepend(sortament->GetGost_SORT(), tail(sortament, material));
                else if (As<TSortament>(object))
                    chain = {sortament->GetGost_SORT(), sortament};
                break;
            case lkGostTU:
                // A pair supplies its own TU document. For a lone sortament the caller must pass
                // the document as related; a null there is a hole and empties the chain.
                if (As<TGOST_TU>(object))
                    chain = {object};
                else if (pair)
                    chain = prepend(pair->GetGost_TU(), tail(sortament, material));
                else if (As<TSortament>(object))
                    chain = {related, sortament};
                break;
            case lkSortaments:
                if (pair)
                    chain = tail(sortament, material);
                else if (As<TSortament>(object))
                    chain = {object};
                break;
            case lkClassifier:
                // Takes an object of any class, without a test.
                chain = {object};
                break;
            case lkContexts:
                if (As<TContext>(object))
                    chain = {object};
                break;
            case lkPropDefs:
                if (As<TPropDef>(object))
                    chain = {object};
                break;
            case lkCoatingEx:
                // A coating instance without its enumeration item gets no location; SelectInTree
                // applies the same condition.
                if (auto* coating = As<TCoatingEx>(object); coating && coating->GetEnumItem())
                    chain = {object};
                break;
            case lkCoatings:
                if (As<TCoating>(object))
                    chain = {object};
                break;
            default:
                break;
            }
        }
    } catch (const platform::sql::SqlError&) {
        throw; // the database did not answer: no answer about the location
    } catch (...) {
        chain.clear();
    }
    // A chain with a hole (a material without its document, a sortament without processing) names no
    // place in a tree and could not be written: it stays empty.
    if (std::find(chain.begin(), chain.end(), nullptr) != chain.end())
        chain.clear();
    // The binding is appended after the test for holes and to a filled chain only, so it never
    // stands in a chain without its owner.
    if (!chain.empty() && As<TBinding1C>(related))
        chain.push_back(related);
    location->chain_ = std::move(chain);
    return location;
}

// The result is never null. It starts as lkInvalid, and the reader sets the kind once the text
// proves well formed; a text that is too long, or the lack of an object space, leaves it invalid
// with an empty chain.
std::unique_ptr<TLocationObject> TLocationObject::CreateFromText(const QString& text,
                                                                 osys::ObjectSpace* system) {
    auto location = std::make_unique<TLocationObject>(lkInvalid, system);
    if (text.size() > kMaxLocationText || !location->system_)
        return location;
    try {
        if (IsContextText(text)) {
            location->form_ = tfContext;
            location->ReadContext(text);
        } else {
            location->ReadPlain(text);
        }
    } catch (const platform::sql::SqlError&) {
        throw; // the database did not answer: no answer about the location
    } catch (...) {
        location->kind_ = lkInvalid;
    }
    return location;
}

// Reads the kind, then resolves the items from left to right. One item that cannot be resolved
// makes the whole location invalid.
void TLocationObject::ReadPlain(const QString& source) {
    kind_ = lkInvalid;
    QString text = source;
    // FormatPlain writes ^ before the last item; for reading it is one more separator.
    // "2;Sortament:A^Material:B" gives kind 2 and two items.
    text.replace(QChar('^'), QChar(';'));
    const int first = int(text.indexOf(QChar(';')));
    if (first < 0)
        return;
    bool ok = false;
    const int kind = text.left(first).trimmed().toInt(&ok);
    if (!ok)
        return;
    // Empty parts are kept, so "2;" yields one empty item, which has no colon and makes the
    // location invalid.
    const QStringList items = text.mid(first + 1).split(QChar(';'));
    if (items.size() > kMaxLocationItems)
        return;
    kind_ = kind;
    for (const QString& item : items) {
        const int colon = int(item.indexOf(QChar(':')));
        // Splits at the first colon, so the key itself may contain further colons.
        osys::Object* o =
            colon < 0 ? nullptr : FindObjectByKey(system_, item.left(colon), item.mid(colon + 1));
        // Objects resolved before the failing item stay in chain_. Kind(), not GetCount(), tells
        // whether the reading succeeded.
        if (!As<TSelectedAbleObject>(o)) {
            kind_ = lkInvalid;
            return;
        }
        chain_.push_back(o);
    }
}

// Reads the ctx field as the kind and the others as database id and class index: "ctx=4,17=9" is
// kind 4 with the object 17 of class index 9.
void TLocationObject::ReadContext(const QString& text) {
    kind_ = lkInvalid;
    QStringList fields = SplitDelimited(text);
    if (fields.isEmpty() || NameOf(fields.first()) != QLatin1String("ctx") ||
        fields.size() > kMaxLocationItems + 1)
        return;
    bool ok = false;
    const int kind = ValueOf(fields.takeFirst()).trimmed().toInt(&ok);
    if (!ok)
        return;
    kind_ = kind;
    for (const QString& field : fields) {
        bool indexOk = false;
        const int classIndex = ValueOf(field).trimmed().toInt(&indexOk);
        // The index must be positive, because 0 would switch off the class test in
        // ObjectOfDatabaseId. This also refuses the "0=0" that FormatContext writes for a null
        // object.
        osys::Object* o =
            indexOk && classIndex > 0 ? ObjectOfDatabaseId(*system_, NameOf(field), classIndex) : nullptr;
        if (!As<TSelectedAbleObject>(o)) {
            kind_ = lkInvalid;
            return;
        }
        chain_.push_back(o);
    }
}

// Returns the first match from the top of the chain; descendants of the class count too. A class
// unknown to the object's model matches nothing.
osys::Object* TLocationObject::FindObjectOfClass(const QString& className) const {
    for (osys::Object* o : chain_) {
        if (!o)
            continue;
        const osys::ClassInfo* cls = o->space().model().findClass(className);
        if (cls && o->classInfo()->isA(cls))
            return o;
    }
    return nullptr;
}

// Changes the first occurrence. The replacement may be null, as when Normalize finds no pair, so
// code that walks the chain must expect null elements.
void TLocationObject::ReplaceObject(osys::Object* object, osys::Object* replacement) {
    auto it = std::find(chain_.begin(), chain_.end(), object);
    if (it != chain_.end())
        *it = replacement;
}

// Puts the pair in place of the lower of its two ends and keeps the upper one. Under lkMaterials
// the chain material, sortament becomes material, pair; under lkGostSort the document and the
// sortament stay and the material gives way to the pair. Without both ends in the chain nothing
// changes.
void TLocationObject::Normalize() {
    auto* sortament = As<TSortament>(FindObjectOfClass(QStringLiteral("Sortament")));
    auto* material = As<TMaterial>(FindObjectOfClass(QStringLiteral("Material")));
    if (!sortament || !material)
        return;
    TSortamentMaterial* pair = PairOf(sortament, material);
    switch (kind_) {
    case lkMaterials:
    case lkGostMat:
        ReplaceObject(sortament, pair);
        break;
    case lkProcessings:
    case lkShapes:
    case lkGostSort:
    case lkGostTU:
    case lkSortaments:
        ReplaceObject(material, pair);
        break;
    default:
        break;
    }
}

QString TLocationObject::FormatPlain() const {
    QString text = QString::number(kind_);
    for (size_t i = 0; i < chain_.size(); ++i) {
        osys::Object* o = chain_[i];
        // The separator goes before the item and is ^ for the last one. Three items of kind 4 give
        // "4;A:a;B:b^C:c", a single one gives "4^A:a".
        text += i + 1 < chain_.size() ? QChar(';') : QChar('^');
        text += (o ? o->classInfo()->name : QString()) + QChar(':') + LocationKeyOf(o);
    }
    return text;
}

// Writes ids and class indexes instead of keys, so that reading needs no look-up by key.
QString TLocationObject::FormatContext() const {
    QStringList fields{QStringLiteral("ctx=%1").arg(kind_)};
    for (osys::Object* o : chain_)
        fields << QStringLiteral("%1=%2").arg(o ? o->id() : 0).arg(o ? o->classInfo()->index : 0);
    return fields.join(QChar(','));
}

// An empty chain gives an empty text even if the kind is valid; the kind alone is not written.
QString TLocationObject::GetText() const {
    if (chain_.empty())
        return {};
    try {
        return form_ == tfContext ? FormatContext() : FormatPlain();
    } catch (const platform::sql::SqlError&) {
        throw; // the database did not answer: no answer about the location
    } catch (...) {
        return {};
    }
}

// Joins the display values with backslashes: A and B first make "\A\B", and the leading backslash
// is then cut to leave "A\B". For a tree or classification element at the top, its partOfPath goes
// in front before that cut.
QString TLocationObject::GetPathText() const {
    if (chain_.empty())
        return {};
    QString text;
    for (osys::Object* o : chain_)
        text += QChar('\\') + ReadText(o, "displayValue");
    osys::Object* first = chain_.front();
    if (As<TAbsTreeElement>(first) || As<TClassificationElement>(first))
        text.prepend(ReadText(first, "partOfPath"));
    if (text.startsWith(QChar('\\')))
        text.remove(0, 1);
    return text;
}

// Builds the bookmark in two lists: path holds the tree levels, extra the objects to be selected
// beyond them. Levels are collected from the deepest up and reversed at the end, while extra is
// filled in its final order. Without a target the bookmark is empty.
osys::TreeBookMark TLocationObject::SelectInTree() const {
    osys::TreeBookMark mark;
    osys::Object* target = GetTarget();
    if (!target)
        return mark;
    try {
        // A binding is no tree level: the path is built for the object that has it, and the
        // binding itself is added as the last extra.
        auto* binding = As<TBinding1C>(target);
        if (binding)
            target = binding->GetPropHavingObject();
        // Levels from the deepest node up; the bookmark wants them root first.
        QList<osys::ObjectIdentity> levels;
        QList<osys::ObjectIdentity> extra;
        // Skips null, so a missing pair or document simply leaves out its level.
        const auto add = [&levels](osys::Object* o) {
            if (o)
                levels << osys::ObjectIdentity::of(o);
        };
        // Relies on GetSelfAndParents listing the element first and its parents after it, in
        // keeping with the order of levels. Null or an object that is no tree element adds
        // nothing.
        const auto addParents = [&levels](osys::Object* o) {
            if (auto* e = As<TAbsTreeElement>(o))
                levels << Levels(e->GetSelfAndParents());
        };
        auto* instance = As<TSortamentEx>(target);
        // Dereferences the instance, so call it only where instance is known to be set. The size
        // value comes before the instance that belongs to it.
        const auto addInstance = [&] {
            extra << osys::ObjectIdentity::of(instance->GetTypoSizeValue())
                  << osys::ObjectIdentity::of(instance);
        };
        auto* chainMaterial = As<TMaterial>(FindObjectOfClass(QStringLiteral("Material")));
        auto* chainSortament = As<TSortament>(FindObjectOfClass(QStringLiteral("Sortament")));
        // A tab whose tree shows sortaments (else materials) with their pairs below them: the target
        // itself, the pair of the chain's upper object with the target and that object, or an
        // instance's pair and upper object with its extras.
        const auto pairLevels = [&](bool sortamentAbove) {
            osys::Object* upper = sortamentAbove ? static_cast<osys::Object*>(chainSortament) : chainMaterial;
            if (sortamentAbove ? bool(As<TSortament>(target)) : bool(As<TMaterial>(target))) {
                add(target);
            } else if (sortamentAbove ? bool(As<TMaterial>(target)) : bool(As<TSortament>(target))) {
                // The pair lies below the upper object and is therefore added first.
                add(sortamentAbove ? PairOf(chainSortament, As<TMaterial>(target))
                                   : PairOf(As<TSortament>(target), chainMaterial));
                add(upper);
            } else if (instance) {
                add(instance->GetSortamentMaterial());
                add(sortamentAbove ? static_cast<osys::Object*>(instance->GetSortament())
                                   : instance->GetMaterial());
                addInstance();
            }
        };
        // A node is placed by its own parents, and the kind plays no part.
        if (As<TAbsTreeNode>(target)) {
            addParents(target);
        } else {
            switch (kind_) {
            case lkMaterials:
                // The material is the lowest tree node here, with the pair below it. A material as
                // target needs no branch of its own, because addParents starts with the chain's
                // material.
                if (auto* s = As<TSortament>(target))
                    add(PairOf(s, chainMaterial));
                else if (instance) {
                    add(PairOf(instance->GetSortament(), chainMaterial));
                    addInstance();
                }
                addParents(chainMaterial);
                break;
            case lkProcessings:
            case lkShapes:
            case lkGostSort:
            case lkGostTU:
                // Adds the lower levels first, then the tab's top object with its parents. For a
                // material under lkGostSort the order is pair, sortament, document, the document's
                // parents; the reversal turns it root first.
                pairLevels(true);
                if (kind_ == lkProcessings)
                    addParents(FindObjectOfClass(QStringLiteral("Processing")));
                else if (kind_ == lkShapes)
                    addParents(FindObjectOfClass(QStringLiteral("Shape")));
                else
                    addParents(FindObjectOfClass(kind_ == lkGostSort ? QStringLiteral("GOST_SORT")
                                                                     : QStringLiteral("GOST_TU")));
                break;
            case lkGostMat:
                pairLevels(false);
                addParents(FindObjectOfClass(QStringLiteral("GOST_Mat")));
                break;
            case lkSortaments:
                // Mirrors lkMaterials with the sortament as the lowest tree node and the pair
                // below it.
                if (auto* m = As<TMaterial>(target))
                    add(PairOf(chainSortament, m));
                else if (instance) {
                    add(instance->GetSortamentMaterial());
                    addInstance();
                }
                addParents(chainSortament);
                break;
            case lkClassifier: {
                add(target);
                for (const char* role : {"allParentNodes"}) {
                    // The parents are read through the model by name; a class without that member
                    // leaves the target as the only level. They are added in list order and
                    // reversed later, so the list has to start with the nearest parent.
                    const int number = target->classInfo()->memberIndex(QString::fromLatin1(role));
                    if (number >= 0)
                        for (osys::Object* node : target->list(number).items())
                            add(node);
                }
                break;
            }
            case lkCoatingEx:
                // The coating instance goes to extra alone, and the path stays empty for this
                // kind.
                if (auto* coating = As<TCoatingEx>(target); coating && coating->GetEnumItem())
                    extra << osys::ObjectIdentity::of(coating);
                break;
            default:
                // For the other kinds the target is placed by its own parents if it is a tree
                // element; otherwise the path is empty.
                addParents(target);
                break;
            }
        }
        if (binding)
            extra << osys::ObjectIdentity::of(binding);
        // Reversal has to wait until every level has been added, since the parents come in last.
        std::reverse(levels.begin(), levels.end());
        mark.path = levels;
        mark.extra = extra;
    } catch (const platform::sql::SqlError&) {
        throw; // the database did not answer: no answer about the location
    } catch (...) {
        mark = {};
    }
    return mark;
}

// --- TLocationDragObject ---

QString TLocationDragObject::MimeType() {
    // Both sides of a drag depend on this one string: the constructor stores the text under it and
    // LocationText accepts nothing without it.
    return QStringLiteral("application/x-vodudorud-location");
}

TLocationDragObject::TLocationDragObject(std::unique_ptr<TLocationObject> location)
    : location_(std::move(location)) {
    // Reads the member and not the parameter, which is null after the move. The text is stored
    // twice, under the own type for LocationText and as ordinary text for other drop targets.
    const QString text = location_ ? location_->GetText() : QString();
    setData(MimeType(), text.toUtf8());
    setText(text);
}

TLocationDragObject::TLocationDragObject(const QString& text, osys::ObjectSpace* system)
    : TLocationDragObject(TLocationObject::CreateFromText(text, system)) {}

QString TLocationDragObject::LocationText(const QMimeData* data) {
    if (!data || !data->hasFormat(MimeType()))
        return {};
    const QByteArray bytes = data->data(MimeType());
    // The limit is counted in characters but the data is UTF-8, with up to 4 bytes for a
    // character, hence the factor. The test comes before decoding, so oversized data is not
    // converted.
    if (bytes.size() > kMaxLocationText * 4)
        return {};
    return QString::fromUtf8(bytes);
}

// --- TBOLocationParser ---

QString TBOLocationItem::GetText() const {
    // Puts sections 3 and 4 back around the key, each between its marks: section 3 in front,
    // section 4 behind. Empty sections add no marks.
    QString text = key_;
    if (parser_ && !parser_->Section(3).isEmpty())
        text = kMark3 + parser_->Section(3) + kMark3 + text;
    if (parser_ && !parser_->Section(4).isEmpty())
        text += kMark4 + parser_->Section(4) + kMark4;
    return text;
}

TBOLocationParser::TBOLocationParser(const QString& source) {
    if (source.size() > kMaxLocationText)
        return;
    QString text = source;
    // The sections go first, so that a semicolon, ^ or colon inside one is not taken for a
    // separator.
    TakeSections(text, sections_);
    text.replace(QChar('^'), QChar(';'));
    const int semicolon = int(text.indexOf(QChar(';')));
    // What stands before the first semicolon is dropped even if it is no number; the kind is then
    // -1. Without a semicolon the whole text is read as an item.
    if (semicolon >= 0) {
        bool ok = false;
        const int kind = text.left(semicolon).trimmed().toInt(&ok);
        kind_ = ok ? kind : -1;
        text.remove(0, semicolon + 1);
    }
    // The tail is cut off before the items are split, which keeps it out of the last key.
    const int tail = int(text.indexOf(kMark1));
    if (tail >= 0) {
        tail_ = text.mid(tail + 1);
        text.truncate(tail);
    }
    if (text.isEmpty())
        return;
    for (const QString& item : text.split(QChar(';'))) {
        const int colon = int(item.indexOf(QChar(':')));
        // A malformed item ends the list but keeps those before it, whereas ReadPlain declares the
        // whole location invalid.
        if (colon < 0 || int(items_.size()) >= kMaxLocationItems)
            break;
        // The item gets a pointer to this parser, because its GetText reads the sections from
        // here. Items must not be used after the parser is gone.
        items_.emplace_back(this, item.left(colon), item.mid(colon + 1));
    }
}

// Marks 2 to 4 map to elements 0 to 2. For other values a static empty string is returned, so the
// reference stays valid.
const QString& TBOLocationParser::Section(int mark) const {
    static const QString none;
    return mark >= 2 && mark <= 4 ? sections_[mark - 2] : none;
}

// The pointer leads into the parser's own storage and is null for an index out of range.
const TBOLocationItem* TBOLocationParser::Items(int index) const {
    return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

void SplitLocationText(const QString& text, QString& section3, QString& section4, QString& rest) {
    // Outputs are cleared before the text is read, so the text must not be the same variable as
    // one of them. A text that is too long leaves all three empty.
    section3.clear();
    section4.clear();
    rest.clear();
    if (text.size() > kMaxLocationText)
        return;
    QString left = text;
    QString sections[3];
    TakeSections(left, sections);
    const int tail = int(left.indexOf(kMark1));
    if (tail >= 0)
        left.truncate(tail);
    // Index 1 is the section of mark 3 and index 2 that of mark 4. The section of mark 2 and the
    // tail are removed from the rest but not returned.
    section3 = sections[1];
    section4 = sections[2];
    rest = left;
}

void GetLocationClassAndID(const QString& text, QString& className, QString& key) {
    className.clear();
    key.clear();
    const TBOLocationParser parser(text);
    // The last item names the object itself. Its strings are copied out here, before the local
    // parser is destroyed. The key comes with sections 3 and 4 around it.
    if (const TBOLocationItem* last = parser.Last()) {
        className = last->ClassName();
        key = last->GetText();
    }
}

void GetLocationClassAndIDEx(const QString& text, QString& className, QString& key) {
    GetLocationClassAndID(text, className, key);
    if (!className.isEmpty() && !key.isEmpty())
        return;
    // Reached when the parser gave no class or no key, also for a text beyond the limit, which is
    // cut here instead of being refused. A bare "V12" has no colon, so it becomes the key and the
    // class stays empty.
    const QString capped = text.left(kMaxLocationText);
    const int colon = int(capped.indexOf(QChar(':')));
    if (colon >= 0) {
        className = capped.left(colon);
        key = capped.mid(colon + 1, kMaxValueKey);
    } else {
        className.clear();
        key = capped;
    }
}
