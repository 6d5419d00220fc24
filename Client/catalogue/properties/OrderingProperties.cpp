/*
 * Translates the five-character ordering text to and from its parts and lets the user edit them in
 * a dialog. SetUserConfig reads the configuration's text into ordering_, the radio buttons and the
 * move actions change that copy, and Accept writes it back as text; cancelling leaves the
 * configuration as it was. The rows of the list are rebuilt from ordering_.Blocks after a move, so
 * the string leads and the tree only shows it.
 */
#include "Client/catalogue/properties/OrderingProperties.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/SlotGuard.h"

#include "Client/model/BusinessClasses.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Position 0 is the type (A or U), positions 1 to 3 the block order, position 4 the pattern flag.
// This default reads as alphabetical, blocks "IOD", by pattern.
const QString kDefaultText = QStringLiteral("AIOD+");

QString BlockCaption(QChar letter) {
    switch (letter.unicode()) {
    case 'D':
        return QStringLiteral("Свойства шаблона обозначения");
    case 'I':
        return QStringLiteral("Унаследованные свойства");
    default:
        return QStringLiteral("Собственные свойства");
    }
}

// -1 means the block has no picture; FillRows tests for it before asking the image list.
int BlockPicture(QChar letter) {
    switch (letter.unicode()) {
    case 'D':
        return 115;
    case 'I':
        return 20;
    default:
        return -1;
    }
}

// With exactly three characters and all three letters present there is no room for a repeat: "DDI"
// fails because it lacks O.
bool IsPermutation(const QString& blocks) {
    return blocks.size() == 3 && blocks.contains(QLatin1Char('D')) && blocks.contains(QLatin1Char('I')) &&
           blocks.contains(QLatin1Char('O'));
}

} // namespace

// ---------------------------------------------------------------------------- the text

bool TPropertiesOrdering::IsValid(const QString& text) {
    // The length is tested first, so the indexes 0 and 4 are read only when they exist.
    return text.size() == 5 && (text[0] == QLatin1Char('A') || text[0] == QLatin1Char('U')) &&
           IsPermutation(text.mid(1, 3)) && (text[4] == QLatin1Char('+') || text[4] == QLatin1Char('-'));
}

// Each part is judged alone, so one bad part does not cost the others. "UDDO-" keeps U and '-' but
// takes "IOD" for its blocks, since "DDO" lacks I; an empty text gives the whole default.
TPropertiesOrdering TPropertiesOrdering::Read(const QString& text) {
    TPropertiesOrdering o;
    const QString fallback = kDefaultText;
    // A text too short for a position yields a null QChar, which matches neither letter and so
    // falls to the default.
    const QChar type = text.size() > 0 ? text[0] : QChar();
    o.Alphabetical = type == QLatin1Char('U') ? false : true;
    const QString blocks = text.mid(1, 3);
    o.Blocks = IsPermutation(blocks) ? blocks : fallback.mid(1, 3);
    const QChar tmpl = text.size() > 4 ? text[4] : QChar();
    o.ByTemplate = tmpl == QLatin1Char('-') ? false : true;
    return o;
}

// The result passes IsValid as long as Blocks is a permutation; Read ensures that and Move only
// swaps two of its letters.
QString TPropertiesOrdering::Text() const {
    return QString(Alphabetical ? QLatin1Char('A') : QLatin1Char('U')) + Blocks +
           (ByTemplate ? QLatin1Char('+') : QLatin1Char('-'));
}

// ---------------------------------------------------------------------------- the dialog

TfrmOrderingProperties::TfrmOrderingProperties(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmOrderingProperties"));
    setWindowTitle(QStringLiteral("Сортировка свойств объектов"));
    SetHelpContext(610);
    auto* root = new QVBoxLayout(this);

    auto* rgType = new QGroupBox(QStringLiteral("Тип сортировки"), this);
    rgType->setObjectName(QStringLiteral("rgType"));
    auto* typeLayout = new QVBoxLayout(rgType);
    rbAlphabetical = new QRadioButton(QStringLiteral("По алфавиту"), rgType);
    rbAlphabetical->setObjectName(QStringLiteral("rbAlphabetical"));
    rbUser = new QRadioButton(QStringLiteral("Определяется пользователем"), rgType);
    rbUser->setObjectName(QStringLiteral("rbUser"));
    typeLayout->addWidget(rbAlphabetical);
    typeLayout->addWidget(rbUser);
    root->addWidget(rgType);
    // The two radio buttons share a parent and exclude each other, so a click on either one
    // toggles this one: a single connection covers both directions and runs TypeChosen once per
    // change.
    connect(rbAlphabetical, &QRadioButton::toggled, this, [this] { TypeChosen(); });

    pnUserSettings = new QWidget(this);
    pnUserSettings->setObjectName(QStringLiteral("pnUserSettings"));
    auto* userLayout = new QVBoxLayout(pnUserSettings);
    userLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(pnUserSettings);
    userLayout->addWidget(bar);
    tlBlocks = new QTreeWidget(pnUserSettings);
    tlBlocks->setObjectName(QStringLiteral("tlBlocks"));
    tlBlocks->setColumnCount(2);
    tlBlocks->setColumnHidden(0, true); // the block letter
    tlBlocks->setHeaderHidden(true);
    tlBlocks->setRootIsDecorated(false);
    tlBlocks->setContextMenuPolicy(Qt::ActionsContextMenu);
    userLayout->addWidget(tlBlocks);
    root->addWidget(pnUserSettings, 1);

    auto action = [this](const char* name, const QString& caption, const QKeySequence& key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    ActionUp = action("ActionUp", QStringLiteral("На позицию вверх"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    ActionDown =
        action("ActionDown", QStringLiteral("На позицию вниз"), QKeySequence(Qt::CTRL | Qt::Key_Down));
    ActionByTemplate =
        action("ActionByTemplate", QStringLiteral("По шаблону"), QKeySequence(Qt::ALT | Qt::Key_T));
    ActionByTemplate->setCheckable(true);
    ConnectGuarded(ActionUp, &QAction::triggered, this, [this] { Move(-1); });
    ConnectGuarded(ActionDown, &QAction::triggered, this, [this] { Move(1); });
    bar->addAction(ActionUp);
    bar->addAction(ActionDown);
    bar->addAction(ActionByTemplate);
    tlBlocks->addAction(ActionDown);
    tlBlocks->addAction(ActionUp);
    tlBlocks->addAction(ActionByTemplate);
    // Clearing and refilling the list also changes the current item, so UpdateActions can run in
    // the middle of FillRows and must cope with having no current row.
    connect(tlBlocks, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });

    const std::vector<QPushButton*> buttons = AddButtonRow(root, this,
                                                           {{"btnOK", QStringLiteral("O&K")},
                                                            {"btnHelp", QStringLiteral("С&правка")},
                                                            {"btnCancel", QStringLiteral("О&тмена")}});
    QPushButton *btnOK = buttons[0], *btnHelp = buttons[1], *btnCancel = buttons[2];
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { Accept(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
}

// Without a configuration the empty text is read, so the dialog opens with the default ordering
// and Accept has nowhere to write it.
void TfrmOrderingProperties::SetUserConfig(TUserConfig* config) {
    config_ = config;
    ordering_ = TPropertiesOrdering::Read(config ? config->GetSortProperties() : QString());
    ActionByTemplate->setChecked(ordering_.ByTemplate);
    // Signals are held back so that this first setting does not run TypeChosen, which would move
    // the focus to the list. The panel's visibility and the rows are therefore set by hand below.
    rbAlphabetical->blockSignals(true);
    (ordering_.Alphabetical ? rbAlphabetical : rbUser)->setChecked(true);
    rbAlphabetical->blockSignals(false);
    pnUserSettings->setVisible(!ordering_.Alphabetical);
    FillRows(0);
}

// The argument is the row to make current after the rebuild. An index without a row leaves nothing
// selected, and UpdateActions then disables both moves.
void TfrmOrderingProperties::FillRows(int focused) {
    tlBlocks->clear();
    const TImageList* pictures = dmCommonUtils() ? dmCommonUtils()->ImageList : nullptr;
    for (const QChar letter : ordering_.Blocks) {
        auto* row = new QTreeWidgetItem(tlBlocks, {QString(letter), BlockCaption(letter)});
        const int picture = BlockPicture(letter);
        if (pictures && picture >= 0 && picture < pictures->Count())
            row->setIcon(1, pictures->Icon(picture));
    }
    if (QTreeWidgetItem* row = tlBlocks->topLevelItem(focused))
        tlBlocks->setCurrentItem(row);
    UpdateActions();
}

QString TfrmOrderingProperties::ShownBlocks() const {
    QString letters;
    for (int i = 0; i < tlBlocks->topLevelItemCount(); ++i)
        letters += tlBlocks->topLevelItem(i)->text(0);
    return letters;
}

// Row -1 stands for no current item. The pattern action is hidden rather than disabled outside the
// D row, because it concerns that block alone.
void TfrmOrderingProperties::UpdateActions() {
    const int row = tlBlocks->currentItem() ? tlBlocks->indexOfTopLevelItem(tlBlocks->currentItem()) : -1;
    if (row < 0) {
        ActionUp->setEnabled(false);
        ActionDown->setEnabled(false);
        ActionByTemplate->setVisible(false);
        return;
    }
    ActionUp->setEnabled(row > 0);
    // Blocks always has three letters, so 2 is the last row; Move relies on the same bound.
    ActionDown->setEnabled(row < 2);
    ActionByTemplate->setVisible(tlBlocks->currentItem()->text(0) == QStringLiteral("D"));
}

// Runs on a switch in either direction. Going alphabetical only hides the panel: the block order
// stays in ordering_, is still written by Accept and is shown again when the user switches back.
void TfrmOrderingProperties::TypeChosen() {
    ordering_.Alphabetical = rbAlphabetical->isChecked();
    pnUserSettings->setVisible(!ordering_.Alphabetical);
    if (!ordering_.Alphabetical) {
        tlBlocks->setFocus();
        FillRows(0);
    }
}

// Swaps two letters of the order and rebuilds the rows with the moved block selected, so a
// repeated key press carries the same block on. With "IOD" and row 2, a delta of -1 gives "IDO"
// and selects row 1.
void TfrmOrderingProperties::Move(int delta) {
    const int row = tlBlocks->currentItem() ? tlBlocks->indexOfTopLevelItem(tlBlocks->currentItem()) : -1;
    const int other = row + delta;
    // The row is tested as well as the target: with no selection, -1 plus 1 would give the valid
    // target 0.
    if (row < 0 || other < 0 || other > 2)
        return;
    std::swap(ordering_.Blocks[row], ordering_.Blocks[other]);
    FillRows(other);
}

void TfrmOrderingProperties::Accept() {
    ordering_.Alphabetical = rbAlphabetical->isChecked();
    // The pattern flag lives only in the action's check mark while the dialog is open, so it is
    // collected here before the text is built.
    ordering_.ByTemplate = ActionByTemplate->isChecked();
    if (config_)
        config_->SetSortProperties(ordering_.Text());
    accept();
}

void ShowOrderingProperties(TUserConfig* config) {
    TfrmOrderingProperties dialog;
    dialog.SetUserConfig(config);
    dialog.ShowModal();
}
