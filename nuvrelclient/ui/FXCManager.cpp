/*
 * Builds and edits a set of fasteners around a packet of joined parts: a pivot (bolt, screw, stud
 * or eye bolt), nuts and washers on it, and up to two holes in the packet. Init must run first; it
 * creates the pivot, which owns the element list, and places the packet in that list. New
 * dimensions pass through SetParametrs to ApplyParameters, which hands each difference to the
 * elements. Edits and dimension changes end in CheckCompatibility, which refreshes the warning
 * bits and tells the listeners. A whole set can also be written to a location text and rebuilt
 * from one.
 */
#include "nuvrelclient/ui/FXCManager.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/Translator.h"

#include <QDir>
#include <algorithm>

namespace {

// Picture holds a Latin-1 path with Windows separators; GetConfigImagePath converts them before
// the path is joined to the vault.
struct TJoiningTypeInfo {
    int Command;
    const char* Picture;
};

// Command handed to the CAD system when the user points reference objects, and the picture in the vault.
const TJoiningTypeInfo JoiningTypeInfos[JoiningTypeCount] = {
    {0, ""},
    {1024, "Pictures\\Fxc\\NVRL_Bolt_Connection.jpg"},
    {768, "Pictures\\Fxc\\NVRL_Bolt_Connection.jpg"},
    {1280, "Pictures\\Fxc\\NVRL_Screw_Connection.jpg"},
    {768, "Pictures\\Fxc\\NVRL_Screw_Connection.jpg"},
    {1280, "Pictures\\Fxc\\NVRL_Stud_Connection.jpg"},
    {768, "Pictures\\Fxc\\NVRL_Stud_Connection.jpg"},
    {1024, "Pictures\\Fxc\\NVRL_Eye_Bolt_Connection.jpg"},
    {768, "Pictures\\Fxc\\NVRL_Eye_Bolt_Connection.jpg"},
};

// Part types that fill the pivot itself instead of joining the element list: bolt, screw, stud and
// eye bolt.
bool isPivotPart(int t) {
    return t == 1 || t == 2 || t == 3 || t == 14;
}

// Three part types that AddElement turns into the same TWasher class; they still get different
// letters in the designation.
bool isWasherPart(int t) {
    return t == 5 || t == 6 || t == 21;
}

// AddAperture splits this group further: 9 and 11 give a plain TAperture, while 10, 12 and 15 give
// a TThreadedAperture. A type added here needs a branch there too, or it yields no hole.
bool isHolePart(int t) {
    return (t >= 9 && t <= 12) || t == 15;
}

// The designation letter of a part type; empty for types a set does not know.
QString partLetter(int t) {
    switch (t) {
    case 1:
        return QStringLiteral("Б");
    case 2:
        return QStringLiteral("В");
    case 3:
        return QStringLiteral("Л");
    case 4:
        return QStringLiteral("Г");
    case 5:
        return QStringLiteral("Ш");
    case 6:
        return QStringLiteral("П");
    case 14:
        return QStringLiteral("Р");
    case 21:
        return QStringLiteral("К");
    default:
        return isHolePart(t) ? QStringLiteral("О") : QString();
    }
}

// The genitive of the pivot for the warning texts.
QString pivotGenitive(int t) {
    switch (t) {
    case 1:
        return QStringLiteral("болта");
    case 2:
        return QStringLiteral("винта");
    case 3:
        return QStringLiteral("шпильки");
    case 14:
        return QStringLiteral("рым-болта");
    default:
        return QStringLiteral("стержня");
    }
}

// The catch blocks of this class report here and then return a neutral value, so an exception does
// not travel on into the caller.
void logFailure(const char* what, const std::exception& e) {
    LogFatalTo(QStringLiteral("ERROR IN TFXCManager.") + QLatin1String(what) + QStringLiteral(": ") +
               ExceptionMessage(e));
}

// The content model's class-level prefilter is cleared whatever happens after it was set.
struct TClearPrefilter {
    ~TClearPrefilter() { TContent::ClearPrefilter(); }
};

} // namespace

TFXCManager::TFXCManager() = default;

// Done can run twice in a row, so an explicit Done before destruction does no harm.
TFXCManager::~TFXCManager() {
    Done();
}

// Starts an empty set of the given joining type. Current and old dimensions both become 0, so the
// first non-zero value set later counts as a change. The 2D view name is not touched and carries
// over from the previous set. The change list is created before the pivot and packet because both
// receive a raw pointer to it.
void TFXCManager::Init(TVXSystemState* AVXSystemState, TJoiningType JoiningType, const QString& DocType,
                       bool InEditMode) {
    FVXSystemState = AVXSystemState;
    FChangeList = std::make_unique<TFXCChangeList>();
    FThreadDiameter = FThreadStep = FSecondThreadStep = FPacketWidth = 0;
    FOldThreadDiameter = FOldThreadStep = FOldSecondThreadStep = FOldPacketWidth = 0;
    FCutMask = 0;
    FNeedCoupling = FDefPositioning = false;
    switch (JoiningType) {
    case jtBolt:
    case jtBoltAperture:
    case jtScrew:
    case jtScrewAperture:
        FPivot = std::make_unique<TBolt>();
        break;
    case jtStud:
    case jtStudAperture:
        FPivot = std::make_unique<TStud>();
        break;
    case jtEyeBolt:
    case jtEyeBoltAperture:
        FPivot = std::make_unique<TEyeBolt>();
        break;
    // Without a fastener type there is no pivot and no packet. The other methods test FPivot or
    // FPacket and then return empty, zero or null results.
    default:
        FPivot.reset();
    }
    FPacket = nullptr;
    if (FPivot) {
        FPivot->SetChangeList(FChangeList.get());
        // The raw pointer must be taken before the move: the pivot takes over ownership of the
        // packet, and FPacket is merely a shortcut to it inside the pivot's list.
        auto packet = std::make_unique<TPacket>(FVXSystemState);
        FPacket = packet.get();
        FPacket->SetChangeList(FChangeList.get());
        FPivot->AddElement(std::move(packet));
    }
    FJoiningType = JoiningType;
    FDocType = DocType;
    FClassCode.clear();
    // In edit mode the received location survives, because ParametrizeLocation still needs it as
    // its second input.
    if (!InEditMode)
        FReceivedLocation.clear();
    FFXCLocationInfo = std::make_unique<TFXCLocations>();
    FFXCLocationInfo->SetVXSystemState(FVXSystemState);
}

// Order matters: the raw packet pointer is dropped before its owner, and the pivot with its
// elements goes before the change list they point to.
void TFXCManager::Done() {
    TopElementsNode = BottomElementsNode = FirstHoleElementsNode = SecondHoleElementsNode = nullptr;
    FPacket = nullptr;
    FPivot.reset();
    FChangeList.reset();
    FFXCLocationInfo.reset();
}

// Any other document type, an empty one included, is treated as 2D.
bool TFXCManager::Is3D() const {
    return FDocType == QLatin1String("3DSolid");
}

bool TFXCManager::IsHoleType() const {
    return FJoiningType == jtBoltAperture || FJoiningType == jtScrewAperture ||
           FJoiningType == jtStudAperture || FJoiningType == jtEyeBoltAperture;
}

// A method code of "-" means the part has nothing to build in the current mode. The other mode's
// code is not looked at, so a part may have a body in 2D and none in 3D.
bool TFXCManager::HasBodyFor(const TAbstractPartNode* AbsPN) const {
    return (Is3D() ? AbsPN->MethodCode3D() : AbsPN->MethodCode2D()) != QLatin1String("-");
}

// FChangeList holds bare table pointers that CheckCompatibility later passes to the listener. Call
// this before a holder is replaced or deleted, otherwise the listener could receive tables of a
// part that has left the set.
void TFXCManager::ForgetTables(const TInstanceHolder* IH) {
    if (!IH || !FChangeList)
        return;
    for (int i = 0; i < IH->PTCount(); ++i)
        FChangeList->removeAll(IH->GetPTI(i));
}

// ---------------------------------------------------------------------------------------------------
// Properties

int TFXCManager::PacketIndex() const {
    // Position in the numbering of the whole set, where 0 is the pivot and list entries are
    // shifted by one: a packet at list position 2 gives 3. A result of 0 means there is no packet.
    return FPivot && FPacket ? FPivot->GetItemIndex(FPacket) + 1 : 0;
}

// Counts the pivot even while it has no part, and counts the packet as well. Holes belong to the
// packet and are not included.
int TFXCManager::ElementCount() const {
    return FPivot ? FPivot->ElementsCount() + 1 : 0;
}

TExternalElement* TFXCManager::FirstAperture() const {
    return FPacket ? FPacket->FirstAperture() : nullptr;
}

TExternalElement* TFXCManager::SecondAperture() const {
    return FPacket ? FPacket->SecondAperture() : nullptr;
}

// This setter and the three below change one value and pass the others on as they are. An equal
// value returns early, which spares the listeners a needless round.
void TFXCManager::SetFXCPackWidth(double v) {
    if (v != FPacketWidth)
        SetParametrs(FView2D, v, FThreadDiameter, FThreadStep, FSecondThreadStep, false);
}

void TFXCManager::SetFXCThreadDiameter(double v) {
    if (v != FThreadDiameter)
        SetParametrs(FView2D, FPacketWidth, v, FThreadStep, FSecondThreadStep, false);
}

void TFXCManager::SetFXCThreadStep(double v) {
    if (v != FThreadStep)
        SetParametrs(FView2D, FPacketWidth, FThreadDiameter, v, FSecondThreadStep, false);
}

void TFXCManager::SetFXCSecondThreadStep(double v) {
    if (v != FSecondThreadStep)
        SetParametrs(FView2D, FPacketWidth, FThreadDiameter, FThreadStep, v, false);
}

// No comparison is needed here, since SetParametrs itself applies nothing when the view name and
// the dimensions are unchanged.
void TFXCManager::SetFXCView2D(const QString& v) {
    SetParametrs(v, FPacketWidth, FThreadDiameter, FThreadStep, FSecondThreadStep, false);
}

// A new joining type needs another pivot class, so the set is rebuilt from nothing: parts,
// dimensions, class code and received location are lost. The system state and document type are
// kept in locals across Done and Init.
void TFXCManager::SetFXCJoiningType(TJoiningType v) {
    if (v == FJoiningType)
        return;
    TVXSystemState* state = FVXSystemState;
    const QString docType = FDocType;
    Done();
    Init(state, v, docType, false);
}

// Gives -1 both without a pivot and with a pivot that has no part yet.
int TFXCManager::PivotLengthIndex() const {
    return FPivot && FPivot->InstanceHolder() ? FPivot->LengthIndex() : -1;
}

double TFXCManager::PacketApertureLength() {
    return FPacket ? FPacket->MaxLengthCoeff() : 0;
}

void TFXCManager::SetPacketApertureLength(double v) {
    if (FPacket)
        FPacket->SetMaxLengthCoeff(v);
}

// The enum value is used directly as the row number, so the rows of JoiningTypeInfos must stay in
// the order of TJoiningType.
int TFXCManager::FXCCommand() const {
    return JoiningTypeInfos[FJoiningType].Command;
}

QString TFXCManager::ConfigPicture() const {
    return QString::fromLatin1(JoiningTypeInfos[FJoiningType].Picture);
}

QString TFXCManager::GetConfigImagePath() const {
    const QString picture = QString::fromLatin1(JoiningTypeInfos[FJoiningType].Picture);
    if (picture.isEmpty() || !FVXSystemState)
        return {};
    try {
        // Qt converts backslashes in fromNativeSeparators on Windows alone; the extra replace
        // gives the same path on other platforms.
        return QDir(FVXSystemState->GetVault())
            .filePath(QDir::fromNativeSeparators(picture).replace('\\', '/'));
    } catch (const std::exception& e) {
        logFailure("GetConfigImagePath", e);
        return {};
    }
}

// Inverts the aspect and holds the result between 1 and 4. An aspect of 0.5 gives 2, 0.2 would
// give 5 and is cut to 4, and 2 would give 0.5 and is raised to 1.
float TFXCManager::GetOptimalScale(float aspect) {
    const float s = 1 / aspect;
    if (s > 4)
        return 4;
    return s >= 1 ? s : 1;
}

bool TFXCManager::InstantizeFXCNode(TAbstractPartNode* ANodeD) {
    return ANodeD && FVXSystemState && TContent::InstantizeNode(ANodeD, *FVXSystemState, false);
}

// ---------------------------------------------------------------------------------------------------
// Adding and removing elements

TAbstractPartNode* TFXCManager::AddElement(TAbstractPartNode* AbsPN, TPosition Position) {
    // Part types take three ways from here: pivot parts refill the existing pivot, nuts and
    // washers become new list elements, and holes go to AddAperture. The node returned belongs to
    // the element in the set, and null means nothing was added.
    if (!AbsPN || !FPivot)
        return nullptr;
    const bool hasBody = HasBodyFor(AbsPN);
    const int partType = AbsPN->PartType();
    // The pivot class was fixed by Init, so a stud fits only a TStud.
    if (partType == 3 && !dynamic_cast<TStud*>(FPivot.get()))
        return nullptr;
    // Bolts and screws may replace each other, since both are carried by TBolt.
    if ((partType == 1 || partType == 2) && FPivot->ElementType() != 1 && FPivot->ElementType() != 2)
        return nullptr;
    // The pivot object stays and merely gets a new part, so the nuts, washers and packet in its
    // list survive the exchange. Tables of the old part are forgotten first, while its holder is
    // still known.
    if (isPivotPart(partType)) {
        FPivot->SetChangeList(FChangeList.get());
        ForgetTables(FPivot->InstanceHolder());
        FPivot->PopulateFromNode(AbsPN, FVXSystemState);
        FPivot->SetThreadDiameter(FThreadDiameter);
        FPivot->SetThreadStep(FThreadStep);
        auto* stud = dynamic_cast<TStud*>(FPivot.get());
        if (stud)
            stud->SetSecondThreadStep(FSecondThreadStep);
        // With a TStud the packet adds no extra width; otherwise three second steps are added, so
        // a step of 1.5 gives 4.5. PacketWidthCoeff holds the same rule for later step changes and
        // must agree with this line.
        if (IsStudType() && FPacket)
            FPacket->SetWidthCoeff(stud ? 0 : 3 * FSecondThreadStep);
        if (!Is3D())
            FPivot->SetView(FView2D);
        FPivot->SetHasBody(hasBody);
        CheckCompatibility(true);
        return FPivot->Node();
    }
    std::unique_ptr<TExternalElement> element;
    if (partType == 4)
        element = std::make_unique<TNut>(FVXSystemState);
    else if (isWasherPart(partType))
        element = std::make_unique<TWasher>(FVXSystemState);
    // Neither a nut nor a washer. Holes are accepted in the aperture joining types alone:
    // pUnderPacket selects the second hole and any other position the first. Whatever else arrives
    // leaves the set unchanged and returns null.
    if (!element) {
        TAbstractPartNode* result = nullptr;
        if (isHolePart(partType) && IsHoleType())
            result = AddAperture(AbsPN, Position == pUnderPacket ? 1 : 0);
        else
            CheckCompatibility(true);
        return result;
    }
    element->SetChangeList(FChangeList.get());
    element->PopulateFromNode(AbsPN, FVXSystemState);
    if (!element->InstanceHolder()) {
        // Without its part the element could be neither shown nor removed by the frame.
        LogWarningTo(QStringLiteral("FXC: no instance of ") + AbsPN->InternalName());
        return nullptr;
    }
    // Dimensions and view go in after the part is loaded and before the compatibility check, which
    // has to judge the element with the values of the set.
    element->SetThreadDiameter(FThreadDiameter);
    if (auto* nut = dynamic_cast<TNut*>(element.get()))
        nut->SetThreadStep(FThreadStep);
    if (!Is3D())
        element->SetView(FView2D);
    element->SetHasBody(hasBody);
    // Taken before the move; the pivot owns the element afterwards, and the pointer is still
    // needed for the return value.
    TExternalElement* added = element.get();
    // Elements under the packet go to the end of the list. The others are inserted at the packet's
    // own list position, just before it: with the packet at position 0, a first washer takes 0 and
    // pushes the packet to 1, and a second one then takes 1.
    if (Position == pUnderPacket || !FPacket)
        FPivot->AddElement(std::move(element));
    else
        FPivot->InsertElement(std::move(element), PacketIndex() - 1);
    CheckCompatibility(true);
    return added->Node();
}

// Index 0 is the first hole of the packet and 1 the second; a hole already in that place is
// replaced. Any other index returns null, so a third hole in a restored location is refused.
TAbstractPartNode* TFXCManager::AddAperture(TAbstractPartNode* AbsPN, int Index) {
    if (!AbsPN || !FPacket || (Index != 0 && Index != 1))
        return nullptr;
    const int partType = AbsPN->PartType();
    std::unique_ptr<TExternalElement> hole;
    if (partType == 9 || partType == 11)
        hole = std::make_unique<TAperture>(FVXSystemState);
    else if (partType == 10 || partType == 12 || partType == 15)
        hole = std::make_unique<TThreadedAperture>(FVXSystemState);
    if (!hole)
        return nullptr;
    const bool hasBody = HasBodyFor(AbsPN);
    hole->SetChangeList(FChangeList.get());
    hole->PopulateFromNode(AbsPN, FVXSystemState);
    if (!hole->InstanceHolder()) {
        LogWarningTo(QStringLiteral("FXC: no instance of ") + AbsPN->InternalName());
        return nullptr;
    }
    // The first hole in 3D depends on the packet width. The filter text comes from the current
    // location if there is one, otherwise from a template in which QChar(1) closes each field and
    // QChar(2) the whole text. For a width of 20 the placeholders "length" and "angle" become 20
    // and 0.
    if (Index == 0 && Is3D()) {
        QString prefilter = FFXCLocationInfo && !FFXCLocationInfo->FXCLocation().isEmpty()
                                ? FFXCLocationInfo->PreFilter()
                                : QStringLiteral("[Teskar 3D][Placement][L]=length") + QChar(1) +
                                      QStringLiteral("[Teskar 3D][Placement][beta]=angle") + QChar(1) +
                                      QChar(2);
        prefilter.replace(QStringLiteral("length"), FloatToText('.', FPacketWidth));
        prefilter.replace(QStringLiteral("angle"), QStringLiteral("0"));
        ApplyPrefilter(prefilter, hole.get());
    }
    if (!Is3D())
        hole->SetView(FView2D);
    TExternalElement* added = hole.get();
    // The old hole's tables must leave the change list before SetFirstAperture or
    // SetSecondAperture puts the new one in its place.
    if (const TExternalElement* previous = Index == 0 ? FPacket->FirstAperture() : FPacket->SecondAperture())
        ForgetTables(previous->InstanceHolder());
    if (Index == 0)
        FPacket->SetFirstAperture(std::move(hole));
    else
        FPacket->SetSecondAperture(std::move(hole));
    added->SetHasBody(hasBody);
    CheckCompatibility(true);
    return added->Node();
}

// Checks that each "=" is followed by a usable number. A value runs to the next QChar(1) or to the
// end of the text, with QChar(2) and outer blanks removed. A plain "0" is accepted, but any other
// text that reads as zero, such as "0.0", makes the filter incomplete. An empty text, or one
// without "=", passes.
bool TFXCManager::PrefilterIsComplete(const QString& Text) {
    if (Text.isEmpty())
        return true;
    qsizetype from = 0;
    while ((from = Text.indexOf('=', from)) >= 0) {
        ++from;
        qsizetype end = Text.indexOf(QChar(1), from);
        if (end < 0)
            end = Text.size();
        QString value = Text.mid(from, end - from);
        value.remove(QChar(2));
        value = value.trimmed();
        if (value != QLatin1String("0") && TextToFloat(value) == 0)
            return false;
        // The search goes on from the separator, so an "=" inside a value that was already read is
        // not taken for a new field.
        from = end;
    }
    return true;
}

// Instantiates the element's node again under a filter. Nothing happens for an incomplete filter
// or for the one the element already has, which avoids a repeated instantiation. A null element is
// allowed, so callers may pass FirstAperture() unchecked.
void TFXCManager::ApplyPrefilter(const QString& Prefilter, TElement* Element) {
    if (Prefilter.isEmpty() || !PrefilterIsComplete(Prefilter) || !Element || !FVXSystemState ||
        Element->Prefilter() == Prefilter || !Element->Node())
        return;
    // Must stand before SetPreFilter: its destructor then clears the class-wide filter even if
    // InstantizeNode throws, and later nodes are not narrowed by it.
    const TClearPrefilter clear;
    TContent::SetPreFilter(Prefilter);
    TAbstractPartNode* node = Element->Node();
    ForgetTables(node->InstanceHolder());
    TContent::InstantizeNode(node, *FVXSystemState, true);
    // The node may have another holder after instantiation, so the element takes it over before
    // the filter is recorded and the thread diameter is set on it again.
    Element->SetInstanceHolder(node->InstanceHolder());
    Element->SetPrefilter(Prefilter);
    Element->SetThreadDiameter(FThreadDiameter);
}

// Finds the owner of the holder and takes it out of the set. A list element that is not found ends
// the call without a compatibility round.
void TFXCManager::RemoveElement(TInstanceHolder* InstanceHolder) {
    if (!InstanceHolder || !FPivot)
        return;
    if (FPivot->InstanceHolder() == InstanceHolder) {
        ForgetTables(InstanceHolder);
        // The pivot is emptied, not deleted, because it owns the element list and the packet.
        FPivot->PopulateFromNode(nullptr, FVXSystemState);
    } else {
        const int partType = InstanceHolder->PartType();
        if (partType == 4 || isWasherPart(partType)) {
            // DeleteElement counts inside the pivot's list from 0, so ListIndexOf is right here
            // and IndexOf, which is one higher, would hit the neighbour.
            const int i = ListIndexOf(InstanceHolder);
            if (i < 0)
                return;
            ForgetTables(InstanceHolder);
            FPivot->DeleteElement(i);
        } else if (isHolePart(partType)) {
            RemoveAperture(InstanceHolder);
        }
    }
    CheckCompatibility(true);
}

// Leaves the compatibility check to its caller RemoveElement. A holder that matches neither hole
// changes nothing.
void TFXCManager::RemoveAperture(TInstanceHolder* InstanceHolder) {
    if (!InstanceHolder || !FPacket)
        return;
    if (FPacket->FirstAperture() && FPacket->FirstAperture()->InstanceHolder() == InstanceHolder) {
        ForgetTables(InstanceHolder);
        FPacket->SetFirstAperture(nullptr);
    } else if (FPacket->SecondAperture() && FPacket->SecondAperture()->InstanceHolder() == InstanceHolder) {
        ForgetTables(InstanceHolder);
        FPacket->SetSecondAperture(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------
// Parameters

void TFXCManager::SetParametrs(const QString& View2D, double PacketWidth, double ThreadDiameter,
                               double ThreadStep, double SecondThreadStep, bool KeepFilters) {
    // The old values are saved on each call, since ApplyParameters finds out what to do by
    // comparing them with the new ones. Assigning a dimension field directly would skip that
    // comparison and leave the elements with the previous value.
    FOldThreadDiameter = FThreadDiameter;
    FOldThreadStep = FThreadStep;
    FOldSecondThreadStep = FSecondThreadStep;
    FOldPacketWidth = FPacketWidth;
    FOldView2D = FView2D;
    FThreadDiameter = ThreadDiameter;
    FThreadStep = ThreadStep;
    FSecondThreadStep = SecondThreadStep;
    FPacketWidth = PacketWidth;
    FView2D = View2D;
    if (FThreadDiameter != FOldThreadDiameter || FThreadStep != FOldThreadStep ||
        FSecondThreadStep != FOldSecondThreadStep || FPacketWidth != FOldPacketWidth || FView2D != FOldView2D)
        ApplyParameters();
    // With KeepFilters, filters 5 and 9 receive the thread step and filter 7 the second step, each
    // when that step did not change. The comparison comes after ApplyParameters on purpose of
    // order: that call may itself have replaced a step that does not exist for a new diameter.
    if (!KeepFilters || !FPivot)
        return;
    if (FThreadStep == FOldThreadStep)
        FPivot->SetFilter(5, FThreadStep);
    if (FSecondThreadStep == FOldSecondThreadStep && dynamic_cast<TStud*>(FPivot.get()))
        FPivot->SetFilter(7, FSecondThreadStep);
    if (FThreadStep == FOldThreadStep)
        for (int i = 0; i < FPivot->ElementsCount(); ++i)
            if (FPivot->GetElement(i)->ElementType() == 4)
                FPivot->GetElement(i)->SetFilter(9, FThreadStep);
}

// Takes the dimensions from the stored location. The fields are zeroed first so that they become
// the old values in SetParametrs, and each non-zero value is applied again even if it equals the
// previous one.
void TFXCManager::SetParameters2() {
    FThreadDiameter = FThreadStep = FSecondThreadStep = FPacketWidth = 0;
    const TFXCLocations* info = FFXCLocationInfo.get();
    if (!info)
        return;
    SetParametrs(FView2D, info->PackWidth(), info->ThreadDiameter(), info->ThreadStep(),
                 info->SecondThreadStep(), false);
}

// Extra packet width as a multiple of the step. Bolts add none, a stud adds none while the pivot
// is a TStud, and the remaining types add three steps, so a step of 1.75 gives 5.25.
double TFXCManager::PacketWidthCoeff(double step, double secondStep) const {
    switch (FJoiningType) {
    case jtBolt:
    case jtBoltAperture:
        return 0;
    case jtStud:
    case jtStudAperture:
        return dynamic_cast<TStud*>(FPivot.get()) ? 0 : 3 * secondStep;
    default:
        return 3 * step;
    }
}

// Either output pointer may be null. A diameter without known steps yields a single "0" in both
// lists, so the first list is never empty and ApplyParameters can take its last entry.
void TFXCManager::GetStepsForDiameter(const QString& Diameter, QStringList* FirstStep,
                                      QStringList* SecondStep) {
    if (!FirstStep && !SecondStep)
        return;
    QStringList first, second;
    StepsForDiameter(Diameter, first, second);
    if (first.isEmpty()) {
        first = {QStringLiteral("0")};
        second = {QStringLiteral("0")};
    }
    if (FirstStep)
        *FirstStep = first;
    if (SecondStep)
        *SecondStep = second;
}

// Pushes the differences between the current and old fields into the pivot, packet, nuts, washers
// and holes. The old fields are not updated here, so a second call without SetParametrs in between
// applies the same differences again.
void TFXCManager::ApplyParameters() {
    if (!FPivot)
        return;
    auto* stud = dynamic_cast<TStud*>(FPivot.get());
    const bool diameterChanged = FThreadDiameter != FOldThreadDiameter;
    if (diameterChanged) {
        FPivot->SetThreadDiameter(FThreadDiameter);
        QStringList first, second;
        GetStepsForDiameter(FloatToText('.', FThreadDiameter), &first, &second);
        // Steps are compared as formatted text. A step that the new diameter does not offer is
        // replaced by the last one listed: with "1" and "1.25" on offer, 1.5 becomes 1.25.
        if (!first.contains(FloatToText('.', FThreadStep)))
            FThreadStep = TextToFloat(first.last());
        if (!second.contains(FloatToText('.', FSecondThreadStep)))
            FSecondThreadStep = TextToFloat(second.last());
    }
    // Worked out after the correction above, so a step that was replaced because of the diameter
    // also counts as changed and reaches the elements.
    const bool stepChanged = FThreadStep != FOldThreadStep;
    const bool secondChanged = FSecondThreadStep != FOldSecondThreadStep;
    const bool viewChanged = FView2D != FOldView2D;
    // The two blocks mirror each other. Each writes -1 to the filter that belongs to the other
    // step, sets the step that changed and then sets the other one again. Swapping these calls
    // would change which step is set while the other filter is at -1.
    if (stepChanged || diameterChanged) {
        FPivot->SetFilter(7, -1);
        FPivot->SetThreadStep(FThreadStep);
        if (stud)
            stud->SetSecondThreadStep(FSecondThreadStep);
    }
    if (stud && (secondChanged || diameterChanged)) {
        FPivot->SetFilter(5, -1);
        stud->SetSecondThreadStep(FSecondThreadStep);
        FPivot->SetThreadStep(FThreadStep);
    }
    if ((stepChanged || secondChanged) && FPacket)
        FPacket->SetWidthCoeff(PacketWidthCoeff(FThreadStep, FSecondThreadStep));
    if (viewChanged)
        FPivot->SetView(FView2D);
    for (int i = 0; i < FPivot->ElementsCount(); ++i) {
        TExternalElement* e = FPivot->GetElement(i);
        if (diameterChanged)
            e->SetThreadDiameter(FThreadDiameter);
        // The packet sits in the same list but takes other values: a width, which is 0 for eye
        // bolts, and the second step instead of the first when the pivot is a stud, because that
        // is the end screwed into it. The view goes to its holes, which the list does not contain.
        if (e == FPacket) {
            if (FPacketWidth != FOldPacketWidth)
                FPacket->SetWidth(
                    FJoiningType == jtEyeBolt || FJoiningType == jtEyeBoltAperture ? 0 : FPacketWidth);
            if (stud) {
                if (secondChanged || diameterChanged)
                    FPacket->SetThreadStep(FSecondThreadStep);
            } else if (stepChanged || diameterChanged) {
                FPacket->SetThreadStep(FThreadStep);
            }
            if (viewChanged) {
                if (FPacket->FirstAperture())
                    FPacket->FirstAperture()->SetView(FView2D);
                if (FPacket->SecondAperture())
                    FPacket->SecondAperture()->SetView(FView2D);
            }
            continue;
        }
        // The static cast relies on element type 4 being a TNut, as AddElement creates it.
        if (e->ElementType() == 4 && (stepChanged || diameterChanged))
            static_cast<TNut*>(e)->SetThreadStep(FThreadStep);
        if (viewChanged)
            e->SetView(FView2D);
    }
    // This listener runs before the compatibility check, so warning bits it reads are still those
    // of the previous state.
    if (FChangeParametersNotify)
        FChangeParametersNotify();
    CheckCompatibility(true);
}

// ---------------------------------------------------------------------------------------------------
// Compatibility and warnings

void TFXCManager::CheckCompatibility(bool NeedChangeLength) {
    // Refreshes the warning bits of the whole set and then informs the listeners. NeedChangeLength
    // is handed to the pivot check; RestoreOnFXCLocation passes false in its last call, after the
    // part parameters have been filled from the location.
    if (!FPivot)
        return;
    // This pass is finished for the whole list before the thread checks begin, so those see the
    // pivot as the length step has left it.
    for (int i = 0; i < FPivot->ElementsCount(); ++i)
        FPivot->IsElemOnPivot(i, NeedChangeLength);
    int total = 0;
    for (int i = 0; i < FPivot->ElementsCount(); ++i) {
        FPivot->IsElemOnThread(i);
        total |= FPivot->GetElement(i)->Compatibility();
        FPivot->GetElement(i)->GetDesignation();
    }
    for (TExternalElement* hole : {FirstAperture(), SecondAperture()})
        if (hole) {
            total |= hole->Compatibility();
            hole->GetDesignation();
        }
    FPivot->GetDesignation();
    // Depends on the enum order: it covers the screw types and everything declared after them, and
    // so leaves out the bolts. It must precede the notification below, which reads the pivot's
    // bits.
    if (FJoiningType >= jtScrew)
        FPivot->IsPivotInMaxLength();
    // The listener gets the bits of the pivot, list elements and holes joined by OR, so one faulty
    // nut is enough to mark the set.
    if (FCompatNotify)
        FCompatNotify(FPivot->InstanceHolder(), total | FPivot->Compatibility());
    // The list is copied and emptied before the calls, because a listener may change the set and
    // add tables while the loop runs. Without a listener the tables stay in the list.
    if (FChangeSRNotify && !FChangeList->isEmpty()) {
        const TFXCChangeList tables = *FChangeList;
        FChangeList->clear();
        for (TParamTable* table : tables)
            FChangeSRNotify(table);
    }
}

// Reads the bits left by the last CheckCompatibility and computes nothing itself. A set without a
// pivot counts as compatible.
bool TFXCManager::Compatible() const {
    if (!FPivot)
        return true;
    if (FPivot->Compatibility() != 0)
        return false;
    for (int i = 0; i < FPivot->ElementsCount(); ++i)
        if (FPivot->GetElement(i)->Compatibility() != 0)
            return false;
    for (const TExternalElement* hole : {FirstAperture(), SecondAperture()})
        if (hole && hole->Compatibility() != 0)
            return false;
    return true;
}

// Gives an empty string for a holder outside the set and a lone "|" for an element without
// warnings. Two warnings give "|- first;|- second;|", in the order of the rules table.
QString TFXCManager::GetElementWarningString(TInstanceHolder* InstanceHolder) {
    const TElement* element = GetElementByIH(InstanceHolder);
    if (!element)
        return {};
    const int bits = element->Compatibility();
    const bool pivotPart = isPivotPart(element->PartType());
    // A pivot without a part is passed as type 0, which selects the general word for a rod.
    const QString pivot = pivotGenitive(FPivot && FPivot->InstanceHolder() ? FPivot->PartType() : 0);
    const struct {
        int bit;
        QString text;
        QString arg; // the text is formatted with it first
    } rules[] = {
        {fxcbits::NoBody, QStringLiteral("изделие не доступно в режиме %s"),
         Is3D() ? QStringLiteral("3D") : QStringLiteral("2D")},
        {fxcbits::PivotTooLong,
         QStringLiteral("глубины резьбы глухого отверстия недостаточно для ввинчивания %s"), pivot},
        {fxcbits::Diameter, QStringLiteral("невозможно установить заданный диаметр для этого изделия"), {}},
        {fxcbits::Step, QStringLiteral("невозможно установить заданный шаг резьбы для этого изделия"), {}},
        {fxcbits::SecondStep,
         QStringLiteral("невозможно установить заданный шаг второй резьбы для этого изделия"),
         {}},
        {fxcbits::NotOnPivot,
         pivotPart ? QStringLiteral("суммарная толщина скрепляемых деталей превышает длину %s")
                   : QStringLiteral("длины %s недостаточно для вставки этого изделия"),
         pivot},
        {fxcbits::NotOnThread,
         pivotPart ? QStringLiteral("резьбы скрепляемых деталей не совмещены с резьбой %s")
                   : QStringLiteral("резьба изделия не совмещена с резьбой %s"),
         pivot},
        {fxcbits::HoleDepth,
         QStringLiteral("глубина отверстия не совпадает с толщиной скрепляемых деталей"),
         {}},
    };
    QString result;
    for (const auto& r : rules)
        if (HasFlag(bits, r.bit)) {
            // The word goes into the text before translation, so the translator is asked for the
            // finished sentence and not for one with "%s" in it.
            QString text = r.text;
            if (!r.arg.isEmpty())
                text.replace(QStringLiteral("%s"), r.arg);
            result += QStringLiteral("|- ") + TranslateInterfaceText(text) + ';';
        }
    return result + '|';
}

// ---------------------------------------------------------------------------------------------------
// Moves and look-ups

int TFXCManager::ListIndexOf(TInstanceHolder* IH) const {
    // Position in the pivot's list, from 0 and without the pivot. The null test matters: entries
    // such as the packet may have no holder, and a null argument would otherwise match them.
    if (!IH || !FPivot)
        return -1;
    for (int i = 0; i < FPivot->ElementsCount(); ++i)
        if (FPivot->GetElement(i)->InstanceHolder() == IH)
            return i;
    return -1;
}

// Callers rule out a null holder first, because a pivot without a part would match it.
bool TFXCManager::IsPivotOrHole(TInstanceHolder* IH) const {
    if (FPivot && FPivot->InstanceHolder() == IH)
        return true;
    for (const TExternalElement* hole : {FirstAperture(), SecondAperture()})
        if (hole && hole->InstanceHolder() == IH)
            return true;
    return false;
}

// Position in the whole set: 0 for the pivot, list position plus one for the rest, -1 if absent.
// Holes also give -1, since they have no place in this order.
int TFXCManager::IndexOf(TInstanceHolder* IH) const {
    if (!IH || !FPivot)
        return -1;
    if (FPivot->InstanceHolder() == IH)
        return 0;
    const int i = ListIndexOf(IH);
    return i < 0 ? -1 : i + 1;
}

// Accepts the numbering of IndexOf, from 0 up to ElementCount() - 1, and returns null outside it.
TElement* TFXCManager::GetElement(int Index) const {
    if (!FPivot)
        return nullptr;
    if (Index == 0)
        return FPivot.get();
    return Index > 0 && Index < ElementCount() ? FPivot->GetElement(Index - 1) : nullptr;
}

// Unlike IndexOf, this search also reaches the two holes of the packet.
TElement* TFXCManager::GetElementByIH(TInstanceHolder* IH) const {
    if (!IH || !FPivot)
        return nullptr;
    if (FPivot->InstanceHolder() == IH)
        return FPivot.get();
    if (const int i = ListIndexOf(IH); i >= 0)
        return FPivot->GetElement(i);
    for (TExternalElement* hole : {FirstAperture(), SecondAperture()})
        if (hole && hole->InstanceHolder() == IH)
            return hole;
    return nullptr;
}

// Index 1 is the top of the list, so an element must stand lower to move up. In stud sets the
// first list place is kept as well, and the element must start from 3 or more. An unknown holder
// has index -1 and fails the test.
bool TFXCManager::CanMoveUp(TInstanceHolder* IH) const {
    if (!IH || IsPivotOrHole(IH))
        return false;
    return IndexOf(IH) > (IsStudType() ? 2 : 1);
}

bool TFXCManager::CanMoveDown(TInstanceHolder* IH) const {
    if (!IH || IsPivotOrHole(IH) || !FPivot)
        return false;
    const int index = IndexOf(IH);
    if (index < 0)
        return false;
    const bool packetLast = FJoiningType == jtScrew || FJoiningType == jtScrewAperture ||
                            FJoiningType == jtEyeBolt || FJoiningType == jtEyeBoltAperture;
    // The last list entry has an index equal to ElementsCount(). For screws and eye bolts the
    // limit is one lower, which keeps the packet last: with two washers and the packet the count
    // is 3, so the washer at 1 may move down and the one at 2 may not.
    return index < FPivot->ElementsCount() - (packetLast ? 1 : 0);
}

// Returns the new position in the numbering of IndexOf, or -1 when nothing moved or an exception
// was caught. The limits of CanMoveUp and CanMoveDown are not tested here, so callers should ask
// them first.
int TFXCManager::Move(TInstanceHolder* IH, bool up) {
    try {
        const int i = ListIndexOf(IH);
        if (i < 0 || IsPivotOrHole(IH))
            return -1;
        TExternalElement* e = FPivot->GetElement(i);
        const int moved = up ? FPivot->MoveBackward(e) : FPivot->MoveForward(e);
        CheckCompatibility(true);
        return moved < 0 ? -1 : moved + 1;
    } catch (const std::exception& e) {
        logFailure(up ? "MoveUp" : "MoveDown", e);
        return -1;
    }
}

int TFXCManager::MoveUp(TInstanceHolder* IH) {
    return Move(IH, true);
}

int TFXCManager::MoveDown(TInstanceHolder* IH) {
    return Move(IH, false);
}

// ---------------------------------------------------------------------------------------------------
// Texts of the set

QString TFXCManager::FXCDescription() {
    if (!FPivot)
        return {};
    // Both texts begin with the bracket, and each part adds its designation and a semicolon. The
    // pivot is listed under the packet in stud sets and above it otherwise.
    QString above = QStringLiteral("("), below = QStringLiteral("(");
    if (FPivot->InstanceHolder())
        (IsStudType() ? below : above) += FPivot->GetDesignation() + ';';
    const int packetIndex = PacketIndex();
    for (int i = 1; i < ElementCount(); ++i) {
        if (i == packetIndex)
            continue;
        (i < packetIndex ? above : below) += GetElement(i)->GetDesignation() + ';';
    }
    // Removes the last semicolon, or the opening bracket if no part was added. In the second case
    // the text becomes empty and its heading is left out below.
    above.chop(1);
    below.chop(1);
    QString result;
    if (!above.isEmpty())
        result += TranslateInterfaceText(QStringLiteral("Изделия над скрепляемыми деталями")) + ':' + above +
                  QStringLiteral(");");
    if (!below.isEmpty())
        result += TranslateInterfaceText(QStringLiteral("Изделия под скрепляемыми деталями")) + ':' + below +
                  QStringLiteral(");");
    if (TExternalElement* hole = FirstAperture())
        result += TranslateInterfaceText(QStringLiteral("Отверстие упорного конца")) + ':' + '(' +
                  hole->GetDesignation() + QStringLiteral(");");
    if (TExternalElement* hole = SecondAperture())
        result += TranslateInterfaceText(QStringLiteral("Отверстие ввинчиваемого конца")) + ':' + '(' +
                  hole->GetDesignation() + QStringLiteral(");");
    // The finished text is limited to 255 characters, so a long set may end in the middle of a
    // designation.
    return result.left(255);
}

// Joins one letter per part with the document designations in brackets, both in set order: a bolt,
// a washer and a nut give "БШГ(a;b;c)". Entries without a holder, such as the packet, are skipped.
QString TFXCManager::FXCDesignation() {
    QString letters, docs = QStringLiteral("(");
    const auto standard = [this](const TElement* e) {
        QString doc;
        if (FVXSystemState && e->Node())
            TContent::GetDocDesignation(e->Node(), *FVXSystemState, doc);
        return doc;
    };
    for (int i = 0; i < ElementCount(); ++i) {
        const TElement* e = GetElement(i);
        if (!e->InstanceHolder())
            continue;
        const QString letter = partLetter(e->PartType());
        if (!letter.isEmpty())
            letters += TranslateInterfaceText(letter);
        docs += standard(e) + ';';
    }
    for (const TExternalElement* hole : {FirstAperture(), SecondAperture()})
        if (hole) {
            letters += TranslateInterfaceText(QStringLiteral("О"));
            // A hole without a document adds its letter but no empty place, whereas a list part
            // keeps its semicolon even when its document is empty.
            if (const QString doc = standard(hole); !doc.isEmpty())
                docs += doc + ';';
        }
    // Nothing but the opening bracket means no document was added; the translated name of the set
    // type is returned instead.
    if (docs.size() < 2) {
        const TAbstractNode* setType = TContent::GetNodeByOID(FXCOID());
        return setType ? TranslateDataText(setType->InternalName()) : QString();
    }
    docs.chop(1);
    return letters + docs + ')';
}

// Accepts the translated or the raw view name. The result counts from 1, or is the repository
// number of that view on request, and -1 stands for an unknown name.
int TFXCManager::GetViewIndexFromName(const QString& Name, bool AccordingRepository) {
    for (int i = 0; i < StViewCount; ++i) {
        const QString raw = QString::fromUtf8(StViewNames[i]);
        if (TranslateInterfaceText(raw) == Name || raw == Name)
            return AccordingRepository ? StViewRepositoryNumbers[i] : i + 1;
    }
    return -1;
}

// Intersects the views of all parts: one part lacking a view removes it for the set. Places
// without a part do not narrow the result, so an empty set offers every view.
TViewArray TFXCManager::AvailableViews() const {
    TViewArray views;
    views.fill(true);
    const auto narrow = [&views](const TElement* e) {
        if (!e || !e->InstanceHolder())
            return;
        const TViewArray has = e->HasView();
        for (int i = 0; i < StViewCount; ++i)
            views[i] = views[i] && has[i];
    };
    for (int i = 0; i < ElementCount(); ++i)
        narrow(GetElement(i));
    narrow(FirstAperture());
    narrow(SecondAperture());
    return views;
}

// ---------------------------------------------------------------------------------------------------
// Location text

QString TFXCManager::GetFXCLocation(bool InEditMode, bool DropThreadDiametr) {
    // The view and cut mask matter in 2D alone, so 3D passes zeros for them. DropThreadDiametr is
    // honoured in 3D and replaced by false in 2D. The view number is reduced by one because the
    // location counts views from 0.
    if (!FFXCLocationInfo)
        return {};
    if (Is3D())
        return FFXCLocationInfo->GenerateFXCLocation(FPivot.get(), FXCOID(), FPacketWidth, FThreadDiameter,
                                                     FThreadStep, FSecondThreadStep, InEditMode, FClassCode,
                                                     0, 0, DropThreadDiametr);
    return FFXCLocationInfo->GenerateFXCLocation(FPivot.get(), FXCOID(), FPacketWidth, FThreadDiameter,
                                                 FThreadStep, FSecondThreadStep, InEditMode, FClassCode,
                                                 GetViewIndexFromName(FView2D, false) - 1, FCutMask, false);
}

// Both sides go through GetUnPosLocation, so the comparison ignores whatever that call takes out
// of a location.
bool TFXCManager::ConfigIsChanged() {
    return TFXCLocations::GetUnPosLocation(FSavedLocation) !=
           TFXCLocations::GetUnPosLocation(GetFXCLocation(false, false));
}

// Changes Location in place, using the text that RestoreOnFXCLocation stored last.
bool TFXCManager::ParametrizeLocation(QString& Location) {
    try {
        return FFXCLocationInfo && FFXCLocationInfo->ParametrizeLocation(Location, FReceivedLocation);
    } catch (const std::exception& e) {
        logFailure("ParametrizeLocation", e);
        return false;
    }
}

bool TFXCManager::IsPosLocation(const QString& Location) {
    try {
        if (!FFXCLocationInfo)
            return false;
        // The test replaces the location held in FFXCLocationInfo, and later calls such as
        // SetParameters2 read their values from it.
        FFXCLocationInfo->SetFXCLocation(Location);
        return FFXCLocationInfo->IsPosLocation();
    } catch (const std::exception& e) {
        logFailure("IsPosLocation", e);
        return false;
    }
}

// Applies the dimensions of a location to the set. Values with the Pos prefix come first and the
// plain ones serve as a fallback. It returns false, with the dimensions untouched, when none of
// the values listed below is positive.
bool TFXCManager::RestoreByPosParams(const QString& Location) {
    try {
        if (!FFXCLocationInfo)
            return false;
        TFXCLocations& info = *FFXCLocationInfo;
        info.SetFXCLocation(Location);
        const double values[] = {info.PosPackWidth(),   info.PosScrLength(),        info.PosApertureDiam(),
                                 info.PosThreadStep(),  info.PosSecondThreadStep(), info.PackWidth(),
                                 info.ThreadDiameter(), info.ThreadStep(),          info.SecondThreadStep()};
        if (std::none_of(std::begin(values), std::end(values), [](double v) { return v > 0; }))
            return false;
        if (!info.PreFilter().isEmpty())
            ApplyPrefilter(info.PreFilter(), FirstAperture());
        const double width = info.PosPackWidth() > 0 ? info.PosPackWidth() : info.PackWidth();
        if (width != FPacketWidth) {
            // The chosen length is reset before the new width arrives, since the width setter
            // already runs the compatibility check with the length step enabled.
            if (FPivot)
                FPivot->ResetLength();
            SetFXCPackWidth(width);
        }
        // Steps are set before the diameter, because a diameter change checks them against the
        // steps on offer and replaces those that do not fit.
        SetFXCThreadStep(info.PosThreadStep() > 0 ? info.PosThreadStep() : info.ThreadStep());
        SetFXCSecondThreadStep(info.PosSecondThreadStep() > 0 ? info.PosSecondThreadStep()
                                                              : info.SecondThreadStep());
        SetFXCThreadDiameter(info.PosThreadDiameter() > 0 ? info.PosThreadDiameter() : info.ThreadDiameter());
        // Here the plain diameter is preferred: with 12 as the Pos value and 10 as the plain one,
        // the line above sets 12 and this one 10. If just one of them is given, both lines choose
        // it and the second does nothing.
        SetFXCThreadDiameter(info.ThreadDiameter() > 0 ? info.ThreadDiameter() : info.PosThreadDiameter());
        SetPacketApertureLength(info.PosScrLength() > 0 ? info.PosScrLength() : 0);
        ApplyParameters();
        return true;
    } catch (const std::exception& e) {
        logFailure("RestoreByPosParams", e);
        return false;
    }
}

// Rebuilds the set in a fixed order: dimensions, parts with their orientation, part parameters,
// then view and cut mask. It expects an initialised set and adds parts to what is already there.
bool TFXCManager::RestoreOnFXCLocation(const QString& Location) {
    try {
        LogEventTo(QStringLiteral(" RestoreOnFXCLocation = ") + Location);
        if (!FFXCLocationInfo || !FVXSystemState)
            return false;
        FReceivedLocation = Location;
        TFXCLocations& info = *FFXCLocationInfo;
        info.SetFXCLocation(Location);
        FClassCode = info.FXCCode();
        // Dimensions come before the parts, because AddElement and AddAperture copy the current
        // diameter, steps and width into each new element.
        bool result = RestoreByPosParams(Location);
        QList<TAbstractPartNode*> copies;
        int holes = 0;
        for (int i = 0; i < info.EntryCount(); ++i) {
            auto* node = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID(info.GetPartOIDs(i)));
            if (!node)
                return result;
            // Entries must be read in their stored order, since each part is placed relative to
            // the packet and those before it. Holes are numbered as they come: the first entry
            // takes index 0 and the second index 1.
            TAbstractPartNode* copy =
                info.GetPartKinds(i) ? AddAperture(node, holes++)
                                     : AddElement(node, info.GetPartPositions(i) ? pOnPacket : pUnderPacket);
            copies.append(copy);
            // The orientation travels with the set: a turned part stays turned when the set is edited.
            if (TElement* e = copy ? GetElementByIH(copy->InstanceHolder()) : nullptr)
                if (e->Rotateble() && e->Orientation() != info.GetPartOrientations(i))
                    e->Rotate();
        }
        // Parameters are filled once all parts are in, because each addition runs a compatibility
        // check that may still adjust lengths. The first failure ends the loop and makes the
        // result false.
        for (int i = 0; result && i < copies.size(); ++i)
            if (!copies[i] ||
                !TContent::FillParamsFromLocation(copies[i], *FVXSystemState, info.GetPartLocations(i)))
                result = false;
        if (!Is3D()) {
            // The name is translated before it is stored; GetViewIndexFromName accepts that form
            // when the location is written again.
            SetFXCView2D(TranslateInterfaceText(QString::fromUtf8(StViewNames[info.FXCView()])));
            FCutMask = info.FXCCutMask();
        }
        CheckCompatibility(false);
        return result;
    } catch (const std::exception& e) {
        logFailure("RestoreOnFXCLocation", e);
        return false;
    }
}
