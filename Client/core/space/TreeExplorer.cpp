/*
 * Finds catalogue objects of one tree whose text matches a pattern and moves to the first, prior,
 * next or last hit relative to a start text. An entry method sets the context, callbacks and
 * flags, then Search reads the box, prefetches, evaluates the candidate expressions, filters each
 * candidate and inserts it by its path text. PlaceCurrent then picks the hit and the found
 * callback acts on it. Context, method, pattern and two mode flags live in the object space's
 * components, from which the expressions get their variables, so they must be set before
 * candidates are asked for.
 */
#include "Client/core/space/TreeExplorer.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <exception>

namespace {

const QString kNotFound = QStringLiteral("Не найдено ни одного объекта, удовлетворяющего условию поиска.");

// The candidate lists of the trees: only groups, then what groups and elements add, then what the
// full view adds. Every match is the catalogue's own text operation with the explorer's variables.
struct TKindLists {
    // The explorer's context number. CandidateList looks entries up by it, so gaps in the
    // numbering and the order of the entries do not matter.
    int kind;
    QStringList nodes;
    QStringList elements;
    QStringList all;
    // Such a kind keeps its whole list in nodes, because CandidateList returns that list alone
    // before it looks at the other two.
    bool everyMode; // the same list in every mode
};

// Built at the first call and shared from then on; callers get a reference and copy the lists they
// extend.
const std::vector<TKindLists>& KindLists() {
    static const std::vector<TKindLists> lists = {
        {0,
         {QStringLiteral("MaterialGroup.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("Material.allInstances->select(searchValue.textConform(teMethod,tePattern))")},
         {QStringLiteral("SortamentMaterial.allInstances->select(sortament.searchValue.textConform(teMethod,"
                         "tePattern))")},
         false},
        {1,
         {QStringLiteral("ProcessingGroup.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("Processing.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("Sortament.allInstances->select(processing->notEmpty and "
                         "searchValue.textConform(teMethod,tePattern))"),
          QStringLiteral("SortamentMaterial.allInstances->select(sortament.processing->notEmpty and "
                         "material.searchValue.textConform(teMethod,tePattern))")},
         false},
        {2,
         {QStringLiteral("ShapeGroup.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("Shape.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("Sortament.allInstances->select(shape->notEmpty and "
                         "searchValue.textConform(teMethod,tePattern))"),
          QStringLiteral("SortamentMaterial.allInstances->select(sortament.shape->notEmpty and "
                         "material.searchValue.textConform(teMethod,tePattern))")},
         false},
        {3,
         {QStringLiteral("GostMatGroup.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("GOST_Mat.allInstances->select(gost.nameAndTitle.textConform(teMethod,tePattern))")},
         {QStringLiteral("Material.allInstances->select(gost_Mat->notEmpty and "
                         "searchValue.textConform(teMethod,tePattern))"),
          QStringLiteral("SortamentMaterial.allInstances->select(material.gost_Mat->notEmpty and "
                         "sortament.searchValue.textConform(teMethod,tePattern))")},
         false},
        {4,
         {QStringLiteral("GostSortGroup.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral(
             "GOST_SORT.allInstances->select(gost.nameAndTitle.textConform(teMethod,tePattern))")},
         {QStringLiteral("Sortament.allInstances->select(gost_SORT->notEmpty and "
                         "searchValue.textConform(teMethod,tePattern))"),
          QStringLiteral("SortamentMaterial.allInstances->select(sortament.gost_SORT->notEmpty and "
                         "material.searchValue.textConform(teMethod,tePattern))")},
         false},
        {5,
         {QStringLiteral("GostTUGroup.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("GOST_TU.allInstances->select(gost.nameAndTitle.textConform(teMethod,tePattern))")},
         {QStringLiteral("SortamentMaterial.allInstances->select(gost_TU->notEmpty and "
                         "material.searchValue.textConform(teMethod,tePattern))")},
         false},
        {6,
         {QStringLiteral("SortamentGroup.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("Sortament.allInstances->select(searchValue.textConform(teMethod,tePattern))")},
         {QStringLiteral(
             "SortamentMaterial.allInstances->select(material.searchValue.textConform(teMethod,tePattern))")},
         false},
        {9,
         {QStringLiteral("ContextGroup.allInstances->select(name.textConform(teMethod,tePattern))"),
          QStringLiteral("Context.allInstances->select(name.textConform(teMethod,tePattern))")},
         {},
         {},
         true},
        {11,
         {QStringLiteral("PropDefGroup.allInstances->select(name.textConform(teMethod,tePattern))")},
         {QStringLiteral("PropDef.allInstances->select(name.textConform(teMethod,tePattern))")},
         {},
         false},
        {19,
         {QStringLiteral("CoatingGroup.allInstances->select(name.textConform(teMethod,tePattern))"),
          QStringLiteral("Coating.allInstances->select(name.textConform(teMethod,tePattern))")},
         {},
         {},
         true},
        {28,
         {QStringLiteral("SupplierGroup.allInstances->select(name.textConform(teMethod,tePattern))"),
          QStringLiteral("Supplier.allInstances->select(name.textConform(teMethod,tePattern))")},
         {},
         {},
         true},
        {30,
         {QStringLiteral(
              "SortamentGroup.allInstances->select(abilited and name.textConform(teMethod,tePattern))"),
          QStringLiteral(
              "Sortament.allInstances->select(abilited and searchValue.textConform(teMethod,tePattern))"),
          QStringLiteral("SortamentMaterial.allInstances->select(abilited and "
                         "material.searchValue.textConform(teMethod,tePattern))")},
         {},
         {},
         true},
    };
    return lists;
}

// Tolerates a null object, so the helpers below can be chained along links that may be unset, as
// in LinkOf(LinkOf(object, "sortament"), "shape").
const osys::MemberInfo* Member(const osys::Object* object, const char* name) {
    return object ? object->findMember(QString::fromUtf8(name)) : nullptr;
}

osys::Object* LinkOf(const osys::Object* object, const char* name) {
    const osys::MemberInfo* m = Member(object, name);
    return m ? object->link(m->index) : nullptr;
}

// A null object or a class without the member gives an empty string, so a path text keeps its
// separators even when a part is missing.
QString SearchValue(const osys::Object* object) {
    const osys::MemberInfo* m = Member(object, "searchValue");
    return m ? object->value(m->index).asString() : QString();
}

// A member the class lacks counts as true: such objects have no such restriction.
bool Flag(const osys::Object* object, const char* name) {
    // A null object also counts as true here, so a caller that needs the object to exist must test
    // it first, as Accept does for material and sortament.
    const osys::MemberInfo* m = Member(object, name);
    return !m || object->getBoolean(m->index);
}

bool IsA(const osys::Object* object, const char* className) {
    return object && object->isA(QString::fromUtf8(className));
}

// Bounds of their own for the candidate lists; the evaluator's are restored afterwards.
class TBoundedEvaluation {
public:
    // Only tightens: with a saved maxItems of 1000 a request for 2000 stays at 1000, while a
    // request for 500 gives 500. Nesting one inside another therefore cannot widen the outer
    // bounds.
    TBoundedEvaluation(osys::ocl::Evaluator& ocl, int maxItems, int maxSteps)
        : ocl_(ocl), saved_(ocl.limits()) {
        osys::ocl::Limits bounded = saved_;
        bounded.maxSteps = std::min(saved_.maxSteps, maxSteps);
        bounded.maxItems = std::min(saved_.maxItems, maxItems);
        ocl_.setLimits(bounded);
    }
    // Runs on exceptions too, which matters because going past a bound ends the search by a throw,
    // and the evaluator is used by others after it.
    ~TBoundedEvaluation() { ocl_.setLimits(saved_); }
    TBoundedEvaluation(const TBoundedEvaluation&) = delete;
    TBoundedEvaluation& operator=(const TBoundedEvaluation&) = delete;

private:
    osys::ocl::Evaluator& ocl_;
    osys::ocl::Limits saved_;
};

} // namespace

// ---- the object space's components ----

const QString TTreeExplorerComponents::teCategoriesVisible = QStringLiteral(
    "categoriesEnabled->select(checked).accessObjects->union(categoriesEnabled->select(checked)."
    "havingObject)");

// The names must match those written in the candidate expressions. The set is built from the
// current fields at each call, so a change of context or pattern needs a new call.
osys::ocl::Variables TTreeExplorerComponents::teOclVariables() const {
    osys::ocl::Variables vars;
    vars.set(QStringLiteral("teContext"), osys::Value::integer(teContext));
    vars.set(QStringLiteral("teMethod"), osys::Value::integer(teMethod));
    vars.set(QStringLiteral("tePattern"), osys::Value::string(tePattern));
    vars.set(QStringLiteral("teOnlyElements"), osys::Value::boolean(teOnlyElements));
    vars.set(QStringLiteral("teOnlyNodes"), osys::Value::boolean(teOnlyNodes));
    return vars;
}

// Builds the expressions from the general to the detailed. Kind 0 gives groups, materials and
// sortament materials with no mode set, groups and materials with teOnlyElements, and groups alone
// with teOnlyNodes.
QStringList TTreeExplorerComponents::CandidateList(int kind) const {
    for (const TKindLists& l : KindLists()) {
        if (l.kind != kind)
            continue;
        QStringList list = l.nodes;
        // Tested before teOnlyElements, so teOnlyNodes wins when both are set.
        if (l.everyMode || teOnlyNodes)
            return list;
        list += l.elements;
        if (!teOnlyElements)
            list += l.all;
        return list;
    }
    // A kind without an entry has no candidates and its search simply finds nothing. Kind 33 is
    // one of these: Search splits it into kinds 3, 4 and 5.
    return {};
}

// ---- the explorer ----

TTreeExplorer::TTreeExplorer(TObjectSpace& space) : space_(space), collator_(QLocale(QLocale::Russian)) {
    // The same collator orders the hits, detects duplicates and places the start text. Its
    // settings must not change while results are held, or the binary search in AddResult would run
    // over a list sorted by another rule.
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

TTreeExplorer::~TTreeExplorer() = default;

int TTreeExplorer::GetContext() const {
    return space_.ExplorerComponents().teContext;
}
void TTreeExplorer::SetContext(int kind) {
    space_.ExplorerComponents().teContext = kind;
}
int TTreeExplorer::GetMethod() const {
    return space_.ExplorerComponents().teMethod;
}
void TTreeExplorer::SetMethod(int method) {
    space_.ExplorerComponents().teMethod = method;
}
QString TTreeExplorer::GetPattern() const {
    return space_.ExplorerComponents().tePattern;
}
void TTreeExplorer::SetPattern(const QString& pattern) {
    space_.ExplorerComponents().tePattern = pattern;
}
// Both values are forced into the range from 1 to the class's maximum, so a caller can lower the
// bounds but never lift or disable them: 0 becomes 1.
void TTreeExplorer::SetBounds(int maxCandidates, int maxSteps) {
    maxCandidates_ = std::clamp(maxCandidates, 1, MaxCandidates);
    maxSteps_ = std::clamp(maxSteps, 1, MaxSteps);
}

// Keeps the full flags for Accept and Prefetch and mirrors two of them into the components for
// CandidateList. Flags must be changed through this method, or the two copies disagree.
void TTreeExplorer::SetFlags(unsigned char flags) {
    flags_ = flags;
    // efNoLinks maps to teOnlyElements: what that mode leaves out is the third list, which for
    // kinds 0 to 6 holds the objects linked to the tree's own elements.
    space_.ExplorerComponents().teOnlyNodes = (flags & efOnlyNodes) != 0;
    space_.ExplorerComponents().teOnlyElements = (flags & efNoLinks) != 0;
}

// Without a view there is no current object to start from, so the caller supplies the start text,
// and it must have the form that ObjectTextByKind builds to compare sensibly with the hits.
bool TTreeExplorer::Start(int kind, unsigned char flags, TFilterEvent filter, TFoundEvent found,
                          const QString& startText, int mode, ITreeExplorerSearchBox* box) {
    SetContext(kind);
    view_ = nullptr;
    OnFound = std::move(found);
    OnFilter = std::move(filter);
    SetFlags(flags);
    return Search(mode, box, startText);
}

bool TTreeExplorer::FindForForm(int kind, unsigned char flags, TFilterEvent filter, ITreeExplorerView* view,
                                int mode, ITreeExplorerSearchBox* box) {
    // Set before SearchFrom, which builds the start text by the current context.
    SetContext(kind);
    view_ = view;
    OnFound = [](TTreeExplorer& e) { e.LocateFound(); };
    OnFilter = std::move(filter);
    SetFlags(flags);
    return SearchFrom(mode, box, view ? view->CurrentObject() : nullptr);
}

bool TTreeExplorer::FindWithCallback(int kind, unsigned char flags, TFoundEvent found,
                                     ITreeExplorerView* view, int mode, ITreeExplorerSearchBox* box) {
    SetContext(kind);
    view_ = view;
    // An empty callback falls back to selecting the hit in the view. The filter is cleared below
    // so that one left by an earlier search cannot reject hits of this one.
    OnFound = found ? std::move(found) : TFoundEvent([](TTreeExplorer& e) { e.LocateFound(); });
    OnFilter = nullptr;
    SetFlags(flags);
    return SearchFrom(mode, box, view ? view->CurrentObject() : nullptr);
}

// The start text is built by the same function as the hit texts, so the two are comparable. With
// no object it is empty and sorts before any non-empty hit: "next" then gives the first hit and
// "prior" gives none.
bool TTreeExplorer::SearchFrom(int mode, ITreeExplorerSearchBox* box, osys::Object* object) {
    return Search(mode, box, object ? ObjectTextByKind(object, GetContext()) : QString());
}

bool TTreeExplorer::Search(int mode, ITreeExplorerSearchBox* box, const QString& startText) {
    filterOn_ = false;
    {
        // Lives in a block of its own, so the wait cursor is gone before the "not found" message
        // and the found callback.
        TWaitCursor wait;
        // Without a box the method is 0 and the text empty; an empty pattern skips the whole
        // collection and leaves no results.
        const int method = box ? box->Method() : 0;
        QString text = box ? box->Text() : QString();
        // Refused before the method and pattern are stored, so those keep their former values. The
        // old hits are dropped with the position, and the callback is not called. A text of
        // exactly MaxPatternLength passes.
        if (text.size() > MaxPatternLength) {
            ClearResults();
            current_ = -1;
            ShowError(QStringLiteral("Текст поиска длиннее %1 знаков.").arg(MaxPatternLength));
            if (box)
                box->FocusEdit();
            return false;
        }
        // Method 3 takes the user's wildcards and needs them in the other notation: "AB*C?"
        // becomes "AB%C_". In the other methods both signs stay as typed.
        if (method == 3) {
            text.replace(QLatin1Char('*'), QLatin1Char('%'));
            text.replace(QLatin1Char('?'), QLatin1Char('_'));
        }
        SetMethod(method);
        SetPattern(QLocale(QLocale::Russian).toUpper(text));
        TUserConfig* config = space_.GetCurrentConfig();
        // No configuration, or one without this member, leaves the category filter off.
        if (const osys::MemberInfo* m = Member(config, "categoriesFilterOn"))
            filterOn_ = config->getBoolean(m->index);
        // Prefetch fills this set only when the filter is on, so the categories of the previous
        // search must not linger.
        categoriesVisible_.clear();
        try {
            if (!GetPattern().isEmpty())
                Prefetch(filterOn_);
            // Done for an empty pattern as well, so that such a search ends as "nothing found" and
            // does not keep the hits of the last one.
            ClearResults();
            if (!GetPattern().isEmpty()) {
                if (GetContext() == 33) {
                    // The joined search covers three trees in full, so every flag is dropped: all
                    // lists of each kind are used and the visibility rules apply. CollectKind then
                    // overwrites the context and leaves it at 5, which is why each hit of this
                    // search carries its own kind.
                    SetFlags(0);
                    for (int kind : {3, 4, 5})
                        CollectKind(kind);
                } else {
                    const int kind = GetContext();
                    for (osys::Object* o : Candidates(kind))
                        if (Accept(o, kind, filterOn_))
                            AddResult(ObjectTextByKind(o, kind), std::make_unique<TObjectContainer>(o));
                }
            }
        } catch (const std::exception& e) {
            // The database did not answer (another program holds it, the server is away): that is no
            // answer about the pattern, so neither "too many" nor "nothing found" is said.
            if (IsReadFailure(e)) {
                ClearResults();
                current_ = -1;
                ShowCommandFailure(e);
                if (box)
                    box->FocusEdit();
                return false;
            }
            // A pattern whose search runs past the bounds: what was found so far is kept.
            if (space_.Tracer())
                space_.Tracer()->Trace(QStringLiteral("TTreeExplorer: %1").arg(QString::fromUtf8(e.what())));
            // There is no return here: the hits kept so far are placed and reported below like
            // those of a complete search.
            ShowError(QStringLiteral("Поиск прерван: слишком много объектов для поиска."));
        }
    }
    // Both -1 and Count() mean "no current hit": before the first and after the last. PlaceCurrent
    // may produce either, and the range check below turns both into a search that found nothing.
    current_ = -1;
    if (!results_.empty())
        PlaceCurrent(mode, startText);
    if (results_.empty() && box) {
        for (int button = 0; button < 4; ++button)
            box->SetButtonEnabled(button, false);
    }
    if (results_.empty()) {
        ShowInfo(kNotFound);
        if (box)
            box->FocusEdit();
    }
    const bool found = current_ >= 0 && current_ < Count();
    // Called with current_ already set, since the callback reads the hit through it. The returned
    // value was fixed before the call.
    if (found && OnFound)
        OnFound(*this);
    // Uses the position as it stands after the callback. With three hits, position 0 disables
    // first and prior, position 2 disables last and next. At -1 only prior is disabled and at 3
    // only next, so the user can step back into the list.
    if (!results_.empty() && box) {
        const int last = Count() - 1;
        box->SetButtonEnabled(smFirst, current_ != 0);
        box->SetButtonEnabled(smPrior, current_ > 0);
        box->SetButtonEnabled(smLast, current_ != last);
        box->SetButtonEnabled(smNext, current_ < last);
    }
    return found;
}

// Needs at least one result, because front and back are read without a check. Results are sorted
// by the same comparison, so a scan from one end finds the neighbour of the start text even when
// that text is not among the hits.
void TTreeExplorer::PlaceCurrent(int mode, const QString& startText) {
    const int last = Count() - 1;
    const auto cmp = [this](const QString& a, const QString& b) { return collator_.compare(a, b); };
    switch (mode) {
    case smFirst:
        current_ = 0;
        break;
    case smPrior:
        // A start text beyond the last hit has that hit as its predecessor; one before the first
        // hit has none, hence -1.
        if (cmp(startText, results_.back().text) > 0) {
            current_ = last;
        } else if (cmp(startText, results_.front().text) < 0) {
            current_ = -1;
        } else {
            int i = last;
            // Steps back over later hits. With hits A, C, E and start D it stops at C, index 1,
            // which is the answer.
            while (i >= 0 && cmp(results_[size_t(i)].text, startText) > 0)
                --i;
            // The start itself is not its own predecessor. From C the scan stops at index 1 and
            // moves on to A, index 0; from A it ends at -1.
            if (i >= 0 && cmp(results_[size_t(i)].text, startText) == 0)
                --i;
            current_ = i;
        }
        break;
    case smNext:
        // The mirror of the prior case: a start before all hits gives the first one, a start after
        // all gives Count().
        if (cmp(startText, results_.front().text) < 0) {
            current_ = 0;
        } else if (cmp(startText, results_.back().text) > 0) {
            current_ = Count();
        } else {
            int i = 0;
            // With hits A, C, E a start of D stops at E, index 2. A start of C stops at index 1
            // and the equality step below moves it to 2; a start of E ends at 3, which is Count().
            while (i <= last && cmp(results_[size_t(i)].text, startText) < 0)
                ++i;
            if (i <= last && cmp(results_[size_t(i)].text, startText) == 0)
                ++i;
            current_ = i;
        }
        break;
    case smLast:
        current_ = last;
        break;
    // An unknown mode leaves the -1 set by Search, so nothing counts as found.
    default:
        break;
    }
}

// Loads what the expressions and path texts will read in blocks beforehand, to spare separate
// reads per object. It changes no results, except that it also computes the set of visible
// categories that Accept needs.
void TTreeExplorer::Prefetch(bool filterOn) {
    osys::persist::Persistence* persistence = space_.SystemPersistence();
    osys::ObjectSpace* system = space_.GetSystem();
    if (!persistence || !system)
        return;
    const auto load = [&](const char* className) -> const osys::ObjectList* {
        const osys::ClassInfo* cls = system->model().findClass(QString::fromUtf8(className));
        // A class absent from the model gives null, which fetchLinks accepts as nothing to do.
        if (!cls)
            return nullptr;
        const osys::ObjectList& list = persistence->loadExtent(cls);
        FetchInBlocks(*persistence, list, PrefetchBlock);
        return &list;
    };
    const auto fetchLinks = [&](const osys::ObjectList* list, std::initializer_list<const char*> names) {
        if (!list || list->isEmpty())
            return;
        // The member index is taken from the first object and used for the whole list, hence the
        // check for an empty list above. Names the class lacks are skipped.
        for (const char* name : names)
            if (const osys::MemberInfo* m = list->at(0)->findMember(QString::fromUtf8(name)))
                persistence->fetchLink(list->items(), m->index);
    };
    // Loaded for every kind, since path texts climb through the groups.
    load("AbsTreeNode");
    const int kind = GetContext();
    // These are the kinds whose expressions reach materials and sortaments. A search for nodes
    // alone has no use for them, and without links the sortament materials are left out too.
    if ((kind < 7 || kind == 30 || kind == 33) && !(flags_ & efOnlyNodes)) {
        load("Material");
        load("Sortament");
        // The expressions of kinds 3 to 5 match on gost.nameAndTitle, so the linked gost objects
        // are fetched along with their proxies.
        fetchLinks(load("GOST_Proxy"), {"gost"});
        if (!(flags_ & efNoLinks))
            fetchLinks(load("SortamentMaterial"), {"sortament", "material"});
    }
    if (filterOn) {
        if (TUserConfig* config = space_.GetCurrentConfig()) {
            TBoundedEvaluation bounds(*space_.Evaluator(), maxCandidates_, maxSteps_);
            const osys::ObjectList visible =
                space_.Evaluator()->evaluate(TTreeExplorerComponents::teCategoriesVisible, config).objects();
            FetchInBlocks(*persistence, visible, PrefetchBlock);
            // Kept as a set of pointers because Accept asks for membership once per candidate; an
            // object is matched by identity, not by name.
            categoriesVisible_ = QSet<const osys::Object*>(visible.begin(), visible.end());
        }
    }
}

// Runs the kind's expressions one after another and joins their results. Without an evaluator the
// list is empty; going past the bound throws, and Search decides what to keep.
osys::ObjectList TTreeExplorer::Candidates(int kind) {
    osys::ObjectList candidates;
    osys::ocl::Evaluator* ocl = space_.Evaluator();
    if (!ocl)
        return candidates;
    const osys::ocl::Variables vars = space_.ExplorerComponents().teOclVariables();
    TBoundedEvaluation bounds(*ocl, maxCandidates_, maxSteps_);
    for (const QString& expression : space_.ExplorerComponents().CandidateList(kind)) {
        const osys::ObjectList part = ocl->evaluate(expression, nullptr, &vars).objects();
        // The evaluator bounds a single expression, this check bounds their sum. With a bound of
        // 10, parts of 6 and 5 objects each pass alone but together throw, and this kind then
        // yields no candidates at all.
        if (candidates.count() + part.count() > maxCandidates_)
            throw std::runtime_error("too many candidates");
        candidates.addAll(part.items());
    }
    // Fetched before the callers read flags, links and texts of each candidate one by one.
    if (osys::persist::Persistence* persistence = space_.SystemPersistence())
        FetchInBlocks(*persistence, candidates, PrefetchBlock);
    return candidates;
}

void TTreeExplorer::CollectKind(int kind) {
    // Set before Candidates, whose variables include the context.
    SetContext(kind);
    for (osys::Object* o : Candidates(kind))
        if (Accept(o, kind, filterOn_))
            AddResult(ObjectTextByKind(o, kind), std::make_unique<TContextObjectContainer>(o, kind));
    // Kind 5 has no list for plain sortaments in the table, as their path depends on the document
    // they are reached from. They are collected separately here.
    if (kind == 5)
        CollectTechnicalConditionsSortaments();
}

// The sortaments of each technical conditions document whose text matches; the document goes with
// the hit. The match is the one every other tree uses ("contains, ignoring case" for method 1), so
// the user's text is never read as a regular expression.
void TTreeExplorer::CollectTechnicalConditionsSortaments() {
    osys::ObjectSpace* system = space_.GetSystem();
    osys::ocl::Evaluator* ocl = space_.Evaluator();
    if (!system || !ocl)
        return;
    const osys::ocl::Variables vars = space_.ExplorerComponents().teOclVariables();
    // Evaluated with a document as its root. Several sortament materials of one document may share
    // a sortament, and asSet reduces these to one.
    const QString expression = QStringLiteral(
        "sortamentMaterial.sortament->asSet->select(searchValue.textConform(teMethod,tePattern))");
    // Stays in force during the loops, so the expressions evaluated inside Accept run under these
    // bounds too.
    TBoundedEvaluation bounds(*ocl, maxCandidates_, maxSteps_);
    const osys::ObjectList documents =
        ocl->evaluate(QStringLiteral("GOST_TU.allInstances"), nullptr, &vars).objects();
    for (osys::Object* document : documents) {
        for (osys::Object* sortament : ocl->evaluate(expression, document, &vars).objects()) {
            // Counts all hits held, including those of the trees collected before. With a bound of
            // 100 and 95 hits already present, 5 more fit and the next match throws, even if
            // Accept would have rejected it.
            if (Count() >= maxCandidates_)
                throw std::runtime_error("too many hits");
            // The document goes into the text as well as the container. A sortament listed in two
            // documents with different texts thus gives two hits instead of being dropped as a
            // duplicate.
            if (Accept(sortament, 5, filterOn_))
                AddResult(ObjectTextByKind(sortament, 5, document),
                          std::make_unique<TExtraContextObjectContainer>(sortament, document, 5));
        }
    }
}

// Applies the tests from the caller's own filter to the view's rules, and a later test cannot
// bring back what an earlier one refused.
bool TTreeExplorer::Accept(osys::Object* object, int kind, bool filterOn) {
    bool accept = true;
    if (OnFilter)
        OnFilter(object, accept);
    // efNoVisibility skips all visibility rules, including the category filter, but not the
    // caller's filter above.
    if (!accept || (flags_ & efNoVisibility))
        return accept;
    if (filterOn)
        accept = categoriesVisible_.contains(object);
    // In these two trees a sortament material with the category filter on depends on its parts as
    // well: both links must be set and visible, and at least one of its sortamentEx entries must
    // be visible.
    if (accept && IsA(object, "SortamentMaterial") && (kind == 0 || kind == 3)) {
        if (filterOn) {
            osys::Object* material = LinkOf(object, "material");
            osys::Object* sortament = LinkOf(object, "sortament");
            accept = material && sortament && Flag(material, "visible") && Flag(sortament, "visible");
            if (accept) {
                const osys::MemberInfo* m = Member(object, "sortamentEx");
                // Fetched first because the expression below reads the visible flag of each entry.
                if (m && space_.SystemPersistence())
                    FetchInBlocks(*space_.SystemPersistence(), object->list(m->index), PrefetchBlock);
                accept = space_.Evaluator()
                             ->evaluate(QStringLiteral("sortamentEx->select(visible)->notEmpty"), object)
                             .isTrue();
            }
        } else {
            accept = Flag(object, "visible");
        }
    }
    // Asked for every kind of object; a class without the member passes.
    if (accept)
        accept = Flag(object, "visible");
    if (accept)
        accept = VisibleInView(object);
    return accept;
}

// The view flags are tested in order and the first one set decides alone: with efComposites and
// efGluing both set, only visibleAsComposite counts. Each flag restricts only its own classes, so
// a sortament passes in every view.
bool TTreeExplorer::VisibleInView(osys::Object* object) const {
    const bool materials = IsA(object, "MaterialGroup") || IsA(object, "Material");
    if (flags_ & efComposites)
        return !materials || Flag(object, "visibleAsComposite");
    if (flags_ & efGluing)
        return !materials || Flag(object, "visibleAsGluing");
    if (flags_ & efCouple)
        return !materials || Flag(object, "visibleAsCouple");
    if (flags_ & efCoatings)
        return !(IsA(object, "Coating") || IsA(object, "CoatingGroup")) || Flag(object, "visibleForMaterial");
    return true;
}

// Keeps results_ sorted and free of equal texts, on which PlaceCurrent and the stepping rely. With
// A and C held, B goes in at index 1.
void TTreeExplorer::AddResult(const QString& text, std::unique_ptr<TObjectContainer> container) {
    const auto at =
        std::lower_bound(results_.begin(), results_.end(), text, [this](const Hit& hit, const QString& t) {
            return collator_.compare(hit.text, t) < 0;
        });
    // Equality is the collator's and ignores case, so "abc" after "ABC" is dropped and its
    // container is freed. The first hit stays.
    if (at != results_.end() && collator_.compare(at->text, text) == 0)
        return;
    results_.insert(at, Hit{text, std::move(container)});
}

// Builds the path from the root of the tree to the object, by calling itself for the parent. The
// kind chooses the parent, so one object has different texts in different trees. An object of
// neither class gives an empty text.
QString TTreeExplorer::ObjectTextByKind(osys::Object* object, int kind, osys::Object* extra) const {
    if (!object || !IsA(object, "AbsTreeElement") && !IsA(object, "SortamentMaterial"))
        return {};
    // The letter makes groups sort before elements under the same parent. An element X in group G
    // under root R becomes " A|R A|G Z|X", while a subgroup H becomes " A|R A|G A|H" and comes
    // first.
    const QString sep = IsA(object, "AbsTreeNode") ? QStringLiteral(" A|") : QStringLiteral(" Z|");
    const auto text = [&](osys::Object* o) { return ObjectTextByKind(o, kind); };
    if (IsA(object, "SortamentMaterial")) {
        osys::Object* sortament = LinkOf(object, "sortament");
        osys::Object* material = LinkOf(object, "material");
        const QString s = SearchValue(sortament);
        const QString m = SearchValue(material);
        // The tree's own branch leads and the remaining parts follow. For kind 1, with processing
        // P, sortament S and material M, the text is that of P followed by S and M; for kind 3 it
        // starts with the standard of the material, then M, then S.
        switch (kind) {
        case 0:
            return text(material) + sep + s;
        case 1:
            return text(LinkOf(sortament, "processing")) + sep + s + sep + m;
        case 2:
            return text(LinkOf(sortament, "shape")) + sep + s + sep + m;
        case 3:
            return text(LinkOf(material, "gost_Mat")) + sep + m + sep + s;
        case 4:
            return text(LinkOf(sortament, "gost_SORT")) + sep + s + sep + m;
        case 5:
            return text(LinkOf(object, "gost_TU")) + sep + s + sep + m;
        case 6:
        case 30:
            return text(sortament) + sep + m;
        default:
            return {};
        }
    }
    const QString own = SearchValue(object);
    // Kind 0 shows a material in its group; every other kind shows it under its standard.
    if (IsA(object, "Material"))
        return text(LinkOf(object, kind == 0 ? "partOf" : "gost_Mat")) + sep + own;
    if (IsA(object, "Sortament")) {
        switch (kind) {
        case 1:
            return text(LinkOf(object, "processing")) + sep + own;
        case 2:
            return text(LinkOf(object, "shape")) + sep + own;
        case 4:
            return text(LinkOf(object, "gost_SORT")) + sep + own;
        case 5:
            // The parent is the document handed in by the caller, since the sortament is not asked
            // for one. Without it the path starts at the sortament itself.
            return text(extra) + sep + own;
        case 6:
        case 30:
            return text(LinkOf(object, "partOf")) + sep + own;
        default:
            return {};
        }
    }
    // Groups and the remaining elements climb by partOf until an object has none; that one is the
    // root and starts with the bare separator.
    osys::Object* group = LinkOf(object, "partOf");
    return (group ? text(group) : QString()) + sep + own;
}

// Accepts any index, as the current position may be -1 or Count(); both give an empty text.
QString TTreeExplorer::ResultText(int index) const {
    return index >= 0 && index < Count() ? results_[size_t(index)].text : QString();
}

QStringList TTreeExplorer::Results() const {
    QStringList texts;
    for (const Hit& hit : results_)
        texts << hit.text;
    return texts;
}

// The explorer keeps ownership. The pointer is good until the results are cleared, which the next
// search does.
TObjectContainer* TTreeExplorer::GetContainer(int index) const {
    return index >= 0 && index < Count() ? results_[size_t(index)].container.get() : nullptr;
}

osys::Object* TTreeExplorer::GetFoundObject(int index) const {
    TObjectContainer* container = GetContainer(index);
    return container ? container->Object : nullptr;
}

QString TTreeExplorer::GetLocationText(int index) const {
    TObjectContainer* container = GetContainer(index);
    if (!container)
        return {};
    osys::Object* extra = nullptr;
    // The context serves hits without a kind of their own. A container that stores one overrides
    // it, since after a joined search the context no longer tells which tree the hit came from.
    int kind = GetContext();
    if (auto* context = dynamic_cast<TContextObjectContainer*>(container))
        kind = context->Context;
    // The document is passed on so that the location can name the one through which this sortament
    // was found.
    if (auto* withExtra = dynamic_cast<TExtraContextObjectContainer*>(container))
        extra = withExtra->Extra;
    const auto location =
        TLocationObject::CreateForObject(container->Object, extra, kind, space_.GetSystem());
    return location ? location->GetText() : QString();
}

void TTreeExplorer::LocateFound() {
    if (!view_)
        return;
    view_->ClearSelection();
    // The old selection is cleared first, so that the located object is the only one selected, and
    // the focus moves last.
    view_->Locate(GetFoundObject(current_));
    view_->Focus();
}

void TTreeExplorer::ClearResults() {
    // Frees the containers but leaves current_ alone, so each caller must reset the position
    // afterwards, as Search does on all its paths.
    results_.clear();
}
