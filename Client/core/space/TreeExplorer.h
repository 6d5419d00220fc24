#pragma once

#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/ocl/Variables.h"

#include <QCollator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TObjectSpace;

namespace osys {
class Object;
class ObjectSpace;
} // namespace osys

// The quick search of the catalogue trees: the hits of a tree kind, a match method and a pattern,
// ordered by their place in the tree, and the moves to the first, previous, next or last of them.
//
//     TTreeExplorer& explorer = *space.TreeExplorer();
//     TkxSearchBoxExplorerAdapter box(controller);     // Client/ui/TreeExplorerAdapters.h
//     TBoldTreeViewExplorerAdapter view(tree);
//     explorer.FindWithCallback(0, 66, nullptr, &view, TTreeExplorer::smNext, &box);

// What the explorer needs of a search box: the method, the text, the four buttons and the edit.
class ITreeExplorerSearchBox {
public:
    virtual ~ITreeExplorerSearchBox() = default;
    virtual int Method() const = 0;
    virtual QString Text() const = 0;
    // 0 first, 1 previous, 2 next, 3 last.
    virtual void SetButtonEnabled(int button, bool enabled) = 0;
    virtual void FocusEdit() = 0;
};

// What the explorer needs of a tree view: its current object and showing a hit.
class ITreeExplorerView {
public:
    virtual ~ITreeExplorerView() = default;
    virtual osys::Object* CurrentObject() const = 0;
    virtual void ClearSelection() = 0;
    virtual void Locate(osys::Object* object) = 0;
    virtual void Focus() = 0;
};

// The object space's components of the explorer: the variables the candidate lists read and the
// lists themselves. The pattern is a typed variable, never part of the OCL text.
struct TTreeExplorerComponents {
    int teContext = 0;
    int teMethod = 0;
    QString tePattern;
    bool teOnlyNodes = false;
    bool teOnlyElements = false;

    // "teContext", "teMethod", "tePattern", "teOnlyElements", "teOnlyNodes".
    osys::ocl::Variables teOclVariables() const;
    // The expressions whose results together are the candidates of a kind in the current mode
    // (only groups, groups and elements, or all); empty for a kind without a tree.
    QStringList CandidateList(int kind) const;
    // The objects reachable through the user's checked enabled categories; evaluated on the user
    // configuration.
    static const QString teCategoriesVisible;
};

// A hit: its object.
class TObjectContainer {
public:
    explicit TObjectContainer(osys::Object* object) : Object(object) {}
    virtual ~TObjectContainer() = default;
    osys::Object* Object;
};

// A hit with the tree kind it was found in.
class TContextObjectContainer : public TObjectContainer {
public:
    TContextObjectContainer(osys::Object* object, int context) : TObjectContainer(object), Context(context) {}
    int Context;
};

// A hit with the object it was found under (the technical conditions of a sortament).
class TExtraContextObjectContainer : public TContextObjectContainer {
public:
    TExtraContextObjectContainer(osys::Object* object, osys::Object* extra, int context)
        : TContextObjectContainer(object, context), Extra(extra) {}
    osys::Object* Extra;
};

class TTreeExplorer {
public:
    // Search modes and the search box's buttons.
    enum TSearchMode { smFirst = 0, smPrior = 1, smNext = 2, smLast = 3 };
    // Flags bits.
    enum : unsigned char {
        efOnlyNodes = 1,
        efNoLinks = 2,
        efComposites = 4,
        efCoatings = 8,
        efNoVisibility = 16,
        efGluing = 64,
        efCouple = 128
    };
    using TFoundEvent = std::function<void(TTreeExplorer& explorer)>;
    using TFilterEvent = std::function<void(osys::Object* object, bool& accept)>;

    // The pattern comes from a search box: longer texts are refused with a message, and the candidate
    // lists are evaluated within bounds of their own.
    static constexpr int MaxPatternLength = 255;
    static constexpr int MaxCandidates = 1'000'000;
    static constexpr int MaxSteps = 50'000'000;
    static constexpr int PrefetchBlock = 250;

    explicit TTreeExplorer(TObjectSpace& space);
    ~TTreeExplorer();
    TTreeExplorer(const TTreeExplorer&) = delete;
    TTreeExplorer& operator=(const TTreeExplorer&) = delete;

    bool Start(int kind, unsigned char flags, TFilterEvent filter, TFoundEvent found,
               const QString& startText, int mode, ITreeExplorerSearchBox* box);
    // The hit is shown in the view (LocateFound).
    bool FindForForm(int kind, unsigned char flags, TFilterEvent filter, ITreeExplorerView* view, int mode,
                     ITreeExplorerSearchBox* box);
    // No filter; found: LocateFound when none is given.
    bool FindWithCallback(int kind, unsigned char flags, TFoundEvent found, ITreeExplorerView* view, int mode,
                          ITreeExplorerSearchBox* box);
    bool SearchFrom(int mode, ITreeExplorerSearchBox* box, osys::Object* object);
    bool Search(int mode, ITreeExplorerSearchBox* box, const QString& startText);

    // The sort text of an object in a tree kind; extra: the technical conditions a sortament was
    // found under (kind 5). Empty for a combination the trees do not show.
    QString ObjectTextByKind(osys::Object* object, int kind, osys::Object* extra = nullptr) const;

    int Count() const { return int(results_.size()); }
    QString ResultText(int index) const;
    QStringList Results() const;
    int Current() const { return current_; }
    unsigned char Flags() const { return flags_; }
    // None for a bad index.
    osys::Object* GetFoundObject(int index) const;
    TObjectContainer* GetContainer(int index) const;
    QString GetLocationText(int index) const;
    void LocateFound();
    void ClearResults();

    TFoundEvent OnFound;
    TFilterEvent OnFilter;

    int GetContext() const;
    void SetContext(int kind);
    int GetMethod() const;
    void SetMethod(int method);
    QString GetPattern() const;
    void SetPattern(const QString& pattern);
    // Lower bounds for a search (at most the ones above): candidates and hits, evaluation steps.
    void SetBounds(int maxCandidates, int maxSteps);
    // Also teOnlyNodes := bit 0 and teOnlyElements := bit 1.
    void SetFlags(unsigned char flags);

private:
    struct Hit {
        QString text;
        std::unique_ptr<TObjectContainer> container;
    };
    void Prefetch(bool filterOn);
    osys::ObjectList Candidates(int kind);
    void CollectKind(int kind);
    void CollectTechnicalConditionsSortaments();
    bool Accept(osys::Object* object, int kind, bool filterOn);
    bool VisibleInView(osys::Object* object) const;
    void AddResult(const QString& text, std::unique_ptr<TObjectContainer> container);
    void PlaceCurrent(int mode, const QString& startText);

    TObjectSpace& space_;
    std::vector<Hit> results_;
    int current_ = -1;
    unsigned char flags_ = 0;
    bool filterOn_ = false;
    int maxCandidates_ = MaxCandidates;
    int maxSteps_ = MaxSteps;
    ITreeExplorerView* view_ = nullptr;
    QSet<const osys::Object*> categoriesVisible_;
    QCollator collator_;
};
