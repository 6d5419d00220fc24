// The favourites window over the demo catalogue: adding with the duplicate check, excluding, the
// command states, picking, locating, drag and drop, export and import, and what the catalogue window
// does with its favourites window.
#include "Client/base/DialogService.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/favourites/MsgLoadFavorites.h"
#include "Client/catalogue/favourites/SelFolderEditor.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/contexts/ContextObjects.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/TreeElementLocator.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/FullDisk.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/catalogue/app/AppHarness.h"
#include "testsupport/ui/BarCommands.h"
#include "testsupport/ui/ShownText.h"

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>
#include <optional>

namespace {

// A window that answers the broadcast command, as a selecting window does.
class TCommandTaker : public TManagedForm, public IFormCommandTarget {
public:
    // The reply handed back to the sender of a broadcast. It starts as false, so a fresh taker
    // refuses what it is offered until a test sets it to true.
    bool answer = false;
    QStringList taken;
    // The command is recorded before the reply is given, so a refused command shows up in the list
    // too and a test can tell "not offered" from "offered and refused".
    bool ExecuteCommand(const QString& command) override {
        taken << command;
        return answer;
    }
};

// The fixture gives each test a freshly opened catalogue window, the favourites window that
// belongs to it, an empty favourites root and four known catalogue objects to refer to. Tests fill
// the root directly through AddTo and AddFolder, bring the tree view up to date with
// SelectInFavorites, and then drive the window through its actions. Messages and file choices go
// through the inherited dialogs object, where the answers are queued before the command that asks.
class FavoritesTest : public CatalogueWindowTest {
protected:
    // The order matters: the base set-up comes first, the location services must be installed
    // before the window opens, and the favourites window is looked up from the opened form. The
    // fatal assertions matter as well, because a failed one in SetUp keeps the test body from
    // running, so the tests use these pointers without checking them again.
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        // As the program's start: the favourites of the settings file read their locations back.
        InstallLocationServices();
        ASSERT_NE(OpenWindow(), nullptr);
        favorites = FavoritesOfClient(form);
        ASSERT_NE(favorites.data(), nullptr) << "the catalogue window made its favourites window";
        favorites->SetObjectSpace(space);
        ASSERT_NE(Root(), nullptr);
        // The root is emptied before each test because the tests compare exact part counts and
        // whole tree texts; anything already among the favourites would shift them.
        ClearRoot();
        steel20 = Named<TMaterial>("Сталь 20");
        d16 = Named<TMaterial>("Д16");
        // The exact class name is compared besides the name, so an object of a derived class with
        // the same name is not taken. There is no break: with several matches the last one found
        // would stay.
        for (TGOST* g : extentOf<TGOST>(System()))
            if (g->GetName() == QStringLiteral("ГОСТ 1050-2013") &&
                g->classInfo()->name == QLatin1String("GOST"))
                gost1050 = g;
        // The condition on instance keeps the first match. The test is on a prefix, so the rest of
        // the name, whatever follows "Круг 20", does not matter to the tests.
        for (TSortamentEx* i : extentOf<TSortamentEx>(System()))
            if (!instance && i->GetName().startsWith(QStringLiteral("Круг 20")))
                instance = i;
        ASSERT_TRUE(steel20 && d16 && gost1050 && instance);
    }
    void TearDown() override {
        // The pointer is null here when a test has deleted the catalogue window together with its
        // favourites, hence the check before hiding.
        if (favorites)
            favorites->hide();
        CatalogueWindowTest::TearDown();
    }

    osys::ObjectSpace& System() { return *space->GetSystem(); }
    // Gives the first object of the class whose name is exactly equal, or null when there is none.
    // The result is owned by the object space, so callers must not delete it. SetUp asserts on its
    // results, while the screenshot test simply leaves out what was not found.
    template <class T> T* Named(const char* name) {
        for (T* o : extentOf<T>(System()))
            if (o->GetName() == QString::fromUtf8(name))
                return o;
        return nullptr;
    }
    TSelElement* Root() { return favorites->Root(); }
    // Deletes the first part again and again instead of iterating, since each deletion changes the
    // list being walked. The loop relies on a deleted part leaving its parent's list at once. The
    // tree view is redisplayed at the end so that it does not keep nodes for the deleted elements.
    void ClearRoot() {
        while (Root()->GetParts().Count() > 0)
            (*Root()->GetParts().begin())->deleteObject();
        favorites->Tree()->DisplayAll();
    }
    QAction* A(const char* name) { return favorites->Action(QString::fromLatin1(name)); }
    QAction* C(const char* name) { return form->Action(QString::fromLatin1(name)); }
    // Adds straight to the given folder, past the window's AddReferenceText. There is therefore no
    // duplicate check, no question and no dependence on the current folder, which makes it fit for
    // preparing a state, including one with duplicates.
    TSelReference* AddTo(TSelElement* folder, osys::Object* object) {
        return folder->AddReference(GetObjectLocationText(object));
    }
    // The tree as text: "name" per element, parts in brackets, in the tree's own order.
    QString TreeText(TSelElement* element) {
        // Builds the text depth first: each part gives "F:" for a folder or "R:" for anything
        // else, its display value, and its own parts in brackets. A folder "Стали" with one
        // reference gives "F:Стали[R:name]". References are descended into as well, since they can
        // hold parts of their own.
        QStringList parts;
        for (TSelElement* part : element->GetParts()) {
            QString text = (dynamic_cast<TSelFolder*>(part) ? QStringLiteral("F:") : QStringLiteral("R:")) +
                           part->GetDisplayValue();
            if (part->GetParts().Count() > 0)
                text += QStringLiteral("[%1]").arg(TreeText(part));
            parts << text;
        }
        // Sorting makes the result independent of the order in which parts were added, so a tree
        // that was exported and read back can be compared as one string. Inner levels are already
        // sorted by the recursive call, and folders come before references because "F" sorts
        // before "R".
        parts.sort();
        return parts.join(QLatin1Char(','));
    }
    // A sample with its @key@ names replaced by the objects' location texts, written to the temp folder.
    QString Sample(const char* name) {
        QFile in(QStringLiteral(VD_FAVORITES_SAMPLES "/") + QString::fromLatin1(name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name;
        QString text = QString::fromUtf8(in.readAll());
        // The location texts are escaped because they land inside XML element text; a raw "<" or
        // "&" in one would change the structure of the sample and the import would be testing
        // something else.
        text.replace(QStringLiteral("@steel20@"), GetObjectLocationText(steel20).toHtmlEscaped());
        text.replace(QStringLiteral("@gost1050@"), GetObjectLocationText(gost1050).toHtmlEscaped());
        text.replace(QStringLiteral("@round20@"), GetObjectLocationText(instance).toHtmlEscaped());
        return Write(QString::fromLatin1(name), text.toUtf8());
    }
    // Writes into the test's temporary folder and returns the full path. The file is closed when
    // the function ends, so its bytes are on disk before the caller opens it. An existing file of
    // that name is truncated, which lets the table tests reuse one name for every row.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = temp.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return path;
    }
    // Selects the element's node in the favourites tree.
    void SelectInFavorites(TSelElement* element) {
        // The three steps depend on each other: the tree is refreshed so that elements added
        // directly to the object space get nodes, then the node is selected, then the command
        // states are computed for that selection. Without the last call a test could read the
        // states of the previous selection.
        favorites->Tree()->DisplayAll();
        favorites->SelectElement(element);
        favorites->UpdateActions();
    }

    // A guarded pointer, because the window belongs to the catalogue window and can go before the
    // test ends; it then reads as null, which TearDown and the test of the window's lifetime rely
    // on.
    QPointer<TfrmFavorites> favorites;
    TMaterial* steel20 = nullptr;
    TMaterial* d16 = nullptr;
    TGOST* gost1050 = nullptr;
    TSortamentEx* instance = nullptr;
    // One folder per test, removed with its contents when the fixture is destroyed, so files of
    // one test cannot be seen by another.
    QTemporaryDir temp;
};

// ---- Adding ----------------------------------------------------------------------------------------

// A folder that already holds a reference to the object: mode 1 refuses silently, mode 2 asks and
// goes on only on Yes, any other mode adds a second reference.
TEST_F(FavoritesTest, DuplicateModes) {
    const struct {
        const char* label;
        int mode;
        int answer; // 0: no question expected
        bool added;
    } rows[] = {
        {"mode 1", 1, 0, false}, {"mode 2, Yes", 2, mrYes, true}, {"mode 2, No", 2, mrNo, false},
        {"mode 0", 0, 0, true},  {"mode 5", 5, 0, true},
    };
    for (const auto& r : rows) {
        ClearRoot();
        dialogs.Clear();
        // Every row starts with exactly one reference to the object, so the count afterwards tells
        // the outcome: 1 when the second was refused, 2 when it was added.
        AddTo(Root(), steel20);
        // An answer is queued just for the rows that expect a question; for the others the check
        // below is that no message appeared at all.
        if (r.answer)
            dialogs.Answer(r.answer);
        TSelReference* made = favorites->AddReferenceText(GetObjectLocationText(steel20), r.mode);
        EXPECT_EQ(made != nullptr, r.added) << r.label;
        EXPECT_EQ(Root()->GetParts().Count(), r.added ? 2 : 1) << r.label;
        if (r.answer) {
            ASSERT_EQ(dialogs.MessageTexts().size(), 1) << r.label;
            EXPECT_EQ(dialogs.MessageTexts()[0],
                      QStringLiteral("Внимание !\nОбъект \"%1\" уже включен в данный раздел\nДублировать?")
                          .arg(steel20->GetDisplayValue()));
        } else {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << r.label;
        }
    }
    // Another object in the same folder is no duplicate; a missing location adds nothing.
    dialogs.Clear();
    // The loop has left two references to the other material in the root. Mode 2 would ask about a
    // duplicate, so the silence here shows that the comparison is made by object and not by the
    // folder being non-empty.
    EXPECT_NE(favorites->AddReferenceText(GetObjectLocationText(d16), 2), nullptr);
    EXPECT_EQ(favorites->AddReferenceText(QStringLiteral("0Material:P999999"), 2), nullptr);
    EXPECT_EQ(favorites->AddReferenceText(QString(), 2), nullptr);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// The current folder: the selected element while the window is shown (a reference takes parts too),
// the root when it is hidden or nothing is selected; the reference gets the object and its text.
TEST_F(FavoritesTest, AddReferenceGoesToTheCurrentFolder) {
    TSelFolder* folder = Root()->AddFolder(QStringLiteral("Папка"));
    favorites->show();
    SelectInFavorites(folder);
    TSelReference* reference = favorites->AddReferenceText(GetObjectLocationText(steel20), 2);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetPartOf(), folder);
    EXPECT_EQ(reference->GetRefObject(), steel20);
    // Reads the stored name back as a location, to show that the name alone is enough to find the
    // object again; this is what makes a reference survive being saved as text.
    EXPECT_EQ(TLocationObject::CreateFromText(reference->GetName(), &System())->GetTarget(), steel20);
    // The folder stays selected in the tree, so the only thing that changes for the second
    // reference is the visibility of the window.
    favorites->hide();
    TSelReference* second = favorites->AddReferenceText(GetObjectLocationText(d16), 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetPartOf(), Root()) << "a hidden window adds to the root";
}

// ---- Excluding -------------------------------------------------------------------------------------

TEST_F(FavoritesTest, ExcludeAsksOnceOrWithCountsAndDeletesFromTheLast) {
    favorites->show();
    TSelReference* single = AddTo(Root(), d16);
    SelectInFavorites(single);
    ASSERT_TRUE(A("ActionExclude")->isEnabled());
    dialogs.Answer(mrNo);
    A("ActionExclude")->trigger();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(dialogs.MessageTexts()[0],
              QStringLiteral("Исключить объект \"%1\" из избранного?").arg(single->GetDisplayValue()));
    // After a refusal the reference must still exist. It also stays in the root as a bystander for
    // the second half, where deleting a folder must not touch it.
    EXPECT_FALSE(single->isDeleted()) << "No keeps it";

    dialogs.Clear();
    TSelFolder* folder = Root()->AddFolder(QStringLiteral("Папка"));
    TSelReference* a = AddTo(folder, steel20);
    TSelFolder* inner = folder->AddFolder(QStringLiteral("Внутри"));
    TSelReference* b = AddTo(inner, gost1050);
    // Only the outer folder is selected. The expected counts include the selection itself: the
    // outer and the inner folder make two groups, and the material in the one and the document in
    // the other make two objects.
    SelectInFavorites(folder);
    dialogs.Answer(mrYes);
    A("ActionExclude")->trigger();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(
        dialogs.MessageTexts()[0],
        QStringLiteral("Внимание!\nИз избранного будут исключены:\nгрупп (2), объектов (2)\nИсключить?"));
    EXPECT_EQ(dialogs.Asked()[0].DialogType, mtWarning);
    for (osys::Object* o : std::initializer_list<osys::Object*>{folder, a, inner, b})
        EXPECT_TRUE(o->isDeleted());
    EXPECT_FALSE(single->isDeleted());
    EXPECT_EQ(Root()->GetParts().Count(), 1);
}

// ---- Command states --------------------------------------------------------------------------------

// The selection × the mode bits × the allowed kinds × the locate callback.
TEST_F(FavoritesTest, CommandStates) {
    TSelFolder* folder = Root()->AddFolder(QStringLiteral("Папка"));
    TSelReference* material = AddTo(Root(), steel20);
    TSelReference* document = AddTo(Root(), gost1050);
    TSelReference* sortamentEx = AddTo(Root(), instance);
    // The location text is well formed but leads to no object, so the reference exists without a
    // target. It can still be excluded, while selecting, locating and copying stay disabled.
    TSelReference* missing = Root()->AddReference(QStringLiteral("0Material:P999999"));
    // A material a category the user may not view holds: its reference is not enabled.
    auto* closed = static_cast<TAdmCategory*>(System().create(QStringLiteral("AdmCategory")));
    closed->SetName(QStringLiteral("Закрытые"));
    closed->GetHavingObject().Add(d16);
    closed->SetIsNew(false); // a category is open to the user who made it
    // Held in an optional so that the restriction can be lifted in the middle of the test by
    // reset, while the category and the material in it remain.
    std::optional<testsupport::ScopedRights> hiddenByCategory(
        std::vector<testsupport::ScopedRights::TAsk>{{closed->GetBoldID(), TdmAdmin::akView}});
    // Checks the premise: if the category did not really hide the material, the rows for the
    // hidden reference would be testing an ordinary one.
    ASSERT_FALSE(d16->GetCategoriesPermited());
    TSelReference* hidden = AddTo(Root(), d16);
    // A leaf of an outside classifier whose routine is not in use: not enabled either.
    auto* leaf = static_cast<TClassificationLeaf*>(System().create(QStringLiteral("ClassificationLeaf")));
    leaf->SetExtKey(QStringLiteral("ZZZ17"));
    // The reference is first made with the location of an ordinary material and then pointed at
    // the leaf, so the states checked later come from the object it refers to and not from the
    // text it was created with.
    TSelReference* classifierLeaf = Root()->AddReference(GetObjectLocationText(steel20));
    classifierLeaf->SetRefObject(leaf);
    // Copies the default kinds, clears flag 1 on all of them and sets it again on the material and
    // on the document's actual class. An instance is thereby left out, which gives the row
    // "instance under two kinds" its disabled selection. The options below receive a bare pointer,
    // so this copy has to live as long as they are in use.
    std::unique_ptr<TAPIElements> twoKinds = TAPIElements::CreateCopy(DefaultObjectKinds());
    twoKinds->SetFlagAll(1, false);
    twoKinds->FindByClass(QStringLiteral("Material"))->SetFlag(1, true);
    twoKinds->FindByClass(document->GetRefObject()->classInfo()->name)->SetFlag(1, true);
    favorites->show();

    // The order of these values is the order of the array "selected" in the loop below, which is
    // indexed with them: None is 0 and gives null, Leaf is 7 and gives classifierLeaf. A new value
    // needs its entry at the same place there.
    enum Sel { None, Folder, Material, Document, Instance, Missing, Hidden, Leaf };
    // How to read the rows: with mode 1 or 3 the select command is shown and copy is hidden, with
    // mode 0 it is the other way round. Locate is visible exactly where a callback is set. Rename
    // is enabled for the folder alone, exclude for everything except an empty selection, and the
    // designation for the two instance rows.
    const struct {
        const char* label;
        Sel selection;
        int mode;
        bool restricted;
        bool locate;
        // select visible/enabled, locate visible/enabled, rename, exclude, copy visible/enabled, designation
        bool selectShown, selectOn, locateShown, locateOn, rename, exclude, copyShown, copyOn, designation;
    } rows[] = {
        {"nothing selected", None, 3, false, true, true, false, true, false, false, false, false, false,
         false},
        {"folder", Folder, 3, false, true, true, false, true, false, true, true, false, false, false},
        {"material, selecting", Material, 3, false, true, true, true, true, true, false, true, false, false,
         false},
        {"material, not selecting", Material, 0, false, true, false, false, true, true, false, true, true,
         false, false},
        {"material, no locate", Material, 1, false, false, true, true, false, false, false, true, false,
         false, false},
        {"document under two kinds", Document, 1, true, true, true, true, true, true, false, true, false,
         false, false},
        {"instance under two kinds", Instance, 1, true, true, true, false, true, true, false, true, false,
         false, true},
        {"instance, any kind", Instance, 0, false, true, false, false, true, true, false, true, true, true,
         true},
        {"missing object", Missing, 3, false, true, true, false, true, false, false, true, false, false,
         false},
        {"not permitted, selecting", Hidden, 3, false, true, true, false, true, false, false, true, false,
         false, false},
        {"not permitted", Hidden, 0, false, true, false, false, true, false, false, true, true, false, false},
        {"classifier leaf not in use", Leaf, 1, false, true, true, false, true, false, false, true, false,
         false, false},
        {"classifier leaf, not selecting", Leaf, 0, false, true, false, false, true, false, false, true, true,
         false, false},
    };
    for (const auto& r : rows) {
        TFavoritesOptions options;
        // The options are initialised anew for every row, so nothing set by an earlier row, such
        // as the callback or the allowed kinds, carries over to the next.
        InitFavoritesOptions(options);
        options.Mode = r.mode;
        options.AllowedClasses = r.restricted ? twoKinds.get() : nullptr;
        if (r.locate)
            options.OnLocate = [](const QString&, int) { return false; };
        favorites->SetOptions(options);
        TSelElement* selected[] = {nullptr,     folder,  material, document,
                                   sortamentEx, missing, hidden,   classifierLeaf};
        if (selected[r.selection]) {
            SelectInFavorites(selected[r.selection]);
        } else {
            // Clearing the selection leaves the view's current index where it was, so that is
            // reset separately; otherwise the element of an earlier row could still count as the
            // current one.
            favorites->Tree()->clearSelection();
            favorites->Tree()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
            favorites->UpdateActions();
        }
        EXPECT_EQ(A("ActionSelect")->isVisible(), r.selectShown) << r.label;
        EXPECT_EQ(A("ActionSelect")->isEnabled(), r.selectOn) << r.label;
        EXPECT_EQ(A("ActionLocate")->isVisible(), r.locateShown) << r.label;
        EXPECT_EQ(A("ActionLocate")->isEnabled(), r.locateOn) << r.label;
        EXPECT_EQ(A("ActionRename")->isEnabled(), r.rename) << r.label;
        EXPECT_EQ(A("ActionExclude")->isEnabled(), r.exclude) << r.label;
        EXPECT_EQ(A("ActionCopy")->isVisible(), r.copyShown) << r.label;
        EXPECT_EQ(A("ActionCopy")->isEnabled(), r.copyOn) << r.label;
        EXPECT_EQ(A("ActionDesignationImage")->isEnabled(), r.designation) << r.label;
        EXPECT_TRUE(A("ActionNewFolder")->isEnabled()) << r.label;
        EXPECT_TRUE(A("ActionExport")->isEnabled()) << r.label;
    }
    // What is not enabled shows the hidden picture and no name; an enabled material its own picture.
    const auto node = [this](TSelElement* element) {
        SelectInFavorites(element);
        return favorites->Tree()->GetSelected();
    };
    for (TSelElement* element : {hidden, classifierLeaf}) {
        const TBoldTreeNode shown = node(element);
        ASSERT_EQ(shown.Object(), element);
        EXPECT_EQ(shown.ImageIndex(), 20);
        EXPECT_EQ(shown.Text(), QStringLiteral("[Объект недоступен]"));
    }
    EXPECT_EQ(node(material).ImageIndex(), 11);
    // From here on the category no longer restricts the user, so the checks that follow depend on
    // the material's applicability and the execute right alone.
    hiddenByCategory.reset();
    // A material that is not applicable needs the execute right on row 27.
    auto* unused = static_cast<TMaterial*>(System().create(QStringLiteral("Material")));
    unused->SetName(QStringLiteral("Неприменяемый"));
    unused->SetAbility(0);
    unused->SetPartOf(steel20->GetPartOf());
    ASSERT_FALSE(unused->GetAbilited());
    TSelReference* notApplicable = AddTo(Root(), unused);
    TFavoritesOptions options;
    InitFavoritesOptions(options);
    favorites->SetOptions(options);
    SelectInFavorites(notApplicable);
    TdmAdmin& admin = TdmAdmin::Instance() ? *TdmAdmin::Instance() : TdmAdmin::Create();
    // The rights source is swapped for one that refuses everything, and the earlier one is kept
    // for putting back. The state seen in between is saved in a variable and checked after the
    // restoration, so the replaced source is in force for as short a time as possible.
    const auto previous = admin.SetRightsSource([](int, int) { return false; });
    // The command states are computed when asked for, so an update is needed after each change of
    // the rights source for the action to reflect it.
    favorites->UpdateActions();
    const bool refused = !A("ActionSelect")->isEnabled();
    admin.SetRightsSource(previous);
    favorites->UpdateActions();
    EXPECT_TRUE(refused) << "without the right";
    EXPECT_TRUE(A("ActionSelect")->isEnabled()) << "with it";
    // An empty root offers no export.
    ClearRoot();
    favorites->UpdateActions();
    EXPECT_FALSE(A("ActionExport")->isEnabled());
    EXPECT_TRUE(A("ActionImport")->isEnabled());
}

// ---- Picking and locating --------------------------------------------------------------------------

TEST_F(FavoritesTest, SelectModalAnswersTheChosenReference) {
    TSelReference* reference = AddTo(Root(), steel20);
    TFavoritesOptions options;
    InitFavoritesOptions(options);
    // The window made by SelectModal gets the fixture's object space, which is why the reference
    // added above can be selected in it.
    options.ObjectSpace = space;
    bool ran = false;
    QPointer<TfrmFavorites> made;
    // The handler has to be armed before the call, because SelectModal runs its own event loop and
    // does not return until the dialog is closed. The guarded pointer filled here outlives the
    // dialog and shows afterwards that it was destroyed.
    WhenModal(
        [&](QDialog* d) {
            made = qobject_cast<TfrmFavorites*>(d);
            ASSERT_NE(made.data(), nullptr);
            made->SelectElement(reference);
            made->UpdateActions();
            ASSERT_TRUE(made->Action("ActionSelect")->isEnabled());
            // The choice is made by Ctrl+Return in the tree and not by triggering the action, so
            // the shortcut is covered along with the result.
            QTest::keyClick(made->Tree(), Qt::Key_Return, Qt::ControlModifier);
        },
        &ran);
    EXPECT_EQ(SelectModal(nullptr, options), reference->GetName());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(made.isNull()) << "the window it made is freed";

    // Closed without choosing: nothing.
    WhenModal([](QDialog* d) { d->close(); }, &ran);
    EXPECT_EQ(SelectModal(nullptr, options), QString());

    // The pickers' slot: the kinds they allow, the mode, their window.
    ASSERT_TRUE(ClientServices().SelectFavorite);
    // Only the document class keeps flag 1, so the material reference must leave the select
    // command disabled. The dialog is then closed and the slot answers an empty text. The later
    // call passes null for the kinds, and the same reference can be chosen.
    std::unique_ptr<TAPIElements> documentsOnly = TAPIElements::CreateCopy(DefaultObjectKinds());
    documentsOnly->SetFlagAll(1, false);
    documentsOnly->FindByClass(QStringLiteral("GOST"))->SetFlag(1, true);
    bool refused = false;
    WhenModal(
        [&](QDialog* d) {
            auto* picker = qobject_cast<TfrmFavorites*>(d);
            picker->SelectElement(reference);
            picker->UpdateActions();
            refused = !picker->Action("ActionSelect")->isEnabled();
            d->close();
        },
        &ran);
    EXPECT_EQ(ClientServices().SelectFavorite(documentsOnly.get(), 3, form), QString());
    EXPECT_TRUE(refused) << "a material is not a kind the picker allows";
    WhenModal(
        [&](QDialog* d) {
            auto* picker = qobject_cast<TfrmFavorites*>(d);
            picker->SelectElement(reference);
            picker->UpdateActions();
            picker->Action("ActionSelect")->trigger();
        },
        &ran);
    EXPECT_EQ(ClientServices().SelectFavorite(nullptr, 3, form), reference->GetName());
}

// Without bit 1 the choice goes to the window that takes commands; the favourites close only when it
// took it.
TEST_F(FavoritesTest, SelectWithoutModalEndBroadcasts) {
    TSelReference* reference = AddTo(Root(), gost1050);
    // Merely existing is enough for this window to be offered the command: it is not shown and not
    // registered by the test. It refuses at first, then accepts after its answer is changed, and
    // the same action is triggered both times.
    TCommandTaker taker;
    TFavoritesOptions options;
    InitFavoritesOptions(options);
    // Mode 1 has bit 0, which shows the select command, but not bit 1, which would end a modal
    // choice.
    options.Mode = 1;
    favorites->SetOptions(options);
    favorites->show();
    SelectInFavorites(reference);
    A("ActionSelect")->trigger();
    EXPECT_EQ(taker.taken, QStringList{reference->GetName()});
    EXPECT_TRUE(favorites->isVisible()) << "refused: stays open";
    taker.answer = true;
    A("ActionSelect")->trigger();
    EXPECT_FALSE(favorites->isVisible());
}

TEST_F(FavoritesTest, LocateClosesTheOpenerOnlyWhileItLives) {
    TSelReference* reference = AddTo(Root(), steel20);
    QStringList located;
    auto opener = std::make_unique<QWidget>();
    opener->show();
    TFavoritesOptions options;
    InitFavoritesOptions(options);
    // Mode 4 sets bit 2 alone: a successful locate closes the favourites and also the window given
    // as the opener.
    options.Mode = 4;
    // Records the flags and the location text together, so one comparison checks both; the
    // expected entry is "7 " followed by the reference's name. Returning true reports that the
    // object was found.
    options.OnLocate = [&located](const QString& text, int flags) {
        located << QStringLiteral("%1 %2").arg(flags).arg(text);
        return true;
    };
    options.OwnerWindow = opener.get();
    favorites->SetOptions(options);
    favorites->show();
    SelectInFavorites(reference);
    // The user's double click on the node runs the command.
    const QRect rect = favorites->Tree()->visualRect(favorites->Tree()->currentIndex());
    DoubleClick(favorites->Tree()->viewport(), rect.center());
    EXPECT_EQ(located, QStringList{"7 " + reference->GetName()});
    EXPECT_FALSE(favorites->isVisible());
    EXPECT_FALSE(opener->isVisible()) << "mode bit 2 closes the opener";

    // The opener is gone before the locate: nothing is called on it.
    opener.reset();
    favorites->show();
    SelectInFavorites(reference);
    A("ActionLocate")->trigger();
    EXPECT_EQ(located.size(), 2);
    EXPECT_FALSE(favorites->isVisible());
}

// ---- Drag and drop ---------------------------------------------------------------------------------

TEST_F(FavoritesTest, DragFromTheCatalogueAndMovesInsideTheTree) {
    // A drag started on a catalogue node carries that node's location.
    ASSERT_TRUE(TAbsTreeElementTreeViewManager::LocateNode(form->Tree("btvMaterial"), steel20, false));
    form->ShowSheet(form->Tree("btvMaterial")->parentWidget());
    QCoreApplication::processEvents();
    // The drag data is taken directly instead of simulating mouse movement. The caller owns it,
    // and it is kept alive because the same data is dropped on the favourites further down.
    std::unique_ptr<QMimeData> data(form->Tree("btvMaterial")->CreateDragData());
    ASSERT_TRUE(data);
    const QString text = TLocationDragObject::LocationText(data.get());
    EXPECT_EQ(text, form->TreeZone()->GetLocation()->GetText());

    // Dropped on the favourites (off the nodes: the root), through the tree model's drop acceptance.
    osys::ObjectTreeModel* model = favorites->Tree()->GetBoldProperties();
    AddTo(Root(), steel20);
    favorites->Tree()->DisplayAll();
    // An invalid parent index with row and column -1 is how the model is told of a drop beside the
    // nodes; the reference then goes to the root. The root already holds the same material, so the
    // drop runs into the duplicate question and ends with two parts on Yes.
    EXPECT_TRUE(model->canDropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    dialogs.Answer(mrYes);
    EXPECT_TRUE(model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1) << "a dropped duplicate asks (mode 2)";
    EXPECT_EQ(Root()->GetParts().Count(), 2);

    // Inside the tree: a folder is not dropped on its own sub-folder or itself; a reference moves.
    ClearRoot();
    TSelFolder* outer = Root()->AddFolder(QStringLiteral("Внешняя"));
    TSelFolder* inner = outer->AddFolder(QStringLiteral("Внутренняя"));
    TSelReference* moving = AddTo(Root(), d16);
    favorites->show();
    SelectInFavorites(inner); // loads the nodes on the way
    // The drag data is made from the current element, so the element is selected first. The data
    // outlives the selection, which lets the test drop the folder's drag after other calls.
    auto drag = [&](TSelElement* element) {
        SelectInFavorites(element);
        return std::unique_ptr<QMimeData>(favorites->CreateDragData());
    };
    // The index is looked up at each use and not stored, because a model index is not valid across
    // changes to the model, and the drops below change it.
    auto nodeOf = [&](TSelElement* element) { return model->indexOf(element); };
    std::unique_ptr<QMimeData> outerDrag = drag(outer);
    EXPECT_FALSE(model->canDropMimeData(outerDrag.get(), Qt::MoveAction, -1, -1, nodeOf(inner)));
    EXPECT_FALSE(model->canDropMimeData(outerDrag.get(), Qt::MoveAction, -1, -1, nodeOf(outer)));
    // The drop is attempted even though the question before it was refused: the drop itself has to
    // reject a folder moved into its own sub-folder, which would cut both off from the root.
    EXPECT_FALSE(model->dropMimeData(outerDrag.get(), Qt::MoveAction, -1, -1, nodeOf(inner)));
    EXPECT_EQ(outer->GetPartOf(), Root());
    std::unique_ptr<QMimeData> referenceDrag = drag(moving);
    ASSERT_TRUE(model->canDropMimeData(referenceDrag.get(), Qt::MoveAction, -1, -1, nodeOf(inner)));
    EXPECT_TRUE(model->dropMimeData(referenceDrag.get(), Qt::MoveAction, -1, -1, nodeOf(inner)));
    EXPECT_EQ(moving->GetPartOf(), inner);
}

// ---- Export and import -----------------------------------------------------------------------------

TEST_F(FavoritesTest, ExportThenImportGivesTheSameTree) {
    TSelFolder* steels = Root()->AddFolder(QStringLiteral("Стали"));
    AddTo(steels, steel20);
    TSelFolder* inner = steels->AddFolder(QStringLiteral("Прокат"));
    AddTo(inner, instance);
    AddTo(Root(), gost1050);
    // The tree before the export, taken as sorted text, is the measure for both imports below:
    // once for the whole root and once for the contents of the new folder.
    const QString before = TreeText(Root());
    const QString file = temp.filePath(QStringLiteral("out.xml"));
    favorites->show();
    ASSERT_TRUE(A("ActionExport")->isEnabled());
    // The file name is queued before the command is triggered, as the export asks for it while it
    // runs.
    dialogs.AnswerFile(file);
    A("ActionExport")->trigger();
    ASSERT_TRUE(QFile::exists(file));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
        << bytes.left(80).toStdString();
    // The expected fragment fixes the form of the file: a folder's children are nested in its own
    // Object element after its name, and nothing is written between the tags. The non-ASCII name
    // is compared as UTF-8 bytes.
    EXPECT_TRUE(
        bytes.contains(QStringLiteral("<Favorites><Object><ClassName>SelFolder</ClassName><Name>Стали</Name>"
                                      "<Object><ClassName>SelReference</ClassName><Name>")
                           .toUtf8()))
        << bytes.toStdString();

    ClearRoot();
    // The root is empty now, so no load question is expected; no handler for one is armed.
    dialogs.AnswerFile(file);
    A("ActionImport")->trigger();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(TreeText(Root()), before);

    // Into a root that has parts, choice 1 with a name: a folder of that name takes the file.
    bool ran = false;
    WhenModal(
        [](QDialog* d) {
            auto* question = qobject_cast<TfrmMsgLoadFavorites*>(d);
            ASSERT_NE(question, nullptr);
            EXPECT_TRUE(question->ReplaceChoice()->isChecked());
            EXPECT_FALSE(question->NameEdit()->isEnabled());
            EXPECT_EQ(question->NameEdit()->text(), QStringLiteral("Новая папка"));
            // Replacing is preselected with the name field disabled, so the other choice has to be
            // taken before a name can be typed. The blanks and then the real name are entered as
            // keystrokes, so the OK button is seen changing as the user would see it.
            question->AddChoice()->setChecked(true);
            question->NameEdit()->clear();
            TypeText(question->NameEdit(), QStringLiteral("   "));
            EXPECT_FALSE(question->OkButton()->isEnabled()) << "blanks cannot be confirmed";
            TypeText(question->NameEdit(), QStringLiteral("Из файла "));
            EXPECT_TRUE(question->OkButton()->isEnabled());
            question->OkButton()->click();
        },
        &ran);
    dialogs.AnswerFile(file);
    A("ActionImport")->trigger();
    EXPECT_TRUE(ran);
    TSelFolder* added = nullptr;
    // The folder is searched by the name without the trailing blank that was typed. The root also
    // holds the parts from the first import, which is why the new folder is picked out by name and
    // not by position.
    for (TSelElement* part : Root()->GetParts())
        if (part->GetName() == QStringLiteral("Из файла"))
            added = dynamic_cast<TSelFolder*>(part);
    ASSERT_NE(added, nullptr) << "the name is trimmed";
    EXPECT_EQ(TreeText(added), before);
}

// A reference whose object moved since the export gets the object's present location text.
TEST_F(FavoritesTest, ImportRewritesTheLocationOfAMovedObject) {
    // Written when the instance belonged to a sortament that is gone since.
    auto key = [](osys::Object* o) { return GetObjectLocationText(o).section(QLatin1Char(':'), -1); };
    const QString stale =
        QStringLiteral("6;Sortament:Vgone;Material:%1^SortamentEx:%2").arg(key(steel20), key(instance));
    const QString file =
        Write(QStringLiteral("moved.xml"),
              QStringLiteral("<Favorites><Object><ClassName>SelReference</ClassName><Name>%1</Name>"
                             "</Object></Favorites>")
                  .arg(stale.toHtmlEscaped())
                  .toUtf8());
    // Calling ImportFile directly leaves out the file dialog; the path goes straight in.
    favorites->ImportFile(file);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    ASSERT_EQ(Root()->GetParts().Count(), 1);
    auto* reference = dynamic_cast<TSelReference*>(*Root()->GetParts().begin());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetRefObject(), instance);
    // The name must be the location as it is now and not the text from the file. Finding the
    // object alone would not show this, since the stale text was good enough to find it.
    EXPECT_EQ(reference->GetName(), GetObjectLocationText(instance));
}

// Each sample into an empty root, or over a present tree with choice 0: message, tree after.
TEST_F(FavoritesTest, ImportSamples) {
    const QString structure = QStringLiteral("Неправильная структура файла!\n%1");
    const QString missing = QStringLiteral(
        "Внимание!\nВ указанном файле содержатся ссылки на удаленные объекты.\nКоличество объектов: %1");
    const QString steel = QStringLiteral("R:") + steel20->GetDisplayValue();
    const QString doc = QStringLiteral("R:") + gost1050->GetDisplayValue();
    const QString inst = QStringLiteral("R:") + instance->GetDisplayValue();
    // The expected trees are written in the sorted form of TreeText. For nested.xml the arguments
    // are the document, the instance and the material in that order, so the text reads: folder
    // "Стали" holding folder "Прокат" with the instance, then the material, and beside it the
    // document.
    const struct {
        const char* file;
        bool replaceExisting; // a tree there first, choice 0
        const char* message;  // "structure", "missing 2", or none
        QString tree;         // after; "keep" for the tree as it was
    } rows[] = {
        {"nested.xml", false, nullptr, QStringLiteral("F:Стали[F:Прокат[%2],%3],%1").arg(doc, inst, steel)},
        {"lowercase.xml", false, nullptr, QStringLiteral("F:Стали[%1]").arg(steel)},
        {"extra-element.xml", false, "structure", QString()},
        {"truncated.xml", false, "structure", QString()},
        {"no-name.xml", false, "structure", QString()},
        {"empty.xml", false, nullptr, QString()},
        {"missing.xml", false, "missing 2", steel},
        {"under-references.xml", false, "missing 1",
         QStringLiteral("F:Папка[F:Под пропавшим,%1,%2[F:Под материалом]]").arg(doc, steel)},
        {"extra-element.xml", true, "structure", QStringLiteral("keep")},
        {"missing.xml", true, "question", steel},
    };
    for (const auto& r : rows) {
        ClearRoot();
        dialogs.Clear();
        if (r.replaceExisting)
            AddTo(Root()->AddFolder(QStringLiteral("Было")), d16);
        const QString kept = TreeText(Root());
        const QString path = Sample(r.file);
        const QString message = QString::fromLatin1(r.message ? r.message : "");
        // Over a present tree the question is answered OK; a file refused by the checks must not ask
        // it: a question shown then is rejected at once and noted. The check runs in the question's
        // own loop, or at the latest right after the import, when no question is up.
        auto asked = std::make_shared<bool>(false);
        // The flag is shared with the timer's callback, so it stays valid even if the callback
        // runs later than expected. The pointer is copied into the callback for the same reason.
        if (r.replaceExisting && message == QLatin1String("structure"))
            QTimer::singleShot(0, [asked] {
                if (auto* q = qobject_cast<TfrmMsgLoadFavorites*>(QApplication::activeModalWidget())) {
                    *asked = true;
                    q->reject();
                }
            });
        else if (r.replaceExisting) {
            // A present tree brings two dialogs for a loadable file: the load question, answered
            // here with its preselected replacement, and after it the confirmation, whose Yes is
            // queued in advance.
            WhenModal([](QDialog* d) { qobject_cast<TfrmMsgLoadFavorites*>(d)->OkButton()->click(); },
                      asked.get());
            dialogs.Answer(mrYes); // the question that names what goes
        }
        favorites->ImportFile(path);
        // Lets a timer that has not fired yet run within this row, so that it cannot reject a
        // question belonging to the next one.
        QCoreApplication::processEvents();
        if (r.replaceExisting && message != QLatin1String("structure"))
            EXPECT_TRUE(*asked) << "the load question over a present tree: " << r.file;
        if (message == QLatin1String("structure")) {
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{structure.arg(path)}) << r.file;
            EXPECT_EQ(dialogs.Asked()[0].DialogType, mtError) << r.file;
            EXPECT_FALSE(*asked) << "nothing asked before the checks: " << r.file;
        } else if (message.startsWith(QLatin1String("missing"))) {
            // The count is cut from the row's own text: "missing " has 8 characters, so "missing
            // 2" leaves "2" for the expected message.
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{missing.arg(message.mid(8))}) << r.file;
        } else if (message == QLatin1String("question")) {
            // A single message is expected although the file has missing references too: their
            // number is part of the confirmation and is not told a second time.
            ASSERT_EQ(dialogs.Asked().size(), 1u) << r.file;
            EXPECT_EQ(dialogs.Asked()[0].DialogType, mtConfirmation) << r.file;
        } else {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << r.file;
        }
        // For "keep" the tree must equal the text taken before the import, so a refused file may
        // neither remove the existing favourites nor add a part of its own.
        EXPECT_EQ(TreeText(Root()), r.tree == QLatin1String("keep") ? kept : r.tree) << r.file;
    }
}

// A file that would take the user's favourites away (the replacement chosen in the load question, the
// preselected choice) says in numbers what goes and what comes before anything goes; a file of which
// nothing belongs to this catalogue (another catalogue's export) changes nothing at all.
TEST_F(FavoritesTest, AnImportTakesNothingOfTheUsersBeforeTheyConfirmedTheCounts) {
    const QString reference =
        QStringLiteral("<Object><ClassName>SelReference</ClassName><Name>%1</Name></Object>");
    const QString steel = GetObjectLocationText(steel20).toHtmlEscaped();
    // Builds an import file of plain references at the top level, one per location text. The texts
    // are put in as they are, so they must already be escaped by the caller.
    const auto file = [&](const QStringList& names) {
        QString objects;
        for (const QString& name : names)
            objects += reference.arg(name);
        return Write(QStringLiteral("import.xml"),
                     (QStringLiteral("<Favorites>") + objects + QStringLiteral("</Favorites>")).toUtf8());
    };
    const QString other1 = QStringLiteral("0Material:P999999");
    const QString other2 = QStringLiteral("0Material:P999998");
    // The numbers in the declined case follow from the set-up below: the folder "Было" and the
    // reference in it are the 2 elements to be deleted, the one material found is the 1 reference
    // to load, the file has 0 folders, and one location leads nowhere.
    const struct {
        const char* what;
        QStringList names;
        int answer;           // to the question that names the counts; 0: none may be asked
        const char* question; // a part of it
        bool replaced;
    } rows[] = {
        {"another catalogue's file", {other1, other2}, 0, nullptr, false},
        {"some of it here, declined",
         {steel, other1},
         mrNo,
         "Будет удалено элементов избранного: 2.\nБудет загружено из файла ссылок на объекты: 1, папок: 0.\n"
         "Не будет загружено ссылок на объекты, которых в каталоге нет: 1.",
         false},
        {"some of it here, confirmed", {steel, other1}, mrYes, "Заменить избранное?", true},
        {"all of it here, declined", {steel}, mrNo, "Будет удалено элементов избранного: 2.", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ClearRoot();
        // The same two elements stand in the root for every row, so each question has the same
        // number to name and each refusal the same tree to leave.
        AddTo(Root()->AddFolder(QStringLiteral("Было")), d16);
        const QString before = TreeText(Root());
        dialogs.Clear();
        if (r.answer)
            dialogs.Answer(r.answer);
        bool asked = false;
        // The load question, answered as it comes: "Заменить имеющуюся информацию новой" as preselected.
        WhenModal([](QDialog* d) { qobject_cast<TfrmMsgLoadFavorites*>(d)->OkButton()->click(); }, &asked);
        favorites->ImportFile(file(r.names));
        QCoreApplication::processEvents();
        if (r.question) {
            ASSERT_EQ(dialogs.Asked().size(), 1u);
            EXPECT_EQ(dialogs.Asked()[0].DialogType, mtConfirmation);
            EXPECT_TRUE(dialogs.Asked()[0].Text.contains(QString::fromUtf8(r.question)))
                << dialogs.Asked()[0].Text.toStdString();
        } else {
            // With nothing in the file that this catalogue knows, the import has to stop before
            // the load question; the user gets a single message with the number of references that
            // were not found.
            EXPECT_FALSE(asked) << "nothing of the file to load: nothing to choose";
            EXPECT_EQ(dialogs.MessageTexts(),
                      QStringList{
                          QStringLiteral("В указанном файле нет ни одного объекта этого каталога: ссылок "
                                         "на объекты, которых в каталоге нет: 2.\nИзбранное не изменено.")});
        }
        if (r.replaced)
            EXPECT_EQ(TreeText(Root()), QStringLiteral("R:") + steel20->GetDisplayValue());
        else
            EXPECT_EQ(TreeText(Root()), before);
    }
}

// The caps on an outside file: beyond each, the structure message and nothing changed.
TEST_F(FavoritesTest, ImportCapsRefuseWithNothingChanged) {
    AddTo(Root(), d16);
    const QString kept = TreeText(Root());
    // Opens the given number of folder elements, one inside the other, and then closes them all,
    // so the argument is the depth of folders in the resulting tree.
    auto nested = [](int depth) {
        QByteArray text = "<Favorites>";
        for (int i = 0; i < depth; ++i)
            text += "<Object><ClassName>SelFolder</ClassName><Name>f</Name>";
        for (int i = 0; i < depth; ++i)
            text += "</Object>";
        return text + "</Favorites>";
    };
    QByteArray many = "<Favorites>";
    // Each folder costs three elements: Object, ClassName and Name. Dividing by three rounds down,
    // so one more is added to be sure of passing the cap: for 100000 that is 33334 folders and
    // 100002 elements, not counting the root.
    for (int i = 0; i < TFavoritesImportLimits::MaxElements / 3 + 1; ++i)
        many += "<Object><ClassName>SelFolder</ClassName><Name>f</Name></Object>";
    many += "</Favorites>";
    QByteArray large = "<Favorites><Object><ClassName>SelFolder</ClassName><Name>";
    // The name alone is as long as the largest file allowed, so with the tags around it the file
    // is beyond the limit whatever their length.
    large += QByteArray(TFavoritesImportLimits::MaxFileSize, 'x');
    large += "</Name></Object></Favorites>";
    const struct {
        const char* label;
        QByteArray bytes;
    } rows[] = {
        {"65 levels", nested(TFavoritesImportLimits::MaxDepth + 1)},
        {"more than 100000 elements", many},
        {"over 8 MiB", large},
        {"a document type",
         "<!DOCTYPE Favorites [<!ENTITY a \"aaaa\">]><Favorites><Object><ClassName>SelFolder"
         "</ClassName><Name>&a;</Name></Object></Favorites>"},
        {"another root", "<Favourites/>"},
    };
    for (const auto& r : rows) {
        dialogs.Clear();
        const QString path = Write(QStringLiteral("cap.xml"), r.bytes);
        favorites->ImportFile(path);
        EXPECT_EQ(dialogs.MessageTexts(),
                  QStringList{QStringLiteral("Неправильная структура файла!\n%1").arg(path)})
            << r.label;
        EXPECT_EQ(TreeText(Root()), kept) << r.label;
    }
    // 64 levels are read, into the tree as deep.
    ClearRoot();
    dialogs.Clear();
    // The exact limit is accepted where one level more was refused above, which pins the boundary
    // from both sides.
    favorites->ImportFile(Write(QStringLiteral("deep.xml"), nested(TFavoritesImportLimits::MaxDepth)));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    int depth = 0;
    // Follows the first part downwards until an element has none. Each folder has a single child
    // here, so the number of steps from the root is the depth of the tree.
    for (TSelElement* e = Root(); e->GetParts().Count() > 0; e = *e->GetParts().begin())
        ++depth;
    EXPECT_EQ(depth, TFavoritesImportLimits::MaxDepth);
}

// Damaged samples: the structure message, or a tree whose every element hangs under the root; never
// a crash.
TEST_F(FavoritesTest, DamagedSamplesGiveTheMessageOrAConsistentTree) {
    // The sample is taken with the real location texts filled in, so wherever the damage spares a
    // reference it still leads to an object and the import has something to build.
    QFile in(Sample("under-references.xml"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray sample = in.readAll();
    // The seed is fixed, so every run makes the same 2000 files and the round number in a failure
    // message is enough to get the same bytes again.
    QRandomGenerator random(93);
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = sample;
        // One to four edits per round, each at a random place of the bytes as they are by then:
        // one byte overwritten, 1 to 8 bytes removed, or up to 16 bytes copied from elsewhere in
        // the text, which can repeat whole pieces of tags.
        const int edits = 1 + int(random.bounded(4));
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(bytes.size()));
            switch (random.bounded(3)) {
            case 0:
                bytes[at] = char(random.bounded(256));
                break;
            case 1:
                bytes.remove(at, 1 + int(random.bounded(8)));
                break;
            default:
                bytes.insert(at, bytes.mid(int(random.bounded(bytes.size())), 1 + int(random.bounded(16))));
            }
        }
        ClearRoot();
        dialogs.Clear();
        favorites->ImportFile(Write(QStringLiteral("damaged.xml"), bytes));
        const QStringList messages = dialogs.MessageTexts();
        // Only the structure message counts as a refusal, and then the root must be empty. The
        // message about missing objects is an ordinary outcome of a damaged location, and the tree
        // it leaves is checked like any other.
        if (!messages.isEmpty() && messages[0].startsWith(QStringLiteral("Неправильная структура файла!"))) {
            ++refused;
            EXPECT_EQ(Root()->GetParts().Count(), 0) << "round " << round;
            continue;
        }
        // All elements in the object space are visited and not just those reachable from the root,
        // since an element left without a parent would not be found by walking down from it.
        for (TSelElement* element : extentOf<TSelElement>(System())) {
            if (element->isDeleted() || element == Root() || dynamic_cast<TFavorites*>(element))
                continue;
            int steps = 0;
            TSelElement* up = element;
            // The climb stops after 100 steps so that a ring of parents ends in a failure and not
            // in an endless loop. The bound lies above the import's depth limit of 64, so a
            // properly placed element reaches the root in time.
            while (up && up != Root() && steps++ < 100)
                up = up->GetPartOf();
            EXPECT_EQ(up, Root()) << "round " << round << ": an element without its place";
        }
    }
    // Guards the test itself: if no round had been refused, the damage would not have reached the
    // structure checks.
    EXPECT_GT(refused, 0);
}

// A failed export shows the error and leaves what stood at the target as it was: a read-only folder
// (where the permissions hold: not for root), a target that is a folder, and a full disk.
TEST_F(FavoritesTest, FailedExportLeavesTheEarlierFile) {
    AddTo(Root(), steel20);
    favorites->show();
    QDir(temp.path()).mkdir(QStringLiteral("locked"));
    const QString file = temp.filePath(QStringLiteral("locked/favorites.xml"));
    Write(QStringLiteral("locked/favorites.xml"), "earlier");
    // Without the write permission on the folder no new file can be made in it and none in it can
    // be replaced by renaming, while the file already there stays readable.
    QFile::setPermissions(temp.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The permission is asked for instead of assumed, because for root the folder stays writable
    // and the export would rightly succeed; that part is then left out.
    const bool permissionsHold = !QFileInfo(temp.filePath(QStringLiteral("locked"))).isWritable();
    if (permissionsHold) {
        dialogs.AnswerFile(file);
        A("ActionExport")->trigger();
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_EQ(dialogs.Asked().back().DialogType, mtError);
    }
    // The permission is given back at once, as the full disk case below exports to the same folder
    // and the temporary folder has to be removable at the end.
    QFile::setPermissions(temp.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier");

    dialogs.Clear();
    // The target folder is made with something inside it, so that it cannot be replaced as an
    // empty one might be; the inner folder still being there shows that nothing was removed.
    QDir(temp.path()).mkpath(QStringLiteral("folder.xml/inside"));
    dialogs.AnswerFile(temp.filePath(QStringLiteral("folder.xml")));
    A("ActionExport")->trigger();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(dialogs.Asked().back().DialogType, mtError);
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("folder.xml/inside"))).isDir());

    dialogs.Clear();
    dialogs.AnswerFile(file);
    {
        // The full disk lasts just for this block, so reading the file back and everything after
        // it runs under normal conditions again.
        const TFullDisk disk(4);
        A("ActionExport")->trigger();
    }
    ASSERT_EQ(dialogs.MessageTexts().size(), 1) << "a full disk is no success";
    EXPECT_EQ(dialogs.Asked().back().DialogType, mtError);
    QFile after(file); // by its name: a file renamed over it is another file
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "earlier");
}

// ---- Folders ---------------------------------------------------------------------------------------

TEST_F(FavoritesTest, NewFolderAndRenameThroughTheEditor) {
    favorites->show();
    TSelFolder* parent = Root()->AddFolder(QStringLiteral("Родитель"));
    SelectInFavorites(parent);
    bool ran = false;
    WhenModal(
        [](QDialog* d) {
            auto* editor = qobject_cast<TfrmSelFolderEditor*>(d);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("Добавление"));
            EXPECT_EQ(editor->NameEdit()->text(), QStringLiteral("<Новая группа избранного>"));
            EXPECT_TRUE(editor->RootBox()->isChecked());
            editor->NameEdit()->clear();
            TypeText(editor->NameEdit(), QStringLiteral("   "));
            EXPECT_FALSE(editor->OkButton()->isEnabled()) << "blanks";
            editor->NameEdit()->setText(QString(256, QLatin1Char('a')));
            EXPECT_FALSE(editor->OkButton()->isEnabled()) << "over 255";
            editor->NameEdit()->setText(QStringLiteral(" Новая "));
            EXPECT_TRUE(editor->OkButton()->isEnabled());
            // The box is checked at first although a folder is selected, so a new folder goes to
            // the root by default. Unchecking it puts the folder under the selected one, which is
            // what the check on the parent's parts expects.
            editor->RootBox()->setChecked(false);
            editor->OkButton()->click();
        },
        &ran);
    A("ActionNewFolder")->trigger();
    EXPECT_TRUE(ran);
    ASSERT_EQ(parent->GetParts().Count(), 1);
    auto* made = dynamic_cast<TSelFolder*>(*parent->GetParts().begin());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), QStringLiteral("Новая"));
    EXPECT_EQ(favorites->CurrentElement(), made) << "the new folder is selected";

    // Rename, moving it to the root.
    WhenModal(
        [](QDialog* d) {
            auto* editor = qobject_cast<TfrmSelFolderEditor*>(d);
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("Изменение"));
            EXPECT_FALSE(editor->RootBox()->isChecked());
            EXPECT_TRUE(editor->RootBox()->isEnabled());
            editor->NameEdit()->setText(QStringLiteral("Другая"));
            editor->RootBox()->setChecked(true);
            editor->OkButton()->click();
        },
        &ran);
    // No selection is made before this: the rename works on the folder just created, because
    // creating it left it selected. A handler that finds the box unchecked confirms that the
    // editor starts from the folder's real place.
    A("ActionRename")->trigger();
    EXPECT_EQ(made->GetName(), QStringLiteral("Другая"));
    EXPECT_EQ(made->GetPartOf(), Root());
}

// A folder's name shows in the status line as typed, markup included.
TEST_F(FavoritesTest, TheStatusLineShowsNamesAsTyped) {
    favorites->show();
    const QString name = QStringLiteral("Прокат <i>и</i>");
    TSelFolder* folder = Root()->AddFolder(name);
    SelectInFavorites(folder);
    QCoreApplication::processEvents();
    ASSERT_TRUE(favorites->UpperStatusText().contains(name));
    // Two things are needed together: some label must show the text, or the second check would
    // pass with nothing found, and none of the labels may treat it as markup.
    const testsupport::TShownText shown = testsupport::ShownText(favorites, name);
    EXPECT_FALSE(shown.labels.isEmpty());
    EXPECT_TRUE(shown.asMarkup.isEmpty()) << shown.asMarkup.join(',').toStdString();
}

// At the window's default size every command of the bar is drawn inside it as a picture with its tool
// tip, enabled as its command is: choosing a material and managing a folder.
TEST_F(FavoritesTest, EveryCommandOfTheBarIsDrawnWithItsPictureAtTheDefaultSize) {
    TSelFolder* folder = Root()->AddFolder(QStringLiteral("Папка"));
    TSelReference* material = AddTo(Root(), steel20);
    favorites->show();
    QCoreApplication::processEvents();
    // The premise of the test: whether the buttons fit is checked at this size, so a changed
    // default has to be noticed here and not as a missing button.
    ASSERT_EQ(favorites->size(), QSize(360, 480)) << "the window's default size";
    auto* bar = favorites->findChild<QToolBar*>(QStringLiteral("ToolBar"));
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* label;
        int mode;
        TSelElement* selected;
        QStringList enabled; // the bar's commands drawn enabled
    } cases[] = {
        {"choosing, a material",
         3,
         material,
         {"ActionSelect", "ActionNewFolder", "ActionExclude", "ActionLocate", "ActionInform",
          "ActionCollapse", "ActionExport", "ActionImport"}},
        {"not choosing, a folder",
         0,
         folder,
         {"ActionNewFolder", "ActionRename", "ActionExclude", "ActionCollapse", "ActionExport",
          "ActionImport"}},
        {"not choosing, a material",
         0,
         material,
         {"ActionNewFolder", "ActionExclude", "ActionLocate", "ActionInform", "ActionCollapse",
          "ActionExport", "ActionImport"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFavoritesOptions options = favorites->Options();
        options.Mode = c.mode;
        options.OnLocate = [](const QString&, int) { return true; }; // "Показать объект в справочнике"
        favorites->SetOptions(options);
        SelectInFavorites(c.selected);
        QCoreApplication::processEvents();
        const testsupport::TBarCommands drawn = testsupport::BarCommands(bar);
        testsupport::ExpectEveryCommandDrawn(drawn);
        QStringList shownEnabled;
        // Reads the state from the button in the bar and not from the action. The names are
        // collected in the order in which the bar's commands were listed, and the lists are
        // compared as a whole, so the expected names have to stand in that order.
        for (const QString& name : drawn.inside)
            if (bar->widgetForAction(favorites->Action(name))->isEnabled())
                shownEnabled << name;
        EXPECT_EQ(shownEnabled, c.enabled);
    }
}

// ---- The catalogue window ----------------------------------------------------------------------------

TEST_F(FavoritesTest, CatalogueWindowShowsHidesAndAddsToItsFavorites) {
    // The command works as a toggle, so its check mark and the window's visibility are compared
    // after every step, whichever side caused the change.
    QAction* show = C("ActionFavorites");
    ASSERT_TRUE(show->isEnabled());
    show->trigger();
    EXPECT_TRUE(favorites->isVisible());
    EXPECT_TRUE(show->isChecked());
    EXPECT_EQ(favorites->GetSettingsKey(), QStringLiteral("TfrmClient.TfrmFavorites"));
    show->trigger();
    EXPECT_FALSE(favorites->isVisible());
    EXPECT_FALSE(show->isChecked());

    // Closed by its own command: the close callback unchecks the command.
    show->trigger();
    favorites->Action("ActionExit")->trigger();
    EXPECT_FALSE(favorites->isVisible());
    EXPECT_FALSE(show->isChecked());

    // Hidden and shown with the catalogue window.
    show->trigger();
    form->hide();
    EXPECT_FALSE(favorites->isVisible());
    form->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(favorites->isVisible());

    // The program's font reaches the tree.
    QFont font(QStringLiteral("Serif"), 17);
    form->SetFont(font);
    EXPECT_EQ(favorites->Tree()->font().pointSize(), 17);

    // "Включить в избранное" adds the tree zone's location to this window's favourites.
    ASSERT_TRUE(TAbsTreeElementTreeViewManager::LocateNode(form->Tree("btvMaterial"), steel20, false));
    form->ShowSheet(form->Tree("btvMaterial")->parentWidget());
    QCoreApplication::processEvents();
    form->TreeZone()->UpdateView();
    // The favourites window is visible at this point, so a selected element would be the current
    // folder. Both the selection and the current index are cleared to make the new reference land
    // in the root.
    favorites->Tree()->clearSelection();
    favorites->Tree()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    ASSERT_TRUE(C("ActionAddToFavorites")->isEnabled());
    C("ActionAddToFavorites")->trigger();
    ASSERT_EQ(Root()->GetParts().Count(), 1);
    auto* reference = dynamic_cast<TSelReference*>(*Root()->GetParts().begin());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetRefObject(), steel20);
    EXPECT_EQ(reference->GetName(), form->TreeZone()->GetLocation()->GetText());

    // After a refresh of the catalogue (the object space closes and opens again) the tree shows the
    // same elements.
    AddTo(Root()->AddFolder(QStringLiteral("Папка")), gost1050);
    // The tree is remembered as text because the refresh closes the object space and opens it
    // again; element pointers from before should not be used after it. The root is fetched anew
    // for the same reason.
    const QString before = TreeText(Root());
    ASSERT_TRUE(C("ActionRefreshSystem")->isEnabled());
    C("ActionRefreshSystem")->trigger();
    QCoreApplication::processEvents();
    ASSERT_NE(Root(), nullptr);
    EXPECT_EQ(TreeText(Root()), before);
    favorites->Tree()->DisplayAll();
    EXPECT_EQ(favorites->Tree()->model()->rowCount(), Root()->GetParts().Count());

    // Freed with its catalogue window.
    delete form;
    // The pointer is cleared so that nothing later works with the deleted window. The favourites
    // pointer clears itself, which TearDown allows for.
    form = nullptr;
    QCoreApplication::processEvents();
    EXPECT_TRUE(favorites.isNull());
}

// Two sessions: each form's additions reach the favourites window of its own session's catalogue
// window.
TEST_F(FavoritesTest, EachSessionReachesItsOwnFavorites) {
    auto* second = new TqorClient(app, nullptr, nullptr);
    auto* secondForm = dynamic_cast<TfrmClient*>(second->CreateForm());
    ASSERT_NE(secondForm, nullptr);
    TfrmFavorites* secondFavorites = FavoritesOfClient(secondForm);
    ASSERT_NE(secondFavorites, nullptr);
    ASSERT_NE(secondFavorites, favorites.data());

    // The first session's favourites are shown with a folder selected (their current folder); the
    // second session's are hidden (current folder: the root). Both sessions share the demo catalogue,
    // so where a reference lands tells which window took it.
    TSelFolder* folder = Root()->AddFolder(QStringLiteral("Первая"));
    favorites->show();
    SelectInFavorites(folder);
    // Plain forms that carry nothing but their session: the right favourites window has to be
    // found through that alone.
    TManagedForm firstChild, secondChild;
    firstChild.Session = session;
    secondChild.Session = second;
    TSelReference* viaFirst = AddObjectToFavorites(&firstChild, GetObjectLocationText(steel20), 2);
    ASSERT_NE(viaFirst, nullptr);
    EXPECT_EQ(viaFirst->GetPartOf(), folder);
    TSelReference* viaSecond = AddObjectToFavorites(&secondChild, GetObjectLocationText(d16), 2);
    ASSERT_NE(viaSecond, nullptr);
    EXPECT_EQ(viaSecond->GetPartOf(), Root());
    EXPECT_EQ(viaSecond->GetRefObject(), d16);
    EXPECT_EQ(secondFavorites->ObjectSpace(), second->GetObjectSpace());
    EXPECT_EQ(AddLocationToFavorites(&secondChild, nullptr, 2), nullptr) << "no location";
    delete secondForm;
    EXPECT_EQ(FavoritesOfClient(secondForm), nullptr);
}

// The context values window's "Включить в избранное" adds the focused value's owner to the favourites of
// its session's catalogue window, without the duplicate question (mode 0).
TEST_F(FavoritesTest, ContextValuesWindowAddsTheOwner) {
    // A value is shown in the window only through a whole chain, so the test makes a group, a
    // context in it, and a value that ties a property definition, the material and the context
    // together. The material becomes the single row of the window.
    auto* group = static_cast<TContextGroup*>(System().create(QStringLiteral("ContextGroup")));
    group->SetName(QStringLiteral("Контексты избранного"));
    auto* context = static_cast<TContext*>(System().create(QStringLiteral("Context")));
    context->SetName(QStringLiteral("Морская вода"));
    context->SetPartOf(group);
    TPropDef* def = nullptr;
    // Takes the first definition of the domain with index 0; which one it is does not matter, as
    // long as the value has one.
    for (TPropDef* d : extentOf<TPropDef>(System()))
        if (!def && d->GetPropDefDomain() == space->GetPropDefDomain(0))
            def = d;
    ASSERT_NE(def, nullptr);
    auto* value = static_cast<TPropValue*>(System().create(QStringLiteral("PropValue")));
    value->SetPropDef(def);
    value->SetPropHavingObject(steel20);
    value->SetContext(context);
    TfrmContextProperties window(space, false, context);
    window.show();
    ASSERT_EQ(window.tvObjects->topLevelItemCount(), 1);
    window.tvObjects->setCurrentItem(window.tvObjects->topLevelItem(0));
    ASSERT_TRUE(window.ActionFavorites->isEnabled());
    dialogs.Clear();
    // Triggered twice on the same row, so the second run meets a duplicate: in mode 0 it must add
    // a second reference without asking.
    window.ActionFavorites->trigger();
    window.ActionFavorites->trigger();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    ASSERT_EQ(Root()->GetParts().Count(), 2);
    for (TSelElement* part : Root()->GetParts()) {
        auto* reference = dynamic_cast<TSelReference*>(part);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->GetRefObject(), steel20);
    }
}

// A reference to an object of another object space switches the window to that space (its favourites
// root), and one of the first space switches it back.
TEST_F(FavoritesTest, AddReferenceSwitchesToTheTargetsObjectSpace) {
    // The file is declared before the object space that is connected to it, so it is destroyed
    // after it; the connection callback also holds a reference to it.
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TObjectSpace other;
    other.SetConnectionStringSource([&file] { return file.connectionString(); });
    ASSERT_TRUE(other.ConnectDatabase());
    // Declared after the second object space, so on every way out, a failed assertion included,
    // the window is given its own space back before the other one is destroyed.
    const auto back = qScopeGuard([this] { favorites->SetObjectSpace(space); });
    TMaterial* brass = nullptr;
    for (TMaterial* m : extentOf<TMaterial>(*other.GetSystem()))
        if (m->GetName() == QStringLiteral("Д16"))
            brass = m;
    ASSERT_NE(brass, nullptr);
    TSelElement* firstRoot = Root();
    // The location is resolved in the second space, so its target belongs there even though both
    // catalogues hold a material of this name. The checks below compare addresses of spaces and
    // objects, since names could not tell the two apart.
    TSelReference* there = favorites->AddReference(
        TLocationObject::CreateFromText(GetObjectLocationText(brass), other.GetSystem()), 0);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(favorites->ObjectSpace(), &other);
    EXPECT_NE(Root(), firstRoot);
    EXPECT_EQ(there->GetPartOf(), Root());
    EXPECT_EQ(there->GetRefObject(), brass);
    EXPECT_EQ(&there->GetRefObject()->space(), other.GetSystem());
    TSelReference* here = favorites->AddReference(
        TLocationObject::CreateFromText(GetObjectLocationText(steel20), space->GetSystem()), 0);
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(favorites->ObjectSpace(), space);
    // The same root object as at the start, and not merely an equal one: the excursion to the
    // other space left the first space's favourites in place.
    EXPECT_EQ(Root(), firstRoot);
    EXPECT_EQ(here->GetRefObject(), steel20);
}

// ---- The designation of an instance ------------------------------------------------------------------

TEST_F(FavoritesTest, DesignationCopiedAsPictureAndText) {
    // An instance under technical conditions, whose document gets a pattern of one constant field, so
    // that there is a picture to draw.
    std::vector<TGOST_TU*> conditions = extentOf<TGOST_TU>(System());
    ASSERT_FALSE(conditions.empty());
    instance->GetSortamentMaterial()->SetGost_TU(conditions.front());
    ASSERT_NE(instance->GetGost_tu(), nullptr);
    auto* pattern = static_cast<TDesignationPattern*>(System().create(QStringLiteral("DesignationPattern")));
    instance->GetGost_tu()->SetDesignationPattern(pattern);
    // There is no step expression: the first field is deleted until the list is empty, as each
    // deletion moves the next one to the front. The pattern then holds nothing but the single
    // constant field added below.
    for (TFieldDefList fields = pattern->GetFieldDef(); !fields.IsEmpty();)
        fields[0]->deleteObject();
    auto* field = static_cast<TFieldDef*>(System().create(QStringLiteral("FieldDef")));
    field->SetDesignationPattern(pattern);
    field->SetFieldType(0);
    field->SetExpression(QStringLiteral("1"));
    favorites->show();
    TSelReference* reference = AddTo(Root(), instance);
    SelectInFavorites(reference);
    ASSERT_TRUE(A("ActionDesignationText")->isEnabled());
    EXPECT_TRUE(favorites->PopupMenu()
                    ->findChild<QMenu*>(QStringLiteral("miCopyDesignation"))
                    ->menuAction()
                    ->isVisible());
    A("ActionDesignationText")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), instance->GetDisplayValue());
    // Emptied between the two commands, so the picture read next must come from the second one.
    QApplication::clipboard()->clear();
    A("ActionDesignationImage")->trigger();
    const QImage image = QApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "drawn on a transparent ground";
    // Drawn with the font of the user's page 6, not of another page: a larger font there gives a
    // taller picture; a larger font on page 5 changes nothing.
    TUserConfig* config = space->GetCurrentConfig();
    // Both page sizes are set on every call, so no size is left over from the call before, and the
    // clipboard is emptied first. If no picture were copied the height would be 0, which the first
    // check after this rules out.
    const auto heightWith = [&](int page6, int page5) {
        config->EnsureFontManagedPage(6)->GetFont().setPointSize(page6);
        config->EnsureFontManagedPage(5)->GetFont().setPointSize(page5);
        QApplication::clipboard()->clear();
        A("ActionDesignationImage")->trigger();
        return QApplication::clipboard()->image().height();
    };
    const int small = heightWith(8, 8);
    EXPECT_GT(small, 0);
    EXPECT_GT(heightWith(28, 8), small);
    // Page 6 is back at 8 points while page 5 has gone to 28; an equal height shows that page 5
    // has no part in the drawing.
    EXPECT_EQ(heightWith(8, 28), small);
    // Not offered for anything but an instance.
    SelectInFavorites(AddTo(Root(), steel20));
    EXPECT_FALSE(A("ActionDesignationImage")->isVisible());
    EXPECT_FALSE(favorites->PopupMenu()
                     ->findChild<QMenu*>(QStringLiteral("miCopyDesignation"))
                     ->menuAction()
                     ->isVisible());
}

// VD_SCREENSHOT=<png>: a picture of the window with folders and references of several kinds (run
// under Xvfb with QT_QPA_PLATFORM=xcb to see the real look).
TEST_F(FavoritesTest, Screenshot) {
    const QString file = qEnvironmentVariable("VD_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT not set";
    TSelFolder* steels = Root()->AddFolder(QStringLiteral("Стали и сплавы"));
    AddTo(steels, steel20);
    AddTo(steels, d16);
    TSelFolder* rolled = steels->AddFolder(QStringLiteral("Прокат"));
    AddTo(rolled, instance);
    AddTo(Root()->AddFolder(QStringLiteral("Документы")), gost1050);
    // These two objects are looked up on the spot and may be missing; the picture is then made
    // without them.
    if (auto* round = Named<TShape>("Круг"))
        AddTo(Root(), round);
    if (auto* hot = Named<TProcessing>("Горячекатаный"))
        AddTo(Root(), hot);
    Root()->AddReference(QStringLiteral("0Material:P999999"));
    favorites->show();
    favorites->resize(420, 460);
    // The folder is selected and the tree expanded before its first part is selected, so the
    // picture shows all levels open with a reference as the current node.
    SelectInFavorites(rolled);
    favorites->Tree()->expandAll();
    SelectInFavorites(*rolled->GetParts().begin());
    QCoreApplication::processEvents();
    // The picture format is chosen from the suffix of the given file name.
    EXPECT_TRUE(favorites->grab().save(file));
}

} // namespace
