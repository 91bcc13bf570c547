#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "src/core/services/saved_accounts_service.h"

class QLineEdit;
class QVariantAnimation;
class QTimer;

namespace tl {

class IconButton;
class ThemedLabel;

namespace login {

// The submit button: a brand-green gradient with a soft shadow; it shrinks to 98.5 % while
// pressed and shows a small white spinner instead of its label while loading.
class GradientButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit GradientButton(const QString& label, QWidget* parent = nullptr);
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    qreal pressScale() const { return scale_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateTo(qreal scale);

    bool loading_ = false;
    qreal scale_ = 1.0;
    qreal spin_ = 0;
    QVariantAnimation* pressAnim_ = nullptr;
    QTimer* spinner_ = nullptr;
};

// The page's fixed dark-green backdrop with its circles, discs, dot grid and diagonal lines.
// Drawn once per size (and pixel ratio) into a cached picture.
class LoginBackground : public QWidget {
    Q_OBJECT
public:
    explicit LoginBackground(QWidget* parent = nullptr);
    static QImage render(const QSize& size, qreal devicePixelRatio);
    int renderCount() const { return renders_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap cache_;
    int renders_ = 0;
};

// One remembered account in the account menu: avatar, name, identifier (with a note when the
// password must be typed again) and a button that forgets it.
class SavedAccountRow : public QWidget {
    Q_OBJECT
public:
    SavedAccountRow(const SavedAccount& account, QWidget* parent = nullptr);
    const SavedAccount& account() const { return account_; }
    IconButton* forgetButton() const { return forget_; }
    void setHighlighted(bool on);
    QString title() const;
    QString subtitle() const;
    QSize sizeHint() const override { return QSize(280, 58); }
    QSize minimumSizeHint() const override { return QSize(120, 58); }

signals:
    void picked();
    void forgetRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SavedAccount account_;
    IconButton* forget_ = nullptr;
    bool hovered_ = false;
};

// The pop-up list of remembered accounts under the identifier field.
class SavedAccountsMenu : public QWidget {
    Q_OBJECT
public:
    SavedAccountsMenu(const QList<SavedAccount>& accounts, QWidget* anchorField);
    QList<SavedAccountRow*> rows() const { return rows_; }
    // The row the keyboard is on (Up and Down move it, Enter picks it), or -1.
    int currentRow() const { return current_; }
    static constexpr int kShadow = 14;

signals:
    void accountPicked(const SavedAccount& account);
    void forgetRequested(const SavedAccount& account);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setCurrent(int row);

    QList<SavedAccountRow*> rows_;
    int current_ = -1;
};

} // namespace login
} // namespace tl
