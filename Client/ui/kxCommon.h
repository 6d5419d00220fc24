#pragma once

#include "Client/base/kxTypes.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class QComboBox;
class QLineEdit;
class QObject;

// How a search text matches: the value begins with it, contains it, equals it, or matches it as an SQL
// LIKE pattern. The numbers are those the OCL operation textConform takes.
// A fixed underlying type: a stored or passed number outside the four kinds stays a value the
// locator can read (and answers as an unknown kind), not undefined behaviour.
enum TkxLocatorMethod : int { lmBeginFrom = 0, lmContain = 1, lmFullHit = 2, lmSQLLike = 3 };

// A set of search kinds.
class TkxLocatorMethods {
public:
    constexpr TkxLocatorMethods() = default;
    constexpr TkxLocatorMethods(std::initializer_list<TkxLocatorMethod> methods) {
        for (TkxLocatorMethod m : methods)
            bits_ |= Bit(m);
    }
    static constexpr TkxLocatorMethods All() { return {lmBeginFrom, lmContain, lmFullHit, lmSQLLike}; }

    constexpr bool Contains(TkxLocatorMethod m) const { return (bits_ & Bit(m)) != 0; }
    constexpr void Include(TkxLocatorMethod m) { bits_ |= Bit(m); }
    constexpr void Exclude(TkxLocatorMethod m) { bits_ &= quint8(~Bit(m)); }
    constexpr bool operator==(const TkxLocatorMethods&) const = default;

private:
    static constexpr quint8 Bit(TkxLocatorMethod m) { return quint8(1u << unsigned(m)); }
    quint8 bits_ = 0;
};

// A search button was pressed.
using TkxButtonClickEvent = std::function<void(QObject* sender, TkxButtonType button)>;

// What the search box's controller asks of whatever shows the box (a toolbar host).
class IkxSearchBoxController {
public:
    virtual ~IkxSearchBoxController() = default;

    virtual void SetEnabled(bool enabled) = 0;
    virtual bool GetVisibleComboBox() const = 0;
    virtual void SetVisibleComboBox(bool visible) = 0;
    virtual void SetCaptionVisible(bool visible) = 0;
    virtual QString GetCaption() const = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual int GetCaptionWidth() const = 0;
    virtual void SetCaptionWidth(int width) = 0;
    virtual void SetButtonVisible(TkxButtonType button, bool visible) = 0;
    virtual void SetButtonEnabled(TkxButtonType button, bool enabled) = 0;
    virtual void SetMethod(TkxLocatorMethod method) = 0;
    virtual TkxLocatorMethod GetMethod() const = 0;
    virtual void SetText(const QString& text) = 0;
    virtual QString GetText() const = 0;
    virtual void UpdateLayout() = 0;
    virtual QComboBox* GetComboBox() const = 0;
    virtual QLineEdit* GetEdit() const = 0;
    virtual void SetFocus(bool focused) = 0;
};

// The captions of the search kinds, localized, in the order of the kinds.
QString LocatorMethodCaption(TkxLocatorMethod method);
// Empties the list and adds the captions of the kinds in their order, each item carrying its kind as
// data; a kind outside the available set is left out.
void FillLocatorMethods(QComboBox* combo, TkxLocatorMethods available = TkxLocatorMethods::All());
