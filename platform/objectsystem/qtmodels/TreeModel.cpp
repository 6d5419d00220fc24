#include "platform/objectsystem/qtmodels/TreeModel.h"
#include "platform/objectsystem/handles/ReadFailures.h"

#include "platform/objectsystem/handles/Evaluation.h"
#include "platform/sql/SqlEngine.h"

#include <QScopeGuard>
#include <algorithm>

namespace osys {

using handles_detail::failureText;

// ---- identities ----

ObjectIdentity ObjectIdentity::of(const Object* object) {
    if (!object)
        return {};
    return {object->id() > 0 ? object->id() : 0, object->sessionSerial()};
}

bool ObjectIdentity::matches(const Object* object) const {
    if (!object)
        return false;
    // A stored object by its database id (which outlives the session), a new one by its serial.
    if (id > 0)
        return object->id() == id;
    return serial != 0 && object->sessionSerial() == serial;
}

// ---- nodes ----

class ObjectTreeModel::Watch : public Subscriber {
public:
    Watch(ObjectSpace& space, ObjectTreeModel& model, Node* node, int part)
        : Subscriber(space), model_(model), node_(node), part_(part) {}
    void receive(const Event&) override { model_.markDirty(node_, part_); }

private:
    ObjectTreeModel& model_;
    Node* node_;
    int part_; // -1: the node's text, image and style
};

struct ObjectTreeModel::PartState {
    std::unique_ptr<Watch> watch;
    int count = 0; // published children of this part
    // Evaluated, not yet published children (object, description).
    std::vector<std::pair<Object*, QString>> pending;
    // The model's count of deletions when the list was evaluated: only a deletion after it can have
    // left a deleted object in it.
    quint64 evaluatedAt = 0;
    bool holdsDeleted(const QHash<const Object*, quint64>& deleted, const Object* object) const {
        const auto it = deleted.constFind(object);
        return it != deleted.constEnd() && *it > evaluatedAt;
    }
};

struct ObjectTreeModel::Node {
    Node* parent = nullptr;
    Object* object = nullptr; // null for the root and once the object was deleted
    QString description;
    int descriptionIndex = -1; // in descriptions_; -1: no such description
    int part = -1;             // the parent's list part this node comes from
    int row = 0;
    int depth = 0; // roots are 1
    bool evaluated = false;
    // The read of its children was turned down: they are still to come, not none.
    bool failed = false;
    bool published = false;
    bool dead = false;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<PartState> parts;
    // What a shown node keeps (most nodes of a large tree are never shown).
    struct Shown {
        bool textValid = false;
        bool imageValid = false;
        QString text;
        NodeStyle style;
        int image = -1;
        int selectedImage = -1;
        std::unique_ptr<Watch> textWatch;
    };
    mutable std::unique_ptr<Shown> shown;
    Shown& sh() const {
        if (!shown)
            shown = std::make_unique<Shown>();
        return *shown;
    }

    int partStart(int p) const {
        int start = 0;
        for (int i = 0; i < p; ++i)
            start += parts[size_t(i)].count;
        return start;
    }
    bool hasPending() const {
        return std::any_of(parts.begin(), parts.end(), [](const PartState& s) { return !s.pending.empty(); });
    }
};

// Runs the model's display pass from the program's display queue; follows the root handle.
class ObjectTreeModel::Agent : public Follower {
public:
    explicit Agent(ObjectTreeModel& model) : model_(model) {}

protected:
    void makeUptoDate(Subscriber&) override { model_.runDisplayPass(); }
    void makeFailed() override {}

private:
    ObjectTreeModel& model_;
};

ObjectTreeModel::ObjectTreeModel(QObject* parent)
    : QAbstractItemModel(parent), rootNode_(std::make_unique<Node>()),
      resetStandIn_(std::make_unique<Node>()), agent_(std::make_unique<Agent>(*this)) {
    rootNode_->published = true;
    resetStandIn_->published = true;
    resetStandIn_->dead = true;
    resetStandIn_->sh().textValid = true;
    resetStandIn_->sh().imageValid = true;
}

ObjectTreeModel::~ObjectTreeModel() {
    agent_.reset();
    forgetAll();
}

// The whole tree goes: the indexes are emptied at once rather than node by node. So do the objects
// deleted since the last display pass: no list evaluated before the deletion is left to publish.
void ObjectTreeModel::forgetAll() {
    firstNode_.clear();
    moreNodes_.clear();
    dirtyTexts_.clear();
    dirtyParts_.clear();
    pendingDeleted_.clear();
    rootNode_.reset();
}

void ObjectTreeModel::setNodeDescriptions(const QList<NodeDescription>& descriptions) {
    descriptions_ = descriptions;
    descriptionByName_.clear();
    lastDescriptionName_.clear();
    lastDescriptionIndex_ = -1;
    for (int i = 0; i < descriptions_.size(); ++i)
        if (!descriptionByName_.contains(descriptions_[i].name.toLower()))
            descriptionByName_.insert(descriptions_[i].name.toLower(), i);
    textSettings_.clear();
    for (const NodeDescription& d : descriptions_) {
        auto f = std::make_unique<StringFollower>();
        f->setExpression(d.textExpression);
        f->setRepresentation(d.representation);
        f->setVariables(variables_);
        textSettings_.push_back(std::move(f));
    }
    rebuild();
}

const NodeDescription* ObjectTreeModel::findDescription(const QString& name) const {
    auto it = descriptionByName_.constFind(name.toLower());
    return it == descriptionByName_.constEnd() ? nullptr : &descriptions_[*it];
}

void ObjectTreeModel::setRootParts(const QList<ListPart>& parts) {
    rootParts_ = parts;
    rebuild();
}

void ObjectTreeModel::setVariables(OclVariables* variables) {
    if (variables_)
        disconnect(variables_, &OclVariables::changed, this, nullptr);
    variables_ = variables;
    for (auto& f : textSettings_)
        f->setVariables(variables);
    // A followed handle that changes is told through the signal alone, not through the subscriptions
    // of what read it: the texts and pictures of the shown nodes are read again at the display pass.
    if (variables_)
        connect(variables_, &OclVariables::changed, this, [this] { markTextsDirty(); });
    rebuild();
}

void ObjectTreeModel::markTextsDirty() {
    if (!rootNode_ || !agent_)
        return;
    std::vector<Node*> stack{rootNode_.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->shown && n->shown->textValid && !n->dead)
            dirtyTexts_.insert(n);
        for (auto& child : n->children)
            stack.push_back(child.get());
    }
    if (!dirtyTexts_.isEmpty())
        agent_->markOutOfDate();
}

void ObjectTreeModel::setNodeExpansion(NodeExpansion expansion) {
    expansion_ = expansion;
    rebuild();
}

void ObjectTreeModel::setAutoExpandLevels(int levels) {
    autoExpandLevels_ = std::max(0, levels);
    rebuild();
}

void ObjectTreeModel::setRootHandle(ElementHandle* handle) {
    if (root_)
        disconnect(root_, nullptr, this, nullptr);
    if (system_)
        disconnect(system_, nullptr, this, nullptr);
    root_ = handle;
    system_ = handle ? handle->system() : nullptr;
    if (handle)
        connect(handle, &ElementHandle::changed, this, [this] {
            rootDirty_ = true;
            agent_->markOutOfDate();
        });
    if (system_)
        connect(system_, &SystemHandle::objectDeleted, this, &ObjectTreeModel::objectDeleted);
    agent_->setHandle(handle);
    rebuild();
}

void ObjectTreeModel::trace(const QString& line) const {
    if (system_)
        system_->trace(line);
}

const QList<ListPart>& ObjectTreeModel::partsOf(const Node* node) const {
    static const QList<ListPart> none;
    if (node == rootNode_.get())
        return rootParts_;
    return node->descriptionIndex >= 0 ? descriptions_[node->descriptionIndex].parts : none;
}

// Declarations changed (or the root): the one place the model is reset.
void ObjectTreeModel::rebuild() {
    beginResetModel();
    resetting_ = true;
    const auto reset = qScopeGuard([this] {
        resetting_ = false;
        endResetModel();
    });
    forgetAll();
    rootNode_ = std::make_unique<Node>();
    rootNode_->published = true;
    rootDirty_ = false;
    if (root_ && system_) {
        ensureEvaluated(rootNode_.get());
        adoptPending(rootNode_.get());
        for (auto& child : rootNode_->children)
            loadSilently(child.get(), 1);
    }
}

// Turns the evaluated children of a node into rows, without signals: the caller covers them (a reset,
// one insertion of the node, or its own beginInsertRows).
void ObjectTreeModel::adoptPending(Node* node) {
    size_t n = 0;
    for (const PartState& s : node->parts)
        n += s.pending.size();
    node->children.reserve(node->children.size() + n);
    for (size_t p = 0; p < node->parts.size(); ++p) {
        for (auto& [object, description] : node->parts[p].pending) {
            if (node->parts[p].holdsDeleted(pendingDeleted_, object))
                continue;
            node->children.push_back(makeNode(node, object, description, int(p)));
            ++node->parts[p].count;
        }
        node->parts[p].pending.clear();
    }
    node->published = true;
    renumber(node, 0);
}

// The levels loaded at once (all of them with neAll) below a node that is not shown yet, so that it
// enters the tree with its subtree in one insertion.
void ObjectTreeModel::loadSilently(Node* node, int depth) {
    if (expansion_ != NodeExpansion::neAll && depth > autoExpandLevels_)
        return;
    ensureEvaluated(node);
    if (node->failed)
        return;
    adoptPending(node);
    // A cyclic tree ends where the evaluation's depth bound does (traced by evaluatePart).
    for (auto& child : node->children)
        loadSilently(child.get(), depth + 1);
}

std::unique_ptr<ObjectTreeModel::Node> ObjectTreeModel::makeNode(Node* parent, Object* object,
                                                                 const QString& description, int part) {
    auto n = std::make_unique<Node>();
    n->parent = parent;
    n->object = object;
    n->description = description;
    // Siblings mostly share their description: the last look-up is kept.
    if (description != lastDescriptionName_) {
        lastDescriptionName_ = description;
        lastDescriptionIndex_ = descriptionByName_.value(description.toLower(), -1);
    }
    n->descriptionIndex = lastDescriptionIndex_;
    n->part = part;
    n->depth = parent->depth + 1;
    indexNode(n.get());
    return n;
}

// Nodes by object: most objects have one node, kept in a plain hash; the others go to a multi-hash.
void ObjectTreeModel::indexNode(Node* node) {
    auto it = firstNode_.find(node->object);
    if (it == firstNode_.end())
        firstNode_.insert(node->object, node);
    else
        moreNodes_.insert(node->object, node);
}

void ObjectTreeModel::unindexNode(Node* node) {
    auto it = firstNode_.find(node->object);
    if (it == firstNode_.end() || *it != node) {
        moreNodes_.remove(node->object, node);
        return;
    }
    auto more = moreNodes_.find(node->object);
    if (more == moreNodes_.end()) {
        firstNode_.erase(it);
    } else {
        *it = *more;
        moreNodes_.erase(more);
    }
}

QList<ObjectTreeModel::Node*> ObjectTreeModel::nodesOf(const Object* object) const {
    QList<Node*> nodes;
    if (Node* first = firstNode_.value(object))
        nodes << first << moreNodes_.values(object);
    return nodes;
}

void ObjectTreeModel::renumber(Node* node, int from) {
    for (size_t i = size_t(from); i < node->children.size(); ++i)
        node->children[i]->row = int(i);
}

void ObjectTreeModel::forget(Node* node) {
    if (!node)
        return;
    for (auto& c : node->children)
        forget(c.get());
    if (node->object)
        unindexNode(node);
    dirtyTexts_.remove(node);
    for (int p = 0; p < int(node->parts.size()); ++p)
        dirtyParts_.remove({node, p});
}

QString ObjectTreeModel::descriptionFor(const ListPart& part, Object* element, Subscriber& subscriber) {
    if (part.controllerExpression.trimmed().isEmpty())
        return part.descriptionName;
    ocl::Evaluator& ev = system_->evaluator();
    const ocl::Result r = ev.evaluate(part.controllerExpression, element, nullptr, &subscriber);
    if (r.classValue())
        return r.classValue()->name;
    QString name = r.value().isNull() ? QString() : ev.text(r.value(), &subscriber);
    return name.remove(QLatin1Char('\''));
}

std::exception_ptr ObjectTreeModel::evaluatePart(Node* node, int p) {
    PartState& state = node->parts[size_t(p)];
    state.pending.clear();
    state.evaluatedAt = deletions_;
    if (state.watch)
        state.watch->unsubscribeAll();
    // Without its root handle or system (gone before the model) the tree shows nothing more.
    if (node->dead || !system_ || !root_)
        return {};
    if (!state.watch)
        state.watch = std::make_unique<Watch>(system_->space(), *this, node, p);
    const ListPart& part = partsOf(node)[p];
    ++evaluations_;
    try {
        ocl::Evaluator& ev = system_->evaluator();
        if (node->depth >= ev.limits().maxDepth)
            throw std::runtime_error("the tree is deeper than the evaluation depth bound");
        const ocl::Result self =
            node == rootNode_.get() ? root_->value() : ocl::Result::ofObject(node->object);
        ocl::Result result;
        if (part.onGetElement) {
            result = part.onGetElement(node->object, *state.watch);
        } else {
            const ocl::Variables* vars = variables_ ? &variables_->variables() : nullptr;
            const ocl::Type selfType = node == rootNode_.get() ? handles_detail::contextType(root_, self)
                                                               : ocl::Type::object(node->object->classInfo());
            result = ev.evaluate(*ev.prepare(part.elementExpression, selfType, vars), self, vars,
                                 state.watch.get());
        }
        auto add = [&](Object* o) {
            if (o && !o->isDeleted())
                state.pending.emplace_back(o, descriptionFor(part, o, *state.watch));
        };
        if (result.isCollection()) {
            state.pending.reserve(result.items().size());
            for (const Value& v : result.items())
                add(v.asObject());
        } else {
            add(result.object());
        }
    } catch (const platform::sql::SqlError& e) {
        // The database did not answer (another program holds it, the connection is gone): the list
        // is unknown, never empty.
        state.pending.clear();
        trace(QStringLiteral("Дерево: список \"%1\": %2").arg(part.elementExpression, failureText(e)));
        return std::current_exception();
    } catch (const std::exception& e) {
        state.pending.clear();
        trace(QStringLiteral("Дерево: список \"%1\": %2").arg(part.elementExpression, failureText(e)));
    }
    return {};
}

void ObjectTreeModel::ensureEvaluated(Node* node) {
    if (node->evaluated || node->failed)
        return;
    node->evaluated = true;
    node->parts.resize(size_t(partsOf(node).size()));
    const QModelIndex index = node == rootNode_.get() ? QModelIndex() : indexOfNode(node);
    emit beforeLoadChildren(index);
    std::exception_ptr failure;
    // The first refusal ends the reading: the node's other lists would only wait for the same database.
    for (int p = 0; p < int(node->parts.size()) && !failure; ++p)
        failure = evaluatePart(node, p);
    emit afterLoadChildren(index);
    if (failure)
        childrenFailed(node, failure);
}

void ObjectTreeModel::childrenFailed(Node* node, const std::exception_ptr& error) {
    for (PartState& s : node->parts)
        s.pending.clear();
    node->evaluated = false;
    node->failed = true;
    if (loadFailureHandler_)
        loadFailureHandler_(indexOfNode(node), error);
}

bool ObjectTreeModel::childrenFailed(const QModelIndex& parent) const {
    return nodeOf(parent)->failed;
}

void ObjectTreeModel::retryChildren(const QModelIndex& parent) {
    Node* n = nodeOf(parent);
    if (!n->failed)
        return;
    n->failed = false;
    if (n == rootNode_.get())
        rebuild();
    else
        fetchMore(parent);
}

void ObjectTreeModel::publish(Node* node) {
    if (node->published)
        return;
    for (PartState& s : node->parts)
        std::erase_if(s.pending, [&](const auto& e) { return s.holdsDeleted(pendingDeleted_, e.first); });
    int n = 0;
    for (const PartState& s : node->parts)
        n += int(s.pending.size());
    if (n > 0)
        beginInsertRows(indexOfNode(node), 0, n - 1);
    adoptPending(node);
    if (n > 0)
        endInsertRows();
}

void ObjectTreeModel::rereadTextsAtUsersNextStep(const std::exception_ptr& failure) const {
    if (!reportReadFailure(failure) || textsRereadQueued_)
        return;
    auto* self = const_cast<ObjectTreeModel*>(this);
    self->textsRereadQueued_ = true;
    rereadAtUsersNextStep(self, [self] {
        self->textsRereadQueued_ = false;
        self->markTextsDirty();
    });
}

void ObjectTreeModel::evaluateText(Node* node) const {
    Node::Shown& shown = node->sh();
    shown.textValid = true;
    if (node->dead || !node->object || !system_)
        return;
    if (!shown.textWatch)
        shown.textWatch =
            std::make_unique<Watch>(system_->space(), const_cast<ObjectTreeModel&>(*this), node, -1);
    else
        shown.textWatch->unsubscribeAll();
    const int di = node->descriptionIndex;
    if (di < 0) {
        shown.text.clear();
        return;
    }
    const NodeDescription& d = descriptions_[di];
    const ocl::Result element = ocl::Result::ofObject(node->object);
    try {
        shown.text = textSettings_[size_t(di)]->textOf(system_, element, *shown.textWatch);
    } catch (const std::exception& e) {
        rereadTextsAtUsersNextStep(std::current_exception());
        shown.text.clear();
        trace(QStringLiteral("Дерево: текст \"%1\": %2").arg(d.textExpression, failureText(e)));
    }
    shown.style = {};
    if (d.renderer) {
        try {
            shown.style = d.renderer(node->object, *shown.textWatch);
        } catch (const std::exception& e) {
            rereadTextsAtUsersNextStep(std::current_exception());
            trace(QStringLiteral("Дерево: вид узла \"%1\": %2").arg(d.name, failureText(e)));
        }
    }
    shown.imageValid = false;
    if (!imageHandler_) {
        shown.image = shown.selectedImage = -1;
        const QString icon = d.iconExpression.trimmed();
        if (!icon.isEmpty() && icon != QLatin1String("-1")) {
            try {
                // The picture may read the model's variables, as the parts and texts do.
                const ocl::Variables* vars = variables_ ? &variables_->variables() : nullptr;
                const ocl::Result r =
                    system_->evaluator().evaluate(icon, node->object, vars, shown.textWatch.get());
                if (!r.isCollection() && r.value().type() == ValueType::Integer)
                    shown.image = shown.selectedImage = r.value().asInteger();
            } catch (const std::exception& e) {
                rereadTextsAtUsersNextStep(std::current_exception());
                trace(QStringLiteral("Дерево: значок \"%1\": %2").arg(icon, failureText(e)));
            }
        }
        shown.imageValid = true;
    }
}

// ---- following changes ----

void ObjectTreeModel::markDirty(Node* node, int part) {
    if (part < 0)
        dirtyTexts_.insert(node);
    else
        dirtyParts_.insert({node, part});
    agent_->markOutOfDate();
}

void ObjectTreeModel::objectDeleted(Object* object) {
    // The row stays (with its last text) until the display pass; the pointer is dropped now, so that
    // it is never read after the space frees the object.
    const QList<Node*> nodes = nodesOf(object);
    for (Node* n : nodes) {
        n->dead = true;
        n->object = nullptr;
        if (n->shown && n->shown->textWatch)
            n->shown->textWatch->unsubscribeAll();
        markDirty(n->parent, n->part);
    }
    firstNode_.remove(object);
    moreNodes_.remove(object);
    // Children evaluated but not shown yet may hold it too; their lists are evaluated again at the
    // display pass (the deletion changed what they read), and until then it is never published from a
    // list evaluated before the deletion. A list evaluated after it holds no deleted object: an object
    // it holds at that address is another, made in the freed memory.
    pendingDeleted_.insert(object, ++deletions_);
}

void ObjectTreeModel::displayAll() {
    osys::displayAll();
}

void ObjectTreeModel::runDisplayPass() {
    emit beforeMakeUptoDate();
    if (rootDirty_) {
        rootDirty_ = false;
        if (!rootNode_->evaluated)
            rebuild();
        else
            for (int p = 0; p < int(rootNode_->parts.size()); ++p)
                dirtyParts_.insert({rootNode_.get(), p});
    }
    // Parents first: a subtree removed on the way takes its pending work with it.
    while (!dirtyParts_.isEmpty()) {
        auto best = dirtyParts_.begin();
        for (auto it = dirtyParts_.begin(); it != dirtyParts_.end(); ++it)
            if (it->first->depth < best->first->depth)
                best = it;
        const QPair<Node*, int> work = *best;
        dirtyParts_.erase(best);
        applyPart(work.first, work.second);
    }
    pendingDeleted_.clear();
    const QSet<Node*> texts = std::exchange(dirtyTexts_, {});
    for (Node* n : texts) {
        if (!n->shown || !n->shown->textValid || n->dead)
            continue;
        Node::Shown& shown = *n->shown;
        const QString oldText = shown.text;
        const int oldImage = shown.image, oldSelected = shown.selectedImage;
        const bool oldFont = shown.style.font.has_value(), oldColor = shown.style.color.has_value();
        const NodeStyle oldStyle = shown.style;
        evaluateText(n);
        if (imageHandler_)
            shown.imageValid = false; // asked again when the row is next shown
        const bool same = shown.text == oldText && shown.image == oldImage &&
                          shown.selectedImage == oldSelected && shown.style.font.has_value() == oldFont &&
                          shown.style.color.has_value() == oldColor &&
                          (!oldFont || *shown.style.font == *oldStyle.font) &&
                          (!oldColor || *shown.style.color == *oldStyle.color);
        if (!same || imageHandler_) {
            const QModelIndex idx = indexOfNode(n);
            emit dataChanged(idx, idx);
        }
    }
    emit afterMakeUptoDate();
}

void ObjectTreeModel::applyPart(Node* node, int p) {
    if (p >= int(node->parts.size()))
        return;
    const bool hadChildren = node->published ? !node->children.empty() : node->hasPending();
    if (const std::exception_ptr failure = evaluatePart(node, p)) {
        // Shown rows stay as they are: a list the database did not give is no list that lost them.
        if (!node->published && node != rootNode_.get())
            childrenFailed(node, failure);
        else if (loadFailureHandler_)
            loadFailureHandler_(indexOfNode(node), failure);
        return;
    }
    if (!node->published) {
        // Only whether it has children can show; tell the view when that changed.
        if (node != rootNode_.get() && hadChildren != node->hasPending()) {
            const QModelIndex idx = indexOfNode(node);
            emit dataChanged(idx, idx);
        }
        return;
    }
    PartState& state = node->parts[size_t(p)];
    std::vector<std::pair<Object*, QString>> wanted = std::move(state.pending);
    state.pending.clear();
    const QModelIndex parentIndex = indexOfNode(node);
    const int start = node->partStart(p);
    using Key = QPair<const Object*, QString>;
    QHash<Key, int> needed;
    for (const auto& w : wanted)
        ++needed[Key(w.first, w.second)];

    // Rows whose object left the list (or was deleted) go first, from the bottom up.
    for (int i = state.count - 1; i >= 0; --i) {
        Node* c = node->children[size_t(start + i)].get();
        const Key key(c->object, c->description);
        if (!c->dead && needed.value(key) > 0) {
            --needed[key];
            continue;
        }
        beginRemoveRows(parentIndex, start + i, start + i);
        forget(c);
        node->children.erase(node->children.begin() + start + i);
        --state.count;
        renumber(node, start + i);
        endRemoveRows();
    }
    // Then the kept rows are put in the new order, the new ones inserted where they belong.
    for (int i = 0; i < int(wanted.size()); ++i) {
        const Key key(wanted[size_t(i)].first, wanted[size_t(i)].second);
        const int at = start + i;
        if (i < state.count) {
            Node* c = node->children[size_t(at)].get();
            if (c->object == key.first && c->description == key.second)
                continue;
            int found = -1;
            for (int j = i + 1; j < state.count; ++j) {
                Node* d = node->children[size_t(start + j)].get();
                if (d->object == key.first && d->description == key.second) {
                    found = start + j;
                    break;
                }
            }
            if (found >= 0) {
                beginMoveRows(parentIndex, found, found, parentIndex, at);
                auto moved = std::move(node->children[size_t(found)]);
                node->children.erase(node->children.begin() + found);
                node->children.insert(node->children.begin() + at, std::move(moved));
                renumber(node, at);
                endMoveRows();
                continue;
            }
        }
        auto child = makeNode(node, wanted[size_t(i)].first, wanted[size_t(i)].second, p);
        loadSilently(child.get(), child->depth);
        beginInsertRows(parentIndex, at, at);
        node->children.insert(node->children.begin() + at, std::move(child));
        ++state.count;
        renumber(node, at);
        endInsertRows();
    }
}

// ---- the item model ----

ObjectTreeModel::Node* ObjectTreeModel::nodeOf(const QModelIndex& index) const {
    // The old nodes are gone while the tree is built anew, and an index of one is still read then: the
    // build's reads may wait for the database server, the window painting and taking its activation
    // meanwhile (a view's rows, its current row asked for by a focus change). Until the build is done the
    // tree reads as empty.
    if (resetting_)
        return resetStandIn_.get();
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : rootNode_.get();
}

QModelIndex ObjectTreeModel::indexOfNode(const Node* node) const {
    if (!node || node == rootNode_.get() || !node->parent)
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex ObjectTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = nodeOf(parent);
    if (column != 0 || row < 0 || !p->published || row >= int(p->children.size()))
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex ObjectTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    return indexOfNode(nodeOf(child)->parent);
}

int ObjectTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    const Node* n = nodeOf(parent);
    return n->published ? int(n->children.size()) : 0;
}

int ObjectTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool ObjectTreeModel::hasChildren(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return false;
    Node* n = nodeOf(parent);
    if (n->published)
        return !n->children.empty();
    if (n->dead || partsOf(n).isEmpty())
        return false;
    if (n->failed)
        return true;
    // An object the database does not hold yet has every list in memory: its children are known without a
    // read, and a new group shows no expand arrow over nothing.
    if (expansion_ == NodeExpansion::neVisible || (n->object && n->object->isNew()))
        const_cast<ObjectTreeModel*>(this)->ensureEvaluated(n);
    return n->evaluated ? n->hasPending() : true;
}

bool ObjectTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* n = nodeOf(parent);
    // A node whose read was turned down is read again only when asked (retryChildren): a view lays
    // out its open nodes again and again, and each try would wait for the database anew.
    return !n->published && !n->dead && !n->failed && !partsOf(n).isEmpty() &&
           (!n->evaluated || n->hasPending());
}

void ObjectTreeModel::fetchMore(const QModelIndex& parent) {
    Node* n = nodeOf(parent);
    if (n->published || n->dead || n->failed)
        return;
    ensureEvaluated(n);
    if (!n->failed)
        publish(n);
}

void ObjectTreeModel::refreshImage(const QModelIndex& index) {
    if (!index.isValid() || index.model() != this || !imageHandler_)
        return;
    Node* n = nodeOf(index);
    if (!n->shown || !n->shown->imageValid)
        return;
    n->shown->imageValid = false;
    emit dataChanged(index, index, {ImageIndexRole, SelectedImageIndexRole, Qt::DecorationRole});
}

QVariant ObjectTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    Node* n = nodeOf(index);
    auto shown = [this, n]() -> Node::Shown& {
        if (!n->shown || !n->shown->textValid)
            evaluateText(n);
        return *n->shown;
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return shown().text;
    case Qt::FontRole:
        return shown().style.font ? QVariant(*shown().style.font) : QVariant();
    case Qt::ForegroundRole:
        return shown().style.color ? QVariant(*shown().style.color) : QVariant();
    case ImageIndexRole:
    case SelectedImageIndexRole: {
        Node::Shown& s = shown();
        if (!s.imageValid && imageHandler_) {
            s.imageValid = true;
            s.image = s.selectedImage = -1;
            if (n->object)
                imageHandler_(index, n->object, s.image, s.selectedImage);
        }
        return role == ImageIndexRole ? s.image : s.selectedImage;
    }
    case ObjectRole:
        return QVariant::fromValue(quintptr(n->object));
    case DescriptionRole:
        return n->description;
    case ChildrenLoadedRole:
        return n->published;
    default:
        return {};
    }
}

Qt::ItemFlags ObjectTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return takesDrops() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    return takesDrops() ? flags | Qt::ItemIsDropEnabled : flags;
}

QStringList ObjectTreeModel::mimeTypes() const {
    return takesDrops() ? dropHandler_.mimeTypes : QAbstractItemModel::mimeTypes();
}

Qt::DropActions ObjectTreeModel::supportedDropActions() const {
    return takesDrops() ? Qt::CopyAction | Qt::MoveAction : Qt::IgnoreAction;
}

bool ObjectTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                      const QModelIndex& parent) const {
    if (!takesDrops() || !data || (parent.isValid() && parent.model() != this))
        return false;
    return dropHandler_.canDrop(data, objectAt(parent));
}

bool ObjectTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent) {
    // What may not be dropped is not dropped, whoever calls.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    return dropHandler_.drop(data, objectAt(parent));
}

Object* ObjectTreeModel::objectAt(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? nodeOf(index)->object : nullptr;
}

QString ObjectTreeModel::descriptionAt(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? nodeOf(index)->description : QString();
}

QModelIndex ObjectTreeModel::indexOf(const Object* object) const {
    const Node* best = nullptr;
    for (const Node* n : nodesOf(object))
        if (!best || n->depth < best->depth)
            best = n;
    return indexOfNode(best);
}

TreeBookMark ObjectTreeModel::bookMark(const QModelIndex& index, bool expand) const {
    TreeBookMark b;
    b.expand = expand;
    for (const Node* n = index.isValid() ? nodeOf(index) : nullptr; n && n != rootNode_.get(); n = n->parent)
        b.path.prepend(ObjectIdentity::of(n->object));
    return b;
}

QModelIndex ObjectTreeModel::locate(const TreeBookMark& bookMark) {
    Node* n = rootNode_.get();
    for (const ObjectIdentity& step : bookMark.path) {
        if (!n->published) {
            // A look-up is the user's asking: a node turned down before is read again.
            n->failed = false;
            ensureEvaluated(n);
            if (n->failed)
                return {};
            publish(n);
        }
        Node* next = nullptr;
        for (auto& c : n->children)
            if (!c->dead && step.matches(c->object)) {
                next = c.get();
                break;
            }
        if (!next)
            return {};
        n = next;
    }
    return indexOfNode(n);
}

} // namespace osys
