#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <functional>

class QPainter;
class QToolBar;
class QWidget;
class TImageList;
class TkxImageListTransformer;

// The program's shared picture lists, made once at start-up. The pictures are drawn here; their
// indices are what windows and the object picture rules refer to:
// - ImageList, the command pictures: 6 category filter, 13 applicable, 20 inherited, 34 clipboard
//   with objects, 47 search conditions changed, 53 multi-user link, 72 applicability, 77 reading,
//   78 editing, 107 not applicable, 115 pattern properties, 124 empty clipboard, 133 read only;
// - ImageListTreeView, the object pictures of trees and grids (GetObjectImageIndex, SetTreeNodeImage):
//   0-3 groups (closed, closed selected, open, open selected), 4 instance, 5/6 document, 7/8 shape,
//   9/10 processing, 11/12 material, 13/14 sortament, 20 hidden by categories, 22/23 coating,
//   24 1C binding, 29/30 supplier, 34 root of a search tree, 35 category, 36 locked, 37 action,
//   38 connection, and the designation field pictures 17, 26, 31, 72, 73, 85, 94, 95, 115;
// - ImageListLegacyTree, an outside classifier's tree (SetClassificationNodeImage): 0-3 nodes, 4/5 and
//   11/6 material leaves with and without a prototype, 7/8 and 9/10 sortament-instance leaves, 12 other;
// - ImageListStatus, the statuses of sortament instances: 0 allowed, 1 restricted, 2 forbidden;
// - ImageListSearch: 0 first, 1 previous, 2 next, 3 last, 4 find;
// - ImageListIcons: 0 catalogue, 1 information, 2 warning, 3 error, 4 question.
class TdmCommonUtils : public QObject {
    Q_OBJECT
public:
    // The first one made becomes the program's (dmCommonUtils) until it goes; it also gives the
    // per-user settings their default status pictures.
    explicit TdmCommonUtils(QObject* parent = nullptr);
    ~TdmCommonUtils() override;

    TImageList* ImageList;
    TImageList* ImageListTreeView;
    // Grey copies of ImageList for disabled commands.
    TkxImageListTransformer* kxImageListTransformer;
    TImageList* ImageListLegacyTree;
    TImageList* ImageListStatus;
    TImageList* ImageListSearch;
    TImageList* ImageListIcons;

    // The look of read-only edits: the button face as their background.
    static void StyleControllerReadOnly(QWidget* edit);
};

// A 16 x 16 picture drawn on a transparent ground (antialiased), for other modules' artwork; and the
// group folder of the tree pictures (0-3) in the same style.
QImage DrawPicture(const std::function<void(QPainter&)>& draw);
QImage FolderPicture(bool open, bool selected);

// The pictures of the common kinds of command (drawn like the lists' pictures), for the tool bars
// that show their commands as pictures: choosing, adding, changing, removing, details, folding a
// tree, copying, writing to and reading from a file, moving a row, showing a table, filtering, rows
// with instances, finding, pasting (and the clipboard), emptying the clipboard.
enum class TCommandPicture {
    Select,
    New,
    Change,
    Remove,
    Information,
    Collapse,
    Copy,
    Export,
    Import,
    Up,
    Down,
    Table,
    Filter,
    Instances,
    Find,
    Paste,
    ClearClipboard
};
QIcon CommandPicture(TCommandPicture kind);

// A tool bar that draws its commands as their pictures, at the size they are drawn at, with the
// captions as tool tips: a bar of many commands that fits a narrow window.
void ShowCommandsAsPictures(QToolBar* bar);

// The pictures of the commands every window names alike (search, details, change, paste and the
// clipboard, inherited values, a new folder, locating, choosing, renaming, excluding, folding the
// tree, copying, export and import), set on the window's actions of those names, so
// that a window's tool bar shows the pictures the catalogue window's bar shows. Without the data module
// nothing changes.
void SetSharedCommandPictures(QWidget* window);

// The program's data module; none before start-up and after it went.
TdmCommonUtils* dmCommonUtils();
// Has the application make this module when it creates its data modules (start-up).
void InstallCommonUtilsDataModule();
