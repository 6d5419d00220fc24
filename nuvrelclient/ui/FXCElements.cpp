/*
 * Keeps a pivot and the elements strung on it in step with the parameter tables of their content
 * instances. PopulateFromNode gives an element its instance; after that, setting a value filters a
 * table, selects a row, pushes it into the attributes and notes the table in the change list.
 * Outcomes of fitting checks end up as bits of FCompatibility, where a set bit means a mismatch. A
 * pivot owns its elements in order along its axis and sums their widths to test them against its
 * thread and length. A packet keeps its values in fields and passes them on to its two holes.
 */
#include "nuvrelclient/ui/FXCElements.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"

#include <QLocale>

namespace {

const QString AnyFilter = QStringLiteral("*");
const QString ViewColumn = QStringLiteral("Вид");
const QString DetailColumn = QStringLiteral("Детализация");

// The content model's class-level prefilter set for the element's work and put back on every exit.
class TPrefilterScope {
public:
    explicit TPrefilterScope(const QString& prefilter) : FSaved(TContent::PreFilter()) {
        TContent::SetPreFilter(prefilter);
    }
    ~TPrefilterScope() { TContent::SetPreFilter(FSaved); }

private:
    QString FSaved;
};

bool sameNumber(const QString& text, double value) {
    return TextToFloat(text) == value;
}

// The index of the filter form of Value the column lists ("." form first, then ","); -1 when neither.
QString listedForm(const TParamTable* table, int col, double value) {
    // Returns the text itself, empty when neither form is listed. The column's own spelling
    // decides: 1.5 is looked up as "1.5" and then as "1,5".
    const QStringList& possible = table->GetPossibleFilters(col);
    const QString dot = FloatToText('.', value), comma = FloatToText(',', value);
    if (possible.contains(dot))
        return dot;
    if (possible.contains(comma))
        return comma;
    return {};
}

int rowIndexOf(const TParamTable* table, const TPTRow* row) {
    for (int r = 0; r < table->RowCount(); ++r)
        if (table->GetRow(r) == row)
            return r;
    return -1;
}

// Elements of these types are cast to TPacket elsewhere, so a type may be added here only if its
// class derives from TPacket.
bool isPacketType(int t) {
    return t == 7 || t == 8;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TElement

TElement::TElement() = default;

TElement::~TElement() {
    ReleaseInstance();
}

// The raw pointers are cleared before the node is destroyed. The state callback goes too, so it
// has to be set again after each PopulateFromNode, which begins with this call.
void TElement::ReleaseInstance() {
    FInstanceHolder = nullptr;
    PresentationPT = nullptr;
    FChangeElementStateNotify = {};
    FNode.reset();
}

TPartType TElement::PartType() const {
    return FInstanceHolder ? FInstanceHolder->PartType() : 0;
}

// Takes a success flag, not a bit state: ok clears the bits and failure sets them.
void TElement::SetBits(int bits, bool ok) {
    if (ok)
        ExcludeFlag(FCompatibility, bits);
    else
        IncludeFlag(FCompatibility, bits);
}

void TElement::SetHasBody(bool v) {
    FHasBody = v;
    SetBits(fxcbits::NoBody, v);
}

void TElement::AddToChangeList(TParamTable* table) {
    if (FChangeList && table && !FChangeList->contains(table))
        FChangeList->append(table);
}

TAttribute* TElement::FindAttrByType(TAttrType Code) const {
    if (!FInstanceHolder)
        return nullptr;
    for (int i = 0; i < FInstanceHolder->AttrCount(); ++i)
        if (FInstanceHolder->GetAttribute(i)->AttrType() == Code)
            return FInstanceHolder->GetAttribute(i);
    return nullptr;
}

int TElement::ColumnIndexByName(const TParamTable* Table, const QString& Name) {
    return Table ? Table->ColByName(Name) : -1;
}

// Returns true only when the value was listed and applied; -1 lifts the filter and still returns
// false. Unlike SetParamValue, it selects no row and updates no attribute.
bool TElement::SetFilter(TAttrType ParamType, double aValue) {
    TAttribute* a = FindAttrByType(ParamType);
    TParamTable* table = a ? a->OwnerPT() : nullptr;
    if (!table)
        return false;
    if (aValue == -1) {
        table->SetFilter(a->OwnerColInd(), AnyFilter);
        table->GenerateTable();
        return false;
    }
    const QString form = listedForm(table, a->OwnerColInd(), aValue);
    if (form.isEmpty())
        return false;
    table->SetFilter(a->OwnerColInd(), form);
    table->GenerateTable();
    return true;
}

// Filters the owning table to Value, selects the first visible row and copies it into the
// attributes. With no table behind the code nothing can be changed, so the result tells whether
// the derived value already equals Value. With "8", "10" and "12" listed, 10 is applied and
// returns true, while 11 returns false.
bool TElement::SetParamValue(TAttrType Code, double Value) {
    const TPrefilterScope scope(FPrefilter);
    TAttribute* a = FindAttrByType(Code);
    TParamTable* table = a ? a->OwnerPT() : nullptr;
    if (!table)
        return TextToFloat(GetParametrFromDD(Code)) == Value;
    const int col = a->OwnerColInd();
    if (Value == -1) {
        table->SetFilter(col, AnyFilter);
        table->GenerateTable();
        return false;
    }
    if (Code == 3 || Code == 8) {
        // A new diameter starts from the whole table; free-value columns hold a value, not a filter,
        // and resetting them would ask the server again.
        for (int c = 0; c < table->ColCount(); ++c)
            if (!(table->GetColKind(c) & colkind::FreeValue))
                table->SetFilter(c, AnyFilter);
        table->GenerateTable();
    }
    // A free-value column takes the number as it stands; a listed column refuses a number outside
    // its list. For codes 3 and 8 the other filters are already lifted by then, even on refusal.
    QString form;
    if (a->IsFreeValue())
        form = FloatToText('.', Value);
    else if ((form = listedForm(table, col, Value)).isEmpty())
        return false;
    table->SetFilter(col, form);
    table->GenerateTable();
    table->SetSelectedRow(table->FirstVisibleRow());
    FInstanceHolder->SetAttrValuesFromPT();
    // A free value was not checked against a list, so success is judged by reading it back from
    // the selected row.
    const bool result =
        !a->IsFreeValue() || (table->SelectedRow() && sameNumber(table->SelectedRow()->GetValue(col), Value));
    if (result)
        AddToChangeList(table);
    return result;
}

// The instance's attribute wins over derived data. Missing and unreadable values both come out as
// 0, so callers cannot tell them from a real 0.
double TElement::GetParamValue(TAttrType Code) {
    if (!FInstanceHolder)
        return 0;
    if (const TAttribute* a = FindAttrByType(Code))
        return TextToFloat(a->Value());
    return TextToFloat(GetParametrFromDD(Code));
}

QString TElement::GetParametrFromDD(int Col) {
    if (!FInstanceHolder)
        return {};
    const TDerivedData* dd = FInstanceHolder->DerivedData();
    for (int i = 0; dd && i < dd->AttrCount(); ++i)
        if (dd->GetAttribute(i)->AttrType() == Col)
            return dd->GetAttribute(i)->Value();
    return {};
}

QString TElement::GetParametrFromDDByCode(const QString& AttrCode) {
    if (!FInstanceHolder)
        return {};
    const TDerivedData* dd = FInstanceHolder->DerivedData();
    for (int i = 0; dd && i < dd->AttrCount(); ++i)
        if (dd->GetAttribute(i)->AttrCode() == AttrCode)
            return dd->GetAttribute(i)->Value();
    return {};
}

QString TElement::GetDesignation() {
    const QString designation = GetParametrFromDDByCode(QStringLiteral("Designation"));
    if (FChangeElementStateNotify)
        FChangeElementStateNotify(FInstanceHolder, designation);
    return designation;
}

// Works on its own copy of the node. After a null argument or a failed instantiation the element
// has no instance, and its parameter getters give 0 or empty text. On success the source's row
// selections are taken over, the remaining tables get their first visible row, and the default
// detail level is set.
void TElement::PopulateFromNode(TAbstractPartNode* AbsPN, TVXSystemState* AVXSystemState) {
    ReleaseInstance();
    FState = AVXSystemState;
    if (!AbsPN || !AVXSystemState)
        return;
    const TPrefilterScope scope(FPrefilter);
    std::unique_ptr<TAbstractPartNode> copy;
    if (AbsPN->NodeType() == nodetype::KTEClass) {
        // A design element keeps its kind (and its placement type) so that its placement can be read.
        auto kte = std::make_unique<TKTENode>(AbsPN->OID(), AbsPN->NodeType(), AbsPN->ParentOID(),
                                              AbsPN->InternalName());
        const std::unique_ptr<TAbstractPartNode> plain = AbsPN->CreateSimpleCopy(*AVXSystemState);
        kte->SetDescription(plain->Description());
        kte->SetNodeIndex(plain->NodeIndex());
        kte->SetIndexID(plain->IndexID());
        kte->SetEnabled(plain->Enabled());
        kte->SetDeleted(plain->Deleted());
        kte->SetExpanded(plain->Expanded());
        kte->SetHasLoadedImage(plain->HasLoadedImage());
        kte->SetSImage(plain->SImage());
        kte->SetBImage(plain->BImage());
        kte->SetImageFile(plain->ImageFile());
        kte->SetMethodCode2D(plain->MethodCode2D());
        kte->SetMethodCode3D(plain->MethodCode3D());
        kte->SetPartType(plain->PartType());
        // The placement travels whole: a known placement type is never asked for again, so its
        // parameters must come along with it.
        if (const auto* source = dynamic_cast<const TKTENode*>(AbsPN)) {
            kte->SetPlacementType(source->PlacementType());
            kte->SetPlacementName(source->PlacementName());
            kte->SetPlacementParams(source->PlacementParams());
        }
        copy = std::move(kte);
    } else {
        copy = AbsPN->CreateSimpleCopy(*AVXSystemState);
    }
    if (!TContent::InstantizeNode(copy.get(), *AVXSystemState, false) || !copy->InstanceHolder())
        return;
    // Ownership moves to FNode first; FInstanceHolder is only borrowed from it and must not
    // outlive the node.
    FNode = std::move(copy);
    FInstanceHolder = FNode->InstanceHolder();

    if (const TInstanceHolder* source = AbsPN->InstanceHolder())
        for (int i = 0; i < source->PTCount() && i < FInstanceHolder->PTCount(); ++i) {
            // The copy has row objects of its own, so selections are carried over by position: row
            // 3 of the source selects row 3 here. A position beyond the copy's rows is dropped,
            // and the next loop supplies a default.
            const TParamTable* from = source->GetPTI(i);
            const int row = from->SelectedRow() ? rowIndexOf(from, from->SelectedRow()) : -1;
            TParamTable* to = FInstanceHolder->GetPTI(i);
            if (row >= 0 && row < to->RowCount()) {
                to->SetSelectedRow(to->GetRow(row));
                AddToChangeList(to);
            }
        }
    for (int i = 0; i < FInstanceHolder->PTCount(); ++i) {
        TParamTable* t = FInstanceHolder->GetPTI(i);
        if (!t->SelectedRow())
            t->SetSelectedRow(t->FirstVisibleRow());
    }
    // Attributes are filled once the loops above have settled the selections. SetInstanceHolder
    // must precede SetDefaultDetalization, which works on the PresentationPT found there.
    FInstanceHolder->SetAttrValuesFromPT();
    SetInstanceHolder(FInstanceHolder);
    SetDefaultDetalization();
}

void TElement::SetInstanceHolder(TInstanceHolder* aNewIH) {
    FInstanceHolder = aNewIH;
    PresentationPT = nullptr;
    if (!aNewIH)
        return;
    // The presentation table goes by one of two names. With neither, PresentationPT stays null and
    // the view and detail methods do nothing or return empty results.
    PresentationPT = aNewIH->GetPT(QStringLiteral("Отображение"));
    if (!PresentationPT)
        PresentationPT = aNewIH->GetPT(QStringLiteral("Представления"));
}

// N counts visible rows from 0: with rows hidden, shown, shown, N = 1 selects row 2. Without
// PushValues the selection is not copied into the attributes here.
bool TElement::SelectVisibleRow(TParamTable* Table, int N, bool PushValues) {
    if (!FInstanceHolder || !Table || N < 0 || N >= Table->RowCount())
        return false;
    int seen = -1;
    for (int r = 0; r < Table->RowCount(); ++r)
        if (Table->GetRowVisibility(r) && ++seen == N) {
            Table->SetSelectedRow(Table->GetRow(r));
            if (PushValues)
                FInstanceHolder->SetAttrValuesFromPT();
            return true;
        }
    return false;
}

QString TElement::PresentationValue(const QString& column) const {
    const int c = ColumnIndexByName(PresentationPT, column);
    return c >= 0 && PresentationPT->SelectedRow() ? PresentationPT->SelectedRow()->GetValue(c) : QString();
}

// Returns the column, or -1 with nothing changed when the value is not listed. The filter stays on
// afterwards: SetDetalization lifts it, SetView builds on it.
int TElement::ChoosePresentation(const QString& column, const QString& value) {
    const int c = ColumnIndexByName(PresentationPT, column);
    if (c < 0 || !PresentationPT->GetPossibleFilters(c).contains(value))
        return -1;
    PresentationPT->SetFilter(c, value);
    PresentationPT->GenerateTable();
    PresentationPT->SetSelectedRow(PresentationPT->FirstVisibleRow());
    FInstanceHolder->SetAttrValuesFromPT();
    return c;
}

QString TElement::GetDetalization() const {
    return PresentationValue(DetailColumn);
}

void TElement::SetDetalization(const QString& value) {
    const int c = ChoosePresentation(DetailColumn, value);
    if (c < 0)
        return;
    PresentationPT->SetFilter(c, AnyFilter);
    PresentationPT->GenerateTable();
    AddToChangeList(PresentationPT);
}

// SetDetalization silently ignores a level the table does not list. Types 5 and 6 therefore read
// the level back and fall back to the standard one when the simplified one did not take.
void TElement::SetDefaultDetalization() {
    switch (PartType()) {
    case 5:
    case 6:
        SetDetalization(QStringLiteral("Упрощенный"));
        if (GetDetalization() != QStringLiteral("Упрощенный"))
            SetDetalization(QStringLiteral("Стандартный"));
        break;
    case 10:
    case 11:
    case 12:
    case 15:
        SetDetalization(QStringLiteral("Расширенный"));
        break;
    default:
        SetDetalization(QStringLiteral("Стандартный"));
    }
}

TViewArray TElement::HasView() const {
    TViewArray views{};
    const int c = ColumnIndexByName(PresentationPT, ViewColumn);
    if (c < 0)
        return views;
    for (int i = 0; i < StViewCount; ++i)
        views[i] = PresentationPT->GetPossibleFilters(c).contains(QString::fromUtf8(StViewNames[i]));
    return views;
}

QString TElement::View() const {
    return PresentationValue(ViewColumn);
}

void TElement::SetView(const QString& value) {
    if (ChoosePresentation(ViewColumn, value) < 0)
        return;
    // The view filter is still on here, so the default detail level is chosen among the rows of
    // that view.
    SetDefaultDetalization();
    AddToChangeList(PresentationPT);
}

// ---------------------------------------------------------------------------------------------------
// External elements

void TExternalElement::SetThreadDiameter(double value) {
    // The requested diameter is remembered even when the table refuses it, and the Diameter bit
    // records the refusal; TNut::SetThreadStep, in contrast, keeps the previous step.
    const bool ok = SetParamValue(8, value);
    SetBits(fxcbits::Diameter, ok);
    FThreadDiameter = value;
}

bool TExternalElement::IsHole() const {
    const TPartType t = PartType();
    return (t >= 9 && t <= 12) || t == 15;
}

double TExternalElement::Width() {
    return GetParamValue(IsHole() ? 13 : 2);
}

void TExternalElement::SetWidth(double value) {
    if (IsHole()) {
        const bool is3D = fVXSystemState && fVXSystemState->DocumentID() == QLatin1String("3DSolid");
        // SetParamValue stands first so that the depth is applied in a 3DSolid document too, where
        // either outcome is accepted; with is3D first, short-circuiting would skip the call.
        SetBits(fxcbits::HoleDepth, SetParamValue(13, value) || is3D);
    } else if (isPacketType(ElementType())) {
        SetParamValue(2, value);
    }
}

void TNut::SetThreadStep(double value) {
    const bool ok = SetParamValue(9, value);
    SetBits(fxcbits::Step, ok);
    if (ok)
        FThreadStep = value;
}

// A hole with parameter 8 takes the thread diameter itself. Otherwise parameter 16 gets the hole
// diameter from HoleTable: thread 10 asks for a hole of 13, and a thread missing from the table
// asks for 0.
void TAperture::SetThreadDiameter(double value) {
    if (FindAttrByType(8)) {
        TExternalElement::SetThreadDiameter(value);
        return;
    }
    SetBits(fxcbits::Diameter, SetParamValue(16, HoleDiameterForThread(value)));
}

// ---------------------------------------------------------------------------------------------------
// TPacket

TPacket::~TPacket() = default;

// Reports success regardless, because the holes record a misfit in their own bits. Width goes to
// the first hole only, and the step only to holes of type 10, the ones that can be cast to TNut.
bool TPacket::SetParamValue(TAttrType Code, double Value) {
    if (Code == 2)
        FWidth = Value;
    if (Code == 8)
        FThreadDiameter = Value;
    if (Code == 9)
        FThreadStep = Value;
    if (FFirstAperture) {
        if (Code == 8)
            FFirstAperture->SetThreadDiameter(Value);
        else if (Code == 9 && FFirstAperture->ElementType() == 10)
            static_cast<TNut*>(FFirstAperture.get())->SetThreadStep(Value);
        else if (Code == 2)
            FFirstAperture->SetWidth(Value);
    }
    if (FSecondAperture) {
        if (Code == 8)
            FSecondAperture->SetThreadDiameter(Value);
        else if (Code == 9 && FSecondAperture->ElementType() == 10)
            static_cast<TNut*>(FSecondAperture.get())->SetThreadStep(Value);
    }
    return true;
}

double TPacket::GetParamValue(TAttrType Code) {
    switch (Code) {
    case 2:
        return FWidth;
    case 8:
        return FThreadDiameter;
    case 9:
        return FThreadStep;
    default:
        return 0;
    }
}

void TPacket::SetDetalization(const QString& value) {
    FDetalization = value;
    if (FFirstAperture)
        FFirstAperture->SetDetalization(value);
    if (FSecondAperture)
        FSecondAperture->SetDetalization(value);
}

// Takes ownership, destroying the previous hole, and brings the new one up to the packet's current
// values. Null just removes the hole and leaves FHasThread false.
void TPacket::SetFirstAperture(std::unique_ptr<TExternalElement> hole) {
    FFirstAperture = std::move(hole);
    FHasThread = false;
    if (!FFirstAperture)
        return;
    // Diameter goes before step: setting parameter 8 lifts the table's other list filters and
    // would discard a step chosen earlier.
    FFirstAperture->SetThreadDiameter(FThreadDiameter);
    if (FFirstAperture->ElementType() == 10) {
        static_cast<TNut*>(FFirstAperture.get())->SetThreadStep(FThreadStep);
        FHasThread = true;
    }
    FFirstAperture->SetDetalization(FDetalization);
    FFirstAperture->SetWidth(FWidth);
}

void TPacket::SetSecondAperture(std::unique_ptr<TExternalElement> hole) {
    FSecondAperture = std::move(hole);
    if (!FSecondAperture)
        return;
    FSecondAperture->SetThreadDiameter(FThreadDiameter);
    if (FSecondAperture->ElementType() == 10)
        static_cast<TNut*>(FSecondAperture.get())->SetThreadStep(FThreadStep);
    FSecondAperture->SetDetalization(FDetalization);
}

// Without a second hole the stored FMaxLengthCoeff applies. A type 10 hole gives its thread
// length, or its depth when that is 0: thread length 20 with depth 25 gives 20, thread length 0
// gives 25.
double TPacket::MaxLengthCoeff() {
    if (!FSecondAperture)
        return FMaxLengthCoeff;
    if (FSecondAperture->ElementType() == 10) {
        const double length = static_cast<TThreadedAperture*>(FSecondAperture.get())->ThreadLength();
        if (length != 0)
            return length;
    }
    return FSecondAperture->Width();
}

// ---------------------------------------------------------------------------------------------------
// Pivots

void TPivot::SetThreadDiameter(double value) {
    SetBits(fxcbits::Diameter, SetParamValue(3, value));
    FThreadDiameter = value;
}

int TPivot::AddElement(std::unique_ptr<TExternalElement> Element) {
    FExternalElements.push_back(std::move(Element));
    return ElementsCount() - 1;
}

// The end position is refused, since AddElement serves that case. A refused element is destroyed
// together with the parameter that owns it.
void TPivot::InsertElement(std::unique_ptr<TExternalElement> Element, int Index) {
    if (Index < 0 || Index >= ElementsCount())
        return;
    FExternalElements.insert(FExternalElements.begin() + Index, std::move(Element));
}

void TPivot::DeleteElement(int Index) {
    if (Index < 0 || Index >= ElementsCount())
        return;
    FExternalElements.erase(FExternalElements.begin() + Index);
}

int TPivot::GetItemIndex(const TExternalElement* Element) const {
    for (int i = 0; i < ElementsCount(); ++i)
        if (FExternalElements[i].get() == Element)
            return i;
    return -1;
}

TExternalElement* TPivot::GetElement(int Index) const {
    return Index >= 0 && Index < ElementsCount() ? FExternalElements[Index].get() : nullptr;
}

int TPivot::MoveBackward(TExternalElement* Element) {
    const int i = GetItemIndex(Element);
    if (i <= 0)
        return i;
    std::swap(FExternalElements[i], FExternalElements[i - 1]);
    return i - 1;
}

int TPivot::MoveForward(TExternalElement* Element) {
    const int i = GetItemIndex(Element);
    if (i < 0 || i >= ElementsCount() - 1)
        return i;
    std::swap(FExternalElements[i], FExternalElements[i + 1]);
    return i + 1;
}

TPacket* TPivot::Packet() const {
    for (const auto& e : FExternalElements)
        if (isPacketType(e->ElementType()))
            return static_cast<TPacket*>(e.get());
    return nullptr;
}

// Adds up widths from the origin through Index, a packet also contributing its WidthCoeff. With
// widths 2, a packet of 20 plus 5, and 8, index 1 spans 2 to 27 and index 2 spans 27 to 35. It
// also stores Start in the element, so it is more than a query.
bool TPivot::GetElementBounds(int Index, double& Start, double& End) {
    Start = End = 0;
    if (Index < 0 || Index >= ElementsCount())
        return false;
    double extent = 0;
    for (int i = 0; i <= Index; ++i) {
        TExternalElement* e = FExternalElements[i].get();
        extent = e->Width();
        if (isPacketType(e->ElementType()))
            extent += static_cast<TPacket*>(e)->WidthCoeff();
        End += extent;
    }
    Start = End - extent;
    FExternalElements[Index]->SetDistanceToOrigin(Start);
    return true;
}

// Types 4 and 8 must lie wholly inside one threaded range; the others pass. On a bolt of length 60
// with 26 of thread the range is 34 to 60, so 45 to 53 passes and 30 to 38 fails. Without an
// instance there is no layout to test, and these two types fail.
bool TPivot::IsElemOnThread(int Index) {
    TExternalElement* e = GetElement(Index);
    if (!e)
        return false;
    const int type = e->ElementType();
    const bool needsThread = type == 4 || type == 8;
    bool result = true;
    if (!FInstanceHolder) {
        result = !needsThread;
    } else if (needsThread) {
        double start = 0, end = 0;
        GetElementBounds(Index, start, end);
        const TLengthLayout l = GetLengthLayout();
        result = (start >= l.FirstFrom && end <= l.FirstTo) || (start >= l.SecondFrom && end <= l.SecondTo);
    }
    if (isPacketType(type))
        SetBits(fxcbits::NotOnThread, result);
    else
        e->SetOnThread(result);
    return result;
}

// Tests that the element ends within the pivot; NeedChangeLength lets ChooseLength pick another
// length before giving up. A nut in last place also needs a quarter of the diameter beyond it:
// diameter 10 and an end at 50 require 52.5.
bool TPivot::IsElemOnPivot(int Index, bool NeedChangeLength) {
    TExternalElement* e = GetElement(Index);
    double start = 0, end = 0;
    bool result = false;
    if (FInstanceHolder && e && GetElementBounds(Index, start, end)) {
        result = end > PivotLength() ? (NeedChangeLength && ChooseLength(end)) : true;
        const bool last = Index == ElementsCount() - 1;
        const bool nut = e->ElementType() == 4;
        const double threshold = last && nut ? end + 0.25 * GetThreadDiameter() : end;
        if (result && last && nut) {
            const double length = PivotLength();
            LogEventTo(QStringLiteral("FXCLastElementIsOk.D=") +
                       QString::number(GetThreadDiameter(), 'g', 15) + QStringLiteral("  ElementEndCoord=") +
                       QString::number(end, 'g', 15) + QStringLiteral("  PivotLength=") +
                       QString::number(length, 'g', 15));
            if (length < threshold)
                result = NeedChangeLength && ChooseLength(threshold);
        }
        // The last element fixes the shortest usable length, so rows below the threshold are
        // disabled whatever the result.
        if (last)
            if (TAttribute* a = FindAttrByType(1); a && a->OwnerPT()) {
                TParamTable* t = a->OwnerPT();
                for (int r = 0; r < t->RowCount(); ++r)
                    t->GetRow(r)->SetEnabled(TextToFloat(t->GetRow(r)->GetValue(a->OwnerColInd())) >=
                                             threshold);
            }
    }
    if (e && isPacketType(e->ElementType()))
        SetBits(fxcbits::NotOnPivot, result);
    else if (e)
        e->SetOnPivot(result);
    return result;
}

// Takes the first listed length of at least x, which is the shortest only while the list ascends:
// with 40, 45 and 50, x = 42 takes 45. When no listed length reaches x, it returns false before
// touching the table.
bool TPivot::ChooseLength(double x) {
    TAttribute* a = FindAttrByType(1);
    TParamTable* t = a ? a->OwnerPT() : nullptr;
    if (!t)
        return false;
    const int col = a->OwnerColInd();
    const QStringList& possible = t->GetPossibleFilters(col);
    QString found;
    for (int i = 1; i < possible.size() && found.isEmpty(); ++i)
        if (TextToFloat(possible[i]) >= x)
            found = possible[i];
    if (found.isEmpty())
        return false;
    // The filter on this column is lifted first, or an earlier length choice could hide the wanted
    // row.
    t->SetFilter(col, AnyFilter);
    t->GenerateTable();
    bool result = false;
    for (int r = 0; r < t->RowCount(); ++r) {
        TPTRow* row = t->GetRow(r);
        if (t->GetRowVisibility(r) && TextToFloat(row->GetValue(col)) == TextToFloat(found)) {
            t->SetSelectedRow(row);
            AddToChangeList(t);
            FInstanceHolder->SetAttrValuesFromPT();
            // This is a table row index that counts hidden rows too. Rows passed on the way here
            // stay disabled, and the loop below enables this one and those after it.
            FLengthIndex = r;
            result = true;
            break;
        }
        row->SetEnabled(false);
    }
    for (int r = qMax(FLengthIndex, 0); result && r < t->RowCount(); ++r)
        t->GetRow(r)->SetEnabled(true);
    return result;
}

// Without an instance, a packet or a positive limit there is nothing to exceed, and the pivot
// passes.
bool TPivot::IsPivotInMaxLength() {
    bool result = true;
    if (FInstanceHolder) {
        TPacket* packet = Packet();
        double start = 0, end = 0;
        if (packet && packet->MaxLengthCoeff() > 0 && GetElementBounds(GetItemIndex(packet), start, end)) {
            // For a stud, the second thread must fit into the limit. Other pivots may reach the
            // packet's end, less its WidthCoeff, plus the limit: end 27, coefficient 5 and limit
            // 15 allow a length up to 37.
            if (ElementType() == 3)
                result = packet->MaxLengthCoeff() >= static_cast<TStud*>(this)->SecondThreadLength();
            else
                result = PivotLength() <= packet->MaxLengthCoeff() + (end - packet->WidthCoeff());
        }
    }
    SetBits(fxcbits::PivotTooLong, result);
    return result;
}

TLengthLayout TBolt::GetLengthLayout() {
    const double length = PivotLength();
    // The thread occupies the far end of the bolt. The pair -1, -1 stands for no second range, as
    // an element with a non-negative end cannot fall inside it.
    return {length - ThreadLength(), length, -1, -1};
}

TLengthLayout TStud::GetLengthLayout() {
    const double length = PivotLength();
    // The second range starts at the origin, so a threaded element can sit at either end of a
    // stud.
    return {length - ThreadLength(), length, 0, SecondThreadLength()};
}
