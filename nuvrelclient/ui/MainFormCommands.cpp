// The selection window's commands: favourites, fastener-connection sets, usage settings, the outside
// documents, export, and the enabling of the node-bound commands by the tree's selection.
#include "nuvrelclient/core/Banner.h"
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
#include "nuvrelclient/ui/ExtraPropsDialogs.h"
#include "nuvrelclient/ui/FXCConfigFrame.h"
#include "nuvrelclient/ui/FilteredTableFrame.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/ui/MultiUsageAdd.h"
#include "nuvrelclient/ui/OutsideDocs.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "nuvrelclient/ui/trees/ClassificationEditor.h"
#include "nuvrelclient/ui/trees/ItemSelector.h"
#include "nuvrelclient/ui/trees/SearchFrame.h"
#include "nuvrelclient/ui/trees/TreesModule.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The Russian literal is itself the key of the translation, so changing a text in this file also
// cuts it off from its translations. Messages put together from several pieces have each piece
// translated on its own.
QString tr_(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

// Shown as it stands, without tr_. The questions in DeleteFavNode and ClearUsageSettings carry it;
// the other message boxes here take Caption().
const QString MainCaption = QStringLiteral("Библиотека Nuvrel");

bool isFavoriteType(int t) {
    return t == nodetype::Favorite || t == nodetype::FavoriteFolder;
}

// The extension with its dot ("" when none), as the file-format table spells extensions.
QString dottedSuffix(const QString& file) {
    // The folders are cut off first, so a dot in a folder name is not taken for an extension:
    // "v1.2/part" gives "", "v1.2/part.frw" gives ".frw". It also works on a filter pattern:
    // "*.dxf" gives ".dxf". The letter case is kept.
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot);
}

// Whether the file lies inside the folder (both resolved, links followed).
bool liesUnder(const QString& file, const QString& folder) {
    // canonicalFilePath is empty for a path that does not exist, so a missing file or folder
    // counts as not inside.
    const QString f = QFileInfo(file).canonicalFilePath();
    const QString d = QFileInfo(folder).canonicalFilePath();
    // The slash after the folder keeps a neighbour with the same beginning out: "/vault2/a.m3d"
    // does not lie under "/vault".
    return !f.isEmpty() && !d.isEmpty() && f.startsWith(QDir(d).absolutePath() + '/');
}

} // namespace

namespace mainform {

// Works from its arguments alone, without touching a widget; SetControlsEnability gathers them and
// applies the result. The type is that of the first selected node, while the count covers the
// whole selection. With nothing selected the states go back as constructed.
CommandStates EnabledCommands(int selectedCount, int t, bool favoritesRoot, bool userCanChangeFXC,
                              bool perlaxAvailable) {
    CommandStates s;
    if (selectedCount <= 0)
        return s;
    s.nodeBound = true;
    // The three ways to add a favourite follow different rules. The pop-up item looks at the
    // count, the menu item at the type, the button at both. With two part classes selected the
    // menu item alone is on; with one favourite selected the pop-up item alone is on.
    s.addToFavPopup = selectedCount == 1;
    s.addToFavMenu = !isFavoriteType(t);
    s.addToFavButton = !isFavoriteType(t) && selectedCount == 1;
    if (t == nodetype::FXCSet || t == nodetype::FXCFolder || t == nodetype::FXCContainer) {
        // A folder offers creating and refreshing, a set offers editing. A container enters this
        // branch too but matches neither comparison, so all five states come out false for it.
        s.createFXC = s.refreshFXC = t == nodetype::FXCFolder;
        s.editFXC = t == nodetype::FXCSet;
        // Renaming and deleting a set also need the user's right to change sets; editing above
        // does not depend on it.
        s.renameFXC = s.deleteFXC = t == nodetype::FXCSet && userCanChangeFXC;
    }
    if (isFavoriteType(t)) {
        s.favGoto = t == nodetype::Favorite;
        s.favAddFolder = t == nodetype::FavoriteFolder;
        // The root of the favourites can be neither renamed nor deleted; RenameFavNode and
        // DeleteFavNode test the same rule again before they act.
        s.favRename = s.favDelete = !favoritesRoot;
    }
    s.perlax = perlaxAvailable && (t == nodetype::PartClass || t == nodetype::KTEClass);
    s.limits = t == nodetype::PartClass;
    return s;
}

// Builds caption and pattern pairs separated by bars. The order of the pairs matters, because the
// user's choice comes back as a position and ExportTargetFile looks the pattern up by it. The last
// pair is translated as a whole, pattern included, so a translation has to keep the bar and the
// pattern.
QString ExportFilterText(bool solid, bool assembly) {
    if (!solid)
        return QStringLiteral("AutoCAD DXF (*.dxf)|*.dxf|BMP (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|") +
               tr_("Teskar-Фрагменты (*.frw)|*.frw");
    return QStringLiteral("STEP AP203 (*.step)|*.step|VRML (*.wrl)|*.wrl|ACIS (*.sat)|*.sat|Parasolid "
                          "(*.x_t)|*.x_t|IGES (*.igs)|*.igs|STL (*.stl)|*.stl|") +
           (assembly ? tr_("Teskar-Сборки (*.a3d)|*.a3d") : tr_("Teskar-Детали (*.m3d)|*.m3d"));
}

QString FileChooserFilter(const QString& filterText) {
    // The words at even positions are captions and those at odd positions patterns. Qt wants the
    // captions alone, joined by ";;": "BMP (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg" becomes "BMP
    // (*.bmp);;JPEG (*.jpg)". The order is kept, so a caption's place still leads back to its
    // pattern.
    const QStringList words = filterText.split('|');
    QStringList names;
    for (int i = 0; i < words.size(); i += 2)
        names << words[i];
    return names.join(QStringLiteral(";;"));
}

QString ExportTargetFile(const QString& chosen, const QString& filterText, int filterIndex) {
    // filterIndex counts from 1, so the pattern of pair i is word 2i-1: for the flat formats index
    // 2 gives word 3, "*.bmp". An index outside the text gives an empty pattern, and the chosen
    // name then stays as it is.
    const QString pattern = filterText.split('|').value(2 * filterIndex - 1);
    const QString extension = dottedSuffix(pattern);
    // The extension is appended, not swapped in, because a designation may contain dots itself:
    // "M10.5" with the DXF filter becomes "M10.5.dxf", not "M10.dxf".
    if (extension.isEmpty() || dottedSuffix(chosen) == extension)
        return chosen;
    return chosen + extension;
}

// Takes the extension with its dot, as dottedSuffix gives it, and compares it exactly, case
// included. The first matching row wins; an extension not in the table gives an empty string.
QString FileFormatOfExtension(const QString& extension) {
    for (const TFileFormatInfo& f : FileFormats)
        if (QString::fromLatin1(f.Extension) == extension)
            return QString::fromLatin1(f.Name);
    return {};
}

// Returns the error text, which is empty both on success and when the user declines; cancelled
// tells these two apart. askNonEmpty is called for an assembly whose target folder already holds
// something, and not otherwise.
QString CopyExportedMethod(const QString& methodFile, const QString& target, const QString& vault,
                           const std::function<bool()>& askNonEmpty, bool& cancelled) {
    cancelled = false;
    // The method comes from the server's reply: only what lies in the data vault is copied out.
    if (!liesUnder(methodFile, vault))
        return tr_("Файл модели находится вне хранилища данных: ") + methodFile;
    const QFileInfo targetInfo(target);
    // A target that is not an a3d is a single file and is copied directly under its new name. An
    // assembly needs its part files beside it, so below the whole source folder is copied.
    if (targetInfo.suffix().compare(QStringLiteral("a3d"), Qt::CaseInsensitive) != 0) {
        // QFile::copy refuses to overwrite, so an existing target has to go first.
        if (QFile::exists(target) && !QFile::remove(target))
            return tr_("Не удалось заменить файл ") + target;
        if (!QFile::copy(methodFile, target))
            return tr_("Не удалось скопировать файл ") + methodFile + tr_(" в ") + target;
        return {};
    }
    const QDir targetDir = targetInfo.absoluteDir();
    // Hidden and system entries count as content too. A folder that does not exist yet lists as
    // empty, so no question is asked for it.
    if (!targetDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
             .isEmpty() &&
        !askNonEmpty()) {
        cancelled = true;
        return {};
    }
    const QString sourceDir = QFileInfo(methodFile).absolutePath();
    if (!CopyFolderFiles(sourceDir, targetDir.absolutePath(), true, true))
        return tr_("Не удалось скопировать папку сборки ") + sourceDir + tr_(" в ") +
               targetDir.absolutePath();
    // After the folder copy the assembly still has its vault name. With source "asm.a3d" and
    // target "out/M10.a3d" it now lies at "out/asm.a3d" and is renamed to "out/M10.a3d" below.
    const QString copied = targetDir.absoluteFilePath(QFileInfo(methodFile).fileName());
    // The result is not tested, so an assembly without such a companion file is no error.
    QFile::remove(copied + QStringLiteral(".dat"));
    // When the user kept the vault name the copy is already the target. Without this return the
    // next step would delete the file just copied.
    if (QFileInfo(copied).absoluteFilePath() == targetInfo.absoluteFilePath())
        return {};
    // Like the copy, QFile::rename does not replace an existing file.
    if (QFile::exists(target) && !QFile::remove(target))
        return tr_("Не удалось заменить файл ") + target;
    if (!QFile::rename(copied, target))
        return tr_("Не удалось переименовать файл ") + copied + tr_(" в ") + target;
    return {};
}

} // namespace mainform

// The search goes through all levels of children, so it also finds the pop-up's actions, whose
// parent is the menu and not the form. An unknown name gives null. The object names set in
// buildCommands are therefore keys and must match the names used elsewhere in this file.
QAction* TfrmMain::CommandAction(const QString& name) const {
    return findChild<QAction*>(name);
}

// Creates the actions first, then connects them. The order matters for the pop-up: its actions are
// fetched by name, so the menu has to be filled before popupAction is used.
void TfrmMain::buildCommands() {
    // One action per command; a button, a menu item and a pop-up item of the same command are enabled
    // apart, so each is an action of its own.
    auto make = [this](const char* name, const char* text, const QString& shortcut = {}) {
        auto* a = new QAction(tr_(text), this);
        // This name is the one by which CommandAction, and through it SetControlsEnability, finds
        // the action.
        a->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the form itself gives its shortcut a widget to work through,
        // whether or not a menu or tool bar also shows it.
        addAction(a);
        return a;
    };
    // Connects an action so that its work runs through guarded under the given operation name. The
    // work is captured by value, since the connection outlives this call.
    auto run = [this](QAction* a, const char* operation, std::function<void()> work) {
        connect(a, &QAction::triggered, this,
                [this, operation, work] { guarded(QString::fromLatin1(operation), work); });
    };
    // These three actions exist already as members, so they just get their names here and do not
    // go through make.
    mExport->setObjectName(QStringLiteral("mExport"));
    mAbout->setObjectName(QStringLiteral("mAbout"));
    mHelpContent->setObjectName(QStringLiteral("mHelpContent"));
    run(mExport, "ExportToAnyFormat", [this] { ExportToAnyFormat(); });
    run(mAbout, "CreateAbout", [this] { CreateAbout(); });
    run(mHelpContent, "Help", [] { HelpRouter().DisplayHelpByContext(7); });
    connect(FbtnHelp, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("Help"), [] { HelpRouter().DisplayHelpByContext(7); }); });

    // Menu items.
    QAction* mPerlax = make("mPerlax", "Найти в системе нормативных документов", QStringLiteral("Ctrl+T"));
    QAction* mAddToFav = make("mAddToFav", "Добавить в избранное", QStringLiteral("Ctrl+D"));
    QAction* mExtraProp = make("mExtraProp", "Передаваемые свойства...", QStringLiteral("Ctrl+P"));
    QAction* mClassification =
        make("mShowClassificationEditForm", "Настройка применяемости", QStringLiteral("Ctrl+Alt+C"));
    QAction* mLimits =
        make("mShowLimitsListEditForm", "Ограничительный перечень", QStringLiteral("Ctrl+Alt+R"));
    QAction* mClearBanList = make("mClearBanList", "Удалить настройки применяемости");
    QAction* mShowBanned = make("mShowBanned", "Показывать запрещённые изделия");
    // Qt flips the check mark before it emits triggered, so ShowBannedClick reads the new state
    // and has to take it back if the user declines.
    mShowBanned->setCheckable(true);
    QAction* mDocID2D = make("mDocID2D", "2D");
    QAction* mDocID3D = make("mDocID3D", "3D");
    // Both start hidden, though they are connected further down like the other commands.
    mDocID2D->setVisible(false);
    mDocID3D->setVisible(false);
    // Inserting before mExit keeps the exit command below both items.
    MFile->insertAction(mExit, mPerlax);
    MFile->insertAction(mExit, mAddToFav);
    MService->addAction(mExtraProp);
    MService->addAction(mClassification);
    MService->addAction(mLimits);
    MService->addAction(mClearBanList);
    MService->addAction(mShowBanned);
    MView->addAction(mDocID2D);
    MView->addAction(mDocID3D);

    // Tool buttons.
    QAction* tbExport = make("tbExport", "Экспорт");
    QAction* tbPerlax = make("tbPerlax", "Найти в системе нормативных документов");
    QAction* tbAddToFav = make("tbAddToFav", "Добавить в избранное");
    QAction* tbClassification = make("tbEditClassification", "Настройка применяемости");
    QAction* tbLimits = make("tbMultiAddToUsage", "Ограничительный перечень");
    QAction* tbAbout = make("tbAbout", "О программе...");
    QAction* tbHelp = make("tbHelp", "Справка");
    auto* mainTools = new QToolBar(this);
    mainTools->setObjectName(QStringLiteral("ToolBarMain"));
    for (QAction* a : {tbExport, tbPerlax, tbAddToFav})
        mainTools->addAction(a);
    mainTools->addSeparator()->setObjectName(QStringLiteral("UsageSeparator"));
    for (QAction* a : {tbClassification, tbLimits, tbAbout, tbHelp})
        mainTools->addAction(a);
    // Before the search buttons, in the tool row.
    for (int i = 0; layout() && i < layout()->count(); ++i)
        if (auto* row = qobject_cast<QBoxLayout*>(layout()->itemAt(i)->layout());
            row && row->indexOf(FtbFind) >= 0)
            row->insertWidget(0, mainTools);
    QAction* tbFavGoto = make("tbFavGoto", "Перейти");
    QAction* tbFavAddFolder = make("tbFavAddFolder", "Создать папку");
    QAction* tbFavRename = make("tbFavRename", "Переименовать");
    QAction* tbFavDelete = make("tbFavDelete", "Удалить");
    for (QAction* a : {tbFavGoto, tbFavAddFolder, tbFavRename, tbFavDelete})
        ToolBarFavorite->addAction(a);
    QAction* tbCreateFXC = make("tbCreateFXC", "Создать комплект");
    QAction* tbEditFXC = make("tbEditFXC", "Редактировать комплект");
    QAction* tbRenameFXC = make("tbRenameFXC", "Переименовать комплект");
    QAction* tbRefreshFXC = make("tbRefreshFXC", "Обновить");
    QAction* tbDeleteFXC = make("tbDeleteFXC", "Удалить комплект");
    for (QAction* a : {tbCreateFXC, tbEditFXC, tbRenameFXC, tbRefreshFXC, tbDeleteFXC})
        ToolBarFXC->addAction(a);
    // The user-part commands are there without effect.
    const char* userParts[][2] = {
        {"tbAddUserModel", "Добавить модель"},   {"tbCreateUserFolder", "Создать папку"},
        {"tbRenameUserFolder", "Переименовать"}, {"tbEditUserNode", "Редактировать"},
        {"tbRefreshUser", "Обновить"},           {"tbDeleteUser", "Удалить"}};
    for (const auto& u : userParts)
        ToolBarUserParts->addAction(make(u[0], u[1]));

    // The item list's pop-up menu.
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("pmList"));
    const char* popupItems[][2] = {
        {"PM_Perlax", "Найти в системе нормативных документов"},
        {"PM_AddToFav", "Добавить в избранное"},
        {"PM_FavGoTo", "Перейти"},
        {"PM_FavAddFolder", "Создать папку"},
        {"PM_FavRename", "Переименовать"},
        {"PM_FavDelete", "Удалить"},
        {"PM_CreatConf", "Создать комплект"},
        {"PM_EditConf", "Редактировать комплект"},
        {"PM_RenameConf", "Переименовать комплект"},
        {"PM_RefreshFXC", "Обновить"},
        {"PM_DeleteConf", "Удалить комплект"},
        {"PM_CutNode", "Вырезать"},
        {"PM_PasteNode", "Вставить"},
        {"PM_AddUserModel", "Добавить модель"},
        {"PM_CreateUserFolder", "Создать папку"},
        {"PM_RenameUserFolder", "Переименовать"},
        {"PM_EditUserNode", "Редактировать"},
        {"PM_RefreshUser", "Обновить"},
        {"PM_DeleteUser", "Удалить"},
    };
    for (const auto& p : popupItems) {
        // The pop-up's items do not go through make: they belong to the menu and have no shortcut,
        // so a key is not claimed twice within the window.
        auto* a = new QAction(tr_(p[1]), popup);
        a->setObjectName(QString::fromLatin1(p[0]));
        popup->addAction(a);
    }
    FmainList->setContextMenuPolicy(Qt::CustomContextMenu);
    // An item view reports the click in the coordinates of its viewport, so the viewport, not the
    // list widget, does the mapping to the screen.
    connect(FmainList, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(FmainList->viewport()->mapToGlobal(at)); });
    auto popupAction = [this](const char* name) { return CommandAction(QString::fromLatin1(name)); };

    for (QAction* a : {mPerlax, tbPerlax, popupAction("PM_Perlax")})
        run(a, "ShowInPerlax", [this] { ShowInPerlax(); });
    for (QAction* a : {mAddToFav, tbAddToFav, popupAction("PM_AddToFav")})
        run(a, "AddToFavorite", [this] { AddToFavorite(); });
    run(mExtraProp, "ExtraProps", [this] {
        auto* forms = TGUIForms::Of(*fVXSystemState);
        forms->CreateExtraPropsForm();
        // The cast gives null when nothing is instantized or the node is not a part, and the
        // dialog is then opened with a null part node.
        auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
        forms->ExtraPropsForm->SetPartNode(part);
        forms->ExtraPropsForm->LoadExtraPropFile();
        forms->ExtraPropsForm->exec();
        forms->FreeExtraPropsForm();
    });
    for (QAction* a : {mClassification, tbClassification})
        run(a, "StartClassificationEdit", [this] { StartClassificationEdit(); });
    for (QAction* a : {mLimits, tbLimits})
        run(a, "CreateLimitsListEditForm", [this] { CreateLimitsListEditForm(); });
    run(mClearBanList, "ClearUsage", [this] { ClearUsageSettings(); });
    run(mShowBanned, "ShowBanned", [this] { ShowBannedClick(); });
    run(mDocID2D, "SetDocumentID", [this] { SetDocumentID(QStringLiteral("2D")); });
    // ExportToAnyFormat compares the document ID with this same string to decide whether it
    // exports a solid model, so the two spellings have to agree.
    run(mDocID3D, "SetDocumentID", [this] { SetDocumentID(QStringLiteral("3DSolid")); });
    run(tbExport, "ExportToAnyFormat", [this] { ExportToAnyFormat(); });
    run(tbAbout, "CreateAbout", [this] { CreateAbout(); });
    run(tbHelp, "Help", [] { HelpRouter().DisplayHelpByContext(7); });
    // The selected node is looked up inside the lambda, when the command is triggered, and not
    // while the connection is made.
    for (QAction* a : {tbFavGoto, popupAction("PM_FavGoTo")})
        run(a, "GoToFavElement", [this] { GoToFavElement(firstSelectedNode()); });
    for (QAction* a : {tbFavAddFolder, popupAction("PM_FavAddFolder")})
        run(a, "AddFavFolder", [this] { AddFavFolder(); });
    for (QAction* a : {tbFavRename, popupAction("PM_FavRename")})
        run(a, "RenameFavNode", [this] { RenameFavNode(firstSelectedNode()); });
    for (QAction* a : {tbFavDelete, popupAction("PM_FavDelete")})
        run(a, "DeleteFavNode", [this] { DeleteFavNode(); });
    for (QAction* a : {tbCreateFXC, popupAction("PM_CreatConf")})
        run(a, "createFXCConfig", [this] { createFXCConfig(); });
    for (QAction* a : {tbEditFXC, popupAction("PM_EditConf")})
        run(a, "EditFXCConfig", [this] { EditFXCConfig(firstSelectedNode()); });
    // Renaming a set takes the tree row instead of the node, because it reads and changes the
    // row's text. With no selection value(0) gives null, which RenameFXCNode tolerates.
    for (QAction* a : {tbRenameFXC, popupAction("PM_RenameConf")})
        run(a, "RenameFXCNode", [this] { RenameFXCNode(FTree->selectedItems().value(0)); });
    for (QAction* a : {tbRefreshFXC, popupAction("PM_RefreshFXC")})
        run(a, "refreshFXC", [this] { refreshFXC(); });
    for (QAction* a : {tbDeleteFXC, popupAction("PM_DeleteConf")})
        run(a, "DeleteFXCConfig", [this] { DeleteFXCConfig(); });

    run(popupAction("PM_CutNode"), "CutNode", [this] { CutNode(); });
    run(popupAction("PM_PasteNode"), "PasteNode", [this] { PasteAndRebuild(); });
    // Favourites move by dragging them in the tree.
    FTree->setAcceptDrops(true);
    FTree->setDragDropMode(QAbstractItemView::DragDrop);
    // The viewport of an item view receives its mouse and drag events, so the filter sits there
    // and not on the tree itself.
    FTree->viewport()->installEventFilter(this);

    // The configurator page has no "add to favourites".
    connect(FRightStack, &QStackedWidget::currentChanged, this,
            [this] { guarded(QStringLiteral("SetControlsEnability"), [this] { SetControlsEnability(); }); });
    connect(FTree, &QTreeWidget::itemSelectionChanged, this,
            [this] { guarded(QStringLiteral("SetControlsEnability"), [this] { SetControlsEnability(); }); });
    // No signal has come through the new connections yet, so the first states are set by hand.
    SetControlsEnability();
}

// The common ending of commands that change favourites, sets or usage. The states are recomputed
// explicitly, since a command such as a rename leaves the selection as it was and the tree then
// sends no signal.
void TfrmMain::refreshListForced() {
    SetList(true, ListPageWanted());
    SetControlsEnability();
}

// Turns the tree's selection into the arguments of EnabledCommands and spreads the result over the
// named actions. It runs on each selection change, on each page change and after commands that
// rebuild the list.
void TfrmMain::SetControlsEnability() {
    const QList<QTreeWidgetItem*> selected = FTree->selectedItems();
    const TAbstractNode* node = selected.isEmpty() ? nullptr : TDMnvTrees::NodeOf(selected.first());
    // A missing session or missing forms are tolerated here; the resetting of the search frame is
    // then skipped and the states are still set.
    auto* forms = fVXSystemState ? dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get()) : nullptr;
    if (node && forms && forms->frFind)
        forms->frFind->ResetDesPartTypes();
    // The availability is asked for just the two node types that can use the answer, so selecting
    // another node does not cause the query.
    const bool perlax =
        node && (node->NodeType() == nodetype::PartClass || node->NodeType() == nodetype::KTEClass)
            ? IsPerlaxAvailable()
            : false;
    // When the first selected row has no node behind it, the count is passed as 0, which switches
    // the node-bound commands off whatever number of rows is selected.
    const mainform::CommandStates s =
        mainform::EnabledCommands(node ? int(selected.size()) : 0, node ? node->NodeType() : 0,
                                  node && node->OID() == nodeid::FavoriteRoot, FUserCanChangeFXC, perlax);
    // A name without an action is skipped silently, so a misspelt name shows up as a command that
    // does not change its state.
    auto set = [this](std::initializer_list<const char*> names, bool enabled) {
        for (const char* name : names)
            if (QAction* a = CommandAction(QString::fromLatin1(name)))
                a->setEnabled(enabled);
    };
    // The fastener-connection page has no "add to favourites".
    const bool onFXCPage = FRightStack->currentWidget() == FFXCConfigPage;
    set({"PM_AddToFav"}, s.addToFavPopup);
    set({"mAddToFav"}, s.addToFavMenu && !onFXCPage);
    set({"tbAddToFav"}, s.addToFavButton && !onFXCPage);
    set({"tbCreateFXC", "PM_CreatConf"}, s.createFXC);
    set({"tbRefreshFXC", "PM_RefreshFXC"}, s.refreshFXC);
    set({"tbEditFXC", "PM_EditConf"}, s.editFXC);
    set({"tbRenameFXC", "PM_RenameConf"}, s.renameFXC);
    set({"tbDeleteFXC", "PM_DeleteConf"}, s.deleteFXC);
    set({"tbFavGoto", "PM_FavGoTo"}, s.favGoto);
    set({"tbFavAddFolder", "PM_FavAddFolder"}, s.favAddFolder);
    set({"tbFavRename", "PM_FavRename"}, s.favRename);
    set({"tbFavDelete", "PM_FavDelete"}, s.favDelete);
    set({"mPerlax", "tbPerlax", "PM_Perlax"}, s.perlax);
    set({"mShowLimitsListEditForm", "tbMultiAddToUsage"}, s.limits);
    set({"PM_CutNode", "PM_PasteNode", "PM_AddUserModel", "PM_CreateUserFolder", "PM_RenameUserFolder",
         "PM_EditUserNode", "PM_RefreshUser", "PM_DeleteUser"},
        s.nodeBound);
}

// Takes the first node found in this order: the instantized node, the current search result if the
// search page is open, the current row of the item list, the first node selected in the tree. Then
// it asks for a name and a folder and stores the favourite.
void TfrmMain::AddToFavorite() {
    TVXSystemState& session = *fVXSystemState;
    TAbstractNode* item = FInstantizedNode;
    QString itemText;
    if (!item && FRightStack->currentWidget() == FSearchPage && FSearchResults->currentItem())
        item =
            static_cast<TAbstractNode*>(FSearchResults->currentItem()->data(treerole::Node).value<void*>());
    // The row is -1 when the list has no current entry, and it is checked against fListItems
    // because the widget and that array are separate.
    if (const int at = FmainList->currentIndex().row(); !item && at >= 0 && at < fListItems.size())
        item = fListItems[at].Node;
    if (!item)
        item = firstSelectedNode();
    if (!item)
        return;
    if (QTreeWidgetItem* row = findTreeItem(item))
        itemText = row->text(0);
    else
        itemText = TranslateDataText(item->InternalName()); // not in the current tree: its own name

    auto* forms = TGUIForms::Of(session);
    forms->CreateAddToFavForm();
    TfrmAddToFav* dialog = forms->AddToFavForm;
    dialog->SetSSS(&session);
    // The folder tree: every favourites folder not deleted, sorted on all levels.
    QTreeWidget* folders = dialog->TreeComboBox;
    folders->clear();
    // The folders are linked in two passes: all rows are created first and parents looked up
    // afterwards, because a folder can come before its parent in the favourites.
    QHash<QString, QTreeWidgetItem*> rows;
    const TFavInstances& favorites = TContent::FavInstances();
    for (int i = 0; i < favorites.Count(); ++i) {
        TFavoriteNode* fav = favorites.GetNode(i);
        if (fav->NodeType() != nodetype::FavoriteFolder || fav->Deleted())
            continue;
        auto* row = new QTreeWidgetItem(
            QStringList{fav->OID() == nodeid::FavoriteRoot ? tr_("Избранное") : fav->InternalName()});
        row->setData(0, treerole::Node, QVariant::fromValue<void*>(fav));
        row->setIcon(0, DMnvTrees().SmallIcon(nodeimage::Folder));
        rows.insert(fav->OID(), row);
    }
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const TAbstractNode* fav = TDMnvTrees::NodeOf(it.value());
        QTreeWidgetItem* parent = fav->OID() == nodeid::FavoriteRoot ? nullptr : rows.value(fav->ParentOID());
        // A folder without a listed parent, for instance under a deleted one, goes to the top
        // level and so stays selectable. The second test keeps a folder that names itself as
        // parent from being attached to itself.
        if (parent && parent != it.value())
            parent->addChild(it.value());
        else
            folders->addTopLevelItem(it.value());
    }
    // The hash yields its rows in no fixed order, so the sorting has to come after the linking.
    folders->sortItems(0, Qt::AscendingOrder);
    if (QTreeWidgetItem* root = rows.value(nodeid::FavoriteRoot)) {
        // The root is chosen in advance, so accepting the dialog unchanged files the favourite
        // there.
        folders->setCurrentItem(root);
        root->setExpanded(true);
    }
    // The chosen sizes are stored when the item is the instantized part, it has an instance holder
    // and the command has no placement bits. Otherwise the favourite refers to the node alone,
    // under the name found above.
    auto* part = dynamic_cast<TAbstractPartNode*>(item);
    const bool chosenSizes =
        item == FInstantizedNode && !mainform::HasPlacementBits(FCommand) && part && part->InstanceHolder();
    dialog->EditName->setText(chosenSizes ? part->InstanceHolder()->Designation() : itemText);
    if (dialog->exec() == QDialog::Accepted) {
        const TAbstractNode* folder = TDMnvTrees::NodeOf(folders->currentItem());
        // If the new node is not a favourite, or none was made, the cast gives null and nothing
        // more is filled in.
        auto* fav = dynamic_cast<TFavoriteNode*>(
            TContent::AddNode(NewGUIDName(), dialog->EditName->text(), -1, nodetype::Favorite,
                              folder ? folder->OID() : nodeid::FavoriteRoot));
        if (fav) {
            fav->SetFavNodeType(item->NodeType());
            fav->SetImageFile(item->ImageFile());
            // With chosen sizes the location is the holder's text with each character 1 turned
            // into character 2; the replacement works on a copy. Without them it is built from the
            // node's OID: a node "X" gives "PART:X[]".
            fav->SetLocation(chosenSizes
                                 ? QString(part->InstanceHolder()->FavLocation()).replace(QChar(1), QChar(2))
                                 : QStringLiteral("PART:") + item->OID() + QStringLiteral("[]"));
        }
    }
    // Freed after the last use of EditName and the folder tree, which belong to the dialog; both
    // accepting and cancelling come through here.
    forms->FreeAddToFavForm();
}

void TfrmMain::AddFavFolder() {
    QTreeWidgetItem* parentRow = FTree->selectedItems().value(0);
    const TAbstractNode* parent = TDMnvTrees::NodeOf(parentRow);
    if (!parent)
        return;
    // InputText gets the name as the proposal and hands back what the user typed through the same
    // variable.
    QString name = TranslateDataText(QStringLiteral("Новая папка"));
    // The first letter of this text is a Latin capital C, as its translations are keyed.
    const QString prompt = tr_("Cоздать папку в папке ") + '"' + parentRow->text(0) + '"';
    if (!InputText(prompt, *fVXSystemState, name, tr_("Создание папки")))
        return;
    // The new row is added by hand under its parent, so the tree need not be rebuilt; the list is
    // refreshed separately below. If no folder node was made, no row appears.
    parentRow->setExpanded(true);
    if (TFavoriteNode* folder = AddFavoriteFolderNode(name, parent->OID())) {
        auto* row = new QTreeWidgetItem(parentRow);
        DMnvTrees().SetItemNode(row, folder);
    }
    refreshListForced();
}

void TfrmMain::RenameFavNode(TAbstractNode* node) {
    if (!node || node->OID() == nodeid::FavoriteRoot)
        return;
    QString name = node->InternalName();
    if (!InputText(tr_("Переименовать"), *fVXSystemState, name, tr_("Переименование")))
        return;
    node->SetInternalName(name);
    // The node may have no row in the tree now shown; its name is changed all the same.
    if (QTreeWidgetItem* row = findTreeItem(node))
        row->setText(0, name);
    refreshListForced();
}

void TfrmMain::DeleteFavNode() {
    QTreeWidgetItem* row = FTree->selectedItems().value(0);
    TAbstractNode* node = TDMnvTrees::NodeOf(row);
    if (!node || node->OID() == nodeid::FavoriteRoot)
        return;
    if (ShowMessageDialogEx(MainCaption, tr_("Удалить") + ' ' + row->text(0) + '?',
                            TMsgDlgType::mtConfirmation, mb::Yes | mb::No) == mrYes) {
        // The node goes first, then its row. Deleting a QTreeWidgetItem also takes it and its
        // child rows out of the tree, so a folder's contents vanish with it.
        TContent::DelNode(node, *fVXSystemState);
        delete row;
    }
    refreshListForced();
}

// The frame is made once and then kept, so callers can call this before each use. They still have
// to test frFXCConfig afterwards, as the creation may leave it null.
void TfrmMain::CreateFXCConfigFrame() {
    auto* forms = TGUIForms::Of(*fVXSystemState);
    if (forms->frFXCConfig)
        return;
    forms->CreateFXCConfigFrame();
    if (forms->frFXCConfig)
        forms->frFXCConfig->SetSSS(fVXSystemState);
}

void TfrmMain::createFXCConfig() {
    CreateFXCConfigFrame();
    auto* forms = TGUIForms::Of(*fVXSystemState);
    if (!forms->frFXCConfig)
        return;
    // A refused set type leaves the page closed: it would show a set of nothing.
    if (forms->frFXCConfig->CreateFXCConfig(fVXSystemState->DocumentID()))
        forms->frFXCConfig->FXCConfigShow();
    SetControlsEnability();
}

void TfrmMain::RenameFXCNode(QTreeWidgetItem* item) {
    TAbstractNode* node = TDMnvTrees::NodeOf(item);
    if (!node)
        return;
    // The old name is taken from the row, so the user edits the text as the tree displays it, not
    // the node's internal name.
    QString name = item->text(0);
    if (!InputText(tr_("Переименовать"), *fVXSystemState, name, tr_("Переименование")))
        return;
    item->setText(0, name);
    TContent::SetClassName(node, name, *fVXSystemState);
    refreshListForced();
}

void TfrmMain::refreshFXC() {
    // The tree is updated first and the filter for the set being edited applied after it, since it
    // has to work on the new rows.
    UpdateCurrentTree();
    auto* forms = TGUIForms::Of(*fVXSystemState);
    if (forms->frFXCConfig && forms->frFXCConfig->inEditMode())
        FilterFXCConfigTree();
}

void TfrmMain::DeleteFXCConfig() {
    // The deletion itself is done by the frame, so the frame has to exist even if the user has not
    // opened the page.
    CreateFXCConfigFrame();
    auto* forms = TGUIForms::Of(*fVXSystemState);
    if (forms->frFXCConfig)
        forms->frFXCConfig->DeleteFXCConfig();
    refreshListForced();
}

// Opens the limits dialog for the instantized part and, if it is accepted, refills the usage list.
// The wait cursor covers the preparation, and the form is freed on the normal path and on an
// exception alike.
void TfrmMain::CreateLimitsListEditForm() {
    TVXSystemState& session = *fVXSystemState;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* forms = TGUIForms::Of(session);
    int result = QDialog::Rejected;
    try {
        // With nothing instantized yet, the first selected node is tried if it is a part, and it
        // is remembered in FInstantizedNode when that succeeds. If it fails, Init below receives a
        // null part.
        if (!FInstantizedNode) {
            auto* first = dynamic_cast<TAbstractPartNode*>(firstSelectedNode());
            if (first && TContent::InstantizeNode(first, session, false))
                FInstantizedNode = first;
        }
        forms->CreateMultiUsageAddForm();
        TfrmMultiUsageAdd* dialog = forms->MultiUsageAddForm;
        dialog->Init(dynamic_cast<TAbstractPartNode*>(FInstantizedNode), &session);
        // Override cursors are stacked in Qt, so the wait cursor has to be taken off before exec,
        // or it would cover the dialog while the user works in it.
        QApplication::restoreOverrideCursor();
        // A negative status after Init means the dialog is not shown; the result then stays
        // Rejected and the lists are left alone.
        if (dialog->OldUsageStatus() >= 0)
            result = dialog->exec();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        forms->FreeMultiUsageAddForm();
        throw;
    }
    forms->FreeMultiUsageAddForm();
    if (result == QDialog::Accepted && frFTUsedList) {
        frFTUsedList->Refill();
        // The table is laid out by the number of items, so it has to be rebuilt after Refill, when
        // the new count is known.
        BuildPresentationTable(frFTUsedList->GetItemsCount());
    }
}

void TfrmMain::StartClassificationEdit() {
    TfrmEditClassification dialog(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        dialog.Fill(*fVXSystemState);
    } catch (...) {
        // The wait cursor is application-wide and would stay on after a failed Fill, so it is
        // restored before the exception goes on to the caller.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (dialog.exec() == QDialog::Accepted) {
        UpdateCurrentTree();
        refreshListForced();
    }
}

void TfrmMain::ClearUsageSettings() {
    if (ShowMessageDialogEx(MainCaption, tr_("Удалить настройки применяемости и ограничительные перечни?"),
                            TMsgDlgType::mtConfirmation, mb::Yes | mb::No) != mrYes)
        return;
    // The order counts: the server drops the settings, the banned classes are loaded anew from
    // that state, and then the tree is updated by them.
    TContent::ServerOf(*fVXSystemState).ClearUsage();
    TBanner::_LoadBanClasses(*fVXSystemState);
    UpdateCurrentTree();
}

void TfrmMain::ShowBannedClick() {
    QAction* check = CommandAction(QStringLiteral("mShowBanned"));
    // The question is asked when the display is switched on; switching it off needs no consent.
    if (check->isChecked() &&
        ShowMessageDialogEx(Caption(),
                            tr_("Будут показаны изделия, которые не разрешены к применению.\n\rПродолжить?"),
                            TMsgDlgType::mtConfirmation, mb::Yes | mb::No) != mrYes) {
        // setChecked emits toggled but not triggered, so putting the mark back does not run this
        // command again.
        check->setChecked(false);
        return;
    }
    // The session has to hold the new value before the refill, because FillTreeAccordingToUsage
    // sets the check mark from the session.
    fVXSystemState->SetbShowBanned(check->isChecked());
    FillTreeAccordingToUsage();
}

void TfrmMain::FillTreeAccordingToUsage() {
    CommandAction(QStringLiteral("mShowBanned"))->setChecked(fVXSystemState->bShowBanned());
    UpdateCurrentTree();
    refreshListForced();
}

// Prepares the window for editing usage: shows the two usage buttons and the separators of the
// main tool bar, and brings the check mark in line with the session.
void TfrmMain::SetUsageEditing() {
    for (const char* name : {"tbEditClassification", "tbMultiAddToUsage"})
        CommandAction(QString::fromLatin1(name))->setVisible(true);
    if (auto* tools = findChild<QToolBar*>(QStringLiteral("ToolBarMain")))
        for (QAction* a : tools->actions())
            if (a->isSeparator())
                a->setVisible(true);
    // With single selection the count given to EnabledCommands is at most 1, so the rules for
    // several nodes no longer come into play.
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    CommandAction(QStringLiteral("mShowBanned"))->setChecked(fVXSystemState->bShowBanned());
}

void TfrmMain::ShowInPerlax() {
    auto* part = dynamic_cast<TAbstractPartNode*>(firstSelectedNode());
    if (!part)
        return;
    QString designation;
    // Both a failed lookup and an empty designation end in the same message, so the document is
    // opened with a non-empty designation.
    if (TContent::GetDocDesignation(part, *fVXSystemState, designation) && !designation.isEmpty())
        OpenPerlaxDocument(designation);
    else
        ShowMessageDialogEx(Caption(), tr_("Обозначение документа не известно."), TMsgDlgType::mtInformation,
                            mb::OK);
}

void TfrmMain::CreateAbout() {
    auto* forms = TGUIForms::Of(*fVXSystemState);
    forms->CreateAboutForm();
    forms->AboutForm->exec();
    forms->FreeAboutForm();
}

// For a solid model the server is asked twice: first without a format, to learn whether the model
// is an assembly and which filters to offer, then with the format the user chose. FRetResponse is
// read after each request. Failures are logged and shown to the user here.
void TfrmMain::ExportToAnyFormat() {
    TVXSystemState& session = *fVXSystemState;
    auto warn = [this](const QString& error) {
        ShowMessageDialogEx(Caption(),
                            tr_("Произошла ошибка при экспорте модели.\n\rЭкспорт отменен.") + "\n\r" + error,
                            TMsgDlgType::mtWarning, mb::OK);
    };
    try {
        auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
        if (!part || !part->InstanceHolder())
            return;
        // The designation is proposed as the file name, so it first has to be turned into one the
        // file system accepts.
        const QString name = MakeSafeFileName(part->InstanceHolder()->Designation());
        const bool solid = session.DocumentID() == QLatin1String("3DSolid");
        bool assembly = false;
        QString error;
        if (solid) {
            if (!GetMethodResponse(QString(), error)) {
                LogFatalTo(QStringLiteral("ERROR IN EXPORT3:") + error);
                warn(error);
                return;
            }
            // This decides the last filter offered, the assembly format or the part format.
            assembly = MethodFilePathFromResponse(FRetResponse).endsWith(QStringLiteral(".a3d"));
        }
        const QString filterText = mainform::ExportFilterText(solid, assembly);
        const QString chooserFilter = mainform::FileChooserFilter(filterText);
        QString chosenFilter;
        const QString chosen =
            ClientUI().SaveFileNameFiltered(tr_("Экспорт"), name, chooserFilter, chosenFilter);
        if (chosen.isEmpty())
            return;
        // The chooser returns the caption, and its position plus 1 is the index ExportTargetFile
        // expects: the second caption gives 2. A caption not found gives -1 + 1 = 0, which qMax
        // raises to 1, the first filter.
        const int filterIndex = int(chooserFilter.split(QStringLiteral(";;")).indexOf(chosenFilter)) + 1;
        const QString target = mainform::ExportTargetFile(chosen, filterText, qMax(filterIndex, 1));
        // The format follows the finished target name, so what is requested agrees with the
        // extension the file will have.
        const QString format = mainform::FileFormatOfExtension(dottedSuffix(target));
        if (!GetMethodResponse(format, error)) {
            LogFatalTo(QStringLiteral("ERROR IN EXPORT3:") + error);
            warn(error);
            return;
        }
        const QString methodFile = MethodFilePathFromResponse(FRetResponse);
        // The reply is checked before anything is written: a target "M10.step" with a server file
        // ending in ".m3d" stops here, and an existing target stays untouched.
        if (dottedSuffix(methodFile) != dottedSuffix(target)) {
            LogFatalTo(QStringLiteral("ERROR IN EXPORT:\r\nsource: ") + methodFile + QStringLiteral("\r\n") +
                       QStringLiteral("dest: ") + target);
            warn(tr_("Сервер не дал файл в выбранном формате."));
            return;
        }
        bool cancelled = false;
        // If the user declines the question about the non-empty folder, the error text stays
        // empty, so the export ends without a warning.
        const QString copyError = mainform::CopyExportedMethod(
            methodFile, target, session.GetVault(),
            [this] {
                return ShowMessageDialogEx(
                           Caption(),
                           tr_("Указанная папка не пуста.\n\rВы действительно хотите поместить в "
                               "нее файл сборки и файлы деталей, входящих в сборку?"),
                           TMsgDlgType::mtConfirmation, mb::Yes | mb::No) == mrYes;
            },
            cancelled);
        if (!copyError.isEmpty()) {
            LogFatalTo(QStringLiteral("ERROR IN EXPORT2:") + copyError);
            warn(copyError);
        }
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN EXPORT2:") + ExceptionMessage(e));
        warn(ExceptionMessage(e));
    }
}
