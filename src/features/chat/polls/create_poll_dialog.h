#pragma once

#include "src/core/models/poll.h"
#include "src/features/chat/widgets/poll_rules.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tl {

class ModalRoute;

// The create/edit form of a poll in the grouped look: question, two to six option fields, four
// switches and the closing time in Vietnam time. Writes nothing; gives the accepted form.
class CreatePollDialog : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<poll::FormResult>)>;
    CreatePollDialog(std::optional<Poll> initial, int existingVotes, Done done, QWidget* parent = nullptr);

    bool isEdit() const { return initial_.has_value(); }
    QPlainTextEdit* questionField() const { return question_; }
    QList<QLineEdit*> optionFields() const { return options_; }
    QCheckBox* multipleSwitch() const { return multiple_; }
    QCheckBox* anonymousSwitch() const { return anonymous_; }
    QCheckBox* addOptionsSwitch() const { return addOptions_; }
    QCheckBox* expirySwitch() const { return expirySwitch_; }
    QPushButton* addOptionButton() const { return addOption_; }
    QPushButton* submitButton() const { return submit_; }
    QString errorText() const;
    QString summaryText() const;
    std::optional<QDateTime> expiresAt() const { return expiresAt_; }
    // Picks the closing time (the date picker); public for tests, which replace the picker.
    using Picker = std::function<void(QWidget* context, std::function<void(std::optional<QDateTime>)> done)>;
    void setPicker(Picker picker) { picker_ = std::move(picker); }
    void addOption();
    void removeOption(int index);
    void submit();

private:
    void pickExpiry(bool fromSwitch);
    void refresh();
    QLineEdit* makeOptionField(const QString& text);

    std::optional<Poll> initial_;
    Done done_;
    Picker picker_;
    QPlainTextEdit* question_ = nullptr;
    QList<QLineEdit*> options_;
    QList<QWidget*> optionRows_;
    QVBoxLayout* optionsLayout_ = nullptr;
    QPushButton* addOption_ = nullptr;
    QCheckBox* multiple_ = nullptr;
    QCheckBox* anonymous_ = nullptr;
    QCheckBox* addOptions_ = nullptr;
    QCheckBox* expirySwitch_ = nullptr;
    QPushButton* expiryCell_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* submit_ = nullptr;
    std::optional<QDateTime> expiresAt_;
};

} // namespace tl
