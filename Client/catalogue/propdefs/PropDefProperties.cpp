/*
 * Finds where one property definition is used and shows the places in a window with one tab per
 * kind of use, which can also delete the definition. A search runs one SQL condition per kind,
 * turns the identities found into live objects and hands them to that condition's controller,
 * whose list feeds a grid. The window reads the finished search, so the search has to be executed
 * before the window is built and has to outlive it. Tabs, grids, column descriptions and
 * conditions share one index. Focus in a grid drives the values pane and the actions.
 */
#include "Client/catalogue/propdefs/PropDefProperties.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/SqlDialect.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/PlainText.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char* const kSection = "frmPropDefProperties";
// The WHERE clause is left open at its end so that a further " AND ..." can be appended; %1 takes
// the type codes to leave out.
const char* const kSimpleQuery =
    "SELECT PROPVALUE.PROPHAVINGOBJECT, BOLD_OBJECT.BOLD_TYPE, PROPVALUE.BOLD_ID FROM PROPVALUE INNER JOIN "
    "BOLD_OBJECT ON PROPVALUE.PROPHAVINGOBJECT=BOLD_OBJECT.BOLD_ID WHERE (PROPDEF=:ID) AND "
    "(NOT BOLD_OBJECT.BOLD_TYPE IN (%1))";
// DISTINCT makes an object with two values of the definition count once. There is no filter by
// type, so typo-size values count here although kSimpleQuery leaves them out.
const char* const kOwnersQuery =
    "SELECT DISTINCT PROPVALUE.PROPHAVINGOBJECT FROM PROPDEF INNER JOIN PROPVALUE ON "
    "PROPDEF.BOLD_ID=PROPVALUE.PROPDEF WHERE PROPDEF.BOLD_ID=:ID";
// Evaluated on the focused object: its values of varPropDef, or nil when its categories do not
// permit showing them.
const char* const kValuesExpression =
    "if categoriesPermited then\r  propValue->select(propDef=varPropDef)\relse\r  nil\rendif";

// Runs a statement with the definition's identity as its one parameter.
void OpenForPropDef(TADOSQLDirect& sql, const QString& statement, TPropDef* propDef) {
    // A missing definition is bound as identity 0 and the statement still runs.
    sql.OpenWithParams(statement, {TADOParamDesc{QStringLiteral("ID"), ftInteger, 0}},
                       {QVariant(propDef ? propDef->id() : 0)});
}

// Evaluates the member with the object as context, in the object's own space. A missing object,
// space or evaluator gives null; a failing evaluation is not caught here, so callers that must not
// throw catch it themselves.
osys::Object* Navigate(osys::Object* object, const char* member) {
    if (!object)
        return nullptr;
    TObjectSpace* space = FindObjectSpace(object);
    if (!space || !space->Evaluator())
        return nullptr;
    return space->Evaluator()->evaluate(QString::fromLatin1(member), object).object();
}

// A column of a usage grid: its expression and caption, whether it draws a picture, and the member
// of the row's object it stands for (none: the row's object): the picture drawn and the object the
// commands take when the column is focused.
struct UsageColumn {
    const char* expression;
    const char* caption;
    bool picture;
    const char* member;
};
// Only the first `columns` entries of the array are filled. The rest hold null pointers, so loops
// have to stop at `columns` and not at 5.
struct UsageTab {
    const char* caption;
    int columns;
    UsageColumn column[5];
};
// Serves both as the fixed header width and as the delegate's width hint, so the two agree.
constexpr int kPictureColumnWidth = 22;
// The position is the tab index, the grid index and the condition's place in the search, so a new
// entry needs its condition at the same position. Column positions matter too: with the gluing
// tab's columns 0 and 1 focused the commands take leftMember, with 2 and 3 rightMember, with 4
// material.
const UsageTab kTabs[TPropDefProperties::piCount] = {
    {"Объекты", 2, {{"", "", true, nullptr}, {"displayValue", "", false, nullptr}}},
    {"Сортаменты", 2, {{"displayValue", "Сортамент", false, nullptr}, {"", "Типоразмеров", false, nullptr}}},
    {"Участвует в шаблонах обозначения",
     2,
     {{"", "", true, nullptr},
      {"if oclIsTypeOf(Sortament) then\r  oclAsType(Sortament).searchValue\relse\rif "
       "oclIsTypeOf(GOST_TU) "
       "then\r  oclAsType(GOST_TU).gost.nameAndTitle\relse\rif oclIsTypeOf(Coating) then\r  "
       "oclAsType(Coating).name\relse\r  ''\rendif\rendif\rendif",
       "Участвует в шаблонах обозначений", false, nullptr}}},
    {"Клеевые соединения",
     5,
     {{"", "", true, "leftMember"},
      {"leftMember.displayValue", "Первый материал", false, "leftMember"},
      {"", "", true, "rightMember"},
      {"rightMember.displayValue", "Второй материал", false, "rightMember"},
      {"material.displayValue", "Клей", false, "material"}}},
    {"Пары объектов",
     4,
     {{"", "", true, "leftMember"},
      {"leftMember.displayValue", "Первый материал", false, "leftMember"},
      {"", "", true, "rightMember"},
      {"rightMember.displayValue", "Второй материал", false, "rightMember"}}},
    {"Покрытия",
     5,
     {{"coating.displayValue", "Вид покрытия", false, "coating"},
      {"", "", true, "leftMember"},
      {"leftMember.displayValue", "Материал", false, "leftMember"},
      {"enumItem.propDef.name", "", false, nullptr},
      {"enumItem.itemValue", "", false, nullptr}}},
};

// Draws the picture of the row's object or of one of its members; a failure draws nothing.
class TUsagePictureDelegate : public QStyledItemDelegate {
public:
    TUsagePictureDelegate(const char* member, QObject* parent)
        : QStyledItemDelegate(parent), member_(member) {}
    // Replaces the standard drawing, so the cell shows no text. The object is read from the row at
    // each paint, and a column with a member follows it from there.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const bool selected = cell.state & QStyle::State_Selected;
        painter->save();
        painter->setBrush(cell.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        osys::Object* object = nullptr;
        try {
            object = index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>();
            if (object && member_)
                object = Navigate(object, member_);
        } catch (...) {
            // Qt does not support exceptions leaving an event handler, and painting runs inside
            // one, so the failure is passed on for later and the cell is drawn without an object.
            TellLater(std::current_exception());
            object = nullptr;
        }
        DrawObjectImage(painter, cell.rect, object);
        painter->restore();
    }
    // The width ignores the contents; the height follows the text but is at least 18, so a hint of
    // 15 becomes 18 and one of 24 stays.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {kPictureColumnWidth, std::max(size.height(), 18)};
    }

private:
    // Kept as a bare pointer without a copy: it has to point to text that outlives the delegate,
    // as the literals in kTabs do. Null means the row's object itself.
    const char* member_;
};

// False also for null and for objects that are not TSelectedAbleObject, so commands that depend on
// it stay off for them.
bool CategoriesPermit(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable && selectable->GetCategoriesPermited();
}

} // namespace

// ---- Controller ------------------------------------------------------------------------------------

TPropDefPropertiesController::TPropDefPropertiesController(osys::SystemHandle* system,
                                                           const QString& listExpression)
    : variables_(std::make_unique<osys::OclVariables>(system)),
      list_(std::make_unique<osys::ListHandle>(system, listExpression, variables_.get())) {
    // Gives varObjects its element class and an empty list, so the list expression has a variable
    // to refer to before any results arrive.
    variables_->setList(
        QStringLiteral("varObjects"), osys::ObjectList(),
        system->space().model().findClass(QString::fromLatin1(TBusinessClassesRoot::ClassName)));
    // Off until the results are shown.
    list_->setEnabled(false);
}

TPropDefPropertiesController::~TPropDefPropertiesController() = default;

// Replaces the whole content of varObjects, so a second call drops the earlier results. The list
// is enabled only after the variable holds the new objects.
void TPropDefPropertiesController::SetObjects(const osys::ObjectList& objects) {
    variables_->setList(
        QStringLiteral("varObjects"), objects,
        list_->system()->space().model().findClass(QString::fromLatin1(TBusinessClassesRoot::ClassName)));
    list_->setEnabled(true);
}

// ---- Conditions ------------------------------------------------------------------------------------

TPropDefPropertiesItem::TPropDefPropertiesItem(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchItem(search, tag, isNew),
      sql_(std::make_unique<TBoldADOSQLDirect>(search.System(), search.Connection())) {}

TPropDefPropertiesItem::~TPropDefPropertiesItem() = default;

// The local static registers the class once, on the first call, and later calls answer the same
// entry. The base class's entry is obtained first because it is passed as the parent.
const TSearchItemClass* TPropDefPropertiesItem::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(QStringLiteral("TPropDefPropertiesItem"),
                                                                   TCustomSearchItem::StaticClass(), nullptr);
    return entry;
}

// The cast is unchecked: these conditions may only be created for a TPropDefProperties, as its
// constructor does.
TPropDefProperties& TPropDefPropertiesItem::Search() const {
    return static_cast<TPropDefProperties&>(GetSearch());
}

// Collects identities only; the objects are loaded by the search. The result set stays in sql_
// afterwards, which TypoSizeCount relies on when the grid asks for its counts.
void TPropDefPropertiesItem::Execute(bool) {
    Ids().Clear();
    OpenForPropDef(*sql_, Query(), Search().PropDef());
    sql_->FillIdList(Ids(), IdColumn());
}

// The controller is made with the first results, so a condition that was not run for the domain
// has none and its grid gets no list.
void TPropDefPropertiesItem::SetFound(const osys::ObjectList& found) {
    found_ = found;
    if (!controller_)
        controller_ = std::make_unique<TPropDefPropertiesController>(Search().Handle(), ListExpression());
    controller_->SetObjects(found_);
}

QString TPropDefPropertiesSimple::Query() const {
    // Values of typo-sizes are not the definition's users here; the type codes come from the mapping.
    return QString::fromLatin1(kSimpleQuery).arg(ClassTypeCodes(*this, {"TypoSizeValue"})) + TypeCondition();
}
// Leaves out the classes that the pair, gluing and coating conditions ask for, so that a Gluing,
// for example, is listed on its own tab and not among the plain objects as well.
QString TPropDefPropertiesCommon::TypeCondition() const {
    return QStringLiteral(" AND (NOT BOLD_OBJECT.BOLD_TYPE IN (%1))")
        .arg(ClassTypeCodes(*this, {"Couple", "Gluing", "CoatingEx"}));
}
QString TPropDefPropertiesGluings::TypeCondition() const {
    return QStringLiteral(" AND (BOLD_OBJECT.BOLD_TYPE IN (%1))").arg(ClassTypeCodes(*this, {"Gluing"}));
}
// The filter narrows the list to Gluing, the class whose leftMember, rightMember and material the
// tab's columns read.
QString TPropDefPropertiesGluings::ListExpression() const {
    return QStringLiteral("varObjects->orderby(searchValue)->filterOnType(Gluing)");
}
QString TPropDefPropertiesCouples::TypeCondition() const {
    return QStringLiteral(" AND (BOLD_OBJECT.BOLD_TYPE IN (%1))").arg(ClassTypeCodes(*this, {"Couple"}));
}
QString TPropDefPropertiesCouples::ListExpression() const {
    return QStringLiteral("varObjects->orderby(searchValue)->filterOnType(Couple)");
}
QString TPropDefPropertiesCoatings::TypeCondition() const {
    return QStringLiteral(" AND (BOLD_OBJECT.BOLD_TYPE IN (%1))").arg(ClassTypeCodes(*this, {"CoatingEx"}));
}

// The values belong to typo-sizes, so the query climbs from them to their sortaments and groups
// there. Column 0 is the count and column 1 the sortament's identity; TypoSizeCount depends on
// this order.
QString TPropDefPropertiesSortamentPropDefs::Query() const {
    return QStringLiteral(
        "SELECT COUNT(TYPOSIZEVALUE.BOLD_ID), SORTAMENT.BOLD_ID FROM ((PROPDEF INNER JOIN PROPVALUE ON "
        "PROPDEF.BOLD_ID=PROPVALUE.PROPDEF) INNER JOIN TYPOSIZEVALUE ON "
        "PROPVALUE.PROPHAVINGOBJECT=TYPOSIZEVALUE.BOLD_ID) INNER JOIN SORTAMENT ON "
        "TYPOSIZEVALUE.SORTAMENT=SORTAMENT.BOLD_ID WHERE PROPDEF.BOLD_ID=:ID GROUP BY SORTAMENT.BOLD_ID");
}

// Looks the sortament up in the result the condition's query left open. With a result row (12,
// 345), the sortament with identity 345 gives 12; null or a sortament without a row gives 0.
int TPropDefPropertiesSortamentPropDefs::TypoSizeCount(osys::Object* sortament) const {
    if (!sortament)
        return 0;
    const int row = sql_->Locate(1, QVariant(sortament->id()));
    return row < 0 ? 0 : sql_->GetInt(row, 0);
}

// Goes through field definitions, not property values, and answers the owners of the patterns
// instead of the patterns. The tab's expression therefore tells Sortament, GOST_TU and Coating
// apart to find a name.
QString TPropDefPropertiesDesignationPatterns::Query() const {
    return QStringLiteral(
        "SELECT DESIGNATIONPATTERN.OWNER FROM (PROPDEF INNER JOIN FIELDDEF ON "
        "PROPDEF.BOLD_ID=FIELDDEF.PROPDEF) "
        "INNER JOIN DESIGNATIONPATTERN ON FIELDDEF.DESIGNATIONPATTERN=DESIGNATIONPATTERN.BOLD_ID WHERE "
        "PROPDEF.BOLD_ID=:ID");
}

// ---- Search ----------------------------------------------------------------------------------------

TPropDefProperties::TPropDefProperties(TObjectSpace* space, TPropDef* propDef)
    : TCustomSearch(*space->SystemPersistence(), 0, space->Connection()), space_(space), propDef_(propDef),
      system_(std::make_unique<osys::SystemHandle>(*space->Evaluator())) {
    // Each appends itself to the conditions, in the window's tab order.
    new TPropDefPropertiesCommon(*this, piCommon, 0);
    // The order of these lines has to match kTabs, because the window pairs Item(i) with the tab
    // description at i.
    new TPropDefPropertiesSortamentPropDefs(*this, piSortaments, 0);
    new TPropDefPropertiesDesignationPatterns(*this, piPatterns, 0);
    new TPropDefPropertiesGluings(*this, piGluings, 0);
    new TPropDefPropertiesCouples(*this, piCouples, 0);
    new TPropDefPropertiesCoatings(*this, piCoatings, 0);
}

TPropDefProperties::~TPropDefProperties() {
    // The conditions' lists go before the system handle they hang on.
    Clear();
}

// Used when the object system goes away under an open window. The conditions go first, as in the
// destructor, because their lists hang on the system handle. ShowPropDefUsage later asks IsBound()
// to learn that this happened.
void TPropDefProperties::LetGo() {
    Clear();
    system_.reset();
    propDef_ = nullptr;
    Unbind();
}

// Null when the condition at that index is missing or of another class, so callers test the
// answer.
TPropDefPropertiesItem* TPropDefProperties::Item(int index) const {
    return dynamic_cast<TPropDefPropertiesItem*>(GetItem(index));
}

// Runs the conditions that apply to the definition's domain; a definition without a domain is
// treated as domain 0. Skipped conditions keep an empty result, and their tabs are hidden later.
// The answer is true whenever no step throws.
bool TPropDefProperties::Execute() {
    TPropDefDomain* domain = propDef_ ? propDef_->GetPropDefDomain() : nullptr;
    const int domainId = domain ? domain->GetId() : 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, also when a query or the loading throws.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    osys::persist::Persistence& persistence = TCustomSearch::System();
    for (int i = 0; i < piCount; ++i) {
        TPropDefPropertiesItem* item = Item(i);
        if (!item || !item->RunsFor(domainId))
            continue;
        item->Execute(false);
        // Loads the objects together before the loop below asks for them one by one.
        LoadObjectsWithProgress(persistence, item->Ids());
        osys::ObjectList found;
        // The query sees only the database, while an object may already be deleted in memory. Such
        // objects, and identities that yield no object, are dropped: five identities with one
        // deleted object give four rows.
        for (qint32 id : item->Ids().Ids())
            if (osys::Object* object = persistence.fetchId(id); object && !object->isDeleted())
                found.add(object);
        item->SetFound(found);
    }
    return true;
}

// Applies the same test that decides which tabs are visible, so false means the window would have
// no tab to show.
bool TPropDefProperties::FoundAnything() const {
    for (int i = 0; i < piCount; ++i)
        if (TPropDefPropertiesItem* item = Item(i); item && !item->Found().isEmpty())
            return true;
    return false;
}

// ---- Window ----------------------------------------------------------------------------------------

TfrmPropDefProperties::TfrmPropDefProperties(TPropDefProperties& search, bool deleteMode, QWidget* parent)
    : TObjectSpaceForm(parent), search_(search), deleteMode_(deleteMode) {
    setObjectName(QStringLiteral("frmPropDefProperties"));
    setWindowTitle(QStringLiteral("Объекты с указанным свойством"));
    // Names the base class because virtual calls made in a constructor do not reach overrides in
    // derived classes anyway.
    TObjectSpaceForm::SetObjectSpace(search.Space());
    // The catalogue read again under the window (a reconnect): it shows nothing of the system that
    // goes, and closes.
    connect(search.Space(), &TObjectSpace::ObjectSystemClosing, this, [this] { CatalogueClosing(); });
    // The handles below hang on the search's system handle, so they have to be gone before the
    // search lets go of it.
    osys::SystemHandle* system = search.Handle();
    brhPropDef = std::make_unique<osys::ReferenceHandle>(system, QString::fromLatin1(TPropDef::ClassName));
    brhPropDef->setValue(search.PropDef());
    // Starts empty. FocusChanged puts the focused object here, and values_ takes it as its
    // context, which is how the values pane follows the grids.
    brhPropHavingObject = std::make_unique<osys::ReferenceHandle>(system, QStringLiteral("PropHavingObject"));
    variables_ = std::make_unique<osys::OclVariables>(system);
    variables_->setHandle(QStringLiteral("varPropDef"), brhPropDef.get());
    values_ = std::make_unique<osys::ListHandle>(brhPropHavingObject.get(),
                                                 QString::fromUtf8(kValuesExpression), variables_.get());

    auto* layout = new QVBoxLayout(this);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    pc = new QTabWidget(Splitter);
    pc->setObjectName(QStringLiteral("pc"));
    for (int i = 0; i < TPropDefProperties::piCount; ++i) {
        auto* grid = new TcxBoldGridTableView(pc);
        grid->setObjectName(QStringLiteral("grid%1").arg(i));
        const UsageTab& tab = kTabs[i];
        // Columns are added in table order, so a grid's column number is also the index into kTabs
        // that FocusedObject uses.
        for (int c = 0; c < tab.columns; ++c) {
            const UsageColumn& column = tab.column[c];
            grid->AddColumn(QString::fromUtf8(column.expression), QString::fromUtf8(column.caption));
            if (column.picture)
                grid->setItemDelegateForColumn(c, new TUsagePictureDelegate(column.member, grid));
        }
        if (TPropDefPropertiesItem* item = search.Item(i); item && item->Controller())
            grid->SetBoldHandle(item->Controller()->List());
        // A separate pass after the columns are in place, since a header section must exist before
        // its mode and width can be set.
        for (int c = 0; c < tab.columns; ++c)
            if (tab.column[c].picture) {
                grid->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
                grid->horizontalHeader()->resizeSection(c, kPictureColumnWidth);
            }
        KeepColumnsFitToTexts(grid);
        grids_[i] = grid;
        pc->addTab(grid, QString::fromUtf8(tab.caption));
        grid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { FocusChanged(); };
        // The focused column chooses the object in the pair, gluing and coating grids.
        connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { FocusChanged(); });
        connect(grid, &QAbstractItemView::doubleClicked, this, [this] { Inform(); });
    }
    // The typo-size count of a sortament row comes from the query, not from the object.
    if (auto* sortaments =
            dynamic_cast<TPropDefPropertiesSortamentPropDefs*>(search.Item(TPropDefProperties::piSortaments)))
        grids_[TPropDefProperties::piSortaments]->SetOnGetElementValue(
            [sortaments](osys::Object* object, int column, bool& done) {
                // Only column 1 is answered here. For column 0 done stays false and the text comes
                // from the column's expression, displayValue.
                done = column == 1;
                return done ? QVariant(sortaments->TypoSizeCount(object)) : QVariant();
            });
    gridValues = new TcxBoldGridTableView(Splitter);
    gridValues->setObjectName(QStringLiteral("gridValues"));
    ShowPropValuesAsRead(gridValues->ColumnProperties(
        gridValues->AddColumn(QStringLiteral("format"), QStringLiteral("Значение"))));
    gridValues->AddColumn(QStringLiteral("userUnit.designation"), QStringLiteral("Ед.изм"));
    gridValues->AddColumn(QStringLiteral("context.name"), QStringLiteral("Контекст"));
    gridValues->SetBoldHandle(values_.get());
    gridValues->hide();
    layout->addWidget(Splitter, 1);

    lbCannotDelete = new QLabel(QStringLiteral("Свойство не может быть удалено!"), this);
    lbCannotDelete->setObjectName(QStringLiteral("lbCannotDelete"));
    lbCannotDelete->hide();
    layout->addWidget(lbCannotDelete);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    lbPath = DataLabel(new QLabel(StatusBar));
    lbPath->setText(search.PropDef() ? search.PropDef()->GetPathDisplayValue() : QString());
    lbPath->setObjectName(QStringLiteral("lbPath"));
    lbCount = new QLabel(StatusBar);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    StatusBar->addWidget(lbPath, 1);
    StatusBar->addWidget(new QLabel(QStringLiteral("Объектов:"), StatusBar));
    StatusBar->addWidget(lbCount);
    layout->addWidget(StatusBar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnHelp = new QPushButton(QStringLiteral("С&правка"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnDelete = new QPushButton(QStringLiteral("O&K"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // In a dialog an auto-default button is pressed by Enter; switching this off keeps Enter in a
    // grid from triggering the deletion.
    for (QPushButton* b : {btnHelp, btnDelete, btnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // The action is added to the window itself with a context that covers its children, so F3
    // works wherever the focus is inside it. An empty key gives no shortcut.
    auto action = [this](const char* name, const char* caption, const QKeySequence& key) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    ActionInform = action("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionAddToFavorites = action("ActionAddToFavorites", "Включить в избранное", {});
    ActionShowValues = action("ActionShowValues", "Показать значения свойств", {});
    ActionShowValues->setCheckable(true);
    for (TcxBoldGridTableView* grid : grids_) {
        grid->setContextMenuPolicy(Qt::ActionsContextMenu);
        grid->addActions({ActionInform, ActionAddToFavorites, ActionShowValues});
    }
    ConnectGuarded(ActionInform, &QAction::triggered, this, &TfrmPropDefProperties::Inform);
    ConnectGuarded(ActionAddToFavorites, &QAction::triggered, this, &TfrmPropDefProperties::AddToFavorites);
    connect(ActionShowValues, &QAction::toggled, this,
            [this](bool on) { gridValues->setVisible(on && ActionShowValues->isEnabled()); });
    // Connected only now because TabChanged uses the buttons, the label and the actions made
    // above, while adding the first tab already changes the current index.
    connect(pc, &QTabWidget::currentChanged, this, &TfrmPropDefProperties::TabChanged);
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, &TfrmPropDefProperties::DeleteDefinition);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });

    // The number of objects holding values of the definition.
    try {
        // This total can differ from the rows shown: a sortament with 12 typo-sizes holding the
        // definition is one row in its tab, but adds 12 here.
        TADOSQLDirect count(search.Connection());
        OpenForPropDef(count, QString::fromLatin1(kOwnersQuery), search.PropDef());
        varCount = count.RecordCount();
    } catch (const std::exception& e) {
        // The database's refusal is no answer of this kind: it goes up to be told.
        if (IsDatabaseError(e))
            throw;
        varCount = 0;
    }
    lbCount->setText(QString::number(varCount));

    // Only tabs whose condition found something; the first of them is active.
    int first = -1;
    for (int i = 0; i < TPropDefProperties::piCount; ++i) {
        TPropDefPropertiesItem* item = search.Item(i);
        const bool shown = item && !item->Found().isEmpty();
        pc->setTabVisible(i, shown);
        if (shown && first < 0)
            first = i;
    }
    if (first >= 0)
        pc->setCurrentIndex(first);
    resize(560, 420);
    // Called directly because setCurrentIndex sends no signal when that tab is already current,
    // and the focus and actions need a first update.
    TabChanged();
}

// The grids are child widgets and are destroyed after the members, so they must drop their lists
// before values_ goes.
TfrmPropDefProperties::~TfrmPropDefProperties() {
    for (TcxBoldGridTableView* grid : grids_)
        grid->SetBoldHandle(nullptr);
    gridValues->SetBoldHandle(nullptr);
}

// Takes things down from users to sources: the grids leave their lists, the values list goes
// before the variables and handles it reads, and only then does the search free its conditions.
// reject() comes last and ends the modal run with nothing deleted.
void TfrmPropDefProperties::CatalogueClosing() {
    for (TcxBoldGridTableView* grid : grids_)
        grid->SetBoldHandle(nullptr);
    gridValues->SetBoldHandle(nullptr);
    values_.reset();
    variables_.reset();
    brhPropHavingObject.reset();
    brhPropDef.reset();
    search_.LetGo();
    reject();
}

// Field definitions of designation patterns block the deletion; objects that merely hold values do
// not. False after the search has let go, as the definition is null then.
bool TfrmPropDefProperties::CanDelete() const {
    TPropDef* def = search_.PropDef();
    return deleteMode_ && def && !def->isDeleted() && def->GetFieldDefs().IsEmpty();
}

// Row and column together choose the object: in the pairs tab, column 3 of a row gives its
// rightMember, while in the plain objects tab the row itself is the answer. Null when no row is
// focused, the member is empty or its evaluation fails.
osys::Object* TfrmPropDefProperties::FocusedObject() const {
    try {
        const int tab = pc->currentIndex();
        TcxBoldGridTableView* grid = tab >= 0 && tab < TPropDefProperties::piCount ? grids_[tab] : nullptr;
        osys::Object* row = grid ? grid->GetFocusedObject() : nullptr;
        if (!row)
            return nullptr;
        // Without a valid current cell the first column decides.
        const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : 0;
        const UsageTab& shown = kTabs[tab];
        const char* member = column >= 0 && column < shown.columns ? shown.column[column].member : nullptr;
        return member ? Navigate(row, member) : row;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Derives the whole state of buttons, actions and the values pane from the current tab and focus,
// so it can be called at any time once the constructor has made them.
void TfrmPropDefProperties::UpdateActions() {
    const bool canDelete = CanDelete();
    btnDelete->setVisible(canDelete);
    btnDelete->setEnabled(canDelete);
    lbCannotDelete->setVisible(deleteMode_ && !canDelete);
    // While deletion is possible the close button reads as a cancel beside OK; otherwise it only
    // closes. Outside delete mode its caption is left alone.
    if (deleteMode_)
        btnClose->setText(
            canDelete ? Localizer().Translate(QStringLiteral("Отмена"), QString::fromLatin1(kSection))
                      : Localizer().Translate(QStringLiteral("&Закрыть"), QString::fromLatin1(kSection)));
    osys::Object* focused = FocusedObject();
    const bool permitted = focused && CategoriesPermit(focused);
    ActionInform->setEnabled(permitted && !focused->isA(QStringLiteral("Coating")));
    ActionAddToFavorites->setEnabled(
        permitted && bool(ClientServices().AddToFavorites) && !focused->isA(QStringLiteral("Coating")) &&
        !focused->isA(QStringLiteral("Supplier")) && !focused->isA(QStringLiteral("SupplierGroup")));
    const int tab = pc->currentIndex();
    // On these two tabs the rows are sortaments and pattern owners, found through typo-sizes or
    // field definitions and not as holders of the values, so the values pane is not offered.
    const bool values = tab != TPropDefProperties::piSortaments && tab != TPropDefProperties::piPatterns;
    ActionShowValues->setVisible(values);
    ActionShowValues->setEnabled(values);
    // Unchecking means the pane stays closed on return to another tab until the user asks for it
    // again.
    if (!values)
        ActionShowValues->setChecked(false);
    gridValues->setVisible(values && ActionShowValues->isChecked());
}

void TfrmPropDefProperties::TabChanged() {
    FocusChanged();
}

void TfrmPropDefProperties::FocusChanged() {
    osys::Object* focused = FocusedObject();
    if (brhPropHavingObject) // none once the catalogue closed under the window
        brhPropHavingObject->setValue(focused);
    UpdateActions();
}

// A double click arrives here without passing through the action, so its enabled state is
// refreshed and tested explicitly.
void TfrmPropDefProperties::Inform() {
    UpdateActions();
    if (osys::Object* object = FocusedObject(); object && ActionInform->isEnabled())
        ShowObjectInfo(object, &DialogSettingsInform);
}

// Refreshes and tests the action as Inform does; the service slot may be empty, in which case
// nothing happens.
void TfrmPropDefProperties::AddToFavorites() {
    UpdateActions();
    osys::Object* object = FocusedObject();
    const auto& add = ClientServices().AddToFavorites;
    if (object && add && ActionAddToFavorites->isEnabled())
        add(GetObjectLocationText(object), 2, this);
}

// Checks again at the moment of the click, because the definition may have gained a field or been
// deleted since the button was shown. ShowPropDefUsage reads the outcome from the definition, not
// from the dialog's result.
void TfrmPropDefProperties::DeleteDefinition() {
    UpdateActions();
    if (!CanDelete())
        return;
    search_.PropDef()->deleteObject();
    accept();
}

// ---- Entry point -----------------------------------------------------------------------------------

bool ShowPropDefUsage(TObjectSpace* space, TPropDef* propDef, bool deleteMode, int helpContext,
                      const QIcon& icon) {
    // The search's constructor dereferences the persistence and the evaluator, so they are checked
    // before it is built.
    if (!space || !propDef || propDef->isDeleted() || !space->SystemPersistence() || !space->Evaluator())
        return false;
    // Declared before the window, and therefore destroyed after it, because the window keeps a
    // reference to it and uses its lists.
    TPropDefProperties search(space, propDef);
    search.Execute();
    TfrmPropDefProperties window(search, deleteMode);
    window.SetHelpContext(helpContext == -1 ? 28 : helpContext);
    if (!icon.isNull())
        window.setWindowIcon(icon);
    // The window is built but not run in this branch; it only lends its CanDelete rule.
    if (!search.FoundAnything()) {
        if (!deleteMode) {
            ShowInfo(Localizer().Translate(QStringLiteral("Нет объектов с указанным свойством."),
                                           QString::fromLatin1(kSection)));
            return false;
        }
        // A field of a designation pattern uses it: the pattern query does not run for every domain,
        // so the plain path keeps the same rule.
        if (!window.CanDelete()) {
            ShowWarning(Localizer().Translate(QStringLiteral("Свойство не может быть удалено!"),
                                              QString::fromLatin1(kSection)));
            return false;
        }
        // The window's OK button is not there to confirm on this path, so the question is asked
        // here.
        if (!ConfirmDelete(propDef->GetDisplayValue()))
            return false;
        propDef->deleteObject();
        return true;
    }
    if (deleteMode)
        window.setWindowTitle(
            Localizer().Translate(QStringLiteral("Удаление объекта"), QString::fromLatin1(kSection)));
    window.exec();
    // The catalogue read again while the window was open: the definition belongs to the system that
    // went, and the window deleted nothing.
    if (!search.IsBound())
        return false;
    // True only when the definition ended up deleted; closing the window or merely viewing the
    // uses gives false.
    return propDef->isDeleted();
}

// Forces the registration at a chosen moment; otherwise it would wait for the first call of
// StaticClass.
void RegisterPropDefPropertiesItemClass() {
    TPropDefPropertiesItem::StaticClass();
}
