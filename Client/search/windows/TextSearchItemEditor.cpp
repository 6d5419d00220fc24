/*
 * Turns the state of radio buttons, check boxes and fields into the numeric operation codes and
 * values of search conditions, and back. The text frame holds a pattern with three comparisons or
 * the SQL LIKE syntax; the text editor wraps it and adds change notices, the test for applying and
 * the saved settings. The status editor works on a radio group and a combo box of its own. In
 * both, a radio button's id is its position in the list of texts, and the conversions between
 * choices and codes rest on that.
 */
#include "Client/search/windows/TextSearchItemEditor.h"

#include "Client/base/Localization.h"
#include "Client/base/MessageCatalogue.h"
#include "Client/core/space/search/qorSearchAttributes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A group box of radio buttons with exclusive choice that may also hold no choice.
QButtonGroup* AddChoices(QGroupBox* box, const QStringList& texts) {
    // The box owns the group and needs its object name before this call, since the buttons are
    // named after it: rgTextOp gives rgTextOp_0, rgTextOp_1 and rgTextOp_2.
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QRadioButton(texts.at(i), box);
        button->setObjectName(QStringLiteral("%1_%2").arg(box->objectName()).arg(i));
        group->addButton(button, i);
        layout->addWidget(button);
    }
    return group;
}

// A negative index clears the choice; an index that has no button leaves the choice as it was.
void Choose(QButtonGroup* group, int index) {
    if (index >= 0) {
        if (QAbstractButton* b = group->button(index))
            b->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
    // clearing and restored afterwards.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

} // namespace

// An unknown code leaves the current entry in place.
bool SelectCodeEntry(QComboBox* box, int code) {
    const int index = box->findData(code);
    if (index >= 0)
        box->setCurrentIndex(index);
    return index >= 0;
}

// ---- TFrameTextSearchItem ----

TFrameTextSearchItem::TFrameTextSearchItem(QWidget* parent)
    : QWidget(parent), rgTextOp(new QGroupBox(this)), edPattern(new QLineEdit(this)),
      lbTooLong(new QLabel(this)), cbSQLLike(new QCheckBox(this)) {
    setObjectName(QStringLiteral("FrameTextSearchItem"));
    rgTextOp->setObjectName(QStringLiteral("rgTextOp"));
    textOps = AddChoices(rgTextOp, {LocalizeString(QStringLiteral("По&лное совпадение")),
                                    LocalizeString(QStringLiteral("На&чинается с ...")),
                                    LocalizeString(QStringLiteral("... со&держится ..."))});
    textOps->button(2)->setChecked(true);
    edPattern->setObjectName(QStringLiteral("edPattern"));
    // The field holds more than a pattern may have, so that an overlong text is seen and refused rather
    // than cut silently at the field's own limit.
    edPattern->setMaxLength(32 * MaxPatternLength);
    lbTooLong->setObjectName(QStringLiteral("lbPatternTooLong"));
    lbTooLong->setText(
        LocalizeString(QStringLiteral("Значение длиннее %1 знаков: такое условие не принимается"))
            .arg(MaxPatternLength));
    lbTooLong->setWordWrap(true);
    lbTooLong->setVisible(false);
    cbSQLLike->setObjectName(QStringLiteral("cbSQLLike"));
    cbSQLLike->setText(LocalizeString(QStringLiteral("Использовать &синтаксис SQL LIKE")));
    auto* caption = new QLabel(LocalizeString(QStringLiteral("Значение")), this);
    caption->setBuddy(edPattern);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rgTextOp);
    layout->addWidget(caption);
    layout->addWidget(edPattern);
    layout->addWidget(lbTooLong);
    layout->addWidget(cbSQLLike);
    layout->addStretch(1);
    // The pattern syntax replaces the three comparisons.
    connect(cbSQLLike, &QCheckBox::toggled, this, [this](bool on) { rgTextOp->setVisible(!on); });
    connect(edPattern, &QLineEdit::textChanged, this, [this] { lbTooLong->setVisible(!PatternFits()); });
}

bool TFrameTextSearchItem::PatternFits() const {
    return edPattern->text().size() <= MaxPatternLength;
}

// SQL LIKE wins over the choice, which stays set underneath and counts again once the box is
// unticked. Without a choice the answer is the kept code, or 0 if there is none.
int TFrameTextSearchItem::GetOperation() const {
    if (cbSQLLike->isChecked())
        return 7;
    switch (Choice()) {
    case 0:
        return 8;
    case 1:
        return 9;
    case 2:
        return 10;
    default:
        return kept_;
    }
}

// The check box must be set before the choice: in the text editor its toggling fills an empty
// choice with 2. Done the other way round, loading 11 over a ticked box would end as 10. Code 9
// selects choice 1, code 11 is kept and clears the choice, while 7 and 0 leave the choice alone.
void TFrameTextSearchItem::SetOperation(int code) {
    cbSQLLike->setChecked(code == 7);
    kept_ = code >= 7 && code <= 10 ? 0 : code;
    if (code >= 8 && code <= 10)
        SetChoice(code - 8);
    else if (kept_)
        SetChoice(-1);
}

int TFrameTextSearchItem::Choice() const {
    return textOps->checkedId();
}

void TFrameTextSearchItem::SetChoice(int index) {
    Choose(textOps, index);
}

// Blanks at the ends are dropped here, yet PatternFits counts them, because it measures the raw
// text of the field.
QString TFrameTextSearchItem::GetPattern() const {
    return edPattern->text().trimmed();
}

void TFrameTextSearchItem::SetPattern(const QString& text) {
    edPattern->setText(text.trimmed());
}

// The pattern becomes read-only rather than disabled, so its text can still be selected and
// copied.
void TFrameTextSearchItem::SetEditable(bool editable) {
    cbSQLLike->setEnabled(editable);
    for (QAbstractButton* b : textOps->buttons())
        b->setEnabled(editable);
    edPattern->setReadOnly(!editable);
}

// ---- TfrmTextSearchItemEditor ----

TfrmTextSearchItemEditor::TfrmTextSearchItemEditor() : FrameTextSearchItem(new TFrameTextSearchItem(this)) {
    setObjectName(QStringLiteral("frmTextSearchItemEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FrameTextSearchItem);
    // The frame starts with "contains" chosen, but this editor starts with no choice, so its
    // operation is 0 until one is set. Clearing it before the connections below keeps construction
    // free of change notices.
    FrameTextSearchItem->SetChoice(-1);
    connect(FrameTextSearchItem->edPattern, &QLineEdit::textChanged, this, [this] { DoChanged(); });
    // Switching the syntax with no comparison chosen selects "contains", so that unticking the box
    // later gives operation 10 instead of none.
    connect(FrameTextSearchItem->cbSQLLike, &QCheckBox::toggled, this, [this] {
        if (FrameTextSearchItem->Choice() < 0)
            FrameTextSearchItem->SetChoice(2);
        DoChanged();
    });
    // Changing the choice toggles two buttons, one off and one on; reacting to the second alone
    // gives one notice for each change.
    connect(FrameTextSearchItem->textOps, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            DoChanged();
    });
}

// A pattern of blanks alone counts as empty.
bool TfrmTextSearchItemEditor::CanApply() const {
    return !FrameTextSearchItem->GetPattern().isEmpty() && FrameTextSearchItem->PatternFits();
}

void TfrmTextSearchItemEditor::SetMode(int mode) {
    TCustomSearchItemEditor::SetMode(mode);
    FrameTextSearchItem->SetEditable(mode == 0 || mode == 1);
}

// The text is stored untrimmed, as typed. The operation may be a kept code, such as 11, which
// LoadSettings hands back to SetOperation.
void TfrmTextSearchItemEditor::SaveSettings(TSettings& settings) const {
    settings.Text = FrameTextSearchItem->edPattern->text();
    settings.Operation = quint8(GetOperation());
}

void TfrmTextSearchItemEditor::LoadSettings(const TSettings& settings) {
    FrameTextSearchItem->edPattern->setText(settings.Text);
    FrameTextSearchItem->SetOperation(settings.Operation);
}

void TfrmTextSearchItemEditor::FocusPattern() {
    FrameTextSearchItem->edPattern->setFocus();
}

// ---- TfrmSortamentExStatusSearchItemEditor ----

TfrmSortamentExStatusSearchItemEditor::TfrmSortamentExStatusSearchItemEditor()
    : rgStatus(new QGroupBox(LocalizeString(QStringLiteral("Значение")), this)),
      cbOperation(new QComboBox(this)) {
    setObjectName(QStringLiteral("frmSortamentExStatusSearchItemEditor"));
    rgStatus->setObjectName(QStringLiteral("rgStatus"));
    QStringList texts;
    // The status number doubles as the button id, so GetValue and SetValue need no conversion.
    for (int status = 0; status < 3; ++status)
        texts << TqorSearchSortamentExByStatus::StatusText(status);
    statuses = AddChoices(rgStatus, texts);
    statuses->button(0)->setChecked(true);
    cbOperation->setObjectName(QStringLiteral("cbOperation"));
    // The code travels as the entry's data, so GetOperation does not depend on the order of the
    // entries.
    for (int code : {1, 2})
        cbOperation->addItem(SearchKindText(code), code);
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(LocalizeString(QStringLiteral("Условие")), this);
    caption->setBuddy(cbOperation);
    row->addWidget(caption);
    row->addWidget(cbOperation);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(rgStatus);
    layout->addStretch(1);
}

int TfrmSortamentExStatusSearchItemEditor::GetOperation() const {
    return cbOperation->currentData().toInt();
}

void TfrmSortamentExStatusSearchItemEditor::SetOperation(int code) {
    SelectCodeEntry(cbOperation, code);
}

void TfrmSortamentExStatusSearchItemEditor::SetMode(int mode) {
    TCustomSearchItemEditor::SetMode(mode);
    const bool editable = mode != 2;
    cbOperation->setEnabled(editable);
    for (QAbstractButton* b : statuses->buttons())
        b->setEnabled(editable);
}

void TfrmSortamentExStatusSearchItemEditor::SetCaptionWidth(int width) {
    TCustomSearchItemEditor::SetCaptionWidth(width);
    if (width > 0)
        cbOperation->setFixedWidth(width);
}

// Without a checked button the id is -1, which is reported as status 0.
int TfrmSortamentExStatusSearchItemEditor::GetValue() const {
    return std::max(0, statuses->checkedId());
}

// A status outside 0 to 2 is ignored; a negative one would otherwise clear the choice.
void TfrmSortamentExStatusSearchItemEditor::SetValue(int status) {
    if (status >= 0 && status <= 2)
        Choose(statuses, status);
}
