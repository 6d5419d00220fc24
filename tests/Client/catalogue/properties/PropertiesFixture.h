#pragma once
// The property value windows' catalogue with what the panel needs on top: a document and its proxy
// with a value, an enumeration value whose item has a description, a colour value, a supplier-domain
// value, a designation value, three filters over a group tree with subgroups. The panel is the
// standalone zone docked into a host widget, as the wizards and tools dock it; the value dialog and
// the instance wizard are recording doubles in their slots.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/PlainText.h"
#include "tests/Client/catalogue/propvalues/PropValueFixture.h"

#include <QTest>
#include <QVBoxLayout>

// The journal's records, kept.
class JournalRecorder : public TCustomEventJournalWriter {
public:
    std::vector<TEventRecord> records;
    int batches = 0;
    void WriteEvent(const TEventRecord& record) override { records.push_back(record); }
    void BeginWriteEvents() override { ++batches; }
    void EndWriteEvents() override {}
};

class PropertiesFixture : public PropValueFixture {
protected:
    void SetUp() override {
        PropValueFixture::SetUp();
        if (HasFatalFailure())
            return;
        pictures = std::make_unique<TdmCommonUtils>();
        saved = ClientServices();
        ClientServices().ShowPropValueEditor = nullptr;
        ClientServices().ShowSortamentExWizard = nullptr;
        ClientServices().Analogs = nullptr;
        ClientServices().AnalogsAccept = nullptr;
        BuildPanelData();
        space.SystemPersistence()->save();
        space.GetCurrentConfig()->SetCoViewInherited(true);
        space.GetCurrentConfig()->SetSortProperties(QStringLiteral("AIOD+"));
    }
    void TearDown() override {
        host.reset();
        if (ClipBoardExists())
            delete ClipBoard();
        ClientServices() = saved;
        PropValueFixture::TearDown();
    }

    void BuildPanelData() {
        auto* docs = Make<TGostMatGroup>();
        docs->SetName(QStringLiteral("Документы панели"));
        document = Make<TGOST>();
        document->SetName(QStringLiteral("ГОСТ 1050"));
        proxy = Make<TGOST_Mat>();
        proxy->SetGost(document);
        proxy->SetName(QStringLiteral("ГОСТ 1050"));
        proxy->SetPartOf(docs);
        documentValue = Text(document, note, "Документная запись");

        TPropValueRec rec;
        rec.FormatType = 5;
        rec.EnumItem = normal;
        enumValue = steel20->EnsurePropValue(execution, nullptr, rec, true);
        TPropValueRec colourRec;
        colourRec.FormatType = 8;
        colourRec.Text = ColorToText(RGBToColor(200, 0, 0));
        colourValue = steel20->EnsurePropValue(colour, nullptr, colourRec, true);
        width = Def(pairs, "Ширина детали", 0, length);
        lengthValue = Value(steel20, width, 1, 2.0); // 2 m, shown in the user's unit
        designationValue = Text(steel20, designationDef, "Ст20");
        supplierValue = Value(supplier, supplierDef, 1, 14);

        // Filters over a tree: a root group with two subgroups, and the fixture's common group.
        TPropDefGroup* rootGroup = Group(0, "Физические свойства");
        mechanical = Group(0, "Механические");
        mechanical->SetPartOf(rootGroup);
        thermal = Group(0, "Тепловые");
        thermal->SetPartOf(rootGroup);
        filterRoot = rootGroup;
        hardness = Def(mechanical, "Твёрдость", 0);
        hardnessValue = Value(steel20, hardness, 1, 180);
        TUserConfig* config = space.GetCurrentConfig();
        // Filters an earlier test of this program left in the user's settings go first.
        std::vector<TPropDefFilter*> old;
        for (TPropDefFilter* f : config->GetPropDefFilter())
            if (!f->GetIsAll())
                old.push_back(f);
        for (TPropDefFilter* f : old)
            f->deleteObject();
        allFilter = nullptr;
        for (TPropDefFilter* f : config->GetPropDefFilter())
            if (f->GetIsAll())
                allFilter = f;
        if (!allFilter)
            allFilter = NewFilter("Все свойства", true);
        mechanicsFilter = NewFilter("Механика", false);
        quoteFilter = NewFilter("Д'Артаньян", false);
        emptyFilter = NewFilter("пустой", false);
    }
    TPropDefFilter* NewFilter(const char* name, bool all) {
        auto* f = Make<TPropDefFilter>();
        f->SetName(QString::fromUtf8(name));
        f->SetIsAll(all);
        f->SetConfig(space.GetCurrentConfig());
        if (!all)
            AttachPropDefFilter(space.GetPropDefDomain(0), f);
        return f;
    }
    TPropValue* Text(TPropHavingObject* owner, TPropDef* def, const char* text) {
        TPropValueRec rec;
        rec.FormatType = 4;
        rec.Text = QString::fromUtf8(text);
        return owner->EnsurePropValue(def, nullptr, rec, true);
    }

    // The standalone panel docked into a shown host, editable, with the options given.
    TfrmProperties* Panel(osys::Object* object, int options = 126, bool editable = true) {
        host = std::make_unique<QWidget>();
        host->resize(700, 400);
        new QVBoxLayout(host.get());
        panel = TfrmProperties::CreateStandalonePanel(host.get());
        host->layout()->addWidget(panel);
        panel->SetObjectSpace(&space);
        panel->SetViewOptions(options);
        panel->SetEditable(editable);
        panel->SetPropHavingObject(object);
        host->show();
        QApplication::processEvents();
        return panel;
    }
    // The rows' values, as the grid shows them.
    std::vector<TPropValue*> Rows() {
        std::vector<TPropValue*> rows;
        // The grid follows its list in its own display pass.
        QApplication::processEvents();
        osys::displayAll();
        for (int r = 0; r < panel->tv->model().rowCount(); ++r)
            rows.push_back(dynamic_cast<TPropValue*>(panel->tv->model().objectAt(r)));
        return rows;
    }
    int RowOf(TPropValue* value) {
        QApplication::processEvents();
        osys::displayAll();
        return panel->tv->model().rowOf(value);
    }
    // Focuses the row of the value (and only it is selected).
    void Focus(TPropValue* value) {
        QApplication::processEvents();
        osys::displayAll();
        const int row = panel->tv->model().rowOf(value);
        ASSERT_GE(row, 0) << "not shown";
        panel->tv->ClearSelection(); // as a click on the row
        panel->tv->FocusRecord(row);
        panel->UpdateActions();
    }
    // Presses the key on the grid, as the user does.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        panel->tv->setFocus();
        QTest::keyClick(panel->tv, Qt::Key(key), modifiers);
        QApplication::processEvents();
    }

    // A recording value dialog: what it was opened with, and what it does (creates a value of the
    // definition in mode new, changes the value's text in mode edit) unless it is cancelled.
    struct DialogCall {
        int mode = -1;
        TPropValue* value = nullptr;
        TPropHavingObject* owner = nullptr;
        int undoLevel = -1;
        int journalLevels = -1;
    };
    std::vector<DialogCall> dialogCalls;
    bool dialogCancels = false;
    TPropDef* dialogDef = nullptr;
    void RecordDialog() {
        ClientServices().ShowPropValueEditor = [this](TObjectSpace* s, const TPropValueDialogMode& mode,
                                                      TPropValue* value, TPropValueEditorSettings& settings,
                                                      TPropHavingObject* owner) -> TPropValue* {
            dialogCalls.push_back({mode.Mode, value, owner, s->UndoManager()->Level(),
                                   int(s->JournalManager()->Levels().Count())});
            TPropValue* result = nullptr;
            if (!dialogCancels) {
                if (mode.Mode == 0) {
                    TPropDef* def = dialogDef ? dialogDef : Def(pairs, "Новое свойство", 2);
                    result = Text(owner, def, "Новое значение");
                    if (settings.OnNewValue)
                        settings.OnNewValue(result);
                } else if (value) {
                    value->SetBu_Origin(value->GetBu_Origin() + 1);
                    result = value;
                    if (settings.OnValueChanged)
                        settings.OnValueChanged(value);
                }
            }
            if (settings.OnClose)
                settings.OnClose();
            return result;
        };
    }

    TClientServices saved;
    std::unique_ptr<TdmCommonUtils> pictures;
    std::unique_ptr<QWidget> host;
    TfrmProperties* panel = nullptr;

    TGOST* document = nullptr;
    TGOST_Mat* proxy = nullptr;
    TPropValue *documentValue = nullptr, *enumValue = nullptr, *colourValue = nullptr, *lengthValue = nullptr,
               *designationValue = nullptr, *supplierValue = nullptr, *hardnessValue = nullptr;
    TPropDefGroup *filterRoot = nullptr, *mechanical = nullptr, *thermal = nullptr;
    TPropDef *hardness = nullptr, *width = nullptr;
    TPropDefFilter *allFilter = nullptr, *mechanicsFilter = nullptr, *quoteFilter = nullptr,
                   *emptyFilter = nullptr;
};
