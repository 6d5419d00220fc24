/*
 * Builds an HTML report about one catalogue object and opens it, first asking which sections to
 * include when the object's class has a page here. ShowHtmlReport sets TreeParent, calls Prepare
 * to pick and fill the page, then runs the window or goes straight to MakeReport. MakeReport loads
 * the stylesheet, draws a sortament instance's designation in the stylesheet's cell look, gathers
 * the section bits, builds the XML, transforms it and writes the page to a file. Object,
 * TreeParent, ShowDialog, Sections and page_ carry the state between these steps, so Prepare has
 * to run before CheckedSections and MakeReport.
 */
#include "Client/automation/UHtmlReport.h"

#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/ReportsFolder.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/XMLElement.h"
#include "Client/base/XSLTransform.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "Client/ui/ObjectReport.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/sql/SqlEngine.h"
#include "platform/system/SpecialFolders.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// One check box of a page. The tag finds the box again when its count is shown; the section is the
// bit it adds to the report.
struct TItemDef {
    // Source text in UTF-8; it goes through LocalizeString when the box is made, not here.
    const char* Caption;
    // Unique within its page but not across pages: 2 is the description of a material and the
    // properties of a sortament instance.
    int Tag;
    TReportSections Section;
};

// The items of the six pages in display order: caption, tag, section.
const std::vector<TItemDef>& PageItems(int page) {
    // Built once, at the first call, and indexed by the page constants of TfrmHtmlReport, so the
    // order of the lists must follow those constants. The index is not checked: page must lie in
    // 0..PageCount-1.
    static const std::vector<TItemDef> pages[TfrmHtmlReport::PageCount] = {
        {{"Входит в группу", 9, rsObjectPath},
         {"Наименование", 1, rsName},
         {"Документ", 4, rsGostName},
         {"Описание", 2, rsDescription},
         {"Заменители", 6, rsSubstitutes},
         {"Код", 5, rsCode},
         {"Применяемость", 8, rsAbility},
         {"Свойства", 3, rsAttributes},
         {"Компоненты", 7, rsComposites}},
        {{"Входит в группу", 9, rsObjectPath},
         {"Наименование", 1, rsName},
         {"Документ", 4, rsGostName},
         {"Форма", 5, rsShape},
         {"Обработка", 6, rsProcessing},
         {"Описание", 2, rsDescription},
         {"Типоразмеры", 7, rsTypedSizes},
         {"Изготавливается из...", 8, rsManufacture},
         {"Свойства", 3, rsAttributes}},
        {{"Обозначение", 10, rsName},
         {"Наименование", 1, rsTitle},
         {"Описание", 2, rsDescription},
         {"Местоположение", 4, rsUrl},
         {"Документ на..", 5, rsGostOn},
         {"Материалы", 6, rsGostVodudorud},
         {"Сортаменты", 7, rsGostSortaments},
         {"Экземпляры сортамента", 8, rsGostSortamentExs},
         {"Свойства", 3, rsAttributes}},
        {{"Обозначение", 1, rsName},
         {"Код", 3, rsCode},
         {"Статус", 8, rsAbility},
         {"Документ на ТУ", 10, rsGostTU},
         {"Материал", 4, rsMaterial},
         {"Сортамент", 9, rsSortament},
         {"Форма", 5, rsShape},
         {"Обработка", 6, rsProcessing},
         {"Типоразмер", 7, rsTypedSizes},
         {"Свойства", 2, rsAttributes}},
        {{"Входит в группу", 4, rsObjectPath},
         {"Наименование", 1, rsName},
         {"Описание", 2, rsDescription},
         {"Свойства", 3, rsAttributes}},
        {{"Входит в группу", 5, rsObjectPath},
         {"Наименование", 1, rsName},
         {"Код", 2, rsCode},
         {"Тип", 3, rsPropDefType},
         {"Описание", 4, rsDescription}},
    };
    return pages[page];
}

// Runs parallel to the lists in PageItems and to kPageCaptions; a new page needs an entry at the
// same index in all three.
const char* const kPageNames[TfrmHtmlReport::PageCount] = {"tsMaterial",    "tsSortament", "tsDocument",
                                                           "tsSortamentEx", "tsSimple",    "tsPropDef"};
const char* const kPageCaptions[TfrmHtmlReport::PageCount] = {
    "Материал", "Сортамент", "Документ", "Экземпляр сортамента", "Простая", "Свойства"};

constexpr int kHelpContext = 825;
// The tag of the sixth item of the property definition page, which PreparePropDefPage adds at run
// time; 1 to 5 are taken by the fixed items.
constexpr int kPropDefValuesTag = 6;

// The page for the object's class, or -1 when no page fits, which includes a null object. The
// first match wins, so an object that passes several tests gets the page of the earliest one; keep
// the specific classes ahead of the general ones.
int PageOf(osys::Object* object) {
    if (dynamic_cast<TMaterial*>(object))
        return TfrmHtmlReport::pgMaterial;
    if (dynamic_cast<TSortament*>(object))
        return TfrmHtmlReport::pgSortament;
    if (dynamic_cast<TGOST*>(object))
        return TfrmHtmlReport::pgDocument;
    if (dynamic_cast<TSortamentEx*>(object))
        return TfrmHtmlReport::pgSortamentEx;
    if (dynamic_cast<TAbsTreeNode*>(object) || dynamic_cast<TSortamentMember*>(object) ||
        dynamic_cast<TSupplier*>(object))
        return TfrmHtmlReport::pgSimple;
    if (dynamic_cast<TPropDef*>(object))
        return TfrmHtmlReport::pgPropDef;
    return -1;
}

// Null for a null object and also when the object space's evaluator is of another kind; SizeOf and
// TextOf then answer 0 and an empty text.
osys::ocl::Evaluator* EvaluatorOf(osys::Object* object) {
    return object ? dynamic_cast<osys::ocl::Evaluator*>(object->space().derivationEvaluator()) : nullptr;
}

// The size of a list the object reaches; 0 when the object has no such list. A read the database
// turned down is no empty list: it goes up to the command that opens the report.
int SizeOf(osys::Object* object, const char* expression) {
    osys::ocl::Evaluator* ocl = EvaluatorOf(object);
    if (!ocl)
        return 0;
    try {
        return ocl->evaluate(QString::fromLatin1(expression), object).objects().count();
    } catch (const std::exception& e) {
        if (IsReadFailure(e))
            throw;
        return 0;
    }
}

// The value of an expression on the object, as text. It follows the same failure rule as SizeOf.
QString TextOf(osys::Object* object, const char* expression) {
    osys::ocl::Evaluator* ocl = EvaluatorOf(object);
    if (!ocl)
        return {};
    try {
        return ocl->text(ocl->evaluate(QString::fromLatin1(expression), object).value());
    } catch (const std::exception& e) {
        // An expression the object's class does not have leaves the text empty; a read the database
        // turned down is no empty text in the report.
        if (IsReadFailure(e))
            throw;
        return {};
    }
}

// A CSS colour "#RRGGBB" (or a number) as a colour; invalid when it is no number.
QColor ColourOf(QString value) {
    value = value.trimmed();
    // toUInt with base 0 takes the base from the prefix, so "#FFCC00" becomes "0xFFCC00" and is
    // read as hexadecimal, 16763904. A plain "255" is read as decimal and gives pure blue. A
    // colour name such as "red" fails to convert, and the caller puts in its default.
    value.replace(QLatin1Char('#'), QLatin1String("0x"));
    bool ok = false;
    const uint rgb = value.toUInt(&ok, 0);
    // The mask keeps the 24 bits of red, green and blue.
    return ok ? QColor::fromRgb(QRgb(rgb & 0xFFFFFF)) : QColor();
}

// The first direct child element that matches. Text and comment nodes are skipped, so indentation
// in the stylesheet does no harm. A null parent gives null, which lets ReadCellStyle chain its
// lookups and test just the last result.
xmlNodePtr ChildElement(xmlNodePtr parent, const std::function<bool(xmlNodePtr)>& matches) {
    for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && matches(n))
            return n;
    return nullptr;
}

// The name with its prefix as written in the document, for example "xsl:template"; the namespace
// address is not compared.
QString QualifiedName(xmlNodePtr node) {
    QString name = QString::fromUtf8(reinterpret_cast<const char*>(node->name));
    if (node->ns && node->ns->prefix)
        name = QString::fromUtf8(reinterpret_cast<const char*>(node->ns->prefix)) + QLatin1Char(':') + name;
    return name;
}

bool NamedIgnoringCase(xmlNodePtr node, const char* name) {
    return QString::fromUtf8(reinterpret_cast<const char*>(node->name))
               .compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- the stylesheet -------------------------------------------------------------------------------

QByteArray BuiltInObjectInfoStylesheet() {
    // Registers the compiled-in resources explicitly, since a linker may drop their automatic
    // registration from a static library. The macro cannot be used inside a namespace, so this
    // function has to stay outside one.
    Q_INIT_RESOURCE(Reports);
    QFile file(QStringLiteral(":/Client/automation/ObjectInfo.xsl"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stylesheet in the Utils folder beside the program takes precedence over the built-in one, so
// the report's look can be changed without a rebuild. Both names are looked up ignoring case,
// which matters on file systems that tell cases apart.
TXMLDocumentPtr LoadObjectInfoStylesheet() {
    const QString utils =
        platform::findFileIgnoringCase(QCoreApplication::applicationDirPath(), QStringLiteral("Utils"));
    const QString path =
        utils.isEmpty() ? QString() : platform::findFileIgnoringCase(utils, QStringLiteral("ObjectInfo.xsl"));
    if (!path.isEmpty()) {
        // Failing to open, being too large and being malformed all end as EXMLError here, so each
        // is logged and leads to the built-in stylesheet instead of stopping the report.
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw EXMLError(file.errorString());
            // Checked before readAll, so an oversized file is not pulled into memory.
            if (file.size() > MaxReportInputBytes)
                throw EXMLError(QStringLiteral("larger than %1 bytes").arg(MaxReportInputBytes));
            return LoadXMLDocument(QString::fromUtf8(file.readAll()));
        } catch (const EXMLError& e) {
            qInfo().noquote() << QStringLiteral("ObjectInfo.xsl: %1: %2; the built-in stylesheet is used")
                                     .arg(path, e.Text());
        }
    }
    // Outside the try: if the built-in stylesheet cannot be loaded either, the error goes to the
    // caller.
    return LoadXMLDocument(QString::fromUtf8(BuiltInObjectInfoStylesheet()));
}

// Reads the look of the "Cell" CSS class from the style element in the head of the first
// template's page, so that a picture can match the table cells around it. Whatever is missing on
// the way leaves the defaults of TCellStyle.
TCellStyle ReadCellStyle(const xmlDoc* stylesheet) {
    TCellStyle style;
    xmlNodePtr root = stylesheet ? xmlDocGetRootElement(const_cast<xmlDoc*>(stylesheet)) : nullptr;
    xmlNodePtr node =
        ChildElement(root, [](xmlNodePtr n) { return QualifiedName(n) == QLatin1String("xsl:template"); });
    // The page element: "xhtml" in the older stylesheets, "html" in ours.
    node = ChildElement(
        node, [](xmlNodePtr n) { return NamedIgnoringCase(n, "xhtml") || NamedIgnoringCase(n, "html"); });
    node = ChildElement(node, [](xmlNodePtr n) { return NamedIgnoringCase(n, "head"); });
    node = ChildElement(node, [](xmlNodePtr n) { return NamedIgnoringCase(n, "style"); });
    if (!node)
        return style;
    // The lines are trimmed and joined first, so a rule spread over several lines is searched as
    // one string.
    const QString xml = XMLNodeMarkup(node->doc, node);
    QString joined;
    for (const QString& line : xml.split(QLatin1Char('\n')))
        joined += line.trimmed();
    // Class rules start with a dot, so each piece begins with a class name: ".Cell {color:#000}"
    // gives "Cell {color:#000}".
    for (const QString& piece : joined.split(QLatin1Char('.'))) {
        if (!piece.toUpper().contains(QLatin1String("CELL")))
            continue;
        const int open = piece.indexOf(QLatin1Char('{'));
        // The first piece that mentions "cell" decides. If its selector is something other than
        // "Cell", the search ends with the defaults.
        if (open < 0 || piece.left(open).trimmed().compare(QLatin1String("Cell"), Qt::CaseInsensitive) != 0)
            break;
        const int close = piece.indexOf(QLatin1Char('}'), open);
        // The text between the braces. In "Cell {color:#000}" open is 5 and close is 16, so 10
        // characters are taken from position 6. Without a closing brace the length is -1 and the
        // rest of the piece is taken.
        const QString declarations = piece.mid(open + 1, close < 0 ? -1 : close - open - 1);
        for (const QString& declaration : declarations.split(QLatin1Char(';'))) {
            const int colon = declaration.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString name = declaration.left(colon).trimmed().toLower();
            const QString value = declaration.mid(colon + 1).trimmed();
            if (name == QLatin1String("font-size")) {
                // "12pt" becomes "12PT", is cut to "12" and gives 12. A size that is no whole
                // number after the cut, such as "12px", gives 0, and WriteInstancePicture then
                // keeps the default font size.
                QString number = value.toUpper();
                const int pt = number.indexOf(QLatin1String("PT"));
                if (pt >= 0)
                    number.truncate(pt);
                bool ok = false;
                const int size = number.trimmed().toInt(&ok);
                style.Size = ok ? size : 0;
            } else if (name == QLatin1String("font-weight") || name == QLatin1String("font-style")) {
                // Both properties share one test because their values do not overlap; "normal"
                // matches neither branch and changes nothing.
                const QString v = value.toLower();
                if (v == QLatin1String("bold"))
                    style.Bold = true;
                else if (v == QLatin1String("italic") || v == QLatin1String("oblique"))
                    style.Italic = true;
            } else if (name == QLatin1String("background")) {
                const QColor c = ColourOf(value);
                style.Background = c.isValid() ? c : QColor(Qt::white);
            } else if (name == QLatin1String("color")) {
                const QColor c = ColourOf(value);
                style.Color = c.isValid() ? c : QColor(Qt::black);
            }
        }
        break;
    }
    return style;
}

// ---- the window -----------------------------------------------------------------------------------

TfrmHtmlReport::TfrmHtmlReport(QWidget* parent)
    : TManagedForm(parent), edHeader(new QLineEdit(this)), pcPages(new QTabWidget(this)),
      btnHelp(new QPushButton(this)), btnOk(new QPushButton(this)), btnCancel(new QPushButton(this)),
      actOK(new QAction(this)), actCancel(new QAction(this)) {
    setObjectName(QStringLiteral("frmHtmlReport"));
    setWindowTitle(LocalizeString(QStringLiteral("Информация, включаемая в отчет")));
    SetHelpContext(kHelpContext);
    auto* layout = new QVBoxLayout(this);
    auto* headerLabel = new QLabel(LocalizeString(QStringLiteral("Заголовок отчета")), this);
    headerLabel->setBuddy(edHeader);
    edHeader->setObjectName(QStringLiteral("edHeader"));
    layout->addWidget(headerLabel);
    layout->addWidget(edHeader);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    // The pages are chosen by the object's kind, never by the user: no tabs, and Tab skips them.
    pcPages->tabBar()->hide();
    pcPages->tabBar()->setFocusPolicy(Qt::NoFocus);
    for (int page = 0; page < PageCount; ++page) {
        auto* sheet = new QWidget(pcPages);
        sheet->setObjectName(QString::fromLatin1(kPageNames[page]));
        auto* group = new QGroupBox(LocalizeString(QStringLiteral("Разделы")), sheet);
        group->setObjectName(QStringLiteral("cgSections%1").arg(page));
        // Gives the group its layout; AddItem reaches it through Groups[page]->layout(), so this
        // and the assignment to Groups must come before the item loop.
        new QVBoxLayout(group);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->addWidget(group);
        Groups[page] = group;
        for (const TItemDef& item : PageItems(page))
            AddItem(page, LocalizeString(QString::fromUtf8(item.Caption)), item.Tag, item.Section);
        pcPages->addTab(sheet, LocalizeString(QString::fromUtf8(kPageCaptions[page])));
    }
    layout->addWidget(pcPages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setText(LocalizeString(QStringLiteral("С&правка")));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setText(LocalizeString(QStringLiteral("O&K")));
    btnOk->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setText(LocalizeString(QStringLiteral("О&тмена")));
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    actOK->setText(btnOk->text());
    actCancel->setText(btnCancel->text());
    // An empty result means the report failed and the user has been told. The window then stays
    // open with its choices, ready for another try.
    ConnectGuarded(actOK, &QAction::triggered, this, [this] {
        if (!MakeReport().isEmpty())
            accept();
    });
    ConnectGuarded(actCancel, &QAction::triggered, this, &QDialog::reject);
    // The buttons trigger the actions, so the work is attached in one place however the command is
    // given.
    ConnectGuarded(btnOk, &QPushButton::clicked, actOK, &QAction::trigger);
    ConnectGuarded(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(kHelpContext); });
}

// Appends a checked-by-Prepare item to the page's group and to items_. The group owns the box;
// items_ just points to it. PreparePropDefPage relies on the new item being the last in the
// vector.
QCheckBox* TfrmHtmlReport::AddItem(int page, const QString& caption, int tag, TReportSections section) {
    auto* item = new QCheckBox(caption, Groups[page]);
    item->setProperty("tag", tag);
    // The bare caption is kept beside the visible text, because Count replaces the text with one
    // that has a number in it.
    item->setProperty("caption", caption);
    item->setProperty("section", QVariant::fromValue<quint64>(section));
    Groups[page]->layout()->addWidget(item);
    items_[size_t(page)].push_back(item);
    return item;
}

// Shows a count after the caption, for example "Свойства (3)". The text is rebuilt from the stored
// caption, so counting again replaces the number instead of adding a second one. A tag the page
// does not have changes nothing.
void TfrmHtmlReport::Count(int page, int tag, int count) {
    for (QCheckBox* item : items_[size_t(page)])
        if (item->property("tag").toInt() == tag)
            item->setText(QStringLiteral("%1 (%2)").arg(item->property("caption").toString()).arg(count));
}

// Adds the sixth item, whose caption and presence depend on the definition's type: the measured
// entity for type 0, the list of values for types 1 and 4.
void TfrmHtmlReport::PreparePropDefPage(osys::Object* definition) {
    auto& items = items_[size_t(pgPropDef)];
    // Five fixed items mean the sixth has not been added yet; with any other number the page is
    // left as it is.
    if (items.size() != 5)
        return;
    // Text that is empty or no number turns into 0, so such a definition is treated as type 0.
    const int type = TextOf(definition, "propType").toInt();
    // A caption is enough to prove the entity exists; the list is counted just when the caption is
    // empty.
    const bool hasEntity = !TextOf(definition, "measurementEntity.caption").isEmpty() ||
                           SizeOf(definition, "measurementEntity") > 0;
    if (type == 0 && !hasEntity)
        return;
    QCheckBox* item = AddItem(pgPropDef, QString(), kPropDefValuesTag, rsPropDefValues);
    item->setChecked(true);
    if (type == 0) {
        item->setText(LocalizeString(QStringLiteral("Измеряемая сущность")));
    } else if (type == 1 || type == 4) {
        const QString caption = LocalizeString(QStringLiteral("Значения свойства"));
        item->setProperty("caption", caption);
        item->setText(QStringLiteral("%1 (%2)").arg(caption).arg(SizeOf(definition, "items")));
    } else {
        // Other types have nothing to list: the item goes again.
        items.pop_back();
        delete item;
    }
}

// Binds the form to an object, shows the page of its class with the fixed items checked, and fills
// in the counts. It reads the database, and a refused read leaves through the caller.
void TfrmHtmlReport::Prepare(osys::Object* object) {
    Object = object;
    Sections = 0;
    page_ = PageOf(object);
    if (page_ < 0) {
        // With no page there is nothing to choose; ShowHtmlReport skips the window and MakeReport
        // asks for AllReportSections.
        ShowDialog = false;
        return;
    }
    ShowDialog = true;
    for (int page = 0; page < PageCount; ++page)
        pcPages->setTabVisible(page, page == page_);
    pcPages->setCurrentIndex(page_);
    for (QCheckBox* item : items_[size_t(page_)]) {
        item->setEnabled(true);
        item->setChecked(true);
    }
    // The property list is read just for classes that can have properties; others show 0.
    const bool properties = dynamic_cast<TPropHavingObject*>(object) != nullptr;
    const int propertyCount = properties ? SizeOf(object, "inhPropValue") : 0;
    switch (page_) {
    case pgMaterial:
        Count(page_, 3, propertyCount);
        Count(page_, 6, SizeOf(object, "substitutes"));
        Count(page_, 7, SizeOf(object, "compositeMembersAll"));
        break;
    case pgSortament:
        Count(page_, 3, propertyCount);
        Count(page_, 7, SizeOf(object, "typoSizeValue"));
        Count(page_, 8, SizeOf(object, "material"));
        break;
    case pgDocument:
        Count(page_, 3, propertyCount);
        Count(page_, 6, SizeOf(object, "gost_Mat.material"));
        Count(page_, 7, SizeOf(object, "gost_Sort.sortament"));
        Count(page_, 8, SizeOf(object, "gost_TU.sortamentEx"));
        break;
    case pgSortamentEx:
        // Tag 2 is the properties item on this page; the other pages that count properties use 3.
        Count(page_, 2, propertyCount);
        break;
    case pgSimple:
        Count(page_, 3, propertyCount);
        break;
    case pgPropDef:
        PreparePropDefPage(object);
        break;
    }
}

// Proposes a header from the object's name. It runs when the window is shown, so a report made
// without the window has an empty header.
void TfrmHtmlReport::showEvent(QShowEvent* event) {
    TManagedForm::showEvent(event);
    if (dynamic_cast<TNameAbleObject*>(Object))
        edHeader->setText(LocalizeString(QStringLiteral("Объект: \"%1\"")).arg(TextOf(Object, "reallyName")));
}

// Joins the bits of the checked items of the current page. With just the name and the description
// of a material checked, 0x8000 and 0x4000 give 0xC000.
TReportSections TfrmHtmlReport::CheckedSections() const {
    TReportSections sections = 0;
    if (page_ < 0)
        return sections;
    for (QCheckBox* item : items_[size_t(page_)])
        if (item->isChecked() && item->isEnabled())
            sections |= item->property("section").value<quint64>();
    return sections;
}

namespace {

// The instance's designation in the look of the page's cells, as a picture file; empty when none
// could be made.
QString WriteInstancePicture(TSortamentEx* instance, const xmlDoc* stylesheet) {
    try {
        const TCellStyle style = ReadCellStyle(stylesheet);
        QFont font;
        if (style.Size > 0)
            font.setPointSize(style.Size);
        font.setBold(style.Bold);
        font.setItalic(style.Italic);
        // The instance's own look is saved, replaced for the drawing and put back. The replacement
        // font is a local variable, so leaving its address in the instance would leave a dangling
        // pointer after the return.
        const QFont* oldFont = instance->Font;
        const QColor oldBackground = instance->BackGround;
        instance->Font = &font;
        instance->BackGround = style.Background;
        QImage image;
        std::exception_ptr unread; // thrown once the instance has its own look back
        // Nothing may leave this block before the look is restored. A database error is kept for
        // later; another failure leaves the image null, which ends below in an empty name.
        try {
            image = BuildDesignationBitmap(instance, style.Color);
        } catch (const platform::sql::SqlError&) {
            unread = std::current_exception();
        } catch (...) {
        }
        instance->Font = oldFont;
        instance->BackGround = oldBackground;
        if (unread)
            std::rethrow_exception(unread);
        if (image.isNull())
            return {};
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "BMP"))
            return {};
        return WriteReportFile(QStringLiteral(".bmp"), bytes);
    } catch (const platform::sql::SqlError&) {
        throw; // a read the database turned down ends the report, told by its command
    } catch (...) {
        return {}; // the report goes on without the picture
    }
}

} // namespace

// Makes the report and returns the path of the page, or an empty string after showing the error.
// No exception from building the report gets out, so the OK action can rely on the result alone.
QString TfrmHtmlReport::MakeReport() {
    // Declared outside the try so that the picture can be removed if a later step fails.
    QString picture;
    try {
        ReportsFolder();
        // Loaded before the picture, which takes its font and colours from it, and used again for
        // the transformation.
        const TXMLDocumentPtr stylesheet = LoadObjectInfoStylesheet();
        if (auto* instance = dynamic_cast<TSortamentEx*>(Object))
            picture = WriteInstancePicture(instance, stylesheet.get());
        Sections = ShowDialog ? CheckedSections() : AllReportSections;
        const QString header = edHeader->text();
        QString xml;
        try {
            xml = BuildObjectInfoXML(Object, TreeParent, header, picture, Sections);
        } catch (const std::exception&) {
            // A failure with a tree parent is tried once more without it, so the object is
            // reported as itself rather than as the other half of a pair. With no tree parent the
            // first error stands.
            if (!TreeParent)
                throw;
            xml = BuildObjectInfoXML(Object, nullptr, header, picture, Sections);
        }
        // The builder answers an object of a kind it does not know with an empty text; here that
        // becomes a message to the user.
        if (xml.isEmpty())
            throw EXMLError(LocalizeString("Для объектов этого вида отчет не составляется."));
        const TXMLDocumentPtr data = LoadXMLDocument(xml);
        const QByteArray html = TransformXML(data.get(), stylesheet.get());
        QString error;
        const QString page = WriteReportFile(QStringLiteral(".html"), html, &error);
        if (page.isEmpty())
            throw EXMLError(error);
        try {
            DialogService().ExecuteFile(page);
        } catch (const EShellExecuteError& e) {
            // The page is written: it stays for the user to open another way.
            ShowError(e.Text());
        }
        // Reached even if the page could not be opened, so the window closes and the picture the
        // page may refer to is kept.
        return page;
    } catch (const EXMLError& e) {
        ShowError(e.Text());
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    } catch (...) {
        ShowError(LocalizeString("Не удается составить отчет."));
    }
    // No page will use the picture now, so it does not stay behind in the reports folder.
    if (!picture.isEmpty())
        QFile::remove(picture);
    return {};
}

// Does nothing for a null object. The form lives on the stack, so its choices end with the call.
void ShowHtmlReport(osys::Object* object, osys::Object* treeParent) {
    if (!object)
        return;
    TfrmHtmlReport form(qApp ? QApplication::activeWindow() : nullptr);
    // Set before the report is made, because BuildObjectInfoXML uses it to decide which half of a
    // sortament-material pair to describe.
    form.TreeParent = treeParent;
    form.Prepare(object);
    if (form.ShowDialog)
        form.ShowModal();
    else
        form.MakeReport();
}

void RegisterHtmlReport() {
    // The opener receives just the object, so the tree parent takes the default value from the
    // declaration.
    SetObjectReportOpener([](osys::Object* object) { ShowHtmlReport(object); });
}
