// The sections of the per-user settings file, each over the user's configuration and its objects.
// Everything read from the file is compared in code or looked up by typed identity; nothing read
// becomes OCL text.
#include "Client/core/settings/SettingsSections.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/DataStreams.h"
#include "Client/base/PluginLoader.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/XMLElement.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/model/Integrator1C.h"
#include "Client/model/PersistenceAdapters.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/system/SecretStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QSet>
#include <QUrl>

namespace {

// Holds the hooks that turn a favourite's name into stored text and back. A local static is built
// on the first call, so SetFavoritesLocations may run at any point of start-up. While a hook is
// unset, the favourites section takes the text as it stands.
TFavoritesLocations& favoritesLocations() {
    static TFavoritesLocations locations;
    return locations;
}

// Empty until SetSortamentExStatusPictures is called, so SetDefaultSortamentExDrawings tests it
// before calling it: an empty std::function throws when called.
std::function<QImage(int)>& statusPictures() {
    static std::function<QImage(int)> pictures;
    return pictures;
}

// libxml2 keeps names as UTF-8 in unsigned chars, hence the cast before the conversion.
QString nodeName(const xmlNode* node) {
    return QString::fromUtf8(reinterpret_cast<const char*>(node->name));
}

// The element children of the node with that name, in document order.
QList<xmlNodePtr> children(xmlNodePtr node, const QString& name) {
    // A null node gives an empty list, so callers can pass a section or child that is missing
    // without testing it. The pointers are gathered before the caller's loop starts, and the loop
    // may therefore add nodes to the same tree.
    QList<xmlNodePtr> list;
    for (xmlNodePtr n = node ? node->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && nodeName(n) == name)
            list << n;
    return list;
}

// Where the name occurs more than once the first one counts; null when there is none.
xmlNodePtr child(xmlNodePtr node, const QString& name) {
    const QList<xmlNodePtr> list = children(node, name);
    return list.isEmpty() ? nullptr : list.first();
}

// The new element comes back through the last argument of AppendXMLElement, which this wrapper
// turns into a return value.
xmlNodePtr append(xmlNodePtr parent, const QString& name) {
    xmlNodePtr element = nullptr;
    AppendXMLElement(parent, name, nullptr, element);
    return element;
}

QString attr(xmlNodePtr element, const char* name) {
    return GetXMLAttribute(element, QString::fromLatin1(name));
}

int intAttr(xmlNodePtr element, const char* name, int defaultValue = 0) {
    return GetXMLAttributeInt(element, QString::fromLatin1(name), defaultValue);
}

void setAttr(xmlNodePtr element, const char* name, const QString& value) {
    SetXMLAttribute(element, QString::fromLatin1(name), value);
}

// Lets ints such as options, colours and coordinates be written without formatting at each call. A
// bool would convert to qint64 and land here too, so flags go through WriteBool, the counterpart
// of the ReadBool used when loading.
void setAttr(xmlNodePtr element, const char* name, qint64 value) {
    SetXMLAttribute(element, QString::fromLatin1(name), QString::number(value));
}

// An entry kept as read, appended to the node.
void appendKeptNode(xmlNodePtr node, const QString& xml) {
    // The parsed node belongs to the document of the temporary element, so a copy made for the
    // target's document is linked in instead; the last argument 1 makes it a deep copy with
    // attributes and children. Text that does not parse adds nothing, and the save goes on with
    // its other entries.
    try {
        const TXMLElement copy = TXMLElement::CreateFromXML(xml);
        if (copy.Node())
            xmlAddChild(node, xmlDocCopyNode(copy.Node(), node->doc, 1));
    } catch (const EXMLError&) {
    }
}

// The open catalogue's identity on an entry that names one of its objects, and whether an entry read
// names an object of the open catalogue (an entry without one, of an older file, is taken for it).
void setCatalogueOf(TCustomTransientSettings& section, xmlNodePtr element) {
    // With no identity known the attribute is left out rather than written empty.
    if (!section.Manager().CatalogueIdentity().isEmpty())
        setAttr(element, "catalogue", section.Manager().CatalogueIdentity());
}
bool ofOpenCatalogue(TCustomTransientSettings& section, xmlNodePtr element) {
    return section.Manager().OfOpenCatalogue(attr(element, "catalogue"));
}

// The cast is unchecked: T must be the class that the model makes for T::ClassName. The new object
// has no owner yet, so callers link it to its holder straight afterwards.
template <class T> T* createIn(osys::ObjectSpace& space) {
    return static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
}

// Passwords go to the secret store; the file keeps the reference. An empty password removes the
// secret and writes nothing. A store that fails keeps the password out of the file all the same.
QString storeSecret(TCustomTransientSettings& section, const QString& name, const QString& password) {
    // The result is empty both for an empty password and for a failed write; the error text tells
    // the two apart, and a non-empty one is reported to the user through the manager. The caller
    // writes the result into the file in either case.
    QString error;
    const QString reference = StoreSettingsSecret(name, password, error);
    if (!error.isEmpty())
        section.Manager().Report(error);
    return reference;
}

// The password a stored text stands for: the secret of a reference, otherwise the older in-file form
// as given (decoded by the caller where the object keeps it decoded).
bool readSecret(TCustomTransientSettings& section, const QString& text, QString& value) {
    // False means that the text is no reference and the caller has to use the text itself. True
    // means that it was one, even when the secret could not be read: value is then empty, and the
    // caller must not fall back to the text, which is just the reference.
    const QString name = SecretReferenceName(text);
    if (name.isEmpty())
        return false;
    QString error;
    // Cleared before the read, so that a secret that is absent or unreadable does not leave an
    // earlier value with the caller. A store failure is traced; other outcomes pass without a
    // message.
    value.clear();
    if (platform::secrets::read(SecretStoreService(), name, value, &error) ==
        platform::secrets::Status::Failed)
        section.Manager().Trace(
            QStringLiteral("Пароль «%1» не прочитан из хранилища секретов: %2").arg(name, error));
    return true;
}

// ---- "drawSortamentEx" ----

class TSortamentExDrawingSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    QString GetSectionName() const override { return QStringLiteral("drawSortamentEx"); }

    void Save(xmlNodePtr element) override {
        TDrawSortamentEx* holder = GetUserConfig()->GetDrawSortamentEx();
        WriteBool(element, QStringLiteral("enabled"), holder->GetEnabled());
        for (TSortamentExDrawing* drawing : holder->GetElement()) {
            xmlNodePtr node = append(element, QStringLiteral("element"));
            setAttr(node, "options", drawing->GetOptions());
            setAttr(node, "color", drawing->GetColor());
            // A drawing without a picture gets no "bitmap" child, and Load then leaves the picture
            // of the new drawing unset.
            if (const QImage* bitmap = drawing->GetBitmap()) {
                xmlNodePtr picture = nullptr;
                AppendXMLTextElement(node, QStringLiteral("bitmap"), BitmapToText(*bitmap), picture);
            }
        }
    }

    // Each load adds the drawings it reads.
    void Load(xmlNodePtr element) override {
        TDrawSortamentEx* holder = GetUserConfig()->GetDrawSortamentEx();
        holder->SetEnabled(ReadBool(element, QStringLiteral("enabled")));
        for (xmlNodePtr node : children(element, QStringLiteral("element"))) {
            auto* drawing = createIn<TSortamentExDrawing>(holder->space());
            // Ties the new drawing to the holder, whose elements are what Save walks.
            drawing->SetOwner(holder);
            drawing->SetOptions(intAttr(node, "options"));
            drawing->SetColor(intAttr(node, "color"));
            if (xmlNodePtr picture = child(node, QStringLiteral("bitmap"))) {
                QImage bitmap;
                // Text that does not decode to an image leaves the drawing in place without a
                // picture; its options and colour still count.
                if (TextToBitmap(bitmap, GetXMLNodeText(picture)))
                    drawing->SetBitmap(&bitmap);
            }
        }
    }

    void SetDefaults(TUserConfig* config) override { SetDefaultSortamentExDrawings(config); }
};

// ---- "lib1C" ----

class TLib1CSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    // This name is also part of the name of each library's secret and the key for the stored
    // section, so a change would cut existing files off from their passwords.
    QString GetSectionName() const override { return QStringLiteral("lib1C"); }

    // The libraries the session holds: listing them all would read the catalogue, and at the program's
    // end another program may hold it. A library the session never read was never set up in it either:
    // when the list was not read, the libraries it lacks keep what the file holds for them.
    void Save(xmlNodePtr element) override {
        osys::ObjectSpace& space = GetUserConfig()->space();
        const osys::ClassInfo* cls = space.model().findClass(QString::fromUtf8(TLibrary1C::ClassName));
        QSet<QString> written;
        for (osys::Object* object : space.knownExtent(cls)) {
            // An object that is known but whose values were not fetched is passed over, since
            // asking for its name would call for the very read this section avoids. Its name does
            // not enter "written", so the node the file has for it can be carried over below.
            if (!object->isLoaded())
                continue;
            auto* library = static_cast<TLibrary1C*>(object);
            written.insert(library->GetName());
            xmlNodePtr node = append(element, QStringLiteral("library"));
            setAttr(node, "name", library->GetName());
            // The library's name is the item part of the secret's name, so each library has a
            // secret of its own: library "Lib" of user "u1" gets "settings/u1/lib1C/Lib". The file
            // receives the reference to it, or an empty text when there is no password.
            const QString password = storeSecret(
                *this, SettingsSecretName(GetUserConfig()->GetId(), GetSectionName(), library->GetName()),
                library->GetPassword());
            // Written as named "param" children, which Load finds by name, so their order does not
            // matter. Load compares "checked" with "1", which makes a missing value read as
            // unchecked.
            const std::pair<const char*, QString> params[] = {
                {"userName", library->GetUserName()},
                {"password", password},
                {"checked", library->GetChecked() ? QStringLiteral("1") : QStringLiteral("0")}};
            for (const auto& [name, value] : params) {
                xmlNodePtr param = nullptr;
                AppendXMLTextElement(node, QStringLiteral("param"), value, param);
                setAttr(param, "name", QString::fromLatin1(name));
            }
            for (TReport1C* report : library->GetReports()) {
                xmlNodePtr r = append(node, QStringLiteral("report"));
                xmlNodePtr text = nullptr;
                AppendXMLTextElement(r, QStringLiteral("name"), report->GetName(), text);
                AppendXMLTextElement(r, QStringLiteral("path"), report->GetPath(), text);
            }
        }
        // With the whole extent read, the session knows which libraries exist. A stored one that
        // was not written above counts as gone, and its node is not carried over.
        if (osys::StoreAccess::isExtentLoaded(space, cls))
            return;
        // Example: the file holds A and B and the session loaded A alone. "written" is {A}, so A's
        // old node is dropped in favour of the new one and B's is copied as it stands, with its
        // reports and its password reference. A file without this section gives an empty list.
        for (xmlNodePtr kept : children(Manager().StoredSection(GetSectionName()), QStringLiteral("library")))
            if (!written.contains(attr(kept, "name")))
                xmlAddChild(element, xmlDocCopyNode(kept, element->doc, 1));
    }

    void Load(xmlNodePtr element) override {
        for (xmlNodePtr node : children(element, QStringLiteral("library"))) {
            for (TLibrary1C* library : GetUserConfig()->GetLibrary1C()) {
                library->SetInited(false);
                library->SetEnabled(Is1CIntegrationEnabled());
            }
            const QString name = attr(node, "name");
            // Matched by name, the first one winning. This section sets up libraries that the
            // configuration has and does not create any, so a stored library without a match is
            // passed over.
            TLibrary1C* library = nullptr;
            for (TLibrary1C* candidate : GetUserConfig()->GetLibrary1C())
                if (candidate->GetName() == name) {
                    library = candidate;
                    break;
                }
            if (!library)
                continue;
            library->SetChecked(param(node, QStringLiteral("checked")) == QLatin1String("1"));
            const QString stored = param(node, QStringLiteral("password"));
            // Two stored forms meet here. For a reference the secret store returns the password as
            // the library holds it, so it must not be decoded again; any other text is the older
            // in-file form and goes through DecodeStoredPassword.
            QString password;
            if (!readSecret(*this, stored, password))
                password = DecodeStoredPassword(stored);
            library->SetPassword(password);
            library->SetUserName(param(node, QStringLiteral("userName")));
            // Each stored report becomes a new object tied to the library, in addition to those it
            // already has.
            for (xmlNodePtr r : children(node, QStringLiteral("report"))) {
                auto* report = createIn<TReport1C>(library->space());
                report->SetLibrary1C(library);
                report->SetName(text(child(r, QStringLiteral("name"))));
                report->SetPath(text(child(r, QStringLiteral("path"))));
            }
        }
    }

private:
    // A report whose name or path element is missing gets an empty text instead of a null node
    // being read.
    static QString text(xmlNodePtr node) { return node ? GetXMLNodeText(node) : QString(); }
    // Returns the text of the first "param" with that name, or an empty text when there is none; a
    // missing parameter and an empty one therefore look the same to Load.
    static QString param(xmlNodePtr library, const QString& name) {
        for (xmlNodePtr p : children(library, QStringLiteral("param")))
            if (GetXMLAttribute(p, QStringLiteral("name")) == name)
                return GetXMLNodeText(p);
        return {};
    }
};

// ---- "legacy" ----

class TLegacySettings : public TUserTransientSettings {
public:
    // Start-up of the outside classification: the dispatcher reads its elements through the object
    // space's outside storage, and gets its engine once.
    explicit TLegacySettings(TTransientManager& manager) : TUserTransientSettings(manager) {
        // Without a configuration or a dispatcher the section still exists but does no work: Save
        // writes empty attributes and Load returns at once.
        TUserConfig* config = GetUserConfig();
        dispatcher_ = config ? config->GetClassificationDispatcher() : nullptr;
        if (!dispatcher_)
            return;
        // The manager's storage replaces the dispatcher's; when the manager has none, the one
        // already set stays and is used below.
        if (manager.GetExternalStorage())
            dispatcher_->bephed = manager.GetExternalStorage();
        // The engine doubles as the mark that set-up was done. A section built later for the same
        // dispatcher finds it and does not register the adapters a second time.
        if (!dispatcher_->engine) {
            if (osys::ExternalStorage* storage = dispatcher_->bephed) {
                // The adapters are registered before the persistence is given the storage, so that
                // it does not receive one that cannot yet map the business classes.
                RegisterBusinessClassesPersistenceAdapters(*storage);
                if (manager.GetPersistence())
                    manager.GetPersistence()->setExternalStorage(storage);
            }
            dispatcher_->engine = std::make_shared<TClassificationEngine>(dispatcher_);
            SetupClassificationPersistence(dispatcher_);
        }
    }
    QString GetSectionName() const override { return QStringLiteral("legacy"); }

    void Save(xmlNodePtr element) override {
        // Each step tolerates a missing one before it. With no dispatcher or no active routine
        // both attributes are written empty, which Load takes as nothing to activate.
        TClassificationRoutine* routine = dispatcher_ ? dispatcher_->GetActiveRoutine() : nullptr;
        TClassificationLibrary* library = routine ? routine->GetClassificationLibrary() : nullptr;
        setAttr(element, "currentLibrary", library ? library->GetFileName() : QString());
        setAttr(element, "currentRoutine", routine ? routine->GetCode() : QString());
    }

    void Load(xmlNodePtr element) override {
        if (!dispatcher_)
            return;
        // Done before the search, so that a library newly put in the folder can be found by the
        // loop below. It also runs when the file names no routine.
        RefreshLibraries();
        const QString fileName = attr(element, "currentLibrary");
        const QString code = attr(element, "currentRoutine");
        if (fileName.isEmpty() || code.isEmpty())
            return;
        // The file name picks the library and the code picks the routine in it. Once a library
        // with that file name is found the search ends there: if it lacks the routine, no other
        // library is tried and the active routine stays as it was.
        for (TClassificationLibrary* library : dispatcher_->GetLibraries())
            if (library->GetFileName() == fileName) {
                for (TClassificationRoutine* routine : library->GetRoutines())
                    if (routine->GetCode() == code) {
                        routine->SetActive(true); // opens the library
                        return;
                    }
                return;
            }
    }

private:
    // The libraries of the program's plug-in folder, each loaded only to see whether it is a
    // classification library and unloaded at once; one that does not open is forgotten. A dispatcher
    // folder other than the plug-in folder loads nothing.
    void RefreshLibraries() {
        const QString folder = PluginFolder(QStringLiteral("Legacy_data"));
        const QString path = dispatcher_->GetPath();
        // canonicalFilePath resolves links and "..", so two spellings of one folder compare equal.
        // It returns an empty text for a path that does not exist, which is why an empty result is
        // refused explicitly: two missing folders would otherwise match as "" == "".
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (path.isEmpty() || canonical.isEmpty() || QFileInfo(path).canonicalFilePath() != canonical) {
            Manager().Trace(QStringLiteral("Папка библиотек классификации «%1» не является папкой модулей "
                                           "программы; библиотеки не обновлены")
                                .arg(path));
            return;
        }
        try {
            // Sorted by name, so the libraries are handled in the same order at each start.
            const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            for (const QString& file : files) {
                if (!file.endsWith(QStringLiteral(".so"), Qt::CaseInsensitive))
                    continue;
                // A handle of 0 means that the file could not be loaded; it is passed over, and
                // the dispatcher's record of it, if there is one, is not touched.
                const int handle = LoadPlugin(folder, file);
                if (!handle)
                    continue;
                // Reduced to a bool while the library is still loaded, because a symbol's address
                // means nothing once UnloadPlugin has run.
                const bool classification = PluginSymbol(handle, "GetLibraryInfo") != nullptr;
                UnloadPlugin(handle);
                if (!classification)
                    continue;
                TClassificationLibrary* library = dispatcher_->EnsureLibrary(file);
                // Refresh runs between Open and Close, while the library is available. Close
                // follows at once, so that after this loop the libraries are known but not held
                // open; Load later opens the one that is chosen.
                if (library->Open()) {
                    library->Refresh();
                    library->Close();
                } else {
                    library->deleteObject();
                }
            }
        } catch (const std::exception& e) {
            // A library the plug-in folder cannot give is left as it was; the catalogue's refused read
            // is no such library.
            if (IsReadFailure(e))
                throw;
            // The try block surrounds the whole loop, so an exception ends it. Libraries earlier
            // in name order stay refreshed, later ones are not visited, and Load still goes on to
            // look for the saved routine among those the dispatcher knows.
            Manager().Trace(QStringLiteral("Обновление библиотек классификации прервано: %1").arg(e.what()));
        }
    }

    TClassificationDispatcher* dispatcher_ = nullptr;
};

// ---- "favorites" ----

class TFavoritesSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    QString GetSectionName() const override { return QStringLiteral("favorites"); }

    void Save(xmlNodePtr element) override {
        // Entries that Load set aside because they could not be resolved here. The list is not
        // emptied by saving, so that each further save in the same session writes them again.
        std::vector<TTransientManager::TKeptEntry>& kept = Manager().KeptEntries(GetSectionName());
        // One flag for each kept entry, passed through the whole recursion so that none is written
        // twice.
        std::vector<bool> placed(kept.size(), false);
        save(element, GetUserConfig()->GetFavorites(), {}, kept, placed, 0);
        // Those whose folder went meanwhile stay, at the top.
        for (size_t i = 0; i < kept.size(); ++i)
            if (!placed[i])
                appendKept(element, kept[i].XML);
    }
    void Load(xmlNodePtr element) override {
        // Emptied first, since the load below collects the entries afresh; entries left from an
        // earlier load would be written double at the next save.
        Manager().KeptEntries(GetSectionName()).clear();
        load(element, GetUserConfig()->GetFavorites(), {}, 0);
    }

private:
    // Bounds the recursion of both save() and load(). The root has depth 0 and depth 64 is still
    // handled, so 65 levels of entries pass and deeper ones are cut off.
    static constexpr int MaxDepth = 64;

    void setCatalogue(xmlNodePtr e) { setCatalogueOf(*this, e); }
    // The leading :: is needed, because inside the class this member hides the free function of
    // the same name.
    bool ofOpenCatalogue(xmlNodePtr e) { return ::ofOpenCatalogue(*this, e); }

    // An entry's step in a path: its folder name or its location as written.
    static QString folderStep(const QString& name) { return QStringLiteral("folder:") + name; }
    // The prefixes keep a folder apart from a location with the same text: "folder:A" and
    // "location:A" are different steps.
    static QString locationStep(const QString& text) { return QStringLiteral("location:") + text; }

    static void appendKept(xmlNodePtr node, const QString& xml) { appendKeptNode(node, xml); }

    // Writes the parts of one parent and goes down into each, then adds the kept entries that were
    // read at this place. Example: a foreign location inside folder "Work" was kept with the path
    // {"folder:Work"}, so it is written at the end of "Work". If the folder was renamed no path
    // matches, and Save puts the entry at the top level. Of two folders with the same path the
    // first takes the entry.
    void save(xmlNodePtr node, TSelElement* parent, const QStringList& path,
              const std::vector<TTransientManager::TKeptEntry>& kept, std::vector<bool>& placed, int depth) {
        if (!parent || depth > MaxDepth)
            return;
        for (TSelElement* part : parent->GetParts()) {
            xmlNodePtr e = nullptr;
            QString step;
            if (dynamic_cast<TSelFolder*>(part)) {
                e = append(node, QStringLiteral("element"));
                setAttr(e, "folder", part->GetName());
                step = folderStep(part->GetName());
            } else if (dynamic_cast<TSelReference*>(part)) {
                e = append(node, QStringLiteral("element"));
                const TFavoritesLocations& locations = favoritesLocations();
                const QString text =
                    locations.contextText ? locations.contextText(part->GetName()) : part->GetName();
                // With a hook the stored text can differ from the name in memory; without one the
                // name itself is written.
                setAttr(e, "location", text);
                setCatalogue(e);
                // Built from the written text and not from the name, because load() builds its
                // step from the attribute. If the two differed, entries kept below this reference
                // would not find their place again.
                step = locationStep(text);
            }
            // A part that is neither folder nor reference has no element, so it is left out
            // together with what it holds.
            if (e)
                save(e, part, path + QStringList{step}, kept, placed, depth + 1);
        }
        for (size_t i = 0; i < kept.size(); ++i)
            if (!placed[i] && kept[i].Path == path) {
                appendKept(node, kept[i].XML);
                placed[i] = true;
            }
    }

    // Makes the entries below one node and goes down into each with the path extended by its step.
    // The path is what a kept entry is filed under, so the steps have to be formed exactly as in
    // save(). An entry that is kept is not descended into: its markup already contains its
    // children.
    void load(xmlNodePtr node, TSelElement* parent, const QStringList& path, int depth) {
        if (!parent || depth > MaxDepth)
            return;
        for (xmlNodePtr e : children(node, QStringLiteral("element"))) {
            TSelElement* made = nullptr;
            QString step;
            if (HasXMLAttribute(e, QStringLiteral("folder"))) {
                made = createIn<TSelFolder>(parent->space());
                made->SetName(attr(e, "folder"));
                step = folderStep(made->GetName());
            } else if (HasXMLAttribute(e, QStringLiteral("location"))) {
                if (!ofOpenCatalogue(e)) {
                    // Another catalogue's object, whose id may name another object here: kept aside,
                    // with what it holds, until that catalogue is open again.
                    Manager().KeptEntries(GetSectionName()).push_back({path, XMLNodeMarkup(e->doc, e)});
                    continue;
                }
                const QString text = attr(e, "location");
                const TFavoritesLocations& locations = favoritesLocations();
                TFavoriteLocation location;
                // With no parser installed the text becomes the plain name and counts as parsed,
                // with the target left at its default. The favourite then stays in the tree,
                // although it does not lead to an object.
                if (locations.parse) {
                    location = locations.parse(text);
                } else {
                    location.parsed = true;
                    location.plainText = text;
                }
                if (!location.parsed) {
                    // Another catalogue's object (or one deleted): the entry, with what it holds, is
                    // written back as it was read.
                    Manager().KeptEntries(GetSectionName()).push_back({path, XMLNodeMarkup(e->doc, e)});
                    continue;
                }
                auto* reference = createIn<TSelReference>(parent->space());
                reference->SetName(location.plainText);
                reference->SetRefObject(location.target);
                made = reference;
                step = locationStep(text);
            } else {
                // save() gives each element one of the two attributes; an element with neither is
                // passed over with its children.
                continue;
            }
            // Linked to its parent before the descent, so that the children are added to a part
            // that already belongs to the tree.
            made->SetPartOf(parent);
            load(e, made, path + QStringList{step}, depth + 1);
        }
    }
};

// ---- "externalTools" ----

class TExternalToolsSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    QString GetSectionName() const override { return QStringLiteral("externalTools"); }

    void Save(xmlNodePtr element) override {
        for (TExternalTool* tool : GetUserConfig()->GetExternalTools()) {
            xmlNodePtr e = append(element, QStringLiteral("element"));
            setAttr(e, "caption", tool->GetCaption());
            setAttr(e, "executable", tool->GetExecutable());
            setAttr(e, "workdir", tool->GetWorkDir());
            setAttr(e, "params", tool->GetParams());
        }
    }

    void Load(xmlNodePtr element) override {
        for (xmlNodePtr e : children(element, QStringLiteral("element"))) {
            auto* tool = Manager().CreateTransientElement<TExternalTool>();
            tool->SetCaption(attr(e, "caption"));
            tool->SetExecutable(attr(e, "executable"));
            tool->SetWorkDir(attr(e, "workdir"));
            tool->SetParams(attr(e, "params"));
        }
    }
};

// ---- "formSettings" ----

class TFormSettingsSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    QString GetSectionName() const override { return QStringLiteral("formSettings"); }

    void Save(xmlNodePtr element) override {
        for (TFormSettings* settings : TFormSettingsList(GetUserConfig(), TUserConfig::M_formSettings)) {
            xmlNodePtr e = append(element, QStringLiteral("element"));
            setAttr(e, "name", settings->GetName());
            setAttr(e, "left", settings->GetLeft());
            setAttr(e, "top", settings->GetTop());
            setAttr(e, "width", settings->GetWidth());
            setAttr(e, "height", settings->GetHeight());
            for (TFormSettingsItem* item : settings->GetItems()) {
                xmlNodePtr i = append(e, QStringLiteral("item"));
                setAttr(i, "name", item->GetName());
                setAttr(i, "value", item->GetValue());
            }
        }
    }

    void Load(xmlNodePtr element) override {
        for (xmlNodePtr e : children(element, QStringLiteral("element"))) {
            auto* settings = Manager().CreateTransientElement<TFormSettings>();
            settings->SetName(attr(e, "name"));
            // A missing position or size reads as 0, the default of intAttr.
            settings->SetLeft(intAttr(e, "left"));
            settings->SetTop(intAttr(e, "top"));
            settings->SetWidth(intAttr(e, "width"));
            settings->SetHeight(intAttr(e, "height"));
            for (xmlNodePtr i : children(e, QStringLiteral("item"))) {
                auto* item = createIn<TFormSettingsItem>(settings->space());
                // The item is a separate object in the space and belongs to these settings through
                // this link, which is what Save follows when it walks GetItems.
                item->SetFormSettings(settings);
                item->SetName(attr(i, "name"));
                item->SetValue(attr(i, "value"));
            }
        }
    }
};

// ---- "filters" ----

// A filter is the user's, on every catalogue; the groups it checks are each catalogue's. The groups of
// other catalogues a filter holds are kept aside with the filter itself, so that they follow it when
// it is renamed; a filter deleted here that holds other catalogues' groups is written for those
// catalogues only ("catalogues"), and a filter written for other catalogues only is kept aside as read.
class TPropDefFiltersSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    QString GetSectionName() const override { return QStringLiteral("filters"); }

    // Kept entries come in two kinds. One with a path carries the id of a filter loaded here and
    // holds that filter's groups of other catalogues; one with an empty path is a whole filter
    // meant for other catalogues. Each filter written takes its own entry first and then those of
    // the same name, and whatever is left over is handled by the last loop.
    void Save(xmlNodePtr element) override {
        EnsureAll(GetUserConfig());
        const std::vector<TTransientManager::TKeptEntry>& kept = Manager().KeptEntries(GetSectionName());
        std::vector<bool> placed(kept.size(), false);
        for (TPropDefFilter* filter : GetUserConfig()->GetPropDefFilter()) {
            if (filter->GetIsAll())
                continue;
            xmlNodePtr f = append(element, QStringLiteral("filter"));
            setAttr(f, "name", filter->GetName());
            setAttr(f, "options", filter->GetOptions());
            for (TPropDefFilterItem* item : filter->GetPropDefFilterItem()) {
                xmlNodePtr i = append(f, QStringLiteral("item"));
                // A group is stored by its object id, which has a meaning in its own catalogue
                // alone; the catalogue's identity is therefore written beside it. An item without
                // a group gets 0.
                setAttr(i, "propDefGroup", item->GetPropDefGroup() ? item->GetPropDefGroup()->id() : 0);
                setCatalogueOf(*this, i);
                WriteBool(i, QStringLiteral("checked"), item->GetChecked());
            }
            // What this filter held of other catalogues, then the filters of the same name kept for
            // other catalogues only (a filter made again here under a name deleted before).
            for (size_t k = 0; k < kept.size(); ++k)
                if (!placed[k] && kept[k].Path == QStringList{keyOf(filter)}) {
                    mergeInto(f, kept[k].XML, true);
                    placed[k] = true;
                }
            for (size_t k = 0; k < kept.size(); ++k)
                if (!placed[k] && kept[k].Path.isEmpty() && nameOf(kept[k].XML) == filter->GetName()) {
                    mergeInto(f, kept[k].XML, false);
                    placed[k] = true;
                }
        }
        for (size_t k = 0; k < kept.size(); ++k)
            if (!placed[k]) {
                // What is still unplaced with an empty path goes back as it was read. An entry
                // with a path belonged to a filter that no longer exists here, so it is rewritten
                // for the other catalogues.
                if (kept[k].Path.isEmpty())
                    appendKeptNode(element, kept[k].XML);
                else
                    appendForOthers(element, kept[k].XML);
            }
    }

    void Load(xmlNodePtr element) override {
        TUserConfig* config = GetUserConfig();
        // Collected into a list of its own first, because deleting an object changes the very list
        // that would be walked. The filter of all properties is deleted as well; EnsureAll makes
        // it again at the end.
        QList<TPropDefFilter*> old;
        for (TPropDefFilter* filter : config->GetPropDefFilter())
            old << filter;
        for (TPropDefFilter* filter : old)
            filter->deleteObject();
        osys::persist::Persistence* persistence = Manager().GetPersistence();
        std::vector<TTransientManager::TKeptEntry>& kept = Manager().KeptEntries(GetSectionName());
        kept.clear();
        const QString open = Manager().CatalogueIdentity();
        for (xmlNodePtr f : children(element, QStringLiteral("filter"))) {
            const bool scoped = HasXMLAttribute(f, QStringLiteral("catalogues"));
            // Example: a filter with catalogues "A B" is set aside when C is open and loaded when
            // B is open. While the open catalogue has no identity the scope cannot be tested, and
            // the filter is loaded.
            if (scoped && !open.isEmpty() && !scopeOf(attr(f, "catalogues")).contains(open)) {
                kept.push_back({{}, XMLNodeMarkup(f->doc, f)});
                continue;
            }
            // A second element with the same name adds its groups to the filter already made,
            // whose options stay those of the first element.
            TPropDefFilter* filter = named(config, attr(f, "name"));
            if (!filter) {
                filter = Manager().CreateTransientElement<TPropDefFilter>();
                filter->SetName(attr(f, "name"));
                filter->SetOptions(intAttr(f, "options"));
            }
            // The element as read, less this catalogue's groups.
            TXMLElement others = TXMLElement::CreateFromXML(QStringLiteral("<filter/>"));
            // Name and options travel with the foreign groups, so that this element can stand as a
            // filter of its own if the filter is deleted here before the next save.
            setAttr(others.Node(), "name", filter->GetName());
            setAttr(others.Node(), "options", filter->GetOptions());
            if (scoped)
                setAttr(others.Node(), "catalogues", attr(f, "catalogues"));
            for (xmlNodePtr i : children(f, QStringLiteral("item"))) {
                if (!ofOpenCatalogue(*this, i)) {
                    // Copied with its catalogue attribute, by which a later load under that
                    // catalogue recognises the item as its own.
                    xmlAddChild(others.Node(), xmlDocCopyNode(i, others.Document(), 1));
                    continue;
                }
                // Null when there is no persistence, when the id finds no object, and when the
                // object found is not a property group; the item is then skipped.
                auto* group = dynamic_cast<TPropDefGroup*>(
                    persistence ? GetObjectByID(*persistence, attr(i, "propDefGroup")) : nullptr);
                // A group that already has the filter is a repeated item. The link is not made
                // twice, and the first item's "checked" stands.
                if (!group || group->GetPropDefFilter().IndexOf(filter) >= 0)
                    continue;
                // The link between group and filter has an object of its own, the item that
                // carries "checked". It appears when the filter is added to the group, so the list
                // of items is fetched afterwards.
                group->GetPropDefFilter().Add(filter);
                TPropDefFilterItemList items = group->GetPropDefFilterItem();
                // The items run in step with the group's filters, so the filter's position is also
                // that of its item. The bounds are tested before the item is used.
                const int index = group->GetPropDefFilter().IndexOf(filter);
                if (index >= 0 && index < items.Count())
                    items[index]->SetChecked(ReadBool(i, QStringLiteral("checked")));
            }
            // A filter for every catalogue without foreign groups has nothing to remember and gets
            // no entry. A scoped one gets an entry even when it holds no such groups, since its
            // list of catalogues is stored nowhere else and would be missing at the next save.
            if (scoped || others.Node()->children)
                kept.push_back({{keyOf(filter)}, XMLNodeMarkup(others.Document(), others.Node())});
        }
        EnsureAll(config);
    }

    void SetDefaults(TUserConfig* config) override { EnsureAll(config); }

private:
    // The object's id and not the name, so that the entry still matches after the filter is
    // renamed in the session.
    static QString keyOf(TPropDefFilter* filter) { return QString::number(filter->id()); }
    // Catalogue identities are separated by blanks. Skipping empty parts makes a missing attribute
    // an empty list instead of a list with one empty identity.
    static QStringList scopeOf(const QString& text) {
        return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    // A kept text that does not parse has an empty name instead of stopping the save.
    static QString nameOf(const QString& xml) {
        try {
            return attr(TXMLElement::CreateFromXML(xml).Node(), "name");
        } catch (const EXMLError&) {
            return {};
        }
    }
    // The filter of all properties is left out, so that a stored filter with the same caption does
    // not get merged into it.
    static TPropDefFilter* named(TUserConfig* config, const QString& name) {
        for (TPropDefFilter* filter : config->GetPropDefFilter())
            if (!filter->GetIsAll() && filter->GetName() == name)
                return filter;
        return nullptr;
    }

    // The kept groups of other catalogues added to a filter written here. The filter's own kept part
    // brings the catalogues it is written for; a filter kept for others only widens a filter that is
    // written for some catalogues only, and leaves one of every catalogue as it is.
    static void mergeInto(xmlNodePtr f, const QString& xml, bool own) {
        TXMLElement kept;
        try {
            kept = TXMLElement::CreateFromXML(xml);
        } catch (const EXMLError&) {
            return;
        }
        if (!kept.Node())
            return;
        if (HasXMLAttribute(kept.Node(), QStringLiteral("catalogues")) &&
            (own || HasXMLAttribute(f, QStringLiteral("catalogues")))) {
            // Example: the filter has "A B" and a kept one of the same name has "C", so the result
            // is "A B C". If the filter has no list it applies to every catalogue and the
            // condition above leaves it so, unless the list comes from the filter's own entry.
            // Duplicates are removed with the first occurrence kept.
            QStringList scope = scopeOf(attr(f, "catalogues")) + scopeOf(attr(kept.Node(), "catalogues"));
            scope.removeDuplicates();
            setAttr(f, "catalogues", scope.join(QLatin1Char(' ')));
        }
        // Added behind the items of the open catalogue. Each brings its own catalogue attribute,
        // so the groups stay distinguishable in the shared element.
        for (xmlNodePtr i : children(kept.Node(), QStringLiteral("item")))
            xmlAddChild(f, xmlDocCopyNode(i, f->doc, 1));
    }

    // A filter deleted here: written for the catalogues whose groups it holds, or not at all.
    void appendForOthers(xmlNodePtr element, const QString& xml) {
        TXMLElement kept;
        try {
            kept = TXMLElement::CreateFromXML(xml);
        } catch (const EXMLError&) {
            return;
        }
        // The scope is worked out from the items and not taken from the old attribute. Example:
        // with A open, a deleted filter for "A B" that still holds groups of B is written for "B".
        // A catalogue in whose name it holds no group drops out.
        QStringList scope;
        for (xmlNodePtr i : children(kept.Node(), QStringLiteral("item")))
            if (!ofOpenCatalogue(*this, i))
                scope << attr(i, "catalogue");
        scope.removeDuplicates();
        // Also the way out when the kept text had no node: it gives no items, so the node is not
        // used below.
        if (scope.isEmpty())
            return;
        setAttr(kept.Node(), "catalogues", scope.join(QLatin1Char(' ')));
        xmlAddChild(element, xmlDocCopyNode(kept.Node(), element->doc, 1));
    }

    // The filter of all properties: never written, always there.
    void EnsureAll(TUserConfig* config) {
        // Can be called as often as needed: an existing one ends the call. It runs before saving,
        // after loading and for the defaults, so the configuration has this filter whichever of
        // them comes first.
        for (TPropDefFilter* filter : config->GetPropDefFilter())
            if (filter->GetIsAll())
                return;
        auto* filter = createIn<TPropDefFilter>(config->space());
        filter->SetName(QStringLiteral("Все свойства"));
        filter->SetConfig(config);
        // The mark, and not the caption, is what Save and named() go by to leave this filter out.
        filter->SetIsAll(true);
    }
};

// ---- "drawPages" ----

class TFontManagedPagesSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    QString GetSectionName() const override { return QStringLiteral("drawPages"); }

    void Save(xmlNodePtr element) override {
        for (TFontManagedPage* page : GetUserConfig()->GetDrawPages()->GetElement()) {
            const QFont& font = page->GetFont();
            xmlNodePtr e = append(element, QStringLiteral("element"));
            setAttr(e, "id", page->GetId());
            setAttr(e, "display", page->GetDisplay());
            WriteBool(e, QStringLiteral("strikeout"), font.strikeOut());
            WriteBool(e, QStringLiteral("underline"), font.underline());
            WriteBool(e, QStringLiteral("italic"), font.italic());
            WriteBool(e, QStringLiteral("bold"), font.bold());
            setAttr(e, "color", page->GetFontColor());
            setAttr(e, "size", font.pointSize());
            setAttr(e, "name", font.family());
            setAttr(e, "colorAbilited", page->GetColorAbilited());
            setAttr(e, "colorNotAbilited", page->GetColorNotAbilited());
            WriteBool(e, QStringLiteral("checked"), page->GetChecked());
        }
    }

    void Load(xmlNodePtr element) override {
        TDrawPages* pages = GetUserConfig()->GetDrawPages();
        for (xmlNodePtr e : children(element, QStringLiteral("element"))) {
            auto* page = createIn<TFontManagedPage>(pages->space());
            page->SetOwner(pages);
            page->SetId(intAttr(e, "id"));
            // A reference to the page's own font, so the setters below change the page itself;
            // with a copy they would have no effect on it.
            QFont& font = page->GetFont();
            font.setFamily(attr(e, "name"));
            const int size = intAttr(e, "size", 8);
            // Qt gives -1 as the point size of a font set in pixels, and Save writes that number
            // as it is. setPointSize needs a value above 0, so the font keeps the size it has in
            // that case. A missing attribute counts as 8.
            if (size > 0)
                font.setPointSize(size);
            page->SetFontColor(intAttr(e, "color"));
            page->SetColorAbilited(intAttr(e, "colorAbilited"));
            page->SetColorNotAbilited(intAttr(e, "colorNotAbilited"));
            page->SetChecked(ReadBool(e, QStringLiteral("checked")));
            font.setStrikeOut(ReadBool(e, QStringLiteral("strikeout")));
            font.setUnderline(ReadBool(e, QStringLiteral("underline")));
            font.setItalic(ReadBool(e, QStringLiteral("italic")));
            font.setBold(ReadBool(e, QStringLiteral("bold")));
        }
    }

    void SetDefaults(TUserConfig* config) override {
        // The pages with the ids 1 to 13 are the default set. They are asked for by id, which
        // allows this to run on a configuration that already has some of them; their flags and
        // colours are set again either way.
        for (int id = 1; id <= 13; ++id) {
            TFontManagedPage* page = config->EnsureFontManagedPage(id);
            page->SetChecked(true);
            page->SetColorAbilited(0);
            page->SetColorNotAbilited(8421504);
        }
    }
};

// ---- "measurement" ----

class TMeasurementSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    QString GetSectionName() const override { return QStringLiteral("measurement"); }

    void Save(xmlNodePtr element) override {
        for (TMeasurementEntity* entity : entities(GetUserConfig()->GetMeasurementManager())) {
            xmlNodePtr e = append(element, QStringLiteral("entity"));
            setAttr(e, "id", entity->GetId());
            // An entity without a chosen unit is written with its id alone. On loading no unit is
            // found for it, and it goes on to CompleteUserUnits.
            if (TMeasurementUnit* unit = entity->GetUserUnit())
                setAttr(e, "userunit", unit->GetId());
        }
    }

    void Load(xmlNodePtr element) override {
        TMeasurementManager* manager = GetUserConfig()->GetMeasurementManager();
        // Set before Refresh, so that whatever the refresh traces has somewhere to go.
        manager->SetTracer(Manager().Tracer());
        if (Manager().ReadOnly) {
            // The first argument is the read-only state, as the call in SetDefaults shows. A
            // manager that is not synchronized is reported in ErrorText and does not stop the
            // load: the stored units are still applied below.
            manager->Refresh(true, false);
            if (!manager->GetSynchronized())
                ErrorText = OutOfLine();
        } else {
            manager->Refresh(false, false);
        }
        for (xmlNodePtr e : children(element, QStringLiteral("entity"))) {
            TMeasurementEntity* entity = manager->GetMeasurementEntityByID(attr(e, "id"));
            TMeasurementUnit* unit = manager->GetMeasurementUnitByID(attr(e, "userunit"));
            // Both have to be known to the manager. An entity or unit that has gone from it since
            // the file was written is passed over without a message.
            if (entity && unit)
                entity->SetUserUnit(unit);
        }
        // Has to follow the loop: it fills the entities still without a unit, and running it first
        // would make every choice look made already.
        CompleteUserUnits(manager);
    }

    void SetDefaults(TUserConfig* config) override {
        TMeasurementManager* manager = config->GetMeasurementManager();
        manager->Refresh(config->GetIsReadOnly(), false);
        if (!manager->GetSynchronized() && config->GetIsReadOnly())
            ErrorText = OutOfLine();
        // The hash of the text as 16 hex digits. No text gives an empty hash, which stays
        // different from the hash of any text.
        manager->SetHash(manager->GetXml().isEmpty() ? QString()
                                                     : Int64ToHex16(TextHash64(manager->GetXml())));
        CompleteUserUnits(manager);
    }

private:
    static QString OutOfLine() {
        return QStringLiteral("Нарушена синхронизация со Справочником Единицы измерения.");
    }

    static QList<TMeasurementEntity*> entities(TMeasurementManager* manager) {
        QList<TMeasurementEntity*> list;
        // The manager's elements are of mixed classes; the cast picks out the entities.
        for (TMeasurementElement* element : manager->GetMeasurementElement())
            if (auto* entity = dynamic_cast<TMeasurementEntity*>(element))
                list << entity;
        return list;
    }

    // An entity without a unit of the user's gets the unit an engineer expects for it (a new user
    // reads lengths in мм and stresses in МПа, not in metres and pascals), the basic unit where none
    // is known.
    static void CompleteUserUnits(TMeasurementManager* manager) {
        // A unit already chosen is left alone, so this can run after each load. Where
        // DefaultDisplayUnit has no answer the entity stays without one.
        for (TMeasurementEntity* entity : entities(manager))
            if (!entity->GetUserUnit())
                if (TMeasurementUnit* unit = DefaultDisplayUnit(entity))
                    entity->SetUserUnit(unit);
    }
};

// ---- "perlaxIntegrator" ----

// The object keeps the scrambled form; the secret store keeps it as the object holds it.
class TPerlaxIntegratorSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    // Part of the secret's name as well, so it has to stay the same for stored passwords to be
    // found.
    QString GetSectionName() const override { return QStringLiteral("perlaxIntegrator"); }

    void Save(xmlNodePtr element) override {
        TPerlaxIntegrator* login = GetUserConfig()->GetPerlaxIntegrator();
        setAttr(element, "login", login->GetLogin());
        // There is one login for each user, so the secret's name has no item part:
        // "settings/u1/perlaxIntegrator" for user "u1".
        setAttr(element, "password",
                storeSecret(*this, SettingsSecretName(GetUserConfig()->GetId(), GetSectionName()),
                            login->GetPassword()));
    }

    void Load(xmlNodePtr element) override {
        TPerlaxIntegrator* login = GetUserConfig()->GetPerlaxIntegrator();
        login->SetLogin(attr(element, "login"));
        const QString stored = attr(element, "password");
        QString password;
        // Neither form is decoded, unlike in the "lib1C" section: the object expects the scrambled
        // text, and that is what both the secret store and an older file hold.
        login->SetPassword(readSecret(*this, stored, password) ? password : stored);
    }
};

} // namespace

// Replaces all hooks at once. Favourites loaded earlier were read with the previous ones and are
// not read again, so this belongs before the settings are loaded.
void SetFavoritesLocations(TFavoritesLocations locations) {
    favoritesLocations() = std::move(locations);
}

void SetDefaultSortamentExDrawings(TUserConfig* config) {
    config->GetDrawSortamentEx()->SetEnabled(true);
    // The statuses 0, 1 and 2 each get a drawing. Without a picture function their bitmaps stay as
    // they are; with one, a null image clears the bitmap.
    for (int status = 0; status <= 2; ++status) {
        TSortamentExDrawing* drawing = config->EnsureSortamentExDrawing(status);
        if (statusPictures()) {
            const QImage picture = statusPictures()(status);
            drawing->SetBitmap(picture.isNull() ? nullptr : &picture);
        }
    }
}

void SetSortamentExStatusPictures(std::function<QImage(int)> pictures) {
    statusPictures() = std::move(pictures);
}

// Three outcomes: an empty password removes the secret and returns an empty text without an error;
// a failed write returns an empty text with the error set; success returns the reference. The
// error is cleared first, so that a text left from an earlier call is not taken for a failure of
// this one.
QString StoreSettingsSecret(const QString& name, const QString& password, QString& error) {
    error.clear();
    QString reason;
    if (password.isEmpty()) {
        platform::secrets::remove(SecretStoreService(), name, &reason);
        return {};
    }
    if (!platform::secrets::write(SecretStoreService(), name, password, &reason)) {
        error = QStringLiteral("Пароль «%1» не сохранен в хранилище секретов: %2").arg(name, reason);
        return {};
    }
    // The form that readSecret recognises through SecretReferenceName: the name
    // "settings/u1/lib1C/Lib" becomes "{secret:settings/u1/lib1C/Lib}".
    return QStringLiteral("{secret:%1}").arg(name);
}

QString SettingsSecretName(const QString& userId, const QString& section, const QString& item) {
    // Percent-encoded, so that no name (a library's, with blanks or braces) changes the reference.
    const auto encode = [](const QString& text) {
        // Example: "My {lib}" becomes "My%20%7Blib%7D", and a "/" becomes "%2F", so an item cannot
        // add a step to the name. Letters outside ASCII are encoded as their UTF-8 bytes; the
        // result is plain ASCII, which makes fromLatin1 exact.
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    // Both values go into one arg call, which fills the markers in a single pass. In chained calls
    // a "%20" from the encoded user id could be taken for a marker by the second one. The item is
    // appended afterwards for the same reason. The section is not encoded, so it has to be a plain
    // word.
    QString name = QStringLiteral("settings/%1/%2").arg(encode(userId), section);
    if (!item.isEmpty())
        name += '/' + encode(item);
    return name;
}

// In the order of the file; "self" is registered by the store itself.
void RegisterSettingsSections() {
    // The static's initialiser runs on the first call alone, so calling this function again does
    // not register the sections twice.
    static const bool registered = [] {
        RegisterTransientSettings<TSortamentExDrawingSettings>();
        RegisterTransientSettings<TLib1CSettings>();
        RegisterTransientSettings<TLegacySettings>();
        RegisterTransientSettings<TFavoritesSettings>();
        RegisterTransientSettings<TExternalToolsSettings>();
        RegisterTransientSettings<TFormSettingsSettings>();
        RegisterTransientSettings<TPropDefFiltersSettings>();
        RegisterTransientSettings<TFontManagedPagesSettings>();
        RegisterTransientSettings<TMeasurementSettings>();
        RegisterTransientSettings<TPerlaxIntegratorSettings>();
        return true;
    }();
    (void)registered;
}
