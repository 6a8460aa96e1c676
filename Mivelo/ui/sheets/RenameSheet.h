#pragma once

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class DraculaButton;
class QLabel;
class QLineEdit;

// The sheet that asks for a new file name: a title, a field that starts with
// the current name in its safe form, the extension after it, the line of the
// characters a name may not hold (orange for a while whenever one was taken
// out of the field), an optional note, and "Annulla" and "Rinomina". It
// renames nothing itself: the accepted name goes to the caller's closure,
// once, just before the sheet closes. Return in the field renames; on a
// button it presses that button (DialogKeys), which wears a ring while it
// has the keys. Window-modal over its parent.
class RenameSheet : public QDialog
{
    Q_OBJECT

public:
    // How long the refused-characters line stays orange after the last refusal.
    static constexpr std::chrono::milliseconds defaultRefusedHighlight{2000};

    RenameSheet(const QString &title, const QString &initialName, const std::optional<QString> &fileExtension,
                const std::optional<QString> &note, std::function<void(const QString &)> onRename,
                QWidget *parent = nullptr);

    QString text() const;
    bool isRefusedHighlighted() const { return m_refused; }
    void setRefusedHighlight(std::chrono::milliseconds duration) { m_refusedTimer.setInterval(duration); }
    // How long the line stays orange (zero while it is not).
    std::chrono::milliseconds refusedHighlightLeft() const
    {
        return m_refusedTimer.isActive() ? m_refusedTimer.remainingTimeAsDuration() : std::chrono::milliseconds(0);
    }

    QLineEdit *field() const { return m_field; }
    QLabel *refusedLine() const { return m_refusedLine; }
    QLabel *extensionLabel() const { return m_extension; }
    QLabel *noteLabel() const { return m_note; }
    DraculaButton *renameButton() const { return m_renameButton; }
    DraculaButton *cancelButton() const { return m_cancelButton; }

    // "Rinomina" and Return in the field.
    void renameAction();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void textEdited(const QString &text);
    void setRefused(bool on);

    QString m_initialName;
    std::function<void(const QString &)> m_onRename;
    QLineEdit *m_field;
    QLabel *m_extension = nullptr;
    QLabel *m_refusedLine;
    QLabel *m_note = nullptr;
    DraculaButton *m_cancelButton;
    DraculaButton *m_renameButton;
    QTimer m_refusedTimer;
    bool m_refused = false;
};
