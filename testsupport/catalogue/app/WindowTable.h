#pragma once
// Every window of the catalogue program as a user opens it: one table, walked by the window walk (each
// window read as drawn) and by the hostile walk (each window's commands pressed under each condition).
// A window that joins the table is walked by both without more code.
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/ui/EditorDispatch.h"
#include "testsupport/catalogue/app/ProgramHarness.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class TClassificationLeaf;
class TClassificationNode;
class TCoatingGroup;
class TCodificationObject;
class TFieldDef;
class TPropDef;
class TPropValue;
class TSortamentMaterial;
class TfrmClient;
struct TWindowCase;

// The catalogue window of the program in edit mode over a copy of the demo catalogue with a few
// codifier objects added (the demo has code tables but no template, template item or group): what
// every window of the table needs to open. The copy is a SQLite file, or with VD_WINDOW_TABLE_FIREBIRD=1
// a database of a Firebird server of the test's own (OwnServer), which the test may stop and start.
class WindowTableTest : public ProgramWindowTest {
public:
    // Whether the windows are walked over a Firebird catalogue (VD_WINDOW_TABLE_FIREBIRD=1).
    static bool OverFirebird();
    // Shows the object in its tree, with the window's commands following.
    void Show(osys::Object* object);
    // Runs the window's command, which must be enabled.
    void Go(const char* command);
    template <class T> T* Any() {
        const auto all = extentOf<T>(*space->GetSystem());
        return all.empty() ? nullptr : *all.begin();
    }
    template <class T> T* ByName(const char* name) { return Named<T>(name); }
    TObjectSpace* Space() { return space; }
    TfrmClient* Form() { return form; }
    // The set-up's own making, written as the program writes a command's: in an edit block of its own, so
    // that a database refusing the write takes all of it back (a refused set-up leaves nothing for a later
    // save to write, as a refused command of the program leaves nothing). False when it was not written;
    // where earlier changes still wait for their write, nothing is made.
    bool Saved(const std::function<void()>& make);
    // The demo catalogue has no coating kinds: a group a new kind goes in, made (MakeCoatingGroup, to be
    // saved with what goes in it) or made and saved (none when the save is refused).
    TCoatingGroup* MakeCoatingGroup();
    TCoatingGroup* NewCoatingGroup();
    // A coating kind some object has, "Сталь 20" given one again where an earlier step deleted every
    // such kind (the windows of a kind's objects open only over one with objects).
    TCoating* AssignedCoating();
    // Opens the case's window as the user opens it and runs the act while it shows (a wizard once it has
    // settled on its first step); a window that shows without a modal run of its own is found open
    // after the command, acted on and closed. False when it did not show; the windows that showed
    // instead are added to `seen`.
    bool InCaseWindow(const TWindowCase& c, const std::function<void(QDialog*)>& act,
                      QStringList* seen = nullptr);
    template <class T> T* Make() {
        return static_cast<T*>(space->GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    // What the set-up adds for the windows that need more than the demo holds (see AddWalkObjects).
    // The pair of the demo's round bar and "Сталь 20", which its instances hold.
    TSortamentMaterial* RoundBarPair();
    // The first field of the round bar's designation pattern.
    TFieldDef* RoundBarField();
    // "Сталь 20"'s codification object in the codifier's group "Прокат".
    TCodificationObject* WalkCodificationObject();
    // "Сталь 20"'s value of the definition; none when it has none.
    TPropValue* ValueOf(TPropDef* def);
    // A material that a sortament of its own and its instances hold ("Сталь для удаления", or the name
    // given), or a group holding such a material ("Группа для удаления"), made and saved when there is
    // none; none when the save is refused.
    osys::Object* ToDelete(bool group, const QString& material = QStringLiteral("Сталь для удаления"));
    // A material whose three hundred instances (on the rows of a sortament of its own) go with it
    // ("Сталь с типоразмерами для удаления"), made and saved when there is none; none when the save is
    // refused.
    osys::Object* ManyInstancesToDelete();
    // A codifier's group of the template of "Прокат" coding "Ст3" ("Группа кодификации для удаления"),
    // made and saved, or given its coded material again, where an OK deleted them: for the windows whose
    // OK deletes the group or its dependants; none when the save is refused.
    TCodificationGroup* CodificationGroupToDelete();
    // The outside classifier of the test classification library in use, as a user who chose its routine
    // in the settings finds it, the catalogue keeping the keys of its elements: the group "Group", the
    // material leaf (10, linked to "Сталь 20") and its properties. The keys are saved at the first call
    // of a test, the routine put in use where it is not. False when the save of the keys is refused
    // (nothing of them is kept then) or a window blocks the catalogue window while a set-up is needed.
    bool UseClassifier();
    // The outside document system in use (a stand-in resolver the user's login opens), where two cards
    // answer the name of the document "ГОСТ 1050-2013": the program asks which one. Set on the present
    // configuration ("Обновить" reads another).
    void UseDocumentSystem();
    // Puts the classifier out of use again (the user's settings then name no routine): a window of the
    // classifier is walked with it, the windows after it without.
    void LeaveClassifier();
    // The classifier's root group and its material leaf; none before UseClassifier.
    TClassificationNode* ClassifierGroup();
    TClassificationLeaf* ClassifierLeaf();

protected:
    void SetUp() override;
    // The coating kinds catalogue and the property definitions' manager are kept between visits and
    // still hold the space of the test that opened them, which ends with the test: they go with it.
    void TearDown() override;
    // Runs what the table does to bring a window's object before the user (its object shown in the
    // tree) ahead of the user's command; a test that puts a condition on the program for the command
    // may keep it off this part.
    virtual void Reaching(const std::function<void()>& reach) { reach(); }

private:
    void AddCodifierObjects();
    // The objects the windows of the table need besides the demo's: definitions of every kind of value
    // with "Сталь 20"'s values of them (one for a context), a supplier, a coating kind, an object
    // category, "Сталь 20" coded in the codifier's group.
    void AddWalkObjects();
    // Whether a window of this test put the classifier in use (its libraries are closed at the end).
    bool classifier_ = false;
    bool documentSystem_ = false;
};

// One window of the program: how the user opens it and which modal window it is (its class, or its
// caption where one class serves several windows; a note in brackets after it tells cases of one class
// apart), or why the table does not open it.
using TWindowOpen = std::function<void(WindowTableTest*)>;
using TWindowOpenOn = std::function<void(WindowTableTest*, osys::Object*)>;
struct TWindowCase {
    const char* window;
    TWindowOpen open; // empty: not opened, see why
    const char* why = "";
    // A window that shows one material: how it opens on a material given. The hostile walk opens it so
    // on a disposable material of the window's own, which a client deletes while the window shows it.
    TWindowOpenOn onMaterial = {};
};

// The table: every window of the program.
const std::vector<TWindowCase>& CatalogueWindows();
// How many windows of the table are driven and how many are not, each of these with its reason, as the
// walks print it; an entry without a reason is named as such.
QString WindowTableCount();

// The catalogue window's command.
TWindowOpen Command(const char* command);
// A window that shows one material, opened by the act on the demo's material of the name (or on another).
TWindowCase ShowingMaterial(const char* window, const char* name, TWindowOpenOn act);
// The catalogue window's command on the object, shown in its tree first.
TWindowOpenOn CommandOn(const char* command);
// Opens the tool of the command and, once it shows, runs its command of the name (in edit mode when
// asked).
TWindowOpen FromTool(const char* tool, const char* command, bool edit);
// The same with the window the opening shows as the owner of the command.
TWindowOpen Within(TWindowOpen owner, const char* command, bool edit);
// The command on the object of the class of the name (any when no name), shown in its tree first.
template <class T> TWindowOpen On(const char* name, const char* command) {
    return [name, command](WindowTableTest* test) {
        test->Show(name ? static_cast<osys::Object*>(test->ByName<T>(name)) : test->Any<T>());
        test->Go(command);
    };
}
// The entry point run on any object of the class.
template <class T, class F> TWindowOpen Entry(F entry) {
    return [entry](WindowTableTest* test) {
        T* object = test->Any<T>();
        ASSERT_NE(object, nullptr) << T::ClassName;
        entry(test->Space(), object);
    };
}
// A new object's record, in insert mode under the parent.
TNewObjectParams InsertUnder(osys::Object* parent);
// "Удалить" on the material or group ToDelete gives, shown in its tree.
TWindowOpen Deleting(bool group);
// The object's wizard in edit mode, as its tree's "Изменить" opens it.
void EditInWizard(osys::Object* object);
// Opens the owner and, once the window of the class shows over it, runs the user's act there (a button
// clicked, a row chosen and a command pressed); the window the act shows is the case's. The owner is
// then left as the user leaves it.
TWindowOpen Over(TWindowOpen owner, const char* ownerClass, std::function<void(QDialog*)> act);
// The value window over "Сталь 20"'s value of the definition of the name, as the properties pane opens
// it (a new value when it has none), with the value's editor docked in it.
TWindowOpen PropValueOf(const char* definition);

// A window's class, object name and caption, for the report of what showed instead.
QString WindowName(const QDialog* dialog);
// Whether the dialog is the window the table names (its class or caption; a wizard by the class of the
// form its steps sit on).
bool IsWindow(const QDialog* dialog, const QString& name);
// The name a case gives its window, without the note in brackets.
QString CaseWindowName(const TWindowCase& c);
