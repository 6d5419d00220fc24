#pragma once

#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/ui/FXCConsts.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TAttribute;
class TInstanceHolder;
class TParamTable;
class TVXSystemState;

// The elements of a fastener connection: a pivot (bolt, screw, stud or eye bolt) and the external
// elements threaded on it (nuts, washers, the packet of fastened plates with up to two holes). Each
// wraps a private instance of a catalogue part, turns the connection's parameters into filters on its
// size tables and records in Compatibility which connection rules its chosen sizes break. Nothing
// raises: a missing instance, attribute or table gives a neutral result.

// Incompatibility bits (a set bit means the rule is broken).
namespace fxcbits {
constexpr int PivotTooLong = 1;
constexpr int Diameter = 2;
constexpr int Step = 4;
constexpr int SecondStep = 8;
constexpr int HoleDepth = 32;
constexpr int NotOnPivot = 64;
constexpr int NotOnThread = 128;
constexpr int NoBody = 512;
} // namespace fxcbits

inline void IncludeFlag(int& flags, int bits) {
    flags |= bits;
}
inline void ExcludeFlag(int& flags, int bits) {
    flags &= ~bits;
}
inline bool HasFlag(int flags, int bits) {
    return (flags & bits) != 0;
}

// Size tables whose selected row changed since the manager's last compatibility pass (each once).
using TFXCChangeList = QList<TParamTable*>;
using TChangeElementStateNotify = std::function<void(TInstanceHolder*, const QString&)>;

class TElement {
public:
    TElement();
    virtual ~TElement();
    TElement(const TElement&) = delete;
    TElement& operator=(const TElement&) = delete;

    virtual QString GetDetalization() const;
    virtual void SetDetalization(const QString& value);
    virtual int ElementType() const = 0;
    virtual bool Rotateble() const = 0;
    virtual bool SetParamValue(TAttrType Code, double Value);
    virtual double GetParamValue(TAttrType Code);
    virtual double GetThreadDiameter() = 0;
    virtual void SetThreadDiameter(double value) = 0;

    TAttribute* FindAttrByType(TAttrType Code) const;
    static int ColumnIndexByName(const TParamTable* Table, const QString& Name);
    bool SetFilter(TAttrType ParamType, double aValue);
    QString GetParametrFromDD(int Col);
    QString GetParametrFromDDByCode(const QString& AttrCode);
    QString GetDesignation();
    // A private copy of the node, instantiated through the content model; nil empties the element.
    void PopulateFromNode(TAbstractPartNode* AbsPN, TVXSystemState* AVXSystemState);
    // Binds the element to a new instance (after a re-instantiation); its presentation table is looked
    // up again so that none of the old instance's tables stays in use.
    void SetInstanceHolder(TInstanceHolder* aNewIH);
    void Rotate() { FOrient = !FOrient; }
    bool SelectVisibleRow(TParamTable* Table, int N, bool PushValues);

    TInstanceHolder* InstanceHolder() const { return FInstanceHolder; }
    int Compatibility() const { return FCompatibility; }
    bool Orientation() const { return Rotateble() ? FOrient : true; }
    double DistanceToOrigin() const { return FDistanceToOrigin; }
    void SetDistanceToOrigin(double v) { FDistanceToOrigin = v; }
    TFXCChangeList* ChangeList() const { return FChangeList; }
    void SetChangeList(TFXCChangeList* list) { FChangeList = list; }
    double ThreadDiameter() { return GetThreadDiameter(); }
    TViewArray HasView() const;
    QString View() const;
    void SetView(const QString& value);
    QString Detalization() const { return GetDetalization(); }
    const TChangeElementStateNotify& OnChangeAttrs() const { return FChangeElementStateNotify; }
    void SetOnChangeAttrs(TChangeElementStateNotify n) { FChangeElementStateNotify = std::move(n); }
    bool HasBody() const { return FHasBody; }
    void SetHasBody(bool v);
    const QString& Prefilter() const { return FPrefilter; }
    void SetPrefilter(const QString& v) { FPrefilter = v; }
    TParamTable* PresentationTable() const { return PresentationPT; }
    // The element's private copy of its catalogue node; none for an empty element or one bound by
    // SetInstanceHolder alone.
    TAbstractPartNode* Node() const { return FNode.get(); }
    TPartType PartType() const;
    // The detail level by the instance's part type (done when the element is populated).
    void SetDefaultDetalization();

protected:
    void AddToChangeList(TParamTable* table);
    // The selected row's value in a column of the presentation table; empty without one.
    QString PresentationValue(const QString& column) const;
    // Filters the column to a value it offers, selects the first visible row and pushes the values;
    // the column, or -1 (nothing done) when the column or the value is not there.
    int ChoosePresentation(const QString& column, const QString& value);
    void ReleaseInstance();
    // Sets or clears bits by a rule's outcome (true = rule kept = bits clear).
    void SetBits(int bits, bool ok);

    TChangeElementStateNotify FChangeElementStateNotify;
    bool FOrient = true;
    double FDistanceToOrigin = -1;
    bool FHasBody = true;
    QString FPrefilter;
    TParamTable* PresentationPT = nullptr;
    TInstanceHolder* FInstanceHolder = nullptr;
    int FCompatibility = 0;
    double FThreadDiameter = 0;
    TFXCChangeList* FChangeList = nullptr;

private:
    std::unique_ptr<TAbstractPartNode> FNode; // the private copy; owns the instance
    TVXSystemState* FState = nullptr;
};

class TExternalElement : public TElement {
public:
    explicit TExternalElement(TVXSystemState* AVXSystemState = nullptr) : fVXSystemState(AVXSystemState) {}
    double GetThreadDiameter() override { return GetParamValue(8); }
    void SetThreadDiameter(double value) override;
    double Width();
    void SetWidth(double value);
    bool OnPivot() const { return !HasFlag(FCompatibility, fxcbits::NotOnPivot); }
    void SetOnPivot(bool v) { SetBits(fxcbits::NotOnPivot, v); }
    bool OnThread() const { return !HasFlag(FCompatibility, fxcbits::NotOnThread); }
    void SetOnThread(bool v) { SetBits(fxcbits::NotOnThread, v); }

protected:
    bool IsHole() const;
    TVXSystemState* fVXSystemState;
};

class TNut : public TExternalElement {
public:
    using TExternalElement::TExternalElement;
    int ElementType() const override { return 4; }
    bool Rotateble() const override { return true; }
    double ThreadStep() { return GetParamValue(9); }
    virtual void SetThreadStep(double value);
    double ThreadType() { return GetParamValue(10); }
    double ThreadDirection() { return GetParamValue(11); }

protected:
    double FThreadStep = 0;
};

class TWasher : public TExternalElement {
public:
    using TExternalElement::TExternalElement;
    int ElementType() const override { return 5; }
    bool Rotateble() const override { return true; }
};

class TAperture : public TExternalElement {
public:
    using TExternalElement::TExternalElement;
    int ElementType() const override { return 9; }
    bool Rotateble() const override { return false; }
    void SetThreadDiameter(double value) override;
};

class TThreadedAperture : public TNut {
public:
    using TNut::TNut;
    int ElementType() const override { return 10; }
    bool Rotateble() const override { return false; }
    double ThreadLength() { return GetParamValue(12); }
};

class TPacket : public TNut {
public:
    using TNut::TNut;
    ~TPacket() override;
    int ElementType() const override { return FHasThread ? 8 : 7; }
    bool Rotateble() const override { return false; }
    QString GetDetalization() const override { return FDetalization; }
    void SetDetalization(const QString& value) override;
    bool SetParamValue(TAttrType Code, double Value) override;
    double GetParamValue(TAttrType Code) override;

    bool HasThread() const { return FHasThread; }
    TExternalElement* FirstAperture() const { return FFirstAperture.get(); }
    // The packet owns its holes; a new hole takes the packet's diameter, step, detail level (and, the
    // first one, its width).
    void SetFirstAperture(std::unique_ptr<TExternalElement> hole);
    TExternalElement* SecondAperture() const { return FSecondAperture.get(); }
    void SetSecondAperture(std::unique_ptr<TExternalElement> hole);
    double WidthCoeff() const { return FWidthCoeff; }
    void SetWidthCoeff(double v) { FWidthCoeff = v; }
    double MaxLengthCoeff();
    void SetMaxLengthCoeff(double v) { FMaxLengthCoeff = v; }

private:
    double FWidth = 0;
    bool FHasThread = false;
    std::unique_ptr<TExternalElement> FFirstAperture, FSecondAperture;
    double FWidthCoeff = 0;
    double FMaxLengthCoeff = 0;
    QString FDetalization;
};

struct TLengthLayout {
    double FirstFrom, FirstTo, SecondFrom, SecondTo;
};

class TPivot : public TElement {
public:
    bool Rotateble() const override { return false; }
    double GetThreadDiameter() override { return GetParamValue(3); }
    void SetThreadDiameter(double value) override;
    virtual TLengthLayout GetLengthLayout() = 0;

    // The pivot owns its elements; an element inserted out of range (not 0 <= Index < ElementsCount)
    // is not taken and is freed.
    int AddElement(std::unique_ptr<TExternalElement> Element);
    void InsertElement(std::unique_ptr<TExternalElement> Element, int Index);
    void DeleteElement(int Index);
    int MoveBackward(TExternalElement* Element);
    int MoveForward(TExternalElement* Element);
    int GetItemIndex(const TExternalElement* Element) const;
    TExternalElement* GetElement(int Index) const;
    int ElementsCount() const { return int(FExternalElements.size()); }
    bool IsElemOnThread(int Index);
    bool IsElemOnPivot(int Index, bool NeedChangeLength);
    bool IsPivotInMaxLength();
    bool ResetLength() { return ChooseLength(0); }
    bool GetElementBounds(int Index, double& Start, double& End);

    int LengthIndex() const { return FLengthIndex; }
    double PivotLength() { return GetParamValue(1); }
    double ThreadLength() { return GetParamValue(4); }
    double ThreadStep() { return GetParamValue(5); }
    void SetThreadStep(double value) { SetBits(fxcbits::Step, SetParamValue(5, value)); }
    double ThreadType() { return GetParamValue(10); }
    double ThreadDirection() { return GetParamValue(11); }

protected:
    bool ChooseLength(double x);
    TPacket* Packet() const;

    int FLengthIndex = -1;
    std::vector<std::unique_ptr<TExternalElement>> FExternalElements;
};

class TBolt : public TPivot {
public:
    int ElementType() const override { return 1; }
    TLengthLayout GetLengthLayout() override;
};

class TEyeBolt : public TBolt {
public:
    int ElementType() const override { return 14; }
};

class TStud : public TPivot {
public:
    int ElementType() const override { return 3; }
    TLengthLayout GetLengthLayout() override;
    double SecondThreadLength() { return GetParamValue(6); }
    double SecondThreadStep() { return GetParamValue(7); }
    void SetSecondThreadStep(double value) { SetBits(fxcbits::SecondStep, SetParamValue(7, value)); }
};
