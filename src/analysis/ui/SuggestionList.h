#pragma once
// The input-suggestion list of the report page: a borderless panel with a plain
// list under the field being typed in. Fields are attached with their kind; the
// main window hides the list on its clicks and tells when it may open.

#include <QFrame>
#include <functional>
#include <map>
#include <memory>

#include "analysis/Suggestions.h"

class QLineEdit;
class QListWidget;

namespace norix {

class TAppContext;

class TSuggestionList : public QFrame, private TSuggestionHost {
    Q_OBJECT
public:
    /// The list lies over `parent` (the main window), hidden until an answer opens it.
    TSuggestionList(TAppContext& context, QWidget* parent);
    ~TSuggestionList() override;

    /// Changes of `field` ask for suggestions of `kind` (TSuggestionKind); Enter in it
    /// hides the list. `hint` is the grey text the field shows while empty: it asks
    /// nothing. `hidesOnOtherKind` false keeps the list when the last field asked
    /// for another kind (the topic form's keyword field).
    void attach(QLineEdit* field, int kind, const QString& hint = {}, bool hidesOnOtherKind = true);
    /// Stops `field` from asking (its change handler is taken off).
    void detach(QLineEdit* field);

    /// Hide suggestions: height 0.
    void hideList() { m_logic.hide(); }
    /// The generate button: a late answer no longer opens the list.
    void clearPending() { m_logic.clearPending(); }

    /// Whether the report generation page shows and whether a report is being
    /// generated; both are asked when an answer arrives. Unset: shown, idle.
    std::function<bool()> isReportPageShown;
    std::function<bool()> isGenerating;

    TSuggestions& logic() { return m_logic; }
    QListWidget* listBox() const { return m_box; }

protected:
    /// Keys of the attached fields work the list; focus leaving them or a press
    /// elsewhere closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TAttached {
        int id;
        int kind;
        QString hint;
        bool hidesOnOtherKind;
    };
    TSuggestionField fieldOf(QLineEdit* field) const;
    QLineEdit* fieldById(int id) const;

    bool reportPageShown() const override;
    bool generating() const override;
    std::string fieldText(int field) const override;
    void setFieldText(int field, const std::string& text) override;
    void listChanged() override;

    TSuggestions m_logic;
    QListWidget* m_box;
    std::map<QLineEdit*, TAttached> m_fields;
    int m_nextId = 0;
};

} // namespace norix
