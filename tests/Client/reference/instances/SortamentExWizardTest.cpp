// The sortament-instance wizard over the seeded catalogue, opened through its entry points (the editor
// dispatch, the window-services slot, CreateSortamentEx) and driven through the wizard window's
// actions and controls, with queued dialog answers.
#include "Client/reference/instances/SortamentExWizard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/related/UframeSummary.h"
#include "Client/model/designations/Designations.h"
#include "Client/reference/designation/kxDesignationPattern.h"
#include "Client/reference/instances/SortamentExServices.h"
#include "Client/reference/instances/SortamentExViewer.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/handles/Followers.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QDir>
#include <QEnterEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

using namespace wizardtest;

namespace {

// A pair "Лист" x "Сталь тестовая" under "ТУ 1" whose pattern shows the sortament's name, then the
// enumeration "Точность" (items "А", "Б") and the enumeration "Класс" (item "1"), each after a blank.
class InstanceWizard : public DriverFixture {
protected:
    TSortament* sortament = nullptr;
    TSortamentMaterial* pair = nullptr;
    TGOST_TU* tu = nullptr;
    TTypoSizeValue* size = nullptr;
    TTypoSizeValue* otherSize = nullptr; // holds no instance
    TPropDef* precision = nullptr;
    TPropDef* grade = nullptr;
    TPropDefEnumItem *itemA = nullptr, *itemB = nullptr, *item1 = nullptr;
    TDesignationPattern* pattern = nullptr;
    TSortamentEx* instance = nullptr;
    int reports = 0;
    osys::Object* reported = nullptr;
    QObject timers; // a test that ends before its window showed leaves no timer behind

    void SetUp() override {
        DriverFixture::SetUp();
        RegisterSortamentExWindows();
        InstallSortamentExServices();
        SetObjectReportOpener([this](osys::Object* o) {
            ++reports;
            reported = o;
        });
        sortament = named<TSortament>(QStringLiteral("Лист"));
        steel->GetSortament().Add(sortament);
        pair = steel->GetSortamentMaterial()[0];
        tu = make<TGOST_TU>();
        tu->SetGost(named<TGOST>(QStringLiteral("ТУ 1")));
        pair->SetGost_TU(tu);
        size = testsupport::FirstTypoSize(sortament);
        otherSize = make<TTypoSizeValue>();
        otherSize->SetSortament(sortament);
        otherSize->SetItemValue(QStringLiteral("2"));
        precision = enumeration(QStringLiteral("Точность"), {QStringLiteral("Б"), QStringLiteral("А")});
        grade = enumeration(QStringLiteral("Класс"), {QStringLiteral("1")});
        itemA = precision->GetItemsOrdered()[0];
        itemB = precision->GetItemsOrdered()[1];
        item1 = grade->GetItemsOrdered()[0];
        pattern = tu->GetDesignationPattern();
        testsupport::Catalogue::clearFieldDefs(pattern);
        TFieldDef* name = field(0, QStringLiteral("6"));
        TFieldDef* p = field(1, {}, name, QStringLiteral(" "));
        p->SetPropDef(precision);
        field(1, {}, p, QStringLiteral(" "))->SetPropDef(grade);
        instance = make<TSortamentEx>();
        instance->SetSortamentMaterial(pair);
        instance->SetTypoSizeValue(size);
        instance->AddEnumPropValue(itemA);
        ASSERT_TRUE(instance->EnsureValidDesignation());
        ASSERT_EQ(instance->GetName(), "Лист А");
        space.SystemPersistence()->save();
    }
    void TearDown() override {
        SetObjectReportOpener({});
        SetScreenDpiSource({});
        SetFindDuplicateSortamentEx({});
        ClientServices().ShowSortamentExWizard = nullptr;
        ClientServices().SortamentExViewer = nullptr;
        DriverFixture::TearDown();
    }

    TPropDef* enumeration(const QString& name, std::initializer_list<QString> items) {
        auto* def = named<TPropDef>(name);
        def->SetPropType(1);
        for (const QString& text : items) {
            auto* item = make<TPropDefEnumItem>();
            item->SetPropDef(def);
            item->SetItemValue(text);
        }
        return def;
    }
    // A field appended to the pattern's chain (the catalogue fixture's builder works on its own space).
    TFieldDef* field(int type, const QString& expression, TFieldDef* basedOn = nullptr,
                     const QString& prefix = {}) {
        auto* f = make<TFieldDef>();
        const int position = pattern->GetFieldDef().Count();
        f->SetDesignationPattern(pattern);
        f->SetFieldType(type);
        f->SetExpression(expression);
        f->SetPrefix(prefix);
        f->SetBasedOn(basedOn);
        f->SetAlignment(basedOn ? 1 : 0);
        f->SetNativeNumb(position);
        f->SetNumb(position);
        return f;
    }
    static TNewObjectParams Mode(quint8 mode) {
        TNewObjectParams p;
        InitNewObjectParams(p);
        p.Settings.Mode = mode;
        return p;
    }

    // Runs `act` once the wizard window shows its instance; whatever it leaves open is cancelled.
    void whenShown(std::function<void(TkxWizardForm*, TfrmSortamentExWizard*)> act) {
        auto* timer = new QTimer(&timers);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, act] {
            auto* window = qobject_cast<TkxWizardForm*>(QApplication::activeModalWidget());
            auto* form = window && window->Wizard()
                             ? qobject_cast<TfrmSortamentExWizard*>(window->Wizard()->parent())
                             : nullptr;
            if (!form || !form->Viewer->GetSortamentEx())
                return;
            timer->stop();
            timer->deleteLater();
            ++shown;
            act(window, form);
            if (QApplication::activeModalWidget() == window)
                window->Wizard()->Cancel();
        });
        timer->start();
    }
    // What the user sees in the value cell of a row, and choosing an entry of its drop-down by its
    // position (the editor opens on a click of the cell).
    static QString valueText(TfrmSortamentExWizard* form, int row) {
        QTableWidgetItem* item = form->gridValues->item(row, TfrmSortamentExWizard::colValue);
        return item ? item->text() : QString();
    }
    static QComboBox* openDropDown(TfrmSortamentExWizard* form, int row) {
        QTableWidget* grid = form->gridValues;
        grid->setCurrentCell(row, TfrmSortamentExWizard::colValue);
        grid->edit(grid->model()->index(row, TfrmSortamentExWizard::colValue));
        // The editors closed before wait for their deletion hidden.
        for (QComboBox* combo : grid->findChildren<QComboBox*>(QStringLiteral("cbValue")))
            if (combo->isVisible())
                return combo;
        return nullptr;
    }
    static QStringList entries(QComboBox* combo) {
        QStringList out;
        for (int i = 0; combo && i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    static void choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    int stepOf(TkxWizardForm* window) { return window->Wizard()->Steps().CurrentIndex(); }
    // Edits the instance, presses OK on the code step and answers the step the window stays on; -1
    // when OK closed it (the run then must not report an instance either way).
    int okFromTheCodeStep(TSortamentEx* edited) {
        int step = -1;
        whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard*) {
            window->Wizard()->Steps().SetCurrentIndex(TfrmSortamentExWizard::stCode);
            window->Wizard()->UpdateStep();
            window->ActionOK->trigger();
            if (QApplication::activeModalWidget() == window)
                step = stepOf(window);
        });
        const bool result = ShowSortamentExWizard(&space, Mode(dmEdit), edited);
        EXPECT_FALSE(result);
        return step;
    }
};

// A recording summary frame for the related-objects step.
class SummaryFrameDouble : public IWizardSummaryFrame {
public:
    explicit SummaryFrameDouble(QWidget* parent) : widget_(new QWidget(parent)) {
        widget_->setObjectName(QStringLiteral("summaryFrame"));
        QObject::connect(widget_, &QObject::destroyed, [this] { delete this; });
    }
    QWidget* Widget() override { return widget_; }
    void SetCurrentObject(osys::Object* object) override { current = object; }
    osys::Object* FocusedObject() override { return focused; }
    osys::Object* current = nullptr;
    osys::Object* focused = nullptr;

private:
    QWidget* widget_;
};

// A recording properties zone: the definitions it must leave alone.
class PropertiesDouble : public IWizardPropertiesZone {
public:
    explicit PropertiesDouble(QWidget* parent) : widget_(new QWidget(parent)) {
        QObject::connect(widget_, &QObject::destroyed, [this] { delete this; });
    }
    QWidget* Widget() override { return widget_; }
    void SetViewOptions(int) override {}
    void SetObjectSpace(TObjectSpace*) override {}
    void SetPropHavingObject(osys::Object*) override {}
    void SetEditable(bool) override {}
    void SetShowInherited(bool) override {}
    quint64 GetValuesHash() override { return 0; }
    void SetNotEditablePropDefs(const std::vector<osys::Object*>& defs) override { notEditable = defs; }
    std::vector<osys::Object*> notEditable;

private:
    QWidget* widget_;
};

// A recording description editor (the description step docks it).
class DescriptionDouble : public IWizardDescriptionEditor {
public:
    explicit DescriptionDouble(QWidget* parent) : widget_(new QWidget(parent)) {
        QObject::connect(widget_, &QObject::destroyed, [this] { delete this; });
    }
    QWidget* Widget() override { return widget_; }
    void SetOwnerObject(osys::Object* object) override { owners.push_back(object); }
    void SetEditable(bool) override {}
    bool Apply() override { return true; }
    quint64 GetCheckSum() override { return 0; }
    std::vector<osys::Object*> owners;

private:
    QWidget* widget_;
};

TEST_F(InstanceWizard, DesignationStepShowsTheOwnValuesAndChangesThem) {
    int drawn = 0;
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) {
        // Rows: the pattern's property fields in order, with the instance's own values.
        ASSERT_EQ(form->gridValues->rowCount(), 2);
        EXPECT_EQ(form->gridValues->item(0, 0)->text(), precision->GetName());
        EXPECT_EQ(valueText(form, 0), "А");
        EXPECT_EQ(valueText(form, 1), "");
        EXPECT_EQ(form->gridValues->horizontalHeaderItem(0)->text(), "Свойство");
        EXPECT_EQ(form->gridValues->horizontalHeaderItem(1)->text(), "Значение");

        // A set value: the empty entry first, then the items by their text.
        QComboBox* combo = openDropDown(form, 0);
        ASSERT_TRUE(combo);
        EXPECT_EQ(entries(combo), (QStringList{"", "А", "Б"}));
        EXPECT_EQ(combo->currentText(), "А");
        drawn = form->Viewer->DrawCount();
        choose(combo, 2);
        EXPECT_EQ(instance->GetEnumPropValue(precision), itemB);
        EXPECT_EQ(valueText(form, 0), "Б");
        EXPECT_EQ(instance->GetDerivedName(), "Лист Б");

        // No value yet: no empty entry.
        combo = openDropDown(form, 1);
        ASSERT_TRUE(combo);
        EXPECT_EQ(entries(combo), (QStringList{"1"}));
        choose(combo, 0);
        EXPECT_EQ(instance->GetDerivedName(), "Лист Б 1");

        // The empty entry removes the value, and the designation preview changes at once.
        const QImage before = form->Viewer->Picture();
        combo = openDropDown(form, 0);
        choose(combo, 0);
        EXPECT_EQ(instance->GetEnumPropValue(precision), nullptr);
        EXPECT_EQ(valueText(form, 0), "");
        EXPECT_EQ(instance->GetDerivedName(), "Лист 1");
        EXPECT_GT(form->Viewer->DrawCount(), drawn);
        EXPECT_NE(form->Viewer->Picture(), before);
    });
    EXPECT_FALSE(ShowSortamentExWizard(&space, Mode(dmEdit), instance)); // cancelled
    EXPECT_EQ(shown, 1);
}

TEST_F(InstanceWizard, ViewModeOffersNoEmptyEntryAndChangesNothing) {
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) {
        QComboBox* combo = openDropDown(form, 0);
        ASSERT_TRUE(combo);
        EXPECT_EQ(entries(combo), (QStringList{"А", "Б"}));
        choose(combo, 1);
        EXPECT_EQ(instance->GetEnumPropValue(precision), itemA);
        EXPECT_EQ(valueText(form, 0), "А");
        EXPECT_FALSE(form->cbStatus->isEnabled() && form->cbStatus->isEditable());
    });
    ShowObjectInfo(instance); // the editor dispatch's information opener
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(instance->GetEnumPropValue(precision), itemA);
}

TEST_F(InstanceWizard, TheRowOfTheDefinitionAskedForIsFocused) {
    int row = -1;
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) { row = form->gridValues->currentRow(); });
    // The properties panel's way in: the window-services slot.
    ASSERT_TRUE(ClientServices().ShowSortamentExWizard);
    ClientServices().ShowSortamentExWizard(&space, Mode(dmEdit), instance, grade);
    EXPECT_EQ(row, 1);
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) { row = form->gridValues->currentRow(); });
    ClientServices().ShowSortamentExWizard(&space, Mode(dmEdit), instance, nullptr);
    EXPECT_EQ(row, 0);
}

TEST_F(InstanceWizard, PatternTabShowsCaptionsHintsAndTogglesCaptions) {
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) {
        TkxDesignationPattern* control = form->Pattern;
        EXPECT_FALSE(control->Editable());
        ASSERT_EQ(control->leftSequence()->Count(), 3);
        TkxFieldDef* box = control->leftSequence()->Box(1);
        EXPECT_EQ(box->Label()->text(), FieldDefCaption(box->FieldDef()));
        EXPECT_EQ(box->Label()->text(), precision->GetName());
        form->tabsDesignation->setCurrentIndex(1);
        QApplication::processEvents();
        // The boxes stand in the middle of the visible canvas.
        const QRect canvasRect = control->Canvas()->rect();
        EXPECT_TRUE(canvasRect.contains(box->Label()->geometry())) << box->Label()->y();
        EXPECT_EQ(box->Label()->y(), (control->Canvas()->height() - control->FieldHeight()) / 2);
        EXPECT_EQ(form->tabsDesignation->tabText(1), "Шаблон обозначения");
        // The mouse comes over the box (the event the window system sends when it does).
        QEnterEvent enter(QPointF(5, 5), box->Label()->mapTo(box->Label()->window(), QPointF(5, 5)),
                          box->Label()->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(box->Label(), &enter);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), box->FieldDef()->GetFullName());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(box->Label(), &leave);
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)); // hidden after its fade
        // A double click on the empty area hides the captions, another shows them again.
        QWidget* canvas = control->Canvas();
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() - 3, 3));
        EXPECT_FALSE(control->ShowCaptions());
        EXPECT_EQ(box->Label()->text(), "");
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() - 3, 3));
        EXPECT_TRUE(control->ShowCaptions());
        // Not editable: a drag moves nothing.
        QTest::mousePress(box->Label(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(box->Label(), QPoint(20, 5));
        QTest::mouseRelease(control->leftSequence()->Box(0)->Label(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(control->leftSequence()->Box(1), box);
    });
    ShowSortamentExWizard(&space, Mode(dmEdit), instance);
    EXPECT_EQ(shown, 1);
}

TEST_F(InstanceWizard, CreatingRunsOnThePairAndTypoSizeWithTheSummary) {
    auto* second = otherSize;
    std::vector<QString> summary;
    bool relatedVisible = true;
    int steps = 0;
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard* form) {
        TSortamentEx* made = form->Instance();
        EXPECT_EQ(made->GetSortamentMaterial(), pair); // set before the run
        EXPECT_EQ(made->GetTypoSizeValue(), second);
        relatedVisible = form->kxWizard.Steps().GetItem(TfrmSortamentExWizard::stRelated)->Visible();
        EXPECT_EQ(window->Wizard()->Caption(), "Добавление экземпляра сортамента");
        choose(openDropDown(form, 0), 1); // "Б"
        // Next through every step to the summary.
        while (window->Wizard()->Steps().HasNext() && steps < 10) {
            window->ActionNext->trigger();
            ++steps;
        }
        TframeSummaryPage* page = form->Driver()->GetSummaryPage();
        ASSERT_TRUE(page);
        ASSERT_GE(page->Sections().Count(), 1);
        EXPECT_EQ(page->Sections().Name(0), "Основные параметры");
        TSummarySection* s = page->Sections().Section(0);
        for (int i = 0; i < s->Count(); ++i)
            summary.push_back(s->Names[i] + "=" + s->Values[i]);
        window->ActionNext->trigger(); // "Готово"
    });
    TSortamentEx* created = CreateSortamentEx(&space, pair, second);
    ASSERT_TRUE(created);
    EXPECT_FALSE(relatedVisible);
    EXPECT_EQ(summary, (std::vector<QString>{"Обозначение экземпляра сортамента=Лист Б",
                                             "Код=", "Статус=Разрешен к применению"}));
    EXPECT_EQ(created->GetName(), "Лист Б");
    EXPECT_EQ(created->GetEnumPropValue(precision), itemB);
    EXPECT_FALSE(created->isDeleted());
}

TEST_F(InstanceWizard, CancellingACreationLeavesNoInstance) {
    const int before = pair->GetSortamentEx().Count();
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) {
        choose(openDropDown(form, 0), 0);
        EXPECT_EQ(pair->GetSortamentEx().Count(), before + 1);
    });
    EXPECT_EQ(CreateSortamentEx(&space, pair, otherSize), nullptr);
    EXPECT_EQ(pair->GetSortamentEx().Count(), before);
    // Cancelling an edit puts the values back, and the shown values follow.
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) { choose(openDropDown(form, 0), 2); });
    EXPECT_FALSE(ShowSortamentExWizard(&space, Mode(dmEdit), instance));
    EXPECT_EQ(instance->GetEnumPropValue(precision), itemA);
    std::vector<osys::Object*> values;
    for (auto* v : instance->GetCoPropValues())
        values.push_back(v);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(static_cast<TPropValue*>(values[0])->GetEnumItem(), itemA);
}

TEST_F(InstanceWizard, ADuplicateInstanceRefusesNextAndOk) {
    // Creating one more on the typo-size that holds the instance with the same (no) designation values.
    instance->DeleteEnumPropValue(precision);
    ASSERT_TRUE(instance->EnsureValidDesignation());
    const struct {
        const char* label;
        int answer;
        bool opened;
    } rows[] = {{"no", mrNo, false}, {"yes", mrYes, true}};
    for (const auto& r : rows) {
        informed.clear();
        RecordInformOpeners();
        dialogs.Answer(r.answer);
        int step = -1;
        whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard*) {
            window->ActionNext->trigger();
            step = stepOf(window);
        });
        EXPECT_EQ(CreateSortamentEx(&space, pair, size), nullptr) << r.label;
        EXPECT_EQ(step, 0) << r.label;
        ASSERT_FALSE(dialogs.Asked().empty());
        EXPECT_EQ(dialogs.Asked().back().Text,
                  "Экземпляр сортамента уже присутствует в справочнике.\nОбозначение: Лист\n"
                  "Показать указанный объект в справочнике?")
            << r.label;
        EXPECT_EQ(informed, r.opened ? std::vector<osys::Object*>{instance} : std::vector<osys::Object*>{})
            << r.label;
    }
    RegisterSortamentExWindows();

    // OK of an edited twin: refused, back on the first step.
    TSortamentEx* twin =
        testsupport::Catalogue::instance(*space.GetSystem(), pair, size, QStringLiteral("Лист"));
    ASSERT_EQ(FindDuplicateSortamentEx(twin), instance);
    dialogs.Answer(mrNo);
    EXPECT_EQ(okFromTheCodeStep(twin), 0);
}

TEST_F(InstanceWizard, ADuplicateCodeRefusesNextOnTheCodeStep) {
    steel->SetCode(QStringLiteral("K-1"));
    dialogs.Answer(mrNo);
    int step = -1;
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard* form) {
        window->ActionNext->trigger(); // to the code step
        ASSERT_EQ(stepOf(window), TfrmSortamentExWizard::stCode);
        QTest::keyClicks(form->edCode, QStringLiteral("K-1"));
        window->ActionNext->trigger();
        step = stepOf(window);
    });
    CreateSortamentEx(&space, pair, otherSize);
    EXPECT_EQ(step, TfrmSortamentExWizard::stCode);
    ASSERT_FALSE(dialogs.Asked().empty());
    EXPECT_TRUE(dialogs.Asked().back().Text.startsWith("Объект с кодом \"K-1\""));
}

// The code typed one past the column's 50 characters is held to 50 by the field, and "Готово" writes the
// new instance with it (the save used to refuse it and every input of the visit was lost).
TEST_F(InstanceWizard, ACodeTypedPastItsColumnIsHeldToItAndSaved) {
    const QString typed(51, QLatin1Char('K'));
    QString held;
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard* form) {
        window->ActionNext->trigger(); // to the code step
        ASSERT_EQ(stepOf(window), TfrmSortamentExWizard::stCode);
        QTest::keyClicks(form->edCode, typed);
        held = form->edCode->text();
        window->ActionOK->trigger();
    });
    osys::Object* made = nullptr;
    EXPECT_NO_THROW(made = CreateSortamentEx(&space, pair, otherSize));
    EXPECT_EQ(held, typed.left(50));
    auto* instance = dynamic_cast<TSortamentEx*>(made);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->isDirty());
    QSqlQuery q(space.Connection());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT CODE FROM SORTAMENTEX WHERE BOLD_ID = %1").arg(instance->id())));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), typed.left(50));
}

// The code step's buttons are seen and work from the mouse: the field's codifier button (a picture at
// its right end) opens the codifier; the unlink and information buttons carry a caption.
TEST_F(InstanceWizard, TheCodeStepsButtonsAreDrawnAndClickable) {
    int codifier = 0;
    WizardSlots().ExecuteCodifierDialog = [&](TObjectSpace*, int, osys::Object*, const QString&, bool) {
        ++codifier;
        return false;
    };
    bool ran = false;
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard* form) {
        window->ActionNext->trigger(); // to the code step
        ASSERT_EQ(stepOf(window), TfrmSortamentExWizard::stCode);
        QCoreApplication::processEvents();
        const QList<QToolButton*> inField = FieldButtons(form->edCode);
        ASSERT_EQ(inField.size(), 1);
        EXPECT_TRUE(DrawsSomething(inField[0])) << "the codifier button of the code field is blank";
        QTest::mouseClick(inField[0], Qt::LeftButton);
        EXPECT_EQ(codifier, 1);
        for (QToolButton* b : {form->btnUnlink, form->btnInfo}) {
            EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
            EXPECT_TRUE(DrawsSomething(b)) << b->objectName().toStdString() << " is a blank square";
            EXPECT_FALSE(b->toolTip().isEmpty());
        }
        if (const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(window->grab().save(dir + "/code-field-button.png"));
        }
        ran = true;
    });
    CreateSortamentEx(&space, pair, otherSize);
    EXPECT_TRUE(ran);
}

TEST_F(InstanceWizard, StatusBoxWritesTheStatus) {
    QStringList texts;
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard* form) {
        for (int i = 0; i < form->cbStatus->count(); ++i)
            texts << form->cbStatus->itemText(i);
        form->tabsDesignation->setCurrentIndex(0);
        window->Wizard()->Steps().SetCurrentIndex(TfrmSortamentExWizard::stCode);
        window->Wizard()->UpdateStep();
        form->cbStatus->setFocus();
        QTest::keyClick(form->cbStatus, Qt::Key_Down);
        EXPECT_EQ(instance->GetOptions(), 1);
        QTest::keyClick(form->cbStatus, Qt::Key_Down);
        EXPECT_EQ(instance->GetOptions(), 2);
        window->ActionOK->trigger();
    });
    EXPECT_TRUE(ShowSortamentExWizard(&space, Mode(dmEdit), instance));
    EXPECT_EQ(texts, (QStringList{"Разрешен к применению", "Ограниченно разрешен", "Запрещен к применению"}));
    EXPECT_EQ(instance->GetOptions(), 2);
}

TEST_F(InstanceWizard, HelpContextsFollowTheStepInInsertMode) {
    WizardSlots().PropertiesZone = [](QWidget* panel) -> IWizardPropertiesZone* {
        return new PropertiesDouble(panel);
    };
    std::vector<int> contexts;
    auto help = [&](TkxWizardForm* window) {
        window->Wizard()->OnShowHelp = [&](int context) { contexts.push_back(context); };
        window->ActionHelp->trigger();
    };
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard*) {
        for (int i = 0; i < 10; ++i) {
            help(window);
            if (!window->Wizard()->Steps().HasNext())
                break;
            window->ActionNext->trigger();
        }
    });
    CreateSortamentEx(&space, pair, otherSize);
    // Designation, code, description; the properties, suppliers and summary pages (the related step hidden).
    EXPECT_EQ(contexts, (std::vector<int>{937, 938, 939, 940, 941, 942}));

    contexts.clear();
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard*) { help(window); });
    ShowSortamentExWizard(&space, Mode(dmEdit), instance);
    EXPECT_EQ(contexts, (std::vector<int>{33}));
}

TEST_F(InstanceWizard, SizeLimitsAndStatusBar) {
    const std::pair<int, int> rows[] = {{96, 500}, {120, 520}, {72, 520}};
    for (auto [dpi, height] : rows) {
        SetScreenDpiSource([dpi = dpi] { return dpi; });
        QSize minimum;
        QString status;
        whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard*) {
            minimum = window->minimumSize();
            status = window->StatusPanel->text();
        });
        ShowSortamentExWizard(&space, Mode(dmEdit), instance);
        EXPECT_EQ(minimum, QSize(550, height)) << dpi;
        EXPECT_EQ(status, instance->GetDisplayName() + ": Лист А") << dpi;
    }
}

// A designation longer than the name column saves: the name is its first 255 characters.
TEST_F(InstanceWizard, AnOverLongDesignationNamesTheInstanceByItsFirst255Characters) {
    const TFieldDefList left = pattern->GetLeftSequence();
    TFieldDef* last = left[left.Count() - 1];
    for (int i = 0; i < 2; ++i)
        last = field(3, QString(200, QLatin1Char('x')), last);
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard*) { window->ActionOK->trigger(); });
    EXPECT_TRUE(ShowSortamentExWizard(&space, Mode(dmEdit), instance));
    EXPECT_TRUE(dialogs.Asked().empty());
    const QString name = instance->GetName();
    EXPECT_EQ(name.size(), 255);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Лист А"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("xxx"))) << name.toStdString();
    EXPECT_FALSE(instance->isDirty());
}

// Without a pattern of its document the designation is empty: OK asks before the instance is saved so,
// No keeps the window on the designation step and the name, Yes saves (keeping the name: an empty
// designation never replaces one).
TEST_F(InstanceWizard, AnInstanceWithoutAPatternIsNamedOnlyWhenTheUserSaysSo) {
    pair->SetGost_TU(nullptr);
    dialogs.Answer(mrNo);
    EXPECT_EQ(okFromTheCodeStep(instance), TfrmSortamentExWizard::stDesignation);
    ASSERT_FALSE(dialogs.Asked().empty());
    EXPECT_EQ(dialogs.Asked().back().Text, "Шаблон обозначения экземпляра сортамента не настроен.\n"
                                           "Обозначение: \"\"\nСохранить экземпляр сортамента?");
    EXPECT_EQ(instance->GetName(), "Лист А");

    dialogs.Answer(mrYes);
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard*) { window->ActionOK->trigger(); });
    EXPECT_TRUE(ShowSortamentExWizard(&space, Mode(dmEdit), instance));
    EXPECT_EQ(instance->GetName(), "Лист А");
}

TEST_F(InstanceWizard, ReportButtonAndRelatedObjects) {
    // Without a summary frame the related step stays empty. The report button shows when viewing.
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard* form) {
        EXPECT_EQ(form->SummaryFrame(), nullptr);
        EXPECT_FALSE(form->btnRelatedInfo->isEnabled());
        QPushButton* report = window->Buttons[0];
        ASSERT_TRUE(report->isVisible());
        EXPECT_EQ(report->text(), "Показать отчет");
        report->click();
    });
    ShowSortamentExWizard(&space, Mode(dmInform), instance);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(reported, instance);

    SummaryFrameDouble* frame = nullptr;
    WizardSlots().SummaryFrame = [&](QWidget* parent, osys::SystemHandle*) {
        return frame = new SummaryFrameDouble(parent);
    };
    RecordInformOpeners();
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) {
        ASSERT_EQ(form->SummaryFrame(), frame);
        EXPECT_EQ(frame->current, instance);
        EXPECT_TRUE(form->pnRelated->isAncestorOf(frame->Widget()));
        EXPECT_FALSE(form->btnRelatedInfo->isEnabled());
        frame->focused = steel;
        frame->OnFocusChanged();
        ASSERT_TRUE(form->btnRelatedInfo->isEnabled());
        form->btnRelatedInfo->click();
    });
    ShowSortamentExWizard(&space, Mode(dmEdit), instance);
    EXPECT_EQ(informed, std::vector<osys::Object*>{steel});
}

// The program's summary frame in the wizard: the instance's related objects as rows; focusing another
// object's row enables the information button, which opens it.
TEST_F(InstanceWizard, TheSummaryFrameListsTheRelatedObjects) {
    RegisterSummaryFrame();
    RecordInformOpeners();
    bool shown = false;
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) {
        shown = true;
        auto* frame = dynamic_cast<TframeSummary*>(form->SummaryFrame());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(form->pnRelated->isAncestorOf(frame));
        int steelRow = -1;
        for (int r = 0; r < frame->tvSummary->GetRecordCount(); ++r)
            if (frame->tvSummary->GetObject(r) == steel)
                steelRow = r;
        ASSERT_GE(steelRow, 0);
        frame->tvSummary->FocusRecord(steelRow);
        ASSERT_TRUE(form->btnRelatedInfo->isEnabled());
        form->btnRelatedInfo->click();
    });
    ShowSortamentExWizard(&space, Mode(dmEdit), instance);
    EXPECT_TRUE(shown);
    EXPECT_EQ(informed, std::vector<osys::Object*>{steel});
}

TEST_F(InstanceWizard, ADeletedInstanceLeavesTheDescriptionEditor) {
    DescriptionDouble* editor = nullptr;
    // The first editor made is the description page's; the suppliers' comment editor comes after.
    WizardSlots().DescriptionEditor = [&](QWidget* parent, osys::SystemHandle*) -> IWizardDescriptionEditor* {
        auto* made = new DescriptionDouble(parent);
        if (!editor)
            editor = made;
        return made;
    };
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) {
        ASSERT_TRUE(editor);
        ASSERT_FALSE(editor->owners.empty());
        EXPECT_EQ(editor->owners.back(), instance);
        instance->deleteObject();
        osys::displayAll();
        EXPECT_EQ(editor->owners.back(), nullptr);
        EXPECT_EQ(form->Instance(), nullptr);
    });
    ShowSortamentExWizard(&space, Mode(dmEdit), instance);
}

TEST_F(InstanceWizard, ThePropertiesPageLeavesTheDesignationValuesAlone) {
    TPropDefDomain* designation = space.GetPropDefDomain(2);
    ASSERT_TRUE(designation && designation->GetIsDesignation());
    auto* group = named<TPropDefGroup>(QStringLiteral("Для обозначений"));
    group->SetPropDefDomainNative(designation);
    precision->SetPartOf(group);
    PropertiesDouble* zone = nullptr;
    WizardSlots().PropertiesZone = [&](QWidget* panel) -> IWizardPropertiesZone* {
        return zone = new PropertiesDouble(panel);
    };
    std::vector<osys::Object*> shown, afterChoice;
    whenShown([&](TkxWizardForm*, TfrmSortamentExWizard* form) {
        ASSERT_TRUE(zone);
        shown = zone->notEditable;
        choose(openDropDown(form, 1), 0); // "Класс" is no designation property
        afterChoice = zone->notEditable;
    });
    ShowSortamentExWizard(&space, Mode(dmEdit), instance);
    EXPECT_EQ(shown, std::vector<osys::Object*>{precision});
    EXPECT_EQ(afterChoice, std::vector<osys::Object*>{precision});
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the designation step with the live designation, then with the pattern.
TEST_F(InstanceWizard, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    instance->AddEnumPropValue(item1);
    bool taken = false;
    whenShown([&](TkxWizardForm* window, TfrmSortamentExWizard* form) {
        window->resize(620, 560);
        form->gridValues->setCurrentCell(0, 0);
        QTest::qWait(200);
        taken = window->grab().save(dir + "/instance-wizard-designation.png");
        form->tabsDesignation->setCurrentIndex(1);
        QTest::qWait(200);
        taken = taken && window->grab().save(dir + "/instance-wizard-pattern.png");
    });
    ShowSortamentExWizard(&space, Mode(dmEdit), instance);
    EXPECT_TRUE(taken);
}

} // namespace
