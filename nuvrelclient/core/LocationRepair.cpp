/*
 * Rewrites part locations that hold an older value list into the order, wording and length the
 * tables call for. A location is split into a class OID and its values, the OID selects what to
 * do, the values are edited by position, and the text is built again; the spelling pass works on
 * the text itself. Big and small locations of one class share the table entries but use different
 * positions and lengths. Steps test the value count or the present value before they edit, so a
 * list of another shape is left as it is. Class lookups are binary searches, so tables must have
 * gone through Prepare first.
 */
#include "nuvrelclient/core/LocationRepair.h"

#include <QFile>
#include <algorithm>

namespace locrepair {

namespace {

const QString PartPrefix = QStringLiteral("PART:");

// A location split into its class and value list.
struct TParsedLocation {
    QString OID;
    QStringList Values;

    // False for a location that is no part location of the handled form.
    bool Parse(const QString& Location) {
        if (!Location.startsWith(PartPrefix))
            return false;
        // The search starts behind the prefix, so the OID is what lies between "PART:" and the
        // first bracket. For "PART:X1[a;b;c]" the bracket is at 7 and the size is 14, so the value
        // text is 5 characters long: "a;b;c".
        const qsizetype br = Location.indexOf(QLatin1Char('['), PartPrefix.size());
        if (br < 0)
            return false;
        OID = Location.mid(PartPrefix.size(), br - PartPrefix.size());
        // The last value ends one character before the end: that drops the closing bracket.
        const qsizetype len = Location.size() - br - 2;
        // An empty value text still splits into one empty value, so "PART:X1[]" has a Count of 1,
        // not 0, and Build gives the same text back.
        Values = (len > 0 ? Location.mid(br + 1, len) : QString()).split(QLatin1Char(';'));
        return true;
    }
    QString Build() const {
        return PartPrefix + OID + QLatin1Char('[') + Values.join(QLatin1Char(';')) + QLatin1Char(']');
    }

    int Count() const { return int(Values.size()); }
    bool Has(int i) const { return i >= 0 && i < Values.size(); }
    // Out of range reads as an empty string, so callers can compare a position without checking
    // the length first.
    QString At(int i) const { return Has(i) ? Values[i] : QString(); }
    // Positions outside the list leave it as it is: an old location of an unexpected length is kept.
    void Insert(int i, const QString& v) {
        // A position equal to the size is allowed and appends.
        if (i >= 0 && i <= Values.size())
            Values.insert(i, v);
    }
    void Delete(int i) {
        if (Has(i))
            Values.removeAt(i);
    }
    void Exchange(int i, int j) {
        if (Has(i) && Has(j))
            Values.swapItemsAt(i, j);
    }
    // The target is a position in the list after the value has been taken out, which is why it may
    // be at most size - 1. Moving 3 to 1 turns a;b;c;d into a;d;b;c; the values in between shift
    // by one.
    void Move(int from, int to) {
        if (!Has(from) || to < 0 || to > Values.size() - 1)
            return;
        const QString v = Values.takeAt(from);
        Values.insert(to, v);
    }
    // The whole value must equal the old text; a value that only contains it stays.
    void Replace(int i, const QString& from, const QString& to) {
        if (Has(i) && Values[i] == from)
            Values[i] = to;
    }
};

// Sorting and searching must use this one comparison: a list sorted by any other order would make
// the binary searches miss entries.
int LocaleCompare(const QString& a, const QString& b) {
    return QString::localeAwareCompare(a, b);
}

// Answers -1 for a class without a rule. With duplicate OIDs the first one in the input counts,
// because Prepare sorts stably and lower_bound stops at the first equal entry.
int FindRule(const TRepairTables& t, const QString& oid) {
    auto it = std::lower_bound(
        t.Rules.begin(), t.Rules.end(), oid,
        [](const QPair<QString, int>& r, const QString& k) { return LocaleCompare(r.first, k) < 0; });
    return it != t.Rules.end() && LocaleCompare(it->first, oid) == 0 ? it->second : -1;
}

bool IsSpellingClass(const TRepairTables& t, const QString& oid) {
    auto it = std::lower_bound(t.SpellingClasses.begin(), t.SpellingClasses.end(), oid,
                               [](const QString& r, const QString& k) { return LocaleCompare(r, k) < 0; });
    return it != t.SpellingClasses.end() && LocaleCompare(*it, oid) == 0;
}

// The first matching row wins, and a material that is not listed gets "-", so the inserted
// position is filled either way.
QString MaterialCodeOf(const TRepairTables& t, const QString& material) {
    for (const auto& row : t.Materials)
        if (row.first == material)
            return row.second;
    return QStringLiteral("-");
}

enum class TPrim {
    None,
    WasherFace,
    NoCoating,
    SwapNoCoating,
    Insert,
    MaterialCode,
    Delete,
    MoveRiveting,
    ShapeName,
    Bent,
    TurnedIn,
    GostBent,
    MaterialGrade
};

// The fields change meaning with Prim. A and B are mostly value positions, but for Bent A is a
// flag that switches on the deletion. N is a value count: inserting steps run below it, Delete
// runs above it, and TurnedIn runs when the count equals it. Text is UTF-8 and is used by Insert.
struct TStep {
    TPrim Prim = TPrim::None;
    int A = 0, B = 0, N = 0;
    const char* Text = nullptr;
};

// Big and small forms of a class hold different numbers of values, so one rule number needs a step
// for each.
struct TRule {
    TStep Big, Small;
};

const char* const AfterRiveting = "After riveting";

// Rules 0..33: the step for a big location and for a small one.
const TRule RuleSteps[34] = {
    {},
    {{TPrim::WasherFace, 3}, {TPrim::WasherFace, 3}},
    {{TPrim::WasherFace, 2}, {TPrim::WasherFace, 2}},
    {{TPrim::NoCoating, 0, 0, 8}, {TPrim::NoCoating, 0, 0, 7}},
    {{TPrim::NoCoating, 2, 2, 8}, {TPrim::NoCoating, 2, 2, 7}},
    {{TPrim::NoCoating, 1, 1, 7}, {TPrim::NoCoating, 1, 1, 6}},
    {{TPrim::Insert, 3, 0, 7, "Золото"}, {TPrim::Insert, 2, 0, 6, "Золото"}},
    {{TPrim::Insert, 0, 0, 7, "H"}, {TPrim::Insert, 0, 0, 6, "H"}},
    {{TPrim::Insert, 1, 0, 6, "H"}, {TPrim::Insert, 1, 0, 5, "H"}},
    {{TPrim::Insert, 0, 0, 8, "5H6H"}, {TPrim::Insert, 0, 0, 7, "5H6H"}},
    {{TPrim::MaterialCode, 5, 6, 9}, {TPrim::MaterialCode, 2, 3, 6}},
    {{TPrim::MaterialCode, 3, 4, 6}, {TPrim::MaterialCode, 2, 3, 5}},
    {{TPrim::MaterialCode, 4, 5, 6}, {TPrim::MaterialCode, 3, 4, 5}},
    {{TPrim::MaterialCode, 6, 7, 11}, {TPrim::MaterialCode, 4, 5, 9}},
    {{TPrim::Insert, 0, 0, 5, "H"}, {TPrim::Insert, 0, 0, 4, "H"}},
    {{TPrim::Delete, 4, 0, 6}, {TPrim::Delete, 3, 0, 5}},
    {{TPrim::NoCoating, 0, 0, 7}, {TPrim::NoCoating, 0, 0, 6}},
    {{TPrim::NoCoating, 1, 1, 8}, {TPrim::NoCoating, 1, 1, 7}},
    {{TPrim::MoveRiveting, 3, 1}, {TPrim::Insert, 1, 0, 4, AfterRiveting}},
    {{TPrim::MoveRiveting, 2, 0}, {TPrim::Insert, 0, 0, 5, AfterRiveting}},
    {{TPrim::MoveRiveting, 4, 1}, {TPrim::Insert, 1, 0, 7, AfterRiveting}},
    {{TPrim::MoveRiveting, 4, 2}, {TPrim::Insert, 2, 0, 5, AfterRiveting}},
    {{TPrim::ShapeName, 0}, {TPrim::ShapeName, 0}},
    {{TPrim::ShapeName, 1}, {TPrim::ShapeName, 1}},
    {{TPrim::Delete, 3, 0, 6}, {TPrim::Delete, 2, 0, 5}},
    {{TPrim::Delete, 5, 0, 8}, {TPrim::Delete, 4, 0, 7}},
    {{TPrim::Bent, 0}, {TPrim::Bent, 1}},
    {{TPrim::TurnedIn, 0, 0, 9}, {TPrim::TurnedIn, 0, 0, 7}},
    {{TPrim::MaterialCode, 4, 5, 9}, {TPrim::MaterialCode, 2, 3, 7}},
    {{TPrim::SwapNoCoating, 0, 0, 7}, {TPrim::NoCoating, 0, 0, 6}},
    {{TPrim::SwapNoCoating, 1, 1, 7}, {TPrim::NoCoating, 1, 1, 6}},
    {{TPrim::MoveRiveting, 3, 1}, {TPrim::Insert, 1, 0, 6, AfterRiveting}},
    {{TPrim::GostBent}, {}},
    {{TPrim::MaterialGrade}, {TPrim::MaterialGrade}},
};

// B is inserted before A. The table rows give both the same position, so the second insert pushes
// the first one right and "Нет" ends up in front of "Без покрытия". With 2, 2, 8 a list of six
// values becomes eight, with the new pair at 2 and 3, and another pass then leaves it alone.
void NoCoating(TParsedLocation& l, int a, int b, int n) {
    if (l.Count() < n) {
        l.Insert(b, QStringLiteral("Без покрытия"));
        l.Insert(a, QStringLiteral("Нет"));
    }
}

// Reads the material at A and puts its code at B, which is the next position in the table rows.
// With 3, 4, 6 a list of five values gets the code of value 3 at position 4 and has six values
// afterwards.
void MaterialCode(TParsedLocation& l, const TRepairTables& t, int a, int b, int n) {
    if (l.Count() < n)
        l.Insert(b, MaterialCodeOf(t, l.At(a)));
}

// Positions are counted from the end: the material is fourth from last and the code second from
// last, so five values give positions 1 and 3. At most one of the pairs below applies, since no
// result matches a later condition; for example, the first one leaves code "05" while the last one
// asks for "8".
void MaterialGrade(TParsedLocation& l) {
    if (l.Count() < 5)
        return;
    // These are references into the list, so nothing may be inserted or removed while they are in
    // use.
    QString& mat = l.Values[l.Count() - 4];
    QString& code = l.Values[l.Count() - 2];
    const QString c35x = QStringLiteral("Сталь 35Х ГОСТ 4543-71"),
                  c35 = QStringLiteral("Сталь 35 ГОСТ 1050-88");
    const QString c20 = QStringLiteral("Сталь 20 ГОСТ 1050-88");
    if (mat == c35x && code == QLatin1String("05"))
        mat = c35;
    if (mat == QStringLiteral("Ст3кп ГОСТ 380-94") && code == QLatin1String("4")) {
        mat = QStringLiteral("Ст3кп ГОСТ 380-2005");
        code = QStringLiteral("02");
    }
    if (mat == QStringLiteral("Ст3сп ГОСТ 380-94") && code == QLatin1String("4")) {
        mat = QStringLiteral("Ст3сп ГОСТ 380-2005");
        code = QStringLiteral("02");
    }
    if (mat == c20 && code == QLatin1String("4"))
        code = QStringLiteral("04");
    if (mat == c35 && code == QLatin1String("8"))
        code = QStringLiteral("05");
}

void ApplyStep(TParsedLocation& l, const TRepairTables& t, const TStep& s) {
    const QString text = s.Text ? QString::fromUtf8(s.Text) : QString();
    switch (s.Prim) {
    case TPrim::None:
        break;
    case TPrim::WasherFace:
        l.Replace(s.A, QStringLiteral("With washer fase"), QStringLiteral("With washer face"));
        l.Replace(s.A, QStringLiteral("Without washer fase"), QStringLiteral("Without washer face"));
        break;
    case TPrim::SwapNoCoating:
        // The swap must come before the insertion, which shifts the positions and raises the count
        // that is tested here. With 0, 0, 7 the list a;b;c;d;e becomes b;a;c;d;e and then gets the
        // two coating values in front.
        if (l.Count() < s.N)
            l.Exchange(0, 1);
        NoCoating(l, s.A, s.B, s.N);
        break;
    case TPrim::NoCoating:
        NoCoating(l, s.A, s.B, s.N);
        break;
    case TPrim::Insert:
        // The count is the only sign that the value is absent; the text already at that position
        // is not looked at.
        if (l.Count() < s.N)
            l.Insert(s.A, text);
        break;
    case TPrim::MaterialCode:
        MaterialCode(l, t, s.A, s.B, s.N);
        break;
    case TPrim::Delete:
        // Deletes only from a list longer than N: with 4, 0, 6 a list of seven values loses the
        // one at 4, and a list of six is kept.
        if (l.Count() > s.N)
            l.Delete(s.A);
        break;
    case TPrim::MoveRiveting:
        // Moves only when one of the two English states stands at the old position; any other
        // value there means the list is left in its order.
        if (l.At(s.A) == QLatin1String("After riveting") || l.At(s.A) == QLatin1String("Before riveting"))
            l.Move(s.A, s.B);
        break;
    case TPrim::ShapeName:
        l.Replace(s.A, QStringLiteral("1"), QStringLiteral("Круглый"));
        l.Replace(s.A, QStringLiteral("2"), QStringLiteral("Квадратный"));
        break;
    case TPrim::Bent: {
        // This uses position 2 of the undivided list, so it has to run before the deletion below,
        // which would shift that value to 1.
        l.Replace(2, QStringLiteral("Загнут"), QStringLiteral("Загнут по плоской грани"));
        static const QStringList bentWords = {
            QStringLiteral("Загнут по плоской грани"), QStringLiteral("Загнут по цилиндру"),
            QStringLiteral("Загнут по шестиграннику"), QStringLiteral("Не загнут")};
        // Only the small step sets A to 1. A seven-value list that starts with a bending word
        // loses that word and has six values left.
        if (s.A == 1 && l.Count() == 7 && bentWords.contains(l.At(0)))
            l.Delete(0);
        break;
    }
    case TPrim::TurnedIn:
        // Position 4 in the two replacements counts after this deletion, so in a list of N values
        // it is the value that stood at 5.
        if (l.Count() == s.N)
            l.Delete(0);
        l.Replace(4, QStringLiteral("Not turned-in"), QStringLiteral("Не загнут"));
        l.Replace(4, QStringLiteral("Turned-in"), QStringLiteral("Загнут по плоской грани"));
        break;
    case TPrim::GostBent:
        // Both inserts go to 2, so the later one comes first: v0;v1;ГОСТ...;Загнута;v2;v3;v4;v5.
        // These eight values are below 9, so the code of v3, now at 5, is then added at 6 and the
        // list ends with nine.
        if (l.Count() == 6) {
            l.Insert(2, QStringLiteral("Загнута"));
            l.Insert(2, QStringLiteral("ГОСТ 11871-88 (исп. 2)"));
        }
        MaterialCode(l, t, 5, 6, 9);
        break;
    case TPrim::MaterialGrade:
        MaterialGrade(l);
        break;
    }
}

// Applies the class's rule; answers whether the class has a rule other than 0.
bool ApplyRule(QString& Location, const TRepairTables& t, bool small) {
    TParsedLocation l;
    if (!l.Parse(Location))
        return false;
    const int rule = FindRule(t, l.OID);
    // Covers both a missing rule (-1) and rule 0, and keeps a number read from the table text from
    // indexing past RuleSteps.
    if (rule <= 0 || rule >= int(std::size(RuleSteps)))
        return false;
    // From here on the answer is true even when the step found nothing to change.
    ApplyStep(l, t, small ? RuleSteps[rule].Small : RuleSteps[rule].Big);
    Location = l.Build();
    return true;
}

// Uses the first row whose old text occurs and stops there. The test is case-sensitive but the
// replacement is not, so one exact match also replaces the same text in other casings, anywhere in
// the location.
bool ApplySpelling(QString& Location, const TRepairTables& t, const QString& oid) {
    if (!IsSpellingClass(t, oid))
        return false;
    // An empty old text is skipped because contains answers true for it, which would end the
    // search at that row.
    for (const auto& row : t.Spelling)
        if (!row.first.isEmpty() && Location.contains(row.first, Qt::CaseSensitive)) {
            Location.replace(row.first, row.second, Qt::CaseInsensitive);
            return true;
        }
    return false;
}

bool IsRiveting(const QString& v) {
    static const QStringList states = {QStringLiteral("After riveting"), QStringLiteral("Before riveting"),
                                       QStringLiteral("Нерасклепанная"), QStringLiteral("Расклепанная")};
    return states.contains(v);
}

// Looks at the values in every position, since the result only selects between two ways of
// reordering.
bool HasDirection(const QStringList& values) {
    static const QStringList words = {QStringLiteral("Спереди"), QStringLiteral("Сзади"),
                                      QStringLiteral("Слева"),   QStringLiteral("Справа"),
                                      QStringLiteral("Сверху"),  QStringLiteral("Снизу")};
    for (const QString& v : values)
        if (words.contains(v))
            return true;
    return false;
}

enum class TRivOp { None, Move, Exchange, Chain };

// At is where the riveting value is expected. The Dir pair applies when the list holds a direction
// word, the NoDir pair otherwise; Chain does not use its target.
struct TRivRow {
    int At;
    TRivOp NoDir;
    int NoDirTo;
    TRivOp Dir;
    int DirTo;
};

// Rows 1..13 of the riveting repair: the riveting value's position, then what a big location without
// and with a direction does with it. A small location deletes the value at At when it is riveting.
const TRivRow RivRows[RivetingRows] = {
    {},
    {1, TRivOp::Move, 3, TRivOp::None, 0},
    {1, TRivOp::Move, 4, TRivOp::Exchange, 2},
    {0, TRivOp::Move, 2, TRivOp::Move, 2},
    {1, TRivOp::Move, 3, TRivOp::None, 0},
    {0, TRivOp::Move, 2, TRivOp::Move, 2},
    {0, TRivOp::Move, 2, TRivOp::Move, 2},
    {1, TRivOp::Move, 3, TRivOp::Move, 3},
    {0, TRivOp::Move, 2, TRivOp::Move, 2},
    {2, TRivOp::Exchange, 3, TRivOp::Exchange, 3},
    {1, TRivOp::Move, 3, TRivOp::Move, 3},
    {1, TRivOp::Move, 4, TRivOp::Move, 4},
    {2, TRivOp::Move, 4, TRivOp::Move, 4},
    {0, TRivOp::Chain, 0, TRivOp::Chain, 0},
};
// Must stay the index of the Chain row in RivRows, because RivetRow treats a small location of
// that row differently.
constexpr int ChainRow = 13;

void RivetHeadGroup(TParsedLocation& l, bool small) {
    if (small) {
        if (IsRiveting(l.At(2))) {
            // The higher position goes first so that the lower one still points at the right
            // value: a;b;R;d becomes b;d.
            l.Delete(2);
            l.Delete(0);
        }
    } else if (!HasDirection(l.Values)) {
        // The four swaps form one reordering: a;b;R;d;e becomes b;d;e;R;a. They reach position 4,
        // and with fewer than five values some would be skipped and leave a half-done order.
        if (IsRiveting(l.At(2)) && l.Count() >= 5) {
            l.Exchange(0, 1);
            l.Exchange(1, 3);
            l.Exchange(2, 4);
            l.Exchange(3, 4);
        }
    } else {
        static const QStringList heads = {QStringLiteral("-"),
                                          QStringLiteral("Бочкообразная"),
                                          QStringLiteral("Плоская"),
                                          QStringLiteral("Полукруглая"),
                                          QStringLiteral("Полукруглая низкая"),
                                          QStringLiteral("Полупотайная"),
                                          QStringLiteral("Потойная"),
                                          QStringLiteral("Плосковыпуклая"),
                                          QStringLiteral("Потайная (угол 120)"),
                                          QStringLiteral("Потайная (угол 90)")};
        // A head name, with "-" counted as one, is expected in second place here, so the swap
        // happens only while it stands first.
        if (heads.contains(l.At(0)))
            l.Exchange(0, 1);
    }
}

// Expects row 1 to 13; row 0 is handled by RivetHeadGroup. In row 2, a;R;c;d;e without a direction
// becomes a;c;d;e;R, while with a direction only positions 1 and 2 change places.
void RivetRow(TParsedLocation& l, int row, bool small) {
    const TRivRow& r = RivRows[row];
    if (small) {
        if (row == ChainRow) {
            // In this row the first of three values is dropped whatever it says, without the
            // riveting test the other rows make.
            if (l.Count() == 3)
                l.Delete(0);
        } else if (IsRiveting(l.At(r.At))) {
            l.Delete(r.At);
        }
        return;
    }
    if (!IsRiveting(l.At(r.At)))
        return;
    const bool dir = HasDirection(l.Values);
    const TRivOp op = dir ? r.Dir : r.NoDir;
    const int to = dir ? r.DirTo : r.NoDirTo;
    switch (op) {
    case TRivOp::None:
        break;
    case TRivOp::Move:
        l.Move(r.At, to);
        break;
    case TRivOp::Exchange:
        l.Exchange(r.At, to);
        break;
    case TRivOp::Chain:
        // Two swaps carry the first value to third place: R;b;c becomes b;R;c and then b;c;R.
        l.Exchange(0, 1);
        l.Exchange(1, 2);
        break;
    }
}

// Answers whether the location text changed.
bool RepairRiveting(QString& Location, const TRepairTables& t, bool small) {
    TParsedLocation l;
    if (!l.Parse(Location))
        return false;
    // The first row that lists the class is the only one applied. The second bound covers tables
    // whose Riveting list is shorter than RivetingRows.
    for (int row = 0; row < RivetingRows && row < t.Riveting.size(); ++row) {
        if (!t.Riveting[row].contains(l.OID))
            continue;
        if (row == 0)
            RivetHeadGroup(l, small);
        else
            RivetRow(l, row, small);
        break;
    }
    const QString rebuilt = l.Build();
    // Compares the text, so unlike ApplyRule a listed class whose values needed no change answers
    // false.
    const bool changed = rebuilt != Location;
    Location = rebuilt;
    return changed;
}

} // namespace

// Call this after filling tables by hand. The order follows the locale of the running platform, so
// a list sorted elsewhere is no substitute, and stable sorting keeps the first of several equal
// OIDs in front, where the search finds it.
void TRepairTables::Prepare() {
    std::stable_sort(Rules.begin(), Rules.end(),
                     [](const QPair<QString, int>& a, const QPair<QString, int>& b) {
                         return LocaleCompare(a.first, b.first) < 0;
                     });
    std::stable_sort(SpellingClasses.begin(), SpellingClasses.end(),
                     [](const QString& a, const QString& b) { return LocaleCompare(a, b) < 0; });
    while (Riveting.size() < RivetingRows)
        Riveting.append(QStringList());
}

TRepairTables TRepairTables::FromText(const QString& text) {
    TRepairTables t;
    t.Riveting.resize(RivetingRows);
    QString section;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Trimming also removes a carriage return and a trailing tab, so a row whose second field
        // is empty ends up with one field and is skipped below.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Any line that starts with a bracket opens a section, so no data row can start with one.
        // Rows under an unknown name are dropped.
        if (line.startsWith(QLatin1Char('['))) {
            section = line;
            continue;
        }
        const QStringList f = line.split(QLatin1Char('\t'));
        if (section == QLatin1String("[spellingclasses]")) {
            // Tested before the field count because these rows need only one field.
            t.SpellingClasses.append(f[0]);
        } else if (f.size() < 2) {
            continue;
        } else if (section == QLatin1String("[rules]")) {
            // Text that is not a number reads as 0, which ApplyRule treats as no rule.
            t.Rules.append({f[0], f[1].toInt()});
        } else if (section == QLatin1String("[spelling]")) {
            t.Spelling.append({f[0], f[1]});
        } else if (section == QLatin1String("[materials]")) {
            t.Materials.append({f[0], f[1]});
        } else if (section == QLatin1String("[riveting]")) {
            // Here the number comes first and the OID second, the reverse of "[rules]".
            const int row = f[0].toInt();
            if (row >= 0 && row < RivetingRows)
                t.Riveting[row].append(f[1]);
        }
    }
    t.Prepare();
    return t;
}

const TRepairTables& DefaultTables() {
    // Built once, on the first call. If the resource cannot be opened, the tables stay empty and
    // no class is found in them.
    static const TRepairTables tables = [] {
        QFile f(QStringLiteral(":/nuvrelclient/core/location_repair.txt"));
        return TRepairTables::FromText(f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                                                   : QString());
    }();
    return tables;
}

bool RepairBigByRule(QString& Location, const TRepairTables& t) {
    return ApplyRule(Location, t, false);
}

bool RepairBigValues(QString& Location, const TRepairTables& t) {
    TParsedLocation l;
    if (!l.Parse(Location))
        return false;
    // A spelling hit ends the repair, so riveting is not tried in the same call.
    if (ApplySpelling(Location, t, l.OID))
        return true;
    return RepairRiveting(Location, t, false);
}

bool RepairSmall(QString& Location, const TRepairTables& t) {
    TParsedLocation l;
    if (!l.Parse(Location))
        return false;
    // Spelling runs on the text the rule has already rewritten; the OID parsed above still holds
    // because a rule edits only the values. Riveting comes last and only if neither answered true,
    // and a class with a rule answers true even when its values stayed the same.
    bool result = ApplyRule(Location, t, true);
    if (ApplySpelling(Location, t, l.OID))
        result = true;
    if (!result)
        result = RepairRiveting(Location, t, true);
    return result;
}

} // namespace locrepair
