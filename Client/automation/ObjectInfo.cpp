/*
 * Turns one catalogue object into an "ObjectInfo" XML text that holds the report sections picked
 * by a bit mask. BuildObjectInfoXML picks a builder by the object's class. The builder appends
 * elements under one shared root, and the finished tree is then put out as text behind the XML
 * header. The values come through a Reader, which evaluates expressions against the object's space
 * and answers a null object with an empty result, so builders can follow links without testing
 * each step. WriteInfoHeader writes the common leading elements and makes its own Reader, so it
 * also works when called alone.
 */
#include "Client/automation/ObjectInfo.h"

#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/XMLElement.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/Composites.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/designations/Designations.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QFileInfo>
#include <stdexcept>
#include <vector>

namespace {

// Reads the object through the expressions of its space; lists are fetched in one pass each.
class Reader {
public:
    // Both helpers are found through the object's space, so the object must not be null. The
    // evaluator is required and its absence throws. The persistence handler is optional, and
    // without it Fetch does nothing.
    explicit Reader(osys::Object* object)
        : ocl_(dynamic_cast<osys::ocl::Evaluator*>(object->space().derivationEvaluator())),
          persistence_(dynamic_cast<osys::persist::Persistence*>(object->space().persistenceHandler())) {
        if (!ocl_)
            throw std::runtime_error("the object's space has no expression evaluator");
    }

    // A null object gives an empty text, not an error. BuildInstance relies on this: with no pair,
    // the material, shape and document texts all come out empty and no link is tested on the way.
    QString Text(osys::Object* object, const QString& expression) const {
        if (!object)
            return {};
        return ocl_->text(ocl_->evaluate(expression, object).value());
    }
    osys::Object* ObjectOf(osys::Object* object, const QString& expression) const {
        return object ? ocl_->evaluate(expression, object).object() : nullptr;
    }
    // The items are fetched before they are returned, so the loops over them can read attributes
    // without loading the objects one at a time. The order is the one the expression gives;
    // callers that need a sorted list put orderby in it.
    std::vector<osys::Object*> List(osys::Object* object, const QString& expression) const {
        if (!object)
            return {};
        std::vector<osys::Object*> items = ocl_->evaluate(expression, object).objects().items();
        Fetch(items);
        return items;
    }
    void Fetch(const std::vector<osys::Object*>& items) const {
        if (persistence_ && !items.empty())
            persistence_->fetchObjects(items);
    }

private:
    osys::ocl::Evaluator* ocl_;
    osys::persist::Persistence* persistence_;
};

// Header texts pass through the localizer, which leaves them as written.
QString L(const char* text) {
    // The captions are Cyrillic literals and need the UTF-8 conversion. Element names go through
    // fromLatin1 in the helpers below, so those must stay plain ASCII.
    return LocalizeString(QString::fromUtf8(text));
}

xmlNodePtr Add(xmlNodePtr parent, const char* name) {
    return XMLAppendElement(QString::fromLatin1(name), parent);
}
xmlNodePtr AddText(xmlNodePtr parent, const char* name, const QString& value) {
    return XMLAppendTextElement(QString::fromLatin1(name), parent, value);
}

// A header row "thead/tr" of "th" cells.
xmlNodePtr HeaderRow(xmlNodePtr table) {
    // Returns the "tr", not the "thead", so the caller can append cells to it directly. Each call
    // adds a new "thead" to the table.
    return Add(Add(table, "thead"), "tr");
}
void HeaderCells(xmlNodePtr row, std::initializer_list<const char*> captions) {
    for (const char* caption : captions)
        AddText(row, "th", L(caption));
}

// One common bit is enough, so a mask of several sections answers true when at least one of them
// is selected.
bool Has(TReportSections sections, TReportSections bit) {
    return (sections & bit) != 0;
}

// The name of a named object, the designation text of others; empty for none.
QString NameOf(const Reader& r, osys::Object* object) {
    return r.Text(object, QStringLiteral("reallyName"));
}

// An object outside the TBusinessClassesRoot family, or a null one, gives an empty description.
QString DescriptionOf(osys::Object* object) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? root->GetDescriptionAsText() : QString();
}

// "name title" of the document behind a document link (material, sortament, pair), else empty.
QString DocumentNameAndTitle(const Reader& r, osys::Object* proxy) {
    // The proxy is only the link, and the texts belong to the document behind its "gost". Both a
    // missing link and a link without a document end in an empty text.
    osys::Object* gost = r.ObjectOf(proxy, QStringLiteral("gost"));
    return gost ? r.Text(gost, QStringLiteral("nameAndTitle")) : QString();
}

// Objects that hold no properties, or have no values, leave the table element empty, without even
// a header. The element itself was already added by the caller.
void WriteAttributes(const Reader& r, osys::Object* object, xmlNodePtr attributes) {
    if (!dynamic_cast<TPropHavingObject*>(object))
        return;
    const bool typoSize = dynamic_cast<TTypoSizeValue*>(object) != nullptr;
    // A typo size lists just its own values in their derived order. Other objects list
    // "inhPropValue", which can also bring values held by another object, sorted by definition
    // name.
    const std::vector<osys::Object*> values =
        r.List(object, typoSize ? QStringLiteral("propValue->orderby(derivedOrder)")
                                : QStringLiteral("inhPropValue->orderby(propDef.name)"));
    if (values.empty())
        return;
    xmlNodePtr head = HeaderRow(attributes);
    // An empty caption over the marker column. With the four named ones it makes five header
    // cells, matching the five cells of each row below.
    AddText(head, "th", {});
    HeaderCells(head, {"Наименование", "Значение", "Ед. изм.", "Контекст"});
    for (osys::Object* value : values) {
        xmlNodePtr row = Add(attributes, "tr");
        // The first cell carries no text; its tag tells where the value comes from. A value whose
        // holder is this object gets "td", one held by another object gets "th". Changing the tag
        // would lose that distinction.
        const bool own = r.ObjectOf(value, QStringLiteral("propHavingObject")) == object;
        AddText(row, own ? "td" : "th", {});
        AddText(row, "td", r.Text(value, QStringLiteral("propDef.name")));
        AddText(row, "td", PropValueDisplayText(dynamic_cast<TPropValue*>(value), nullptr, true));
        AddText(row, "td", r.Text(value, QStringLiteral("propDef.measurementEntity.basicUnit.designation")));
        AddText(row, "td", r.Text(value, QStringLiteral("context.name")));
    }
}

// The root "ObjectInfo" as the reports make every element: through the element text.
TXMLElement NewRoot() {
    return XMLNodeFromText(XMLElementText(QStringLiteral("ObjectInfo")));
}

QString Finish(const TXMLElement& root) {
    return XMLHeaderText() + root.GetXML();
}

// Only tree elements have a path; for other objects no "ObjectPath" element is written at all, not
// an empty one.
void WriteObjectPath(const Reader& r, osys::Object* object, xmlNodePtr root) {
    if (!dynamic_cast<TAbsTreeElement*>(object))
        return;
    const QString path = r.Text(object, QStringLiteral("path"));
    // For a path "A/B/Steel" (9 characters) and the name "Steel" (5), left(3) keeps "A/B". The
    // size test matters: with equal sizes the count would be -1, and left() returns the whole
    // string for a negative count.
    const QString name = r.Text(object, QStringLiteral("name"));
    // The path ends in the separator and the element's own name.
    const QString parents =
        path == name || path.size() <= name.size() ? QString() : path.left(path.size() - name.size() - 1);
    AddText(root, "ObjectPath", parents);
}

void BuildMaterial(const Reader& r, osys::Object* m, xmlNodePtr root, TReportSections s) {
    if (Has(s, rsGostName))
        AddText(root, "GostName", DocumentNameAndTitle(r, r.ObjectOf(m, QStringLiteral("gost_Mat"))));
    if (Has(s, rsCode))
        AddText(root, "Code", r.Text(m, QStringLiteral("code")));
    if (Has(s, rsAbility))
        AddText(root, "Ability", r.Text(m, QStringLiteral("ability")));
    if (Has(s, rsSubstitutes)) {
        // The element is added as soon as the section is selected, and the header only when there
        // are rows. A material without substitutes thus gives an empty "Substitutes", which
        // differs from a section that was not asked for.
        xmlNodePtr list = Add(root, "Substitutes");
        const auto rows =
            r.List(m, QStringLiteral("substitutesSubstitution->orderby(substitutes.nameAndDocument)"));
        if (!rows.empty()) {
            HeaderCells(HeaderRow(list), {"Наименование", "Условие замены"});
            for (osys::Object* substitution : rows) {
                xmlNodePtr row = Add(list, "tr");
                AddText(row, "td", r.Text(substitution, QStringLiteral("substitutes.nameAndDocument")));
                // The replacement condition is the description of the substitution link itself,
                // not of the substitute material.
                AddText(row, "td", DescriptionOf(substitution));
            }
        }
    }
    if (Has(s, rsComposites)) {
        xmlNodePtr list = Add(root, "Composites");
        const auto rows =
            r.List(m, QStringLiteral("compositeMembersComposite->orderby(compositeMembers.name)"));
        if (!rows.empty()) {
            xmlNodePtr head = Add(list, "thead");
            // Kept apart from the second header row because the span helper below appends to this
            // one only.
            xmlNodePtr first = Add(head, "tr");
            // The two-storey header: spans are attributes of the cells.
            auto span = [first](const char* attribute, const QString& value, const char* caption) {
                xmlNodePtr cell = Add(first, "th");
                XMLNodeSetAttribute(cell, QString::fromLatin1(attribute), value);
                SetXMLNodeText(cell, L(caption));
            };
            // The columns must add up: one cell two rows high plus two cells two columns wide make
            // five columns. The second header row fills just the last four, and each body row
            // writes five cells.
            span("ROWSPAN", QStringLiteral("2"), "Компонент");
            span("COLSPAN", QStringLiteral("2"), "Состав");
            span("COLSPAN", QStringLiteral("2"), "Рецептура");
            HeaderCells(Add(head, "tr"), {"Содержание", "Ед. изм.", "Содержание", "Ед. изм."});
            for (osys::Object* composite : rows) {
                // The display function needs the typed link for its two parts, while the units are
                // read by expression. An object that is no TComposite passes null for both parts.
                auto* link = dynamic_cast<TComposite*>(composite);
                xmlNodePtr row = Add(list, "tr");
                AddText(row, "td", r.Text(composite, QStringLiteral("compositeMembers.name")));
                AddText(row, "td", CompositePartDisplayText(link ? link->GetPartSostav() : nullptr));
                AddText(row, "td", r.Text(composite, QStringLiteral("partSostav.derivedMUnitDesignation")));
                AddText(row, "td", CompositePartDisplayText(link ? link->GetPartRecept() : nullptr));
                AddText(row, "td", r.Text(composite, QStringLiteral("partRecept.derivedMUnitDesignation")));
            }
        }
    }
}

void BuildSortament(const Reader& r, osys::Object* so, xmlNodePtr root, TReportSections s) {
    if (Has(s, rsGostName))
        AddText(root, "GostName", DocumentNameAndTitle(r, r.ObjectOf(so, QStringLiteral("gost_Sort"))));
    if (Has(s, rsShape))
        AddText(root, "Shape", r.Text(so, QStringLiteral("shape.name")));
    if (Has(s, rsProcessing))
        AddText(root, "Processing", r.Text(so, QStringLiteral("processing.name")));
    if (Has(s, rsTypedSizes)) {
        xmlNodePtr list = Add(root, "TypedSizes");
        // Sizes give the rows and definitions give the columns. The value cells follow
        // "derivedOrder" and the captions follow the "options" of the links, so these two orders
        // must agree for a value to stand under its own caption.
        const auto sizes = r.List(so, QStringLiteral("typoSizeValue->orderby(itemKey)"));
        const auto definitions = r.List(so, QStringLiteral("sortamentPropDef->orderby(options)"));
        if (!sizes.empty()) {
            xmlNodePtr head = Add(list, "thead");
            if (!definitions.empty()) {
                xmlNodePtr row = Add(head, "tr");
                AddText(row, "th", L("Типоразмер"));
                for (osys::Object* link : definitions) {
                    QString unit;
                    try {
                        // The heading shows the user unit, while WriteAttributes and
                        // BuildPropValue show the basic unit of the same measurement entity.
                        unit = r.Text(link, QStringLiteral("propDef.measurementEntity.userUnit.designation"));
                    } catch (const std::exception& e) {
                        // A definition without a unit shows as " ()"; a read the database turned down
                        // is no missing unit.
                        if (IsReadFailure(e))
                            throw;
                        // Reached only for an evaluation error that is not a read failure. A
                        // failed read is thrown on, so a report is not finished with a unit that
                        // merely looks absent.
                        unit.clear();
                    }
                    AddText(
                        row, "th",
                        QStringLiteral("%1 (%2)").arg(r.Text(link, QStringLiteral("propDef.name")), unit));
                }
            }
            // The values of all typo sizes in one go, before the rows.
            std::vector<osys::Object*> allValues;
            std::vector<std::vector<osys::Object*>> valuesOf;
            for (osys::Object* size : sizes) {
                valuesOf.push_back(r.List(size, QStringLiteral("propValue")));
                allValues.insert(allValues.end(), valuesOf.back().begin(), valuesOf.back().end());
            }
            r.Fetch(allValues);
            for (osys::Object* size : sizes) {
                xmlNodePtr row = Add(list, "tr");
                // The size's own text fills the first column, under the caption "Типоразмер"; the
                // property values follow it.
                AddText(row, "td", r.Text(size, QStringLiteral("itemValue")));
                for (osys::Object* value : r.List(size, QStringLiteral("propValue->orderby(derivedOrder)")))
                    AddText(row, "td", PropValueDisplayHint(dynamic_cast<TPropValue*>(value)));
            }
        }
        // Counts the definitions plus the leading size column: three definitions give 4, none give
        // 0 and not 1. It is written even when there are no sizes and the table is empty.
        AddText(root, "TypedSizesColCount",
                QString::number(definitions.empty() ? 0 : int(definitions.size()) + 1));
    }
    if (Has(s, rsManufacture)) {
        xmlNodePtr list = Add(root, "ManufactureVodudorud");
        const auto pairs = r.List(so, QStringLiteral("sortamentMaterial->orderby(material.name)"));
        if (!pairs.empty()) {
            HeaderCells(HeaderRow(list), {"Материал", "Документ на ТУ"});
            for (osys::Object* pair : pairs) {
                xmlNodePtr row = Add(list, "tr");
                AddText(row, "td", r.Text(pair, QStringLiteral("material.nameAndDocument")));
                // The second cell is added only when the pair has a document link, so a pair
                // without one gives a row of a single cell.
                if (osys::Object* document = r.ObjectOf(pair, QStringLiteral("gost_TU")))
                    AddText(row, "td", r.Text(document, QStringLiteral("gost.name")));
            }
        }
    }
}

// One row of one cell per object; the three document lists have no header.
void CellsRow(const Reader& r, xmlNodePtr list, const std::vector<osys::Object*>& objects,
              const QString& text) {
    // The caller has already added the list element, so an empty list leaves it in place without a
    // row.
    if (objects.empty())
        return;
    xmlNodePtr row = Add(list, "tr");
    for (osys::Object* o : objects)
        AddText(row, "td", r.Text(o, text));
}

void BuildDocument(const Reader& r, osys::Object* d, xmlNodePtr root, TReportSections s) {
    if (Has(s, rsTitle))
        AddText(root, "Title", r.Text(d, QStringLiteral("title")));
    if (Has(s, rsGostOn))
        AddText(root, "GOSTOn", r.Text(d, QStringLiteral("types")));
    if (Has(s, rsUrl))
        AddText(root, "URL", r.Text(d, QStringLiteral("url")));
    // The document is linked to materials, sortaments and pairs through separate proxies, so each
    // list starts from a different one. The expressions cross all proxies of the document at once
    // and sort the combined result.
    if (Has(s, rsGostVodudorud))
        CellsRow(r, Add(root, "GostVodudorud"), r.List(d, QStringLiteral("gost_Mat.material->orderby(name)")),
                 QStringLiteral("nameAndDocument"));
    if (Has(s, rsGostSortaments))
        CellsRow(r, Add(root, "GostSortaments"),
                 r.List(d, QStringLiteral("gost_Sort.sortament->orderby(name)")),
                 QStringLiteral("nameAndDocument"));
    // Goes one step further than the lists above, from the pairs under the document to their
    // instances, and shows the plain name instead of the name with document.
    if (Has(s, rsGostSortamentExs))
        CellsRow(r, Add(root, "GostSortamentExs"),
                 r.List(d, QStringLiteral("gost_TU.sortamentMaterial.sortamentEx->orderby(name)")),
                 QStringLiteral("name"));
}

// Keeps the order of the sequence, which is the order the designation is put together in. Objects
// that are not field definitions are skipped.
std::vector<TFieldDef*> Fields(const Reader& r, osys::Object* pattern, const char* sequence) {
    std::vector<TFieldDef*> fields;
    for (osys::Object* o : r.List(pattern, QString::fromLatin1(sequence)))
        if (auto* field = dynamic_cast<TFieldDef*>(o))
            fields.push_back(field);
    return fields;
}

void BuildInstance(const Reader& r, osys::Object* e, xmlNodePtr root, const QString& header,
                   const QString& pictureFile, TReportSections s) {
    // The picture elements go in before the common header, which is why this builder calls
    // WriteInfoHeader itself. Only the file name is written, so the folder does not get into the
    // report.
    if (Has(s, rsName) && !pictureFile.isEmpty()) {
        AddText(root, "NameBitMap", QFileInfo(pictureFile).fileName());
        AddText(root, "Title", {});
    }
    WriteInfoHeader(e, root, header, s);
    osys::Object* pattern = r.ObjectOf(e, QStringLiteral("derivedDesignationPattern"));
    if (Has(s, rsName)) {
        xmlNodePtr designation = Add(root, "Designation");
        auto* object = dynamic_cast<TBusinessClassesRoot*>(e);
        const std::pair<const char*, const char*> areas[] = {{"LeftStr", "leftSequence"},
                                                             {"RightStr", "rightSequence"},
                                                             {"TopStr", "topSequence"},
                                                             {"BottomStr", "bottomSequence"}};
        // All four area elements are written whenever the name section is selected. An instance
        // without a designation pattern gets four empty ones.
        for (const auto& [element, sequence] : areas)
            AddText(designation, element,
                    pattern ? BuildDesignationPart(object, Fields(r, pattern, sequence), dmPlain)
                            : QString());
    }
    // Material, shape, processing, sortament and document all hang on this pair. If it is null,
    // the sortament is null too, and those elements are written empty.
    osys::Object* pair = r.ObjectOf(e, QStringLiteral("sortamentMaterial"));
    osys::Object* sortament = r.ObjectOf(pair, QStringLiteral("sortament"));
    // For an instance this section bit yields "Status" from its options; for a material the same
    // bit yields "Ability".
    if (Has(s, rsAbility))
        AddText(root, "Status", r.Text(e, QStringLiteral("options")));
    if (Has(s, rsCode))
        AddText(root, "Code", r.Text(e, QStringLiteral("code")));
    if (Has(s, rsMaterial))
        AddText(root, "Material", r.Text(pair, QStringLiteral("material.nameAndDocument")));
    if (Has(s, rsShape))
        AddText(root, "Shape", r.Text(sortament, QStringLiteral("shape.name")));
    if (Has(s, rsProcessing))
        AddText(root, "Processing", r.Text(sortament, QStringLiteral("processing.name")));
    if (Has(s, rsTypedSizes)) {
        osys::Object* size = r.ObjectOf(e, QStringLiteral("typoSizeValue"));
        // A size that holds no property values counts as no size: "TypedSize" is still written,
        // but empty.
        const bool withValues = size && !r.List(size, QStringLiteral("propValue")).empty();
        AddText(root, "TypedSize", withValues ? r.Text(size, QStringLiteral("itemValue")) : QString());
    }
    if (Has(s, rsSortament))
        AddText(root, "Sortament", r.Text(sortament, QStringLiteral("nameAndDocument")));
    if (Has(s, rsGostTU))
        AddText(root, "GostTU", DocumentNameAndTitle(r, r.ObjectOf(pair, QStringLiteral("gost_TU"))));

    // Written whatever sections are selected. Without a pattern the field list is empty and the
    // element has no children.
    xmlNodePtr fieldDefs = Add(root, "FieldDefs");
    const auto fields = r.List(pattern, QStringLiteral("fieldDefOrdered->select(propDef<>nil)"));
    // The instance's own values, compared with each field's definition in code.
    const auto values = r.List(e, QStringLiteral("propValue"));
    // Each field takes the first value whose definition is the same object, compared by pointer. A
    // field without a match is still listed, with an empty "Value", since the reader accepts the
    // null.
    for (osys::Object* field : fields) {
        osys::Object* definition = r.ObjectOf(field, QStringLiteral("propDef"));
        xmlNodePtr item = Add(fieldDefs, "FieldDef");
        AddText(item, "Name", r.Text(field, QStringLiteral("shortName")));
        osys::Object* value = nullptr;
        for (osys::Object* v : values)
            if (r.ObjectOf(v, QStringLiteral("propDef")) == definition) {
                value = v;
                break;
            }
        AddText(item, "Value", r.Text(value, QStringLiteral("enumItem.itemValue")));
        AddText(item, "Description", DescriptionOf(definition));
    }
}

// Takes no section mask: the header is written with all sections, whatever the caller of
// BuildObjectInfoXML selected.
void BuildPropValue(const Reader& r, osys::Object* v, xmlNodePtr root, const QString& header) {
    WriteInfoHeader(v, root, header, AllReportSections);
    AddText(root, "Name", r.Text(v, QStringLiteral("propDef.name")));
    QString value = PropValueDisplayText(dynamic_cast<TPropValue*>(v), nullptr, true);
    osys::Object* basicUnit = r.ObjectOf(v, QStringLiteral("propDef.measurementEntity.basicUnit"));
    // The unit is joined with a space, so a value "20" with the unit "mm" reads "20 mm". Without a
    // unit no trailing space is added.
    if (basicUnit)
        value += QLatin1Char(' ') + r.Text(basicUnit, QStringLiteral("designation"));
    AddText(root, "Value", value);
    if (osys::Object* context = r.ObjectOf(v, QStringLiteral("context")))
        AddText(root, "Context", r.Text(context, QStringLiteral("name")));
}

// Property types of the definitions.
constexpr int kNumeric = 0;
constexpr int kEnumeration = 1;
// The numbers must match what "propType" returns. A type other than these three gets no
// type-specific element in BuildPropDef.
constexpr int kSet = 4;

// Writes its own leading elements instead of calling WriteInfoHeader, so a definition has no
// "Attributes" table even when that section is selected.
void BuildPropDef(const Reader& r, osys::Object* p, xmlNodePtr root, const QString& header,
                  TReportSections s) {
    AddText(root, "ClassName", r.Text(p, QStringLiteral("classID")));
    AddText(root, "ID", r.Text(p, QStringLiteral("boldID")));
    AddText(root, "DisplayHeader", header);
    AddText(root, "DisplayClassName", APIClassCaption(p->classInfo()));
    if (Has(s, rsObjectPath))
        WriteObjectPath(r, p, root);
    if (Has(s, rsName))
        AddText(root, "Name", r.Text(p, QStringLiteral("name")));
    if (Has(s, rsDescription))
        AddText(root, "Description", DescriptionOf(p));
    if (Has(s, rsCode))
        AddText(root, "Code", r.Text(p, QStringLiteral("code")));
    if (Has(s, rsPropDefType))
        AddText(root, "PropDefType", r.Text(p, QStringLiteral("propTypeStr")));
    if (!Has(s, rsPropDefValues))
        return;
    // toInt() gives 0 for a text that is no number, so an empty type is handled as numeric. It
    // then adds nothing unless the measurement entity has a caption.
    const int type = r.Text(p, QStringLiteral("propType")).toInt();
    if (type == kNumeric) {
        const QString caption = r.Text(p, QStringLiteral("measurementEntity.caption"));
        if (!caption.isEmpty())
            AddText(root, "MNature", caption);
    } else if (type == kEnumeration || type == kSet) {
        // Unlike the lists of a material, an enumeration without items leaves no element at all.
        const auto items = r.List(p, QStringLiteral("itemsOrdered"));
        if (items.empty())
            return;
        xmlNodePtr list = Add(root, type == kEnumeration ? "PropDefEnum" : "PropDefEnumSet");
        if (type == kEnumeration)
            HeaderCells(HeaderRow(list), {"Значение", "Описание"});
        else
            HeaderCells(HeaderRow(list), {"Код", "Значение"});
        // The columns depend on the type: an enumeration shows value and description, a set shows
        // code and value. The cells here must stay in step with the two headers above.
        for (osys::Object* item : items) {
            xmlNodePtr row = Add(list, "tr");
            if (type == kEnumeration) {
                AddText(row, "td", r.Text(item, QStringLiteral("itemValue")));
                AddText(row, "td", DescriptionOf(item));
            } else {
                AddText(row, "td", r.Text(item, QStringLiteral("code")));
                AddText(row, "td", r.Text(item, QStringLiteral("itemValue")));
            }
        }
    }
}

} // namespace

// The object must not be null, as the Reader takes its space at once. The first four elements are
// written for every mask; the rest depend on the selected sections.
void WriteInfoHeader(osys::Object* object, xmlNodePtr root, const QString& header, TReportSections s) {
    const Reader r(object);
    // A selection reference reports the class of what it refers to.
    osys::Object* classOf = object;
    // Only "ClassName" follows the reference. The ID, the class caption and the sections below
    // still describe the reference itself, and a reference without a target reports its own class.
    if (dynamic_cast<TSelReference*>(object))
        if (osys::Object* target = r.ObjectOf(object, QStringLiteral("refObject")))
            classOf = target;
    AddText(root, "ClassName", r.Text(classOf, QStringLiteral("classID")));
    AddText(root, "ID", r.Text(object, QStringLiteral("boldID")));
    AddText(root, "DisplayHeader", header);
    AddText(root, "DisplayClassName", APIClassCaption(object->classInfo()));
    if (Has(s, rsObjectPath))
        WriteObjectPath(r, object, root);
    // An object that is not nameable still gets the element, but with an empty text.
    if (Has(s, rsName))
        AddText(root, "Name", dynamic_cast<TNameAbleObject*>(object) ? NameOf(r, object) : QString());
    if (Has(s, rsDescription))
        AddText(root, "Description", DescriptionOf(object));
    if (Has(s, rsAttributes))
        WriteAttributes(r, object, Add(root, "Attributes"));
}

// The result is empty for a null object and for a class that no branch handles. Errors from the
// expressions are not caught here, so the caller gets the exception and never a half-built text.
QString BuildObjectInfoXML(osys::Object* object, osys::Object* treeParent, const QString& header,
                           const QString& pictureFile, TReportSections sections) {
    if (!object)
        return {};
    // The reader is tied to the space and not to this object, so it stays in use after the object
    // is replaced below.
    const Reader r(object);
    // A pair shown under a material stands for its sortament, and under a sortament for its
    // material: the report describes the other side. Under another parent, or none, the pair
    // itself goes on to the class tests. A pair whose other side is missing gives an empty result.
    if (dynamic_cast<TSortamentMaterial*>(object)) {
        if (dynamic_cast<TMaterial*>(treeParent))
            object = r.ObjectOf(object, QStringLiteral("sortament"));
        else if (dynamic_cast<TSortament*>(treeParent))
            object = r.ObjectOf(object, QStringLiteral("material"));
        if (!object)
            return {};
    }
    TXMLElement root = NewRoot();
    xmlNodePtr node = root.Node();
    // The first matching test wins, so a class derived from one named here would not reach a later
    // builder. These kinds have the common header and nothing more.
    if (dynamic_cast<TAbsTreeNode*>(object) || dynamic_cast<TSortamentMember*>(object) ||
        dynamic_cast<TSupplier*>(object)) {
        WriteInfoHeader(object, node, header, sections);
    } else if (dynamic_cast<TMaterial*>(object)) {
        WriteInfoHeader(object, node, header, sections);
        BuildMaterial(r, object, node, sections);
    } else if (dynamic_cast<TSortament*>(object)) {
        WriteInfoHeader(object, node, header, sections);
        BuildSortament(r, object, node, sections);
    } else if (dynamic_cast<TGOST*>(object)) {
        WriteInfoHeader(object, node, header, sections);
        BuildDocument(r, object, node, sections);
    } else if (dynamic_cast<TSortamentEx*>(object)) {
        // No header call here or in the next two branches: those builders write the leading
        // elements themselves, and a call here would double them.
        BuildInstance(r, object, node, header, pictureFile, sections);
    } else if (dynamic_cast<TPropValue*>(object)) {
        BuildPropValue(r, object, node, header);
    } else if (dynamic_cast<TPropDef*>(object)) {
        BuildPropDef(r, object, node, header, sections);
    } else {
        return {};
    }
    return Finish(root);
}
