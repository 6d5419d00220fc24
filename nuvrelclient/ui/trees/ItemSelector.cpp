/*
 * Keeps the selection state behind the catalogue window, makes grey pictures for disabled commands
 * and runs the dialog for adding a favourite. The selector stores a new value before it calls its
 * listener, and drops values that equal the current one, so a listener that sends the same value
 * back causes no loop. The grey forms come from one pixel formula, whose result for black doubles
 * as the mark for transparency. The dialog creates a folder in the content model first and shows
 * it in its tree afterwards.
 */
#include "nuvrelclient/ui/trees/ItemSelector.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/trees/TreesModule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// ---- TItemSelector ----

QString TItemSelector::commaText() const {
    return FSelections.join(',');
}

// The comparison is by text against the sorted, joined list, so "b,a" counts as a change even when
// the selection is already a and b. For "b,,a,b" the stored list becomes a, b, while the listener
// receives the text as it was passed in.
void TItemSelector::SetSelections(QObject* Sender, const QString& SelectionsCommaText) {
    if (FUpdating || SelectionsCommaText == commaText())
        return;
    QStringList items;
    for (const QString& item : SelectionsCommaText.split(','))
        if (!item.isEmpty() && !items.contains(item))
            items.append(item);
    items.sort();
    FSelections = items;
    if (FCallBackOnSelectionChange)
        FCallBackOnSelectionChange(Sender, SelectionsCommaText);
}

// An identifier equal to the current one, or a call between BeginUpdate and EndUpdate, changes
// nothing and calls nobody.
void TItemSelector::SetActiveFolder(QObject* Sender, const QString& AFOID) {
    if (FUpdating || AFOID == FActiveFolderOID)
        return;
    FActiveFolderOID = AFOID;
    if (FCallBackOnFolderChange)
        FCallBackOnFolderChange(Sender, AFOID);
}

void TItemSelector::SetTabSelections(int TabID, const QString& TopNode, const QString& SelectedNode,
                                     bool IsInstantized, const QString& InstantizedNodeLoc) {
    // Tab numbers run from 0 to TabCount - 1, that is 0 to 4; a record for another number is
    // dropped.
    if (TabID < 0 || TabID >= TabCount)
        return;
    fSelectionInTabs[size_t(TabID)] = {TopNode, SelectedNode, IsInstantized, InstantizedNodeLoc};
}

TSelection TItemSelector::GetTabSelections(int index) const {
    return index >= 0 && index < TabCount ? fSelectionInTabs[size_t(index)] : TSelection();
}

// ---- THaldmarkImageList ----

int THaldmarkImageList::GreyLevel(QRgb color) {
    // Integer division gives levels from 96 for black to 223 for white (255 / 2 = 127, plus 96).
    // Colours very near black fall on 96 too: a channel sum of 5 gives 5 / 3 = 1, then 1 / 2 = 0.
    return ((qRed(color) + qGreen(color) + qBlue(color)) / 3) / 2 + 96;
}

QImage THaldmarkImageList::GreyImage(const QImage& image, int width, int height) {
    QImage grey(width, height, QImage::Format_ARGB32);
    // The black ground shows through transparent parts of the picture and around a picture smaller
    // than the given size; these areas then become transparent in the loop below.
    grey.fill(Qt::black);
    {
        // The block ends the painter before the pixels are read and rewritten directly.
        QPainter painter(&grey);
        painter.drawImage(0, 0, image);
    }
    const int transparent = GreyLevel(qRgb(0, 0, 0));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int level = GreyLevel(line[x]);
            // Alpha 0 replaces the level of black; other pixels become opaque grey.
            line[x] = level == transparent ? qRgba(0, 0, 0, 0) : qRgb(level, level, level);
        }
    }
    return grey;
}

QIcon THaldmarkImageList::WithGreyDisabled(const QIcon& icon, const QSize& size) {
    QIcon result;
    // An icon that names no sizes of its own is rendered once at the given size.
    for (const QSize& s : icon.availableSizes().isEmpty() ? QList<QSize>{size} : icon.availableSizes()) {
        const QImage image = icon.pixmap(s).toImage();
        result.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(GreyImage(image, image.width(), image.height())),
                         QIcon::Disabled);
    }
    return result;
}

QIcon THaldmarkImageList::Icon(int index) const {
    const QImage image = Image(index);
    // Without a picture the result is an empty icon, as GreyImage would turn a null picture into a
    // fully transparent one.
    if (image.isNull())
        return {};
    QIcon icon(QPixmap::fromImage(image));
    icon.addPixmap(QPixmap::fromImage(GreyImage(image, Width(), Height())), QIcon::Disabled);
    return icon;
}

THaldmarkImageList THaldmarkImageList::DisabledImages() const {
    THaldmarkImageList list(Width(), Height());
    for (int i = 0; i < Count(); ++i)
        list.Add(GreyImage(Image(i), Width(), Height()));
    return list;
}

// ---- TfrmAddToFav ----

TfrmAddToFav::TfrmAddToFav(QWidget* parent) : QDialog(parent) {
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setMinimumSize(371, 190);
    resize(339, 156);
    EditName = new QLineEdit(this);
    lbAddTo = new QLabel(this);
    TreeComboBox = new QTreeWidget(this);
    TreeComboBox->setHeaderHidden(true);
    TreeComboBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeComboBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeComboBox->setSortingEnabled(true);
    TreeComboBox->sortByColumn(0, Qt::AscendingOrder);
    btnAddFolder = new QPushButton(this);
    btnAdd = new QPushButton(this);
    btnAdd->setDefault(true);
    btnCancel = new QPushButton(this);
    btnHelp = new QPushButton(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddFolder);
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(EditName);
    layout->addWidget(lbAddTo);
    layout->addWidget(TreeComboBox, 1);
    layout->addLayout(buttons);

    connect(btnAddFolder, &QPushButton::clicked, this, [this] { btnAddFolderClick(); });
    // Accepting only closes the dialog; the caller reads the name and the chosen folder from the
    // public widgets.
    connect(btnAdd, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Cancel answers -1, which the caller takes as not OK.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(-1); });
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpRouter().DisplayHelpByContext(21); });
    MarkHelpCommand(btnHelp);
    LocalizeAddToFav();
}

void TfrmAddToFav::LocalizeAddToFav() {
    setWindowTitle(TranslateInterfaceText(QStringLiteral("Добавление в избранное")));
    btnCancel->setText(TranslateInterfaceText(QStringLiteral("Отмена")));
    btnAddFolder->setText(TranslateInterfaceText(QStringLiteral("Создать папку")));
    btnAdd->setText(TranslateInterfaceText(QStringLiteral("Добавить")));
    btnHelp->setText(TranslateInterfaceText(QStringLiteral("Справка")));
    lbAddTo->setText(TranslateInterfaceText(QStringLiteral("Добавить в папку: ")));
}

// Walks the whole tree, nested folders included, and passes over items that carry no node.
QTreeWidgetItem* TfrmAddToFav::FindNodeByOID(const QString& AOID) const {
    for (QTreeWidgetItemIterator it(TreeComboBox); *it; ++it) {
        const TAbstractNode* node = TDMnvTrees::NodeOf(*it);
        if (node && node->OID() == AOID)
            return *it;
    }
    return nullptr;
}

TFavoriteNode* AddFavoriteFolderNode(const QString& name, const QString& parentOID) {
    // The cast gives null both when no node was made and when the node is of another type, so the
    // pictures and the location are set on a real favourites node.
    auto* node = dynamic_cast<TFavoriteNode*>(
        TContent::AddNode(NewGUIDName(), name, -1, nodetype::FavoriteFolder, parentOID));
    if (!node)
        return nullptr;
    node->SetSImage(nodeimage::Folder);
    node->SetBImage(nodeimage::Folder);
    node->SetLocation(QStringLiteral("folder"));
    return node;
}

void TfrmAddToFav::btnAddFolderClick() {
    QTreeWidgetItem* parentItem = TreeComboBox->currentItem();
    const TAbstractNode* parentNode = TDMnvTrees::NodeOf(parentItem);
    // A folder needs a parent with a node, and the input box needs the session from SetSSS;
    // without either the click does nothing.
    if (!parentNode || !fVXSystemState)
        return;
    QString name = TranslateDataText(QStringLiteral("Новая папка"));
    // The first letter of this text is a Latin capital C, as its translations are keyed.
    const QString prompt = TranslateInterfaceText(QStringLiteral("Cоздать папку в папке \"%s\""))
                               .replace(QStringLiteral("%s"), parentItem->text(0));
    // The proposed name goes in and the user's name comes back in the same variable; a refusal
    // leaves before anything is made.
    if (!InputText(prompt, *fVXSystemState, name, TranslateInterfaceText(QStringLiteral("Создание папки"))))
        return;
    TFavoriteNode* node = AddFavoriteFolderNode(name, parentNode->OID());
    if (!node)
        return;
    auto* item = new QTreeWidgetItem(parentItem, QStringList{name});
    // The item must carry its node like the other folders, or FindNodeByOID would miss it and no
    // folder could be made inside it.
    item->setData(0, treerole::Node, QVariant::fromValue<void*>(node));
    item->setIcon(0, DMnvTrees().SmallIcon(nodeimage::Folder));
    // The new folder becomes the current item, so a second click on the button nests the next
    // folder inside it.
    TreeComboBox->setCurrentItem(item);
}
