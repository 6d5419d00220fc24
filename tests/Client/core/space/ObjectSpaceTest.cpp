#include "platform/objectsystem/core/ObjectSpace.h"
#include "Client/base/DialogService.h"
#include "Client/base/ErrorsFile.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/PMUpdateHook.h"
#include "Client/base/Tracer.h"
#include "Client/base/UndoManager.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"
#include "platform/objectsystem/persist/Errors.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/system/ShellOpen.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

namespace {

using testsupport::CatalogueFile;

class ObjectSpaceTest : public ::testing::Test {
protected:
    // The program always has its administration module; it grants the applicability right.
    void SetUp() override {
        RegisterPatchClasses();
        TdmAdmin::Create();
    }
};

// An object space connected to a fresh catalogue file.
class ConnectedSpaceTest : public ObjectSpaceTest {
protected:
    void SetUp() override {
        ObjectSpaceTest::SetUp();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
    }

    CatalogueFile file;
    TTestDialogService dialogs;
    TObjectSpace space;
};

const QString kNoConnection = TObjectSpace::kNoCatalogueConfigured;

// The ways a connect ends, each with its state, its message and what the session is left as.
TEST_F(ObjectSpaceTest, ConnectOutcomes) {
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("Orvessa.exe"));
    {
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString missing = dir.filePath(QStringLiteral("absent/none.db"));
    QFile plain(dir.filePath(QStringLiteral("plain.db")));
    {
        // A SQLite file without VERSION.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(plain.fileName());
        ASSERT_TRUE(db.open());
        QSqlQuery(QStringLiteral("CREATE TABLE T (A INTEGER)"), db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    // A catalogue whose structure lacks a table of the model.
    CatalogueFile broken;
    broken.exec(QStringLiteral("DROP TABLE PROPDEFDOMAIN"));

    struct Case {
        const char* name;
        QString connectionString;
        int state;
        QString messageStart;
        bool terminate;
        bool toolStarted;
    };
    const std::vector<Case> cases = {
        {"empty", QString(), 1, kNoConnection, false, false},
        {"blank", QStringLiteral("  "), 1, kNoConnection, false, false},
        {"refused", QStringLiteral("Provider=SQLite;Data Source=%1;Password=topsecret").arg(missing), 1,
         QStringLiteral("Ошибка соединения с базой данных:\n"), false, true},
        {"no version", QStringLiteral("Provider=SQLite;Data Source=") + plain.fileName(), 0,
         QStringLiteral("Не удается определить версию базы данных"), true, false},
        {"structure", broken.connectionString() + QStringLiteral(";Password=topsecret"), 8,
         QStringLiteral("Ошибка соединения с базой данных:\n"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDialogService dialogs;
        TObjectSpace space;
        space.SetConfigurationToolPath(tool);
        space.SetConnectionStringSource([&] { return c.connectionString; });
        EXPECT_FALSE(space.ConnectDatabase());
        EXPECT_EQ(space.StateCode(), c.state);
        EXPECT_EQ(space.TerminateRequested(), c.terminate);
        EXPECT_FALSE(space.IsOpen());
        EXPECT_FALSE(space.Connection().isOpen());
        const QStringList texts = dialogs.MessageTexts();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].startsWith(c.messageStart)) << texts[0].toStdString();
        EXPECT_FALSE(texts[0].contains(QStringLiteral("topsecret")));
        bool started = false;
        for (const auto& r : dialogs.Asked())
            if (r.Kind == TDialogRequest::Execute) {
                started = true;
                EXPECT_EQ(r.File, tool);
                EXPECT_EQ(r.Verb, QStringLiteral("open"));
            }
        EXPECT_EQ(started, c.toolStarted);
        if ((c.state == 1 && c.toolStarted) || c.state == 8)
            EXPECT_TRUE(texts[0].contains(QStringLiteral("Password=*********"))) << texts[0].toStdString();
    }
    // A configuration tool the desktop cannot start: the user is told so, with the tool's path.
    TTestDialogService toolDialogs;
    toolDialogs.AnswerExecute(platform::shell::NoAssociation);
    TObjectSpace failing;
    failing.SetConfigurationToolPath(tool);
    failing.SetConnectionStringSource([&] { return cases[2].connectionString; });
    EXPECT_FALSE(failing.ConnectDatabase());
    const QStringList texts = toolDialogs.MessageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], QStringLiteral("Нет приложения, ассоциированного с данным типом файлов.\n") + tool);
}

// A catalogue whose probe row cannot be written opens read-only, with the settings store knowing it;
// with patches pending it does not open at all and says nothing.
TEST_F(ObjectSpaceTest, ReadOnlyCatalogue) {
    CatalogueFile file;
    file.refuseWrites();
    {
        TTestDialogService dialogs;
        TObjectSpace space;
        space.SetUserName(QStringLiteral("anna"));
        space.SetConnectionStringSource([&] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        EXPECT_TRUE(space.ReadOnly());
        EXPECT_TRUE(space.SettingsManager()->ReadOnly);
        EXPECT_TRUE(space.IsOpen());
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    }
    // The run of the current structure's last patch is undone: patches are pending.
    file.exec(QStringLiteral("DELETE FROM VERSION WHERE ID='HASH'"));
    file.exec(QStringLiteral("UPDATE VERSION SET DATA='3.1' WHERE ID='VERSION'"));
    TTestDialogService dialogs;
    TObjectSpace space;
    space.SetConnectionStringSource([&] { return file.connectionString(); });
    EXPECT_FALSE(space.ConnectDatabase());
    EXPECT_FALSE(space.IsOpen());
    EXPECT_FALSE(space.Connection().isOpen());
    EXPECT_FALSE(space.TerminateRequested());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    EXPECT_EQ(file.value(QStringLiteral("SELECT DATA FROM VERSION WHERE ID='VERSION'")),
              QStringLiteral("3.1"));
}

// An unattended start ends the program's start whatever it finds, and never opens the catalogue: a
// catalogue already current and an upgrade that succeeds both delete the errors file.
TEST_F(ObjectSpaceTest, UnattendedErrorsFile) {
    QTemporaryDir dir;
    const QString errors = dir.filePath(QStringLiteral("errors.txt"));
    const auto writeOld = [&] {
        QFile f(errors);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((kErrorsFileMark + QStringLiteral("\nan earlier run's errors\n")).toUtf8());
    };
    CatalogueFile file;
    TTestDialogService dialogs;
    {
        writeOld();
        TObjectSpace space;
        space.SetErrorsFileName(errors);
        space.SetConnectionStringSource([&] { return file.connectionString(); });
        EXPECT_FALSE(space.ConnectDatabase());
        EXPECT_FALSE(space.IsOpen());
        EXPECT_EQ(space.UnattendedOutcome(), TObjectSpace::TUnattendedOutcome::Succeeded);
        EXPECT_FALSE(QFile::exists(errors)) << "nothing to upgrade leaves no errors file";
    }
    {
        // Started by automation: the name is no file.
        TObjectSpace space;
        space.SetErrorsFileName(QStringLiteral("-EMBEDDING"));
        space.SetConnectionStringSource([&] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        EXPECT_FALSE(QFile::exists(QStringLiteral("-EMBEDDING")));
    }
    // The last patch of the current structure is pending again.
    file.exec(QStringLiteral("DELETE FROM VERSION WHERE ID='HASH'"));
    writeOld();
    TObjectSpace space;
    space.SetErrorsFileName(errors);
    space.SetConnectionStringSource([&] { return file.connectionString(); });
    EXPECT_FALSE(space.ConnectDatabase());
    EXPECT_FALSE(space.IsOpen());
    EXPECT_EQ(space.UnattendedOutcome(), TObjectSpace::TUnattendedOutcome::Succeeded);
    EXPECT_FALSE(QFile::exists(errors)) << "a successful unattended upgrade leaves no errors file";
    EXPECT_EQ(file.value(QStringLiteral("SELECT DATA FROM VERSION WHERE ID='HASH'")),
              QStringLiteral("T40TransientSettings"));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('\n').toStdString();
}

// A successful open: the five domains made once and found again (a renamed one renamed back), the
// user's configuration, the undo manager with its idle job first, the registry.
TEST_F(ObjectSpaceTest, OpenFindsTheSession) {
    CatalogueFile file;
    TTestDialogService dialogs;
    EXPECT_EQ(FindObjectSpace(static_cast<const osys::ObjectSpace*>(nullptr)), nullptr);
    TObjectSpace space;
    TObjectSpace other;
    EXPECT_EQ(FindObjectSpace(static_cast<const osys::ObjectSpace*>(nullptr)), &space);
    space.SetUserName(QStringLiteral("anna"));
    space.SetConnectionStringSource([&] { return file.connectionString(); });
    ASSERT_TRUE(space.ConnectDatabase()) << dialogs.MessageTexts().join('\n').toStdString();
    EXPECT_FALSE(space.ReadOnly());
    EXPECT_EQ(space.StateCode(), 0);
    // The probe left nothing behind.
    EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM BOLD_TYPE WHERE BOLD_TYPE=-1")),
              QStringLiteral("0"));

    const QStringList names = {QStringLiteral("Общие свойства"), QStringLiteral("Свойства сортаментов"),
                               QStringLiteral("Свойства для обозначений"),
                               QStringLiteral("Свойства покрытий"),
                               QStringLiteral("Свойства производителей/поставщиков")};
    for (int kind = 0; kind < 5; ++kind) {
        ASSERT_NE(space.GetPropDefDomain(kind), nullptr);
        EXPECT_EQ(space.GetPropDefDomain(kind)->GetName(), names[kind]);
    }
    EXPECT_EQ(space.GetPropDefDomain(5), nullptr);
    EXPECT_EQ(space.GetPropDefDomain(-1), nullptr);
    ASSERT_NE(space.GetCurrentConfig(), nullptr);
    ASSERT_NE(space.UndoManager(), nullptr);
    ASSERT_GE(space.IdleExecutor().Count(), 1);
    EXPECT_NE(dynamic_cast<TidleAutoUpdateDataBase*>(space.IdleExecutor().GetJob(0)), nullptr);
    EXPECT_EQ(FindObjectSpace(space.GetSystem()), &space);
    EXPECT_EQ(FindObjectSpace(space.GetPropDefDomain(0)), &space);
    EXPECT_EQ(UndoManagerOf(space.GetPropDefDomain(0)), space.UndoManager());
    EXPECT_EQ(UndoManagerOf(nullptr), nullptr);

    const qint32 sortaments = space.GetPropDefDomain(1)->id();
    space.GetPropDefDomain(1)->SetName(QStringLiteral("Чужое имя"));
    ASSERT_TRUE(space.Reconnect());
    EXPECT_EQ(space.GetPropDefDomain(1)->GetName(), names[1]);
    EXPECT_EQ(space.GetPropDefDomain(1)->id(), sortaments);
    EXPECT_EQ(space.GetSystem()
                  ->extent(space.GetSystem()->model().findClass(QStringLiteral("PropDefDomain")))
                  .count(),
              5);
    EXPECT_EQ(space.IdleExecutor().Count(), 1);
    // The three codification topics were made at the first open and found again at the second.
    EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM CODIFICATIONTOPIC")), QStringLiteral("3"));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// The material-pair filter on two groups with a material each: pairs found in either order, made on
// request, the property values of the pairs up both trees, and the empty pairs deleted.
TEST_F(ConnectedSpaceTest, MaterialPairs) {
    osys::ObjectSpace& system = *space.GetSystem();
    const auto make = [&](const char* cls) { return system.create(QString::fromUtf8(cls)); };
    auto* g1 = static_cast<TMaterialGroup*>(make(TMaterialGroup::ClassName));
    auto* g2 = static_cast<TMaterialGroup*>(make(TMaterialGroup::ClassName));
    auto* m1 = static_cast<TMaterial*>(make(TMaterial::ClassName));
    auto* m2 = static_cast<TMaterial*>(make(TMaterial::ClassName));
    m1->SetPartOf(g1);
    m2->SetPartOf(g2);
    const auto couple = [&](TAbsTreeElement* left, TAbsTreeElement* right, bool withValue) {
        auto* c = static_cast<TCouple*>(make(TCouple::ClassName));
        c->SetLeftMember(left);
        c->SetRightMember(right);
        TPropValue* v = nullptr;
        if (withValue) {
            v = static_cast<TPropValue*>(make(TPropValue::ClassName));
            v->SetPropHavingObject(c);
        }
        return std::make_pair(c, v);
    };
    const auto [own, ownValue] = couple(m1, m2, true);
    const auto [upLeft, upLeftValue] = couple(g1, m2, true);
    TCouple* reversed = couple(g2, g1, true).first;
    TCouple* empty = couple(m1, g2, false).first;

    EXPECT_EQ(space.FindCouple(m1, m2, false), own);
    EXPECT_EQ(space.FindCouple(m2, m1, false), own);
    // Two pairs of one couple of members: the first is answered.
    EXPECT_NE(space.FindCouple(g1, g2, false), nullptr);
    EXPECT_EQ(space.FindCouple(m1, nullptr, true), nullptr);
    EXPECT_EQ(space.FindCouple(m2, g1, false), upLeft);
    auto* m3 = static_cast<TMaterial*>(make(TMaterial::ClassName));
    EXPECT_EQ(space.FindCouple(m3, g1, false), nullptr);
    TCouple* made = space.FindCouple(m3, g1, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLeftMember(), m3);
    EXPECT_EQ(made->GetRightMember(), g1);
    EXPECT_EQ(space.FindCouple(g1, m3, false), made);

    space.SetCoupleMembers(m1, m2);
    EXPECT_TRUE(space.GetCouplePropValues().contains(ownValue));
    EXPECT_TRUE(space.GetCouplePropValues().contains(upLeftValue));
    EXPECT_FALSE(space.GetCoupleInheritedPropValues().contains(ownValue));
    EXPECT_TRUE(space.GetCoupleInheritedPropValues().contains(upLeftValue));
    EXPECT_TRUE(space.IsCoupleFiltered(ownValue));
    EXPECT_FALSE(space.IsCoupleFiltered(upLeftValue));

    // One member none: both lists empty.
    space.SetCoupleMembers(m1, nullptr);
    EXPECT_TRUE(space.GetCouplePropValues().isEmpty());
    EXPECT_TRUE(space.GetCoupleInheritedPropValues().isEmpty());

    // The gluing lists: a gluing of the two materials is native to them, one of the first group is
    // only inherited.
    auto* gluing = static_cast<TGluing*>(make(TGluing::ClassName));
    gluing->SetLeftMember(m1);
    gluing->SetRightMember(m2);
    auto* groupGluing = static_cast<TGluing*>(make(TGluing::ClassName));
    groupGluing->SetLeftMember(g1);
    groupGluing->SetRightMember(m2);
    space.SetGluingLeftMember(m1);
    EXPECT_TRUE(space.Gluings().isEmpty());
    space.SetGluingRightMember(m2);
    const osys::ObjectList native = space.GluingsNative();
    EXPECT_TRUE(native.contains(gluing));
    EXPECT_FALSE(native.contains(groupGluing));
    space.SetGluingShowDenied(true);
    EXPECT_TRUE(space.Gluings().contains(groupGluing));
    EXPECT_TRUE(groupGluing->GetIsInherited());
    EXPECT_FALSE(gluing->GetIsInherited());
    space.SetGluingShowInherited(false);
    EXPECT_FALSE(space.Gluings().contains(groupGluing));
    EXPECT_TRUE(space.Gluings().contains(gluing));

    // An equal gluing joins the same members with the same glue; another glue makes another gluing.
    auto* glue = static_cast<TMaterial*>(make(TMaterial::ClassName));
    auto* otherGlue = static_cast<TMaterial*>(make(TMaterial::ClassName));
    gluing->SetMaterial(glue);
    const auto gluingOf = [&](TAbsTreeElement* left, TAbsTreeElement* right, TMaterial* material) {
        auto* g = static_cast<TGluing*>(make(TGluing::ClassName));
        g->SetLeftMember(left);
        g->SetRightMember(right);
        g->SetMaterial(material);
        return g;
    };
    EXPECT_EQ(space.FindEqualGluing(gluing), nullptr);
    TGluing* differentGlue = gluingOf(m1, m2, otherGlue);
    EXPECT_EQ(space.FindEqualGluing(gluing), nullptr);
    TGluing* sameReversed = gluingOf(m2, m1, glue);
    EXPECT_EQ(space.FindEqualGluing(gluing), sameReversed);
    EXPECT_EQ(space.FindEqualGluing(sameReversed), gluing);
    EXPECT_EQ(space.FindEqualGluing(differentGlue), nullptr);
    EXPECT_EQ(space.FindEqualGluing(nullptr), nullptr);

    space.DeleteEmptyCouples();
    const osys::ObjectList left = system.extent(system.model().findClass(QStringLiteral("Couple")));
    EXPECT_EQ(left.count(), 3);
    EXPECT_TRUE(left.contains(own));
    EXPECT_TRUE(left.contains(upLeft));
    EXPECT_TRUE(left.contains(reversed));
    EXPECT_FALSE(left.contains(empty));
    EXPECT_FALSE(left.contains(made));
}

// A save that fails when the object space goes still leaves the user's settings saved, and the
// objects it could not write are named in the trace.
TEST_F(ObjectSpaceTest, FailingSaveAtDestructionKeepsTheSettings) {
    CatalogueFile broken;
    broken.exec(QStringLiteral(
        "CREATE TRIGGER NO_MATERIAL BEFORE INSERT ON MATERIAL BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    CatalogueFile good;
    TTestDialogService dialogs;
    auto tracer = std::make_shared<TMemoTracer>(true);
    {
        TObjectSpace space;
        space.SetTracer(tracer);
        space.SetUserName(QStringLiteral("boris"));
        space.SetConnectionStringSource([&] { return broken.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        ASSERT_FALSE(space.GetCurrentConfig()->GetAbilityChecked());
        space.GetCurrentConfig()->SetAbilityChecked(true);
        space.GetSystem()->create(QString::fromUtf8(TMaterial::ClassName));
    }
    EXPECT_TRUE(tracer->Lines.filter(QStringLiteral("not saved: Material")).size() == 1)
        << tracer->Lines.join('\n').toStdString();
    EXPECT_EQ(broken.value(QStringLiteral("SELECT COUNT(*) FROM MATERIAL")), QStringLiteral("0"));

    TObjectSpace space;
    space.SetUserName(QStringLiteral("boris"));
    space.SetConnectionStringSource([&] { return good.connectionString(); });
    ASSERT_TRUE(space.ConnectDatabase());
    EXPECT_TRUE(space.GetCurrentConfig()->GetAbilityChecked());
}

// The re-read closes the session, writing what it holds unsaved first. A save refused there (a full disk)
// is no change to drop: the re-read fails with the refusal, the session stays open with the change, and
// the next re-read writes it.
TEST_F(ConnectedSpaceTest, ARefusedSaveAtCloseKeepsTheSessionAndItsChange) {
    auto* m = static_cast<TMaterial*>(space.GetSystem()->create(QString::fromUtf8(TMaterial::ClassName)));
    m->SetName(QStringLiteral("Записать при закрытии"));
    const QString stored =
        QStringLiteral("SELECT COUNT(*) FROM MATERIAL WHERE NAME = 'Записать при закрытии'");
    osys::persist::faults::refuseNextSave();
    const auto clear = qScopeGuard([] { osys::persist::faults::clear(); });
    EXPECT_THROW(space.Reconnect(), osys::persist::SaveError);
    EXPECT_EQ(osys::persist::faults::refused(), 1);
    osys::persist::faults::clear();
    EXPECT_EQ(file.value(stored), QStringLiteral("0"));
    ASSERT_TRUE(space.IsOpen());
    EXPECT_TRUE(m->isDirty());
    EXPECT_EQ(m->GetName(), QStringLiteral("Записать при закрытии"));

    ASSERT_TRUE(space.Reconnect());
    EXPECT_EQ(file.value(stored), QStringLiteral("1"));
}

// The object-list hooks accept at once; adding to a selectable list keeps its order and its class.
TEST_F(ConnectedSpaceTest, ObjectListHooks) {
    osys::ObjectSpace& system = *space.GetSystem();
    osys::Object* g = system.create(QString::fromUtf8(TMaterialGroup::ClassName));
    osys::Object* m = system.create(QString::fromUtf8(TMaterial::ClassName));
    osys::Object* c = system.create(QString::fromUtf8(TCouple::ClassName));
    osys::ObjectList source;
    source.add(m);
    source.add(g);

    EXPECT_TRUE(space.LockObjectList(g, source));
    EXPECT_EQ(space.UnlockObjectList(g, source), 0);
    EXPECT_TRUE(space.LockObjectArray(source.items()));

    osys::ObjectList target;
    target.add(g);
    EXPECT_TRUE(space.AddObjectToList(source, target));
    EXPECT_EQ(target.items(), (std::vector<osys::Object*>{g, m}));

    // A list limited to tree elements refuses a pair instead of losing it quietly.
    osys::ObjectList elements(system.model().findClass(QString::fromUtf8(TAbsTreeElement::ClassName)));
    osys::ObjectList withPair;
    withPair.add(c);
    EXPECT_THROW(space.AddObjectToList(withPair, elements), osys::Error);
    EXPECT_TRUE(elements.isEmpty());

    // Preparing a selection orders the objects by id and leaves the selection as it was.
    ASSERT_TRUE(space.Reconnect());
    osys::ObjectList stored =
        space.GetSystem()->extent(space.GetSystem()->model().findClass("AbsTreeElement"));
    ASSERT_GE(stored.count(), 2);
    osys::ObjectList reversed;
    for (int i = stored.count() - 1; i >= 0; --i)
        reversed.add(stored.at(i));
    osys::ObjectList selection;
    selection.add(stored.at(0));
    space.PrepareSelection(selection, nullptr, reversed);
    for (int i = 1; i < reversed.count(); ++i)
        EXPECT_LT(reversed.at(i - 1)->id(), reversed.at(i)->id());
    EXPECT_EQ(selection.count(), 1);
}

// A caller's OCL runs with its values as variables and within bounds: a text too long, a result too
// large, an evaluation too long or an expression that fails is refused, and the evaluator keeps its
// own bounds afterwards.
TEST_F(ConnectedSpaceTest, LockObjectsByOCLBounds) {
    osys::ObjectSpace& system = *space.GetSystem();
    auto* group = static_cast<TMaterialGroup*>(system.create(QString::fromUtf8(TMaterialGroup::ClassName)));
    group->SetName(QStringLiteral("Стали' or true or name='"));
    auto tracer = std::make_shared<TMemoTracer>(true);
    space.SetTracer(tracer);
    osys::ocl::Variables vars;
    vars.set(QStringLiteral("varName"), osys::Value::string(group->GetName()));
    const osys::ocl::Limits before = space.Evaluator()->limits();

    EXPECT_TRUE(space.LockObjectsByOCL(
        group, QStringLiteral("MaterialGroup.allInstances->select(name=varName)"), &vars));
    EXPECT_FALSE(space.LockObjectsByOCL(group, QStringLiteral("nosuchmember")));
    EXPECT_FALSE(space.LockObjectsByOCL(
        group, QStringLiteral("self") + QString(TObjectSpace::MaxLockOclLength, QLatin1Char(' '))));
    for (int i = 0; i < TObjectSpace::MaxLockOclObjects; ++i)
        system.create(QString::fromUtf8(TMaterialGroup::ClassName));
    EXPECT_FALSE(space.LockObjectsByOCL(group, QStringLiteral("MaterialGroup.allInstances")))
        << "more objects than a lock takes";
    EXPECT_FALSE(space.LockObjectsByOCL(
        group,
        QStringLiteral("MaterialGroup.allInstances->select(MaterialGroup.allInstances->size > 0)->size")))
        << "an evaluation past its step bound";
    EXPECT_EQ(tracer->Lines.filter(QStringLiteral("LockObjectsByOCL refused")).size(), 4);
    EXPECT_EQ(tracer->Lines.filter(QStringLiteral("more than 10000 objects")).size(), 1);
    EXPECT_EQ(tracer->Lines.filter(QStringLiteral("steps")).size(), 1)
        << tracer->Lines.join('\n').toStdString();
    EXPECT_EQ(space.Evaluator()->limits().maxSteps, before.maxSteps);
    EXPECT_EQ(space.Evaluator()->limits().maxItems, before.maxItems);
}

// The analog search's prototype left without a group goes at the next start; a user's material
// without a group stays. Materials without a group made by another session are read again on
// request.
TEST_F(ObjectSpaceTest, UngroupedVodudorud) {
    CatalogueFile file;
    TTestDialogService dialogs;
    auto tracer = std::make_shared<TMemoTracer>(true);
    TObjectSpace space;
    space.SetTracer(tracer);
    space.SetConnectionStringSource([&] { return file.connectionString(); });
    ASSERT_TRUE(space.ConnectDatabase());
    const auto material = [](TObjectSpace& s, const QString& name, TMaterialGroup* group = nullptr) {
        auto* m = static_cast<TMaterial*>(s.GetSystem()->create(QString::fromUtf8(TMaterial::ClassName)));
        m->SetName(name);
        m->SetPartOf(group);
        return m;
    };
    auto* group =
        static_cast<TMaterialGroup*>(space.GetSystem()->create(QString::fromUtf8(TMaterialGroup::ClassName)));
    material(space, QStringLiteral("$$$_tempObject"));
    material(space, QStringLiteral("Образец заказчика"));
    material(space, QStringLiteral("$$$_tempObject"), group);
    ASSERT_TRUE(space.Reconnect());
    QStringList names;
    const osys::ObjectList all = space.GetSystem()->extent(space.GetSystem()->model().findClass("Material"));
    for (osys::Object* o : all)
        names << static_cast<TMaterial*>(o)->GetName();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("$$$_tempObject"), QStringLiteral("Образец заказчика")}))
        << "the grouped namesake and the user's material stay";
    EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM MATERIAL")), QStringLiteral("2"));
    EXPECT_EQ(tracer->Lines.filter(QStringLiteral("Образец заказчика")).size(), 1);

    TTestDialogService otherDialogs;
    TObjectSpace other;
    other.SetConnectionStringSource([&] { return file.connectionString(); });
    ASSERT_TRUE(other.ConnectDatabase());
    material(other, QStringLiteral("Из другого сеанса"));
    other.Close();
    QStringList root;
    for (osys::Object* o : space.RefreshRootVodudorud())
        root << static_cast<TMaterial*>(o)->GetName();
    root.sort();
    EXPECT_EQ(root, (QStringList{QStringLiteral("Из другого сеанса"), QStringLiteral("Образец заказчика")}));
}

// Identities by the program's SQL, and the document proxies loaded with their documents.
TEST_F(ConnectedSpaceTest, FetchIdsAndPreloadDocuments) {
    osys::ObjectSpace& system = *space.GetSystem();
    for (const char* name : {"ГОСТ 2590-2006", "ГОСТ 8509-93"}) {
        auto* gost = static_cast<TGOST*>(system.create(QString::fromUtf8(TGOST::ClassName)));
        gost->SetName(QString::fromUtf8(name));
        auto* proxy = static_cast<TGOST_SORT*>(system.create(QString::fromUtf8(TGOST_SORT::ClassName)));
        proxy->SetGost(gost);
    }
    ASSERT_TRUE(space.Reconnect());
    TObjectIdList ids;
    ASSERT_TRUE(space.FetchIds(ids, QStringLiteral("SELECT BOLD_ID FROM GOST ORDER BY BOLD_ID")));
    EXPECT_EQ(ids.Count(), 2);
    const osys::ClassInfo* proxies = space.GetSystem()->model().findClass(QStringLiteral("GOST_SORT"));
    space.PreloadDocuments(proxies);
    const osys::ObjectList& loaded = space.GetSystem()->extent(proxies);
    ASSERT_EQ(loaded.count(), 2);
    for (osys::Object* o : loaded) {
        TGOST* gost = static_cast<TGOST_SORT*>(o)->GetGost();
        ASSERT_NE(gost, nullptr);
        EXPECT_TRUE(gost->isLoaded());
        EXPECT_TRUE(ids.Contains(gost->id()));
    }
}

// The coating variables reach an expression as typed variables.
TEST_F(ConnectedSpaceTest, CoatingVariables) {
    osys::ObjectSpace& system = *space.GetSystem();
    auto* element = static_cast<TMaterial*>(system.create(QString::fromUtf8(TMaterial::ClassName)));
    element->SetName(QStringLiteral("Сталь 20"));
    space.SetCoatingLeftMember(element);
    const osys::ocl::Variables vars = space.CoatingVariables();
    EXPECT_EQ(space.Evaluator()
                  ->evaluate(QStringLiteral("varCoatingLeftMember.name"), nullptr, &vars)
                  .value()
                  .asString(),
              QStringLiteral("Сталь 20"));
    EXPECT_TRUE(space.Evaluator()->evaluate(QStringLiteral("varCoating->isEmpty"), nullptr, &vars).isTrue());
}

// The update hooks hear kind 7 before each group of a save, new objects first, then changed, then
// deleted, with the ids the rows get; an inactive hook hears nothing.
TEST_F(ConnectedSpaceTest, UpdateHooksHearEachGroup) {
    struct Recorder : TCustomPMUpdateHook {
        std::vector<std::tuple<int, int, std::vector<qint32>>> heard;
        void UpdateNotification(int kind, const std::vector<qint32>& ids, int type) override {
            heard.emplace_back(kind, type, ids);
        }
    };
    osys::ObjectSpace& system = *space.GetSystem();
    const auto material = [&] { return system.create(QString::fromUtf8(TMaterial::ClassName)); };
    osys::Object* changed = material();
    osys::Object* deleted = material();
    space.SystemPersistence()->save();

    Recorder hook;
    Recorder inactive;
    inactive.SetActive(false);
    static_cast<TMaterial*>(changed)->SetName(QStringLiteral("Сталь 45"));
    const qint32 deletedId = deleted->id();
    deleted->deleteObject();
    osys::Object* made = material();
    space.SystemPersistence()->save();
    ASSERT_EQ(hook.heard.size(), 3u);
    EXPECT_EQ(hook.heard[0], std::make_tuple(7, 2, std::vector<qint32>{made->id()}));
    EXPECT_EQ(hook.heard[1], std::make_tuple(7, 1, std::vector<qint32>{changed->id()}));
    EXPECT_EQ(hook.heard[2], std::make_tuple(7, 3, std::vector<qint32>{deletedId}));
    EXPECT_TRUE(inactive.heard.empty());
}

// With the right the action is offered and mirrors the user's choice, both ways.
TEST_F(ConnectedSpaceTest, AbilityAction) {
    QAction* action = space.ActionAbilityOnly();
    TUserConfig* config = space.GetCurrentConfig();
    EXPECT_TRUE(action->isVisible());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(config->GetAbilityDisabled());
    EXPECT_FALSE(action->isChecked());

    action->trigger();
    EXPECT_TRUE(config->GetAbilityChecked());
    action->trigger();
    EXPECT_FALSE(config->GetAbilityChecked());

    config->SetAbilityChecked(true);
    space.UpdateAbilityAction();
    EXPECT_TRUE(action->isChecked());
}

// The program's multi-user link works on the live space with its competition switched off, and lets
// go of a space that is destroyed.
TEST_F(ObjectSpaceTest, MultiUserLinkFollowsTheSpace) {
    TqorSocketClient* client = QorSocketClient();
    auto* competition = client->GetResourceCompetition();
    ASSERT_NE(competition, nullptr);
    competition->Manager().Active = true;
    {
        CatalogueFile file;
        TTestDialogService dialogs;
        TObjectSpace space;
        EXPECT_EQ(client->ObjectSpace(), &space);
        EXPECT_EQ(competition->Manager().ObjectSpace, &space);
        EXPECT_FALSE(competition->Manager().Active);
        space.SetConnectionStringSource([&] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        EXPECT_EQ(competition->Manager().Committed.Count(), 0);
    }
    EXPECT_EQ(client->ObjectSpace(), nullptr);
    EXPECT_EQ(competition->Manager().ObjectSpace, nullptr);
}

} // namespace
