#pragma once

#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QSet>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace osys {

// How a node looks beyond its text: what a renderer gives (unset fields leave the view's default).
struct NodeStyle {
    std::optional<QFont> font;
    std::optional<QColor> color;
};

// One list of children of a node: an expression on the node's object (or the root handle's value for
// a root part), and the description of the elements, either a fixed name or a controller expression on
// each element whose string result, without quotes, names it ("self.oclType" names it after the
// element's class).
struct ListPart {
    QString elementExpression;
    QString descriptionName;
    QString controllerExpression;
    // Replaces the evaluation of elementExpression (the view's element hook): the element the part
    // hangs on and the subscriber of the part; the result's objects become the children.
    std::function<ocl::Result(Object* element, Subscriber& subscriber)> onGetElement;
};

// How nodes of one kind show and which children they have.
struct NodeDescription {
    QString name;
    QString contextClass; // informative: the class the expressions are written for
    QString textExpression;
    int representation = 1;
    QString iconExpression; // an integer: the node's image index ("-1" or empty: none)
    QList<ListPart> parts;
    // Font and colour of a node; reads through the subscriber are followed like the text.
    std::function<NodeStyle(Object* object, Subscriber& subscriber)> renderer;
};

// Children loaded when a node is expanded (fetchMore), when it is shown (to know whether it has any),
// or all at once.
enum class NodeExpansion { neDemand, neVisible, neAll };

// Where an object is: its database id, or the session serial of an object not saved yet, so that a
// bookmark still finds it after the object space was loaded again.
struct ObjectIdentity {
    qint32 id = 0;
    qint32 serial = 0;
    static ObjectIdentity of(const Object* object);
    bool matches(const Object* object) const;
    bool operator==(const ObjectIdentity&) const = default;
};

// A node to find again: the objects from a root node down to it, extra objects the view keeps (the
// multi-selection) and whether the node is to be expanded.
struct TreeBookMark {
    QList<ObjectIdentity> path;
    QList<ObjectIdentity> extra;
    bool expand = false;
    bool isEmpty() const { return path.isEmpty(); }
};

// A Qt item model of a tree of business objects: root parts evaluated on the root handle, node
// descriptions giving each node's text, image and list parts. Every evaluated text and list part keeps
// a subscriber; a change is applied at the display pass of the program's display queue: a text
// change as dataChanged of its row, a changed list as rows removed, moved and inserted under that
// parent (matched by object identity). The model is never reset after it was built.
class ObjectTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        ObjectRole = Qt::UserRole + 1, // Object* as a quintptr
        DescriptionRole,               // the node description's name
        ImageIndexRole,
        SelectedImageIndexRole,
        ChildrenLoadedRole,
    };

    explicit ObjectTreeModel(QObject* parent = nullptr);
    ~ObjectTreeModel() override;

    // Declarations (set them before the root handle; changing them rebuilds the tree).
    void setNodeDescriptions(const QList<NodeDescription>& descriptions);
    const QList<NodeDescription>& nodeDescriptions() const { return descriptions_; }
    const NodeDescription* findDescription(const QString& name) const;
    void setRootParts(const QList<ListPart>& parts);
    void setVariables(OclVariables* variables);
    OclVariables* variables() const { return variables_; }
    void setNodeExpansion(NodeExpansion expansion);
    NodeExpansion nodeExpansion() const { return expansion_; }
    // Levels loaded at once below the roots (the view expands them).
    void setAutoExpandLevels(int levels);
    int autoExpandLevels() const { return autoExpandLevels_; }
    void setRootHandle(ElementHandle* handle);
    ElementHandle* rootHandle() const { return root_; }

    // The view's image handler: called when a node is first shown and after its object changed; it
    // sets the normal and the selected image index. Without one the icon expression decides.
    using ImageHandler =
        std::function<void(const QModelIndex& index, Object* object, int& image, int& selected)>;
    void setImageHandler(ImageHandler handler) { imageHandler_ = std::move(handler); }
    // Asks the image handler again for a node when it is next shown (its pictures follow a state of
    // the view, such as being expanded).
    void refreshImage(const QModelIndex& index);

    // Told when the database turned down the read of a node's children (parent invalid: the roots):
    // the node is then no node without children; it keeps its button and nothing under it, and its
    // children are read again only when asked for by retryChildren (or a look-up going through it).
    using LoadFailureHandler = std::function<void(const QModelIndex& parent, std::exception_ptr error)>;
    void setLoadFailureHandler(LoadFailureHandler handler) { loadFailureHandler_ = std::move(handler); }
    bool childrenFailed(const QModelIndex& parent) const;
    // Reads the children of a node whose read was turned down, as the user's opening it again asks.
    void retryChildren(const QModelIndex& parent);

    // Runs the pending display work (of this and every other follower) at once.
    void displayAll();

    // Drops into the tree: the MIME types taken, whether drag data may go into a node's object (none:
    // the root, off the nodes) and the drop itself. Without a handler the tree takes no drops.
    struct DropHandler {
        QStringList mimeTypes;
        std::function<bool(const QMimeData* data, Object* target)> canDrop;
        std::function<bool(const QMimeData* data, Object* target)> drop;
    };
    void setDropHandler(DropHandler handler) { dropHandler_ = std::move(handler); }
    bool takesDrops() const { return bool(dropHandler_.canDrop) && bool(dropHandler_.drop); }

    Object* objectAt(const QModelIndex& index) const;
    QString descriptionAt(const QModelIndex& index) const;
    // The index of the first loaded node of the object (depth first), or invalid.
    QModelIndex indexOf(const Object* object) const;

    TreeBookMark bookMark(const QModelIndex& index, bool expand = false) const;
    // Follows the path from the roots, loading children on the way; invalid when a step is missing.
    QModelIndex locate(const TreeBookMark& bookMark);

    // List part evaluations so far (a test watches what a change evaluates).
    int evaluationCount() const { return evaluations_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    // The parent is the target (row and column are not used: a drop goes into a node).
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // Around each display pass that changes the tree.
    void beforeMakeUptoDate();
    void afterMakeUptoDate();
    // Around the first evaluation of a node's list parts (expanding, showing or locating it): a
    // window sets what the children's expressions read (variables) before they are evaluated.
    void beforeLoadChildren(const QModelIndex& parent);
    void afterLoadChildren(const QModelIndex& parent);

private:
    struct Node;
    struct PartState;
    class Watch;
    class Agent;
    friend class Agent;

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    const QList<ListPart>& partsOf(const Node* node) const;
    void rebuild();
    // The read's error when the database turned it down (the list is then left empty), else null.
    std::exception_ptr evaluatePart(Node* node, int part);
    void childrenFailed(Node* node, const std::exception_ptr& error);
    void ensureEvaluated(Node* node);
    void publish(Node* node);
    void evaluateText(Node* node) const;
    QString descriptionFor(const ListPart& part, Object* element, Subscriber& subscriber);
    std::unique_ptr<Node> makeNode(Node* parent, Object* object, const QString& description, int part);
    void renumber(Node* node, int from);
    void indexNode(Node* node);
    void unindexNode(Node* node);
    QList<Node*> nodesOf(const Object* object) const;
    void markDirty(Node* node, int part);
    void markTextsDirty();
    void objectDeleted(Object* object);
    void runDisplayPass();
    void applyPart(Node* node, int part);
    void forget(Node* node);
    void forgetAll();
    void adoptPending(Node* node);
    void loadSilently(Node* node, int depth);
    void trace(const QString& line) const;

    QList<NodeDescription> descriptions_;
    QHash<QString, int> descriptionByName_; // lower-case names
    QString lastDescriptionName_;
    int lastDescriptionIndex_ = -1;
    QList<ListPart> rootParts_;
    QPointer<ElementHandle> root_;
    QPointer<OclVariables> variables_;
    QPointer<SystemHandle> system_;
    NodeExpansion expansion_ = NodeExpansion::neDemand;
    int autoExpandLevels_ = 0;
    ImageHandler imageHandler_;
    LoadFailureHandler loadFailureHandler_;
    DropHandler dropHandler_;
    std::unique_ptr<Node> rootNode_;
    // While the tree is built anew (between the reset's begin and end): an index of a node then stands
    // for resetStandIn_, an empty leaf with no object.
    bool resetting_ = false;
    std::unique_ptr<Node> resetStandIn_;
    std::unique_ptr<Agent> agent_;
    std::vector<std::unique_ptr<StringFollower>> textSettings_; // node texts, as string followers give them
    QHash<const Object*, Node*> firstNode_;
    QMultiHash<const Object*, Node*> moreNodes_;
    QSet<Node*> dirtyTexts_;
    // A text or picture the database did not answer: the shown texts are read again at the user's next
    // step, not at each repaint in between.
    bool textsRereadQueued_ = false;
    void rereadTextsAtUsersNextStep(const std::exception_ptr& failure) const;
    // Deleted since the last display pass or reset, each with the deletion's number (deletions_).
    QHash<const Object*, quint64> pendingDeleted_;
    quint64 deletions_ = 0;
    QSet<QPair<Node*, int>> dirtyParts_;
    bool rootDirty_ = false;
    int evaluations_ = 0;
};

} // namespace osys
