/*
 * Moves the settings of each user from the old configuration, filter and favourites rows into one
 * XML document per user, and then deletes those rows. T40TransientSettings walks USERCONFIG; for
 * each user MigrateUser lets a row of Build methods append their sections to the document and
 * hands the text to the settings storage. Passwords go to the secret store, and the document holds
 * only a reference. 1C libraries, their links and the designation-pattern masks become model
 * objects instead of, or besides, XML. The builders read the current user from user_ and userId_,
 * so both are set before MigrateUser. An exception on the way leaves the old rows in place,
 * because they are dropped only after the last user.
 */
#include "Client/core/upgrade/qorTransientSettings.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/DataStreams.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/XMLElement.h"
#include "Client/core/settings/SettingsSections.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/core/upgrade/PatchStatements.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/core/upgrade/qorPatches133.h"
#include "Client/core/upgrade/qorPatches40.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "platform/system/SecretMask.h"

#include <QImage>
#include <QSet>
#include <memory>
#include <stdexcept>

using patchsql::Exec;
using patchsql::Int;
using patchsql::Rows;

namespace {

// A static inside a function is built on the first call, so the provider can be set from code that
// runs early. It is empty until SetMigrationPlainText fills it.
std::function<QString(TBusinessClassesRoot*)>& PlainTextProvider() {
    static std::function<QString(TBusinessClassesRoot*)> provider;
    return provider;
}

// Reads the text of a description through the provider when one is set and through
// GetDescriptionPlainText otherwise. All reading of plain description text in the migration goes
// through here, so one replacement covers it.
QString PlainText(TBusinessClassesRoot* description) {
    return PlainTextProvider() ? PlainTextProvider()(description) : GetDescriptionPlainText(description);
}

// A USERCONFIG row with this ID belongs to no user: it marks the store of designation-pattern
// masks, and MigrateUser treats it separately. The comparison is exact, including case.
const QString kMaskStoreId = QStringLiteral("{D1D0355E-FFD3-41C0-89AB-66C6E118D8A7}");

// For key names, which are matched without regard to case. The second text is read as Latin-1, so
// it has to be a plain ASCII literal.
bool Same(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The new element becomes part of the parent's tree and lives as long as the document, so a caller
// must not free it.
xmlNodePtr Append(xmlNodePtr parent, const char* name) {
    xmlNodePtr element = nullptr;
    AppendXMLElement(parent, QString::fromLatin1(name), nullptr, element);
    return element;
}

// This form takes names known only at run time, such as the page keys; the one below takes
// literals.
void Attr(xmlNodePtr element, const QString& name, const QString& value) {
    SetXMLAttribute(element, name, value);
}
void Attr(xmlNodePtr element, const char* name, const QString& value) {
    SetXMLAttribute(element, QString::fromLatin1(name), value);
}

// A child element with a text.
void AppendText(xmlNodePtr parent, const char* name, const QString& text) {
    xmlNodePtr element = nullptr;
    AppendXMLTextElement(parent, QString::fromLatin1(name), text, element);
}

// Writes a param child whose name attribute says which parameter it is and whose text is the
// value. The parameters of a library are told apart by that attribute, not by the element name.
void Param(xmlNodePtr library, const char* name, const QString& value) {
    xmlNodePtr element = nullptr;
    AppendXMLTextElement(library, QStringLiteral("param"), value, element);
    Attr(element, "name", QString::fromLatin1(name));
}

// The managed pages of "drawPages" and their display texts.
const char* const kPages[] = {"Объекты вкладки Материалы",
                              "Объекты вкладки Сортаменты",
                              "Объекты вкладки Документы",
                              "Объекты вкладки Обработки",
                              "Объекты вкладки Формы",
                              "Экземпляры сортаментов",
                              "Избранное",
                              "Панель свойств",
                              "Панель параметров объекта",
                              "Типоразмеры",
                              "Определяемые размеры",
                              "Внешний классификатор",
                              "Внешний классификатор.Свойства"};

// CONFIGKEY is a tree in one table: PARTOF points to the parent row, and a top row carries the
// user in USERCONFIG. This query takes the top key named :p1 and returns the ID and DATA of its
// direct children.
const QString kTwoLevel = QStringLiteral(
    "SELECT CONFIGKEY_1.ID, CONFIGKEY_1.DATA FROM CONFIGKEY INNER JOIN CONFIGKEY CONFIGKEY_1 ON "
    "CONFIGKEY.BOLD_ID=CONFIGKEY_1.PARTOF WHERE (CONFIGKEY.ID=:p1) AND (CONFIGKEY.USERCONFIG=:p0)");
// One level deeper: the group's ID, the key's ID and the key's DATA. A top key "startup" with a
// child "Main" holding "Left" = 10 comes back as the row Main, Left, 10.
const QString kThreeLevel = QStringLiteral(
    "SELECT CONFIGKEY_1.ID, CONFIGKEY_2.ID, CONFIGKEY_2.DATA FROM (CONFIGKEY INNER JOIN CONFIGKEY "
    "CONFIGKEY_1 "
    "ON CONFIGKEY.BOLD_ID=CONFIGKEY_1.PARTOF) INNER JOIN CONFIGKEY CONFIGKEY_2 ON "
    "CONFIGKEY_1.BOLD_ID=CONFIGKEY_2.PARTOF WHERE (CONFIGKEY.ID=:p1) AND (CONFIGKEY.USERCONFIG=:p0)");

// The table of designation-pattern masks.
class T40TransientSettings0 : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // The masks that the settings patch makes as TDesignationPatternMask objects are kept in
        // this table, so it has to exist by the time they are stored.
        if (!Editor().TableExists(QStringLiteral("DESIGNATIONPATTERNMASK")))
            Editor().CreateTable(
                QStringLiteral("DESIGNATIONPATTERNMASK"),
                {NewFieldDef(QStringLiteral("PVALUE"), TADOColumnDesc{ftString, 255, ikNone})});
        return true;
    }
};

// Runs in three steps that must keep their order: make sure the 1C tables exist, migrate each
// user, delete the old tables. Each step reads or needs what the later one removes.
class T40TransientSettings : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;

    bool Execute() override {
        // Every addition before the first data statement: on the server an addition restarts the
        // patch's transaction.
        Ensure1CTables(Editor());
        // Without USERCONFIG there is nothing to migrate. That is also the state after a completed
        // run, since DropLegacySettings removes the table, so a repeated run ends here.
        if (!Editor().TableExists(QStringLiteral("USERCONFIG")))
            return true;
        const QList<QVariantList> users = Rows(*this, QStringLiteral("SELECT BOLD_ID,ID FROM USERCONFIG"));
        ProgressStart(int(users.size()));
        int counter = 0;
        for (const QVariantList& user : users) {
            userId_ = user.at(1).toString();
            // The ID names the stored document, so a row without one cannot be written anywhere
            // and is passed over.
            if (!userId_.isEmpty()) {
                user_ = Int(user.at(0));
                MigrateUser();
            }
            ProgressStep(++counter);
        }
        ProgressEnd();
        // The old rows go only now, after the objects made from them, in the patch's transaction: a
        // failed commit keeps them for the next run.
        DropLegacySettings();
        return true;
    }

private:
    osys::ObjectSpace& Space() { return patchsystem::SystemOf(*this); }
    osys::persist::Persistence& Store() {
        // Both the object space and its persistence may be absent. An error here stops the patch
        // before the old rows are touched.
        osys::persist::Persistence* store =
            GetObjectSpace() ? GetObjectSpace()->SystemPersistence() : nullptr;
        if (!store)
            throw EPatchError(QStringLiteral("Нет объектной системы для переноса настроек"));
        return *store;
    }
    template <class T> T* Object(int id) {
        // Gives null for an identity of zero or less, and also when the object found is of another
        // class. Callers have to test the result.
        return id > 0 ? dynamic_cast<T*>(GetObjectByIntID(Store(), id)) : nullptr;
    }
    // The cast is unchecked and relies on the space creating the very class that ClassName names.
    template <class T> T* New() { return static_cast<T*>(Space().create(QString::fromUtf8(T::ClassName))); }

    // Prefers the storage of the object space. Only without one is a folder storage made, on first
    // use, and then kept so that all users of the run are written to the same place.
    TCustomTransientStorage& Storage() {
        if (TCustomTransientStorage* storage =
                GetObjectSpace() ? GetObjectSpace()->SettingsStorage() : nullptr)
            return *storage;
        if (!defaultStorage_) {
            defaultStorage_ = std::make_unique<TFolderTransientStorage>(DefaultTransientFolder());
            defaultStorage_->tracer = GetTracer();
        }
        return *defaultStorage_;
    }

    // A named query of the user: p0 the user's identity, the texts after it p1, p2, ...
    QList<QVariantList> UserRows(const QString& statement, const QString& p1) {
        // The statements passed here use exactly the names :p0 and :p1. BuildDrawPages needs more
        // names and calls Rows directly.
        return Rows(*this, statement, {{"p0", user_}, {"p1", p1}});
    }

    // For texts that may carry a password, such as a connection description: the text is masked
    // before it reaches the trace. Use this rather than Trace for them.
    void TraceMasked(const QString& text) { Trace(platform::maskSecrets(text, u";<\n")); }
    void Trace(const QString& text) {
        // Without a patcher the message is dropped; tracing must not stop the migration.
        if (TCustomPatcher* patcher = GetPatcher())
            patcher->Trace(text);
    }

    // Builds the whole document in memory and writes it only when all sections are done, so an
    // error in a section leaves no half-written settings for this user.
    void MigrateUser() {
        if (userId_ == kMaskStoreId) {
            MigrateDesignationPatternMasks();
            return;
        }
        TXMLElement doc = TXMLElement::CreateFromXML(XMLHeaderText(QStringLiteral("settings")));
        xmlNodePtr root = doc.Node();
        Attr(root, "user", userId_);
        // The limit checked by Count holds for one user, so the counter starts again with each
        // document.
        elements_ = 0;
        BuildSelf(root);
        BuildMeasurement(root);
        BuildFavorites(root);
        // The element is attached before the attempt, so filters read before an error are already
        // part of the document.
        xmlNodePtr filters = Append(root, "filters");
        try {
            BuildFilters(filters);
        } catch (const std::exception& e) {
            // The old rows are dropped after the run: filters the catalogue did not let be read would be
            // lost with them, so the read's error fails the patch (rolled back, tried again next run).
            if (IsReadFailure(e))
                throw;
            // The rest of the user's document is still built; what the filters got so far stays.
            Trace(QStringLiteral("Фильтры пользователя «%1» перенесены не полностью: %2")
                      .arg(userId_, QString::fromStdString(e.what())));
        }
        BuildDrawPages(root);
        BuildPerlax(root);
        BuildFormSettings(root);
        BuildExternalTools(root);
        BuildDrawSortamentEx(root);
        BuildLegacy(root);
        BuildLib1C(root);
        const QString text = XMLDocumentText(doc.Document());
        // The limit is one of bytes in the file, so the UTF-8 form is measured: a Cyrillic letter
        // is one character in the QString but two bytes in the file. Checking before the write
        // lets the patch fail while the old rows are still there.
        if (text.toUtf8().size() > TFolderTransientStorage::MaxFileSize)
            throw EPatchError(
                QStringLiteral(
                    "Настройки пользователя «%1» слишком велики для файла настроек (более %2 байт)")
                    .arg(userId_)
                    .arg(TFolderTransientStorage::MaxFileSize));
        // The backup call comes before Write replaces what is stored for the user. A failure of
        // either becomes a patch error that names the user, and it ends the run before the old
        // rows are dropped.
        try {
            Storage().KeepBackup(userId_, text);
            Storage().Write(userId_, text);
        } catch (const std::runtime_error& e) {
            throw EPatchError(QStringLiteral("Настройки пользователя «%1» не записаны: %2")
                                  .arg(userId_, QString::fromStdString(e.what())));
        }
    }

    void Count() {
        // The counter is raised first and then compared, so exactly MaxElementsPerUser elements
        // pass and the next one fails. Favourites, filters and filter items share this one count.
        if (++elements_ > TSettingsMigrationLimits::MaxElementsPerUser)
            throw EPatchError(
                QStringLiteral("У пользователя «%1» слишком много элементов настроек (более %2)")
                    .arg(userId_)
                    .arg(TSettingsMigrationLimits::MaxElementsPerUser));
    }

    // A fixed value, the same for each user; no old row is read for it.
    void BuildSelf(xmlNodePtr root) { Attr(Append(root, "self"), "sortProperties", QStringLiteral("AIOD+")); }

    void BuildMeasurement(xmlNodePtr root) {
        // Walks four levels of the key tree under "properties". The ID on the third level is the
        // entity and the DATA below it the user's unit; the key on the second level is not looked
        // at. A branch with entity key E1 and value U2 gives an entity with id E1 and userunit U2.
        xmlNodePtr element = Append(root, "measurement");
        Attr(element, "hash", QString());
        for (const QVariantList& row : UserRows(
                 QStringLiteral("SELECT CONFIGKEY_2.ID, CONFIGKEY_3.DATA FROM ((CONFIGKEY INNER JOIN "
                                "CONFIGKEY CONFIGKEY_1 ON CONFIGKEY.BOLD_ID=CONFIGKEY_1.PARTOF) INNER JOIN "
                                "CONFIGKEY CONFIGKEY_2 ON CONFIGKEY_1.BOLD_ID=CONFIGKEY_2.PARTOF) INNER JOIN "
                                "CONFIGKEY CONFIGKEY_3 ON CONFIGKEY_2.BOLD_ID=CONFIGKEY_3.PARTOF WHERE "
                                "(CONFIGKEY.ID=:p1) AND (CONFIGKEY.USERCONFIG=:p0)"),
                 QStringLiteral("properties"))) {
            xmlNodePtr entity = Append(element, "entity");
            Attr(entity, "id", row.at(0).toString());
            Attr(entity, "userunit", row.at(1).toString());
        }
    }

    void BuildFavorites(xmlNodePtr root) {
        if (!Editor().TableExists(QStringLiteral("SELROOT")))
            return;
        // The favourites root is found by the user's text ID, not by the BOLD_ID that the other
        // sections use.
        const int id = Int(patchsql::First(
            *this, QStringLiteral("SELECT BOLD_ID FROM SELROOT WHERE OBJECTID=:p0"), {{"p0", userId_}}));
        // Zero stands for no root row. The document then has no favorites element at all, unlike
        // sections that are written empty.
        if (id == 0)
            return;
        // The root counts as visited from the start, so an element that leads back to it is caught
        // like any other loop.
        QSet<int> visited{id};
        FillFavorites(Append(root, "favorites"), id, 0, visited);
    }

    // The children of a favourites element, depth first. A row met twice (a loop in the old rows) or
    // below the depth cap is left out.
    void FillFavorites(xmlNodePtr parent, int parentId, int depth, QSet<int>& visited) {
        for (const QVariantList& row :
             Rows(*this,
                  QStringLiteral("SELECT BOLD_ID,BOLD_TYPE,NAME,REFOBJECT FROM SELELEMENT WHERE PARTOF=:ID"),
                  {{"ID", parentId}})) {
            const int id = Int(row.at(0));
            if (visited.contains(id)) {
                Trace(QStringLiteral("Избранное пользователя «%1»: элемент %2 встречается дважды и пропущен")
                          .arg(userId_)
                          .arg(id));
                continue;
            }
            // The set is shared by the whole walk and nothing is taken out of it, so an element
            // that can be reached on two paths is written at the first place only.
            visited.insert(id);
            Count();
            xmlNodePtr element = Append(parent, "element");
            // A folder (95) keeps its name as the folder attribute; a link (94) keeps a location
            // and the identity of its object. A row of another type gives an element without
            // attributes, and its children are still followed.
            const int type = Int(row.at(1));
            if (type == 95) {
                Attr(element, "folder", row.at(2).toString());
            } else if (type == 94) {
                Attr(element, "location", row.at(2).toString());
                Attr(element, "reference", QString::number(Int(row.at(3))));
            }
            // The children of the root have depth 0. With a cap of 3, for example, elements at
            // depths 0, 1 and 2 are written, and at depth 2 the test 2 + 1 >= 3 stops the descent.
            // This also bounds the recursion.
            if (depth + 1 >= TSettingsMigrationLimits::MaxFavoritesDepth) {
                Trace(
                    QStringLiteral("Избранное пользователя «%1»: вложенность глубже %2 уровней не перенесена")
                        .arg(userId_)
                        .arg(TSettingsMigrationLimits::MaxFavoritesDepth));
                continue;
            }
            FillFavorites(element, id, depth + 1, visited);
        }
    }

    // Writes into an element that already hangs in the document. An exception may come from any
    // row; MigrateUser decides whether it fails the patch or just ends this section.
    void BuildFilters(xmlNodePtr element) {
        for (const QVariantList& row : Rows(
                 *this, QStringLiteral("SELECT BOLD_ID,OPTIONS,NAME FROM PROPDEFFILTER WHERE USERCONFIG=:ID"),
                 {{"ID", user_}})) {
            Count();
            xmlNodePtr filter = Append(element, "filter");
            Attr(filter, "name", row.at(2).toString());
            Attr(filter, "options", QString::number(Int(row.at(1))));
            for (const QVariantList& item :
                 Rows(*this,
                      QStringLiteral("SELECT PROPDEFFILTERITEM.PROPDEFGROUP, PROPDEFFILTERITEM.CHECKED FROM "
                                     "PROPDEFFILTER INNER JOIN PROPDEFFILTERITEM ON "
                                     "PROPDEFFILTER.BOLD_ID=PROPDEFFILTERITEM.PROPDEFFILTER WHERE "
                                     "PROPDEFFILTERITEM.PROPDEFFILTER=:ID"),
                      {{"ID", Int(row.at(0))}})) {
                // Items count as well as filters: two filters with three items each add 8 to the
                // user's total.
                Count();
                xmlNodePtr i = Append(filter, "item");
                Attr(i, "propDefGroup", QString::number(Int(item.at(0))));
                Attr(i, "checked", QString::number(Int(item.at(1))));
            }
        }
    }

    void BuildDrawPages(xmlNodePtr root) {
        xmlNodePtr element = Append(root, "drawPages");
        const QString query = QStringLiteral(
            "SELECT CONFIGKEY_1.ID AS FMP, CONFIGKEY_2.ID AS ID, CONFIGKEY_2.DATA AS DATA FROM ((USERCONFIG "
            "INNER "
            "JOIN CONFIGKEY ON USERCONFIG.BOLD_ID=CONFIGKEY.USERCONFIG) INNER JOIN CONFIGKEY CONFIGKEY_1 ON "
            "CONFIGKEY.BOLD_ID=CONFIGKEY_1.PARTOF) INNER JOIN CONFIGKEY CONFIGKEY_2 ON "
            "CONFIGKEY_1.BOLD_ID=CONFIGKEY_2.PARTOF WHERE (USERCONFIG.BOLD_ID=:p0) AND (CONFIGKEY.ID=:p1) "
            "AND "
            "((CONFIGKEY_1.ID=:p3) OR (CONFIGKEY_1.ID=:p4))");
        // Each of the 13 pages gets an element even when it has no settings. The bound has to
        // match the length of kPages, which is read at id - 1.
        for (int id = 1; id <= 13; ++id) {
            xmlNodePtr page = Append(element, "element");
            Attr(page, "id", QString::number(id));
            // Two top keys feed the same page element. In both, a page can stand under its number
            // or its display text, so page 7 is looked for as "fmp_7" and as the seventh entry of
            // kPages.
            for (const char* rootName : {"fonts", "color.ability"}) {
                for (const QVariantList& row : Rows(*this, query,
                                                    {{"p0", user_},
                                                     {"p1", QString::fromLatin1(rootName)},
                                                     {"p3", QStringLiteral("fmp_%1").arg(id)},
                                                     {"p4", QString::fromUtf8(kPages[id - 1])}})) {
                    QString key = row.at(1).toString();
                    // A key with a dot is left out without a message, before the name check that
                    // would trace it.
                    if (key.contains(QLatin1Char('.')))
                        continue;
                    // Attribute names in XML depend on case while the old keys did not, so the
                    // three known names get one spelling: "CHECKED" is written as "checked". Other
                    // keys keep their own.
                    for (const char* known : {"checked", "colorAbilited", "colorNotAbilited"})
                        if (Same(key, known))
                            key = QString::fromLatin1(known);
                    if (!IsAttributeName(key)) {
                        Trace(QStringLiteral("Настройки страницы %1 пользователя «%2»: ключ «%3» пропущен")
                                  .arg(id)
                                  .arg(userId_, key));
                        continue;
                    }
                    Attr(page, key, row.at(2).toString());
                }
            }
        }
    }

    // A key name that can stand as an attribute name of the file.
    static bool IsAttributeName(const QString& name) {
        // Stricter than XML itself: it must begin with a letter or underscore, go on with letters,
        // digits, underscores or hyphens, and have at most 255 characters. "_a-1" passes; "1a", "a
        // b" and an empty text do not. Without the check an odd old key could make the document
        // unreadable.
        if (name.isEmpty() || name.size() > 255 || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('_')))
            return false;
        for (const QChar c : name)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')))
                return false;
        return true;
    }

    void BuildPerlax(xmlNodePtr root) {
        xmlNodePtr element = Append(root, "perlaxIntegrator");
        for (const QVariantList& row : UserRows(kTwoLevel, QStringLiteral("Perlax"))) {
            const QString key = row.at(0).toString();
            // The login goes into the file as it is; the password is scrambled first and then
            // handed to Secret, so the attribute receives a reference. Other keys are ignored.
            if (Same(key, "Login"))
                Attr(element, "login", row.at(1).toString());
            else if (Same(key, "Password"))
                // The document-system object keeps the scrambled form; so does the secret store.
                Attr(element, "password",
                     Secret(SettingsSecretName(userId_, QStringLiteral("perlaxIntegrator")),
                            ScramblePassword(row.at(1).toString())));
        }
    }

    // The password into the secret store; the file holds the reference. A store that fails stops the
    // patch: the old rows stay, and the password reaches no file.
    QString Secret(const QString& name, const QString& password) {
        QString error;
        // A failure is reported through the error text, so the returned reference counts only
        // while that text is empty.
        const QString reference = StoreSettingsSecret(name, password, error);
        if (!error.isEmpty())
            throw EPatchError(error);
        return reference;
    }

    // Rows grouped by their first column (case counts): a new element starts where it changes.
    template <class Start, class Key>
    void Grouped(xmlNodePtr element, const QString& rootName, Start start, Key key) {
        QString previous;
        // Marks that no group has been started. Comparing with the empty start value alone would
        // take a first group with an empty name for a continuation and pass a null element on.
        bool first = true;
        xmlNodePtr current = nullptr;
        for (const QVariantList& row : UserRows(kThreeLevel, rootName)) {
            const QString group = row.at(0).toString();
            // For the rows A x, A y, B x, start is called for A, key for x and y, then start for B
            // and key for x. Since "a" and "A" differ here, they become two elements.
            if (first || group != previous) {
                current = Append(element, "element");
                start(current, group);
            }
            first = false;
            previous = group;
            key(current, row.at(1).toString(), row.at(2).toString());
        }
    }

    void BuildFormSettings(xmlNodePtr root) {
        Grouped(
            Append(root, "formSettings"), QStringLiteral("startup"),
            [](xmlNodePtr e, const QString& group) { Attr(e, "name", group); },
            [](xmlNodePtr e, const QString& key, const QString& value) {
                // The four bounds of a window become attributes, whose names come from the list
                // and not from the key, so "LEFT" and "left" both give "left". Any other key
                // becomes an item with a name and a value, which can hold names unfit for an
                // attribute.
                for (const char* bound : {"Left", "Top", "Width", "Height"}) {
                    if (Same(key, bound)) {
                        Attr(e, QString::fromLatin1(bound).toLower(), value);
                        return;
                    }
                }
                xmlNodePtr item = Append(e, "item");
                Attr(item, "name", key);
                Attr(item, "value", value);
            });
    }

    void BuildExternalTools(xmlNodePtr root) {
        Grouped(
            Append(root, "externalTools"), QStringLiteral("tools"),
            [](xmlNodePtr e, const QString& group) { Attr(e, "caption", group); },
            [](xmlNodePtr e, const QString& key, const QString& value) {
                // The old key "program" is stored under the name executable; the other two keep
                // theirs. A key outside these three is dropped.
                if (Same(key, "program"))
                    Attr(e, "executable", value);
                else if (Same(key, "workdir"))
                    Attr(e, "workdir", value);
                else if (Same(key, "params"))
                    Attr(e, "params", value);
            });
    }

    void BuildDrawSortamentEx(xmlNodePtr root) {
        xmlNodePtr element = Append(root, "drawSortamentEx");
        // Collects what belongs to one slot, since the image flag and the picture arrive in
        // separate rows and in no fixed order. The pictures can be judged only after the last row.
        struct Slot {
            bool image = false;
            int bitmap = 0;
            xmlNodePtr element = nullptr;
        } options[3];
        for (int i = 0; i < 3; ++i) {
            options[i].element = Append(element, "element");
            Attr(options[i].element, "options", QString::number(i));
        }
        // The left joins keep slots that have no sub-key and sub-keys that have no description.
        // The columns are the slot key, its data, the sub-key, its value and the identity of the
        // sub-key's description.
        for (const QVariantList& row : UserRows(
                 QStringLiteral("SELECT CONFIGKEY_1.ID, CONFIGKEY_1.DATA, CONFIGKEY_2.ID, CONFIGKEY_2.DATA, "
                                "DESCRIPTION.BOLD_ID FROM ((CONFIGKEY INNER JOIN CONFIGKEY CONFIGKEY_1 ON "
                                "CONFIGKEY.BOLD_ID=CONFIGKEY_1.PARTOF) LEFT JOIN CONFIGKEY CONFIGKEY_2 ON "
                                "CONFIGKEY_1.BOLD_ID=CONFIGKEY_2.PARTOF) LEFT JOIN DESCRIPTION ON "
                                "CONFIGKEY_2.BOLD_ID=DESCRIPTION.OWNER WHERE (CONFIGKEY.ID=:p1) AND "
                                "(CONFIGKEY.USERCONFIG=:p0)"),
                 QStringLiteral("sortamentExDrawing"))) {
            const QString name = row.at(0).toString();
            // The old flag is not copied. The new enabled attribute is set further down, only when
            // a picture has really been carried over.
            if (name == QLatin1String("enabled"))
                continue;
            // The slot is the digit at index 7, the eighth character of the key: seven characters
            // followed by a 2 give slot 2. A shorter name, or one with another character there,
            // counts as slot 0.
            const int slot = name.size() > 7 && name.at(7).isDigit() ? name.at(7).digitValue() : 0;
            if (slot > 2) {
                // Only three slots exist: a key of a fourth has nowhere to go.
                Trace(
                    QStringLiteral("Настройки экземпляров сортаментов пользователя «%1»: ключ «%2» пропущен")
                        .arg(userId_, name));
                continue;
            }
            const QString key = row.at(2).toString();
            if (Same(key, "color"))
                Attr(options[slot].element, "color", row.at(3).toString());
            else if (Same(key, "image"))
                options[slot].image = row.at(3).toString() == QLatin1String("1");
            else if (Same(key, "bitmap"))
                options[slot].bitmap = Int(row.at(4));
        }
        for (Slot& slot : options) {
            // Both are needed: the image flag must have been "1", and a description must exist.
            if (!slot.image || slot.bitmap <= 0)
                continue;
            try {
                TDescription* description = Object<TDescription>(slot.bitmap);
                QImage bitmap;
                // The tests run from left to right, so a missing description is never read. Text
                // that gives no usable picture skips the slot, and its colour stays.
                if (!description || !TextToBitmap(bitmap, PlainText(description)) || bitmap.isNull())
                    continue;
                AppendText(slot.element, "bitmap", BitmapToText(bitmap));
                Attr(element, "enabled", QStringLiteral("1"));
            } catch (const std::exception& e) {
                // A picture whose text is no picture is left out; one the catalogue did not let be read
                // fails the patch, which keeps the old rows.
                if (IsReadFailure(e))
                    throw;
            }
        }
    }

    void BuildLegacy(xmlNodePtr root) {
        xmlNodePtr element = Append(root, "legacy");
        QString library;
        QString routine;
        for (const QVariantList& row : UserRows(kTwoLevel, QStringLiteral("Legacy"))) {
            if (Same(row.at(0).toString(), "DLL"))
                library = row.at(1).toString();
            else if (Same(row.at(0).toString(), "CurrentRoutine"))
                routine = row.at(1).toString();
        }
        // A library without a routine, or a routine without a library, cannot be used, so the two
        // are written together or not at all. The empty legacy element remains.
        if (!library.isEmpty() && !routine.isEmpty()) {
            Attr(element, "currentLibrary", library);
            Attr(element, "currentRoutine", routine);
        }
    }

    // In EXTOBJECTPROXY a row with PARTOF -1 is a library, and the rows below it are its links.
    // Libraries belong to the catalogue and not to a user, so the first user who gets here creates
    // the object and later ones find it by name. Each user's document still lists every library.
    void BuildLib1C(xmlNodePtr root) {
        xmlNodePtr element = Append(root, "lib1C");
        if (!Editor().TableExists(QStringLiteral("EXTOBJECTPROXY")))
            return;
        for (const QVariantList& row :
             Rows(*this, QStringLiteral("SELECT BOLD_ID,CODE FROM EXTOBJECTPROXY WHERE PARTOF=-1"))) {
            const QString code = row.at(1).toString();
            TLibrary1C* library = nullptr;
            // Looked up by name in code: the name is a value of the old rows.
            for (TLibrary1C* l : patchsystem::Extent<TLibrary1C>(Space())) {
                if (!l->isDeleted() && l->GetName() == code) {
                    library = l;
                    break;
                }
            }
            xmlNodePtr libraryElement = Append(element, "library");
            Attr(libraryElement, "name", code);
            const bool isNew = library == nullptr;
            if (isNew) {
                library = New<TLibrary1C>();
                // The name has to be set before MigrateLibrary runs, because its messages use it
                // and the search for later users depends on it.
                library->SetName(code);
            }
            MigrateLibrary(Int(row.at(0)), code, libraryElement, isNew, library);
        }
    }

    // The connection properties, option bits and links are taken over once, together with a new
    // library object. The user name, password and reports come from the user's own keys and are
    // read on each call.
    void MigrateLibrary(int proxy, const QString& code, xmlNodePtr element, bool isNew, TLibrary1C* library) {
        int options = 0;
        if (isNew) {
            const int id = Int(patchsql::First(
                *this, QStringLiteral("SELECT BOLD_ID FROM DESCRIPTION WHERE OWNER=:ID"), {{"ID", proxy}}));
            // Without a description the library keeps its defaults and options stays 0.
            if (TDescription* description = Object<TDescription>(id))
                ApplyLibraryProperties(element, PlainText(description), library, options);
        }
        // The query repeats the library's description on each of its key rows. This flag lets the
        // report list be read from the first of them only; otherwise every report would appear
        // once per key.
        bool reportsRead = false;
        for (const QVariantList& row : UserRows(
                 QStringLiteral(
                     "SELECT CONFIGKEY_2.ID, CONFIGKEY_2.DATA, DESCRIPTION.BOLD_ID, CONFIGKEY_1.ID FROM "
                     "DESCRIPTION INNER JOIN ((((CONFIGKEY INNER JOIN CONFIGKEY CONFIGKEY_1 ON "
                     "CONFIGKEY.BOLD_ID=CONFIGKEY_1.PARTOF) INNER JOIN CONFIGKEY CONFIGKEY_2 ON "
                     "CONFIGKEY_1.BOLD_ID=CONFIGKEY_2.PARTOF) INNER JOIN USERCONFIG ON "
                     "CONFIGKEY.USERCONFIG=USERCONFIG.BOLD_ID) INNER JOIN EXTOBJECTPROXY ON "
                     "CONFIGKEY_1.ID=EXTOBJECTPROXY.CODE) ON DESCRIPTION.OWNER=CONFIGKEY_1.BOLD_ID WHERE "
                     "(CONFIGKEY.ID=:p1) AND (EXTOBJECTPROXY.PARTOF=-1) AND (USERCONFIG.BOLD_ID=:p0)"),
                 QStringLiteral("1C"))) {
            // The query returns the keys of all libraries of the user, so those of others are
            // passed over here. The flag is cleared with them, because it speaks for the rows of
            // this library only.
            if (row.at(3).toString() != code) {
                reportsRead = false;
                continue;
            }
            const QString key = row.at(0).toString();
            const QString value = row.at(1).toString();
            if (Same(key, "user")) {
                Param(element, "userName", value);
                library->SetUserName(value);
            } else if (Same(key, "password")) {
                // The library code is part of the secret's name, so a user's passwords for
                // different libraries do not overwrite each other. The document gets the reference
                // that Secret returns.
                Param(element, "password",
                      Secret(SettingsSecretName(userId_, QStringLiteral("lib1C"), code), value));
                library->SetPassword(value);
            }
            if (reportsRead)
                continue;
            reportsRead = true;
            if (TDescription* description = Object<TDescription>(Int(row.at(2)))) {
                for (const QString& line : PlainText(description).split(QLatin1Char('\n'))) {
                    // Lines may end in a line feed alone or with a carriage return before it.
                    // Without the removal the return would become part of the report's path.
                    const QString trimmed = QString(line).remove(QLatin1Char('\r'));
                    const int eq = trimmed.indexOf(QLatin1Char('='));
                    // Skips lines without an equals sign and lines with nothing before it. Only
                    // the first sign divides: "Stock=a=b" gives the name Stock and the path a=b.
                    if (eq <= 0)
                        continue;
                    xmlNodePtr report = Append(element, "report");
                    AppendText(report, "name", trimmed.left(eq));
                    AppendText(report, "path", trimmed.mid(eq + 1));
                }
            }
        }
        Attr(element, "options", QString::number(isNew ? options : 0));
        // From here on only a new library is handled; for one that exists, the option bits and
        // bindings were set when it was made.
        if (!isNew)
            return;
        library->SetOptions(options);
        for (const QVariantList& row :
             Rows(*this, QStringLiteral("SELECT CODE,PROPHAVINGOBJECT FROM EXTOBJECTPROXY WHERE PARTOF=:ID"),
                  {{"ID", proxy}})) {
            const int reference = Int(row.at(1));
            xmlNodePtr link = Append(element, "link");
            Attr(link, "code", row.at(0).toString());
            Attr(link, "reference", QString::number(reference));
            // The link is in the document in any case, but a binding object is made only when the
            // reference still leads to an object of the right class.
            if (TPropHavingObject* object = Object<TPropHavingObject>(reference)) {
                auto* binding = New<TBinding1C>();
                binding->SetLibrary1C(library);
                binding->SetCode(row.at(0).toString());
                binding->SetPropHavingObject(object);
                binding->SetName(object->GetDisplayValue());
            }
        }
    }

    void ApplyLibraryProperties(xmlNodePtr element, const QString& text, TLibrary1C* library, int& options) {
        // The description holds the 1C connection string with its password.
        TraceMasked(text);
        TXMLElement doc;
        // A description that is not well-formed XML stops the patch, so its connection data is not
        // lost when the old rows go.
        try {
            doc.LoadXML(text);
        } catch (const EXMLError& e) {
            throw EPatchError(QStringLiteral("Описание библиотеки 1С «%1» не прочитано: %2")
                                  .arg(library->GetName(), e.Text()));
        }
        const QList<xmlNodePtr> connection = doc.SelectNodes(QStringLiteral("/Properties/ConnectionString"));
        if (!connection.isEmpty()) {
            // File mode is the assumption until a line says otherwise. The last File or Srvr line
            // with a value decides: "File=" followed by "Srvr=host" ends in server mode, since the
            // empty File line changes nothing.
            bool fileMode = true;
            for (const QString& rawLine : GetXMLNodeText(connection.first()).split(QLatin1Char('\n'))) {
                const QString line = QString(rawLine).remove(QLatin1Char('\r'));
                // Only the first equals sign divides, so a value may contain more of them. A line
                // without one is a name with an empty value.
                const int eq = line.indexOf(QLatin1Char('='));
                const QString name = eq < 0 ? line : line.left(eq);
                const QString value = eq < 0 ? QString() : line.mid(eq + 1);
                if (Same(name, "Com")) {
                    Param(element, "automationServer", value);
                    library->SetAutomationServer(value);
                } else if (Same(name, "File")) {
                    // The parameter is written even when empty, while the object and the mode
                    // change only for a real value. The Srvr branch works the same way.
                    Param(element, "folderName", value);
                    if (!value.isEmpty()) {
                        library->SetFolderName(value);
                        fileMode = true;
                    }
                } else if (Same(name, "Srvr")) {
                    Param(element, "serverName", value);
                    if (!value.isEmpty()) {
                        library->SetServerName(value);
                        fileMode = false;
                    }
                } else if (Same(name, "Ref")) {
                    Param(element, "ref", value);
                    library->SetRef(value);
                } else if (Same(name, "Ctlg")) {
                    Param(element, "catalog", value);
                    library->SetCatalogName(value);
                } else if (Same(name, "IBType")) {
                    // A number that is not whole would stop every later upgrade attempt: it counts as 0.
                    bool ok = false;
                    // Spaces around the number are allowed: " 2 " gives 2. "2.5" and an empty
                    // value fail and lead to the trace below.
                    int configuration = value.trimmed().toInt(&ok);
                    if (!ok) {
                        Trace(QStringLiteral(
                                  "Библиотека 1С «%1»: тип информационной базы «%2» не число, взят 0")
                                  .arg(library->GetName(), value));
                        configuration = 0;
                    }
                    Param(element, "configuration", QString::number(configuration));
                    library->SetConfiguration(configuration);
                } else if (Same(name, "CmsType")) {
                    // The two keys are tested in opposite ways: CmsType sets its bit only for "1",
                    // ImpCodes for anything but "0", an empty value included. CmsType=1 and
                    // ImpCodes=0 in file mode give 2 + 8 = 10.
                    if (value == QLatin1String("1"))
                        options |= 2;
                } else if (Same(name, "ImpCodes")) {
                    if (value != QLatin1String("0"))
                        options |= 4;
                }
            }
            // Decided after all lines, since a later line can still change the mode. A description
            // without a ConnectionString element does not get here and leaves the options at 0.
            if (fileMode)
                options |= 8;
        }
        const QList<xmlNodePtr> mapping =
            doc.SelectNodes(QStringLiteral("/Properties/TableOfComplianceProps"));
        if (!mapping.isEmpty()) {
            library->SetAttributeMapping(ConvertComplianceMapping(GetXMLNodeText(mapping.first())));
            Trace(QStringLiteral("*** attributeMapping: ") + library->GetAttributeMapping());
        }
    }

    void MigrateDesignationPatternMasks() {
        // No row is no list; a read the catalogue refused fails the patch, as a list taken for none would
        // never be moved.
        const int description = Int(
            patchsql::First(*this, QStringLiteral("SELECT BOLD_ID FROM DESCRIPTION WHERE OWNER_ID=-123456")));
        if (TDescription* d = Object<TDescription>(description)) {
            // One line is one mask. Splitting at the line feed and removing the carriage return
            // makes both kinds of line ending give the same masks.
            for (const QString& line : QString::fromUtf8(d->GetStrings()).split(QLatin1Char('\n'))) {
                auto* mask = New<TDesignationPatternMask>();
                mask->SetValue(QString(line).remove(QLatin1Char('\r')));
            }
            // After the objects, in the patch's transaction: a failed commit keeps the row. Its identity
            // row goes with it, or the catalogue would keep an object without data.
            Exec(*this, QStringLiteral("DELETE FROM DESCRIPTION WHERE OWNER_ID=-123456"));
            Exec(*this, QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=:ID"), {{"ID", description}});
            return;
        }
        for (const QVariantList& row : UserRows(
                 QStringLiteral("SELECT CONFIGKEY_1.ID FROM CONFIGKEY INNER JOIN CONFIGKEY CONFIGKEY_1 ON "
                                "CONFIGKEY.BOLD_ID=CONFIGKEY_1.PARTOF WHERE (CONFIGKEY.ID=:p1) AND "
                                "(CONFIGKEY.USERCONFIG=:p0)"),
                 QStringLiteral("designationPatternMasks")))
            New<TDesignationPatternMask>()->SetValue(row.at(0).toString());
    }

    void DropLegacySettings() {
        // Type numbers with the table that holds their rows. A null means there is no table to
        // drop for that type, only identity and type rows to delete.
        static const std::pair<int, const char*> types[] = {{902, nullptr},
                                                            {133, "CLASSIFICATIONDISPATCHER"},
                                                            {132, "CLASSIFICATIONFILTER"},
                                                            {130, "CLASSIFICATIONLIBRARY"},
                                                            {131, "CLASSIFICATIONROUTINE"},
                                                            {105, "CONFIGKEY"},
                                                            {905, nullptr},
                                                            {901, nullptr},
                                                            {903, nullptr},
                                                            {904, nullptr},
                                                            {117, "PROPDEFFILTER"},
                                                            {610, "PROPDEFFILTERITEM"},
                                                            {799, nullptr},
                                                            {800, "RCMANAGER"},
                                                            {801, "RCMODULE"},
                                                            {802, "RCOBJECT"},
                                                            {803, "RCCOMMITED"},
                                                            {93, "SELELEMENT"},
                                                            {95, nullptr},
                                                            {94, nullptr},
                                                            {96, "SELROOT"},
                                                            {116, "USERCONFIG"}};
        // For 105, the objects of that type leave BOLD_OBJECT, the type leaves BOLD_TYPE and
        // CONFIGKEY is dropped. For 132 the objects and the table go as well, but the type row
        // stays. The builders read several of these tables for each user, so this must not run
        // before the last one is done.
        for (const auto& [type, table] : types) {
            Exec(*this, QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_TYPE=:TYPE"), {{"TYPE", type}});
            // The classification types stand in the current type list (the run has just written it):
            // an upgraded catalogue keeps them as a new one has them.
            if (type < 130 || type > 133)
                Exec(*this, QStringLiteral("DELETE FROM BOLD_TYPE WHERE BOLD_TYPE=:TYPE"), {{"TYPE", type}});
            if (table)
                Editor().DropTable(QString::fromLatin1(table));
        }
    }

    // The BOLD_ID of the current USERCONFIG row, used as :p0 in the queries. It has to change
    // together with userId_, or one user's rows would end up in another's document.
    int user_ = 0;
    // The text ID of the same row. It names the stored document and the user's secrets, finds the
    // favourites root and appears in the messages.
    QString userId_;
    int elements_ = 0;
    // Stays null as long as the object space supplies a storage; otherwise it is owned here until
    // the patch object is destroyed.
    std::unique_ptr<TFolderTransientStorage> defaultStorage_;
};

} // namespace

QString ConvertComplianceMapping(const QString& text) {
    // A text that begins with a digit counts as converted already and is returned unchanged, as is
    // an empty one. The result itself begins with 0, so a second call does no harm.
    if (text.isEmpty() || text.at(0).isDigit())
        return text;
    QString out = QStringLiteral("0,");
    for (int i = 0; i < text.size(); ++i) {
        out += text.at(i);
        // Each entry gets a leading "0,", but nothing is added after a semicolon that ends the
        // text: "a=b;c=d;" becomes "0,a=b;0,c=d;".
        if (text.at(i) == QLatin1Char(';') && i + 1 < text.size())
            out += QStringLiteral("0,");
    }
    return out;
}

// Has to be called before the patch runs to have any effect on it. An empty function restores the
// reading through GetDescriptionPlainText.
void SetMigrationPlainText(std::function<QString(TBusinessClassesRoot*)> plainText) {
    PlainTextProvider() = std::move(plainText);
}

// The mask table patch is registered apart from the migration that fills the table, each under its
// own name.
void RegisterQorTransientSettings() {
    RegisterPatchClass(MakePatchClass<T40TransientSettings0>(QStringLiteral("T40TransientSettings0"), {}, 1));
    RegisterPatchClass(MakePatchClass<T40TransientSettings>(QStringLiteral("T40TransientSettings"),
                                                            QStringLiteral("Пользовательские настройки"), 1));
}
