/*
 * Draws extra columns, each a text with an optional icon, in the rows of a tree view, taking their
 * content from OCL on the row's object. MeasureColumns goes over sibling nodes and stores the
 * widest text of each column under their parent; LayoutNode reads these widths so that siblings
 * line up, and DrawNode paints the result. Layout therefore needs measuring first, or the widths
 * are zero. The list of sub-nodes can also be written to a flat list of variants and read back,
 * with the form checked before anything is replaced.
 */
#include "Client/ui/TreeSubNodes.h"

#include "Client/base/SlotGuard.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace {

// Null when the view has no root handle; callers then give no text and no expression icon.
osys::SystemHandle* systemOf(TcxBoldTreeView* view) {
    osys::ElementHandle* root = view->GetBoldProperties()->rootHandle();
    return root ? root->system() : nullptr;
}

const osys::ocl::Variables* variablesOf(TcxBoldTreeView* view) {
    osys::OclVariables* v = view->GetBoldProperties()->variables();
    return v ? &v->variables() : nullptr;
}

// The text of an expression on an object in representation 1; empty on any failure.
QString textOn(TcxBoldTreeView* view, osys::Object* object, const QString& expression) {
    osys::SystemHandle* system = systemOf(view);
    if (!system || !object || expression.trimmed().isEmpty())
        return {};
    try {
        osys::ocl::Evaluator& ev = system->evaluator();
        const osys::ocl::Result r = ev.evaluate(expression, object, variablesOf(view));
        // A collection becomes one line: items with the texts A and B give "A, B".
        if (!r.isCollection())
            return ev.text(r.value(), 1);
        QStringList texts;
        for (const osys::Value& v : r.items())
            texts << ev.text(v, 1);
        return texts.join(QStringLiteral(", "));
    } catch (...) {
        // This runs while rows are measured and painted, and Qt does not support exceptions
        // passing through its event handling. The error goes to TellLater and the cell stays
        // empty.
        TellLater(std::current_exception());
        return {};
    }
}

// Measuring and drawing both take the font from here; with different fonts the stored widths would
// not fit the drawn text.
QFont fontOf(TcxBoldTreeView* view, const QModelIndex& index) {
    const QVariant f = index.data(Qt::FontRole);
    return f.isValid() ? f.value<QFont>() : view->font();
}

} // namespace

QString TBoldTreeViewSubNodeItem::ColumnExpression() const {
    if (!Expression.isEmpty() && !TextExpression.isEmpty())
        return Expression + QLatin1Char('.') + TextExpression;
    // With both parts empty the result is empty too, and textOn then returns no text without
    // evaluating.
    return Expression.isEmpty() ? TextExpression : Expression;
}

bool TBoldTreeViewSubNode::Applies() const {
    // MeasureColumns checks this itself; LayoutNode and DrawNode do not, so that is left to their
    // caller.
    return bound_ && Enabled &&
           std::any_of(Items.begin(), Items.end(), [](const auto& i) { return i.Visible; });
}

QString TBoldTreeViewSubNode::ColumnText(TcxBoldTreeView* view, const QModelIndex& index,
                                         const TBoldTreeViewSubNodeItem& item) const {
    return textOn(view, view->GetBoldProperties()->objectAt(index), item.ColumnExpression());
}

QImage TBoldTreeViewSubNode::IconBitmap(TcxBoldTreeView* view, const QModelIndex& index,
                                        const TBoldTreeViewSubNodeItem& item, bool selected) const {
    TImageList* images = view->Images();
    if (!images)
        return {};
    // The grey mask makes an unselected node use the selected set of icon fields as well; its
    // picture is then greyed at the end.
    const bool useSelected = selected || item.IconUseGrayMask;
    const TBoldTreeViewSubNodeItemIconKind kind = useSelected ? item.IconSelectedKind : item.IconKind;
    int image = useSelected ? item.IconSelectedImageIndex : item.IconImageIndex;
    if (kind == useExpression) {
        // Cleared so that a failed or unsuitable expression gives no icon instead of falling back
        // on the stored index.
        image = -1;
        const QString expression = useSelected ? item.IconSelectedExpression : item.IconExpression;
        osys::SystemHandle* system = systemOf(view);
        osys::Object* object = view->GetBoldProperties()->objectAt(index);
        if (system && object && !expression.trimmed().isEmpty()) {
            try {
                osys::ocl::Evaluator& ev = system->evaluator();
                // The column's element must be one direct element; anything else gives no icon.
                osys::ocl::Result element = osys::ocl::Result::ofObject(object);
                if (!item.Expression.isEmpty())
                    element = ev.evaluate(item.Expression, object, variablesOf(view));
                if (!element.isCollection() && element.object()) {
                    const osys::ocl::Result r = ev.evaluate(expression, element.object());
                    // Only an integer is taken as an image index; a value of another type leaves
                    // -1.
                    if (!r.isCollection() && r.value().type() == osys::ValueType::Integer)
                        image = r.value().asInteger();
                }
            } catch (...) {
                TellLater(std::current_exception());
                image = -1;
            }
        }
    }
    // Covers the default -1 as well as an index past the end of the image list, whether stored or
    // computed.
    if (image < 0 || image >= images->Count())
        return {};
    QImage bitmap = images->Image(image);
    if (!selected && item.IconUseGrayMask)
        GrayBitmap(bitmap);
    return bitmap;
}

void TBoldTreeViewSubNode::MeasureColumns(TcxBoldTreeView* view, const QModelIndex& parent,
                                          const QList<QModelIndex>& siblings,
                                          TBoldTreeViewSubNodeExpandInfoList& infos) const {
    if (!Applies())
        return;
    // The reference points into the vector of records, so the loop must not call Find, which may
    // insert and move them.
    TBoldTreeViewSubNodeExpandInfo& info = infos.Find(parent, this);
    // Columns may have been added or removed since the record was created.
    info.Widths.resize(Items.size());
    // Hidden columns are measured too, so that Widths[i] keeps belonging to Items[i].
    for (int i = 0; i < Items.size(); ++i) {
        int widest = 0;
        for (const QModelIndex& s : siblings)
            widest = std::max(widest,
                              QFontMetrics(fontOf(view, s)).horizontalAdvance(ColumnText(view, s, Items[i])));
        info.Widths[i] = widest; // the new widths overwrite the old
    }
}

TBoldTreeViewSubNode::Layout
TBoldTreeViewSubNode::LayoutNode(TcxBoldTreeView* view, const QModelIndex& index, bool selected,
                                 TBoldTreeViewSubNodeExpandInfoList& infos) const {
    Layout l;
    // For siblings not yet measured this creates a record with zero widths.
    const TBoldTreeViewSubNodeExpandInfo& info = infos.Find(index.parent(), this);
    const int imageWidth = view->Images() ? view->Images()->Width() : 0;
    int x = 0;
    // Example with indent 8, images 16 wide and a first column with an icon and width 50: the icon
    // is at 0, x moves to 28, the text goes at 29, and the next column starts at 28 + 50 + 8 + 2 =
    // 88.
    for (int i = 0; i < Items.size(); ++i) {
        const TBoldTreeViewSubNodeItem& item = Items[i];
        if (!item.Visible)
            continue;
        const QImage icon = IconBitmap(view, index, item, selected);
        // An empty icon is appended as well, so the four lists stay the same length and DrawNode
        // can use one index for them. That index counts visible columns and is not an index into
        // Items.
        l.icons << icon;
        l.iconX << x;
        if (icon.width() > 0) {
            x += imageWidth + indent_ + 4;
            l.total += imageWidth + indent_;
        }
        l.texts << ColumnText(view, index, item);
        l.textX << x + 1;
        // A column added after the last measuring has no width yet and counts as 0.
        const int width = i < info.Widths.size() ? info.Widths[i] : 0;
        l.total += width + indent_ + 2;
        x += width + indent_ + 2;
    }
    return l;
}

void TBoldTreeViewSubNode::DrawNode(TcxBoldTreeView* view, QPainter* painter,
                                    const QStyleOptionViewItem& option, const QModelIndex& index,
                                    TBoldTreeViewSubNodeExpandInfoList& infos) const {
    const bool selected = option.state & QStyle::State_Selected;
    const Layout l = LayoutNode(view, index, selected, infos);
    const QRect r = option.rect;
    // Keeps the font and pen set here from leaking into whatever the caller paints next.
    painter->save();
    painter->setFont(fontOf(view, index));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    for (int i = 0; i < l.texts.size(); ++i) {
        if (l.icons[i].width() > 0) {
            // The cell is as high as the row, so a taller icon is cut off at the row's bottom
            // edge. It is 4 pixels wider than the icon, which is drawn at 2 to leave a margin on
            // both sides.
            QImage cell(l.icons[i].width() + 4, r.height(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage has uninitialised pixels, so the margins would show rubbish without
            // this.
            cell.fill(Qt::transparent);
            QPainter p(&cell);
            p.drawImage(2, 0, l.icons[i]);
            p.end();
            painter->drawImage(r.left() + l.iconX[i], r.top(), cell);
        }
        // The rectangle has the width of the whole row, not of the column, so a text wider than
        // its measured column is not cut at the column's edge.
        painter->drawText(QRect(r.left() + l.textX[i], r.top() + 1, r.width(), r.height() - 1),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.texts[i]);
    }
    painter->restore();
}

// ---- the list ----

TBoldTreeViewSubNode* TBoldTreeViewSubNodes::Add(const QString& nodeDescription) {
    // Each sub-node is allocated on its own, so the returned pointer stays valid when the vector
    // grows.
    items_.push_back(std::make_unique<TBoldTreeViewSubNode>(nodeDescription));
    return items_.back().get();
}

TBoldTreeViewSubNode* TBoldTreeViewSubNodes::FindByName(const QString& name) const {
    // Unbound sub-nodes are passed over, even when their name matches.
    for (const auto& s : items_)
        if (s->IsBound() && s->NodeDescription().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

TBoldTreeViewSubNode*
TBoldTreeViewSubNodes::FindByDescription(const osys::NodeDescription* description) const {
    return description ? FindByName(description->name) : nullptr;
}

namespace {
// The number of values per column in the stream. It must agree with what Write puts out for a
// column and with the type table in Read.
constexpr int itemFields = 12;
} // namespace

QVariantList TBoldTreeViewSubNodes::Write(const osys::ObjectTreeModel* model) const {
    QVariantList out;
    // The stream is the count followed by five entries per sub-node: context tag, name, enabled,
    // indent and a nested list of columns. Two sub-nodes give 1 + 2 * 5 = 11 entries.
    out << int(items_.size());
    for (const auto& s : items_) {
        // Without a model or a matching description the context tag is written with an empty
        // class.
        const osys::NodeDescription* d = model ? model->findDescription(s->NodeDescription()) : nullptr;
        out << QStringLiteral("[ContextType=%1]").arg(d ? d->contextClass : QString());
        out << s->NodeDescription() << s->Enabled << s->Indent();
        QVariantList items;
        items << int(s->Items.size());
        for (const TBoldTreeViewSubNodeItem& i : s->Items)
            items << i.Expression << i.TextExpression << i.Visible << i.Caption
                  << QStringLiteral("[IconController]") << i.IconImageIndex << i.IconExpression
                  << int(i.IconKind) << i.IconUseGrayMask << i.IconSelectedImageIndex
                  << i.IconSelectedExpression << int(i.IconSelectedKind);
        // The wrapping in QVariant keeps the columns as one nested entry; appending the list
        // directly would add its elements one by one and break the five-entry step.
        out << QVariant(items);
    }
    return out;
}

bool TBoldTreeViewSubNodes::Read(const QVariantList& stream, const osys::ObjectTreeModel* model,
                                 QString* error) {
    auto fail = [error](const QString& message) {
        if (error)
            *error = QStringLiteral("Колонки узлов дерева не прочитаны: %1").arg(message);
        return false;
    };
    // Types are compared exactly because QVariant converts silently: toInt on a text that is no
    // number gives 0.
    auto is = [](const QVariant& v, QMetaType::Type t) { return v.typeId() == t; };
    auto kindOf = [](const QVariant& v, TBoldTreeViewSubNodeItemIconKind& kind) {
        const int k = v.toInt();
        // Checked before the cast, so a number outside the enum never becomes an icon kind.
        if (k != useImageIndex && k != useExpression)
            return false;
        kind = TBoldTreeViewSubNodeItemIconKind(k);
        return true;
    };
    if (stream.isEmpty() || !is(stream[0], QMetaType::Int))
        return fail(QStringLiteral("нет числа колонок"));
    const int count = stream[0].toInt();
    // The product is computed in qsizetype, so a huge count in a broken stream does not overflow
    // int. Once the size matches, the indexing below stays inside the list.
    if (count < 0 || stream.size() != 1 + qsizetype(count) * 5)
        return fail(QStringLiteral("число узлов не совпадает с записью"));
    // Sub-nodes are collected here and replace the current ones only after the whole stream has
    // passed, so a failure midway leaves the view's columns as they were.
    std::vector<std::unique_ptr<TBoldTreeViewSubNode>> read;
    for (int n = 0; n < count; ++n) {
        const int at = 1 + n * 5;
        // The context tag must be a string, but its content is not used.
        if (!is(stream[at], QMetaType::QString) || !is(stream[at + 1], QMetaType::QString) ||
            !is(stream[at + 2], QMetaType::Bool) || !is(stream[at + 3], QMetaType::Int) ||
            !is(stream[at + 4], QMetaType::QVariantList))
            return fail(QStringLiteral("узел %1 записан неверно").arg(n + 1));
        const QString name = stream[at + 1].toString();
        // A sub-node whose description the model lacks is kept unbound rather than dropped, so a
        // later Write still puts it out. Without a model every sub-node read is unbound.
        auto s = std::make_unique<TBoldTreeViewSubNode>(name, model && model->findDescription(name));
        s->Enabled = stream[at + 2].toBool();
        // SetIndent raises a negative number to 0.
        s->SetIndent(stream[at + 3].toInt());
        const QVariantList items = stream[at + 4].toList();
        // The nested list has its own count in front: one column makes 1 + 12 = 13 entries.
        if (items.isEmpty() || !is(items[0], QMetaType::Int) || items[0].toInt() < 0 ||
            items.size() != 1 + qsizetype(items[0].toInt()) * itemFields)
            return fail(QStringLiteral("число колонок узла %1 не совпадает с записью").arg(n + 1));
        for (int i = 0; i < items[0].toInt(); ++i) {
            const QVariant* f = items.constData() + 1 + i * itemFields;
            // Same order as in Write. Field 4 is the icon marker, of which only the type is
            // checked.
            const QMetaType::Type types[itemFields] = {
                QMetaType::QString, QMetaType::QString, QMetaType::Bool,    QMetaType::QString,
                QMetaType::QString, QMetaType::Int,     QMetaType::QString, QMetaType::Int,
                QMetaType::Bool,    QMetaType::Int,     QMetaType::QString, QMetaType::Int};
            for (int k = 0; k < itemFields; ++k)
                if (!is(f[k], types[k]))
                    return fail(QStringLiteral("колонка %1 узла %2 записана неверно").arg(i + 1).arg(n + 1));
            TBoldTreeViewSubNodeItem item;
            item.Expression = f[0].toString();
            item.TextExpression = f[1].toString();
            item.Visible = f[2].toBool();
            item.Caption = f[3].toString();
            item.IconImageIndex = f[5].toInt();
            item.IconExpression = f[6].toString();
            item.IconUseGrayMask = f[8].toBool();
            item.IconSelectedImageIndex = f[9].toInt();
            item.IconSelectedExpression = f[10].toString();
            if (!kindOf(f[7], item.IconKind) || !kindOf(f[11], item.IconSelectedKind))
                return fail(QStringLiteral("колонка %1 узла %2 записана неверно").arg(i + 1).arg(n + 1));
            s->Items << item;
        }
        read.push_back(std::move(s));
    }
    // The former sub-nodes are destroyed here, and pointers obtained from Add, At or FindByName
    // end with them.
    items_ = std::move(read);
    return true;
}

// ---- width records ----

TBoldTreeViewSubNodeExpandInfo&
TBoldTreeViewSubNodeExpandInfoList::Find(const QModelIndex& node, const TBoldTreeViewSubNode* subNode) {
    // The sub-node is compared by address, so two sub-nodes with the same name have separate
    // records.
    for (auto& i : infos_)
        if (i.SubNode == subNode && i.Node == QPersistentModelIndex(node))
            return i;
    TBoldTreeViewSubNodeExpandInfo info;
    // Stored as a persistent index, so the record follows its node when rows above it are inserted
    // or removed.
    info.Node = node;
    info.SubNode = subNode;
    info.Widths.fill(0, subNode->Items.size());
    // Inserting at the front moves the other records, so references returned by earlier calls are
    // no longer valid.
    infos_.insert(infos_.begin(), std::move(info));
    return infos_.front();
}

void TBoldTreeViewSubNodeExpandInfoList::RemoveNode(const QModelIndex& node) {
    std::erase_if(infos_, [&node](const TBoldTreeViewSubNodeExpandInfo& i) {
        // A persistent index becomes invalid once its row is removed and would then pass for the
        // top level here. RemoveNode must therefore be called while the node still exists.
        if (!i.Node.isValid())
            return false; // the top level
        // The climb starts at the record's own node, so the node itself matches as well as its
        // descendants.
        for (QModelIndex p = i.Node; p.isValid(); p = p.parent())
            if (p == node)
                return true;
        return false;
    });
}
