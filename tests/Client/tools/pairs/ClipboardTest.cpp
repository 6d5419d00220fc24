// The property clipboards: copying from the gluing tool, pasting by property type onto another
// gluing, the clipboard window's commands, values deleted elsewhere leaving it, the editor's result
// taking a clipboard entry's place, and the pair clipboard's target, edit flag and notifications.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"

#include <QAction>

using namespace gluetest;

namespace {

class ClipboardTest : public GlueTest {
protected:
    // A second gluing of the same members with a glue of its own, holding a note in no context.
    TGluing* Other() {
        auto* glue = testsupport::Catalogue::make<TMaterial>(*space.GetSystem());
        glue->SetName(QStringLiteral("Клей ПУ"));
        glue->SetPartOf(c.glues);
        glue->SetAbility(1);
        auto* other = testsupport::Catalogue::make<TGluing>(*space.GetSystem());
        other->SetLeftMember(c.steel20);
        other->SetRightMember(c.polyamide);
        other->SetMaterial(glue);
        other->SetAbilityArea(true);
        TPropValueRec r;
        r.FormatType = 4;
        r.Text = QStringLiteral("старое");
        other->EnsurePropValue(c.note, nullptr, r, true);
        return other;
    }
    // Every value of the current gluing into the clipboard, by the key in the property grid.
    static void CopyAll(TfrmMainGlue* w) {
        Focus(w->PropGrid);
        w->PropGrid->SelectAll();
        QTest::keyClick(w->PropGrid, Qt::Key_C, Qt::ControlModifier);
    }
};

// Values copied from one gluing paste onto another by their property type: the numeric one with its
// limits and deviations recomputed, the others by their item, flag or text; a value of the same
// property in the same context is overwritten, not doubled. The source stays as it was.
TEST_F(ClipboardTest, PasteOntoAnotherGluingByPropertyType) {
    TGluing* other = Other();
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        Enter(w);
        w->GluingGrid->LocateObject(c.own);
        CopyAll(w);
        ASSERT_EQ(w->Clipboard->Count(), 5);
        w->GluingGrid->LocateObject(other);
        ASSERT_EQ(w->CurrentGluing(), other);
        ASSERT_TRUE(w->ActionPasteProps->isEnabled());
        QTest::keyClick(w->PropGrid, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(w->ShownValues().size(), 5u);
    });
    ASSERT_EQ(other->GetPropValue().Count(), 5);
    TPropValue* length = other->GetOwnPropValueWithContext(c.length, c.cold);
    ASSERT_TRUE(length);
    EXPECT_EQ(length->GetFormatType(), 3);
    EXPECT_EQ(length->GetBu_Origin(), 10);
    EXPECT_EQ(length->GetBu_Min(), 9);
    EXPECT_EQ(length->GetBu_Max(), 12);
    EXPECT_EQ(other->GetOwnPropValueWithContext(c.length, nullptr), nullptr);
    EXPECT_EQ(other->GetOwnPropValueWithContext(c.kind, nullptr)->GetEnumItem(), c.epoxy);
    EXPECT_TRUE(other->GetOwnPropValueWithContext(c.flag, nullptr)->GetAsBoolean());
    EXPECT_EQ(other->GetOwnPropValueWithContext(c.note, nullptr)->GetTextValue(), "шов <i>&amp;</i>");
    EXPECT_EQ(other->GetOwnPropValueWithContext(c.colour, nullptr)->GetTextValue(), "#FF8000");
    EXPECT_EQ(c.own->GetPropValue().Count(), 5);
    EXPECT_EQ(c.lengthValue->GetBu_Max(), 12);
}

// The clipboard window: opening with nothing chosen chooses every row; removing a row leaves the value
// on its gluing; a value deleted anywhere (here with its gluing) leaves the list and the grid at once.
TEST_F(ClipboardTest, WindowCommandsAndDeletedValues) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        Enter(w);
        w->GluingGrid->LocateObject(c.own);
        Focus(w->PropGrid);
        w->PropGrid->FocusRecord(0);
        w->PropGrid->ClearSelection();
        QTest::keyClick(w->PropGrid, Qt::Key_C, Qt::ControlModifier); // the focused one alone
        ASSERT_EQ(w->Clipboard->Count(), 1);
        CopyAll(w);
        ASSERT_EQ(w->Clipboard->Count(), 5); // a value is listed once
        bool shown = false;
        WhenDialog(
            QStringLiteral("frmClipBoardGlue"),
            [&](QDialog* d) {
                auto* clip = static_cast<TfrmPropClipboard*>(d);
                EXPECT_EQ(clip->Grid->GetSelectedRecordCount(), 5);
                EXPECT_TRUE(clip->ActionPaste->isEnabled());
                clip->Grid->ClearSelection();
                EXPECT_FALSE(clip->ActionPaste->isEnabled());
                clip->Grid->FocusRecord(0);
                TPropValue* first = clip->Shown().front();
                clip->ActionDelete->trigger();
                EXPECT_EQ(clip->Count(), 4);
                EXPECT_FALSE(first->isDeleted());
                QTest::keyClick(clip, Qt::Key_Escape);
            },
            &shown);
        QTest::keyClick(w, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(w->Clipboard->isVisible());
        Focus(w->GluingGrid);
        const int gluings = w->GluingGrid->GetRecordCount();
        dialogs.Answer(mrYes);
        QTest::keyClick(w->GluingGrid, Qt::Key_Delete);
        // The deletion is saved at once (the gluing is freed then): its row goes.
        ASSERT_EQ(w->GluingGrid->GetRecordCount(), gluings - 1);
        EXPECT_EQ(w->Clipboard->Count(), 0);
        EXPECT_EQ(w->Clipboard->Grid->GetRecordCount(), 0);
        EXPECT_FALSE(w->ActionClearClipboard->isEnabled());
    });
}

// The property editor's answer takes the edited value's place in the clipboard; the call runs in one
// undo block that is committed.
TEST_F(ClipboardTest, EditedValueKeepsItsClipboardPlace) {
    TPropValue* replacement = nullptr;
    int calls = 0;
    ClientServices().ShowPropValueEditor = [&](TObjectSpace* s, const TPropValueDialogMode& mode,
                                               TPropValue* value, TPropValueEditorSettings&,
                                               TPropHavingObject* owner) -> TPropValue* {
        ++calls;
        EXPECT_EQ(mode.Mode, 1);
        EXPECT_EQ(value, c.noteValue);
        EXPECT_EQ(owner, c.own);
        EXPECT_EQ(s->UndoManager()->Level(), 1);
        TPropValueRec r;
        r.FormatType = 4;
        r.Text = QStringLiteral("новое");
        value->deleteObject();
        replacement = owner->EnsurePropValue(c.note, nullptr, r, true);
        return replacement;
    };
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        Enter(w);
        w->GluingGrid->LocateObject(c.own);
        CopyAll(w);
        const std::vector<TPropValue*> before = w->Clipboard->Values();
        const int place = w->Clipboard->IndexOf(c.noteValue);
        ASSERT_GE(place, 0);
        Focus(w->PropGrid);
        w->PropGrid->LocateObject(c.noteValue);
        QTest::keyClick(w->PropGrid, Qt::Key_F4);
        ASSERT_EQ(calls, 1);
        ASSERT_TRUE(replacement);
        const std::vector<TPropValue*> after = w->Clipboard->Values();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[size_t(place)], replacement);
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    });
}

// The pair clipboard: it pastes only in edit mode onto its target, through the value's own record,
// and tells the pairs window once per change of the list and once per paste.
TEST_F(ClipboardTest, PairClipboardTargetEditFlagAndNotifications) {
    auto* couple = testsupport::Catalogue::make<TCouple>(*space.GetSystem());
    couple->SetLeftMember(c.steel45);
    couple->SetRightMember(c.polyamide);
    TfrmCoupleClipboard clip;
    int notified = 0;
    clip.OnChange = [&] { ++notified; };
    clip.Bind(&space);
    EXPECT_FALSE(clip.CanPaste());
    clip.Add(c.lengthValue);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(clip.CanPaste()); // not in edit mode
    clip.SetEditMode(true);
    EXPECT_TRUE(clip.CanPaste());
    clip.Add(c.kindValue);
    EXPECT_EQ(notified, 2);
    clip.SelectAll();
    EXPECT_FALSE(clip.ActionPaste->isEnabled()); // no target
    clip.SetTarget(couple);
    EXPECT_EQ(clip.Target(), couple);
    EXPECT_TRUE(clip.ActionPaste->isEnabled());
    clip.ActionPaste->trigger();
    EXPECT_EQ(notified, 3);
    ASSERT_EQ(couple->GetPropValue().Count(), 2);
    TPropValue* pasted = couple->GetOwnPropValueWithContext(c.length, c.cold);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetBu_Min(), 9);
    EXPECT_EQ(pasted->GetBu_Max(), 12);
    clip.SetEditMode(false);
    EXPECT_FALSE(clip.CanPaste());
    EXPECT_FALSE(clip.ActionPaste->isEnabled());
    // A value deleted elsewhere leaves the list, with one notification.
    c.kindValue->deleteObject();
    EXPECT_EQ(clip.Count(), 1);
    EXPECT_EQ(notified, 4);
    clip.Clear();
    EXPECT_EQ(notified, 5);
    EXPECT_FALSE(clip.CanPaste());
    // The target deleted elsewhere is no target any more.
    clip.SetEditMode(true);
    couple->deleteObject();
    EXPECT_EQ(clip.Target(), nullptr);
}

} // namespace
