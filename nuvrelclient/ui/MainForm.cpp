/*
 * Drives the selection window in which a user finds a library element, sets its sizes and applies
 * it to the CAD document. A tab fills the tree from the content model, the selected tree node
 * fills the virtual list, and choosing a node instantizes it, fills the size list and then loads
 * derived values and the preview. FInstantizedNode, FLocation and FCommand carry the choice
 * between these steps and across the round trips in which the window closes for a placement or a
 * measurement and is entered again through initEx. initForm has to supply the session before the
 * content and selection methods run. Tree items, list rows and size rows hold raw pointers into
 * the content model, so they are dropped before that model is cleared.
 */
#include "nuvrelclient/ui/MainForm.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/ClientUI.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/AttrSequence.h"
#include "nuvrelclient/ui/FXCConfigFrame.h"
#include "nuvrelclient/ui/FilterGrid.h"
#include "nuvrelclient/ui/FilteredTableFrame.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/MainFormSelfTest.h"
#include "nuvrelclient/ui/NodeImages.h"
#include "nuvrelclient/ui/OGLViewer.h"
#include "nuvrelclient/ui/ParamTableForm.h"
#include "nuvrelclient/ui/ParamTableFrame.h"
#include "nuvrelclient/ui/PreviewGetter.h"
#include "nuvrelclient/ui/SizeListRows.h"
#include "nuvrelclient/ui/trees/History.h"
#include "nuvrelclient/ui/trees/HistoryFrame.h"
#include "nuvrelclient/ui/trees/ItemSelector.h"
#include "nuvrelclient/ui/trees/SearchFrame.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

const QString SettingsKey = QStringLiteral("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS");
const QString UserClassificationPack = QStringLiteral("UserClassificationPack");

// Node-type masks of the five tabs, in tab order.
constexpr std::array<quint16, mainform::TabCount> TabNodeTypes = {treemask::Parts, treemask::KTE,
                                                                  treemask::FXC, 0, treemask::Favorites};

// The Russian source text, read as UTF-8, is itself the key of the translation.
QString tr_(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

} // namespace

namespace mainform {

// Gives an empty text when the tag pair is not found, so callers cannot tell a missing tag from an
// empty one. With the tag MEASURE, "<MEASURE>12</MEASURE>" gives "12".
QString TagText(const QString& parameters, const QString& tag) {
    QString text;
    return ExtractBetween('<' + tag + '>', "</" + tag + '>', parameters, text) ? text : QString();
}

// Without the tag the answer is the default folder code, which then serves both the tab rules and
// the filling of the tree.
QString ForcedFolder(const QString& parameters) {
    QString code;
    return ExtractBetween(QStringLiteral("<FORCEFOLDER>"), QStringLiteral("</FORCEFOLDER>"), parameters, code)
               ? code
               : QStringLiteral("rxFMPack");
}

// Climbs from the node to its parents by identifier until the user classification folder is met.
// An unknown code, a parent that cannot be found and a repeated identifier all end the climb with
// false. Identifiers are compared without case, which is why the set of visited ones holds them in
// lower case.
bool UnderUserClassification(const QString& code) {
    TAbstractNode* node = TContent::GetNodeByOID(code);
    QSet<QString> seen; // server data may hold a cycle of parents
    while (node) {
        const QString oid = node->OID().toLower();
        if (seen.contains(oid))
            return false;
        seen.insert(oid);
        if (node->OID().compare(UserClassificationPack, Qt::CaseInsensitive) == 0)
            return true;
        node = node->ParentOID().isEmpty() ? nullptr : TContent::GetNodeByOID(node->ParentOID());
    }
    return false;
}

// Starts from what the content offers and then only takes tabs away. The part tab needs more than
// one class, while the design element and set tabs need just one entry. Tab 3 starts hidden and no
// rule turns it on; tab 4 shows unless its bit is set.
std::array<bool, TabCount> VisibleTabs(const TabInputs& in) {
    std::array<bool, TabCount> shown = {in.partClasses > 1, in.designElements > 0, in.sets > 0, false, true};
    for (int i = 0; i < TabCount; ++i)
        if (in.showParams & (0x400u << i))
            shown[i] = false;
    if ((in.showParams & 0x100u) && in.documentId == QLatin1String("3DSolid"))
        shown[1] = shown[2] = false;
    if (in.forcedUnderUserClassification)
        shown[0] = false;
    return shown;
}

// Tells a design element's location that already carries a placement, which must outlive an empty
// search result. "KTE:ab{1}" qualifies; "KTE:ab{}" does not, because its braces hold nothing, and
// neither does a location with another prefix.
bool KeepsLocationWithoutInstances(const QString& location) {
    if (!location.startsWith(QStringLiteral("KTE:")))
        return false;
    const int open = location.indexOf('{');
    const int close = location.indexOf('}', open + 1);
    return open >= 0 && close > open + 1;
}

namespace {
// Only the mass attribute is judged, by its internal name. The decimal comma becomes a point
// before parsing, so "0,00" counts as zero, while a text that is no number does not.
bool IsZeroMass(const DerivedValue& v) {
    if (v.internalName != QStringLiteral("[МЦХ][Масса]"))
        return false;
    bool ok = false;
    const double number = QString(v.value).replace(',', '.').trimmed().toDouble(&ok);
    return ok && number == 0.0;
}
} // namespace

// Chooses the rows without touching widgets. A row keeps the index of its source value, since
// skipped values make row and value numbers differ, and index -1 marks the part code row. For a
// part class with code "A-1", the values "Bolt" and a zero mass give the rows {0, "Bolt"} and {-1,
// "A-1"}.
QList<DerivedRow> DerivedRows(const QList<DerivedValue>& values, bool partClass, const QString& partCode) {
    QList<DerivedRow> rows;
    for (int i = 0; i < values.size(); ++i) {
        const bool skipped = IsZeroMass(values[i]) || values[i].value == QStringLiteral("NULL_VALUE");
        if (!skipped)
            rows.append({i, values[i].value});
        // The code row comes right after the first value, even when that value is NULL_VALUE and
        // was itself left out, but not when it is a zero mass. An empty value list therefore gives
        // no code row.
        if (i == 0 && partClass && !IsZeroMass(values[i]))
            rows.append({-1, partCode.isEmpty() ? QStringLiteral("<Код не задан>") : partCode});
    }
    return rows;
}
// Builds a row from the node each time it is asked for, so a renamed node shows its new text at
// the next repaint. A null node gives empty texts and picture index -1.
TListItemData ListItemData(TAbstractNode* node) {
    TListItemData item;
    item.Node = node;
    item.Caption = node ? TranslateDataText(node->InternalName()) : QString();
    // Favourites have no description of their own.
    if (node && (node->NodeType() == nodetype::Favorite || node->NodeType() == nodetype::FavoriteFolder))
        item.Description = QStringLiteral("-");
    else
        item.Description = node ? TranslateDataText(node->Description()) : QString();
    item.ImageIndex = node ? node->BImage() : -1;
    return item;
}

// Nodes are ordered by CompareNodes first, then by shown text without case, and last by
// identifier, so that two items with the same text still get a fixed order. Items without a node
// skip the first step and compare with an empty identifier.
int TreeCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    if (a == b)
        return 0;
    const TAbstractNode* na = TDMnvTrees::NodeOf(a);
    const TAbstractNode* nb = TDMnvTrees::NodeOf(b);
    if (na && nb)
        if (const int order = CompareNodes(na, nb))
            return order;
    if (const int byText = QString::compare(a->text(0), b->text(0), Qt::CaseInsensitive))
        return byText;
    return QString::compare(na ? na->OID() : QString(), nb ? nb->OID() : QString());
}

// Follows the tree's order by node and falls back to the caption when a node is missing or
// CompareNodes finds the two equal.
int ListCompare(const TListItemData& a, const TListItemData& b) {
    if (a.Node && b.Node)
        if (const int order = CompareNodes(a.Node, b.Node))
            return order;
    return QString::compare(a.Caption, b.Caption, Qt::CaseInsensitive);
}

// Sorts one level at a time: the children are detached, ordered and put back, then each child's
// own children follow. Taking items out of a QTreeWidget makes the view forget their selection and
// expansion, so this has to run before either is set, as in UpdateCurrentTree.
void ArrangeTree(QTreeWidget* tree) {
    const QBrush grey = tree->palette().brush(QPalette::Disabled, QPalette::Text);
    std::function<void(QTreeWidgetItem*)> sortLevel = [&](QTreeWidgetItem* parent) {
        QList<QTreeWidgetItem*> children = parent->takeChildren();
        std::stable_sort(
            children.begin(), children.end(),
            [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return TreeCompare(a, b) < 0; });
        parent->addChildren(children);
        for (QTreeWidgetItem* child : children) {
            // A selected cell keeps the style's highlight-text colour.
            if (const TAbstractNode* node = TDMnvTrees::NodeOf(child); node && node->IsObsolete())
                child->setForeground(0, grey);
            sortLevel(child);
        }
    };
    sortLevel(tree->invisibleRootItem());
}
} // namespace mainform

// The virtual item list: rows come from the window's fListItems through mainListData when shown.
class TMainListModel : public QAbstractTableModel {
public:
    // The window is also the QObject parent, so the model is deleted with it and FOwner cannot
    // outlive its target.
    explicit TMainListModel(TfrmMain* owner) : QAbstractTableModel(owner), FOwner(owner) {}

    // The reset makes the view drop what it knows of the old rows. The count must match the
    // window's fListItems, because data() looks rows up there by number; callers change the items
    // first and call this straight after.
    void SetCount(int count) {
        beginResetModel();
        FCount = count;
        endResetModel();
    }
    // The pictures changed.
    void Repaint() {
        // An empty list has no valid last index to announce.
        if (FCount > 0)
            emit dataChanged(index(0, 0), index(FCount - 1, 0), {Qt::DecorationRole});
    }
    // The list is flat: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FCount; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        TListItemData item;
        // mainListData logs an index outside the list, and the cell then stays empty.
        if (!FOwner->mainListData(index.row(), item))
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0 ? item.Caption : item.Description;
        case Qt::DecorationRole:
            if (index.column() == 0) {
                const QPixmap picture = QPixmap::fromImage(DMnvTrees().ImList_Big().Image(item.ImageIndex));
                // Cut items are drawn dimmed until the paste or the end of the drag.
                if (item.Node && FOwner->CuttedNodes().contains(item.Node) && !picture.isNull())
                    return QIcon(QIcon(picture).pixmap(picture.size(), QIcon::Disabled));
                return QIcon(picture);
            }
            return {};
        // The raw node pointer is good only while the content model lives; initContent empties the
        // list before clearing that model.
        case treerole::Node:
            return QVariant::fromValue<void*>(item.Node);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return tr_(section == 0 ? "Название" : "Описание");
    }

private:
    TfrmMain* FOwner;
    int FCount = 0;
};

// The controls are created without texts, and Localize gives them their captions, so it has to
// come after every step that builds them. There is no session yet: the window can do real work
// only after initForm.
TfrmMain::TfrmMain(QWidget* parent) : QDialog(parent), Selector(std::make_unique<TItemSelector>()) {
    buildWidgets();
    buildCommands();
    buildSelfTest();
    buildTreeList();
    FbtnPick->setEnabled(false);
    FmInsert->setEnabled(false);
    // The tool-bar pictures other windows take by position: 0 add, 1 edit, 2 delete.
    FToolbarIcons = {style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                     style()->standardIcon(QStyle::SP_FileDialogContentsView),
                     style()->standardIcon(QStyle::SP_TrashIcon)};
    Localize();
    QApplication::setApplicationDisplayName(windowTitle());
}

TfrmMain::~TfrmMain() {
    // The search and last-inserted frames are the window's children: the form manager must not keep them.
    if (auto* forms = fVXSystemState ? dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get()) : nullptr) {
        // The ancestor tests limit this to frames hosted in this window; a frame that sits
        // elsewhere stays registered with the form manager.
        if (forms->frFind && FSearchPage->isAncestorOf(forms->frFind))
            forms->frFind = nullptr;
        if (forms->frHistory && FHistoryPage && FHistoryPage->isAncestorOf(forms->frHistory))
            forms->frHistory = nullptr;
    }
}

// Nests the window's panes: a tool row on top, then the tree beside a stack of three pages, then
// the buttons. The first stack page splits into the list and parameter pages above and the derived
// values and preview below; the others hold the configurator and the search results. The width and
// height accessors address panes by position, so the order in which panes are added matters.
void TfrmMain::buildWidgets() {
    setMinimumSize(800, 600);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    auto* root = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    root->setMenuBar(menu);
    MFile = menu->addMenu(QString());
    MService = menu->addMenu(QString());
    MView = menu->addMenu(QString());
    MHelp = menu->addMenu(QString());
    FmInsert = MFile->addAction(QString());
    FmInsert->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    mExport = MFile->addAction(QString());
    mExport->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    mExit = MFile->addAction(QString());
    mExit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    mFind = MService->addAction(QString());
    mFind->setShortcuts({QKeySequence(QStringLiteral("Ctrl+F")), QKeySequence(Qt::Key_F3)});
    mInsertHistroy = MService->addAction(QString());
    mInsertHistroy->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    mHelpContent = MHelp->addAction(QString());
    mHelpContent->setShortcut(QKeySequence(Qt::Key_F1));
    mAbout = MHelp->addAction(QString());
    connect(mExit, &QAction::triggered, this, &QDialog::reject);
    // Slots go through guarded, because an exception must not travel out of a slot into Qt's event
    // loop.
    connect(FmInsert, &QAction::triggered, this,
            [this] { guarded(QStringLiteral("Pick"), [this] { Pick(); }); });

    auto* tools = new QHBoxLayout;
    FtbFind = new QToolButton(this);
    FtbFind->setCheckable(true);
    FtbFind->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    FtbLastInserted = new QToolButton(this);
    FtbLastInserted->setCheckable(true);
    FtbLastInserted->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    tools->addWidget(FtbFind);
    tools->addWidget(FtbLastInserted);
    ToolBarFXC = new QToolBar(this);
    ToolBarUserParts = new QToolBar(this);
    ToolBarFavorite = new QToolBar(this);
    tools->addWidget(ToolBarFXC);
    tools->addWidget(ToolBarUserParts);
    tools->addWidget(ToolBarFavorite);
    tools->addStretch();
    root->addLayout(tools);

    FTreeSplitter = new QSplitter(Qt::Horizontal, this);
    FTreePanel = new QWidget(FTreeSplitter);
    FTreePanel->setMinimumWidth(256);
    auto* treeLayout = new QVBoxLayout(FTreePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    FTabs = new QTabBar(FTreePanel);
    FTabs->setStyleSheet(QStringLiteral("QTabBar::tab { width: 40px; }"));
    // The pictures go by tab position, in the same order as TabNodeTypes and the hints in
    // Localize.
    const QStyle::StandardPixmap tabPictures[] = {QStyle::SP_DirIcon, QStyle::SP_FileDialogDetailedView,
                                                  QStyle::SP_DriveHDIcon, QStyle::SP_ComputerIcon,
                                                  QStyle::SP_DialogYesButton};
    for (QStyle::StandardPixmap picture : tabPictures)
        FTabs->addTab(style()->standardIcon(picture), QString());
    treeLayout->addWidget(FTabs);
    FTree = new QTreeWidget(FTreePanel);
    // Scripts and tests of the CAD side find the controls they drive by these names.
    FTree->setObjectName(QStringLiteral("Tree"));
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(2);
    FTree->setColumnHidden(1, true);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    treeLayout->addWidget(FTree);
    FTreeSplitter->addWidget(FTreePanel);
    connect(FTabs, &QTabBar::currentChanged, this, [this](int) {
        // A tab change without a session has no content to fill the tree from.
        if (fVXSystemState)
            guarded(QStringLiteral("tcCurrentTreeChange"), [this] { tcCurrentTreeChange(); });
    });

    FRightStack = new QStackedWidget(FTreeSplitter);
    FLowerSplitter = new QSplitter(Qt::Vertical, FRightStack);
    FPages = new QTabWidget(FLowerSplitter);
    FListPage = new QWidget;
    auto* listLayout = new QVBoxLayout(FListPage);
    FmainList = new QTreeView(FListPage);
    FListModel = new TMainListModel(this);
    FmainList->setModel(FListModel);
    FmainList->setRootIsDecorated(false);
    FmainList->setUniformRowHeights(true);
    FmainList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FmainList->setSelectionMode(QAbstractItemView::SingleSelection);
    FmainList->setDragEnabled(false);
    FmainList->setIconSize(QSize(32, 32));
    listLayout->addWidget(FmainList);
    FWarningPanel = new QWidget(FListPage);
    auto* warningLayout = new QHBoxLayout(FWarningPanel);
    auto* warningPicture = new QLabel(FWarningPanel);
    warningPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    FWarningText = new QPlainTextEdit(FWarningPanel);
    FWarningText->setReadOnly(true);
    warningLayout->addWidget(warningPicture);
    warningLayout->addWidget(FWarningText);
    FWarningPanel->hide();
    listLayout->addWidget(FWarningPanel);
    FPages->addTab(FListPage, QString());
    auto* paramsPage = new QWidget;
    buildParamsPage(paramsPage);
    FPages->addTab(paramsPage, QString());
    // The two empty pages keep the positions that other code relies on: ShowParamsPanel selects
    // page 1 and InitControlsVisibility selects page 2 in test mode.
    FPages->addTab(new QWidget, QString()); // testing
    FPages->addTab(new QWidget, QString()); // checking
    FPages->tabBar()->hide();
    FPreviewSplitter = new QSplitter(Qt::Horizontal, FLowerSplitter);
    FDerived = new QTreeWidget(FPreviewSplitter);
    FDerived->setColumnCount(2);
    FDerived->setRootIsDecorated(false);
    FPreviewPages = new QTabWidget(FPreviewSplitter);
    FPartPicture = new QLabel;
    FPartPicture->setAlignment(Qt::AlignCenter);
    FPreviewPages->addTab(FPartPicture, QString());
    // The second page: a picture for drawings, the 3D paint box for models, the zoom bar under them.
    auto* previewPage = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewPage);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    FPicture = new QLabel(previewPage);
    FPicture->setAlignment(Qt::AlignCenter);
    FPaintBox = new QWidget(previewPage);
    // With tracking on, moves arrive without a pressed button as well, which keeps FLastMouse
    // current before a drag begins.
    FPaintBox->setMouseTracking(true);
    FPaintBox->installEventFilter(this);
    previewLayout->addWidget(FPicture, 1);
    previewLayout->addWidget(FPaintBox, 1);
    auto* zoomLayout = new QHBoxLayout;
    FZoomBar = new QSlider(Qt::Horizontal, previewPage);
    // Position 25 stands for the fitted view: the fit button and a newly loaded model both put the
    // bar back there.
    FZoomBar->setRange(1, 100);
    FZoomBar->setValue(25);
    FbtnZoomToFit = new QPushButton(previewPage);
    zoomLayout->addWidget(FZoomBar, 1);
    zoomLayout->addWidget(FbtnZoomToFit);
    previewLayout->addLayout(zoomLayout);
    FPreviewPages->addTab(previewPage, QString());
    FtbBigPreview = new QToolButton(FPreviewPages);
    FtbBigPreview->setCheckable(true);
    FtbBigPreview->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    FPreviewPages->setCornerWidget(FtbBigPreview);
    connect(FtbBigPreview, &QToolButton::toggled, this, [this](bool down) { SetBigPreview(down); });
    auto* derivedPanel = new QWidget(FPreviewSplitter);
    auto* derivedLayout = new QVBoxLayout(derivedPanel);
    derivedLayout->setContentsMargins(0, 0, 0, 0);
    derivedLayout->addWidget(FDerived, 1);
    auto* codeBar = new QHBoxLayout;
    FlbInternalName = new QLabel(derivedPanel);
    FlbInternalName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FlbInternalName->hide();
    FbtnPartCode = new QToolButton(derivedPanel);
    FbtnPartCode->setText(QStringLiteral("..."));
    FbtnPartCode->hide();
    codeBar->addWidget(FlbInternalName, 1);
    codeBar->addWidget(FbtnPartCode);
    derivedLayout->addLayout(codeBar);
    // The panel goes in front of the preview pages, which makes them pane 1, the one PreviewWidth
    // and SetPreviewWidth address.
    FPreviewSplitter->insertWidget(0, derivedPanel);
    connect(FDerived, &QTreeWidget::itemSelectionChanged, this, [this] { derivedSelectionChanged(); });
    // The internal name is prepared by derivedSelectionChanged but hidden; a double click reveals
    // it until the next selection change.
    connect(FDerived, &QTreeWidget::itemDoubleClicked, this, [this] { FlbInternalName->show(); });
    connect(FbtnPartCode, &QToolButton::clicked, this,
            [this] { guarded(QStringLiteral("EditPartCode"), [this] { EditPartCode(); }); });
    // MeasureCheck runs as a poll every 200 ms, so a size window can ask for a measurement simply
    // by leaving the command in FCommand.
    FAfterMeasureRecoveryTimer.setInterval(200);
    connect(&FAfterMeasureRecoveryTimer, &QTimer::timeout, this,
            [this] { guarded(QStringLiteral("MeasureCheck"), [this] { MeasureCheck(); }); });
    connect(FZoomBar, &QSlider::valueChanged, this, [this](int position) {
        if (FViewer)
            FViewer->Zoom(float(mainform::ZoomFactor(position)));
    });
    connect(FbtnZoomToFit, &QPushButton::clicked, this, [this] {
        guarded(QStringLiteral("ZoomToFit"), [this] {
            if (!FViewer)
                return;
            FViewer->ZoomToFit();
            const QSignalBlocker block(FZoomBar); // the fit is the scale, not the bar's
            FZoomBar->setValue(25);
        });
    });
    connect(FPreviewPages, &QTabWidget::currentChanged, this, [this] {
        guarded(QStringLiteral("PreviewPageChange"), [this] {
            // InitViewer takes the paint box's current width and height, so pending layout events
            // of the page just opened are handled first.
            QApplication::processEvents();
            RefreshPreview();
        });
    });
    FRightStack->addWidget(FLowerSplitter);
    FFXCConfigPage = new QWidget(FRightStack);
    // The configurator shows and hides its page itself; the stack follows.
    FFXCConfigPage->installEventFilter(this);
    FRightStack->addWidget(FFXCConfigPage);
    FSearchPage = new QWidget(FRightStack);
    auto* searchLayout = new QVBoxLayout(FSearchPage);
    FSearchResults = new QListWidget(FSearchPage);
    searchLayout->addWidget(FSearchResults);
    FRightStack->addWidget(FSearchPage);
    FTreeSplitter->addWidget(FRightStack);
    FTreeSplitter->setStretchFactor(1, 1);
    root->addWidget(FTreeSplitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    FbtnPick = new QPushButton(this);
    FbtnPick->setObjectName(QStringLiteral("btnPick"));
    FbtnClose = new QPushButton(this);
    FbtnHelp = new QPushButton(this);
    FbtnHelp->setObjectName(QStringLiteral("btnHelp"));
    bottom->addWidget(FbtnPick);
    bottom->addWidget(FbtnClose);
    bottom->addWidget(FbtnHelp);
    root->addLayout(bottom);
    connect(FbtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(FbtnPick, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("Pick"), [this] { Pick(); }); });
}

// Runs the work and turns any exception into a log line that names the operation. The user sees
// nothing and the caller is not told, so work that stops halfway must leave the window in a state
// the next action can deal with.
void TfrmMain::guarded(const QString& operation, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        LogErrorTo(QStringLiteral("ERROR IN ") + operation + QStringLiteral(": ") + ExceptionMessage(e));
    } catch (...) {
        LogErrorTo(QStringLiteral("ERROR IN ") + operation);
    }
}

// Sets every caption again from the source texts, so it can be repeated on the same controls.
// InitControlsVisibility may afterwards rename the second preview page to suit the document.
void TfrmMain::Localize() {
    setWindowTitle(tr_("Библиотека Nuvrel"));
    MFile->setTitle(tr_("Файл"));
    MService->setTitle(tr_("Сервис"));
    MView->setTitle(tr_("Вид"));
    MHelp->setTitle(tr_("Справка"));
    FmInsert->setText(tr_("Применить"));
    mExport->setText(tr_("Экспорт"));
    mExit->setText(tr_("Выход"));
    mFind->setText(tr_("Найти"));
    mInsertHistroy->setText(tr_("Последние применённые"));
    FtbFind->setToolTip(tr_("Найти"));
    FtbLastInserted->setToolTip(tr_("Последние применённые"));
    mHelpContent->setText(tr_("Содержание"));
    mAbout->setText(tr_("О программе..."));
    FbtnPick->setText(tr_("Применить"));
    FbtnClose->setText(tr_("Отмена"));
    FbtnHelp->setText(tr_("Справка"));
    // The texts are taken by position, so this list must keep the length and order of the pages
    // that buildWidgets adds.
    const char* pages[] = {"Список", "Параметры", "Тестирование", "Проверка"};
    for (int i = 0; i < FPages->count(); ++i)
        FPages->setTabText(i, tr_(pages[i]));
    FDerived->setHeaderLabels({tr_("Название"), tr_("Значение")});
    FPreviewPages->setTabText(0, tr_("Изображение"));
    FPreviewPages->setTabText(1, tr_("Модель"));
    FbtnZoomToFit->setText(tr_("Показать все"));
    FbtnZoomToFit->setToolTip(tr_("Показать все"));
    FZoomBar->setToolTip(tr_("Масштаб"));
    FtbBigPreview->setToolTip(tr_("Увеличить/Уменьшить"));
    FParamPages->setTabText(0, tr_("Ограничительный перечень"));
    FParamPages->setTabText(1, tr_("Все размеры"));
    FSizesHint->setToolTip(tr_("Для выбора значения параметра дважды щелкните по нему мышью"));
    const char* hints[] = {"Nuvrel", "Конструктивные элементы", "Крепежные соединения", "Изделия предприятия",
                           "Избранное"};
    for (int i = 0; i < mainform::TabCount; ++i)
        FTabs->setTabToolTip(i, tr_(hints[i]));
}

// Stores a copy made through XML instead of the caller's object, so later changes to that object
// do not reach the window's reply. A null response clears the stored one.
void TfrmMain::SetRetResponse(const automation::Ptr<trelmo::IBOResponse>& response) {
    if (!response) {
        FRetResponse = {};
        return;
    }
    const auto copy = automation::createObject<trelmo::IBOResponse>(trelmo::responseProgId());
    CopyResponseThroughXML(automation::Dispatch(response), automation::Dispatch(copy));
    FRetResponse = copy;
}

QTreeView* TfrmMain::Tree() {
    return FTree;
}
int TfrmMain::tcCurrentTree() const {
    return FTabs->currentIndex();
}
// A hidden or out-of-range tab is ignored. A real change raises currentChanged and so runs the
// whole tab switch in tcCurrentTreeChange.
void TfrmMain::SetTcCurrentTree(int index) {
    if (TabVisible(index))
        FTabs->setCurrentIndex(index);
}
QAbstractItemView* TfrmMain::SRList() {
    return FSearchResults;
}
QAbstractButton* TfrmMain::tbLastInserted() {
    return FtbLastInserted;
}
QAbstractButton* TfrmMain::btnPick() {
    return FbtnPick;
}

int TfrmMain::TreePanelWidth() const {
    return FTreeSplitter->sizes().value(0);
}
namespace {
// The room the splitter's two panes share (without its handle), at least enough for the asked size.
int splitterRoom(const QSplitter* splitter, int asked) {
    const QList<int> sizes = splitter->sizes();
    int room = 0;
    for (int size : sizes)
        room += size;
    // A splitter that has not been laid out reports sizes of zero; its own extent less the handle
    // stands in for them.
    if (room <= 0)
        room = (splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height()) -
               splitter->handleWidth();
    // Leaves the other pane at least one pixel: with a room of 300 and an asked size of 400 the
    // answer is 401, giving panes of 400 and 1, which QSplitter then scales to the real space.
    return qMax(room, asked + 1);
}
} // namespace

void TfrmMain::SetTreePanelWidth(int width) {
    const int total = splitterRoom(FTreeSplitter, width);
    FTreeSplitter->setSizes({width, total - width});
}
int TfrmMain::LowerPanelHeight() const {
    return FLowerSplitter->sizes().value(1);
}
void TfrmMain::SetLowerPanelHeight(int height) {
    const int total = splitterRoom(FLowerSplitter, height);
    FLowerSplitter->setSizes({total - height, height});
}
int TfrmMain::PreviewWidth() const {
    return FPreviewSplitter->sizes().value(1);
}
void TfrmMain::SetPreviewWidth(int width) {
    const int total = splitterRoom(FPreviewSplitter, width);
    FPreviewSplitter->setSizes({total - width, width});
}

// The range check also covers -1, which QTabBar reports when it has no current tab.
bool TfrmMain::TabVisible(int index) const {
    return index >= 0 && index < mainform::TabCount && FTabVisible[size_t(index)];
}

bool TfrmMain::WarningShown() const {
    // Asks for the panel's own hidden flag and not for visibility, so the answer is right while
    // the window itself is not on screen.
    return !FWarningPanel->isHidden();
}

QString TfrmMain::WarningText() const {
    return FWarningText->toPlainText();
}

void TfrmMain::SetWarningMessage(const QString& text) {
    FWarningText->setPlainText(text);
    FWarningPanel->show();
}

// Both values default to 0, which means that sets may be changed and test mode is off. A failure
// to read is logged as a warning, and the settings not yet read keep their earlier values.
void TfrmMain::LoadRegSettings() {
    try {
        const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, SettingsKey);
        FUserCanChangeFXC = key.readInteger(QStringLiteral("No_FXC_Rights"), 0) == 0;
        if (fVXSystemState)
            fVXSystemState->SetTestMode(key.readInteger(QStringLiteral("test_mode"), 0) == 1);
    } catch (const std::exception& e) {
        LogWarningTo(QStringLiteral("ERROR IN LOADREGSETTINGS: ") + ExceptionMessage(e));
    }
}

// The session comes first because LoadRegSettings stores the test mode in it. The window keeps its
// address and uses it even in the destructor, so the session must outlive the window.
void TfrmMain::initForm(TVXSystemState& session) {
    fVXSystemState = &session;
    LoadRegSettings();
    SetControlsVisibility();
    SetUsageEditing();
}

// Returns what InitContent reports. An empty content only raises the warning panel and does not
// change the result. The tree stays empty afterwards, so the caller has to fill it again, as
// initEx does.
bool TfrmMain::initContent() {
    // The tree rows and the chosen node point into the content model that is cleared here.
    FInstantizedNode = nullptr;
    // The list goes before the tree, because CurrListParentNode points at a tree item that
    // FTree->clear() deletes.
    forgetList();
    freeParamFrames();
    FTLPartParam->clear();
    FTree->clear();
    TContent::Clear();
    const bool result = TContent::InitContent(*fVXSystemState);
    if (TContent::IsEmpty())
        SetWarningMessage(tr_("Нет объектов для отображения.\r\nВозможные причины:\r\n -Хранилище данных не "
                              "содержит элементов, соответствующих текущему документу\r\n -Хранилище данных "
                              "повреждено"));
    return result;
}

// Applies what depends on the session's document and modes: the insert controls, the drawing
// picture for "2D" or the paint box for "3DSolid", and the page tabs of test mode. Any other
// document kind shows neither preview. Run it again whenever the document context or the show
// parameters change.
void TfrmMain::InitControlsVisibility() {
    const bool is3D = fVXSystemState->DocumentID() == QLatin1String("3DSolid");
    const bool is2D = fVXSystemState->DocumentID() == QLatin1String("2D");
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FPages->tabBar()->setVisible(fVXSystemState->TestMode());
    if (fVXSystemState->TestMode())
        FPages->setCurrentIndex(2);
    const bool canInsert = fVXSystemState->CanInsert();
    FbtnPick->setVisible(canInsert);
    FmInsert->setVisible(canInsert);
    // The minimize button is offered only when the window cannot insert.
    setWindowFlag(Qt::WindowMinimizeButtonHint, !canInsert);
    QPalette pal = FPicture->palette();
    pal.setColor(QPalette::Window, QColor(228, 233, 239));
    FPicture->setAutoFillBackground(true);
    FPicture->setPalette(pal);
    FPicture->setVisible(is2D);
    FPaintBox->setVisible(is3D);
    mExport->setVisible(!fVXSystemState->SimpleSelect());
    FPreviewPages->setTabText(1, is3D ? tr_("Модель") : tr_("Чертёж"));
    // Going back to the picture page means the drawing or model is not fetched until the user
    // opens its page.
    FPreviewPages->setCurrentIndex(0);
}

// Ties the tool bars and dragging to the current tab: each of tabs 2, 3 and 4 has its own bar, and
// tree items can be dragged only on tabs 3 and 4. UpdateCurrentTree calls it after each refill,
// since the configurator page must also give way to the list then.
void TfrmMain::SetControlsVisibility() {
    FTreeSplitter->show();
    FTreePanel->show();
    if (FRightStack->currentWidget() == FFXCConfigPage)
        FRightStack->setCurrentWidget(FLowerSplitter);
    const int tab = tcCurrentTree();
    ToolBarFXC->setVisible(tab == 2);
    ToolBarUserParts->setVisible(tab == 3);
    ToolBarFavorite->setVisible(tab == 4);
    FTree->setDragEnabled(tab == 3 || tab == 4);
    FmainList->setDragEnabled(false);
    FmainList->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Collects the counts and flags, lets VisibleTabs decide, and keeps the current tab if it is still
// shown. Otherwise the first visible tab is taken. It needs fForcedDirCode, which initEx sets
// beforehand.
void TfrmMain::SetTabsVisibility() {
    mainform::TabInputs in;
    in.partClasses = TContent::PartInstances().Count();
    in.designElements = TContent::KTEInstances().Count();
    in.sets = TContent::FXCInstances().Count();
    in.showParams = fVXSystemState->ShowParams();
    in.documentId = fVXSystemState->DocumentID();
    in.forcedUnderUserClassification = mainform::UnderUserClassification(fForcedDirCode);
    FTabVisible = mainform::VisibleTabs(in);
    // Hiding or switching tabs here must not start tcCurrentTreeChange, which would refill the
    // tree in the middle of the update. A caller that needs the new tab's content calls
    // UpdateCurrentTree itself.
    const QSignalBlocker block(FTabs);
    for (int i = 0; i < mainform::TabCount; ++i)
        FTabs->setTabVisible(i, FTabVisible[size_t(i)]);
    if (TabVisible(FTabs->currentIndex()))
        return;
    for (int i = 0; i < mainform::TabCount; ++i)
        if (FTabVisible[size_t(i)]) {
            FTabs->setCurrentIndex(i);
            return;
        }
    // Reached only when every tab is off, which takes the hiding bit of tab 4 as well. initEx
    // catches this, logs it and returns false.
    throw std::runtime_error("Нет видимых вкладок каталога.");
}

// Refills the tree for the current tab, sorts it and selects the first top item. The list is left
// empty, so callers follow with SetList or ShowList. Exceptions are passed on after the wait
// cursor has been taken back.
void TfrmMain::UpdateCurrentTree() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LogEventTo(QStringLiteral("UpdateCurrentTree..."));
    try {
        // Remembers which tab the tree now shows; at the next switch the tab bar already reports
        // the new one.
        FOldTreeTabIndex = tcCurrentTree();
        const int tab = qBound(0, FOldTreeTabIndex, mainform::TabCount - 1);
        TPartTypesSet partTypes;
        // All part types are let through; the tab's node mask and the forced folder do the
        // narrowing.
        partTypes.set();
        DMnvTrees().SetSSS(fVXSystemState);
        // Refilling deletes the tree item that CurrListParentNode points at, so the list lets go
        // of it first.
        forgetList();
        Selector->BeginUpdate();
        // Pairs BeginUpdate with EndUpdate on the exception path too; the destructor runs before
        // the catch block below.
        struct EndUpdate {
            TItemSelector* selector;
            ~EndUpdate() { selector->EndUpdate(); }
        } endUpdate{Selector.get()};
        DMnvTrees().FillTreeWithClasses(FTree, TabNodeTypes[size_t(tab)], partTypes, false, true,
                                        fForcedDirCode, *fVXSystemState);
        mainform::ArrangeTree(FTree);
        if (QTreeWidgetItem* first = FTree->topLevelItem(0))
            TDMnvTrees::SelectTreeNode(first, FTree);
        SetControlsVisibility();
    } catch (...) {
        LogEventTo(QStringLiteral("UpdateCurrentTree... DONE"));
        QApplication::restoreOverrideCursor();
        throw;
    }
    LogEventTo(QStringLiteral("UpdateCurrentTree... DONE"));
    QApplication::restoreOverrideCursor();
}

// Saves the position on the tab being left, fills the new tab, then returns to what was remembered
// for that one. The saving has to come first: until UpdateCurrentTree runs, the tree still shows
// the old tab's items.
void TfrmMain::tcCurrentTreeChange() {
    // Where the user was on the tab that is left.
    {
        const QTreeWidgetItem* top = FTree->itemAt(0, 0);
        const TAbstractNode* topNode = top ? TDMnvTrees::NodeOf(top) : nullptr;
        TAbstractNode* selected = firstSelectedNode();
        // The location is stored only when the selected node is the one that was instantized,
        // since otherwise no sizes belong to it.
        const bool chosen = selected && selected == FInstantizedNode;
        auto* part = dynamic_cast<TAbstractPartNode*>(selected);
        Selector->SetTabSelections(
            FOldTreeTabIndex, topNode ? topNode->OID() : QString(), selected ? selected->OID() : QString(),
            chosen,
            chosen && part && part->InstanceHolder() ? part->InstanceHolder()->BigLocation() : QString());
    }
    if (tcCurrentTree() == 2)
        DoneViewer();
    UpdateCurrentTree();
    SetList(true, ListPageWanted());
    QCoreApplication::processEvents();
    // GoToLocation switches this memory off while it selects its own target, which must not be
    // replaced by an older position.
    if (!firstSelectedNode() || !Selector->RestoreOnLastTabLoc())
        return;
    const TSelection memory = Selector->GetTabSelections(tcCurrentTree());
    // A remembered node may be gone after a reload, so the node and its tree item are both looked
    // up again by identifier.
    if (TAbstractNode* top = TContent::GetNodeByOID(memory.TopNodeOID))
        if (QTreeWidgetItem* item = findTreeItem(top))
            FTree->scrollToItem(item, QAbstractItemView::PositionAtTop);
    TAbstractNode* stored = TContent::GetNodeByOID(memory.SelectedNodeOID);
    QTreeWidgetItem* item = stored ? findTreeItem(stored) : nullptr;
    if (!item)
        return;
    TDMnvTrees::SelectTreeNode(item, FTree);
    // An element that needs a placement is selected but not chosen again, because choosing it can
    // close the window to ask the CAD system for a position.
    if (memory.isInstantized && !NeedPlacement(stored))
        GoToLocation(memory.InstantizedNodeLoc, true);
}

TAbstractNode* TfrmMain::firstSelectedNode() const {
    const auto selected = FTree->selectedItems();
    return selected.isEmpty() ? nullptr : TDMnvTrees::NodeOf(selected.first());
}

// Drops the list's parent item and its rows together. Call it before deleting tree items or
// content nodes, as both are held here as raw pointers. With the parent forgotten, the next
// FillList refills even without forceFill.
void TfrmMain::forgetList() {
    CurrListParentNode = nullptr;
    fListItems.clear();
    FListModel->SetCount(0);
}

void TfrmMain::repaintList() {
    FListModel->Repaint();
}

// While the search or the last-inserted view is open, a refreshed list must not push it aside.
bool TfrmMain::ListPageWanted() const {
    return !FtbFind->isChecked() && !FtbLastInserted->isChecked();
}

// Brings the list page forward and switches off insert and export, since showing the list means
// that no element is open with its sizes. In test mode the current page stays, but the buttons are
// still reset.
void TfrmMain::ShowList() {
    if (!fVXSystemState || !fVXSystemState->TestMode()) {
        FRightStack->setCurrentWidget(FLowerSplitter);
        FPages->setCurrentWidget(FListPage);
    }
    FtbFind->setChecked(false);
    FtbLastInserted->setChecked(false);
    mExport->setEnabled(false);
    FmInsert->setEnabled(false);
    FbtnPick->setEnabled(false);
}

// Chooses which tree item the list follows: the selected one, or the first top item when nothing
// is selected. The result tells whether the list shows valid content; an empty tree gives false.
bool TfrmMain::SetList(bool forceFill, bool showListPage) {
    const TWaitCursor wait;
    FmainList->setUpdatesEnabled(false);
    // Turns repainting back on along every return path below.
    struct Updates {
        QWidget* list;
        ~Updates() { list->setUpdatesEnabled(true); }
    } updates{FmainList};
    if (FTree->topLevelItemCount() == 0) {
        if (showListPage)
            ShowList();
        return FillList(nullptr, false, forceFill);
    }
    const auto selected = FTree->selectedItems();
    if (selected.isEmpty()) {
        ShowList();
        QTreeWidgetItem* first = FTree->topLevelItem(0);
        return FillList(first, first->isExpanded(), forceFill);
    }
    QTreeWidgetItem* node = selected.first();
    // The selected node is already open with its sizes, and showing the list would hide them, so
    // nothing changes.
    if (FInstantizedNode && TDMnvTrees::NodeOf(node) == FInstantizedNode)
        return false;
    if (showListPage)
        ShowList();
    return FillList(node, node->isExpanded(), forceFill);
}

// An expanded item lists its own children; a collapsed one lists its siblings, itself included.
// With folder A holding B and C, selecting A expanded shows B and C, while selecting B collapsed
// shows B and C too.
bool TfrmMain::FillList(QTreeWidgetItem* node, bool showChildren, bool forceFill) {
    if (!node) {
        forgetList();
        return false;
    }
    QTreeWidgetItem* parent = showChildren ? node : node->parent();
    // Top items have no parent item; their siblings hang under the tree's invisible root.
    if (!parent)
        parent = FTree->invisibleRootItem();
    // Moving between siblings keeps the same parent, so the list and its scroll position stay as
    // they are.
    if (!forceFill && CurrListParentNode == parent)
        return true;
    CurrListParentNode = parent;
    fListItems.clear();
    for (int i = 0; i < parent->childCount(); ++i) {
        TAbstractNode* child = TDMnvTrees::NodeOf(parent->child(i));
        fListItems.append({child ? child->OID() : QString(), child});
    }
    FListModel->SetCount(int(fListItems.size()));
    return true;
}

// Translates a row number into display data. The range check answers a view that asks for a row
// after the list has shrunk; the error line records both the number and the list's size.
bool TfrmMain::mainListData(int index, TListItemData& item) const {
    if (index < 0 || index >= fListItems.size()) {
        LogErrorTo(QStringLiteral("Error in mainListData, incoming ItemIndex: ") + QString::number(index) +
                   QStringLiteral(" TotalItems in virtualList: ") + QString::number(fListItems.size()));
        return false;
    }
    item = mainform::ListItemData(fListItems[index].Node);
    return true;
}

// Walks the whole tree and compares node pointers, so it finds items inside collapsed folders too.
// Null means the node is not in the current tab's tree.
QTreeWidgetItem* TfrmMain::findTreeItem(const TAbstractNode* node) const {
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if (TDMnvTrees::NodeOf(*it) == node)
            return *it;
    return nullptr;
}

namespace {

// Types in this group are opened in the tree when a location leads to them, and
// DoInstantationOrPositioning refuses to instantize them.
bool isFolderType(int type) {
    return type == 2 || type == 4 || type == 6 || type == 8 || type == 12;
}

// The node identifier of a location: between the first ":" and the next "[" (to the end without "[").
QString locationOID(const QString& location) {
    // For "PART:abc[1]" the colon is at 4 and the bracket at 8, so three characters from position
    // 5 give "abc". A text without a colon gives an empty identifier, which callers treat as not
    // found.
    const qsizetype colon = location.indexOf(':');
    if (colon < 0)
        return {};
    const qsizetype bracket = location.indexOf('[', colon + 1);
    return location.mid(colon + 1, bracket < 0 ? -1 : bracket - colon - 1);
}

// Counts the pieces between carriage returns: "a\rb" gives 2, and a text without any gives 1.
int crWords(const QString& text) {
    return int(text.split('\r').size());
}

} // namespace

bool TfrmMain::FillTreeAccordingToLocation(const QString& location) {
    const QString oid = locationOID(location);
    return !oid.isEmpty() && FillTreeAccordingToOID(oid);
}

// Brings the node's tab forward if necessary, then selects the node's item and opens it when it is
// a folder. False means that the node is unknown or has no item in the tree, for instance because
// its tab is hidden.
bool TfrmMain::FillTreeAccordingToOID(const QString& oid) {
    TAbstractNode* node = TContent::GetNodeByOID(oid);
    if (!node)
        return false;
    // Types not listed in the switch leave -1, and the node is looked for on the current tab.
    int tab = -1;
    switch (node->NodeType()) {
    case 1:
    case 2:
        tab = 0;
        break;
    case 3:
    case 4:
        tab = 1;
        break;
    case 5:
    case 6:
    case 8:
        tab = 2;
        break;
    default:
        break;
    }
    if (tab >= 0 && TabVisible(tab) && tab != tcCurrentTree()) {
        // The tree is refilled directly instead of through tcCurrentTreeChange, which would save
        // and restore positions and fill the list as well.
        const QSignalBlocker block(FTabs);
        FTabs->setCurrentIndex(tab);
        UpdateCurrentTree();
    }
    QTreeWidgetItem* item = findTreeItem(node);
    if (!item)
        return false;
    TDMnvTrees::SelectTreeNode(item, FTree);
    if (isFolderType(node->NodeType()))
        item->setExpanded(true);
    return true;
}

// Opens the element a location names: finds its node, switches tab, instantizes it, restores the
// sizes and refreshes the values. False means only that the location is empty or its node unknown;
// every later failure is told to the user and still returns true. initEx uses that difference to
// decide whether to leave the earlier page.
bool TfrmMain::GoToLocation(const QString& location, bool clearFilters) {
    if (location.isEmpty())
        return false;
    TAbstractNode* node = TContent::GetNodeByOID(locationOID(location));
    if (!node) {
        ShowMessageDialog(Caption(), tr_("Выбранный элемент недоступен."), TMsgDlgType::mtInformation, mb::OK,
                          0);
        return false;
    }
    // The tab that the location switches to must not go back to where the user last was on it.
    bool found = false;
    {
        Selector->SetRestoreOnLastTabLoc(false);
        // Turns the tab memory on again even if filling the tree throws.
        struct Restore {
            TItemSelector* selector;
            ~Restore() { selector->SetRestoreOnLastTabLoc(true); }
        } restore{Selector.get()};
        found = FillTreeAccordingToLocation(location);
    }
    if (!found) {
        ShowMessageDialog(Caption(), tr_("Выбранный элемент сейчас недоступен."), TMsgDlgType::mtInformation,
                          mb::OK, 0);
        return true;
    }
    // These types have no size tables here and belong to the configurator. Without a bracketed
    // part there is nothing to configure, so selecting the node in the tree is enough.
    if (node->NodeType() == 5 || node->NodeType() == 6) {
        if (!HasBracketedPart(location))
            return true;
        if (location.startsWith(QStringLiteral("PART:")))
            EditFXCConfig(node);
        else
            GoToFXCConfig(location);
        return true;
    }
    if (!TryToInstantize(node)) {
        // Folders have no sizes to report on, and an element that needs a placement may just have
        // closed the window to get one, so neither raises the message.
        if (!isFolderType(node->NodeType()) && !NeedPlacement(node))
            ShowMessageDialog(Caption(), tr_("Не удалось получить таблицы параметров выбранного элемента."),
                              TMsgDlgType::mtInformation, mb::OK, 0);
        return true;
    }
    const bool withSizes = HasBracketedPart(location);
    if (withSizes && !FillParamsAccordingToLocation(location, node, clearFilters))
        ShowMessageDialog(Caption(), tr_("Не удалось восстановить параметры выбранного элемента."),
                          TMsgDlgType::mtInformation, mb::OK, 0);
    // The panel and the derived values come after the sizes are restored, so that they describe
    // the restored size and not the default one.
    ShowParamsPanel(withSizes ? location : QString());
    ReGetDerivedAndPreview(node);
    if (auto* part = dynamic_cast<TAbstractPartNode*>(node))
        TContent::GetAttrTypes(part, *fVXSystemState);
    return true;
}

// Fills the size list from the part's tables after checking that every key table still has rows.
// False means the part has no keys, no holder or no matching instance, and
// DoInstantationOrPositioning then treats the element as not chosen.
bool TfrmMain::FilltlParamsFromPart(TAbstractNode* node) {
    auto* part = dynamic_cast<TAbstractPartNode*>(node);
    const TKeyArguments* keys = part ? part->KeyArguments() : nullptr;
    if (!keys)
        return false;
    for (int i = 0; i < keys->Ortcount(); ++i) {
        // One empty key table is enough: no instance satisfies the current filter. The prefilter
        // is cleared so that it does not also empty the next element's tables.
        if (keys->GetOrt(i)->RowCount() > 0)
            continue;
        if (!fVXSystemState->TestMode())
            ShowMessageDialog(Caption(), tr_("Нет экземпляров, соответствующих выбранным параметрам."),
                              TMsgDlgType::mtInformation, mb::OK, 0);
        // A design element keeps a location that holds its placement, as the position the user
        // gave in the CAD system would otherwise be lost.
        if (!mainform::KeepsLocationWithoutInstances(FLocation))
            FLocation.clear();
        FPreFilter.clear();
        TContent::SetPreFilter(FPreFilter);
        // The caller does not show the window for this answer.
        FParametr = QStringLiteral("NoInstances");
        FCommand = 0;
        SetList(false, true);
        return false;
    }
    TInstanceHolder* holder = part->InstanceHolder();
    if (!holder)
        return false;
    // The table whose first column is a presentation column leads.
    QList<TParamTable*> tables;
    for (int i = 0; i < holder->PTCount(); ++i) {
        TParamTable* table = holder->GetPTI(i);
        if (table->ColCount() > 0 && (table->GetColKind(0) & colkind::Presentation))
            tables.prepend(table);
        else
            tables.append(table);
    }
    FTLPartParam->setUpdatesEnabled(false);
    FTLPartParam->clear();
    // Each row keeps its table's address under Qt::UserRole; FilltlParamsFromPT and
    // sizeListActivated find the table through it. The rows must therefore go before the tables
    // do.
    for (TParamTable* table : tables)
        FTLPartParam->addTopLevelItem(sizelist::MakeTableRow(table, Qt::UserRole));
    TAttributeSequenceManager::SetAttrSequence(node->OID(), FTLPartParam);
    FTLPartParam->expandAll();
    FTLPartParam->resizeColumnToContents(0);
    styleSizeList();
    FTLPartParam->setUpdatesEnabled(true);
    return true;
}

// Fetches the derived values for the current sizes and rebuilds their table. True means that the
// values were fetched, or skipped in automatic test mode; an exception while filling the table is
// only logged.
bool TfrmMain::DoGetDerived(TAbstractNode* node) {
    if (fVXSystemState->AutoTestMode())
        return true;
    auto* part = dynamic_cast<TAbstractPartNode*>(node);
    if (!part || !TContent::GetDerived(part, *fVXSystemState))
        return false;
    TContent::GetExtraValuedParams(part, *fVXSystemState);
    if (TInstanceHolder* holder = part->InstanceHolder()) {
        FlbDesignation->setText(holder->Designation());
        FlbDesignation->setToolTip(holder->Designation());
        // The panel follows the wrapped designation with a floor of 18: a hint of 30 gives 35, a
        // hint of 10 gives 18.
        FDesignationPanel->setFixedHeight(qMax(18, FlbDesignation->sizeHint().height() + 5));
    }
    FDerived->setUpdatesEnabled(false);
    FDerived->clear();
    try {
        const TDerivedData* derived = part->DerivedData();
        QList<mainform::DerivedValue> values;
        for (int i = 0; derived && i < derived->AttrCount(); ++i)
            values.append({derived->GetAttribute(i)->InternalName(), derived->GetAttribute(i)->Value()});
        const bool partClass = node->NodeType() == 1;
        const QString code = partClass ? part->GetPartCode(*fVXSystemState) : QString();
        for (const mainform::DerivedRow& row : mainform::DerivedRows(values, partClass, code)) {
            auto* item = new QTreeWidgetItem(FDerived);
            if (row.valueIndex >= 0) {
                TAttribute* attribute = derived->GetAttribute(row.valueIndex);
                item->setText(0, attribute->DisplayName());
                item->setText(1, TranslateDataText(row.value));
                // The attribute pointer also marks the row's kind: the part code row carries none,
                // and derivedSelectionChanged and EditPartCode recognise it by that.
                item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(attribute));
            } else {
                item->setText(0, tr_("Код изделия"));
                item->setText(1, code.isEmpty() ? tr_("<Код не задан>") : code);
            }
        }
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN DoGetDerived: ") + ExceptionMessage(e));
    }
    FDerived->setUpdatesEnabled(true);
    return true;
}

// Only node types 3 and 5 in a "3DSolid" document need a position from the CAD system first. A
// null node needs none.
bool TfrmMain::NeedPlacement(const TAbstractNode* node) const {
    return node && (node->NodeType() == 3 || node->NodeType() == 5) &&
           fVXSystemState->DocumentID() == QLatin1String("3DSolid");
}

// The one step that makes a node the chosen element. A null node means the tree's selection. On
// failure the earlier choice is dropped and the insert controls go off, so that Pick cannot apply
// an element the user has moved away from.
bool TfrmMain::TryToInstantize(TAbstractNode* node) {
    if (!node)
        node = firstSelectedNode();
    const bool ok = node && DoInstantationOrPositioning(node);
    FInstantizedNode = ok ? node : nullptr;
    FbtnPick->setEnabled(ok);
    FmInsert->setEnabled(ok);
    return ok;
}

// Instantizes ordinary parts at once but handles an element with a placement in two visits. The
// first stores the placement request in FLocation and FCommand, closes the window and returns
// false. The second, recognised by the placement bits or a "KTE:" location, builds a prefilter
// from the placement and goes on to the sizes.
bool TfrmMain::DoInstantationOrPositioning(TAbstractNode* node) {
    auto* part = dynamic_cast<TAbstractPartNode*>(node);
    if (!part || !node->Enabled() || isFolderType(node->NodeType()))
        return false;
    TVXSystemState& session = *fVXSystemState;
    if (NeedPlacement(node)) {
        auto* kte = dynamic_cast<TKTENode*>(node);
        if (!kte)
            return false;
        const bool returning =
            mainform::HasPlacementBits(FCommand) || FLocation.contains(QStringLiteral("KTE:"));
        QString working;
        if (!returning) {
            TContent::GetPlacement(kte, session);
            working = kte->PlacementName() + '\r' + kte->PlacementParams();
        }
        if (!session.CanInsert()) {
            ShowMessageDialog(Caption(), tr_("Выбранный элемент нельзя отобразить в режиме 3D."),
                              TMsgDlgType::mtInformation, mb::OK, 0);
            return false;
        }
        if (FLocation.startsWith(QStringLiteral("KTE:"))) {
            TContent::GetPlacement(kte, session);
            PositioningCommand = '{' + kte->PlacementParams() + '}';
            // The old location can be reused only if both elements take the same number of
            // placement values. "{1\r2}" and "KTE:x{1\r2}" have two pieces each and match; "{1}"
            // against the latter does not.
            if (crWords(PositioningCommand) != crWords(FLocation)) {
                ShowMessageDialog(Caption(),
                                  tr_("Элемент может быть заменен только элементом аналогичного типа."),
                                  TMsgDlgType::mtWarning, mb::OK, 0);
                return false;
            }
            working.clear();
        }
        if (!working.isEmpty() && working.contains('\r')) {
            // The CAD system places the element first and comes back with the placement.
            PositioningCommand = '{' + kte->PlacementParams() + '}';
            FLocation = QStringLiteral("KTE:") + node->OID() + PositioningCommand;
            // The placement type sits above the low byte: type 3 gives 0x300. The caller reads it
            // from FCommand once the window has closed.
            FCommand = kte->PlacementType() << 8;
            accept();
            return false;
        }
        // A filter left from an earlier element would hide instances of this one. Only a return
        // from positioning puts a new filter in its place.
        TContent::ClearPrefilter();
        FPreFilter.clear();
        if (returning) {
            // Clears the low byte and keeps the placement type: 0x305 becomes 0x300.
            FCommand &= ~0xFF;
            FPreFilter = TContent::GetPrefilterFormKTELocation(FCommand, FLocation);
        }
        TContent::SetPreFilter(FPreFilter);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TContent::InstantizeNode(part, session, false);
    QApplication::restoreOverrideCursor();
    if (!part->InstanceHolder() || !FilltlParamsFromPart(node))
        return false;
    // The picture is optional; its absence does not stop the element from being chosen.
    GetPic(FindNodePictureFile(node->ImageFile()));
    return true;
}

// Gets the reply to insert, from the configurator when its page is open and otherwise from the
// chosen part. A part's reply counts as success only if its method file exists on disk.
// FRetResponse stays set when just that file is missing, because Pick accepts such a reply in some
// modes.
bool TfrmMain::GetMethodResponse(const QString& fileFormat, QString& errorText) {
    auto* forms = dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get());
    if (FRightStack->currentWidget() == FFXCConfigPage && forms && forms->frFXCConfig) {
        FRetResponse = forms->frFXCConfig->GetFXCMethodResponse(fileFormat);
        return true;
    }
    auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
    const automation::Dispatch reply =
        part && part->InstanceHolder()
            ? TContent::GetMethod(part->InstanceHolder(), *fVXSystemState, fileFormat, errorText)
            : automation::Dispatch();
    if (reply.isNull()) {
        FRetResponse = {};
        return false;
    }
    try {
        const auto copy = automation::createObject<trelmo::IBOResponse>(trelmo::responseProgId());
        FRetResponse = copy;
        CopyResponseThroughXML(reply, automation::Dispatch(copy));
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN CloneResponse: ") + ExceptionMessage(e));
        return false;
    }
    const QString path = MethodFilePathFromResponse(FRetResponse);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        LogWarningTo(QStringLiteral("GetMethodResponse. Can't find file: ") + path);
        return false;
    }
    return true;
}

// Applies the current choice and closes the window with accept. A set comes from the configurator;
// a part is confirmed if obsolete, gets its location and then its reply. When no usable reply
// arrives outside the simple-select and SPC modes, the user is told and the window stays open.
void TfrmMain::Pick() {
    TVXSystemState& session = *fVXSystemState;
    auto* forms = dynamic_cast<TGUIForms*>(session.GUI.get());
    if (FRightStack->currentWidget() == FFXCConfigPage && forms && forms->frFXCConfig) {
        FLocation = TfrFXCConfig::UnAttachLocation(forms->frFXCConfig->FXCLocation());
        FRetResponse = forms->frFXCConfig->GetFXCMethodResponse(QString());
        forms->frFXCConfig->SetDontCloseConfig(true);
        FCommand = 0;
        // Clears the reload request, so the next initEx does not rebuild the content for it.
        if (session.ServerConnect)
            session.ServerConnect->SetNeedReload(false);
        accept();
        return;
    }
    auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
    if (!part || !part->InstanceHolder())
        return;
    if (part->IsObsolete() &&
        ShowMessageDialog(
            Caption(),
            tr_("Это изделие в настоящее время потеряло актуальность и используется лишь для "
                "совместимости со старыми документами. Рекомендуется найти в Справочнике и применить "
                "актуальную модификацию данного изделия. \r\nПродолжить?"),
            TMsgDlgType::mtInformation, mb::Yes | mb::No | mb::Help, 189) != mrYes)
        return;
    TInstanceHolder* holder = part->InstanceHolder();
    // A simple selection hands back the short form. The full location is also remembered as last
    // applied, so that GoToPartElement can offer the same sizes next time.
    if (session.SimpleSelect()) {
        FLocation = holder->SmallLocation();
    } else {
        FLocation = holder->BigLocation();
        TLastAppliedParams::SetLastLocation(FLocation, session.DocumentID());
    }
    // Moves the sizes shown in the list into the instance holder before the reply is requested.
    FillPartParamsFromTL();
    QString error;
    const bool replied = GetMethodResponse(QString(), error);
    LogEventTo(QStringLiteral("Inserting MethodFilePath= ") + MethodFilePathFromResponse(FRetResponse));
    // In simple-select and SPC modes the choice itself is the result, so a missing method file
    // does not block it.
    if (replied || session.SimpleSelect() || session.SPCMode()) {
        TLastInsertedStorage::JustInserted(holder->FavLocation(), holder->Designation(), QString());
        FCommand = 0;
        if (session.ServerConnect)
            session.ServerConnect->SetNeedReload(false);
        accept();
        return;
    }
    ShowMessageDialog(
        QStringLiteral("Библиотека Nuvrel"),
        session.DocumentID() == QLatin1String("3DSolid")
            ? tr_("Изделие не может быть вставлено в документ, так как к нему не подключена 3D-модель.")
            : tr_("Изделие не может быть вставлено в документ, так как к нему не подключен чертеж."),
        TMsgDlgType::mtError, mb::OK, 0);
}

// Prepares the window for each entry: content, tabs and tree are renewed where the session's flags
// ask for it, then the incoming location or placement is opened. The flags are reset only after
// their work is done. An exception is logged and gives false.
bool TfrmMain::initEx() {
    LogEventTo(QStringLiteral("INITEX (inLocation= ") + FLocation + QStringLiteral("        inCommand= ") +
               QString::number(FCommand) + QStringLiteral("        curParametr= ") + FParametr + ')');
    fForcedDirCode = mainform::ForcedFolder(FParametr);
    // On the way back from a measurement the element, its sizes and the kept size window must stay
    // as they were; MeasureCheck carries on from here.
    if (mainform::IsMeasureCommand(FCommand))
        return true;
    bool result = true;
    try {
        QCoreApplication::processEvents();
        FWarningPanel->hide();
        TVXSystemState& session = *fVXSystemState;
        const QString vault = session.GetVault();
        // Only a warning: the rest of the entry still runs without the data store.
        if (!QDir(vault).exists())
            SetWarningMessage(tr_("Хранилище данных недоступно:") + '\r' + vault);
        const bool reload = session.ServerConnect && session.ServerConnect->NeedReload();
        if (reload)
            result = initContent();
        if (session.GUIShowParamChanged()) {
            InitControlsVisibility();
            SetTabsVisibility();
            session.SetGUIShowParamChanged(false);
        }
        // Noted before the flag is reset, so that a reload in the same entry does not fill the
        // tree a second time.
        const bool treeRefilled = session.DocContextChanged();
        if (session.DocContextChanged()) {
            InitControlsVisibility();
            FPreFilter.clear();
            TContent::SetPreFilter(FPreFilter);
            SetTabsVisibility();
            UpdateCurrentTree();
            ShowList();
            session.SetDocContextChanged(false);
        }
        if (reload) {
            if (!treeRefilled)
                UpdateCurrentTree();
            session.ServerConnect->SetNeedReload(false);
            // Control positions are loaded only for the window the session's form manager holds as
            // its main one.
            if (auto* forms = dynamic_cast<TGUIForms*>(session.GUI.get());
                forms && forms->MainForm.get() == this)
                forms->LoadControlPositions();
        }
        if (!mainform::HasPlacementBits(FCommand)) {
            if (!GoToLocation(FLocation, false) &&
                (NeedPlacement(FInstantizedNode) || FRightStack->currentWidget() == FFXCConfigPage)) {
                // With no location to open, an element waiting for a placement or an open
                // configurator page would belong to the previous entry, so both are put away.
                FRightStack->setCurrentWidget(FLowerSplitter);
                FInstantizedNode = nullptr;
            }
        } else if (FLocation.contains(QStringLiteral("FXC:"))) {
            if (auto* forms = dynamic_cast<TGUIForms*>(session.GUI.get()); forms && forms->frFXCConfig)
                forms->frFXCConfig->ReturnFromFXCPositioning(FLocation);
            FInstantizedNode = firstSelectedNode();
        } else if (TryToInstantize(nullptr)) {
            // back from positioning a design element: the placement is in Location and Command
            FillParamsAccordingToLastLocations();
            ShowParamsPanel(QString());
            ReGetDerivedAndPreview(nullptr);
        }
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("InitEx ERROR: ") + ExceptionMessage(e));
        result = false;
    }
    LogEventTo(QStringLiteral("InitEx DONE"));
    return result;
}

void TfrmMain::SetDocumentID(const QString& documentId) {
    if (documentId == fVXSystemState->DocumentID())
        return;
    fVXSystemState->SetDocContext(documentId, fVXSystemState->ContextID());
    ReloadContent();
}

// Starts over without an old choice. The empty location keeps initEx from opening an element, and
// the zero command keeps it from returning early as it does for a measurement.
void TfrmMain::ReloadContent() {
    FSearchResults->clear();
    FLocation.clear();
    FPreFilter.clear();
    FCommand = 0;
    initEx();
    UpdateCurrentTree();
    SetList(true, ListPageWanted());
}

// While a set is being edited, only its own top item stays in the tree. The loop runs backwards
// because taking an item out shifts those after it.
void TfrmMain::FilterFXCConfigTree() {
    auto* forms = dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get());
    if (!forms || !forms->frFXCConfig)
        return;
    const QString editing = forms->frFXCConfig->EditingFXCOID();
    bool removed = false;
    for (int i = FTree->topLevelItemCount() - 1; i >= 0; --i) {
        const TAbstractNode* node = TDMnvTrees::NodeOf(FTree->topLevelItem(i));
        if (node && node->OID() == editing)
            continue;
        // The list may be showing this item's children; it lets go before the item is deleted.
        if (FTree->topLevelItem(i) == CurrListParentNode)
            forgetList();
        // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
        delete FTree->takeTopLevelItem(i);
        removed = true;
    }
    if (removed)
        SetList(true, true);
}

// The configurator frame of the window's session, made (with the session) when missing.
TfrFXCConfig* TfrmMain::configurator() {
    CreateFXCConfigFrame();
    return TGUIForms::Of(*fVXSystemState)->frFXCConfig;
}

// The set is loaded before its page appears. Showing the page is what switches the stack, through
// the event filter on FFXCConfigPage.
void TfrmMain::EditFXCConfig(TAbstractNode* node) {
    if (!node)
        return;
    if (TfrFXCConfig* frame = configurator()) {
        frame->EditFXCConfig(node->OID());
        frame->FXCConfigShow();
    }
}

void TfrmMain::GoToFXCConfig(const QString& location) {
    if (TfrFXCConfig* frame = configurator()) {
        frame->GoToFXCLocation(location, fVXSystemState->DocumentID());
        frame->FXCConfigShow();
    }
}

// Sends a node to the steps its type needs; folders and other types do nothing. The final
// clearSelection hides the internal name and the code button, which belonged to a row of the
// earlier element.
void TfrmMain::InstantizeNode(TAbstractNode* node) {
    if (!node)
        return;
    switch (node->NodeType()) {
    case nodetype::PartClass:
    case nodetype::KTEClass:
        GoToPartElement(node);
        break;
    case nodetype::FXCSet:
        EditFXCConfig(node);
        break;
    case nodetype::Favorite:
        GoToFavElement(node);
        break;
    default:
        break;
    }
    FDerived->clearSelection();
}

// Opens a class picked in the tree or list. Unlike GoToLocation it has no sizes given, so it takes
// those last applied in this kind of document. The result says whether the derived values arrived.
bool TfrmMain::GoToPartElement(TAbstractNode* node) {
    if (!TryToInstantize(node))
        return false;
    FillParamsAccordingToLastLocations();
    ShowParamsPanel(QString());
    const bool derived = ReGetDerivedAndPreview(node);
    if (auto* part = dynamic_cast<TAbstractPartNode*>(node))
        TContent::GetAttrTypes(part, *fVXSystemState);
    return derived;
}

bool TfrmMain::GoToFavElement(TAbstractNode* node) {
    auto* favourite = dynamic_cast<TFavoriteNode*>(node);
    if (!favourite || node->NodeType() == nodetype::FavoriteFolder)
        return false;
    // Leftover placement bits would make the favourite look like an element coming back from
    // positioning.
    FCommand = 0;
    return GoToLocation(favourite->Location(), true);
}

// The stack page decides first, and within the first page the list differs from the rest.
// Parameter and test pages share the last number.
int TfrmMain::HelpContext() const {
    if (FRightStack->currentWidget() == FFXCConfigPage)
        return 100;
    if (FRightStack->currentWidget() == FSearchPage)
        return 15;
    if (FRightStack->currentWidget() == FLowerSplitter && FPages->currentWidget() == FListPage)
        return 95;
    return 35;
}

// An ONTOP request acts once: the parameter text is cleared here, so the next activation finds no
// request and takes the hint off again.
void TfrmMain::FormActivate() {
    const bool onTop = mainform::TagText(FParametr, QStringLiteral("FORMSTYLE")) == QLatin1String("ONTOP");
    if (onTop) {
        if (isMinimized())
            showNormal();
        FParametr.clear();
    }
    // Through the native window when there is one: changing the widget's flags would hide it.
    if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, onTop);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TfrmMain::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        guarded(QStringLiteral("FormActivate"), [this] { FormActivate(); });
}

void TfrmMain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FPreviewPages->setCurrentIndex(0);
    // The help pages may have come or gone since the window was last shown.
    for (QObject* help : {static_cast<QObject*>(FbtnHelp), static_cast<QObject*>(mHelpContent),
                          static_cast<QObject*>(findChild<QAction*>(QStringLiteral("tbHelp")))})
        MarkHelpCommand(help);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FSearchResults->viewport()->update();
}

// Stops the self-test first, then tells the configurator and frees the 3D viewer while the
// window's controls still exist. The configurator is told only on the set tab and only with no
// size window open.
void TfrmMain::closeEvent(QCloseEvent* event) {
    StopSelfTest();
    guarded(QStringLiteral("FormCloseQuery"), [this] {
        if (!fVXSystemState)
            return;
        auto* forms = dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get());
        if (forms && tcCurrentTree() == 2 && !forms->PTForm && forms->frFXCConfig)
            forms->frFXCConfig->MainFormClosed();
        if (fVXSystemState->ServerConnect)
            fVXSystemState->ServerConnect->SetNeedReload(false);
    });
    DoneViewer();
    QDialog::closeEvent(event);
}

namespace {

// Pictures come from the server's files: refused before decoding when larger than these.
constexpr qint64 MaxPictureBytes = 32 * 1024 * 1024;
constexpr int MaxPictureSide = 8192;

// Loads the picture file into the label; the error text when it does not read.
bool loadPicture(QLabel* target, const QString& fileName, QString& error) {
    if (QFileInfo(fileName).size() > MaxPictureBytes) {
        error = QStringLiteral("файл изображения больше %1 байт").arg(MaxPictureBytes);
        return false;
    }
    // QImageReader::size gives the dimensions without decoding the pixels, so an oversized picture
    // is turned down before memory is spent on it.
    QImageReader reader(fileName);
    const QSize size = reader.size();
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide) {
        error = QStringLiteral("изображение больше %1 точек по стороне").arg(MaxPictureSide);
        return false;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        error = reader.errorString();
        return false;
    }
    target->setPixmap(QPixmap::fromImage(image));
    return true;
}

} // namespace

// Builds the parameter page: the designation line on top and two tabs below. Tab 0 hosts the
// used-sizes frame and, beside it, the presentation table; tab 1 lists all sizes. Both frames are
// created later by ShowParamsPanel, so the hosts start empty.
void TfrmMain::buildParamsPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    FDesignationPanel = new QWidget(page);
    auto* designationLayout = new QHBoxLayout(FDesignationPanel);
    designationLayout->setContentsMargins(2, 0, 2, 0);
    FSizesHint = new QLabel(FDesignationPanel);
    FSizesHint->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    FlbDesignation = new QLabel(FDesignationPanel);
    FlbDesignation->setWordWrap(true);
    QFont bold = FlbDesignation->font();
    bold.setBold(true);
    FlbDesignation->setFont(bold);
    designationLayout->addWidget(FSizesHint);
    designationLayout->addWidget(FlbDesignation, 1);
    layout->addWidget(FDesignationPanel);

    FParamPages = new QTabWidget(page);
    FUsedPage = new QWidget;
    auto* usedLayout = new QVBoxLayout(FUsedPage);
    usedLayout->setContentsMargins(0, 0, 0, 0);
    FUsedSplitter = new QSplitter(Qt::Horizontal, FUsedPage);
    FUsedHost = new QWidget(FUsedSplitter);
    auto* hostLayout = new QVBoxLayout(FUsedHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    FPresentationPanel = new QWidget(FUsedSplitter);
    auto* presentationLayout = new QVBoxLayout(FPresentationPanel);
    presentationLayout->setContentsMargins(0, 0, 0, 0);
    FPresentationPanel->hide();
    FUsedSplitter->addWidget(FUsedHost);
    FUsedSplitter->addWidget(FPresentationPanel);
    FUsedSplitter->setStretchFactor(0, 1);
    usedLayout->addWidget(FUsedSplitter);
    FParamPages->addTab(FUsedPage, QString());

    FAllPage = new QWidget;
    auto* allLayout = new QVBoxLayout(FAllPage);
    allLayout->setContentsMargins(0, 0, 0, 0);
    FTLPartParam = new QTreeWidget(FAllPage);
    FTLPartParam->setObjectName(QStringLiteral("TLPartParam"));
    FTLPartParam->setColumnCount(3);
    FTLPartParam->setHeaderHidden(true);
    // The hidden column still matters: on a group row it holds the table's name and on the rows
    // below it the value, and SelectNodeInPT reads both.
    FTLPartParam->setColumnHidden(1, true);
    FTLPartParam->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keys reach the list widget itself and mouse presses reach its viewport, so eventFilter has
    // to watch both.
    FTLPartParam->installEventFilter(this);
    FSizeListViewport = FTLPartParam->viewport();
    FSizeListViewport->installEventFilter(this);
    allLayout->addWidget(FTLPartParam);
    FParamPages->addTab(FAllPage, QString());
    layout->addWidget(FParamPages, 1);

    connect(FTLPartParam, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        guarded(QStringLiteral("TLPartParamDblClick"), [this, item] { sizeListActivated(item); });
    });
    connect(FParamPages, &QTabWidget::currentChanged, this, [this] {
        guarded(QStringLiteral("pcParamsChange"), [this] {
            // Elements other than part classes have no used-sizes frame, and then there is nothing
            // to keep in step.
            if (!frFTUsedList)
                return;
            if (FParamPages->currentWidget() == FUsedPage) {
                TakeUsedRow();
                frFTUsedList->EnableDesignationUpdate();
            } else {
                frFTUsedList->DisableDesignationUpdate();
            }
        });
    });
}

TfrmParamTable* TfrmMain::KeptSizeWindow() const {
    return FPTForm;
}

QAbstractButton* TfrmMain::PartCodeButton() const {
    return FbtnPartCode;
}

QAbstractButton* TfrmMain::BigPreviewButton() const {
    return FtbBigPreview;
}

TAbstractPartNode* TfrmMain::chosenPart() const {
    return dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
}

// Styles rows by depth: groups are silver, rows at depth 2 are bold italic on grey, and an item
// with grandchildren is bold. At depth 1, a table with a single row and no free values gets silver
// text, because it leaves nothing to choose.
void TfrmMain::styleSizeList() {
    const QColor silver(192, 192, 192);
    for (QTreeWidgetItemIterator it(FTLPartParam); *it; ++it) {
        QTreeWidgetItem* item = *it;
        int depth = 0;
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            ++depth;
        bool grandchildren = false;
        for (int i = 0; i < item->childCount() && !grandchildren; ++i)
            grandchildren = item->child(i)->childCount() > 0;
        QFont font = FTLPartParam->font();
        font.setBold(grandchildren || depth == 2);
        font.setItalic(depth == 2);
        item->setFont(0, font);
        if (depth == 0)
            item->setBackground(0, silver);
        else if (depth == 2)
            item->setBackground(0, QColor(128, 128, 128));
        const auto* table = static_cast<const TParamTable*>(item->data(0, Qt::UserRole).value<void*>());
        if (depth == 1 && table && table->RowCount() == 1 && !table->HasFreeValues())
            for (int c = 0; c < FTLPartParam->columnCount(); ++c)
                item->setForeground(c, silver);
    }
}

// Finds the table's group by the stored pointer and rewrites its row. A table without a group in
// the list changes nothing.
void TfrmMain::FilltlParamsFromPT(TParamTable* table) {
    for (int i = 0; i < FTLPartParam->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = FTLPartParam->topLevelItem(i);
        if (group->data(0, Qt::UserRole).value<void*>() == table)
            sizelist::RefreshTableRow(group, table);
    }
}

void TfrmMain::sizeListActivated(QTreeWidgetItem* item) {
    auto* table = item ? static_cast<TParamTable*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
    if (table)
        CreatePT2(false, table);
}

// Shows the sizes of the chosen node, so TryToInstantize must have succeeded before. For a part
// class it builds the used-sizes frame and picks the tab: the used sizes if there are any and the
// given location is among them, otherwise all sizes. An empty location means no row has to match.
void TfrmMain::ShowParamsPanel(const QString& location) {
    if (!fVXSystemState->TestMode()) {
        FRightStack->setCurrentWidget(FLowerSplitter);
        FPages->setCurrentIndex(1);
    }
    FtbFind->setChecked(false);
    FtbLastInserted->setChecked(false);
    FbtnPick->setEnabled(true);
    mExport->setEnabled(true);
    FmInsert->setEnabled(true);
    TAbstractPartNode* part = chosenPart();
    const bool partClass = part && part->NodeType() == nodetype::PartClass;
    // Enabling and switching tabs here would run the page-change handler and take a row from a
    // frame that is still being set up.
    const QSignalBlocker block(FParamPages);
    FParamPages->setTabEnabled(0, partClass);
    // The frames describe the chosen node only.
    freeParamFrames();
    if (!partClass || !part->InstanceHolder()) {
        FParamPages->setCurrentWidget(FAllPage);
        return;
    }
    const TWaitCursor wait;
    int count = 0;
    try {
        count = TContent::GetUsageListCount(part, *fVXSystemState);
        frFTUsedList = TfrFilteredTable::CreateFrame(FUsedHost, fVXSystemState);
        FUsedHost->layout()->addWidget(frFTUsedList);
        connect(frFTUsedList, &TfrFilteredTable::SelectionChange, this, [this] {
            guarded(QStringLiteral("frFTUsedListSelectionChange"), [this] { TakeUsedRow(); });
        });
        connect(frFTUsedList, &TfrFilteredTable::RowDblClick, this, [this] {
            guarded(QStringLiteral("frFTUsedListRowDblClick"), [this] {
                TakeUsedRow();
                if (fVXSystemState->CanInsert())
                    Pick();
            });
        });
        frFTUsedList->Init(part, part->FT(), count);
    } catch (const std::exception& e) {
        LogErrorTo(QStringLiteral("ERROR IN ShowParamsPanel: ") + ExceptionMessage(e));
        // Without a usable count the page falls back to the full size list.
        count = 0;
    }
    BuildPresentationTable(count);
    bool usedShown = count > 0;
    if (count > 0 && !location.isEmpty() && frFTUsedList) {
        // The sizes go into the holder first; its short location is then the key for the row in
        // the used list.
        FillParamsAccordingToLocation(location, part, true);
        usedShown = frFTUsedList->SelectNodeWithLocation(part->InstanceHolder()->ShortLocation());
    }
    FParamPages->setCurrentWidget(usedShown ? FUsedPage : FAllPage);
    if (frFTUsedList) {
        if (usedShown)
            frFTUsedList->EnableDesignationUpdate();
        else
            frFTUsedList->DisableDesignationUpdate();
    }
}

// Replaces the presentation table beside the used sizes. It appears only when used sizes exist and
// the table has more than one row, since a single row offers no choice.
void TfrmMain::BuildPresentationTable(int count) {
    delete frPTPresentationParams;
    frPTPresentationParams = nullptr;
    TAbstractPartNode* part = chosenPart();
    TParamTable* presentation =
        part && part->InstanceHolder() ? part->InstanceHolder()->GetPresentationPT() : nullptr;
    const bool showPresentation = count > 0 && presentation && presentation->RowCount() > 1;
    if (showPresentation) {
        frPTPresentationParams = TfrParamTable::CreateFrame(FPresentationPanel, fVXSystemState);
        FPresentationPanel->layout()->addWidget(frPTPresentationParams);
        frPTPresentationParams->Init(presentation, false, {});
        frPTPresentationParams->lbTotal->hide();
        connect(frPTPresentationParams, &TfrParamTable::SelectionChanged, this, [this] {
            guarded(QStringLiteral("frPTPresentationParamsSelectionChange"), [this] {
                // A changed presentation alters the size list row and the preview; the derived
                // values are not fetched again.
                if (!frPTPresentationParams->SetPartParamsFromSelectedRow())
                    return;
                FilltlParamsFromPT(frPTPresentationParams->GetPT());
                RefreshPreview();
            });
        });
    }
    FPresentationPanel->setVisible(showPresentation);
}

// The pointers are reset because other methods test them to learn whether a frame exists. The
// frames describe one part, so they go when another is shown and before the content is cleared.
void TfrmMain::freeParamFrames() {
    delete frPTPresentationParams;
    frPTPresentationParams = nullptr;
    delete frFTUsedList;
    frFTUsedList = nullptr;
    FPresentationPanel->hide();
}

// Makes the selected used row the part's current size. The row sets the attributes, the derived
// values follow, and the tables' selected rows are then matched to the attributes so that the full
// size list shows the same size. It does nothing while the other tab is in front.
void TfrmMain::TakeUsedRow() {
    TAbstractPartNode* part = chosenPart();
    if (FParamPages->currentWidget() != FUsedPage || !part || !part->InstanceHolder() || !frFTUsedList)
        return;
    if (!frFTUsedList->SetPartParamsFromSelectedRow())
        return;
    ReGetDerivedAndPreview(part);
    TInstanceHolder* holder = part->InstanceHolder();
    holder->SetPTSelectedRowFromAttrs();
    for (int i = 0; i < holder->PTCount(); ++i)
        FilltlParamsFromPT(holder->GetPTI(i));
    holder->SetZvezdecToFilters();
}

// Writes the location's sizes into the part and refreshes each group of the size list. If the
// location does not apply, the tree's selected node is instantized again, so the part does not
// stay with half-restored sizes.
bool TfrmMain::FillParamsAccordingToLocation(const QString& location, TAbstractNode* node,
                                             bool clearFilters) {
    auto* part = dynamic_cast<TAbstractPartNode*>(node);
    if (!part || !TContent::FillParamsFromLocation(part, *fVXSystemState, location)) {
        TryToInstantize(nullptr);
        return false;
    }
    TInstanceHolder* holder = part->InstanceHolder();
    if (!holder)
        return false;
    for (int i = 0; i < holder->PTCount(); ++i)
        FilltlParamsFromPT(holder->GetPTI(i));
    if (clearFilters)
        holder->SetZvezdecToFilters();
    return true;
}

// Offers the sizes last applied for this element and document kind. Without any, a drawing starts
// with the front view and other documents keep the defaults. An error is logged and the element
// stays open with the sizes it has.
void TfrmMain::FillParamsAccordingToLastLocations() {
    TAbstractNode* node = firstSelectedNode();
    if (!node)
        return;
    QString location;
    try {
        location = TLastAppliedParams::GetLastLocation(fVXSystemState->DocumentID(), node->OID());
        if (!location.isEmpty())
            FillParamsAccordingToLocation(location, node, true);
        else if (fVXSystemState->DocumentID() == QLatin1String("2D"))
            SetFrontView(node);
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN FillParamsAccordingToLastLocations(") + location +
                   QStringLiteral("): ") + ExceptionMessage(e));
    }
}

// Sets the view attribute to the front view, then brings the table rows and the list into step
// with it. False means the part has no display table.
bool TfrmMain::SetFrontView(TAbstractNode* node) {
    auto* part = dynamic_cast<TAbstractPartNode*>(node);
    TInstanceHolder* holder = part ? part->InstanceHolder() : nullptr;
    TParamTable* view = holder ? holder->GetPT(QStringLiteral("Отображение")) : nullptr;
    if (!view)
        return false;
    for (int i = 0; i < holder->AttrCount(); ++i) {
        TAttribute* attribute = holder->GetAttribute(i);
        // The owner is compared too, as another table may have an attribute of the same name.
        if (attribute->OwnerPT() == view && attribute->InternalName() == QStringLiteral("Вид")) {
            attribute->SetValue(QStringLiteral("Спереди"));
            break;
        }
    }
    holder->SetPTSelectedRowFromAttrs();
    FilltlParamsFromPT(view);
    holder->SetZvezdecToFilters();
    return true;
}

// Rebuilds a row from the texts shown in the size list and selects the table row with the same
// hash. Columns are matched by translated name because their order in the list can be changed.
// When no row matches, the table keeps its previous selection.
bool TfrmMain::SelectNodeInPT(TParamTable* table) {
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < FTLPartParam->topLevelItemCount() && !group; ++i)
        if (FTLPartParam->topLevelItem(i)->text(1) == table->OrtName())
            group = FTLPartParam->topLevelItem(i);
    if (!group)
        return false;
    TPTRow built(group->childCount());
    for (int c = 0; c < table->ColCount(); ++c) {
        const QString shown = TranslateDataText(table->GetColName(c));
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->text(0) == shown && c < built.ColCount())
                built.SetValue(c, group->child(i)->text(1));
    }
    for (int r = 0; r < table->RowCount(); ++r)
        if (table->GetRow(r)->Hash() == built.Hash()) {
            table->SetSelectedRow(table->GetRow(r));
            return true;
        }
    return false;
}

// All tables get their selected row first; only then are the attributes taken from them in one
// step.
bool TfrmMain::FillPartParamsFromTL() {
    TAbstractPartNode* part = chosenPart();
    if (!part || !part->KeyArguments() || !part->InstanceHolder())
        return false;
    TInstanceHolder* holder = part->InstanceHolder();
    for (int i = 0; i < holder->PTCount(); ++i)
        SelectNodeInPT(holder->GetPTI(i));
    holder->SetAttrsFromPT();
    return true;
}

// Runs the size window for one table and takes over or undoes its result. After a measurement the
// kept window is used again with the measured value, and the table argument is replaced by that
// window's own. Otherwise a new window is made through the form manager.
void TfrmMain::CreatePT2(bool afterMeasure, TParamTable* table) {
    TAbstractPartNode* part = chosenPart();
    auto* forms = dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get());
    if (!part || !part->InstanceHolder() || !forms)
        return;
    TfrmParamTable* dialog = nullptr;
    if (afterMeasure) {
        dialog = FPTForm;
        if (!dialog)
            return;
        table = dialog->GetPT();
        const QString measured = mainform::TagText(FParametr, QStringLiteral("MEASURE"));
        dialog->edMeasureValue->setText(measured);
        dialog->edMeasureValueAction->setVisible(!measured.isEmpty());
    } else {
        if (!table)
            return;
        freeKeptSizeWindow();
        table->GenerateTable();
        forms->CreatePTForm(*fVXSystemState);
        dialog = forms->PTForm;
        FPTForm = dialog;
        dialog->AssignPT(table, fVXSystemState, {});
        SelectNodeInPT(table);
        dialog->FillTableFromPT();
        dialog->Frame()->ApplyStoredOrder();
    }
    if (!table)
        return;
    TInstanceHolder* holder = part->InstanceHolder();
    // The location before the dialog serves twice: comparing with it shows whether the size
    // changed, and it restores the old size after a cancel.
    const QString noted = holder->GetNewLocation();
    const int result = dialog->exec();
    // Writes the window's row to the holder whatever the answer was, so the cancel branch below
    // has to set the old location again.
    table->SetParamsToIH();
    switch (result) {
    case TfrmParamTable::mrMeasure:
        break; // the window closes for the measurement at the timer's next tick
    case TfrmParamTable::mrDoubleClick:
    case TfrmParamTable::mrApply:
    case 44:
        if (QTreeWidgetItem* item = findTreeItem(part))
            DMnvTrees().SetItemNode(item, part);
        if (TfrParamTable* frame = FPTForm ? FPTForm->Frame() : nullptr)
            TAttributeSequenceManager::ChangeAttrSequence(table->OrtName(), part->OID(), *frame->Grid(),
                                                          *table);
        TAttributeSequenceManager::SetAttrSequence(part->OID(), FTLPartParam);
        if (holder->GetNewLocation() != noted) {
            TContent::FillParamsFromLocation(part, *fVXSystemState, holder->GetNewLocation());
            holder->SetZvezdecToFilters();
        }
        freeKeptSizeWindow();
        break;
    default:
        // Cancelled: the noted sizes are put back, after which the comparison at the end finds
        // nothing to refresh.
        if (holder->GetNewLocation() != noted) {
            TContent::FillParamsFromLocation(part, *fVXSystemState, noted);
            holder->SetZvezdecToFilters();
        }
        freeKeptSizeWindow();
        break;
    }
    if (holder->GetNewLocation() != noted) {
        ReGetDerivedAndPreview(part);
        FilltlParamsFromPT(table);
    }
}

// A window registered with the form manager is freed through it, so that the manager does not keep
// a pointer to a deleted window; any other is deleted directly.
void TfrmMain::freeKeptSizeWindow() {
    if (!FPTForm)
        return;
    auto* forms = fVXSystemState ? dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get()) : nullptr;
    if (forms && forms->PTForm == FPTForm.data())
        forms->FreePTForm();
    else
        delete FPTForm.data();
    FPTForm.clear();
}

// Handles both halves of a measurement. Before it, the window closes with accept so that the CAD
// system can measure. After it, the size window opens again, from the configurator if its page is
// shown. Commands other than a measurement are ignored.
void TfrmMain::MeasureCheck() {
    if (!mainform::IsMeasureCommand(FCommand))
        return;
    if (!FIsAfterMeasure) {
        FAfterMeasureRecoveryTimer.stop();
        accept();
        return;
    }
    // Cleared before the size window opens: its exec runs an event loop in which this timer can
    // fire again, and the command would otherwise be handled twice.
    FCommand = 0;
    setResult(0);
    auto* forms = dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get());
    if (FRightStack->currentWidget() == FFXCConfigPage && forms && forms->frFXCConfig) {
        forms->frFXCConfig->ShowPT(FPTForm ? FPTForm->GetPT() : nullptr, true);
        return;
    }
    CreatePT2(true, nullptr);
}

// accept and reject both end here, so the cleanup covers every way the dialog finishes.
void TfrmMain::done(int result) {
    StopSelfTest(); // a running self-test ends first
    // Closing for a measurement keeps the size window for the way back.
    if (result != QDialog::Accepted || !mainform::IsMeasureCommand(FCommand))
        freeKeptSizeWindow();
    QDialog::done(result);
}

void TfrmMain::SetBigPreview(bool big) {
    SetLowerPanelHeight(big ? 413 : 285);
    SetPreviewWidth(big ? 393 : 265);
    // The method is both the button's toggled handler and a call of its own; the blocked signal
    // keeps setting the check mark from starting it again.
    const QSignalBlocker block(FtbBigPreview);
    FtbBigPreview->setChecked(big);
}

void TfrmMain::derivedSelectionChanged() {
    FlbInternalName->hide();
    const auto selected = FDerived->selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
    const auto* attribute =
        item ? static_cast<TAttribute*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
    // A selected row without an attribute is the part code row, the only one whose value can be
    // edited.
    FbtnPartCode->setVisible(item && !attribute);
    FlbInternalName->setText(attribute ? attribute->InternalName() : item ? item->text(0) : QString());
}

// Lets the user enter or change the code of the current size. A part without a code is offered the
// default one. A cancelled dialog changes nothing, and an error from storing is shown without
// touching the displayed values.
void TfrmMain::EditPartCode() {
    TAbstractPartNode* part = chosenPart();
    if (!part || !part->InstanceHolder())
        return;
    // The code belongs to one size, so the row selected in the used list is made current first.
    if (FParamPages->currentWidget() == FUsedPage)
        TakeUsedRow();
    TInstanceHolder* holder = part->InstanceHolder();
    QString code = part->GetPartCode(*fVXSystemState);
    const bool hasCode = !code.isEmpty();
    if (!hasCode)
        code = part->GetPartCodeDefault();
    const QString prompt =
        (hasCode ? tr_("Отредактируйте код изделия\r\n[%1]:") : tr_("Введите код для изделия\r\n[%1]:"))
            .arg(holder->Designation());
    const QString caption = hasCode ? tr_("Редактирование кода изделия") : tr_("Ввод кода изделия");
    if (!InputTextDialog(caption, prompt,
                         tr_("Код изделия может состоять из букв, цифр и знаков «-», «,», «.», «/», «\\»"),
                         code))
        return;
    const QString error = part->SetPartCode(code, *fVXSystemState);
    if (!error.isEmpty()) {
        ShowMessageDialog(QStringLiteral("Библиотека Nuvrel"), TranslateInterfaceText(error),
                          TMsgDlgType::mtError, mb::OK, 0);
        return;
    }
    // Reads the code back, so the window shows what was stored and not what was typed.
    const QString stored = part->GetPartCode(*fVXSystemState);
    for (QTreeWidgetItemIterator it(FDerived); *it; ++it)
        if (!(*it)->data(0, Qt::UserRole).value<void*>())
            (*it)->setText(1, stored.isEmpty() ? tr_("<Код не задан>") : stored);
    // Updates the one row of the used list instead of building the whole frame again.
    if (frFTUsedList)
        frFTUsedList->UpdatePartCode(holder->GetShortLocation(), stored);
}

// A null node means the tree's selection. The preview is refreshed even when the derived values
// fail, while the result speaks only of the values.
bool TfrmMain::ReGetDerivedAndPreview(TAbstractNode* node) {
    if (!node)
        node = firstSelectedNode();
    const bool result = DoGetDerived(node);
    RefreshPreview();
    return result;
}

// Fetches the drawing or model only while its page is in front; on the other page the 3D viewer is
// released.
void TfrmMain::RefreshPreview() {
    if (FPreviewPages->currentIndex() == 1)
        LoadPreview();
    else
        DoneViewer();
}

// Requests the preview file of the chosen element in the form the document needs, a model or a
// picture, and hands the file to the matching callback when it arrives.
void TfrmMain::LoadPreview() {
    if (!fVXSystemState || !FInstantizedNode)
        return;
    const TWaitCursor wait;
    if (!FPreviewGetter)
        FPreviewGetter = std::make_unique<TPreviewGetter>();
    // One getter serves the whole window, so an earlier request has to finish first. Events are
    // handled meanwhile, which keeps the window responsive.
    while (FPreviewGetter->StillWorks())
        QApplication::processEvents();
    if (fVXSystemState->DocumentID() == QLatin1String("3DSolid"))
        FPreviewGetter->GetFilePath(FInstantizedNode->OID(), QStringLiteral("WRL"), *fVXSystemState,
                                    [this](const QString& file) { Set3DPreview(file); });
    else
        FPreviewGetter->GetFilePath(FInstantizedNode->OID(), QStringLiteral("PREVPNG"), *fVXSystemState,
                                    [this](const QString& file) { Set2DPreview(file); });
}

void TfrmMain::Set2DPreview(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        LogErrorTo(QStringLiteral("Set2dPreview(") + fileName + QStringLiteral("). File does not exists."));
        return;
    }
    QString error;
    if (!loadPicture(FPicture, fileName, error))
        LogFatalTo(QStringLiteral("ERROR IN Set2Preview(") + fileName + QStringLiteral("): ") + error);
}

// The viewer is made at first use and kept until DoneViewer, so repeated calls cost nothing.
void TfrmMain::InitViewer() {
    if (FViewer)
        return;
    FViewer = std::make_unique<TOGLViewer>();
    FViewer->Init(FPaintBox, FPaintBox->width(), FPaintBox->height());
    // The paint box handles the mouse; the drawing widget only shows the scene.
    if (QWidget* surface = FViewer->Surface())
        surface->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TfrmMain::DoneViewer() {
    FViewer.reset();
    // A drag that was under way must not carry on into the next viewer.
    FDragging = false;
}

// Empties the scene before looking at the file, so a missing model shows an empty box and not the
// previous element. A file that fails to load is logged, and the scene is drawn as it stands.
void TfrmMain::Set3DPreview(const QString& fileName) {
    InitViewer();
    FViewer->Clear();
    FViewer->DrawScene();
    FViewer->Resize(FPaintBox->width(), FPaintBox->height());
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    try {
        FViewer->LoadVRMLFromFile(fileName);
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN Set3DPreview(") + fileName + QStringLiteral("): ") +
                   ExceptionMessage(e));
    }
    {
        // A new model starts at the fitted scale; moving the bar with signals on would apply a
        // zoom to it.
        const QSignalBlocker block(FZoomBar);
        FZoomBar->setValue(25);
    }
    FViewer->DrawScene();
}

bool TfrmMain::GetPic(const QString& fileName) {
    if (HidePictures || (fVXSystemState && fVXSystemState->TestMode()))
        return false;
    // Cleared before the file is checked, so that an element without a picture does not show the
    // previous one's.
    FPartPicture->clear();
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return false;
    QString error;
    if (loadPicture(FPartPicture, fileName, error))
        return true;
    LogFatalTo(QStringLiteral("ERROR IN GetPic[") + fileName + QStringLiteral("]: ") + error);
    return false;
}

// Serves several watched widgets in turn: dragging in the tree and list, keys, the configurator
// page, the size list and the 3D paint box. Returning true consumes an event; what is not consumed
// goes on to the dialog's own filter.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FTree->viewport() && treeDragEvent(event))
        return true;
    if (watched == FmainList->viewport() && listDragEvent(event))
        return true;
    if (treeListKeyEvent(watched, event))
        return true;
    if (watched == FFXCConfigPage) {
        // Changing the stack's page shows and hides the page as well. The comparison with the
        // current widget stops those events from switching again.
        if (event->type() == QEvent::ShowToParent && FRightStack->currentWidget() != FFXCConfigPage)
            FRightStack->setCurrentWidget(FFXCConfigPage);
        else if (event->type() == QEvent::HideToParent && FRightStack->currentWidget() == FFXCConfigPage)
            FRightStack->setCurrentWidget(FLowerSplitter);
        return QDialog::eventFilter(watched, event);
    }
    if (watched == FTLPartParam && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QTreeWidgetItem* item = FTLPartParam->currentItem();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && item) {
            guarded(QStringLiteral("TLPartParamKeyDown"), [this, item] { sizeListActivated(item); });
            return true;
        }
        if (key->matches(QKeySequence::Copy) && item) {
            // Copies the row's name and its shown value, separated by a carriage return; the
            // hidden column 1 is left out.
            QApplication::clipboard()->setText(item->text(0) + '\r' + item->text(2));
            return true;
        }
    }
    if (watched == FSizeListViewport && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = FTLPartParam->itemAt(mouse->position().toPoint());
        // Opens the table of a row that is already selected. The press is consumed, as a control
        // click would otherwise change the selection.
        if ((mouse->modifiers() & Qt::ControlModifier) && item && item->isSelected()) {
            guarded(QStringLiteral("TLPartParamClick"), [this, item] { sizeListActivated(item); });
            return true;
        }
    }
    if (watched != FPaintBox)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // The left button turns the model and needs a starting point; the right button moves it by
        // the step from FLastMouse.
        if (mouse->button() == Qt::LeftButton && FViewer)
            FViewer->BeginRotate(at.x(), at.y());
        FLastMouse = at;
        FDragging = true;
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (FDragging && FViewer) {
            if (mouse->buttons() & Qt::LeftButton)
                FViewer->Rotate(at.x(), at.y());
            else if (mouse->buttons() & Qt::RightButton)
                FViewer->Move(FLastMouse.x(), FLastMouse.y(), at.x(), at.y());
        }
        // Updated on every move, so the next shift covers only the distance since this one.
        FLastMouse = at;
        break;
    }
    // Leaving the box ends a drag as releasing the button does, since the release may then happen
    // elsewhere.
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
        FDragging = false;
        break;
    case QEvent::Resize:
        if (FViewer)
            FViewer->Resize(FPaintBox->width(), FPaintBox->height());
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
