/*
 * Creates catalogue objects from an XML request and writes the created ones into the reply. Run
 * parses the text, checks the command and builds one object or a batch; CreateObject picks a
 * builder by class, and builders resolve references and child lists, which may build further
 * objects. Code is the shared verdict: once it is set, the reading and building steps fall
 * through, and a builder may return a half-filled object that its caller discards. Undo blocks
 * nest around the request and each created object, so a failed one is taken back with its parts.
 * Limits on depth, count and time end the whole run.
 */
#include "Client/automation/ComRequestXMLObjectCreator.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/PercentFormat.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/designations/Designations.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TypoSizeRoutines.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/system/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

using automation::Ptr;

namespace {

// The messages of the import (resource texts of the group "API").
constexpr const char* kBadStructure = "Неверная страктура XML";
constexpr const char* kBadCommand = "Неверная команда";
constexpr const char* kNotImplemented = "Метод не реализован для класса: %s.";
constexpr const char* kRequired = "Не определено значение обязательного параметра %s.";
// The arguments are the limit, the field and the actual length in that order, so a name of 300
// characters reads "(255) ... "name" (300)".
constexpr const char* kTooLong = "Превышена допустимая длина значения (%d) для поля \"%s\" (%d).";
constexpr const char* kBadClass = "Неверно определен класс объекта.";
constexpr const char* kNoObject = "Объект не существует: ClassID: %s, ObjecID: %s.";
constexpr const char* kCreateFailed = "Ошибка при создании объекта %s";
constexpr const char* kNoChildren = "Для объекта %s должны быть созданы подчиненные объекты класса %s.";
constexpr const char* kNotNumber = "Значение %s не является числом.";
constexpr const char* kDescription = "Ошибка при сохранении описания объекта.\n%s.\nВозможная причина - "
                                     "неподдерживаемый формат графического файла.";
constexpr const char* kDuplicate = "\"%s\" уже существует.";
constexpr const char* kCodeUsed =
    "Материал или экземпляр сортамента с кодом \"%s\" уже присутствует в справочнике.";
constexpr const char* kBadDomain = "Невозможно установить домен определения свойств для объекта %s.";
constexpr const char* kBadParent = "Неверное значение объекта-родителя";
constexpr const char* kNoPairMaterial = "Материал %s отсутствует в списке материалов для сортамента %s.";
constexpr const char* kNoTypoSize = "Для сортамента %s типоразмер %s не определен.";
constexpr const char* kNoDocumentKind = "Не определен тип документа %s.";
constexpr const char* kDocumentExists = "Документ уже существует.";
constexpr const char* kBadProxyGroup = "Неверно определена родительская группа для объекта: %s.";
constexpr const char* kBadPropType = "Неверное значение типа определения свойства %s.";
constexpr const char* kNoValueOwner = "Невозможно определить объект для назначения значения свойства.";
constexpr const char* kBadFormat = "Неверный тип формата для значения свойства \"%s\".";
constexpr const char* kBadUnit = "Неверное определение единицы измерения: %s.";
constexpr const char* kNoEnumValue =
    "Для определения свойства \"%s\" значение свойства \"%s\" не существует.";
constexpr const char* kValueFailed = "Ошибка при создании значения свойства %s. %s";
constexpr const char* kPairExists = "Для сортамента %s материал %s уже выбран.";
constexpr const char* kBadSizeDomain =
    "Неверный домен свойства \"%s\" при создании определяемых размеров сортамента.";
constexpr const char* kSizeExists = "Определяемый размер \"%s\" уже существует.";
constexpr const char* kNotDefiningSize = "Свойство \"%s\" не является определяющим размером сортамента.";
constexpr const char* kSelfSubstitute = "Нельзя использовать в качестве заменителя заменяемый материал.";
// The substitute comes first here and the replaced material second, while kPairExists takes the
// sortament first and the material second.
constexpr const char* kSubstituteExists = "Материал \"%s\" уже является заменителем материала %s.";
// The caps of a request.
constexpr const char* kTooDeep = "Превышена допустимая глубина вложения объектов (%d).";
constexpr const char* kTooMany = "Превышено допустимое число создаваемых объектов (%d).";
constexpr const char* kTooLate = "Превышено допустимое время выполнения запроса (%d мс).";
constexpr const char* kNoCatalogue = "Каталог не открыт.";
// The reasons of a description that cannot be stored.
constexpr const char* kDescriptionTooBig = "Превышен допустимый размер описания (%d байт)";
// The description reasons are not answers of their own: they fill the "%s" of kDescription, which
// is why they are missing from the error rows registered at the end.
constexpr const char* kDescriptionUnreadable = "Текст описания не читается как RTF";
constexpr const char* kDescriptionFileUnreadable = "Файл \"%s\" не читается как RTF: %s";
constexpr const char* kNoImportFolder = "Папка импорта не задана, файл \"%s\" не читается";
constexpr const char* kOutsideImportFolder = "Файл \"%s\" не найден в папке импорта";
constexpr const char* kUnreadable = "Файл \"%s\" не читается";

QString U(const char* text) {
    return QString::fromUtf8(text);
}

QString NodeName(const xmlNode* node) {
    // A null or unnamed node gives an empty name, so NameIs can be asked about any node and simply
    // says no.
    return node && node->name ? QString::fromUtf8(reinterpret_cast<const char*>(node->name)) : QString();
}

bool NameIs(const xmlNode* node, const char* name) {
    // Commands and class names are matched ignoring case, whereas ChildElement wants the exact
    // spelling. Field names in the XML therefore have to be lower case, as the builders ask for
    // them.
    return NodeName(node).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The first child element of exactly that name.
xmlNodePtr ChildElement(xmlNodePtr element, const QString& name) {
    // Accepting null lets calls be chained, as in ChildElement(ChildElement(element, a), b),
    // without a test after each step.
    if (!element)
        return nullptr;
    const QByteArray utf8 = name.toUtf8();
    for (xmlNodePtr c = element->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && c->name &&
            utf8 == QByteArray(reinterpret_cast<const char*>(c->name)))
            return c;
    return nullptr;
}

// A path of the form "./name" (the only form the builders use) as the child's name.
QString PathName(const QString& path) {
    return path.startsWith(QLatin1String("./")) ? path.mid(2) : path;
}

xmlNodePtr AppendText(xmlNodePtr parent, const QString& name, const QString& text) {
    xmlNodePtr element = nullptr;
    AppendXMLTextElement(parent, name, text, element);
    return element;
}

// Null in gives null out, so a result of ResolveReference can be cast at once; an object of
// another class also becomes null and is then handled as missing.
template <class T> T* As(osys::Object* o) {
    return dynamic_cast<T*>(o);
}

QString DisplayOf(osys::Object* o) {
    auto* b = As<TBusinessClassesRoot>(o);
    return b ? b->GetDisplayValue() : QString();
}

QString ClassIDOf(osys::Object* o) {
    auto* b = As<TBusinessClassesRoot>(o);
    return b ? b->GetClassID() : QString();
}

QString NameAndDocument(osys::Object* o) {
    if (auto* m = As<TMaterial>(o))
        return m->GetNameAndDocument();
    if (auto* s = As<TSortament>(o))
        return s->GetNameAndDocument();
    return NameOf(o);
}

// The group class of a tree element's class for its "partof"; empty for any other class.
QString GroupClassOf(const QString& classId) {
    // Both columns are compared, so "Material" and "MaterialGroup" each give "MaterialGroup": an
    // element and a group alike have a group of the same kind as parent.
    static const char* const pairs[][2] = {{"Material", "MaterialGroup"}, {"Sortament", "SortamentGroup"},
                                           {"Shape", "ShapeGroup"},       {"Processing", "ProcessingGroup"},
                                           {"GOST", "GOSTGroup"},         {"Context", "ContextGroup"},
                                           {"PropDef", "PropDefGroup"}};
    for (const auto& p : pairs)
        if (classId.compare(QLatin1String(p[0]), Qt::CaseInsensitive) == 0 ||
            classId.compare(QLatin1String(p[1]), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(p[1]);
    return {};
}

// The required fields after "name" and "partof", which come first when the class has them.
struct TRequired {
    // Kept apart from the others so that CheckCommand can ask for them first; the first field
    // missing in that order is the one reported.
    bool name = false, partof = false;
    QStringList others;
};

TRequired RequiredFields(const QString& className) {
    const QString c = className.toLower();
    TRequired r;
    // This test has to come first, as it takes every group class in one go. Most groups may be
    // roots and need just a name; a "gostgroup" must also name its parent, and a "propdefgroup"
    // its domain.
    if (c.contains(QLatin1String("group"))) {
        r.name = true;
        if (c == QLatin1String("propdefgroup"))
            r.others = {QStringLiteral("propdefdomain")};
        if (c == QLatin1String("gostgroup"))
            r.partof = true;
    } else if (c == QLatin1String("material") || c == QLatin1String("shape") ||
               c == QLatin1String("processing") || c == QLatin1String("context")) {
        r.name = r.partof = true;
    } else if (c == QLatin1String("sortament")) {
        r.name = r.partof = true;
        r.others = {QStringLiteral("gost_sort")};
    } else if (c == QLatin1String("gost")) {
        r.name = true;
    } else if (c == QLatin1String("propdef")) {
        r.name = r.partof = true;
        r.others = {QStringLiteral("proptype")};
    } else if (c == QLatin1String("gost_mat") || c == QLatin1String("gost_sort") ||
               c == QLatin1String("gost_tu")) {
        r.partof = true;
        r.others = {QStringLiteral("gost")};
    } else if (c == QLatin1String("sortamentex")) {
        r.others = {QStringLiteral("sortament"), QStringLiteral("material"), QStringLiteral("typosizevalue")};
    } else if (c == QLatin1String("sortamentmaterial")) {
        r.others = {QStringLiteral("sortament"), QStringLiteral("material"), QStringLiteral("gost_tu")};
    } else if (c == QLatin1String("typosizevalue")) {
        r.others = {QStringLiteral("sortament")};
    } else if (c == QLatin1String("propdefenumitem")) {
        r.others = {QStringLiteral("propdef"), QStringLiteral("itemvalue")};
    } else if (c == QLatin1String("propvalue")) {
        r.others = {QStringLiteral("prophavingobject"), QStringLiteral("propdef")};
    } else if (c == QLatin1String("substitution")) {
        r.others = {QStringLiteral("substituteby"), QStringLiteral("substitute")};
    } else if (c == QLatin1String("sortamentpropdef")) {
        r.others = {QStringLiteral("sortament"), QStringLiteral("propdef")};
    }
    // A class with no branch above comes back with nothing required. The names are compared in
    // lower case, so a new branch must be spelled that way too.
    return r;
}

// An integer field: the default when empty or not an integer.
int ToInteger(const QString& text, int defaultValue) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

} // namespace

// One set for the whole process, handed out by reference, so a change made through it is seen by
// whoever asks later.
TXMLImportLimits& XMLImportLimits() {
    static TXMLImportLimits limits;
    return limits;
}

// Read afresh on each call, so a changed setting takes effect with the next description file. A
// blank value counts as no folder, and descriptions given by file name are then refused.
QString XMLImportFolder() {
    return platform::Registry::root(platform::RegistryRoot::CurrentUser)
        .readString(kXMLImportFolderKey, kXMLImportFolderName)
        .trimmed();
}

// The classes a "newobject" may name. Being listed here only passes the check: CreateObject must
// still find a class entry and a way to build it. The list is built once and sorted ignoring case.
const QStringList& TXMLObjectCreator::ClassNames() {
    static const QStringList names = [] {
        QStringList n{
            "Material",      "MaterialGroup",   "Sortament",    "SortamentEx",     "SortamentGroup",
            "Shape",         "ShapeGroup",      "Processing",   "ProcessingGroup", "GOST",
            "GOST_Mat",      "GOST_Sort",       "GOST_TU",      "GOSTGroup",       "Context",
            "ContextGroup",  "PropDef",         "PropDefGroup", "PropValue",       "SortamentMaterial",
            "TypoSizeValue", "PropDefEnumItem", "Substitution", "SortamentPropDef"};
        std::sort(n.begin(), n.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return n;
    }();
    return names;
}

TXMLObjectCreator::TXMLObjectCreator(TComRequestEvaluator& evaluator)
    : evaluator_(evaluator), space_(evaluator.ObjectSpace()), system_(evaluator.BoldSystem()),
      undo_(evaluator.UndoManager()) {
    // Without a client, or with one that brings no table, the default table is used, so
    // CreateObject can look classes up without testing kinds_.
    kinds_ = evaluator.Client() ? evaluator.Client()->APIElements() : nullptr;
    if (!kinds_)
        kinds_ = &DefaultObjectKinds();
}

TXMLObjectCreator::~TXMLObjectCreator() = default;

// Overwrites whatever error is set already. Callers that must keep the first cause test Code
// before they call.
void TXMLObjectCreator::SetError(int code, const char* message, const QStringList& args) {
    // "%d" takes its argument like "%s" does: the arguments are ours and already texts.
    QString text = FormatComRequestError(U(message).replace(QLatin1String("%d"), QLatin1String("%s")), args);
    Code = code;
    Message = text;
}

// fatal_ outlives the reset of Code between the children of a batch. A plain error costs one
// child, while this one makes ProcessBatch return and Run take everything back.
void TXMLObjectCreator::SetFatal(const char* message, const QStringList& args) {
    SetError(xmlimport::Failed, message, args);
    fatal_ = true;
}

// The gate before each object is built. It refuses when an error is pending or a limit is passed,
// and counts the object otherwise. With MaxObjects at 100, the 101st call fails.
bool TXMLObjectCreator::EnterBuild() {
    if (Code)
        return false;
    // Build and CreateObject raise depth_ before they come here, so a limit of 3 admits three
    // levels and refuses the fourth. An object refused for its depth is not counted.
    if (depth_ > Limits.MaxNesting)
        SetFatal(kTooDeep, {QString::number(Limits.MaxNesting)});
    else if (++objects_ > Limits.MaxObjects)
        SetFatal(kTooMany, {QString::number(Limits.MaxObjects)});
    else if (clock_.isValid() && clock_.elapsed() > Limits.MaxMilliseconds)
        SetFatal(kTooLate, {QString::number(Limits.MaxMilliseconds)});
    return Code == 0;
}

// Runs a builder for an entry of a child list. It opens no undo block: a failure sets Code, and
// the enclosing CreateObject takes the owner back together with its children.
osys::Object* TXMLObjectCreator::Build(TBuilder builder, xmlNodePtr element) {
    ++depth_;
    // The destructor lowers depth_ on every way out, an exception included; otherwise one failed
    // child would make all later ones look more deeply nested.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    if (!EnterBuild())
        return nullptr;
    return (this->*builder)(element);
}

osys::Object* TXMLObjectCreator::NewObject(const char* className) {
    return system_->create(QString::fromUtf8(className));
}

// Turns a null result into an error unless a more exact one is set. Builders call it right after
// resolving a reference they cannot do without; for an optional reference they leave it out.
void TXMLObjectCreator::RequireObject(osys::Object* object, const QString& className) {
    if (!object && !Code)
        SetError(xmlimport::Failed, kCreateFailed, {className});
}

// Null without a space or a current configuration. The callers then treat a unit as unknown and a
// measurement entity as not given.
TMeasurementManager* TXMLObjectCreator::MeasurementManager() const {
    TUserConfig* config = space_ ? space_->GetCurrentConfig() : nullptr;
    return config ? config->GetMeasurementManager() : nullptr;
}

// ---- the run --------------------------------------------------------------------------------------

void TXMLObjectCreator::Run(const QString& xml) {
    // What an earlier run may have left is cleared first, above all owners_, whose keys are nodes
    // of a document that no longer exists.
    Created.clear();
    ErrorLines.clear();
    Code = 0;
    Message.clear();
    owners_.clear();
    depth_ = objects_ = 0;
    fatal_ = false;
    clock_.start();

    // An element must start somewhere; a text of blanks, a declaration or comments only has none.
    static const QRegularExpression elementStart(QStringLiteral("<[^?!/\\s]"));
    TXMLElement document;
    if (!xml.contains(elementStart)) {
        SetError(xmlimport::Failed, kBadStructure);
        return;
    }
    try {
        document = TXMLElement::CreateFromXML(xml, Limits.Read);
    } catch (const EXMLError& e) {
        // The parser's text goes in as an argument, not as the message, so a percent sign in it is
        // not taken for a placeholder.
        SetError(xmlimport::ParserError, "%s", {e.Text()});
        return;
    }
    xmlNodePtr root = document.Node();
    if (!root || document.GetXML().isEmpty()) {
        SetError(xmlimport::Failed, kBadStructure);
        return;
    }
    // The command is checked before the catalogue is asked for, so a malformed request is told
    // about its form even while no catalogue is open.
    if (!CheckCommand(root))
        return;
    if (!space_ || !system_ || !undo_) {
        SetError(xmlimport::Failed, kNoCatalogue);
        return;
    }
    // The request's own block, as every writing request has: a save refused, the database lost
    // included, takes the whole import back, so nothing of what the client was told failed is written
    // later behind its back.
    TRequestChanges changes(undo_);
    try {
        if (NameIs(root, "objects")) {
            ProcessBatch(root);
        } else if (NameIs(root, "newobject")) {
            if (osys::Object* object = CreateObject(root))
                Created.push_back(object);
        } else {
            SetError(xmlimport::Failed, kBadCommand);
        }
        if (Code) {
            // The objects are about to be taken back with the block, so the list must not go on
            // pointing at them. The lines of a batch go as well when a limit ended it, because
            // children reported as fine no longer exist.
            Created.clear();
            if (fatal_)
                ErrorLines.clear();
            changes.Cancel();
        } else {
            changes.Commit();
        }
    } catch (...) {
        // Reached when the building or the commit throws. The list of objects and the node map are
        // emptied before the exception goes on, as neither the objects nor the document outlasts
        // it.
        Created.clear();
        owners_.clear();
        throw;
    }
    // The keys of owners_ point into document, which is destroyed when this method returns, so the
    // map must be empty by then.
    owners_.clear();
}

// Takes the children one by one, each with a fresh Code. If of three children only the second is
// built, the result is Code 0, one object in Created and the lines "(0) - ..." and "(2) - ...". If
// none is built, the error of the last child becomes the answer.
void TXMLObjectCreator::ProcessBatch(xmlNodePtr root) {
    int index = 0;
    bool built = false;
    int lastCode = 0;
    QString lastMessage;
    for (xmlNodePtr child = root->children; child; child = child->next) {
        // Blank text between the children, comments and processing instructions are no commands.
        if (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE)
            continue;
        // Text that is not blank is not skipped: it goes on to CheckCommand, which refuses it as a
        // wrong command, and takes up an index.
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            GetXMLNodeText(child).trimmed().isEmpty())
            continue;
        Code = 0;
        Message.clear();
        if (CheckCommand(child)) {
            if (NameIs(child, "newobject")) {
                if (osys::Object* object = CreateObject(child)) {
                    Created.push_back(object);
                    built = true;
                }
            } else if (NameIs(child, "editobject")) {
                // "editobject" passes CheckCommand as a known command but has no handling here, so
                // it is answered like an unknown one.
                SetError(xmlimport::Failed, kBadCommand);
            }
        }
        // A limit stops the batch at once. Code and Message stay as they are, so Run sees the
        // error even if earlier children were built.
        if (fatal_)
            return;
        if (Code)
            ErrorLines.append(QStringLiteral("(%1) - %2").arg(index).arg(Message));
        lastCode = Code;
        lastMessage = Message;
        // Counts commands from 0, failed ones included, but not the skipped comments and blanks,
        // so the number in a line tells which command it belongs to.
        ++index;
    }
    // Each child was built or cancelled in a block of its own: what succeeded stays, and the batch
    // fails only when nothing of it was built.
    Code = built ? 0 : lastCode;
    Message = built ? QString() : lastMessage;
}

// Checks the form of one command without building anything: an element, a known name and, for
// "newobject", a known class with its required fields filled. It fails straight away while an
// error is pending, which makes each ResolveReference after a failed one return null without a new
// message.
bool TXMLObjectCreator::CheckCommand(xmlNodePtr element) {
    if (Code)
        return false;
    if (!element || element->type != XML_ELEMENT_NODE) {
        SetError(xmlimport::Failed, kBadCommand);
        return false;
    }
    if (NameIs(element, "newobject")) {
        const QString className = ReadField(element, QStringLiteral("classname"), 255);
        if (Code)
            return false;
        const QStringList& names = ClassNames();
        const bool known = std::any_of(names.begin(), names.end(), [&](const QString& n) {
            return n.compare(className, Qt::CaseInsensitive) == 0;
        });
        if (!known) {
            SetError(xmlimport::Failed, kNotImplemented, {className});
            return false;
        }
        const TRequired r = RequiredFields(className);
        QStringList fields;
        if (r.name)
            fields << QStringLiteral("name");
        if (r.partof)
            fields << QStringLiteral("partof");
        fields << r.others;
        for (const QString& field : fields) {
            xmlNodePtr node = ChildElement(element, field);
            // A reference holds a whole object: only its presence is checked here, its fields are
            // read with their own lengths when it is built.
            bool reference = false;
            // One child element is enough to take the field for a reference. Its text is then the
            // joined content of a whole object and may well exceed 255 characters, so ReadField
            // would wrongly refuse it.
            for (xmlNodePtr c = node ? node->children : nullptr; c && !reference; c = c->next)
                reference = c->type == XML_ELEMENT_NODE;
            const QString text = reference ? GetXMLNodeText(node) : ReadField(element, field, 255);
            if (Code)
                return false;
            // Blanks count as missing. For a reference this means some text must be inside;
            // whether that text leads to an object shows only when it is resolved.
            if (text.trimmed().isEmpty()) {
                SetError(xmlimport::Failed, kRequired, {field});
                return false;
            }
        }
    } else if (!NameIs(element, "editobject") && !NameIs(element, "objects")) {
        SetError(xmlimport::Failed, kBadCommand);
    }
    return Code == 0;
}

// Builds one "newobject" inside an undo block of its own and returns it, or returns null with Code
// set and the block taken back. The builder is chosen by the model class behind the API name, so
// the spelling in the request does not matter any further.
osys::Object* TXMLObjectCreator::CreateObject(xmlNodePtr element) {
    const QString className = ReadField(element, QStringLiteral("classname"), 255);
    if (Code)
        return nullptr;
    TAPIClass* kind = kinds_->FindByName(className);
    const osys::ClassInfo* cls = kind ? system_->model().findClass(kind->ClassName()) : nullptr;
    // Both sides are tested for null, since two classes missing from the model would otherwise
    // compare as equal and select a builder.
    const auto is = [&](const char* name) {
        const osys::ClassInfo* c = system_->model().findClass(QString::fromUtf8(name));
        return cls && c && cls == c;
    };
    TBuilder builder = nullptr;
    QString proxyKind;
    if (is(TPropDef::ClassName))
        builder = &TXMLObjectCreator::CreatePropDef;
    else if (is(TMaterial::ClassName))
        builder = &TXMLObjectCreator::CreateMaterial;
    else if (is(TSortament::ClassName))
        builder = &TXMLObjectCreator::CreateSortament;
    else if (is(TSortamentEx::ClassName))
        builder = &TXMLObjectCreator::CreateSortamentEx;
    else if (is(TGOST::ClassName))
        builder = &TXMLObjectCreator::CreateGOST;
    else if (is(TGOST_Mat::ClassName) || is(TGOST_SORT::ClassName) || is(TGOST_TU::ClassName))
        proxyKind = kind->ClassName();
    else if (is(TSortamentMaterial::ClassName))
        builder = &TXMLObjectCreator::CreateSortamentMaterial;
    else if (is(TSortamentPropDef::ClassName))
        builder = &TXMLObjectCreator::CreateSortamentPropDef;
    else if (is(TSubstitution::ClassName))
        builder = &TXMLObjectCreator::CreateSubstitution;
    else if (is(TPropValue::ClassName))
        builder = &TXMLObjectCreator::CreatePropValue;
    else if (is(TPropDefEnumItem::ClassName))
        builder = &TXMLObjectCreator::CreateEnumItem;
    else if (is(TTypoSizeValue::ClassName))
        builder = &TXMLObjectCreator::CreateTypoSizeValue;
    const osys::ClassInfo* treeElement = system_->model().findClass(QStringLiteral("AbsTreeElement"));
    // What is left is built generically if it is a tree element, such as a shape, a processing, a
    // context or one of the groups: name, parent, description and property values are then all
    // that is read.
    const bool tree = !builder && proxyKind.isEmpty() && cls && treeElement && cls->isA(treeElement);
    if (!builder && proxyKind.isEmpty() && !tree) {
        // "SortamentPropDef" and "GOSTGroup" pass the check but have no class entry to build from.
        SetError(xmlimport::Failed, kNotImplemented, {className});
        return nullptr;
    }

    ++depth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    // Asked before the block is opened, so a refusal leaves no open block behind.
    if (!EnterBuild())
        return nullptr;
    // The object and everything made for it go together when it fails.
    undo_->BeginChanges();
    osys::Object* object = nullptr;
    try {
        if (builder)
            object = (this->*builder)(element);
        else if (!proxyKind.isEmpty())
            object = CreateDocumentProxy(proxyKind, element);
        else
            object = CreateTreeElement(cls->name, element);
        // A builder may return an object although it failed, so Code decides, not the pointer. The
        // duplicate check comes last because it compares the finished object: name, document,
        // parent and code must be in place.
        if (object && (Code || IsDuplicate(object)))
            object = nullptr;
        RequireObject(object, className);
    } catch (const std::exception& e) {
        // A read the database turned down is no object that cannot be made: the request answers it as
        // the database's refusal, with this object's block taken back first.
        if (IsReadFailure(e)) {
            undo_->CancelChanges();
            throw;
        }
        // An exception other than a refused read becomes the general "cannot create" error, unless
        // the builder had already set a more exact one; the block is then cancelled below.
        object = nullptr;
        RequireObject(nullptr, className);
    }
    if (object)
        undo_->CommitChanges();
    else
        undo_->CancelChanges();
    return object;
}

// Finds or builds the object a reference stands for. Null with Code set means the reference is
// wrong. Null without it means the reference is absent, holds no target, or its resolving threw
// something other than a read failure; the caller decides whether that matters, with RequireObject
// where it does.
osys::Object* TXMLObjectCreator::ResolveReference(xmlNodePtr element, const QString& className,
                                                  const QString& path) {
    if (!CheckCommand(element))
        return nullptr;
    // Without a path the field is the class name in lower case, so "GOST_Mat" looks for
    // "gost_mat". A path is needed where the field is named after its role, as "./partof" or
    // "./substituteby".
    const QString name = path.isEmpty() ? className.toLower() : PathName(path);
    xmlNodePtr reference = ChildElement(element, name);
    if (!reference)
        return nullptr;
    QString cls = className;
    // A caller that accepts several classes passes none, and the reference must then say its class
    // itself; a property value's owner works this way.
    if (cls.isEmpty())
        cls = ReadField(reference, QStringLiteral("classname"), 255);
    if (Code)
        return nullptr;
    if (cls.isEmpty()) {
        SetError(xmlimport::Failed, kBadClass);
        return nullptr;
    }
    bool opened = false; // the new object's block, while its building runs
    xmlNodePtr target = nullptr;
    // The first "objectid" or "newobject" wins, and later ones are ignored. The former names an
    // object that exists, the latter describes one to be created on the spot.
    for (xmlNodePtr c = reference->children; c && !target; c = c->next)
        if (c->type == XML_ELEMENT_NODE && (NameIs(c, "objectid") || NameIs(c, "newobject")))
            target = c;
    // Text without a target is not an error here. A "partof" holding just a word passes the check
    // for required fields, yet gives no parent.
    if (!target)
        return nullptr;
    try {
        if (NameIs(target, "objectid")) {
            // A back-reference this run wrote names its owner itself, whatever key form the owner has.
            if (osys::Object* owner = owners_.value(target))
                return owner;
            const QString key = GetXMLNodeText(target);
            osys::Object* found = FindObjectByKey(system_, cls, key);
            // An object found by its key may also be of a derived class. A deleted one counts as
            // not existing.
            const osys::ClassInfo* expected = system_->model().findClass(cls);
            if (!found || !expected || !found->isA(expected) || found->isDeleted()) {
                SetError(xmlimport::Failed, kNoObject, {cls, key});
                return nullptr;
            }
            return found;
        }
        if (!CheckCommand(target))
            return nullptr;
        // An outer block around the one CreateObject opens: an object that was built well but has
        // the wrong class can still be taken back here.
        undo_->BeginChanges();
        opened = true;
        osys::Object* object = CreateObject(target);
        // Set while CreateObject runs, so the handler below cancels this block if that call throws
        // and does not cancel it a second time once it has returned.
        opened = false;
        // Stricter than for a key: a new object must have the very class that was asked for,
        // compared ignoring case.
        if (object && ClassIDOf(object).compare(cls, Qt::CaseInsensitive) != 0)
            object = nullptr;
        if (object)
            undo_->CommitChanges();
        else
            undo_->CancelChanges();
        RequireObject(object, cls);
        return object;
    } catch (const std::exception& e) {
        if (opened)
            undo_->CancelChanges();
        if (IsReadFailure(e))
            throw;
        return nullptr;
    }
}

// Builds the entries of a child list for an owner that is itself still being built. Each entry is
// first given a reference back to the owner, then checked, then built. The first failing entry
// ends the loop and leaves Code set, which makes the whole owner fail. With mandatory set, a list
// that yields nothing is an error too.
void TXMLObjectCreator::ReadChildren(xmlNodePtr element, osys::Object* owner, bool mandatory,
                                     bool writeClassName, const QString& referenceName,
                                     const QString& className, const QString& listPath, TBuilder builder) {
    if (Code || !owner)
        return;
    xmlNodePtr list = ChildElement(element, PathName(listPath));
    bool found = false;
    for (xmlNodePtr child = list ? list->children : nullptr; child && !Code; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !NameIs(child, "newobject"))
            continue;
        // Entries of another class are passed over without an error; if the list is mandatory they
        // do not count as found either.
        if (ReadField(child, QStringLiteral("classname"), 255).compare(className, Qt::CaseInsensitive) != 0) {
            if (Code)
                break;
            continue;
        }
        const QString ownerClass = ClassIDOf(owner);
        xmlNodePtr back = nullptr;
        // Written before CheckCommand because the back reference is itself a required field: a
        // "SortamentMaterial" in a sortament's list need not name its sortament, yet the check
        // asks for it.
        AppendXMLElement(child, referenceName.isEmpty() ? ownerClass.toLower() : referenceName.toLower(),
                         nullptr, back);
        if (!back)
            continue;
        // Needed where the builder resolves the owner without a fixed class, as for
        // "prophavingobject"; ResolveReference then reads the class from here.
        if (writeClassName)
            AppendText(back, QStringLiteral("classname"), ownerClass);
        auto* root = As<TBusinessClassesRoot>(owner);
        // The key text satisfies the check for required fields, and the map entry is what
        // ResolveReference uses. Looking the owner up by its key instead would depend on a new
        // object being found that way.
        if (xmlNodePtr key =
                AppendText(back, QStringLiteral("objectid"), root ? root->DerivedObjectID() : QString()))
            owners_.insert(key, owner);
        if (!CheckCommand(child))
            break;
        osys::Object* built = Build(builder, child);
        // The check for duplicates sets Code itself. It belongs here because Build, unlike
        // CreateObject, does not make it.
        if (Code || (built && IsDuplicate(built)))
            break;
        found = found || built;
    }
    if (!Code && mandatory && !found)
        SetError(xmlimport::Failed, kNoChildren, {DisplayOf(owner), className});
}

// Returns the text of a field, and an empty string both for a missing field and for one that is
// too long. Only the latter sets Code, so a caller that must tell them apart has to test Code.
QString TXMLObjectCreator::ReadField(xmlNodePtr element, const QString& fieldName, int maxLength) {
    xmlNodePtr node = ChildElement(element, fieldName);
    if (!node)
        return {};
    const QString text = GetXMLNodeText(node);
    // Characters, not UTF-16 units: a field of 255 characters may hold letters outside the basic plane.
    const int length = osys::charCount(text);
    if (length > maxLength) {
        if (!Code)
            SetError(xmlimport::Failed, kTooLong,
                     {QString::number(maxLength), fieldName, QString::number(length)});
        return {};
    }
    return text;
}

// A blank or missing field is 0, while text that is no number sets an error and also gives 0.
// ReadNumbers can thus read its five fields in a row and leave the test of Code to its caller.
double TXMLObjectCreator::ReadNumber(xmlNodePtr element, const QString& fieldName) {
    const QString text = ReadField(element, fieldName, 255);
    if (text.trimmed().isEmpty())
        return 0;
    double value = 0;
    if (!TryTextToFloat(text.trimmed(), value)) {
        if (!Code)
            SetError(xmlimport::Failed, kNotNumber, {text});
        return 0;
    }
    return value;
}

// Unlike ReadNumber it reports no error for text that is not an integer: "12a" gives the default.
// Callers that need a valid number pass one outside the range, such as -1, and check the range
// afterwards.
int TXMLObjectCreator::ReadInteger(xmlNodePtr element, const QString& fieldName, int defaultValue) {
    return ToInteger(ReadField(element, fieldName, 255), defaultValue);
}

// Fetches the raw bytes of a description, from a named file or from the element's own text. False
// always comes with a reason; true with an empty source means there is no description to store.
bool TXMLObjectCreator::ReadDescriptionSource(xmlNodePtr element, QByteArray& source, QString& reason) {
    xmlNodePtr description = ChildElement(element, QStringLiteral("description"));
    const QString file = GetXMLNodeText(ChildElement(description, QStringLiteral("file")));
    const qint64 cap = Limits.MaxDescription;
    // Returns false so that the places below can fill the reason and leave in one statement.
    const auto tooBig = [&] {
        reason = FillPercentS(U(kDescriptionTooBig).replace(QLatin1String("%d"), QLatin1String("%s")),
                              {QString::number(cap)});
        return false;
    };
    // A file name takes precedence: the text of the element itself is not looked at when one is
    // given.
    if (!file.isEmpty()) {
        // Only a file of the import folder, by a name that stays inside it after links are resolved:
        // a caller on the bus must not have the program read any file it can read.
        const QString folder = XMLImportFolder();
        const QString folderPath = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
        if (folderPath.isEmpty()) {
            reason = FillPercentS(U(kNoImportFolder), {file});
            return false;
        }
        const QFileInfo info(QDir(folderPath).filePath(file));
        const QString path = info.canonicalFilePath();
        // canonicalFilePath is empty for a file that does not exist, so that case ends here as
        // well. The slash in the comparison matters: for a folder "/data/import", the path
        // "/data/import2/a.rtf" begins with the folder's name but lies outside it.
        if (path.isEmpty() || !path.startsWith(folderPath + QLatin1Char('/')) || !QFileInfo(path).isFile()) {
            reason = FillPercentS(U(kOutsideImportFolder), {file});
            return false;
        }
        if (QFileInfo(path).size() > cap)
            return tooBig();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            reason = FillPercentS(U(kUnreadable), {file});
            return false;
        }
        // One byte more than allowed is requested, so a file that grew after its size was looked
        // at is noticed without being read to its end.
        source = f.read(cap + 1);
        if (source.size() > cap)
            return tooBig();
        return true;
    }
    const QString text = GetXMLNodeText(description);
    if (text.isEmpty())
        return true;
    source = text.toUtf8();
    // Measured in UTF-8 bytes, as for a file, so Cyrillic text reaches the limit at about half as
    // many characters as Latin text.
    if (source.size() > cap)
        return tooBig();
    return true;
}

void TXMLObjectCreator::ReadDescription(xmlNodePtr element, osys::Object* object) {
    if (Code || !object)
        return;
    QByteArray source;
    QString reason;
    if (!ReadDescriptionSource(element, source, reason)) {
        SetError(xmlimport::Failed, kDescription, {reason});
        return;
    }
    // No description is stored for an empty one, so the object has no TDescription instead of one
    // without content.
    if (source.isEmpty())
        return;
    // Every reader of a description takes rich text: the plain text of the element or of a file is
    // stored as such, an RTF file as it is.
    QByteArray rtf;
    QString why;
    if (!DescriptionRtfOf(source, rtf, true, &why)) {
        // A file is named, so the caller knows which of its files to mend.
        const QString file = GetXMLNodeText(
            ChildElement(ChildElement(element, QStringLiteral("description")), QStringLiteral("file")));
        SetError(xmlimport::Failed, kDescription,
                 {file.isEmpty() ? U(kDescriptionUnreadable)
                                 : FillPercentS(U(kDescriptionFileUnreadable), {file, why})});
        return;
    }
    // Created only after the text has been converted, so a failure above leaves no description
    // object without content behind.
    auto* description = static_cast<TDescription*>(NewObject(TDescription::ClassName));
    description->SetOwner(As<TBusinessClassesRoot>(object));
    description->SetStrings(rtf);
}

// Decides whether the object clashes with one that exists, first by the naming rule of its class,
// then by its code. True always comes with Code set to Duplicate or CodeUsed. It must be asked
// once the object is filled in.
bool TXMLObjectCreator::IsDuplicate(osys::Object* object) {
    if (!object)
        return false;
    auto* persistence = dynamic_cast<osys::persist::Persistence*>(system_->persistenceHandler());
    // The other live objects of the class with that name (stored or in memory), compared ignoring case.
    const auto sameName = [&](const char* className, const QString& name) {
        std::vector<osys::Object*> out;
        const osys::ClassInfo* cls = system_->model().findClass(QString::fromUtf8(className));
        if (!persistence || !cls)
            return out;
        for (osys::Object* o :
             persistence->findByMember(cls, QStringLiteral("name"), osys::Value::string(name)))
            if (o != object && !o->isDeleted())
                out.push_back(o);
        return out;
    };
    bool duplicate = false;
    if (auto* m = As<TMaterial>(object)) {
        // The same name is allowed under different documents. Two materials of one name without
        // any document do clash, as null equals null here.
        for (osys::Object* o : sameName(TMaterial::ClassName, m->GetName()))
            duplicate = duplicate || static_cast<TMaterial*>(o)->GetGost_Mat() == m->GetGost_Mat();
    } else if (auto* s = As<TSortament>(object)) {
        for (osys::Object* o : sameName(TSortament::ClassName, s->GetName())) {
            auto* other = static_cast<TSortament*>(o);
            duplicate = duplicate || (other->GetGost_SORT() == s->GetGost_SORT() &&
                                      other->GetProcessing() == s->GetProcessing());
        }
    } else if (auto* g = As<TGOST>(object)) {
        // A document is unique by its name in the whole catalogue, whereas the leaves and groups
        // below are compared within their parent only.
        duplicate = !sameName(TGOST::ClassName, g->GetName()).empty();
    } else if (auto* leaf = As<TAbsTreeLeaf>(object); leaf && !As<TGOST_Proxy>(object)) {
        // Proxies are left out, as what must be unique about them, one per document and kind, is
        // checked when they are built.
        duplicate = FindLeafByName(leaf->GetName(), leaf->GetPartOf(), leaf) != nullptr;
    } else if (auto* node = As<TAbsTreeNode>(object)) {
        TAbsTreeNode* parent = node->GetPartOf();
        auto* defGroup = As<TPropDefGroup>(object);
        // Root groups of property definitions have no parent to tell them apart, so their domain
        // narrows the search: equal names in two domains do not clash.
        osys::Object* domain = !parent && defGroup ? defGroup->GetPropDefDomainNative() : nullptr;
        duplicate =
            FindGroupByName(parent, system_, node->classInfo(), domain, node->GetName(), node) != nullptr;
    } else if (auto* item = As<TPropDefEnumItem>(object)) {
        if (TPropDef* def = item->GetPropDef()) {
            for (TPropDefEnumItem* other : def->GetItems())
                duplicate = duplicate ||
                            (other != item &&
                             other->GetItemValue().compare(item->GetItemValue(), Qt::CaseInsensitive) == 0);
            // Codes are compared only for definitions of a type other than 1, and only if the item
            // has one, so items without a code do not clash over it.
            if (!duplicate && def->GetPropType() != 1 && !item->GetCode().isEmpty())
                for (TPropDefEnumItem* other : def->GetItems())
                    duplicate =
                        duplicate || (other != item &&
                                      other->GetCode().compare(item->GetCode(), Qt::CaseInsensitive) == 0);
        }
    } else if (auto* instance = As<TSortamentEx>(object)) {
        TSortamentEx* other = FindDuplicateSortamentEx(instance);
        duplicate = other && other != instance;
    }
    if (duplicate) {
        SetError(xmlimport::Duplicate, kDuplicate, {DisplayOf(object)});
        return true;
    }
    QString code;
    if (auto* m = As<TMaterial>(object))
        code = m->GetCode();
    else if (auto* e = As<TSortamentEx>(object))
        code = e->GetCode();
    if (code.trimmed().isEmpty())
        return false;
    // A code is shared ground of materials and sortament instances: an instance may not take the
    // code of a material, nor the other way round, which is why both classes are searched below.
    osys::Object* other = FindObjectByCode(space_, As<TMaterial>(object) != nullptr, code);
    // Objects of this request are not stored yet: those in memory are asked too.
    for (const char* className : {TMaterial::ClassName, TSortamentEx::ClassName}) {
        const osys::ClassInfo* cls = system_->model().findClass(QString::fromUtf8(className));
        // A hit on another object settles it. A hit on the object itself is dropped, and the
        // search goes on, since it may hide a second bearer of the code.
        if (other && other != object)
            break;
        other = nullptr;
        if (persistence && cls)
            for (osys::Object* o :
                 persistence->findByMember(cls, QStringLiteral("code"), osys::Value::string(code)))
                if (o != object && !o->isDeleted())
                    other = o;
    }
    if (other && other != object) {
        SetError(xmlimport::CodeUsed, kCodeUsed, {code});
        return true;
    }
    return false;
}

// ---- builders -------------------------------------------------------------------------------------

osys::Object* TXMLObjectCreator::CreateTreeElement(const QString& className, xmlNodePtr element) {
    auto* object = As<TAbsTreeElement>(system_->create(className));
    if (object)
        FillTreeElement(object, element);
    return object;
}

void TXMLObjectCreator::FillTreeElement(TAbsTreeElement* object, xmlNodePtr element) {
    // The name comes first because later messages show the object by its display value.
    object->SetName(ReadField(element, QStringLiteral("name"), 255));
    if (Code)
        return;
    if (auto* group = As<TPropDefGroup>(object)) {
        const int number = ReadInteger(element, QStringLiteral("propdefdomain"), -1);
        // Valid numbers are 0 to 3. A missing field reads as -1 and ends in the same error as 4
        // would.
        TPropDefDomain* domain =
            number >= 0 && number <= 3 && space_ ? space_->GetPropDefDomain(number) : nullptr;
        if (!domain && !Code)
            SetError(xmlimport::Failed, kBadDomain, {DisplayOf(object)});
        group->SetPropDefDomainNative(domain);
        if (Code)
            return;
    }
    // For a class outside the table this is empty, and the reference must then name its class
    // itself.
    const QString groupClass = GroupClassOf(object->GetClassID());
    osys::Object* found = ResolveReference(element, groupClass, QStringLiteral("./partof"));
    if (Code)
        return;
    auto* parent = As<TAbsTreeNode>(found);
    // Tells a parent of the wrong class from no parent at all; the latter is left to CheckParent,
    // which allows it for groups.
    if (found && !parent) {
        SetError(xmlimport::BadParent, kBadParent);
        return;
    }
    object->SetPartOf(parent);
    // Asked with the parent already set, so a refusal leaves the object in the wrong place. That
    // does no harm, as Code makes the caller take the object back.
    if (parent && !parent->CanPaste(object, false)) {
        SetError(xmlimport::BadParent, kBadParent);
        return;
    }
    if (!CheckParent(object))
        return;
    ReadDescription(element, object);
    if (Code)
        return;
    // Last, because each value resolves this object as its owner. The class name is written into
    // the back reference since a value's owner may be of several classes.
    ReadChildren(element, object, false, true, QStringLiteral("prophavingobject"),
                 QStringLiteral("PropValue"), QStringLiteral("./propvaluelist"),
                 &TXMLObjectCreator::CreatePropValue);
}

// A group may stand at the root, a leaf may not. Below a group of property definitions, both
// subgroups and definitions must have the parent's domain, so a group given domain 1 is refused
// under a parent of domain 2.
bool TXMLObjectCreator::CheckParent(TAbsTreeElement* object) {
    TAbsTreeNode* parent = object->GetPartOf();
    bool ok = true;
    if (!parent) {
        ok = As<TAbsTreeNode>(object) != nullptr;
    } else if (auto* defGroup = As<TPropDefGroup>(parent)) {
        TPropDefDomain* parentDomain = defGroup->GetPropDefDomain();
        // A group's domain follows its parent once placed: the domain the text gave it is what must agree.
        if (auto* g = As<TPropDefGroup>(object))
            ok = (g->GetPropDefDomainNative() ? g->GetPropDefDomainNative() : g->GetPropDefDomain()) ==
                 parentDomain;
        else if (auto* d = As<TPropDef>(object))
            ok = d->GetPropDefDomain() == parentDomain;
    }
    if (!ok)
        SetError(xmlimport::BadParent, kBadParent);
    return ok;
}

osys::Object* TXMLObjectCreator::CreateMaterial(xmlNodePtr element) {
    auto* material = As<TMaterial>(CreateTreeElement(QString::fromUtf8(TMaterial::ClassName), element));
    // The generic part may have failed halfway. The object is returned all the same, and
    // CreateObject discards it because Code is set.
    if (!material || Code)
        return material;
    osys::Object* document = ResolveReference(element, QStringLiteral("GOST_Mat"));
    if (Code)
        return material;
    // The document is optional: without a reference it is null, and the material then counts as
    // one without a document when duplicates are looked for.
    material->SetGost_Mat(As<TGOST_Mat>(document));
    const QString code = ReadField(element, QStringLiteral("code"), 50);
    if (Code)
        return material;
    material->SetCode(code);
    material->SetAbility(ReadInteger(element, QStringLiteral("ability"), 0));
    if (Code)
        return material;
    // The ability was given explicitly: nothing may raise it for the code.
    material->SetTmpOptions(material->GetTmpOptions() | 16);
    // In this list the material being built is the one to be replaced, so the back reference is
    // "substituteby" and each entry names its "substitute".
    ReadChildren(element, material, false, false, QStringLiteral("substituteby"),
                 QStringLiteral("Substitution"), QStringLiteral("./substitutelist"),
                 &TXMLObjectCreator::CreateSubstitution);
    return material;
}

osys::Object* TXMLObjectCreator::CreateSortament(xmlNodePtr element) {
    auto* sortament = As<TSortament>(CreateTreeElement(QString::fromUtf8(TSortament::ClassName), element));
    if (!sortament || Code)
        return sortament;
    // The document, the shape and the processing are set whenever no error occurred, even to null.
    // After an error the remaining calls of this method fall through, so no test is needed between
    // them.
    osys::Object* document = ResolveReference(element, QStringLiteral("GOST_Sort"));
    if (!Code)
        sortament->SetGost_SORT(As<TGOST_SORT>(document));
    osys::Object* shape = ResolveReference(element, QStringLiteral("Shape"));
    if (!Code)
        sortament->SetShape(As<TShape>(shape));
    osys::Object* processing = ResolveReference(element, QStringLiteral("Processing"));
    if (!Code)
        sortament->SetProcessing(As<TProcessing>(processing));
    const QString ref = QStringLiteral("sortament");
    // The order matters: a row of sizes accepts values only for the sortament's defining sizes, so
    // these must be linked before the rows are read. The list of materials is the mandatory one, a
    // sortament with no material being refused.
    ReadChildren(element, sortament, false, false, ref, QStringLiteral("SortamentPropDef"),
                 QStringLiteral("./sortamentpropdeflist"), &TXMLObjectCreator::CreateSortamentPropDef);
    ReadChildren(element, sortament, true, false, ref, QStringLiteral("SortamentMaterial"),
                 QStringLiteral("./sortamentmateriallist"), &TXMLObjectCreator::CreateSortamentMaterial);
    ReadChildren(element, sortament, false, false, ref, QStringLiteral("TypoSizeValue"),
                 QStringLiteral("./typosizevaluelist"), &TXMLObjectCreator::CreateTypoSizeValue);
    return sortament;
}

// Places an instance into an existing pair of sortament and material and an existing size. Neither
// is created here, so both must be in the catalogue or come earlier in the request.
osys::Object* TXMLObjectCreator::CreateSortamentEx(xmlNodePtr element) {
    auto* instance = static_cast<TSortamentEx*>(NewObject(TSortamentEx::ClassName));
    auto* sortament = As<TSortament>(ResolveReference(element, QStringLiteral("Sortament")));
    RequireObject(sortament, QStringLiteral("Sortament"));
    auto* material = As<TMaterial>(ResolveReference(element, QStringLiteral("Material")));
    RequireObject(material, QStringLiteral("Material"));
    if (Code)
        return instance;
    TSortamentMaterial* link = nullptr;
    // The first pair with this material is taken; the guard on link keeps a later one from
    // replacing it.
    for (TSortamentMaterial* pair : sortament->GetSortamentMaterial())
        if (!link && pair->GetMaterial() == material)
            link = pair;
    if (!link) {
        SetError(xmlimport::Failed, kNoPairMaterial,
                 {material->GetNameAndDocument(), sortament->GetNameAndDocument()});
        return instance;
    }
    instance->SetSortamentMaterial(link);
    const QString size = ReadField(element, QStringLiteral("typosizevalue"), 255);
    // The size is found by its text within this sortament, so the request must spell it as the
    // sortament does.
    TTypoSizeValue* typoSize = Code ? nullptr : sortament->GetTypoSizeValueByItemValue(size);
    if (!typoSize) {
        if (!Code)
            SetError(xmlimport::Failed, kNoTypoSize, {sortament->GetNameAndDocument(), size});
        return instance;
    }
    instance->SetTypoSizeValue(typoSize);
    const QString code = ReadField(element, QStringLiteral("code"), 50);
    if (Code)
        return instance;
    instance->SetCode(code);
    ReadChildren(element, instance, false, true, QStringLiteral("prophavingobject"),
                 QStringLiteral("PropValue"), QStringLiteral("./propvaluelist"),
                 &TXMLObjectCreator::CreatePropValue);
    // Stored last, when the pair, the size, the code and the property values are in place for the
    // derived name.
    if (!Code)
        StoreInstanceName(instance, instance->GetDerivedName());
    return instance;
}

// Builds a document together with its proxies, one for each kind the request contains. A document
// without any proxy is refused, so at least one of the three elements must hold a "newobject".
osys::Object* TXMLObjectCreator::CreateGOST(xmlNodePtr element) {
    auto* document = static_cast<TGOST*>(NewObject(TGOST::ClassName));
    document->SetName(ReadField(element, QStringLiteral("name"), 255));
    document->SetTitle(ReadField(element, QStringLiteral("title"), 255));
    document->SetUrl(ReadField(element, QStringLiteral("url"), 255));
    ReadDescription(element, document);
    bool built = false;
    for (const char* kind : {"gost_mat", "gost_sort", "gost_tu"}) {
        if (Code)
            break;
        xmlNodePtr proxy =
            ChildElement(ChildElement(element, QString::fromLatin1(kind)), QStringLiteral("newobject"));
        if (!proxy)
            continue;
        // The nested element need not repeat its class or its document. Both are added before
        // CreateDocumentProxy runs, because its CheckCommand asks for them.
        AppendText(proxy, QStringLiteral("classname"), QString::fromLatin1(kind));
        xmlNodePtr back = nullptr;
        AppendXMLElement(proxy, QStringLiteral("gost"), nullptr, back);
        if (xmlNodePtr key = AppendText(back, QStringLiteral("objectid"), document->DerivedObjectID()))
            owners_.insert(key, document);
        if (!EnterBuild())
            break;
        // Raised around the call so that objects created by the proxy's own references count as
        // nested below it.
        ++depth_;
        osys::Object* made = CreateDocumentProxy(QString::fromLatin1(kind), proxy);
        --depth_;
        built = built || made;
    }
    if (!built && !Code) {
        // The name is copied first, since the message needs it after the document has been
        // deleted.
        const QString name = document->GetName();
        document->deleteObject();
        SetError(xmlimport::Failed, kNoDocumentKind, {name});
        return nullptr;
    }
    return document;
}

// Puts a document into the group tree of one kind. The kind selects both the proxy class and the
// group class its parent must have; an unknown kind returns null before either is used.
osys::Object* TXMLObjectCreator::CreateDocumentProxy(const QString& kindName, xmlNodePtr element) {
    if (!CheckCommand(element))
        return nullptr;
    const QString kind = kindName.toLower();
    const char* proxyClass = kind == QLatin1String("gost_mat")    ? TGOST_Mat::ClassName
                             : kind == QLatin1String("gost_sort") ? TGOST_SORT::ClassName
                             : kind == QLatin1String("gost_tu")   ? TGOST_TU::ClassName
                                                                  : nullptr;
    const char* groupClass = kind == QLatin1String("gost_mat")    ? TGostMatGroup::ClassName
                             : kind == QLatin1String("gost_sort") ? TGostSortGroup::ClassName
                                                                  : TGostTUGroup::ClassName;
    if (!proxyClass)
        return nullptr;
    auto* proxy = static_cast<TGOST_Proxy*>(NewObject(proxyClass));
    auto* document = As<TGOST>(ResolveReference(element, QStringLiteral("GOST")));
    if (Code || !document)
        return proxy;
    // A document has at most one proxy of each kind. This is asked before SetGost ties the new
    // proxy to it.
    const bool taken = kind == QLatin1String("gost_mat")    ? document->GetGost_Mat() != nullptr
                       : kind == QLatin1String("gost_sort") ? document->GetGost_Sort() != nullptr
                                                            : document->GetGost_TU() != nullptr;
    if (taken) {
        SetError(xmlimport::Failed, kDocumentExists);
        return proxy;
    }
    proxy->SetGost(document);
    osys::Object* group = ResolveReference(element, QStringLiteral("GOSTGroup"), QStringLiteral("./partof"));
    if (Code)
        return proxy;
    const osys::ClassInfo* expected = system_->model().findClass(QString::fromUtf8(groupClass));
    if (!group) {
        // The first root group of the kind's group class by name.
        std::vector<osys::Object*> roots;
        // The extent is narrowed to the exact class and to groups without a parent. Of these the
        // first by name is taken, so the choice does not depend on the order in which they were
        // loaded.
        for (osys::Object* o : system_->extent(expected))
            if (o->classInfo() == expected && !static_cast<TAbsTreeElement*>(o)->GetPartOf())
                roots.push_back(o);
        std::stable_sort(roots.begin(), roots.end(), [](osys::Object* a, osys::Object* b) {
            return NameOf(a).compare(NameOf(b), Qt::CaseInsensitive) < 0;
        });
        group = roots.empty() ? nullptr : roots.front();
    }
    // Compared for the exact class, not for a derived one: a proxy of kind "gost_mat" is refused
    // in a group meant for "gost_sort".
    if (!group || group->classInfo() != expected) {
        SetError(xmlimport::Failed, kBadProxyGroup, {DisplayOf(proxy)});
        return proxy;
    }
    proxy->SetPartOf(static_cast<TAbsTreeNode*>(group));
    return proxy;
}

osys::Object* TXMLObjectCreator::CreatePropDef(xmlNodePtr element) {
    auto* definition = As<TPropDef>(CreateTreeElement(QString::fromUtf8(TPropDef::ClassName), element));
    if (!definition || Code)
        return definition;
    const int type = ReadInteger(element, QStringLiteral("proptype"), -1);
    // The type is checked against the domain, which the generic part has already settled by
    // placing the definition in its group.
    if (Code || !CheckPropType(definition, type))
        return definition;
    // Set before the items are read, because CreateEnumItem decides by the definition's type how
    // an item is to be understood.
    definition->SetPropType(type);
    QString code = ReadField(element, QStringLiteral("code"), 50);
    if (Code)
        return definition;
    // A definition without a code of its own takes the first 50 characters of its name, the same
    // length a given code may have.
    if (code.isEmpty())
        code = definition->GetName().left(50);
    definition->SetCode(code);
    if (type == 0) {
        const QString id = ReadField(element, QStringLiteral("mentityreference"), 35);
        if (Code)
            return definition;
        TMeasurementManager* manager = MeasurementManager();
        definition->SetMeasurementEntity(manager && !id.isEmpty() ? manager->GetMeasurementEntityByID(id)
                                                                  : nullptr);
    } else if (type == 1 || type == 4) {
        // Types 1 and 4 draw their values from a list, so at least one item is mandatory for them.
        ReadChildren(element, definition, true, false, QStringLiteral("propdef"),
                     QStringLiteral("PropDefEnumItem"), QStringLiteral("./itemlist"),
                     &TXMLObjectCreator::CreateEnumItem);
    }
    return definition;
}

// Types run from 0 to 5, and some domains allow fewer: type 4 is refused for a sortament or
// coating domain, and a designation domain takes type 1 alone. Without a domain only the range
// counts.
bool TXMLObjectCreator::CheckPropType(TPropDef* definition, int type) {
    TPropDefDomain* domain = definition->GetPropDefDomain();
    bool ok = type >= 0 && type <= 5;
    if (ok && domain && (domain->GetIsSortament() || domain->GetIsCoating()))
        ok = type <= 2;
    if (ok && domain && domain->GetIsDesignation())
        ok = type == 1;
    if (!ok)
        SetError(xmlimport::Failed, kBadPropType, {definition->GetName()});
    return ok;
}

osys::Object* TXMLObjectCreator::CreateEnumItem(xmlNodePtr element) {
    auto* item = static_cast<TPropDefEnumItem*>(NewObject(TPropDefEnumItem::ClassName));
    auto* definition = As<TPropDef>(ResolveReference(element, QStringLiteral("PropDef")));
    RequireObject(definition, QStringLiteral("PropDef"));
    if (Code)
        return item;
    item->SetPropDef(definition);
    const QString itemValue = QStringLiteral("itemvalue");
    if (definition->GetPropType() == 1) {
        item->SetItemValue(ReadField(element, itemValue, 80));
        ReadDescription(element, item);
    } else if (definition->GetPropType() == 4) {
        // Here "itemvalue" holds the code and "description" the text: "A1" with "Coarse" gives the
        // code A1 and the value Coarse. Without a description the value repeats the code, so it is
        // not left empty.
        item->SetCode(ReadField(element, itemValue, 8));
        if (!Code)
            item->SetItemValue(ReadField(element, QStringLiteral("description"), 80));
        if (!Code && item->GetItemValue().isEmpty())
            item->SetItemValue(ReadField(element, itemValue, 80));
    } else {
        SetError(xmlimport::Failed, kBadPropType, {definition->GetName()});
    }
    return item;
}

// Attaches a value to whatever object the request names as owner. The definition's type decides
// which fields are read into the record, and EnsurePropValue then stores it. No object exists
// before that call, so the error paths can return null.
osys::Object* TXMLObjectCreator::CreatePropValue(xmlNodePtr element) {
    TPropHavingObject* owner = nullptr;
    try {
        owner = As<TPropHavingObject>(ResolveReference(element, {}, QStringLiteral("./prophavingobject")));
    } catch (const std::exception& e) {
        if (IsReadFailure(e))
            throw;
        // A failure to find the owner is reported below as a missing owner, which says more to the
        // caller than the general creation error.
        owner = nullptr;
    }
    if (!owner) {
        if (!Code)
            SetError(xmlimport::Failed, kNoValueOwner);
        return nullptr;
    }
    auto* definition = As<TPropDef>(ResolveReference(element, QStringLiteral("PropDef")));
    RequireObject(definition, QStringLiteral("PropDef"));
    // The context is optional, hence no RequireObject: without a reference the value is stored for
    // a null context.
    auto* context = As<TContext>(ResolveReference(element, QStringLiteral("Context")));
    if (Code)
        return nullptr;
    TPropValueRec record;
    // The neutral factor for numbers without a unit; ReadNumericValue replaces it when a unit is
    // given.
    record.Factor = 1.0;
    record.PropDef = definition;
    switch (definition->GetPropType()) {
    case 0:
        ReadNumericValue(element, record);
        break;
    case 1:
        ReadEnumValue(element, record);
        break;
    case 3:
        ReadBooleanValue(element, record);
        break;
    case 2:
    case 4:
    case 5:
        ReadTextValue(element, record);
        break;
    default:
        break;
    }
    if (Code)
        return nullptr;
    TPropValue* value = owner->EnsurePropValue(definition, context, record, true);
    if (auto* typoSize = As<TTypoSizeValue>(owner)) {
        if (value)
            value->SetVisibleAtDesignation(true);
        // The designation of a size row is refreshed after its values have changed.
        typoSize->EnsureValidDesignation();
    }
    return value;
}

void TXMLObjectCreator::ReadNumbers(xmlNodePtr element, TPropValueRec& record) {
    record.Origin = ReadNumber(element, QStringLiteral("origin"));
    record.Min = ReadNumber(element, QStringLiteral("min"));
    record.Max = ReadNumber(element, QStringLiteral("max"));
    record.Low = ReadNumber(element, QStringLiteral("low"));
    record.High = ReadNumber(element, QStringLiteral("high"));
}

// Reads the format, the five numbers and the unit, in this order. Without a unit, or for a
// definition without a measured quantity, the caller's factor of 1.0 stays.
void TXMLObjectCreator::ReadNumericValue(xmlNodePtr element, TPropValueRec& record) {
    TPropDef* definition = record.PropDef;
    const int format = ReadInteger(element, QStringLiteral("formattype"), 1);
    if (Code)
        return;
    // A missing format reads as 1; 0 or 4 is refused, since the other numbers belong to the kinds
    // of value handled by the methods below.
    if (format < 1 || format > 3) {
        SetError(xmlimport::Failed, kBadFormat, {definition->GetName()});
        return;
    }
    record.FormatType = format;
    ReadNumbers(element, record);
    if (Code)
        return;
    const QString unitId = ReadField(element, QStringLiteral("munitreference"), 255);
    if (Code || !definition->GetMeasurementEntity() || unitId.isEmpty())
        return;
    TMeasurementManager* manager = MeasurementManager();
    // A unit of another quantity would convert the number by a factor that has nothing to do with it
    // (a density in millimetres).
    TMeasurementUnit* unit =
        manager ? manager->GetMeasurementUnitOf(unitId, definition->GetMeasurementEntity()) : nullptr;
    if (!unit) {
        SetError(xmlimport::Failed, kBadUnit, {unitId});
        return;
    }
    record.MUnit = unit;
    // Goes together with MUnit: a record with a unit leaves here with factor 0, one without a unit
    // with 1.0.
    record.Factor = 0;
}

void TXMLObjectCreator::ReadEnumValue(xmlNodePtr element, TPropValueRec& record) {
    record.FormatType = 5;
    const QString text = ReadField(element, QStringLiteral("value"), 255);
    if (Code)
        return;
    // A value must be one of the definition's items already; an unknown text is an error and adds
    // no item.
    record.EnumItem = record.PropDef->GetItemByValue(text);
    if (!record.EnumItem)
        SetError(xmlimport::Failed, kNoEnumValue, {record.PropDef->GetName(), text});
}

void TXMLObjectCreator::ReadTextValue(xmlNodePtr element, TPropValueRec& record) {
    const int type = record.PropDef->GetPropType();
    // Type 2 becomes format 4, type 4 becomes 7, and type 5, the remaining one that gets here,
    // becomes 8.
    record.FormatType = type == 2 ? 4 : type == 4 ? 7 : 8;
    record.Text = ReadField(element, QStringLiteral("value"), 255);
    if (!Code && record.Text.isEmpty())
        SetError(xmlimport::Failed, kValueFailed, {record.PropDef->GetName(), QString()});
}

void TXMLObjectCreator::ReadBooleanValue(xmlNodePtr element, TPropValueRec& record) {
    record.FormatType = 6;
    const QString origin = ReadField(element, QStringLiteral("origin"), 255);
    if (Code)
        return;
    // Exactly "0" or "1" is accepted. "true", a blank or a missing field is an error, not a silent
    // false.
    if (origin == QLatin1String("0") || origin == QLatin1String("1"))
        record.Origin = origin == QLatin1String("1") ? 1 : 0;
    else
        SetError(xmlimport::Failed, kValueFailed, {record.PropDef->GetName(), QString()});
}

osys::Object* TXMLObjectCreator::CreateTypoSizeValue(xmlNodePtr element) {
    auto* sortament = As<TSortament>(ResolveReference(element, QStringLiteral("Sortament")));
    RequireObject(sortament, QStringLiteral("Sortament"));
    const QString text = ReadField(element, QStringLiteral("itemvalue"), 255);
    if (Code)
        return nullptr;
    // The row is made for the sortament first and filled afterwards, so an error in its values
    // leaves it to be taken back with the enclosing block.
    TTypoSizeValue* typoSize = AddTypoSizeValue(sortament, false);
    if (!typoSize)
        return nullptr;
    typoSize->SetItemValue(text);
    typoSize->SetHidden(text);
    ReadTypoSizeValues(typoSize, element);
    if (!Code)
        typoSize->EnsureValidDesignation();
    return typoSize;
}

// Here "propdef" is a plain key and not a nested reference, so each entry is read directly without
// going through CheckCommand and CreatePropValue.
void TXMLObjectCreator::ReadTypoSizeValues(TTypoSizeValue* typoSize, xmlNodePtr element) {
    xmlNodePtr list = ChildElement(element, QStringLiteral("propvaluelist"));
    for (xmlNodePtr child = list ? list->children : nullptr; child && !Code; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const QString key = ReadField(child, QStringLiteral("propdef"), 255);
        if (Code)
            break;
        osys::Object* found =
            key.isEmpty() ? nullptr : FindObjectByKey(system_, QStringLiteral("PropDef"), key);
        auto* definition = found && !found->isDeleted() ? As<TPropDef>(found) : nullptr;
        // A size the row cannot resolve refuses the row, as every other list refuses such an entry: a
        // row stored without it would hold a size it was not given.
        if (!definition) {
            SetError(xmlimport::Failed, kNoObject, {QStringLiteral("PropDef"), key});
            break;
        }
        // Only the sortament's defining sizes take values; another definition is no size of the row,
        // and a value left out would be an import answered as done that did not store what it was given.
        if (!typoSize->GetAnyPropValueAnyContext(definition)) {
            SetError(xmlimport::Failed, kNotDefiningSize, {definition->GetName()});
            break;
        }
        TPropValueRec record;
        record.Factor = 1.0;
        record.PropDef = definition;
        if (definition->GetPropType() == 0)
            ReadNumericValue(child, record);
        else if (definition->GetPropType() == 1)
            ReadEnumValue(child, record);
        else
            continue;
        if (Code)
            break;
        // Stored without a context. The designation is not touched for each value but once by the
        // caller, after the last one.
        typoSize->EnsurePropValue(definition, nullptr, record, true);
    }
}

// Links a material to a sortament and returns the link object that comes with it, which carries
// the document.
osys::Object* TXMLObjectCreator::CreateSortamentMaterial(xmlNodePtr element) {
    auto* sortament = As<TSortament>(ResolveReference(element, QStringLiteral("Sortament")));
    RequireObject(sortament, QStringLiteral("Sortament"));
    auto* material = As<TMaterial>(ResolveReference(element, QStringLiteral("Material")));
    RequireObject(material, QStringLiteral("Material"));
    auto* document = As<TGOST_TU>(ResolveReference(element, QStringLiteral("GOST_TU")));
    if (Code)
        return nullptr;
    TMaterialList vodudorud = sortament->GetMaterial();
    if (vodudorud.Includes(material)) {
        SetError(xmlimport::Failed, kPairExists,
                 {sortament->GetNameAndDocument(), material->GetNameAndDocument()});
        return nullptr;
    }
    // Adding the material makes the pair. Its link is then found by position: both lists are
    // fetched again and taken to run in parallel, so the material at index 2 belongs to pairs[2].
    vodudorud.Add(material);
    const int at = sortament->GetMaterial().IndexOf(material);
    TSortamentMaterialList pairs = sortament->GetSortamentMaterial();
    TSortamentMaterial* link = at >= 0 && at < pairs.Count() ? pairs[at] : nullptr;
    if (link)
        link->SetGost_TU(document);
    return link;
}

osys::Object* TXMLObjectCreator::CreateSortamentPropDef(xmlNodePtr element) {
    auto* sortament = As<TSortament>(ResolveReference(element, QStringLiteral("Sortament")));
    RequireObject(sortament, QStringLiteral("Sortament"));
    auto* definition = As<TPropDef>(ResolveReference(element, QStringLiteral("PropDef")));
    RequireObject(definition, QStringLiteral("PropDef"));
    if (Code)
        return nullptr;
    TPropDefDomain* domain = definition->GetPropDefDomain();
    // Only a definition from a sortament domain can be a defining size.
    if (!domain || !domain->GetIsSortament()) {
        SetError(xmlimport::Failed, kBadSizeDomain, {definition->GetName()});
        return nullptr;
    }
    TPropDefList sizes = sortament->GetPropDef();
    if (sizes.Includes(definition)) {
        SetError(xmlimport::Failed, kSizeExists, {definition->GetName()});
        return nullptr;
    }
    sizes.Add(definition);
    TSortamentPropDefList links = sortament->GetSortamentPropDef();
    // The link just made is taken to be the last one. Its position is stored as its options, so
    // the third size of a sortament gets 2.
    TSortamentPropDef* link = links.Count() ? links[links.Count() - 1] : nullptr;
    if (link)
        link->SetOptions(links.Count() - 1);
    return link;
}

// "substituteby" is the material to be replaced and "substitute" the one that replaces it. The
// link has a direction: the check for an existing one looks at the first material's substitutes
// only.
osys::Object* TXMLObjectCreator::CreateSubstitution(xmlNodePtr element) {
    auto* material = As<TMaterial>(
        ResolveReference(element, QStringLiteral("Material"), QStringLiteral("./substituteby")));
    RequireObject(material, QStringLiteral("Material"));
    auto* substitute =
        As<TMaterial>(ResolveReference(element, QStringLiteral("Material"), QStringLiteral("./substitute")));
    RequireObject(substitute, QStringLiteral("Material"));
    if (Code)
        return nullptr;
    if (material == substitute) {
        SetError(xmlimport::Failed, kSelfSubstitute);
        return nullptr;
    }
    // Includes and Add work on the same list, and the link made by Add is then taken from the end
    // of the list of links.
    TMaterialList substitutes = material->GetSubstitutes();
    if (substitutes.Includes(substitute)) {
        SetError(xmlimport::Failed, kSubstituteExists,
                 {substitute->GetNameAndDocument(), material->GetNameAndDocument()});
        return nullptr;
    }
    substitutes.Add(substitute);
    TSubstitutionList links = material->GetSubstitutesSubstitution();
    return links.Count() ? links[links.Count() - 1] : nullptr;
}

// ---- the topic ------------------------------------------------------------------------------------

void TComRequestXMLObjectCreator::Prepare(TComRequestEvaluator& evaluator) {
    TComRequestTopic::Prepare(evaluator);
    // A blank text is the import's own error ("Неверная страктура XML"), not the frame's blank value.
    xml_ = evaluator.Params().Add(QStringLiteral("xml"), TBOParam::pfRequired | TBOParam::pfEmptyTextAllowed,
                                  TBOParam::vtText);
}

void TComRequestXMLObjectCreator::Execute(TComRequestEvaluator& evaluator) {
    TXMLObjectCreator creator(evaluator);
    creator.Run(xml_->Value.toString());
    const Ptr<trelmo::IBOResponse>& response = evaluator.Response();
    // An error excludes any objects from the reply. A batch of which something was built has Code
    // 0 and goes on below, its failures following as lines.
    if (creator.Code) {
        response->setError(creator.Code, creator.Message);
        return;
    }
    for (osys::Object* object : creator.Created)
        WriteObject(object, response->objects(), {}, nullptr, {}, 0);
    if (!creator.ErrorLines.isEmpty()) {
        QString lines;
        for (const QString& line : creator.ErrorLines)
            lines += line + QStringLiteral("\r\n");
        // The client learns of partly failed batches from this attribute alone, so it has to look
        // at it even when the response carries no error.
        response->attributes()->add(QStringLiteral("ErrorMessages"), lines);
    }
}

// Both names lead to the same class, so they behave alike, and both create objects only. The rows
// then tell the request frame which text goes with which code.
void RegisterComRequestXMLObjectCreator() {
    RegisterRequestTopic<TComRequestXMLObjectCreator>(QStringLiteral("CreateOrUpdateObjectByXML"));
    RegisterRequestTopic<TComRequestXMLObjectCreator>(QStringLiteral("CreateObjectByXML"));
    std::vector<TComRequestError> rows;
    using namespace xmlimport;
    for (const char* m :
         {kBadStructure,   kBadCommand,   kNotImplemented, kRequired,         kTooLong,       kBadClass,
          kNoObject,       kCreateFailed, kNoChildren,     kNotNumber,        kDescription,   kBadDomain,
          kNoPairMaterial, kNoTypoSize,   kNoDocumentKind, kDocumentExists,   kBadProxyGroup, kBadPropType,
          kNoValueOwner,   kBadFormat,    kBadUnit,        kNoEnumValue,      kValueFailed,   kPairExists,
          kBadSizeDomain,  kSizeExists,   kSelfSubstitute, kSubstituteExists, kTooDeep,       kTooMany,
          kTooLate,        kNoCatalogue,  kNotDefiningSize})
        rows.push_back({Failed, U(m)});
    rows.push_back({BadParent, U(kBadParent)});
    rows.push_back({Duplicate, U(kDuplicate)});
    rows.push_back({CodeUsed, U(kCodeUsed)});
    // The parser's message is free text, hence the bare "%s", matching the call of SetError in
    // Run.
    rows.push_back({ParserError, QStringLiteral("%s"), true});
    AddComRequestErrors(rows);
}
