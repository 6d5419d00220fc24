/*
 * Supplies the client with folder and file helpers, message dialogs, and the copying of server
 * replies into automation objects. A reply is first read into a local object, from its binary form
 * or from XML parsed by libxml2, and only then added to the caller's object, attribute by
 * attribute and object by object. The XML readers and the object copiers are recursive and reach
 * their target through a passed-in function, so the same code fills a response's top level and
 * nested collections. Paths named by the server are checked before they are used.
 */
#include "nuvrelclient/core/ClientFunctions.h"

#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/Translator.h"
#include "platform/automation/Serializable.h"
#include "platform/system/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>
#include <dlfcn.h>
#include <functional>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <system_error>

namespace tr = trelmo::dispid;
using automation::Dispatch;

namespace {
// An object of internal linkage surely lies inside this library, whoever else exports the functions.
const int libraryAnchor = 0;

// Both slash kinds end up as "/" with one at the end: "a\b" becomes "a/b/". An empty folder
// becomes "/".
QString withSeparator(QString folder) {
    folder.replace('\\', '/');
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}
} // namespace

QString GetLibraryFileName() {
    // dladdr finds the loaded module that contains the given address. The name it reports can be
    // relative, in which case absoluteFilePath resolves it against the current working folder.
    Dl_info info{};
    if (dladdr(&libraryAnchor, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

// The result ends in "/" on every path, so callers can append a file name directly. The registry
// value comes first, then the library's folder, and "/" is the last resort.
QString GetInstallDir() {
    QString dir = platform::RegistryKey(platform::RegistryRoot::LocalMachine,
                                        QStringLiteral("Software\\Vornik\\Nuvrel"))
                      .readString(QStringLiteral("path"));
    if (dir.isEmpty()) {
        // A library run from where it was built or copied, without the machine's entry: its own
        // folder holds what an install folder would (language files, help).
        const QString library = GetLibraryFileName();
        if (library.isEmpty()) {
            LogFatalTo(QStringLiteral("Can't get install dir!"));
            return QStringLiteral("/");
        }
        dir = QFileInfo(library).absolutePath();
        LogEventTo(QStringLiteral("No install dir in the registry, the library's folder is used: ") + dir);
    }
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

QString GetLogFolder() {
    try {
        return TSystemLog::GetPath(ddAppData);
    } catch (...) {
        // The message goes to ddNearDll because the lookup of ddAppData is what has just failed.
        // The caller gets an empty folder, not an exception.
        LogFatalTo(QStringLiteral("TSystemLog.GetPath(ddAppData) Failed!"), NuvrelLogFileName, ddNearDll);
        return {};
    }
}

// The argument is ignored: the same text is returned for whichever file is asked about.
QString GetFileVersionText(const QString&) {
    return QStringLiteral("6.6");
}

// Gives 36 characters, upper case with hyphens and without braces, or an empty string when no
// identifier could be created.
QString NewGUIDName() {
    const QUuid id = QUuid::createUuid();
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces).toUpper();
}

// Replaces character by character, so the length stays the same: "a/b:c" becomes "a_b_c".
// Different texts can therefore end up with the same name.
QString MakeSafeFileName(const QString& text) {
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|[]\x01");
    QString result = text;
    for (QChar& c : result)
        if (unsafe.contains(c))
            c = '_';
    return result;
}

// Only the two bytes FF FE, the UTF-16 little-endian mark, make a file count as not ANSI. A
// missing, empty or one-byte file gives true; a file that exists but cannot be opened gives false.
bool IsAnsiTextFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(2);
    return head != QByteArray("\xFF\xFE", 2);
}

bool CopyFolderFiles(const QString& source, const QString& destination, bool stopOnError, bool overwrite) {
    const QString from = withSeparator(source);
    const QString to = withSeparator(destination);
    if (!QFileInfo(from).isDir() || !QDir().mkpath(to))
        return false;
    // Holds the outcome of the entry handled last. It starts as false, so a source folder without
    // entries returns false although the destination has been created.
    bool result = false;
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = to + entry.fileName();
        // A link to a folder is not entered, so a link that points back to a parent folder cannot
        // make the recursion endless.
        if (entry.isDir() && !entry.isSymLink()) {
            result = CopyFolderFiles(entry.absoluteFilePath(), target, stopOnError, overwrite);
        } else if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            // QFileInfo::exists follows links and reports a dangling one as missing, hence the
            // extra link test in the condition. QFile::copy refuses an existing target, so the old
            // one has to go first. With overwrite off, an existing target is left alone and counts
            // as success.
            result = !overwrite || (QFile::remove(target) && QFile::copy(entry.absoluteFilePath(), target));
        } else {
            result = QFile::copy(entry.absoluteFilePath(), target);
        }
        if (!result && stopOnError)
            break;
    }
    return result;
}

// Tests the folder by really creating and deleting a small file, so true means that both steps
// worked. The folder itself is not created.
bool CanWriteToFolder(const QString& folder) {
    const QDir dir(withSeparator(folder));
    if (!dir.exists())
        return false;
    const QString probe = dir.filePath(QStringLiteral("tmpCRM.ini"));
    const QFileInfo info(probe);
    // When the probe file is already there, its content is not touched and only the deletion is
    // tested. The block also closes a newly written file before the removal below.
    if (!info.exists() && !info.isSymLink()) {
        QFile f(probe);
        // NewOnly: never write through something planted under that name meanwhile.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        const QString text = QStringLiteral("[CRM]\r\nLastChange=%1\r\n")
                                 .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
        if (f.write(text.toUtf8()) < 0)
            return false;
    }
    if (QFileInfo::exists(probe) || QFileInfo(probe).isSymLink())
        QFile::remove(probe);
    // A file or link that is still there after the removal means the folder does not allow
    // deletion, which counts as not writable.
    return !QFileInfo::exists(probe) && !QFileInfo(probe).isSymLink();
}

namespace {
bool canWriteVaultFolder(const TVXSystemState& session, const QString& name) {
    try {
        // The server names the folder: only an absolute, normalised path of an existing folder is
        // probed, never a place reached through "." or ".." or relative to the working folder.
        const QString named = session.GetVault();
        if (named.isEmpty())
            return false;
        // A second copy is normalised so that the warning can show the path exactly as the server
        // gave it.
        QString vault = named;
        vault.replace('\\', '/');
        // cleanPath drops trailing slashes, so they must go before the comparison or "/srv/vault/"
        // would be refused. The size test keeps the root "/" from becoming empty.
        while (vault.size() > 1 && vault.endsWith('/'))
            vault.chop(1);
        // cleanPath turns "/srv/a/../vault" into "/srv/vault"; the difference from the given text
        // is what reveals the "..", and the path is refused.
        if (!QDir::isAbsolutePath(vault) || QDir::cleanPath(vault) != vault || !QFileInfo(vault).isDir()) {
            LogWarningTo(
                QStringLiteral("Vault folder refused: \"%1\" (no absolute path of an existing folder)")
                    .arg(named));
            return false;
        }
        // The named subfolder must already exist, since CanWriteToFolder answers false for a
        // missing one.
        return CanWriteToFolder(withSeparator(vault) + name + '/');
    } catch (...) {
        // A failure of any kind, including one raised while asking for the vault, becomes a plain
        // "cannot write".
        return false;
    }
}
} // namespace

bool CanWriteUserPartsCRM(const TVXSystemState& session) {
    return canWriteVaultFolder(session, QStringLiteral("UPartsCRM"));
}

bool CanWriteFiltersCRM(const TVXSystemState& session) {
    return canWriteVaultFolder(session, QStringLiteral("FiltersCRM"));
}

// The generic category reads the code as an errno value, so numbers from other error schemes give
// unrelated texts.
QString SystemErrorText(int code) {
    return QString::fromStdString(std::generic_category().message(code));
}

namespace {

// Entry i is the caption of the button whose flag is 1 << i, so the order here is tied to the flag
// bits and must change together with them.
const char* const buttonCaptions[mb::Count] = {
    "&Да",  "&Нет",          "OK",           "Отмена",   "&Прервать", "П&овторить", "&Пропустить",
    "&Все", "Н&ет для всех", "Д&а для всех", "&Справка", "&Закрыть",
};

int messageDialog(const QString& caption, const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                  int helpContext, bool widen) {
    TMessageDialog d;
    d.Caption = caption;
    d.Message = message;
    d.Type = type;
    d.Buttons = buttons;
    d.HelpContext = helpContext;
    d.WidenButtons = widen;
    // Only the chosen buttons add a caption, in rising bit order. With bits 2 and 3 set the list
    // is "OK", "Отмена", so its positions are not the bit numbers.
    for (int i = 0; i < mb::Count; ++i)
        if (buttons & (1u << i))
            d.ButtonCaptions.append(TranslateInterfaceText(QString::fromUtf8(buttonCaptions[i])));
    return ClientUI().MessageDialog(d);
}

} // namespace

int ShowMessageDialog(const QString& caption, const QString& message, TMsgDlgType type,
                      TMsgDlgButtons buttons, int helpContext) {
    return messageDialog(caption, message, type, buttons, helpContext, false);
}

// Differs from ShowMessageDialog in two ways: it asks for widened buttons and passes 0 as the help
// context.
int ShowMessageDialogEx(const QString& caption, const QString& message, TMsgDlgType type,
                        TMsgDlgButtons buttons) {
    return messageDialog(caption, message, type, buttons, 0, true);
}

bool InputTextDialog(const QString& caption, const QString& prompt, const QString& hint, QString& text) {
    return ClientUI().InputTextDialog(caption, prompt, hint, text,
                                      TranslateInterfaceText(QStringLiteral("OK")),
                                      TranslateInterfaceText(QStringLiteral("Отмена")));
}

bool InputText(const QString& prompt, TVXSystemState& session, QString& text, const QString& caption) {
    return ClientUI().TextInput(session, prompt, caption, text);
}

namespace {

// URL + MethodBody of a "Method" object, refused when the file would not lie inside the URL folder.
QString methodFile(QString url, QString body) {
    // Backslashes are converted before the split below, otherwise "..\x" would stay one piece and
    // the ".." in it would go unnoticed.
    url.replace('\\', '/');
    body.replace('\\', '/');
    // Compares whole path parts, so "sub/../x" is refused while a name such as "a..b" is accepted.
    const bool climbs = body.split('/').contains(QStringLiteral(".."));
    if (!QDir::isAbsolutePath(url) || QDir::isAbsolutePath(body) || climbs) {
        LogWarningTo(QStringLiteral("Method file refused: URL=\"%1\" MethodBody=\"%2\" (outside the folder)")
                         .arg(url, body));
        return {};
    }
    // URL "/srv/m" with body "sub\run.txt" gives "/srv/m/sub/run.txt".
    return withSeparator(url) + body;
}

} // namespace

// The first object of class "Method" settles the answer, even when its path is refused; later ones
// are not looked at. Without a URL attribute the path is refused too, because an empty URL is not
// absolute.
QString MethodFilePathFromResponse(const automation::Ptr<trelmo::IBOResponse>& response) {
    if (!response)
        return {};
    for (int i = 0; i < response->count(); ++i) {
        const automation::Ptr<trelmo::IBOObject> o = response->object(i);
        if (o->classId() != QLatin1String("Method"))
            continue;
        QString url, body;
        const automation::Ptr<trelmo::IBOAttributeCollection> attrs = o->attributes();
        for (int k = 0; k < attrs->count(); ++k) {
            const automation::Ptr<trelmo::IBOAttribute> a = attrs->item(k);
            if (a->name() == QLatin1String("URL"))
                url = a->value();
            else if (a->name() == QLatin1String("MethodBody"))
                body = a->value();
        }
        return methodFile(url, body);
    }
    return {};
}

// Same search as MethodFilePathFromResponse, for a response reachable only through dispatch
// identifiers. Each value arrives as a variant and is converted here, and the first "Method"
// object again decides.
QString MethodFilePathFromResponseDisp(const Dispatch& response) {
    if (response.isNull())
        return {};
    const int count = automation::variantToInt(response.get(tr::response::Count));
    for (int i = 0; i < count; ++i) {
        const Dispatch o = response.getObject(tr::response::Item, {i});
        if (automation::variantToString(o.get(tr::object::ClassID)) != QLatin1String("Method"))
            continue;
        QString url, body;
        const Dispatch attrs = o.getObject(tr::object::Attributes);
        const int n = automation::variantToInt(attrs.get(tr::collection::Count));
        for (int k = 0; k < n; ++k) {
            const Dispatch a = attrs.getObject(tr::collection::Item, {k});
            const QString name = automation::variantToString(a.get(tr::attribute::Name));
            if (name == QLatin1String("URL"))
                url = automation::variantToString(a.get(tr::attribute::Value));
            else if (name == QLatin1String("MethodBody"))
                body = automation::variantToString(a.get(tr::attribute::Value));
        }
        return methodFile(url, body);
    }
    return {};
}

namespace {

using AddObject = std::function<Dispatch(const QString&, const QString&, const QString&)>;

// What a copied attribute's value becomes: "ExtObjectName" of a response is a data text to translate.
QString copiedValue(const QString& name, const QString& value, bool translate) {
    return translate && name == QLatin1String("ExtObjectName") ? TranslateDataText(value) : value;
}

// Appends to the destination without clearing it, in source order. Each added attribute is handed
// back by the call, and its own collection receives the nested attributes through recursion.
void addAttributes(const automation::Ptr<trelmo::IBOAttributeCollection>& source, const Dispatch& destination,
                   bool translate) {
    for (int i = 0; i < source->count(); ++i) {
        const automation::Ptr<trelmo::IBOAttribute> a = source->item(i);
        const Dispatch added = destination.callObject(
            tr::attributes::Add, {a->name(), copiedValue(a->name(), a->value(), translate)});
        addAttributes(a->attributes(), added.getObject(tr::attribute::Attributes), translate);
    }
}

Dispatch addChildObject(const Dispatch& objects, const QString& cls, const QString& id, const QString& name) {
    return objects.callObject(tr::objects::Add, {cls, id, name});
}

// The add function hides where objects go: a response and a nested collection take them through
// different calls. It must return the object it added, since attributes and children are then hung
// onto that.
void addObjects(const automation::Ptr<trelmo::IBOObjectCollection>& source, const AddObject& add) {
    for (int i = 0; i < source->count(); ++i) {
        const automation::Ptr<trelmo::IBOObject> o = source->item(i);
        const Dispatch added = add(o->classId(), o->objectId(), o->displayName());
        addAttributes(o->attributes(), added.getObject(tr::object::Attributes), true);
        const Dispatch children = added.getObject(tr::object::Objects);
        // Capturing children by reference is enough because the function is used only during this
        // call, while children is still alive.
        addObjects(o->objects(), [&children](const QString& cls, const QString& id, const QString& name) {
            return addChildObject(children, cls, id, name);
        });
    }
}

} // namespace

void CopyRequestAttributes(const automation::Ptr<trelmo::IBOAttributeCollection>& source,
                           const Dispatch& destination) {
    // Values of a request are copied unchanged; translation is for replies, which pass true.
    addAttributes(source, destination, false);
}

namespace {

// Being marked as not returning, it lets callers use a pointer or element right after the check
// that calls it.
[[noreturn]] void badXml(const QString& why) {
    throw automation::Error(automation::hr::InvalidArgument,
                            QStringLiteral("Ответ сервера в виде XML не прочитан: %1").arg(why));
}

// The type test comes first, so white space and comments between elements never match. The name is
// compared with regard to letter case.
bool named(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The text inside an element: its text and CDATA nodes, those of child elements included. Entity
// references are never expanded (a reply cannot declare entities: its DTD is refused).
void appendText(const xmlNode* n, QByteArray& text) {
    for (const xmlNode* c = n->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            text += reinterpret_cast<const char*>(c->content);
        else if (c->type == XML_ENTITY_REF_NODE)
            badXml(QStringLiteral("ссылка на сущность «%1».")
                       .arg(QString::fromUtf8(reinterpret_cast<const char*>(c->name))));
        else if (c->type == XML_ELEMENT_NODE)
            appendText(c, text);
    }
}

QString textOf(const xmlNode* n) {
    // Bytes are gathered from all pieces and decoded once at the end.
    QByteArray text;
    appendText(n, text);
    return QString::fromUtf8(text);
}

void checkDepth(int depth) {
    // Top collections start at depth 1 and each nested collection adds 1, so a depth equal to
    // maxNesting still passes and the next one throws. This bounds the recursion of readAttributes
    // and readObjects.
    if (depth > trelmo::maxNesting)
        badXml(QStringLiteral("слишком глубокая вложенность."));
}

void readAttributes(const xmlNode* collection, const Dispatch& destination, int depth) {
    checkDepth(depth);
    for (const xmlNode* a = collection->children; a; a = a->next) {
        if (!named(a, "attribute"))
            continue;
        // Only elements are collected, so that the positions used below do not shift with white
        // space or comments.
        std::vector<const xmlNode*> elements;
        for (const xmlNode* c = a->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                elements.push_back(c);
        // Name and value are recognised by position, not by tag: the first element is the name,
        // the second the value. With three elements, the loop below looks only at index 2 and
        // reads it if it is an attributecollection.
        if (elements.size() < 2)
            badXml(QStringLiteral("у атрибута нет имени или значения."));
        const QString name = textOf(elements[0]);
        const Dispatch added = destination.callObject(tr::attributes::Add, {name, textOf(elements[1])});
        for (size_t i = 2; i < elements.size(); ++i)
            if (named(elements[i], "attributecollection"))
                readAttributes(elements[i], added.getObject(tr::attribute::Attributes), depth + 1);
    }
}

void readObjects(const xmlNode* collection, const AddObject& add, int depth) {
    checkDepth(depth);
    for (const xmlNode* o = collection->children; o; o = o->next) {
        if (!named(o, "object"))
            continue;
        // A missing element leaves its text empty, and the object is added all the same.
        QString classId, objectId, displayName;
        for (const xmlNode* c = o->children; c; c = c->next) {
            if (named(c, "classid"))
                classId = textOf(c);
            else if (named(c, "objectid"))
                objectId = textOf(c);
            else if (named(c, "displayname"))
                displayName = textOf(c);
        }
        const Dispatch added = add(classId, objectId, displayName);
        // A second pass is needed because the object can be added only once its three texts are
        // known, and its collections only filled once it exists. The elements may therefore come
        // in any order.
        for (const xmlNode* c = o->children; c; c = c->next) {
            if (named(c, "attributecollection"))
                readAttributes(c, added.getObject(tr::object::Attributes), depth + 1);
            else if (named(c, "objectcollection"))
                readObjects(
                    c,
                    [objects = added.getObject(tr::object::Objects)](const QString& cls, const QString& id,
                                                                     const QString& name) {
                        // The collection is stored in the closure by value, so it lives as long as
                        // the recursive call needs it.
                        return addChildObject(objects, cls, id, name);
                    },
                    depth + 1);
        }
    }
}

// Owns both the parser context and the tree. libxml2 does not free the tree with the context, so
// the destructor frees each, also when badXml throws midway. It must not be copied, as both copies
// would free the same memory.
struct XmlDocument {
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    xmlDocPtr doc = nullptr;
    bool hadDtd = false;
    ~XmlDocument() {
        if (doc)
            xmlFreeDoc(doc);
        if (context)
            xmlFreeParserCtxt(context);
    }
};

// A reply is data: a document type declaration (with the entities it could declare) ends the parse
// before anything of it is read.
void refuseDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    // Called from inside the C parser, so it records the finding in a flag and stops the parse
    // instead of throwing through C code. parseReplyXml raises the error afterwards.
    const auto context = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<XmlDocument*>(context->_private)->hadDtd = true;
    xmlStopParser(context);
}

// The response's binary form, when it has one: a local copy that holds every character as it is.
automation::Ptr<trelmo::IBOResponse> binaryCopy(const Dispatch& source) {
    const automation::Ptr<automation::ISerializable> s = source.as<automation::ISerializable>();
    // An empty result means "no binary form" and sends the caller to the XML route. Data that is
    // there but cannot be read throws below, without trying XML.
    if (!s || s->cborClassId() != trelmo::clsid::Response)
        return {};
    const automation::Ptr<trelmo::IBOResponse> copy = trelmo::newResponse();
    automation::ErrorInfo error;
    if (automation::failed(copy.query<automation::ISerializable>()->fromCbor(s->toCbor(), &error)))
        throw automation::Error(automation::hr::InvalidArgument,
                                QStringLiteral("Ответ сервера не прочитан: %1").arg(error.message));
    return copy;
}

// Parses a reply's XML text into d: no network, no entities, no document type, and libxml2's own
// limits on size and depth: a reply is data only.
void parseReplyXml(const QByteArray& xml, XmlDocument& d) {
    if (!d.context)
        badXml(QStringLiteral("нет памяти."));
    // Gives refuseDtd its way back to d, so d must stay at the same address while the parser runs.
    d.context->_private = &d;
    d.context->sax->internalSubset = refuseDtd;
    d.context->sax->externalSubset = refuseDtd;
    // The encoding is stated because callers pass bytes made by toUtf8; it takes precedence over
    // whatever encoding the text declares for itself.
    d.doc = xmlCtxtReadMemory(d.context, xml.constData(), int(xml.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Tested before the missing tree, since a parse stopped by refuseDtd may leave no tree either
    // and would then be reported as a general parse error.
    if (d.hadDtd || (d.doc && (d.doc->intSubset || d.doc->extSubset)))
        badXml(QStringLiteral("ответ содержит объявление типа документа (DTD)."));
    if (!d.doc) {
        // libxml2 may have no error stored or one without text, so a fixed wording stands ready.
        const xmlError* e = xmlCtxtGetLastError(d.context);
        badXml(e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("ошибка разбора."));
    }
}

// The response's XML text read into a local copy.
automation::Ptr<trelmo::IBOResponse> xmlCopy(const Dispatch& source) {
    const QByteArray xml = automation::variantToString(source.get(tr::response::XML)).toUtf8();
    XmlDocument d;
    parseReplyXml(xml, d);
    const automation::Ptr<trelmo::IBOResponse> copy = trelmo::newResponse();
    // Wraps the same object as copy, so what the readers add through target is what the caller
    // gets in copy.
    const Dispatch target(copy);
    const Dispatch attributes = target.getObject(tr::response::Attributes);
    const AddObject addTop = [&target](const QString& cls, const QString& id, const QString& name) {
        return target.callObject(tr::response::AddObject, {cls, id, name});
    };
    // The outer loop goes over the document's top nodes and the inner one over their children. The
    // name of the root element is not checked; only the collections directly below it count.
    for (const xmlNode* n = d.doc->children; n; n = n->next) {
        for (const xmlNode* c = n->children; c; c = c->next) {
            if (named(c, "attributecollection"))
                readAttributes(c, attributes, 1);
            else if (named(c, "objectcollection"))
                readObjects(c, addTop, 1);
        }
    }
    return copy;
}

} // namespace

void CopyResponseThroughXML(const Dispatch& source, const Dispatch& destination) {
    // The whole reply is read into a local copy first: a reply that cannot be read adds nothing. XML
    // cannot carry every character (the protocol's separators 1 and 2 among them), so where the source
    // has its binary form the copy goes through that.
    automation::Ptr<trelmo::IBOResponse> copy = binaryCopy(source);
    if (!copy)
        copy = xmlCopy(source);
    // The first change to the destination. Its earlier attributes and objects stay, the new ones
    // are added, and "ExtObjectName" values are translated on the way.
    addAttributes(copy->attributes(), destination.getObject(tr::response::Attributes), true);
    addObjects(copy->objects(), [&destination](const QString& cls, const QString& id, const QString& name) {
        return destination.callObject(tr::response::AddObject, {cls, id, name});
    });
}

void CopyObjectThroughXML(const QString& xml, const automation::Ptr<trelmo::IBOObject>& item) {
    XmlDocument d;
    parseReplyXml(xml.toUtf8(), d);
    // Read into a local object first: a text that cannot be read changes nothing of the item.
    const automation::Ptr<trelmo::IBOObject> copy = trelmo::newObject();
    const Dispatch target(copy);
    const Dispatch children = target.getObject(tr::object::Objects);
    // The class, the identifier and the collections are expected directly below the root, whose
    // own name is not checked. A displayname element is not read, so the item keeps the one it
    // has.
    for (const xmlNode* n = d.doc->children; n; n = n->next) {
        for (const xmlNode* c = n->children; c; c = c->next) {
            if (named(c, "classid"))
                copy->setClassId(textOf(c));
            else if (named(c, "objectid"))
                copy->setObjectId(textOf(c));
            else if (named(c, "attributecollection"))
                readAttributes(c, target.getObject(tr::object::Attributes), 1);
            else if (named(c, "objectcollection"))
                readObjects(
                    c,
                    [&children](const QString& cls, const QString& id, const QString& name) {
                        return addChildObject(children, cls, id, name);
                    },
                    1);
        }
    }
    // An element that is absent or empty leaves the item's own class or identifier in place.
    if (!copy->classId().isEmpty())
        item->setClassId(copy->classId());
    if (!copy->objectId().isEmpty())
        item->setObjectId(copy->objectId());
    // Translation happens here and not while the XML is read, so each "ExtObjectName" value is
    // translated once.
    addAttributes(copy->attributes(), Dispatch(item).getObject(tr::object::Attributes), true);
    const Dispatch itemChildren = Dispatch(item).getObject(tr::object::Objects);
    addObjects(copy->objects(), [&itemChildren](const QString& cls, const QString& id, const QString& name) {
        return addChildObject(itemChildren, cls, id, name);
    });
}
