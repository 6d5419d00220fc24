// The group operation over typo-size rows: prefix, suffix, show and hide of a size or of the
// auxiliary part, the designations built again, the failures counted, the sub-menus' entries.
#include "tests/Client/reference/typosizes/TypoSizesTestSupport.h"

#include "Client/reference/typosizes/GroupOperation.h"
#include "Client/ui/TypoSizeRoutines.h"

using namespace typosizetest;

namespace {

// The fixture makes a sortament with two defining sizes and an empty designation pattern, which
// each test fills with the fields it needs. Rows then adds rows with known values, a
// TGroupOperationIndicator takes the chosen ones, and ExecuteIndicator runs one kind of operation
// over them. Results are read back from the rows and from the job's failure count.
class GroupOperation : public TypoSizesFixture {
protected:
    void SetUp() override {
        TypoSizesFixture::SetUp();
        // The "%s" in the name is expected back unchanged in the job's captions, so a name must
        // not be taken for a format string.
        thickness = Def(QStringLiteral("Толщина %s"), 0, groups[1]);
        grade = Def(QStringLiteral("Класс точности"), 2, groups[1]);
        sortament = make<TSortament>();
        sortament->SetName(QStringLiteral("Лист"));
        // Both definitions are added before any row is made, since a new row gets its values from
        // the definitions the sortament has at that moment.
        sortament->GetPropDef().Add(thickness);
        sortament->GetPropDef().Add(grade);
        pattern = EmptyPattern(sortament);
    }
    // This overload hides the inherited Field, hence the qualified call. It fills in the fixture's
    // pattern so that tests name only the field itself.
    TFieldDef* Field(int type, TPropDef* def, const QString& expression = {}, int native = -1) {
        return TypoSizesFixture::Field(pattern, type, def, expression, native);
    }
    // Row i carries the number i + 1 as origin, minimum and maximum, so three rows hold 1, 2 and
    // 3.
    QList<TTypoSizeValue*> Rows(int count) {
        QList<TTypoSizeValue*> rows;
        for (int i = 0; i < count; ++i) {
            TTypoSizeValue* row = AddTypoSizeValue(sortament, false);
            TPropValue* value = row->GetOwnPropValueAnyContext(thickness);
            value->SetBu_Origin(i + 1);
            value->SetBu_Min(i + 1);
            value->SetBu_Max(i + 1);
            // AddTypoSizeValue forms a designation of its own, so the marker text has to be set
            // after it. A row that still shows the marker later was not rebuilt.
            row->SetItemValue(QStringLiteral("старое"));
            rows << row;
        }
        return rows;
    }

    TPropDef* thickness = nullptr;
    TPropDef* grade = nullptr;
    TSortament* sortament = nullptr;
    TDesignationPattern* pattern = nullptr;
};

TEST_F(GroupOperation, ChangesTheChosenSizeOfEveryRowAndRebuilds) {
    Field(1, thickness);
    Field(1, grade);
    // A field of type 5 is the auxiliary part, which the last two cases hide and show.
    Field(5, nullptr);
    struct Case {
        const char* name;
        int kind;
        // When set, the job gets a null definition, and that is how it is told to work on the
        // auxiliary part instead of a size.
        bool auxiliary;
        QString caption;
    };
    const Case cases[] = {
        {"prefix", gokPrefix, false, QStringLiteral("Префикс для \"Толщина %s\"")},
        {"suffix", gokSuffix, false, QStringLiteral("Суффикс для \"Толщина %s\"")},
        {"hide", gokHide, false, QStringLiteral("Спрятать \"Толщина %s\"")},
        {"show", gokShow, false, QStringLiteral("Показать \"Толщина %s\"")},
        {"hide the auxiliary part", gokHide, true, QStringLiteral("Спрятать \"Вспомогательное\"")},
        {"show the auxiliary part", gokShow, true, QStringLiteral("Показать \"Вспомогательное\"")},
    };
    const QList<TTypoSizeValue*> rows = Rows(3);
    // The rows start hidden where the case shows, and visible where it hides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same rows serve all cases, so both visibility flags and the marker are set again
        // each time.
        for (TTypoSizeValue* row : rows) {
            row->GetOwnPropValueAnyContext(thickness)->SetVisibleAtDesignation(c.kind != gokShow);
            row->SetHiddenVisibleAtDesignation(c.kind != gokShow);
            row->SetItemValue(QStringLiteral("старое"));
        }
        // Only the first and the last row are chosen.
        TGroupOperationIndicator job(sortament, c.auxiliary ? nullptr : thickness, {rows[0], rows[2]},
                                     QStringLiteral("t="));
        ExecuteIndicator(job, c.kind);
        EXPECT_EQ(job.GetCaption(), c.caption);
        EXPECT_EQ(job.FailedCount(), 0);
        for (int i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            TTypoSizeValue* row = rows[i];
            TPropValue* value = row->GetOwnPropValueAnyContext(thickness);
            // Row 1 is the one left out of the job. It must keep the marker and the flags it
            // started with.
            const bool chosen = i != 1;
            EXPECT_EQ(row->GetItemValue() != QStringLiteral("старое"), chosen);
            // Prefixes and suffixes are not reset between cases: the "t=" from the first case
            // stays on rows 0 and 2. Each is therefore compared only in the case that sets it.
            if (c.kind == gokPrefix)
                EXPECT_EQ(value->GetPrefix(), chosen ? QStringLiteral("t=") : QString());
            if (c.kind == gokSuffix)
                EXPECT_EQ(value->GetSuffix(), chosen ? QStringLiteral("t=") : QString());
            if (c.kind == gokShow || c.kind == gokHide) {
                const bool changed = chosen;
                const bool wanted = c.kind == gokShow;
                // The condition before the question mark is "this flag is the target and the row
                // was chosen". For hiding the size, wanted is false: row 0 expects false, while
                // row 1 expects true, its starting value. The auxiliary flag expects true on both,
                // as it isn't the target.
                EXPECT_EQ(value->GetVisibleAtDesignation(), !c.auxiliary && changed ? wanted : !wanted);
                EXPECT_EQ(row->GetHiddenVisibleAtDesignation(), c.auxiliary && changed ? wanted : !wanted);
            }
            // The other size is left alone.
            EXPECT_TRUE(row->GetOwnPropValueAnyContext(grade)->GetPrefix().isEmpty());
        }
        // Finding the prefix in the designation shows that the rebuild comes after the change, not
        // before it.
        if (c.kind == gokPrefix)
            EXPECT_TRUE(rows[0]->GetItemValue().contains(QStringLiteral("t="))) << rows[0]->GetItemValue().toStdString();
    }
}

TEST_F(GroupOperation, FailuresAreCountedAndReportedOnce) {
    // A text field near the length limit: a prefix pushes every row over it.
    Field(3, nullptr, QString(250, QLatin1Char('x')));
    Field(1, thickness);
    const QList<TTypoSizeValue*> rows = Rows(4);
    // Two more characters still fit, so this job succeeds and proves that the long text alone is
    // not the failure.
    TGroupOperationIndicator quiet(sortament, thickness, rows, QStringLiteral("t="));
    ExecuteIndicator(quiet, gokSuffix);
    EXPECT_EQ(quiet.FailedCount(), 0);
    // No failures give an empty text, by which a caller can tell that there is nothing to report.
    EXPECT_EQ(GroupOperationFailureText(quiet.FailedCount()), QString());

    // The suffix of the first job is still on the rows. The designation now needs at least 250 + 2
    // + 10 = 262 characters before the number is counted.
    TGroupOperationIndicator job(sortament, thickness, rows, QString(10, QLatin1Char('p')));
    ExecuteIndicator(job, gokPrefix);
    // One failing row doesn't stop the job: all four are tried and counted. Each gets the fixed
    // text in place of a designation, not a shortened one.
    EXPECT_EQ(job.FailedCount(), 4);
    EXPECT_EQ(rows[0]->GetItemValue(), QStringLiteral("Обозначение не сформировано"));
    EXPECT_EQ(GroupOperationFailureText(job.FailedCount()),
              QStringLiteral("Не сформировано обозначение для 4 типоразмеров.\nПревышена допустимая длина обозначения."));
    // No message box comes from the job itself: the window reports once, after it.
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST_F(GroupOperation, ProgressWindowFromTenRows) {
    Field(1, thickness);
    const QList<TTypoSizeValue*> rows = Rows(10);
    // The two counts sit on either side of the limit: nine rows run without the progress window,
    // ten open it.
    for (const int count : {9, 10}) {
        SCOPED_TRACE(count);
        windows.shown.clear();
        TGroupOperationIndicator job(sortament, thickness, rows.mid(0, count));
        ExecuteIndicator(job, gokHide);
        EXPECT_EQ(windows.shown.contains(QStringLiteral("TfrmIndicator")), count >= 10);
        // Counted over all ten rows. The first pass hides rows 0 to 8 and leaves row 9 visible, so
        // the sum is 9; the second pass hides that one too and the sum is 10.
        int hidden = 0;
        for (TTypoSizeValue* row : rows)
            hidden += row->GetOwnPropValueAnyContext(thickness)->GetVisibleAtDesignation() ? 0 : 1;
        EXPECT_EQ(hidden, count);
    }
}

TEST_F(GroupOperation, RowsDeletedBeforeTheirTurnArePassedOver) {
    Field(1, thickness);
    QList<TTypoSizeValue*> rows = Rows(3);
    // The job is made before the deletion, so its list still names row 1 when it runs. The job has
    // to notice this by itself.
    TGroupOperationIndicator job(sortament, thickness, rows);
    rows[1]->deleteObject();
    ExecuteIndicator(job, gokHide);
    EXPECT_FALSE(rows[0]->GetOwnPropValueAnyContext(thickness)->GetVisibleAtDesignation());
    EXPECT_FALSE(rows[2]->GetOwnPropValueAnyContext(thickness)->GetVisibleAtDesignation());
    // A row that is gone is skipped, not counted as a failed designation.
    EXPECT_EQ(job.FailedCount(), 0);
}

TEST_F(GroupOperation, SubMenusOfferThePatternsSizes) {
    // This size defines the sortament but has no field in the pattern yet. It must stay out of the
    // lists, which come from the pattern and not from the sortament's definitions.
    auto* unused = Def(QStringLiteral("Длина"), 0, groups[1]);
    sortament->GetPropDef().Add(unused);
    // Field order by native number: grade, thickness (twice); the auxiliary field with a definition
    // is no size entry.
    Field(1, thickness, {}, 3);
    Field(1, grade, {}, 1);
    Field(1, thickness, {}, 5);
    // By native number the fields are grade (1), thickness (3) and thickness (5). The repeated
    // size is listed once, at its first place. Grade can be shown and hidden but takes no prefix
    // or suffix.
    const QList<TPropDef*> all{grade, thickness}, textual{thickness};
    EXPECT_EQ(GroupOperationDefinitions(sortament, gokShow), all);
    EXPECT_EQ(GroupOperationDefinitions(sortament, gokHide), all);
    EXPECT_EQ(GroupOperationDefinitions(sortament, gokPrefix), textual);
    EXPECT_EQ(GroupOperationDefinitions(sortament, gokSuffix), textual);
    for (int kind : {gokPrefix, gokSuffix, gokShow, gokHide})
        EXPECT_FALSE(GroupOperationOffersAuxiliary(sortament, kind));

    // The auxiliary field turns on its own entry, for show and hide alone, although it carries a
    // definition.
    TFieldDef* auxiliary = Field(5, unused);
    Q_UNUSED(auxiliary);
    EXPECT_EQ(GroupOperationDefinitions(sortament, gokShow), all);
    EXPECT_TRUE(GroupOperationOffersAuxiliary(sortament, gokShow));
    EXPECT_TRUE(GroupOperationOffersAuxiliary(sortament, gokHide));
    EXPECT_FALSE(GroupOperationOffersAuxiliary(sortament, gokPrefix));
    EXPECT_FALSE(GroupOperationOffersAuxiliary(sortament, gokSuffix));
    // A null sortament is accepted and offers nothing.
    EXPECT_TRUE(GroupOperationDefinitions(nullptr, gokShow).isEmpty());
}

} // namespace
