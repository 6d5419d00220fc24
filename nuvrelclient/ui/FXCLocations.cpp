/*
 * Converts a configured fastener set to text and back. The writing path gathers the parts from a
 * pivot, builds a header, the part entries and a positioning block, then passes the finished text
 * to SetFXCLocation, so the object's own fields also describe what was just written. The reading
 * path stores the text, resets the fields, splits the header and entries, and last reads the
 * positioning block, which depends on the set's OID already being known. ParametrizeLocation and
 * GetUnPosLocation work on the raw text instead, cutting it at "]{", where the positioning block
 * starts.
 */
#include "nuvrelclient/ui/FXCLocations.h"

#include "nuvrelclient/ui/FXCElements.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextUtils.h"

#include <exception>

// Pairs of a key and a placeholder. The order of the pairs matters, because ParsePositioning
// assigns the base values by place and not by the key in front of them.
const QString TFXCLocations::BaseTemplate =
    QStringLiteral("{[H][width]\r[SL][scrLength]\r[D][diameter]\r[P][scrPitch]\r}");

namespace {

const QString BoolTrue = QStringLiteral("True");
const QString BoolFalse = QStringLiteral("False");

QString boolText(bool b) {
    return b ? BoolTrue : BoolFalse;
}

// "True", "False" (any letter case) or a number (non-zero is true); EConvertError otherwise.
bool textToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(BoolTrue, Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(BoolFalse, Qt::CaseInsensitive) == 0)
        return false;
    double v = 0;
    // The C locale keeps the reading of numeric flags independent of the user's decimal separator.
    if (TryTextToFloat(t, v, QLocale::c()))
        return v != 0;
    throw EConvertError(QStringLiteral("'%1' is not a valid Boolean value").arg(text));
}

// The text from `from` up to the next `marker`; false (and nothing) when the marker does not follow.
bool upTo(const QString& text, qsizetype from, const QString& marker, QString& out) {
    out.clear();
    if (from < 0 || from > text.size())
        return false;
    const qsizetype e = text.indexOf(marker, from);
    if (e < 0)
        return false;
    out = text.mid(from, e - from);
    return true;
}

// The texts of the 1st, 3rd, 5th ... bracketed pieces, brackets kept.
QStringList oddBracketKeys(const QString& text) {
    // Brackets are counted through the whole text, so a strict alternation of key and value is
    // assumed: "[H][width]\r[SL][scrLength]" gives "[H]" and "[SL]". A bracket that is not closed
    // ends the walk.
    QStringList keys;
    qsizetype pos = 0;
    for (int n = 0;; ++n) {
        const qsizetype b = text.indexOf('[', pos);
        if (b < 0)
            break;
        const qsizetype e = text.indexOf(']', b + 1);
        if (e < 0)
            break;
        if (n % 2 == 0)
            keys << text.mid(b, e - b + 1);
        pos = e + 1;
    }
    return keys;
}

QString keyList(const QString& text) {
    QString result = QStringLiteral("|");
    for (const QString& k : oddBracketKeys(text))
        result += k + '|';
    return result;
}

// The keys of a key list "|[A]|[B]|", brackets kept.
QStringList keysOfList(const QString& list) {
    QStringList keys;
    for (const QString& k : list.split('|', Qt::SkipEmptyParts))
        keys << k;
    return keys;
}

// The bracketed text ending right before the first occurrence of `placeholder`; empty when none.
qsizetype keyBefore(const QString& text, const QString& placeholder, QString& key) {
    key.clear();
    const qsizetype p = text.indexOf(placeholder);
    // The key must touch the placeholder: "[B][width]" gives key "[B]" and position 0, while a
    // placeholder at the very start of the text, or after anything but "]", gives -1.
    if (p <= 0 || text[p - 1] != ']')
        return -1;
    const qsizetype b = text.lastIndexOf('[', p - 1);
    if (b < 0)
        return -1;
    key = text.mid(b, p - b);
    return b;
}

QString innerKey(const QString& key) {
    return key.size() >= 2 && key.front() == '[' && key.back() == ']' ? key.mid(1, key.size() - 2) : key;
}

} // namespace

TFXCLocations::~TFXCLocations() {
    Reset();
}

// Merges the placement parameters into the template. Where both have a key for the same
// placeholder, the template takes over the placement's key and the pair leaves the placement text,
// so one value serves both. With placement "[B][width]\r" the result starts "{[B][width]\r[SL]"
// and ends "<<|[H]|[SL]|[D]|[P]|><|[B]|>>}".
QString TFXCLocations::BuildPositioningBlock(const QString& Template, const QString& Placement) {
    QString t = Template, p = Placement;
    // Both key lists are taken before the replacements below, so the first one keeps the
    // template's own keys. The reader needs them to tell which quantity a renamed pair holds.
    const QString templateKeys = keyList(Template), placementKeys = keyList(Placement);
    for (const char* name : {"[width]", "[scrLength]", "[diameter]", "[scrPitch]"}) {
        const QString placeholder = QLatin1String(name);
        QString kp, kt;
        const qsizetype pp = keyBefore(p, placeholder, kp);
        const qsizetype tp = keyBefore(t, placeholder, kt);
        if (pp < 0 || tp < 0)
            continue;
        // The extra character is the separator after the pair; the limit covers a placement text
        // that ends without one.
        p.remove(pp, qMin(p.size() - pp, kp.size() + placeholder.size() + 1));
        t.replace(tp, kt.size(), kp);
    }
    // Drops the template's outer braces, so that the remaining placement pairs and the key lists
    // end up inside the same block.
    const QString inner = t.size() >= 2 ? t.mid(1, t.size() - 2) : QString();
    return '{' + inner + p + QStringLiteral("<<") + templateKeys + QStringLiteral("><") + placementKeys +
           QStringLiteral(">>") + '}';
}

QString TFXCLocations::GenerateFXCLocation(const TFXCSetParts& parts, const QString& OID, double APackWidth,
                                           double AThreadDiameter, double AThreadStep,
                                           double ASecondThreadStep, bool InEditMode,
                                           const QString& ClassCode, int View, int ACutMask,
                                           bool DropOldTreadDiametr) {
    try {
        QString entries;
        int holes = 0;
        // An entry is "[location];orientation;kind;" with the location's prefix up to the first
        // ":" cut off; Parse puts a prefix back. The closing ";" matters, since the reader finds
        // the next entry by ";[" and the end of the list by ";]".
        auto write = [&entries](const TFXCEntry& e, bool kind) {
            if (e.FavLocation.isEmpty())
                return;
            entries += '[' + e.FavLocation.mid(e.FavLocation.indexOf(':') + 1) + QStringLiteral("];") +
                       boolText(e.Orientation) + ';' + boolText(kind) + ';';
        };
        write(parts.Pivot, false);
        // The packet gets no entry of its own. Its holes are written after all other elements,
        // with the kind flag set to true.
        for (int i = 0; i < parts.Elements.size(); ++i)
            if (i != parts.PacketIndex)
                write(parts.Elements[i], false);
        QString placement;
        const bool withPacket = parts.PacketIndex >= 0 && parts.PacketIndex < parts.Elements.size();
        if (withPacket && parts.HasFirstHole) {
            write(parts.FirstHole, true);
            placement = parts.Placement;
            ++holes;
        }
        if (withPacket && parts.HasSecondHole) {
            write(parts.SecondHole, true);
            ++holes;
        }

        // In edit mode the block of the text held so far is carried over, which keeps its values.
        // This has to happen before SetFXCLocation replaces that text. Without such a block a new
        // one is built from the template.
        QString block, reused;
        if (InEditMode &&
            ExtractBetweenNth(QStringLiteral("]{["), QStringLiteral("}"), FFXCLocation, 1, reused))
            block = QStringLiteral("{[") + reused + '}';
        else
            block = BuildPositioningBlock(BaseTemplate, placement);

        // Checked before the view indexes the name table. The exception is caught below, so the
        // caller gets empty text and the location held so far stays in place.
        if (View < 0 || View >= StViewCount)
            throw std::runtime_error("view index out of range");
        // The pack index is written one higher than PacketIndex because the pivot's entry comes
        // first. For washer, packet, nut and one hole the header starts "4;2": the entries are
        // pivot, washer, nut and hole, and the first two lie before the packet. A dropped thread
        // diameter is written as -1, the same value Reset uses for a number that is not given.
        const QString text =
            QStringLiteral("FXC:") + OID + '[' + QString::number(parts.Elements.size() + holes) + ';' +
            QString::number(withPacket ? parts.PacketIndex + 1 : -1) + ';' + FloatToText('.', APackWidth) +
            ';' + (DropOldTreadDiametr ? QStringLiteral("-1") : FloatToText('.', AThreadDiameter)) + ';' +
            FloatToText('.', AThreadStep) + ';' + FloatToText('.', ASecondThreadStep) + ';' + ClassCode +
            ';' + QString::fromUtf8(StViewNames[View]) + '|' + QString::number(ACutMask) + ';' + entries +
            ']' + block;
        SetFXCLocation(text);
        return text;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("GenerateFXCLocation Error: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

// Collects the plain data the writer needs, so the writing itself does not touch the elements. A
// null pivot gives an empty set, and an element without an instance gives an entry with an empty
// location.
TFXCSetParts TFXCLocations::PartsOf(TPivot* Pivot, TVXSystemState* State) {
    TFXCSetParts parts;
    auto entry = [](const TElement* e) {
        return TFXCEntry{e && e->InstanceHolder() ? e->InstanceHolder()->FavLocation() : QString(),
                         e ? e->Orientation() : true};
    };
    if (!Pivot)
        return parts;
    parts.Pivot = entry(Pivot);
    for (int i = 0; i < Pivot->ElementsCount(); ++i) {
        const TExternalElement* e = Pivot->GetElement(i);
        parts.Elements.append(entry(e));
        // Types 7 and 8 are the two a TPacket reports, without and with a thread, which is what
        // the static_cast below relies on. The first packet in the list is the one used.
        if (parts.PacketIndex < 0 && (e->ElementType() == 7 || e->ElementType() == 8))
            parts.PacketIndex = i;
    }
    if (parts.PacketIndex < 0)
        return parts;
    const auto* packet = static_cast<const TPacket*>(Pivot->GetElement(parts.PacketIndex));
    if (const TExternalElement* hole = packet->FirstAperture()) {
        parts.HasFirstHole = true;
        parts.FirstHole = entry(hole);
        // The placement is fetched into the node before its parameter text is read. Without a
        // session, or when the hole's node is not a TKTENode, the placement stays empty and the
        // block consists of the template alone.
        if (auto* node = dynamic_cast<TKTENode*>(hole->Node()); node && State) {
            TContent::GetPlacement(node, *State);
            parts.Placement = node->PlacementParams();
        }
    }
    if (const TExternalElement* hole = packet->SecondAperture()) {
        parts.HasSecondHole = true;
        parts.SecondHole = entry(hole);
    }
    return parts;
}

QString TFXCLocations::GenerateFXCLocation(TPivot* Pivot, const QString& OID, double APackWidth,
                                           double AThreadDiameter, double AThreadStep,
                                           double ASecondThreadStep, bool InEditMode,
                                           const QString& ClassCode, int View, int ACutMask,
                                           bool DropOldTreadDiametr) {
    return GenerateFXCLocation(PartsOf(Pivot, FVXSystemState), OID, APackWidth, AThreadDiameter, AThreadStep,
                               ASecondThreadStep, InEditMode, ClassCode, View, ACutMask, DropOldTreadDiametr);
}

// Must run before each Parse, which appends to the part lists. The value -1 stands for a number
// that was not given; the later tests for "> 0" treat it as absent.
void TFXCLocations::Reset() {
    FPartCount = 0;
    FPackIndex = -1;
    FPackWidth = FThreadDiam = FThreadStep = FSecondThreadStep = -1;
    FPosPackWidth = FPosThreadStep = FPosSecondThreadStep = FPosApertureDiam = FPosScrLength = -1;
    FFXCOID.clear();
    FClassCode.clear();
    FIsPosLocation = false;
    FPartLocations.clear();
    FPartOrientations.clear();
    FPartPositions.clear();
    FPartKinds.clear();
    FPartOIDs.clear();
}

void TFXCLocations::SetFXCLocation(const QString& value) {
    // Setting the text already held does no parsing and leaves all fields as they are.
    if (value == FFXCLocation)
        return;
    FFXCLocation = value;
    Reset();
    Parse(value);
}

void TFXCLocations::Parse(const QString& text) {
    ExtractBetween(QStringLiteral(":"), QStringLiteral("["), text, FFXCOID);

    // The header fields: from the first "[" up to the first ";", then between successive ";".
    const qsizetype open = text.indexOf('[');
    if (open < 0)
        return;
    QStringList fields;
    qsizetype pos = open + 1;
    // Eight fields in the order they are written: part count, pack index, pack width, thread
    // diameter, two thread steps, class code, and view with cut mask. A shorter header ends the
    // loop early, and the optional fields are then skipped.
    for (int i = 0; i < 8; ++i) {
        QString field;
        if (!upTo(text, pos, QStringLiteral(";"), field))
            break;
        fields << field;
        pos += field.size() + 1;
    }
    FPartCount = StrToInt(fields.value(0));
    FPackIndex = StrToInt(fields.value(1));
    double* numbers[] = {&FPackWidth, &FThreadDiam, &FThreadStep, &FSecondThreadStep};
    for (int i = 0; i < 4 && 2 + i < fields.size(); ++i)
        *numbers[i] = TextToFloat(fields[2 + i]);
    if (fields.size() > 6)
        FClassCode = fields[6];
    if (fields.size() > 7) {
        const QString viewField = fields[7];
        const qsizetype bar = viewField.indexOf('|');
        const QString name = bar < 0 ? viewField : viewField.left(bar);
        const int view = StViewByName(name);
        if (view >= 0)
            FFXCView = TStView(view);
        else
            LogFatalTo(QStringLiteral("TFXCLocations.SetFXCView. View '") + name +
                       QStringLiteral("' not found"));
        // The last header field has the form "view|mask". An empty mask reads as 0; without the
        // bar the cut mask is not changed.
        if (bar >= 0) {
            const QString mask = viewField.mid(bar + 1);
            fCutMask = mask.isEmpty() ? 0 : StrToInt(mask);
        }
    }

    // Part entries: the n-th ";[" opens the n-th location, the n-th "];" opens its flags. Both walks
    // move forward only; an entry that is not there ends the list (an element without a part writes
    // none but still counts).
    qsizetype locPos = 0, flagPos = 0;
    for (int i = 0; i < FPartCount; ++i) {
        const qsizetype l = text.indexOf(QStringLiteral(";["), locPos);
        const qsizetype f = text.indexOf(QStringLiteral("];"), flagPos);
        if (l < 0 || f < 0)
            break;
        locPos = l + 2;
        flagPos = f + 2;
        QString location, flags;
        if (!upTo(text, locPos, QStringLiteral("];"), location))
            break;
        const bool last = i == FPartCount - 1;
        // The flags of an entry end where the next entry opens, or at ";]" for the last one. The
        // second try serves a list with fewer entries than the part count, where the entry read
        // last is not the one the count expects.
        if (!upTo(text, flagPos, last ? QStringLiteral(";]") : QStringLiteral(";["), flags) &&
            !upTo(text, flagPos, QStringLiteral(";]"), flags))
            flags = text.mid(flagPos);
        const qsizetype semi = flags.indexOf(';');
        const bool orientation = textToBool(semi < 0 ? flags : flags.left(semi));
        const bool kind = textToBool(semi < 0 ? QString() : flags.mid(semi + 1));
        // Restores a prefix so that the location is complete again, and so that the OID can be cut
        // out between ":" and "[".
        location = QStringLiteral("FAVLOC:") + location;
        QString oid;
        ExtractBetween(QStringLiteral(":"), QStringLiteral("["), location, oid);
        FPartLocations << location;
        FPartOIDs << oid;
        FPartOrientations << orientation;
        FPartKinds << kind;
        // True for the entries before the packet: with pack index 2, entries 0 and 1. With -1 no
        // entry qualifies.
        FPartPositions << (i < FPackIndex);
    }

    QString block;
    if (ExtractBetweenNth(QStringLiteral(";]{"), QStringLiteral("}"), text, 1, block))
        ParsePositioning(block);
}

// Reads the values in front of "<<" twice: by place for the base keys, then by name for the
// placement keys. A value shared by both, as in "[B][20]" standing in the place of "[H]", thus
// sets the pack width and also enters the prefilter as "[B]=20".
void TFXCLocations::ParsePositioning(const QString& block) {
    const qsizetype keysAt = block.indexOf(QStringLiteral("<<"));
    const QString values = keysAt < 0 ? block : block.left(keysAt);
    QString baseList, placementList;
    ExtractBetween(QStringLiteral("<<"), QStringLiteral("><"), block, baseList);
    ExtractBetween(QStringLiteral("><"), QStringLiteral(">>"), block, placementList);

    // Base values by place: the a-th key takes the value after the a-th "][".
    const QStringList baseKeys = keysOfList(baseList);
    qsizetype pos = 0;
    for (const QString& key : baseKeys) {
        const qsizetype v = values.indexOf(QStringLiteral("]["), pos);
        if (v < 0)
            break;
        // Stepping past the "][" just found makes each base key take the next pair, whatever key
        // the text shows there. A missing pair ends the walk, and the remaining quantities stay at
        // -1.
        pos = v + 2;
        QString value;
        if (!upTo(values, pos, QStringLiteral("]"), value))
            break;
        const double number = TextToFloat(value);
        const QString name = innerKey(key);
        if (name == QLatin1String("H"))
            FPosPackWidth = number;
        else if (name == QLatin1String("SL"))
            FPosScrLength = number;
        else if (name == QLatin1String("D"))
            FPosApertureDiam = number;
        else if (name == QLatin1String("P"))
            (IsStudSetOID(FFXCOID) ? FPosSecondThreadStep : FPosThreadStep) = number;
    }

    bool placementNonZero = false;
    QString prefilter;
    for (const QString& key : keysOfList(placementList)) {
        QString value;
        const qsizetype k = values.indexOf(key + '[');
        // A placement key without a value is passed over, and the search goes on with the next
        // one, since these keys are found by name.
        if (k < 0 || !upTo(values, k + key.size() + 1, QStringLiteral("]"), value))
            continue;
        placementNonZero = placementNonZero || TextToFloat(value) != 0;
        // Each condition ends with character 1, and the finished list is closed with character 2.
        prefilter += QStringLiteral("[Teskar 3D][Placement] [") + innerKey(key) + QStringLiteral("]=") +
                     value + QChar(1);
    }
    if (!prefilter.isEmpty())
        FAprPreFilter = prefilter + QChar(2);
    // One positive measurement or one non-zero placement value is enough to count as positioned,
    // so a block holding only zeros does not.
    FIsPosLocation = FPosPackWidth > 0 || FPosScrLength > 0 || FPosApertureDiam > 0 || FPosThreadStep > 0 ||
                     FPosSecondThreadStep > 0 || placementNonZero;
}

double TFXCLocations::PosThreadDiameter() const {
    const double d = FPosApertureDiam;
    // An unmeasured hole skips the lookup and is returned as -1.
    if (d > 0 && FPosThreadStep <= 0 && FPosSecondThreadStep <= 0)
        return ThreadDiameterForHole(d);
    return d;
}

// Replaces the positioning block of Location with the one held here. A non-empty PosLocation is
// first parsed into this object and replaces its state. On false, Location is unchanged: either
// nothing was measured or one of the two texts has no block.
bool TFXCLocations::ParametrizeLocation(QString& Location, const QString& PosLocation) {
    if (!PosLocation.isEmpty())
        SetFXCLocation(PosLocation);
    QString content;
    if (!IsPosLocation() ||
        !ExtractBetweenNth(QStringLiteral("]{["), QStringLiteral("}"), FFXCLocation, 1, content))
        return false;
    const qsizetype own = Location.indexOf(QStringLiteral("]{"));
    if (own < 0)
        return false;
    Location = Location.left(own) + QStringLiteral("]{[") + content + '}';
    return true;
}

QString TFXCLocations::GetUnPosLocation(const QString& Location) {
    const qsizetype own = Location.indexOf(QStringLiteral("]{"));
    // Keeps the "]" that closes the part list. A location without a block gives empty text, not
    // the location itself.
    return own < 0 ? QString() : Location.left(own + 1);
}

QString TFXCLocations::GetPartLocations(int i) const {
    return FPartLocations.value(i);
}
bool TFXCLocations::GetPartPositions(int i) const {
    return FPartPositions.value(i);
}
bool TFXCLocations::GetPartKinds(int i) const {
    return FPartKinds.value(i);
}
bool TFXCLocations::GetPartOrientations(int i) const {
    return FPartOrientations.value(i);
}
QString TFXCLocations::GetPartOIDs(int i) const {
    return FPartOIDs.value(i);
}
