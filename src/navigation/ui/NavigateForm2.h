#pragma once
// The navigation dialog "知识获取五要素导航": names from the knowledge bases
// (organizations, persons, topic words, funds) or the discipline tree, ticked
// and written into the field it was opened for. TNavigationLogic does the work.

#include <optional>
#include <string>

#include "navigation/NavigationLogic.h"
#include "uikit/FramedDialog.h"

class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace norix {

class TAppContext;

class TNavigateForm2 : public TFramedDialog {
    Q_OBJECT
public:
    /// `kind` 0 to 4; `startText` as the opener made it; `fieldText` the target
    /// field's current text; `fundPage` when the field is on the "查基金" page.
    TNavigateForm2(TAppContext& context, int kind, const std::string& startText, std::string fieldText,
                   bool fundPage = false, QWidget* parent = nullptr);

    /// The field's new text once "添加(&A)" succeeded; nothing otherwise.
    const std::optional<std::string>& newText() const { return m_newText; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* namesPanel();
    QWidget* disciplinePanel();
    QCheckBox* checkBox(const QString& caption, const QString& objectName, QWidget* parent);
    void addCloseRow(QBoxLayout* layout, QWidget* parent, void (TNavigateForm2::*add)());
    void findNames();
    void tickAllNames(bool ticked);
    void addTickedNames();
    void addTickedDisciplines();
    void showCandidates();
    void showCategories();
    void accept(const std::optional<std::string>& text);

    TNavigationLogic m_logic;
    std::string m_fieldText;
    std::optional<std::string> m_newText;
    bool m_shown = false;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_candidates = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QCheckBox* m_clearExisting = nullptr;
    QTreeWidget* m_tree = nullptr;
};

/// `OpenNavigation`'s dialog for `field`: placed right-aligned under it, shown
/// modally. Returns whether `fieldText` was given a new text; the caller writes it
/// into the field and recolours it. `fundPage` as for TNavigateForm2.
bool ShowNavigation(TAppContext& context, int kind, const std::string& startText, QWidget* field,
                    std::string& fieldText, bool fundPage = false);

} // namespace norix
