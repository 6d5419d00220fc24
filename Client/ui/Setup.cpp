/*
 * Runs the settings window inside one undo block. ShowSetup fills a single reused dialog from the
 * current user configuration, begins the block, shows the window modally and then commits or
 * cancels. Edits to units, masks, tools and fonts go straight into the objects, whereas the status
 * colours, the status switch and the login fields stay in their controls until CloseSteps writes
 * them. Grid rows hold raw object pointers, so a grid is refilled after its objects change;
 * signals are blocked meanwhile, and dependent parts are updated by explicit calls. Fonts and
 * pictures are also copied before opening, for a discarded opening to put back.
 */
#include "Client/ui/Setup.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/core/settings/SettingsSections.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/ui/SetupTools.h"
#include "Client/ui/StringEditor.h"
#include "Client/ui/kxImageSelect.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The rights-table row whose change right lets the user change the masks (the designation template).
constexpr int kMasksRow = 20;
// The page of the sortament instances: it carries the status display.
constexpr int kSortamentExPage = 6;
const TColor kGrey = 8421504;
// Must stay in ascending order: ShowPage inserts a size missing here in front of the first larger
// one.
const int kSizes[] = {8, 9, 10, 12, 14, 18, 24};

// The QPointer turns null by itself when the window is deleted, and ShowSetup then makes a new
// one.
QPointer<TfrmSetup>& Instance() {
    static QPointer<TfrmSetup> instance;
    return instance;
}

// The pointer travels as void*, so T must be the very type the row was filled with; a cast to a
// base or derived class here could give a wrong address. No item gives nullptr.
template <class T> T* ItemObject(const QTreeWidgetItem* item) {
    return item ? static_cast<T*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

QVariant Pointer(void* p) {
    return QVariant::fromValue(p);
}

// A grid row standing for the object, with one text per column; current when it is the selected one.
QTreeWidgetItem* AddRow(QTreeWidget* grid, void* object, const QStringList& texts, const void* selected) {
    auto* item = new QTreeWidgetItem(grid, texts);
    item->setData(0, Qt::UserRole, Pointer(object));
    // Callers read the selected object before clearing the grid, and this puts the current row
    // back on it after the refill.
    if (object == selected)
        grid->setCurrentItem(item);
    return item;
}

// Makes the row (at any depth) of the object current.
void SelectRow(QTreeWidget* grid, const void* object) {
    // Making a row current emits currentItemChanged, so connected handlers run from here. An
    // object without a row leaves the current row as it was.
    for (QTreeWidgetItemIterator it(grid); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).value<void*>() == object)
            grid->setCurrentItem(*it);
}

QTreeWidget* Grid(const char* name, const QStringList& columns, QWidget* parent) {
    auto* grid = new QTreeWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setRootIsDecorated(false);
    grid->setUniformRowHeights(true);
    QStringList captions;
    for (const QString& c : columns)
        captions << LocalizeString(c);
    grid->setHeaderLabels(captions);
    return grid;
}

QAction* NamedAction(const char* name, const char* caption, QObject* parent) {
    auto* action = new QAction(LocalizeString(QString::fromUtf8(caption)), parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// A colour combo shows the colour: one of the named colours, or an item of its own added for it.
void SelectColor(QComboBox* combo, TColor color) {
    // Colours are looked up, stored and read back as uint, the same type ComboColor asks for.
    int index = combo->findData(QVariant::fromValue<uint>(color));
    if (index < 0) {
        combo->addItem(ColorName(color), QVariant::fromValue<uint>(color));
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// A combo without a current item has no data and gives 0.
TColor ComboColor(const QComboBox* combo) {
    return combo->currentData().value<uint>();
}

// The combo starts empty; FormShow fills it with the named colours, and ShowPage and
// LoadStatusDisplay do so on demand if it is still empty.
QComboBox* ColorCombo(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

QCheckBox* Box(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(LocalizeString(QString::fromUtf8(caption)), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The manager's elements are of a common base class, so the cast picks out the entities and skips
// the rest. Without a configuration or a manager the list is empty.
QList<TMeasurementEntity*> Entities(TUserConfig* config) {
    QList<TMeasurementEntity*> list;
    TMeasurementManager* manager = config ? config->GetMeasurementManager() : nullptr;
    if (!manager)
        return list;
    for (TMeasurementElement* element : manager->GetMeasurementElement())
        if (auto* entity = dynamic_cast<TMeasurementEntity*>(element))
            list << entity;
    return list;
}

} // namespace

TfrmSetup::TfrmSetup(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(LocalizeString(QStringLiteral("Настройка")));
    SetHelpContext(30);
    CreatePages();
    resize(780, 540);
}

// The pages are made without a parent and pass to the tab widget when they are added. All of them
// are made before the first tab goes in, because UpdateActions touches controls of several pages
// at once.
void TfrmSetup::CreatePages() {
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsMeasurement = CreateMeasurementPage();
    tsDP = CreateMasksPage();
    tsTools = CreateToolsPage();
    tsFonts = CreateFontsPage();
    tsPerlax = CreatePerlaxPage();
    // The external classifier's and the 1C pages are never shown; they are left out.
    PageControl->addTab(tsMeasurement, LocalizeString(QStringLiteral("Единицы измерения")));
    PageControl->addTab(tsDP, LocalizeString(QStringLiteral("Шаблоны обозначений")));
    PageControl->addTab(tsTools, LocalizeString(QStringLiteral("Инструменты")));
    PageControl->addTab(tsFonts, LocalizeString(QStringLiteral("Шрифты")));
    PageControl->addTab(tsPerlax, LocalizeString(QStringLiteral("Перлакс/Сантрел")));
    PageControl->setCurrentWidget(tsMeasurement);

    btnOK = new QPushButton(LocalizeString(QStringLiteral("&Закрыть")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnHelp = new QPushButton(LocalizeString(QStringLiteral("С&правка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnDefaultSettings = new QPushButton(LocalizeString(QStringLiteral("Сброс настроек")), this);
    btnDefaultSettings->setObjectName(QStringLiteral("btnDefaultSettings"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDefaultSettings);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    // QDialog's accept ends in done, which runs CloseSteps, so this button also stores the
    // settings.
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnDefaultSettings, &QPushButton::clicked, this, [this] { DefaultSettings(); });
    // Connected last on purpose: adding the first tab already changes the current page, and
    // UpdateActions would then reach btnDefaultSettings before it was created.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
}

QWidget* TfrmSetup::CreateMeasurementPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsMeasurement"));
    btv = new QTreeWidget(page);
    btv->setObjectName(QStringLiteral("btv"));
    btv->setHeaderHidden(true);
    tvUnits =
        Grid("tvUnits",
             {QStringLiteral("Статус"), QStringLiteral("Наименование"), QStringLiteral("Обозначение")}, page);
    ActionBindUserUnit =
        NamedAction("ActionBindUserUnit", "Связать измеряемую сущность с единицей измерения", this);
    auto* bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("barUnits"));
    bar->addAction(ActionBindUserUnit);
    auto* right = new QWidget(page);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(bar);
    rightLayout->addWidget(tvUnits, 1);
    auto* splitter = new QSplitter(page);
    splitter->addWidget(btv);
    splitter->addWidget(right);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(splitter);

    // The units of the entity a click or a key chose are read inside Qt's handling of that event: an
    // error of the read is told once the event is over.
    ConnectGuarded(btv, &QTreeWidget::currentItemChanged, this, [this] {
        FillUnits();
        UpdateActions();
    });
    connect(tvUnits, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    ConnectGuarded(ActionBindUserUnit, &QAction::triggered, this, [this] { BindUserUnit(); });
    // A double click goes through the action, so it does nothing whenever UpdateActions has the
    // command disabled.
    connect(tvUnits, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ActionBindUserUnit->isEnabled())
            ActionBindUserUnit->trigger();
    });
    return page;
}

QWidget* TfrmSetup::CreateMasksPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsDP"));
    barMasks = new QToolBar(page);
    barMasks->setObjectName(QStringLiteral("barMasks"));
    ActionMaskInsert = NamedAction("ActionMaskInsert", "Создать...", this);
    ActionMaskUpdate = NamedAction("ActionMaskUpdate", "Изменить...", this);
    ActionMaskDelete = NamedAction("ActionMaskDelete", "Удалить", this);
    barMasks->addActions({ActionMaskInsert, ActionMaskUpdate, ActionMaskDelete});
    tvMasks = Grid("tvMasks", {QStringLiteral("Маска")}, page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(barMasks);
    layout->addWidget(tvMasks, 1);
    connect(tvMasks, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    ConnectGuarded(ActionMaskInsert, &QAction::triggered, this, [this] { EditMask(true); });
    ConnectGuarded(ActionMaskUpdate, &QAction::triggered, this, [this] { EditMask(false); });
    ConnectGuarded(ActionMaskDelete, &QAction::triggered, this, [this] { DeleteMask(); });
    // The enabled state carries both the edit mode and the user's right, so a double click cannot
    // edit a mask where the tool bar would not allow it.
    connect(tvMasks, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ActionMaskUpdate->isEnabled())
            ActionMaskUpdate->trigger();
    });
    return page;
}

QWidget* TfrmSetup::CreateToolsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsTools"));
    auto* bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("barTools"));
    ActionToolInsert = NamedAction("ActionToolInsert", "Создать...", this);
    ActionToolUpdate = NamedAction("ActionToolUpdate", "Изменить...", this);
    ActionToolDelete = NamedAction("ActionToolDelete", "Удалить", this);
    bar->addActions({ActionToolInsert, ActionToolUpdate, ActionToolDelete});
    tvTools = Grid("tvTools",
                   {QStringLiteral("Статус"), QStringLiteral("Заголовок"), QStringLiteral("Приложение"),
                    QStringLiteral("Рабочий каталог"), QStringLiteral("Параметры")},
                   page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(bar);
    layout->addWidget(tvTools, 1);
    connect(tvTools, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    ConnectGuarded(ActionToolInsert, &QAction::triggered, this, [this] { EditTool(true); });
    ConnectGuarded(ActionToolUpdate, &QAction::triggered, this, [this] { EditTool(false); });
    ConnectGuarded(ActionToolDelete, &QAction::triggered, this, [this] { DeleteTool(); });
    connect(tvTools, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ActionToolUpdate->isEnabled())
            ActionToolUpdate->trigger();
    });
    return page;
}

QWidget* TfrmSetup::CreateFontsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsFonts"));
    lbFontManagedPages = new QListWidget(page);
    lbFontManagedPages->setObjectName(QStringLiteral("lbFontManagedPages"));
    lbFontManagedPages->setMinimumWidth(240);
    pnTitle = new QLabel(page);
    pnTitle->setObjectName(QStringLiteral("pnTitle"));
    pnTitle->setFrameShape(QFrame::StyledPanel);
    cbFontName = new QFontComboBox(page);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    cbFontSize = new QComboBox(page);
    cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    // The number is kept as item data beside the text, and the handler and ShowPage work with the
    // data alone.
    for (int size : kSizes)
        cbFontSize->addItem(QString::number(size), size);
    cbFontColor = ColorCombo("cbFontColor", page);
    cbBold = Box("cbBold", "Жирный", page);
    cbItalic = Box("cbItalic", "Курсив", page);
    cbUnderline = Box("cbUnderline", "Подчеркнутый", page);
    cbStrikeOut = Box("cbStrikeOut", "Зачеркнутый", page);
    auto* fontBox = new QGroupBox(LocalizeString(QStringLiteral("Шрифт")), page);
    auto* fontForm = new QFormLayout(fontBox);
    fontForm->addRow(LocalizeString(QStringLiteral("Имя")), cbFontName);
    fontForm->addRow(LocalizeString(QStringLiteral("Размер")), cbFontSize);
    fontForm->addRow(LocalizeString(QStringLiteral("Цвет")), cbFontColor);
    auto* styles = new QHBoxLayout;
    for (QCheckBox* box : {cbBold, cbItalic, cbUnderline, cbStrikeOut})
        styles->addWidget(box);
    fontForm->addRow(styles);

    pnAbility = new QGroupBox(LocalizeString(QStringLiteral("Применяемость")), page);
    pnAbility->setObjectName(QStringLiteral("pnAbility"));
    cbColorAbility = Box("cbColorAbility", "Включить отображение применяемости", pnAbility);
    cbAbilited = ColorCombo("cbAbilited", pnAbility);
    cbNotAbilited = ColorCombo("cbNotAbilited", pnAbility);
    auto* abilityForm = new QFormLayout(pnAbility);
    abilityForm->addRow(cbColorAbility);
    abilityForm->addRow(LocalizeString(QStringLiteral("Применяемый материал")), cbAbilited);
    abilityForm->addRow(LocalizeString(QStringLiteral("Неприменяемый материал")), cbNotAbilited);

    pnStatus = new QGroupBox(LocalizeString(QStringLiteral("Статус")), page);
    pnStatus->setObjectName(QStringLiteral("pnStatus"));
    cbStatus = Box("cbStatus", "Включить отображение статуса ", pnStatus);
    auto* statusGrid = new QGridLayout(pnStatus);
    statusGrid->addWidget(cbStatus, 0, 0, 1, 3);
    const char* const statusCaptions[] = {"Разрешен к применению", "Ограниченно разрешен",
                                          "Запрещен к применению"};
    for (int status = 0; status < 3; ++status) {
        // The temporary Latin-1 buffer lives until the end of this statement, which is enough
        // because ColorCombo copies the name.
        cbColorStatus[status] =
            ColorCombo(QStringLiteral("cbColorStatus_%1").arg(status).toLatin1().constData(), pnStatus);
        cbColorStatus[status]->setMinimumWidth(150);
        ImageSelect[status] = new TkxImageSelect(pnStatus);
        ImageSelect[status]->setObjectName(QStringLiteral("ImageSelect_%1").arg(status));
        statusGrid->addWidget(new QLabel(LocalizeString(QString::fromUtf8(statusCaptions[status])), pnStatus),
                              status + 1, 0);
        statusGrid->addWidget(cbColorStatus[status], status + 1, 1);
        statusGrid->addWidget(ImageSelect[status], status + 1, 2);
        // The selector passes its verdict in canClose; the handler explains a refusal and leaves
        // the verdict unchanged.
        ImageSelect[status]->OnCanSelect = [](TkxImageSelect*, bool& canClose) {
            if (!canClose)
                ShowWarning(LocalizeString(QStringLiteral("Размер изображения должен быть 16x16!")));
        };
        // Pictures go into the configuration as soon as they are chosen or cleared, unlike the
        // status colours. The status number is captured by value, so each selector keeps writing
        // to its own drawing.
        const auto store = [this, status](TkxImageSelect* sender) {
            TUserConfig* config = Config();
            if (!config)
                return;
            // An empty picture is passed on as nullptr, so clearing the selector removes the
            // bitmap.
            const QImage& picture = sender->Picture();
            config->EnsureSortamentExDrawing(status)->SetBitmap(picture.isNull() ? nullptr : &picture);
        };
        ImageSelect[status]->OnSelect = store;
        ImageSelect[status]->OnClear = store;
    }

    btnDefaults = new QPushButton(LocalizeString(QStringLiteral("Установить параметры по умолчанию")), page);
    btnDefaults->setObjectName(QStringLiteral("btnDefaults"));
    auto* right = new QVBoxLayout;
    right->addWidget(pnTitle);
    right->addWidget(fontBox);
    right->addWidget(pnAbility);
    right->addWidget(pnStatus);
    right->addStretch(1);
    right->addWidget(btnDefaults, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(lbFontManagedPages, 1);
    layout->addLayout(right, 2);

    connect(lbFontManagedPages, &QListWidget::currentRowChanged, this, [this] { ShowPage(); });
    // Every change goes to the selected page at once.
    const auto changeFont = [this](const std::function<void(QFont&)>& change) {
        // While ShowPage loads the controls, their signals arrive here too; showing_ stops them
        // from writing half-loaded values back into the page.
        TFontManagedPage* page = SelectedPage();
        if (!page || showing_)
            return;
        // The font is edited in place through the reference GetFont returns, which is why
        // KeepDrawingState takes a copy before the window opens.
        change(page->GetFont());
        // The list draws each page in its own font, so its rows must follow the change.
        FillFontPages();
    };
    connect(cbFontName, &QFontComboBox::currentFontChanged, this,
            [changeFont](const QFont& f) { changeFont([&](QFont& font) { font.setFamily(f.family()); }); });
    connect(cbFontSize, &QComboBox::currentIndexChanged, this, [this, changeFont] {
        // Without a current item the data is empty and reads as 0, which is no usable point size
        // and is ignored.
        const int size = cbFontSize->currentData().toInt();
        if (size > 0)
            changeFont([&](QFont& font) { font.setPointSize(size); });
    });
    // Pairs each box with the QFont setter it drives, so that one loop connects all four styles.
    const std::pair<QCheckBox*, void (QFont::*)(bool)> styleBoxes[] = {{cbBold, &QFont::setBold},
                                                                       {cbItalic, &QFont::setItalic},
                                                                       {cbUnderline, &QFont::setUnderline},
                                                                       {cbStrikeOut, &QFont::setStrikeOut}};
    // The init capture copies the member pointer into the lambda, which outlives this local table.
    for (const auto& [box, set] : styleBoxes)
        connect(box, &QCheckBox::toggled, this,
                [changeFont, set = set](bool on) { changeFont([&](QFont& font) { (font.*set)(on); }); });
    // The colour belongs to the page and not to its QFont, so this does not go through changeFont;
    // the same showing_ rule applies.
    connect(cbFontColor, &QComboBox::currentIndexChanged, this, [this] {
        TFontManagedPage* page = SelectedPage();
        if (!page || showing_)
            return;
        page->SetFontColor(qint32(ComboColor(cbFontColor)));
        FillFontPages();
    });
    // The enabled states follow the box even while ShowPage is loading it; just the write to the
    // page is held back by showing_.
    connect(cbColorAbility, &QCheckBox::toggled, this, [this](bool on) {
        cbAbilited->setEnabled(on);
        cbNotAbilited->setEnabled(on);
        UpdateFontColorEnabled();
        if (TFontManagedPage* page = SelectedPage(); page && !showing_)
            page->SetChecked(on);
    });
    connect(cbAbilited, &QComboBox::currentIndexChanged, this, [this] {
        if (TFontManagedPage* page = SelectedPage(); page && !showing_)
            page->SetColorAbilited(qint32(ComboColor(cbAbilited)));
    });
    connect(cbNotAbilited, &QComboBox::currentIndexChanged, this, [this] {
        if (TFontManagedPage* page = SelectedPage(); page && !showing_)
            page->SetColorNotAbilited(qint32(ComboColor(cbNotAbilited)));
    });
    // Nothing is written to the configuration here: StoreStatusDisplay reads the box when the
    // window closes.
    connect(cbStatus, &QCheckBox::toggled, this, [this](bool on) {
        for (int status = 0; status < 3; ++status) {
            cbColorStatus[status]->setEnabled(on);
            ImageSelect[status]->setEnabled(on);
        }
        UpdateFontColorEnabled();
    });
    // The defaults change the objects alone, so the list and the controls are both refreshed
    // afterwards.
    ConnectGuarded(btnDefaults, &QPushButton::clicked, this, [this] {
        if (TFontManagedPage* page = SelectedPage()) {
            SetPageDefaults(page);
            FillFontPages();
            ShowPage();
        }
    });
    return page;
}

// The fields are plain inputs without handlers: FormShow loads them, and CloseSteps writes them
// back if the page is visible.
QWidget* TfrmSetup::CreatePerlaxPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsPerlax"));
    edPerlaxLogin = new QLineEdit(page);
    edPerlaxLogin->setObjectName(QStringLiteral("edPerlaxLogin"));
    edPerlaxPassword = new QLineEdit(page);
    edPerlaxPassword->setObjectName(QStringLiteral("edPerlaxPassword"));
    edPerlaxPassword->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(page);
    form->addRow(LocalizeString(QStringLiteral("Логин")), edPerlaxLogin);
    form->addRow(LocalizeString(QStringLiteral("Пароль")), edPerlaxPassword);
    return page;
}

void TfrmSetup::SetObjectSpace(TObjectSpace* space) {
    // Connecting only for a different space keeps repeated openings on the same space from adding
    // the same connection again.
    if (ObjectSpace != space && space)
        connect(space, &QObject::destroyed, this, [this, space] {
            // The end of an earlier space must not clear a newer one set since, hence the
            // comparison with the captured pointer.
            if (ObjectSpace == space)
                ObjectSpace = nullptr;
        });
    TObjectSpaceForm::SetObjectSpace(space);
    FillFontPages();
}

// Code 1 marks the opening as discarded. CloseSteps then neither saves nor offers the
// synchronization, and ShowSetup cancels the changes instead of committing them.
void TfrmSetup::TrackedFormNotify(quint8 code) {
    if (code == 1)
        Discarded = true;
}

// Null without an object space or a current configuration; callers take that as nothing to show or
// store.
TUserConfig* TfrmSetup::Config() const {
    return ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
}

void TfrmSetup::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Filling again then would reset MasksAtShow and lose status colours that are still
    // held only by the controls.
    if (!event->spontaneous())
        FormShow();
}

// Runs before the window opens, called by ShowSetup, and again from showEvent, so it must give the
// same result when repeated.
void TfrmSetup::FormShow() {
    for (QComboBox* combo :
         {cbFontColor, cbAbilited, cbNotAbilited, cbColorStatus[0], cbColorStatus[1], cbColorStatus[2]}) {
        // showing_ is not set at this point, so without the block a refilled combo would write its
        // changed colour into the selected page.
        const QSignalBlocker block(combo);
        FillColorComboItems(combo);
    }
    // The values themselves are copied, because the mask objects are edited in place; MasksChanged
    // compares against this copy at closing.
    MasksAtShow.clear();
    for (TDesignationPatternMask* mask : Masks())
        MasksAtShow << mask->GetValue();
    std::stable_sort(MasksAtShow.begin(), MasksAtShow.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // Must follow the refill of the colour combos, which drops their items and with them the
    // colours selected before.
    LoadStatusDisplay();
    TUserConfig* config = Config();
    TPerlaxIntegrator* perlax = config ? config->GetPerlaxIntegrator() : nullptr;
    // The visibility of this tab also tells CloseSteps whether there is an integrator to write to.
    const bool perlaxShown = perlax && perlax->GetEnabled();
    PageControl->setTabVisible(PageControl->indexOf(tsPerlax), perlaxShown);
    edPerlaxLogin->setText(perlaxShown ? perlax->GetLogin() : QString());
    // The object holds the password in scrambled form; the field shows the decoded text, and
    // CloseSteps scrambles it again.
    edPerlaxPassword->setText(perlaxShown ? DecodeStoredPassword(perlax->GetPassword()) : QString());
    FillEntities();
    FillMasks();
    FillTools();
    FillFontPages();
    // Each opening starts at the first entity. If that changes the current row, the connected
    // handler fills the units.
    if (btv->topLevelItemCount() > 0)
        btv->setCurrentItem(btv->topLevelItem(0));
    // The reused window keeps its font page from the previous opening; the first one is chosen
    // just when no row is current.
    if (lbFontManagedPages->count() > 0 && lbFontManagedPages->currentRow() < 0)
        lbFontManagedPages->setCurrentRow(0);
    // Called explicitly because an unchanged current row emits no signal, although the page's
    // values may differ from those last shown.
    ShowPage();
    UpdateActions();
}

// ---- measurement ----

QString TfrmSetup::UnitStatus(TMeasurementEntity* entity, TMeasurementUnit* unit) {
    // A unit that is both the entity's basic unit and the user's shows both letters with a slash;
    // one that is neither, or a null argument, gives an empty text.
    const bool basic = entity && unit && entity->GetBasicUnit() == unit;
    const bool user = entity && unit && entity->GetUserUnit() == unit;
    const QString b = LocalizeString(QStringLiteral("Б"));
    const QString p = LocalizeString(QStringLiteral("П"));
    if (basic && user)
        return QStringLiteral("%1/%2").arg(b, p);
    return basic ? b : user ? p : QString();
}

void TfrmSetup::FillEntities() {
    // Read before clear() destroys the rows. Afterwards the pointer is compared with the new
    // objects and not followed.
    TMeasurementEntity* selected = SelectedEntity();
    const QSignalBlocker block(btv);
    btv->clear();
    const QList<TMeasurementEntity*> entities = Entities(Config());
    const QColor maroon(128, 0, 0);
    // Adds the entity's row and then, by recursion, the entities that name it as their parent,
    // scanning the full list at each step.
    std::function<void(TMeasurementEntity*, QTreeWidgetItem*)> add = [&](TMeasurementEntity* entity,
                                                                         QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(btv);
        item->setText(0, entity->GetCaption());
        item->setData(0, Qt::UserRole, Pointer(entity));
        if (entity->GetDeprecated())
            item->setForeground(0, maroon);
        if (entity == selected)
            btv->setCurrentItem(item);
        for (TMeasurementEntity* child : entities)
            if (child->GetPartOf() == entity)
                add(child, item);
    };
    // The recursion starts from entities without a parent, so one whose parent is not in the list
    // gets no row.
    for (TMeasurementEntity* entity : entities)
        if (!entity->GetPartOf())
            add(entity, nullptr);
    btv->expandAll();
    // The tree's signals are blocked here, so its handler does not run and the units have to be
    // refilled by hand.
    FillUnits();
}

void TfrmSetup::FillUnits() {
    // Taken before the grid is cleared. If the new entity does not have this unit, no row matches
    // and nothing is made current.
    TMeasurementUnit* selected = SelectedUnit();
    const QSignalBlocker block(tvUnits);
    tvUnits->clear();
    TMeasurementEntity* entity = SelectedEntity();
    // Without an entity the grid stays empty, as it has just been cleared.
    if (!entity)
        return;
    const QColor maroon(128, 0, 0);
    for (TMeasurementUnit* unit : entity->GetUnitsOrdered()) {
        QTreeWidgetItem* item = AddRow(
            tvUnits, unit, {UnitStatus(entity, unit), unit->GetCaption(), unit->GetDesignation()}, selected);
        if (unit->GetDeprecated())
            for (int c = 0; c < 3; ++c)
                item->setForeground(c, maroon);
    }
}

TMeasurementEntity* TfrmSetup::SelectedEntity() const {
    return ItemObject<TMeasurementEntity>(btv->currentItem());
}

TMeasurementUnit* TfrmSetup::SelectedUnit() const {
    return ItemObject<TMeasurementUnit>(tvUnits->currentItem());
}

void TfrmSetup::SelectUnit(TMeasurementEntity* entity, TMeasurementUnit* unit) {
    // The entity goes first: making its row current rebuilds the unit grid through the handler,
    // and the wanted unit has a row only after that.
    SelectRow(btv, entity);
    SelectRow(tvUnits, unit);
    UpdateActions();
}

void TfrmSetup::BindUserUnit() {
    TMeasurementEntity* entity = SelectedEntity();
    TMeasurementUnit* unit = SelectedUnit();
    if (!entity || !unit)
        return;
    // The refill moves the user's letter in the status column from the old unit to the new one and
    // keeps the selected row.
    entity->SetUserUnit(unit);
    FillUnits();
}

// ---- masks ----

QList<TDesignationPatternMask*> TfrmSetup::Masks() const {
    QList<TDesignationPatternMask*> masks;
    osys::ObjectSpace* system = ObjectSpace ? ObjectSpace->GetSystem() : nullptr;
    if (!system)
        return masks;
    const osys::ClassInfo* cls =
        system->model().findClass(QString::fromUtf8(TDesignationPatternMask::ClassName));
    // With persistence the extent is loaded through it; without it the objects of the system space
    // have to do. The const reference keeps a list returned by value alive to the end of the
    // method.
    const osys::ObjectList& extent = ObjectSpace->SystemPersistence()
                                         ? ObjectSpace->SystemPersistence()->loadExtent(cls)
                                         : system->extent(cls);
    // Deleted objects can still be in the extent, so they are left out here for the grid, the
    // duplicate check and MasksChanged alike.
    for (osys::Object* o : extent)
        if (!o->isDeleted())
            masks << static_cast<TDesignationPatternMask*>(o);
    // The order ignores case, in line with the duplicate check in EditMask.
    std::stable_sort(masks.begin(), masks.end(), [](TDesignationPatternMask* a, TDesignationPatternMask* b) {
        return QString::compare(a->GetValue(), b->GetValue(), Qt::CaseInsensitive) < 0;
    });
    return masks;
}

void TfrmSetup::FillMasks() {
    // As the signals are blocked during the refill, the callers follow it with SelectMask or
    // UpdateActions.
    TDesignationPatternMask* selected = SelectedMask();
    const QSignalBlocker block(tvMasks);
    tvMasks->clear();
    for (TDesignationPatternMask* mask : Masks())
        AddRow(tvMasks, mask, {mask->GetValue()}, selected);
}

TDesignationPatternMask* TfrmSetup::SelectedMask() const {
    return ItemObject<TDesignationPatternMask>(tvMasks->currentItem());
}

void TfrmSetup::SelectMask(TDesignationPatternMask* mask) {
    SelectRow(tvMasks, mask);
    UpdateActions();
}

void TfrmSetup::EditMask(bool insert) {
    // A null pointer stands for a new mask from here on: it makes the editor start empty and lets
    // no existing mask escape the duplicate check.
    TDesignationPatternMask* edited = insert ? nullptr : SelectedMask();
    if (!insert && !edited)
        return;
    const QList<TDesignationPatternMask*> masks = Masks();
    // Masks are compared in code, ignoring case as the catalogue compares texts.
    const auto validator = [&](quint8, const QString& text, QString& error) {
        if (text.isEmpty()) {
            error = LocalizeString(QStringLiteral("Пустые значения недопустимы!"));
            return;
        }
        // The edited mask is not compared with itself, so it can keep its value or change just its
        // case, for instance from "abc" to "ABC".
        for (TDesignationPatternMask* mask : masks)
            if (mask != edited && QString::compare(mask->GetValue(), text, Qt::CaseInsensitive) == 0) {
                error = LocalizeString(QStringLiteral("Дубликаты значений недопустимы!"));
                return;
            }
    };
    QString text = edited ? edited->GetValue() : QString();
    if (!ShowStringEditor(0, LocalizeString(QStringLiteral("Маска")), text, true, validator))
        return;
    // The object is created only after the editor was confirmed, so cancelling a new mask leaves
    // nothing behind.
    if (!edited) {
        edited = static_cast<TDesignationPatternMask*>(
            ObjectSpace->GetSystem()->create(QString::fromUtf8(TDesignationPatternMask::ClassName)));
    }
    edited->SetValue(text);
    // The grid comes first: a new mask has no row until then, and a changed value may move to
    // another place in the order.
    FillMasks();
    SelectMask(edited);
}

void TfrmSetup::DeleteMask() {
    TDesignationPatternMask* mask = SelectedMask();
    if (!mask || !ConfirmDelete(mask->GetValue()))
        return;
    // The grid is refilled right after the deletion, because the old row still carries the pointer
    // of the deleted mask.
    mask->deleteObject();
    FillMasks();
    UpdateActions();
}

bool TfrmSetup::MasksChanged() const {
    // Compares the masks with those at opening as sets, ignoring case. EditMask admits no
    // duplicates, so equal counts with every current value found mean the same set: from A, B to
    // a, B is no change, while A, C is one.
    const QList<TDesignationPatternMask*> masks = Masks();
    if (masks.size() != MasksAtShow.size())
        return true;
    for (TDesignationPatternMask* mask : masks)
        if (!MasksAtShow.contains(mask->GetValue(), Qt::CaseInsensitive))
            return true;
    return false;
}

// ---- tools ----

void TfrmSetup::FillTools() {
    // The selection is read before the rows go; callers update the actions afterwards, since the
    // refill emits no signals.
    TExternalTool* selected = SelectedTool();
    const QSignalBlocker block(tvTools);
    tvTools->clear();
    TUserConfig* config = Config();
    if (!config)
        return;
    for (TExternalTool* tool : config->GetExternalTools())
        AddRow(tvTools, tool,
               {QString(), tool->GetCaption(), tool->GetExecutable(), tool->GetWorkDir(), tool->GetParams()},
               selected);
    // The columns take their rows' texts once the rows are in; the last one stretches to the edge.
    for (int column = 0; column + 1 < tvTools->columnCount(); ++column)
        tvTools->resizeColumnToContents(column);
}

TExternalTool* TfrmSetup::SelectedTool() const {
    return ItemObject<TExternalTool>(tvTools->currentItem());
}

void TfrmSetup::SelectTool(TExternalTool* tool) {
    SelectRow(tvTools, tool);
    UpdateActions();
}

void TfrmSetup::EditTool(bool insert) {
    TExternalTool* tool = insert ? nullptr : SelectedTool();
    if (!insert && !tool)
        return;
    // A null tool asks the editor for a new one. What it returns is selected after the refill; if
    // that is null, no row matches and the current row stays as it is.
    tool = ShowToolEditor(ObjectSpace, tool, this);
    FillTools();
    SelectTool(tool);
}

void TfrmSetup::DeleteTool() {
    TExternalTool* tool = SelectedTool();
    if (!tool)
        return;
    // The localized text marks its place with %s, which QString::arg does not recognise, so the
    // caption is put in by replacing text.
    if (!ConfirmDlg(LocalizeString(QStringLiteral("Удалить \"%s\"?"))
                        .replace(QStringLiteral("%s"), tool->GetCaption())))
        return;
    tool->deleteObject();
    // Refilled at once so that no row keeps pointing to the deleted tool.
    FillTools();
    UpdateActions();
}

// ---- fonts ----

TFontManagedPage* TfrmSetup::PageOfItem(int row) const {
    TUserConfig* config = Config();
    TDrawPages* pages = config ? config->GetDrawPages() : nullptr;
    if (!pages || row < 0)
        return nullptr;
    // A row stands for the page whose Id is one higher, wherever that page lies in the collection:
    // row 5 is the page with Id 6, the one with the status display. With no row current, row is -1
    // and has been answered above.
    for (TFontManagedPage* page : pages->GetElement())
        if (page->GetId() == row + 1)
            return page;
    return nullptr;
}

TFontManagedPage* TfrmSetup::SelectedPage() const {
    return PageOfItem(lbFontManagedPages->currentRow());
}

void TfrmSetup::FillFontPages() {
    TUserConfig* config = Config();
    TDrawPages* pages = config ? config->GetDrawPages() : nullptr;
    // The collection's count less two gives the rows, so eight elements make rows 0 to 5 for Ids 1
    // to 6. With fewer than two elements the number is negative, and the list is emptied.
    const int count = pages ? pages->GetElement().Count() - 2 : 0;
    const QSignalBlocker block(lbFontManagedPages);
    // Surplus rows go from the end and the others are reused, so the current row survives a
    // refill. takeItem hands over ownership, hence the delete.
    while (lbFontManagedPages->count() > std::max(count, 0))
        delete lbFontManagedPages->takeItem(lbFontManagedPages->count() - 1);
    for (int row = 0; row < count; ++row) {
        QListWidgetItem* item = lbFontManagedPages->item(row);
        if (!item)
            item = new QListWidgetItem(lbFontManagedPages);
        TFontManagedPage* page = PageOfItem(row);
        // An Id missing from the collection leaves a blank row, because removing it would shift
        // the rows after it to the wrong pages.
        if (!page) {
            item->setText(QString());
            continue;
        }
        // Each page is shown in its own font and colour, one "Wg" line plus 2 pixels high.
        const QFont& font = page->GetFont();
        item->setText(page->GetDisplay());
        item->setFont(font);
        item->setForeground(ColorToQColor(TColor(page->GetFontColor())));
        item->setSizeHint(QSize(-1, QFontMetrics(font).boundingRect(QStringLiteral("Wg")).height() + 2));
    }
}

// Loads the selected page into the controls. Setting them emits the same signals as a user's
// change, so showing_ is true throughout and the handlers leave the page untouched.
void TfrmSetup::ShowPage() {
    TFontManagedPage* page = SelectedPage();
    showing_ = true;
    // Resets the flag on each way out, the early return and an exception included; left true, it
    // would silently block later font edits.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{showing_};
    pnTitle->setText(page ? page->GetDisplay() : QString());
    const bool ability = page && page->GetWithAbility();
    const bool status = page && page->GetId() == kSortamentExPage;
    pnAbility->setVisible(ability);
    pnStatus->setVisible(status);
    // The font controls keep their last values without a page; their handlers find no selected
    // page and write nothing.
    if (!page) {
        UpdateFontColorEnabled();
        return;
    }
    const QFont& font = page->GetFont();
    // Only the family goes to the font combo; size and styles have controls of their own.
    cbFontName->setCurrentFont(QFont(font.family()));
    const int size = font.pointSize();
    // A size missing from the combo gets an item at its sorted place: 11 goes in front of 12 at
    // index 3, and 30 goes to the end. The item stays for later pages.
    int index = cbFontSize->findData(size);
    if (index < 0) {
        index = cbFontSize->count();
        for (int i = 0; i < cbFontSize->count(); ++i)
            if (cbFontSize->itemData(i).toInt() > size) {
                index = i;
                break;
            }
        cbFontSize->insertItem(index, QString::number(size), size);
    }
    cbFontSize->setCurrentIndex(index);
    cbBold->setChecked(font.bold());
    cbItalic->setChecked(font.italic());
    cbUnderline->setChecked(font.underline());
    cbStrikeOut->setChecked(font.strikeOut());
    // The combo may still be empty if a page is shown before FormShow has run.
    if (cbFontColor->count() == 0)
        FillColorComboItems(cbFontColor);
    SelectColor(cbFontColor, TColor(page->GetFontColor()));
    if (ability) {
        for (QComboBox* combo : {cbAbilited, cbNotAbilited})
            if (combo->count() == 0)
                FillColorComboItems(combo);
        cbColorAbility->setChecked(page->GetChecked());
        SelectColor(cbAbilited, TColor(page->GetColorAbilited()));
        SelectColor(cbNotAbilited, TColor(page->GetColorNotAbilited()));
        // Set explicitly because toggled is emitted only when the box changes: two pages in a row
        // with the same state would not run the handler.
        cbAbilited->setEnabled(page->GetChecked());
        cbNotAbilited->setEnabled(page->GetChecked());
    }
    UpdateFontColorEnabled();
}

// The general font colour is unavailable while the page takes its colours from applicability or
// from the status. The page tests come first, since either box may still hold the state of a page
// shown earlier.
void TfrmSetup::UpdateFontColorEnabled() {
    TFontManagedPage* page = SelectedPage();
    const bool ability = page && page->GetWithAbility();
    const bool status = page && page->GetId() == kSortamentExPage;
    cbFontColor->setEnabled(!((ability && cbColorAbility->isChecked()) || (status && cbStatus->isChecked())));
}

// Starts from this window's own font, so the family comes from there, then fixes the size at 8
// points and clears the styles. It does not refresh the list or the font controls; the callers do
// that.
void TfrmSetup::SetPageDefaults(TFontManagedPage* page) {
    QFont font = this->font();
    font.setPointSize(8);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    page->GetFont() = font;
    page->SetFontColor(0);
    if (page->GetWithAbility()) {
        page->SetColorAbilited(0);
        page->SetColorNotAbilited(qint32(kGrey));
        page->SetChecked(true);
    }
    // The status controls must be reloaded along with the defaults: StoreStatusDisplay copies them
    // into the configuration at closing and would otherwise bring the old values back.
    if (page->GetId() == kSortamentExPage && Config()) {
        SetDefaultSortamentExDrawings(Config());
        LoadStatusDisplay();
    }
}

// Shows the configuration's three status drawings and the switch. The colour combos have no change
// handlers, so setting them here writes nothing back.
void TfrmSetup::LoadStatusDisplay() {
    TUserConfig* config = Config();
    if (!config)
        return;
    for (int status = 0; status < 3; ++status) {
        TSortamentExDrawing* drawing = config->EnsureSortamentExDrawing(status);
        // SetPageDefaults can also lead here, so an empty combo is filled before a colour is
        // selected in it.
        if (cbColorStatus[status]->count() == 0)
            FillColorComboItems(cbColorStatus[status]);
        SelectColor(cbColorStatus[status], TColor(drawing->GetColor()));
        ImageSelect[status]->SetPicture(drawing->GetBitmap());
    }
    cbStatus->setChecked(config->GetDrawSortamentEx()->GetEnabled());
    const bool on = cbStatus->isChecked();
    // The handler of cbStatus does the same, but it runs only if setChecked changed the state;
    // this loop covers an unchanged one.
    for (int status = 0; status < 3; ++status) {
        cbColorStatus[status]->setEnabled(on);
        ImageSelect[status]->setEnabled(on);
    }
}

// Copies the switch, the colours and the pictures from the controls into the configuration. For
// the switch and the colours this is the one place where the user's choice is stored. CloseSteps
// runs it even for a discarded opening, whose changes ShowSetup then takes back.
void TfrmSetup::StoreStatusDisplay() {
    TUserConfig* config = Config();
    if (!config)
        return;
    TDrawSortamentEx* holder = config->GetDrawSortamentEx();
    holder->SetEnabled(cbStatus->isChecked());
    for (int status = 0; status < 3; ++status) {
        TSortamentExDrawing* drawing = config->EnsureSortamentExDrawing(status);
        drawing->SetColor(qint32(ComboColor(cbColorStatus[status])));
        // Written again although the selectors' handlers store each choice, so that the drawing
        // matches what the window shows at closing.
        const QImage& picture = ImageSelect[status]->Picture();
        drawing->SetBitmap(picture.isNull() ? nullptr : &picture);
    }
    // Views that follow the trigger draw again.
    holder->SetTrigger(!holder->GetTrigger());
}

// Copies what RestoreDrawingState needs to put back. It has to run before the window opens, since
// font and picture edits reach the objects immediately. States left from an earlier opening are
// dropped first.
void TfrmSetup::KeepDrawingState() {
    pageStates_.clear();
    drawingStates_.clear();
    TUserConfig* config = Config();
    if (!config)
        return;
    // The page pointer serves as an identity to compare later; the font is stored by value,
    // because the page's own font is changed in place.
    for (TFontManagedPage* page : config->GetDrawPages()->GetElement())
        pageStates_.push_back({page, page->GetFont(), page->GetFontColor()});
    // A drawing is remembered by its status number and not by its address. A separate flag records
    // that there was no bitmap, which a null QImage alone would not tell apart from an empty one.
    for (TSortamentExDrawing* drawing : config->GetDrawSortamentEx()->GetElement()) {
        const QImage* picture = drawing->GetBitmap();
        drawingStates_.push_back({drawing->GetOptions(), picture != nullptr, picture ? *picture : QImage()});
    }
}

// Called after CancelChanges, so it works on the objects that remain once the undo block has been
// taken back.
void TfrmSetup::RestoreDrawingState() {
    TUserConfig* config = Config();
    if (!config)
        return;
    // Pages made during the opening are gone with the undo block; the others get their fonts back.
    const TFontManagedPageList pages = config->GetDrawPages()->GetElement();
    // A kept pointer is first matched against the current pages and used only through the page
    // found, so a page that no longer exists is passed over.
    for (const TPageState& state : pageStates_)
        for (TFontManagedPage* page : pages)
            if (page == state.page) {
                page->GetFont() = state.font;
                page->SetFontColor(state.color);
            }
    // Matching by status also reaches a drawing that is now another object than the one copied; a
    // status without a kept state is left alone.
    for (TSortamentExDrawing* drawing : config->GetDrawSortamentEx()->GetElement())
        for (const TDrawingState& state : drawingStates_)
            if (drawing->GetOptions() == state.status)
                drawing->SetBitmap(state.hasPicture ? &state.picture : nullptr);
    pageStates_.clear();
    drawingStates_.clear();
}

// ---- pages and actions ----

void TfrmSetup::PageChanged() {
    UpdateActions();
}

// Sets the state of all commands from the current page, the selected rows, the edit mode and the
// user's rights. It has to be called after each refill that may lose the selection, because
// refills emit no signals.
void TfrmSetup::UpdateActions() {
    QWidget* page = PageControl->currentWidget();
    ActionBindUserUnit->setEnabled(SelectedUnit() != nullptr);
    const bool tools = page == tsTools;
    ActionToolInsert->setEnabled(tools);
    ActionToolUpdate->setEnabled(tools && SelectedTool());
    ActionToolDelete->setEnabled(tools && SelectedTool());
    // Changing masks needs both the edit mode given to ShowSetup and the right from the rights
    // table; without either, the masks can be looked at but their tool bar is hidden.
    const bool masksBar = EditMode && TdmAdmin::Rights().CanChange(kMasksRow);
    barMasks->setVisible(masksBar);
    const bool masks = page == tsDP && masksBar;
    ActionMaskInsert->setEnabled(masks);
    ActionMaskUpdate->setEnabled(masks && SelectedMask());
    ActionMaskDelete->setEnabled(masks && SelectedMask());
    // The reset button shows on just the two pages that DefaultSettings handles.
    btnDefaultSettings->setVisible(page == tsMeasurement || page == tsFonts);
}

void TfrmSetup::DefaultSettings() {
    // Everything is read before anything is set: a read the database does not answer leaves the
    // settings as the user left them.
    RunReadingCommand([this] {
        TUserConfig* config = Config();
        if (!config)
            return;
        if (PageControl->currentWidget() == tsMeasurement) {
            // The units a new user starts with, not the SI base units.
            std::vector<std::pair<TMeasurementEntity*, TMeasurementUnit*>> defaults;
            // The first loop gathers each entity's default and also touches its present unit,
            // whose value is not used; the second loop only sets. A failing read therefore ends
            // the command before the first change.
            for (TMeasurementEntity* entity : Entities(config)) {
                (void)entity->GetUserUnit();
                defaults.emplace_back(entity, DefaultDisplayUnit(entity));
            }
            for (const auto& [entity, unit] : defaults)
                entity->SetUserUnit(unit);
            FillUnits();
        } else if (PageControl->currentWidget() == tsFonts) {
            // Resets the whole collection, including pages that have no row in the list, whereas
            // btnDefaults resets the selected page alone.
            const auto pages = config->GetDrawPages()->GetElement();
            for (TFontManagedPage* page : pages)
                SetPageDefaults(page);
            FillFontPages();
            ShowPage();
        }
    });
}

// ---- closing ----

void TfrmSetup::done(int result) {
    // Accepting, rejecting and the window's close button all arrive at done, so the steps run for
    // each of them, while the window is still open.
    CloseSteps();
    TObjectSpaceForm::done(result);
}

// Brings the values still held by controls into the configuration, saves it, and only then offers
// the synchronization. The order matters: a save made before the copying would miss the status
// display and the login data.
void TfrmSetup::CloseSteps() {
    TUserConfig* config = Config();
    if (!config)
        return;
    StoreStatusDisplay();
    // FormShow shows this tab only for an existing, enabled integrator, so the visible tab means
    // that the pointer below is not null and the fields were loaded from it.
    if (PageControl->isTabVisible(PageControl->indexOf(tsPerlax))) {
        TPerlaxIntegrator* perlax = config->GetPerlaxIntegrator();
        perlax->SetLogin(edPerlaxLogin->text());
        // The object keeps the scrambled form; the settings store puts it into the secret store.
        perlax->SetPassword(ScramblePassword(edPerlaxPassword->text()));
    }
    // A discarded opening is saved by ShowSetup once its changes are undone.
    if (Discarded)
        return;
    // A failed save is reported and does not keep the window from closing; the changes stay in the
    // objects.
    if (TTransientManager* settings = ObjectSpace->SettingsManager()) {
        try {
            settings->SaveUserSettings(config);
        } catch (const std::exception& e) {
            ShowCommandFailure(e);
        }
    }
    // The question appears only if the set of masks differs from the one at opening, as the
    // comparison is evaluated first.
    if (MasksChanged() && ConfirmWarningDlg(LocalizeString(QStringLiteral(
                              "Необходимо выполнить синхронизацию обозначений экземпляров сортаментов.\n\n"
                              "Выполнить ее сейчас?"))))
        SynchronizeSortamentExNames(ObjectSpace);
}

// Queues every instance that is not deleted and runs the queue at once. Without persistence there
// is no extent to load, and nothing happens.
void SynchronizeSortamentExNames(TObjectSpace* space) {
    osys::persist::Persistence* persistence = space ? space->SystemPersistence() : nullptr;
    if (!persistence)
        return;
    // The masks change the designation of any instance: each one is renamed after its designation.
    const osys::ClassInfo* cls =
        persistence->space().model().findClass(QString::fromUtf8(TSortamentEx::ClassName));
    for (osys::Object* o : persistence->loadExtent(cls))
        if (!o->isDeleted())
            RenameSortamentExQueue().Add(static_cast<TSortamentEx*>(o));
    // Run once after the loop, so that all instances are handled in a single pass.
    RenameSortamentExQueue().ExecuteForced(*persistence);
}

// Null until the first ShowSetup, and again once the window has been deleted.
TfrmSetup* SetupDialog() {
    return Instance();
}

// Opens the window and answers whether the configuration's classification dispatcher has an active
// routine afterwards. False also comes back when there is no undo manager or configuration, or
// when the reading before the opening fails.
bool ShowSetup(TObjectSpace* space, bool editMode) {
    TUndoManager* undo = space ? space->UndoManager() : nullptr;
    if (!undo || !space->GetCurrentConfig())
        return false;
    // A reference to the shared pointer, so a window made here is found again by SetupDialog and
    // by the next opening.
    QPointer<TfrmSetup>& dialog = Instance();
    if (!dialog) {
        dialog = new TfrmSetup;
        // The window has no parent to delete it, so its deletion is tied to the application's
        // quitting.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, dialog,
                             &QObject::deleteLater);
    }
    // The window is reused, so a discard from the previous opening has to be cleared. EditMode
    // must be set before FormShow, whose UpdateActions reads it.
    dialog->Discarded = false;
    dialog->EditMode = editMode;
    // What the window shows is read before it opens: a read the database did not answer leaves the
    // catalogue window as it was, with nothing begun.
    if (!RunReadingCommand([&] {
            // The space goes first, because FormShow reads the configuration through it.
            dialog->SetObjectSpace(space);
            dialog->FormShow();
        }))
        return false;
    // The block begins only after the reading has succeeded, so the early return above leaves no
    // block open. From here on each path ends in a commit or a cancel.
    undo->BeginChanges();
    dialog->KeepDrawingState();
    try {
        dialog->ShowModal();
    } catch (...) {
        // An exception from the modal run is treated like a discard and then passed on to the
        // caller. The window may have been deleted meanwhile, hence the test of the QPointer.
        undo->CancelChanges();
        if (dialog)
            dialog->RestoreDrawingState();
        throw;
    }
    TUserConfig* config = space->GetCurrentConfig();
    if (dialog && dialog->Discarded) {
        // Cancelling comes before restoring, so that the fonts and pictures are put back on the
        // objects the undo leaves and not on ones it is about to remove.
        undo->CancelChanges();
        dialog->RestoreDrawingState();
        // The file keeps what the user had before the opening.
        if (TTransientManager* settings = space->SettingsManager()) {
            try {
                // Saved after the restore, so the stored settings include the fonts and pictures
                // put back. A failure is reported and the method continues.
                settings->SaveUserSettings(config);
            } catch (const std::exception& e) {
                ShowCommandFailure(e);
            }
        }
    } else {
        // Also taken when the window was deleted during the modal run: without it there is no
        // discard flag to read, and the changes are kept.
        undo->CommitChanges();
    }
    // Asked only after the commit or cancel, so the answer reflects the configuration as the
    // window finally left it.
    TClassificationDispatcher* dispatcher = config->GetClassificationDispatcher();
    return dispatcher && dispatcher->GetActiveRoutine();
}
