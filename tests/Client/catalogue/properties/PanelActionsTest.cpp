// The action update of the panel as one table: view options, zone active, edit mode, rows selected,
// focused value and owner kind against what every action shows and offers; the same rows once more
// with the analog-search slots filled.
#include "tests/Client/catalogue/properties/PropertiesFixture.h"

#include <QPushButton>
#include <QToolBar>

namespace {

// Drives the panel through combinations of owner, options, focus, zone, clipboard and rights, and
// compares which actions are visible and enabled with expected word lists. Each table row is data:
// the test turns its enum values into fixture objects, builds the panel, focuses a value, and then
// reads the actions back as one string. The matrix test runs its table twice, and the second run
// depends on service slots that the loop fills between the two. The rights test swaps the global
// rights source for each row and puts the former one back afterwards.
enum Focus { fOwn, fInherited, fDesignation, fNone, fTwo };
// Picks the object handed to the panel; oEmpty stands for the material without values that the
// matrix test makes itself.
enum Owner { oMaterial, oSupplier, oProxy, oEmpty };
// What the clipboard holds before the panel is built: nothing, one material value, or one supplier
// value.
enum Clip { cEmpty, cCommon, cSupplier };

class PanelActionsTest : public PropertiesFixture {
protected:
    // The actions by the words the table uses, in a fixed order.
    std::vector<std::pair<const char*, QAction*>> Actions() {
        // The order here is part of the expected strings: Words joins in this order and the tests
        // compare whole strings, so moving or renaming an entry means rewriting the table rows
        // that mention it.
        return {{"insert", panel->ActionInsert},       {"insert2", panel->ActionInsert2},
                {"update", panel->ActionUpdate},       {"update2", panel->ActionUpdate2},
                {"delete", panel->ActionDelete},       {"delete2", panel->ActionDelete2},
                {"inform", panel->ActionInform},       {"inform2", panel->ActionInform2},
                {"copy", panel->ActionCopy},           {"paste", panel->ActionPaste},
                {"clipboard", panel->ActionClipBoard}, {"source", panel->ActionInheritedInfo},
                {"view", panel->ActionViewInherited},  {"filter", panel->ActionChangeFilter},
                {"order", panel->ActionOrdering},      {"hint", panel->ActionShowDescriptionInHint},
                {"analogs", panel->ActionAnalogs}};
    }
    // True collects the enabled actions, false the visible ones. The two states are read
    // independently, so an action left enabled while hidden would still turn up in the enabled
    // list and fail its row. isVisible is the action's own flag and doesn't need a window on
    // screen.
    QString Words(bool enabled) {
        QStringList words;
        for (const auto& [word, action] : Actions())
            if (enabled ? action->isEnabled() : action->isVisible())
                words << QString::fromLatin1(word);
        return words.join(QLatin1Char(' '));
    }
};

// Rows are filled by position, so the field order must match the columns of the table below.
struct Row {
    const char* label;
    int options;
    bool active, edit;
    Focus focus;
    Owner owner;
    Clip clip;
    const char* visible;
    const char* enabled;
    // With the analog search's slots filled (and accepting every owner), "analogs" is added to the
    // enabled words when it is visible and a value is focused in an active zone.
};

// All words of Actions except the four ending in 2; the rows with options 126 in edit mode expect
// exactly this set.
const char* const kMenuVisible =
    "insert update delete inform copy paste clipboard source view filter order hint analogs";

TEST_F(PanelActionsTest, MatrixOfVisibleAndEnabled) {
    TMaterial* bare = Make<TMaterial>();
    bare->SetName(QStringLiteral("Без свойств"));
    const Row rows[] = {
        {"own value of a material", 126, true, true, fOwn, oMaterial, cEmpty, kMenuVisible,
         "insert update delete inform copy view filter order hint"},
        {"inherited value: copy and source only", 126, true, true, fInherited, oMaterial, cEmpty,
         kMenuVisible, "insert inform copy source view filter order hint"},
        {"designation value: change (the instance wizard), no delete or copy", 126, true, true, fDesignation,
         oMaterial, cEmpty, kMenuVisible, "insert update inform view filter order hint"},
        {"object without values", 126, true, true, fNone, oEmpty, cEmpty, kMenuVisible,
         "insert view filter order hint"},
        {"two rows: no change or details", 126, true, true, fTwo, oMaterial, cEmpty, kMenuVisible,
         "insert delete copy view filter order hint"},
        {"view mode: no editing, no clipboard", 126, true, false, fOwn, oMaterial, cEmpty,
         "inform source view filter order hint analogs", "inform view filter order hint"},
        {"zone not active", 126, false, true, fOwn, oMaterial, cEmpty, kMenuVisible, ""},
        {"inherited value in an inactive zone keeps its source", 126, false, true, fInherited, oMaterial,
         cEmpty, kMenuVisible, "source"},
        {"buttons panel only (the wizards)", 1, true, true, fOwn, oMaterial, cEmpty,
         "insert2 update2 delete2 inform2 source view hint", "insert2 update2 delete2 inform2 view hint"},
        {"buttons panel in view mode", 1, true, false, fOwn, oMaterial, cEmpty, "inform2 source view hint",
         "inform2 view hint"},
        {"creation options: no copy, filter, ordering or analogs", 6, true, true, fOwn, oMaterial, cEmpty,
         "insert update delete inform source view hint", "insert update delete inform view hint"},
        {"supplier and its value", 126, true, true, fOwn, oSupplier, cEmpty, kMenuVisible,
         "insert update delete inform copy view filter order hint"},
        {"document proxy: the document's value is own", 126, true, true, fOwn, oProxy, cEmpty, kMenuVisible,
         "insert update delete inform copy view filter order hint"},
        {"clipboard with a common value", 126, true, true, fOwn, oMaterial, cCommon, kMenuVisible,
         "insert update delete inform copy paste clipboard view filter order hint"},
        {"clipboard with a supplier value only: no paste onto a material", 126, true, true, fOwn, oMaterial,
         cSupplier, kMenuVisible, "insert update delete inform copy clipboard view filter order hint"},
    };
    // The unfilled pass has to come first, because the loop fills the slots and doesn't empty them
    // again.
    for (const bool filled : {false, true}) {
        if (filled) {
            ClientServices().Analogs = [](const TClientServices::TWindowArgs&) {};
            ClientServices().AnalogsAccept = [](osys::Object*) { return true; };
        }
        for (const Row& r : rows) {
            // All rows share the same expectations, so only this label tells which row and which
            // pass failed.
            SCOPED_TRACE(
                QStringLiteral("%1%2")
                    .arg(QString::fromUtf8(r.label), filled ? QStringLiteral(", slots filled") : QString())
                    .toStdString());
            // The clipboard outlives a row; without this, a value added for one row would still
            // enable paste or clipboard in the next.
            if (ClipBoardExists())
                delete ClipBoard();
            if (r.clip == cCommon)
                ClipBoard()->Add(enumValue);
            // A supplier value alone enables "clipboard" but not "paste" on a material, whereas
            // the common value above enables both.
            if (r.clip == cSupplier)
                ClipBoard()->Add(supplierValue);
            // The casts give the branches of the conditional one common type.
            osys::Object* owner = r.owner == oMaterial   ? static_cast<osys::Object*>(steel20)
                                  : r.owner == oSupplier ? static_cast<osys::Object*>(supplier)
                                  : r.owner == oProxy    ? static_cast<osys::Object*>(proxy)
                                                         : static_cast<osys::Object*>(bare);
            Panel(owner, r.options, r.edit);
            switch (r.focus) {
            case fOwn:
                // An own value has to belong to the shown owner, so supplier and proxy rows focus
                // their own fixture values.
                Focus(r.owner == oSupplier ? supplierValue : r.owner == oProxy ? documentValue : enumValue);
                break;
            case fInherited:
                Focus(inheritedValue);
                break;
            case fDesignation:
                Focus(designationValue);
                break;
            case fTwo:
                Focus(enumValue);
                // Select without Clear keeps the row already selected by the focus, which leaves
                // two rows selected; update and inform then drop out while delete and copy stay.
                panel->tv->selectionModel()->select(panel->tv->model().index(RowOf(hardnessValue), 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
                break;
            case fNone:
                break;
            }
            // Comes after building and focusing, so neither step can change the active zone again
            // before the actions are read.
            if (!r.active)
                panel->Zone()->GetManager()->SetActiveZone(nullptr);
            // Called directly so that the checks see the selection, clipboard and zone set above
            // without depending on a notification.
            panel->UpdateActions();
            EXPECT_EQ(Words(false), QString::fromLatin1(r.visible));
            QString enabled = QString::fromLatin1(r.enabled);
            // Two selected rows still count as a focused value here. The word can simply be
            // appended because "analogs" is last in Actions: the view mode row becomes "inform
            // view filter order hint analogs".
            if (filled && r.active && r.focus != fNone &&
                QString::fromLatin1(r.visible).contains(QStringLiteral("analogs")))
                enabled += QStringLiteral(" analogs");
            EXPECT_EQ(Words(true), enabled.trimmed());
            // The buttons follow their actions.
            EXPECT_EQ(panel->btnUpdate->isEnabled(), panel->ActionUpdate2->isEnabled());
            // isVisibleTo asks whether the widget would show if the host did, so the host itself
            // needn't be on screen. The bool conversion matters: a masked bit of 2 would not equal
            // true.
            EXPECT_EQ(panel->pnButtons->isVisibleTo(host.get()), bool(r.options & pvoButtons));
            EXPECT_EQ(panel->ToolBar->isVisibleTo(host.get()), bool(r.options & pvoToolBar));
        }
    }
}

// The rights of the owner's kind: a material needs the create right to add, a supplier the change
// right; delete needs the delete right (a supplier's the change right).
TEST_F(PanelActionsTest, RightsOfTheOwnersKind) {
    // Each row expects the full editing set, "insert update delete inform copy view filter order
    // hint", less what the refused right takes away: a supplier without change loses insert,
    // update and delete, a material only update.
    struct {
        const char* label;
        Owner owner;
        int refused;
        const char* enabled;
    } rows[] = {
        {"material without create", oMaterial, TdmAdmin::akCreate,
         "update delete inform copy view filter order hint"},
        {"material without delete", oMaterial, TdmAdmin::akDelete,
         "insert update inform copy view filter order hint"},
        {"material without change", oMaterial, TdmAdmin::akChange,
         "insert delete inform copy view filter order hint"},
        {"supplier without create", oSupplier, TdmAdmin::akCreate,
         "insert update delete inform copy view filter order hint"},
        {"supplier without change", oSupplier, TdmAdmin::akChange, "inform copy view filter order hint"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const int refused = r.refused;
        // Installed before the panel is built so that its actions are worked out under these
        // rights. The source ignores its first argument and grants every kind but the refused one.
        auto previous =
            TdmAdmin::Instance()->SetRightsSource([refused](int, int kind) { return kind != refused; });
        // Options and edit mode are left to the defaults, and UpdateActions isn't called: the
        // expected words must already hold once the value is focused.
        Panel(r.owner == oSupplier ? static_cast<osys::Object*>(supplier) : steel20);
        Focus(r.owner == oSupplier ? supplierValue : enumValue);
        EXPECT_EQ(Words(true), QString::fromLatin1(r.enabled));
        // The rights source is shared by the whole program, so it must be put back before the next
        // row. EXPECT_EQ lets the test go on after a mismatch, so this line is still reached; an
        // ASSERT there would return early and leave the refusal in force.
        TdmAdmin::Instance()->SetRightsSource(previous);
    }
}

} // namespace
