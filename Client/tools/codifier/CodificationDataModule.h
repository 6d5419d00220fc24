// What every window of the codifier shares: the data module with its pictures, the renderer of a
// template item's code size and the window variables; the node pictures of the codifier trees, the
// group locator, the painter of unused attribute values, and the editor of one attribute value.
#pragma once

#include "platform/objectsystem/handles/Followers.h"

#include <QObject>
#include <QString>
#include <QStyledItemDelegate>
#include <memory>

class TcxBoldTreeView;
class TCodificationAttribute;
class TCodificationAttributeItem;
class TCodificationGroup;
class TImageList;
class TObjectSpace;
struct TTreeNodeImage;

namespace osys {
class ObjectSpace;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The picture indices of ImageListTreeView: each class has a pair, the even one for a node that is
// not selected and the odd one for a selected node.
enum TCodificationNodeImage : int {
    cniGroup = 0,
    cniGroupOpen = 2, // a group expanded and having children
    cniMaterial = 4,
    cniSortament = 6,
    cniShape = 8,
    cniTable = 10,
    cniTemplate = 12,
    cniAttribute = 14,
    cniTemplateItem = 16,
    cniAttributeItem = 18,
    cniSortamentEx = 20, // the same picture selected or not
    cniCode = 22,        // the same picture selected or not
};

// Made once after the database has opened and kept for the whole run (the application makes it
// through the factory InstallCodificationDataModule gives it).
class TCodificationDM : public QObject {
    Q_OBJECT
public:
    explicit TCodificationDM(TObjectSpace* space, QObject* parent = nullptr);
    ~TCodificationDM() override;

    // The code size of a template item's table as text, following a change of the size or of the
    // item's table; empty for an item without a table (and for any other object).
    osys::StringFollower::Renderer bsrCodeSize;

    // The objects the codifier windows pass to their expressions, each a typed OCL variable of the
    // same name in Variables ("varTable", "varAttributeItem", "varTemplateItem", "varNameAbleObject").
    // None while the catalogue is closed; made again for each object system the space opens.
    osys::ReferenceHandle* varTable = nullptr;
    osys::ReferenceHandle* varAttributeItem = nullptr;
    osys::ReferenceHandle* varTemplateItem = nullptr;
    osys::ReferenceHandle* varNameAbleObject = nullptr;
    osys::OclVariables* Variables = nullptr;

    // The pictures of the codifier trees (TCodificationNodeImage) and of the three topics (by number).
    TImageList* ImageListTreeView;
    TImageList* ImageListTopic;

    // Sets the node's picture and selected picture by its class (see SetCodificationNodeImage below).
    void SetCodificationNodeImage(TTreeNodeImage& node, bool hasChildren) const;

private:
    void Bind(TObjectSpace* space);
    void Unbind();

    std::unique_ptr<osys::SystemHandle> system_;
};

// The program's module; none before the database opened and after it went.
TCodificationDM* dmCodification();
// Has the application make the module once the database is open (start-up).
void InstallCodificationDataModule();
// What the codifier tools give the program at start-up (RegisterTools).
void RegisterCodifierTools();

// The node's class is the class of `data` when set, else of the node's object (a table entry's
// sub-object for an entry). Groups 0/1, or 2/3 when expanded and having children; the other classes
// by TCodificationNodeImage; -1 for both pictures of any other class.
void SetCodificationNodeImage(TTreeNodeImage& node, bool hasChildren);

// Brings the tree's pending display up to date, opens the group's parents from the root down and
// selects the group's node, scrolled to the top. Answers whether the node was found.
bool LocateCodificationGroup(TcxBoldTreeView* tree, TCodificationGroup* group);

// The text of an attribute value that is not used (an empty value).
QString NotUsedText();
// Fills the cell and writes NotUsedText in red, 2 pixels from the left edge, centred vertically.
void DrawNotUsedCell(QPainter* painter, const QStyleOptionViewItem& cell);

// The cells of an attribute-value column: an empty value is drawn by DrawNotUsedCell, any other as
// usual (set on the column with QAbstractItemView::setItemDelegateForColumn). Its display text is the
// text it draws, NotUsedText for an empty value.
class TNotUsedValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Why a value cannot be an attribute's value: empty, or equal ignoring letter case (after trimming)
// to another value of the attribute; `except` is the item being edited. Empty when acceptable; the
// message is translated in the codifier's glossary.
QString CodificationAttributeValueError(TCodificationAttribute* attribute, TCodificationAttributeItem* except,
                                        const QString& value);

// The editor of one attribute value: mode 0 makes a new value of the attribute, mode 1 changes the
// given one. Execute answers the new or changed value, none when the user cancels (nothing changed).
class TCodificationAttributeItemEditor {
public:
    TCodificationAttributeItemEditor(osys::ObjectSpace* space, quint8 options,
                                     TCodificationAttributeItem* item, TCodificationAttribute* attribute,
                                     int mode);
    TCodificationAttributeItem* Execute();

private:
    osys::ObjectSpace* space_;
    quint8 options_;
    TCodificationAttributeItem* item_;
    TCodificationAttribute* attribute_;
    int mode_;
};
