// The name checks of the group, supplier and coating kind wizards judge what the file holds when the user
// presses OK: another session on the same file that made an object of the typed name, or renamed one this
// session has loaded to it, while the wizard was open makes the name a duplicate; a file another program
// holds is told as such and never gets a second object of the name.
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/base/UndoManager.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/suppliers/SupplierWindows.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeElementLocator.h"
#include "platform/system/Registry.h"
#include "testsupport/catalogue/app/WizardRun.h"

#include <QComboBox>
#include <QLineEdit>
#include <sqlite3.h>

using namespace wizardtest;

namespace {

// The wizard's name field, whichever form it is.
QWidget* NameField(TkxWizardForm* w) {
    QObject* form = w->Wizard()->parent();
    if (auto* group = qobject_cast<TfrmGroupWizard*>(form))
        return group->edName;
    if (auto* leaf = qobject_cast<TfrmTreeLeafWizard*>(form))
        return leaf->edName;
    return nullptr;
}

void TypeName(TkxWizardForm* w, const QString& name) {
    QWidget* field = NameField(w);
    ASSERT_NE(field, nullptr);
    if (auto* combo = qobject_cast<QComboBox*>(field))
        combo->setEditText(name);
    else
        qobject_cast<QLineEdit*>(field)->setText(name);
}

// Each kind: the class of its objects, the group this session's wizard makes one in (and the other
// session its own), another group of the class (none: names are unique over every group), and the
// wizard run on a new object in the first.
struct Kind {
    const char* label;
    const char* className;
    TAbsTreeNode* group;
    TAbsTreeNode* elsewhere;
    std::function<osys::Object*()> run;
};

class OtherSessionNames : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        InstallWizardDescriptionEditor();
        RegisterGroupWizard();
        RegisterSupplierWindows();
        RegisterCoatingWindows();
        coatings = named<TCoatingGroup>(QStringLiteral("Металлические"));
        otherCoatings = named<TCoatingGroup>(QStringLiteral("Прочие покрытия"));
        otherGroups = named<TMaterialGroup>(QStringLiteral("Другие группы"));
        // One object of each kind this session has loaded, for the other session to rename.
        leaf<TMaterialGroup>(QStringLiteral("Прежняя группа"), steels);
        leaf<TSupplier>(QStringLiteral("Прежний поставщик"), suppliers);
        leaf<TCoating>(QStringLiteral("Прежнее покрытие"), coatings);
        space.SystemPersistence()->save();
        // Another program's hold is waited for a moment only.
        ASSERT_TRUE(
            platform::Registry::root(platform::RegistryRoot::LocalMachine)
                .writeInteger(TUndoManager::OtherWriterSettingsKey, QStringLiteral("SaveLockWait"), 300));
    }
    void TearDown() override {
        Release();
        platform::Registry::root(platform::RegistryRoot::LocalMachine)
            .deleteValue(TUndoManager::OtherWriterSettingsKey, QStringLiteral("SaveLockWait"));
        SetLeafWizardDpiSource({});
        DriverFixture::TearDown();
    }

    std::vector<Kind> Kinds() {
        return {
            {"group", "MaterialGroup", steels, otherGroups,
             [this] {
                 TNewObjectParams p = Params(wmInsert, steels);
                 p.ObjectClass = cls("MaterialGroup");
                 return ExecuteGroupWizard(&space, nullptr, p);
             }},
            {"supplier", "Supplier", suppliers, nullptr,
             [this] { return ShowSupplierWizard(&space, nullptr, Params(wmInsert, suppliers)); }},
            {"coating kind", "Coating", coatings, otherCoatings,
             [this] { return NewCoatingKind(&space, coatings, Params(wmInsert, coatings)); }},
        };
    }

    // What a wizard run gave: its object, whether OK left it open, and what OK told the user.
    struct Outcome {
        osys::Object* made = nullptr;
        bool open = false;
        QStringList told;
    };
    // The wizard of the kind on a new object: the name typed, then `meanwhile` while it is open, then OK.
    Outcome TypeAndConfirm(const Kind& kind, const QString& name, const std::function<void()>& meanwhile) {
        Outcome out;
        bool ran = false;
        testsupport::WhenModalWindow(
            [](QDialog* modal) {
                auto* w = qobject_cast<TkxWizardForm*>(modal);
                return w && NameField(w) && testsupport::WizardSettled(w);
            },
            [&](QDialog* modal) {
                auto* w = qobject_cast<TkxWizardForm*>(modal);
                ran = true;
                TypeName(w, name);
                meanwhile();
                dialogs.Clear();
                dialogs.Answer(mrNo);
                w->ActionOK->trigger();
                QCoreApplication::processEvents();
                out.open = QApplication::activeModalWidget() == w;
                out.told = dialogs.MessageTexts();
                dialogs.Clear();
                dialogs.Answer(mrYes); // the changes given up as the window closes
                if (out.open)
                    w->Wizard()->Cancel();
            },
            &ran);
        out.made = kind.run();
        EXPECT_TRUE(ran) << "the wizard did not show";
        return out;
    }

    // The other session on the same file: a connection and object space of its own.
    std::unique_ptr<TObjectSpace> OtherSession() {
        auto other = std::make_unique<TObjectSpace>();
        other->SetConnectionStringSource([this] { return file.connectionString(); });
        EXPECT_TRUE(other->ConnectDatabase());
        return other;
    }
    // The other session makes an object of the kind by the name in the kind's group and saves it.
    static void TheyMake(TObjectSpace& other, const Kind& kind, const QString& name) {
        auto* theirs = static_cast<TAbsTreeElement*>(other.GetSystem()->create(kind.className));
        theirs->SetPartOf(static_cast<TAbsTreeNode*>(other.SystemPersistence()->fetchId(kind.group->id())));
        theirs->SetName(name);
        other.SystemPersistence()->save();
    }
    // The object of the class whose name starts so.
    static TAbsTreeElement* Named(TObjectSpace& s, const char* className, const QString& start) {
        for (osys::Object* o : s.SystemPersistence()->loadExtent(s.GetSystem()->model().findClass(className)))
            if (auto* e = dynamic_cast<TAbsTreeElement*>(o); e && e->GetName().startsWith(start))
                return e;
        return nullptr;
    }
    // How many objects of the class the file holds by the name, as a fresh session reads it.
    int StoredNamed(const char* className, const QString& name) {
        testsupport::RecordingSpace fresh;
        fresh.SetConnectionStringSource([this] { return file.connectionString(); });
        EXPECT_TRUE(fresh.ConnectDatabase());
        int n = 0;
        for (osys::Object* o :
             fresh.SystemPersistence()->loadExtent(fresh.GetSystem()->model().findClass(className)))
            if (static_cast<TAbsTreeElement*>(o)->GetName().compare(name, Qt::CaseInsensitive) == 0)
                ++n;
        return n;
    }

    // Another program holding the file in a write transaction of its own.
    void Hold() {
        ASSERT_EQ(sqlite3_open(file.path().toUtf8().constData(), &holder_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void Release() {
        if (!holder_)
            return;
        sqlite3_exec(holder_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder_);
        holder_ = nullptr;
    }

    TCoatingGroup* coatings = nullptr;
    TCoatingGroup* otherCoatings = nullptr;
    TMaterialGroup* otherGroups = nullptr;
    sqlite3* holder_ = nullptr;
};

TEST_F(OtherSessionNames, ANameAnotherSessionGaveWhileTheWizardWasOpenIsADuplicateAtOK) {
    enum class Way { Made, Renamed, MovedIn };
    const struct {
        const char* label;
        Way way;
    } ways[] = {
        {"made by the other session", Way::Made},
        {"a loaded object renamed by the other session", Way::Renamed},
        {"a loaded object of the name moved into the group by the other session", Way::MovedIn},
    };
    int n = 0;
    for (const Kind& kind : Kinds()) {
        for (const auto& way : ways) {
            if (way.way == Way::MovedIn && !kind.elsewhere)
                continue;
            SCOPED_TRACE(std::string(kind.label) + ", " + way.label);
            const QString name = QStringLiteral("Новое имя %1").arg(++n);
            qint32 theirId = 0;
            if (way.way == Way::Renamed)
                theirId = Named(space, kind.className, QStringLiteral("Прежн"))->id();
            if (way.way == Way::MovedIn) {
                auto* there = static_cast<TAbsTreeElement*>(space.GetSystem()->create(kind.className));
                there->SetName(name);
                there->SetPartOf(kind.elsewhere);
                space.SystemPersistence()->save();
                theirId = there->id();
            }
            // As the trees show them: the group's elements and the class's objects are read here before
            // the other session writes.
            (void)kind.group->list(kind.group->findMember(QStringLiteral("parts"))->index).count();
            (void)space.GetSystem()->extent(cls(kind.className)).count();
            std::unique_ptr<TObjectSpace> other = OtherSession();
            const Outcome r = TypeAndConfirm(kind, name, [&] {
                if (way.way == Way::Made)
                    return TheyMake(*other, kind, name);
                osys::persist::Persistence& store = *other->SystemPersistence();
                auto* theirs = static_cast<TAbsTreeElement*>(store.fetchId(theirId));
                ASSERT_NE(theirs, nullptr);
                if (way.way == Way::MovedIn)
                    theirs->SetPartOf(static_cast<TAbsTreeNode*>(store.fetchId(kind.group->id())));
                else
                    theirs->SetName(name);
                store.save();
            });
            EXPECT_EQ(r.made, nullptr);
            EXPECT_TRUE(r.open) << "OK closed the wizard";
            EXPECT_EQ(r.told.size(), 1) << r.told.join('|').toStdString();
            EXPECT_TRUE(r.told.join('|').contains(QStringLiteral("уже присутствует")))
                << r.told.join('|').toStdString();
            EXPECT_EQ(StoredNamed(kind.className, name), 1);
        }
    }
}

// The file held by another program when OK checks the name: the user is told the database is busy, and
// the file never gets a second object of a name another session gave meanwhile.
TEST_F(OtherSessionNames, ANameCheckTheHeldFileTurnsDownIsToldAndWritesNothing) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.label);
        const QString name = QStringLiteral("Имя при занятом файле %1").arg(kind.className);
        std::unique_ptr<TObjectSpace> other = OtherSession();
        const Outcome r = TypeAndConfirm(kind, name, [&] {
            TheyMake(*other, kind, name);
            Hold();
        });
        Release();
        EXPECT_EQ(r.made, nullptr);
        ASSERT_FALSE(r.told.isEmpty());
        EXPECT_TRUE(r.told[0].contains(QStringLiteral("занята другой программой")))
            << r.told.join('|').toStdString();
        for (const QString& t : r.told)
            EXPECT_FALSE(t.contains(QStringLiteral("уже присутствует"))) << t.toStdString();
        EXPECT_EQ(StoredNamed(kind.className, name), 1);
        EXPECT_EQ(space.GetSystem()->dirtyObjects().size(), 0u);
    }
}

} // namespace
