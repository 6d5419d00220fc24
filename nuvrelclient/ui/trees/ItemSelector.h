#pragma once

#include "nuvrelclient/ui/NodeImages.h"

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QLineEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFavoriteNode;
class TVXSystemState;

// What one catalogue tab of the selection window remembers.
struct TSelection {
    QString TopNodeOID;
    QString SelectedNodeOID;
    bool isInstantized = false;
    QString InstantizedNodeLoc;
};

// The current multiple selection of catalogue nodes, the active folder and where the user was on each
// catalogue tab; tells the window about changes. While updating, changes are not taken.
class TItemSelector {
public:
    using TOnSelectionChangeEvent = std::function<void(QObject* Sender, const QString& ASelectedCommaOID)>;
    using TOnFolderChangeEvent = std::function<void(QObject* Sender, const QString& AFolderOID)>;
    static constexpr int TabCount = 5;

    void SetCallBackOnSelectionChange(TOnSelectionChangeEvent callback) {
        FCallBackOnSelectionChange = callback;
    }
    void SetCallBackOnFolderChange(TOnFolderChangeEvent callback) { FCallBackOnFolderChange = callback; }

    void BeginUpdate() { FUpdating = true; }
    void EndUpdate() { FUpdating = false; }
    bool Updating() const { return FUpdating; }

    // The comma-separated identifiers become the selection (empty items skipped, sorted, duplicates
    // ignored) when they differ from it.
    void SetSelections(QObject* Sender, const QString& SelectionsCommaText);
    void SetActiveFolder(QObject* Sender, const QString& AFOID);
    const QString& ActiveFolderOID() const { return FActiveFolderOID; }
    int SelectionCount() const { return int(FSelections.size()); }
    QString GetSelections(int index) const { return FSelections.value(index); }

    void SetTabSelections(int TabID, const QString& TopNode, const QString& SelectedNode, bool IsInstantized,
                          const QString& InstantizedNodeLoc);
    // The tab's record; an empty record for a tab that does not exist.
    TSelection GetTabSelections(int index) const;

    bool RestoreOnLastTabLoc() const { return fRestoreOnLastTabLoc; }
    void SetRestoreOnLastTabLoc(bool value) { fRestoreOnLastTabLoc = value; }

private:
    QString commaText() const;

    TOnSelectionChangeEvent FCallBackOnSelectionChange;
    TOnFolderChangeEvent FCallBackOnFolderChange;
    QStringList FSelections;
    std::array<TSelection, TabCount> fSelectionInTabs;
    QString FActiveFolderOID;
    bool fRestoreOnLastTabLoc = true;
    bool FUpdating = false;
};

// A list of pictures that draws them grey when they are drawn disabled: each pixel takes the grey
// level ((R + G + B) div 3) div 2 + 96, and the grey of black is transparent.
class THaldmarkImageList : public TNodeImageList {
public:
    using TNodeImageList::TNodeImageList;
    // The picture with its grey form as the disabled mode.
    QIcon Icon(int index) const;
    // A list of the grey pictures, built anew at every call.
    THaldmarkImageList DisabledImages() const;

    static int GreyLevel(QRgb color);
    // The picture on a black bitmap of the given size, every pixel grey, the grey of black transparent.
    static QImage GreyImage(const QImage& image, int width, int height);
    // The icon with the grey form of each of its pictures as its disabled mode.
    static QIcon WithGreyDisabled(const QIcon& icon, const QSize& size);
};

// Makes a favourites folder node (new identifier, folder pictures, location "folder") under the parent in
// the content model; none when it cannot be made.
TFavoriteNode* AddFavoriteFolderNode(const QString& name, const QString& parentOID);

// The dialog in which the user names a new favourite and chooses (or creates) its favourites folder.
// The selection window fills the tree with the favourites folders (each item carrying its node).
class TfrmAddToFav : public QDialog {
public:
    explicit TfrmAddToFav(QWidget* parent = nullptr);
    void SetSSS(TVXSystemState* ASIsystemState) { fVXSystemState = ASIsystemState; }
    // The first item whose node has the identifier, or none.
    QTreeWidgetItem* FindNodeByOID(const QString& AOID) const;
    // Asks for a name and makes a favourites folder under the selected item.
    void btnAddFolderClick();

    QLineEdit* EditName;
    QLabel* lbAddTo;
    QTreeWidget* TreeComboBox;
    QPushButton* btnAddFolder;
    QPushButton* btnAdd;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

private:
    void LocalizeAddToFav();
    TVXSystemState* fVXSystemState = nullptr;
};
