// Every window of the program opened as a user opens it, at its default size, over a copy of the demo
// catalogue, and read as drawn: a command the window's bars push into "››", a label, button or cell whose
// text is cut, a push button that shows neither a caption nor a picture, a status line ending in a class
// id. A window the table does not open names itself and why.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/ui/DrawnFaults.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <iostream>

namespace {

class WindowWalkTest : public ProgramWindowTest {
public:
    // Shows the object in its tree, with the window's commands following.
    void Show(osys::Object* object) {
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(object), 0));
        form->TreeZone()->UpdateView();
        form->UpdateCommands();
    }
    // Runs the window's command, which must be enabled.
    void Go(const char* command) {
        form->UpdateCommands();
        QAction* action = A(command);
        ASSERT_TRUE(action && action->isEnabled()) << command;
        action->trigger();
    }
    template <class T> T* Any() {
        const auto all = extentOf<T>(*space->GetSystem());
        return all.empty() ? nullptr : *all.begin();
    }
    template <class T> T* ByName(const char* name) { return Named<T>(name); }
    TObjectSpace* Space() { return space; }

protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1280, 800)), nullptr);
    }
};

// The window's faults as drawn, on each tab of its page controls in turn (a wizard's steps in its edit
// and information modes are tabs).
QStringList WalkWindow(QDialog* window) {
    testsupport::LayOutNow();
    QStringList faults = testsupport::DrawnFaults(window);
    for (QTabWidget* pages : window->findChildren<QTabWidget*>()) {
        if (!testsupport::SeenByUser(pages))
            continue;
        const int shown = pages->currentIndex();
        for (int tab = 0; tab < pages->count(); ++tab) {
            if (tab == shown || !pages->isTabVisible(tab) || !pages->isTabEnabled(tab))
                continue;
            pages->setCurrentIndex(tab);
            testsupport::LayOutNow();
            for (const QString& fault : testsupport::DrawnFaults(window))
                faults << QStringLiteral("%1 [%2]").arg(fault, pages->tabText(tab));
        }
    }
    // A status line that ends in a class id ("Атрибут кодификации: CodificationAttribute").
    static const QRegularExpression classId(QStringLiteral(":\\s*[A-Z][a-z]+[A-Z][A-Za-z]+\\s*$"));
    if (auto* wizard = qobject_cast<TkxWizardForm*>(window))
        if (wizard->StatusText().contains(classId))
            faults << QStringLiteral("status: %1").arg(wizard->StatusText());
    faults.removeDuplicates();
    return faults;
}

// One window of the program: how the user opens it and which modal window it is (its class, or its
// caption where one class serves several windows), or why the table does not open it.
struct TWindowCase {
    const char* window;
    std::function<void(WindowWalkTest*)> open; // empty: not opened, see why
    const char* why = "";
};

// Opens the tool of the command and, once it shows, runs its command of the name (in edit mode when
// asked).
std::function<void(WindowWalkTest*)> FromTool(const char* tool, const char* command, bool edit) {
    return [tool, command, edit](WindowWalkTest* test) {
        auto* run = test;
        WhenModal([command, edit](QDialog* window) {
            if (edit)
                if (auto* mode = window->findChild<QAction*>(QStringLiteral("ActionEditMode")); mode && !mode->isChecked())
                    mode->trigger();
            auto* action = window->findChild<QAction*>(QLatin1String(command));
            ASSERT_TRUE(action && action->isEnabled()) << command;
            action->trigger();
        });
        run->Go(tool);
    };
}

std::function<void(WindowWalkTest*)> Command(const char* command) {
    return [command](WindowWalkTest* test) { test->Go(command); };
}

// The command on the object of the class of the name (any when no name), shown in its tree first.
template <class T> std::function<void(WindowWalkTest*)> On(const char* name, const char* command) {
    return [name, command](WindowWalkTest* test) {
        auto* run = test;
        run->Show(name ? static_cast<osys::Object*>(run->ByName<T>(name)) : run->Any<T>());
        run->Go(command);
    };
}

template <class T, class F> std::function<void(WindowWalkTest*)> Entry(F entry) {
    return [entry](WindowWalkTest* test) {
        auto* run = test;
        T* object = run->Any<T>();
        ASSERT_NE(object, nullptr);
        entry(run->Space(), object);
    };
}

const TWindowCase kWindows[] = {
    {"TfrmAdminCategoryAll", Command("ActionAdminCategoryAll")},
    {"TfrmAdminCategoryAssign", Command("ActionCategoriesManager")},
    {"TfrmCodification", Command("ActionCodificator")},
    {"TfrmCodification2", Command("ActionCodification2")},
    {"TfrmPropDefManager", Command("ActionPropDefManager")},
    {"TfrmToolsDataDoctor", Command("ActionDataDoctor")},
    {"TfrmMainGlue", Command("ActionGlue")},
    {"TfrmCoupleMain", Command("ActionPairProperties")},
    {"TfrmCoatingMain", Command("ActionCoating")},
    {"TfrmComposites", Command("ActionComposites")},
    {"TfrmSuppliers", Command("ActionSuppliers")},
    {"TfrmCoatingManager", FromTool("ActionCoating", "ActionCoatingKinds", true)},
    {"Свойства покрытий", FromTool("ActionCoating", "ActionCoatingProps", true)},
    {"TfrmCoatingFilters", FromTool("ActionCoating", "ActionFilters", true)},
    {"TfrmCodificationSelectTemplate",
     [](WindowWalkTest* test) {
         SelectCodificationTemplate(test->Space(), nullptr);
     }},
    {"Выбор значения атрибута",
     [](WindowWalkTest* test) {
         auto* run = test;
         ShowCodificationTable(run->Space(), true, run->Any<TCodificationTable>(), nullptr,
                               run->ByName<TMaterial>("Сталь 20"));
     }},
    {"TfrmCodificationTemplateWizard",
     Entry<TCodificationTemplate>([](TObjectSpace* s, TCodificationTemplate* o) { EditCodificationTemplate(s, 2, o); })},
    {"TfrmCodificationAttributeWizard",
     Entry<TCodificationAttribute>([](TObjectSpace* s, TCodificationAttribute* o) { EditCodificationAttribute(s, 2, o); })},
    {"TfrmCodificationTableWizard",
     Entry<TCodificationTable>([](TObjectSpace* s, TCodificationTable* o) { EditCodificationTable(s, 2, o); })},
    {"TfrmCodificationGroupWizard",
     Entry<TCodificationGroup>([](TObjectSpace* s, TCodificationGroup* o) { EditCodificationGroup(s, 2, o, nullptr); })},
    {"TfrmCodificationTemplateItemWizard", Entry<TCodificationTemplateItem>([](TObjectSpace* s, TCodificationTemplateItem* o) {
         EditCodificationTemplateItem(s, 2, o->GetTemplate(), o);
     })},
    {"TfrmMaterialWizard", On<TMaterial>("Сталь 20", "ActionInform")},
    {"TfrmMaterialGroupWizard", On<TMaterialGroup>(nullptr, "ActionInform")},
    {"TfrmSortamentWizard", On<TSortament>("Круг горячекатаный", "ActionInform")},
};

// The class or caption the case names the window by.
bool IsWindow(const QDialog* dialog, const QString& name) {
    if (dialog->windowTitle() == name || QLatin1String(dialog->metaObject()->className()) == name)
        return true;
    // A wizard is known by the class of the form its steps sit on.
    if (auto* wizard = qobject_cast<const TkxWizardForm*>(dialog))
        if (TkxCustomWizard* w = wizard->Wizard(); w && w->parent())
            return QLatin1String(w->parent()->metaObject()->className()) == name;
    return false;
}

TEST_F(WindowWalkTest, EveryWindowShowsItsCommandsAndTextsWholeAtItsDefaultSize) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::cout << "screen " << screen.width() << "x" << screen.height() << "\n";
    QStringList notOpened;
    for (const TWindowCase& c : kWindows) {
        SCOPED_TRACE(c.window);
        const QString name = QString::fromUtf8(c.window);
        if (!c.open) {
            notOpened << QStringLiteral("%1: %2").arg(name, QString::fromUtf8(c.why));
            continue;
        }
        QStringList faults;
        QSize size;
        bool ran = false;
        testsupport::WhenModalWindow(
            [name](QDialog* dialog) {
                auto* wizard = qobject_cast<TkxWizardForm*>(dialog);
                return IsWindow(dialog, name) && (!wizard || testsupport::WizardSettled(wizard));
            },
            [&](QDialog* window) {
                size = window->size();
                faults = WalkWindow(window);
            },
            &ran);
        dialogs.Clear();
        c.open(this);
        EXPECT_TRUE(ran) << "not shown";
        EXPECT_EQ(faults, QStringList()) << "at " << size.width() << "x" << size.height();
    }
    for (const QString& line : notOpened)
        std::cout << "not opened: " << line.toStdString() << "\n";
}

} // namespace
