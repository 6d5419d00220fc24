/*
 * Replaces the tab bar of a page widget with push buttons that are restacked around the page area
 * when a page is shown through them. SetPageControl builds the buttons from the pages present, and
 * button i stands for tab i from then on. Clicks, ShowSheet, ShowPageIndex and UpdateButtons end
 * in ShowPage, which reorders the parent's layout and then switches the page. The buttons are
 * tracked through guarded pointers that turn null when a button is deleted elsewhere.
 */
#include "Client/ui/kxPageControlOutLook.h"

#include "Client/base/SlotGuard.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

TkxPageControlOutLook::TkxPageControlOutLook(QObject* parent) : QObject(parent) {}

TkxPageControlOutLook::~TkxPageControlOutLook() {
    RemoveButtons();
}

void TkxPageControlOutLook::RemoveButtons() {
    for (const QPointer<QPushButton>& button : buttons_)
        delete button.data();
    buttons_.clear();
}

void TkxPageControlOutLook::SetPageControl(QTabWidget* pageControl) {
    // Giving the same widget again changes nothing, so pages added later get buttons only after a
    // detour through nullptr.
    if (pageControl_ == pageControl)
        return;
    if (pageControl_)
        disconnect(pageControl_, nullptr, this, nullptr);
    RemoveButtons();
    pageControl_ = pageControl;
    if (!pageControl)
        return;
    // The buttons are children of the parent, not of the page widget, and would be left behind
    // when only the page widget goes.
    connect(pageControl, &QObject::destroyed, this, [this] {
        RemoveButtons();
        pageControl_ = nullptr;
    });
    QWidget* host = pageControl->parentWidget();
    if (host && !host->layout()) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(pageControl);
    }
    for (int i = 0; i < pageControl->count(); ++i) {
        auto* button = new QPushButton(host);
        button->setObjectName(QStringLiteral("%1_Button%2").arg(objectName()).arg(i));
        button->setFixedHeight(22);
        button->setText(pageControl->tabText(i));
        button->setFont(pageControl->font());
        button->setVisible(pageControl->isTabVisible(i));
        ConnectGuarded(button, &QPushButton::clicked, this, [this, button] { ShowPage(button); });
        buttons_.push_back(button);
    }
    pageControl->tabBar()->hide();
    pageControl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (pageControl->count() > 0)
        ShowPage(buttons_.front());
}

int TkxPageControlOutLook::IndexOfButton(const QPushButton* button) const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i] == button)
            return int(i);
    return -1;
}

void TkxPageControlOutLook::ShowPage(QPushButton* button) {
    const int page = IndexOfButton(button);
    if (!pageControl_ || page < 0)
        return;
    auto* layout = qobject_cast<QBoxLayout*>(
        pageControl_->parentWidget() ? pageControl_->parentWidget()->layout() : nullptr);
    // Taking the buttons out first leaves indexOf with the page area's own place among the foreign
    // items. A parent with another kind of layout skips the stacking but still switches the page.
    if (layout) {
        for (const QPointer<QPushButton>& b : buttons_)
            if (b)
                layout->removeWidget(b);
        // With four pages, p = 1 and the page area at 0, buttons 0 and 1 go in at 0 and 1 and push
        // the page area to 2; the extra step moves on to 3, and buttons 2 and 3 land at 3 and 4.
        int at = layout->indexOf(pageControl_);
        // Buttons 0..p above the page area in index order, the rest below it in their own order.
        for (int i = 0; i <= page; ++i)
            if (buttons_[size_t(i)])
                layout->insertWidget(at++, buttons_[size_t(i)]);
        ++at;
        for (int i = page + 1; i < int(buttons_.size()); ++i)
            if (buttons_[size_t(i)])
                layout->insertWidget(at++, buttons_[size_t(i)]);
        layout->setStretchFactor(pageControl_, 1);
    }
    // Pages may have been removed since the buttons were made.
    if (page < pageControl_->count())
        pageControl_->setCurrentIndex(page);
}

void TkxPageControlOutLook::UpdateButtons() {
    if (!pageControl_)
        return;
    for (int i = 0; i < int(buttons_.size()); ++i) {
        QPushButton* button = buttons_[size_t(i)];
        if (!button || i >= pageControl_->count())
            continue;
        button->setVisible(pageControl_->isTabVisible(i) && pageControl_->isTabEnabled(i));
        button->setIcon(pageControl_->tabIcon(i));
    }
    const int active = pageControl_->currentIndex();
    if (active >= 0 && active < int(buttons_.size()))
        ShowPage(buttons_[size_t(active)]);
}

QPushButton* TkxPageControlOutLook::FindButton(QWidget* page) const {
    if (!pageControl_ || !page)
        return nullptr;
    const int index = pageControl_->indexOf(page);
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)].data() : nullptr;
}

void TkxPageControlOutLook::ShowSheet(QWidget* page) {
    if (QPushButton* button = FindButton(page))
        ShowPage(button);
}

void TkxPageControlOutLook::ShowPageIndex(int index) {
    // widget() gives null for an index out of range, which FindButton turns into no button, so
    // such a call does nothing.
    if (pageControl_)
        ShowSheet(pageControl_->widget(index));
}
