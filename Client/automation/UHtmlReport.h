#pragma once

#include "Client/automation/ObjectInfo.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/XMLElement.h"

#include <QColor>
#include <QFont>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// The look of the stylesheet's class "Cell": what the instance's designation picture is drawn in.
struct TCellStyle {
    int Size = 8;
    QColor Color = Qt::black;
    bool Bold = false;
    bool Italic = false;
    QColor Background = Qt::white;
};

// Reads the class "Cell" of the style block of the stylesheet's first template; the defaults for what
// it does not declare or cannot be read.
TCellStyle ReadCellStyle(const xmlDoc* stylesheet);

// The stylesheet of the object report: "Utils/ObjectInfo.xsl" beside the executable when it exists and
// can be read, else the program's own copy. A file that cannot be read is traced and passed over.
TXMLDocumentPtr LoadObjectInfoStylesheet();
// The program's own copy of the stylesheet.
QByteArray BuiltInObjectInfoStylesheet();

// The window "Информация, включаемая в отчет": the sections of the object report and its header.
// OK writes the report page into the private reports folder and opens it with the desktop's handler.
class TfrmHtmlReport : public TManagedForm {
    Q_OBJECT
public:
    enum TPage { pgMaterial, pgSortament, pgDocument, pgSortamentEx, pgSimple, pgPropDef, PageCount };

    explicit TfrmHtmlReport(QWidget* parent = nullptr);

    osys::Object* Object = nullptr;
    // The pair's parent in the catalogue tree, when the report is on a sortament-material pair.
    osys::Object* TreeParent = nullptr;
    TReportSections Sections = 0;
    bool ShowDialog = true;

    // Chooses and prepares the page of the object's kind (none: ShowDialog false).
    void Prepare(osys::Object* object);
    // The page shown, -1 for none.
    int CurrentPage() const { return page_; }
    // The items of a page in display order.
    const std::vector<QCheckBox*>& Items(int page) const { return items_[size_t(page)]; }
    // The sections of the checked and enabled items of the page shown.
    TReportSections CheckedSections() const;
    // Writes and opens the report; errors are shown to the user. Answers the page's path, empty when
    // no report was made.
    QString MakeReport();

    QLineEdit* edHeader;
    QTabWidget* pcPages;
    QGroupBox* Groups[PageCount];
    QPushButton* btnHelp;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QAction* actOK;
    QAction* actCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* AddItem(int page, const QString& caption, int tag, TReportSections section);
    void Count(int page, int tag, int count);
    void PreparePropDefPage(osys::Object* definition);

    int page_ = -1;
    std::vector<QCheckBox*> items_[PageCount];
};

// Shows the window for the object (or makes the report at once for kinds without a page).
void ShowHtmlReport(osys::Object* object, osys::Object* treeParent = nullptr);
// Makes the window the opener of ShowObjectReport; the main block calls it once.
void RegisterHtmlReport();
