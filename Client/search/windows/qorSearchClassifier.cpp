/*
 * Builds the tree that shows the results of a classifier search, either under their own groups or
 * under the objects of a second kind, the scope. Configure stores the kinds and makes the node
 * descriptions, which say what lies under what; Fill then collects the objects the tree may show,
 * following links from the results and from what it has already gathered. PickObject and
 * LocateInTree read the same kinds, so Configure has to run before them and before Fill. The
 * branches for a pair of kinds must agree across these methods, since the descriptions put most
 * levels through varTreeResults and an object left out of it gets no node there. Failed
 * evaluations and fetches are passed to TellLater and traced, and the build goes on with what it
 * has.
 */
#include "Client/search/windows/qorSearchClassifier.h"

#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/qorSearchClassifier.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/TreeElementLocator.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Lets everything through while varAbilityChecked is false, and only objects whose abilited is
// true otherwise.
const char kAbility[] = "->select((not varAbilityChecked) or abilited)";

osys::NodeDescription Declared(const QString& name, const QString& text) {
    osys::NodeDescription d;
    d.name = name;
    d.contextClass = name;
    d.textExpression = text;
    return d;
}

// The class and member names of a scope of shapes or processings.
QString ScopeClass(int scopeKind) {
    // Any kind but 4 gives Processing, so the name means something for kinds 4 and 5 only; the
    // callers compute it early but use it just in those branches. In lower case it is also the
    // name of the link member.
    return scopeKind == 4 ? QStringLiteral("Shape") : QStringLiteral("Processing");
}

} // namespace

// ============================================================================ the form's declarations

QList<osys::NodeDescription> TqorSearchClassifierTreeViewManager::FormDescriptions() {
    // A group shows its subgroups first, then its leaves. The leaves name their description
    // through self.oclType, so a leaf takes the description called after its own class; this is
    // where the descriptions added by Configure join the tree.
    osys::NodeDescription absNode = Declared(QStringLiteral("AbsTreeNode"), QStringLiteral("name"));
    absNode.parts = {{QStringLiteral("parts->intersection(varTreeResults)->filterOnType(AbsTreeNode)") +
                          kAbility + QStringLiteral("->orderby(name)"),
                      QStringLiteral("AbsTreeNode"),
                      {},
                      {}},
                     {QStringLiteral("parts->intersection(varTreeResults)->filterOnType(AbsTreeLeaf)") +
                          kAbility + QStringLiteral("->orderby(displayValue)"),
                      {},
                      QStringLiteral("self.oclType"),
                      {}}};
    // Subgroups come from partsg and leaves from partsm, and neither is subject to the ability
    // filter.
    osys::NodeDescription classNode = Declared(QStringLiteral("ClassificationNode"), QStringLiteral("name"));
    classNode.parts = {
        {QStringLiteral(
             "partsg->intersection(varTreeResults)->filterOnType(ClassificationNode)->orderby(name)"),
         QStringLiteral("ClassificationNode"),
         {},
         {}},
        {QStringLiteral(
             "partsm->intersection(varTreeResults)->filterOnType(ClassificationLeaf)->orderby(displayValue)"),
         QStringLiteral("ClassificationLeaf"),
         {},
         {}}};
    osys::NodeDescription classLeaf =
        Declared(QStringLiteral("ClassificationLeaf"), QStringLiteral("displayValue"));
    // Configure takes the first FormDescriptionCount entries of a model to be these, so this list
    // and that constant must agree.
    return {absNode, classNode, classLeaf};
}

// Roots are groups without a parent. A result is therefore reachable only if its whole chain of
// groups is in varTreeResults, which is why filling adds parents and not just the results.
QList<osys::ListPart> TqorSearchClassifierTreeViewManager::FormRootParts() {
    return {{QStringLiteral("varTreeResults->filterOnType(AbsTreeNode)->select(partOf=nil)") + kAbility +
                 QStringLiteral("->orderby(name)"),
             QStringLiteral("AbsTreeNode"),
             {},
             {}},
            {QStringLiteral(
                 "varTreeResults->filterOnType(ClassificationNode)->select(partOfG=nil)->orderby(name)"),
             QStringLiteral("ClassificationNode"),
             {},
             {}}};
}

// Children("material", "Material", "displayValue") gives
// material->intersection(varTreeResults)->filterOnType(Material), then the ability filter, then
// orderby(displayValue). The member may also be a longer expression, as long as intersection can
// follow it.
QString TqorSearchClassifierTreeViewManager::Children(const QString& member, const QString& cls,
                                                      const QString& order) {
    return QStringLiteral(
               "%1->intersection(varTreeResults)->filterOnType(%2)->select((not varAbilityChecked) or "
               "abilited)->orderby(%3)")
        .arg(member, cls, order);
}

// ============================================================================ life

TqorSearchClassifierTreeViewManager::TqorSearchClassifierTreeViewManager(TqorSearchClassifierItem& item)
    : Item(item) {
    // Without an evaluator both handles stay null; Trace then does nothing and Evaluate answers
    // with empty lists.
    TObjectSpace& space = item.GetObjectSpace();
    if (space.Evaluator()) {
        systemHandle_ = std::make_unique<osys::SystemHandle>(*space.Evaluator());
        ownVariables_ = std::make_unique<osys::OclVariables>(systemHandle_.get());
    }
}

TqorSearchClassifierTreeViewManager::~TqorSearchClassifierTreeViewManager() {
    // The variables were created on the system handle, so they go first.
    ownVariables_.reset();
    systemHandle_.reset();
}

void TqorSearchClassifierTreeViewManager::Trace(const QString& line) const {
    if (systemHandle_)
        systemHandle_->trace(line);
}

// ============================================================================ descriptions

osys::NodeDescription* TqorSearchClassifierTreeViewManager::Description(const QString& name) {
    // The result points into descriptions_ and may dangle after the next append, so it must be
    // used before another description is added.
    for (osys::NodeDescription& d : descriptions_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

void TqorSearchClassifierTreeViewManager::AddDescription(const QString& name, const QString& text,
                                                         const QString& contextTypeName) {
    osys::NodeDescription d;
    d.name = name;
    d.textExpression = text.isEmpty() ? QStringLiteral("displayValue") : text;
    d.contextClass = contextTypeName;
    descriptions_.append(d);
}

// The description must have been added before its parts; a part for an unknown name is dropped
// without notice. Parts are appended, so the order of the calls is the order of the parts.
void TqorSearchClassifierTreeViewManager::AddPart(const QString& description, const QString& controller,
                                                  const QString& element) {
    osys::NodeDescription* d = Description(description);
    if (!d)
        return;
    osys::ListPart part;
    part.elementExpression = element;
    QString name = controller;
    // The quotes around a fixed name are stripped: 'Material' becomes Material and has no dot, so
    // it is taken as a name, whereas self.oclType would be taken as an expression. The length test
    // keeps a single quote mark from counting as both ends.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('\'')) && name.endsWith(QLatin1Char('\'')))
        name = name.mid(1, name.size() - 2);
    // A controller that is an expression names the description of each element; a plain name is fixed.
    if (name.contains(QLatin1Char('.')))
        part.controllerExpression = name;
    else
        part.descriptionName = name;
    d->parts.append(part);
}

void TqorSearchClassifierTreeViewManager::Configure(int objectKind, int scopeKind, int docGroupKind) {
    objectKind_ = objectKind;
    scopeKind_ = scopeKind;
    docGroupKind_ = docGroupKind;
    osys::ObjectTreeModel* model = TreeView ? TreeView->GetBoldProperties() : nullptr;
    // The form's own descriptions stay; the pair's are made anew for each build.
    descriptions_ = model && model->nodeDescriptions().size() >= FormDescriptionCount
                        ? model->nodeDescriptions().mid(0, FormDescriptionCount)
                        : FormDescriptions();
    // Kinds 1 and 2 make a pair and get the nested descriptions; 1 with 0, or 1 with 1, is a plain
    // tree and gets one description for its leaves. Kind 7 needs no more than the form's own. Fill
    // makes the same split, and the two conditions must stay in step.
    if (objectKind == 7 || (scopeKind != objectKind && scopeKind != 0)) {
        if (objectKind != 7)
            PairDescriptions();
    } else if (objectKind == 3) {
        // Kind 3 covers three classes, and the leaf's class picks the description, so each needs
        // one.
        for (const char* name : {"Gost_Mat", "Gost_Sort", "Gost_TU"})
            AddDescription(QString::fromLatin1(name), QStringLiteral("gost.nameAndTitle"));
    } else {
        AddDescription(TqorSearchClassifierItem::KindClassName(objectKind), QStringLiteral("displayValue"));
    }
    // The model receives the finished list in one go; until then the work is done on the manager's
    // copy.
    if (model) {
        model->setNodeDescriptions(descriptions_);
        if (model->variables() != WindowVariables && WindowVariables)
            model->setVariables(WindowVariables);
    }
}

// Each branch describes the levels from the scope object down to the searched object. The scope
// object itself hangs under its group through the form's AbsTreeNode description. A combination
// without a branch adds nothing.
void TqorSearchClassifierTreeViewManager::PairDescriptions() {
    const int o = objectKind_, s = scopeKind_;
    const QString N = ScopeClass(s), n = N.toLower();
    const QString dv = QStringLiteral("displayValue");
    if (o == 1 && s == 2) {
        AddDescription("Sortament");
        AddPart("Sortament", "'Material'", Children("material", "Material", dv));
        AddDescription("Material");
    } else if (o == 1 && s == 3) {
        AddDescription("Material");
        AddDescription("Gost_Mat");
        AddPart("Gost_Mat", "'Material'", Children("material", "Material", dv));
        // Under a Gost_TU the pair is shown as its sortament, with the materials below it. These
        // are gathered from the pairs of that sortament whose gost_TU equals varGostTU, not just
        // from the pair shown, and asSet drops a material reached twice.
        AddDescription("Gost_TU");
        AddPart("Gost_TU", "'SortamentMaterial'",
                Children("sortamentMaterial", "SortamentMaterial", "sortament.displayValue"));
        AddDescription("SortamentMaterial", "sortament.displayValue");
        AddPart("SortamentMaterial", "'Material'",
                Children("sortament.sortamentMaterial->select(gost_TU=varGostTU).material->asSet", "Material",
                         dv));
    } else if (o == 1 && (s == 4 || s == 5)) {
        // The lowest level here is the pair, labelled with its material; PickObject turns such a
        // node back into the material.
        AddDescription(N);
        AddPart(N, "'Sortament'", Children("sortament", "Sortament", dv));
        AddDescription("Sortament");
        AddPart("Sortament", "'SortamentMaterial'",
                Children("sortamentMaterial", "SortamentMaterial", "material.displayValue"));
        AddDescription("SortamentMaterial", "material.displayValue");
    } else if (o == 2 && s == 1) {
        AddDescription("Material");
        AddPart("Material", "'Sortament'", Children("sortament", "Sortament", dv));
        AddDescription("Sortament");
    } else if (o == 2 && (s == 4 || s == 5)) {
        AddDescription(N);
        AddPart(N, "'Sortament'", Children("sortament", "Sortament", dv));
        AddDescription("Sortament");
    } else if ((o == 4 || o == 5) && s == 2) {
        // The searched kind is 4 or 5 here, so the class name comes from the object kind and not
        // from the scope.
        const QString oN = ScopeClass(o), on = oN.toLower();
        AddDescription("Sortament");
        AddPart("Sortament", QStringLiteral("'%1'").arg(oN), Children(on, oN, dv));
        AddDescription(oN);
    } else if (o == 6 && (s == 1 || s == 2)) {
        const QString scope = s == 1 ? QStringLiteral("Material") : QStringLiteral("Sortament");
        // The pair is labelled with the side that is not already its parent: under a material it
        // shows the sortament, under a sortament the material.
        const QString linkText =
            s == 1 ? QStringLiteral("sortament.displayValue") : QStringLiteral("material.displayValue");
        AddDescription(scope);
        AddPart(scope, "'SortamentMaterial'", Children("sortamentMaterial", "SortamentMaterial", linkText));
        AddDescription("SortamentMaterial", linkText);
        AddPart("SortamentMaterial", "'SortamentEx'", Children("sortamentEx", "SortamentEx", dv));
        AddDescription("SortamentEx", dv);
    } else if (o == 6 && (s == 4 || s == 5)) {
        AddDescription(N);
        AddPart(N, "'Sortament'", Children("sortament", "Sortament", dv));
        AddDescription("Sortament");
        AddPart("Sortament", "'SortamentMaterial'",
                Children("sortamentMaterial", "SortamentMaterial", "material.displayValue"));
        AddDescription("SortamentMaterial", "material.displayValue");
        AddPart("SortamentMaterial", "'SortamentEx'", Children("sortamentEx", "SortamentEx", dv));
        AddDescription("SortamentEx", dv);
    } else if (o == 6 && s == 3) {
        // The document levels end in a part that names SortamentEx, and its description is added
        // here once for all document groups.
        DocumentDescriptions();
        AddDescription("SortamentEx", dv);
    }
}

// Describes the levels below a document when instances are searched, with one layout for each
// document group. An unknown group adds nothing, in step with DocumentFill, which then adds no
// objects.
void TqorSearchClassifierTreeViewManager::DocumentDescriptions() {
    const QString pairByKind0 =
        QStringLiteral("sortamentMaterial->intersection(varTreeResults)->filterOnType("
                       "SortamentMaterial)") +
        kAbility + QStringLiteral("->orderby(sortament.displayValue)");
    const QString instances = Children("sortamentEx", "SortamentEx", "displayValue");
    // A document on materials or on sortaments: its own objects, then their pairs, then the instances.
    const auto byOwnObjects = [&](const char* document, const char* member, const char* className,
                                  const char* pairShows) {
        // Each description is added just before its part, because AddPart looks it up by name.
        AddDescription(document);
        AddPart(document, QStringLiteral("'%1'").arg(QLatin1String(className)),
                QStringLiteral("%1->intersection(varTreeResults)->filterOnType(%2)->asSet")
                        .arg(QLatin1String(member), QLatin1String(className)) +
                    kAbility + QStringLiteral("->orderby(displayValue)"));
        AddDescription(className);
        AddPart(className, "'SortamentMaterial'", pairByKind0);
        AddDescription("SortamentMaterial", pairShows);
        AddPart("SortamentMaterial", "'SortamentEx'", instances);
    };
    switch (docGroupKind_) {
    case 0:
        byOwnObjects("Gost_Mat", "material", "Material", "sortament.displayValue");
        break;
    case 1:
        byOwnObjects("Gost_Sort", "sortament", "Sortament", "material.displayValue");
        break;
    case 2:
        // The sortaments are reached through the document's pairs, and asSet merges them: two
        // pairs with one sortament and different materials give one sortament node. The
        // varTreeResults test is on the pairs, so the sortaments themselves need not be in the
        // filled list.
        AddDescription("Gost_TU");
        AddPart(
            "Gost_TU", "'Sortament'",
            QStringLiteral("sortamentMaterial->intersection(varTreeResults)->filterOnType(SortamentMaterial)."
                           "sortament->asSet") +
                kAbility + QStringLiteral("->orderby(displayValue)"));
        AddDescription("Sortament");
        // A sortament may also have pairs under other documents, so only those whose gost_TU
        // equals varGostTU are listed here.
        AddPart("Sortament", "'SortamentMaterial'",
                QStringLiteral("sortamentMaterial->select(gost_TU=varGostTU)->intersection(varTreeResults)->"
                               "filterOnType(SortamentMaterial)") +
                    kAbility + QStringLiteral("->orderby(material.displayValue)"));
        AddDescription("SortamentMaterial", "material.displayValue");
        AddPart("SortamentMaterial", "'SortamentEx'", instances);
        break;
    default:
        break;
    }
}

// ============================================================================ filling

osys::ObjectList TqorSearchClassifierTreeViewManager::Evaluate(const QString& expression,
                                                               const osys::ObjectList& self, bool withOwn) {
    // Runs an expression on a list and answers with objects, an empty list standing for both
    // "nothing found" and "failed". With withOwn set, varSource can be read; otherwise the
    // window's variables apply. The window's variables also step in when there are no own ones.
    TObjectSpace& space = Item.GetObjectSpace();
    osys::ocl::Evaluator* ocl = space.Evaluator();
    if (!ocl)
        return osys::ObjectList();
    const osys::ocl::Variables* vars = nullptr;
    if (withOwn && ownVariables_)
        vars = &ownVariables_->variables();
    else if (WindowVariables)
        vars = &WindowVariables->variables();
    try {
        return ocl->evaluate(expression, self, vars).objects();
    } catch (const std::exception& e) {
        // The error is kept for later and the step yields nothing, so one failing expression does
        // not stop the remaining steps of a fill.
        TellLater(std::current_exception());
        Trace(QStringLiteral("%1: %2").arg(expression, QString::fromUtf8(e.what())));
        return osys::ObjectList();
    }
}

// Loads one link for a whole list, grouped by the member each object's class has under that name.
// Null and deleted objects are skipped, as are classes where the name is missing, is an attribute
// or is not persistent.
void TqorSearchClassifierTreeViewManager::FetchMember(const osys::ObjectList& objects,
                                                      const QString& member) {
    osys::persist::Persistence* store = Item.GetObjectSpace().SystemPersistence();
    if (!store || member.isEmpty())
        return;
    // One fetch per member, whatever the classes that share it.
    QHash<const osys::MemberInfo*, std::vector<osys::Object*>> byMember;
    // The hash has no dependable order, so this list keeps the members in the order they were
    // first met.
    QList<const osys::MemberInfo*> order;
    for (osys::Object* o : objects.items()) {
        if (!o || o->isDeleted())
            continue;
        const osys::MemberInfo* mi = o->classInfo()->findMember(member);
        if (!mi || mi->isAttribute() || !mi->persistent)
            continue;
        if (!byMember.contains(mi))
            order << mi;
        byMember[mi].push_back(o);
    }
    // The guard is inside the loop, so a failed fetch of one member leaves the others to be tried.
    for (const osys::MemberInfo* mi : order)
        try {
            store->fetchLink(byMember[mi], mi->index);
        } catch (const std::exception& e) {
            TellLater(std::current_exception());
            Trace(QStringLiteral("%1: %2").arg(member, QString::fromUtf8(e.what())));
        }
}

// Loads the links an expression will follow, before it is evaluated. For
// self->filterOnType(Material).sortamentMaterial.gost_TU->asSet it fetches sortamentMaterial for
// the materials, then evaluates up to there and fetches gost_TU for the pairs found. The steps
// cannot be swapped, since the second link starts from what the first one reaches. An expression
// of another form, such as one with select, is left alone.
void TqorSearchClassifierTreeViewManager::PrefetchPath(const QString& expression,
                                                       const osys::ObjectList& start) {
    // "self->filterOnType(C).a.b->asSet": the links a, then b, each for the whole set at once.
    static const QRegularExpression path(
        QStringLiteral(R"(^self->filterOnType\((\w+)\)((?:\.\w+)*)(?:->asSet)?$)"));
    const QRegularExpressionMatch m = path.match(expression);
    if (!m.hasMatch())
        return;
    QString prefix = QStringLiteral("self->filterOnType(%1)").arg(m.captured(1));
    const QStringList steps = m.captured(2).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        const osys::ObjectList at = Evaluate(prefix + QStringLiteral("->asSet"), start, false);
        FetchMember(at, step);
        prefix += QLatin1Char('.') + step;
    }
}

// Appends objects in the order they come, each once. inTarget_ mirrors the content of target_ for
// a quick test, so additions have to go through here. With restrictToScope the object's own id
// must be among the scope ids, so the flag suits steps that yield scope objects.
void TqorSearchClassifierTreeViewManager::AddToTarget(const osys::ObjectList& objects, bool restrictToScope) {
    if (!target_)
        return;
    for (osys::Object* o : objects.items()) {
        if (!o || o->isDeleted())
            continue;
        if (restrictToScope && !Item.ScopeIds().Contains(o->id()))
            continue;
        if (!inTarget_.contains(o)) {
            inTarget_.insert(o);
            target_->add(o);
        }
    }
}

// A step that starts from the search results, whatever the tree already holds. It preloads the
// path, evaluates, then loads either the named member of the answer or, without a name, the
// objects themselves. The answer is added even if that last load fails.
void TqorSearchClassifierTreeViewManager::FromResults(const QString& expression, bool restrictToScope,
                                                      const QString& fetchMember) {
    if (!source_)
        return;
    PrefetchPath(expression, *source_);
    const osys::ObjectList answer = Evaluate(expression, *source_, false);
    if (!fetchMember.isEmpty()) {
        FetchMember(answer, fetchMember);
    } else if (osys::persist::Persistence* store = Item.GetObjectSpace().SystemPersistence()) {
        std::vector<osys::Object*> objects(answer.items().begin(), answer.items().end());
        try {
            store->fetchObjects(objects);
        } catch (const std::exception& e) {
            TellLater(std::current_exception());
            Trace(QStringLiteral("%1: %2").arg(expression, QString::fromUtf8(e.what())));
        }
    }
    AddToTarget(answer, restrictToScope);
}

// A step that starts from what the tree holds so far, so its place among the steps matters. It
// sees varSource, which lets it keep to the search results. It works on a copy, and what it adds
// is not followed further within the same step.
void TqorSearchClassifierTreeViewManager::FromTree(const QString& expression) {
    if (!target_)
        return;
    const osys::ObjectList copy = *target_;
    AddToTarget(Evaluate(expression, copy, true), false);
}

// The two lists are kept by pointer and must outlive the fill. They must also be different lists,
// because the target is emptied before the source is read.
void TqorSearchClassifierTreeViewManager::Fill(const osys::ObjectList& source, osys::ObjectList& target) {
    source_ = &source;
    target_ = &target;
    target.clear();
    inTarget_.clear();
    // The pair steps compare against varSource, so it has to be set before they run.
    if (ownVariables_)
        ownVariables_->setList(QStringLiteral("varSource"), source);
    if (objectKind_ != 7 && scopeKind_ != 0 && scopeKind_ != objectKind_) {
        PairFill();
        return;
    }
    AddToTarget(source, false);
    if (objectKind_ == 7) {
        // The leaves and the groups among the results are separate classes here, so the ancestors
        // are collected once for each.
        FromResults(QStringLiteral("self->filterOnType(ClassificationNode).allParentNodes->asSet"), false,
                    {});
        FromResults(QStringLiteral("self->filterOnType(ClassificationLeaf).allParentNodes->asSet"), false,
                    {});
    } else {
        // The elements are already in the target, so this step adds nothing new; it is run to load
        // partOf for all of them before the next step climbs to their parents.
        FromResults(QStringLiteral("self->filterOnType(AbsTreeElement)"), false, QStringLiteral("partOf"));
        FromResults(QStringLiteral("self->filterOnType(AbsTreeElement).parents->asSet"), false, {});
    }
}

// Most branches first take the scope objects that the results lead to, keeping those in the scope,
// and then add the groups above them. What lies below is added by later steps. A combination
// without a branch leaves the tree empty.
void TqorSearchClassifierTreeViewManager::PairFill() {
    const int o = objectKind_, s = scopeKind_;
    const QString N = ScopeClass(s), n = N.toLower();
    const QString partOf = QStringLiteral("partOf");
    if (o == 1 && s == 2) {
        // Say the results are materials A and B, A linked to sortament P in the scope and B to Q
        // outside it. The first step adds P, the second its groups, and the third the materials of
        // P that are also results, which is A. B never enters.
        FromResults("self->filterOnType(Material).sortament->asSet", true, partOf);
        FromTree("self->filterOnType(Sortament).parents->asSet");
        FromTree("self->filterOnType(Sortament).material->intersection(varSource)");
    } else if (o == 1 && s == 3) {
        FromResults("self->filterOnType(Material).gost_Mat->asSet", true, "gost");
        FromResults("self->filterOnType(Material)", false, {});
        // The step before added the materials themselves; their sortament link is loaded here for
        // all of them at once.
        if (target_)
            FetchMember(Evaluate("self->filterOnType(Material)", *target_, false), "sortament");
        FromResults("self->filterOnType(Material).sortamentMaterial.gost_TU->asSet", true, "gost");
        // The results are materials, not pairs, so a pair is accepted by testing its material
        // against varSource.
        FromTree("self->filterOnType(Gost_TU).sortamentMaterial->select(varSource->includes(material))");
        // Runs last, when documents from both earlier steps are in the tree.
        FromTree("self->filterOnType(Gost_Proxy).parents->asSet");
    } else if (o == 1 && (s == 4 || s == 5)) {
        FromResults(QStringLiteral("self->filterOnType(Material).sortament.%1->asSet").arg(n), true, partOf);
        FromTree(QStringLiteral("self->filterOnType(%1).parents->asSet").arg(N));
        // Adds the pairs that join a sortament of the scope object with a resulting material. The
        // next step takes sortaments from these pairs alone, so a sortament with no result below
        // it stays out.
        FromTree(
            QStringLiteral("self->filterOnType(%1).sortament.sortamentMaterial->select(varSource->includes("
                           "material))")
                .arg(N));
        FromTree("self->filterOnType(SortamentMaterial).sortament->asSet");
    } else if (o == 2 && s == 1) {
        FromResults("self->filterOnType(Sortament).material->asSet", true, partOf);
        FromTree("self->filterOnType(Material).parents->asSet");
        FromTree("self->filterOnType(Material).sortament->intersection(varSource)");
    } else if (o == 2 && (s == 4 || s == 5)) {
        FromResults(QStringLiteral("self->filterOnType(Sortament).%1->asSet").arg(n), true, partOf);
        FromTree(QStringLiteral("self->filterOnType(%1).parents->asSet").arg(N));
        FromTree(QStringLiteral("self->filterOnType(%1).sortament->intersection(varSource)").arg(N));
    } else if ((o == 4 || o == 5) && s == 2) {
        const QString oN = ScopeClass(o);
        FromResults(QStringLiteral("self->filterOnType(%1).sortament->asSet").arg(oN), true, partOf);
        // The scope test would compare the ids of the searched objects themselves, so it is off
        // for this step.
        FromResults(QStringLiteral("self->filterOnType(%1)").arg(oN), false, {});
        FromTree("self->filterOnType(Sortament).parents->asSet");
    } else if (o == 6 && s == 1) {
        // Instances lead upwards through their pair to the material, and the material is the level
        // tested against the scope. Pairs and instances are then added without the test; the pair
        // descriptions place them beneath a material.
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial.material->asSet", true, partOf);
        FromTree("self->filterOnType(Material).parents->asSet");
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial->asSet", false, {});
        FromResults("self->filterOnType(SortamentEx)", false, {});
    } else if (o == 6 && s == 2) {
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial.sortament->asSet", true, partOf);
        FromTree("self->filterOnType(Sortament).parents->asSet");
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial->asSet", false, {});
        FromResults("self->filterOnType(SortamentEx)", false, {});
    } else if (o == 6 && (s == 4 || s == 5)) {
        FromResults(
            QStringLiteral("self->filterOnType(SortamentEx).sortamentMaterial.sortament.%1->asSet").arg(n),
            true, partOf);
        FromTree(QStringLiteral("self->filterOnType(%1).parents->asSet").arg(N));
        // Adds the level between the scope object and the pairs, which the descriptions need in
        // order to reach the instances.
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial.sortament->asSet", false, {});
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial->asSet", false, {});
        FromResults("self->filterOnType(SortamentEx)", false, {});
    } else if (o == 6 && s == 3) {
        DocumentFill();
    }
}

// Adds the documents in the scope, their groups and, for groups 0 and 1, the materials or
// sortaments right below them. The pairs and instances that end the tree are common to all known
// groups and follow the switch.
void TqorSearchClassifierTreeViewManager::DocumentFill() {
    const QString partOf = QStringLiteral("partOf");
    switch (docGroupKind_) {
    case 0:
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial.material.gost_Mat->asSet", true,
                    partOf);
        FromTree("self->filterOnType(Gost_Mat).parents->asSet");
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial.material->asSet", false, {});
        break;
    case 1:
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial.sortament.gost_Sort->asSet", true,
                    partOf);
        FromTree("self->filterOnType(Gost_Sort).parents->asSet");
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial.sortament->asSet", false, {});
        break;
    case 2:
        // No sortaments are added for this group, as its description takes them from the pairs
        // without testing them against varTreeResults.
        FromResults("self->filterOnType(SortamentEx).sortamentMaterial.gost_TU->asSet", true, partOf);
        FromTree("self->filterOnType(Gost_TU).parents->asSet");
        break;
    default:
        // A document group of no known kind: the tree stays empty.
        return;
    }
    FromResults("self->filterOnType(SortamentEx).sortamentMaterial->asSet", false, {});
    FromResults("self->filterOnType(SortamentEx)", false, {});
}

// ============================================================================ nodes and objects

osys::Object* TqorSearchClassifierTreeViewManager::PickObject(osys::Object* nodeObject,
                                                              int docGroupKind) const {
    // A pair node stands for the side it is labelled with, so that side is returned: kind 1 under
    // kind 4 shows the material and gives the material. Other objects are returned unchanged, and
    // so is a pair when no rule fits the kinds. The document group comes from the argument, not
    // from docGroupKind_.
    auto* pair = dynamic_cast<TSortamentMaterial*>(nodeObject);
    if (!pair)
        return nodeObject;
    const int o = objectKind_, s = scopeKind_;
    osys::Object* material = pair->GetMaterial();
    osys::Object* sortament = pair->GetSortament();
    if (o == 1) {
        if (s == 2 || s == 4 || s == 5)
            return material;
        if (s == 3)
            return sortament;
    } else if (o == 2) {
        if (s == 1)
            return sortament;
    } else if (o == 6) {
        if (s == 1)
            return sortament;
        if (s == 2 || s == 4 || s == 5)
            return material;
        if (s == 3) {
            if (docGroupKind == 0)
                return sortament;
            if (docGroupKind == 1 || docGroupKind == 2)
                return material;
        }
    }
    return nodeObject;
}

namespace {

// The child node of the object under the node, its children loaded first; none when absent.
TBoldTreeNode ChildNode(TcxBoldTreeView* view, const TBoldTreeNode& parent, osys::Object* object) {
    if (!parent || !object)
        return {};
    osys::ObjectTreeModel* model = view->GetBoldProperties();
    const QModelIndex at = parent.Index();
    // Children are loaded on demand and rowCount counts those already loaded, so without this an
    // unopened node would look empty.
    if (model->canFetchMore(at))
        model->fetchMore(at);
    for (int row = 0; row < model->rowCount(at); ++row) {
        const QModelIndex child = model->index(row, 0, at);
        if (model->objectAt(child) == object)
            return view->NodeOf(child);
    }
    return {};
}

} // namespace

// Finds the node of an object, with an empty node for "not found". Instances under a scope are
// followed level by level from the top; kind 7 has its own search, and a plain tree is searched
// directly. Trees of other pairs give no node.
TBoldTreeNode TqorSearchClassifierTreeViewManager::LocateInTree(TcxBoldTreeView* treeView,
                                                                osys::Object* object) {
    if (!treeView || !object || object->isDeleted())
        return {};
    TBoldTreeNode node;
    if (objectKind_ == 6 && scopeKind_ != 0) {
        auto* instance = dynamic_cast<TSortamentEx*>(object);
        TSortamentMaterial* pair = instance ? instance->GetSortamentMaterial() : nullptr;
        if (!pair)
            return {};
        TSortament* sortament = pair->GetSortament();
        TMaterial* material = pair->GetMaterial();
        // The path repeats the levels of the descriptions, top first: for scope 3 with document
        // group 2 it is the Gost_TU, the sortament, the pair and the instance. A change to those
        // levels has to be made here too.
        std::vector<osys::Object*> path;
        switch (scopeKind_) {
        case 1:
            path = {material, pair, instance};
            break;
        case 2:
            path = {sortament, pair, instance};
            break;
        case 3:
            if (docGroupKind_ == 0)
                path = {material ? material->GetGost_Mat() : nullptr, material, pair, instance};
            else if (docGroupKind_ == 1)
                path = {sortament ? sortament->GetGost_SORT() : nullptr, sortament, pair, instance};
            else if (docGroupKind_ == 2)
                path = {pair->GetGost_TU(), sortament, pair, instance};
            break;
        case 4:
            path = {sortament ? sortament->GetShape() : nullptr, sortament, pair, instance};
            break;
        case 5:
            path = {sortament ? sortament->GetProcessing() : nullptr, sortament, pair, instance};
            break;
        default:
            break;
        }
        // Only the first object needs a test here, because ChildNode answers a null object further
        // down with an empty node.
        if (path.empty() || !path.front())
            return {};
        node = treeView->LocateObject(path.front(), false);
        // Each object is sought just among the children of the node before it, so an object shown
        // in several places is found on this path. The first miss empties the node and ends the
        // loop, so a partial path is never returned.
        for (size_t i = 1; i < path.size() && node; ++i)
            node = ChildNode(treeView, node, path[i]);
    } else if (objectKind_ == 7) {
        return LocateLeafInTreeView(treeView, object);
    } else if (scopeKind_ != 0 && scopeKind_ != objectKind_) {
        return {};
    } else {
        return treeView->LocateObject(object, false);
    }
    if (node)
        treeView->ShowNode(node, false);
    return node;
}
