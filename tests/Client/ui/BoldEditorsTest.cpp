/*
 * Checks controls bound to objects of a test model by comparing the text or state they end up
 * with. The fixture builds one group with two materials, a reference handle on the first material
 * and a list handle over both; a control gets an expression and a handle, and a change in the
 * objects reaches it when displayAll runs. One test walks a table of small scenarios that each
 * return a string, rebuilding the form and the handles between rows while the object space lives
 * on. The other passes names with markup-like characters through the text controls and their tool
 * tips.
 */
#include "Client/ui/BoldEditors.h"
#include "Client/base/ComponentStyles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "tests/platform/objectsystem/ocl/OclFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>

namespace osys::test {

namespace {

// A form with the bound controls over one material of the test model.
class BoldEditorsTest : public OclSpaceTest {
protected:
    // The base class goes first because the system handle is built on its evaluator. The form must
    // exist before the two handles, which take it as their parent and so go away with it. Steel is
    // made before copper, which gives them rows 0 and 1 in the parts list.
    void SetUp() override {
        OclSpaceTest::SetUp();
        system = std::make_unique<SystemHandle>(*ocl);
        system->setTrace([this](const QString& line) { traces << line; });
        form = std::make_unique<QWidget>();
        group = make("Group", "Стали");
        steel = make("Material", "Сталь 20", group);
        copper = make("Material", "Медь", group);
        ref = new ReferenceHandle(system.get(), "Material", form.get());
        ref->setValue(steel);
        parts = new ListHandle(system.get(), "Group.allInstances->first.parts", nullptr, form.get());
    }
    // Tears down against the order of construction: the form takes the controls and handles with
    // it while the system handle they refer to is still alive, and the system handle goes before
    // the evaluator underneath it.
    void TearDown() override {
        form.reset();
        system.reset();
        OclSpaceTest::TearDown();
    }
    // Makes a control of type C on the form and runs the display queue, so that its text is
    // already evaluated on return. Without a handle argument it is bound to ref, which stands on
    // steel until a row moves it.
    template <class C> C* control(const QString& expression, ElementHandle* handle = nullptr) {
        auto* c = new C(form.get());
        c->BoldProperties().setNilText("(нет)");
        c->BoldProperties().setExpression(expression);
        c->setBoldHandle(handle ? handle : ref);
        displayAll();
        return c;
    }
    // Gives a combo box over the parts of the first group, one row per material with its name as
    // the text. Its handle is the shared parts handle, so a row can compare the box's index with
    // the handle's.
    TcxBoldComboBox* combo() {
        auto* c = new TcxBoldComboBox(form.get());
        c->BoldRowProperties().setExpression("name");
        c->setBoldHandle(parts);
        displayAll();
        return c;
    }

    std::unique_ptr<SystemHandle> system;
    std::unique_ptr<QWidget> form;
    // One entry per line the system handle traces. Rows that count failures clear it first, so
    // that lines from earlier rows do not add to the number.
    QStringList traces;
    Object* group = nullptr;
    Object* steel = nullptr;
    Object* copper = nullptr;
    ReferenceHandle* ref = nullptr;
    ListHandle* parts = nullptr;
};

// The edge cases of the bound editors, one row each: what the row does gives a text to compare.
TEST_F(BoldEditorsTest, EdgeCases) {
    // Each scenario is reduced to one string, so controls of quite different types fit in one
    // table. Flags go through arg and come out as 1 or 0, which is how the expected texts must be
    // written.
    struct Row {
        const char* edgeCase;
        std::function<QString()> run;
        const char* expected;
    };
    const Row rows[] = {
        {"a label whose follower gives the text it shows does not set Text or Hint again",
         [&] {
             auto* l = control<TcxBoldLabel>("name");
             // The tool tip is the witness here: a refresh that sets the hint again would replace
             // it with the material's name, as the next row shows for a real change.
             l->setToolTip("подсказка формы");
             steel->setString(no("Named.code"), "x"); // read by nothing the label shows
             steel->setString(name, "Сталь 20");
             // No display pass runs between the move to copper and the move back, so the pass that
             // follows evaluates to the same "Сталь 20" the label already shows.
             ref->setValue(copper);
             ref->setValue(steel);
             displayAll();
             return l->text() + " | " + l->toolTip();
         },
         "Сталь 20 | подсказка формы"},
        {"a label follows its object",
         [&] {
             auto* l = control<TcxBoldLabel>("name");
             steel->setString(name, "Сталь 45");
             // Read before the display pass on purpose: the label still has the old text, which
             // shows that a change in the object is queued and not applied at once.
             const QString before = l->text();
             displayAll();
             return before + " -> " + l->text() + " | " + l->toolTip();
         },
         "Сталь 20 -> Сталь 45 | Сталь 45"},
        {"a button label over a member that is not mutable is read-only at every refresh, even when "
         "the form sets ReadOnly false",
         [&] {
             auto* b = control<TcxBoldButtonLabel>("displayName");
             const bool first = b->isReadOnly();
             b->setReadOnly(false);
             // Changing the name gives the control a reason to refresh. That refresh must put back
             // the read-only state which the line above switched off.
             steel->setString(name, "Сталь 30");
             displayAll();
             return QString("%1 %2 %3").arg(first).arg(b->isReadOnly()).arg(b->text());
         },
         "1 1 Сталь 30 ()"},
        {"a button label with a validation handler that reports an error writes nothing",
         [&] {
             auto* b = control<TcxBoldButtonLabel>("name");
             // The handler reports an error for empty text alone. The first Validate therefore
             // leaves the name at "Сталь 20", and the second, with "Сталь 10", goes through to the
             // object.
             b->setOnValidate(
                 [](TcxBoldButtonLabel*, const QString& text, bool& error) { error = text.isEmpty(); });
             b->setText("");
             b->Validate();
             const QString afterError = steel->getString(name);
             b->setText("Сталь 10");
             b->Validate();
             return afterError + " / " + steel->getString(name);
         },
         "Сталь 20 / Сталь 10"},
        {"a failed write-back changes nothing, raises nothing and is traced",
         [&] {
             auto* b = control<TcxBoldButtonLabel>("density");
             traces.clear();
             // The text is no number, so it cannot become a density. The member stays null, one
             // line is traced and the control returns to its nil text, which gives "1 1 (нет)".
             b->setText("много");
             b->Validate();
             return QString("%1 %2 %3")
                 .arg(steel->isNull(no("Material.density")))
                 .arg(traces.size())
                 .arg(b->text());
         },
         "1 1 (нет)"},
        {"a button label whose handle has no value shows its nil text and is read-only",
         [&] {
             auto* b = control<TcxBoldButtonLabel>("name");
             ref->setValue(nullptr);
             displayAll();
             return QString("%1 %2").arg(b->text()).arg(b->isReadOnly());
         },
         "(нет) 1"},
        {"an expression that does not parse or bind shows the nil text and is traced",
         [&] {
             // Cleared before the controls are made, because control() already evaluates them. The
             // first expression fails to parse and the second names a member that does not exist;
             // one trace line for each gives 2.
             traces.clear();
             auto* l = control<TcxBoldLabel>("name +");
             auto* b = control<TcxBoldButtonLabel>("noSuchMember");
             return QString("%1 %2 %3").arg(l->text(), b->text()).arg(traces.size());
         },
         "(нет) (нет) 2"},
        {"a combo box: SelectObject with an object not in the list leaves ItemIndex unchanged",
         [&] {
             auto* c = combo();
             c->SetItemIndex(1);
             // Made without a group, so the new material is not among the parts and has no row to
             // select; the index stays on copper's row, 1.
             c->SelectObject(make("Material", "чужой"));
             return QString::number(c->ItemIndex());
         },
         "1"},
        {"a combo box: GetSelectedObject with ItemIndex -1 gives none",
         [&] {
             auto* c = combo();
             c->SetItemIndex(-1);
             return label(c->GetSelectedObject());
         },
         "nil"},
        {"a combo box: setting ItemIndex runs the display queue first and moves the handle's index",
         [&] {
             auto* c = combo();
             make("Material", "Латунь", group); // the rows are out of date now
             // Index 2 does not exist in the two rows the box was filled with. It becomes valid
             // when the queued change is displayed first, which adds the third row, and then the
             // handle follows to 2.
             c->SetItemIndex(2);
             return QString("%1 %2 %3")
                 .arg(c->count())
                 .arg(parts->currentIndex())
                 .arg(label(c->GetSelectedObject()));
         },
         "3 2 Латунь"},
        {"a combo box: SelectObject moves the handle too",
         [&] {
             auto* c = combo();
             c->SelectObject(copper);
             return QString("%1 %2").arg(c->currentText()).arg(label(parts->currentElement()));
         },
         "Медь Медь"},
        {"with ButtonEx, a click on the drop-down button (index 0) does not fire OnButtonExClick",
         [&] {
             auto* c = combo();
             int fired = 0;
             c->OnButtonExClick = [&](TcxCustomBoldComboBox*) { ++fired; };
             c->SetButtonEx(true);
             c->ButtonClick(0);
             // Closes the list that the click on button 0 dropped down, so that the next clicks
             // start from a closed box.
             c->hidePopup();
             const int afterDropDown = fired;
             c->ButtonClick(1);
             // With the extra button switched off again, the same click on index 1 must not count,
             // so the total stays at 1.
             c->SetButtonEx(false);
             c->ButtonClick(1);
             return QString("%1 %2").arg(afterDropDown).arg(fired);
         },
         "0 1"},
        {"a component with tag -1 keeps its look and feel",
         [&] {
             auto* own = new QPushButton(form.get());
             auto* kept = new QPushButton(form.get());
             // A style set on a widget is not owned by it, and the factory leaves ownership to the
             // caller, so the form is made its parent below.
             QStyle* fusion = QStyleFactory::create("Fusion");
             fusion->setParent(form.get()); // goes after the buttons that use it
             own->setStyle(fusion);
             kept->setStyle(fusion);
             // The dynamic property marks this button to be passed over. Both buttons start with
             // the same style, so the difference at the end comes from the tag alone.
             kept->setProperty("tag", -1);
             TcxComponentStyleManager::ApplyStyle(own);
             TcxComponentStyleManager::ApplyStyle(kept);
             return QString("%1 %2").arg(own->style() == QApplication::style()).arg(kept->style() == fusion);
         },
         "1 1"},
        {"ApplyEditable(false) on a combo box keeps its list shut, makes it read-only and gives it "
         "the parent's colour",
         [&] {
             auto* c = combo();
             // Gives the form a colour of its own, so that a match between the box's base colour
             // and the form's window colour does not come about through the default palette.
             form->setPalette(QPalette(Qt::darkGreen));
             TcxComponentStyleManager::ApplyEditable(c, false);
             // Opened from code and not by a click, so the check covers the popup call itself.
             c->showPopup();
             const bool shut = !c->view()->isVisible();
             const bool parentColour =
                 c->palette().color(QPalette::Base) == form->palette().color(QPalette::Window);
             // Switching back must undo both effects: the last two values are 0 because the box is
             // no longer read-only and no longer has the form's colour.
             TcxComponentStyleManager::ApplyEditable(c, true);
             return QString("%1 %2 %3 %4")
                 .arg(shut)
                 .arg(parentColour)
                 .arg(c->property("readOnly").toBool())
                 .arg(c->palette().color(QPalette::Base) == form->palette().color(QPalette::Window));
         },
         "1 1 0 0"},
        {"ApplyEditable on edits, button edits, spin boxes, check boxes and buttons",
         [&] {
             auto* b = control<TcxBoldButtonLabel>("name");
             QAction* button = b->addButton(QIcon(), "...");
             auto* spin = new QSpinBox(form.get());
             auto* check = new QCheckBox(form.get());
             auto* push = new QPushButton(form.get());
             // The list type is spelled out because the four pointers have different types, from
             // which a plain braced list could not be deduced.
             for (QWidget* w : std::initializer_list<QWidget*>{b, spin, check, push})
                 TcxComponentStyleManager::ApplyEditable(w, false);
             // The edit and the spin box are checked for being read-only, while the check box, the
             // push button and the button inside the edit are checked for being disabled. That is
             // why 1 and 0 alternate in the expected text.
             return QString("%1 %2 %3 %4 %5")
                 .arg(b->isReadOnly())
                 .arg(button->isEnabled())
                 .arg(spin->isReadOnly())
                 .arg(check->isEnabled())
                 .arg(push->isEnabled());
         },
         "1 0 1 0 0"},
        {"a tool-bar text item and a status-bar panel show their text",
         [&] {
             auto* bar = new QToolBar(form.get());
             auto* item = new TdxBoldBarStatic(bar);
             // The expression leads from steel to its group, so the item follows the group's name
             // while the panel below follows the material's own.
             item->BoldProperties().setExpression("partOf.name");
             item->setBoldHandle(ref);
             bar->addAction(item);
             auto* status = new QStatusBar(form.get());
             auto* panel = control<TdxBoldStatusBarTextPanelStyle>("name");
             status->addWidget(panel);
             displayAll();
             // The tool bar creates the widget for an action when the action is added, so it can
             // be fetched only after addAction. If it is no label, the row yields "?" and fails as
             // a comparison instead of crashing.
             auto* shown = qobject_cast<QLabel*>(bar->widgetForAction(item));
             group->setString(name, "Стали легированные");
             displayAll();
             return item->text() + " | " + (shown ? shown->text() : "?") + " | " + panel->text();
         },
         "Стали легированные | Стали легированные | Сталь 20"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.edgeCase);
        EXPECT_EQ(row.run(), QString(row.expected));
        // Every row starts from the same form.
        form = std::make_unique<QWidget>();
        // The old form took both handles with it, so ref and parts must be made anew before the
        // next row runs.
        ref = new ReferenceHandle(system.get(), "Material", form.get());
        ref->setValue(steel);
        parts = new ListHandle(system.get(), "Group.allInstances->first.parts", nullptr, form.get());
        // Steel's name and code are put back by hand, as the object space is shared by all rows.
        // Other changes remain: materials a row adds stay, so combo boxes after the "Латунь" row
        // list three parts. A new row has to allow for that or clean up here.
        steel->setString(name, "Сталь 20");
        steel->setString(no("Named.code"), "");
    }
}

namespace {

// What a user reads: a label shows its text as markup when told so or when Qt guesses markup; a
// tool tip is always guessed.
QString Seen(const QString& text, Qt::TextFormat format) {
    // Follows the rule Qt uses for labels, so the comparison is made on what is read and not on
    // the stored string. With automatic format, "<i>x</i>" counts as markup and reads as "x"; with
    // plain text format it stays as it is.
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}
QString SeenLabel(QLabel* label) {
    return label ? Seen(label->text(), label->textFormat()) : QStringLiteral("?");
}
QString SeenTip(const QString& tip) {
    return Seen(tip, Qt::AutoText);
}

} // namespace

// Names are data: each control that shows one shows it as it is, markup-like characters included,
// in its text and its tool tip.
TEST_F(BoldEditorsTest, NamesAreShownAsPlainText) {
    // The samples hold an unclosed tag, an image and a line break, so a control that lets Qt
    // interpret the name would lose or change characters.
    for (const char* raw : {"уы <b>&1", "Сталь <img src=x>", "<i>x</i> & <br>y"}) {
        const QString data = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        // Both names are set because the tool-bar item shows the group's name and the other
        // controls show the material's.
        steel->setString(name, data);
        group->setString(name, data);
        auto* label = control<TcxBoldLabel>("name");
        auto* button = control<TcxBoldButtonLabel>("name");
        auto* bar = new QToolBar(form.get());
        auto* item = new TdxBoldBarStatic(bar);
        item->BoldProperties().setExpression("partOf.name");
        item->setBoldHandle(ref);
        bar->addAction(item);
        auto* panel = control<TdxBoldStatusBarTextPanelStyle>("name");
        displayAll();
        auto* itemLabel = qobject_cast<QLabel*>(bar->widgetForAction(item));
        EXPECT_EQ(SeenLabel(label), data);
        EXPECT_EQ(SeenTip(label->toolTip()), data);
        EXPECT_EQ(button->text(), data);
        EXPECT_EQ(SeenTip(button->toolTip()), data);
        EXPECT_EQ(SeenLabel(itemLabel), data);
        if (itemLabel)
            EXPECT_EQ(SeenTip(itemLabel->toolTip()), data);
        EXPECT_EQ(SeenLabel(panel), data);
        // Drops this round's controls before the name changes again. The parts handle goes with
        // the form too and is not made anew, so nothing in this test may use it.
        form = std::make_unique<QWidget>();
        ref = new ReferenceHandle(system.get(), "Material", form.get());
        ref->setValue(steel);
    }
    steel->setString(name, "Сталь 20");
    group->setString(name, "Стали");
}

} // namespace osys::test

} // namespace
