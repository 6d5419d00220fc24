#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QPushButton;
class QTabWidget;
class QWidget;

// An Outlook-style page bar over a page widget: the page widget's tab bar is hidden and one button
// per page stands in for it. The buttons of the pages up to the active one are stacked above the page
// area, the others below it, so the active page opens under its own button.
//
// The page widget's parent gets a vertical box layout when it has none; the buttons are placed around
// the page widget inside it, and whatever else that layout holds stays where it is.
class TkxPageControlOutLook : public QObject {
    Q_OBJECT
public:
    explicit TkxPageControlOutLook(QObject* parent = nullptr);
    ~TkxPageControlOutLook() override;

    QTabWidget* PageControl() const { return pageControl_; }
    // Makes one button per page ("<name>_Button<index>"), hides the tab bar and shows page 0.
    void SetPageControl(QTabWidget* pageControl);

    // Stacks the buttons of pages 0..p above the page area and the rest below it, and shows page p.
    void ShowPage(QPushButton* button);
    // Button visibility follows the pages (tab visible and page enabled), glyphs the page icons; then
    // the active page is shown again.
    void UpdateButtons();
    void ShowSheet(QWidget* page);
    void ShowPageIndex(int index);
    // The button of a page; nullptr when there is none.
    QPushButton* FindButton(QWidget* page) const;

    const std::vector<QPointer<QPushButton>>& Buttons() const { return buttons_; }

private:
    void RemoveButtons();
    int IndexOfButton(const QPushButton* button) const;

    QPointer<QTabWidget> pageControl_;
    std::vector<QPointer<QPushButton>> buttons_;
};
