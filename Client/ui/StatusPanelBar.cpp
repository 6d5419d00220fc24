#include "Client/ui/StatusPanelBar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

TStatusPanelBar::TStatusPanelBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
}

int TStatusPanelBar::AddPanel(int width, const QString& text, int imageIndex) {
    Panel panel;
    panel.label = new QLabel(this);
    // Panel texts come from data (names, paths): never read as markup.
    panel.label->setTextFormat(Qt::PlainText);
    panel.label->setText(text);
    panel.label->setObjectName(QStringLiteral("Panel%1").arg(panels_.size()));
    panel.label->installEventFilter(this);
    panel.imageIndex = imageIndex;
    panel.width = width;
    addWidget(panel.label, width > 0 ? 0 : 1);
    panels_.append(panel);
    Apply(int(panels_.size()) - 1);
    return int(panels_.size()) - 1;
}

QString TStatusPanelBar::PanelText(int index) const {
    return panels_.at(index).label->text();
}

void TStatusPanelBar::SetPanelText(int index, const QString& text) {
    panels_[index].label->setText(text);
}

int TStatusPanelBar::PanelImageIndex(int index) const {
    return panels_.at(index).imageIndex;
}

void TStatusPanelBar::SetPanelImageIndex(int index, int imageIndex) {
    panels_[index].imageIndex = imageIndex;
}

int TStatusPanelBar::PanelWidth(int index) const {
    return panels_.at(index).width;
}

void TStatusPanelBar::SetPanelWidth(int index, int width) {
    panels_[index].width = width;
    Apply(index);
}

bool TStatusPanelBar::PanelVisible(int index) const {
    return panels_.at(index).visible;
}

void TStatusPanelBar::SetPanelVisible(int index, bool visible) {
    panels_[index].visible = visible;
    Apply(index);
}

QLabel* TStatusPanelBar::PanelLabel(int index) const {
    return panels_.at(index).label;
}

void TStatusPanelBar::Apply(int index) {
    const Panel& panel = panels_.at(index);
    if (panel.width > 0)
        panel.label->setFixedWidth(panel.width);
    panel.label->setVisible(panel.visible);
}

bool TStatusPanelBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < panels_.size(); ++i)
            if (panels_[i].label == watched) {
                emit panelClicked(i);
                break;
            }
    }
    return QStatusBar::eventFilter(watched, event);
}

void ShowAccessMode(TStatusPanelBar* bar, int panel, bool readOnly, bool editing) {
    if (readOnly) {
        bar->SetPanelText(panel, QStringLiteral("Только чтение"));
        bar->SetPanelImageIndex(panel, 133);
    } else if (editing) {
        bar->SetPanelText(panel, QStringLiteral("Редактирование"));
        bar->SetPanelImageIndex(panel, 78);
    } else {
        bar->SetPanelText(panel, QStringLiteral("Чтение"));
        bar->SetPanelImageIndex(panel, 77);
    }
}
