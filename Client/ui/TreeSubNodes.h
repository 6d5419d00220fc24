#pragma once

#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QImage>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <memory>
#include <vector>

class QPainter;
class QStyleOptionViewItem;
class TcxBoldTreeView;

enum TBoldTreeViewSubNodeItemIconKind { useImageIndex = 0, useExpression = 1 };

// One column of a sub-node: an optional icon and a text, both from OCL on the node's object.
struct TBoldTreeViewSubNodeItem {
    QString Expression;     // from the node's object to the column's element (empty: the node's)
    QString TextExpression; // from the column's element to its text
    bool Visible = true;
    QString Caption; // only stored
    int IconImageIndex = -1;
    QString IconExpression;
    TBoldTreeViewSubNodeItemIconKind IconKind = useImageIndex;
    bool IconUseGrayMask = false; // an unselected node shows the selected icon in grey
    int IconSelectedImageIndex = -1;
    QString IconSelectedExpression;
    TBoldTreeViewSubNodeItemIconKind IconSelectedKind = useImageIndex;

    QString DisplayName() const { return Expression; }
    // Expression and TextExpression joined by "." (either alone when the other is empty).
    QString ColumnExpression() const;
};

class TBoldTreeViewSubNodeExpandInfoList;

// The columns in which the nodes of one node description are drawn.
class TBoldTreeViewSubNode {
public:
    // An unbound sub-node (its description missing) never applies.
    explicit TBoldTreeViewSubNode(const QString& nodeDescription, bool bound = true)
        : description_(nodeDescription), bound_(bound) {}

    QList<TBoldTreeViewSubNodeItem> Items;
    bool Enabled = true;

    const QString& NodeDescription() const { return description_; }
    bool IsBound() const { return bound_; }
    QString Name() const { return QStringLiteral("%1_%2").arg(description_).arg(Items.size()); }
    int Indent() const { return indent_; }
    void SetIndent(int indent) { indent_ = std::max(0, indent); }
    // Enabled with at least one visible column: only then it draws and measures.
    bool Applies() const;

    // Widths of every column over the sibling nodes under parent (their texts' widths).
    void MeasureColumns(TcxBoldTreeView* view, const QModelIndex& parent, const QList<QModelIndex>& siblings,
                        TBoldTreeViewSubNodeExpandInfoList& infos) const;
    // The x of each visible column's text in a rectangle starting at 0, and the total width.
    struct Layout {
        QVector<int> iconX;
        QVector<int> textX;
        QVector<QImage> icons;
        QStringList texts;
        int total = 0;
    };
    Layout LayoutNode(TcxBoldTreeView* view, const QModelIndex& index, bool selected,
                      TBoldTreeViewSubNodeExpandInfoList& infos) const;
    void DrawNode(TcxBoldTreeView* view, QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index, TBoldTreeViewSubNodeExpandInfoList& infos) const;

    QString ColumnText(TcxBoldTreeView* view, const QModelIndex& index,
                       const TBoldTreeViewSubNodeItem& item) const;
    QImage IconBitmap(TcxBoldTreeView* view, const QModelIndex& index, const TBoldTreeViewSubNodeItem& item,
                      bool selected) const;

private:
    QString description_;
    bool bound_ = true;
    int indent_ = 8;
};

// The sub-nodes of a view.
class TBoldTreeViewSubNodes {
public:
    TBoldTreeViewSubNode* Add(const QString& nodeDescription);
    int Count() const { return int(items_.size()); }
    TBoldTreeViewSubNode* At(int i) const { return items_[size_t(i)].get(); }
    // The first bound sub-node of the description's name, ignoring case.
    TBoldTreeViewSubNode* FindByName(const QString& name) const;
    TBoldTreeViewSubNode* FindByDescription(const osys::NodeDescription* description) const;

    // The stream form (property "SubNodes").
    QVariantList Write(const osys::ObjectTreeModel* model) const;
    // Refuses a list of the wrong form with a Russian message and changes nothing.
    bool Read(const QVariantList& stream, const osys::ObjectTreeModel* model, QString* error);

private:
    std::vector<std::unique_ptr<TBoldTreeViewSubNode>> items_;
};

// Column widths of one sub-node under one parent node (invalid: the top level).
struct TBoldTreeViewSubNodeExpandInfo {
    QPersistentModelIndex Node;
    const TBoldTreeViewSubNode* SubNode = nullptr;
    QVector<int> Widths;
};

class TBoldTreeViewSubNodeExpandInfoList {
public:
    // The node whose expansion was asked for last (invalid at first).
    QPersistentModelIndex CurrentNode;

    // The record of (node, sub-node), created at the front when missing.
    TBoldTreeViewSubNodeExpandInfo& Find(const QModelIndex& node, const TBoldTreeViewSubNode* subNode);
    // Drops the records of a node about to go (and of the nodes below it).
    void RemoveNode(const QModelIndex& node);
    void Clear() { infos_.clear(); }
    int Count() const { return int(infos_.size()); }

private:
    std::vector<TBoldTreeViewSubNodeExpandInfo> infos_;
};
