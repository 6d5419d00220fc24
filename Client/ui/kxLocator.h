#pragma once

#include "Client/ui/kxCommon.h"

#include <QFrame>
#include <QKeySequence>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;

// A filter strip above a grid: the list of search kinds and a text field with a search button. The
// owner either reads Value and Method itself, or filters a list of business objects with Expression.
//
// Expression never holds the user's text: Argument names an OCL variable, and the owner passes Value
// as that variable when it evaluates the expression:
//
//     locator->SetBaseExpression("self");
//     locator->SetAttribute("name");
//     locator->SetArgument("locatorText");
//     vars.set("locatorText", osys::Value::string(locator->Value()));
//     ocl.evaluate(locator->Expression(), list, &vars);
class TkxLocator : public QFrame {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TkxLocator* sender)>;

    explicit TkxLocator(QWidget* parent = nullptr);

    TkxLocatorMethod Method() const { return method_; }
    void SetMethod(TkxLocatorMethod method);

    // The condition over one object: "true" while the owner does not filter (Active false).
    QString Condition() const;
    // BaseExpression->select(condition).
    QString Expression() const;
    const QString& Attribute() const { return attribute_; }
    void SetAttribute(const QString& attribute) { attribute_ = attribute; }
    const QString& Argument() const { return argument_; }
    void SetArgument(const QString& argument) { argument_ = argument; }
    const QString& BaseExpression() const { return baseExpression_; }
    void SetBaseExpression(const QString& expression) { baseExpression_ = expression; }

    // The search text: for the SQL LIKE kind the text as typed with "*" read as "%" and "?" as "_";
    // for the other kinds the trimmed text.
    QString Value() const;
    void SetValue(const QString& value);

    // Either editor has the focus.
    bool Focused() const;
    // Focuses the strip, then the text field.
    void SetFocus();

    bool LocatorButton() const { return locatorButton_; }
    // With the button shown the owner waits for OnSearch; without it, every change of the text raises
    // OnValueChange.
    void SetLocatorButton(bool visible);
    const QKeySequence& CancelShortCut() const { return cancelShortCut_; }
    void SetCancelShortCut(const QKeySequence& shortCut) { cancelShortCut_ = shortCut; }

    QComboBox* MethodList() const { return methods_; }
    QLineEdit* Edit() const { return edit_; }
    QAction* SearchButton() const { return searchButton_; }
    QAction* SearchAction() const { return searchAction_; }

    // Whether the owner currently filters with the locator.
    bool Active = false;

    TNotifyEvent OnSearch;
    TNotifyEvent OnMethodChange;
    TNotifyEvent OnValueChange;
    TNotifyEvent OnCancelShortCut;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TextChanged();
    void Search();
    static void Raise(const TNotifyEvent& event, TkxLocator* sender);

    QComboBox* methods_;
    QLineEdit* edit_;
    QAction* searchButton_;
    QAction* searchAction_;
    TkxLocatorMethod method_ = lmContain;
    QString attribute_;
    QString argument_;
    QString baseExpression_;
    QKeySequence cancelShortCut_;
    bool locatorButton_ = true;
};
