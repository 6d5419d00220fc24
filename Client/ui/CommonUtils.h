#pragma once

#include "Client/model/ObjectImageIndex.h" // GetObjectImageIndex, with the picture rows
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"

#include <QColor>
#include <QFont>
#include <QMimeData>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

class QAbstractItemView;
class QPainter;
class QStyleOptionViewItem;
class TPropValue;

namespace osys {
class Object;
class StringFollower;
class Subscriber;
struct ClassInfo;
} // namespace osys

// Where a graphic goes inside a rectangle to be centred: half of the free space each way, rounded
// toward zero; a graphic larger than the rectangle goes to its top-left corner (offset 0).
QPoint CenterOffsets(const QRect& rect, const QSize& graphic);

// ---- Painting (grid and tree delegates) ------------------------------------------------------------
// "Fill" is the painter's brush over the rectangle, as a delegate clears its cell before drawing.

// Nothing for a null graphic; otherwise fills the rectangle and draws the graphic centred.
void DrawGraphicCentered(QPainter* painter, const QRect& rect, const QImage& graphic);
// Nothing at all (not even the fill) for a negative index, an index outside the list or no list.
void DrawImageListBitmap(QPainter* painter, const QRect& rect, int index, const TImageList* images);
// A picture of the command list (TdmCommonUtils::ImageList).
void DrawCommonImage(QPainter* painter, const QRect& rect, int index);
// Fills the rectangle; with an object, draws the picture of its "imageIndex" from the list given, else
// from the tree picture list.
void DrawObjectImage(QPainter* painter, const QRect& rect, osys::Object* object,
                     const TImageList* images = nullptr);
// The same for a grid cell: the object of the cell's record (GetRecordObject with the item).
void DrawObjectImageInCell(QPainter* painter, const QStyleOptionViewItem& cell, int item,
                           const TImageList* images = nullptr);
// A colour property value: a 40-pixel swatch of its colour text and its "format" text 44 pixels right.
void DrawColorValueCell(QPainter* painter, const QStyleOptionViewItem& cell, TPropValue* value);
// The cell's text with a small green triangle in its top-right corner.
void DrawCellCornerMark(QPainter* painter, const QStyleOptionViewItem& cell);

// ---- Value columns ---------------------------------------------------------------------------------

// The text of a row that is no property value, subscribing what it reads.
using TOtherRowText = std::function<QString(osys::Object* row, osys::Subscriber& subscriber)>;
// A grid column (its settings) whose property-value rows show their value as the user reads it
// (PropValueDisplayText: decimal comma, no exponent for ordinary magnitudes) and follow whatever the
// value's "format" follows; other rows show what `other` makes (none: empty). The value's stored
// "format" text is what automation and files keep reading.
void ShowPropValuesAsRead(osys::StringFollower& column, TOtherRowText other = {});

// ---- Node pictures ---------------------------------------------------------------------------------
// What the pictures of a tree node are chosen from and set into. A tree asks for the normal and the
// selected picture of a node at once and shows the selected one while the node is selected, so the
// "selected" state of a node is answered by SelectedIndex rather than read from the node.
struct TTreeNodeImage {
    osys::Object* object = nullptr; // the node's business object
    osys::Object* data = nullptr;   // chosen for instead of the object when set (a pair's material)
    bool expanded = false;
    int ImageIndex = -1;
    int SelectedIndex = -1;

    TTreeNodeImage() = default;
    explicit TTreeNodeImage(const TBoldTreeNode& node, osys::Object* data = nullptr);
};

// By the object's class, or 20 for an object hidden by the user's categories, or 36 for an object
// another connection holds a lock on (only with showLocks).
void SetTreeNodeImage(TTreeNodeImage& node, bool showLocks);
// Groups (and measurement entities, category groups, property domains): an open or closed folder;
// other classes by the picture table, a later matching row winning; -1 for a class without one.
void SetNodeImageByClass(TTreeNodeImage& node, const osys::ClassInfo* cls, bool flat);
// The pictures of an outside classifier's tree (the legacy tree list); other objects leave the node
// unchanged.
void SetClassificationNodeImage(TTreeNodeImage& node, bool showPrototype);

// The image handler of a tree view that gives every node its picture with SetTreeNodeImage; data, when
// given, names the object a node's picture is chosen for (none: the node's own).
TcxBoldTreeView::GetImageIndex
TreeNodeImageHandler(bool showLocks, std::function<osys::Object*(const TBoldTreeNode& node)> data = {});

// ---- Grids -----------------------------------------------------------------------------------------

// The object of a grid record: the item's (column's) value read as an object's session serial
// ("selfObj"), answered by the record's object when it has that serial. None for a value that is no
// integer, an unknown serial, or a deleted object.
osys::Object* GetRecordObject(const QModelIndex& record, int item);
// The grid's font and text colour (an invalid colour keeps the view's), then a new layout of the view
// and of every view inside it.
void SetGridViewFont(QAbstractItemView* view, const QFont& font, const QColor& color = QColor());

// ---- Tree navigation -------------------------------------------------------------------------------

// The top ancestor (the node itself at the top; none for none).
TBoldTreeNode GetRootNode(const TBoldTreeNode& node);
// The object of the nearest node, the node itself included, whose object is a group; none when none is.
osys::Object* GetOwnerGroupNode(const TBoldTreeNode& node);
// The node itself when it is none or its object is a group, otherwise its parent.
TBoldTreeNode GetGroupNode(const TBoldTreeNode& node);

// ---- Drag objects ----------------------------------------------------------------------------------

// Drag data of this process carrying objects (not owned). A drop target tests the class with
// FromMimeData; drag data from another process carries the MIME type but no objects and gives none.
class TMultiDragObject : public QMimeData {
    Q_OBJECT
public:
    static QString MimeType();
    TMultiDragObject();

    int Add(osys::Object* object);
    int GetCount() const { return int(items_.size()); }
    // None outside the list and for an object deleted meanwhile.
    virtual osys::Object* GetItem(int index) const;
    // The business object at the index (of a tree node's for the tree drag object).
    osys::Object* GetReference(int index) const { return GetItem(index); }

    static const TMultiDragObject* FromMimeData(const QMimeData* data);

protected:
    std::vector<osys::Object*> items_;
};

// The same with tree nodes as items.
class TBoldTreeViewDragObject : public TMultiDragObject {
    Q_OBJECT
public:
    int Add(const TBoldTreeNode& node);
    // None outside the list; a node whose row went away is invalid.
    TBoldTreeNode GetNode(int index) const;
    osys::Object* GetItem(int index) const override;

    static const TBoldTreeViewDragObject* FromMimeData(const QMimeData* data);

private:
    std::vector<TBoldTreeNode> nodes_;
};
