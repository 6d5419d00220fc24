#pragma once

#include <QWidget>
#include <functional>

// The hidden placeholder main window: disabled, of no size, never shown. The message loop ends when it
// closes; its close query is the application's.
class TfrmDummy : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDummy(QWidget* parent = nullptr);

    // Bound to the application's CloseQuery; none lets it close.
    std::function<void(QObject* sender, bool& canClose)> CloseQueryHandler;

protected:
    void closeEvent(QCloseEvent* event) override;
};
