#pragma once

// The typo-size windows' fixture: a sortament with three defining sizes (a thickness in a unit, a
// width, an enumeration), a pattern with the three size fields and the auxiliary field, 12 rows (the
// first with a zero thickness, the last two with equal values), a pair with instances on rows 2 and 3;
// the editor run modally with a step on its window.
#include "tests/Client/reference/typosizes/TypoSizesTestSupport.h"

#include "Client/base/DialogToolsForm.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "Client/reference/typosizes/TypoSizeValueEditor.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/ui/TypoSizeRoutines.h"
#include "Client/ui/grids/GridViews.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

namespace typosizetest {

class EditorFixture : public TypoSizesFixture {
protected:
    void SetUp() override {
        TypoSizesFixture::SetUp();
        UseUnits(QString::fromUtf8(propdeftest::kUnitsXml));
        thickness = Def(QStringLiteral("Толщина"), 0, groups[1]);
        thickness->SetMeasurementEntity(Entity("LENGTH"));
        width = Def(QStringLiteral("Ширина"), 0, groups[1]);
        grade = Def(QStringLiteral("Класс"), 2, groups[1]);
        Item(grade, QStringLiteral("A"));
        sortament = make<TSortament>();
        sortament->SetName(QStringLiteral("Лист"));
        for (TPropDef* def : {thickness, width, grade})
            sortament->GetPropDef().Add(def);
        DropRows();
        pattern = EmptyPattern(sortament);
        Field(pattern, 1, thickness);
        Field(pattern, 3, nullptr, QStringLiteral("x"));
        Field(pattern, 1, width);
        Field(pattern, 1, grade);
        Field(pattern, 5, nullptr);
        for (int i = 0; i < 12; ++i) {
            TTypoSizeValue* row = AddTypoSizeValue(sortament, false);
            // The first thickness is zero; the last two rows are alike.
            Size(row, thickness, i >= 10 ? 20 : i);
            Size(row, width, 100);
            row->EnsureValidDesignation();
            rows << row;
        }
        // Rows 4 and 5 keep an auxiliary text that differs from their designation.
        for (TTypoSizeValue* row : rows)
            row->SetHidden(row->GetItemValue());
        rows[4]->SetHidden(QStringLiteral("старое 4"));
        rows[5]->SetHidden(QStringLiteral("старое 5"));
        auto* material = make<TMaterial>();
        material->SetName(QStringLiteral("Сталь 20"));
        material->GetSortament().Add(sortament);
        pair = material->GetSortamentMaterial()[0];
        Instance(rows[2], QStringLiteral("Лист 2 Ст20"));
        Instance(rows[3], QStringLiteral("Лист 3 Ст20"));
        Saved();
        space.JournalManager()->SetWriter(&writer);
        space.JournalManager()->SetEnabled(true);
    }
    void TearDown() override {
        ClientServices().ShowPropValueEditor = nullptr;
        ClientServices().ShowDesignationPatternEditor = nullptr;
        RegisterEditor(TEditorKind::TypoSizesEditor, {});
        space.JournalManager()->SetWriter(nullptr);
        TypoSizesFixture::TearDown();
    }

    // Another sortament, without defining sizes, whose pattern is one text field.
    void UseBareSortament() {
        sortament = make<TSortament>();
        sortament->SetName(QStringLiteral("Круг"));
        DropRows();
        pattern = EmptyPattern(sortament);
        Field(pattern, 3, nullptr, QStringLiteral("Круг"));
        Saved();
    }
    void Saved() { testsupport::SaveAsMade(*space.SystemPersistence()); }
    // A new sortament starts with a row of its own; the tests count their rows from none.
    void DropRows() {
        for (TTypoSizeValueList list = sortament->GetTypoSizeValue(); !list.IsEmpty();
             list = sortament->GetTypoSizeValue())
            list[0]->deleteObject();
    }
    // A double click at the point of the widget: press, release, double click, release.
    static void DoubleClick(QWidget* widget, const QPoint& at) {
        const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
        for (QEvent::Type type : types) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(widget, &event);
        }
    }
    static void Size(TTypoSizeValue* row, TPropDef* def, double value) {
        TPropValue* v = row->GetOwnPropValueAnyContext(def);
        v->SetBu_Origin(value);
        v->SetBu_Min(value);
        v->SetBu_Max(value);
    }
    TSortamentEx* Instance(TTypoSizeValue* row, const QString& name) {
        auto* instance = make<TSortamentEx>();
        instance->SetSortamentMaterial(pair);
        instance->SetTypoSizeValue(row);
        instance->SetName(name);
        instances << instance;
        return instance;
    }
    QList<TTypoSizeValue*> LiveRows() const {
        QList<TTypoSizeValue*> live;
        for (TTypoSizeValue* row : sortament->GetTypoSizeValue())
            live << row;
        return live;
    }

    // Runs the editor; the step acts on the window once it shows. A window the step leaves open is
    // cancelled, and hidden when it will not close, so a failing test never hangs.
    int Run(const std::function<void(TfrmSortamentTypoSizes*)>& step, bool editable = true,
            TTypoSizeValue* row = nullptr) {
        shown = false;
        windows.On("TfrmSortamentTypoSizes", [this, step](QWidget* w) {
            shown = true;
            auto* form = static_cast<TfrmSortamentTypoSizes*>(w);
            step(form);
            Close(form);
        });
        return ShowTypoSizesEditor(&space, sortament, row, editable);
    }
    // The row editor's step, for the next one that shows.
    void OnRowEditor(const std::function<void(TfrmTypoSizeValueEditor*)>& step) {
        windows.On("TfrmTypoSizeValueEditor", [step](QWidget* w) {
            auto* form = static_cast<TfrmTypoSizeValueEditor*>(w);
            step(form);
            Close(form);
        });
    }
    static void Close(QDialog* form) {
        if (form->isVisible())
            form->done(QDialog::Rejected);
        if (form->isVisible())
            form->hide();
    }
    static QStringList Designations(const QList<TTypoSizeValue*>& list) {
        QStringList texts;
        for (TTypoSizeValue* row : list)
            texts << row->GetItemValue();
        return texts;
    }
    // Selects the rows in the upper grid, the first one focused.
    static void Select(TfrmSortamentTypoSizes* form, const QList<TTypoSizeValue*>& chosen) {
        GridTableView* grid = form->tvTypoSizes;
        grid->ClearSelection();
        for (TTypoSizeValue* row : chosen) {
            const int record = form->tvTypoSizes->model().rowOf(row);
            ASSERT_GE(record, 0);
            grid->selectionModel()->select(grid->model()->index(record, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (!chosen.isEmpty())
            grid->selectionModel()->setCurrentIndex(
                grid->model()->index(form->tvTypoSizes->model().rowOf(chosen[0]), 0),
                QItemSelectionModel::NoUpdate);
    }
    // Makes the window the active one, so that focus moves inside it as a user's would.
    static void Activate(QWidget* form) {
        form->activateWindow();
        QApplication::setActiveWindow(form);
        QApplication::processEvents();
    }
    int Levels() { return space.JournalManager()->Levels().Count(); }

    TPropDef* thickness = nullptr;
    TPropDef* width = nullptr;
    TPropDef* grade = nullptr;
    TSortament* sortament = nullptr;
    TDesignationPattern* pattern = nullptr;
    TSortamentMaterial* pair = nullptr;
    QList<TTypoSizeValue*> rows;
    QList<TSortamentEx*> instances;
    testsupport::RecordingWriter writer;
    bool shown = false;
};

} // namespace typosizetest
